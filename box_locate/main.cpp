// box_locate IMAGE [PREFIX]
//
// Finds the largest high-hue region of a photograph and prints its rotated
// bounding box as JSON. With a PREFIX, every stage is also written as PNG.
#include <optional>

#include "blob_box.h"
#include "box_annotation.h"
#include "run_frame.h"

namespace {

const BlobDumpSuffixes kBlobSuffixes{"02-threshold.png", "03-distance.png", "04-threshold.png",
                                     "05-contours.png"};

int locateBox(int argc, char** argv) {
  RunFrame frame("box_locate");
  if (!frame.open(argc, argv)) return kExitUsage;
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

}  // namespace

int main(int argc, char** argv) { return runPipeline(locateBox, argc, argv); }
