// The hue plane of a photograph's HSV conversion, the one plane that the
// pipelines read.
#pragma once

#include <opencv2/core.hpp>

// Rows converted at a time: about this many pixels, so that the band's HSV
// pixels (3 bytes each) stay small and in the processor's caches.
constexpr int kHueBandPixels = 1 << 18;

// Plane 0 of cv::cvtColor(photo, COLOR_BGR2HSV) split into planes, made in
// bands of about `bandPixels` pixels (whole rows, at least one) so that the
// whole HSV image never exists. `photo` is 8-bit BGR.
cv::Mat huePlaneOf(const cv::Mat& photo, int bandPixels = kHueBandPixels);
