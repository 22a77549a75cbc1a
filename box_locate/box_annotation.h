#pragma once

#include <opencv2/core.hpp>
#include <string>

// The three label texts drawn by drawBoxAnnotation, top to bottom.
struct BoxLabels {
  std::string center;
  std::string size;
  std::string angle;
};
BoxLabels formatBoxLabels(const cv::RotatedRect& box);

// Outlines `box` in green on `canvas` (8-bit BGR, drawn in place) and writes
// its centre, size and angle in red near the top-left corner.
void drawBoxAnnotation(cv::Mat& canvas, const cv::RotatedRect& box);
