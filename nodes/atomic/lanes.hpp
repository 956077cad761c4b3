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

// Four floats or four 32-bit integers to four doubles and back. The AVX
// forms convert a whole register at once where the generic conversion goes
// through two halves; both round the same way (to nearest).
using v4d = double __attribute__((vector_size(32)));
using v4l = std::int64_t __attribute__((vector_size(32)));

#if defined(__x86_64__)
// Not forced inline, as sqrt8 above.
[[gnu::target("avx")]] inline v4d to_double_avx(v4f a) { return __builtin_ia32_cvtps2pd256(a); }
[[gnu::target("avx")]] inline v4d to_double_avx(v4i a) { return __builtin_ia32_cvtdq2pd256(a); }
[[gnu::target("avx")]] inline v4f to_float_avx(v4d a) { return __builtin_ia32_cvtpd2ps256(a); }
[[gnu::target("avx")]] inline v4d max_avx(v4d a, v4d b) { return __builtin_ia32_maxpd256(a, b); }
#endif

// (The doubles go by reference: a 32-byte vector by value has another
// calling convention without AVX.)
template <bool Avx, class From>
OLV_LANES_INLINE void to_double(From a, v4d& out) {
#if defined(__x86_64__)
  if constexpr (Avx) {
    out = to_double_avx(a);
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
    a = max_avx(a, b);
    return;
  }
#endif
  a = a > b ? a : b;
}

// t^e for t in [0, 1] and e in (0, 1000], within one unit in the last place
// of the exactly rounded value, for N vectors of four lanes. The power is
// taken in double precision, 2^(e log2 t), from polynomials whose error
// stays far below a float's last place (a few hundredths of it), and
// rounded to float once. Only additions, multiplications, a division, exact
// conversions and integer steps are used, so four lanes with SSE2, eight
// with AVX2 and any other vector width give the same bits.
//
// Each step is taken for all N vectors before the next: the N chains of
// dependent steps then overlap instead of one waiting on its own latency.
template <bool Avx, std::size_t N>
OLV_LANES_INLINE void pow_unit_chains(v4f (&t)[N], const v4d (&e)[N]) {
  const v4d one = {1.0, 1.0, 1.0, 1.0};
  v4d y[N];
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) {
    // t scaled by 2^24: every t > 0, subnormals included, becomes normal.
    const v4f ts = t[j] * splat<v4f>(0x1p24f);
    const v4i ix = __builtin_bit_cast(v4i, ts) - 0x3f3504f3;
    const v4i k = (ix >> 23) - 24;
    v4d m, kd;
    to_double<Avx>(__builtin_bit_cast(v4f, (ix & 0x007fffff) + 0x3f3504f3), m);
    to_double<Avx>(k, kd);
    // log2 m = s P(s^2), s = (m - 1) / (m + 1), |s| < 0.172, P within 5e-12
    // (relative) of 2 atanh(s) / (s ln 2), which the power's error needs
    // for exponents up to 1000.
    const v4d s = (m - one) / (m + one);
    const v4d z = s * s;
    constexpr double c0 = 2.885390081789987, c1 = 0.9617966734514596, c2 = 0.5770835660252954,
                     c3 = 0.4116737650330948, c4 = 0.3407120621940142;
    // Terms paired (Estrin's scheme): shorter chains of dependent steps.
    const v4d z2 = z * z;
    const v4d poly = ((c0 + c1 * z) + z2 * (c2 + c3 * z)) + (z2 * z2) * c4;
    y[j] = e[j] * (kd + s * poly);
    // Below -200 every result rounds to 0 (kept finite for the steps below).
    raise_to<Avx>(y[j], v4d{-200.0, -200.0, -200.0, -200.0});
  }
#pragma GCC unroll 16
  for (std::size_t j = 0; j < N; ++j) {
    // 2^y = 2^n 2^f, n the nearest integer, |f| <= 1/2.
    const v4d shifter = {0x1.8p52, 0x1.8p52, 0x1.8p52, 0x1.8p52};
    const v4d biased = y[j] + shifter;
    const v4d f = y[j] - (biased - shifter);
    // 2^f within 3e-9 (relative).
    constexpr double q1 = 0.6931472067028321, q2 = 0.24022650922288827, q3 = 0.05550327226670944,
                     q4 = 0.00961805667852609, q5 = 0.0013400428177419153, q6 = 0.0001546144469646172;
    const v4d f2 = f * f;
    const v4d q = ((one + q1 * f) + f2 * (q2 + q3 * f)) + (f2 * f2) * ((q4 + q5 * f) + f2 * q6);
    // q 2^n, exactly: n added to q's exponent (q is near 1 and n >= -200).
    // The low bits of `biased` are n's (the shifter's low 51 bits are 0),
    // so shifted by 52 they are n · 2^52.
    const v4d scaled = __builtin_bit_cast(v4d, __builtin_bit_cast(v4l, q) + (__builtin_bit_cast(v4l, biased) << 52));
    t[j] = select<v4f>(t[j] == splat<v4f>(0.0f), splat<v4f>(0.0f), to_float<Avx>(scaled));
  }
}

// t[i]^e[i], lane by lane, for M vectors of any width (see pow_unit_chains).
template <class V, std::size_t M>
OLV_LANES_INLINE void pow_unit(V (&t)[M], const V (&e)[M]) {
  constexpr std::size_t H = width<V> / 4, N = M * H;
  v4f tq[N];
  v4d eq[N];
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t h = 0; h < H; ++h) {
      std::memcpy(&tq[j * H + h], reinterpret_cast<const char*>(&t[j]) + 16 * h, 16);
      v4f eh;
      std::memcpy(&eh, reinterpret_cast<const char*>(&e[j]) + 16 * h, 16);
      to_double<(H > 1)>(eh, eq[j * H + h]);
    }
  pow_unit_chains<(H > 1)>(tq, eq);
  for (std::size_t j = 0; j < M; ++j)
    for (std::size_t h = 0; h < H; ++h) std::memcpy(reinterpret_cast<char*>(&t[j]) + 16 * h, &tq[j * H + h], 16);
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

// Transposes 4 × 4 floats within each group of four lanes: four vectors of
// RGBA pixels become R, G, B, A vectors (the pixels in a fixed lane order),
// and back again, the transpose being its own inverse.
template <class V>
OLV_LANES_INLINE void transpose4(V& a, V& b, V& c, V& d) {
  using M = mask_t<V>;
  M lo, hi, pair_lo, pair_hi;
  if constexpr (width<V> == 4) {
    lo = M{0, 4, 1, 5};
    hi = M{2, 6, 3, 7};
    pair_lo = M{0, 1, 4, 5};
    pair_hi = M{2, 3, 6, 7};
  } else {
    lo = M{0, 8, 1, 9, 4, 12, 5, 13};
    hi = M{2, 10, 3, 11, 6, 14, 7, 15};
    pair_lo = M{0, 1, 8, 9, 4, 5, 12, 13};
    pair_hi = M{2, 3, 10, 11, 6, 7, 14, 15};
  }
  const V t0 = __builtin_shuffle(a, b, lo);
  const V t1 = __builtin_shuffle(c, d, lo);
  const V t2 = __builtin_shuffle(a, b, hi);
  const V t3 = __builtin_shuffle(c, d, hi);
  a = __builtin_shuffle(t0, t1, pair_lo);
  b = __builtin_shuffle(t0, t1, pair_hi);
  c = __builtin_shuffle(t2, t3, pair_lo);
  d = __builtin_shuffle(t2, t3, pair_hi);
}

}  // namespace olv::lanes
