#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "hough_gradient.h"
#include "run_frame.h"

// The circle search: Hough circles on the blurred inverse hue mask (hue 100
// or less). Gives the circle when it finds exactly one, nothing when it finds
// none or several. Dumps "-02-threshold.png", "-03-blurred.png" and
// "-04-circles.png" (every circle found).
std::optional<cv::Vec3f> findCircles(const cv::Mat& huePlane, RunFrame& frame);

// The inverse hue mask, blurred: what the circle search looks at. Dumps
// "-02-threshold.png" and "-03-blurred.png".
cv::Mat blurredCircleMask(const cv::Mat& huePlane, RunFrame& frame);

// The Hough settings of the circle search on a mask of `rows` rows.
HoughSettings circleSearchSettings(int rows);

// The smallest centre distance between two circles: half the image height.
double minCentreDistance(int rows);

// Every circle on a copy of `photo`: a green centre dot, then a red ring.
cv::Mat drawCircleOverlay(const cv::Mat& photo, const std::vector<cv::Vec3f>& circles);

// A single circle reported as a box: its radius is both width and height.
cv::RotatedRect singleCircleBox(const cv::Vec3f& circle);

// Outlines `box` in red on `canvas` (8-bit BGR, drawn in place).
void drawBoxOutline(cv::Mat& canvas, const cv::RotatedRect& box);
