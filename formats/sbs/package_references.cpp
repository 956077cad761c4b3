#include "formats/sbs/package_references.hpp"

namespace olv {

const FunctionGraph* PatternFunctionRun::next() noexcept {
  while (node_ < nodes_.size()) {
    const ValueMap& params = nodes_[node_].parameters;
    if (!started_) {
      param_ = params.begin();
      started_ = true;
    }
    while (param_ != params.end()) {
      const Value& v = (param_++)->second;
      if (const FunctionGraph* f = v.as_function()) return f;
    }
    ++node_;
    started_ = false;
  }
  return nullptr;
}

namespace {

void function_instances(const FunctionGraph& f, std::vector<std::string>& out) {
  for (const FunctionNode& n : f.nodes)
    if (n.instance && !n.instance->package.empty()) out.push_back(n.instance->package);
}

}  // namespace

std::vector<std::string> graph_package_references(const Graph& graph) {
  std::vector<std::string> out;
  for (const Node& n : graph.nodes)
    if (n.instance && !n.instance->package.empty()) out.push_back(n.instance->package);
  if (graph.function) function_instances(*graph.function, out);
  for (const Node& n : graph.nodes) {
    for (const auto& [key, f] : n.base.functions) function_instances(f, out);
    for (const auto& [name, f] : n.functions) function_instances(f, out);
    for (const auto& [name, v] : n.params) {
      if (const FunctionGraph* f = v.as_function()) {
        function_instances(*f, out);
      } else if (const PatternGraph* p = v.as_pattern_graph()) {
        PatternFunctionRun run(p->nodes);
        while (const FunctionGraph* pf = run.next()) function_instances(*pf, out);
      }
    }
  }
  for (const Node& n : graph.nodes)
    if (const auto it = n.params.find("sbs_package"); it != n.params.end())
      if (const std::string* t = it->second.as_text(); t && !t->empty()) out.push_back(*t);
  return out;
}

namespace {

template <class Graphs>
std::vector<std::string> references_of(const Graphs& graphs) {
  std::vector<std::string> out;
  for (const Graph& g : graphs) {
    std::vector<std::string> refs = graph_package_references(g);
    out.insert(out.end(), std::make_move_iterator(refs.begin()), std::make_move_iterator(refs.end()));
  }
  return out;
}

}  // namespace

std::vector<std::string> collect_package_references(std::span<const Graph> graphs) { return references_of(graphs); }

std::vector<std::string> collect_package_references(const CowVector<Graph>& graphs) {
  return references_of(graphs);
}

}  // namespace olv
