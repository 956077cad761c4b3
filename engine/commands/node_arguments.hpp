#pragma once
// Arguments that name nodes of the active graph, points and switches, read
// the same way by the node, graph and canvas commands.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_error.hpp"
#include "engine/command_args.hpp"

namespace olv {

class Session;

// A list whose first two elements are numbers, both finite as 32-bit floats.
std::optional<Float2> finite_point_argument(const Json* value);

// A non-negative integer as it is, or a finite number not below zero rounded
// half away from zero and saturated; none for anything else.
std::optional<std::uint64_t> unsigned_id_argument(const Json* value);

// The nodes a selection command works on: the non-negative integers of
// "ids" (others skipped, duplicates kept) when "ids" is an array; else "id"
// when it is a non-negative number (a float rounded half away from zero,
// saturated); else the node selection.
// Fails with "no graph {}" without an active graph and under `command` with
// "no node {}" for the first id the active graph lacks.
std::expected<std::vector<NodeId>, EngineError> target_node_ids(const Session& session, std::string_view command,
                                                                const Json& args);

// Field kinds of these rules (engine/json_args.hpp):
// a point, finite_point_argument's rule; anything else reads as absent.
struct PointArg : PointArgWriter {
  static ArgStatus take(const Json* value, std::optional<Float2>& out) {
    out = finite_point_argument(value);
    return {};
  }
};
// The node ids of target_node_ids ("ids" and "id") and the node of
// node_id_or_selection ("id"), as the records of the commands that pass
// their argument object to those readers hold them.
using NodeIdsArg = ArgJson;
using NodeIdArg = ArgJson;

// target_node_ids's two arguments as it reads them: the non-negative
// integers of a list (others skipped; none without a list), and an id by
// unsigned_id_argument's rule.
struct NodeIdListArg {
  static ArgStatus take(const Json* value, std::optional<std::vector<NodeId>>& out);
  template <class W>
  static void write(W& w, const std::optional<std::vector<NodeId>>& v) {
    if (!v) return w.null();
    w.begin_array();
    for (NodeId id : *v) w.u64(id);
    w.end_array();
  }
};
struct UnsignedNodeIdArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out = unsigned_id_argument(value);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};
struct NodeTargetArgs {
  std::optional<std::vector<NodeId>> ids;
  std::optional<std::uint64_t> id;
};
template <>
struct JsonRecord<NodeTargetArgs> {
  static constexpr std::string_view name = "NodeTargetArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdListArg>("ids", &NodeTargetArgs::ids, "?"),
      arg_field<UnsignedNodeIdArg>("id", &NodeTargetArgs::id, "?").led_by(" or "),
  };
};
// target_node_ids with its arguments read.
std::expected<std::vector<NodeId>, EngineError> target_node_ids(const Session& session, std::string_view command,
                                                                NodeTargetArgs target);
// A switch, switch_argument's rule: on only for the JSON boolean true.
using SwitchArg = TrueFlagArg;

}  // namespace olv
