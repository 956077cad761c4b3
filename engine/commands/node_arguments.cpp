/*
 * Turns loosely typed JSON arguments into points and node ids, and settles which nodes of the
 * active graph a command acts on. The readers report a value of the wrong shape as absent instead
 * of failing, so the caller decides what absence means. One target_node_ids overload reads the
 * JSON into a record and hands it to the other, which picks the source of the ids and then looks
 * them up in the active graph. The session is only read.
 */
#include "engine/commands/node_arguments.hpp"

#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/numeric.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

std::expected<const Graph*, EngineError> active_graph_of(const Session& session) {
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(p.active_graph))));
  return &p.document.graphs[p.active_graph];
}

std::optional<std::uint64_t> non_negative_integer(const Json& v) {
  if (v.type() == JsonType::UInt) return v.uint_unchecked();
  if (v.type() == JsonType::Int && v.int_unchecked() >= 0) return static_cast<std::uint64_t>(v.int_unchecked());
  return std::nullopt;
}

}  // namespace

std::optional<Float2> finite_point_argument(const Json* value) {
  const JsonArray* list = value != nullptr ? value->if_array() : nullptr;
  // Further elements are ignored: [3, 4, 9] gives the point (3, 4), while [3] gives none.
  if (list == nullptr || list->size() < 2) return std::nullopt;
  const auto x = (*list)[0].as_f64();
  const auto y = (*list)[1].as_f64();
  if (!x || !y) return std::nullopt;
  const float fx = narrow_to_f32(*x);
  const float fy = narrow_to_f32(*y);
  if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  return Float2{fx, fy};
}

std::optional<std::uint64_t> unsigned_id_argument(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Integers return here without passing through a double, so ids above 2^53 stay exact.
  if (auto n = non_negative_integer(*value)) return n;
  if (value->type() != JsonType::Float) return std::nullopt;
  const double d = value->float_unchecked();
  if (!std::isfinite(d) || d < 0.0) return std::nullopt;  // -0.0 passes
  return saturating_round<std::uint64_t>(d);
}

ArgStatus NodeIdListArg::take(const Json* value, std::optional<std::vector<NodeId>>& out) {
  // No array leaves `out` unset, but an array without a usable element gives an empty list.
  // target_node_ids keeps the two apart: an empty list means no nodes, not the selection.
  out.reset();
  if (value == nullptr || !value->is_array()) return {};
  out.emplace();
  out->reserve(value->if_array()->size());
  for (const Json& e : *value->if_array())
    if (auto n = non_negative_integer(e)) out->push_back(*n);
  return {};
}

std::expected<std::vector<NodeId>, EngineError> target_node_ids(const Session& session, std::string_view command,
                                                                const Json& args) {
  auto target = read_arguments<NodeTargetArgs>(args);
  if (!target) return std::unexpected(EngineError(command_error_owned(command, std::move(target.error()))));
  return target_node_ids(session, command, std::move(*target));
}

std::expected<std::vector<NodeId>, EngineError> target_node_ids(const Session& session, std::string_view command,
                                                                NodeTargetArgs target) {
  std::vector<NodeId> ids;
  if (target.ids) {
    ids = std::move(*target.ids);
  } else if (target.id) {
    ids.push_back(*target.id);
  } else {
    ids = session.package.selection;
  }
  auto graph = active_graph_of(session);
  if (!graph) return std::unexpected(std::move(graph.error()));
  // A few ids are looked up one by one; many against the set of the graph's ids.
  const Graph& g = **graph;
  std::unordered_set<NodeId> present;
  // This size test must match the one in the loop below, because the set stays empty for four ids
  // or fewer.
  if (ids.size() > 4) {
    present.reserve(g.nodes.size());
    for (const Node& n : g.nodes) present.insert(n.id);
  }
  for (NodeId id : ids)
    if (ids.size() > 4 ? !present.contains(id) : g.find_node(id) == nullptr)
      return std::unexpected(EngineError(command_error(command, "no node " + std::to_string(id))));
  return ids;
}

}  // namespace olv
