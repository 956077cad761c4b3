#pragma once
// Compiled function graphs, what one run of them sees, and the reusable
// interpreter state.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/function_graph.hpp"
#include "core/value.hpp"
#include "image/image.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

struct FunctionProgram;

struct FunctionInstruction {
  // Instructions feeding the node's connected inputs, in input order; each
  // smaller than this instruction's own index.
  std::vector<std::uint32_t> operands;
  // Function instances only: the compiled called graph, the input port fed by
  // each operand, and the called graph's input values.
  std::unique_ptr<FunctionProgram> sub;
  std::vector<std::string> input_names;
  ValueMap bound;
  // The node's stored value, else its operation's default parameter.
  std::optional<Value> value;
  const FunctionOperation* op = nullptr;
  FunctionOp code = FunctionOp::passthrough;
  std::uint32_t id = 0;
  std::uint32_t type_code = 0;
  // The result depends only on the operands: kept for the rest of one run.
  bool cacheable = false;
};

// One step of a straight-line run (`FunctionProgram::straight`).
struct FunctionStep {
  enum class Kind : std::uint8_t {
    apply,       // compute the instruction from the values at slot .. slot + operands
    apply_keep,  // the same, and keep the result for the rest of the run
    reuse,       // the kept result of the instruction, copied to slot
  };
  std::uint32_t instruction = 0;
  // Value-stack position of the step's result; an apply's operands start here.
  std::uint32_t slot = 0;
  std::uint32_t operands = 0;
  Kind kind = Kind::apply;
  // Budget units spent by the run once this step is done.
  std::uint64_t spent = 0;
  // No later step reuses the instruction's kept result (an apply_keep whose
  // result no step reuses, a reuse that is the last).
  bool last = false;
  // Blended plans: a branch of an if-else (an index into
  // `FunctionProgram::guards`) holding every position whose run reads the
  // step's result, through its reader or, for a kept result, where it is
  // reused; 0 when any position's may.
  std::uint32_t guard = 0;
};

// A branch of an if-else in a blended plan.
struct FunctionGuard {
  std::uint32_t slot = 0;    // the if-else's condition, while its branches are evaluated
  std::uint32_t parent = 0;  // the branch the if-else itself is in; 0 for none
  bool when = true;          // taken where the condition is true (then) or false (else)
};

struct FunctionProgram {
  std::vector<FunctionInstruction> instructions;
  std::uint32_t result = 0;
  std::uint32_t seed = 0;
  // Filled by the compiler when no instruction is a control operation or a
  // function instance and a run takes few enough steps: every run then goes
  // through the same steps, laid out here in order, and the interpreter
  // follows them instead of its work stack. Empty otherwise (and in programs
  // put together by hand); whoever edits `instructions` empties it.
  std::vector<FunctionStep> straight;
  std::uint32_t straight_height = 0;  // value-stack slots the steps use
  // Filled by the compiler instead when the only control operations are
  // if-else whose branches draw no random number and set no variable: the
  // steps of a run that evaluates every if-else's condition and both its
  // branches and then takes one (an apply of the if-else's three operands,
  // never kept). Blocks of positions follow it (see block.hpp); the
  // interpreter keeps its work stack for such programs. A run at any
  // position applies the same operations to the same operands, or fewer,
  // and draws the same random numbers; the last step's `spent` is at least
  // what any run spends. Empty otherwise; whoever edits `instructions`
  // empties it.
  std::vector<FunctionStep> blended;
  std::uint32_t blended_height = 0;
  std::vector<FunctionGuard> guards;  // of blended plans; the first is none
  // Tells this plan (straight or blended) from every other one the process
  // made (0 for none).
  std::uint64_t plan_id = 0;
};

// What one evaluation runs in.
enum class FunctionEvalKind : std::uint8_t { value = 0, pixel = 1, pattern = 2 };

struct FunctionContext {
  // Images the samplers read by index; an entry may be empty.
  std::span<const std::optional<Image>> images;
  std::array<float, 2> position{0.f, 0.f};
  std::array<float, 2> size{0.f, 0.f};
  // Values supplied by the caller; may be null for none.
  const ValueMap* variables = nullptr;
  FunctionEvalKind kind = FunctionEvalKind::value;
  bool tiling = false;

  const Value* variable(std::string_view name) const {
    if (variables == nullptr) return nullptr;
    auto it = variables->find(name);
    return it == variables->end() ? nullptr : &it->second;
  }
};

// User variables of a machine. Emptying keeps the entries' storage, so a
// machine that runs once per pixel does not free and reallocate them.
class FunctionVariables {
 public:
  const Value* find(std::string_view name) const noexcept {
    for (std::size_t i = 0; i < live_; ++i)
      if (entries_[i].name == name) return &entries_[i].value;
    return nullptr;
  }
  void set(std::string_view name, const Value& value) {
    for (std::size_t i = 0; i < live_; ++i)
      if (entries_[i].name == name) {
        entries_[i].value = value;
        return;
      }
    if (live_ == entries_.size()) entries_.emplace_back();
    Entry& e = entries_[live_++];
    e.name.assign(name);
    e.value = value;
  }
  void clear() noexcept { live_ = 0; }
  std::size_t size() const noexcept { return live_; }
  bool empty() const noexcept { return live_ == 0; }
  std::string_view name(std::size_t i) const noexcept { return entries_[i].name; }
  const Value& value(std::size_t i) const noexcept { return entries_[i].value; }
  void assign(const FunctionVariables& other) {
    clear();
    for (std::size_t i = 0; i < other.live_; ++i) set(other.entries_[i].name, other.entries_[i].value);
  }

 private:
  struct Entry {
    std::string name;
    Value value;
  };
  std::vector<Entry> entries_;
  std::size_t live_ = 0;
};

// Interpreter state, owned by the caller and reused across runs: stacks,
// result cache, user variables, machines of function instances, random state.
struct FunctionMachine {
  // One pending step, packed into one 64-bit word so that pushing and
  // popping it are single stores and loads: kind in bits 0-7, instruction
  // index in bits 8-31, extra in bits 32-63 (apply: value-stack height when
  // the operands began; while: passes done).
  struct WorkItem {
    enum class Kind : std::uint8_t { eval, apply, if_else, sequence, while_start, while_check, while_body };
    static constexpr std::uint32_t max_instruction = 0xFFFFFF;
    std::uint64_t bits;

    static WorkItem make(Kind k, std::uint32_t instruction, std::uint32_t extra = 0) noexcept {
      // Indices past the limit stay out of range instead of wrapping.
      if (instruction > max_instruction) instruction = max_instruction;
      return {static_cast<std::uint64_t>(k) | (std::uint64_t{instruction} << 8) |
              (std::uint64_t{extra} << 32)};
    }
    Kind kind() const noexcept { return static_cast<Kind>(bits & 0xFF); }
    std::uint32_t instruction() const noexcept { return static_cast<std::uint32_t>(bits >> 8) & max_instruction; }
    std::uint32_t extra() const noexcept { return static_cast<std::uint32_t>(bits >> 32); }
  };
  std::vector<WorkItem> work;
  std::vector<Value> values;
  // Result cache: a slot is valid for this run when its stamp equals `run`.
  std::vector<Value> cache;
  std::vector<std::uint32_t> cache_stamp;
  std::uint32_t run = 0;
  FunctionVariables variables;
  std::vector<std::unique_ptr<FunctionMachine>> instances;
  std::uint32_t random_state = 0;
};

// The execution budget of one evaluation.
inline constexpr std::uint64_t function_step_budget = 100000;

}  // namespace olv
