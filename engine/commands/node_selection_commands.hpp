#pragma once
// Node selection of the active graph's node canvas. (On a function or FX-map
// canvas the dispatcher routes these commands to engine/commands/canvas_selection_commands.hpp.)
//
//   "edit.selectAll"          {} -> {"selected": n}  every node, in graph order
//   "edit.selectNone"         {} -> null             also clears the selected annotation
//   "graph.selectUpstream"    {ids? | id?} -> {"selected": n}  the targets and what feeds them
//   "graph.selectDownstream"  {ids? | id?} -> {"selected": n}  the targets and what they feed
#include <expected>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"

namespace olv {

class Session;

// edit.selectAll and edit.selectNone take no arguments.
struct SelectAllArgs {};
template <>
struct JsonRecord<SelectAllArgs> {
  static constexpr std::string_view name = "SelectAllArgs";
  static constexpr std::string_view summary = "selects every node";
  static constexpr auto fields = std::tuple{};
};
struct SelectNoneArgs {};
template <>
struct JsonRecord<SelectNoneArgs> {
  static constexpr std::string_view name = "SelectNoneArgs";
  static constexpr std::string_view summary = "clears the selection";
  static constexpr auto fields = std::tuple{};
};

// graph.selectUpstream and graph.selectDownstream: the nodes to start from
// (target_node_ids: "ids", else "id", else the selection); the help offers
// the selection only.
struct SelectLinkedArgs {
  const Json* ids = nullptr;
  const Json* id = nullptr;
};
template <>
struct JsonRecord<SelectLinkedArgs> {
  static constexpr std::string_view name = "SelectLinkedArgs";
  static constexpr auto fields = std::tuple{
      arg_field<NodeIdsArg>("ids", &SelectLinkedArgs::ids).unlisted(),
      arg_field<NodeIdArg>("id", &SelectLinkedArgs::id).unlisted(),
  };
};

std::expected<Json, EngineError> handle_edit_select_all(Session& session, const Json& args);
std::expected<Json, EngineError> handle_edit_select_none(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select_upstream(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_select_downstream(Session& session, const Json& args);

}  // namespace olv
