#include "hough_edges.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

// How OpenCV 4.6 finds the edges; changing any of these changes the answers.
constexpr int kSobelAperture = 3;
constexpr float kFixedPointOne = 1 << kFixedPointShift;

}  // namespace

HoughEdges gatherHoughEdges(cv::Mat image, const HoughSettings& settings) {
  const int cannyHigh = cvRound(settings.cannyHighThreshold);
  // The two gradients at once, on two cores when there are two.
  cv::Mat dx, dy;
  cv::parallel_for_(cv::Range(0, 2), [&](const cv::Range& range) {
    for (int axis = range.start; axis < range.end; ++axis) {
      cv::Sobel(image, axis == 0 ? dx : dy, CV_16S, axis == 0 ? 1 : 0, axis == 0 ? 0 : 1, kSobelAperture, 1,
                0, cv::BORDER_REPLICATE);
    }
  });
  HoughEdges found;
  found.size = image.size();
  found.maxRadius = std::max(image.rows, image.cols);
  image.release();  // everything after reads the gradients
  cv::Mat edges;
  cv::Canny(dx, dy, edges, std::max(1, cannyHigh / 2), cannyHigh, false);

  found.supportThreshold = cvRound(settings.accumulatorThreshold);
  for (int y = 0; y < edges.rows; ++y) {
    const uchar* edge = edges.ptr<uchar>(y);
    const short* gx = dx.ptr<short>(y);
    const short* gy = dy.ptr<short>(y);
    for (int x = 0; x < edges.cols; ++x) {
      // An edge without a gradient has no direction to vote along.
      if (!edge[x] || (gx[x] == 0 && gy[x] == 0)) continue;
      const float vx = gx[x];
      const float vy = gy[x];
      const float magnitude = std::sqrt(vx * vx + vy * vy);
      found.points.emplace_back(x, y);
      found.steps.emplace_back(static_cast<short>(cvRound(vx * kFixedPointOne / magnitude)),
                               static_cast<short>(cvRound(vy * kFixedPointOne / magnitude)));
    }
  }
  return found;
}
