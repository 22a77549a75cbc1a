// Every image format Debian's OpenCV reads for photographs is read by the
// built programs too (the release build links its own trimmed OpenCV): a
// lossless copy gives the very report of the original, a lossy one a report
// or "No object found", never "No image data ".
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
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

}  // namespace
