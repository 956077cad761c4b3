#include "nodes/function/fold.hpp"

#include <vector>

#include "nodes/function/interpreter.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

using Op = FunctionOp;

bool reads_position(const FunctionInstruction& ins) {
  switch (ins.code) {
    case Op::get_float1: case Op::get_float2: case Op::get_float3: case Op::get_float4:
    case Op::get_integer1: case Op::get_integer2: case Op::get_integer3: case Op::get_integer4:
    case Op::get_bool: case Op::get_string:
      break;
    default:
      return false;
  }
  const std::string* name = ins.value ? ins.value->as_text() : nullptr;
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

}  // namespace

std::optional<FunctionProgram> fold_position_free(const FunctionProgram& program,
                                                  const FunctionContext& context) {
  const std::size_t count = program.instructions.size();
  if (count == 0 || count > FunctionMachine::WorkItem::max_instruction || program.result >= count)
    return std::nullopt;
  for (const FunctionInstruction& ins : program.instructions) {
    if (ins.sub || ins.code == Op::set || ins.code == Op::while_ || ins.code == Op::sequence)
      return std::nullopt;
    for (std::uint32_t o : ins.operands)
      if (o >= count) return std::nullopt;
  }

  // One run on the work stack, at the context's position: the values of
  // everything it computed are in the machine's cache, and the budget it
  // spent is what every run spends (with no loop and every condition the
  // same, every run takes the same steps).
  FunctionProgram probe;
  probe.instructions.reserve(count);
  for (const FunctionInstruction& ins : program.instructions) probe.instructions.push_back(copy_of(ins));
  probe.result = program.result;
  probe.seed = program.seed;
  FunctionMachine machine;
  std::uint64_t budget = function_step_budget;
  if (!run_function_program(probe, context, machine, budget)) return std::nullopt;
  const std::uint64_t spent = function_step_budget - budget;
  auto computed = [&](std::uint32_t i) { return machine.cache_stamp[i] == machine.run; };

  // Per instruction, the value every run gives it, or null where it depends
  // on the position (or on a draw, or was not computed); per if-else, the
  // branch taken.
  std::vector<const Value*> fixed(count, nullptr);
  std::vector<std::uint32_t> taken(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    const FunctionInstruction& ins = program.instructions[i];
    if (ins.code == Op::ifelse) {
      if (ins.operands.size() < 3) return std::nullopt;
      const Value* cond = fixed[ins.operands[0]];
      if (cond == nullptr || cond->as_bool() == nullptr) return std::nullopt;
      taken[i] = ins.operands[*cond->as_bool() ? 1 : 2];
      fixed[i] = fixed[taken[i]];
      continue;
    }
    if (!ins.cacheable || ins.code == Op::rand || reads_position(ins) || !computed(i)) continue;
    bool all = true;
    for (std::uint32_t o : ins.operands) all = all && fixed[o] != nullptr;
    if (all) fixed[i] = &machine.cache[i];
  }

  // What a run reaches, from the result down: a constant's operands and the
  // branches not taken are left behind.
  auto folds = [&](std::uint32_t i) {
    return fixed[i] != nullptr && constant_of(*fixed[i]) && value_type_code(*fixed[i]) == program.instructions[i].type_code;
  };
  std::vector<bool> reached(count, false);
  std::vector<std::uint32_t> pending{program.result};
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (reached[i]) continue;
    reached[i] = true;
    if (folds(i)) continue;
    if (program.instructions[i].code == Op::ifelse) {
      pending.push_back(taken[i]);
      continue;
    }
    for (std::uint32_t o : program.instructions[i].operands) pending.push_back(o);
  }

  // Operands come before their users, so the order stays as it was.
  FunctionProgram out;
  out.seed = program.seed;
  std::vector<std::uint32_t> index(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!reached[i]) continue;
    const FunctionInstruction& from = program.instructions[i];
    FunctionInstruction ins = copy_of(from);
    if (folds(i)) {
      ins.code = *constant_of(*fixed[i]);
      ins.op = &function_operations()[static_cast<std::size_t>(ins.code)];
      ins.value = *fixed[i];
      ins.operands.clear();
      ins.cacheable = true;
    } else if (from.code == Op::ifelse) {
      ins.code = Op::passthrough;
      ins.op = &function_operations()[static_cast<std::size_t>(Op::passthrough)];
      ins.value.reset();
      ins.operands = {taken[i]};
      ins.cacheable = program.instructions[taken[i]].cacheable;
    }
    for (std::uint32_t& o : ins.operands) o = index[o];
    index[i] = static_cast<std::uint32_t>(out.instructions.size());
    out.instructions.push_back(std::move(ins));
  }
  out.result = index[program.result];
  plan_straight_run(out);
  // The folded program takes fewer steps than the one it stands for; its
  // last step is charged what a run of that one spends.
  if (out.straight.empty() || out.straight.back().spent > spent) return std::nullopt;
  out.straight.back().spent = spent;
  return out;
}

}  // namespace olv
