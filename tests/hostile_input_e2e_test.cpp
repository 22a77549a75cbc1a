// Both programs against what a careless or hostile caller may hand them. Each
// row prepares its files in a fresh working folder and says, per program, what
// the run must print, which status it must end with and how many stage images
// it must leave; whatever the row, no run ends by a signal, standard output
// holds only the documented texts, and no file appears but the named dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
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
};

// What standard error must hold.
enum class Err {
  kNothing,
  kLibraryOnly,  // the image libraries' own warnings at most, no line of ours
  kErrorLine,    // exactly one "error: ..." line
};

struct Expect {
  int status;
  Out out;
  size_t dumps;  // the program's first `dumps` stage images, under the row's prefix
  Err err;
};

struct Invocation {
  explicit Invocation(std::vector<std::string> args = {}, std::string prefix = "")
      : args(std::move(args)), prefix(std::move(prefix)) {}
  std::vector<std::string> args;
  std::string prefix;  // where the dumps go, relative to the working folder
  bool emptyArgv = false;
  std::string stdoutPath;
};

struct Row {
  std::string name;
  std::function<Invocation(const fs::path& dir)> prepare;  // writes the row's files into `dir`
  Expect box;
  Expect circle;
  bool reportsTheBlock = false;  // the report equals that of blockPhoto() read from a plain PNG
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

// Outcomes that recur in the table.
const Expect kUnreadable{255, Out::kNoImageData, 0, Err::kLibraryOnly};
const Expect kBoxReport{0, Out::kReport, 6, Err::kNothing};
const Expect kCircleBlobReport{0, Out::kReport, 9, Err::kNothing};
// HoughCircles refuses a minimum centre distance of 0 (half of one row).
const Expect kCircleOneRowError{2, Out::kNothing, 3, Err::kErrorLine};

std::vector<Row> hostileRows() {
  const cv::Mat block = blockPhoto();
  cv::Mat deep, alpha;
  block.convertTo(deep, CV_16U, 257.0);
  cv::cvtColor(block, alpha, cv::COLOR_BGR2BGRA);
  const std::string blockJpeg = encode(".jpg", block);
  const std::string blockPng = encode(".png", block);

  return {
      {"NoArgument",
       [](const fs::path&) { return Invocation(); },
       {255, Out::kUsageWithPath, 0, Err::kNothing},
       {255, Out::kUsageWithPath, 0, Err::kNothing}},
      {"EmptyArgumentVector",
       [](const fs::path&) {
         Invocation invocation;
         invocation.emptyArgv = true;
         return invocation;
       },
       {255, Out::kUsageWithName, 0, Err::kNothing},
       {255, Out::kUsageWithName, 0, Err::kNothing}},
      {"EmptyPath",
       [](const fs::path&) {
         return Invocation({"", "run-"}, "run-");
       },
       kUnreadable, kUnreadable},
      {"MissingFile",
       [](const fs::path&) {
         return Invocation({"missing.png", "run-"}, "run-");
       },
       kUnreadable, kUnreadable},
      fileRow(
          "Directory", "folder.png", [](const fs::path& path) { fs::create_directory(path); }, kUnreadable,
          kUnreadable),
      {"DevNull",
       [](const fs::path&) {
         return Invocation({"/dev/null", "run-"}, "run-");
       },
       kUnreadable, kUnreadable},
      bytesRow("ZeroByteFile", "empty.jpg", "", kUnreadable, kUnreadable),
      bytesRow("JpegCutInItsHeader", "cut.jpg", blockJpeg.substr(0, 100), kUnreadable, kUnreadable),
      // libjpeg greys out what is missing: the block's lower part is gone.
      bytesRow("JpegCutInItsScan", "cut.jpg", blockJpeg.substr(0, 1000),
               {1, Out::kNoObject, 5, Err::kLibraryOnly}, {1, Out::kNoObject, 8, Err::kLibraryOnly}),
      bytesRow("PngCutInItsHeader", "cut.png", blockPng.substr(0, 20), kUnreadable, kUnreadable),
      bytesRow("PngCutInItsPixels", "cut.png", blockPng.substr(0, blockPng.size() / 2), kUnreadable,
               kUnreadable),
      bytesRow("TextNamedPng", "text.png", "this is not a picture\n", kUnreadable, kUnreadable),
      bytesRow("PngDeclaring100000x100000", "huge.png", pngDeclaringSize(100000, 100000),
               {2, Out::kNothing, 0, Err::kErrorLine}, {2, Out::kNothing, 0, Err::kErrorLine}),
      photoRow("OnePixel", "pixel.png", solidHue(1, 1, kObjectHue), kBoxReport, kCircleOneRowError),
      photoRow("OneRow", "row.png", solidHue(1, 64, kObjectHue), kBoxReport, kCircleOneRowError),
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
      prefixRow("PrefixIntoMissingFolder", [](const fs::path&) { return "missing/run-"; },
                {0, Out::kReport, 0, Err::kNothing}, {0, Out::kReport, 0, Err::kNothing}),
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
      prefixRow("Prefix5000Characters", [](const fs::path&) { return std::string(5000, 'p'); },
                {0, Out::kReport, 0, Err::kNothing}, {0, Out::kReport, 0, Err::kNothing}),
      prefixRow("ArgumentsAfterThePrefix", [](const fs::path&) { return "run-"; }, kBoxReport,
                kCircleBlobReport, {"extra", "--help", ""}),
      // The report could not be written: the run is not a success, and the
      // stage images are written as usual.
      prefixRow(
          "UnwritableStandardOutput", [](const fs::path&) { return "run-"; },
          {2, Out::kNotCaptured, 6, Err::kErrorLine}, {2, Out::kNotCaptured, 9, Err::kErrorLine}, {},
          "/dev/full"),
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
  }
}

void checkErrors(Err kind, const std::string& err, const std::string& stdoutPath) {
  const auto lines = std::count(err.begin(), err.end(), '\n');
  switch (kind) {
    case Err::kNothing:
      EXPECT_EQ(err, "");
      break;
    case Err::kLibraryOnly:
      EXPECT_EQ(err.rfind("error: ", 0), std::string::npos) << err;
      EXPECT_EQ(err.find("\nerror: "), std::string::npos) << err;
      break;
    case Err::kErrorLine:
      EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
      EXPECT_EQ(lines, 1) << err;
      if (!stdoutPath.empty()) {
        EXPECT_EQ(err, "error: cannot write to standard output\n");
      }
      break;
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
  const ProgramRun run = runProgram(program.path, invocation.args, options);

  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.status, expect.status);
  checkOutput(program, expect.out, run.out);
  checkErrors(expect.err, run.err, invocation.stdoutPath);
  if (row.reportsTheBlock) {
    EXPECT_EQ(run.out, blockReport(program));
  }

  ASSERT_LE(expect.dumps, program.dumpSuffixes.size());
  for (size_t k = 0; k < expect.dumps; ++k)
    expectedFiles.push_back(invocation.prefix + program.dumpSuffixes[k]);
  EXPECT_EQ(dir.files(), sorted(expectedFiles));
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, HostileInput,
                         testing::Combine(testing::ValuesIn(hostileRows()),
                                          testing::Values(kBoxLocate, kCircleLocate)),
                         [](const testing::TestParamInfo<std::tuple<Row, Program>>& info) {
                           return std::get<1>(info.param).name + "_" + std::get<0>(info.param).name;
                         });

}  // namespace
