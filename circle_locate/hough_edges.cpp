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
// Edge map pixels looked at together: a 64-bit word of them.
constexpr int kWordPixels = 8;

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

// The top bit of each byte of `word` that is not zero.
uint64_t edgeMarks(uint64_t word) {
  constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
  return (((word & kLowBits) + kLowBits) | word) & ~kLowBits;
}

// Which byte of a word read from memory holds the first of `marks`.
int firstMarked(uint64_t marks) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_clzll(marks) / 8;
#else
  return __builtin_ctzll(marks) / 8;
#endif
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
      const int top = edges.rows * s / stripes;
      const int bottom = edges.rows * (s + 1) / stripes;
      // Room for every edge pixel of the stripe at once.
      const size_t most = static_cast<size_t>(cv::countNonZero(edges.rowRange(top, bottom)));
      points[s].reserve(most);
      steps[s].reserve(most);
      const auto gather = [&](int x, int y) {
        const cv::Point gradient = sobelAt(image, x, y);
        // An edge without a gradient has no direction to vote along.
        if (gradient.x == 0 && gradient.y == 0) return;
        const float vx = static_cast<float>(gradient.x);
        const float vy = static_cast<float>(gradient.y);
        const float magnitude = std::sqrt(vx * vx + vy * vy);
        points[s].emplace_back(x, y);
        steps[s].emplace_back(static_cast<short>(cvRound(vx * kFixedPointOne / magnitude)),
                              static_cast<short>(cvRound(vy * kFixedPointOne / magnitude)));
      };
      for (int y = top; y < bottom; ++y) {
        const uchar* edge = edges.ptr<uchar>(y);
        // Most of a row is no edge: eight pixels at a time, and only the
        // edge pixels among them.
        int x = 0;
        for (; x + kWordPixels <= edges.cols; x += kWordPixels) {
          uint64_t word;
          std::memcpy(&word, edge + x, kWordPixels);
          for (uint64_t marks = edgeMarks(word); marks != 0; marks &= marks - 1)
            gather(x + firstMarked(marks), y);
        }
        for (; x < edges.cols; ++x)
          if (edge[x]) gather(x, y);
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
  keepFloatCoordinates(found);
  return found;
}

void keepFloatCoordinates(HoughEdges& edges) {
  edges.xs.resize(edges.points.size());
  edges.ys.resize(edges.points.size());
  for (size_t k = 0; k < edges.points.size(); ++k) {
    edges.xs[k] = static_cast<float>(edges.points[k].x);
    edges.ys[k] = static_cast<float>(edges.points[k].y);
  }
}
