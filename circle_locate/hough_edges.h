// The first step of OpenCV 4.6's Hough gradient circle search (dp 1, no
// radius bounds): the edge map and, for every edge point, the direction in
// which it votes. Everything after it (votes, candidate centres, radius
// estimates) reads only what this step keeps, so the gradient images are
// gone before the search goes on.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

// The arguments of cv::HoughCircles that the circle search sets.
struct HoughSettings {
  double minDist;               // smallest distance between two centres
  double cannyHighThreshold;    // param1
  double accumulatorThreshold;  // param2
};

// The fixed-point arithmetic of the votes: an edge point walks along its
// gradient in steps of about one pixel, in 1/1024 pixel units.
constexpr int kFixedPointShift = 10;

struct HoughEdges {
  cv::Size size;                         // of the image, so of the vote map
  std::vector<cv::Point> points;         // edge pixels with a gradient, in raster order
  std::vector<cv::Point_<short>> steps;  // each point's step along its gradient, fixed point
  // The points' coordinates again, as floats (exact, the sides being far
  // below 2^24) side by side: the radius estimates and support bounds read
  // four at a time, ready to subtract.
  std::vector<float> xs, ys;
  int maxRadius = 0;         // the longest walk and largest radius: the longer image side
  int supportThreshold = 0;  // votes a centre needs, edge points a rim needs: more than this
};

// The edge map of `image` (8-bit, one channel): the edges cv::Canny finds on
// cv::Sobel's gradients, as cv::HoughCircles calls them.
cv::Mat houghEdgeMap(const cv::Mat& image, const HoughSettings& settings);

// Fills `edges.xs` and `edges.ys` from `edges.points`.
void keepFloatCoordinates(HoughEdges& edges);

// The edge map and the edge points of `image`. Handed over, the image is
// freed when the edge points are known.
HoughEdges gatherHoughEdges(cv::Mat image, const HoughSettings& settings);

// The largest image side these steps take: a walk's fixed-point positions,
// and a step count times a step, then fit in an int with room to spare.
// (Only images of a few rows can be wider within the pixel limit.)
constexpr int kMaxHoughSide = 1 << (30 - kFixedPointShift);
