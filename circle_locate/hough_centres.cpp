#include "hough_centres.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "hough_votes.h"
#include "progress.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A band holds about this many cells: small enough to stay in the
// processor's cache while the walks that cross it vote.
constexpr int kBandCells = 1 << 18;
constexpr int kMinBandRows = 4;
constexpr int kBandsPerThread = 4;
// Up to this many cells a map is held whole, one per core, each counting a
// share of the edge points: no walk is cut up band by band, and the maps
// cost at most 4 bytes a cell a core, on photographs this small.
constexpr int kWholeMapCells = 1 << 19;
// Below this many edge points one core counts them all.
constexpr size_t kPointsPerShare = 2048;

}  // namespace

cv::Rect windowAround(const cv::Rect& area) {
  return cv::Rect(area.x - 1, area.y - 1, area.width + 2, area.height + 2);
}

cv::Rect centreCells(cv::Size size) {
  // Row and column 0 are never looked at; the last row and column hold no
  // vote, as the walks end inside the image.
  return cv::Rect(1, 1, std::max(0, size.width - 1), std::max(0, size.height - 1));
}

namespace {

#if defined(__SSE2__)
// A vector of counts, compared as the centres are found: eight 16-bit ones
// (the top bit flipped, so that the signed comparisons are unsigned ones),
// or four 32-bit ones.
template <typename Count>
struct CountVector;

template <>
struct CountVector<ushort> {
  static constexpr int kCells = 8;
  static constexpr int kMaskBitsPerCell = 2;
  static bool holds(int threshold) { return threshold < USHRT_MAX; }
  static __m128i flip() { return _mm_set1_epi16(static_cast<short>(0x8000)); }
  static __m128i splat(int value) { return _mm_xor_si128(_mm_set1_epi16(static_cast<short>(value)), flip()); }
  static __m128i load(const ushort* p) {
    return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), flip());
  }
  static __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi16(a, b); }
  static int mask(__m128i v) { return _mm_movemask_epi8(v); }
};

template <>
struct CountVector<int> {
  static constexpr int kCells = 4;
  static constexpr int kMaskBitsPerCell = 1;
  static bool holds(int) { return true; }
  static __m128i splat(int value) { return _mm_set1_epi32(value); }
  static __m128i load(const int* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i greater(__m128i a, __m128i b) { return _mm_cmpgt_epi32(a, b); }
  static int mask(__m128i v) { return _mm_movemask_ps(_mm_castsi128_ps(v)); }
};

// The centres of a row from `x` on, a vector of cells at a time, as long as
// whole vectors fit before `end`; returns where it stopped. Most cells are
// no centre.
template <typename Count>
int centresOfRow(const Count* above, const Count* row, const Count* below, int x, int end, int threshold,
                 int y, std::vector<HoughCentre>& found) {
  using V = CountVector<Count>;
  if (!V::holds(threshold)) return end;  // no count is above it
  const __m128i least = V::splat(threshold);
  for (; x + V::kCells <= end; x += V::kCells) {
    const __m128i v = V::load(row + x);
    // Above the threshold, the left and upper neighbours; not below the
    // right and lower ones.
    const __m128i higher =
        _mm_and_si128(_mm_and_si128(V::greater(v, least), V::greater(v, V::load(row + x - 1))),
                      V::greater(v, V::load(above + x)));
    const __m128i lower =
        _mm_or_si128(V::greater(V::load(row + x + 1), v), V::greater(V::load(below + x), v));
    constexpr int kCellBits = (1 << V::kMaskBitsPerCell) - 1;
    for (int centres = V::mask(_mm_andnot_si128(lower, higher)); centres;) {
      const int cell = __builtin_ctz(static_cast<unsigned>(centres)) / V::kMaskBitsPerCell;
      found.push_back({cv::Point(x + cell, y), row[x + cell]});
      centres &= ~(kCellBits << (V::kMaskBitsPerCell * cell));
    }
  }
  return x;
}
#endif

template <typename Count>
std::vector<HoughCentre> centresOfCells(const cv::Mat& votes, const cv::Rect& window, const cv::Rect& cells,
                                        int threshold) {
  std::vector<HoughCentre> found;
  for (int y = cells.y; y < cells.y + cells.height; ++y) {
    const Count* above = votes.ptr<Count>(y - 1 - window.y) - window.x;
    const Count* row = votes.ptr<Count>(y - window.y) - window.x;
    const Count* below = votes.ptr<Count>(y + 1 - window.y) - window.x;
    int x = cells.x;
    const int end = cells.x + cells.width;
#if defined(__SSE2__)
    if (threshold >= 0) x = centresOfRow(above, row, below, x, end, threshold, y, found);
#endif
    for (; x < end; ++x) {
      const int v = row[x];
      if (v > threshold && v > row[x - 1] && v >= row[x + 1] && v > above[x] && v >= below[x])
        found.push_back({cv::Point(x, y), v});
    }
  }
  return found;
}

}  // namespace

std::vector<HoughCentre> centresIn(const cv::Mat& votes, const cv::Rect& window, const cv::Rect& area,
                                   const HoughEdges& edges) {
  const cv::Rect cells = area & centreCells(edges.size);
  if (cells.empty()) return {};
  CV_Assert((cells & window) == cells && cells.x > window.x && cells.y > window.y &&
            cells.br().x < window.br().x && cells.br().y < window.br().y);
  CV_Assert(votes.size() == window.size() && (votes.type() == CV_32SC1 || votes.type() == CV_16UC1));
  if (votes.type() == CV_16UC1) return centresOfCells<ushort>(votes, window, cells, edges.supportThreshold);
  return centresOfCells<int>(votes, window, cells, edges.supportThreshold);
}

void sortCentres(std::vector<HoughCentre>& centres) {
  // In raster order already, so a stable sort on the votes alone keeps
  // equal votes in raster order: a counting sort, when the votes are not
  // far more spread than the centres are many.
  int most = 0;
  for (const HoughCentre& c : centres) most = std::max(most, c.votes);
  if (static_cast<size_t>(most) > 4 * centres.size() + 1024) {
    std::stable_sort(centres.begin(), centres.end(),
                     [](const HoughCentre& a, const HoughCentre& b) { return a.votes > b.votes; });
    return;
  }
  // first[v]: where the centres with v votes start, the most votes first.
  std::vector<size_t> first(static_cast<size_t>(most) + 2, 0);
  for (const HoughCentre& c : centres) ++first[static_cast<size_t>(most - c.votes) + 1];
  for (size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
  std::vector<HoughCentre> sorted(centres.size());
  for (const HoughCentre& c : centres) sorted[first[static_cast<size_t>(most - c.votes)]++] = c;
  centres.swap(sorted);
}

namespace {

// The bands' centres, in raster order, as one list in the whole list's order.
std::vector<cv::Point> rankedCells(const std::vector<std::vector<HoughCentre>>& bands) {
  std::vector<HoughCentre> all;
  for (const std::vector<HoughCentre>& band : bands) all.insert(all.end(), band.begin(), band.end());
  sortCentres(all);
  std::vector<cv::Point> centres;
  centres.reserve(all.size());
  for (const HoughCentre& c : all) centres.push_back(c.cell);
  return centres;
}

// Rows a band of `cells`, at most `mostRows`: enough bands for every core to
// take several, even on a small photograph.
int bandRowsOf(const cv::Rect& cells, int mostRows) {
  const int bands = kBandsPerThread * cv::getNumThreads();
  return std::max(kMinBandRows, std::min((cells.height + bands - 1) / bands, mostRows));
}

// Band `b` of `cells`, `rows` rows each (the last one may have fewer).
cv::Rect bandOf(const cv::Rect& cells, int rows, int b) {
  const int top = cells.y + b * rows;
  return cv::Rect(cells.x, top, cells.width, std::min(rows, cells.br().y - top));
}

// The whole map counted at once, and its bands searched on all cores.
std::vector<std::vector<HoughCentre>> centresOfWholeMap(const HoughEdges& edges, const cv::Rect& cells,
                                                        Progress* progress) {
  const cv::Rect window(0, 0, edges.size.width + 1, edges.size.height + 1);  // the cells and their neighbours
  if (progress)
    progress->startStep("counting votes", static_cast<size_t>(voteShares(edges, kPointsPerShare)),
                        2.0 * edges.points.size() * edges.maxRadius);
  const cv::Mat votes = sharedVotes(edges, window, kPointsPerShare, progress);
  if (progress) progress->finishStep();

  const int bandRows = bandRowsOf(cells, std::numeric_limits<int>::max());
  std::vector<std::vector<HoughCentre>> found((cells.height + bandRows - 1) / bandRows);
  cv::parallel_for_(cv::Range(0, static_cast<int>(found.size())), [&](const cv::Range& range) {
    for (int b = range.start; b < range.end; ++b)
      found[b] = centresIn(votes, window, bandOf(cells, bandRows, b), edges);
  });
  return found;
}

}  // namespace

std::vector<cv::Point> allCentres(const HoughEdges& edges, Progress* progress) {
  const cv::Rect cells = centreCells(edges.size);
  if (cells.empty() || edges.points.empty()) return {};
  if (static_cast<double>(edges.size.width + 1) * (edges.size.height + 1) <= kWholeMapCells) {
    return rankedCells(centresOfWholeMap(edges, cells, progress));
  }
  const int bandRows = bandRowsOf(cells, kBandCells / (cells.width + 2));
  const int bands = (cells.height + bandRows - 1) / bandRows;
  // Fewer bands than cores (a map of a few rows, very wide): the cores
  // share each band's edge points instead.
  const bool sharePoints = bands < cv::getNumThreads();
  const int shares = sharePoints ? voteShares(edges, kPointsPerShare) : 1;
  // Every edge point walks both ways, at most across the image.
  if (progress)
    progress->startStep("counting votes", static_cast<size_t>(bands) * shares,
                        2.0 * edges.points.size() * edges.maxRadius);

  std::vector<std::vector<HoughCentre>> found(bands);
  if (sharePoints) {
    for (int b = 0; b < bands; ++b) {
      const cv::Rect band = bandOf(cells, bandRows, b);
      const cv::Rect window = windowAround(band);
      found[b] = centresIn(sharedVotes(edges, window, kPointsPerShare, progress), window, band, edges);
    }
  } else {
    const int countType = voteCountType(edges.points.size());
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
      cv::Mat votes;
      for (int b = range.start; b < range.end; ++b) {
        const cv::Rect band = bandOf(cells, bandRows, b);
        const cv::Rect window = windowAround(band);
        votes.create(window.size(), countType);
        votes.setTo(cv::Scalar::all(0));
        addWindowVotes(edges, window, 0, edges.points.size(), votes);
        found[b] = centresIn(votes, window, band, edges);
        if (progress) progress->advance();
      }
    });
  }
  if (progress) progress->finishStep();
  return rankedCells(found);
}
