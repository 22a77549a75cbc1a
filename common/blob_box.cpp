#include "blob_box.h"

#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

using Contour = std::vector<cv::Point>;

constexpr double kHueThreshold = 100.0;    // hues 101..179 are the object
constexpr double kThinningDistance = 2.0;  // cuts necks and strips up to 4 px
constexpr double kPolygonEpsilon = 3.0;
constexpr int kBorderMargin = 10;  // free pixels required on every side
const cv::Scalar kContourColour(128, 255, 255, 0);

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

std::optional<cv::RotatedRect> findBlobBox(const cv::Mat& huePlane, const BlobDumpSuffixes& suffixes,
                                           RunFrame& frame) {
  cv::Mat hueMask;
  cv::threshold(huePlane, hueMask, kHueThreshold, 255.0, cv::THRESH_BINARY);
  frame.dump(hueMask, suffixes.hueMask);

  cv::Mat distance;
  cv::distanceTransform(hueMask, distance, cv::DIST_L1, cv::DIST_MASK_3, CV_32F);
  cv::Mat distanceMask;
  cv::threshold(distance, distanceMask, kThinningDistance, 255.0, cv::THRESH_BINARY);
  frame.dump(distance, suffixes.distance);
  frame.dump(distanceMask, suffixes.distanceMask);

  cv::Mat blobMask;
  distanceMask.convertTo(blobMask, CV_8U, 1.0, 0.0);

  std::vector<Contour> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(blobMask, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE,
                   cv::Point(0, 0));

  std::vector<Contour> polygons(contours.size());
  for (size_t k = 0; k < contours.size(); ++k) {
    cv::approxPolyDP(cv::Mat(contours[k]), polygons[k], kPolygonEpsilon, true);
  }

  if (frame.debug) {
    cv::Mat overlay = cv::Mat::zeros(frame.image.rows, frame.image.cols, CV_8UC3);
    cv::drawContours(overlay, polygons, -1, kContourColour, 3, cv::LINE_AA, hierarchy, 1, cv::Point(0, 0));
    frame.dump(overlay, suffixes.contourOverlay);
  }

  if (contours.empty()) return std::nullopt;
  // The box is fitted to the raw contour: the polygon only ranks the regions.
  return cv::minAreaRect(contours[chooseBlobIndex(polygons, frame.image.size())]);
}
