/*
 * Answers questions about session state: base parameters as values, which graph a document id or
 * command argument means, which image the 2D view shows and which nodes failed to cook. The active
 * package is held apart from the parked ones, so lookups by document id try `package` first and
 * then `parked`. The view and error lookups walk the active graph and join it to cook_result by
 * node id, so they tolerate nodes with no cooked entry. The last two methods instead change state,
 * keeping the material assignment and stored graph indices in step with the document.
 */
#include "engine/session_lookups.hpp"

#include <cmath>

#include "engine/session.hpp"

namespace olv {

// ---------------------------------------------------------------------------
// Base parameters

Value base_parameter_value(BaseParameter key, const BaseParameters& base) {
  switch (key.key) {
    case BaseParameter::OutputSize:
      return Value::of_int2(base.size);
    case BaseParameter::Format: {
      const int n = static_cast<int>(base.format);
      // The enumerators sit one above the reported codes, so an enumerator of value 3 reports 2.
      // Inherit has no code of its own and reports 1.
      return Value::of_int(base.format == OutputFormat::Inherit ? 1 : n - 1);
    }
    case BaseParameter::PixelSize:
      return Value::of_float2(base.pixelSize);
    case BaseParameter::PixelRatio:
      return Value::of_int(base.pixelRatio);
    case BaseParameter::Tiling:
      // Two independent bits: horizontal only gives 1, vertical only 2, both 3 and neither 0.
      return Value::of_int((base.tiling[0] ? 1 : 0) + (base.tiling[1] ? 2 : 0));
    case BaseParameter::RandomSeed:
      return Value::of_int(base.seed);
  }
  return Value::of_int(0);
}

Inheritance base_parameter_inheritance(BaseParameter key, const BaseParameters& base) {
  switch (key.key) {
    case BaseParameter::OutputSize:
      // Every size mode other than RelativeToInput is reported as RelativeToParent.
      return base.sizeMode == SizeMode::RelativeToInput ? Inheritance::RelativeToInput : Inheritance::RelativeToParent;
    case BaseParameter::Format:
      // For an inherited format the stored formatMode is ignored.
      return base.format == OutputFormat::Inherit ? Inheritance::RelativeToInput : base.formatMode;
    case BaseParameter::PixelSize:
      return base.pixelSizeMode;
    case BaseParameter::PixelRatio:
      return base.pixelRatioMode;
    case BaseParameter::Tiling:
      return base.tilingMode;
    case BaseParameter::RandomSeed:
      return base.seedMode;
  }
  return Inheritance::Absolute;
}

// ---------------------------------------------------------------------------
// Session lookups

std::expected<const Graph*, EngineError> Session::find_package(std::uint64_t document_id, std::size_t graph) const {
  const PackageState* p = nullptr;
  // The id match counts only while package_open is set, because `package` keeps a document_id
  // field even when no package is open.
  if (package_open && document_id == package.document_id) {
    p = &package;
  } else if (auto it = parked.find(document_id); it != parked.end()) {
    p = &it->second;
  }
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));
  if (graph >= p->document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(graph))));
  return &p->document.graphs[graph];
}

std::expected<std::pair<std::uint64_t, std::size_t>, EngineError> Session::resolve_graph_arg(const Json& args) const {
  // Stands in for an absent argument, so a missing key, an explicit null and arguments that are
  // not an object all take the same default path below. Static because pointers to it are used
  // after this line.
  static const Json none;
  const bool object = args.is_object();
  const Json* doc_arg = object ? args.get("document") : nullptr;
  const Json* graph_arg = object ? args.get("graph") : nullptr;
  if (doc_arg == nullptr) doc_arg = &none;
  if (graph_arg == nullptr) graph_arg = &none;

  std::uint64_t id = package.document_id;
  if (!doc_arg->is_null()) {
    // Only an unsigned integer is accepted here, so 1.0 is refused as a document id although it is
    // accepted as a graph index.
    if (doc_arg->type() != JsonType::UInt)
      return std::unexpected(EngineError(command_error("graph", "`document` must be an open document id")));
    id = doc_arg->uint_unchecked();
  }
  const PackageState* p = nullptr;
  if (package_open && id == package.document_id) {
    p = &package;
  } else if (auto it = parked.find(id); it != parked.end()) {
    p = &it->second;
  }
  if (p == nullptr) return std::unexpected(EngineError(package_not_open_error()));

  std::size_t index = p->active_graph;
  if (graph_arg->is_null()) {
  } else if (graph_arg->type() == JsonType::UInt) {
    const std::uint64_t n = graph_arg->uint_unchecked();
    // Clamps instead of truncating: where size_t has 32 bits, 4294967296 would otherwise wrap to
    // graph 0. The clamped value is then refused by the range check below.
    index = n > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max() : n;
  } else if (const JsonString* name = graph_arg->if_string()) {
    const std::optional<GraphRef> found = p->document.find_graph(*name);
    if (!found) return std::unexpected(EngineError(command_error_owned("graph", "no graph `" + *name + "`")));
    index = found->index;
  } else if (graph_arg->type() == JsonType::Float && graph_arg->float_unchecked() >= 0.0 &&
             std::floor(graph_arg->float_unchecked()) == graph_arg->float_unchecked() &&
             graph_arg->float_unchecked() < 18446744073709551616.0) {
    // Reached only for whole, non-negative values below 2^64: 2.0 selects graph 2, while 2.5,
    // -1.0, NaN and infinity fall through to the error.
    index = static_cast<std::size_t>(graph_arg->float_unchecked());
  } else {
    return std::unexpected(EngineError(command_error("graph", "`graph` must be an index or name")));
  }
  // Covers every route above, including the package's own active graph when no graph was named.
  if (index >= p->document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  return std::pair{id, index};
}

View2dImage Session::view_2d_image() const {
  View2dImage out;
  const PackageState& p = package;
  if (p.active_graph >= p.document.graphs.size()) return out;
  const Graph& g = p.document.graphs[p.active_graph];
  std::optional<NodeId> chosen;
  bool from_view = false;
  // The node pinned to the 2D view wins if it still exists in the active graph, then the node
  // selected last, then the first output node in graph order. A pinned node that was deleted
  // therefore falls back quietly.
  if (p.view_2d.node && g.find_node(*p.view_2d.node) != nullptr) {
    chosen = *p.view_2d.node;
    from_view = true;
  } else if (!p.selection.empty()) {
    chosen = p.selection.back();
  } else {
    for (const Node& n : g.nodes)
      if (n.def == "output") {
        chosen = n.id;
        break;
      }
  }
  if (!chosen) return out;
  out.node = chosen;
  // The stored port belongs to the pinned node, so a node chosen any other way shows its first
  // output.
  const std::size_t port = from_view ? p.view_2d.port : 0;
  const auto it = cook_result.nodes.find(*chosen);
  // The node is already set in `out`, so a caller can tell "chosen but not cooked" from "nothing
  // to show".
  if (it == cook_result.nodes.end() || !it->second.outputs) return out;
  const std::vector<NodeOutput>& outputs = *it->second.outputs;
  if (port < outputs.size())
    if (const Image* image = std::get_if<Image>(&outputs[port])) {
      out.image = *image;
      return out;
    }
  // The wanted port is out of range or holds no image, so output 0 is tried instead: port 2 of a
  // node with two outputs shows output 0.
  if (!outputs.empty())
    if (const Image* image = std::get_if<Image>(&outputs[0])) out.image = *image;
  return out;
}

NodeCookErrors Session::node_cook_errors() const {
  NodeCookErrors out;
  const PackageState& p = package;
  if (p.active_graph >= p.document.graphs.size() || cook_result.nodes.empty()) return out;
  for (const Node& n : p.document.graphs[p.active_graph].nodes) {
    const auto it = cook_result.nodes.find(n.id);
    if (it == cook_result.nodes.end() || !it->second.error) continue;
    // Nodes with this def are only counted; their error text is not listed.
    if (n.def == "missing_node")
      ++out.missing_nodes;
    else
      out.errors.emplace_back(n.id, *it->second.error);
  }
  return out;
}

// Replaces the whole assignment, so per-channel graph references are dropped too. A function graph
// or an index past the list leaves the previous assignment in place.
void Session::assign_active_graph_material() {
  const PackageState& p = package;
  if (p.active_graph >= p.document.graphs.size() || p.document.graphs[p.active_graph].function) return;
  package.material_assignment = MaterialAssignment{p.active_graph, {}};
}

void Session::shift_graph_indices(std::size_t removed) {
  if (cooked_graph) {
    if (*cooked_graph == removed) cooked_graph.reset();
    else if (*cooked_graph > removed) --*cooked_graph;
  }
  // Map keys cannot be changed in place, so the results are moved into a new map. With `removed`
  // 2, keys {1, 2, 5} become {1, 4}; since the removed key is skipped, no two results can land on
  // the same key.
  std::map<std::size_t, GraphEvaluation> shifted;
  for (auto& [graph, result] : extra_cook_results) {
    if (graph == removed) continue;
    shifted.emplace(graph > removed ? graph - 1 : graph, std::move(result));
  }
  extra_cook_results = std::move(shifted);
}

}  // namespace olv
