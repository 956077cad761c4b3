/*
 * Binds instance nodes in a function graph to the graphs they call, and derives the input and
 * output ports such a call has. Refreshing looks up each called graph, rebuilds the node's ports
 * while keeping its connections, and stores either a refreshed private copy or a failure text in
 * the node. Nested calls are handled by recursion on that copy, bounded by the chain of graphs
 * being expanded and a shared node budget. Compiling and issue checks read the stored state later,
 * so a refresh has to come first.
 */
#include "nodes/function/instances.hpp"

#include <set>

#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/values.hpp"

namespace olv {
namespace {

bool is_value_type(std::uint32_t code) { return TypeCode::from_code(code).has_value(); }

std::string graph_key(const Graph& g) { return g.folder.empty() ? g.name : g.folder + "/" + g.name; }

void set_failed(FunctionNode& node, std::string text) { node.resolved_source.state = std::move(text); }

}  // namespace

namespace function_graph {

std::expected<FunctionSignature, std::string> signature(const Graph& graph) {
  if (!graph.function) return std::unexpected("the source must be a Function Graph");
  auto types = topological_order(*graph.function);
  if (!types) return std::unexpected(std::move(types.error()));
  std::uint32_t result = graph.functionType;
  // The type found by typing the output node takes precedence; the stored `functionType` serves
  // only when there is no usable output node, and must then be a value type itself.
  if (const FunctionNode* out = output_node(*graph.function))
    if (auto t = types->find(out->id); t != types->end()) result = t->second;
  if (!is_value_type(result))
    return std::unexpected("the source graph needs an output before it can be instanced");
  if (graph.exposed.size() > function_input_limit)
    return std::unexpected("Function instance exceeds the 4096-input limit");
  FunctionSignature sig;
  for (const ExposedParameter& p : graph.exposed) {
    const std::uint32_t code = value_type_code(p.default_value);
    if (code == 0) return std::unexpected("Function inputs must be scalar or vector values");
    sig.inputs.push_back({p.id, code});
  }
  sig.outputs.push_back({"output", result});
  return sig;
}

}  // namespace function_graph

void refresh_function_instances(FunctionGraph& graph, const PackageDocument& document,
                                const PackageDependencies& dependencies, InstanceChain& chain,
                                std::uint64_t& budget) {
  if (graph.nodes.empty()) return;
  // Clamped because the budget is unsigned: with 10 left and 30 nodes it becomes 0 instead of
  // wrapping round to a huge number.
  budget -= std::min<std::uint64_t>(budget, graph.nodes.size());

  for (FunctionNode& node : graph.nodes) {
    if (!node.instance) {
      node.resolved_source = ResolvedSource{};
      continue;
    }
    GraphInstance& inst = *node.instance;
    const PackageDocument* doc = &document;
    if (!inst.package.empty()) {
      auto dep = dependencies.find(inst.package);
      if (dep == dependencies.end() || !dep->second) {
        // This and the other early failures leave ports, connections and types from the last
        // refresh in place, so the node recovers its links once the source is found again.
        set_failed(node, "Missing source file for `" + inst.graph + "`");
        continue;
      }
      doc = dep->second.get();
    }
    std::optional<GraphRef> found = doc->find_graph(inst.graph);
    if (!found || found->graph == nullptr) {
      set_failed(node, "Missing Function Graph `" + inst.graph + "`");
      continue;
    }
    const Graph& called = *found->graph;
    inst.cached_label = called.attributes.label.empty() ? called.name : called.attributes.label;
    if (!called.function) {
      set_failed(node, "Only Function Graphs can be used in a function");
      continue;
    }
    const std::string key = graph_key(called);
    bool on_chain = false;
    // The document is compared along with the key, so graphs of the same name in two packages do
    // not count as a cycle.
    for (const InstanceChainEntry& e : chain)
      if (e.document == doc && e.key == key) on_chain = true;
    if (on_chain) {
      set_failed(node, "Function Graph dependency cycle");
      continue;
    }
    if (chain.size() >= function_instance_nesting_limit || budget < called.function->nodes.size()) {
      set_failed(node, "Function instances exceed the 8-level or 4096-node limit");
      continue;
    }
    // Connections and bound values are keyed by identifier below, so two inputs with one id would
    // overwrite each other. The views point into `called`, which must stay unchanged while `ids`
    // is in use.
    std::set<std::string_view> ids;
    bool unique = called.exposed.size() <= function_input_limit;
    for (const ExposedParameter& p : called.exposed)
      if (unique && !ids.insert(p.id).second) unique = false;
    if (!unique) {
      set_failed(node, "Function inputs must have unique identifiers and at most 4096 entries");
      continue;
    }

    // Connections by input identifier, so they survive reordering.
    std::map<std::string, std::optional<std::uint32_t>, std::less<>> old;
    for (std::size_t k = 0; k < inst.inputs.size() && k < node.inputs.size(); ++k)
      old[inst.inputs[k].identifier] = node.inputs[k];

    node.source_inputs.clear();
    inst.inputs.clear();
    for (const ExposedParameter& p : called.exposed) {
      const Value* v = called.input_value(p.id);
      node.source_inputs[p.id] = v ? *v : p.default_value;
      inst.inputs.push_back({p.id, value_type_code(p.default_value)});
    }
    std::set<std::uint32_t> kept;
    for (const auto& [id, src] : old)
      if (src && ids.contains(id)) kept.insert(*src);
    bool stale = false;
    // A connected input that vanished is kept as an extra port with type 0, so the link returns if
    // the input does. It is a failure only when its source feeds no surviving port: if a and b
    // were fed by nodes 5 and 7 and b is gone, the refresh fails; had 5 fed both, it would not.
    for (const auto& [id, src] : old) {
      if (!src || ids.contains(id)) continue;
      inst.inputs.push_back({id, 0});
      if (!kept.contains(*src)) stale = true;
    }
    node.inputs.clear();
    for (const GraphPort& port : inst.inputs) {
      auto it = old.find(port.identifier);
      node.inputs.push_back(it == old.end() ? std::nullopt : it->second);
    }

    FunctionGraph copy = *called.function;
    chain.push_back({doc, key});
    // Works on a copy, leaving the document's graph untouched, and passes `*doc` so that
    // references without a package are looked up in the called graph's own document. It must
    // precede the typing below, which reads the output types of nested instances.
    refresh_function_instances(copy, *doc, dependencies, chain, budget);
    chain.pop_back();

    const FunctionNode* out = function_graph::output_node(copy);
    if (out == nullptr) {
      set_failed(node, inst.graph + ": no output node defined");
      continue;
    }
    auto types = function_graph::topological_order(copy);
    if (!types) {
      set_failed(node, std::move(types.error()));
      continue;
    }
    std::uint32_t result = 256;
    if (auto t = types->find(out->id); t != types->end()) result = t->second;
    inst.outputs = {GraphPort{"output", result}};
    node.type_code = result;
    // Tested after the outputs and type are set, so the graph around a failed node can still be
    // typed.
    if (stale) {
      set_failed(node, inst.graph + ": a connected input no longer exists in the source");
      continue;
    }
    // Moving the copy comes last because `out` points into it.
    node.resolved_source.state = std::make_shared<const FunctionGraph>(std::move(copy));
  }
}

const NodeDefinition* pattern_node_definition(PatternNodeKind kind) {
  // The range test guards the name lookup against a number cast to the enum that is no real kind;
  // such a value gives null.
  if (static_cast<std::size_t>(kind) >= kPatternNodeKindCount) return nullptr;
  return pattern_node_definition(pattern_kind_name(kind));
}

}  // namespace olv
