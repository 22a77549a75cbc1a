#include "pipeline.h"

#include <optional>

#include "blob_box.h"
#include "box_annotation.h"

namespace {

const BlobDumpSuffixes kBlobSuffixes{"02-threshold.png", "03-distance.png", "04-threshold.png",
                                     "05-contours.png"};

}  // namespace

int locateBox(RunFrame& frame) {
  const cv::Mat& hue = frame.planes[0];
  frame.dump(hue, "01-value.png");

  const std::optional<cv::RotatedRect> box = findBlobBox(hue, kBlobSuffixes, frame);
  if (!box) {
    printNoObject();
    return kExitNoObject;
  }

  if (frame.debug) {
    cv::Mat annotated = frame.image;  // draws into the photograph: nothing reads it later
    drawBoxAnnotation(annotated, *box);
    frame.dump(annotated, "06-box.png");
  }

  printBoxReport(*box);
  return kExitReport;
}
