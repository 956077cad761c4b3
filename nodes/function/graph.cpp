/*
 * Answers questions about a function graph and turns it into a FunctionProgram. Typing and
 * compiling each walk from a node to its inputs with an explicit stack, so a long chain of nodes
 * does not deepen the call stack; a node is pushed a second time beneath its inputs and handled
 * when it surfaces again. The compiler does not rely on the typing pass but derives types from the
 * instructions already emitted. Instance nodes need their source resolved beforehand: the compiler
 * recurses into the resolved copy, with one node budget shared by all nested graphs, and the issue
 * check descends into it too.
 */
#include "nodes/function/graph.hpp"

#include <algorithm>
#include <set>

#include "nodes/function/interpreter.hpp"
#include "nodes/function/values.hpp"
#include "core/text.hpp"

namespace olv {
namespace {

using text_failure::fail;

std::string join(const std::vector<std::string>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) s += ", ";
    s += names[i];
  }
  return s;
}

std::string_view after_last_slash(std::string_view path) {
  std::size_t p = path.rfind('/');
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

// Inputs a node may have: instance ports, plus the missing-operation list,
// plus (for a node with neither) the catalogue inputs of its operation.
std::size_t allowed_input_count(const FunctionNode& node) {
  // The sum equals the number of names `input_names` returns for the same node, so the two have to
  // change together. It is an upper bound: the typing pass accepts a node with fewer inputs, while
  // the compiler demands the exact number.
  std::size_t n = 0;
  if (node.instance) n += node.instance->inputs.size();
  if (node.missing) n += node.missing->size();
  if (!node.instance && !node.missing)
    if (const FunctionOperation* d = find_function_operation(node.op)) n += d->inputs.size();
  return n;
}

bool is_getter(std::string_view op) { return op.size() >= 4 && op.starts_with("get_"); }

}  // namespace

// The kind of value matters as much as its content: the compiler puts this default in place when a
// node stores no parameter and then passes its type code to `operation_result_type`. Operations
// without a parameter give nothing.
std::optional<Value> parse_function_operation(std::string_view op) {
  if (is_getter(op) || op == "set" || op == "isdefined") return Value::of_text("");
  if (op == "while") return Value::of_int(100);
  if (op == "swizzle1" || op == "iswizzle1") return Value::of_int(0);
  if (op == "swizzle2" || op == "iswizzle2") return Value::of_int2({0, 1});
  if (op == "swizzle3" || op == "iswizzle3") return Value::of_int3({0, 1, 2});
  if (op == "swizzle4" || op == "iswizzle4") return Value::of_int4({0, 1, 2, 3});
  if (op == "samplelum" || op == "samplecol") return Value::of_int2({0, 1});
  if (op == "const_float1") return Value::of_float(0.5f);
  if (op == "const_float2") return Value::of_float2({0.f, 0.f});
  if (op == "const_float3") return Value::of_float3({0.f, 0.f, 0.f});
  if (op == "const_float4") return Value::of_float4({0.f, 0.f, 0.f, 1.f});
  if (op == "const_int1") return Value::of_int(0);
  if (op == "const_int2") return Value::of_int2({0, 0});
  if (op == "const_int3") return Value::of_int3({0, 0, 0});
  if (op == "const_int4") return Value::of_int4({0, 0, 0, 0});
  if (op == "const_bool") return Value::of_bool(false);
  if (op == "const_string") return Value::of_text("");
  return std::nullopt;
}

namespace function_node {

std::string label(const FunctionNode& node) {
  if (node.instance) {
    // The label stored when the instance was last refreshed comes first; without one, a path such
    // as "a/b/c" is shown as "c", and a path with no slash is shown whole.
    if (!node.instance->cached_label.empty()) return node.instance->cached_label;
    return std::string(after_last_slash(node.instance->graph));
  }
  if (const FunctionOperation* d = find_function_operation(node.op)) return std::string(d->label);
  return node.op;
}

std::vector<std::string> input_names(const FunctionNode& node) {
  std::vector<std::string> names;
  if (!node.instance && !node.missing)
    if (const FunctionOperation* d = find_function_operation(node.op))
      for (std::string_view n : d->inputs) names.emplace_back(n);
  if (node.instance)
    for (const GraphPort& p : node.instance->inputs) names.push_back(p.identifier);
  if (node.missing)
    for (const std::string& n : *node.missing) names.push_back(n);
  return names;
}

}  // namespace function_node

namespace function_graph {

const FunctionNode* output_node(const FunctionGraph& graph) {
  if (!graph.output) return nullptr;
  for (const FunctionNode& n : graph.nodes) {
    // The first node with this id settles the answer. If its op is not accepted the result is
    // null, without looking further for another node of the same id.
    if (n.id != *graph.output) continue;
    if (n.missing || is_function_operation(n.op)) return &n;
    return nullptr;
  }
  return nullptr;
}

// Walks from every node, not just the output, so a cycle, an unknown operation or a dangling input
// fails the whole graph even where the result does not depend on it. The per-node vectors are
// parallel to `index`: entry i of each describes the node with the i-th smallest id.
std::expected<std::map<std::uint32_t, std::uint32_t>, std::string> topological_order(
    const FunctionGraph& graph) {
  if (graph.nodes.size() > node_limit) return fail("function exceeds the 4096-node limit");
  // The nodes by id in one sorted array, and the walk's state by place in it.
  struct Slot {
    std::uint32_t id;
    const FunctionNode* node;
  };
  std::vector<Slot> index;
  index.reserve(graph.nodes.size());
  for (const FunctionNode& n : graph.nodes) index.push_back({n.id, &n});
  std::sort(index.begin(), index.end(), [](const Slot& a, const Slot& b) { return a.id < b.id; });
  for (std::size_t i = 1; i < index.size(); ++i)
    if (index[i].id == index[i - 1].id) return fail("duplicate function node ids");
  // Ids are mostly small and dense: then a table by id finds a node's place.
  const std::size_t missing = index.size();
  std::vector<std::uint32_t> dense;
  // The table is used only while it stays small in proportion to the graph. With 10 nodes the
  // bound is 4 * 10 + 64 = 104, so a largest id of 103 gives a table of 104 entries, while 104
  // leaves `dense` empty and lookups use binary search. Sorting has to come first, since back() is
  // read as the largest id.
  if (!index.empty() && index.back().id < 4 * index.size() + 64) {
    dense.assign(std::size_t(index.back().id) + 1, static_cast<std::uint32_t>(missing));
    for (std::size_t i = 0; i < index.size(); ++i) dense[index[i].id] = static_cast<std::uint32_t>(i);
  }
  const auto place = [&](std::uint32_t id) -> std::size_t {
    // Both ways of looking up give index.size() for an unknown id, which is one past the end of
    // the state vectors, so callers compare with `missing` before indexing.
    if (!dense.empty()) return id < dense.size() ? dense[id] : missing;
    auto it = std::lower_bound(index.begin(), index.end(), id, [](const Slot& s, std::uint32_t v) { return s.id < v; });
    return it != index.end() && it->id == id ? static_cast<std::size_t>(it - index.begin()) : missing;
  };
  std::vector<std::uint32_t> type_of(index.size(), 0);
  std::vector<char> typed(index.size(), 0);
  std::vector<char> on_path(index.size(), 0);
  std::vector<char> checked(index.size(), 0);

  struct Entry {
    std::uint32_t id;
    bool expanded;
  };
  std::vector<Entry> stack;
  for (const FunctionNode& start : graph.nodes) {
    if (typed[place(start.id)]) continue;
    stack.push_back({start.id, false});
    while (!stack.empty()) {
      const Entry e = stack.back();
      stack.pop_back();
      const std::size_t at = place(e.id);
      if (at == missing) return fail("missing function node " + std::to_string(e.id));
      // A node feeding several others, or the same one twice, is pushed once for each use; the
      // first visit types it and the later entries are dropped here.
      if (typed[at]) continue;
      const FunctionNode& node = *index[at].node;
      // A node is popped once before its inputs and once after them, and the flag limits the shape
      // tests to the first time. They run before the inputs are pushed, so a bad node is reported
      // ahead of problems further up its inputs.
      if (!checked[at]) {
        if (!node.instance) {
          if (!node.missing && !find_function_operation(node.op))
            return fail("unknown function `" + node.op + "`");
        } else if (node.op != "instance") {
          return fail("graph references require the instance operation");
        }
        if (node.inputs.size() > allowed_input_count(node))
          return fail(node.op + " has too many inputs");
        checked[at] = 1;
      }
      if (!e.expanded) {
        // Whatever lies above a node's second entry on the stack was pushed on behalf of its
        // inputs. Meeting the node unexpanded while it is still on the path therefore means it
        // feeds itself; a node merely shared by two branches is typed by then and was skipped
        // above.
        if (on_path[at]) return fail("function cycle at node " + std::to_string(e.id));
        on_path[at] = 1;
        stack.push_back({e.id, true});
        // Pushing in reverse makes input 0 come off the stack first, so inputs are visited, and
        // their failures reported, in socket order.
        for (std::size_t k = node.inputs.size(); k-- > 0;)
          if (node.inputs[k]) stack.push_back({*node.inputs[k], false});
        continue;
      }
      on_path[at] = 0;
      std::uint32_t type;
      if (node.instance && !node.instance->outputs.empty()) {
        type = node.instance->outputs[0].type_code;
      } else {
        std::optional<std::uint32_t> value_type;
        if (node.value) value_type = value_type_code(*node.value);
        type = operation_result_type(node.op, value_type,
                                     [&](std::size_t k) -> std::optional<std::uint32_t> {
                                       // An unconnected input gives no type instead of failing,
                                       // because this pass also has to type graphs that are still
                                       // incomplete.
                                       if (k >= node.inputs.size() || !node.inputs[k]) return {};
                                       const std::size_t in = place(*node.inputs[k]);
                                       if (in == missing || !typed[in]) return {};
                                       return type_of[in];
                                     });
      }
      // A type stored on the node wins over the derived one, and its consumers then see the stored
      // type; 0 means none is stored.
      if (node.type_code != 0) type = node.type_code;
      type_of[at] = type;
      typed[at] = 1;
    }
  }
  if (graph.output) {
    const std::size_t out = place(*graph.output);
    if (out == missing || !typed[out]) return fail("function result references a missing node");
  }
  std::map<std::uint32_t, std::uint32_t> types;
  // `index` is sorted by id, so each entry belongs at the end of the map and the hint spares a
  // search.
  for (std::size_t i = 0; i < index.size(); ++i) types.emplace_hint(types.end(), index[i].id, type_of[i]);
  return types;
}

std::vector<std::string> collect_issues(const FunctionGraph& graph) {
  const FunctionNode* out = output_node(graph);
  if (out == nullptr) return {"No output node defined"};
  if (graph.nodes.size() > node_limit) return {"Function exceeds the 4096-node limit"};
  std::map<std::uint32_t, const FunctionNode*> index;
  for (const FunctionNode& n : graph.nodes) index[n.id] = &n;

  bool value_source = false;
  std::vector<std::uint32_t> stack{out->id};
  while (!stack.empty()) {
    const std::uint32_t id = stack.back();
    stack.pop_back();
    auto it = index.find(id);
    if (it == index.end()) continue;
    const FunctionNode& node = *it->second;
    // Removing a node once it is taken marks it as visited, which also ends the walk on a cyclic
    // graph. An input whose id has no node is passed over in the same way, without an issue.
    index.erase(it);
    if (node.missing) return {"Missing function operation `" + node.op + "`"};
    if (node.instance) {
      const GraphInstance& inst = *node.instance;
      // The number of inputs must equal the number of ports, and an input without a connection is
      // accepted only if `source_inputs` holds a value for its port.
      bool missing_connection = node.inputs.size() != inst.inputs.size();
      for (std::size_t k = 0; k < node.inputs.size() && !missing_connection; ++k)
        if (!node.inputs[k] &&
            (k >= inst.inputs.size() || !node.source_inputs.contains(inst.inputs[k].identifier)))
          missing_connection = true;
      if (missing_connection) return {inst.graph + ": missing input connection"};
      if (node.resolved_source.is_unresolved()) return {inst.graph + ": source is unavailable"};
      if (const std::string* text = node.resolved_source.failure()) return {*text};
      if (const FunctionGraph* copy = node.resolved_source.graph()) {
        std::vector<std::string> inner = collect_issues(*copy);
        if (!inner.empty()) return inner;
      }
      if (!node.source_inputs.empty()) value_source = true;
      continue;
    }
    if (!find_function_operation(node.op)) continue;
    const std::size_t allowed = allowed_input_count(node);
    // An operation that takes no inputs, such as a constant or a getter, produces a value by
    // itself. At least one such source must be found, or an instance with bound inputs, for the
    // graph to count as usable.
    if (allowed == 0) value_source = true;
    for (std::size_t k = 0; k < node.inputs.size() && k < allowed; ++k)
      if (node.inputs[k]) stack.push_back(*node.inputs[k]);
  }
  if (value_source) return {};
  return {"Output node has no connected value source"};
}

}  // namespace function_graph

std::expected<FunctionProgram, std::string> compile_function_graph(const FunctionGraph& graph,
                                                                   std::uint32_t seed,
                                                                   unsigned depth,
                                                                   std::uint64_t& budget) {
  const std::uint64_t node_count = graph.nodes.size();
  // The whole graph is charged up front, including nodes the result does not use, and a graph
  // instanced twice is charged twice: a budget of 4096 with an outer graph of 100 nodes calling
  // one of 50 nodes in two places leaves 3896. Depth 8 is still compiled, depth 9 fails.
  if (depth > function_nesting_limit || budget < node_count)
    return fail("function exceeds the 8-level or 4096-node execution limit");
  budget -= node_count;

  if (function_graph::output_node(graph) == nullptr) return fail("function has no result node");
  const std::uint32_t output = *graph.output;

  std::map<std::uint32_t, const FunctionNode*> index;
  for (const FunctionNode& n : graph.nodes)
    if (!index.emplace(n.id, &n).second)
      return fail("duplicate function node " + std::to_string(n.id));

  // Without a `set` node nothing changes a variable during a run, so a
  // getter reads the same value each time and is computed once per run like
  // any other operation.
  const bool sets_variables =
      std::any_of(graph.nodes.begin(), graph.nodes.end(), [](const FunctionNode& n) { return n.op == "set"; });

  FunctionProgram program;
  program.seed = seed;
  std::map<std::uint32_t, std::uint32_t> compiled;
  std::set<std::uint32_t> path;
  struct Entry {
    std::uint32_t id;
    bool expanded;
  };
  // Only the output is pushed, so nodes it does not depend on yield no instructions. Each
  // instruction is appended after its operands, hence operand numbers refer to earlier entries and
  // the result is the last one.
  std::vector<Entry> stack{{output, false}};
  std::vector<std::string> names;
  std::vector<std::uint32_t> sources;
  std::vector<std::size_t> source_slots;

  while (!stack.empty()) {
    const Entry e = stack.back();
    stack.pop_back();
    if (compiled.contains(e.id)) continue;
    auto it = index.find(e.id);
    if (it == index.end()) return fail("missing function node " + std::to_string(e.id));
    const FunctionNode& node = *it->second;
    if (node.missing) return fail("Missing function operation `" + node.op + "`");
    const FunctionOperation* desc = nullptr;
    if (node.instance) {
      desc = &instance_operation();
    } else {
      desc = find_function_operation(node.op);
      if (desc == nullptr) return fail("unknown function `" + node.op + "`");
    }
    names.clear();
    if (node.instance)
      for (const GraphPort& p : node.instance->inputs) names.push_back(p.identifier);
    else
      for (std::string_view n : desc->inputs) names.emplace_back(n);

    // Inputs of an instance that the called graph still has.
    auto bound_port = [&](std::size_t k) {
      return node.instance && node.source_inputs.contains(names[k]);
    };
    const std::size_t n = std::min(node.inputs.size(), names.size());
    // An unconnected input is tolerated only on an instance whose called graph has a value for
    // that port. A plain operation needs all its catalogue inputs.
    bool connected = node.inputs.size() == names.size();
    for (std::size_t k = 0; k < n && connected; ++k)
      if (!node.inputs[k] && !(node.instance && !node.source_inputs.empty() && bound_port(k)))
        connected = false;
    if (!connected)
      return fail(function_node::label(node) + " (" + std::to_string(node.id) +
                  ") requires connected inputs: " + join(names));
    sources.clear();
    source_slots.clear();
    for (std::size_t k = 0; k < n; ++k) {
      if (!node.inputs[k]) continue;
      // A connection to a port the called graph no longer exposes is dropped, so its source is not
      // compiled on its account.
      if (node.instance && !bound_port(k)) continue;
      sources.push_back(*node.inputs[k]);
      // Skipped inputs make operand numbers and port numbers drift apart. With ports a, b, c and b
      // left unconnected, the slots are {0, 2}, so operand 1 is checked against port c below.
      source_slots.push_back(k);
    }

    if (!e.expanded) {
      if (path.contains(e.id)) return fail("function cycle at node " + std::to_string(e.id));
      path.insert(e.id);
      stack.push_back({e.id, true});
      for (std::size_t k = sources.size(); k-- > 0;) stack.push_back({sources[k], false});
      continue;
    }
    path.erase(e.id);

    FunctionInstruction ins;
    ins.op = desc;
    ins.code = function_op_code(*desc);
    ins.id = node.id;
    for (std::uint32_t src : sources) {
      auto c = compiled.find(src);
      if (c == compiled.end()) return fail("unresolved function input");
      ins.operands.push_back(c->second);
    }

    if (node.instance) {
      const GraphInstance& inst = *node.instance;
      // This test and the next must precede the compile call, which dereferences the resolved
      // graph without checking it.
      if (node.resolved_source.is_unresolved())
        return fail("unresolved Function Graph `" + inst.graph + "`");
      if (const std::string* text = node.resolved_source.failure()) return fail(*text);
      // The nested graph gets the same seed and draws on the caller's budget by reference, so what
      // it consumes is gone for the instances compiled after it.
      std::expected<FunctionProgram, std::string> sub =
          compile_function_graph(*node.resolved_source.graph(), seed, depth + 1, budget);
      if (!sub) return fail(std::move(sub.error()));
      for (std::size_t j = 0; j < ins.operands.size(); ++j) {
        const GraphPort& port = inst.inputs[source_slots[j]];
        if (program.instructions[ins.operands[j]].type_code != port.type_code)
          return fail(inst.graph + ": input `" + port.identifier + "` has the wrong type");
        ins.input_names.push_back(port.identifier);
      }
      ins.bound = node.source_inputs;
      ins.type_code = sub->instructions[sub->result].type_code;
      ins.sub = std::make_unique<FunctionProgram>(std::move(*sub));
    }

    // The parameter has to be settled before the type below, which may be derived from it.
    if (node.value)
      ins.value = node.value;
    else
      ins.value = parse_function_operation(node.op);

    if (!node.instance) {
      std::optional<std::uint32_t> value_type;
      if (ins.value) value_type = value_type_code(*ins.value);
      ins.type_code = operation_result_type(
          node.op, value_type, [&](std::size_t k) -> std::optional<std::uint32_t> {
            if (k >= ins.operands.size()) return {};
            return program.instructions[ins.operands[k]].type_code;
          });
      if (node.type_code != 0) ins.type_code = node.type_code;
    }

    // Here a result that may change between evaluations in one run is kept from being cached. The
    // property passes upward through operands: an addition fed by `rand` is not cacheable either,
    // nor is anything built on that addition. Getters join in only when the graph has a `set`
    // node, reached by the result or not.
    switch (ins.code) {
      case FunctionOp::instance: case FunctionOp::set: case FunctionOp::rand:
      case FunctionOp::while_: case FunctionOp::sequence: case FunctionOp::isdefined:
        ins.cacheable = false;
        break;
      default:
        ins.cacheable = !sets_variables || !is_getter(node.op);
        for (std::uint32_t o : ins.operands) ins.cacheable = ins.cacheable && program.instructions[o].cacheable;
    }

    // The number is taken before the push, when the size is still the index the new instruction
    // will get.
    compiled[e.id] = static_cast<std::uint32_t>(program.instructions.size());
    program.instructions.push_back(std::move(ins));
  }

  auto r = compiled.find(output);
  if (r == compiled.end()) return fail("missing result instruction");
  program.result = r->second;
  plan_straight_run(program);
  return program;
}

}  // namespace olv
