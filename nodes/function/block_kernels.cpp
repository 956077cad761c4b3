#include "nodes/function/block_kernels.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/sanitizers.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/function/arith.hpp"

namespace olv::block_kernels {

const float all_ones = std::bit_cast<float>(~0u);

constexpr std::size_t N = function_block_lanes;
static_assert(N % 8 == 0, "the wide kernels take eight lanes at a time");
using Pass = FunctionBlockPass;
using Op = FunctionOp;

// The one check of a column (or of the pass) before a loop over it.
void check_column(const float* p, bool write) { check_range(p, N * sizeof(float), alignof(float), write); }
void check_pass(const Pass& p) {
  check_range(&p, sizeof p, alignof(Pass), false);
  for (const float* c : p.in)
    if (c != nullptr) check_column(c, false);
  for (float* c : p.out)
    if (c != nullptr) check_column(c, true);
}

bool finite_lanes(const float* p) noexcept {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, p + i, sizeof bits);
    bad |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

void fill(float* p, float v) noexcept {
  check_column(p, true);
  std::fill(p, p + N, v);
}

// A kernel tells whether its results are finite by or-ing v - v of each
// (0 for a finite v, NaN for an infinity or a NaN) and looking at the
// exponent bits of the whole: two instructions a lane.
[[gnu::always_inline]] inline std::uint32_t non_finite_bits(float v) noexcept {
  return std::bit_cast<std::uint32_t>(v - v);
}
[[gnu::always_inline]] inline bool finite_bits(std::uint32_t bits) noexcept {
  return (bits & 0x7f800000u) != 0x7f800000u;
}

// Copies a column, telling whether it is finite: a block's positions.
[[gnu::always_inline]] inline bool copy_finite_body(float* __restrict to, const float* __restrict from) noexcept {
  std::uint32_t bad = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    to[i] = from[i];
    bad |= non_finite_bits(from[i]);
  }
  return finite_bits(bad);
}
bool copy_finite_narrow(float* to, const float* from) noexcept {
  check_column(to, true);
  check_column(from, false);
  return copy_finite_body(to, from);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] bool copy_finite_avx2(float* to, const float* from) noexcept {
  check_column(to, true);
  check_column(from, false);
  return copy_finite_body(to, from);
}
#endif

// ---- The passes. ----

bool fill_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  fill(p.out[0], p.number);
  return true;
}

bool copy_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  std::memcpy(p.out[0], p.in[0], N * sizeof(float));
  return true;
}

bool finite_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return finite_lanes(p.in[0]);
}

// Operations whose result is finite wherever their operands are: with
// finite operands their kernels need not look at the results.
constexpr bool keeps_finite(Op op) noexcept {
  switch (op) {
    case Op::neg: case Op::abs: case Op::min: case Op::max: case Op::floor: case Op::ceil:
    case Op::sin: case Op::cos:
      return true;
    default:
      return false;
  }
}

template <Op O, bool Check>
[[gnu::always_inline]] inline bool componentwise_body(const float* __restrict a,
                                                      const float* __restrict b,
                                                      const float* __restrict x,
                                                      float* __restrict r) {
  std::uint32_t bad = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    const float v = fn::float_op(O, a[i], b[i], x[i]);
    r[i] = v;
    if constexpr (Check) bad |= non_finite_bits(v);
  }
  return finite_bits(bad);
}

// Each kernel for any x86-64 and for processors with AVX2, chosen at run
// time: the same IEEE operations either way (rounding, square roots and
// arithmetic are exact per lane; the other functions stay library calls).
// A kernel writes N results and returns whether all of them are finite
// (`Check`), or true where its operands are known finite and its operation
// keeps them so.
template <Op O, bool Check>
bool componentwise(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return componentwise_body<O, Check>(p.in[0], p.in[1], p.in[2], p.out[0]);
}
#if defined(__x86_64__)
template <Op O, bool Check>
[[gnu::target("avx2")]] bool componentwise_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  if constexpr (O == Op::floor || O == Op::ceil) {
    // The compiler leaves floor and ceil one lane at a time (it keeps the
    // library's exception behaviour); the rounding instruction gives the
    // same results eight lanes at a time: every finite input, -0, the
    // infinities, and NaN as a quiet NaN.
    constexpr int mode = O == Op::floor ? (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)
                                        : (_MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const float* a = p.in[0];
    float* r = p.out[0];
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i bad = _mm256_setzero_si256();
    for (std::size_t i = 0; i < N; i += 8) {
      const __m256 v = _mm256_round_ps(_mm256_loadu_ps(a + i), mode);
      _mm256_storeu_ps(r + i, v);
      if constexpr (Check) bad = _mm256_or_si256(bad, _mm256_castps_si256(_mm256_sub_ps(v, v)));
    }
    const __m256i e = _mm256_cmpeq_epi32(_mm256_and_si256(bad, exponent), exponent);
    return _mm256_testz_si256(e, e) != 0;
  } else {
    return componentwise_body<O, Check>(p.in[0], p.in[1], p.in[2], p.out[0]);
  }
}
#endif

template <Op O>
Runner pick_kernel(bool finite_operands) {
  if (keeps_finite(O) && finite_operands) {
#if defined(__x86_64__)
    if (lanes::wide_lanes()) return &componentwise_wide<O, false>;
#endif
    return &componentwise<O, false>;
  }
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &componentwise_wide<O, true>;
#endif
  return &componentwise<O, true>;
}

Runner componentwise_kernel(Op op, bool finite_operands) {
  switch (op) {
#define OLV_KERNEL(name) \
  case Op::name: return pick_kernel<Op::name>(finite_operands);
    OLV_KERNEL(add) OLV_KERNEL(sub) OLV_KERNEL(mul) OLV_KERNEL(mulscalar) OLV_KERNEL(div)
    OLV_KERNEL(mod) OLV_KERNEL(neg) OLV_KERNEL(abs) OLV_KERNEL(min) OLV_KERNEL(max)
    OLV_KERNEL(floor) OLV_KERNEL(ceil) OLV_KERNEL(sqrt) OLV_KERNEL(exp) OLV_KERNEL(log)
    OLV_KERNEL(log2) OLV_KERNEL(pow2) OLV_KERNEL(pow) OLV_KERNEL(sin) OLV_KERNEL(cos)
    OLV_KERNEL(tan) OLV_KERNEL(lerp)
#undef OLV_KERNEL
    default: return nullptr;
  }
}

// The dot product of `Components` columns of each side (in[0..3] and
// in[4..7]) in one pass, summed from -0 in component order as a single run
// sums it.
template <int Components>
[[gnu::always_inline]] inline bool dot_body(const float* const* a, const float* const* b, float* __restrict r) {
  const float* __restrict a0 = a[0];
  const float* __restrict b0 = b[0];
  const float* __restrict a1 = a[Components > 1 ? 1 : 0];
  const float* __restrict b1 = b[Components > 1 ? 1 : 0];
  const float* __restrict a2 = a[Components > 2 ? 2 : 0];
  const float* __restrict b2 = b[Components > 2 ? 2 : 0];
  const float* __restrict a3 = a[Components > 3 ? 3 : 0];
  const float* __restrict b3 = b[Components > 3 ? 3 : 0];
  std::uint32_t bad = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    float v = -0.0f + a0[i] * b0[i];
    if constexpr (Components > 1) v += a1[i] * b1[i];
    if constexpr (Components > 2) v += a2[i] * b2[i];
    if constexpr (Components > 3) v += a3[i] * b3[i];
    r[i] = v;
    bad |= non_finite_bits(v);
  }
  return finite_bits(bad);
}

template <int Components>
bool dot_kernel(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return dot_body<Components>(p.in.data(), p.in.data() + 4, p.out[0]);
}
#if defined(__x86_64__)
template <int Components>
[[gnu::target("avx2")]] bool dot_kernel_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return dot_body<Components>(p.in.data(), p.in.data() + 4, p.out[0]);
}
#endif

template <int Components>
Runner pick_dot_kernel() {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &dot_kernel_wide<Components>;
#endif
  return &dot_kernel<Components>;
}

Runner dot_product_kernel(int components) {
  switch (components) {
    case 1: return pick_dot_kernel<1>();
    case 2: return pick_dot_kernel<2>();
    case 3: return pick_dot_kernel<3>();
    default: return pick_dot_kernel<4>();
  }
}

// Binary kernels with one operand the same at every position, read as one
// number (the pass's `number`) rather than a filled column: `UniformA` says
// which side it is.
template <Op O, bool UniformA>
[[gnu::always_inline]] inline bool uniform_body(const float* __restrict column, float s, float* __restrict r) {
  std::uint32_t bad = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    const float v = UniformA ? fn::float_op(O, s, column[i], 0.0f) : fn::float_op(O, column[i], s, 0.0f);
    r[i] = v;
    bad |= non_finite_bits(v);
  }
  return finite_bits(bad);
}

template <Op O, bool UniformA>
bool uniform_kernel(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return uniform_body<O, UniformA>(p.in[0], p.number, p.out[0]);
}
#if defined(__x86_64__)
template <Op O, bool UniformA>
[[gnu::target("avx2")]] bool uniform_kernel_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return uniform_body<O, UniformA>(p.in[0], p.number, p.out[0]);
}
#endif

template <Op O>
Runner pick_uniform_kernel(bool uniform_a) {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return uniform_a ? &uniform_kernel_wide<O, true> : &uniform_kernel_wide<O, false>;
#endif
  return uniform_a ? &uniform_kernel<O, true> : &uniform_kernel<O, false>;
}

Runner uniform_operand_kernel(Op op, bool uniform_a) {
  switch (op) {
#define OLV_UNIFORM_KERNEL(name) \
  case Op::name: return pick_uniform_kernel<Op::name>(uniform_a);
    OLV_UNIFORM_KERNEL(add) OLV_UNIFORM_KERNEL(sub) OLV_UNIFORM_KERNEL(mul) OLV_UNIFORM_KERNEL(mulscalar)
    OLV_UNIFORM_KERNEL(div) OLV_UNIFORM_KERNEL(min) OLV_UNIFORM_KERNEL(max)
#undef OLV_UNIFORM_KERNEL
    default: return nullptr;
  }
}

bool atan2_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  for (std::size_t i = 0; i < N; ++i) p.out[0][i] = std::atan2(p.in[1][i], p.in[0][i]);
  return finite_lanes(p.out[0]);
}

// The sine and cosine of each angle in one library call: sincosf gives the
// bits sinf and cosf give, one range reduction instead of two.
bool cartesian_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  const float* __restrict rho = p.in[0];
  const float* __restrict theta = p.in[1];
  float* __restrict x = p.out[0];
  float* __restrict y = p.out[1];
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < N; ++i) {
    float s, c;
    ::sincosf(theta[i], &s, &c);
    x[i] = rho[i] * c;
    y[i] = rho[i] * s;
    bad |= non_finite_bits(x[i]) | non_finite_bits(y[i]);
  }
  return finite_bits(bad);
}

// A column times a draw of `rand`.
bool scale_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  for (std::size_t i = 0; i < N; ++i) p.out[0][i] = p.in[0][i] * p.number;
  return finite_lanes(p.out[0]);
}

// ---- Tests and choices. ----
//
// A test's result is a column of masks: the bits of a lane all ones where
// it is true, all zeros where it is false, kept in the float columns and
// only ever read and written as bits. A choice takes each lane's bits from
// one branch, so that it passes on exactly what the branch computed.

[[gnu::always_inline]] inline std::uint32_t bits_of(float v) noexcept { return std::bit_cast<std::uint32_t>(v); }
[[gnu::always_inline]] inline float mask_of(bool t) noexcept {
  return std::bit_cast<float>(0u - static_cast<std::uint32_t>(t));
}

// Ordered tests of scalars, as a single run makes them (in double, which
// orders floats as float does). A NaN on either side fails the run it is
// in: false, for the block to leave its positions to single runs.
template <Op O>
[[gnu::always_inline]] inline bool order_body(const float* __restrict a, const float* __restrict b,
                                              float* __restrict r) {
  std::uint32_t nan = 0;
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    const float x = a[i], y = b[i];
    bool t;
    if constexpr (O == Op::gt) t = x > y;
    else if constexpr (O == Op::gteq) t = x >= y;
    else if constexpr (O == Op::lr) t = x < y;
    else t = x <= y;
    r[i] = mask_of(t);
    nan |= static_cast<std::uint32_t>(x != x) | static_cast<std::uint32_t>(y != y);
  }
  return nan == 0;
}

// Component k of an equality of float values: whether the components are
// equal (IEEE equality, as values compare), and'ed with the masks of the
// components before (`First`: there are none).
template <bool First>
[[gnu::always_inline]] inline bool equal_body(const float* __restrict a, const float* __restrict b,
                                              float* __restrict r) {
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t e = 0u - static_cast<std::uint32_t>(a[i] == b[i]);
    if constexpr (!First) e &= bits_of(r[i]);
    r[i] = std::bit_cast<float>(e);
  }
  return true;
}


template <Bits B>
[[gnu::always_inline]] inline bool bits_body(const float* __restrict a, const float* __restrict b,
                                             const float* __restrict c, float* __restrict r) {
#pragma GCC unroll 4
  for (std::size_t i = 0; i < N; ++i) {
    const std::uint32_t x = bits_of(a[i]);
    std::uint32_t v;
    if constexpr (B == Bits::negate) {
      v = ~x;
    } else {
      const std::uint32_t y = bits_of(b[i]);
      if constexpr (B == Bits::both) v = x & y;
      else if constexpr (B == Bits::either) v = x | y;
      else if constexpr (B == Bits::same) v = ~(x ^ y);
      else if constexpr (B == Bits::differ) v = x ^ y;
      else if constexpr (B == Bits::but) v = x & ~y;
      else v = (x & y) | (~x & bits_of(c[i]));
    }
    r[i] = std::bit_cast<float>(v);
  }
  return true;
}

// False when a column in in[1..] is not finite at a lane whose mask in
// in[0] is true.
bool guarded_finite_pass(const Pass& p, const FunctionContext&) {
  check_pass(p);
  const float* __restrict mask = p.in[0];
  std::uint32_t bad = 0;
  for (std::size_t k = 1; k < p.in.size() && p.in[k] != nullptr; ++k) {
    const float* __restrict c = p.in[k];
    for (std::size_t i = 0; i < N; ++i) bad |= bits_of(mask[i]) & non_finite_bits(c[i]);
  }
  return finite_bits(bad);
}

template <Op O>
bool order_kernel(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return order_body<O>(p.in[0], p.in[1], p.out[0]);
}
template <bool First>
bool equal_kernel(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return equal_body<First>(p.in[0], p.in[1], p.out[0]);
}
template <Bits B>
bool bits_kernel(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return bits_body<B>(p.in[0], p.in[1], p.in[2], p.out[0]);
}
#if defined(__x86_64__)
template <Op O>
[[gnu::target("avx2")]] bool order_kernel_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return order_body<O>(p.in[0], p.in[1], p.out[0]);
}
template <bool First>
[[gnu::target("avx2")]] bool equal_kernel_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return equal_body<First>(p.in[0], p.in[1], p.out[0]);
}
template <Bits B>
[[gnu::target("avx2")]] bool bits_kernel_wide(const Pass& p, const FunctionContext&) {
  check_pass(p);
  return bits_body<B>(p.in[0], p.in[1], p.in[2], p.out[0]);
}
#endif

template <Op O>
Runner pick_order_kernel() {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &order_kernel_wide<O>;
#endif
  return &order_kernel<O>;
}

Runner order_kernel_for(Op op) {
  switch (op) {
    case Op::gt: return pick_order_kernel<Op::gt>();
    case Op::gteq: return pick_order_kernel<Op::gteq>();
    case Op::lr: return pick_order_kernel<Op::lr>();
    default: return pick_order_kernel<Op::lreq>();
  }
}

Runner equal_kernel_for(bool first) {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return first ? &equal_kernel_wide<true> : &equal_kernel_wide<false>;
#endif
  return first ? &equal_kernel<true> : &equal_kernel<false>;
}

template <Bits B>
Runner bits_kernel_for() {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &bits_kernel_wide<B>;
#endif
  return &bits_kernel<B>;
}



void fill_column(float* p, float v) noexcept { fill(p, v); }
bool copy_finite(float* to, const float* from) noexcept { return copy_finite_narrow(to, from); }
bool copy_finite_wide(float* to, const float* from) noexcept {
#if defined(__x86_64__)
  return copy_finite_avx2(to, from);
#else
  return copy_finite_narrow(to, from);
#endif
}

Runner bits_kernel_for(Bits b) {
  switch (b) {
    case Bits::both: return bits_kernel_for<Bits::both>();
    case Bits::either: return bits_kernel_for<Bits::either>();
    case Bits::negate: return bits_kernel_for<Bits::negate>();
    case Bits::same: return bits_kernel_for<Bits::same>();
    case Bits::differ: return bits_kernel_for<Bits::differ>();
    case Bits::choose: return bits_kernel_for<Bits::choose>();
    case Bits::but: break;
  }
  return bits_kernel_for<Bits::but>();
}

}  // namespace olv::block_kernels
