#pragma once
// Float lane vectors for the point-wise cooks. A vector of four lanes holds
// the R, G, B, A channels of one colour pixel or four neighbouring grey
// pixels; a vector of eight lanes holds two colour pixels or eight grey
// pixels; a vector of sixteen lanes (AVX-512) four colour pixels or sixteen
// grey ones. The kernels are written once over the vector type V, and every
// operation is lane-wise IEEE arithmetic identical to the scalar formula it
// replaces (no contraction, no reassociation), so every width gives the
// same pixels bit for bit.
//
// The eight-lane kernels are compiled into functions marked
// target("avx2") (with "fma" where they take powers), the sixteen-lane ones
// into functions of OLV_LANES_WIDEST_TARGET, and chosen at run time (`wide_lanes`,
// `widest_lanes`); the helpers are forced inline so that they take on the
// target of the kernel using them.
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#define OLV_LANES_INLINE [[gnu::always_inline]] inline

namespace olv::lanes {

using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));
using v8f = float __attribute__((vector_size(32)));
using v8i = std::int32_t __attribute__((vector_size(32)));
using v8u = std::uint32_t __attribute__((vector_size(32)));
using v16f = float __attribute__((vector_size(64)));
using v16i = std::int32_t __attribute__((vector_size(64)));

// The target of the sixteen-lane kernels.
#define OLV_LANES_WIDEST_TARGET "avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"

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
template <>
struct mask_of<v16f> {
  using type = v16i;
};
// The comparison result type of V: all ones in the lanes where it holds.
template <class V>
using mask_t = typename mask_of<V>::type;

template <class V>
inline constexpr std::size_t width = sizeof(V) / sizeof(float);

// Whether the eight-lane kernels run: the processor has AVX2 and FMA and
// the widest lanes allowed are at least eight; whether the sixteen-lane ones
// run (where a cook has them; the eight-lane ones otherwise): the processor
// has AVX-512 (F, DQ, VL and BW) and sixteen lanes are allowed. Tests and
// benchmarks lower the limit (16, 8 or 4) to hold the narrower kernels to the
// same results.
bool wide_lanes() noexcept;
bool widest_lanes() noexcept;
extern std::atomic<std::size_t> width_limit;

// Asks for the cache line `bytes` past p. That may lie past the end of p's
// array (a prefetch never faults), so the address is formed as an integer.
OLV_LANES_INLINE void prefetch_past(const float* p, std::size_t bytes) {
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + bytes));
}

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

#if defined(__x86_64__)
// Not forced inline, as sqrt8 above.
[[gnu::target("avx")]] inline void max8(v8f& a, const v8f& b) { a = _mm256_max_ps(a, b); }
[[gnu::target("avx")]] inline void min8(v8f& a, const v8f& b) { a = _mm256_min_ps(a, b); }
// (The sixteen-lane helpers here and below take the masked forms of the
// AVX-512 intrinsics, over all lanes: the plain forms start from an
// undefined vector, which GCC 12 takes for uninitialised.)
[[gnu::target("avx512f")]] inline void max16(v16f& a, const v16f& b) { a = _mm512_mask_max_ps(a, __mmask16(0xffff), a, b); }
[[gnu::target("avx512f")]] inline void min16(v16f& a, const v16f& b) { a = _mm512_mask_min_ps(a, __mmask16(0xffff), a, b); }
#endif

// a > b ? a : b and a < b ? a : b, lane by lane: the processor's max and
// min, which give b where either is NaN and where they are equal.
template <class V>
OLV_LANES_INLINE V max_raw(V a, V b) {
#if defined(__x86_64__)
  if constexpr (width<V> == 4) {
    return _mm_max_ps(a, b);
  } else if constexpr (width<V> == 8) {
    max8(a, b);
    return a;
  } else {
    max16(a, b);
    return a;
  }
#else
  return select<V>(a > b, a, b);
#endif
}
template <class V>
OLV_LANES_INLINE V min_raw(V a, V b) {
#if defined(__x86_64__)
  if constexpr (width<V> == 4) {
    return _mm_min_ps(a, b);
  } else if constexpr (width<V> == 8) {
    min8(a, b);
    return a;
  } else {
    min16(a, b);
    return a;
  }
#else
  return select<V>(a < b, a, b);
#endif
}

// NaN-aware max / min: the other operand when one is NaN.
template <class V>
OLV_LANES_INLINE V max_num(V a, V b) {
  return select<V>(a != a, b, max_raw(b, a));
}
template <class V>
OLV_LANES_INLINE V min_num(V a, V b) {
  return select<V>(a != a, b, min_raw(b, a));
}
// clamp to 0..1 with NaN giving 0 (and -0 kept).
template <class V>
OLV_LANES_INLINE V clamp01(V a) {
  const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
  return select<V>(a >= zero, min_raw(one, a), zero);
}
// The same with -0 giving +0 as well (one step fewer).
template <class V>
OLV_LANES_INLINE V clamp01_positive(V a) {
  return min_raw(max_raw(a, splat<V>(0.0f)), splat<V>(1.0f));
}

OLV_LANES_INLINE v4f sqrt4(v4f a) {
#if defined(__SSE__)
  return _mm_sqrt_ps(a);
#else
  v4f r;
  for (int i = 0; i < 4; ++i) r[i] = std::sqrt(a[i]);
  return r;
#endif
}
#if defined(__x86_64__)
// Not forced inline: a helper of AVX target cannot be inlined into the
// generic kernel templates themselves, only into the AVX2 kernels that those
// templates are inlined into. The AVX helpers take and give 32-byte vectors
// by reference only: by value, such a vector goes another way between a
// caller without AVX (the generic templates) and a callee with it.
[[gnu::target("avx")]] inline void sqrt8(v8f& a) { a = _mm256_sqrt_ps(a); }
// (The masked form over all lanes: see max16.)
[[gnu::target("avx512f")]] inline void sqrt16(v16f& a) { a = _mm512_mask_sqrt_ps(a, __mmask16(0xffff), a); }
#endif

template <class V>
OLV_LANES_INLINE V sqrt(V a) {
  if constexpr (width<V> == 4) {
    return sqrt4(a);
  } else {
#if defined(__x86_64__)
    if constexpr (width<V> == 8) sqrt8(a);
    else sqrt16(a);
    return a;
#else
    V r;
    for (std::size_t i = 0; i < width<V>; ++i) r[i] = std::sqrt(a[i]);
    return r;
#endif
  }
}

#if defined(__x86_64__)
// Not forced inline, as sqrt8 above.
[[gnu::target("avx")]] inline void floor8(v8f& a) { a = _mm256_round_ps(a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
[[gnu::target("avx512f")]] inline void floor16(v16f& a) {
  // (The masked form over all lanes: see max16.)
  a = _mm512_mask_roundscale_ps(a, __mmask16(0xffff), a, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
#endif

// a - floor(a), in [0, 1]: fmod(a, 1) where that is not negative, else
// fmod(a, 1) + 1 rounded (the same exact sum rounded once, so the same bits;
// it may round up to 1). A zero result may be +0 where fmod's is -0, and
// the other way round; NaN stays NaN and infinities give NaN.
template <class V>
OLV_LANES_INLINE V wrap_unit(V a) {
#if defined(__x86_64__)
  if constexpr (width<V> == 8) {
    V whole = a;
    floor8(whole);
    return a - whole;
  }
  if constexpr (width<V> == 16) {
    V whole = a;
    floor16(whole);
    return a - whole;
  }
#endif
  // Without a rounding instruction: through integers below 2^23, where the
  // value may have a fraction; from 2^23 on, floats are whole numbers (and
  // a · 0 is ±0 for them, NaN for NaN and infinities).
  using M = mask_t<V>;
  const V zero = splat<V>(0.0f);
  const M small = abs(a) < splat<V>(8388608.0f);  // false for NaN and infinities
  const V as = select<V>(small, a, zero);
  V whole = __builtin_convertvector(__builtin_convertvector(as, M), V);
  whole = select<V>(whole > as, whole - splat<V>(1.0f), whole);
  return select<V>(small, as - whole, a * zero);
}

// Lanes 2 j and 2 j + 1 of eight 32-bit lanes as one 64-bit integer, the
// first in the low half.
OLV_LANES_INLINE std::uint64_t low_pair(const v8i& m, int j) {
  using pairs = std::uint64_t __attribute__((vector_size(32)));
  return __builtin_bit_cast(pairs, m)[j];
}

#if defined(__x86_64__)
// Splits a vector of eight or sixteen lanes into its halves and joins them
// again (not forced inline, as sqrt8 above; the halves of sixteen lanes go
// by reference).
[[gnu::target("avx")]] inline v4f low_half(const v8f& a) { return __builtin_shufflevector(a, a, 0, 1, 2, 3); }
[[gnu::target("avx")]] inline v4f high_half(const v8f& a) { return __builtin_shufflevector(a, a, 4, 5, 6, 7); }
[[gnu::target("avx")]] inline void join_halves(v4f lo, v4f hi, v8f& out) {
  out = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
}
[[gnu::target("avx512f")]] inline void split_halves(const v16f& a, v8f& lo, v8f& hi) {
  lo = __builtin_shufflevector(a, a, 0, 1, 2, 3, 4, 5, 6, 7);
  hi = __builtin_shufflevector(a, a, 8, 9, 10, 11, 12, 13, 14, 15);
}
[[gnu::target("avx512f")]] inline void join_halves(const v8f& lo, const v8f& hi, v16f& out) {
  out = __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
#endif

// The halves of a vector of eight or sixteen lanes.
template <class V, class H>
OLV_LANES_INLINE void split_halves(const V& a, H& lo, H& hi) {
  if constexpr (width<V> == 8) {
    lo = low_half(a);
    hi = high_half(a);
  } else {
    split_halves(a, lo, hi);
  }
}

// Streaming stores go past the caches straight to memory, without first
// reading the lines they fill: for a result much larger than a last-level
// cache, which would not hold it for the next reader anyway, that saves a
// third of the memory traffic. Below this size results are stored as usual.
inline constexpr std::size_t kStreamedBytes = std::size_t{32} << 20;

// Whether a row of `bytes_total` image bytes starting at `row` is written
// with streaming stores (they need 16-byte alignment).
inline bool streamed_row(const float* row, std::size_t bytes_total) {
#if defined(__x86_64__)
  return bytes_total >= kStreamedBytes && reinterpret_cast<std::uintptr_t>(row) % 16 == 0;
#else
  (void)row;
  (void)bytes_total;
  return false;
#endif
}

#if defined(__x86_64__)
// Eight lanes streamed: one store where p is 32-byte aligned, else two of
// 16 bytes.
[[gnu::target("avx")]] inline void stream8(float* p, const v8f& v) {
  if (reinterpret_cast<std::uintptr_t>(p) % 32 == 0) {
    _mm256_stream_ps(p, __m256(v));
  } else {
    _mm_stream_ps(p, low_half(v));
    _mm_stream_ps(p + 4, high_half(v));
  }
}
// Sixteen lanes streamed: one store of a whole cache line where p starts
// one (the processor then sends the line out at once, without gathering it
// from parts), else four of 16 bytes.
[[gnu::target("avx512f")]] inline void stream16(float* p, const v16f& v) {
  if (reinterpret_cast<std::uintptr_t>(p) % 64 == 0) {
    _mm512_stream_ps(p, __m512(v));
  } else {
    _mm_stream_ps(p, __builtin_shufflevector(v, v, 0, 1, 2, 3));
    _mm_stream_ps(p + 4, __builtin_shufflevector(v, v, 4, 5, 6, 7));
    _mm_stream_ps(p + 8, __builtin_shufflevector(v, v, 8, 9, 10, 11));
    _mm_stream_ps(p + 12, __builtin_shufflevector(v, v, 12, 13, 14, 15));
  }
}
#endif

// store(p, v), or a streaming store of it where `streamed` (p then 16-byte
// aligned); a row so written ends with end_streams.
template <class V>
OLV_LANES_INLINE void put(float* p, V v, bool streamed) {
#if defined(__x86_64__)
  if (streamed) {
    if constexpr (width<V> == 4) {
      _mm_stream_ps(p, v);
    } else if constexpr (width<V> == 8) {
      stream8(p, v);
    } else {
      stream16(p, v);
    }
    return;
  }
#endif
  store<V>(p, v);
}

// Orders a row's streaming stores before whatever follows (they are not
// ordered with other stores on their own).
OLV_LANES_INLINE void end_streams(bool streamed) {
#if defined(__x86_64__)
  if (streamed) _mm_sfence();
#else
  (void)streamed;
#endif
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
  if constexpr (width<V> == 4) return __builtin_shufflevector(v, v, 3, 3, 3, 3);
  else return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7);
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

// Transposes 4 × 4 floats within each group of four lanes: four vectors of
// RGBA pixels become R, G, B, A vectors (the pixels in a fixed lane order),
// and back again, the transpose being its own inverse.
template <class V>
OLV_LANES_INLINE void transpose4(V& a, V& b, V& c, V& d) {
  if constexpr (width<V> == 4) {
    const V t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const V t1 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const V t2 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const V t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    c = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
  } else if constexpr (width<V> == 8) {
    const V t0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    const V t1 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    const V t2 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    const V t3 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
  } else {
    const V t0 = __builtin_shufflevector(a, b, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const V t1 = __builtin_shufflevector(c, d, 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
    const V t2 = __builtin_shufflevector(a, b, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    const V t3 = __builtin_shufflevector(c, d, 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
    a = __builtin_shufflevector(t0, t1, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    b = __builtin_shufflevector(t0, t1, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    c = __builtin_shufflevector(t2, t3, 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
    d = __builtin_shufflevector(t2, t3, 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
  }
}

}  // namespace olv::lanes
