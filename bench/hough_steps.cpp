// hough_steps PHOTO...
//
// For each PHOTO, the circle search's steps without stage images, timed once
// each, on one line: size, megapixels, edge points; the time of the mask
// (threshold and blur), of the edges (cv::Canny and the edge points, beside
// cv::Canny alone), of the proof from windows of votes (with its estimates);
// when it cannot decide, of every candidate centre (band by band), of the
// proof over them (with its passes over the edge points: estimates and
// support bounds) and of the whole list; then what decided the outcome.
#include <chrono>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "circle_search.h"
#include "hough_centres.h"
#include "hough_edges.h"
#include "hough_proof.h"
#include "hough_radius.h"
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

    // cv::Canny alone, as the edge step calls it: what the edge points
    // cost on top of it.
    start = Clock::now();
    houghEdgeMap(blurred, settings);
    const double cannyMs = millisecondsSince(start);

    start = Clock::now();
    const HoughEdges edges = gatherHoughEdges(blurred, settings);
    const double edgesMs = millisecondsSince(start);

    start = Clock::now();
    std::vector<KnownEstimate> known;
    const bool windows = windowsPayOff(edges) && provesNoSingleCircleFromWindows(edges, settings, known);
    const double windowsMs = millisecondsSince(start);
    const size_t windowEstimates = known.size();

    std::printf(
        "%s %dx%d %.2f MP: %zu edge points; mask %.0f ms, edges %.0f ms (cv::Canny alone %.0f ms), "
        "windows %.1f ms (%zu estimates)",
        argv[i], photo.cols, photo.rows, photo.total() / 1e6, edges.points.size(), maskMs, edgesMs, cannyMs,
        windowsMs, windowEstimates);
    if (windows) {
      std::printf("; decided by the windows after %zu estimates\n", windowEstimates);
      continue;
    }

    start = Clock::now();
    const std::vector<cv::Point> centres = allCentres(edges);
    const double centresMs = millisecondsSince(start);
    start = Clock::now();
    const ListProof proof = centres.empty() ? ListProof{} : proveFromList(edges, centres, settings, known);
    const bool listProof = proof.noSingleCircle || proof.onlyCircle;
    const double proofMs = millisecondsSince(start);
    double wholeMs = 0;
    size_t circles = 0;
    if (!listProof && !centres.empty()) {
      start = Clock::now();
      circles = allHoughCircles(edges, centres, settings, known).size();
      wholeMs = millisecondsSince(start);
    }
    std::printf(", %zu centres %.1f ms, list proof %.1f ms (%lld passes), whole list %.1f ms", centres.size(),
                centresMs, proofMs, proof.passes, wholeMs);
    if (centres.empty()) {
      std::printf("; no candidate centre\n");
    } else if (listProof) {
      std::printf("; decided by the list proof after %zu estimates%s\n", known.size(),
                  proof.onlyCircle ? " (its only circle)" : "");
    } else {
      std::printf("; decided by the whole list (%zu circles; %zu estimates made before)\n", circles,
                  known.size());
    }
  }
  return 0;
}
