#include "nodes/function/block.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "nodes/atomic/lanes.hpp"
#include "nodes/function/arith.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/semantics.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

constexpr std::size_t N = function_block_lanes;
static_assert(N % 8 == 0, "the wide kernels take eight lanes at a time");
using Column = FunctionBlockMachine::Column;
using Op = FunctionOp;

// Columns of the scratch area ahead of the steps' own columns: one of
// zeros, four per operand for values the same at every position, four for
// a result of that kind.
constexpr std::size_t zero_column = 0;
constexpr std::size_t operand_columns = 1;
constexpr std::size_t result_columns = operand_columns + 3 * 4;
constexpr std::size_t scratch_columns = result_columns + 4;
// The most columns the steps of one block may hold (4 MiB of floats);
// programs that need more run position by position.
constexpr std::size_t max_step_columns = (std::size_t{1} << 20) / N;

// What a step in columns comes to.
enum class Outcome {
  done,
  single,   // this block runs position by position
  refused,  // every block of the program does
};

bool finite_lanes(const float* p) noexcept {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < N; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, p + i, sizeof bits);
    bad |= (bits & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

void fill(float* p, float v) noexcept { std::fill(p, p + N, v); }

// The components a column holds, one by one: a step has just written them
// one by one, and a wider read of the fields would wait for those writes.
void copy_live(Column& to, const Column& from) noexcept {
  to.n = from.n;
  to.finite = from.finite;
  for (int k = 0; k < from.n; ++k) to.c[k] = from.c[k];
}

// An operand seen as float lanes, as the single run's lane reading sees it:
// a scalar repeated in every component, a short vector padded with zeros.
struct Operand {
  std::array<const float*, 4> c{};
  int n = 0;
  bool finite = true;
  bool float2 = false;
};

// False when the operand is not of a float kind.
bool read_operand(const Value& value, const Column& col, float* scratch, const float* zero,
                  Operand& o) {
  if (col.n != 0) {
    o.n = col.n;
    o.finite = col.finite;
    o.float2 = col.n == 2;
    for (int k = 0; k < 4; ++k) o.c[k] = k < col.n ? col.c[k] : (col.n == 1 ? col.c[0] : zero);
    return true;
  }
  FloatLanes l;
  if (!try_float_lanes(value, l)) return false;
  o.n = value_component_count(value);
  o.float2 = value.kind() == ValueKind::Float2;
  o.finite = true;
  // A scalar is the same column in every component; components past a
  // short vector's are zeros.
  const int filled = o.n == 1 ? 1 : 4;
  for (int k = 0; k < filled; ++k) {
    if (k < o.n && !std::isfinite(l[k])) o.finite = false;
    if (k >= o.n) {
      o.c[k] = zero;
      continue;
    }
    float* column = scratch + k * N;
    fill(column, l[k]);
    o.c[k] = column;
  }
  if (o.n == 1) o.c[1] = o.c[2] = o.c[3] = o.c[0];
  return true;
}

// True when the first n components hold finite numbers in every lane.
bool finite_components(const Operand& o, int n) {
  if (o.finite) return true;
  for (int k = 0; k < n; ++k)
    if (!finite_lanes(o.c[k])) return false;
  return true;
}

// A kernel writes N results and returns whether all of them are finite.
using Kernel = bool (*)(const float*, const float*, const float*, float*);

template <Op O>
[[gnu::always_inline]] inline bool componentwise_body(const float* __restrict a,
                                                      const float* __restrict b,
                                                      const float* __restrict x,
                                                      float* __restrict r) {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const float v = fn::float_op(O, a[i], b[i], x[i]);
    r[i] = v;
    bad |= (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

// Each kernel for any x86-64 and for processors with AVX2, chosen at run
// time: the same IEEE operations either way (rounding, square roots and
// arithmetic are exact per lane; the other functions stay library calls).
template <Op O>
bool componentwise(const float* a, const float* b, const float* x, float* r) {
  return componentwise_body<O>(a, b, x, r);
}
#if defined(__x86_64__)
template <Op O>
[[gnu::target("avx2")]] bool componentwise_wide(const float* a, const float* b, const float* x,
                                                float* r) {
  if constexpr (O == Op::floor || O == Op::ceil) {
    // The compiler leaves floor and ceil one lane at a time (it keeps the
    // library's exception behaviour); the rounding instruction gives the
    // same results eight lanes at a time: every finite input, -0, the
    // infinities, and NaN as a quiet NaN.
    constexpr int mode = O == Op::floor ? (_MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC)
                                        : (_MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    const __m256i exponent = _mm256_set1_epi32(0x7f800000);
    __m256i bad = _mm256_setzero_si256();
    for (std::size_t i = 0; i < N; i += 8) {
      const __m256 v = _mm256_round_ps(_mm256_loadu_ps(a + i), mode);
      _mm256_storeu_ps(r + i, v);
      const __m256i e = _mm256_and_si256(_mm256_castps_si256(v), exponent);
      bad = _mm256_or_si256(bad, _mm256_cmpeq_epi32(e, exponent));
    }
    (void)b;
    (void)x;
    return _mm256_testz_si256(bad, bad) != 0;
  } else {
    return componentwise_body<O>(a, b, x, r);
  }
}
#endif

template <Op O>
Kernel pick_kernel() {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &componentwise_wide<O>;
#endif
  return &componentwise<O>;
}

Kernel componentwise_kernel(Op op) {
  switch (op) {
#define OLV_KERNEL(name) \
  case Op::name: return pick_kernel<Op::name>();
    OLV_KERNEL(add) OLV_KERNEL(sub) OLV_KERNEL(mul) OLV_KERNEL(mulscalar) OLV_KERNEL(div)
    OLV_KERNEL(mod) OLV_KERNEL(neg) OLV_KERNEL(abs) OLV_KERNEL(min) OLV_KERNEL(max)
    OLV_KERNEL(floor) OLV_KERNEL(ceil) OLV_KERNEL(sqrt) OLV_KERNEL(exp) OLV_KERNEL(log)
    OLV_KERNEL(log2) OLV_KERNEL(pow2) OLV_KERNEL(pow) OLV_KERNEL(sin) OLV_KERNEL(cos)
    OLV_KERNEL(tan) OLV_KERNEL(lerp)
#undef OLV_KERNEL
    default: return nullptr;
  }
}

// The dot product of `Components` columns of each side in one pass, summed
// from -0 in component order as a single run sums it.
using DotKernel = bool (*)(const float* const*, const float* const*, float*);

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
  for (std::size_t i = 0; i < N; ++i) {
    float v = -0.0f + a0[i] * b0[i];
    if constexpr (Components > 1) v += a1[i] * b1[i];
    if constexpr (Components > 2) v += a2[i] * b2[i];
    if constexpr (Components > 3) v += a3[i] * b3[i];
    r[i] = v;
    bad |= (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

template <int Components>
bool dot_kernel(const float* const* a, const float* const* b, float* r) {
  return dot_body<Components>(a, b, r);
}
#if defined(__x86_64__)
template <int Components>
[[gnu::target("avx2")]] bool dot_kernel_wide(const float* const* a, const float* const* b, float* r) {
  return dot_body<Components>(a, b, r);
}
#endif

template <int Components>
DotKernel pick_dot_kernel() {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return &dot_kernel_wide<Components>;
#endif
  return &dot_kernel<Components>;
}

DotKernel dot_product_kernel(int components) {
  switch (components) {
    case 1: return pick_dot_kernel<1>();
    case 2: return pick_dot_kernel<2>();
    case 3: return pick_dot_kernel<3>();
    default: return pick_dot_kernel<4>();
  }
}

// Binary kernels with one operand the same at every position, read as one
// number rather than a filled column: `UniformA` says which side it is.
using UniformKernel = bool (*)(const float*, float, float*);

template <Op O, bool UniformA>
[[gnu::always_inline]] inline bool uniform_body(const float* __restrict column, float s, float* __restrict r) {
  std::uint32_t bad = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const float v = UniformA ? fn::float_op(O, s, column[i], 0.0f) : fn::float_op(O, column[i], s, 0.0f);
    r[i] = v;
    bad |= (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u ? 1u : 0u;
  }
  return bad == 0;
}

template <Op O, bool UniformA>
bool uniform_kernel(const float* column, float s, float* r) {
  return uniform_body<O, UniformA>(column, s, r);
}
#if defined(__x86_64__)
template <Op O, bool UniformA>
[[gnu::target("avx2")]] bool uniform_kernel_wide(const float* column, float s, float* r) {
  return uniform_body<O, UniformA>(column, s, r);
}
#endif

template <Op O>
UniformKernel pick_uniform_kernel(bool uniform_a) {
#if defined(__x86_64__)
  if (lanes::wide_lanes()) return uniform_a ? &uniform_kernel_wide<O, true> : &uniform_kernel_wide<O, false>;
#endif
  return uniform_a ? &uniform_kernel<O, true> : &uniform_kernel<O, false>;
}

UniformKernel uniform_operand_kernel(Op op, bool uniform_a) {
  switch (op) {
#define OLV_UNIFORM_KERNEL(name) \
  case Op::name: return pick_uniform_kernel<Op::name>(uniform_a);
    OLV_UNIFORM_KERNEL(add) OLV_UNIFORM_KERNEL(sub) OLV_UNIFORM_KERNEL(mul) OLV_UNIFORM_KERNEL(mulscalar)
    OLV_UNIFORM_KERNEL(div) OLV_UNIFORM_KERNEL(min) OLV_UNIFORM_KERNEL(max)
#undef OLV_UNIFORM_KERNEL
    default: return nullptr;
  }
}

// Everything one step in columns reads and writes.
struct StepIo {
  const FunctionInstruction& ins;
  const Value* values;       // the value stack at the step's operands
  const Column* columns;     // the same slots' columns
  std::size_t given;         // operand count
  float* own;                // four free columns for the step's result
  float* scratch;            // the scratch area
  Column& result;

  bool operand(std::size_t k, Operand& o) const {
    return read_operand(values[k], columns[k], scratch + (operand_columns + 4 * k) * N,
                        scratch + zero_column * N, o);
  }
  Operand zero() const {
    Operand o;
    o.n = 1;
    const float* z = scratch + zero_column * N;
    o.c = {z, z, z, z};
    return o;
  }
  int written = 0;           // own columns used
  float* out(int k) {
    written = std::max(written, k + 1);
    return own + k * N;
  }
  Outcome finish(int n) {
    result.n = static_cast<std::uint8_t>(n);
    result.finite = true;
    for (int k = 0; k < n; ++k) {
      result.c[k] = out(k);
      if (!finite_lanes(out(k))) return Outcome::single;
    }
    return Outcome::done;
  }
};

// Float arithmetic with the lane rules of the single run's general path:
// the same shape checks (a mismatch would fail every position alike) and
// the same per-component formulas.
Outcome arithmetic(StepIo& io, std::uint32_t& random_state) {
  const Op code = io.ins.code;
  if (io.given == 0) return Outcome::refused;
  IntLanes ints;
  if (io.columns[0].n == 0 && try_int_lanes(io.values[0], ints)) return Outcome::refused;
  // One operand of a binary operation the same at every position: read as
  // a number by the kernel (the same operation on the same numbers as with
  // a filled column), after the same shape checks.
  if (io.given == 2 && (io.columns[0].n == 0) != (io.columns[1].n == 0)) {
    const bool uniform_a = io.columns[0].n == 0;
    if (const UniformKernel kernel = uniform_operand_kernel(code, uniform_a)) {
      const Value& uniform = io.values[uniform_a ? 0 : 1];
      FloatLanes l;
      Operand c;
      if (try_float_lanes(uniform, l) && io.operand(uniform_a ? 1 : 0, c)) {
        const int un = value_component_count(uniform);
        const int n = uniform_a ? un : c.n;
        const int bn = uniform_a ? c.n : un;
        if (bn != n && !(code == Op::mulscalar && bn == 1)) return Outcome::refused;
        bool finite = true;
        for (int k = 0; k < n; ++k) {
          // A scalar is the same in every component.
          const float v = un == 1 ? l[0] : l[static_cast<std::size_t>(k)];
          finite = kernel(c.c[k], v, io.out(k)) && finite;
        }
        if (!finite) return Outcome::single;
        io.result.n = static_cast<std::uint8_t>(n);
        io.result.finite = true;
        for (int k = 0; k < n; ++k) io.result.c[k] = io.out(k);
        return Outcome::done;
      }
    }
  }
  Operand a, b = io.zero(), x = io.zero();
  if (!io.operand(0, a)) return Outcome::refused;
  const int n = a.n;
  if (io.given > 1) {
    if (!io.operand(1, b)) return Outcome::refused;
    if (b.n != n && !(code == Op::mulscalar && b.n == 1)) return Outcome::refused;
  }
  if (io.given > 2) {
    if (!io.operand(2, x)) return Outcome::refused;
    if (x.n != n && x.n > 1) return Outcome::refused;
  }
  switch (code) {
    case Op::dot: {
      if (!dot_product_kernel(n)(a.c.data(), b.c.data(), io.out(0))) return Outcome::single;
      io.result.n = 1;
      io.result.finite = true;
      io.result.c[0] = io.out(0);
      return Outcome::done;
    }
    case Op::atan2: {
      if (!a.float2) return Outcome::refused;
      float* r = io.out(0);
      for (std::size_t i = 0; i < N; ++i) r[i] = std::atan2(a.c[1][i], a.c[0][i]);
      return io.finish(1);
    }
    case Op::cartesian: {
      if (n != 1) return Outcome::refused;
      float* r0 = io.out(0);
      float* r1 = io.out(1);
      for (std::size_t i = 0; i < N; ++i) {
        r0[i] = a.c[0][i] * std::cos(b.c[0][i]);
        r1[i] = a.c[0][i] * std::sin(b.c[0][i]);
      }
      return io.finish(2);
    }
    case Op::rand: {
      // Every position draws the same numbers: the state does not depend on
      // the position.
      for (int k = 0; k < n; ++k) {
        const float u = fn::random_draw(random_state);
        float* r = io.out(k);
        for (std::size_t i = 0; i < N; ++i) r[i] = a.c[k][i] * u;
      }
      return io.finish(n);
    }
    default:
      break;
  }
  const Kernel kernel = componentwise_kernel(code);
  if (kernel == nullptr) return Outcome::refused;
  bool finite = true;
  for (int k = 0; k < n; ++k) finite = kernel(a.c[k], b.c[k], x.c[k], io.out(k)) && finite;
  if (!finite) return Outcome::single;
  io.result.n = static_cast<std::uint8_t>(n);
  io.result.finite = true;
  for (int k = 0; k < n; ++k) io.result.c[k] = io.out(k);
  return Outcome::done;
}

// vector2 .. vector4 of float operands.
Outcome build_vector(StepIo& io, int n) {
  Operand head, tail;
  if (io.given < 2 || !io.operand(0, head) || !io.operand(1, tail)) return Outcome::refused;
  if (head.n + tail.n != n) return Outcome::refused;
  if (!finite_components(head, head.n) || !finite_components(tail, tail.n)) return Outcome::single;
  int k = 0;
  for (const auto& [o, column] : {std::pair{&head, io.columns[0]}, std::pair{&tail, io.columns[1]}})
    for (int j = 0; j < o->n; ++j, ++k) {
      if (column.n != 0) {
        io.result.c[k] = o->c[j];
      } else {
        // Scratch columns are reused by the next step.
        std::memcpy(io.out(k), o->c[j], N * sizeof(float));
        io.result.c[k] = io.out(k);
      }
    }
  io.result.n = static_cast<std::uint8_t>(n);
  io.result.finite = true;
  return Outcome::done;
}

Outcome swizzle(StepIo& io, int n) {
  Operand src;
  if (io.given == 0 || !io.operand(0, src)) return Outcome::refused;
  IntLanes idx{0, 0, 0, 0};
  if (io.ins.value && !try_int_lanes(*io.ins.value, idx)) return Outcome::refused;
  for (int k = 0; k < n; ++k) {
    if (idx[k] < 0 || idx[k] >= src.n) return Outcome::refused;
    io.result.c[k] = src.c[idx[k]];
    if (!src.finite && !finite_lanes(src.c[idx[k]])) return Outcome::single;
  }
  io.result.n = static_cast<std::uint8_t>(n);
  io.result.finite = true;
  return Outcome::done;
}

Outcome sample(StepIo& io, const FunctionContext& ctx) {
  Operand p;
  if (io.given == 0 || !io.operand(0, p) || !p.float2) return Outcome::refused;
  std::int32_t index = 0;
  bool bilinear = true;
  if (io.ins.value) {
    IntLanes s;
    if (!try_int_lanes(*io.ins.value, s)) return Outcome::refused;
    index = s[0];
    bilinear = s[1] != 0;
  }
  if (index < 0) return Outcome::refused;
  const bool colour = io.ins.code == Op::samplecol;
  const int n = colour ? 4 : 1;
  const Image* img = static_cast<std::size_t>(index) < ctx.images.size() && ctx.images[index]
                         ? &*ctx.images[index]
                         : nullptr;
  float* out[4] = {};
  for (int k = 0; k < n; ++k) out[k] = io.out(k);
  for (std::size_t i = 0; i < N; ++i) {
    Rgba px{0.f, 0.f, 0.f, 0.f};
    if (img != nullptr) {
      const float u = p.c[0][i], v = p.c[1][i];
      if (bilinear) {
        px = img->sample_bilinear(u, v, ctx.tiling);
      } else {
        const float fx = std::floor(static_cast<float>(img->width()) * u);
        const float fy = std::floor(static_cast<float>(img->height()) * v);
        px = img->texel(saturating_cast<std::int64_t>(fx), saturating_cast<std::int64_t>(fy),
                        ctx.tiling);
      }
    }
    for (int k = 0; k < n; ++k) out[k][i] = px[static_cast<std::size_t>(k)];
  }
  io.result.n = static_cast<std::uint8_t>(n);
  io.result.finite = false;  // a sample is passed on as the image holds it
  for (int k = 0; k < n; ++k) io.result.c[k] = io.out(k);
  return Outcome::done;
}

inline bool is_getter(Op code) noexcept {
  switch (code) {
    case Op::get_float1: case Op::get_float2: case Op::get_float3: case Op::get_float4:
    case Op::get_integer1: case Op::get_integer2: case Op::get_integer3: case Op::get_integer4:
    case Op::get_bool: case Op::get_string:
      return true;
    default:
      return false;
  }
}

// A read of "$pos" in a context that has positions.
inline bool reads_position(const FunctionInstruction& ins, const FunctionContext& ctx) {
  if (!is_getter(ins.code) || ctx.kind == FunctionEvalKind::value || !ins.value) return false;
  const std::string* name = ins.value->as_text();
  return name != nullptr && name->size() == 4 && std::memcmp(name->data(), "$pos", 4) == 0;
}

Outcome column_step(StepIo& io, const FunctionContext& ctx, const float* xs, const float* ys,
                    std::uint32_t& random_state) {
  const Op code = io.ins.code;
  if (reads_position(io.ins, ctx)) {
    if (code != Op::get_float2 || io.ins.type_code != TypeCode::Float2) return Outcome::refused;
    io.result.c = {xs, ys, nullptr, nullptr};
    io.result.n = 2;
    io.result.finite = true;
    return Outcome::done;
  }
  switch (code) {
    case Op::swizzle1: return swizzle(io, 1);
    case Op::swizzle2: return swizzle(io, 2);
    case Op::swizzle3: return swizzle(io, 3);
    case Op::swizzle4: return swizzle(io, 4);
    case Op::vector2: return build_vector(io, 2);
    case Op::vector3: return build_vector(io, 3);
    case Op::vector4: return build_vector(io, 4);
    case Op::samplelum: case Op::samplecol: return sample(io, ctx);
    case Op::passthrough:
      if (io.given == 0) return Outcome::refused;
      io.result = io.columns[0];
      return io.result.n != 0 ? Outcome::done : Outcome::refused;
    default:
      if (fn::is_componentwise_float_operation(code) || code == Op::dot || code == Op::atan2 ||
          code == Op::cartesian || code == Op::rand)
        return arithmetic(io, random_state);
      return Outcome::refused;
  }
}

std::uint32_t float_type_code(int n) noexcept {
  switch (n) {
    case 1: return TypeCode::Float;
    case 2: return TypeCode::Float2;
    case 3: return TypeCode::Float3;
    default: return TypeCode::Float4;
  }
}

}  // namespace

bool run_function_block(const FunctionProgram& program, const FunctionContext& context,
                        const float* xs, const float* ys, std::uint64_t budget,
                        FunctionBlockMachine& m, FunctionBlockResult& out) {
  using Kind = FunctionStep::Kind;
  if (m.refused || program.straight.empty() || program.straight.back().spent > budget) return false;
  if (!finite_lanes(xs) || !finite_lanes(ys)) return false;
  FunctionMachine& fm = m.machine;
  const std::size_t count = program.instructions.size();
  if (fm.cache.size() < count) {
    fm.cache.resize(count);
    fm.cache_stamp.resize(count, 0);
  }
  if (fm.values.size() < program.straight_height) fm.values.resize(program.straight_height);
  m.slots.assign(program.straight_height, Column{});
  if (m.kept.size() < count) m.kept.resize(count);
  const std::size_t steps = program.straight.size();
  const std::size_t capacity = std::min(4 * steps, max_step_columns);
  const std::size_t floats = (scratch_columns + capacity) * N;
  // The zero column is zeros from the first block on: growing the store
  // keeps it and adds zeros, and no step writes it.
  if (m.storage.size() < floats) m.storage.resize(floats, 0.0f);
  float* scratch = m.storage.data();
  float* columns = scratch + scratch_columns * N;
  std::size_t used = 0;  // step columns taken

  // Values the same at every position are computed at the first one.
  FunctionContext ctx = context;
  ctx.position = {xs[0], ys[0]};
  fm.variables.clear();
  fm.random_state = function_random_state(ctx, program.seed);
  Value* stack = fm.values.data();
  Value result;
  std::string error;
  for (std::size_t s = 0; s < steps; ++s) {
    const FunctionStep& step = program.straight[s];
    // A value that varies lives in its columns alone: the stack's values
    // and the cache are read only where a value is the same everywhere.
    if (step.kind == Kind::reuse) {
      const Column& kept = m.kept[step.instruction];
      if (kept.n == 0) stack[step.slot] = fm.cache[step.instruction];
      copy_live(m.slots[step.slot], kept);
      continue;
    }
    const FunctionInstruction& ins = program.instructions[step.instruction];
    bool varying = reads_position(ins, ctx);
    for (std::uint32_t k = 0; k < step.operands; ++k) varying = varying || m.slots[step.slot + k].n != 0;
    if (!varying) {
      const std::span<const Value> operands(stack + step.slot, step.operands);
      if (!quick_function_op(ins, operands, ctx, stack[step.slot])) {
        if (!apply_function_op(ins, operands, fm.variables, fm.random_state, ctx, result, error))
          return false;
        stack[step.slot].swap(result);
      }
      m.slots[step.slot] = Column{};
    } else {
      if (used + 4 > capacity) {
        m.refused = true;
        return false;
      }
      // The result goes straight to its slot, the first operand's: every
      // step reads its operands before it writes a result (and a copy of a
      // result just written would wait for its writes: see copy_live).
      StepIo io{ins, stack + step.slot, m.slots.data() + step.slot, step.operands,
                columns + used * N, scratch, m.slots[step.slot]};
      switch (column_step(io, ctx, xs, ys, fm.random_state)) {
        case Outcome::done: break;
        case Outcome::single: return false;
        case Outcome::refused: m.refused = true; return false;
      }
      used += static_cast<std::size_t>(io.written);
    }
    if (step.kind == Kind::apply_keep) {
      const Column& done = m.slots[step.slot];
      if (done.n == 0) fm.cache[step.instruction] = stack[step.slot];
      copy_live(m.kept[step.instruction], done);
    }
  }

  const std::uint32_t want = program.instructions[program.result].type_code;
  const Column& last = m.slots[0];
  if (last.n != 0) {
    if (float_type_code(last.n) != want) return false;
    out.lanes = last.c;
    out.components = last.n;
    return true;
  }
  FloatLanes lanes;
  if (value_type_code(stack[0]) != want || !try_float_lanes(stack[0], lanes)) return false;
  out.components = value_component_count(stack[0]);
  for (int k = 0; k < out.components; ++k) {
    float* column = scratch + (result_columns + k) * N;
    fill(column, lanes[static_cast<std::size_t>(k)]);
    out.lanes[static_cast<std::size_t>(k)] = column;
  }
  return true;
}

}  // namespace olv
