#include "hough_gradient.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

namespace {

// How OpenCV 4.6's Hough gradient method works; changing any of these
// changes the answers.
constexpr int kSobelAperture = 3;
constexpr int kFixedPointShift = 10;  // votes walk the gradient in 1/1024 pixel steps
constexpr float kFixedPointOne = 1 << kFixedPointShift;
constexpr int kBinsPerPixel = 10;   // radius histogram resolution
constexpr float kPixelSize = 1.0f;  // dp 1: the accumulator has the image's resolution

// How many estimates the early proof may make before the whole list is
// computed. An estimate costs one pass over the edge points, the whole list
// one per candidate centre (hundreds of thousands on busy photos), and the
// whole list reuses the proof's estimates. The shared photos need up to 230.
constexpr int kProofEstimateBudget = 512;
// Centres are compared in exact arithmetic, the list's overlap test in
// float (relative error below 1e-6): the margins keep its rounding out of
// the proof at any image size.
constexpr double kProofDistanceMargin = 2.0;
constexpr double kProofRelativeMargin = 1e-5;

// Votes are cast in chunks of edge points, so that a busy core takes fewer.
constexpr int kVoteChunks = 64;

// The accumulator has a spare row and column on each side, as OpenCV's has:
// votes land at (x, y) of the image, centres are looked for in rows and
// columns 1 to size, so row 0 and column 0 can never hold a centre.
cv::Mat accumulateVotes(const cv::Mat& dx, const cv::Mat& dy, const std::vector<cv::Point>& edgePoints,
                        int maxRadius) {
  const int rows = dx.rows;
  const int cols = dx.cols;
  const int step = cols + 2;
  // One accumulator per chunk running at a time, taken from and given back
  // to a pool: as many as the cores that vote at once. Votes are counts, so
  // whichever chunks land in whichever accumulator, the sums are the same.
  std::vector<cv::Mat> pool;
  std::vector<cv::Mat> all;
  std::mutex poolLock;
  const auto take = [&]() {
    const std::lock_guard<std::mutex> hold(poolLock);
    if (pool.empty()) {
      all.emplace_back(rows + 2, cols + 2, CV_32SC1, cv::Scalar::all(0));
      return all.back();
    }
    cv::Mat votes = pool.back();
    pool.pop_back();
    return votes;
  };
  const auto giveBack = [&](const cv::Mat& votes) {
    const std::lock_guard<std::mutex> hold(poolLock);
    pool.push_back(votes);
  };

  const int chunks = static_cast<int>(std::min<size_t>(kVoteChunks, edgePoints.size()));
  cv::parallel_for_(
      cv::Range(0, chunks),
      [&, rows, cols, step, maxRadius](const cv::Range& range) {
        cv::Mat votes = take();
        int* const cells = votes.ptr<int>();
        const size_t begin = edgePoints.size() * range.start / chunks;
        const size_t end = edgePoints.size() * range.end / chunks;
        for (size_t k = begin; k < end; ++k) {
          const cv::Point pt = edgePoints[k];
          const float vx = dx.at<short>(pt);
          const float vy = dy.at<short>(pt);
          const float magnitude = std::sqrt(vx * vx + vy * vy);
          int sx = cvRound(vx * kFixedPointOne / magnitude);
          int sy = cvRound(vy * kFixedPointOne / magnitude);
          const int x0 = pt.x << kFixedPointShift;
          const int y0 = pt.y << kFixedPointShift;
          // Both ways along the gradient; the edge point itself gets a vote
          // from each.
          for (int direction = 0; direction < 2; ++direction) {
            int x1 = x0;
            int y1 = y0;
            for (int r = 0; r <= maxRadius; x1 += sx, y1 += sy, ++r) {
              const int x2 = x1 >> kFixedPointShift;
              const int y2 = y1 >> kFixedPointShift;
              if (static_cast<unsigned>(x2) >= static_cast<unsigned>(cols) ||
                  static_cast<unsigned>(y2) >= static_cast<unsigned>(rows))
                break;
              ++cells[y2 * step + x2];
            }
            sx = -sx;
            sy = -sy;
          }
        }
        giveBack(votes);
      },
      chunks);
  if (all.empty()) return cv::Mat(rows + 2, cols + 2, CV_32SC1, cv::Scalar::all(0));
  for (size_t i = 1; i < all.size(); ++i) all[0] += all[i];
  return all[0];
}

// Local maxima above the threshold: strictly above the left and upper
// neighbours, at least equal to the right and lower ones. Best first; equal
// votes in raster order.
std::vector<cv::Point> findCentres(const cv::Mat& votes, int threshold) {
  struct Candidate {
    int votes;
    int offset;  // raster position, for the tie rule
  };
  std::vector<Candidate> found;
  for (int y = 1; y < votes.rows - 1; ++y) {
    const int* above = votes.ptr<int>(y - 1);
    const int* row = votes.ptr<int>(y);
    const int* below = votes.ptr<int>(y + 1);
    for (int x = 1; x < votes.cols - 1; ++x) {
      const int v = row[x];
      if (v > threshold && v > row[x - 1] && v >= row[x + 1] && v > above[x] && v >= below[x])
        found.push_back({v, y * votes.cols + x});
    }
  }
  std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.votes > b.votes || (a.votes == b.votes && a.offset < b.offset);
  });
  std::vector<cv::Point> centres;
  centres.reserve(found.size());
  for (const Candidate& c : found) centres.emplace_back(c.offset % votes.cols, c.offset / votes.cols);
  return centres;
}

// OpenCV's order of the estimated circles: most support first, then the
// larger radius, the smaller x, the smaller y.
bool ranksBefore(const EstimatedCircle& a, const EstimatedCircle& b) {
  if (a.support != b.support) return a.support > b.support;
  if (a.circle[2] != b.circle[2]) return a.circle[2] > b.circle[2];
  if (a.circle[0] != b.circle[0]) return a.circle[0] < b.circle[0];
  return a.circle[1] < b.circle[1];
}

// The radius estimate for one centre, with a histogram buffer of the
// caller's (so that a thread reuses one for all its centres).
std::optional<EstimatedCircle> estimateWith(const HoughEvidence& evidence, cv::Point centre,
                                            std::vector<int>& bins) {
  const int maxRadius = evidence.maxRadius;
  const float maxRadius2 = static_cast<float>(maxRadius) * maxRadius;
  const int binCount = cvRound(static_cast<float>(maxRadius) / kPixelSize * kBinsPerPixel);
  const float cx = (centre.x + 0.5f) * kPixelSize;
  const float cy = (centre.y + 0.5f) * kPixelSize;

  bins.assign(binCount, 0);
  int inReach = 0;
  for (const cv::Point& pt : evidence.edgePoints) {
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
  if (bestSupport <= evidence.supportThreshold) return std::nullopt;
  return EstimatedCircle{cv::Vec3f(cx, cy, bestRadius), bestSupport};
}

double squaredDistance(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

HoughEvidence gatherHoughEvidence(const cv::Mat& image, const HoughSettings& settings) {
  const int cannyHigh = cvRound(settings.cannyHighThreshold);
  cv::Mat dx, dy, edges;
  cv::Sobel(image, dx, CV_16S, 1, 0, kSobelAperture, 1, 0, cv::BORDER_REPLICATE);
  cv::Sobel(image, dy, CV_16S, 0, 1, kSobelAperture, 1, 0, cv::BORDER_REPLICATE);
  cv::Canny(dx, dy, edges, std::max(1, cannyHigh / 2), cannyHigh, false);

  HoughEvidence evidence;
  evidence.maxRadius = std::max(image.rows, image.cols);
  evidence.supportThreshold = cvRound(settings.accumulatorThreshold);
  for (int y = 0; y < edges.rows; ++y) {
    const uchar* edge = edges.ptr<uchar>(y);
    const short* gx = dx.ptr<short>(y);
    const short* gy = dy.ptr<short>(y);
    for (int x = 0; x < edges.cols; ++x) {
      // An edge without a gradient has no direction to vote along.
      if (edge[x] && (gx[x] != 0 || gy[x] != 0)) evidence.edgePoints.emplace_back(x, y);
    }
  }
  if (evidence.edgePoints.empty()) return evidence;

  const cv::Mat votes = accumulateVotes(dx, dy, evidence.edgePoints, evidence.maxRadius);
  evidence.centres = findCentres(votes, evidence.supportThreshold);
  return evidence;
}

std::vector<cv::Vec3f> opencvHoughCircles(const cv::Mat& image, const HoughSettings& settings) {
  std::vector<cv::Vec3f> circles;
  cv::HoughCircles(image, circles, cv::HOUGH_GRADIENT, 1.0, settings.minDist, settings.cannyHighThreshold,
                   settings.accumulatorThreshold, 0, 0);
  return circles;
}

std::optional<cv::Vec3f> onlyCircle(const std::vector<cv::Vec3f>& circles) {
  if (circles.size() != 1) return std::nullopt;
  return circles[0];
}

std::vector<cv::Vec3f> allHoughCircles(const HoughEvidence& evidence, const HoughSettings& settings,
                                       const std::vector<KnownEstimate>& known) {
  const size_t count = evidence.centres.size();
  // support 0 marks a centre without a circle; done marks the known ones.
  std::vector<EstimatedCircle> estimates(count);
  std::vector<char> done(count, 0);
  for (const KnownEstimate& k : known) {
    done[k.centreIndex] = 1;
    if (k.circle) estimates[k.centreIndex] = *k.circle;
  }
  // Each centre's estimate is its own slot: threads cannot change the list.
  cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
    std::vector<int> bins;
    for (int i = range.start; i < range.end; ++i) {
      if (done[i]) continue;
      if (const auto circle = estimateWith(evidence, evidence.centres[i], bins)) estimates[i] = *circle;
    }
  });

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

// The list's first circle T comes from some candidate centre. If every
// centre that may give a circle lies at least minDist from some estimated
// circle p, then p is either kept or dropped for a kept circle other than
// T: two circles at least. So each centre, best first, is covered by a
// circle far from it (the best centres far from it are estimated until one
// gives a circle) or, when none far from it does, shown to give no circle
// itself; the estimated circles need such a partner too.
bool provesNoSingleCircle(const HoughEvidence& evidence, const HoughSettings& settings,
                          std::vector<KnownEstimate>& known) {
  const double reach = settings.minDist * (1 + kProofRelativeMargin) + kProofDistanceMargin;
  const double reach2 = reach * reach;
  const std::vector<cv::Point>& centres = evidence.centres;
  enum class State : char { unknown, circle, none };
  std::vector<State> state(centres.size(), State::unknown);
  std::vector<cv::Point> circleCentres;
  const auto far = [&](cv::Point a, cv::Point b) { return squaredDistance(a, b) >= reach2; };
  const auto covered = [&](cv::Point c) {
    return std::any_of(circleCentres.begin(), circleCentres.end(), [&](cv::Point p) { return far(c, p); });
  };

  std::vector<int> bins;
  int budget = kProofEstimateBudget;
  const auto estimate = [&](size_t i) {
    --budget;
    const std::optional<EstimatedCircle> circle = estimateWith(evidence, centres[i], bins);
    known.push_back({i, circle});
    state[i] = circle ? State::circle : State::none;
    if (circle) circleCentres.push_back(centres[i]);
    return circle.has_value();
  };
  // Finds a circle far from `target` among the centres not yet estimated.
  const auto coverFrom = [&](cv::Point target) {
    for (size_t j = 0; j < centres.size() && budget > 0; ++j) {
      if (state[j] == State::unknown && far(centres[j], target) && estimate(j)) return true;
    }
    return false;
  };

  for (size_t i = 0; i < centres.size(); ++i) {
    if (state[i] == State::none || covered(centres[i])) continue;
    if (coverFrom(centres[i])) continue;
    // Nothing far from this centre gives a circle: it must give none itself.
    if (budget == 0 || state[i] == State::circle || estimate(i)) return false;
  }
  for (size_t k = 0; k < circleCentres.size(); ++k) {
    if (!covered(circleCentres[k]) && !coverFrom(circleCentres[k])) return false;
  }
  // With no circle at all, every centre was estimated: the list is empty.
  return true;
}

std::optional<cv::Vec3f> singleHoughCircle(const cv::Mat& image, const HoughSettings& settings) {
  if (image.empty() || image.type() != CV_8UC1 || !(settings.minDist > 0)) {
    // Arguments OpenCV refuses: let it raise, in its own words.
    return onlyCircle(opencvHoughCircles(image, settings));
  }

  const HoughEvidence evidence = gatherHoughEvidence(image, settings);
  if (evidence.centres.empty()) return std::nullopt;
  std::vector<KnownEstimate> known;
  if (provesNoSingleCircle(evidence, settings, known)) return std::nullopt;
  return onlyCircle(allHoughCircles(evidence, settings, known));
}
