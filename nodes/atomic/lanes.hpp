#pragma once
// Four-lane float helpers for the point-wise cooks. One lane vector holds
// either the R, G, B, A channels of one colour pixel or four neighbouring
// grey pixels, so the same per-channel maths serves both layouts. Every
// operation is lane-wise IEEE arithmetic, identical to the scalar formula it
// replaces (no contraction, no reassociation).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace olv::lanes {

using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));

inline v4f load(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }

// Loads n (< 4) floats, the other lanes 0.
inline v4f load_partial(const float* p, std::size_t n) {
  v4f v = {0.0f, 0.0f, 0.0f, 0.0f};
  for (std::size_t i = 0; i < n; ++i) v[i] = p[i];
  return v;
}
inline void store_partial(float* p, v4f v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = v[i];
}

inline v4f splat(float x) { return v4f{x, x, x, x}; }

// Lane-wise choice: a where the mask lane is set (all ones), else b.
inline v4f select(v4i mask, v4f a, v4f b) { return mask ? a : b; }

inline v4f abs(v4f a) {
  v4i bits;
  std::memcpy(&bits, &a, sizeof bits);
  bits &= v4i{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  v4f r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

// NaN-aware max / min: the other operand when one is NaN.
inline v4f max_num(v4f a, v4f b) { return select((a < b) | (a != a), b, a); }
inline v4f min_num(v4f a, v4f b) { return select((b < a) | (a != a), b, a); }
// clamp to 0..1 with NaN giving 0.
inline v4f clamp01(v4f a) {
  const v4f zero = splat(0.0f), one = splat(1.0f);
  return select(a >= zero, select(a > one, one, a), zero);
}

inline v4f sqrt(v4f a) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(a);
#else
  v4f r;
  for (int i = 0; i < 4; ++i) r[i] = std::sqrt(a[i]);
  return r;
#endif
}

}  // namespace olv::lanes
