// hough_steps PHOTO...
//
// For each PHOTO, the circle search's steps without stage images, timed once
// each, on one line: size, megapixels, edge points, candidate centres, the
// time of the mask (threshold and blur), of the edge map (cv::Sobel and
// cv::Canny as the search calls them), of the votes and centres, of the early
// proof, and of the whole list when the proof could not decide; then what
// decided the outcome.
#include <chrono>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "circle_search.h"
#include "hough_gradient.h"
#include "run_frame.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hough_steps PHOTO...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    RunFrame frame("hough_steps");
    const cv::Mat photo = cv::imread(argv[i], cv::IMREAD_COLOR);
    if (photo.empty()) {
      std::fprintf(stderr, "hough_steps: cannot read %s\n", argv[i]);
      return 1;
    }
    frame.usePhotograph(photo);

    Clock::time_point start = Clock::now();
    const cv::Mat blurred = blurredCircleMask(frame.planes[0], frame);
    const double maskMs = millisecondsSince(start);
    const HoughSettings settings = circleSearchSettings(blurred.rows);
    const int cannyHigh = cvRound(settings.cannyHighThreshold);

    start = Clock::now();
    cv::Mat dx, dy, edges;
    cv::Sobel(blurred, dx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(blurred, dy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Canny(dx, dy, edges, cannyHigh / 2, cannyHigh, false);
    const double edgesMs = millisecondsSince(start);

    start = Clock::now();
    const HoughEvidence evidence = gatherHoughEvidence(blurred, settings);
    const double evidenceMs = millisecondsSince(start);

    start = Clock::now();
    std::vector<KnownEstimate> known;
    const bool proven = !evidence.centres.empty() && provesNoSingleCircle(evidence, settings, known);
    const double proofMs = millisecondsSince(start);

    double wholeMs = 0;
    size_t circles = 0;
    if (!proven && !evidence.centres.empty()) {
      start = Clock::now();
      circles = allHoughCircles(evidence, settings, known).size();
      wholeMs = millisecondsSince(start);
    }
    std::printf(
        "%s %dx%d %.2f MP: %zu edge points, %zu centres; mask %.0f ms, edges %.0f ms, votes and centres %.0f "
        "ms, "
        "proof %.1f ms, whole list %.0f ms; ",
        argv[i], photo.cols, photo.rows, photo.total() / 1e6, evidence.edgePoints.size(),
        evidence.centres.size(), maskMs, edgesMs, evidenceMs - edgesMs, proofMs, wholeMs);
    if (evidence.centres.empty()) {
      std::printf("no candidate centre\n");
    } else if (proven) {
      std::printf("decided by the proof after %zu estimates\n", known.size());
    } else {
      std::printf("decided by the whole list (%zu circles; the proof gave up after %zu estimates)\n", circles,
                  known.size());
    }
  }
  return 0;
}
