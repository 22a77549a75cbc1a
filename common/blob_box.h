// The blob box finder: the largest high-hue region clear of the image border,
// as a minimum-area rotated rectangle.
#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

#include "run_frame.h"

// File-name suffixes of the finder's four dumps, in the order they are written.
struct BlobDumpSuffixes {
  std::string hueMask;
  std::string distance;
  std::string distanceMask;
  std::string contourOverlay;
};

// Returns no box when no region survives the thinning (empty contour list).
std::optional<cv::RotatedRect> findBlobBox(const cv::Mat& huePlane, const BlobDumpSuffixes& suffixes,
                                           RunFrame& frame);

// The finder's choice among the polygons: the index of the largest-area
// polygon whose bounding rectangle keeps 10 free pixels to every border of an
// image of `imageSize`; the earlier one wins a tie. 0 when none qualifies.
size_t chooseBlobIndex(const std::vector<std::vector<cv::Point>>& polygons, cv::Size imageSize);
