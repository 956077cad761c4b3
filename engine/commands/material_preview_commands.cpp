/*
 * Chooses which node outputs the 3D view shows and stores the choice in the session's material
 * assignment. The two commands that fill it share one way of finding the graph, build their
 * references completely, and only then change the assignment and mark a cook as pending. Their
 * reply is the whole assignment after the change, not just the part that was set. Resetting the
 * scene touches separate state and asks for no cook.
 */
#include "engine/commands/material_preview_commands.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/usage.hpp"
#include "engine/material_outputs.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"

namespace olv {
namespace {

using command_helpers::fail;

// The graph whose outputs a command works on: "graph" by index or by path or
// name, else the active graph. Function Graphs have no image outputs.
std::expected<std::size_t, EngineError> resolve_preview_graph(const Session& session, std::string_view command,
                                                              const Json* g) {
  const PackageDocument& document = session.package.document;
  std::size_t index = session.package.active_graph;
  if (g != nullptr) {
    // Only an unsigned integer counts as an index. The text "2" is looked up as a path or name,
    // and a negative or fractional number is refused.
    if (g->type() == JsonType::UInt) {
      index = static_cast<std::size_t>(g->uint_unchecked());
    } else if (const JsonString* name = g->if_string()) {
      const std::optional<GraphRef> found = document.find_graph(*name);
      if (!found) return std::unexpected(EngineError(command_error_owned(command, "no graph `" + *name + "`")));
      index = found->index;
    } else {
      return fail(command, "graph must be an index or name");
    }
  }
  const auto& graphs = std::as_const(document).graphs;
  // One range check serves all the ways to get here, including an active graph index that no
  // longer fits the document.
  if (index >= graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  if (graphs[index].function) return fail(command, "a Function Graph has no material image outputs");
  return index;
}

Json assignment_reply(const Session& session) { return to_json(session.package.material_assignment); }

}  // namespace

std::expected<Json, EngineError> handle_view_3d_assign(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "view.3d.assign";
  auto args = read_arguments<View3dAssignArgs>(kCommand, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto graph_index = resolve_preview_graph(session, kCommand, args->graph);
  if (!graph_index) return std::unexpected(std::move(graph_index.error()));
  const std::size_t index = *graph_index;

  // A missing channel and an unknown name both end up empty here and share one failure.
  const std::optional<PreviewSlot> channel = args->channel ? preview_slot_from_usage(*args->channel) : std::nullopt;
  if (!channel) return fail(kCommand, "choose a supported material channel");

  NodeId node_id = 0;
  if (const Json* n = args->node) {
    const std::optional<std::uint64_t> id = read_whole_count(*n);
    if (!id) return fail(kCommand, "node must be an ID");
    node_id = *id;
  } else if (index != session.package.active_graph) {
    // The selection belongs to the active graph, so its ids would mean nothing, or another node,
    // in a different graph.
    return fail(kCommand, "node is required for another graph");
  } else if (session.package.selection.empty()) {
    return fail(kCommand, "select a node or supply its ID");
  } else {
    // With several nodes selected the last in the list is used: a selection of 4, 9 gives node 9.
    node_id = session.package.selection.back();
  }

  const PackageDocument& document = session.package.document;
  const Graph& graph = std::as_const(document).graphs[index];
  // An id from the arguments or the selection may name no node in this graph, so it is looked up
  // before its ports are read.
  const Node* node = graph.find_node(node_id);
  if (node == nullptr) return std::unexpected(EngineError(GraphError::no_node(node_id)));

  std::vector<std::string> candidates;
  if (node->def == "output") {
    // An output node gets the fixed identifier "output" and its ports are not asked for; other
    // nodes list theirs in port order, which is what a port index counts.
    candidates.emplace_back("output");
  } else {
    for (NodePort& port : node_ports(document, graph, *node).outputs) candidates.push_back(std::move(port.id));
  }
  std::optional<std::size_t> chosen;
  if (const Json* p = args->port) {
    if (p->type() == JsonType::UInt) {
      // The comparison is made on the full 64-bit number before the cast, so a huge index cannot
      // wrap into the range. An index past the end leaves `chosen` empty, as does an unknown name
      // or a port of another type, and all of them fail below.
      if (p->uint_unchecked() < candidates.size()) chosen = static_cast<std::size_t>(p->uint_unchecked());
    } else if (const JsonString* name = p->if_string()) {
      for (std::size_t i = 0; i < candidates.size() && !chosen; ++i)
        if (candidates[i] == *name) chosen = i;
    }
  } else if (!candidates.empty()) {
    chosen = 0;
  }
  if (!chosen) return fail(kCommand, "no such image output port");

  NodePortRef ref{index, node_id, std::move(candidates[*chosen])};
  // The port may exist and still carry a number or a vector, so the reference is tested against
  // the document before it is stored.
  if (!output_yields_image(ref, document))
    return fail(kCommand, "the 3D view needs an image, not a scalar, vector or unresolved output");

  MaterialAssignment& assignment = session.package.material_assignment;
  // Assigning a default object drops the stored graph along with the other channels. Without
  // reset, only the one channel below changes.
  if (args->reset) assignment = MaterialAssignment{};
  // The reference carries its own graph index, so channels can show nodes of different graphs at
  // once.
  assignment.channels.insert_or_assign(*channel, std::move(ref));
  session.cook_pending = true;
  return assignment_reply(session);
}

std::expected<Json, EngineError> handle_view_3d_outputs(Session& session, const Json& json) {
  constexpr std::string_view kCommand = "view.3d.outputs";
  auto args = read_arguments<View3dOutputsArgs>(kCommand, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto graph_index = resolve_preview_graph(session, kCommand, args->graph);
  if (!graph_index) return std::unexpected(std::move(graph_index.error()));
  // This temporary assignment names the graph and has no channels, so the channels already set in
  // the session play no part in the search.
  const MaterialAssignment defaults{*graph_index, {}};
  std::map<PreviewSlot, NodePortRef> found = outputs_by_usage(defaults, session.package.document);
  // The failure comes before the assignment is touched, so a reset that finds nothing keeps the
  // current channels.
  if (found.empty())
    return fail(kCommand,
                "no image outputs have supported material usages; assign an image to a channel with View in 3D view");
  MaterialAssignment& assignment = session.package.material_assignment;
  if (args->reset) {
    assignment = MaterialAssignment{*graph_index, std::move(found)};
  } else {
    // Channels that were not found stay: with normal and roughness set, finding normal and height
    // leaves three channels, normal being the new one. The stored graph changes only in the reset
    // branch.
    for (auto& [slot, ref] : found) assignment.channels.insert_or_assign(slot, std::move(ref));
  }
  session.cook_pending = true;
  return assignment_reply(session);
}

std::expected<Json, EngineError> handle_view_3d_clear(Session& session, const Json&) {
  session.package.material_assignment = MaterialAssignment{};
  // The cook is requested here too, so that the view catches up with the empty assignment.
  session.cook_pending = true;
  return Json();
}

std::expected<Json, EngineError> handle_view_3d_reset(Session& session, const Json&) {
  session.package.view_3d = View3dState{};
  return Json();
}

}  // namespace olv
