// circle_locate IMAGE [PREFIX]
//
// Reports the one circle of low hue in a photograph; when there is not exactly
// one, falls back to the rotated box of the largest high-hue region. With a
// PREFIX, every stage is also written as PNG.
#include <optional>
#include <vector>

#include "blob_box.h"
#include "circle_search.h"
#include "run_frame.h"

namespace {

const BlobDumpSuffixes kBlobSuffixes{"-05-threshold.png", "-06-distance.png", "-07-threshold.png",
                                     "-08-contours.png"};

int locateCircle(int argc, char** argv) {
  RunFrame frame("circle_locate");
  if (!frame.open(argc, argv)) return kExitUsage;
  const cv::Mat& hue = frame.planes[0];
  frame.dump(hue, "-01-hue.png");

  const std::vector<cv::Vec3f> circles = findCircles(hue, frame);
  if (circles.size() == 1) {
    printBoxReport(singleCircleBox(circles[0]));
    return kExitReport;
  }

  const std::optional<cv::RotatedRect> box = findBlobBox(hue, kBlobSuffixes, frame);
  if (!box) {
    printNoObject();
    return kExitNoObject;
  }

  if (frame.debug) {
    cv::Mat boxOverlay = frame.image;  // draws into the photograph: nothing reads it later
    drawBoxOutline(boxOverlay, *box);
    frame.dump(boxOverlay, "-09-box.png");
  }

  printBoxReport(*box);
  return kExitReport;
}

}  // namespace

int main(int argc, char** argv) { return runPipeline(locateCircle, argc, argv); }
