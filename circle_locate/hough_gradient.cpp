/*
 * Answers circle searches either by handing the image to cv::HoughCircles or by running its steps
 * separately: edge points first, then candidate centres, then proofs or the whole list of radius
 * estimates. Images and settings that OpenCV refuses, or that the fixed-point steps cannot take,
 * go straight to OpenCV. The single-circle search tries a window proof when it pays, then a proof
 * over every candidate centre, and only then the whole list; estimates made on the way gather in
 * `known` and are passed to each later stage.
 */
#include "hough_gradient.h"

#include <opencv2/imgproc.hpp>
#include <utility>

#include "hough_centres.h"
#include "hough_proof.h"
#include "hough_radius.h"

namespace {

// Arguments OpenCV refuses, and images our fixed-point steps do not take
// (a few rows, millions of pixels wide): cv::HoughCircles answers itself.
bool forOpenCV(const cv::Mat& image, const HoughSettings& settings) {
  // Written as !(minDist > 0) so that a NaN distance, like zero or a negative one, is also left to
  // OpenCV.
  return image.empty() || image.type() != CV_8UC1 || !(settings.minDist > 0) || image.cols > kMaxHoughSide ||
         image.rows > kMaxHoughSide;
}

}  // namespace

std::vector<cv::Vec3f> opencvHoughCircles(const cv::Mat& image, const HoughSettings& settings) {
  std::vector<cv::Vec3f> circles;
  cv::HoughCircles(image, circles, cv::HOUGH_GRADIENT, 1.0, settings.minDist, settings.cannyHighThreshold,
                   settings.accumulatorThreshold, 0, 0);
  return circles;
}

std::optional<cv::Vec3f> onlyCircle(const std::vector<cv::Vec3f>& circles) {
  if (circles.size() != 1) return std::nullopt;
  return circles[0];
}

std::vector<cv::Vec3f> houghCircles(cv::Mat image, const HoughSettings& settings, Progress* progress) {
  if (forOpenCV(image, settings)) return opencvHoughCircles(image, settings);
  const HoughEdges edges = gatherHoughEdges(std::move(image), settings);
  return allHoughCircles(edges, allCentres(edges, progress), settings, {}, progress);
}

std::optional<cv::Vec3f> singleHoughCircle(cv::Mat image, const HoughSettings& settings, Progress* progress,
                                           HoughDecision* decision) {
  HoughDecision unused;
  // With a null `decision` the stages write into a local, so no assignment below needs a check.
  HoughDecision& how = decision ? *decision : unused;
  if (forOpenCV(image, settings)) {
    how = HoughDecision::wholeList;
    return onlyCircle(opencvHoughCircles(image, settings));
  }

  const HoughEdges edges = gatherHoughEdges(std::move(image), settings);
  std::vector<KnownEstimate> known;
  // The decision is set before each stage, so whichever return follows reports the stage that
  // reached it.
  how = HoughDecision::windows;
  // The windows are tried only when the sampled vote count says they pay; any estimates they make
  // stay in `known`.
  if (windowsPayOff(edges) && provesNoSingleCircleFromWindows(edges, settings, known)) return std::nullopt;

  // Every candidate centre, and the proof again with all of them.
  const std::vector<cv::Point> centres = allCentres(edges, progress);
  how = HoughDecision::noCandidate;
  if (centres.empty()) return std::nullopt;
  how = HoughDecision::listProof;
  const ListProof proof = proveFromList(edges, centres, settings, known, progress);
  if (proof.noSingleCircle) return std::nullopt;
  // A proof that shows the best circle stands alone returns it without computing the whole list.
  if (proof.onlyCircle) return proof.onlyCircle;
  how = HoughDecision::wholeList;
  return onlyCircle(allHoughCircles(edges, centres, settings, known, progress));
}
