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
// has AVX-512 (F, DQ, VL and BW) and sixteen lanes are allowed. Tests lower
// the limit (16, 8 or 4) to hold the narrower kernels to the same results.
bool wide_lanes() noexcept;
bool widest_lanes() noexcept;
void set_lane_width_limit(std::size_t lanes) noexcept;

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
// clamp to 0..1 with NaN giving 0.
template <class V>
OLV_LANES_INLINE V clamp01(V a) {
  const V zero = splat<V>(0.0f), one = splat<V>(1.0f);
  return select<V>(a >= zero, min_raw(one, a), zero);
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

// Four floats or four 32-bit integers to four doubles and back. The AVX
// forms convert a whole register at once where the generic conversion goes
// through two halves; both round the same way (to nearest).
using v4d = double __attribute__((vector_size(32)));
using v4q = std::uint64_t __attribute__((vector_size(32)));

#if defined(__x86_64__)
// Not forced inline, as sqrt8 above.
[[gnu::target("avx")]] inline void to_double_avx(v4f a, v4d& out) { out = _mm256_cvtps_pd(a); }
[[gnu::target("avx")]] inline void to_double_avx(v4i a, v4d& out) { out = _mm256_cvtepi32_pd(__m128i(a)); }
[[gnu::target("avx")]] inline v4f to_float_avx(const v4d& a) { return _mm256_cvtpd_ps(a); }
[[gnu::target("avx")]] inline void max_avx(v4d& a, const v4d& b) { a = _mm256_max_pd(a, b); }
#endif

// (The doubles go by reference: a 32-byte vector by value has another
// calling convention without AVX.)
template <bool Avx, class From>
OLV_LANES_INLINE void to_double(From a, v4d& out) {
#if defined(__x86_64__)
  if constexpr (Avx) {
    to_double_avx(a, out);
    return;
  }
#endif
  out = __builtin_convertvector(a, v4d);
}
template <bool Avx>
OLV_LANES_INLINE v4f to_float(const v4d& a) {
#if defined(__x86_64__)
  if constexpr (Avx) return to_float_avx(a);
#endif
  return __builtin_convertvector(a, v4f);
}

// a = a > b ? a : b, one instruction with AVX.
template <bool Avx>
OLV_LANES_INLINE void raise_to(v4d& a, const v4d& b) {
#if defined(__x86_64__)
  if constexpr (Avx) {
    max_avx(a, b);
    return;
  }
#endif
  a = a > b ? a : b;
}

#if defined(__x86_64__)
// Not forced inline, as sqrt8 above.
[[gnu::target("avx,fma")]] inline void fma_avx(v4d& acc, const v4d& b, const v4d& c) {
  acc = _mm256_fmadd_pd(acc, b, c);
}
#endif

// acc = acc · b + c rounded once: the FMA instruction in the eight-lane
// build (which runs only where the processor has it), the same fused
// operation lane by lane elsewhere, so every build gives the same bits.
template <bool Avx>
OLV_LANES_INLINE void mul_add_into(v4d& acc, const v4d& b, const v4d& c) {
#if defined(__x86_64__)
  if constexpr (Avx) {
    fma_avx(acc, b, c);
    return;
  }
#endif
  for (int i = 0; i < 4; ++i) acc[i] = __builtin_fma(acc[i], b[i], c[i]);
}

// The same steps on eight doubles, for the sixteen-lane kernels (which run
// only where the processor has AVX-512).
using v8d = double __attribute__((vector_size(64)));
using v8q = std::uint64_t __attribute__((vector_size(64)));

#if defined(__x86_64__)
// (The masked forms over all lanes: see max16.)
[[gnu::target("avx512f")]] inline void to_double_512(const v8f& a, v8d& out) {
  out = _mm512_mask_cvtps_pd(_mm512_setzero_pd(), __mmask8(0xff), __m256(a));
}
[[gnu::target("avx512f")]] inline void to_float_512(const v8d& a, v8f& out) {
  out = _mm512_mask_cvtpd_ps(_mm256_setzero_ps(), __mmask8(0xff), __m512d(a));
}
[[gnu::target("avx512f")]] inline void max_512(v8d& a, const v8d& b) { a = _mm512_mask_max_pd(a, __mmask8(0xff), a, b); }
[[gnu::target("avx512f")]] inline void fma_512(v8d& acc, const v8d& b, const v8d& c) {
  acc = _mm512_fmadd_pd(acc, b, c);
}
#endif

template <bool Avx>
OLV_LANES_INLINE void to_double(const v8f& a, v8d& out) {
#if defined(__x86_64__)
  to_double_512(a, out);
#else
  out = __builtin_convertvector(a, v8d);
#endif
}
template <bool Avx>
OLV_LANES_INLINE v8f to_float(const v8d& a) {
#if defined(__x86_64__)
  v8f out;
  to_float_512(a, out);
  return out;
#else
  return __builtin_convertvector(a, v8f);
#endif
}
template <bool Avx>
OLV_LANES_INLINE void raise_to(v8d& a, const v8d& b) {
#if defined(__x86_64__)
  max_512(a, b);
#else
  a = a > b ? a : b;
#endif
}
template <bool Avx>
OLV_LANES_INLINE void mul_add_into(v8d& acc, const v8d& b, const v8d& c) {
#if defined(__x86_64__)
  fma_512(acc, b, c);
#else
  for (int i = 0; i < 8; ++i) acc[i] = __builtin_fma(acc[i], b[i], c[i]);
#endif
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
      _mm_stream_ps(p, low_half(v));
      _mm_stream_ps(p + 4, high_half(v));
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

// acc = c[0] x^(K-1) + ... + c[K-1] for N chains by Horner's rule with fused
// multiply-adds, each step taken for all chains before the next.
template <bool Avx, class D, std::size_t N, std::size_t K>
OLV_LANES_INLINE void horner_chains(D (&acc)[N], const D (&x)[N], const double (&c)[K]) {
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) acc[j] = D{} + c[0];
#pragma GCC unroll 8
  for (std::size_t i = 1; i < K; ++i)
#pragma GCC unroll 16
    for (std::size_t j = 0; j < N; ++j) mul_add_into<Avx>(acc[j], x[j], D{} + c[i]);
}

// t^e for t in [0, 1] and e in (0, 1000], within one unit in the last place
// of the exactly rounded value. The power is taken in double precision,
// 2^(e log2 t), from a table and polynomials whose error stays far below a
// float's last place (a few hundredths of it), and rounded to float once.
// Only additions, multiplications, fused multiply-adds, exact conversions,
// exact table lookups and integer steps are used, so four lanes with SSE2,
// eight with AVX2, sixteen with AVX-512 and any other vector width give the
// same bits. A lane whose t is 0 gives 0.
//
// log2 t = k + log2 m, t = 2^k m with m in [1, 2). The top four bits of m's
// fraction pick one of sixteen intervals, with c near 1 / m there (24 bits,
// so that r = m c - 1 is exact): log2 m = -log2 c + log2(1 + r),
// |r| < 0.0304.
struct PowLogTable {
  alignas(64) double c[16];
  alignas(64) double minus_log2_c[16];  // rounded to nearest
};
inline constexpr PowLogTable kPowLog = {
    {0x1.f07c2p-1, 0x1.d41d42p-1, 0x1.bacf92p-1, 0x1.a41a42p-1, 0x1.8f9c18p-1, 0x1.7d05f4p-1, 0x1.6c16c2p-1,
     0x1.5c9882p-1, 0x1.4e5e0ap-1, 0x1.414142p-1, 0x1.3521dp-1, 0x1.29e412p-1, 0x1.1f7048p-1, 0x1.15b1e6p-1,
     0x1.0c9714p-1, 0x1.041042p-1},
    {0x1.6bad2043a8791p-5, 0x1.08c587b8a8459p-3, 0x1.acf5de2afc49ap-3, 0x1.2440796db68c3p-2,
     0x1.6e22207523f6dp-2, 0x1.b47ebfcfdd47ap-2, 0x1.f7a85434872d2p-2, 0x1.1bf31371c6bfp-1,
     0x1.3abb40a7ec27fp-1, 0x1.584820b2f5874p-1, 0x1.74b1fcac363a3p-1, 0x1.900e62e869eafp-1,
     0x1.aa708efbac2fbp-1, 0x1.c3e9ca1704bdfp-1, 0x1.dc899d687db5ep-1, 0x1.f45e05f15cc17p-1}};

#if defined(__x86_64__)
// table[i & 15] for eight lanes with AVX-512 (two registers hold the table;
// the masked form over all lanes: see max16).
[[gnu::target("avx512f")]] inline void lookup16_512(const double (&table)[16], const v8q& i, v8d& out) {
  out = _mm512_permutex2var_pd(_mm512_load_pd(table), __m512i(i), _mm512_load_pd(table + 8));
}
#endif

// table[i & 15], lane by lane (eight lanes with AVX-512, else one by one).
template <class D, class Q>
OLV_LANES_INLINE void lookup16(const double (&table)[16], const Q& i, D& out) {
#if defined(__x86_64__)
  if constexpr (sizeof(D) == 64) {
    lookup16_512(table, i, out);
    return;
  }
#endif
  for (std::size_t j = 0; j < sizeof(D) / sizeof(double); ++j) out[j] = table[i[j] & 15];
}

#if defined(__x86_64__)
// The exponent and significand of t, the nearest whole number and q 2^n,
// each one instruction on eight doubles with AVX-512 (see pow_unit_chains;
// the masked forms over all lanes: see max16).
[[gnu::target("avx512f")]] inline void split_exponent_512(const v8d& t, v8d& k, v8d& m) {
  k = _mm512_mask_getexp_pd(t, __mmask8(0xff), t);
  m = _mm512_mask_getmant_pd(t, __mmask8(0xff), t, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_zero);
}
[[gnu::target("avx512f")]] inline void nearest_512(const v8d& y, v8d& n) {
  n = _mm512_mask_roundscale_pd(y, __mmask8(0xff), y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
[[gnu::target("avx512f")]] inline void scale_512(v8d& q, const v8d& n) { q = _mm512_mask_scalef_pd(q, __mmask8(0xff), q, n); }
#endif

#if defined(__x86_64__)
// t taken apart in eight float lanes, for the AVX2 kernels, whose integer
// steps then take eight lanes at a time: t scaled by 2^24 (subnormals
// become normal) is 2^(k + 24) m with m in [1, 2), k -inf where t is 0;
// the bucket's low four bits are the top four of m's fraction. (The
// unsigned subtraction lets -0, which the ramp's clamp lets through, wrap;
// its lanes are set by the zero test. Not forced inline, as sqrt8 above.)
[[gnu::target("avx2")]] inline void pow_reduce_avx(const v8f& t, v8f& m, v8f& k, v8i& bucket) {
  const v8i ix = __builtin_bit_cast(v8i, __builtin_bit_cast(v8u, t * 0x1p24f) - 0x3f800000u);
  m = __builtin_bit_cast(v8f, (ix & 0x007fffff) + 0x3f800000);
  k = t == v8f{} ? v8f{} - __builtin_inff() : __builtin_convertvector((ix >> 23) - 24, v8f);
  bucket = ix >> 19;
}

// kPowLog for eight lanes with AVX2, where a table of sixteen 32-bit
// entries is two registers: c as floats (each has 24 bits, so exactly) and
// -log2 c as the high and the low halves of its bits.
struct PowLogWords {
  alignas(32) float c[16];
  alignas(32) std::uint32_t high[16], low[16];
};
inline constexpr PowLogWords kPowLogWords = [] {
  PowLogWords w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w.c[i] = static_cast<float>(kPowLog.c[i]);
    const auto bits = __builtin_bit_cast(std::uint64_t, kPowLog.minus_log2_c[i]);
    w.high[i] = static_cast<std::uint32_t>(bits >> 32);
    w.low[i] = static_cast<std::uint32_t>(bits);
  }
  return w;
}();

// table[i & 15] of such a table: an entry of each half picked by i's low
// three bits (one permute each), the half by its fourth bit, which
// `second` holds in the sign for the blend.
[[gnu::target("avx2")]] inline __m256 pick16_avx(const void* table, __m256i i, __m256 second) {
  const float* t = static_cast<const float*>(table);
  return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(t), i),
                          _mm256_permutevar8x32_ps(_mm256_load_ps(t + 8), i), second);
}
// c and -log2 c of kPowLog for the eight buckets pow_reduce_avx gives, as
// the doubles of the low four lanes and of the high four. (Gathers take
// several times as long on some processors.)
[[gnu::target("avx2")]] inline void pow_tables_avx(const v8i& bucket, v4d& c_low, v4d& c_high, v4d& l_low,
                                                   v4d& l_high) {
  const __m256i i = __m256i(bucket);
  const __m256 second = _mm256_castsi256_ps(_mm256_slli_epi32(i, 28));
  const __m256 c = pick16_avx(kPowLogWords.c, i, second);
  c_low = _mm256_cvtps_pd(_mm256_castps256_ps128(c));
  c_high = _mm256_cvtps_pd(_mm256_extractf128_ps(c, 1));
  const __m256 high = pick16_avx(kPowLogWords.high, i, second), low = pick16_avx(kPowLogWords.low, i, second);
  // Lanes 0, 1, 4, 5 and 2, 3, 6, 7 as doubles, then in order.
  const __m256 a = _mm256_unpacklo_ps(low, high), b = _mm256_unpackhi_ps(low, high);
  l_low = _mm256_castps_pd(_mm256_permute2f128_ps(a, b, 0x20));
  l_high = _mm256_castps_pd(_mm256_permute2f128_ps(a, b, 0x31));
}
#endif

// The power for N groups of four lanes (F v4f, D v4d) or of eight (F v8f,
// D v8d), the exponents as doubles. Each step is taken for all N groups
// before the next: the N chains of dependent steps then overlap instead of
// one waiting on its own latency. With AVX2, t comes taken apart by
// pow_reduce_avx and pow_tables_avx instead (m4, k4, c4, l4: m, k, c and
// -log2 c; t is not read); otherwise it is taken apart here as a double,
// which has the same m and k: from the biased exponent as the low bits of
// 2^52 + it and from the fraction under the exponent of 1, or with
// AVX-512's instruction for each (whose exponent of 0 is -inf).
template <bool Avx, std::size_t N, class F, class D>
OLV_LANES_INLINE void pow_unit_chains(const F* t, const D* e, F* out, const F* m4 = nullptr,
                                      const F* k4 = nullptr, const D* c4 = nullptr, const D* l4 = nullptr) {
  using Q = std::conditional_t<sizeof(D) == 64, v8q, v4q>;
#if defined(__x86_64__)
  constexpr bool avx512 = sizeof(D) == 64;
  constexpr bool avx2 = Avx && !avx512;
#else
  constexpr bool avx512 = false, avx2 = false;
#endif
  // base: k - log2 c; r: m, then m c - 1. k is -inf where t is 0 (the
  // power is then 0).
  D base[N], r[N], p[N];
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) {
    D k, c, minus_log2_c;
    if constexpr (avx2) {
      to_double<Avx>(m4[j], r[j]);
      to_double<Avx>(k4[j], k);
      c = c4[j];
      minus_log2_c = l4[j];
    } else {
      D td;
      to_double<Avx>(t[j], td);
      const Q bits = __builtin_bit_cast(Q, td);
      if constexpr (avx512) {
        split_exponent_512(td, k, r[j]);
      } else {
        k = __builtin_bit_cast(D, (bits >> 52) | 0x4330000000000000u) - (0x1p52 + 1023.0);
        k = td == D{} ? D{} - __builtin_inf() : k;
        r[j] = __builtin_bit_cast(D, (bits & 0x000fffffffffffffu) | 0x3ff0000000000000u);
      }
      // The low four bits of bits >> 48 are the fraction's top four.
      lookup16(kPowLog.c, bits >> 48, c);
      lookup16(kPowLog.minus_log2_c, bits >> 48, minus_log2_c);
    }
    base[j] = k + minus_log2_c;
    // m c is exact, so with or without a fused operation r is the same.
    if constexpr (Avx) mul_add_into<Avx>(r[j], c, D{} - 1.0);
    else r[j] = r[j] * c - 1.0;
  }
  // log2(1 + r) = r P(r), P within 4e-12 (relative): log2 m within 2e-13,
  // which the power's error needs for exponents up to 1000.
  static constexpr double lc[] = {-0.24069777732358363, 0.2888231203478655, -0.36067367459460453,
                                  0.48089824910569273,  -0.7213475204488502, 1.4426950408939558};
  horner_chains<Avx>(p, r, lc);
  // y = e log2 t, below -200 raised to it: every result there rounds to 0
  // (also where k is -inf). 2^y = 2^n 2^f, n the nearest integer (ties to
  // even), |f| <= 1/2. Without AVX-512, n + 1.5 · 2^52 is y + 1.5 · 2^52
  // rounded, whose low bits are n's.
  D (&f)[N] = r;
  D (&n)[N] = base;
  const D shifter = D{} + 0x1.8p52;
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) {
    mul_add_into<Avx>(p[j], r[j], base[j]);
    D y = e[j] * p[j];
    raise_to<Avx>(y, D{} - 200.0);
    if constexpr (avx512) {
      nearest_512(y, n[j]);
      f[j] = y - n[j];
    } else {
      n[j] = y + shifter;
      f[j] = y - (n[j] - shifter);
    }
  }
  // 2^f within 3e-9 (relative).
  static constexpr double ec[] = {0.0001546144469646172, 0.0013400428177419153, 0.00961805667852609,
                                  0.05550327226670944,   0.24022650922288827,   0.6931472067028321, 1.0};
  D (&q)[N] = p;
  horner_chains<Avx>(q, f, ec);
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) {
    // q 2^n, exactly (q is near 1 and n >= -200): without AVX-512, n added
    // to q's exponent, the shifter's low 51 bits being 0 (so that n + it
    // shifted by 52 is n · 2^52).
    if constexpr (avx512) {
      scale_512(q[j], n[j]);
    } else {
      q[j] = __builtin_bit_cast(D, __builtin_bit_cast(Q, q[j]) + (__builtin_bit_cast(Q, n[j]) << 52));
    }
    out[j] = to_float<Avx>(q[j]);
  }
}

// The double vectors the power of a vector V is taken in (four lanes each,
// eight with sixteen-lane vectors), and how many of them a vector V fills.
template <class V>
using pow_double_t = std::conditional_t<width<V> == 16, v8d, v4d>;
template <class V>
inline constexpr std::size_t pow_groups = width<V> == 4 ? 1 : 2;

// The exponents of pow_unit as doubles: e[j] gives out[j * pow_groups]
// onwards. Converting them once per row keeps the conversion out of the
// pixel loop.
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_exponents(const V (&e)[M], pow_double_t<V> (&out)[M * pow_groups<V>]) {
  for (std::size_t j = 0; j < M; ++j) {
    if constexpr (width<V> == 4) {
      to_double<false>(e[j], out[j]);
    } else {
      std::conditional_t<width<V> == 16, v8f, v4f> lo, hi;
      split_halves(e[j], lo, hi);
      to_double<true>(lo, out[2 * j]);
      to_double<true>(hi, out[2 * j + 1]);
    }
  }
}

// t[i]^e[i], lane by lane, for M vectors of four, eight or sixteen lanes
// (see pow_unit_chains), the exponents as pow_exponents gives them.
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_unit(V (&t)[M], const pow_double_t<V> (&e)[M * pow_groups<V>]) {
  if constexpr (width<V> == 4) {
    pow_unit_chains<false, M>(t, e, t);
#if defined(__x86_64__)
  } else if constexpr (width<V> == 8) {
    v4f h[2 * M], m[2 * M], k[2 * M];
    v4d c[2 * M], l[2 * M];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) {
      v8f m8, k8;
      v8i b8;
      pow_reduce_avx(t[j], m8, k8, b8);
      m[2 * j] = low_half(m8);
      m[2 * j + 1] = high_half(m8);
      k[2 * j] = low_half(k8);
      k[2 * j + 1] = high_half(k8);
      pow_tables_avx(b8, c[2 * j], c[2 * j + 1], l[2 * j], l[2 * j + 1]);
    }
    pow_unit_chains<true, 2 * M>(h, e, h, m, k, c, l);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) join_halves(h[2 * j], h[2 * j + 1], t[j]);
#endif
  } else {
    using H = std::conditional_t<width<V> == 16, v8f, v4f>;  // half a vector
    H h[2 * M];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) split_halves(t[j], h[2 * j], h[2 * j + 1]);
    pow_unit_chains<true, 2 * M>(h, e, h);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) join_halves(h[2 * j], h[2 * j + 1], t[j]);
  }
}

template <class V, std::size_t M>
OLV_LANES_INLINE void pow_unit(V (&t)[M], const V (&e)[M]) {
  pow_double_t<V> ed[M * pow_groups<V>];
  pow_exponents(e, ed);
  pow_unit(t, ed);
}

template <class V>
OLV_LANES_INLINE V pow_unit(V t, V e) {
  V tv[1] = {t};
  const V ev[1] = {e};
  pow_unit(tv, ev);
  return tv[0];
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
