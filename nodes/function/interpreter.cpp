#include "nodes/function/interpreter.hpp"

#include <algorithm>
#include <atomic>

#include "core/numeric.hpp"
#include "nodes/function/semantics.hpp"
#include "nodes/function/values.hpp"
#include "core/text.hpp"

namespace olv {
namespace {

using Item = FunctionMachine::WorkItem;
using Kind = Item::Kind;

using text_failure::fail;

// Integer reading shared by the random seed and the loop limit: a finite
// float rounded half away from zero and saturated, the first component of
// an int kind, 0 or 1 for a bool, an enum read as a signed number; false for
// other kinds and non-finite floats.
bool as_signed_setting(const Value& v, std::int32_t& out) noexcept {
  switch (v.kind()) {
    case ValueKind::Float: {
      float f = *v.as_float();
      if (!std::isfinite(f)) return false;
      out = saturating_round<std::int32_t>(f);
      return true;
    }
    case ValueKind::Int: out = *v.as_int(); return true;
    case ValueKind::Int2: out = (*v.as_int2())[0]; return true;
    case ValueKind::Int3: out = (*v.as_int3())[0]; return true;
    case ValueKind::Int4: out = (*v.as_int4())[0]; return true;
    case ValueKind::Bool: out = *v.as_bool() ? 1 : 0; return true;
    case ValueKind::Enum: out = static_cast<std::int32_t>(*v.as_enum()); return true;
    default: return false;
  }
}

std::string wrap(const FunctionInstruction& ins, const std::string& inner) {
  return std::string(ins.op->label) + " (" + std::to_string(ins.id) + "): " + inner;
}

// Longest run laid out in advance; longer ones use the work stack.
constexpr std::uint64_t straight_step_limit = 1u << 16;

// A run of a program with a straight plan: the steps of the work-stack loop
// below, in the same order and at the same cost. Between two planned steps
// lie only evaluations that cannot fail (their budget unit is counted in the
// next planned step), so failing the budget at the first planned step that
// would overspend it is failing it where the loop would.
std::expected<Value, std::string> run_straight(const FunctionProgram& program,
                                               const FunctionContext& ctx, FunctionMachine& m,
                                               std::uint64_t& budget) {
  using Step = FunctionStep::Kind;
  const std::uint64_t start = budget;
  if (m.values.size() < program.straight_height) m.values.resize(program.straight_height);
  Value* stack = m.values.data();
  Value result;
  std::string error;
  for (const FunctionStep& step : program.straight) {
    if (step.spent > start) {
      budget = 0;
      return fail(budget_exceeded_error);
    }
    if (step.kind == Step::reuse) {
      stack[step.slot] = m.cache[step.instruction];
      continue;
    }
    const FunctionInstruction& ins = program.instructions[step.instruction];
    const std::span<const Value> operands(stack + step.slot, step.operands);
    if (!quick_function_op(ins, operands, ctx, stack[step.slot])) {
      if (!apply_function_op(ins, operands, m.variables, m.random_state, ctx, result, error)) {
        budget = start - step.spent;
        return fail(wrap(ins, error));
      }
      // The slot's old content goes to `result`, which the next apply overwrites.
      stack[step.slot].swap(result);
    }
    if (step.kind == Step::apply_keep) m.cache[step.instruction] = stack[step.slot];
  }
  budget = start - program.straight.back().spent;
  result = std::move(stack[0]);
  const std::uint32_t want = program.instructions[program.result].type_code;
  if (value_type_code(result) != want)
    return fail("function returned " + std::string(result.kind_name()) +
                ", expected native type " + std::to_string(want));
  return result;
}

}  // namespace

std::int64_t function_loop_limit(const FunctionInstruction& ins) noexcept {
  std::int32_t s = 0;
  if (!ins.value || !as_signed_setting(*ins.value, s)) return 100;
  if (ins.value->kind() == ValueKind::Enum && s < 0) return 100;
  return s;
}

std::uint32_t function_random_state(const FunctionContext& ctx, std::uint32_t seed) {
  if (const Value* v = ctx.variable("$randomseed")) {
    std::int32_t s = 0;
    if (as_signed_setting(*v, s) && !(v->kind() == ValueKind::Enum && s < 0))
      return static_cast<std::uint32_t>(s);
  }
  return seed;
}

// True when no branch of an if-else reaches a random draw or a setting of
// a variable: a run that evaluates both branches then draws the same
// numbers, in the same order, as a run that evaluates one, and reads the
// same variables.
bool branches_are_free(const FunctionProgram& program) {
  const std::size_t count = program.instructions.size();
  std::vector<bool> seen(count, false);
  std::vector<std::uint32_t> pending;
  for (const FunctionInstruction& ins : program.instructions)
    if (ins.code == FunctionOp::ifelse)
      for (std::size_t k = 1; k < ins.operands.size(); ++k) pending.push_back(ins.operands[k]);
  while (!pending.empty()) {
    const std::uint32_t i = pending.back();
    pending.pop_back();
    if (seen[i]) continue;
    seen[i] = true;
    const FunctionInstruction& ins = program.instructions[i];
    if (ins.code == FunctionOp::rand || ins.code == FunctionOp::set) return false;
    for (std::uint32_t o : ins.operands) pending.push_back(o);
  }
  return true;
}

void plan_straight_run(FunctionProgram& program) {
  program.straight.clear();
  program.straight_height = 0;
  program.blended.clear();
  program.blended_height = 0;
  program.guards.clear();
  program.plan_id = 0;
  const std::size_t count = program.instructions.size();
  if (count == 0 || count > Item::max_instruction || program.result >= count) return;
  bool choices = false;
  for (const FunctionInstruction& ins : program.instructions) {
    if (ins.sub || ins.code == FunctionOp::while_ || ins.code == FunctionOp::sequence) return;
    if (ins.code == FunctionOp::ifelse) {
      if (ins.operands.size() != 3) return;
      choices = true;
    }
    for (std::uint32_t o : ins.operands)
      if (o >= count) return;
  }
  if (choices && !branches_are_free(program)) return;
  // The work-stack loop of a run, without computing anything: which
  // instruction is applied or reused where, and the budget spent by then.
  // An if-else is applied to its three operands like any operation and
  // never kept (the interpreter never keeps one either): its eval and apply
  // cost what its eval and choice cost a run, every operation a run applies
  // is applied here, and every kept result a run reuses is reused here or
  // applied already, so the budget spent here bounds every run's.
  // Each item also carries the branch it is evaluated for.
  std::vector<FunctionStep> steps;
  std::vector<FunctionGuard> guards(1);
  std::vector<bool> kept(count, false);
  std::vector<Item> work{Item::make(Kind::eval, program.result, 0)};
  std::vector<std::uint32_t> work_guard{0};
  // Per item: an if-else's apply, the first of its branches (else; then follows).
  std::vector<std::uint32_t> work_branches{0};
  std::vector<std::uint32_t> branches;  // the same per step
  std::uint64_t spent = 0;
  std::uint32_t height = 0;
  std::uint32_t highest = 0;
  while (!work.empty()) {
    const Item item = work.back();
    const std::uint32_t guard = work_guard.back();
    const std::uint32_t first_branch = work_branches.back();
    work.pop_back();
    work_guard.pop_back();
    work_branches.pop_back();
    if (++spent > straight_step_limit) return;
    const std::uint32_t i = item.instruction();
    const FunctionInstruction& ins = program.instructions[i];
    const bool keeps = ins.cacheable && ins.code != FunctionOp::ifelse;
    if (item.kind() == Kind::eval) {
      if (keeps && kept[i]) {
        steps.push_back({i, height, 0, FunctionStep::Kind::reuse, spent});
        steps.back().guard = guard;
        branches.push_back(0);
        highest = std::max(highest, ++height);
        continue;
      }
      work.push_back(Item::make(Kind::apply, i, height));
      work_guard.push_back(guard);
      work_branches.push_back(static_cast<std::uint32_t>(guards.size()));
      for (std::size_t k = ins.operands.size(); k-- > 0;) {
        std::uint32_t g = guard;
        if (ins.code == FunctionOp::ifelse && k > 0) {
          g = static_cast<std::uint32_t>(guards.size());
          guards.push_back({height, guard, k == 1});
        }
        work.push_back(Item::make(Kind::eval, ins.operands[k], 0));
        work_guard.push_back(g);
        work_branches.push_back(0);
      }
      continue;
    }
    const std::uint32_t base = item.extra();
    steps.push_back({i, base, height - base,
                     keeps ? FunctionStep::Kind::apply_keep : FunctionStep::Kind::apply, spent});
    steps.back().guard = guard;
    branches.push_back(first_branch);
    if (keeps) kept[i] = true;
    height = base + 1;
    highest = std::max(highest, height);
  }
  // The last reader of each kept result, from the end.
  std::vector<bool> read_later(count, false);
  for (std::size_t s = steps.size(); s-- > 0;) {
    FunctionStep& step = steps[s];
    if (step.kind == FunctionStep::Kind::apply) continue;
    step.last = !read_later[step.instruction];
    read_later[step.instruction] = true;
  }
  if (choices) {
    // The step each result goes to (as which operand), and the step that
    // keeps each kept result.
    const std::size_t n = steps.size();
    std::vector<std::size_t> user(n, n), keeper(count, n);
    std::vector<std::uint32_t> operand(n, 0);
    std::vector<std::size_t> producer(highest, 0);
    for (std::size_t s = 0; s < n; ++s) {
      const FunctionStep& step = steps[s];
      for (std::uint32_t k = 0; k < step.operands; ++k) {
        user[producer[step.slot + k]] = s;
        operand[producer[step.slot + k]] = k;
      }
      producer[step.slot] = s;
      if (step.kind == FunctionStep::Kind::apply_keep) keeper[step.instruction] = s;
    }
    // The innermost branch holding two branches (0: none).
    std::vector<std::uint32_t> depth(guards.size(), 0);
    for (std::size_t g = 1; g < guards.size(); ++g) depth[g] = depth[guards[g].parent] + 1;
    constexpr std::uint32_t unread = UINT32_MAX;
    auto around = [&](std::uint32_t a, std::uint32_t b) {
      if (a == unread) return b;
      while (a != b) {
        if (depth[a] >= depth[b]) a = guards[a].parent;
        else b = guards[b].parent;
      }
      return a;
    };
    // From the end, the branch of the positions that may read each result:
    // the innermost one holding every place it is read, which is the
    // branch an if-else reads it as, else its reader's (the if-else's own,
    // when positions outside it may read that). A kept result is also read
    // where it is reused.
    std::vector<std::uint32_t> need(n, unread), reused(n, unread), tree(n);
    for (std::size_t s = 0; s < n; ++s) tree[s] = steps[s].guard;
    for (std::size_t s = n; s-- > 0;) {
      FunctionStep& step = steps[s];
      std::uint32_t place = 0;
      if (const std::size_t u = user[s]; u < n) {
        const bool branch = program.instructions[steps[u].instruction].code == FunctionOp::ifelse &&
                            operand[s] > 0 && need[u] == tree[u];
        place = branch ? branches[u] + (operand[s] == 1 ? 1 : 0) : need[u];
      }
      need[s] = around(reused[s], place);
      if (step.kind == FunctionStep::Kind::reuse) {
        std::uint32_t& at = reused[keeper[step.instruction]];
        at = around(at, need[s]);
      }
      step.guard = need[s];
    }
  }
  static std::atomic<std::uint64_t> plans{0};
  (choices ? program.blended : program.straight) = std::move(steps);
  (choices ? program.blended_height : program.straight_height) = highest;
  if (choices) program.guards = std::move(guards);
  program.plan_id = ++plans;
}

std::expected<Value, std::string> run_function_program(const FunctionProgram& program,
                                                       const FunctionContext& ctx,
                                                       FunctionMachine& m,
                                                       std::uint64_t& shared_budget) {
  // Counted in a local (no aliasing with the stacks); written back on every
  // exit and around nested instance runs, which charge the same counter.
  std::uint64_t budget = shared_budget;
  struct WriteBack {
    std::uint64_t& to;
    const std::uint64_t& from;
    ~WriteBack() { to = from; }
  } write_back{shared_budget, budget};
  const std::size_t count = program.instructions.size();
  if (count > Item::max_instruction) return fail("invalid function instruction");
  if (m.cache.size() < count) {
    m.cache.resize(count);
    m.cache_stamp.resize(count, 0);
  }
  m.random_state = function_random_state(ctx, program.seed);
  if (!program.straight.empty()) return run_straight(program, ctx, m, budget);

  m.work.clear();
  m.values.clear();
  if (++m.run == 0) {
    std::fill(m.cache_stamp.begin(), m.cache_stamp.end(), 0u);
    m.run = 1;
  }
  m.work.push_back(Item::make(Kind::eval, program.result, 0));
  // An operation's result before it goes onto the value stack, and its failure.
  Value result;
  std::string error;

  while (!m.work.empty()) {
    const Item item = m.work.back();
    m.work.pop_back();
    if (budget == 0) return fail(budget_exceeded_error);
    --budget;
    const std::uint32_t i = item.instruction();
    if (i >= count) return fail("invalid function instruction");
    const FunctionInstruction& ins = program.instructions[i];
    const std::vector<std::uint32_t>& ops = ins.operands;

    switch (item.kind()) {
      case Kind::eval: {
        if (ins.cacheable && m.cache_stamp[i] == m.run) {
          m.values.push_back(m.cache[i]);
          break;
        }
        Kind control;
        switch (ins.code) {
          case FunctionOp::while_: control = Kind::while_start; break;
          case FunctionOp::ifelse: control = Kind::if_else; break;
          case FunctionOp::sequence: control = Kind::sequence; break;
          default: {
            m.work.push_back(Item::make(Kind::apply, i, static_cast<std::uint32_t>(m.values.size())));
            for (std::size_t k = ops.size(); k-- > 0;) m.work.push_back(Item::make(Kind::eval, ops[k], 0));
            continue;
          }
        }
        if (ops.empty()) return fail("missing function input");
        m.work.push_back(Item::make(control, i, 0));
        m.work.push_back(Item::make(Kind::eval, ops[0], 0));
        break;
      }
      case Kind::apply: {
        const std::size_t base = item.extra();
        const std::size_t height = m.values.size();
        if (height < base) return fail("invalid function operands");
        std::span<const Value> operands(m.values.data() + base, height - base);
        if (!ins.sub) {
          if (!quick_function_op(ins, operands, ctx, result) &&
              !apply_function_op(ins, operands, m.variables, m.random_state, ctx, result, error))
            return fail(wrap(ins, error));
        } else {
          if (m.instances.size() < count) m.instances.resize(count);
          if (!m.instances[i]) m.instances[i] = std::make_unique<FunctionMachine>();
          FunctionMachine& child = *m.instances[i];
          child.variables.assign(m.variables);
          for (const auto& [name, value] : ins.bound) child.variables.set(name, value);
          const std::size_t fed = std::min(operands.size(), ins.input_names.size());
          for (std::size_t k = 0; k < fed; ++k) child.variables.set(ins.input_names[k], operands[k]);
          shared_budget = budget;
          std::expected<Value, std::string> r = run_function_program(*ins.sub, ctx, child, shared_budget);
          budget = shared_budget;
          if (!r) return fail(wrap(ins, r.error()));
          result = std::move(*r);
        }
        if (ins.cacheable) {
          m.cache[i] = result;
          m.cache_stamp[i] = m.run;
        }
        // The result takes the place of the operands.
        if (height > base) {
          m.values[base] = std::move(result);
          if (height > base + 1)
            m.values.erase(m.values.begin() + static_cast<std::ptrdiff_t>(base + 1), m.values.end());
        } else {
          m.values.push_back(std::move(result));
        }
        break;
      }
      case Kind::if_else: {
        if (m.values.empty()) return fail("missing branch condition");
        const Value cond = std::move(m.values.back());
        m.values.pop_back();
        const bool* b = cond.as_bool();
        if (b == nullptr) return fail(expected_boolean_error(cond));
        const std::size_t pick = *b ? 1 : 2;
        if (ops.size() <= pick) return fail("missing function input");
        m.work.push_back(Item::make(Kind::eval, ops[pick], 0));
        break;
      }
      case Kind::sequence: {
        if (m.values.empty()) return fail("missing sequence result");
        m.values.pop_back();
        if (ops.size() < 2) return fail("missing function input");
        m.work.push_back(Item::make(Kind::eval, ops[1], 0));
        break;
      }
      // The loop's current value stays on the value stack below the values
      // of `cond` and `loop` while they are evaluated.
      case Kind::while_start: {
        if (m.values.empty()) return fail("missing loop initialization");
        m.work.push_back(Item::make(Kind::while_check, i, 0));
        if (ops.size() < 2) return fail("missing function input");
        m.work.push_back(Item::make(Kind::eval, ops[1], 0));
        break;
      }
      case Kind::while_check: {
        if (m.values.size() < 2) return fail("missing loop condition");
        const Value cond = std::move(m.values.back());
        m.values.pop_back();
        const bool* b = cond.as_bool();
        if (b == nullptr) return fail(expected_boolean_error(cond));
        const std::int64_t limit = function_loop_limit(ins);
        if (*b || (limit >= 0 && item.extra() >= limit)) break;  // the loop value is the result
        m.values.pop_back();
        const std::uint32_t passes = item.extra() == UINT32_MAX ? UINT32_MAX : item.extra() + 1;
        m.work.push_back(Item::make(Kind::while_body, i, passes));
        if (ops.size() < 3) return fail("missing function input");
        m.work.push_back(Item::make(Kind::eval, ops[2], 0));
        break;
      }
      case Kind::while_body: {
        if (m.values.empty()) return fail("missing loop body result");
        m.work.push_back(Item::make(Kind::while_check, i, item.extra()));
        m.work.push_back(Item::make(Kind::eval, ops[1], 0));
        break;
      }
    }
  }

  if (m.values.empty()) return fail("function returned no value");
  result = std::move(m.values.back());
  m.values.pop_back();
  if (program.result >= count) return fail("invalid function instruction");
  const std::uint32_t want = program.instructions[program.result].type_code;
  if (value_type_code(result) != want)
    return fail("function returned " + std::string(result.kind_name()) +
                ", expected native type " + std::to_string(want));
  return result;
}

}  // namespace olv
