// The pattern graph walk: an explicit stack of pending visits, depth first
// and pre-order, within a visit budget shared by the whole cook.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "core/pattern_graph.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/interpreter.hpp"
#include "nodes/fxmap/fx_map.hpp"
#include "core/text.hpp"

namespace olv {
namespace {

using Vars = std::shared_ptr<const ValueMap>;

// One pending visit. Variables are shared between the jobs made by one visit
// and never changed in place: a visit that changes them works on its own copy.
struct PatternJob {
  // Centre of the visit's cell in normalized image coordinates, y down. The root's cell is the
  // whole image, centred at 0.5, 0.5.
  Float2 position{0.5f, 0.5f};
  Vars variables;
  std::uint32_t node = 0;
  // Side of the cell as a fraction of the image. Only Paramset children halve it, so at depth 3 it
  // is 0.125.
  float scale = 1.0f;
  // Paramset steps taken from the root. Passthrough, Markov2 and Addnode hand it on unchanged.
  std::uint32_t depth = 0;
  // Copy index given by the nearest Addnode above. Nodes below inherit it until another Addnode
  // sets it.
  std::uint32_t number = 0;
  std::int32_t seed = 0;
};

// A node of the graph with its definition and, per definition parameter, the
// compiled program of a function-valued stored parameter (or null).
struct IndexedNode {
  // Points into the graph held by the cook's context, so the index must not outlive that graph.
  const PatternNode* node = nullptr;
  // Stays null for passthrough nodes, which have no parameters to evaluate here.
  const NodeDefinition* definition = nullptr;
  // Parallel to definition->parameters: entry i belongs to parameter i.
  std::vector<const FunctionProgram*> programs;
};

using text_failure::fail;

// The evaluated parameter of a visit by id, or null.
const Value* evaluated(const IndexedNode& n, const std::vector<Value>& values,
                       std::string_view id) {
  // Relies on `values` holding one entry per definition parameter, in definition order, so it may
  // be called only once the evaluation loop has finished.
  const auto& defs = n.definition->parameters;
  for (std::size_t i = 0; i < defs.size(); ++i)
    if (defs[i].id == id) return &values[i];
  return nullptr;
}

// "randominherited" switched off: bool false, int 0 or float 0.
bool inheritance_off(const Value* v) {
  // An absent parameter means the seed is inherited. So does a value of another kind, such as a
  // function that has not been evaluated yet.
  if (v == nullptr) return false;
  switch (v->kind()) {
    case ValueKind::Bool: return !*v->as_bool();
    case ValueKind::Int: return *v->as_int() == 0;
    case ValueKind::Float: return *v->as_float() == 0.0f;
    default: return false;
  }
}

// An index past the end reads the same as an empty slot, so callers may ask for any k without
// checking the child count.
std::optional<std::uint32_t> slot(const PatternNode& node, std::size_t k) {
  return k < node.children.size() ? node.children[k] : std::nullopt;
}

}  // namespace

// Runs in three phases: compile the functions, index the nodes, then walk. The order matters
// because the index points at the compiled programs, and both have to live until the loop ends.
std::expected<std::vector<PatternInstance>, std::string> walk_pattern_graph(
    const CookContext& context) {
  const Value* pattern = context.parameter("pattern");
  const PatternGraph* graph = pattern != nullptr ? pattern->as_pattern_graph() : nullptr;
  if (graph == nullptr) return fail("missing pattern graph");
  if (auto valid = graph->validate(); !valid) return fail(std::move(valid.error()));

  // Every function-valued parameter of every node is compiled up front, also
  // on nodes the walk never reaches.
  std::deque<FunctionProgram> storage;
  // Holds pointers into `storage`, which is a deque because appending to it leaves earlier
  // elements where they are; a growing vector would move them. The keys view names held by the
  // graph.
  std::map<std::pair<std::uint32_t, std::string_view>, const FunctionProgram*> compiled;
  for (const PatternNode& node : graph->nodes) {
    for (const auto& [name, value] : node.parameters) {
      const FunctionGraph* fn = value.as_function();
      if (fn == nullptr) continue;
      // Each function starts with a full node budget; nothing is carried over from one function to
      // the next.
      std::uint64_t node_budget = function_graph::node_limit;
      std::expected<FunctionProgram, std::string> program =
          compile_function_graph(*fn, context.function_setting, 0, node_budget);
      if (!program) return fail(std::move(program.error()));
      storage.push_back(std::move(*program));
      compiled[{node.id, name}] = &storage.back();
    }
  }

  // Later nodes win when two share an id.
  std::unordered_map<std::uint32_t, IndexedNode> index;
  index.reserve(graph->nodes.size());
  for (const PatternNode& node : graph->nodes) {
    IndexedNode entry;
    entry.node = &node;
    if (node.kind != PatternNodeKind::Passthrough) {
      // A kind without a definition is still indexed. It becomes an error only when the walk
      // visits such a node.
      entry.definition = pattern_node_definition(pattern_kind_name(node.kind));
      if (entry.definition != nullptr) {
        entry.programs.reserve(entry.definition->parameters.size());
        for (const ParameterDefinition& p : entry.definition->parameters) {
          const auto it = compiled.find({node.id, p.id});
          entry.programs.push_back(it == compiled.end() ? nullptr : it->second);
        }
      }
    }
    index.insert_or_assign(node.id, std::move(entry));
  }

  std::vector<PatternInstance> instances;
  // A graph without a root is valid and places nothing. Its functions have been compiled by now,
  // so a broken one still fails the cook.
  if (!graph->root) return instances;

  // Input 0 is the background, so functions see input 1 as their image 0. The empty case is
  // separate because taking subspan(1) of an empty span is undefined.
  const std::span<const std::optional<Image>> images =
      context.inputs.empty() ? std::span<const std::optional<Image>>{}
                             : std::span<const std::optional<Image>>(context.inputs).subspan(1);
  FunctionMachine machine;
  std::vector<Value> values;
  std::vector<PatternJob> stack;
  std::vector<PatternJob> fresh;
  stack.push_back(PatternJob{{0.5f, 0.5f}, std::make_shared<const ValueMap>(context.variables),
                             *graph->root, 1.0f, 0, 0,
                             static_cast<std::int32_t>(context.function_setting)});
  std::uint32_t budget = kPatternVisitBudget;
  const char* const budget_error = "pattern graph exceeded its execution budget";

  while (!stack.empty()) {
    // Polled once per visit, so a single long function run finishes or fails before cancelling
    // takes effect here.
    if (context.cancelled()) return fail("cancelled");
    PatternJob job = std::move(stack.back());
    stack.pop_back();
    // Every popped job costs one unit, passthroughs included, so a walk that keeps coming back to
    // the same nodes still ends.
    if (budget == 0) return fail(budget_error);
    --budget;
    const auto found = index.find(job.node);
    if (found == index.end()) return fail("missing pattern node");
    const IndexedNode& entry = found->second;
    const PatternNode& node = *entry.node;

    if (node.kind == PatternNodeKind::Passthrough) {
      // The job moves on unchanged, with the same cell, depth, number and variables. An empty slot
      // ends this branch without an error.
      if (const auto next = slot(node, 0)) {
        job.node = *next;
        stack.push_back(std::move(job));
      }
      continue;
    }
    if (entry.definition == nullptr) return fail("missing pattern definition");

    // Seed and system variables before the parameters are evaluated.
    if (inheritance_off(find_parameter(node.parameters, "randominherited")))
      job.seed = parameter_int(node.parameters, "randomseed");
    // A full copy, since sibling jobs may hold the same map and must not see this visit's changes.
    ValueMap vars = *job.variables;
    vars.insert_or_assign("$randomseed", Value::of_int(job.seed));
    vars.insert_or_assign("$depth", Value::of_float(static_cast<float>(job.depth)));
    vars.insert_or_assign("$depthpow2", Value::of_float(job.scale));
    vars.insert_or_assign("$number", Value::of_float(static_cast<float>(job.number)));

    // Parameters in definition order; variables set by a function are seen
    // by the functions evaluated after it.
    const auto& defs = entry.definition->parameters;
    values.clear();
    for (std::size_t i = 0; i < defs.size(); ++i) {
      if (const FunctionProgram* program = entry.programs[i]) {
        FunctionContext fctx;
        fctx.images = images;
        // The cell's centre before this node's own branch offset, which is applied only after
        // evaluation.
        fctx.position = {job.position[0], job.position[1]};
        fctx.size = {static_cast<float>(context.width), static_cast<float>(context.height)};
        fctx.variables = &vars;
        fctx.kind = FunctionEvalKind::pattern;
        fctx.tiling = context.tiling;
        // The machine is reused between runs. Without clearing, variables of an earlier function
        // or another branch would be copied into this visit's map below.
        machine.variables.clear();
        // The step budget is renewed for each function run, unlike the visit budget, which covers
        // the whole walk.
        std::uint64_t steps = function_step_budget;
        std::expected<Value, std::string> r = run_function_program(*program, fctx, machine, steps);
        if (!r) return fail(std::move(r.error()));
        values.push_back(std::move(*r));
        // Replaces inherited variables of the same name. The result also reaches the children
        // through job.variables.
        for (std::size_t k = 0; k < machine.variables.size(); ++k)
          vars.insert_or_assign(std::string(machine.variables.name(k)), machine.variables.value(k));
      } else if (const Value* stored = find_parameter(node.parameters, defs[i].id)) {
        values.push_back(*stored);
      } else {
        values.push_back(defs[i].default_value);
      }
    }
    auto param = [&](std::string_view id) { return evaluated(entry, values, id); };
    // Checks again with evaluated values, which covers settings given by a function or by the
    // definition's default. This visit's functions have already run with the earlier seed, so a
    // change here takes effect in the children.
    if (inheritance_off(param("randominherited"))) job.seed = parameter_int(param("randomseed"));
    job.variables = std::make_shared<const ValueMap>(std::move(vars));

    fresh.clear();
    switch (node.kind) {
      case PatternNodeKind::Paramset: {
        // The branch offset moves the cell itself, and with it both the pattern and all child
        // cells. It is measured in cell sides: 0.2 at scale 0.25 moves by 0.05.
        const Float2 branch = parameter_float2(param("branchoffset"));
        job.position = {job.position[0] + branch[0] * job.scale,
                        job.position[1] + branch[1] * job.scale};
        std::int32_t kind = parameter_int(param("patterntype"));
        // Kind 0 draws nothing, but the children below are still visited.
        if (kind != 0) {
          if (kind == 1) {
            // Kind 1 stands for an image input: index 1 becomes kind 256, index 3 becomes 258, and
            // anything below 1 counts as 1. The sum is taken in 64 bits because 255 plus a large
            // index would overflow 32.
            const std::int64_t k = std::int64_t{255} + std::max(parameter_int(param("imageindex")), 1);
            kind = static_cast<std::int32_t>(
                std::min<std::int64_t>(k, std::numeric_limits<std::int32_t>::max()));
          }
          Float4 color{1.0f, 1.0f, 1.0f, 1.0f};
          if (const Value* c = param("opacity")) {
            // A single float is a grey with full alpha: 0.5 gives 0.5, 0.5, 0.5, 1.
            if (const float* f = c->as_float()) {
              color = {*f, *f, *f, 1.0f};
            } else if (const std::optional<Float4> f4 = c->to_float4()) {
              color = *f4;
            } else {
              return fail("pattern color must be a float or float4");
            }
          }
          // Unlike the branch offset, the frame offset moves only this pattern and not the
          // children.
          const Float2 frame = parameter_float2(param("frameoffset"));
          const Float2 size = parameter_float2(param("patternsize"));
          PatternInstance inst;
          inst.position = {job.position[0] + frame[0] * job.scale,
                           job.position[1] + frame[1] * job.scale};
          inst.size = {size[0] * job.scale, size[1] * job.scale};
          inst.rotation = parameter_float(param("patternrotation"));
          inst.color = color;
          inst.kind = kind;
          inst.variation = parameter_float(param("patternsuppl"));
          inst.blending = parameter_int(param("blendingmode"));
          inst.filtering = parameter_int(param("imagefiltering"));
          inst.premultiplied = parameter_truth(param("imagepremul"));
          // Appended before any child is visited, so a parent is drawn beneath its descendants.
          instances.push_back(inst);
        }
        for (std::size_t k = 0; k < 4; ++k) {
          const auto child = slot(node, k);
          if (!child) continue;
          // Slots 0 to 3 are the top left, top right, bottom left and bottom right quarters. From
          // an unshifted root, slot 1 is centred at 0.75, 0.25 with scale 0.5; slot 2 of that
          // child is at 0.625, 0.375 with scale 0.25.
          const float dx = (k % 2 == 0) ? -0.25f : 0.25f;
          const float dy = k < 2 ? -0.25f : 0.25f;
          PatternJob next = job;
          next.node = *child;
          next.position = {job.position[0] + dx * job.scale, job.position[1] + dy * job.scale};
          next.scale = job.scale * 0.5f;
          if (next.depth != std::numeric_limits<std::uint32_t>::max()) ++next.depth;
          fresh.push_back(std::move(next));
        }
        break;
      }
      case PatternNodeKind::Markov2: {
        // False takes slot 0 and true slot 1. The branch not taken is never visited and costs no
        // budget.
        const std::size_t pick = parameter_truth(param("switch")) ? 1 : 0;
        if (const auto child = slot(node, pick)) {
          job.node = *child;
          fresh.push_back(std::move(job));
        }
        break;
      }
      case PatternNodeKind::Addnode: {
        const std::int32_t n = parameter_int(param("numberadded"));
        if (n < 0) return fail("iteration count cannot be negative");
        // Tested before any job is built, so one node can queue at most kPatternIterationLimit
        // copies. It applies even when the repeated slot is empty.
        if (n > kPatternIterationLimit || static_cast<std::uint32_t>(n) > budget)
          return fail("pattern iteration count exceeds the execution budget");
        // Slot 0 is visited once, ahead of the copies, so what it places is drawn beneath them.
        if (const auto first = slot(node, 0)) {
          PatternJob next = job;
          next.node = *first;
          next.number = 0;
          fresh.push_back(std::move(next));
        }
        const auto repeated = slot(node, 1);
        if (node.children.size() >= 2 && n > 0 && repeated) {
          for (std::int32_t i = 0; i < n; ++i) {
            PatternJob next = job;
            next.node = *repeated;
            // With n = 3 the copies get numbers 0, 1 and 2. They share one cell, so only functions
            // that use $number or other changing state can set them apart.
            next.number = static_cast<std::uint32_t>(i);
            fresh.push_back(std::move(next));
          }
        }
        break;
      }
      case PatternNodeKind::Passthrough: break;
    }
    // Each waiting job needs at least one unit, so a longer queue could never finish. Failing now
    // also keeps the stack no larger than the budget left.
    if (fresh.size() + stack.size() > budget) return fail(budget_error);
    // Pushed in reverse so that the first child is popped next and its whole subtree is done
    // before its sibling starts. This gives the drawing order.
    for (auto it = fresh.rbegin(); it != fresh.rend(); ++it) stack.push_back(std::move(*it));
  }
  return instances;
}

}  // namespace olv
