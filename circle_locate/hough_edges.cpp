#include "hough_edges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>

namespace {

// How OpenCV 4.6 finds the edges; changing any of these changes the answers.
constexpr int kSobelAperture = 3;
constexpr float kFixedPointOne = 1 << kFixedPointShift;
// Stripes of rows a core looks for edge points in: several each, so that a
// core is not left waiting on one busy stripe.
constexpr int kStripesPerThread = 4;

// The 3 x 3 Sobel gradient at (x, y), the border replicated: what cv::Sobel
// with aperture 3, scale 1 and cv::BORDER_REPLICATE gives there, in exact
// integers.
cv::Point sobelAt(const cv::Mat& image, int x, int y) {
  const int left = std::max(x - 1, 0);
  const int right = std::min(x + 1, image.cols - 1);
  const uchar* above = image.ptr<uchar>(std::max(y - 1, 0));
  const uchar* row = image.ptr<uchar>(y);
  const uchar* below = image.ptr<uchar>(std::min(y + 1, image.rows - 1));
  const int gx = (above[right] + 2 * row[right] + below[right]) - (above[left] + 2 * row[left] + below[left]);
  const int gy = (below[left] + 2 * below[x] + below[right]) - (above[left] + 2 * above[x] + above[right]);
  return {gx, gy};
}

}  // namespace

cv::Mat houghEdgeMap(const cv::Mat& image, const HoughSettings& settings) {
  // cv::Canny on the image computes the same Sobel gradients as
  // cv::HoughCircles does before it calls cv::Canny on them, but a stripe
  // at a time, in parallel, so the whole gradient images (4 bytes a pixel)
  // are never held: the gradients are worked out again at the edge points.
  const int cannyHigh = cvRound(settings.cannyHighThreshold);
  cv::Mat edges;
  cv::Canny(image, edges, std::max(1, cannyHigh / 2), cannyHigh, kSobelAperture, false);
  return edges;
}

HoughEdges gatherHoughEdges(cv::Mat image, const HoughSettings& settings) {
  const cv::Mat edges = houghEdgeMap(image, settings);

  HoughEdges found;
  found.size = image.size();
  found.maxRadius = std::max(image.rows, image.cols);
  found.supportThreshold = cvRound(settings.accumulatorThreshold);

  // The edge points of stripes of rows, on all cores; the stripes, in
  // order, keep the points in raster order.
  const int stripes = std::max(1, std::min(edges.rows, kStripesPerThread * cv::getNumThreads()));
  std::vector<std::vector<cv::Point>> points(stripes);
  std::vector<std::vector<cv::Point_<short>>> steps(stripes);
  cv::parallel_for_(cv::Range(0, stripes), [&](const cv::Range& range) {
    for (int s = range.start; s < range.end; ++s) {
      for (int y = edges.rows * s / stripes; y < edges.rows * (s + 1) / stripes; ++y) {
        const uchar* edge = edges.ptr<uchar>(y);
        for (int x = 0; x < edges.cols; ++x) {
          // Most of a row is no edge: skip it a word at a time.
          for (uint64_t word; x + 8 <= edges.cols && (std::memcpy(&word, edge + x, 8), word == 0);) x += 8;
          if (x == edges.cols || !edge[x]) continue;
          const cv::Point gradient = sobelAt(image, x, y);
          // An edge without a gradient has no direction to vote along.
          if (gradient.x == 0 && gradient.y == 0) continue;
          const float vx = static_cast<float>(gradient.x);
          const float vy = static_cast<float>(gradient.y);
          const float magnitude = std::sqrt(vx * vx + vy * vy);
          points[s].emplace_back(x, y);
          steps[s].emplace_back(static_cast<short>(cvRound(vx * kFixedPointOne / magnitude)),
                                static_cast<short>(cvRound(vy * kFixedPointOne / magnitude)));
        }
      }
    }
  });
  size_t total = 0;
  for (const std::vector<cv::Point>& stripe : points) total += stripe.size();
  found.points.reserve(total);
  found.steps.reserve(total);
  for (int s = 0; s < stripes; ++s) {
    found.points.insert(found.points.end(), points[s].begin(), points[s].end());
    found.steps.insert(found.steps.end(), steps[s].begin(), steps[s].end());
    std::vector<cv::Point>().swap(points[s]);
    std::vector<cv::Point_<short>>().swap(steps[s]);
  }
  return found;
}
