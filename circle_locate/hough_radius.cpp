#include "hough_radius.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "point_distances.h"
#include "progress.h"

namespace {

// How OpenCV 4.6 estimates radii; changing any of these changes the answers.
constexpr int kBinsPerPixel = 10;   // radius histogram resolution
constexpr float kPixelSize = 1.0f;  // dp 1: the vote map has the image's resolution

// Estimates per progress report: one report per estimate would cost more
// than the estimates on small photographs.
constexpr int kEstimatesPerReport = 16;

// Fewer points than one in this many of the bins they span mark the filled
// bins in a bitmap, which the scan follows.
constexpr size_t kSparsePoints = 8;

// The radius of the window whose top bin is `top`, for every bin, as
// OpenCV works it out from the window's top and the bin below its bottom;
// kept while the bins stay the same.
const std::vector<float>& windowRadii(int binCount, EstimateScratch& scratch) {
  std::vector<float>& radii = scratch.windowRadius;
  if (static_cast<int>(radii.size()) == binCount) return radii;
  radii.resize(binCount);
  for (int top = 0; top < binCount; ++top) {
    const int belowBottom = std::max(top - kBinsPerPixel, -1);
    radii[top] = static_cast<float>(top + belowBottom) / 2.f / kBinsPerPixel * kPixelSize;
  }
  return radii;
}

}  // namespace

bool ranksBefore(const EstimatedCircle& a, const EstimatedCircle& b) {
  if (a.support != b.support) return a.support > b.support;
  if (a.circle[2] != b.circle[2]) return a.circle[2] > b.circle[2];
  if (a.circle[0] != b.circle[0]) return a.circle[0] < b.circle[0];
  return a.circle[1] < b.circle[1];
}

cv::Point2f circleCentreOf(cv::Point cell) {
  return cv::Point2f((cell.x + 0.5f) * kPixelSize, (cell.y + 0.5f) * kPixelSize);
}

bool tooClose(const cv::Point2f& a, const cv::Point2f& b, const HoughSettings& settings) {
  const float minDist = static_cast<float>(settings.minDist);
  const float distX = a.x - b.x;
  const float distY = a.y - b.y;
  return distX * distX + distY * distY < minDist * minDist;
}

std::optional<EstimatedCircle> estimateCircle(const HoughEdges& edges, cv::Point centre,
                                              EstimateScratch& scratch) {
  const int maxRadius = edges.maxRadius;
  const float maxRadius2 = static_cast<float>(maxRadius) * maxRadius;
  const int binCount = cvRound(static_cast<float>(maxRadius) / kPixelSize * kBinsPerPixel);
  const cv::Point2f middle = circleCentreOf(centre);
  const float cx = middle.x;
  const float cy = middle.y;

  // Each edge point's bin first (binCount, one past the last, when out of
  // reach), four points at a time where the processor can: the same float
  // operations in the same order, square roots exact and rounding to the
  // nearest, ties to even, as cvRound. A bin only grows with the squared
  // distance, so the nearest and farthest points in reach give the lowest
  // and highest bins.
  const size_t count = edges.points.size();
  std::vector<int>& binOf = scratch.binOf;
  binOf.resize(count);
  const float* xs = edges.xs.data();
  const float* ys = edges.ys.data();
  float nearest2 = FLT_MAX;  // of all points
  float farthest2 = 0;       // of the points in reach
  size_t k = 0;
  // A squared distance only grows with each coordinate's distance, in float
  // too: when the image's farthest corner is in reach, so is every point,
  // and the passes need not check.
  const float farX = std::max(cx, static_cast<float>(edges.size.width - 1) - cx);
  const float farY = std::max(cy, static_cast<float>(edges.size.height - 1) - cy);
  const bool allInReach = farX * farX + farY * farY <= maxRadius2;
#if defined(__SSE2__)
  {
    const __m128 centreX = _mm_set1_ps(cx), centreY = _mm_set1_ps(cy), reach2 = _mm_set1_ps(maxRadius2);
    const __m128 perPixel = _mm_set1_ps(static_cast<float>(kBinsPerPixel));
    // Rounding is monotone, so clamping before it is clamping after it.
    const __m128 lastBin = _mm_set1_ps(static_cast<float>(binCount - 1));
    const __m128i outOfReach = _mm_set1_epi32(binCount);
    __m128 nearest = _mm_set1_ps(FLT_MAX), farthest = _mm_setzero_ps();
    if (allInReach) {
      for (; k + 4 <= count; k += 4) {
        const __m128 r2 = squaredDistances4(xs + k, ys + k, centreX, centreY);
        // Dividing by the pixel size (1) changes nothing.
        const __m128i bin = _mm_cvtps_epi32(_mm_min_ps(_mm_mul_ps(_mm_sqrt_ps(r2), perPixel), lastBin));
        nearest = _mm_min_ps(nearest, r2);
        farthest = _mm_max_ps(farthest, r2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(binOf.data() + k), bin);
      }
    }
    for (; k + 4 <= count; k += 4) {
      const __m128 r2 = squaredDistances4(xs + k, ys + k, centreX, centreY);
      __m128i bin = _mm_cvtps_epi32(_mm_min_ps(_mm_mul_ps(_mm_sqrt_ps(r2), perPixel), lastBin));
      const __m128 away = _mm_cmpgt_ps(r2, reach2);
      nearest = _mm_min_ps(nearest, r2);
      farthest = _mm_max_ps(farthest, _mm_andnot_ps(away, r2));
      const __m128i awayBits = _mm_castps_si128(away);
      bin = _mm_or_si128(_mm_and_si128(awayBits, outOfReach), _mm_andnot_si128(awayBits, bin));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(binOf.data() + k), bin);
    }
    nearest2 = lowestOf4(nearest);
    farthest2 = highestOf4(farthest);
  }
#elif defined(__aarch64__)
  {
    const float32x4_t centreX = vdupq_n_f32(cx), centreY = vdupq_n_f32(cy), reach2 = vdupq_n_f32(maxRadius2);
    const float32x4_t perPixel = vdupq_n_f32(static_cast<float>(kBinsPerPixel));
    // Rounding is monotone, so clamping before it is clamping after it.
    const float32x4_t lastBin = vdupq_n_f32(static_cast<float>(binCount - 1));
    const int32x4_t outOfReach = vdupq_n_s32(binCount);
    float32x4_t nearest = vdupq_n_f32(FLT_MAX), farthest = vdupq_n_f32(0);
    if (allInReach) {
      for (; k + 4 <= count; k += 4) {
        const float32x4_t r2 = squaredDistances4(xs + k, ys + k, centreX, centreY);
        // Dividing by the pixel size (1) changes nothing.
        const int32x4_t bin = vcvtnq_s32_f32(vminq_f32(vmulq_f32(vsqrtq_f32(r2), perPixel), lastBin));
        nearest = vminq_f32(nearest, r2);
        farthest = vmaxq_f32(farthest, r2);
        vst1q_s32(binOf.data() + k, bin);
      }
    }
    for (; k + 4 <= count; k += 4) {
      const float32x4_t r2 = squaredDistances4(xs + k, ys + k, centreX, centreY);
      const int32x4_t bin = vcvtnq_s32_f32(vminq_f32(vmulq_f32(vsqrtq_f32(r2), perPixel), lastBin));
      const uint32x4_t away = vcgtq_f32(r2, reach2);
      nearest = vminq_f32(nearest, r2);
      farthest = vmaxq_f32(farthest, vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(r2), away)));
      vst1q_s32(binOf.data() + k, vbslq_s32(away, outOfReach, bin));
    }
    nearest2 = vminvq_f32(nearest);
    farthest2 = vmaxvq_f32(farthest);
  }
#endif
  static_assert(kPixelSize == 1.0f, "the vector paths leave out the division by the pixel size");
  const auto binOfDistance2 = [&](float r2) {
    return std::min(binCount - 1, cvRound(std::sqrt(r2) / kPixelSize * kBinsPerPixel));
  };
  for (; k < count; ++k) {
    const float dx = cx - xs[k];
    const float dy = cy - ys[k];
    const float r2 = dx * dx + dy * dy;
    nearest2 = std::min(nearest2, r2);
    if (!allInReach && r2 > maxRadius2) {
      binOf[k] = binCount;
    } else {
      farthest2 = std::max(farthest2, r2);
      binOf[k] = binOfDistance2(r2);
    }
  }
  if (nearest2 > maxRadius2) return std::nullopt;  // no edge point in reach (or none at all)
  const int lowest = binOfDistance2(nearest2);
  const int highest = binOfDistance2(farthest2);

  // The histogram is all zero from one estimate to the next, and only the
  // bins from the nearest to the farthest edge point in reach are scanned.
  // Where the points are few beside those bins (a clean photograph), a bit
  // a bin marks the filled ones, and the scan skips the empty ones a word
  // at a time. The bin past the last takes the points out of reach, unread.
  std::vector<int>& bins = scratch.bins;
  bins.resize(binCount + 1);
  const bool sparse = count * kSparsePoints < static_cast<size_t>(highest - lowest);
  std::vector<uint64_t>& filled = scratch.filledBins;
  if (sparse) {
    filled.resize(static_cast<size_t>(binCount) / 64 + 1);
    for (size_t k = 0; k < count; ++k) {
      ++bins[binOf[k]];
      filled[binOf[k] / 64] |= uint64_t{1} << (binOf[k] % 64);
    }
  } else {
    for (size_t k = 0; k < count; ++k) ++bins[binOf[k]];
  }
  // The highest filled bin at or below `j`, or one below `lowest` when
  // there is none.
  const auto filledAtOrBelow = [&](int j) {
    if (!sparse) {
      while (j >= lowest && !bins[j]) --j;
      return j;
    }
    int word = j / 64;
    uint64_t bits = filled[word] & (~uint64_t{0} >> (63 - j % 64));
    while (bits == 0) {
      if (--word < lowest / 64) return lowest - 1;
      bits = filled[word];
    }
    return word * 64 + 63 - __builtin_clzll(bits);
  };

  // Slide a one-pixel window down from the largest distance; a window
  // starts at each filled bin that the previous window did not reach (and
  // the bin just below a window is skipped, as OpenCV skips it). A smaller
  // radius must have proportionally more support to win. Windows read
  // down to kBinsPerPixel - 1 bins below the lowest filled one.
  int bestSupport = 0;
  float bestRadius = 0;
  const std::vector<float>& radiusOf = windowRadii(binCount, scratch);
  for (int top = filledAtOrBelow(highest); top > 0 && top >= lowest;) {
    int support = 0;
    if (top >= kBinsPerPixel - 1) {
      // A whole window: a fixed count of bins, which the compiler unrolls.
      const int* window = bins.data() + top - (kBinsPerPixel - 1);
      for (int b = 0; b < kBinsPerPixel; ++b) support += window[b];
    } else {
      for (int b = 0; b <= top; ++b) support += bins[b];
    }
    const float radius = radiusOf[top];
    if (support * bestRadius >= bestSupport * radius ||
        (bestRadius < FLT_EPSILON && support >= bestSupport)) {
      bestRadius = radius;
      bestSupport = support;
    }
    const int next = top - kBinsPerPixel - 1;
    top = next >= lowest ? filledAtOrBelow(next) : next;
  }
  // Cleared again for the next estimate: bin by bin where the points are
  // few, else the bins they span.
  if (sparse) {
    for (size_t k = 0; k < count; ++k) {
      bins[binOf[k]] = 0;
      filled[binOf[k] / 64] = 0;
    }
  } else {
    std::fill(bins.begin() + lowest, bins.begin() + highest + 1, 0);
    bins[binCount] = 0;
  }
  if (bestSupport <= edges.supportThreshold) return std::nullopt;
  return EstimatedCircle{cv::Vec3f(cx, cy, bestRadius), bestSupport};
}

std::vector<const KnownEstimate*> findKnown(const std::vector<cv::Point>& centres,
                                            const std::vector<KnownEstimate>& known) {
  std::vector<const KnownEstimate*> made(centres.size(), nullptr);
  if (known.empty()) return made;
  const auto cell = [](cv::Point p) {
    return (static_cast<long long>(p.y) << 32) | static_cast<unsigned>(p.x);
  };
  std::unordered_map<long long, const KnownEstimate*> byCell;
  for (const KnownEstimate& k : known) byCell[cell(k.centre)] = &k;
  for (size_t i = 0; i < centres.size(); ++i) {
    const auto found = byCell.find(cell(centres[i]));
    if (found != byCell.end()) made[i] = found->second;
  }
  return made;
}

std::vector<cv::Vec3f> allHoughCircles(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                                       const HoughSettings& settings, const std::vector<KnownEstimate>& known,
                                       Progress* progress) {
  const size_t count = centres.size();
  // support 0 marks a centre without a circle. Only the centres not
  // estimated yet are shared out: the known ones are mostly the strongest,
  // at the front, and would leave one core idle.
  std::vector<EstimatedCircle> estimates(count);
  std::vector<int> todo;
  const std::vector<const KnownEstimate*> made = findKnown(centres, known);
  for (size_t i = 0; i < count; ++i) {
    if (!made[i]) {
      todo.push_back(static_cast<int>(i));
    } else if (made[i]->circle) {
      estimates[i] = *made[i]->circle;
    }
  }
  // An estimate takes a few nanoseconds an edge point.
  if (progress) progress->startStep("estimating radii", count, 2.0 * count * edges.points.size());
  if (progress) progress->advance(count - todo.size());
  cv::parallel_for_(cv::Range(0, static_cast<int>(todo.size())), [&](const cv::Range& range) {
    EstimateScratch scratch;
    int unreported = 0;
    for (int t = range.start; t < range.end; ++t) {
      const int i = todo[t];
      if (const auto circle = estimateCircle(edges, centres[i], scratch)) estimates[i] = *circle;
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
  std::vector<cv::Vec3f> kept;
  for (const EstimatedCircle& e : ranked) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const cv::Vec3f& k) {
      return tooClose({e.circle[0], e.circle[1]}, {k[0], k[1]}, settings);
    });
    if (!overlaps) kept.push_back(e.circle);
  }
  return kept;
}
