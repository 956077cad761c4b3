#pragma once
// Float lane vectors for the point-wise cooks. A vector of four lanes holds
// the R, G, B, A channels of one colour pixel or four neighbouring grey
// pixels; a vector of eight lanes holds two colour pixels or eight grey
// pixels. The kernels are written once over the vector type V, and every
// operation is lane-wise IEEE arithmetic identical to the scalar formula it
// replaces (no contraction, no reassociation), so both widths give the same
// pixels bit for bit.
//
// The eight-lane kernels are compiled into functions marked
// target("avx2") and chosen at run time (`wide_lanes`); the helpers are
// forced inline so that they take on the target of the kernel using them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#define OLV_LANES_INLINE [[gnu::always_inline]] inline

namespace olv::lanes {

using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));
using v8f = float __attribute__((vector_size(32)));
using v8i = std::int32_t __attribute__((vector_size(32)));

template <class V>
struct mask_of;
template <>
struct mask_of<v4f> {
  using type = v4i;
};
template <>
struct mask_of<v8f> {
  using type = v8i;
};
// The comparison result type of V: all ones in the lanes where it holds.
template <class V>
using mask_t = typename mask_of<V>::type;

template <class V>
inline constexpr std::size_t width = sizeof(V) / sizeof(float);

// Whether the eight-lane kernels run: the processor has AVX2 and they have
// not been switched off (tests switch them off to hold the four-lane kernels
// to the same results).
bool wide_lanes() noexcept;
void set_wide_lanes_enabled(bool enabled) noexcept;

template <class V>
OLV_LANES_INLINE V load(const float* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
OLV_LANES_INLINE void store(float* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// Loads n (< width) floats, the other lanes 0.
template <class V>
OLV_LANES_INLINE V load_partial(const float* p, std::size_t n) {
  V v = {};
  for (std::size_t i = 0; i < n; ++i) v[i] = p[i];
  return v;
}
template <class V>
OLV_LANES_INLINE void store_partial(float* p, V v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = v[i];
}

template <class V>
OLV_LANES_INLINE V splat(float x) {
  V v;
  for (std::size_t i = 0; i < width<V>; ++i) v[i] = x;
  return v;
}

// Lane-wise choice: a where the mask lane is set (all ones), else b.
template <class V>
OLV_LANES_INLINE V select(mask_t<V> mask, V a, V b) {
  return mask ? a : b;
}

template <class V>
OLV_LANES_INLINE V abs(V a) {
  mask_t<V> bits;
  std::memcpy(&bits, &a, sizeof bits);
  bits &= 0x7fffffff;
  V r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

// NaN-aware max / min: the other operand when one is NaN.
template <class V>
OLV_LANES_INLINE V max_num(V a, V b) {
  return select<V>((a < b) | (a != a), b, a);
}
template <class V>
OLV_LANES_INLINE V min_num(V a, V b) {
  return select<V>((b < a) | (a != a), b, a);
}
// clamp to 0..1 with NaN giving 0.
template <class V>
OLV_LANES_INLINE V clamp01(V a) {
  const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
  return select<V>(a >= zero, select<V>(a > one, one, a), zero);
}

OLV_LANES_INLINE v4f sqrt4(v4f a) {
#if defined(__SSE__)
  return __builtin_ia32_sqrtps(a);
#else
  v4f r;
  for (int i = 0; i < 4; ++i) r[i] = std::sqrt(a[i]);
  return r;
#endif
}
#if defined(__x86_64__)
// Not forced inline: a helper of AVX target cannot be inlined into the
// generic kernel templates themselves, only into the AVX2 kernels that those
// templates are inlined into.
[[gnu::target("avx")]] inline v8f sqrt8(v8f a) { return __builtin_ia32_sqrtps256(a); }
#endif

template <class V>
OLV_LANES_INLINE V sqrt(V a) {
  if constexpr (width<V> == 4) {
    return sqrt4(a);
  } else {
#if defined(__x86_64__)
    return sqrt8(a);
#else
    V r;
    for (std::size_t i = 0; i < width<V>; ++i) r[i] = std::sqrt(a[i]);
    return r;
#endif
  }
}

// Lanes 3, 7, ...: the alpha lanes of colour pixels.
template <class V>
OLV_LANES_INLINE mask_t<V> alpha_lanes() {
  mask_t<V> m;
  for (std::size_t i = 0; i < width<V>; ++i) m[i] = i % 4 == 3 ? -1 : 0;
  return m;
}

// Each pixel's alpha spread over its four lanes.
template <class V>
OLV_LANES_INLINE V spread_alpha(V v) {
  if constexpr (width<V> == 4) return __builtin_shuffle(v, v4i{3, 3, 3, 3});
  else return __builtin_shuffle(v, v8i{3, 3, 3, 3, 7, 7, 7, 7});
}

// width / 4 consecutive values, each repeated over the four lanes of its pixel.
template <class V>
OLV_LANES_INLINE V spread_pixels(const float* p) {
  if constexpr (width<V> == 4) {
    return splat<V>(p[0]);
  } else {
    // Two broadcasts and a blend (building the vector element by element
    // would go through memory).
    return select<V>(mask_t<V>{0, 0, 0, 0, -1, -1, -1, -1}, splat<V>(p[1]), splat<V>(p[0]));
  }
}

}  // namespace olv::lanes
