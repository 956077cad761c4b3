#pragma once
// t^e over lane vectors, for t from +0 to 1 (not -0, not NaN: levels'
// clamp gives those as +0) and a fixed e > 0 (the midtone power of levels),
// by a table made once per exponent.
//
// t 2^24 (subnormals become normal) is 2^E m with m in [1, 2). The top five
// bits of m's fraction pick one of 32 buckets, of centre m_j, and c_j is
// 1 / m_j to six significant bits, so that m c_j = 1 + r exactly in float,
// with |r| < 0.021. Then
//
//   t^e = (2^(E - 151) / c_j)^e (1 + r)^e:
//
// the first factor is the table's entry 32 E + j, the second the binomial
// series. Two ways of taking it, by the exponent:
//
// - e <= 4 (single): in single precision, (1 + r)^e = 1 + s with
//   s = r (e + r (C(e, 2) + r (C(e, 3) + r C(e, 4)))) (the remainder below
//   1.2e-10 of the value), and the entry as a pair of floats (its high
//   part and the rest): (high r) (s / r) + low, fused, then high added,
//   rounded once. high r and s / r are each within a unit in their last
//   place, and s is at most 0.09, so the sum is within 0.35 of a unit in the
//   result's last place before it is rounded. (The entries are scaled by
//   2^64 and the result scaled back, so that no entry is subnormal.)
// - e > 4 (double): with e' = e / 2^k in (1, 2], t^e' in double precision
//   to r^5 (the remainder below 1e-12 of the value), then t^e = (t^e')^(2^k)
//   by k squarings, which multiply the relative error by 2^k, 512 for e up
//   to 1000: it stays below a hundredth of a float's last place, and the
//   double is rounded to float once. Before the squarings, values whose
//   power rounds to 0 are set to 0, so that no squaring takes subnormal
//   doubles (which take the processor's slow path).
//
// Either result is within one unit in the last place of the exactly rounded
// value, and mostly that value.
//
// c_j is the processor's estimate of 1 / m_j (within 1.5 2^-12, relative)
// rounded to six bits: no 1 / m_j lies within 0.0013 (relative) of a
// boundary of that rounding, so every processor gives the same c_j, the one
// the table is made with. Only exact conversions, fused multiply-adds,
// additions, multiplications, exact table lookups and integer steps are
// used, so four lanes with SSE2, eight with AVX2 and sixteen with AVX-512
// (as two halves of eight) give the same bits.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nodes/atomic/lanes.hpp"

namespace olv::lanes {

struct PowTable {
  static constexpr std::uint32_t kBuckets = 32;
  // Rows by the biased exponent of t 2^24: 0 (t = 0) to 151 (t = 1).
  static constexpr std::uint32_t kRows = 152;
  // Entry 32 E + j: (2^(E - 151) / c_j)^e' as a double, or where `single`
  // 2^64 (2^(E - 151) / c_j)^e as two floats (high, low) in its eight bytes.
  alignas(64) double entries[kRows * kBuckets];
  // The series' coefficients from the highest: C(e', 5) .. C(e', 0) in four
  // lanes (double), C(e, 4) .. C(e, 1) in eight (single).
  alignas(32) double coef[6][4];
  alignas(32) float coef_single[4][8];
  // Double: below this t^e' gives a power under 2^-152.
  alignas(32) double floor[4];
  int squarings = 0;
  bool single = false;
};

// The table of t^e for e in (0, 1000] (larger exponents work with a larger
// error, still a small part of a unit in the last place up to about 10^5).
void make_pow_table(float e, PowTable& table);

// Four floats to four doubles and back (the AVX forms convert a whole
// register at once where the generic conversion goes through two halves;
// both round the same way), and fused multiply-adds of four doubles.
using v4d = double __attribute__((vector_size(32)));
using v4u = std::uint32_t __attribute__((vector_size(16)));

#if defined(__x86_64__)
// Not forced inline: a helper of AVX target cannot be inlined into the
// generic kernel templates themselves, only into the AVX2 kernels that those
// templates are inlined into. The AVX helpers take and give 32-byte vectors
// by reference only: by value, such a vector goes another way between a
// caller without AVX (the generic templates) and a callee with it.
[[gnu::target("avx")]] inline void to_double_avx(v4f a, v4d& out) { out = _mm256_cvtps_pd(a); }
[[gnu::target("avx")]] inline v4f to_float_avx(const v4d& a) { return _mm256_cvtpd_ps(a); }
[[gnu::target("avx,fma")]] inline void fma_avx(v4d& acc, const v4d& b, const v4d& c) {
  acc = _mm256_fmadd_pd(acc, b, c);
}
#endif

// (The doubles go by reference: a 32-byte vector by value has another
// calling convention without AVX.)
template <bool Avx>
OLV_LANES_INLINE void to_double(v4f a, v4d& out) {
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

// The bits of t 2^24 shifted right by 18 are the entry 32 E + j (at most
// 151 32, for t = 1). m: the fraction under the exponent of 1; m_j: m's top
// five fraction bits kept and the next one set (half the bucket); c_j:
// rounded to six significant bits (half of the dropped part's unit added,
// the dropped bits cleared).
inline constexpr std::uint32_t kPowFraction = 0x007fffffu, kPowOne = 0x3f800000u;
inline constexpr std::uint32_t kPowKept = 0xfffc0000u, kPowRoundHalf = 0x00020000u;
// The scale of the single entries.
inline constexpr float kPowUnscale = 0x1p-64f;

#if defined(__x86_64__)
// One vector of eight: r = m c_j - 1 (exact, a fused operation) and each
// lane's table entry.
[[gnu::target("avx2,fma")]] inline void pow_reduce8(const v8f& t, v8f& r, v8i& entry) {
  const __m256i bits = _mm256_castps_si256(_mm256_mul_ps(__m256(t), _mm256_set1_ps(0x1p24f)));
  entry = v8i(_mm256_srli_epi32(bits, 18));
  const __m256i kept = _mm256_set1_epi32(static_cast<int>(kPowKept)), half = _mm256_set1_epi32(kPowRoundHalf);
  const __m256i m =
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(kPowFraction)), _mm256_set1_epi32(kPowOne));
  const __m256 centre = _mm256_castsi256_ps(_mm256_or_si256(_mm256_and_si256(m, kept), half));
  const __m256i estimate = _mm256_castps_si256(_mm256_rcp_ps(centre));
  const __m256 c = _mm256_castsi256_ps(_mm256_and_si256(_mm256_add_epi32(estimate, half), kept));
  r = v8f(_mm256_fmsub_ps(_mm256_castsi256_ps(m), c, _mm256_set1_ps(1.0f)));
}

[[gnu::target("avx2,fma")]] inline void fma8(v8f& acc, const v8f& b, const v8f& c) {
  acc = _mm256_fmadd_ps(acc, b, c);
}

// The entries of two lanes, whose indices are the halves of `two`.
OLV_LANES_INLINE __m128d pow_pair(const double* entries, std::uint64_t two) {
  return _mm_loadh_pd(_mm_load_sd(entries + static_cast<std::uint32_t>(two)), entries + (two >> 32));
}

// The table entries of eight lanes, loaded one by one (gathers take several
// times as long on some processors), their indices read from memory two at
// a time, as 64-bit integers split by a shift (from the buffer of a run,
// see PowReduced: read as integers there, they need no moves out of a
// vector register). As the doubles of the low and the high four lanes:
[[gnu::target("avx2")]] inline void pow_doubles8(const double* entries, const std::uint64_t (&e)[4], v4d& low,
                                                 v4d& high) {
  low = _mm256_insertf128_pd(_mm256_castpd128_pd256(pow_pair(entries, e[0])), pow_pair(entries, e[1]), 1);
  high = _mm256_insertf128_pd(_mm256_castpd128_pd256(pow_pair(entries, e[2])), pow_pair(entries, e[3]), 1);
}
// and as the high and the low floats of the single entries (loaded as
// pairs: those of lanes 0, 1, 4, 5 into one vector and 2, 3, 6, 7 into
// another, whose even and odd floats are then the highs and lows in order).
[[gnu::target("avx2")]] inline void pow_singles8(const double* entries, const std::uint64_t (&e)[4], v8f& high,
                                                 v8f& low) {
  const __m256 first = _mm256_castpd_ps(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(pow_pair(entries, e[0])), pow_pair(entries, e[2]), 1));
  const __m256 second = _mm256_castpd_ps(
      _mm256_insertf128_pd(_mm256_castpd128_pd256(pow_pair(entries, e[1])), pow_pair(entries, e[3]), 1));
  high = v8f(_mm256_shuffle_ps(first, second, 0x88));
  low = v8f(_mm256_shuffle_ps(first, second, 0xdd));
}
#endif

// One vector of four: r (exact: m and c_j have 24 and 6 bits) and the
// table entries.
OLV_LANES_INLINE void pow_reduce4(v4f t, v4f& r, v4i& entry) {
  v4u bits;
  const v4f scaled = t * 0x1p24f;
  std::memcpy(&bits, &scaled, sizeof bits);
  const v4u index = bits >> 18;
  std::memcpy(&entry, &index, sizeof entry);
  const v4u m_bits = (bits & kPowFraction) | kPowOne, centre_bits = (m_bits & kPowKept) | kPowRoundHalf;
  v4f m, centre, estimate;
  std::memcpy(&m, &m_bits, sizeof m);
  std::memcpy(&centre, &centre_bits, sizeof centre);
#if defined(__x86_64__)
  estimate = _mm_rcp_ps(centre);
#else
  // The exact reciprocal rounds to the same six bits.
  estimate = 1.0f / centre;
#endif
  v4u c_bits;
  std::memcpy(&c_bits, &estimate, sizeof c_bits);
  c_bits = (c_bits + kPowRoundHalf) & kPowKept;
  v4f c;
  std::memcpy(&c, &c_bits, sizeof c);
  // m c in double is exact, and so is its difference from 1 as a float.
  v4d md, cd;
  to_double<false>(m, md);
  to_double<false>(c, cd);
  r = __builtin_convertvector(md * cd - 1.0, v4f);
}

// The power is taken in two halves, which a kernel may run as loops of
// their own over a run of pixels (each loop's chain of dependent steps is
// then half as long, so that the processor overlaps enough of them):
// pow_reduce takes t to r and its table entry, the same for either way;
// pow_finish takes those to t^e.
template <class V>
struct PowReduced {
  V r;
  mask_t<V> entry;
};
#if defined(__x86_64__)
// Sixteen lanes are two halves of eight.
template <>
struct PowReduced<v16f> {
  PowReduced<v8f> low, high;
};
#endif

template <class V>
OLV_LANES_INLINE void pow_reduce(const V& t, PowReduced<V>& out) {
  if constexpr (width<V> == 4) {
    pow_reduce4(t, out.r, out.entry);
  } else {
#if defined(__x86_64__)
    if constexpr (width<V> == 8) {
      pow_reduce8(t, out.r, out.entry);
    } else {
      v8f low, high;
      split_halves(t, low, high);
      pow_reduce8(low, out.low.r, out.low.entry);
      pow_reduce8(high, out.high.r, out.high.entry);
    }
#endif
  }
}

// The single way for M vectors of four or eight lanes, each step taken for
// all of them before the next: their chains of dependent steps then overlap
// instead of each waiting on its own latency.
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_finish_single(const PowReduced<V> (&in)[M], const PowTable* const (&tables)[M],
                                        V (&out)[M]) {
  constexpr bool Avx = width<V> == 8;
  V s[M];
  const auto coef = [&](std::size_t j, std::size_t k) {
    V c;
    std::memcpy(&c, tables[j]->coef_single[k], sizeof c);
    return c;
  };
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) s[j] = coef(j, 0);
#pragma GCC unroll 8
  for (std::size_t k = 1; k < 4; ++k) {
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) {
      if constexpr (Avx) {
#if defined(__x86_64__)
        fma8(s[j], in[j].r, coef(j, k));
#endif
      } else {
        const V c = coef(j, k);
        for (std::size_t i = 0; i < 4; ++i) s[j][i] = __builtin_fmaf(s[j][i], in[j].r[i], c[i]);
      }
    }
  }
  // high (1 + s) + low as (high r) (s / r) + low, fused, plus high: the
  // product high r is taken beside the series.
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) {
    if constexpr (Avx) {
#if defined(__x86_64__)
      V high, low;
      std::uint64_t e[4];
      std::memcpy(e, &in[j].entry, sizeof e);
      pow_singles8(tables[j]->entries, e, high, low);
      V sum = high * in[j].r;
      fma8(sum, s[j], low);
      s[j] = sum + high;
#endif
    } else {
      for (std::size_t i = 0; i < 4; ++i) {
        float pair[2];
        std::memcpy(pair, &tables[j]->entries[static_cast<std::uint32_t>(in[j].entry[i])], sizeof pair);
        s[j][i] = __builtin_fmaf(pair[0] * in[j].r[i], s[j][i], pair[1]) + pair[0];
      }
    }
    out[j] = s[j] * kPowUnscale;
  }
}

// The double way, likewise.
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_finish_double(const PowReduced<V> (&in)[M], const PowTable* const (&tables)[M],
                                        V (&out)[M]) {
  constexpr bool Avx = width<V> == 8;
  constexpr std::size_t G = width<V> / 4;  // groups of four lanes a vector
  v4d r[M * G], p[M * G];
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) {
    if constexpr (Avx) {
#if defined(__x86_64__)
      to_double<true>(low_half(in[j].r), r[G * j]);
      to_double<true>(high_half(in[j].r), r[G * j + 1]);
#endif
    } else {
      to_double<false>(in[j].r, r[j]);
    }
  }
  const auto coef = [&](std::size_t i, std::size_t k) {
    v4d c;
    std::memcpy(&c, tables[i / G]->coef[k], sizeof c);
    return c;
  };
#pragma GCC unroll 16
  for (std::size_t i = 0; i < M * G; ++i) p[i] = coef(i, 0);
#pragma GCC unroll 8
  for (std::size_t k = 1; k < 6; ++k)
#pragma GCC unroll 16
    for (std::size_t i = 0; i < M * G; ++i) mul_add_into<Avx>(p[i], r[i], coef(i, k));
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) {
    const double* entries = tables[j]->entries;
    if constexpr (Avx) {
#if defined(__x86_64__)
      v4d low, high;
      std::uint64_t e[4];
      std::memcpy(e, &in[j].entry, sizeof e);
      pow_doubles8(entries, e, low, high);
      p[G * j] *= low;
      p[G * j + 1] *= high;
#endif
    } else {
      const auto e = [&](int i) { return entries[static_cast<std::uint32_t>(in[j].entry[i])]; };
      p[j] *= v4d{e(0), e(1), e(2), e(3)};
    }
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < M * G; ++i) {
    const PowTable& table = *tables[i / G];
    v4d floor;
    std::memcpy(&floor, table.floor, sizeof floor);
    p[i] = p[i] >= floor ? p[i] : v4d{};
    for (int k = 0; k < table.squarings; ++k) p[i] *= p[i];
  }
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) {
    if constexpr (Avx) {
#if defined(__x86_64__)
      join_halves(to_float<true>(p[G * j]), to_float<true>(p[G * j + 1]), out[j]);
#endif
    } else {
      out[j] = to_float<false>(p[j]);
    }
  }
}

// One vector by the way of its table: the rows of cooks with a double
// way (midtones from 0.84, fewer than those below) take their powers a
// vector at a time through these, which keeps the code of the many levels
// kernels small.
template <class V>
OLV_LANES_INLINE void pow_finish_one(const PowReduced<V>& in, const PowTable& table, V& out) {
  const PowReduced<V> ins[1] = {in};
  const PowTable* const tables[1] = {&table};
  V outs[1];
  if (table.single) pow_finish_single(ins, tables, outs);
  else pow_finish_double(ins, tables, outs);
  out = outs[0];
}
#if defined(__x86_64__)
[[gnu::target("avx2,fma"), gnu::noinline]] inline void pow_finish_one8(const PowReduced<v8f>& in,
                                                                        const PowTable& table, v8f& out) {
  pow_finish_one(in, table, out);
}
#endif
[[gnu::noinline]] inline void pow_finish_one4(const PowReduced<v4f>& in, const PowTable& table, v4f& out) {
  pow_finish_one(in, table, out);
}

// How a group of vectors takes its powers: all in the single way, together,
// or each by its own table's way. Constant for a cook, so that its loops
// choose once.
enum class PowWay { single, each };

template <std::size_t M>
PowWay pow_way(const PowTable* const (&tables)[M]) {
  bool single = true;
  for (const PowTable* t : tables) single = single && t->single;
  return single ? PowWay::single : PowWay::each;
}

// f.template operator()<W>() for the way W of the tables.
template <std::size_t M, class F>
OLV_LANES_INLINE void with_pow_way(const PowTable* const (&tables)[M], const F& f) {
  if (pow_way(tables) == PowWay::single) f.template operator()<PowWay::single>();
  else f.template operator()<PowWay::each>();
}

// in[i] to the power of tables[i], into out[i], for M vectors of four,
// eight or sixteen lanes, the way given.
template <PowWay W, class V, std::size_t M>
OLV_LANES_INLINE void pow_finish(const PowReduced<V> (&in)[M], const PowTable* const (&tables)[M], V (&out)[M]) {
  if constexpr (width<V> == 16) {
#if defined(__x86_64__)
    // As two halves of eight: the same instructions, so the same bits.
    PowReduced<v8f> h[2 * M];
    const PowTable* th[2 * M];
    v8f o[2 * M];
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) {
      h[2 * j] = in[j].low;
      h[2 * j + 1] = in[j].high;
      th[2 * j] = th[2 * j + 1] = tables[j];
    }
    pow_finish<W>(h, th, o);
#pragma GCC unroll 16
    for (std::size_t j = 0; j < M; ++j) join_halves(o[2 * j], o[2 * j + 1], out[j]);
#endif
  } else if constexpr (W == PowWay::single) {
    pow_finish_single(in, tables, out);
  } else {
    for (std::size_t j = 0; j < M; ++j) {
      if constexpr (width<V> == 8) {
#if defined(__x86_64__)
        pow_finish_one8(in[j], *tables[j], out[j]);
#endif
      } else {
        pow_finish_one4(in[j], *tables[j], out[j]);
      }
    }
  }
}

// t[i]^e of tables[i], lane by lane, both halves in one go.
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_unit(V (&t)[M], const PowTable* const (&tables)[M]) {
  PowReduced<V> reduced[M];
#pragma GCC unroll 16
  for (std::size_t j = 0; j < M; ++j) pow_reduce(t[j], reduced[j]);
  with_pow_way(tables, [&]<PowWay W>() __attribute__((always_inline)) { pow_finish<W>(reduced, tables, t); });
}

template <class V>
OLV_LANES_INLINE V pow_unit(V t, const PowTable& table) {
  V tv[1] = {t};
  const PowTable* const tables[1] = {&table};
  pow_unit(tv, tables);
  return tv[0];
}

}  // namespace olv::lanes
