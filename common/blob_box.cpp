#include "blob_box.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>

namespace {

using Contour = std::vector<cv::Point>;

constexpr double kHueThreshold = 100.0;    // hues 101..179 are the object
constexpr double kThinningDistance = 2.0;  // cuts necks and strips up to 4 px
constexpr double kPolygonEpsilon = 3.0;
constexpr int kBorderMargin = 10;  // free pixels required on every side
const cv::Scalar kContourColour(128, 255, 255, 0);
// OpenCV keeps distances in 16.16 fixed point and caps them at 2^29, so no
// distance image holds more than 8192 (nor does one without a 0 pixel).
constexpr float kDistanceCap = 8192.0f;

// Every offset within city-block distance kThinningDistance: a diamond.
cv::Mat thinningKernel() {
  const int radius = static_cast<int>(kThinningDistance);
  cv::Mat kernel(2 * radius + 1, 2 * radius + 1, CV_8UC1);
  for (int y = 0; y < kernel.rows; ++y) {
    for (int x = 0; x < kernel.cols; ++x)
      kernel.at<uchar>(y, x) = std::abs(x - radius) + std::abs(y - radius) <= radius;
  }
  return kernel;
}

// The distance image and the distance mask, which only the stage images show:
// the blob mask comes from thinHueMask, so a run without them never makes
// the 4-byte images.
void dumpDistances(const cv::Mat& hueMask, const BlobDumpSuffixes& suffixes, RunFrame& frame) {
  cv::Mat distance;
  cityBlockDistance(hueMask, distance);
  frame.dump(distance, suffixes.distance);
  // Thresholded in place: once dumped, the distances are read no more.
  cv::threshold(distance, distance, kThinningDistance, 255.0, cv::THRESH_BINARY);
  frame.dump(distance, suffixes.distanceMask);
}

}  // namespace

size_t chooseBlobIndex(const std::vector<Contour>& polygons, cv::Size imageSize) {
  size_t bestIndex = 0;
  double bestArea = 0.0;
  for (size_t k = 0; k < polygons.size(); ++k) {
    const cv::Rect r = cv::boundingRect(polygons[k]);
    const bool inside = r.x >= kBorderMargin && r.y >= kBorderMargin &&
                        r.x + r.width <= imageSize.width - kBorderMargin &&
                        r.y + r.height <= imageSize.height - kBorderMargin;
    if (!inside) continue;
    const double area = cv::contourArea(polygons[k], false);
    if (bestArea < area) {
      bestArea = area;
      bestIndex = k;
    }
  }
  return bestIndex;
}

void cityBlockDistance(const cv::Mat& mask, cv::Mat& distance) {
  CV_Assert(mask.type() == CV_8UC1);
  distance.create(mask.size(), CV_32FC1);
  // Two passes, down then up, each taking the nearer of the pixel beside and
  // the one above (below); exact city-block distances. Floats hold every
  // distance of an image exactly (up to 2^24), and infinity stands for "no
  // 0 pixel yet".
  const float none = std::numeric_limits<float>::infinity();
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* m = mask.ptr<uchar>(y);
    const float* above = y > 0 ? distance.ptr<float>(y - 1) : nullptr;
    float* d = distance.ptr<float>(y);
    float left = none;
    for (int x = 0; x < mask.cols; ++x) {
      left = m[x] == 0 ? 0.0f : std::min(left, above ? above[x] : none) + 1.0f;
      d[x] = left;
    }
  }
  for (int y = mask.rows - 1; y >= 0; --y) {
    const float* below = y + 1 < mask.rows ? distance.ptr<float>(y + 1) : nullptr;
    float* d = distance.ptr<float>(y);
    float right = none;
    for (int x = mask.cols - 1; x >= 0; --x) {
      right = std::min(d[x], std::min(right, below ? below[x] : none) + 1.0f);
      d[x] = right;
    }
  }
  cv::min(distance, kDistanceCap, distance);
}

void thinHueMask(cv::Mat& mask) {
  cv::erode(mask, mask, thinningKernel(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
            cv::morphologyDefaultBorderValue());
}

std::optional<cv::RotatedRect> findBlobBox(cv::Mat huePlane, const BlobDumpSuffixes& suffixes,
                                           RunFrame& frame) {
  const cv::Size imageSize = huePlane.size();
  cv::Mat hueMask;
  cv::threshold(huePlane, hueMask, kHueThreshold, 255.0, cv::THRESH_BINARY);
  huePlane.release();  // the mask is all the finder reads from here on
  frame.dump(hueMask, suffixes.hueMask);

  if (frame.debug) dumpDistances(hueMask, suffixes, frame);

  cv::Mat blobMask = std::move(hueMask);  // thinned in place: the hue mask is read no more
  thinHueMask(blobMask);

  std::vector<Contour> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(blobMask, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE,
                   cv::Point(0, 0));
  blobMask.release();  // the contours are all that is left to read

  std::vector<Contour> polygons(contours.size());
  for (size_t k = 0; k < contours.size(); ++k) {
    cv::approxPolyDP(cv::Mat(contours[k]), polygons[k], kPolygonEpsilon, true);
  }

  if (frame.debug) {
    cv::Mat overlay = cv::Mat::zeros(imageSize, CV_8UC3);
    cv::drawContours(overlay, polygons, -1, kContourColour, 3, cv::LINE_AA, hierarchy, 1, cv::Point(0, 0));
    frame.dump(overlay, suffixes.contourOverlay);
  }

  if (contours.empty()) return std::nullopt;
  // The box is fitted to the raw contour: the polygon only ranks the regions.
  return cv::minAreaRect(contours[chooseBlobIndex(polygons, imageSize)]);
}
