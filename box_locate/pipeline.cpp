#include "pipeline.h"

#include <optional>
#include <utility>

#include "blob_box.h"
#include "box_annotation.h"

namespace {

const BlobDumpSuffixes kBlobSuffixes{"02-threshold.png", "03-distance.png", "04-threshold.png",
                                     "05-contours.png"};

}  // namespace

int locateBox(RunFrame& frame) {
  frame.dump(frame.planes[0], "01-value.png");

  // Handed over: the finder frees the hue plane once it has its mask.
  const std::optional<cv::RotatedRect> box = findBlobBox(std::move(frame.planes[0]), kBlobSuffixes, frame);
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
