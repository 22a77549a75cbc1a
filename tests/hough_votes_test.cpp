// Votes counted in windows against the whole vote map, counted the plain way
// (every walk step by step until it leaves the map), and the candidate
// centres found in windows and band by band against those of the whole map.
#include "hough_votes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "circle_search.h"
#include "hough_centres.h"
#include "hough_images.h"
#include "support.h"

namespace {

// The whole map, as the votes are defined: each edge point walks both ways
// along its gradient from itself, a vote a step, until it leaves the map or
// has made the longest walk.
cv::Mat wholeMap(const HoughEdges& edges) {
  cv::Mat votes(edges.size, CV_32SC1, cv::Scalar::all(0));
  for (size_t k = 0; k < edges.points.size(); ++k) {
    for (const int way : {1, -1}) {
      int x = edges.points[k].x << kFixedPointShift;
      int y = edges.points[k].y << kFixedPointShift;
      for (int r = 0; r <= edges.maxRadius; ++r, x += way * edges.steps[k].x, y += way * edges.steps[k].y) {
        const cv::Point cell(x >> kFixedPointShift, y >> kFixedPointShift);
        if (!cv::Rect(cv::Point(0, 0), edges.size).contains(cell)) break;
        ++votes.at<int>(cell);
      }
    }
  }
  return votes;
}

// The whole map's votes for any window: 0 outside the map.
cv::Mat cut(const cv::Mat& map, const cv::Rect& window) {
  cv::Mat out(window.size(), CV_32SC1, cv::Scalar::all(0));
  const cv::Rect inside = window & cv::Rect(0, 0, map.cols, map.rows);
  if (!inside.empty()) map(inside).copyTo(out(inside - window.tl()));
  return out;
}

// The candidate centres of the whole map, best first: more votes than the
// threshold, more than the left and upper neighbours, at least as many as
// the right and lower ones, in rows and columns 1 and up.
std::vector<cv::Point> wholeMapCentres(const HoughEdges& edges) {
  const cv::Mat map = cut(wholeMap(edges), cv::Rect(0, 0, edges.size.width + 1, edges.size.height + 1));
  std::vector<HoughCentre> found;
  for (int y = 1; y < edges.size.height; ++y) {
    for (int x = 1; x < edges.size.width; ++x) {
      const int v = map.at<int>(y, x);
      if (v > edges.supportThreshold && v > map.at<int>(y, x - 1) && v >= map.at<int>(y, x + 1) &&
          v > map.at<int>(y - 1, x) && v >= map.at<int>(y + 1, x))
        found.push_back({cv::Point(x, y), v});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const HoughCentre& a, const HoughCentre& b) { return a.votes > b.votes; });
  std::vector<cv::Point> cells;
  for (const HoughCentre& c : found) cells.push_back(c.cell);
  return cells;
}

cv::Mat rings(cv::Size size) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, cv::Point(size.width / 3, size.height / 2), size.height / 3, cv::Scalar(255), 3);
  cv::circle(mask, cv::Point(size.width - 10, 8), 30, cv::Scalar(255), cv::FILLED);
  return blurredLikeTheSearch(mask);
}

// Diagonal stripes: steps at 45 degrees, which land twice in one cell.
cv::Mat stripes(cv::Size size) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  for (int k = -size.height; k < size.width; k += 23)
    cv::line(mask, cv::Point(k, 0), cv::Point(k + size.height, size.height), cv::Scalar(255), 4);
  return blurredLikeTheSearch(mask);
}

struct VoteCase {
  std::string name;
  std::function<cv::Mat()> image;  // what Hough runs on
};

void PrintTo(const VoteCase& c, std::ostream* out) { *out << c.name; }

std::vector<VoteCase> voteCases() {
  return {
      {"Rings",
       [] {
         return rings({160, 120});
       }},
      {"Noise",
       [] {
         return noiseMask({90, 70}, 5);
       }},
      {"Stripes",
       [] {
         return stripes({100, 80});
       }},
      {"OneRow",
       [] {
         return noiseMask({80, 1}, 6);
       }},
      {"OneColumn",
       [] {
         return noiseMask({1, 80}, 7);
       }},
      {"TwoRows",
       [] {
         return noiseMask({80, 2}, 8);
       }},
      {"GardenCrop", [] { return circleMaskOf(testPhoto("Garden-small.jpg")(cv::Rect(60, 30, 170, 110))); }},
      {"ElephantsHalf",
       [] {
         cv::Mat half;
         cv::resize(testPhoto("Elephants-small.jpg"), half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
         return circleMaskOf(half);
       }},
      {"Fruits", [] { return circleMaskOf(testPhoto("fruits.jpg")); }},
      // Edge points enough to overflow 16-bit counts: counted in 32 bits.
      {"DenseNoise",
       [] {
         return noiseMask({600, 500}, 10);
       }},
      // Too many cells to hold the whole map: counted band by band.
      {"NoiseAboveWholeMapSize",
       [] {
         return noiseMask({760, 700}, 9);
       }},
      // Too many cells for the whole map, but few edge points: band by band
      // in 16-bit counts.
      {"RingsAboveWholeMapSize",
       [] {
         return rings({760, 700});
       }},
      // A band of a few rows and long walks along them: its edge points are
      // shared out among the cores.
      {"WideFewRows",
       [] {
         cv::Mat mask(3, 200000, CV_8UC1);
         for (int x = 0; x < mask.cols; ++x) mask.col(x).setTo((x / 4000) % 2 ? 255 : 0);
         return blurredLikeTheSearch(mask);
       }},
  };
}

// Windows inside, across the borders, at the corners, beyond the map, and
// the whole map with a cell to spare all around.
std::vector<cv::Rect> windowsOf(cv::Size size) {
  const int w = size.width, h = size.height;
  std::vector<cv::Rect> windows = {
      {-1, -1, w + 2, h + 2},   {0, 0, 7, 5},         {w - 6, h - 4, 9, 9},
      {w / 3, h / 3, 12, 10},   {-3, h / 2, 8, 3},    {w / 2, -2, 5, 6},
      {w - 1, 0, 1, 1},         {w + 3, h + 3, 4, 4}, {w / 4, 0, 1 + w / 2, h},
      {0, h / 5, w, 1 + h / 4},
  };
  cv::RNG rng(11);
  for (int k = 0; k < 12; ++k) {
    windows.emplace_back(rng.uniform(-2, w + 1), rng.uniform(-2, h + 1), rng.uniform(1, 1 + w / 2),
                         rng.uniform(1, 1 + h / 2));
  }
  return windows;
}

class HoughVotes : public testing::TestWithParam<VoteCase> {};

// The edge points and their steps are those of cv::Canny on cv::Sobel's
// gradients, as cv::HoughCircles computes them.
TEST_P(HoughVotes, EdgesAreThoseOfCannyOnSobelsGradients) {
  const cv::Mat image = GetParam().image();
  const HoughEdges edges = gatherHoughEdges(image, circleSearchSettings(image.rows));
  cv::Mat dx, dy, canny;
  cv::Sobel(image, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(image, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
  cv::Canny(dx, dy, canny, 40, 80, false);
  std::vector<cv::Point> points;
  std::vector<cv::Point_<short>> steps;
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      const float vx = dx.at<short>(y, x);
      const float vy = dy.at<short>(y, x);
      if (!canny.at<uchar>(y, x) || (vx == 0 && vy == 0)) continue;
      const float magnitude = std::sqrt(vx * vx + vy * vy);
      points.emplace_back(x, y);
      steps.emplace_back(static_cast<short>(cvRound(vx * 1024 / magnitude)),
                         static_cast<short>(cvRound(vy * 1024 / magnitude)));
    }
  }
  EXPECT_EQ(edges.points, points);
  EXPECT_EQ(edges.steps, steps);
}

TEST_P(HoughVotes, WindowsHoldTheWholeMapsVotes) {
  const cv::Mat image = GetParam().image();
  const HoughEdges edges = gatherHoughEdges(image, circleSearchSettings(image.rows));
  const cv::Mat map = wholeMap(edges);
  for (const cv::Rect& window : windowsOf(image.size())) {
    const cv::Mat votes = windowVotes(edges, window);
    EXPECT_EQ(cv::countNonZero(votes != cut(map, window)), 0) << "window " << window;
  }
}

// The walks' lengths, all of them, are the whole map's votes; a sample of
// them comes close.
TEST_P(HoughVotes, TheWalksLengthsAreTheMapsVotes) {
  const cv::Mat image = GetParam().image();
  const HoughEdges edges = gatherHoughEdges(image, circleSearchSettings(image.rows));
  const double votes = cv::sum(wholeMap(edges))[0];
  EXPECT_EQ(estimateTotalVotes(edges, edges.points.size()), votes);
  EXPECT_NEAR(estimateTotalVotes(edges, 1024), votes, 0.1 * votes);
}

TEST_P(HoughVotes, CentresFoundInWindowsAndBandsAreTheWholeMaps) {
  const cv::Mat image = GetParam().image();
  const HoughEdges edges = gatherHoughEdges(image, circleSearchSettings(image.rows));
  const std::vector<cv::Point> expected = wholeMapCentres(edges);
  EXPECT_EQ(allCentres(edges), expected);

  for (const cv::Rect& area : windowsOf(image.size())) {
    const cv::Rect window(area.x - 1, area.y - 1, area.width + 2, area.height + 2);
    std::vector<cv::Point> inArea;
    for (const cv::Point& c : expected)
      if (area.contains(c)) inArea.push_back(c);
    std::vector<HoughCentre> found = centresIn(windowVotes(edges, window), window, area, edges);
    sortCentres(found);
    std::vector<cv::Point> cells;
    for (const HoughCentre& c : found) cells.push_back(c.cell);
    EXPECT_EQ(cells, inArea) << "area " << area;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, HoughVotes, testing::ValuesIn(voteCases()),
                         [](const testing::TestParamInfo<VoteCase>& info) { return info.param.name; });

}  // namespace
