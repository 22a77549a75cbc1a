// Every image format Debian's OpenCV reads for photographs is read by the
// built programs too (the release build links its own trimmed OpenCV): a
// lossless copy gives the very report of the original, a lossy one a report
// or "No object found", never "No image data ".
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

class Formats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    photo_ = new cv::Mat(cv::imread(photoPath("fruits.jpg").string(), cv::IMREAD_COLOR));
    variants_ = new std::vector<FormatVariant>(writeFormatVariants(*photo_, dir_->path()));
  }
  static void TearDownTestSuite() {
    delete variants_;
    delete photo_;
    delete dir_;
  }
  static TempDir* dir_;
  static cv::Mat* photo_;
  static std::vector<FormatVariant>* variants_;
};

TempDir* Formats::dir_ = nullptr;
cv::Mat* Formats::photo_ = nullptr;
std::vector<FormatVariant>* Formats::variants_ = nullptr;

TEST_F(Formats, EveryFormatDecodesToAColourPhotographOfTheSameSize) {
  ASSERT_FALSE(photo_->empty());
  for (const FormatVariant& v : *variants_) {
    SCOPED_TRACE(v.name);
    const cv::Mat read = cv::imread((dir_->path() / v.name).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.type(), CV_8UC3);
    EXPECT_EQ(read.size(), photo_->size());
    if (v.lossless) {
      EXPECT_EQ(cv::norm(read, *photo_, cv::NORM_INF), 0.0);
    }
  }
}

TEST_F(Formats, BothProgramsReadEveryFormat) {
  for (const std::string& program : {boxLocatePath(), circleLocatePath()}) {
    const ProgramRun reference = runProgram(program, {(dir_->path() / "photo.png").string()});
    ASSERT_EQ(reference.status, 0) << program;
    for (const FormatVariant& v : *variants_) {
      SCOPED_TRACE(program + " " + v.name);
      const ProgramRun run = runProgram(program, {(dir_->path() / v.name).string()});
      EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status << " " << run.out << run.err;
      EXPECT_EQ(run.err, "");
      if (v.lossless) {
        EXPECT_EQ(run.out, reference.out);
      }
    }
  }
}

// A grey PFM (which OpenCV 4.6 decodes to one channel) gives what the same
// grey as PNG gives, not an error.
TEST_F(Formats, GreyPfmReadsAsTheSameGreyPng) {
  cv::Mat grey, samples;
  cv::cvtColor(*photo_, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(samples, CV_32F);  // a scale of 1: the samples are the grey levels
  const std::string png = (dir_->path() / "grey-levels.png").string();
  const std::string pfm = (dir_->path() / "grey-levels.pfm").string();
  ASSERT_TRUE(cv::imwrite(png, grey));
  ASSERT_TRUE(cv::imwrite(pfm, samples));
  for (const std::string& program : {boxLocatePath(), circleLocatePath()}) {
    SCOPED_TRACE(program);
    const ProgramRun fromPng = runProgram(program, {png});
    const ProgramRun fromPfm = runProgram(program, {pfm});
    ASSERT_TRUE(fromPng.status == 0 || fromPng.status == 1) << fromPng.err;
    EXPECT_EQ(fromPfm.status, fromPng.status) << fromPfm.err;
    EXPECT_EQ(fromPfm.err, "");
    EXPECT_EQ(fromPfm.out, fromPng.out);
  }
}

// A file cut short (a camera still writing it, a broken copy) is refused in
// every format, whichever part is missing.
TEST_F(Formats, CutFilesAreRefused) {
  TempDir cuts;
  RunOptions inCuts;
  inCuts.workDir = cuts.path();
  for (const FormatVariant& v : *variants_) {
    const std::string bytes = readText(dir_->path() / v.name);
    // Plain-text formats end in a line feed: the last sample is cut instead.
    const std::size_t lastUseful = bytes.find_last_not_of(" \n");
    for (const std::size_t cut : {bytes.size() / 2, lastUseful}) {
      const std::string name = "cut-" + std::to_string(cut) + "-" + v.name;
      writeText(cuts / name, bytes.substr(0, cut));
      for (const std::string& program : {boxLocatePath(), circleLocatePath()}) {
        SCOPED_TRACE(program + " " + name);
        const ProgramRun run = runProgram(program, {name}, inCuts);
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.out, "No image data \n");
        EXPECT_EQ(run.err, "error: " + name + ": data ends early\n");
      }
    }
  }
}

// Standard input gives the same report as the file, also for the formats
// that OpenCV decodes only from a file. Both programs read alike; one is run.
TEST_F(Formats, EveryFormatReadsFromStandardInput) {
  for (const FormatVariant& v : *variants_) {
    SCOPED_TRACE(v.name);
    const fs::path file = dir_->path() / v.name;
    RunOptions fromStdin;
    fromStdin.stdinPath = file.string();
    const ProgramRun piped = runProgram(boxLocatePath(), {"-"}, fromStdin);
    const ProgramRun named = runProgram(boxLocatePath(), {file.string()});
    EXPECT_EQ(piped.status, named.status);
    EXPECT_EQ(piped.out, named.out);
    EXPECT_EQ(piped.err, "");
  }
}

}  // namespace

namespace {

// `jpeg` with an EXIF block that says: turn by `orientation` (1 to 8) to show.
std::string withExifOrientation(const std::string& jpeg, std::uint8_t orientation) {
  // "Exif\0\0", then a little-endian TIFF header and one directory entry:
  // tag 0x0112 (orientation), type SHORT, count 1, the value.
  const std::string tiff{"II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18};
  std::string exif =
      std::string("Exif\0\0", 6) + tiff + static_cast<char>(orientation) + std::string(7, '\0');
  const std::size_t length = exif.size() + 2;
  const std::string segment =
      std::string("\xFF\xE1") + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + exif;
  return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

// Reports refer to the photograph as it is shown: EXIF orientation applied.
TEST(ExifOrientation, ReportsTheTurnedPhotograph) {
  TempDir dir;
  std::vector<uchar> encoded;
  ASSERT_TRUE(cv::imencode(".jpg", cv::imread(photoPath("fruits.jpg").string()), encoded));
  const std::string jpeg(encoded.begin(), encoded.end());
  writeText(dir / "turned.jpg", withExifOrientation(jpeg, 6));  // 6: turn 90 degrees clockwise
  cv::Mat shown;
  cv::rotate(cv::imdecode(encoded, cv::IMREAD_COLOR), shown, cv::ROTATE_90_CLOCKWISE);
  ASSERT_TRUE(cv::imwrite((dir / "shown.png").string(), shown));
  for (const std::string& program : {boxLocatePath(), circleLocatePath()}) {
    SCOPED_TRACE(program);
    const ProgramRun turned = runProgram(program, {(dir / "turned.jpg").string()});
    const ProgramRun reference = runProgram(program, {(dir / "shown.png").string()});
    EXPECT_EQ(turned.status, 0);
    EXPECT_EQ(turned.out, reference.out);
    RunOptions fromStdin;
    fromStdin.stdinPath = (dir / "turned.jpg").string();
    EXPECT_EQ(runProgram(program, {"-"}, fromStdin).out, reference.out);
  }
}

}  // namespace

namespace {

// PAM as other encoders write it: samples in the order the TUPLTYPE names
// (red first), 16-bit samples big-endian. Each row is read as the same
// photograph given as a PNG (with alpha when the PAM has it, 16-bit when it
// is), so both programs must print the same report and write the same stage
// images, from the file and from standard input.
struct PamRow {
  std::string name;
  std::string tupleType;
  bool alpha;
  int bits;
};

void PrintTo(const PamRow& row, std::ostream* os) { *os << row.name; }

// Alpha differs from pixel to pixel and reaches 0: reading it as anything but
// dropped (a blend, a mask) changes the photograph.
constexpr int kAlphaStep = 7;
// The low bytes of 16-bit samples vary over their whole range, so a reader
// that rounds instead of keeping the high byte, as a PNG is read, differs.
constexpr int kLowByteStep = 37;

// `eight` (8-bit, the file's channel order) as the samples of a `bits`-bit
// file: 16-bit ones carry the 8-bit value in their high byte and varying low
// bytes.
cv::Mat samplesOf(const cv::Mat& eight, int bits) {
  if (bits == 8) return eight;
  cv::Mat deep;
  eight.convertTo(deep, CV_16U, 256.0);
  for (int y = 0; y < deep.rows; ++y) {
    auto* row = deep.ptr<std::uint16_t>(y);
    for (int i = 0; i < deep.cols * deep.channels(); ++i) row[i] |= (y * 3 + i * kLowByteStep) & 0xFF;
  }
  return deep;
}

// The PAM file of `samples` (8- or 16-bit, channels in the file's order).
std::string pamFile(const cv::Mat& samples, const std::string& tupleType) {
  const bool deep = samples.depth() == CV_16U;
  std::string bytes = "P7\nWIDTH " + std::to_string(samples.cols) + "\nHEIGHT " +
                      std::to_string(samples.rows) + "\nDEPTH " + std::to_string(samples.channels()) +
                      "\nMAXVAL " + (deep ? "65535" : "255") + "\nTUPLTYPE " + tupleType + "\nENDHDR\n";
  for (int y = 0; y < samples.rows; ++y) {
    const int count = samples.cols * samples.channels();
    for (int i = 0; i < count; ++i) {
      if (deep) {
        const std::uint16_t v = samples.ptr<std::uint16_t>(y)[i];
        bytes += static_cast<char>(v >> 8);
        bytes += static_cast<char>(v & 0xFF);
      } else {
        bytes += static_cast<char>(samples.ptr<std::uint8_t>(y)[i]);
      }
    }
  }
  return bytes;
}

// Every stage image a run left under `prefix`, by suffix, with its bytes.
std::map<std::string, std::string> stageImages(const TempDir& dir, const std::string& prefix) {
  std::map<std::string, std::string> images;
  for (const std::string& name : dir.files()) {
    if (name.rfind(prefix, 0) == 0) images[name.substr(prefix.size())] = readText(dir / name);
  }
  return images;
}

void expectSameImages(const std::map<std::string, std::string>& images,
                      const std::map<std::string, std::string>& expected) {
  ASSERT_EQ(images.size(), expected.size());
  for (const auto& [suffix, bytes] : expected) {
    EXPECT_TRUE(images.count(suffix) == 1 && images.at(suffix) == bytes) << "stage image " << suffix;
  }
}

class PamFiles : public testing::TestWithParam<PamRow> {};

TEST_P(PamFiles, ReadAsThePhotographTheyHoldAsPng) {
  const PamRow& row = GetParam();
  const cv::Mat photo = cv::imread(photoPath("HappyFish.jpg").string(), cv::IMREAD_COLOR);
  ASSERT_FALSE(photo.empty());
  const bool grey = row.tupleType.rfind("GRAYSCALE", 0) == 0;

  // The photograph in the file's channel order (red or grey first, alpha
  // last) and in OpenCV's for the PNG (blue first).
  cv::Mat fileOrder, pngOrder;
  if (grey) {
    cv::cvtColor(photo, fileOrder, cv::COLOR_BGR2GRAY);
    cv::cvtColor(fileOrder, pngOrder, cv::COLOR_GRAY2BGR);
  } else {
    cv::cvtColor(photo, fileOrder, cv::COLOR_BGR2RGB);
    pngOrder = photo;
  }
  if (row.alpha) {
    cv::Mat alpha(photo.size(), CV_8U);
    for (int y = 0; y < alpha.rows; ++y) {
      for (int x = 0; x < alpha.cols; ++x) alpha.at<std::uint8_t>(y, x) = (x * kAlphaStep + y) & 0xFF;
    }
    cv::merge(std::vector<cv::Mat>{fileOrder, alpha}, fileOrder);
    cv::merge(std::vector<cv::Mat>{pngOrder, alpha}, pngOrder);
  }
  TempDir dir;
  writeText(dir / "photo.pam", pamFile(samplesOf(fileOrder, row.bits), row.tupleType));
  ASSERT_TRUE(cv::imwrite((dir / "photo.png").string(), samplesOf(pngOrder, row.bits)));

  for (const std::string& program : {boxLocatePath(), circleLocatePath()}) {
    SCOPED_TRACE(program);
    RunOptions inDir;
    inDir.workDir = dir.path();
    const ProgramRun png = runProgram(program, {"photo.png", "png-"}, inDir);
    ASSERT_EQ(png.err, "");
    const std::map<std::string, std::string> pngStages = stageImages(dir, "png-");
    ASSERT_FALSE(pngStages.empty());

    RunOptions fromStdin = inDir;
    fromStdin.stdinPath = (dir / "photo.pam").string();
    const ProgramRun file = runProgram(program, {"photo.pam", "file-"}, inDir);
    const ProgramRun piped = runProgram(program, {"-", "stdin-"}, fromStdin);
    for (const auto& [source, run] : {std::pair{"file", file}, std::pair{"stdin", piped}}) {
      SCOPED_TRACE(source);
      EXPECT_EQ(run.status, png.status);
      EXPECT_EQ(run.out, png.out);
      EXPECT_EQ(run.err, "");
      expectSameImages(stageImages(dir, std::string(source) + "-"), pngStages);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EightAndSixteenBits, PamFiles,
                         testing::Values(PamRow{"Rgb8", "RGB", false, 8}, PamRow{"Rgb16", "RGB", false, 16},
                                         PamRow{"RgbAlpha8", "RGB_ALPHA", true, 8},
                                         PamRow{"RgbAlpha16", "RGB_ALPHA", true, 16},
                                         PamRow{"GreyAlpha8", "GRAYSCALE_ALPHA", true, 8},
                                         PamRow{"GreyAlpha16", "GRAYSCALE_ALPHA", true, 16}),
                         [](const testing::TestParamInfo<PamRow>& info) { return info.param.name; });

}  // namespace
