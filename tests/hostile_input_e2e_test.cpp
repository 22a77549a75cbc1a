// Both programs against what a careless or hostile caller may hand them. Each
// row prepares its files in a fresh working folder and says, per program, what
// the run must print, which status it must end with and how many stage images
// it must leave; whatever the row, no run ends by a signal, standard output
// holds only the documented texts, and no file appears but the named dumps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "image_case.h"
#include "support.h"

namespace {

// What standard output must hold.
enum class Out {
  kUsageWithPath,  // "usage: " + argv[0] + " <Image_Path>"
  kUsageWithName,  // "usage: " + the program's own name + " <Image_Path>"
  kNoImageData,
  kReport,    // one eleven-line box report
  kNoObject,  // "No object found"
  kNothing,
  kNotCaptured,  // sent where it cannot be read back
  kHelp,         // the --help text
  kVersion,      // "<program> <version> (OpenCV <release>)"
};

// What standard error must hold: our own lines ("error: ...", "warning: ..."),
// in order; a line that ends in '*' only has to start with the rest. Lines
// of the image libraries may come between them.
using ErrLines = std::vector<std::string>;

struct Expect {
  int status;
  Out out;
  size_t dumps;  // the program's first `dumps` stage images, under the row's prefix
  ErrLines err;
  std::vector<size_t> unwritten = {};  // of those, the ones that could not be written
};

struct Invocation {
  explicit Invocation(std::vector<std::string> args = {}, std::string prefix = "")
      : args(std::move(args)), prefix(std::move(prefix)) {}
  std::vector<std::string> args;
  std::string prefix;  // where the dumps go, relative to the working folder
  bool emptyArgv = false;
  std::string stdoutPath;
  std::string stdinPath;                 // relative to the working folder; /dev/null when empty
  std::vector<std::string> environment;  // "NAME=value"
  long fileSizeLimitBytes = -1;
};

struct Row {
  std::string name;
  std::function<Invocation(const fs::path& dir)> prepare;  // writes the row's files into `dir`
  Expect box;
  Expect circle;
  bool reportsTheBlock = false;  // the report equals that of blockPhoto() read from a plain PNG
  std::function<void(const fs::path& dir)> verify = nullptr;  // further checks after the run
};

struct Program {
  std::string name;
  std::string path;
  std::vector<std::string> dumpSuffixes;  // in the order they are written
};

const Program kBoxLocate{"box_locate",
                         boxLocatePath(),
                         {"01-value.png", "02-threshold.png", "03-distance.png", "04-threshold.png",
                          "05-contours.png", "06-box.png"}};
const Program kCircleLocate{
    "circle_locate",
    circleLocatePath(),
    {"-01-hue.png", "-02-threshold.png", "-03-blurred.png", "-04-circles.png", "-05-threshold.png",
     "-06-distance.png", "-07-threshold.png", "-08-contours.png", "-09-box.png"}};

void writePhoto(const fs::path& path, const cv::Mat& image) {
  ASSERT_TRUE(cv::imwrite(path.string(), image));
}

std::string encode(const std::string& extension, const cv::Mat& photo) {
  std::vector<uchar> bytes;
  cv::imencode(extension, photo, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// A row whose input is `file` written by `write`, run with the prefix "run-".
Row fileRow(const std::string& name, const std::string& file, std::function<void(const fs::path&)> write,
            Expect box, Expect circle, bool reportsTheBlock = false) {
  return {name,
          [=](const fs::path& dir) {
            write(dir / file);
            return Invocation({file, "run-"}, "run-");
          },
          box, circle, reportsTheBlock};
}

Row photoRow(const std::string& name, const std::string& file, const cv::Mat& photo, Expect box,
             Expect circle, bool reportsTheBlock = false) {
  return fileRow(
      name, file, [photo](const fs::path& path) { writePhoto(path, photo); }, box, circle, reportsTheBlock);
}

Row bytesRow(const std::string& name, const std::string& file, const std::string& bytes, Expect box,
             Expect circle, bool reportsTheBlock = false) {
  return fileRow(
      name, file, [bytes](const fs::path& path) { writeText(path, bytes); }, box, circle, reportsTheBlock);
}

// The block photograph as block.png, with the prefix that `makePrefix` returns
// (after creating any folders it needs) and any further arguments.
Row prefixRow(const std::string& name, std::function<std::string(const fs::path& dir)> makePrefix, Expect box,
              Expect circle, std::vector<std::string> extraArgs = {}, std::string stdoutPath = "") {
  return {name,
          [=](const fs::path& dir) {
            writePhoto(dir / "block.png", blockPhoto());
            const std::string prefix = makePrefix(dir);
            Invocation invocation({"block.png", prefix}, prefix);
            invocation.args.insert(invocation.args.end(), extraArgs.begin(), extraArgs.end());
            invocation.stdoutPath = stdoutPath;
            return invocation;
          },
          box, circle, stdoutPath.empty()};
}

// Over the 1 GiB file size limit and over 2 GiB, which a 32-bit system tells
// only with 64-bit file offsets; sparse, so it costs no disk.
constexpr off_t kSparseFileBytes = off_t{3} << 30;

void writeSparseFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(ftruncate(fd, kSparseFileBytes), 0) << std::strerror(errno);
  ::close(fd);
}

// Outcomes that recur in the table.
Expect unreadable(const std::string& file, const std::string& reason) {
  return {255, Out::kNoImageData, 0, {"error: " + file + ": " + reason}};
}
Expect fileTooLarge(const std::string& file) {
  return {2,
          Out::kNothing,
          0,
          {"error: " + file + ": file too large (3221225472 bytes; the limit is 1073741824)"}};
}

const Expect kBoxReport{0, Out::kReport, 6, {}};
const Expect kCircleBlobReport{0, Out::kReport, 9, {}};
// HoughCircles refuses a minimum centre distance of 0 (half of one row).
Expect circleOneRowError(const std::string& file) {
  return {2, Out::kNothing, 3, {"error: " + file + ": OpenCV could not process the image: *"}};
}
// Every stage image refused with the same reason, the report unchanged.
Expect noStageImages(const Program& program, const std::string& prefix, const std::string& reason) {
  ErrLines lines;
  for (size_t k = 0; k < program.dumpSuffixes.size(); ++k) {
    lines.push_back("warning: stage image " + prefix + program.dumpSuffixes[k] + " not written: " + reason);
  }
  return {0, Out::kReport, 0, lines};
}

// The lines of stage images (by index) that met the file size limit.
ErrLines tooLarge(const Program& program, const std::vector<size_t>& indices) {
  ErrLines lines;
  for (size_t k : indices) {
    lines.push_back("warning: stage image run-" + program.dumpSuffixes[k] + " not written: File too large");
  }
  return lines;
}

// The block photograph as block.png with the prefix "run-", run with
// `change` applied to the invocation.
Row blockRow(const std::string& name, std::function<void(Invocation&)> change, Expect box, Expect circle,
             bool reportsTheBlock = true) {
  return {name,
          [=](const fs::path& dir) {
            writePhoto(dir / "block.png", blockPhoto());
            Invocation invocation({"block.png", "run-"}, "run-");
            change(invocation);
            return invocation;
          },
          box, circle, reportsTheBlock};
}

std::vector<Row> hostileRows() {
  const cv::Mat block = blockPhoto();
  cv::Mat deep, alpha;
  block.convertTo(deep, CV_16U, 257.0);
  cv::cvtColor(block, alpha, cv::COLOR_BGR2BGRA);
  const std::string blockJpeg = encode(".jpg", block);
  const std::string blockPng = encode(".png", block);
  const std::string longPrefix(5000, 'p');

  return {
      {"NoArgument",
       [](const fs::path&) { return Invocation(); },
       {255, Out::kUsageWithPath, 0, {}},
       {255, Out::kUsageWithPath, 0, {}}},
      {"EmptyArgumentVector",
       [](const fs::path&) {
         Invocation invocation;
         invocation.emptyArgv = true;
         return invocation;
       },
       {255, Out::kUsageWithName, 0, {}},
       {255, Out::kUsageWithName, 0, {}}},
      {"Help",
       [](const fs::path&) { return Invocation({"--help"}); },
       {0, Out::kHelp, 0, {}},
       {0, Out::kHelp, 0, {}}},
      {"ShortHelp",
       [](const fs::path&) { return Invocation({"-h"}); },
       {0, Out::kHelp, 0, {}},
       {0, Out::kHelp, 0, {}}},
      {"Version",
       [](const fs::path&) { return Invocation({"--version"}); },
       {0, Out::kVersion, 0, {}},
       {0, Out::kVersion, 0, {}}},
      {"EmptyPath",
       [](const fs::path&) {
         return Invocation({"", "run-"}, "run-");
       },
       unreadable("''", "no such file"), unreadable("''", "no such file")},
      {"MissingFile",
       [](const fs::path&) {
         return Invocation({"missing.png", "run-"}, "run-");
       },
       unreadable("missing.png", "no such file"), unreadable("missing.png", "no such file")},
      fileRow(
          "Directory", "folder.png", [](const fs::path& path) { fs::create_directory(path); },
          unreadable("folder.png", "is a folder"), unreadable("folder.png", "is a folder")),
      fileRow(
          "NoPermission", "locked.png",
          [](const fs::path& path) {
            writePhoto(path, blockPhoto());
            fs::permissions(path, fs::perms::none);
          },
          // root reads it all the same
          geteuid() == 0 ? kBoxReport : unreadable("locked.png", "permission denied"),
          geteuid() == 0 ? kCircleBlobReport : unreadable("locked.png", "permission denied")),
      {"DevNull",
       [](const fs::path&) {
         return Invocation({"/dev/null", "run-"}, "run-");
       },
       unreadable("/dev/null", "empty file"), unreadable("/dev/null", "empty file")},
      bytesRow("ZeroByteFile", "empty.jpg", "", unreadable("empty.jpg", "empty file"),
               unreadable("empty.jpg", "empty file")),
      bytesRow("JpegCutInItsHeader", "cut.jpg", blockJpeg.substr(0, 100),
               unreadable("cut.jpg", "data ends early"), unreadable("cut.jpg", "data ends early")),
      // libjpeg would grey out what is missing and report a box elsewhere.
      bytesRow("JpegCutInItsScan", "cut.jpg", blockJpeg.substr(0, 1000),
               unreadable("cut.jpg", "data ends early"), unreadable("cut.jpg", "data ends early")),
      bytesRow("JpegWithoutItsLastByte", "cut.jpg", blockJpeg.substr(0, blockJpeg.size() - 1),
               unreadable("cut.jpg", "data ends early"), unreadable("cut.jpg", "data ends early")),
      bytesRow("PngCutInItsHeader", "cut.png", blockPng.substr(0, 20),
               unreadable("cut.png", "data ends early"), unreadable("cut.png", "data ends early")),
      bytesRow("PngCutInItsPixels", "cut.png", blockPng.substr(0, blockPng.size() / 2),
               unreadable("cut.png", "data ends early"), unreadable("cut.png", "data ends early")),
      bytesRow("TextNamedPng", "text.png", "this is not a picture\n",
               unreadable("text.png", "not an image format the programs read"),
               unreadable("text.png", "not an image format the programs read")),
      // JBIG-compressed TIFF: refused by its header in every build, never read
      // as a blank page.
      bytesRow("JbigTiff", "scan.tif", bilevelTiff(34661),
               unreadable(
                   "scan.tif",
                   "cannot be decoded: the TIFF data uses JBIG compression, which the programs do not read"),
               unreadable(
                   "scan.tif",
                   "cannot be decoded: the TIFF data uses JBIG compression, which the programs do not read")),
      bytesRow("PngDeclaring100000x100000", "huge.png", pngDeclaringSize(100000, 100000),
               {2,
                Out::kNothing,
                0,
                {"error: huge.png: image too large (10000000000 pixels; the limit is 67108864)"}},
               {2,
                Out::kNothing,
                0,
                {"error: huge.png: image too large (10000000000 pixels; the limit is 67108864)"}}),
      // Refused by its size before a byte is read, from a path and from
      // standard input alike.
      fileRow("FileOverTheSizeLimit", "big.jpg", writeSparseFile, fileTooLarge("big.jpg"),
              fileTooLarge("big.jpg")),
      {"FileOverTheSizeLimitOnStandardInput",
       [](const fs::path& dir) {
         writeSparseFile(dir / "big.jpg");
         Invocation invocation({"-", "run-"}, "run-");
         invocation.stdinPath = "big.jpg";
         return invocation;
       },
       fileTooLarge("standard input"), fileTooLarge("standard input")},
      blockRow(
          "PixelLimitFromTheEnvironment",
          [](Invocation& i) { i.environment = {"OPENCV_IO_MAX_IMAGE_PIXELS=19199"}; },
          {2, Out::kNothing, 0, {"error: block.png: image too large (19200 pixels; the limit is 19199)"}},
          {2, Out::kNothing, 0, {"error: block.png: image too large (19200 pixels; the limit is 19199)"}},
          false),
      blockRow(
          "PixelLimitRaisedByTheEnvironment",
          [](Invocation& i) { i.environment = {"OPENCV_IO_MAX_IMAGE_PIXELS=1MB"}; }, kBoxReport,
          kCircleBlobReport),
      photoRow("OnePixel", "pixel.png", solidHue(1, 1, kObjectHue), kBoxReport,
               circleOneRowError("pixel.png")),
      photoRow("OneRow", "row.png", solidHue(1, 64, kObjectHue), kBoxReport, circleOneRowError("row.png")),
      photoRow("OneColumn", "column.png", solidHue(64, 1, kObjectHue), kBoxReport, kCircleBlobReport),
      photoRow("SixteenBitPng", "deep.png", deep, kBoxReport, kCircleBlobReport, true),
      photoRow("PngWithAlpha", "alpha.png", alpha, kBoxReport, kCircleBlobReport, true),
      bytesRow("PalettePng", "palette.png", palettePng(block), kBoxReport, kCircleBlobReport, true),
      fileRow(
          "MultiPageTiffReadsItsFirstPage", "pages.tiff",
          [](const fs::path& path) {
            ASSERT_TRUE(cv::imwritemulti(path.string(), std::vector<cv::Mat>{blockPhoto(), discPhoto()}));
          },
          kBoxReport, kCircleBlobReport, true),
      // Standard input and pipes are read once, completely.
      blockRow(
          "StandardInput",
          [](Invocation& i) {
            i.args[0] = "-";
            i.stdinPath = "block.png";
          },
          kBoxReport, kCircleBlobReport),
      blockRow(
          "DevStdin",
          [](Invocation& i) {
            i.args[0] = "/dev/stdin";
            i.stdinPath = "block.png";
          },
          kBoxReport, kCircleBlobReport),
      {"EmptyStandardInput",
       [](const fs::path&) {
         return Invocation({"-", "run-"}, "run-");
       },
       unreadable("standard input", "empty file"), unreadable("standard input", "empty file")},
      // Radiance HDR decodes only from a file: a private one that is never seen.
      {"HdrOnStandardInput",
       [](const fs::path& dir) {
         cv::Mat linear;
         blockPhoto().convertTo(linear, CV_32F, 1.0 / 255.0);
         EXPECT_TRUE(cv::imwrite((dir / "block.hdr").string(), linear));
         Invocation invocation({"-", "run-"}, "run-");
         invocation.stdinPath = "block.hdr";
         return invocation;
       },
       kBoxReport, kCircleBlobReport},
      prefixRow(
          "PrefixIntoMissingFolder", [](const fs::path&) { return "missing/run-"; },
          noStageImages(kBoxLocate, "missing/run-", "No such file or directory"),
          noStageImages(kCircleLocate, "missing/run-", "No such file or directory")),
      prefixRow(
          "PrefixWithFormatDirectives", [](const fs::path&) { return "%s%n%x-"; }, kBoxReport,
          kCircleBlobReport),
      prefixRow(
          "Prefix300CharactersThroughFolders",
          [](const fs::path& dir) {
            std::string prefix;
            for (char c : {'a', 'b', 'c', 'd'}) prefix += std::string(59, c) + "/";
            fs::create_directories(dir / prefix);
            return prefix + std::string(300 - prefix.size(), 'p');
          },
          kBoxReport, kCircleBlobReport),
      prefixRow(
          "Prefix5000Characters", [=](const fs::path&) { return longPrefix; },
          noStageImages(kBoxLocate, longPrefix, "File name too long"),
          noStageImages(kCircleLocate, longPrefix, "File name too long")),
      prefixRow("ArgumentsAfterThePrefix", [](const fs::path&) { return "run-"; },
                {0, Out::kReport, 6, {"warning: ignoring the arguments after PREFIX: 'extra' '--help' ''"}},
                {0, Out::kReport, 9, {"warning: ignoring the arguments after PREFIX: 'extra' '--help' ''"}},
                {"extra", "--help", ""}),
      // A symbolic link at a stage image's name is replaced, its target untouched.
      {"SymlinkAtAStageImage",
       [](const fs::path& dir) {
         writePhoto(dir / "block.png", blockPhoto());
         writeText(dir / "target.txt", "keep me\n");
         fs::create_symlink("target.txt", dir / "run-02-threshold.png");
         fs::create_symlink("target.txt", dir / "run--02-threshold.png");
         return Invocation({"block.png", "run-"}, "run-");
       },
       kBoxReport, kCircleBlobReport, true,
       [](const fs::path& dir) {
         EXPECT_EQ(readText(dir / "target.txt"), "keep me\n");
         // The program's own stage image took the link's place; the other stays.
         EXPECT_NE(fs::is_symlink(dir / "run-02-threshold.png"),
                   fs::is_symlink(dir / "run--02-threshold.png"));
       }},
      // Over the file size limit a stage image fails like any write; no SIGXFSZ.
      {"FileSizeLimit",
       [](const fs::path& dir) {
         fs::copy_file(photoPath("fruits.jpg"), dir / "fruits.jpg");
         Invocation invocation({"fruits.jpg", "run-"}, "run-");
         invocation.fileSizeLimitBytes = 8192;
         return invocation;
       },
       {0, Out::kReport, 6, tooLarge(kBoxLocate, {0, 2, 4, 5}), {0, 2, 4, 5}},
       {0, Out::kReport, 9, tooLarge(kCircleLocate, {0, 2, 3, 5, 7, 8}), {0, 2, 3, 5, 7, 8}}},
      // OpenCV's settings: its log lines never reach standard output, a value it
      // cannot read is an error line, and worker threads stay within the CPUs.
      blockRow(
          "OpenCvLogsAtDebugLevel", [](Invocation& i) { i.environment = {"OPENCV_LOG_LEVEL=DEBUG"}; },
          kBoxReport, kCircleBlobReport),
      blockRow(
          "UnreadableThreadCount", [](Invocation& i) { i.environment = {"OPENCV_FOR_THREADS_NUM=-5"}; },
          {2,
           Out::kNothing,
           0,
           {"error: environment variable OPENCV_FOR_THREADS_NUM: unreadable value '-5'"}},
          {2,
           Out::kNothing,
           0,
           {"error: environment variable OPENCV_FOR_THREADS_NUM: unreadable value '-5'"}},
          false),
      blockRow(
          "HugeThreadCount", [](Invocation& i) { i.environment = {"OPENCV_FOR_THREADS_NUM=100000"}; },
          kBoxReport, kCircleBlobReport),
      // The report could not be written: the run is not a success, and the
      // stage images are written as usual.
      prefixRow(
          "UnwritableStandardOutput", [](const fs::path&) { return "run-"; },
          {2, Out::kNotCaptured, 6, {"error: cannot write to standard output"}},
          {2, Out::kNotCaptured, 9, {"error: cannot write to standard output"}}, {}, "/dev/full"),
  };
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string blockReport(const Program& program) {
  TempDir dir;
  writePhoto(dir / "block.png", blockPhoto());
  return runProgram(program.path, {(dir / "block.png").string()}).out;
}

void checkOutput(const Program& program, Out kind, const std::string& out) {
  switch (kind) {
    case Out::kUsageWithPath:
      EXPECT_EQ(out, "usage: " + program.path + " <Image_Path>\n");
      break;
    case Out::kUsageWithName:
      EXPECT_EQ(out, "usage: " + program.name + " <Image_Path>\n");
      break;
    case Out::kNoImageData:
      EXPECT_EQ(out, "No image data \n");
      break;
    case Out::kReport:
      EXPECT_TRUE(isBoxReport(out)) << out;
      break;
    case Out::kNoObject:
      EXPECT_EQ(out, "No object found\n");
      break;
    case Out::kNothing:
    case Out::kNotCaptured:
      EXPECT_EQ(out, "");
      break;
    case Out::kHelp:
      EXPECT_EQ(out.rfind("usage: " + program.name + " IMAGE [PREFIX]\n", 0), 0u) << out;
      for (const char* part : {"--version", "standard input", "PREFIX", "255", "man "}) {
        EXPECT_NE(out.find(part), std::string::npos) << part;
      }
      // Both usage lines, and what status 0 prints: circle_locate may report
      // a circle.
      EXPECT_NE(out.find("\"usage: " + program.name + " <Image_Path>\""), std::string::npos) << out;
      EXPECT_NE(out.find(program.name == kBoxLocate.name
                             ? "  0    the box report (JSON)"
                             : "  0    the report (JSON) on standard output: the one circle"),
                std::string::npos)
          << out;
      {
        // Every line fits a terminal of 80 columns.
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
      }
      break;
    case Out::kVersion:
      EXPECT_TRUE(std::regex_match(
          out, std::regex(program.name + " [0-9]+\\.[0-9]+\\.[0-9]+ \\(OpenCV 4\\.[0-9.]+\\)\n")))
          << out;
      break;
  }
}

// Our own lines must be exactly the expected ones; no line may show where
// OpenCV was built or its version banner.
void checkErrors(const ErrLines& expected, const std::string& err) {
  ErrLines ours;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("error: ", 0) == 0 || line.rfind("warning: ", 0) == 0) ours.push_back(line);
    EXPECT_EQ(line.find("OpenCV("), std::string::npos) << line;
    EXPECT_EQ(line.find(".cpp"), std::string::npos) << line;
    EXPECT_EQ(line.find("/modules/"), std::string::npos) << line;
  }
  ASSERT_EQ(ours.size(), expected.size()) << "[" << err << "]";
  for (size_t k = 0; k < ours.size(); ++k) {
    const std::string& want = expected[k];
    if (!want.empty() && want.back() == '*') {
      EXPECT_EQ(ours[k].rfind(want.substr(0, want.size() - 1), 0), 0u) << ours[k];
    } else {
      EXPECT_EQ(ours[k], want);
    }
  }
}

// Test names carry the row and the program; gtest need not print the rest.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }
void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

class HostileInput : public testing::TestWithParam<std::tuple<Row, Program>> {};

TEST_P(HostileInput, EndsAsDocumented) {
  const auto& [row, program] = GetParam();
  const Expect& expect = program.name == kBoxLocate.name ? row.box : row.circle;
  TempDir dir;
  const Invocation invocation = row.prepare(dir.path());
  if (invocation.emptyArgv && runsUnderEmulator()) {
    GTEST_SKIP() << "the emulator always passes the program path as argv[0]";
  }
  std::vector<std::string> expectedFiles = dir.files();

  RunOptions options;
  options.workDir = dir.path();
  options.emptyArgv = invocation.emptyArgv;
  options.stdoutPath = invocation.stdoutPath;
  if (!invocation.stdinPath.empty()) options.stdinPath = (dir / invocation.stdinPath).string();
  options.environment = invocation.environment;
  options.fileSizeLimitBytes = invocation.fileSizeLimitBytes;
  const ProgramRun run = runProgram(program.path, invocation.args, options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, expect.status);
  checkOutput(program, expect.out, run.out);
  checkErrors(expect.err, run.err);
  if (row.reportsTheBlock) {
    EXPECT_EQ(run.out, blockReport(program));
  }

  ASSERT_LE(expect.dumps, program.dumpSuffixes.size());
  for (size_t k = 0; k < expect.dumps; ++k) {
    if (std::find(expect.unwritten.begin(), expect.unwritten.end(), k) != expect.unwritten.end()) continue;
    expectedFiles.push_back(invocation.prefix + program.dumpSuffixes[k]);
  }
  expectedFiles = sorted(expectedFiles);
  expectedFiles.erase(std::unique(expectedFiles.begin(), expectedFiles.end()), expectedFiles.end());
  EXPECT_EQ(dir.files(), expectedFiles);  // no temporary file left behind either
  if (row.verify) row.verify(dir.path());
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HostileInput,
                         testing::Combine(testing::ValuesIn(hostileRows()),
                                          testing::Values(kBoxLocate, kCircleLocate)),
                         [](const testing::TestParamInfo<std::tuple<Row, Program>>& info) {
                           return std::get<1>(info.param).name + "_" + std::get<0>(info.param).name;
                         });

}  // namespace

namespace {

const std::vector<const Program*> kBothPrograms{&kBoxLocate, &kCircleLocate};

// A named pipe is opened and read once, as the writer gives it.
TEST(HostileSources, NamedPipe) {
  const std::string png = encode(".png", blockPhoto());
  for (const Program* program : kBothPrograms) {
    SCOPED_TRACE(program->name);
    TempDir dir;
    const fs::path pipe = dir / "photo.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::thread writer([&] {
      const int fd = ::open(pipe.c_str(), O_WRONLY);
      if (fd < 0) return;
      EXPECT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
      ::close(fd);
    });
    RunOptions options;
    options.workDir = dir.path();
    const ProgramRun run = runProgram(program->path, {"photo.png"}, options);
    // Should the program never have opened the pipe, the writer is let go.
    const int unblock = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(unblock);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, blockReport(*program));
    EXPECT_EQ(run.err, "");
  }
}

// On a full disk, the stage images that fit are written whole, the others
// not at all, each with its line; no temporary file stays behind.
TEST(HostileSources, FullDisk) {
  TempDir dir;
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  if (mount("locate-test", disk.c_str(), "tmpfs", 0, "size=160k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  for (const Program* program : kBothPrograms) {
    SCOPED_TRACE(program->name);
    RunOptions options;
    options.workDir = dir.path();
    const ProgramRun run =
        runProgram(program->path, {photoPath("fruits.jpg").string(), "disk/run-"}, options);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(isBoxReport(run.out));
    std::size_t written = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(disk)) {
      const std::string name = entry.path().filename().string();
      EXPECT_NE(name.front(), '.') << "temporary file left: " << name;
      EXPECT_FALSE(cv::imread(entry.path().string(), cv::IMREAD_UNCHANGED).empty()) << "broken: " << name;
      ++written;
    }
    const auto warnings = static_cast<std::size_t>(std::count(run.err.begin(), run.err.end(), '\n'));
    EXPECT_GT(warnings, 0u);
    EXPECT_EQ(written + warnings, program->dumpSuffixes.size()) << run.err;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("warning: stage image disk/run-", 0), 0u) << line;
      EXPECT_NE(line.find(" not written: No space left on device"), std::string::npos) << line;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(disk)) fs::remove(entry.path());
  }
  umount(disk.c_str());
}

// Memory running out while decoding is a processing error, not an unreadable file.
TEST(HostileSources, MemoryRunsOutWhileDecoding) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit allows";
#endif
#if defined(__has_feature)  // clang 14 tells of ThreadSanitizer only here
#if __has_feature(thread_sanitizer)
  GTEST_SKIP() << "ThreadSanitizer cannot start under the limit: it reserves far more address space";
#endif
#endif
  if (runsUnderEmulator()) GTEST_SKIP() << "the emulator itself needs more address space";
  TempDir dir;
  // 8000 x 8000 pixels in a WebP of a few kilobytes: 192 MB once decoded.
  ASSERT_TRUE(cv::imwrite((dir / "big.webp").string(), solidHue(8000, 8000, kObjectHue),
                          {cv::IMWRITE_WEBP_QUALITY, 101}));
  for (const Program* program : kBothPrograms) {
    SCOPED_TRACE(program->name);
    RunOptions options;
    options.workDir = dir.path();
    options.memoryLimitBytes = 220L * 1024 * 1024;
    const ProgramRun run = runProgram(program->path, {"big.webp"}, options);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: big.webp: out of memory\n");
  }
}

// OpenCV reads some settings while it is loaded, before main; with OpenCV
// linked in, a value it cannot read is still one error line, not an abort.
TEST(HostileSources, UnreadableLoadTimeSetting) {
  if (!LOCATE_OPENCV_STATIC) GTEST_SKIP() << "a shared OpenCV reads its settings before the program can";
  TempDir dir;
  writePhoto(dir / "block.png", blockPhoto());
  for (const Program* program : kBothPrograms) {
    SCOPED_TRACE(program->name);
    RunOptions options;
    options.workDir = dir.path();
    options.environment = {"OPENCV_IO_MAX_IMAGE_PIXELS=lots"};
    const ProgramRun run = runProgram(program->path, {"block.png"}, options);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "error: environment variable OPENCV_IO_MAX_IMAGE_PIXELS: unreadable value 'lots'\n");
  }
}

}  // namespace
