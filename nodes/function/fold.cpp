#include "nodes/function/fold.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "nodes/function/interpreter.hpp"
#include "nodes/function/semantics.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

using Op = FunctionOp;
using Item = FunctionMachine::WorkItem;
using Kind = Item::Kind;

constexpr std::uint32_t no_instruction = UINT32_MAX;

bool reads_variable(Op code) {
  switch (code) {
    case Op::get_float1: case Op::get_float2: case Op::get_float3: case Op::get_float4:
    case Op::get_integer1: case Op::get_integer2: case Op::get_integer3: case Op::get_integer4:
    case Op::get_bool: case Op::get_string:
      return true;
    default:
      return false;
  }
}

const std::string* name_of(const FunctionInstruction& ins) {
  return ins.value ? ins.value->as_text() : nullptr;
}

// A getter or "isdefined" of "$pos", or of a name that may be it (both fail
// at a position that is not finite).
bool may_read_position(const FunctionInstruction& ins) {
  if (!reads_variable(ins.code) && ins.code != Op::isdefined) return false;
  const std::string* name = name_of(ins);
  return name == nullptr || *name == "$pos";
}

// The constant operation giving `v`, for the kinds a constant holds.
std::optional<Op> constant_of(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Float: return Op::const_float1;
    case ValueKind::Float2: return Op::const_float2;
    case ValueKind::Float3: return Op::const_float3;
    case ValueKind::Float4: return Op::const_float4;
    case ValueKind::Int: return Op::const_int1;
    case ValueKind::Int2: return Op::const_int2;
    case ValueKind::Int3: return Op::const_int3;
    case ValueKind::Int4: return Op::const_int4;
    case ValueKind::Bool: return Op::const_bool;
    default: return std::nullopt;
  }
}

// The same kind and bits (a float's sign of zero and NaN payload included),
// for the kinds a constant holds.
bool same_bits(const Value& a, const Value& b) {
  if (a.kind() != b.kind() || !constant_of(a)) return false;
  if (const bool* x = a.as_bool()) return *x == *b.as_bool();
  FloatLanes fa, fb;
  if (try_float_lanes(a, fa) && try_float_lanes(b, fb))
    return std::bit_cast<std::array<std::uint32_t, 4>>(fa) == std::bit_cast<std::array<std::uint32_t, 4>>(fb);
  IntLanes ia, ib;
  return try_int_lanes(a, ia) && try_int_lanes(b, ib) && ia == ib;
}

// Everything of an instruction but a called program (never there when folding).
FunctionInstruction copy_of(const FunctionInstruction& ins) {
  FunctionInstruction c;
  c.operands = ins.operands;
  c.value = ins.value;
  c.op = ins.op;
  c.code = ins.code;
  c.id = ins.id;
  c.type_code = ins.type_code;
  c.cacheable = ins.cacheable;
  return c;
}

// What one run at the probe's position did. An evaluation is steady when
// nothing in it read the position or drew a random number: it then gives
// the same value at every position, cannot fail at any, and leaves the
// random state alone.
struct Trace {
  enum State : std::uint8_t { unseen, steady, differs, varies };
  // Per instruction: whether every application of it was steady and gave
  // the same value (that value), was steady with values that differ (in the
  // passes of a loop, or on either side of a "set"), or was not steady.
  std::vector<State> state;
  std::vector<Value> value;
  // Per "ifelse" and "sequence": the operand every pass of it went on with.
  std::vector<std::uint32_t> chosen;
  // Every application and every reuse of a kept result, in order, with the
  // budget spent once its step was done.
  struct Event {
    std::uint32_t instruction;
    std::uint64_t spent;
  };
  std::vector<Event> events;
  std::uint64_t spent = 0;
  Value result;
};

// The interpreter's work-stack run (see run_function_program), step for
// step, each value marked steady or not. Nothing when the run fails, calls
// a function instance, or goes on from a condition, a discarded first
// operand or a loop's start, test or pass that is not steady (every later
// run could go another way).
std::optional<Trace> trace_run(const FunctionProgram& program, const FunctionContext& ctx) {
  const std::size_t count = program.instructions.size();
  Trace t;
  t.state.assign(count, Trace::unseen);
  t.value.resize(count);
  t.chosen.assign(count, no_instruction);
  FunctionVariables variables;
  // The user variables last set from a value that is not steady.
  std::vector<std::string> unsteady;
  auto is_unsteady = [&](const std::string& name) {
    return std::find(unsteady.begin(), unsteady.end(), name) != unsteady.end();
  };
  std::uint32_t random_state = function_random_state(ctx, program.seed);
  std::vector<Value> values;
  std::vector<bool> steady;
  std::vector<Value> cache(count);
  std::vector<bool> cached(count, false), cache_steady(count, false);
  std::vector<Item> work{Item::make(Kind::eval, program.result, 0)};
  Value result;
  std::string error;
  // An application of instruction i (or the end of a loop) giving `value`.
  auto record = [&](std::uint32_t i, const Value& value, bool free) {
    Trace::State& state = t.state[i];
    if (!free) {
      state = Trace::varies;
    } else if (state == Trace::unseen) {
      state = Trace::steady;
      t.value[i] = value;
    } else if (state == Trace::steady && !same_bits(t.value[i], value)) {
      state = Trace::differs;
    }
    t.events.push_back({i, t.spent});
  };
  while (!work.empty()) {
    const Item item = work.back();
    work.pop_back();
    if (++t.spent > function_step_budget) return std::nullopt;
    const std::uint32_t i = item.instruction();
    const FunctionInstruction& ins = program.instructions[i];
    const std::vector<std::uint32_t>& ops = ins.operands;
    switch (item.kind()) {
      case Kind::eval: {
        if (ins.cacheable && cached[i]) {
          values.push_back(cache[i]);
          steady.push_back(cache_steady[i]);
          t.events.push_back({i, t.spent});
          break;
        }
        if (ins.sub) return std::nullopt;
        if (ins.code == Op::ifelse || ins.code == Op::sequence || ins.code == Op::while_) {
          if (ops.empty()) return std::nullopt;
          const Kind control = ins.code == Op::ifelse     ? Kind::if_else
                               : ins.code == Op::sequence ? Kind::sequence
                                                          : Kind::while_start;
          work.push_back(Item::make(control, i, 0));
          work.push_back(Item::make(Kind::eval, ops[0], 0));
          break;
        }
        work.push_back(Item::make(Kind::apply, i, static_cast<std::uint32_t>(values.size())));
        for (std::size_t k = ops.size(); k-- > 0;) work.push_back(Item::make(Kind::eval, ops[k], 0));
        break;
      }
      case Kind::apply: {
        const std::size_t base = item.extra();
        const std::size_t height = values.size();
        if (height < base) return std::nullopt;
        const std::span<const Value> operands(values.data() + base, height - base);
        bool free = ins.code != Op::rand && !may_read_position(ins);
        for (std::size_t k = base; k < height; ++k) free = free && steady[k];
        const std::string* name = name_of(ins);
        if (reads_variable(ins.code) && name != nullptr && variables.find(*name) != nullptr)
          free = free && !is_unsteady(*name);
        if (!quick_function_op(ins, operands, ctx, result) &&
            !apply_function_op(ins, operands, variables, random_state, ctx, result, error))
          return std::nullopt;
        if (ins.code == Op::set && name != nullptr) {
          std::erase(unsteady, *name);
          if (!free) unsteady.push_back(*name);
        }
        record(i, result, free);
        if (ins.cacheable) {
          cache[i] = result;
          cached[i] = true;
          cache_steady[i] = free;
        }
        values.resize(base);
        steady.resize(base);
        values.push_back(std::move(result));
        steady.push_back(free);
        break;
      }
      case Kind::if_else:
      case Kind::sequence: {
        if (values.empty() || !steady.back()) return std::nullopt;
        const Value first = std::move(values.back());
        values.pop_back();
        steady.pop_back();
        std::size_t pick = 1;
        if (item.kind() == Kind::if_else) {
          const bool* b = first.as_bool();
          if (b == nullptr) return std::nullopt;
          pick = *b ? 1 : 2;
        }
        if (ops.size() <= pick) return std::nullopt;
        if (t.chosen[i] != no_instruction && t.chosen[i] != ops[pick]) return std::nullopt;
        t.chosen[i] = ops[pick];
        work.push_back(Item::make(Kind::eval, ops[pick], 0));
        break;
      }
      // A loop is steady when its start, every test and every pass is: it
      // then becomes the constant it ends with.
      case Kind::while_start:
      case Kind::while_body: {
        if (values.empty() || !steady.back() || ops.size() < 2) return std::nullopt;
        work.push_back(Item::make(Kind::while_check, i, item.kind() == Kind::while_start ? 0 : item.extra()));
        work.push_back(Item::make(Kind::eval, ops[1], 0));
        break;
      }
      case Kind::while_check: {
        if (values.size() < 2 || !steady.back()) return std::nullopt;
        const bool* b = values.back().as_bool();
        if (b == nullptr) return std::nullopt;
        const bool done = *b;
        values.pop_back();
        steady.pop_back();
        const std::int64_t limit = function_loop_limit(ins);
        if (done || (limit >= 0 && item.extra() >= limit)) {
          record(i, values.back(), true);
          break;
        }
        values.pop_back();
        steady.pop_back();
        if (ops.size() < 3) return std::nullopt;
        const std::uint32_t passes = item.extra() == UINT32_MAX ? UINT32_MAX : item.extra() + 1;
        work.push_back(Item::make(Kind::while_body, i, passes));
        work.push_back(Item::make(Kind::eval, ops[2], 0));
        break;
      }
      default:
        return std::nullopt;
    }
  }
  if (values.size() != 1) return std::nullopt;
  t.result = std::move(values.back());
  return t;
}

}  // namespace

std::optional<FunctionProgram> fold_position_free(const FunctionProgram& program,
                                                  const FunctionContext& context) {
  const std::size_t count = program.instructions.size();
  if (count == 0 || count > FunctionMachine::WorkItem::max_instruction || program.result >= count)
    return std::nullopt;
  for (std::uint32_t i = 0; i < count; ++i)
    for (std::uint32_t o : program.instructions[i].operands)
      if (o >= i) return std::nullopt;

  std::optional<Trace> trace = trace_run(program, context);
  if (!trace) return std::nullopt;
  const Trace& t = *trace;
  {
    // The interpreter's own run must agree with the trace, in its value and
    // in the budget spent (and succeed: its failures are its to report).
    FunctionMachine machine;
    std::uint64_t budget = function_step_budget;
    const std::expected<Value, std::string> r = run_function_program(program, context, machine, budget);
    if (!r || function_step_budget - budget != t.spent ||
        (constant_of(t.result) && !same_bits(*r, t.result)))
      return std::nullopt;
  }

  const auto& instructions = program.instructions;
  auto folds = [&](std::uint32_t i) {
    return t.state[i] == Trace::steady && constant_of(t.value[i]) &&
           value_type_code(t.value[i]) == instructions[i].type_code;
  };
  // Where the users of each instruction find its value: an "ifelse" or a
  // "sequence" hands on the operand its passes went on with.
  std::vector<std::uint32_t> target(count, no_instruction);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Op code = instructions[i].code;
    if (code == Op::ifelse || code == Op::sequence)
      target[i] = t.chosen[i] == no_instruction ? no_instruction : target[t.chosen[i]];
    else if (t.state[i] != Trace::unseen)
      target[i] = i;
  }

  // What a run reaches, from the result down: a constant's operands, the
  // conditions, the branches not taken and the discarded operands are left
  // behind.
  const std::uint32_t root = target[program.result];
  if (root == no_instruction) return std::nullopt;
  std::vector<bool> kept(count, false);
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (kept[i]) continue;
    kept[i] = true;
    if (folds(i)) continue;
    for (std::uint32_t o : instructions[i].operands) {
      if (target[o] == no_instruction) return std::nullopt;
      pending.push_back(target[o]);
    }
  }
  // A steady "set" may go, or run at another point (when it is kept for a
  // user outside the operand that was discarded): no reader of its
  // variable may be left.
  std::vector<std::string> dropped;
  for (std::uint32_t i = 0; i < count; ++i)
    if (instructions[i].code == Op::set && (t.state[i] == Trace::steady || t.state[i] == Trace::differs)) {
      const std::string* name = name_of(instructions[i]);
      if (name == nullptr) return std::nullopt;
      dropped.push_back(*name);
    }
  for (std::uint32_t i = 0; i < count && !dropped.empty(); ++i) {
    const FunctionInstruction& ins = instructions[i];
    if (!kept[i] || folds(i) || !(reads_variable(ins.code) || ins.code == Op::isdefined)) continue;
    const std::string* name = name_of(ins);
    if (name == nullptr || std::find(dropped.begin(), dropped.end(), *name) != dropped.end()) return std::nullopt;
  }

  // Operands come before their users, so the order stays as it was.
  FunctionProgram out;
  out.seed = program.seed;
  std::vector<std::uint32_t> index(count, no_instruction);
  std::vector<std::uint32_t> origin;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!kept[i]) continue;
    FunctionInstruction ins = copy_of(instructions[i]);
    if (folds(i)) {
      ins.code = *constant_of(t.value[i]);
      ins.op = &function_operations()[static_cast<std::size_t>(ins.code)];
      ins.value = t.value[i];
      ins.operands.clear();
      ins.cacheable = true;
    }
    for (std::uint32_t& o : ins.operands) o = index[target[o]];
    index[i] = static_cast<std::uint32_t>(out.instructions.size());
    origin.push_back(i);
    out.instructions.push_back(std::move(ins));
  }
  out.result = index[root];
  // The run checks its value against the result's type, which a taken
  // branch may not share.
  if (instructions[root].type_code != instructions[program.result].type_code) {
    FunctionInstruction pass;
    pass.code = Op::passthrough;
    pass.op = &function_operations()[static_cast<std::size_t>(Op::passthrough)];
    pass.operands = {out.result};
    pass.id = instructions[program.result].id;
    pass.type_code = instructions[program.result].type_code;
    out.result = static_cast<std::uint32_t>(out.instructions.size());
    origin.push_back(no_instruction);
    out.instructions.push_back(std::move(pass));
  }
  plan_straight_run(out);
  if (out.straight.empty()) return std::nullopt;

  // The budget: a step of what varies is charged what the unfolded run has
  // spent at it, so that a run short of budget fails where that one would
  // (and one that fails in such a step fails with the same budget left);
  // steps of what is steady (whatever values it gave) cannot fail and add
  // nothing; the last step is charged the
  // whole run. What varies is evaluated in the same order as before, one
  // step for each of the unfolded run's.
  std::size_t next = 0;
  std::uint64_t spent = 0;
  auto next_varying = [&]() -> const Trace::Event* {
    while (next < t.events.size() && t.state[t.events[next].instruction] != Trace::varies) ++next;
    return next < t.events.size() ? &t.events[next++] : nullptr;
  };
  for (FunctionStep& step : out.straight) {
    const std::uint32_t from = origin[step.instruction];
    if (from != no_instruction && t.state[from] == Trace::varies) {
      const Trace::Event* e = next_varying();
      if (e == nullptr || e->instruction != from) return std::nullopt;
      spent = e->spent;
    }
    step.spent = spent;
  }
  if (next_varying() != nullptr || spent > t.spent) return std::nullopt;
  out.straight.back().spent = t.spent;
  return out;
}

}  // namespace olv
