#include "hough_proof.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "hough_centres.h"
#include "hough_votes.h"
#include "point_distances.h"
#include "progress.h"

namespace {

// How many estimates a proof may make, against what the whole list would
// cost: one estimate (a pass over the edge points) per candidate centre.
// The whole list reuses every estimate a proof made, so a proof that fails
// wastes little of them; settling a region that holds a good share of the
// candidate centres still pays. The windows do not know how many candidate
// centres the whole map holds and guess it from those they counted.
constexpr int kMinListProofEstimates = 512;
constexpr double kListProofShare = 0.5;
constexpr int kMinWindowProofEstimates = 64;
constexpr double kWindowProofShare = 0.1;
// Estimates spread over the cores in batches, the strongest candidate
// centres first, from this many per batch up to that many: a circle that
// ranks before every one found shows up early. Each batch is taken in order,
// so the outcome never depends on the cores.
constexpr size_t kFirstBatch = 16;
constexpr size_t kLargestBatch = 1024;
// Before a large region of the list is settled, circles are looked for
// where they would leave out the most of it wherever they lie: the image in
// squares of at least this many cells (at most kMaxScoredCells of them),
// the strongest centres of a square, this many, estimated at once; this
// many estimates in all. Then far from its strongest centres (each far
// circle narrows it): this many centres, this many estimates each.
constexpr int kCuttingSquare = 32;
constexpr int kCuttingTries = 4;
constexpr long long kCuttingEstimates = 64;
constexpr int kNarrowingTargets = 64;
constexpr int kNarrowingTries = 4;
// Before that, this many estimates look for a circle far from the whole
// region, which empties it.
constexpr long long kFarFromRegionTries = 64;
// A candidate centre that cannot rank before the best circle cannot be the
// list's only circle either, so it needs no estimate: one pass over the
// edge points bounds the support of every centre of a square, from the
// largest squares to the smallest, each holding at least this many centres
// to settle. Squares of 4 cells rule out most of the busy centres beside a
// strong circle, which squares of 8 cells leave just above it; squares of 6
// between them leave fewer to the squares of 4 and to the estimates.
constexpr int kBoundSquares[] = {32, 16, 8, 6, 4};
constexpr size_t kMinBoundGroup = 2;
// This many squares of each size, spread evenly down the rows, are a probe:
// when their bounds rule out fewer than this many centres a pass (the best
// circle is weak beside the edges around, or the squares hold few centres;
// an estimate costs a pass too), the rest are left to smaller squares or
// estimated.
constexpr size_t kBoundProbe = 16;
constexpr double kMinCellsPerBound = 2.0;
// A circle's best support lies at one of a few neighbouring cells, and the
// bounds rule out more the more support the best circle has: before
// bounding, the candidate centres this close (in cells) to the best circle
// are estimated, again as long as that moves it.
constexpr double kSharpeningDistance = 4.0;
// When no circle lies far from the best one, a circle ahead of it is looked
// for among the candidate centres nearest it first, up to this many: such a
// circle mostly lies on the same object, a little farther along, where the
// bounds (which rule out little beside a weak best circle) would come to it
// late.
constexpr long long kNearBestEstimates = 128;
// Fewer edge points than one in this many of the bound's bins are summed
// window by window at the filled bins only.
constexpr size_t kSparseBoundPoints = 8;
// Resolution of the bound's own distance histogram, bins a pixel.
constexpr double kBoundBinsPerPixel = 10;
// The bound's distances are floats where every coordinate is exact in
// float (half pixels included): then off by at most this share of the
// distance (a few roundings), which bins more on either side of its window
// cover. Larger images take doubles.
constexpr double kFloatDistanceError = 4e-7;
constexpr int kLargestFloatCoordinate = 1 << 22;
// OpenCV's distances are floats (off by less than 2e-7 of the distance) and
// its last bin also takes the distances beyond it (0.05 pixel): a support
// counts the edge points within a pixel and this much on either side, and
// this share of the farthest distance more.
constexpr double kBoundSlack = 0.1;
constexpr double kBoundRelativeSlack = 1e-6;
// Centres are compared in exact arithmetic, the list's overlap test in
// float (relative error below 1e-6): the margins keep its rounding out of
// the proof at any image size.
constexpr double kProofDistanceMargin = 2.0;
constexpr double kProofRelativeMargin = 1e-5;

// The windows: where the rough vote density says to look, cells of this
// size, counted with this many cells more on every side.
constexpr int kDensityCell = 32;
constexpr int kWindowMargin = 16;
// Windows counted per round, rounds at most, and estimates per window
// (best centres first) before the window is given up: this many in the
// first round, and this many more each round after it. The first rounds
// mostly find circles at once; where later rounds still find none among a
// window's best centres, more of them cost less than counting the whole map
// (a small upright crop: 4 ms of search instead of 11).
constexpr int kTargetsPerRound = 4;
constexpr int kMaxRounds = 8;
constexpr int kEstimatesPerWindow = 3;
constexpr int kMoreEstimatesPerRound = 2;
// Rounds in a row that leave the region as it was, at most, before it is
// counted exactly or the windows give up: where windows keep finding
// centres without circles, more rounds seldom help.
constexpr int kMaxStaleRounds = 2;
// Windows may count at most this share of the whole map's votes, and this
// many votes whatever the map, but never more than the last share of it:
// beyond that, counting the whole map costs little more than the windows
// that fail would.
constexpr double kWindowVoteShare = 1.0 / 16;
constexpr double kMinWindowVotes = 4e6;
constexpr double kMostWindowVoteShare = 1.0 / 4;
// Below this many votes in the whole map (about 2.5 ms of counting them
// all on a PC), the windows are not tried: where they fail, counting the
// map comes on top of them. The votes are worked out from this many walks.
constexpr double kMinVotesForWindows = 3e6;
constexpr size_t kWalksSampledForWindows = 1024;
// A region of at most this many cells is counted exactly at once.
constexpr long long kSmallRegionCells = kDensityCell * kDensityCell;
// Windows of one round lie at least this many density cells apart, so that
// one place without circles does not take the whole round.
constexpr int kTargetSpacing = 4;
// Density cells scored as windows, at most; rows of the region scored.
constexpr int kMaxScoredCells = 2048;
constexpr int kScoredRows = 32;
// Where the best circle lies near all others, the cells far from it are
// counted in bands of this many rows, joined while the cells that come with
// them hold fewer votes than this many for each edge point (about what
// counting one window more costs). Where the bands join into more windows
// than this (a busy photograph, far from a circle near its middle), they
// are not counted.
constexpr int kFarBandRows = 8;
constexpr double kFarWindowVotesPerPoint = 6;
constexpr size_t kMostFarWindows = 16;

double reachOf(const HoughSettings& settings) {
  return settings.minDist * (1 + kProofRelativeMargin) + kProofDistanceMargin;
}

long long cellKey(cv::Point p) { return (static_cast<long long>(p.y) << 32) | static_cast<unsigned>(p.x); }

double squaredDistance(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The cells that can hold a centre and lie within reach of every circle
// given: for each row, one interval (the discs are convex).
struct Region {
  cv::Rect cells;                       // the map's centre cells
  std::vector<std::pair<int, int>> xs;  // per row of `cells`, first and last x; empty when first > last
  long long area = 0;
  cv::Rect bounds;

  explicit Region(cv::Rect all) : cells(all), xs(all.height, {all.x, all.br().x - 1}), bounds(all) {
    area = static_cast<long long>(all.width) * all.height;
  }

  bool contains(cv::Point c) const {
    if (!cells.contains(c)) return false;
    const auto& row = xs[c.y - cells.y];
    return c.x >= row.first && c.x <= row.second;
  }

  // Keeps only the cells within reach of a circle at `p`.
  void narrow(cv::Point p, double reach2) {
    if (area == 0) return;
    // The disc is convex: when it holds the bounds' corners, it holds them
    // all, and a row whose ends it holds keeps all its cells.
    const cv::Point far(bounds.br().x - 1, bounds.br().y - 1);
    if (squaredDistance(bounds.tl(), p) < reach2 && squaredDistance(far, p) < reach2 &&
        squaredDistance({bounds.x, far.y}, p) < reach2 && squaredDistance({far.x, bounds.y}, p) < reach2)
      return;
    int top = bounds.br().y, bottom = bounds.y - 1, left = bounds.br().x, right = bounds.x - 1;
    area = 0;
    for (int y = bounds.y; y < bounds.br().y; ++y) {
      auto& [first, last] = xs[y - cells.y];
      if (first > last) continue;
      if (squaredDistance({first, y}, p) >= reach2 || squaredDistance({last, y}, p) >= reach2) {
        const double dy = y - p.y;
        if (dy * dy >= reach2) {
          first = 1;
          last = 0;
          continue;
        }
        const double half = std::sqrt(reach2 - dy * dy);
        int a = std::max(first, static_cast<int>(std::floor(p.x - half)) - 1);
        int b = std::min(last, static_cast<int>(std::ceil(p.x + half)) + 1);
        while (a <= b && squaredDistance({a, y}, p) >= reach2) ++a;
        while (a <= b && squaredDistance({b, y}, p) >= reach2) --b;
        first = a;
        last = b;
        if (first > last) continue;
      }
      area += last - first + 1;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      left = std::min(left, first);
      right = std::max(right, last);
    }
    bounds = area > 0 ? cv::Rect(left, top, right - left + 1, bottom - top + 1) : cv::Rect();
  }
};

Region regionNearAll(const std::vector<cv::Point>& circles, cv::Rect cells, double reach2) {
  Region region(cells);
  for (const cv::Point p : circles) region.narrow(p, reach2);
  return region;
}

// Estimates of `cells`, spread over the cores, each in its own slot.
std::vector<std::optional<EstimatedCircle>> estimateAll(const HoughEdges& edges,
                                                        const std::vector<cv::Point>& cells) {
  std::vector<std::optional<EstimatedCircle>> found(cells.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(cells.size())), [&](const cv::Range& range) {
    EstimateScratch scratch;
    for (int i = range.start; i < range.end; ++i) found[i] = estimateCircle(edges, cells[i], scratch);
  });
  return found;
}

// The most points in any `window` bins of bins[low..top] (windows that
// start at `low` up to those that end at `top`). Every window lies within
// two neighbouring blocks of `window` bins, so only where two such blocks
// hold `mattersFrom` points or more are the windows summed one by one;
// elsewhere the two blocks' sum stands for them. The answer is exact when
// it is `mattersFrom` or more, and below it (yet not below the exact one)
// otherwise.
int mostInAWindow(const int* bins, int low, int top, int window, int mattersFrom, std::vector<int>& blocks) {
  const int blockCount = (top - low) / window + 1;
  blocks.assign(static_cast<size_t>(blockCount) + 1, 0);  // and an empty one past the end
  for (int j = 0; j < blockCount; ++j) {
    const int first = low + j * window;
    const int last = std::min(first + window - 1, top);
    int sum = 0;
    for (int b = first; b <= last; ++b) sum += bins[b];
    blocks[j] = sum;
  }
  const int lastStart = std::max(low, top - window + 1);
  int most = 0;
  for (int j = 0; j < blockCount; ++j) {
    const int pair = blocks[j] + blocks[j + 1];
    if (pair < mattersFrom) {
      most = std::max(most, pair);
      continue;
    }
    // The windows that start in block j, one step at a time, from the
    // block itself.
    const int firstStart = low + j * window;
    const int endStart = std::min(firstStart + window - 1, lastStart);
    int sum = blocks[j];
    most = std::max(most, sum);
    for (int start = firstStart + 1; start <= endStart; ++start) {
      sum -= bins[start - 1];
      if (start + window - 1 <= top) sum += bins[start + window - 1];
      most = std::max(most, sum);
    }
  }
  return most;
}

}  // namespace

// An estimate counts the edge points whose distances lie within a pixel
// (and the slack) of each other; from the middle of `square`, those lie
// within that and twice the square's half diagonal. Distances are worked
// out in float where that is exact enough, four at a time where the
// processor can.
int supportBound(const HoughEdges& edges, const cv::Rect& square, EstimateScratch& scratch, int mattersFrom) {
  const double middleX = square.x + 0.5 + (square.width - 1) * 0.5;
  const double middleY = square.y + 0.5 + (square.height - 1) * 0.5;
  const double spread = 0.5 * std::hypot(square.width - 1, square.height - 1);
  const double slack = kBoundSlack + kBoundRelativeSlack * (edges.maxRadius + spread);
  const double length = 1 + 2 * slack + 2 * spread;
  // Edge points farther than this from the middle are out of every cell's
  // reach; they land in the last bin, which is not counted.
  const double farthest = edges.maxRadius + spread + slack;
  const bool inFloat = std::max(edges.size.width, edges.size.height) < kLargestFloatCoordinate;
  const int floatBins =
      inFloat ? 1 + static_cast<int>(std::ceil(farthest * kFloatDistanceError * kBoundBinsPerPixel)) : 0;
  // Distances within `length` fall into at most this many bins (one more
  // for rounding at a bin's edge), and the float distances' bins.
  const int window = static_cast<int>(std::floor(length * kBoundBinsPerPixel)) + 3 + 2 * floatBins;
  const int counted = static_cast<int>(farthest * kBoundBinsPerPixel) + 1 + floatBins;
  std::vector<int>& bins = scratch.boundBins;
  bins.resize(static_cast<size_t>(counted) + 1);

  const size_t count = edges.points.size();
  std::vector<int>& binOf = scratch.binOf;
  binOf.resize(count);
  const cv::Point* points = edges.points.data();
  const float* xs = edges.xs.data();
  const float* ys = edges.ys.data();
  const float mx = static_cast<float>(middleX), my = static_cast<float>(middleY);
  const float perPixel = static_cast<float>(kBoundBinsPerPixel), uncounted = static_cast<float>(counted);
  // The bins the points fill, from the nearest to the farthest (the last bin
  // when any is out of reach).
  int lowestBin = counted, highestBin = 0;
  size_t k = 0;
  if (!inFloat) {
    for (; k < count; ++k) {
      const double dx = middleX - points[k].x;
      const double dy = middleY - points[k].y;
      binOf[k] =
          static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy) * kBoundBinsPerPixel, double(counted)));
      lowestBin = std::min(lowestBin, binOf[k]);
      highestBin = std::max(highestBin, binOf[k]);
    }
  }
#if defined(__SSE2__)
  {
    const __m128 centreX = _mm_set1_ps(mx), centreY = _mm_set1_ps(my);
    const __m128 scale = _mm_set1_ps(perPixel), last = _mm_set1_ps(uncounted);
    __m128 lowest = last, highest = _mm_setzero_ps();
    for (; k + 4 <= count; k += 4) {
      const __m128 d = _mm_sqrt_ps(squaredDistances4(xs + k, ys + k, centreX, centreY));
      const __m128 bin = _mm_min_ps(_mm_mul_ps(d, scale), last);
      lowest = _mm_min_ps(lowest, bin);
      highest = _mm_max_ps(highest, bin);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(binOf.data() + k), _mm_cvttps_epi32(bin));
    }
    lowestBin = std::min(lowestBin, static_cast<int>(lowestOf4(lowest)));
    highestBin = std::max(highestBin, static_cast<int>(highestOf4(highest)));
  }
#elif defined(__aarch64__)
  {
    const float32x4_t centreX = vdupq_n_f32(mx), centreY = vdupq_n_f32(my);
    const float32x4_t scale = vdupq_n_f32(perPixel), last = vdupq_n_f32(uncounted);
    float32x4_t lowest = last, highest = vdupq_n_f32(0);
    for (; k + 4 <= count; k += 4) {
      const float32x4_t d = vsqrtq_f32(squaredDistances4(xs + k, ys + k, centreX, centreY));
      const float32x4_t bin = vminq_f32(vmulq_f32(d, scale), last);
      lowest = vminq_f32(lowest, bin);
      highest = vmaxq_f32(highest, bin);
      vst1q_s32(binOf.data() + k, vcvtq_s32_f32(bin));
    }
    lowestBin = std::min(lowestBin, static_cast<int>(vminvq_f32(lowest)));
    highestBin = std::max(highestBin, static_cast<int>(vmaxvq_f32(highest)));
  }
#endif
  for (; k < count; ++k) {
    const float dx = mx - xs[k];
    const float dy = my - ys[k];
    binOf[k] = static_cast<int>(std::min(std::sqrt(dx * dx + dy * dy) * perPixel, uncounted));
    lowestBin = std::min(lowestBin, binOf[k]);
    highestBin = std::max(highestBin, binOf[k]);
  }
  if (lowestBin >= counted) return 0;  // every point out of reach, or none at all
  // Where the points are few beside the bins (a clean photograph), only
  // the windows that end at a filled bin are summed: the others hold no
  // more. Either way the histogram is left all zero.
  int most = 0;
  if (count * kSparseBoundPoints < static_cast<size_t>(counted)) {
    std::vector<uint64_t>& filled = scratch.filledBins;
    filled.resize(static_cast<size_t>(counted) / 64 + 1);
    for (size_t i = 0; i < count; ++i) {
      ++bins[binOf[i]];
      filled[binOf[i] / 64] |= uint64_t{1} << (binOf[i] % 64);
    }
    std::vector<int>& ends = scratch.filledList;
    ends.clear();
    for (size_t word = 0; word < filled.size(); ++word) {
      for (uint64_t bits = filled[word]; bits != 0; bits &= bits - 1)
        ends.push_back(static_cast<int>(word * 64) + __builtin_ctzll(bits));
    }
    int sum = 0;
    size_t tail = 0;
    for (const int end : ends) {
      if (end >= counted) break;  // out of every cell's reach
      sum += bins[end];
      for (; ends[tail] <= end - window; ++tail) sum -= bins[ends[tail]];
      most = std::max(most, sum);
    }
    for (size_t i = 0; i < count; ++i) {
      bins[binOf[i]] = 0;
      filled[binOf[i] / 64] = 0;
    }
    return most;
  }
  for (size_t i = 0; i < count; ++i) ++bins[binOf[i]];
  const int top = std::min(highestBin, counted - 1);
  most = mostInAWindow(bins.data(), lowestBin, top, window, mattersFrom, scratch.blockSums);
  std::fill(bins.begin() + lowestBin, bins.begin() + top + 1, 0);
  bins[counted] = 0;
  return most;
}

namespace {

// A place a circle may lie, and the square of its sure reach: about how
// many cells of a region lie farther than that from it, and farther than
// the reach alone.
struct FarFrom {
  cv::Point2d place;
  double sureReach2 = 0;
  double sureFar = 0;
  double far = 0;
};

// Adds to each of `sums` the length of [first, last + 1) left outside the
// stretch of half length `half` around the place at `xs` (the whole length
// when half < 0), times `every`.
void addOutside(const std::vector<double>& xs, int first, int last, double half, int every,
                std::vector<double>& sums) {
  const double length = last - first + 1;
  if (half < 0) {
    for (double& sum : sums) sum += length * every;
    return;
  }
  const double low = first, high = last + 1;
  size_t i = 0;
#if defined(__SSE2__)
  // Two at a time; maxpd and minpd pick as std::max and std::min do.
  {
    const __m128d halves = _mm_set1_pd(half), lows = _mm_set1_pd(low), highs = _mm_set1_pd(high);
    const __m128d lengths = _mm_set1_pd(length), times = _mm_set1_pd(every), zero = _mm_setzero_pd();
    for (; i + 2 <= xs.size(); i += 2) {
      const __m128d x = _mm_loadu_pd(xs.data() + i);
      const __m128d nearFirst = _mm_max_pd(_mm_sub_pd(x, halves), lows);
      const __m128d nearLast = _mm_min_pd(_mm_add_pd(x, halves), highs);
      const __m128d inside = _mm_max_pd(_mm_sub_pd(nearLast, nearFirst), zero);
      _mm_storeu_pd(sums.data() + i, _mm_add_pd(_mm_loadu_pd(sums.data() + i),
                                                _mm_mul_pd(_mm_sub_pd(lengths, inside), times)));
    }
  }
#endif
  for (; i < xs.size(); ++i) {
    const double nearFirst = std::max(low, xs[i] - half);
    const double nearLast = std::min(high, xs[i] + half);
    sums[i] += (length - std::max(0.0, nearLast - nearFirst)) * every;
  }
}

// Counts the far cells of `region` for each of `places`, from one pass over
// its rows per row of places: places on one row with the same sure reach
// share the square roots, and their sums run side by side.
void countFarCells(const Region& region, double reach2, std::vector<FarFrom>& places) {
  for (FarFrom& p : places) p.sureFar = p.far = 0;
  if (region.area == 0) return;
  const auto rowOf = [&](size_t i) { return std::make_pair(places[i].place.y, places[i].sureReach2); };
  std::vector<size_t> order(places.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return rowOf(a) < rowOf(b); });
  const int every = std::max(1, region.bounds.height / kScoredRows);
  std::vector<double> xs, sureFar, far;
  for (size_t begin = 0; begin < order.size();) {
    size_t end = begin;
    while (end < order.size() && rowOf(order[end]) == rowOf(order[begin])) ++end;
    const auto [placeY, sureReach2] = rowOf(order[begin]);
    xs.clear();
    for (size_t i = begin; i < end; ++i) xs.push_back(places[order[i]].place.x);
    sureFar.assign(xs.size(), 0);
    far.assign(xs.size(), 0);
    for (int y = region.bounds.y; y < region.bounds.br().y; y += every) {
      const auto [first, last] = region.xs[y - region.cells.y];
      if (first > last) continue;
      const double dy = y - placeY;
      const double dy2 = dy * dy;
      addOutside(xs, first, last, dy2 < sureReach2 ? std::sqrt(sureReach2 - dy2) : -1, every, sureFar);
      addOutside(xs, first, last, dy2 < reach2 ? std::sqrt(reach2 - dy2) : -1, every, far);
    }
    for (size_t i = begin; i < end; ++i) {
      places[order[i]].sureFar = sureFar[i - begin];
      places[order[i]].far = far[i - begin];
    }
    begin = end;
  }
}

// The estimates a proof has made or was handed, the circles among them and
// the one that ranks first of those: when the list holds exactly one
// circle, it is that one or one not estimated yet.
class EstimateBook {
 public:
  // Takes the estimates of `known` that `candidate` accepts: only a
  // candidate centre's circle is in the list.
  template <typename Candidate>
  EstimateBook(const HoughEdges& edges, std::vector<KnownEstimate>& known, Candidate candidate)
      : edges_(edges), known_(known) {
    for (size_t i = 0; i < known_.size(); ++i)
      if (candidate(known_[i].centre)) note(i);
  }

  bool made(cv::Point cell) const { return index_.count(cellKey(cell)) > 0; }
  // Estimated, or shown to rank behind the best circle.
  bool settled(cv::Point cell) const { return made(cell) || behind_.count(cellKey(cell)) > 0; }
  void markBehind(const std::vector<cv::Point>& cells) {
    for (const cv::Point c : cells) behind_.insert(cellKey(c));
  }
  int bestSupport() const { return known_[best_].circle->support; }
  const EstimatedCircle& bestCircle() const { return *known_[best_].circle; }
  // Passes over the edge points that were not estimates.
  void spend(long long passes) { madeHere_ += passes; }
  // Support bounds of squares worked out before: they hold whatever the
  // best circle becomes.
  std::optional<int> knownBound(const cv::Rect& square) const {
    const auto found = bounds_.find(rectKey(square));
    if (found == bounds_.end()) return std::nullopt;
    return found->second;
  }
  void noteBound(const cv::Rect& square, int bound) { bounds_[rectKey(square)] = bound; }
  std::optional<bool> givesCircle(cv::Point cell) const {
    const auto found = index_.find(cellKey(cell));
    if (found == index_.end()) return std::nullopt;
    return known_[found->second].circle.has_value();
  }
  // Passes over the edge points made here, estimates or bounds.
  long long madeHere() const { return madeHere_; }
  const std::vector<cv::Point>& circles() const { return circles_; }
  bool hasBest() const { return best_ >= 0; }
  cv::Point bestCell() const { return known_[best_].centre; }

  // Estimates `cells`, none of them made before, spread over the cores, and
  // records them in their order. Returns the cells that gave a circle.
  std::vector<cv::Point> estimate(const std::vector<cv::Point>& cells) {
    std::vector<std::optional<EstimatedCircle>> found(cells.size());
    if (cells.size() == 1) {
      found[0] = estimateCircle(edges_, cells[0], scratch_);
    } else {
      found = estimateAll(edges_, cells);
    }
    std::vector<cv::Point> circles;
    for (size_t i = 0; i < cells.size(); ++i) {
      known_.push_back({cells[i], found[i]});
      note(known_.size() - 1);
      ++madeHere_;
      if (found[i]) circles.push_back(cells[i]);
    }
    return circles;
  }

 private:
  static std::array<int, 4> rectKey(const cv::Rect& r) { return {r.x, r.y, r.width, r.height}; }

  void note(size_t i) {
    index_[cellKey(known_[i].centre)] = i;
    if (!known_[i].circle) return;
    circles_.push_back(known_[i].centre);
    if (best_ < 0 || ranksBefore(*known_[i].circle, *known_[best_].circle)) best_ = static_cast<long long>(i);
  }

  const HoughEdges& edges_;
  std::vector<KnownEstimate>& known_;
  std::unordered_map<long long, size_t> index_;  // cell -> its estimate in known_
  std::unordered_set<long long> behind_;
  std::map<std::array<int, 4>, int> bounds_;  // square -> its support bound
  std::vector<cv::Point> circles_;
  long long best_ = -1;
  long long madeHere_ = 0;
  EstimateScratch scratch_;
};

enum class Settled {
  proven,          // every candidate centre of the region estimated, the best circle outside it
  bestInside,      // the best circle lies inside the region: a circle far from it is needed
  outOfEstimates,  // more candidate centres than estimates left
};

cv::Rect cellsAround(const std::vector<cv::Point>& cells) {
  cv::Point low = cells.front(), high = cells.front();
  for (const cv::Point c : cells) {
    low = cv::Point(std::min(low.x, c.x), std::min(low.y, c.y));
    high = cv::Point(std::max(high.x, c.x), std::max(high.y, c.y));
  }
  return cv::Rect(low, high + cv::Point(1, 1));
}

// A candidate centre not settled yet, with the least support bound found
// for it (kUnbounded where no square around it was bounded).
struct OpenCell {
  cv::Point cell;
  int bound;
};
constexpr int kUnbounded = INT_MAX;

// Shows which of `cells` rank behind the best circle in `book`, square by
// square, the larger squares first (once a probe of the smallest ones shows
// that bounds pay), as long as the passes they take fit in `left`. Returns
// the others, those with the highest bounds first (a circle ahead of the
// best one lies in a square bounded above it) and in their order where the
// bounds are the same (the unbounded ones first).
std::vector<OpenCell> markBehind(const HoughEdges& edges, const std::vector<cv::Point>& cells,
                                 EstimateBook& book, long long& left) {
  const int best = book.bestSupport();
  struct Cell {
    cv::Point cell;
    int bound;
    size_t rank;       // place in `cells`
    long long square;  // the square of the current size it lies in
  };
  std::vector<Cell> open;
  for (size_t i = 0; i < cells.size(); ++i) open.push_back({cells[i], kUnbounded, i, 0});
  // Bounds the squares of one size (only its probe with `probeOnly`) and
  // keeps the cells they leave open.
  enum class Probe { outOfPasses, tooFew, paid };
  const auto boundSize = [&](int side, bool probeOnly) {
    // Each cell's square worked out once, not in every comparison.
    for (Cell& c : open) c.square = cellKey({c.cell.x / side, c.cell.y / side});
    std::sort(open.begin(), open.end(), [](const Cell& a, const Cell& b) { return a.square < b.square; });
    // Groups of a square's cells, as ranges of `open`.
    std::vector<std::pair<size_t, size_t>> groups;
    for (size_t i = 0; i < open.size();) {
      size_t j = i;
      while (j < open.size() && open[j].square == open[i].square) ++j;
      if (j - i >= kMinBoundGroup) groups.emplace_back(i, j);
      i = j;
    }
    const auto squareOf = [&](size_t g) {
      std::vector<cv::Point> members;
      for (size_t i = groups[g].first; i < groups[g].second; ++i) members.push_back(open[i].cell);
      return cellsAround(members);
    };
    std::vector<cv::Rect> squares(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) squares[g] = squareOf(g);
    std::vector<size_t> all(groups.size());
    std::iota(all.begin(), all.end(), size_t{0});
    const auto unknown = [&](const std::vector<size_t>& which) {
      std::vector<size_t> missing;
      for (const size_t g : which)
        if (!book.knownBound(squares[g])) missing.push_back(g);
      return missing;
    };
    if (groups.empty() || static_cast<long long>(unknown(all).size()) > left) return Probe::outOfPasses;
    std::vector<int> bounds(groups.size());
    const auto boundGroups = [&](const std::vector<size_t>& which) {
      const std::vector<size_t> missing = unknown(which);
      std::vector<int> found(missing.size());
      cv::parallel_for_(cv::Range(0, static_cast<int>(missing.size())), [&](const cv::Range& range) {
        EstimateScratch scratch;
        for (int m = range.start; m < range.end; ++m)
          found[m] = supportBound(edges, squares[missing[m]], scratch, best);
      });
      for (size_t m = 0; m < missing.size(); ++m) book.noteBound(squares[missing[m]], found[m]);
      for (const size_t g : which) bounds[g] = *book.knownBound(squares[g]);
      left -= static_cast<long long>(missing.size());
      book.spend(static_cast<long long>(missing.size()));
    };
    // The first squares alone would all lie along the region's top edge,
    // where the bounds are not those of the rest.
    std::vector<size_t> probe;
    const size_t probeSize = std::min(kBoundProbe, groups.size());
    for (size_t i = 0; i < probeSize; ++i) probe.push_back(i * groups.size() / probeSize);
    boundGroups(probe);
    size_t behindCells = 0;
    for (const size_t g : probe)
      if (bounds[g] < best) behindCells += groups[g].second - groups[g].first;
    // Few behind: smaller squares may do better.
    const Probe probed = behindCells < kMinCellsPerBound * probeSize ? Probe::tooFew : Probe::paid;
    const bool boundAll = probed == Probe::paid && !probeOnly;
    if (boundAll) boundGroups(all);
    std::vector<bool> isBehind(open.size(), false);
    for (const size_t g : boundAll ? all : probe) {
      std::vector<cv::Point> members;
      for (size_t i = groups[g].first; i < groups[g].second; ++i) {
        open[i].bound = std::min(open[i].bound, bounds[g]);
        if (bounds[g] < best) {
          isBehind[i] = true;
          members.push_back(open[i].cell);
        }
      }
      book.markBehind(members);
    }
    std::vector<Cell> rest;
    for (size_t i = 0; i < open.size(); ++i)
      if (!isBehind[i]) rest.push_back(open[i]);
    open = std::move(rest);
    return probed;
  };
  // The smallest squares' bounds are the tightest: where their probe rules
  // out too few, the larger squares' would too, and none are bounded.
  if (boundSize(kBoundSquares[std::size(kBoundSquares) - 1], true) != Probe::tooFew) {
    for (const int side : kBoundSquares)
      if (boundSize(side, false) == Probe::outOfPasses) break;
  }
  std::sort(open.begin(), open.end(), [](const Cell& a, const Cell& b) {
    return a.bound != b.bound ? a.bound > b.bound : a.rank < b.rank;
  });
  std::vector<OpenCell> result;
  for (const Cell& c : open) result.push_back({c.cell, c.bound});
  return result;
}

// Estimates the candidate centres (among `candidates`) next to the best
// circle in `book`, as long as that moves the best circle and they fit in
// `left`; narrows `region` by every circle found.
void sharpenBest(const std::vector<cv::Point>& candidates, EstimateBook& book, Region& region, double reach2,
                 long long& left) {
  while (book.hasBest()) {
    const cv::Point best = book.bestCell();
    std::vector<cv::Point> near;
    for (const cv::Point c : candidates) {
      if (squaredDistance(c, best) <= kSharpeningDistance * kSharpeningDistance && !book.made(c))
        near.push_back(c);
    }
    if (near.empty() || static_cast<long long>(near.size()) > left) return;
    left -= static_cast<long long>(near.size());
    for (const cv::Point p : book.estimate(near)) region.narrow(p, reach2);
    if (book.bestCell() == best) return;
  }
}

// Estimates the cells of `cells` that `wanted` takes and that are not made
// yet, in their order (the strongest first), a batch at a time (growing),
// until `done` holds of a batch's circles or `most` are made; narrows
// `region` by every circle found. True when `done` held.
template <typename Wanted, typename Done>
bool estimateInBatches(const std::vector<cv::Point>& cells, const Wanted& wanted, EstimateBook& book,
                       Region& region, double reach2, long long most, const Done& done) {
  size_t next = 0;
  size_t batch = kFirstBatch;
  while (most > 0) {
    std::vector<cv::Point> some;
    for (; next < cells.size() && static_cast<long long>(some.size()) < std::min<long long>(batch, most);
         ++next)
      if (wanted(cells[next]) && !book.made(cells[next])) some.push_back(cells[next]);
    if (some.empty()) return false;
    most -= static_cast<long long>(some.size());
    const std::vector<cv::Point> circles = book.estimate(some);
    for (const cv::Point p : circles) region.narrow(p, reach2);
    if (done(circles)) return true;
    batch = std::min(2 * batch, kLargestBatch);
  }
  return false;
}

// The same until one of them gives a circle.
template <typename Wanted>
bool estimateUntilCircle(const std::vector<cv::Point>& cells, const Wanted& wanted, EstimateBook& book,
                         Region& region, double reach2, long long most) {
  return estimateInBatches(cells, wanted, book, region, reach2, most,
                           [](const std::vector<cv::Point>& circles) { return !circles.empty(); });
}

// The same with every cell until the best circle in `book` moves.
bool estimateUntilBestMoves(const std::vector<cv::Point>& cells, EstimateBook& book, Region& region,
                            double reach2, long long most) {
  const cv::Point best = book.bestCell();
  return estimateInBatches(
      cells, [](cv::Point) { return true; }, book, region, reach2, most,
      [&](const std::vector<cv::Point>&) { return book.bestCell() != best; });
}

// Whether the list holds the best circle in `book` alone. Once every
// candidate centre that the list drops beside it is settled (estimated, or
// shown to rank behind it), it is the list's first circle: a circle ranking
// before it would have to lie apart from it, yet one apart from it makes a
// second circle in the list anyway. So the list holds it alone when no
// candidate centre apart from it gives a circle; when none estimated so far
// does, the others are estimated now, if they fit in `most`.
enum class BestAlone { yes, no, unknown };
BestAlone listHoldsBestAlone(const std::vector<cv::Point>& centres, const HoughSettings& settings,
                             EstimateBook& book, long long most) {
  const cv::Point2f best = circleCentreOf(book.bestCell());
  std::vector<cv::Point> unmade;
  bool circleApart = false;
  for (const cv::Point c : centres) {
    if (tooClose(circleCentreOf(c), best, settings)) {
      if (!book.settled(c)) return BestAlone::unknown;
    } else if (const std::optional<bool> circle = book.givesCircle(c)) {
      circleApart = circleApart || *circle;
    } else {
      unmade.push_back(c);
    }
  }
  if (static_cast<long long>(unmade.size()) > most) return BestAlone::unknown;
  if (circleApart) return BestAlone::no;
  if (!unmade.empty() && !book.estimate(unmade).empty()) return BestAlone::no;
  return BestAlone::yes;
}

// The candidate centres (among `candidates`) not estimated yet, up to
// `most` of them, nearest the best circle in `book` first, then in the
// candidates' order (the strongest first).
std::vector<cv::Point> nearestBest(const std::vector<cv::Point>& candidates, const EstimateBook& book,
                                   long long most) {
  const cv::Point best = book.bestCell();
  std::vector<std::pair<double, size_t>> byDistance;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (!book.made(candidates[i])) byDistance.push_back({squaredDistance(candidates[i], best), i});
  const size_t nearest = std::min<size_t>(byDistance.size(), static_cast<size_t>(std::max(0LL, most)));
  std::partial_sort(byDistance.begin(), byDistance.begin() + nearest, byDistance.end());
  std::vector<cv::Point> cells;
  for (size_t i = 0; i < nearest; ++i) cells.push_back(candidates[byDistance[i].second]);
  return cells;
}

// Settles `region`, which lies within reach of every circle in `book`:
// estimates its candidate centres (all of them are among `candidates`,
// strongest first) that are not settled yet, a batch at a time, narrowing
// the region by every circle found; after the strongest ones, those that
// cannot rank before the best circle need no estimate. When the list holds
// exactly one circle G, every circle lies within reach of G: if G was
// estimated it is the best circle, and if not, G lies in the region and
// ranks before the best circle. So once every candidate centre of the region
// is estimated or ranks behind the best circle, a best circle outside the
// region (far from some circle) proves the list does not hold exactly one;
// circles behind the best one do not matter. With no circle at all, every
// candidate centre was estimated and the list is empty. Gives up as soon as
// the estimates left cannot cover the region, and as soon as the best circle
// lies inside it.
Settled settle(const HoughEdges& edges, Region& region, const std::vector<cv::Point>& candidates,
               EstimateBook& book, long long estimatesLeft, double reach2, Progress* progress) {
  // Long settling shows where it is, as the whole list would.
  struct Shown {
    Progress* progress;
    ~Shown() {
      if (progress) progress->finishStep();
    }
  } shown{progress};
  const auto open = [&](cv::Point c) { return region.contains(c) && !book.settled(c); };
  std::vector<OpenCell> todo;
  for (const cv::Point c : candidates)
    if (open(c)) todo.push_back({c, kUnbounded});
  long long left = estimatesLeft;
  size_t next = 0;
  size_t batch = kFirstBatch;
  bool bounded = false;
  for (;;) {
    if (book.hasBest() && region.contains(book.bestCell())) return Settled::bestInside;
    if (next > 0 && !bounded && book.hasBest()) {
      bounded = true;
      sharpenBest(candidates, book, region, reach2, left);
      if (region.contains(book.bestCell())) return Settled::bestInside;
      std::vector<cv::Point> rest;
      for (size_t i = next; i < todo.size(); ++i) rest.push_back(todo[i].cell);
      todo.clear();
      for (const OpenCell& c : markBehind(edges, rest, book, left))
        if (open(c.cell)) todo.push_back(c);
      next = 0;
      if (progress && static_cast<long long>(todo.size()) <= left) {
        progress->startStep("estimating radii between the circles", todo.size(),
                            2.0 * todo.size() * edges.points.size());
      }
    }
    // A centre bounded below the best circle (which only gets better) ranks
    // behind it.
    const auto behindBest = [&](const OpenCell& c) { return book.hasBest() && c.bound < book.bestSupport(); };
    // The strongest centres come first whatever the budget; the rest once
    // the bounds have had their say.
    if (next > 0 && std::count_if(todo.begin() + next, todo.end(),
                                  [&](const OpenCell& c) { return !behindBest(c); }) > left)
      return Settled::outOfEstimates;
    std::vector<cv::Point> cells;
    for (; next < todo.size() && cells.size() < batch; ++next) {
      if (!open(todo[next].cell)) continue;
      if (behindBest(todo[next])) {
        book.markBehind({todo[next].cell});
      } else {
        cells.push_back(todo[next].cell);
      }
    }
    if (cells.empty()) return Settled::proven;
    left -= static_cast<long long>(cells.size());
    for (const cv::Point p : book.estimate(cells)) region.narrow(p, reach2);
    if (progress && bounded) progress->advance(cells.size());
    batch = std::min(2 * batch, kLargestBatch);
  }
}

struct Target {
  cv::Point densityCell;
  double votes = 0;  // about the votes its window counts
};

class WindowProof {
 public:
  WindowProof(const HoughEdges& edges, const HoughSettings& settings, std::vector<KnownEstimate>& known)
      : edges_(edges),
        book_(edges, known, [](cv::Point) { return true; }),
        reach2_(reachOf(settings) * reachOf(settings)),
        cells_(centreCells(edges.size)),
        density_(estimateVoteDensity(edges, kDensityCell)),
        tried_(density_.cells.size(), CV_8UC1, cv::Scalar(0)) {
    voteBudget_ = std::max(std::min(kMinWindowVotes, density_.totalVotes * kMostWindowVoteShare),
                           density_.totalVotes * kWindowVoteShare);
  }

  bool run() {
    if (cells_.empty() || edges_.points.empty()) return false;
    long long lastArea = -1;
    int staleRounds = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
      Region region = regionNearAll(book_.circles(), cells_, reach2_);
      const bool found = !book_.circles().empty();
      const bool searched = (searched_ & region.bounds) == region.bounds;
      staleRounds = found && region.area == lastArea ? staleRounds + 1 : 0;
      lastArea = region.area;
      if (!searched && staleRounds >= kMaxStaleRounds) {
        if (!countExactly(region)) return false;
        continue;
      }
      if (found && searched) {
        Settled settled = settle(edges_, region, searchedCells_, book_, estimatesLeft(), reach2_, nullptr);
        // Every circle lies near the best one, which may be the list's only
        // circle: one far from it settles the region as it is.
        while (settled == Settled::bestInside && findFarFromBest(region))
          settled = settle(edges_, region, searchedCells_, book_, estimatesLeft(), reach2_, nullptr);
        if (settled == Settled::proven) return true;
        if (settled == Settled::outOfEstimates) return false;
        // The best circle lies near all others: windows far from it follow.
      }
      // A small region is counted exactly; a larger one only when no window
      // is left to shrink it.
      if (found && !searched && region.area <= kSmallRegionCells && countExactly(region)) continue;
      // First where the votes gather most, then where the circles are needed.
      const std::vector<Target> targets = round == 0 ? hottestTargets() : chooseTargets(region);
      std::vector<cv::Rect> windows;
      for (const Target& t : targets) windows.push_back(countedWindow(t));
      const std::vector<cv::Mat> votes = windowsVotes(edges_, windows);
      size_t centresFound = 0;
      for (size_t i = 0; i < targets.size(); ++i) {
        if (!searchWindow(targets[i], votes[i], kEstimatesPerWindow + kMoreEstimatesPerRound * round,
                          centresFound))
          return false;
      }
      // No window left, or far from the circles not one candidate centre
      // (a clean photograph, whose few centres lie together, or circles
      // with nothing beyond them): the region as it is, counted exactly.
      if (targets.empty() || (round > 0 && centresFound == 0)) {
        if (!found || searched || !countExactly(region)) return false;
      }
    }
    return false;
  }

 private:
  // The estimates a window proof may make: a share of what the whole list
  // would cost, guessed from the candidate centres per cell counted so far.
  long long estimatesLeft() const {
    const double wholeList =
        countedCells_ > 0 ? static_cast<double>(centresSeen_) * cells_.area() / countedCells_ : 0;
    return std::max<long long>(kMinWindowProofEstimates,
                               static_cast<long long>(wholeList * kWindowProofShare)) -
           book_.madeHere();
  }

  // Estimates a centre once; nothing when the estimates are spent.
  std::optional<bool> givesCircle(cv::Point centre) {
    if (const std::optional<bool> made = book_.givesCircle(centre)) return made;
    if (estimatesLeft() <= 0) return std::nullopt;
    return !book_.estimate({centre}).empty();
  }

  // Counts the region's votes exactly, when the budget allows: its
  // candidate centres are then known, and the next round settles it. The
  // region only shrinks from here on.
  bool countExactly(const Region& region) {
    const double votes = votesAround(region.bounds);
    if (votes > voteBudget_) return false;
    voteBudget_ -= votes;
    const cv::Rect window = windowAround(region.bounds);
    std::vector<HoughCentre> centres = centresIn(windowVotes(edges_, window), window, region.bounds, edges_);
    sortCentres(centres);
    noteCounted(region.bounds, centres);
    searchedCells_.clear();
    for (const HoughCentre& c : centres) searchedCells_.push_back(c.cell);
    searched_ = region.bounds;
    return true;
  }

  void noteCounted(const cv::Rect& area, const std::vector<HoughCentre>& centres) {
    countedCells_ += static_cast<double>(area.area());
    centresSeen_ += static_cast<double>(centres.size());
    countedAreas_.push_back(area);
    countedCentres_.insert(countedCentres_.end(), centres.begin(), centres.end());
  }

  // About the votes in `area`, from the density map.
  double votesAround(const cv::Rect& area) const {
    const int size = density_.cellSize;
    const cv::Rect span(area.x / size, area.y / size, (area.br().x - 1) / size - area.x / size + 1,
                        (area.br().y - 1) / size - area.y / size + 1);
    const cv::Rect inside = span & cv::Rect(0, 0, density_.cells.cols, density_.cells.rows);
    if (inside.empty()) return 0;
    const double sum = cv::sum(density_.cells(inside))[0];
    return sum * area.area() / (static_cast<double>(inside.area()) * size * size);
  }

  cv::Rect windowArea(cv::Point densityCell) const {
    const int size = density_.cellSize;
    const cv::Rect area(densityCell.x * size - kWindowMargin, densityCell.y * size - kWindowMargin,
                        size + 2 * kWindowMargin, size + 2 * kWindowMargin);
    return area & cells_;
  }

  // The windows with the most votes, each far from the ones before it.
  std::vector<Target> hottestTargets() {
    std::vector<std::pair<float, cv::Point>> cells;
    for (int y = 0; y < density_.cells.rows; ++y) {
      for (int x = 0; x < density_.cells.cols; ++x) {
        const float votes = density_.cells.at<float>(y, x);
        if (votes > 0 && !tried_.at<uchar>(y, x)) cells.emplace_back(votes, cv::Point(x, y));
      }
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Target> chosen;
    std::vector<cv::Point> centres;
    for (const auto& [votes, cell] : cells) {
      if (static_cast<int>(chosen.size()) == kTargetsPerRound) break;
      const cv::Rect area = windowArea(cell);
      if (area.empty()) continue;
      const cv::Point centre(area.x + area.width / 2, area.y + area.height / 2);
      if (std::any_of(centres.begin(), centres.end(),
                      [&](cv::Point c) { return squaredDistance(c, centre) < reach2_; }))
        continue;
      const double cost = votesAround(area);
      if (cost > voteBudget_) break;
      voteBudget_ -= cost;
      chosen.push_back({cell, cost});
      centres.push_back(centre);
    }
    return chosen;
  }

  // Windows whose circles would leave the fewest cells near all circles:
  // each chosen as if the ones before it had given a circle.
  std::vector<Target> chooseTargets(const Region& start) {
    std::vector<Target> chosen;
    // The cells near all circles found (`start`) and those assumed.
    Region region = start;
    // A grid of density cells, the last row and column included (the
    // corners are often the best places).
    const int rows = density_.cells.rows;
    const int cols = density_.cells.cols;
    const int every =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(double(rows) * cols / kMaxScoredCells))));
    const double centreVotes = static_cast<double>(edges_.supportThreshold) * kDensityCell * kDensityCell;
    std::vector<int> xs, ys;
    for (int x = 0; x < cols; x += every) xs.push_back(x);
    if (xs.back() != cols - 1) xs.push_back(cols - 1);
    for (int y = 0; y < rows; y += every) ys.push_back(y);
    if (ys.back() != rows - 1) ys.push_back(rows - 1);
    while (static_cast<int>(chosen.size()) < kTargetsPerRound) {
      // Once the windows chosen would do if they all gave circles, the rest
      // stand in for those that give none.
      if (region.area == 0) region = start;
      // Cells far from wherever in the window its circle lies count first,
      // cells far from the window's middle break ties.
      std::vector<cv::Point> cells;
      std::vector<FarFrom> places;
      for (const int y : ys) {
        for (const int x : xs) {
          const cv::Point cell(x, y);
          const float votes = density_.cells.at<float>(cell);
          if (votes <= 0 || tried_.at<uchar>(cell)) continue;
          if (std::any_of(chosen.begin(), chosen.end(), [&](const Target& t) {
                return std::max(std::abs(t.densityCell.x - cell.x), std::abs(t.densityCell.y - cell.y)) <
                       kTargetSpacing;
              }))
            continue;
          const cv::Rect area = windowArea(cell);
          if (area.empty()) continue;
          const double sure = std::sqrt(reach2_) + std::hypot(area.width, area.height) * 0.5;
          cells.push_back(cell);
          places.push_back({cv::Point2d(area.x + area.width * 0.5, area.y + area.height * 0.5), sure * sure});
        }
      }
      countFarCells(region, reach2_, places);
      std::pair<double, double> bestScore(0, 0);
      Target best;
      for (size_t i = 0; i < cells.size(); ++i) {
        // A window whose cells hold fewer votes than a centre needs
        // seldom holds a centre.
        const double weight = std::min(1.0, density_.cells.at<float>(cells[i]) / centreVotes);
        const std::pair<double, double> score(places[i].sureFar * weight, places[i].far * weight);
        if (score > bestScore) {
          bestScore = score;
          best = {cells[i], votesAround(windowArea(cells[i]))};
        }
      }
      if (bestScore.second <= 0 || best.votes > voteBudget_) break;
      voteBudget_ -= best.votes;
      chosen.push_back(best);
      const cv::Rect area = windowArea(best.densityCell);
      region.narrow(cv::Point(area.x + area.width / 2, area.y + area.height / 2), reach2_);
    }
    return chosen;
  }

  // Counts the cells far from the best circle that no window counted yet,
  // when the budget allows (else gives up), and estimates the candidate
  // centres far from it, those counted before too, the strongest first,
  // until one gives a circle (which narrows `region`). Far from a circle in
  // the middle of an upright photograph, only its corners are left: few
  // votes, where the windows seldom look.
  bool findFarFromBest(Region& region) {
    const cv::Point best = book_.bestCell();
    // Bands of rows, each with the cells left and right of the best circle
    // that are far from it in some row of the band (a band whose rows are
    // all far from it is whole), less the ends counted before, joined down
    // the rows while the votes of the cells that come with them cost less
    // than another window: each window is a pass over the edge points.
    const double windowCost = kFarWindowVotesPerPoint * static_cast<double>(edges_.points.size());
    struct Joined {
      cv::Rect area;
      double votes = 0;      // of the whole area
      double bandVotes = 0;  // of the bands joined
    } left, right;
    std::vector<Joined> areas;
    const auto join = [&](Joined& joined, const cv::Rect& band) {
      const cv::Rect piece = uncountedPart(band);
      if (piece.empty()) return;
      const double votes = votesAround(piece);
      if (joined.area.empty()) {
        joined = {piece, votes, votes};
        return;
      }
      const cv::Rect both = joined.area | piece;
      const double bothVotes = votesAround(both);
      if (bothVotes <= joined.bandVotes + votes + windowCost) {
        joined = {both, bothVotes, joined.bandVotes + votes};
        return;
      }
      areas.push_back(joined);
      joined = {piece, votes, votes};
    };
    for (int top = cells_.y; top < cells_.br().y; top += kFarBandRows) {
      const int bottom = std::min(top + kFarBandRows, cells_.br().y) - 1;
      // The row of the band farthest from the best circle.
      const double dy = std::max(std::abs(top - best.y), std::abs(bottom - best.y));
      const cv::Rect band(cells_.x, top, cells_.width, bottom - top + 1);
      if (dy * dy >= reach2_) {
        join(left, band);
        continue;
      }
      const double half = std::sqrt(reach2_ - dy * dy);
      const int before = static_cast<int>(std::ceil(best.x - half)) + 1;  // cells before it may be far
      const int after = static_cast<int>(std::floor(best.x + half)) - 1;  // and cells from it on
      join(left, band & cv::Rect(cells_.x, top, before - cells_.x, band.height));
      join(right, band & cv::Rect(after, top, cells_.br().x - after, band.height));
    }
    for (const Joined& joined : {left, right})
      if (!joined.area.empty()) areas.push_back(joined);
    double votes = 0;
    for (const Joined& a : areas) votes += a.votes;
    if (votes > voteBudget_ || areas.size() > kMostFarWindows) return false;
    voteBudget_ -= votes;
    std::vector<cv::Rect> windows;
    for (const Joined& a : areas) windows.push_back(windowAround(a.area));
    const std::vector<cv::Mat> counted = windowsVotes(edges_, windows);
    for (size_t i = 0; i < areas.size(); ++i)
      noteCounted(areas[i].area, centresIn(counted[i], windows[i], areas[i].area, edges_));

    std::vector<HoughCentre> far;
    for (const HoughCentre& c : countedCentres_)
      if (squaredDistance(c.cell, best) >= reach2_ && !book_.made(c.cell)) far.push_back(c);
    sortCentres(far);
    // Areas counted more than once give a centre more than once, side by side.
    far.erase(std::unique(far.begin(), far.end(),
                          [](const HoughCentre& a, const HoughCentre& b) { return a.cell == b.cell; }),
              far.end());
    std::vector<cv::Point> cells;
    for (const HoughCentre& c : far) cells.push_back(c.cell);
    return estimateUntilCircle(
        cells, [](cv::Point) { return true; }, book_, region, reach2_, estimatesLeft());
  }

  // `band` less its ends that lie in an area counted before, the rows of the
  // band and all.
  cv::Rect uncountedPart(cv::Rect band) const {
    for (bool trimmed = true; trimmed && !band.empty();) {
      trimmed = false;
      for (const cv::Rect& a : countedAreas_) {
        if (a.y > band.y || a.br().y < band.br().y) continue;
        if (a.x <= band.x && a.br().x > band.x) {
          band.width = std::max(0, band.br().x - a.br().x);
          band.x = a.br().x;
          trimmed = true;
        } else if (a.x < band.br().x && a.br().x >= band.br().x) {
          band.width = std::max(0, a.x - band.x);
          trimmed = true;
        }
        if (band.empty()) break;
      }
    }
    return band;
  }

  // The cells a target's votes are counted in.
  cv::Rect countedWindow(const Target& target) const { return windowAround(windowArea(target.densityCell)); }

  // Estimates the best centres of a counted window, `estimates` at most,
  // until one gives a circle; adds the centres it holds to `centresFound`.
  // False when the proof's estimates are spent.
  bool searchWindow(const Target& target, const cv::Mat& votes, int estimates, size_t& centresFound) {
    tried_.at<uchar>(target.densityCell) = 1;
    const cv::Rect area = windowArea(target.densityCell);
    std::vector<HoughCentre> centres = centresIn(votes, countedWindow(target), area, edges_);
    sortCentres(centres);
    centresFound += centres.size();
    noteCounted(area, centres);
    int tries = 0;
    for (const HoughCentre& c : centres) {
      if (tries++ == estimates) break;
      const std::optional<bool> circle = givesCircle(c.cell);
      if (!circle) return false;
      if (*circle) break;
    }
    return true;
  }

  const HoughEdges& edges_;
  EstimateBook book_;
  const double reach2_;
  const cv::Rect cells_;
  const VoteDensity density_;
  cv::Mat tried_;  // density cells whose window was counted
  double voteBudget_ = 0;
  double countedCells_ = 0;                  // cells whose candidate centres are known
  double centresSeen_ = 0;                   // and how many they hold
  cv::Rect searched_;                        // where every centre is known
  std::vector<cv::Point> searchedCells_;     // those centres, strongest first
  std::vector<cv::Rect> countedAreas_;       // areas whose candidate centres are known
  std::vector<HoughCentre> countedCentres_;  // those centres
};

}  // namespace

namespace {

// Narrows `region` by circles looked for where they cut it most: square by
// square (of `cells`), the one with the most cells of the region farther
// than the reach from wherever in it a circle lies first, its strongest
// `centres` not estimated yet; as long as some square would cut the region
// and `most` estimates allow. Squares tried once are not tried again.
void cutRegion(const std::vector<cv::Point>& centres, const cv::Rect& cells, EstimateBook& book,
               Region& region, double reach2, long long most) {
  const int side =
      std::max(kCuttingSquare,
               static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cells.area()) / kMaxScoredCells))));
  const int cols = (cells.br().x + side - 1) / side;
  const int rows = (cells.br().y + side - 1) / side;
  const auto squareOf = [&](cv::Point c) { return static_cast<size_t>(c.y / side) * cols + c.x / side; };
  // Each square's centres, strongest first, as a range of `members`: no
  // look-up of every centre's estimate, only of the squares tried.
  std::vector<size_t> firstMember(static_cast<size_t>(cols) * rows + 1, 0);
  for (const cv::Point c : centres) ++firstMember[squareOf(c) + 1];
  for (size_t q = 1; q < firstMember.size(); ++q) firstMember[q] += firstMember[q - 1];
  std::vector<cv::Point> members(centres.size());
  {
    std::vector<size_t> next(firstMember.begin(), firstMember.end() - 1);
    for (const cv::Point c : centres) members[next[squareOf(c)]++] = c;
  }
  std::vector<bool> tried(firstMember.size() - 1, false);
  const double sureReach = std::sqrt(reach2) + side * std::sqrt(0.5);
  std::vector<FarFrom> places;
  std::vector<size_t> placeSquares;
  while (most > 0 && region.area > 0) {
    places.clear();
    placeSquares.clear();
    for (size_t q = 0; q < tried.size(); ++q) {
      if (tried[q] || firstMember[q] == firstMember[q + 1]) continue;
      const cv::Point2d middle((static_cast<double>(q % cols) + 0.5) * side,
                               (static_cast<double>(q / cols) + 0.5) * side);
      places.push_back({middle, sureReach * sureReach});
      placeSquares.push_back(q);
    }
    countFarCells(region, reach2, places);
    std::vector<size_t> order;
    for (size_t i = 0; i < places.size(); ++i)
      if (places[i].sureFar > 0) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return std::make_pair(places[a].sureFar, places[a].far) >
             std::make_pair(places[b].sureFar, places[b].far);
    });
    // The best square with a centre not estimated yet.
    std::vector<cv::Point> tries;
    for (const size_t i : order) {
      const size_t q = placeSquares[i];
      tried[q] = true;
      for (size_t m = firstMember[q]; m < firstMember[q + 1]; ++m) {
        if (static_cast<long long>(tries.size()) == std::min<long long>(kCuttingTries, most)) break;
        if (!book.made(members[m])) tries.push_back(members[m]);
      }
      if (!tries.empty()) break;
    }
    if (tries.empty()) return;
    most -= static_cast<long long>(tries.size());
    for (const cv::Point p : book.estimate(tries)) region.narrow(p, reach2);
  }
}

}  // namespace

ListProof proveFromList(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                        const HoughSettings& settings, std::vector<KnownEstimate>& known,
                        Progress* progress) {
  const double reach2 = reachOf(settings) * reachOf(settings);
  const cv::Rect cells = centreCells(edges.size);
  // Estimates made before (by the window proof) are taken as they are.
  // One bit a cell: a set of the centres would cost more than the proof on
  // a small photograph.
  const size_t width = static_cast<size_t>(edges.size.width);
  std::vector<bool> isCentre(width * static_cast<size_t>(edges.size.height), false);
  for (const cv::Point c : centres) isCentre[c.y * width + c.x] = true;
  EstimateBook book(edges, known,
                    [&](cv::Point c) { return c.inside(cells) && isCentre[c.y * width + c.x]; });
  const long long budget =
      std::max<long long>(kMinListProofEstimates, static_cast<long long>(centres.size() * kListProofShare));
  const auto estimatesLeft = [&] { return budget - book.madeHere(); };
  Region region = regionNearAll(book.circles(), cells, reach2);
  const auto noSingleCircle = [&] { return ListProof{true, std::nullopt, book.madeHere()}; };
  const auto undecided = [&] { return ListProof{false, std::nullopt, book.madeHere()}; };

  // Estimates the strongest centres not made yet that `wanted` takes, a
  // batch at a time, until one gives a circle or `most` are made; narrows
  // the region by the circles found.
  const auto findCircle = [&](const auto& wanted, long long most) {
    return estimateUntilCircle(centres, wanted, book, region, reach2, most);
  };
  const auto any = [](cv::Point) { return true; };

  // Where circles are known already (from the windows), the strongest
  // centres still come first: the list's first circle is often among them,
  // and the better the best circle, the more the bounds rule out.
  if (book.hasBest()) findCircle(any, std::min<long long>(kFirstBatch, estimatesLeft()));
  bool narrowed = false;
  for (;;) {
    if (!book.hasBest()) {
      // No circle yet: the strongest centres until one gives a circle. With
      // none at all, every centre was estimated: the list is empty.
      if (findCircle(any, estimatesLeft())) continue;
      const bool allMade =
          std::all_of(centres.begin(), centres.end(), [&](cv::Point c) { return book.made(c); });
      return allMade ? noSingleCircle() : undecided();
    }
    const cv::Point best = book.bestCell();
    if (region.contains(best)) {
      // No circle lies far from the best one yet.
      const auto farFromBest = [&](cv::Point c) { return squaredDistance(c, best) >= reach2; };
      if (findCircle(farFromBest, estimatesLeft())) continue;
      // Every circle lies near the best one, so the list holds one circle
      // unless one not estimated yet ranks before it (and then lies far from
      // some circle, or in the region): the centres nearest it first, then
      // those that may rank before it, the highest bound first, until one
      // does.
      const long long nearOnes = std::min(kNearBestEstimates, estimatesLeft());
      if (estimateUntilBestMoves(nearestBest(centres, book, nearOnes), book, region, reach2, nearOnes))
        continue;
      long long left = estimatesLeft();
      std::vector<cv::Point> unsettled;
      for (const cv::Point c : centres)
        if (!book.settled(c)) unsettled.push_back(c);
      // What the bounds leave is unsettled still.
      std::vector<cv::Point> open;
      for (const OpenCell& c : markBehind(edges, unsettled, book, left)) open.push_back(c.cell);
      if (estimateUntilBestMoves(open, book, region, reach2, estimatesLeft())) continue;
      // None left (or no estimates left) before one ranks ahead: the best
      // circle may be the list's only one.
      switch (listHoldsBestAlone(centres, settings, book, estimatesLeft())) {
        case BestAlone::no:
          return noSingleCircle();
        case BestAlone::yes:
          return ListProof{false, book.bestCircle().circle, book.madeHere()};
        case BestAlone::unknown:
          return undecided();
      }
    }
    if (!narrowed) {
      // A circle far from the whole region empties it: the strongest centres
      // there first. Then circles where they would cut the region most, and
      // circles far from its strongest centres, narrow it before it is
      // settled, a few estimates each.
      narrowed = true;
      const cv::Rect bounds = region.bounds;
      const auto farFromRegion = [&](cv::Point c) {
        const double dx = std::max({bounds.x - c.x, 0, c.x - (bounds.br().x - 1)});
        const double dy = std::max({bounds.y - c.y, 0, c.y - (bounds.br().y - 1)});
        return dx * dx + dy * dy >= reach2;
      };
      if (findCircle(farFromRegion, std::min<long long>(kFarFromRegionTries, estimatesLeft()))) continue;
      cutRegion(centres, cells, book, region, reach2, std::min(kCuttingEstimates, estimatesLeft()));
      int targets = 0;
      for (size_t i = 0; i < centres.size() && targets < kNarrowingTargets; ++i) {
        const cv::Point c = centres[i];
        if (!region.contains(c) || book.made(c)) continue;
        ++targets;
        const auto farFromTarget = [&](cv::Point d) { return squaredDistance(c, d) >= reach2; };
        findCircle(farFromTarget, std::min<long long>(kNarrowingTries, estimatesLeft()));
      }
      continue;
    }
    switch (settle(edges, region, centres, book, estimatesLeft(), reach2, progress)) {
      case Settled::proven:
        return noSingleCircle();
      case Settled::outOfEstimates:
        return undecided();
      case Settled::bestInside:
        break;
    }
  }
}

bool provesNoSingleCircleFromWindows(const HoughEdges& edges, const HoughSettings& settings,
                                     std::vector<KnownEstimate>& known) {
  return WindowProof(edges, settings, known).run();
}

int supportBound(const HoughEdges& edges, const cv::Rect& cells) {
  EstimateScratch scratch;
  return supportBound(edges, cells, scratch);
}

bool windowsPayOff(const HoughEdges& edges) {
  return estimateTotalVotes(edges, kWalksSampledForWindows) >= kMinVotesForWindows;
}
