// Squared distances of four edge points at a time (from their float
// coordinates) from one place, where the processor has vector instructions
// for them: each is (cx - x) * (cx - x) + (cy - y) * (cy - y), rounded as
// the scalar expression is (in sources built without fused multiply-adds,
// as the circle search's are), so the vector and the scalar paths agree.
#pragma once

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>

inline __m128 squaredDistances4(const float* xs, const float* ys, __m128 centreX, __m128 centreY) {
  const __m128 dx = _mm_sub_ps(centreX, _mm_loadu_ps(xs));
  const __m128 dy = _mm_sub_ps(centreY, _mm_loadu_ps(ys));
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

inline float32x4_t squaredDistances4(const float* xs, const float* ys, float32x4_t centreX,
                                     float32x4_t centreY) {
  const float32x4_t dx = vsubq_f32(centreX, vld1q_f32(xs));
  const float32x4_t dy = vsubq_f32(centreY, vld1q_f32(ys));
  return vaddq_f32(vmulq_f32(dx, dx), vmulq_f32(dy, dy));
}

#endif
