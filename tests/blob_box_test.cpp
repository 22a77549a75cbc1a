#include "blob_box.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support.h"

namespace {

const BlobDumpSuffixes kSuffixes{"hue.png", "distance.png", "distance-mask.png", "contours.png"};
constexpr int kLow = 0;     // background hue
constexpr int kHigh = 150;  // object hue

// A run frame over a photograph of the hue plane's size, dumps off.
RunFrame frameFor(const cv::Mat& hue) {
  RunFrame frame("test");
  frame.image = cv::Mat(hue.size(), CV_8UC3, cv::Scalar::all(0));
  return frame;
}

std::optional<cv::RotatedRect> blobBoxOf(const cv::Mat& hue) {
  RunFrame frame = frameFor(hue);
  return findBlobBox(hue, kSuffixes, frame);
}

cv::Mat field(int rows, int cols, int hue = kLow) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(hue)); }

TEST(BlobBox, HueAboveHundredIsTheObject) {
  struct Case {
    int hue;
    bool found;
  };
  for (const Case c : {Case{100, false}, Case{101, true}, Case{179, true}}) {
    cv::Mat hue = field(100, 100);
    hue(cv::Rect(30, 30, 40, 40)).setTo(c.hue);
    EXPECT_EQ(blobBoxOf(hue).has_value(), c.found) << "hue " << c.hue;
  }
}

TEST(BlobBox, ThinningRemovesTwoPixelsFromEveryEdge) {
  cv::Mat hue = field(100, 120);
  hue(cv::Rect(20, 30, 60, 40)).setTo(kHigh);  // columns 20..79, rows 30..69
  const std::optional<cv::RotatedRect> box = blobBoxOf(hue);
  ASSERT_TRUE(box);
  // What is left spans columns 22..77 and rows 32..67: point extents 55 x 35.
  EXPECT_FLOAT_EQ(box->center.x, 49.5f);
  EXPECT_FLOAT_EQ(box->center.y, 49.5f);
  EXPECT_FLOAT_EQ(std::max(box->size.width, box->size.height), 55.0f);
  EXPECT_FLOAT_EQ(std::min(box->size.width, box->size.height), 35.0f);
}

TEST(BlobBox, StripsUpToFourPixelsThickVanish) {
  cv::Mat four = field(60, 200);
  four(cv::Rect(20, 28, 160, 4)).setTo(kHigh);
  EXPECT_FALSE(blobBoxOf(four));

  cv::Mat five = field(60, 200);
  five(cv::Rect(20, 28, 160, 5)).setTo(kHigh);
  const std::optional<cv::RotatedRect> line = blobBoxOf(five);
  ASSERT_TRUE(line);  // a one-pixel line is left: its box has no thickness
  EXPECT_FLOAT_EQ(std::min(line->size.width, line->size.height), 0.0f);
  EXPECT_FLOAT_EQ(line->center.y, 30.0f);
}

TEST(BlobBox, CorridorOfFourPixelsIsCutFiveIsKept) {
  // Two 50-pixel squares, 10 pixels apart, joined by a horizontal corridor.
  const auto twoSquares = [](int corridorHeight) {
    cv::Mat hue = field(120, 160);
    hue(cv::Rect(20, 30, 50, 50)).setTo(kHigh);
    hue(cv::Rect(80, 30, 50, 50)).setTo(kHigh);
    hue(cv::Rect(70, 53, 10, corridorHeight)).setTo(kHigh);
    return hue;
  };
  const std::optional<cv::RotatedRect> cut = blobBoxOf(twoSquares(4));
  ASSERT_TRUE(cut);
  EXPECT_LT(std::max(cut->size.width, cut->size.height), 50.0f);  // one square and a stub

  const std::optional<cv::RotatedRect> joined = blobBoxOf(twoSquares(5));
  ASSERT_TRUE(joined);
  EXPECT_FLOAT_EQ(std::max(joined->size.width, joined->size.height), 105.0f);  // both squares
}

TEST(BlobBox, LargestRegionClearOfTheBorderWins) {
  cv::Mat hue = field(200, 300);
  hue(cv::Rect(0, 0, 300, 8)).setTo(kHigh);      // biggest, but on the border
  hue(cv::Rect(30, 40, 20, 20)).setTo(kHigh);    // small
  hue(cv::Rect(150, 100, 60, 50)).setTo(kHigh);  // largest inside: chosen
  const std::optional<cv::RotatedRect> box = blobBoxOf(hue);
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->center.x, 179.5f);
  EXPECT_FLOAT_EQ(box->center.y, 124.5f);
}

TEST(BlobBox, BoxIsFittedToTheContourNotItsPolygon) {
  // A wide block with a two-pixel bump under its left part: the polygon
  // (3 px tolerance) smooths the bump away, the contour keeps it.
  cv::Mat hue = field(120, 260);
  hue(cv::Rect(20, 30, 200, 50)).setTo(kHigh);  // rows 30..79
  hue(cv::Rect(40, 80, 30, 2)).setTo(kHigh);    // bump: rows 80..81
  const std::optional<cv::RotatedRect> box = blobBoxOf(hue);
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->angle, 90.0f);
  // Thinned block spans rows 32..77; the bump reaches row 79.
  EXPECT_FLOAT_EQ(box->center.y, (32.0f + 79.0f) / 2);
}

TEST(BlobBox, NoRegionLeftMeansNoBoxButDumpsAreWritten) {
  TempDir dir;
  const cv::Mat hue = field(50, 60, 100);
  RunFrame frame = frameFor(hue);
  frame.debug = true;
  frame.prefix = (dir.path() / "").string();
  EXPECT_FALSE(findBlobBox(hue, kSuffixes, frame));
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"contours.png", "distance-mask.png", "distance.png", "hue.png"}));
  const cv::Mat overlay = cv::imread((dir / "contours.png").string(), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(overlay.size(), hue.size());
  EXPECT_EQ(overlay.channels(), 3);
  EXPECT_EQ(cv::countNonZero(overlay.reshape(1)), 0);
}

TEST(BlobBox, DumpsHoldEachStageAndDoNotChangeTheBox) {
  TempDir dir;
  cv::Mat hue = field(80, 100);
  hue(cv::Rect(20, 20, 40, 30)).setTo(kHigh);
  RunFrame frame = frameFor(hue);
  frame.debug = true;
  frame.prefix = (dir.path() / "run-").string();
  const std::optional<cv::RotatedRect> withDumps = findBlobBox(hue, kSuffixes, frame);
  const std::optional<cv::RotatedRect> without = blobBoxOf(hue);
  ASSERT_TRUE(withDumps && without);
  EXPECT_EQ(withDumps->center, without->center);
  EXPECT_EQ(withDumps->size, without->size);
  EXPECT_EQ(frame.fileName, (dir.path() / "run-contours.png").string());

  const cv::Mat hueMask = cv::imread((dir / "run-hue.png").string(), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(cv::countNonZero(hueMask), 40 * 30);
  // The float distance image saturates at 255 in PNG; distances 1..3 show as is.
  const cv::Mat distance = cv::imread((dir / "run-distance.png").string(), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(distance.type(), CV_8UC1);
  EXPECT_EQ(distance.at<uchar>(20, 20), 1);
  EXPECT_EQ(distance.at<uchar>(22, 30), 3);
  const cv::Mat distanceMask = cv::imread((dir / "run-distance-mask.png").string(), cv::IMREAD_UNCHANGED);
  EXPECT_EQ(cv::countNonZero(distanceMask), 36 * 26);
}

// What the thinning stands for: the hue mask's city-block distance image
// thresholded at 2 and converted to 8 bits, as the distance stages make it.
cv::Mat thinnedThroughDistances(const cv::Mat& mask) {
  cv::Mat distance, distanceMask, blobMask;
  cv::distanceTransform(mask, distance, cv::DIST_L1, cv::DIST_MASK_3, CV_32F);
  cv::threshold(distance, distanceMask, 2.0, 255.0, cv::THRESH_BINARY);
  distanceMask.convertTo(blobMask, CV_8U, 1.0, 0.0);
  return blobMask;
}

cv::Mat maskOf(int rows, int cols, int value) { return cv::Mat(rows, cols, CV_8UC1, cv::Scalar(value)); }

cv::Mat noiseMask(int rows, int cols, double density, int seed) {
  cv::Mat mask(rows, cols, CV_8UC1);
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) mask.at<uchar>(y, x) = rng.uniform(0.0, 1.0) < density ? 255 : 0;
  return mask;
}

// Masks for the thinning and distance checks. `pastTheCap` marks those whose
// distances reach OpenCV 4.6's cap of 8192: no background at all (every
// distance is the cap) or a run longer than the cap.
struct DistanceCase {
  std::string name;
  cv::Mat mask;
  bool pastTheCap = false;
};

std::vector<DistanceCase> distanceCases() {
  std::vector<DistanceCase> cases = {
      {"all background", maskOf(20, 30, 0)},           {"no background at all", maskOf(20, 30, 255), true},
      {"one pixel, object", maskOf(1, 1, 255), true},  {"one row, object", maskOf(1, 9, 255), true},
      {"one column, object", maskOf(9, 1, 255), true}, {"5 x 5, object", maskOf(5, 5, 255), true},
  };
  for (const auto& [name, at] : {std::pair<std::string, cv::Point>{"lone background pixel inside", {7, 6}},
                                 {"lone background pixel at a corner", {0, 0}},
                                 {"lone background pixel on an edge", {14, 3}}}) {
    cv::Mat mask = maskOf(13, 15, 255);
    mask.at<uchar>(at) = 0;
    cases.push_back({name, mask});
  }
  for (int thickness = 1; thickness <= 7; ++thickness) {
    cv::Mat across = maskOf(20, 24, 0);
    across(cv::Rect(2, 6, 20, thickness)).setTo(255);
    cases.push_back({"strip " + std::to_string(thickness) + " px thick", across});
    cases.push_back({"strip " + std::to_string(thickness) + " px wide", across.t()});
  }
  // Distances beyond the cap, along a row and down a column.
  cv::Mat longRow = maskOf(1, 9000, 255);
  longRow.at<uchar>(0, 0) = 0;
  cases.push_back({"distances past the cap along a row", longRow, true});
  cases.push_back({"distances past the cap down a column", longRow.t(), true});
  cv::Mat diagonal = maskOf(30, 30, 0);
  cv::line(diagonal, {2, 3}, {27, 25}, cv::Scalar(255), 5, cv::LINE_8);
  cases.push_back({"thick diagonal line", diagonal});
  for (const double density : {0.5, 0.9, 0.97, 0.995}) {
    cases.push_back(
        {"noise " + std::to_string(density), noiseMask(64, 48, density, static_cast<int>(density * 1000))});
  }
  for (const std::string photo : {"fruits.jpg", "Garden-small.jpg", "baboon.jpg", "detect_blob.png"}) {
    cv::Mat hsv, mask;
    cv::cvtColor(cv::imread(photoPath(photo).string(), cv::IMREAD_COLOR), hsv, cv::COLOR_BGR2HSV);
    cv::extractChannel(hsv, mask, 0);
    cv::threshold(mask, mask, 100.0, 255.0, cv::THRESH_BINARY);
    cases.push_back({photo, mask});
  }
  return cases;
}

// Our distance image against the linked OpenCV's distance transform.
void expectDistancesOfOpenCv(const DistanceCase& c) {
  cv::Mat distance, opencvDistance;
  cityBlockDistance(c.mask, distance);
  cv::distanceTransform(c.mask, opencvDistance, cv::DIST_L1, cv::DIST_MASK_3, CV_32F);
  ASSERT_EQ(distance.type(), CV_32FC1) << c.name;
  EXPECT_EQ(cv::norm(distance, opencvDistance, cv::NORM_INF), 0.0) << c.name;
}

// The blob mask and the distance image are made without OpenCV's distance
// transform; both must be what it gives, bit for bit.
TEST(BlobBox, ThinningAndDistancesEqualOpenCvsDistanceTransform) {
  for (const DistanceCase& c : distanceCases()) {
    cv::Mat thinned = c.mask.clone();
    thinHueMask(thinned);
    const cv::Mat expected = thinnedThroughDistances(c.mask);
    ASSERT_EQ(thinned.size(), expected.size()) << c.name;
    EXPECT_EQ(cv::norm(thinned, expected, cv::NORM_INF), 0.0) << c.name;
    if (!c.pastTheCap) expectDistancesOfOpenCv(c);
  }
}

// Distances at OpenCV 4.6's cap are 4.6's, whichever OpenCV is linked: later
// releases (4.10) no longer cap at 8192, and the programs keep 4.6's answers.
TEST(BlobBox, DistancesPastTheCapEqualOpenCv46) {
  if (CV_VERSION_MAJOR != 4 || CV_VERSION_MINOR != 6) {
    GTEST_SKIP() << "OpenCV " CV_VERSION
                    " caps distances differently from 4.6, whose answers the programs keep";
  }
  for (const DistanceCase& c : distanceCases()) {
    if (c.pastTheCap) expectDistancesOfOpenCv(c);
  }
}

TEST(BlobChoice, MarginRuleOnEachSide) {
  // A 640 x 480 photograph: bounding rectangle x >= 10, y >= 10,
  // x + width <= 630, y + height <= 470.
  const cv::Size size(640, 480);
  const auto rect = [](int x, int y, int w, int h) {
    return std::vector<cv::Point>{{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}};
  };
  const std::vector<cv::Point> small = rect(300, 200, 20, 20);
  struct Case {
    const char* name;
    std::vector<cv::Point> big;
    size_t chosen;
  };
  const Case cases[] = {
      {"all sides at the limit", rect(10, 10, 620, 460), 1},
      {"left one pixel inside", rect(9, 100, 300, 100), 0},
      {"top one pixel inside", rect(100, 9, 300, 100), 0},
      {"right one pixel inside", rect(100, 100, 531, 100), 0},
      {"bottom one pixel inside", rect(100, 100, 300, 371), 0},
      {"right at the limit", rect(100, 100, 530, 100), 1},
      {"bottom at the limit", rect(100, 100, 300, 370), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseBlobIndex({small, c.big}, size), c.chosen) << c.name;
  }
}

TEST(BlobChoice, TiesZeroAreasAndNothingInside) {
  const cv::Size size(200, 200);
  const std::vector<cv::Point> a{{20, 20}, {40, 20}, {40, 40}, {20, 40}};
  const std::vector<cv::Point> b{{100, 100}, {120, 100}, {120, 120}, {100, 120}};
  const std::vector<cv::Point> line{{50, 50}, {150, 50}};
  const std::vector<cv::Point> border{{0, 0}, {199, 0}, {199, 199}, {0, 199}};
  EXPECT_EQ(chooseBlobIndex({a, b}, size), 0u);  // equal areas: the earlier stays
  EXPECT_EQ(chooseBlobIndex({line, b, a}, size), 1u);
  EXPECT_EQ(chooseBlobIndex({border, line}, size), 0u);  // none qualifies: index 0
  EXPECT_EQ(chooseBlobIndex({}, size), 0u);
}

}  // namespace
