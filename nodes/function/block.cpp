#include "nodes/function/block.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#include "image/sampling.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/function/arith.hpp"
#include "nodes/function/block_kernels.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/function/semantics.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

constexpr std::size_t N = function_block_lanes;
using Column = FunctionBlockMachine::Column;
using Pass = FunctionBlockPass;
using Op = FunctionOp;
using namespace block_kernels;

// Columns of the scratch area ahead of the steps' own columns: one of
// zeros, two of the block's positions, four per operand for values the same
// at every position, four for a result of that kind.
constexpr std::size_t zero_column = 0;
constexpr std::size_t position_columns = 1;
constexpr std::size_t operand_columns = 3;
constexpr std::size_t result_columns = operand_columns + 3 * 4;
constexpr std::size_t scratch_columns = result_columns + 4;
// The most columns the values of one block may hold at once (4 MiB of
// floats); programs that need more run position by position.
constexpr std::size_t max_step_columns = (std::size_t{1} << 20) / N;
// The most columns kept filled with one number each, for every block.
constexpr std::size_t max_constant_columns = 256;

// What a step in columns comes to.
enum class Outcome {
  done,
  single,   // this block runs position by position
  refused,  // every block of the program does
};

// Filtered reads of an image of C channels, inlined into one loop per
// channel count so that a lane costs no call and no test of the image's
// kind.
template <int C>
void sample_bilinear_lanes(const Pass& p, const Image& img, bool wrap) noexcept {
  for (std::size_t i = 0; i < N; ++i) {
    float px[4];
    detail::read_bilinear<C>(img, p.in[0][i], p.in[1][i], wrap, px);
    if constexpr (C == 4) {
      for (int k = 0; k < p.n; ++k) p.out[k][i] = px[k];
    } else {
      // A grey texel reads (g, g, g, 1).
      for (int k = 0; k < p.n; ++k) p.out[k][i] = k < 3 ? px[0] : 1.0f;
    }
  }
}

// The sampler's image `index` at the positions (in[0], in[1]), its `n`
// channels: filtered with `flag`, else the texel under the position.
bool sample_pass(const Pass& p, const FunctionContext& ctx) {
  const auto index = static_cast<std::size_t>(p.index);
  const Image* img = index < ctx.images.size() && ctx.images[index] ? &*ctx.images[index] : nullptr;
  if (img != nullptr && p.flag) {
    if (img->color()) {
      sample_bilinear_lanes<4>(p, *img, ctx.tiling);
    } else {
      sample_bilinear_lanes<1>(p, *img, ctx.tiling);
    }
    return true;
  }
  for (std::size_t i = 0; i < N; ++i) {
    Rgba px{0.f, 0.f, 0.f, 0.f};
    if (img != nullptr) {
      const float fx = std::floor(static_cast<float>(img->width()) * p.in[0][i]);
      const float fy = std::floor(static_cast<float>(img->height()) * p.in[1][i]);
      px = img->texel(saturating_cast<std::int64_t>(fx), saturating_cast<std::int64_t>(fy), ctx.tiling);
    }
    for (int k = 0; k < p.n; ++k) p.out[k][i] = px[static_cast<std::size_t>(k)];
  }
  return true;
}

// ---- The columns of a block. ----

// The own columns after the scratch area and the constants': each is taken
// for the result of a step and read by every value that holds it (a slot,
// a kept result); once none does, it is free for the next step. A column
// filled with a number for an operand the same at every position is a
// constant's, so that every block reads it without filling it again.
struct Columns {
  FunctionBlockMachine& m;
  float* base;

  std::size_t index(const float* p) const noexcept {
    const std::size_t i = static_cast<std::size_t>(p - base) / N;
    return p >= base && i < max_step_columns ? i : max_step_columns;
  }
  float* take() {
    std::uint32_t i;
    if (!m.free.empty()) {
      i = m.free.back();
      m.free.pop_back();
    } else if (m.fresh < max_step_columns) {
      i = m.fresh++;
    } else {
      return nullptr;
    }
    return base + std::size_t{i} * N;
  }
  void hold(const Column& c) {
    for (int k = 0; k < c.n; ++k)
      if (const std::size_t i = index(c.c[k]); i < max_step_columns) ++m.readers[i];
  }
  void release(const Column& c) {
    for (int k = 0; k < c.n; ++k)
      if (const std::size_t i = index(c.c[k]); i < max_step_columns && --m.readers[i] == 0)
        m.free.push_back(static_cast<std::uint32_t>(i));
  }
  // A column taken by a step that holds no value of its result.
  void give_back(float* p) {
    if (const std::size_t i = index(p); i < max_step_columns && m.readers[i] == 0)
      m.free.push_back(static_cast<std::uint32_t>(i));
  }
  // A column of `v` in every lane, kept for good in the constants' area
  // (never a step's: a block that makes the passes again fills none of
  // them); null when no more are kept.
  const float* constant(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    float* area = base - max_constant_columns * N;
    if (auto it = m.constants.find(bits); it != m.constants.end()) return area + std::size_t{it->second} * N;
    if (m.constants.size() >= max_constant_columns) return nullptr;
    const auto i = static_cast<std::uint32_t>(m.constants.size());
    fill_column(area + std::size_t{i} * N, v);
    m.constants.emplace(bits, i);
    return area + std::size_t{i} * N;
  }
  // Every column free (a block's values are gone once it has answered or
  // given up).
  void reset() {
    m.free.clear();
    for (std::uint32_t i = m.fresh; i-- > 0;) {
      m.readers[i] = 0;
      m.free.push_back(i);
    }
  }
};

// An operand seen as float lanes, as the single run's lane reading sees it:
// a scalar repeated in every component, a short vector padded with zeros.
struct Operand {
  std::array<const float*, 4> c{};
  int n = 0;
  bool finite = true;
  bool float2 = false;
};

// The positions each branch of a blended plan is evaluated for, as masks:
// the branch's condition (or its negation) and'ed with the masks of the
// branches around it. Worked out when a step in the branch first fails at
// some position, and kept until its if-else is applied.
struct Guards {
  FunctionBlockMachine& m;
  std::span<const FunctionGuard> table;
  Columns& store;
  const Value* stack;
  const float* zeros;
  const FunctionContext& ctx;
  std::vector<Pass>* record;

  bool run(const Pass& p) {
    if (record != nullptr) record->push_back(p);
    return p.run(p, ctx);
  }
  const float* known(std::uint32_t g) const {
    for (const FunctionBlockMachine::Guard& a : m.guards)
      if (a.id == g) return a.mask;
    return nullptr;
  }
  // True when no position takes branch g, by a condition the same at every
  // position (of g or of a branch around it).
  bool dead(std::uint32_t g) const {
    for (; g != 0; g = table[g].parent) {
      const FunctionGuard& branch = table[g];
      if (m.slots[branch.slot].n != 0) continue;
      const bool* b = stack[branch.slot].as_bool();
      if (b != nullptr && *b != branch.when) return true;
    }
    return false;
  }
  // The masks of branch g; null when there is no column for them.
  const float* mask(std::uint32_t g) {
    if (const float* k = known(g)) return k;
    std::vector<std::uint32_t>& chain = m.guard_chain;
    chain.clear();
    for (std::uint32_t h = g; h != 0 && known(h) == nullptr; h = table[h].parent) chain.push_back(h);
    for (std::size_t c = chain.size(); c-- > 0;) {
      const FunctionGuard& branch = table[chain[c]];
      const float* parent = branch.parent != 0 ? known(branch.parent) : nullptr;
      const Column& cond = m.slots[branch.slot];
      const float* mask;
      float* own = nullptr;
      if (!cond.boolean) {
        // A condition the same everywhere. (One that is no boolean fails
        // where the if-else is applied.)
        const bool* b = cond.n == 0 ? stack[branch.slot].as_bool() : nullptr;
        if (b == nullptr || *b != branch.when) {
          mask = zeros;
        } else if (parent != nullptr) {
          mask = parent;
        } else if ((mask = store.constant(all_ones)) == nullptr) {
          if ((own = store.take()) == nullptr) return nullptr;
          run({.run = &fill_pass, .out = {own}, .number = all_ones});
          mask = own;
        }
      } else if (parent == nullptr && branch.when) {
        mask = cond.c[0];
      } else {
        if ((own = store.take()) == nullptr) return nullptr;
        if (parent == nullptr)
          run({.run = bits_kernel_for(Bits::negate), .in = {cond.c[0], zeros, zeros}, .out = {own}});
        else
          run({.run = branch.when ? bits_kernel_for(Bits::both) : bits_kernel_for(Bits::but),
               .in = {parent, cond.c[0], zeros},
               .out = {own}});
        mask = own;
      }
      m.guards.push_back({chain[c], branch.slot, mask, own});
    }
    return known(g);
  }
  // The if-else at `slot` is applied: the masks of its branches, and of any
  // inside them, are done with.
  void close(std::uint32_t slot) {
    while (!m.guards.empty() && m.guards.back().slot >= slot) {
      if (m.guards.back().own != nullptr) store.give_back(m.guards.back().own);
      m.guards.pop_back();
    }
  }
};

// Everything one step in columns reads and writes.
struct StepIo {
  const FunctionInstruction& ins;
  const Value* values;       // the value stack at the step's operands
  const Column* columns;     // the same slots' columns
  std::size_t given;         // operand count
  std::array<float*, 4> own;  // four free columns for the step's result
  float* scratch;            // the scratch area
  Columns& store;
  const FunctionContext& ctx;
  std::vector<Pass>* record;  // where the passes go; null when not kept
  Guards& guards;
  std::uint32_t guard;  // the step's branch (see FunctionStep), 0 for none
  Column result{};
  bool pure = true;  // false when a pass depends on more than the positions

  // Runs a pass, kept for the next blocks when they are recorded. A step in
  // a branch that fails at some position fails only if that position takes
  // the branch: elsewhere what it computed is never read. `inputs`: the
  // pass fails on its inputs (in[0], in[1]), not on its results.
  bool run(const Pass& p, bool inputs = false) {
    if (record != nullptr) record->push_back(p);
    if (p.run(p, ctx)) return true;
    if (guard == 0) return false;
    const std::size_t at = record != nullptr ? record->size() - 1 : 0;
    const float* mask = guards.mask(guard);
    if (mask == nullptr) return false;
    Pass check{.run = &guarded_finite_pass, .in = {mask}};
    std::size_t k = 1;
    if (inputs) {
      for (int j = 0; j < 2 && p.in[j] != nullptr; ++j) check.in[k++] = p.in[j];
    } else {
      for (float* c : p.out)
        if (c != nullptr) check.in[k++] = c;
    }
    if (record != nullptr) (*record)[at].checked = true;
    return guards.run(check);
  }
  const float* zeros() const { return scratch + zero_column * N; }

  // False when the operand is not of a float kind.
  bool operand(std::size_t k, Operand& o) {
    const Column& col = columns[k];
    const float* zero = zeros();
    if (col.n != 0) {
      if (col.boolean) return false;
      o.n = col.n;
      o.finite = col.finite;
      o.float2 = col.n == 2;
      for (int j = 0; j < 4; ++j) o.c[j] = j < col.n ? col.c[j] : (col.n == 1 ? col.c[0] : zero);
      return true;
    }
    const Value& value = values[k];
    FloatLanes l;
    if (!try_float_lanes(value, l)) return false;
    o.n = value_component_count(value);
    o.float2 = value.kind() == ValueKind::Float2;
    o.finite = true;
    // A scalar is the same column in every component; components past a
    // short vector's are zeros.
    const int filled = o.n == 1 ? 1 : 4;
    for (int j = 0; j < filled; ++j) {
      if (j < o.n && !std::isfinite(l[j])) o.finite = false;
      if (j >= o.n) {
        o.c[j] = zero;
        continue;
      }
      o.c[j] = store.constant(l[j]);
      if (o.c[j] == nullptr) {
        float* column = scratch + (operand_columns + 4 * k + j) * N;
        run({.run = &fill_pass, .out = {column}, .number = l[j]});
        o.c[j] = column;
      }
    }
    if (o.n == 1) o.c[1] = o.c[2] = o.c[3] = o.c[0];
    return true;
  }
  Operand zero() const {
    Operand o;
    o.n = 1;
    const float* z = zeros();
    o.c = {z, z, z, z};
    return o;
  }
  void finish(int n, bool finite = true) {
    result.n = static_cast<std::uint8_t>(n);
    result.finite = finite;
    for (int k = 0; k < n; ++k) result.c[k] = own[k];
  }
  // The result is the masks in own[0].
  void finish_masks() {
    finish(1);
    result.boolean = true;
  }

  // Operand k of a test or a choice as masks: a test's column, or a
  // boolean the same at every position as a column of it. False for other
  // kinds.
  bool masks(std::size_t k, const float*& mask) {
    const Column& col = columns[k];
    if (col.n != 0) {
      mask = col.c[0];
      return col.boolean;
    }
    const bool* b = values[k].as_bool();
    if (b == nullptr) return false;
    if (!*b) {
      mask = zeros();
      return true;
    }
    mask = store.constant(all_ones);
    if (mask == nullptr) {
      float* column = scratch + (operand_columns + 4 * k) * N;
      run({.run = &fill_pass, .out = {column}, .number = all_ones});
      mask = column;
    }
    return true;
  }
  bool is_masks(std::size_t k) const {
    return columns[k].n != 0 ? columns[k].boolean : values[k].kind() == ValueKind::Bool;
  }
  // Operand k as floats when it is of a float kind (float .. float4; a
  // colour the same at every position is not one).
  bool floats(std::size_t k, Operand& o) {
    if (columns[k].n == 0) {
      const ValueKind kind = values[k].kind();
      if (kind != ValueKind::Float && kind != ValueKind::Float2 && kind != ValueKind::Float3 &&
          kind != ValueKind::Float4)
        return false;
    }
    return operand(k, o);
  }
};

// True when the first n components hold finite numbers in every lane.
bool finite_components(StepIo& io, const Operand& o, int n) {
  if (o.finite) return true;
  for (int k = 0; k < n; ++k)
    if (!io.run({.run = &finite_pass, .in = {o.c[k]}}, true)) return false;
  return true;
}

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
    if (const Runner kernel = uniform_operand_kernel(code, uniform_a)) {
      const Value& uniform = io.values[uniform_a ? 0 : 1];
      FloatLanes l;
      Operand c;
      if (try_float_lanes(uniform, l) && io.operand(uniform_a ? 1 : 0, c)) {
        const int un = value_component_count(uniform);
        const int n = uniform_a ? un : c.n;
        const int bn = uniform_a ? c.n : un;
        if (bn != n && !(code == Op::mulscalar && bn == 1)) return Outcome::refused;
        for (int k = 0; k < n; ++k) {
          // A scalar is the same in every component.
          const float v = un == 1 ? l[0] : l[static_cast<std::size_t>(k)];
          if (!io.run({.run = kernel, .in = {c.c[k]}, .out = {io.own[k]}, .number = v})) return Outcome::single;
        }
        io.finish(n);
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
      const Pass p{.run = dot_product_kernel(n),
                   .in = {a.c[0], a.c[1], a.c[2], a.c[3], b.c[0], b.c[1], b.c[2], b.c[3]},
                   .out = {io.own[0]}};
      if (!io.run(p)) return Outcome::single;
      io.finish(1);
      return Outcome::done;
    }
    case Op::atan2: {
      if (!a.float2) return Outcome::refused;
      if (!io.run({.run = &atan2_pass, .in = {a.c[0], a.c[1]}, .out = {io.own[0]}})) return Outcome::single;
      io.finish(1);
      return Outcome::done;
    }
    case Op::cartesian: {
      if (n != 1) return Outcome::refused;
      if (!io.run({.run = &cartesian_pass, .in = {a.c[0], b.c[0]}, .out = {io.own[0], io.own[1]}}))
        return Outcome::single;
      io.finish(2);
      return Outcome::done;
    }
    case Op::rand: {
      // Every position draws the same numbers: the state does not depend on
      // the position, but on the context.
      io.pure = false;
      for (int k = 0; k < n; ++k) {
        const float u = fn::random_draw(random_state);
        if (!io.run({.run = &scale_pass, .in = {a.c[k]}, .out = {io.own[k]}, .number = u})) return Outcome::single;
      }
      io.finish(n);
      return Outcome::done;
    }
    default:
      break;
  }
  const Runner kernel = componentwise_kernel(code, a.finite && b.finite && x.finite);
  if (kernel == nullptr) return Outcome::refused;
  for (int k = 0; k < n; ++k)
    if (!io.run({.run = kernel, .in = {a.c[k], b.c[k], x.c[k]}, .out = {io.own[k]}})) return Outcome::single;
  io.finish(n);
  return Outcome::done;
}

// vector2 .. vector4 of float operands: the components' columns as they
// are (a column filled with a number is one of the constants, or copied out
// of the scratch area the next step reuses).
Outcome build_vector(StepIo& io, int n) {
  Operand head, tail;
  if (io.given < 2 || !io.operand(0, head) || !io.operand(1, tail)) return Outcome::refused;
  if (head.n + tail.n != n) return Outcome::refused;
  if (!finite_components(io, head, head.n) || !finite_components(io, tail, tail.n)) return Outcome::single;
  const float* scratch_end = io.scratch + scratch_columns * N;
  int k = 0;
  for (const Operand* o : {&head, &tail})
    for (int j = 0; j < o->n; ++j, ++k) {
      const float* c = o->c[j];
      if (c >= io.scratch + operand_columns * N && c < scratch_end) {
        io.run({.run = &copy_pass, .in = {c}, .out = {io.own[k]}});
        c = io.own[k];
      }
      io.result.c[k] = c;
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
    if (!src.finite && !io.run({.run = &finite_pass, .in = {src.c[idx[k]]}}, true)) return Outcome::single;
  }
  io.result.n = static_cast<std::uint8_t>(n);
  io.result.finite = true;
  return Outcome::done;
}

Outcome sample(StepIo& io) {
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
  const int n = io.ins.code == Op::samplecol ? 4 : 1;
  io.run({.run = &sample_pass,
          .in = {p.c[0], p.c[1]},
          .out = {io.own[0], io.own[1], io.own[2], io.own[3]},
          .index = index,
          .n = static_cast<std::uint8_t>(n),
          .flag = bilinear});
  io.finish(n, false);  // a sample is passed on as the image holds it
  return Outcome::done;
}

// Comparisons, with the single run's checks of kinds and shapes (a
// mismatch fails every position alike): equality of two booleans or of two
// float values of one kind, order of two float scalars.
Outcome test(StepIo& io) {
  const Op code = io.ins.code;
  if (io.given < 2) return Outcome::refused;
  const bool equality = code == Op::eq || code == Op::noteq;
  if (equality && io.is_masks(0) && io.is_masks(1)) {
    const float *a, *b;
    if (!io.masks(0, a) || !io.masks(1, b)) return Outcome::refused;
    const Runner kernel = code == Op::eq ? bits_kernel_for(Bits::same) : bits_kernel_for(Bits::differ);
    io.run({.run = kernel, .in = {a, b, io.zeros()}, .out = {io.own[0]}});
    io.finish_masks();
    return Outcome::done;
  }
  Operand a, b;
  if (!io.floats(0, a) || !io.floats(1, b) || a.n != b.n) return Outcome::refused;
  if (!equality) {
    if (a.n != 1) return Outcome::refused;
    if (!io.run({.run = order_kernel_for(code), .in = {a.c[0], b.c[0]}, .out = {io.own[0]}}, true))
      return Outcome::single;
    io.finish_masks();
    return Outcome::done;
  }
  // Not equal: the masks of equality, negated.
  float* equal = code == Op::eq ? io.own[0] : io.own[1];
  for (int k = 0; k < a.n; ++k)
    io.run({.run = equal_kernel_for(k == 0), .in = {a.c[k], b.c[k]}, .out = {equal}});
  if (code == Op::noteq) {
    const float* z = io.zeros();
    io.run({.run = bits_kernel_for(Bits::negate), .in = {equal, z, z}, .out = {io.own[0]}});
  }
  io.finish_masks();
  return Outcome::done;
}

// "and", "or" and "not" of booleans. A single run does not look at the
// second operand of "and" after false or of "or" after true; the block
// leaves a second operand that is not a boolean to single runs.
Outcome logic(StepIo& io) {
  const Op code = io.ins.code;
  const float *a, *b = io.zeros();
  if (io.given == 0 || !io.masks(0, a)) return Outcome::refused;
  if (code != Op::not_ && (io.given < 2 || !io.masks(1, b))) return Outcome::refused;
  const Runner kernel = code == Op::not_   ? bits_kernel_for(Bits::negate)
                        : code == Op::and_ ? bits_kernel_for(Bits::both)
                                           : bits_kernel_for(Bits::either);
  io.run({.run = kernel, .in = {a, b, io.zeros()}, .out = {io.own[0]}});
  io.finish_masks();
  return Outcome::done;
}

// An if-else whose condition differs between positions: both branches were
// evaluated at every position, and each position takes its own branch's
// bits. Branches of different kinds or sizes are left to single runs.
Outcome choose(StepIo& io) {
  const float* mask;
  if (io.given != 3 || !io.masks(0, mask)) return Outcome::refused;
  const Runner kernel = bits_kernel_for(Bits::choose);
  if (io.is_masks(1) && io.is_masks(2)) {
    const float *t, *e;
    if (!io.masks(1, t) || !io.masks(2, e)) return Outcome::refused;
    io.run({.run = kernel, .in = {mask, t, e}, .out = {io.own[0]}});
    io.finish_masks();
    return Outcome::done;
  }
  Operand t, e;
  if (!io.floats(1, t) || !io.floats(2, e) || t.n != e.n) return Outcome::refused;
  for (int k = 0; k < t.n; ++k) io.run({.run = kernel, .in = {mask, t.c[k], e.c[k]}, .out = {io.own[k]}});
  io.finish(t.n, t.finite && e.finite);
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

// Operations whose value the same at every position depends on the
// context (its variables, random seed, images) rather than on the
// operands alone.
inline bool reads_context(Op code) noexcept {
  return is_getter(code) || code == Op::isdefined || code == Op::set || code == Op::rand ||
         code == Op::samplelum || code == Op::samplecol || code == Op::instance;
}

Outcome column_step(StepIo& io, std::uint32_t& random_state) {
  const Op code = io.ins.code;
  if (reads_position(io.ins, io.ctx)) {
    if (code != Op::get_float2 || io.ins.type_code != TypeCode::Float2) return Outcome::refused;
    const float* positions = io.scratch + position_columns * N;
    io.result.c = {positions, positions + N, nullptr, nullptr};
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
    case Op::samplelum: case Op::samplecol: return sample(io);
    case Op::eq: case Op::noteq: case Op::gt: case Op::gteq: case Op::lr: case Op::lreq: return test(io);
    case Op::and_: case Op::or_: case Op::not_: return logic(io);
    case Op::ifelse: return choose(io);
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

void FunctionBlockMachine::reuse() {
  // A new machine in every respect but the column store it takes over.
  std::unique_ptr<float[]> store = std::move(storage);
  std::vector<std::uint32_t> counts = std::move(readers);
  *this = FunctionBlockMachine{};
  if (!store) return;
  fill_column(store.get() + zero_column * N, 0.0f);
  std::fill(counts.begin(), counts.end(), 0u);
  storage = std::move(store);
  readers = std::move(counts);
}

bool run_function_block(const FunctionProgram& program, const FunctionContext& context,
                        const float* xs, const float* ys, std::uint64_t budget,
                        FunctionBlockMachine& m, FunctionBlockResult& out) {
  using Kind = FunctionStep::Kind;
  // A blended plan's last step bounds what any run spends.
  const bool blended = program.straight.empty();
  const std::vector<FunctionStep>& plan = blended ? program.blended : program.straight;
  const std::uint32_t height = blended ? program.blended_height : program.straight_height;
  if (m.refused || plan.empty() || plan.back().spent > budget) return false;
  if (!m.storage) {
    // Pages of the store no block reaches are never touched.
    m.storage = std::make_unique_for_overwrite<float[]>(
        (scratch_columns + max_constant_columns + max_step_columns) * N);
    fill_column(m.storage.get() + zero_column * N, 0.0f);
    m.readers.assign(max_step_columns, 0);
  }
  float* scratch = m.storage.get();
  const bool wide = lanes::wide_lanes();
  auto copy = wide ? &copy_finite_wide : &copy_finite;
  // Non-finite positions are left to single runs, which report them.
  if (!copy(scratch + position_columns * N, xs) || !copy(scratch + (position_columns + 1) * N, ys)) return false;

  // The passes the last block of this plan made, again: they read the
  // positions copied above and the constants' columns, as that block did.
  // A pass failing where the last block's did not may fail at positions
  // outside its branch: a blended plan's steps look again.
  if (m.plan == program.plan_id && m.replay && m.kind == context.kind && m.wide == wide) {
    bool answered = true;
    for (const FunctionBlockPass& p : m.passes)
      if (!p.run(p, context) && !p.checked) {
        answered = false;
        break;
      }
    if (answered) {
      out = m.result;
      return true;
    }
    if (!blended) return false;
  }

  FunctionMachine& fm = m.machine;
  const std::size_t count = program.instructions.size();
  if (fm.cache.size() < count) {
    fm.cache.resize(count);
    fm.cache_stamp.resize(count, 0);
  }
  if (fm.values.size() < height) fm.values.resize(height);
  m.slots.assign(height, Column{});
  if (m.kept.size() < count) m.kept.resize(count);
  Columns store{m, scratch + (scratch_columns + max_constant_columns) * N};
  store.reset();
  m.guards.clear();
  // The passes are kept unless this plan was found to depend on the context.
  const bool recording = m.plan != program.plan_id || m.replay;
  m.plan = 0;
  m.passes.clear();
  bool pure = true;

  // Values the same at every position are computed at the first one.
  FunctionContext ctx = context;
  ctx.position = {xs[0], ys[0]};
  fm.variables.clear();
  fm.random_state = function_random_state(ctx, program.seed);
  Value* stack = fm.values.data();
  Value result;
  std::string error;
  Guards guards{m, program.guards, store, stack, scratch + zero_column * N, context,
                recording ? &m.passes : nullptr};
  for (const FunctionStep& step : plan) {
    // A value that varies lives in its columns alone: the stack's values
    // and the cache are read only where a value is the same everywhere.
    if (step.kind == Kind::reuse) {
      Column& kept = m.kept[step.instruction];
      if (kept.n == 0) stack[step.slot] = fm.cache[step.instruction];
      m.slots[step.slot] = kept;
      // The slot takes over the kept result's hold after its last reuse.
      if (step.last) kept = Column{};
      else store.hold(kept);
      continue;
    }
    const FunctionInstruction& ins = program.instructions[step.instruction];
    Column* operands = m.slots.data() + step.slot;
    if (step.guard != 0 && guards.dead(step.guard)) {
      // No position reads the step's result (the if-else reading it takes
      // its other branch everywhere, and so do those reading it again).
      for (std::uint32_t k = 0; k < step.operands; ++k) store.release(operands[k]);
      operands[0] = Column{};
      if (step.kind == Kind::apply_keep) m.kept[step.instruction] = Column{};
      if (ins.code == Op::ifelse) guards.close(step.slot);
      continue;
    }
    bool varying = reads_position(ins, ctx);
    for (std::uint32_t k = 0; k < step.operands; ++k) varying = varying || operands[k].n != 0;
    if (ins.code == Op::ifelse && operands[0].n == 0) {
      // A condition the same at every position: its branch's value or
      // columns, as they are.
      const bool* b = stack[step.slot].as_bool();
      if (b == nullptr || step.operands != 3) return false;
      const std::uint32_t k = *b ? 1 : 2;
      const Column chosen = operands[k];
      if (chosen.n == 0) stack[step.slot] = stack[step.slot + k];
      store.hold(chosen);
      for (std::uint32_t j = 0; j < step.operands; ++j) store.release(operands[j]);
      operands[0] = chosen;
    } else if (!varying) {
      pure = pure && !reads_context(ins.code);
      const std::span<const Value> values(stack + step.slot, step.operands);
      if (!quick_function_op(ins, values, ctx, stack[step.slot])) {
        if (!apply_function_op(ins, values, fm.variables, fm.random_state, ctx, result, error))
          return false;
        stack[step.slot].swap(result);
      }
      operands[0] = Column{};
    } else {
      StepIo io{ins,     stack + step.slot, operands, step.operands, {}, scratch, store, context,
                recording ? &m.passes : nullptr, guards, step.guard};
      for (float*& c : io.own)
        if ((c = store.take()) == nullptr) {
          m.refused = true;
          return false;
        }
      switch (column_step(io, fm.random_state)) {
        case Outcome::done: break;
        case Outcome::single: return false;
        case Outcome::refused: m.refused = true; return false;
      }
      pure = pure && io.pure;
      // The result holds its columns before the operands let go of theirs,
      // some of which it may share.
      store.hold(io.result);
      for (std::uint32_t k = 0; k < step.operands; ++k) store.release(operands[k]);
      for (float* c : io.own) store.give_back(c);
      operands[0] = io.result;
    }
    if (ins.code == Op::ifelse) guards.close(step.slot);
    if (step.kind == Kind::apply_keep && !step.last) {
      const Column& done = operands[0];
      if (done.n == 0) fm.cache[step.instruction] = stack[step.slot];
      m.kept[step.instruction] = done;
      store.hold(done);
    }
  }

  const std::uint32_t want = program.instructions[program.result].type_code;
  const Column& last = m.slots[0];
  if (last.n != 0) {
    if (last.boolean || float_type_code(last.n) != want) return false;
    out.lanes = last.c;
    out.components = last.n;
  } else {
    FloatLanes lanes;
    if (value_type_code(stack[0]) != want || !try_float_lanes(stack[0], lanes)) return false;
    out.components = value_component_count(stack[0]);
    for (int k = 0; k < out.components; ++k) {
      float* column = scratch + (result_columns + k) * N;
      const FunctionBlockPass p{.run = &fill_pass, .out = {column}, .number = lanes[static_cast<std::size_t>(k)]};
      if (recording) m.passes.push_back(p);
      p.run(p, context);
      out.lanes[static_cast<std::size_t>(k)] = column;
    }
  }
  m.plan = program.plan_id;
  m.replay = recording && pure;
  m.kind = context.kind;
  m.wide = wide;
  m.result = out;
  return true;
}

}  // namespace olv
