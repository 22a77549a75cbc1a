// Every image format Debian's OpenCV reads for photographs is read by the
// built programs too (the release build links its own trimmed OpenCV): a
// lossless copy gives the very report of the original, a lossy one a report
// or "No object found", never "No image data ".
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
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
