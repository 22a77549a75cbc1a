#include "circle_search.h"

#include <opencv2/imgproc.hpp>
#include <utility>

#include "hough_gradient.h"
#include "progress.h"

namespace {

constexpr double kHueThreshold = 100.0;  // hues 0..100 may be the circle
const cv::Size kBlurKernel(9, 9);
constexpr double kBlurSigma = 2.0;
constexpr double kCannyHighThreshold = 80.0;    // edges of the blurred mask
constexpr double kAccumulatorThreshold = 20.0;  // votes for a centre, edge points for a rim

}  // namespace

HoughSettings circleSearchSettings(int rows) {
  return HoughSettings{minCentreDistance(rows), kCannyHighThreshold, kAccumulatorThreshold};
}

cv::Mat blurredCircleMask(const cv::Mat& huePlane, RunFrame& frame) {
  cv::Mat circleMask;
  cv::threshold(huePlane, circleMask, kHueThreshold, 255.0, cv::THRESH_BINARY_INV);
  frame.dump(circleMask, "-02-threshold.png");

  cv::Mat blurred;
  cv::GaussianBlur(circleMask, blurred, kBlurKernel, kBlurSigma, kBlurSigma, cv::BORDER_DEFAULT);
  frame.dump(blurred, "-03-blurred.png");
  return blurred;
}

std::optional<cv::Vec3f> findCircles(const cv::Mat& huePlane, RunFrame& frame) {
  cv::Mat blurred = blurredCircleMask(huePlane, frame);
  const HoughSettings settings = circleSearchSettings(blurred.rows);
  // Long searches tell how far they are, on a terminal.
  Progress progress(frame.programName);
  // The mask is handed over: the search frees it once it has its gradients.
  if (!frame.debug) {
    // Without stage images only the outcome matters, and that can mostly
    // be proven without the whole list.
    return singleHoughCircle(std::move(blurred), settings, &progress);
  }
  const std::vector<cv::Vec3f> circles = houghCircles(std::move(blurred), settings, &progress);
  frame.dump(drawCircleOverlay(frame.image, circles), "-04-circles.png");
  return onlyCircle(circles);
}

// Integer division on purpose: 481 rows give 240, like 480.
double minCentreDistance(int rows) { return static_cast<double>(rows / 2); }

cv::Mat drawCircleOverlay(const cv::Mat& photo, const std::vector<cv::Vec3f>& circles) {
  cv::Mat overlay = photo.clone();  // the photograph stays free of circle marks
  for (const cv::Vec3f& c : circles) {
    const cv::Point centre(cvRound(c[0]), cvRound(c[1]));
    cv::circle(overlay, centre, 3, cv::Scalar(0, 255, 0), cv::FILLED, cv::LINE_8, 0);
    cv::circle(overlay, centre, cvRound(c[2]), cv::Scalar(0, 0, 255), 3, cv::LINE_8, 0);
  }
  return overlay;
}

cv::RotatedRect singleCircleBox(const cv::Vec3f& circle) {
  return cv::RotatedRect(cv::Point2f(circle[0], circle[1]), cv::Size2f(circle[2], circle[2]), 0.0f);
}

void drawBoxOutline(cv::Mat& canvas, const cv::RotatedRect& box) {
  cv::Point2f corners[4];
  box.points(corners);
  for (int i = 0; i < 4; ++i) {
    cv::line(canvas, corners[i], corners[(i + 1) % 4], cv::Scalar(0, 0, 255), 3, cv::LINE_8, 0);
  }
}
