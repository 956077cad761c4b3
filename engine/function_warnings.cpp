#include "engine/function_warnings.hpp"

#include <utility>

#include "engine/canvas_records.hpp"
#include "engine/function_checks.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

struct Scan {
  const Graph& graph;
  std::vector<FunctionWarning>& out;

  void visit(FunctionGraphTarget target, const FunctionGraph& function) {
    std::vector<std::string> messages = function_graph_warnings(graph, target, function);
    if (!messages.empty()) out.push_back({std::move(target), std::move(messages)});
  }

  void visit_value(const Node& node, const std::string& name, const Value& value) {
    if (const FunctionGraph* f = value.as_function()) {
      visit({FunctionGraphTarget::Parameter{node.id, name}}, *f);
    } else if (const PatternGraph* p = value.as_pattern_graph()) {
      for (const PatternNode& pn : p->nodes)
        for (const auto& [pname, pvalue] : pn.parameters)
          if (const FunctionGraph* f = pvalue.as_function())
            visit({FunctionGraphTarget::Pattern{node.id, pn.id, pname}}, *f);
    }
  }
};

}  // namespace

std::vector<FunctionWarning> collect_function_warnings(const Graph& graph) {
  std::vector<FunctionWarning> out;
  Scan scan{graph, out};
  if (graph.function) scan.visit({FunctionGraphTarget::Graph{}}, *graph.function);
  for (const Node& node : graph.nodes) {
    for (const auto& [key, function] : node.base.functions)
      scan.visit({FunctionGraphTarget::Base{node.id, key.key}}, function);
    for (const auto& [name, function] : node.functions) scan.visit({FunctionGraphTarget::Dynamic{node.id, name}}, function);
    for (const auto& [name, value] : node.params) scan.visit_value(node, name, value);
    if (const NodeDefinition* def = node_definition(node.def))
      for (const ParameterDefinition& p : def->parameters) {
        const ValueKind kind = p.default_value.kind();
        if (kind != ValueKind::Function && kind != ValueKind::PatternGraph) continue;
        if (node.params.contains(p.id)) continue;
        scan.visit_value(node, std::string(p.id), p.default_value);
      }
  }
  return out;
}

Json function_warnings_to_json(const std::vector<FunctionWarning>& warnings) {
  JsonArray list;
  list.reserve(warnings.size());
  for (const FunctionWarning& w : warnings) {
    JsonArray messages;
    for (const std::string& m : w.messages) messages.emplace_back(m);
    list.push_back(Json(JsonObject::from_entries({{"messages", Json(std::move(messages))}, {"target", to_json(w.target)}})));
  }
  return Json(std::move(list));
}

}  // namespace olv
