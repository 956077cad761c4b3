#pragma once
// The per-entry steps of the command and node listings, and four small
// selection rules other commands share.
//
// A listing pulls one entry at a time: each call advances its iterator past
// the next definition that matches and returns that definition's JSON entry,
// none at the end. Filters arrive already lower-cased (ASCII) by the command.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cow_vector.hpp"
#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_catalogue.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

class Session;

using CommandIterator = std::span<const CommandSpec>::iterator;

// The next command from `it` whose lower-cased id or title contains `filter`:
// {id, label, menu, shortcut, params, enabled}. `params` is the argument help,
// completed with the canvas arguments for the selection commands and the
// annotation commands; `enabled` says whether the command could run now with
// empty arguments (for a selection command routed to the function body of
// the active graph, whether that canvas supports it).
std::optional<Json> command_entry_filter(CommandIterator& it, CommandIterator end, std::optional<std::string_view> filter,
                                         const Session& session);

using NodeDefinitionIterator = std::vector<NodeDefinition>::const_iterator;

// The next node definition from `it` whose stored id or lower-cased label
// contains `filter` and whose lower-cased category contains `category`:
// {id, label, category, description, inputs, outputs, params}.
std::optional<Json> library_entry_filter(NodeDefinitionIterator& it, NodeDefinitionIterator end,
                                         std::optional<std::string_view> filter,
                                         std::optional<std::string_view> category);

// The ids of the function nodes at (x..x+w, y..y+h), bounds included, in node
// order.
std::vector<std::uint32_t> nodes_in_rect(const FunctionGraph& graph, float x, float y, float w, float h);

// Copies of the graphs an explorer copy took: only `single_graph` when it
// names one; else those in `folder` or below it when it is not empty; else
// all, in order.
std::vector<Graph> clipboard_graphs(const CowVector<Graph>& graphs, std::optional<std::size_t> single_graph,
                                    std::optional<std::string_view> folder);

// (old path, new path) of every graph in folder `from` or below it when that
// folder moves to `to`: A/B/C moved from A/B to X lands in X/C.
std::vector<std::pair<std::string, std::string>> moved_graph_paths(const CowVector<Graph>& graphs,
                                                                   std::string_view from, std::string_view to);

}  // namespace olv
