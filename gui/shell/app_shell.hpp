#pragma once
// The part of the application object that command dispatch, actions, menus
// and shortcuts read and write: the session and the persisted GUI state (both
// owned by the application, referred to here), the editing targets and the
// few transient records of the shell, and the hooks through which panels
// and windows that are built elsewhere take part. An empty hook does
// nothing and takes nothing, so every action still has a defined outcome.
//
// GUI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_error.hpp"
#include "gui/control/inspect.hpp"
#include "gui/shell/actions.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/keymap/frame.hpp"

namespace olv {
class Session;
}

namespace vrell::tk {
class Context;
class Ui;
}  // namespace vrell::tk

namespace olv::gui {

// The explorer's inspected item: a package and an item path in it.
struct InspectedItem {
  std::uint64_t document = 0;
  std::string path;
  bool operator==(const InspectedItem&) const = default;
};

// The explorer's inspected graph.
struct InspectedGraph {
  std::uint64_t document = 0;
  std::size_t graph = 0;
  bool operator==(const InspectedGraph&) const = default;
};

// A graph attribute being typed in the Properties panel.
struct GraphAttributeEdit {
  std::string initial;
  std::string edited;
  std::string attribute;  // "name" is the graph's name
  std::uint64_t field_id = 0;
  std::uint64_t document = 0;
  std::uint64_t graph = 0;
};

// A folder attribute being typed in the Properties panel.
struct FolderAttributeEdit {
  std::string folder;
  std::string initial;
  std::string edited;
  std::string attribute;
  std::uint64_t field_id = 0;
  std::uint64_t document = 0;
};

// What is selected in the explorer.
struct ExplorerSelection {
  enum class Kind : std::uint8_t { None, Package, Folder, Graph, Node, Resource };
  Kind kind = Kind::None;
  std::uint64_t document = 0;
  std::string folder;     // Folder: its path
  std::size_t graph = 0;  // Graph and Node: the graph's index
  std::uint64_t node = 0;  // Node: its id
  std::string resource{};  // Resource: its name
  bool operator==(const ExplorerSelection&) const = default;
};

// The explorer's "Rename" dialog: the folder or graph to rename and the
// name as typed so far (first the folder's last segment or the graph's name).
struct RenameDialog {
  ExplorerSelection item;  // kind Folder or Graph
  std::string name;
  bool operator==(const RenameDialog&) const = default;
};

// The expose-parameter dialog: the proposed record for a parameter of a
// node of one graph of one package, edited until it is confirmed.
struct ExposeDialog {
  std::uint64_t document = 0;
  std::size_t graph = 0;
  NodeId node = 0;
  std::string parameter;
  ExposedParameter proposed;
};

// The FX-map editor's node.
struct FxMapEditorTarget {
  std::uint64_t document = 0;
  std::size_t graph = 0;
  NodeId node = 0;
  bool operator==(const FxMapEditorTarget&) const = default;
};

// A graph view left for a nested graph, restored by "ui.graph.parent".
struct SavedGraphView {
  std::uint64_t document = 0;
  std::size_t graph = 0;
  std::vector<NodeId> selection;
  std::optional<FunctionGraphTarget> function_editor;
  std::optional<FxMapEditorTarget> fx_map_editor;
  // The node-graph camera the view had.
  GraphCamera camera{};
};

// An editor's answer to an action: it ran it, it drops it, or it leaves it.
enum class EditorAnswer : std::uint8_t { Take, Swallow, Pass };

// The key bindings and the platform kind they were built for.
struct KeyBindings {
  vrell::Keymap keymap;
  PlatformKind kind = PlatformKind::Other;
};

struct AppShell;

// Hooks of the panels, windows and services built elsewhere.
struct ShellHooks {
  // The function editor's action handler: true when it took the id.
  std::function<bool(AppShell&, std::string_view)> function_editor_action;
  // The function editor's enabled check; none passes.
  std::function<std::optional<bool>(const AppShell&, std::string_view)> function_editor_enabled;
  // The FX-map editor's action filter: it runs what it takes.
  std::function<EditorAnswer(AppShell&, std::string_view)> fx_map_action;
  // The same filter's answer for the enabled state, running nothing.
  std::function<EditorAnswer(const AppShell&, std::string_view)> fx_map_filter;
  // The graph editor's action handler: true when it took the id.
  std::function<bool(AppShell&, std::string_view)> graph_action;
  // The wire-action check for the selected wires; none passes.
  std::function<std::optional<bool>(const AppShell&, std::string_view)> wire_action_state;
  // Runs a wire action ("graph.wire.delete", "graph.wire.swap").
  std::function<void(AppShell&, std::string_view)> run_wire_action;
  // The number of wires selected on the active editor's canvas.
  std::function<std::size_t(const AppShell&)> selected_wire_count;
  // The file actions: true when they took the id (they ask for a path).
  std::function<bool(AppShell&, std::string_view)> file_action;
  // Runs an explorer command on the selected explorer item.
  std::function<void(AppShell&, std::string_view)> explorer_action;
  // A guarded menu action ("ui.closeAll") behind the unsaved-changes prompt.
  std::function<void(AppShell&, std::string_view)> guarded_menu_action;
  // Reopens a saved graph view (activating its package); false when it fails.
  std::function<bool(AppShell&, const SavedGraphView&)> open_graph_view;
  // Drops stale references and mirrors the node selection into the
  // function editor, after a command ran.
  std::function<void(AppShell&, std::string_view)> after_command;
  // Forgets what the application keeps beside the shell about the package
  // shown (the graph canvas's last selected node), when a command replaced it.
  std::function<void(AppShell&)> shown_package_replaced;
  // Pushes the preferences into the session; empty: `sync_prefs_to_session`.
  std::function<void(AppShell&)> sync_prefs;
  // Asks the window to close (it then goes through the unsaved-changes prompt).
  std::function<void(AppShell&)> close_window;
  // The "Recent packages" submenu after "Open...", enabled or not.
  std::function<void(AppShell&, vrell::tk::Ui&, bool)> recent_packages_menu;
  // Sets the updater's check-requested flag.
  std::function<void(AppShell&)> request_update_check;
  // Drops the canvases' transient records (search popup, pending record,
  // drag) and their hit cache when the edit target changes.
  std::function<void(AppShell&)> discard_canvas_records;
};

// The web pages of the Help menu: the product's read-me and issue tracker,
// its page on the maker's site and the community chat invitation.
struct HelpLinks {
  std::string docs = "https://github.com/olvenic/olvenic#readme";
  std::string bug = "https://github.com/olvenic/olvenic/issues";
  std::string website = "https://olvenic.org/";
  std::string discord = "https://discord.gg/olvenic";
};

struct AppShell {
  // The key bindings start as those of the third platform kind (Linux).
  AppShell(Session& s, UiState& u);

  Session& session;
  UiState& ui;

  // The canvas being edited: the package graph, a function graph or an
  // FX-map pattern.
  CanvasTarget edit_target = GraphCanvas{};
  ActiveEditor active_editor = ActiveEditor::NodeGraph;
  std::optional<InspectedItem> inspected_item;
  std::optional<InspectedGraph> inspected_graph;
  std::optional<std::string> pending_clipboard_text;
  std::optional<std::uint64_t> pin_focus_request;
  std::optional<GraphAttributeEdit> pending_graph_attribute_edit;
  std::optional<FolderAttributeEdit> pending_folder_attribute_edit;
  // A save chord pressed in a text field: the field was left so that it
  // commits what was typed, and the save runs in the next frame.
  std::optional<std::string> save_after_field;
  ExplorerSelection selected_explorer_item;
  std::vector<SavedGraphView> graph_stack;
  std::optional<FunctionGraphTarget> function_editor_target;
  std::optional<FxMapEditorTarget> fx_map_editor_target;

  // What holds the action gate besides the window flags of `ui`.
  // The guarded action waiting for the answer of the Save As that the
  // unsaved-changes prompt opened.
  std::optional<Guarded> pending_guard;
  bool update_offer_open = false;
  bool updater_installing = false;
  bool expose_dialog_open = false;
  bool rename_dialog_open = false;
  bool file_dialog_busy = false;  // a dialog is in flight or queued

  // The dialog windows' transient state (never stored): the open Rename
  // and expose dialogs, and the Export window's working copy while it is
  // open. A created graph asks the canvases to reset their view through the
  // state's `frame_whole_graph`.
  std::optional<RenameDialog> rename_dialog;
  std::optional<ExposeDialog> expose_dialog;
  // Set when an expose dialog opens: its Identifier field takes the
  // keyboard focus once and clears it.
  bool expose_focus_pending = false;
  std::optional<ExportSettings> export_working_copy;

  // Shortcuts.
  KeyBindings key_bindings;
  vrell::KeyboardAdapter shortcut_state;
  bool explorer_keyboard = false;  // the explorer is the panel the keyboard acts on

  HelpLinks help_links;
  ShellHooks hooks;

  // Runs an engine command; empty: `Session::dispatch_command`.
  std::function<std::expected<Json, EngineError>(Session&, std::string_view, const Json&)> run_engine;
  // Reports a failure: status line, console and an important toast.
  std::function<void(AppShell&, std::string)> push_error_toast;
};

// The package whose history the GUI shows and undo and redo act on: the
// inspected item's package, else the inspected graph's while that package
// is open with a graph at that index, else the active package.
std::uint64_t history_document(const AppShell& app);

// Whether the session has an active graph.
bool has_active_graph(const AppShell& app);

// The preferences the session mirrors: the undo limit, the preview size
// (0: full size), the panning limits and the like.
void sync_prefs_to_session(AppShell& app);

}  // namespace olv::gui
