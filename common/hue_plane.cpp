#include "hue_plane.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>

cv::Mat huePlaneOf(const cv::Mat& photo, int bandPixels) {
  cv::Mat hue(photo.size(), CV_8UC1);
  const int bandRows = std::max(1, bandPixels / std::max(1, photo.cols));
  // One buffer for every band; the last band may use only its first rows.
  cv::Mat bandHsv(std::min(bandRows, photo.rows), photo.cols, CV_8UC3);
  for (int top = 0; top < photo.rows; top += bandRows) {
    const int bottom = std::min(top + bandRows, photo.rows);
    cv::Mat hsv = bandHsv.rowRange(0, bottom - top);
    cv::cvtColor(photo.rowRange(top, bottom), hsv, cv::COLOR_BGR2HSV, 0);
    cv::Mat hueRows = hue.rowRange(top, bottom);
    cv::extractChannel(hsv, hueRows, 0);
  }
  return hue;
}
