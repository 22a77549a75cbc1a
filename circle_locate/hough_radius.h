// Radius estimates of the Hough gradient method, and the circle list they
// make: for a candidate centre, the distances of all edge points in a
// histogram of tenths of a pixel; the best-supported one-pixel ring, if more
// edge points than the threshold support it, is a circle. The list ranks the
// circles and drops each one closer than the minimum distance to one kept
// before it.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "hough_edges.h"

class Progress;

// A circle with the number of edge points that support its radius.
struct EstimatedCircle {
  cv::Vec3f circle;  // centre x, centre y, radius
  int support = 0;
};

// OpenCV's order of the estimated circles (cmpAccum): most support first,
// then the larger radius, the smaller x, the smaller y. Circles of two
// different centres are never tied, so the list's first circle is the one
// that ranks before every other.
bool ranksBefore(const EstimatedCircle& a, const EstimatedCircle& b);

// Buffers of an estimate (or of a support bound), reused from one to the
// next.
struct EstimateScratch {
  std::vector<int> binOf;            // each edge point's histogram bin
  std::vector<int> bins;             // the estimate's histogram, all zero between estimates
  std::vector<float> windowRadius;   // per top bin, the radius of its window
  std::vector<uint64_t> filledBins;  // a bit a bin: filled (clean photographs); all zero between estimates
  std::vector<int> boundBins;        // the support bound's histogram, all zero between bounds
  std::vector<int> filledList;       // the support bound's filled bins, in order
  std::vector<int> blockSums;        // the support bound's histogram, a window's bins at a time
};

// The estimate for one candidate centre.
std::optional<EstimatedCircle> estimateCircle(const HoughEdges& edges, cv::Point centre,
                                              EstimateScratch& scratch);

// Where the estimate of a candidate centre puts its circle's centre: the
// middle of the cell.
cv::Point2f circleCentreOf(cv::Point cell);

// The list's test: a circle at `a` is dropped when one kept before it lies
// at `b`, and the other way round (float arithmetic, as OpenCV's).
bool tooClose(const cv::Point2f& a, const cv::Point2f& b, const HoughSettings& settings);

// An estimate already made, by cell.
struct KnownEstimate {
  cv::Point centre;
  std::optional<EstimatedCircle> circle;
};

// For each of `centres`, its estimate in `known`, or null when it has none.
// The pointers hold while `known` is not changed.
std::vector<const KnownEstimate*> findKnown(const std::vector<cv::Point>& centres,
                                            const std::vector<KnownEstimate>& known);

// The whole circle list, as cv::HoughCircles returns it, from every
// candidate centre (`centres`, in their order); estimates in `known` are not
// made again. The estimates are spread over the cores, each in its own
// slot, so the list cannot depend on them.
std::vector<cv::Vec3f> allHoughCircles(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                                       const HoughSettings& settings,
                                       const std::vector<KnownEstimate>& known = {},
                                       Progress* progress = nullptr);
