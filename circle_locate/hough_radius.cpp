#include "hough_radius.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "progress.h"

namespace {

// How OpenCV 4.6 estimates radii; changing any of these changes the answers.
constexpr int kBinsPerPixel = 10;   // radius histogram resolution
constexpr float kPixelSize = 1.0f;  // dp 1: the vote map has the image's resolution

// Estimates per progress report: one report per estimate would cost more
// than the estimates on small photographs.
constexpr int kEstimatesPerReport = 16;

// OpenCV's order of the estimated circles: most support first, then the
// larger radius, the smaller x, the smaller y.
bool ranksBefore(const EstimatedCircle& a, const EstimatedCircle& b) {
  if (a.support != b.support) return a.support > b.support;
  if (a.circle[2] != b.circle[2]) return a.circle[2] > b.circle[2];
  if (a.circle[0] != b.circle[0]) return a.circle[0] < b.circle[0];
  return a.circle[1] < b.circle[1];
}

}  // namespace

std::optional<EstimatedCircle> estimateCircle(const HoughEdges& edges, cv::Point centre, std::vector<int>& bins) {
  const int maxRadius = edges.maxRadius;
  const float maxRadius2 = static_cast<float>(maxRadius) * maxRadius;
  const int binCount = cvRound(static_cast<float>(maxRadius) / kPixelSize * kBinsPerPixel);
  const float cx = (centre.x + 0.5f) * kPixelSize;
  const float cy = (centre.y + 0.5f) * kPixelSize;

  bins.assign(binCount, 0);
  int inReach = 0;
  for (const cv::Point& pt : edges.points) {
    const float dx = cx - pt.x;
    const float dy = cy - pt.y;
    const float r2 = dx * dx + dy * dy;
    if (r2 > maxRadius2) continue;
    ++inReach;
    const int bin = cvRound(std::sqrt(r2) / kPixelSize * kBinsPerPixel);
    ++bins[std::max(0, std::min(binCount - 1, bin))];
  }
  if (inReach == 0) return std::nullopt;

  // Slide a one-pixel window down from the largest distance; a window
  // starts at each filled bin that the previous window did not reach (and
  // the bin just below a window is skipped, as OpenCV skips it). A smaller
  // radius must have proportionally more support to win.
  int bestSupport = 0;
  float bestRadius = 0;
  for (int j = binCount - 1; j > 0; j--) {
    if (!bins[j]) continue;
    const int top = j;
    int support = 0;
    for (; j > top - kBinsPerPixel && j >= 0; j--) support += bins[j];
    const float radius = static_cast<float>(top + j) / 2.f / kBinsPerPixel * kPixelSize;
    if (support * bestRadius >= bestSupport * radius ||
        (bestRadius < FLT_EPSILON && support >= bestSupport)) {
      bestRadius = radius;
      bestSupport = support;
    }
  }
  if (bestSupport <= edges.supportThreshold) return std::nullopt;
  return EstimatedCircle{cv::Vec3f(cx, cy, bestRadius), bestSupport};
}

std::vector<cv::Vec3f> allHoughCircles(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                                       const HoughSettings& settings, const std::vector<KnownEstimate>& known,
                                       Progress* progress) {
  const size_t count = centres.size();
  // support 0 marks a centre without a circle; done marks the known ones.
  std::vector<EstimatedCircle> estimates(count);
  std::vector<char> done(count, 0);
  if (!known.empty()) {
    const auto key = [](cv::Point p) { return (static_cast<long long>(p.y) << 32) | static_cast<unsigned>(p.x); };
    std::unordered_map<long long, size_t> indexOf;
    for (size_t i = 0; i < count; ++i) indexOf.emplace(key(centres[i]), i);
    for (const KnownEstimate& k : known) {
      const auto found = indexOf.find(key(k.centre));
      if (found == indexOf.end()) continue;
      done[found->second] = 1;
      if (k.circle) estimates[found->second] = *k.circle;
    }
  }
  if (progress) progress->startStep("estimating radii", count);
  cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
    std::vector<int> bins;
    int unreported = 0;
    for (int i = range.start; i < range.end; ++i) {
      if (!done[i]) {
        if (const auto circle = estimateCircle(edges, centres[i], bins)) estimates[i] = *circle;
      }
      if (progress && ++unreported == kEstimatesPerReport) {
        progress->advance(unreported);
        unreported = 0;
      }
    }
    if (progress) progress->advance(unreported);
  });
  if (progress) progress->finishStep();

  std::vector<EstimatedCircle> ranked;
  for (const EstimatedCircle& e : estimates)
    if (e.support > 0) ranked.push_back(e);
  std::sort(ranked.begin(), ranked.end(), ranksBefore);

  // A circle is kept unless its centre lies closer than minDist to one kept before it.
  const float minDist = static_cast<float>(settings.minDist);
  const float minDist2 = minDist * minDist;
  std::vector<cv::Vec3f> kept;
  for (const EstimatedCircle& e : ranked) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const cv::Vec3f& k) {
      const float distX = e.circle[0] - k[0];
      const float distY = e.circle[1] - k[1];
      return distX * distX + distY * distY < minDist2;
    });
    if (!overlaps) kept.push_back(e.circle);
  }
  return kept;
}
