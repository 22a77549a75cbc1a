// Images for the tests of the circle search's Hough steps: what the search
// runs on (the blurred low-hue mask of a photograph) and masks built in code.
#pragma once

#include <opencv2/core.hpp>
#include <string>

// A photograph of tests/photos, as the programs load it (8-bit BGR).
cv::Mat testPhoto(const std::string& name);

// The blurred low-hue mask of `photo`: what the circle search runs Hough on.
cv::Mat circleMaskOf(const cv::Mat& photo);

// `mask` blurred as the circle search blurs its mask.
cv::Mat blurredLikeTheSearch(const cv::Mat& mask);

// Random black and white pixels, blurred: edges everywhere.
cv::Mat noiseMask(cv::Size size, int seed);

// `photo` in across x down mirrored tiles: busy, with circles far apart.
cv::Mat tiled(const cv::Mat& photo, int across, int down);
