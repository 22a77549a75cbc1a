#include "hough_votes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "progress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace {

// A walk's step is about one pixel long: never more than this, in fixed
// point (1024 and a rounding).
constexpr double kLongestStep = 1100.0;
// Pixels added to a window's half extent in the test of which walks come
// near it.
constexpr double kLineSlack = 2.0;
// Below this many edge points a window is counted on one core.
constexpr size_t kPointsPerVoteChunk = 1 << 15;
// The density map walks a sample of this many edge points, one step in
// kDensityStride or more (about a step a cell of the windows' density map),
// so that it counts about kDensitySteps steps at most. Only ever a guide to
// where to count: more of them moved the windows chosen, not how well.
constexpr size_t kDensitySamplePoints = 1 << 12;
constexpr int kDensityStride = 32;
constexpr double kDensitySteps = 1 << 19;

int floorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int ceilDiv(int a, int b) { return -floorDiv(-a, b); }

// Narrows [lo, hi] to the steps r at which start + r * step lies in
// [low, high].
void narrowSteps(int start, int step, int low, int high, int& lo, int& hi) {
  if (step == 0) {
    if (start < low || start > high) hi = lo - 1;
    return;
  }
  if (step > 0) {
    lo = std::max(lo, ceilDiv(low - start, step));
    hi = std::min(hi, floorDiv(high - start, step));
  } else {
    lo = std::max(lo, ceilDiv(start - high, -step));
    hi = std::min(hi, floorDiv(start - low, -step));
  }
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Four steps of a walk at a time, from the window's first cell in fixed
// point: their cells side by side as 16-bit (x, y) pairs, and each pair
// times (1, row stride) gives its offset. Only for maps whose cell
// coordinates and row stride fit 15 bits.
class FourSteps {
 public:
  static bool fit(double rowStride, int rows) { return rowStride < kCellLimit && rows < kCellLimit; }

  FourSteps(int x, int y, int sx, int sy, int rowStride)
      : xs_(_mm_setr_epi32(x, x + sx, x + 2 * sx, x + 3 * sx)),
        ys_(_mm_setr_epi32(y, y + sy, y + 2 * sy, y + 3 * sy)),
        stepX_(_mm_set1_epi32(4 * sx)),
        stepY_(_mm_set1_epi32(4 * sy)),
        cellOffset_(_mm_set1_epi32(1 | (rowStride << 16))) {}

  // The four steps' offsets, then on to the next four.
  void next(int* offsets) {
    const __m128i cells = _mm_or_si128(_mm_srai_epi32(xs_, kFixedPointShift),
                                       _mm_slli_epi32(_mm_srai_epi32(ys_, kFixedPointShift), 16));
    _mm_store_si128(reinterpret_cast<__m128i*>(offsets), _mm_madd_epi16(cells, cellOffset_));
    xs_ = _mm_add_epi32(xs_, stepX_);
    ys_ = _mm_add_epi32(ys_, stepY_);
  }

 private:
  static constexpr int kCellLimit = 1 << 15;  // cells and strides below it fit a signed 16-bit lane
  __m128i xs_, ys_;
  const __m128i stepX_, stepY_, cellOffset_;
};

// Which of four walks' lines come near a window, in float from the points'
// float coordinates: a quick test ahead of the exact one, so that most
// walks far from a small window cost a few instructions. It lets through
// every line the exact test takes: the window's centre and the points are
// exact in float (half pixels), and the products' and the sums' rounding
// stays far within the margin.
class FourLinesNear {
 public:
  // `halfWidth` and `halfHeight`: the exact test's, in pixels.
  FourLinesNear(const cv::Rect& inside, double halfWidth, double halfHeight, cv::Size size)
      : centreX_(_mm_set1_ps(static_cast<float>(inside.x + inside.width * 0.5))),
        centreY_(_mm_set1_ps(static_cast<float>(inside.y + inside.height * 0.5))),
        halfWidth_(_mm_set1_ps(static_cast<float>(halfWidth))),
        halfHeight_(_mm_set1_ps(static_cast<float>(halfHeight))),
        margin_(_mm_set1_ps(
            static_cast<float>(kMarginSteps * kLongestStep +
                               kRelativeMargin * std::max(size.width, size.height) * kLongestStep))) {}

  // A bit each, the first walk's lowest.
  int near(const HoughEdges& edges, size_t k) const {
    const __m128i steps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges.steps.data() + k));
    const __m128 sx = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(steps, 16), 16));
    const __m128 sy = _mm_cvtepi32_ps(_mm_srai_epi32(steps, 16));
    const __m128 dx = _mm_sub_ps(centreX_, _mm_loadu_ps(edges.xs.data() + k));
    const __m128 dy = _mm_sub_ps(centreY_, _mm_loadu_ps(edges.ys.data() + k));
    const __m128 across = _mm_sub_ps(_mm_mul_ps(dx, sy), _mm_mul_ps(dy, sx));
    const __m128 noSign = _mm_set1_ps(-0.0f);
    const __m128 distance = _mm_andnot_ps(noSign, across);
    const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(halfWidth_, _mm_andnot_ps(noSign, sy)),
                                               _mm_mul_ps(halfHeight_, _mm_andnot_ps(noSign, sx))),
                                    margin_);
    return _mm_movemask_ps(_mm_cmple_ps(distance, reach));
  }

 private:
  static constexpr double kMarginSteps = 1.0;      // pixels times a step, beyond the exact reach
  static constexpr double kRelativeMargin = 1e-6;  // of the image side times a step: far above float rounding
  const __m128 centreX_, centreY_, halfWidth_, halfHeight_, margin_;
};
#elif defined(__aarch64__)
// Four steps of a walk at a time, from the window's first cell in fixed
// point, their offsets worked out side by side.
class FourSteps {
 public:
  static bool fit(double, int) { return true; }

  FourSteps(int x, int y, int sx, int sy, int rowStride)
      : xs_(vmlaq_n_s32(vdupq_n_s32(x), lanes(), sx)),
        ys_(vmlaq_n_s32(vdupq_n_s32(y), lanes(), sy)),
        stepX_(vdupq_n_s32(4 * sx)),
        stepY_(vdupq_n_s32(4 * sy)),
        rowStride_(rowStride) {}

  // The four steps' offsets, then on to the next four.
  void next(int* offsets) {
    vst1q_s32(offsets, vmlaq_n_s32(vshrq_n_s32(xs_, kFixedPointShift), vshrq_n_s32(ys_, kFixedPointShift),
                                   rowStride_));
    xs_ = vaddq_s32(xs_, stepX_);
    ys_ = vaddq_s32(ys_, stepY_);
  }

 private:
  static int32x4_t lanes() {
    const int32_t first[4] = {0, 1, 2, 3};
    return vld1q_s32(first);
  }
  int32x4_t xs_, ys_;
  const int32x4_t stepX_, stepY_;
  const int rowStride_;
};
#endif

// Offset: the type a cell's offset in `votes` is worked out in; an int
// where it fits, as it takes fewer instructions a step.
template <typename Count, typename Offset>
void addVotes(const HoughEdges& edges, const cv::Rect& window, size_t begin, size_t end, cv::Mat& votes) {
  // Cells outside the image never get a vote: walks stop at its border.
  const cv::Rect inside = window & cv::Rect(cv::Point(0, 0), edges.size);
  if (inside.empty()) return;
  const int lowX = inside.x << kFixedPointShift;
  const int highX = ((inside.x + inside.width) << kFixedPointShift) - 1;
  const int lowY = inside.y << kFixedPointShift;
  const int highY = ((inside.y + inside.height) << kFixedPointShift) - 1;
  // A walk's line meets the window only where its distance from the
  // window's centre, across the line, is at most the window's half extent
  // that way: half its width times the step's |sy| and half its height
  // times |sx| (in fixed point, times the step's length; a little more all
  // round, so that rounding never drops a walk). Thin windows lose most
  // walks here.
  const double centreX = (inside.x + inside.width * 0.5) * (1 << kFixedPointShift);
  const double centreY = (inside.y + inside.height * 0.5) * (1 << kFixedPointShift);
  const double halfWidth = inside.width * 0.5 + kLineSlack;
  const double halfHeight = inside.height * 0.5 + kLineSlack;

  const Offset rowStride = static_cast<Offset>(votes.step1());
  Count* const first = votes.ptr<Count>();
  const int windowX = window.x * (1 << kFixedPointShift);
  const int windowY = window.y * (1 << kFixedPointShift);
#if defined(__SSE2__) || defined(__aarch64__)
  const bool fourAtATime =
      std::is_same<Offset, int>::value && FourSteps::fit(static_cast<double>(votes.step1()), votes.rows);
#endif
  const auto walk = [&](size_t k) {
    const int x0 = edges.points[k].x << kFixedPointShift;
    const int y0 = edges.points[k].y << kFixedPointShift;
    const int sx = edges.steps[k].x;
    const int sy = edges.steps[k].y;
    const double across = (centreX - x0) * sy - (centreY - y0) * sx;
    if (std::abs(across) > (halfWidth * std::abs(sy) + halfHeight * std::abs(sx)) * (1 << kFixedPointShift))
      return;
    // Both ways along the gradient as one walk: the steps back are the
    // steps forward with r below 0, at exactly the same fixed-point
    // positions. The edge point itself gets a vote from each way.
    int lo = -edges.maxRadius;
    int hi = edges.maxRadius;
    narrowSteps(x0, sx, lowX, highX, lo, hi);
    narrowSteps(y0, sy, lowY, highY, lo, hi);
    if (lo > hi) return;
    if (lo <= 0 && hi >= 0) {
      ++first[static_cast<Offset>((y0 - windowY) >> kFixedPointShift) * rowStride +
              ((x0 - windowX) >> kFixedPointShift)];
    }
    // From the window's first cell, in whole cells, so that the shift
    // gives the cell within the map; counting the steps down keeps the
    // loop to a few instructions a step.
    int x = x0 + lo * sx - windowX;
    int y = y0 + lo * sy - windowY;
    int left = hi - lo + 1;
#if defined(__SSE2__) || defined(__aarch64__)
    if (fourAtATime) {
      FourSteps steps(x, y, sx, sy, static_cast<int>(rowStride));
      alignas(16) int offsets[4];
      const int whole = left & ~3;
      for (; left >= 4; left -= 4) {
        steps.next(offsets);
        ++first[offsets[0]];
        ++first[offsets[1]];
        ++first[offsets[2]];
        ++first[offsets[3]];
      }
      x += whole * sx;
      y += whole * sy;
    }
#endif
    for (; left > 0; --left, x += sx, y += sy) {
      ++first[static_cast<Offset>(y >> kFixedPointShift) * rowStride + (x >> kFixedPointShift)];
    }
  };
  size_t k = begin;
#if defined(__SSE2__)
  if (edges.xs.size() == edges.points.size()) {
    const FourLinesNear lines(inside, halfWidth, halfHeight, edges.size);
    for (; k + 4 <= end; k += 4) {
      for (int near = lines.near(edges, k); near != 0; near &= near - 1) walk(k + __builtin_ctz(near));
    }
  }
#endif
  for (; k < end; ++k) walk(k);
}

}  // namespace

void addWindowVotes(const HoughEdges& edges, const cv::Rect& window, size_t begin, size_t end,
                    cv::Mat& votes) {
  CV_Assert(votes.size() == window.size());
  const bool intOffsets = static_cast<double>(votes.step1()) * votes.rows < INT_MAX;
  if (votes.type() == CV_16UC1) {
    CV_Assert(end - begin <= kMostPointsFor16BitVotes);
    if (intOffsets) {
      addVotes<ushort, int>(edges, window, begin, end, votes);
    } else {
      addVotes<ushort, ptrdiff_t>(edges, window, begin, end, votes);
    }
  } else {
    CV_Assert(votes.type() == CV_32SC1);
    if (intOffsets) {
      addVotes<int, int>(edges, window, begin, end, votes);
    } else {
      addVotes<int, ptrdiff_t>(edges, window, begin, end, votes);
    }
  }
}

int voteShares(const HoughEdges& edges, size_t pointsPerShare) {
  const size_t count = edges.points.size();
  return static_cast<int>(
      std::min<size_t>(std::max(1, cv::getNumThreads()), (count + pointsPerShare - 1) / pointsPerShare));
}

cv::Mat sharedVotes(const HoughEdges& edges, const cv::Rect& window, size_t pointsPerShare,
                    Progress* progress) {
  const size_t count = edges.points.size();
  const int shares = voteShares(edges, pointsPerShare);
  // 16-bit counts when a share is small enough for them.
  const int countType = voteCountType((count + shares - 1) / shares);
  std::vector<cv::Mat> maps(shares);
  cv::parallel_for_(cv::Range(0, shares), [&](const cv::Range& range) {
    for (int s = range.start; s < range.end; ++s) {
      maps[s] = cv::Mat::zeros(window.size(), countType);
      addWindowVotes(edges, window, count * s / shares, count * (s + 1) / shares, maps[s]);
      if (progress) progress->advance();
    }
  });
  // The sum fits in 16 bits too when all the points together are few
  // enough for them.
  const int sumType = voteCountType(count);
  // Added up in the first map when it holds the sum's type: no more memory.
  cv::Mat votes = maps[0];
  if (sumType != countType) maps[0].convertTo(votes, sumType);
  for (int s = 1; s < shares; ++s) cv::add(votes, maps[s], votes, cv::noArray(), sumType);
  return votes;
}

cv::Mat windowVotes(const HoughEdges& edges, const cv::Rect& window) {
  cv::Mat votes = sharedVotes(edges, window, kPointsPerVoteChunk);
  if (votes.type() != CV_32SC1) votes.convertTo(votes, CV_32S);
  return votes;
}

std::vector<cv::Mat> windowsVotes(const HoughEdges& edges, const std::vector<cv::Rect>& windows) {
  std::vector<cv::Mat> votes(windows.size());
  // Each window's own sharing runs on its one core here.
  cv::parallel_for_(cv::Range(0, static_cast<int>(windows.size())), [&](const cv::Range& range) {
    for (int i = range.start; i < range.end; ++i) votes[i] = windowVotes(edges, windows[i]);
  });
  return votes;
}

VoteDensity estimateVoteDensity(const HoughEdges& edges, int cellSize) {
  CV_Assert(cellSize > 0 && (cellSize & (cellSize - 1)) == 0);
  int cellShift = 0;
  while ((1 << cellShift) < cellSize) ++cellShift;
  const int shift = kFixedPointShift + cellShift;
  const int cols = edges.size.width;
  const int rows = edges.size.height;
  // Whole counts of the steps counted, weighed once at the end.
  cv::Mat counts =
      cv::Mat::zeros((rows + cellSize - 1) / cellSize, (cols + cellSize - 1) / cellSize, CV_32SC1);
  const size_t count = edges.points.size();
  const size_t every = std::max<size_t>(1, count / kDensitySamplePoints);
  const double sampledSteps = 2.0 * static_cast<double>(count / every) * edges.maxRadius;
  const int stride = std::max(kDensityStride, static_cast<int>(std::ceil(sampledSteps / kDensitySteps)));
  const int highX = (cols << kFixedPointShift) - 1;
  const int highY = (rows << kFixedPointShift) - 1;
  int* const cells = counts.ptr<int>();
  const size_t cellStride = counts.step1();
  for (size_t k = 0; k < count; k += every) {
    const int x0 = edges.points[k].x << kFixedPointShift;
    const int y0 = edges.points[k].y << kFixedPointShift;
    int sx = edges.steps[k].x;
    int sy = edges.steps[k].y;
    for (int direction = 0; direction < 2; ++direction, sx = -sx, sy = -sy) {
      // The walk starts inside the image and leaves it once: its steps
      // inside, worked out at once rather than checked one by one.
      int lo = 0;
      int hi = edges.maxRadius;
      narrowSteps(x0, sx, 0, highX, lo, hi);
      narrowSteps(y0, sy, 0, highY, lo, hi);
      for (int r = 0; r <= hi; r += stride) {
        ++cells[((y0 + r * sy) >> shift) * cellStride + ((x0 + r * sx) >> shift)];
      }
    }
  }
  // Each counted step stands for this many votes.
  const double weight = static_cast<double>(every) * stride;
  VoteDensity density;
  density.cellSize = cellSize;
  density.totalVotes = cv::sum(counts)[0] * weight;
  counts.convertTo(density.cells, CV_32F, weight);
  return density;
}

double estimateTotalVotes(const HoughEdges& edges, size_t sampledWalks) {
  const size_t count = edges.points.size();
  const size_t every = std::max<size_t>(1, (count + sampledWalks - 1) / std::max<size_t>(1, sampledWalks));
  const int highX = (edges.size.width << kFixedPointShift) - 1;
  const int highY = (edges.size.height << kFixedPointShift) - 1;
  double votes = 0;
  for (size_t k = 0; k < count; k += every) {
    const int x0 = edges.points[k].x << kFixedPointShift;
    const int y0 = edges.points[k].y << kFixedPointShift;
    int lo = -edges.maxRadius;
    int hi = edges.maxRadius;
    narrowSteps(x0, edges.steps[k].x, 0, highX, lo, hi);
    narrowSteps(y0, edges.steps[k].y, 0, highY, lo, hi);
    if (lo <= hi) votes += hi - lo + 2;  // the point itself votes from each way
  }
  return votes * static_cast<double>(every);
}
