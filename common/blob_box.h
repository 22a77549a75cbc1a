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
// `huePlane` is taken by value: a caller that hands it over (std::move) has
// it freed as soon as the finder's first mask is made. The photograph in
// `frame` is read only by the contour overlay, with the debug switch on.
std::optional<cv::RotatedRect> findBlobBox(cv::Mat huePlane, const BlobDumpSuffixes& suffixes,
                                           RunFrame& frame);

// What cv::distanceTransform(mask, distance, DIST_L1, DIST_MASK_3, CV_32F)
// gives, to the last bit, made in `distance` itself: OpenCV's own needs a
// 4-byte-a-pixel working image besides. `mask` is 8-bit, one channel.
void cityBlockDistance(const cv::Mat& mask, cv::Mat& distance);

// Thins the hue mask (8-bit, 0 and 255) in place: a pixel stays 255 only
// when no 0 pixel of the image lies within city-block distance 2, the mask
// that thresholding its L1 distance transform (DIST_MASK_3, CV_32F) at 2
// gives, without any distance image.
void thinHueMask(cv::Mat& mask);

// The finder's choice among the polygons: the index of the largest-area
// polygon whose bounding rectangle keeps 10 free pixels to every border of an
// image of `imageSize`; the earlier one wins a tie. 0 when none qualifies.
size_t chooseBlobIndex(const std::vector<std::vector<cv::Point>>& polygons, cv::Size imageSize);
