#pragma once
// The function editor's side of the engine: which function graph the
// editor edits (as the engine names it), finding that graph in the session,
// sending one function edit as one "graph.function.edit" command, and the
// arguments of the editor's canvas actions.
//
// The GUI never changes a function graph itself: each edit is one engine
// command in one undoable step. An edit for an editor whose function no
// longer resolves (its node gone, its function removed, another graph
// made active) is dropped without a word; the shell's per-frame check then
// closes the editor.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base_parameters.hpp"
#include "core/function_graph.hpp"
#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/edit_records.hpp"
#include "gui/function/function_search.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/state/ui_state.hpp"

namespace olv::gui {

struct AppShell;

// Which function of the editor's node is edited.
struct FunctionTargetKind {
  // The active graph's own function body (the node is not used).
  struct Graph {
    bool operator==(const Graph&) const = default;
  };
  // A function stored as the value of a node parameter.
  struct Parameter {
    std::string parameter;
    bool operator==(const Parameter&) const = default;
  };
  // The function that drives a node parameter.
  struct Dynamic {
    std::string parameter;
    bool operator==(const Dynamic&) const = default;
  };
  // The function of one of the node's base parameters.
  struct Base {
    BaseParameter::Key parameter = BaseParameter::Key{};
    bool operator==(const Base&) const = default;
  };
  // A function held by parameter `parameter` of pattern node `node` inside
  // the FX-map that is the editor's node.
  struct Pattern {
    std::uint32_t node = 0;
    std::string parameter;
    bool operator==(const Pattern&) const = default;
  };
  std::variant<Graph, Parameter, Dynamic, Base, Pattern> kind;
  bool operator==(const FunctionTargetKind&) const = default;
};

// Where a wire dragged onto empty canvas came from; the node added from
// the search popup it opened is connected to it.
struct PendingLink {
  struct None {
    bool operator==(const None&) const = default;
  };
  // Out of that node's output.
  struct FromOutput {
    std::uint32_t node = 0;
    bool operator==(const FromOutput&) const = default;
  };
  // Out of input `input` of that node.
  struct IntoInput {
    std::uint32_t node = 0;
    std::uint64_t input = 0;
    bool operator==(const IntoInput&) const = default;
  };
  std::variant<None, FromOutput, IntoInput> value;
  bool operator==(const PendingLink&) const = default;
};

// The function editor's node search popup while it is open: the query,
// highlighted row and focus request live in `search`; `position` is the
// function-graph point it stands for.
struct FunctionSearchPopup {
  FunctionSearchState search;
  PendingLink link;
  std::array<float, 2> position{0.f, 0.f};
  // The candidates, built when the popup opens.
  FunctionSearchList list;
};

// The pointer gesture in progress on the function canvas.
namespace function_interaction {
struct Idle {};
// The anchor node and the selection follow the pointer; offset in
// function-graph units.
struct MoveNodes {
  std::uint32_t anchor = 0;
  std::array<float, 2> offset{0.f, 0.f};
};
struct WireFromOutput {
  std::uint32_t node = 0;
};
struct WireIntoInput {
  std::uint32_t node = 0;
  std::uint64_t input = 0;
};
struct Marquee {
  vrell::tk::Vec2 start;  // screen
};
struct Pan {
  vrell::tk::PointerButton button = vrell::tk::PointerButton::Middle;
};
}  // namespace function_interaction

using FunctionInteraction =
    std::variant<function_interaction::Idle, function_interaction::MoveNodes, function_interaction::WireFromOutput,
                 function_interaction::WireIntoInput, function_interaction::Marquee, function_interaction::Pan>;

struct FunctionEditorState {
  // The node whose function is edited; may be absent for the Graph kind.
  std::optional<NodeId> node;
  FunctionTargetKind target;
  // The index of the graph that was active when the editor opened.
  std::size_t graph = 0;
  // Function node ids, newest last.
  std::vector<std::uint32_t> selection;
  std::vector<WireRef> selected_links;
  // Where the editor's context menu opened, in function-graph units.
  Float2 menu_position{};
  // Pan (function-graph units) and zoom.
  GraphCamera camera{{-40.f, -40.f}, 1.f};
  // The node shown as current: the last one selected.
  std::optional<std::uint32_t> current_node;
  // A node whose referenced graph the editor's actions open next.
  std::optional<std::uint32_t> pending_reference;
  FunctionInteraction interaction;
  std::optional<FunctionSearchPopup> search_popup;
  // Set once the drawing has fitted the view to the graph.
  bool view_fitted = false;
  // What the canvas's notice strip last showed, and for which document
  // revision: the output's problems and the type it must have.
  struct OutputNotice {
    bool valid = false;
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
    std::vector<std::string> problems;
    std::optional<TypeCode> expected;
  };
  OutputNotice notice;
};

// The engine's name of the edited function; none for a node-bound kind
// without a node.
std::optional<FunctionGraphTarget> function_editor_target(const FunctionEditorState& state);

// The edited function graph, or null: the editor's graph must be the
// active graph and the session must resolve the target (its failure text
// is not shown). Valid until the session's document changes.
const FunctionGraph* resolve_function_target(const FunctionEditorState& state, const AppShell& app);

// Sends "graph.function.edit" {"edit", "merge", "target"} (nothing when the
// target does not resolve). A reply {"id": n} with n < 2^32 selects node n
// alone in the editor and drops its link selection; on the Graph kind the
// active graph's node selection becomes [n] too and the selected
// annotation is cleared.
void run_function_edit(FunctionEditorState& state, AppShell& app, FunctionEdit edit, bool merge);

// The arguments of a function-editor canvas action: {"at": the menu
// position, "function": the target or null, "graph": the editor's graph,
// "ids": the node selection ([] for "edit.selectAll" and "edit.selectNone")}.
Json editor_action_arguments(const FunctionEditorState& state, std::string_view action);

// A reply's "id" when it is an unsigned integer below 2^32.
std::optional<std::uint32_t> reply_node_id(const Json& reply);

}  // namespace olv::gui
