#pragma once

// The Hough gradient circle search of OpenCV 4.6 (cv::HoughCircles with
// cv::HOUGH_GRADIENT, dp 1, minRadius 0, maxRadius 0), taken apart into its
// steps so that a run which only needs to know whether exactly one circle
// remains can stop early. Every step computes exactly what cv::HoughCircles
// computes, down to float rounding and tie rules: the tests hold the whole
// list built from these steps equal to cv::HoughCircles' own.

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

// The arguments of cv::HoughCircles that the circle search sets.
struct HoughSettings {
  double minDist;               // smallest distance between two centres
  double cannyHighThreshold;    // param1
  double accumulatorThreshold;  // param2
};

// Everything known before any radius is estimated.
struct HoughEvidence {
  std::vector<cv::Point> edgePoints;  // edge pixels with a gradient, in raster order
  std::vector<cv::Point> centres;     // candidate centres, most votes first, ties in raster order
  int maxRadius = 0;                  // the largest radius considered: the longer image side
  int supportThreshold = 0;           // a circle needs more edge points than this on its rim
};

// A circle with the number of edge points that support its radius.
struct EstimatedCircle {
  cv::Vec3f circle;  // centre x, centre y, radius
  int support = 0;
};

// cv::HoughCircles itself with these settings: the whole list, in its order.
std::vector<cv::Vec3f> opencvHoughCircles(const cv::Mat& image, const HoughSettings& settings);

// The circle of a list that holds exactly one; nothing for none or several.
std::optional<cv::Vec3f> onlyCircle(const std::vector<cv::Vec3f>& circles);

// Edge map, votes and candidate centres of `image` (8-bit, one channel).
HoughEvidence gatherHoughEvidence(const cv::Mat& image, const HoughSettings& settings);

// An estimate made before the whole list was computed.
struct KnownEstimate {
  size_t centreIndex;  // into evidence.centres
  std::optional<EstimatedCircle> circle;
};

// The whole circle list, as cv::HoughCircles returns it; estimates in `known`
// are not made again.
std::vector<cv::Vec3f> allHoughCircles(const HoughEvidence& evidence, const HoughSettings& settings,
                                       const std::vector<KnownEstimate>& known = {});

// True when a few estimates prove that the whole list does not hold exactly
// one circle (almost always because it holds several far apart). Every
// estimate made is added to `known`.
bool provesNoSingleCircle(const HoughEvidence& evidence, const HoughSettings& settings,
                          std::vector<KnownEstimate>& known);

// The one circle that cv::HoughCircles would return, or nothing when it
// would return none or several. Computes the whole list only when
// provesNoSingleCircle fails. Raises what cv::HoughCircles raises.
std::optional<cv::Vec3f> singleHoughCircle(const cv::Mat& image, const HoughSettings& settings);
