#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "run_frame.h"

// Hough circles on the blurred inverse hue mask (hue 100 or less), in the order
// OpenCV returns them. Dumps "-02-threshold.png", "-03-blurred.png" and
// "-04-circles.png".
std::vector<cv::Vec3f> findCircles(const cv::Mat& huePlane, RunFrame& frame);

// The smallest centre distance between two circles: half the image height.
double minCentreDistance(int rows);

// Every circle on a copy of `photo`: a green centre dot, then a red ring.
cv::Mat drawCircleOverlay(const cv::Mat& photo, const std::vector<cv::Vec3f>& circles);

// A single circle reported as a box: its radius is both width and height.
cv::RotatedRect singleCircleBox(const cv::Vec3f& circle);

// Outlines `box` in red on `canvas` (8-bit BGR, drawn in place).
void drawBoxOutline(cv::Mat& canvas, const cv::RotatedRect& box);
