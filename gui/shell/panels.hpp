#pragma once
// Panel titles and bodies that the shell draws for the docking area: the
// Properties tab's title (what the panel edits, then " - Properties"), and
// the bodies of the Explorer, Library, Properties, Console and History
// panels. Nothing is kept between frames: titles follow selection changes,
// editor switches and renames in the frame in which they happen.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv {
struct Graph;
struct Node;
}  // namespace olv

namespace olv::gui {

// The node selections the function and FX-map editors keep: the list (the
// last entry the newest) and the single node each remembers; and the graph
// canvas's last selected node.
struct EditorSelections {
  // The node the graph canvas selected last (kept after the selection is cleared).
  std::optional<std::uint64_t> last_selected_node;
  std::vector<std::uint32_t> function_nodes;
  std::optional<std::uint32_t> function_single;
  std::vector<std::uint32_t> pattern_nodes;
  std::optional<std::uint32_t> pattern_single;
};

// A node's title on the canvas; none when it has none.
using NodeTitleFn = std::function<std::optional<std::string>(const Graph&, const Node&)>;
// The default: the title the canvas shows (`node_title`), none when empty.
std::optional<std::string> default_node_title(const Graph& graph, const Node& node);

// "{subject} - Properties" (translated "Properties"): the inspected item's
// last path part, else the inspected graph's name while it resolves, else
// by the graph panel's editor (annotation kind, node title or label,
// pattern kind name "Quadrant"/"Switch"/"Iterate"/"Dot" and "FX-Map"
// untranslated, graph name, "Function Graph"), appended to `out`.
void properties_tab_title(std::string& out, const AppShell& app, const EditorSelections& selections,
                          const NodeTitleFn& node_title = default_node_title);

// What the other panels' owners draw inside the shell's bodies.
struct PanelBodies {
  std::function<void(AppShell&, vrell::tk::Ui&)> explorer_tree;
  std::function<void(AppShell&, vrell::tk::Ui&)> library_browser;
  std::function<void(AppShell&, vrell::tk::Ui&)> properties_root;
};

// The body of Explorer, Library, Properties (in a vertical scroll area),
// Console and History; nothing for Graph, 3D View and 2D View.
void panel_body(vrell::Panel panel, AppShell& app, vrell::tk::Ui& ui, const PanelBodies& bodies);

// The Console: the session log (a message starting "Warning: " in the
// warning colour), the active graph's node messages "node {id}: {message}"
// in the error colour, and the count of placeholder nodes; in a scroll
// area that keeps the newest line in view until the user scrolls away.
void console_panel(AppShell& app, vrell::tk::Ui& ui);
void console_list(AppShell& app, vrell::tk::Ui& ui, vrell::tk::Color32 text, vrell::tk::Color32 node_message,
                  vrell::tk::Color32 warning);

// The History: the undo steps of the package `history_document` names,
// "{n:>3}  {label}" at 11.5 points, then the Undo and Redo buttons.
void history_panel(AppShell& app, vrell::tk::Ui& ui);
void history_list(AppShell& app, vrell::tk::Ui& ui, vrell::tk::Color32 text);
// The history lines of a package; none when it is not open.
std::vector<std::string> history_lines(const AppShell& app, std::uint64_t document);

// The Explorer's loop: each open package's section, the active package
// first, then the parked ones by document id, each under an id scope of its
// document id.
void explorer_packages(AppShell& app, vrell::tk::Ui& ui,
                       const std::function<void(AppShell&, vrell::tk::Ui&, std::uint64_t document)>& section);

}  // namespace olv::gui
