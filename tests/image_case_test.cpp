// The fuzz case as the tests see it: it reaches every path of both pipelines,
// and every input that ever made the fuzzer fail now runs cleanly.
#include "image_case.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

// As the seed corpus holds them: within the fuzzer's size bound.
std::string encodePng(const cv::Mat& photo) {
  std::vector<uchar> bytes;
  cv::imencode(".png", fitToFuzzBound(photo), bytes);
  return std::string(bytes.begin(), bytes.end());
}

ImageCaseResult runCase(const std::string& bytes, const TempDir& scratch) {
  const ImageCaseResult result =
      runImageCase(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), scratch.path());
  EXPECT_EQ(result.fault, "");
  EXPECT_EQ(scratch.files(), std::vector<std::string>{});  // left empty for the next case
  return result;
}

struct PathCase {
  std::string name;
  std::string bytes;
  bool ran;
  PipelineOutcome box;
  PipelineOutcome circle;
};

TEST(ImageCase, ReachesEveryPathOfBothPipelines) {
  const std::vector<PathCase> cases{
      {"circle", encodePng(discPhoto()), true, {0, 6}, {0, 4}},
      {"blob box", encodePng(twoDiscsPhoto()), true, {0, 6}, {0, 9}},
      {"empty contour list", encodePng(solidHue(40, 50, kFieldHue)), true, {1, 5}, {1, 8}},
      {"OpenCV error", encodePng(solidHue(1, 40, kObjectHue)), true, {0, 6}, {2, 3}},
      {"decoder error", pngDeclaringSize(100000, 100000), false, {}, {}},
      {"not an image", "GIF89a", false, {}, {}},
      {"nothing", "", false, {}, {}},
  };
  TempDir scratch;
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageCaseResult result = runCase(c.bytes, scratch);
    EXPECT_EQ(result.ran, c.ran);
    if (!c.ran) continue;
    EXPECT_EQ(result.box.status, c.box.status);
    EXPECT_EQ(result.box.dumps, c.box.dumps);
    EXPECT_EQ(result.circle.status, c.circle.status);
    EXPECT_EQ(result.circle.dumps, c.circle.dumps);
  }
}

TEST(ImageCase, PhotographsOverTheBoundAreNotRun) {
  TempDir scratch;
  const auto png = [](int rows, int cols) {
    std::vector<uchar> bytes;
    cv::imencode(".png", solidHue(rows, cols, kObjectHue), bytes);
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_FALSE(runCase(png(101, 200), scratch).ran);
  EXPECT_TRUE(runCase(png(100, 200), scratch).ran);
}

// Inputs the fuzzer once crashed on or flagged, kept as files.
TEST(ImageCase, FormerFuzzFindingsRunCleanly) {
  if (!fs::is_directory(fuzzFindingsDir())) GTEST_SKIP() << "the fuzzer has found nothing yet";
  TempDir scratch;
  for (const fs::directory_entry& entry : fs::directory_iterator(fuzzFindingsDir())) {
    SCOPED_TRACE(entry.path().filename().string());
    runCase(readText(entry.path()), scratch);
  }
}

}  // namespace
