#include "pipeline.h"

#include <optional>
#include <utility>
#include <vector>

#include "blob_box.h"
#include "circle_search.h"

namespace {

const BlobDumpSuffixes kBlobSuffixes{"-05-threshold.png", "-06-distance.png", "-07-threshold.png",
                                     "-08-contours.png"};

}  // namespace

int locateCircle(RunFrame& frame) {
  const cv::Mat& hue = frame.planes[0];
  frame.dump(hue, "-01-hue.png");

  if (const std::optional<cv::Vec3f> circle = findCircles(hue, frame)) {
    printBoxReport(singleCircleBox(*circle));
    return kExitReport;
  }

  // Handed over: the finder frees the hue plane once it has its mask.
  const std::optional<cv::RotatedRect> box = findBlobBox(std::move(frame.planes[0]), kBlobSuffixes, frame);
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
