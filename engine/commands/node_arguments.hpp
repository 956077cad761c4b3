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

// On only when `key` holds the JSON boolean true.
bool switch_argument(const Json& args, std::string_view key);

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
// node_id_or_selection ("id"): those readers take the argument object.
using NodeIdsArg = ArgJson;
using NodeIdArg = ArgJson;
// A switch, switch_argument's rule: on only for the JSON boolean true.
using SwitchArg = TrueFlagArg;
// "merge", read by the command dispatcher for every command.
using MergeArg = ArgJson;

}  // namespace olv
