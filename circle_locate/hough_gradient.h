// The Hough gradient circle search of OpenCV 4.6 (cv::HoughCircles with
// cv::HOUGH_GRADIENT, dp 1, minRadius 0, maxRadius 0), taken apart into its
// steps: the edges (hough_edges), the votes (hough_votes), the candidate
// centres (hough_centres), the radius estimates and the list they make
// (hough_radius). Every step computes exactly what cv::HoughCircles
// computes, down to float rounding and tie rules: the tests hold the lists
// built from these steps equal to cv::HoughCircles' own. A run that only
// needs to know whether exactly one circle remains can mostly stop early
// (hough_proof).
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "hough_edges.h"

class Progress;

// cv::HoughCircles itself with these settings: the whole list, in its order.
std::vector<cv::Vec3f> opencvHoughCircles(const cv::Mat& image, const HoughSettings& settings);

// The circle of a list that holds exactly one; nothing for none or several.
std::optional<cv::Vec3f> onlyCircle(const std::vector<cv::Vec3f>& circles);

// The whole list, as cv::HoughCircles returns it, from our own steps, with
// `progress` told how far they are. Raises what cv::HoughCircles raises.
// An image handed over is freed once its gradients exist.
std::vector<cv::Vec3f> houghCircles(cv::Mat image, const HoughSettings& settings,
                                    Progress* progress = nullptr);

// How singleHoughCircle came to its answer.
enum class HoughDecision {
  noCandidate,  // no candidate centre at all: the list is empty
  windows,      // proven from a few windows of votes
  listProof,    // proven from the whole list of candidate centres (its only circle too)
  wholeList,    // every candidate centre estimated
};

// The one circle that cv::HoughCircles would return, or nothing when it
// would return none or several. Tries the proofs first (first from
// windows, then from every candidate centre); computes the whole list only
// when they fail. Raises what cv::HoughCircles raises. An image handed over
// is freed once its gradients exist.
std::optional<cv::Vec3f> singleHoughCircle(cv::Mat image, const HoughSettings& settings,
                                           Progress* progress = nullptr, HoughDecision* decision = nullptr);
