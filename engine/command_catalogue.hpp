#pragma once
// The engine's commands: one fixed, ordered table of every command a front
// end can run, with its title, menu path, argument help, availability check,
// handler and default shortcut.
//
// The table is built on first use and never changes afterwards. Lookups scan
// it in order comparing whole ids byte for byte.
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// Why a command cannot run now, or nothing when it can.
using AvailabilityCheck = std::optional<std::string_view> (*)(const Session&);
// Runs a command with its arguments as the caller passed them.
using CommandHandler = std::expected<Json, EngineError> (*)(Session&, const Json&);

struct CommandSpec {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> menu;  // outermost first; empty: no menu
  std::string_view params;                 // argument help
  AvailabilityCheck availability = nullptr;
  CommandHandler handler = nullptr;
  std::optional<std::string_view> shortcut;
};

// The whole table, in catalogue order.
std::span<const CommandSpec> command_catalogue();
// The row whose id equals `id` exactly, or null.
const CommandSpec* find_command(std::string_view id);

// ---- availability checks
std::optional<std::string_view> always_available(const Session&);
// "no package is open"
std::optional<std::string_view> require_open_package(const Session&);
// "no graph is open"
std::optional<std::string_view> require_open_graph(const Session&);
// "no graph is open", else "no node is selected"
std::optional<std::string_view> require_selected_node(const Session&);
// as require_selected_node, the message saying how to select the node
std::optional<std::string_view> rename_available(const Session&);
// as require_open_graph (the clipboard is the handler's concern)
std::optional<std::string_view> paste_available(const Session&);
// with a canvas annotation selected as require_open_graph, else as
// require_selected_node
std::optional<std::string_view> delete_available(const Session&);
// "nothing to undo" / "nothing to redo" unless some open package has a step
std::optional<std::string_view> undo_available(const Session&);
std::optional<std::string_view> redo_available(const Session&);
// "the package has no file to reload"
std::optional<std::string_view> reload_available(const Session&);
// "no package is open", else "the Explorer clipboard is empty"
std::optional<std::string_view> explorer_paste_available(const Session&);
// The failure of resolving the selected node's editable graph.
std::optional<std::string_view> node_edit_available(const Session&);

// True for the 13 commands that act on the selection of whichever canvas
// their arguments name.
bool is_selection_command(std::string_view id);

// The catalogue rows whose id or title contains `filter` (ASCII case
// ignored; none or empty lists all), as {"enabled", "id", "label", "menu",
// "params", "shortcut"} objects in catalogue order.
Json list_commands(const Session& session, std::optional<std::string_view> filter);

// The node a node command acts on: its "id" argument, else the most recently
// selected node. Fails under `command` with "no node selected and no `id`
// given" or "no node {}", or with "no graph {}".
std::expected<NodeId, EngineError> node_id_or_selection(const Session& session, std::string_view command,
                                                        const Json& args);

}  // namespace olv
