/*
 * Builds the Hough tests' images: photographs loaded in colour and turned into the circle search's
 * blurred mask, seeded noise blurred the same way, and mirrored tilings of a photograph.
 */
#include "hough_images.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "circle_search.h"
#include "hue_plane.h"
#include "support.h"

cv::Mat testPhoto(const std::string& name) { return cv::imread(photoPath(name).string(), cv::IMREAD_COLOR); }

cv::Mat circleMaskOf(const cv::Mat& photo) {
  RunFrame quiet("test");
  return blurredCircleMask(huePlaneOf(photo), quiet);
}

cv::Mat blurredLikeTheSearch(const cv::Mat& mask) {
  cv::Mat out;
  cv::GaussianBlur(mask, out, cv::Size(9, 9), 2.0, 2.0);
  return out;
}

cv::Mat noiseMask(cv::Size size, int seed) {
  cv::Mat mask(size, CV_8UC1);
  cv::RNG rng(seed);
  rng.fill(mask, cv::RNG::UNIFORM, 0, 256);
  cv::threshold(mask, mask, 127, 255, cv::THRESH_BINARY);
  return blurredLikeTheSearch(mask);
}

cv::Mat tiled(const cv::Mat& photo, int across, int down) {
  std::vector<cv::Mat> rows;
  for (int j = 0; j < down; ++j) {
    std::vector<cv::Mat> row;
    for (int i = 0; i < across; ++i) {
      cv::Mat tile;
      // Odd columns flip sideways (code 1), or both ways (-1) in odd rows; even columns flip
      // top-bottom (0), kept only in odd rows, so each tile mirrors its neighbours.
      cv::flip(photo, tile, i % 2 ? (j % 2 ? -1 : 1) : 0);
      row.push_back(i % 2 || j % 2 ? tile : photo);
    }
    cv::Mat joined;
    cv::hconcat(row, joined);
    rows.push_back(joined);
  }
  cv::Mat all;
  cv::vconcat(rows, all);
  return all;
}
