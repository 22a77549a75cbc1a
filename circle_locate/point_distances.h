// Squared distances of four edge points at a time from one place, in float,
// where the processor has vector instructions for them: each is
// (cx - x) * (cx - x) + (cy - y) * (cy - y), rounded as the scalar
// expression is (in sources built without fused multiply-adds, as the
// circle search's are), so the vector and the scalar paths agree.
#pragma once

#include <algorithm>
#include <opencv2/core.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>

inline __m128 squaredDistances4(const cv::Point* points, __m128 centreX, __m128 centreY) {
  const __m128 first = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(points)));
  const __m128 second = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(points + 2)));
  const __m128 dx = _mm_sub_ps(centreX, _mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128 dy = _mm_sub_ps(centreY, _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
}

// The least and the greatest of four floats, as vminvq_f32 and vmaxvq_f32
// give them on arm64.
inline float lowestOf4(__m128 v) {
  float lanes[4];
  _mm_storeu_ps(lanes, v);
  return std::min(std::min(lanes[0], lanes[1]), std::min(lanes[2], lanes[3]));
}

inline float highestOf4(__m128 v) {
  float lanes[4];
  _mm_storeu_ps(lanes, v);
  return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

#elif defined(__aarch64__)
#include <arm_neon.h>

inline float32x4_t squaredDistances4(const cv::Point* points, float32x4_t centreX, float32x4_t centreY) {
  const int32x4x2_t xy = vld2q_s32(reinterpret_cast<const int32_t*>(points));
  const float32x4_t dx = vsubq_f32(centreX, vcvtq_f32_s32(xy.val[0]));
  const float32x4_t dy = vsubq_f32(centreY, vcvtq_f32_s32(xy.val[1]));
  return vaddq_f32(vmulq_f32(dx, dx), vmulq_f32(dy, dy));
}

#endif
