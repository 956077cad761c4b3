#pragma once
// Stepping between graphs on the graph canvas: opening a graph of the
// active package or of another package while the 3D view keeps its
// material, stepping into a referenced graph with the current place
// remembered for "ui.graph.parent", and running a sub-graph canvas's
// command that hands back the ids to select.
//
// The navigating commands that run here would empty the parent-graph stack
// (the dispatcher does so after "graph.open", "file.open" and the like);
// every operation takes the stack out first and puts it back afterwards,
// so that it changes only by the one entry a successful step pushes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

class OlvenicApp;

// Opens graph `index` of the active package with "graph.open"; the 3D
// view's material assignments stay as they were. True on success.
bool open_graph_keeping_context(AppShell& app, std::size_t index);

// Opens graph `index` of open package `document`, activating it first when
// it is not the active one ("graph.open" is not tried when that fails).
bool open_package_graph(AppShell& app, std::uint64_t document, std::size_t index);

// The current place: the active package and graph, the node selection, the
// graph camera and both sub-editors, which are closed from now on.
SavedGraphView leave_current_graph(AppShell& app);

// Opens graph `index` of the active package and remembers the place left;
// the Graph panel is shown. On failure nothing is remembered and the
// sub-editors stay closed.
void navigate_to_graph(AppShell& app, std::size_t index);

// Opens graph `index` of what a "graph.node.edit" reply names: its
// "document" (an open package), else its "path" (a package file, opened
// with "file.open"; a relative path is taken from the active package's
// folder). The place left is remembered on success; on failure the
// sub-editors are back as they were and, when a file was opened but its
// graph was not, the previous package is active again. A reply naming
// neither runs no command.
void navigate_to_reference(AppShell& app, const Json& reply, std::size_t index);

// The file a reference's "path" names: a library address ("sbs://...") as
// it is; inside a library package, the library's address of the reference;
// else relative to the folder of `package_path` when it is relative and the
// package has a path.
std::string reference_file_path(std::string_view path, const std::string* package_path);

// Runs `id` with `args`; a reply whose "ids" are all unsigned integers
// below 2^32 replaces `selection` with them, in order. Anything else
// leaves the selection as it was.
void run_canvas_command(AppShell& app, std::vector<std::uint32_t>& selection, std::string_view id, Json args);

// Follows a "graph.node.edit" reply: a "graph" of the active package is
// stepped into, any other "graph" reply is opened as a reference (the
// Graph panel is shown after either); a "function" opens the function
// editor on the node's "function" parameter; a "pattern" opens the FX-map
// editor on the node.
void follow_node_edit_reply(AppShell& app, const Json& reply);

// The shell's way back for "ui.graph.parent": the graph view is reopened
// and the node-graph canvas keeps the restored camera instead of framing.
// The graph editor's "graph.node.edit" runs the command and follows its
// reply; other ids go on to the handler installed before.
void install_graph_navigation(OlvenicApp& app);

}  // namespace olv::gui
