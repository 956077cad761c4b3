#pragma once
// The FX-map editor's side of the engine: the pattern graph it shows and
// the one function through which every pattern edit leaves the GUI, as one
// "graph.pattern.edit" command applied in one undoable step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/graph.hpp"
#include "core/pattern_graph.hpp"
#include "engine/edit_records.hpp"
#include "gui/graph/canvas_state.hpp"

namespace olv::gui {

struct AppShell;

// The FX-map canvas's gesture in progress; `Idle` when none.
namespace pattern_drag {
struct Idle {};
// From a node's input port (the node becomes a child).
struct ConnectFromInput {
  std::uint32_t node = 0;
};
// From child slot `slot` of `node` (the node becomes the parent).
struct ConnectFromSlot {
  std::uint32_t node = 0;
  std::size_t slot = 0;
};
// The selected nodes follow the pointer: `start` and `offset` in pattern
// units.
struct MoveNodes {
  std::array<float, 2> start{0.f, 0.f};
  std::array<float, 2> offset{0.f, 0.f};
};
struct Marquee {
  vrell::tk::Vec2 start;  // screen
};
struct Pan {
  vrell::tk::PointerButton button = vrell::tk::PointerButton::Middle;
};
}  // namespace pattern_drag

using PatternDrag = std::variant<pattern_drag::Idle, pattern_drag::ConnectFromInput, pattern_drag::ConnectFromSlot,
                                 pattern_drag::MoveNodes, pattern_drag::Marquee, pattern_drag::Pan>;

// The FX-map editor while it is open. A pattern link is named by its
// parent node and the slot's port name ("output", "output0".."output3").
struct PatternEditorState {
  // The FX-map node whose pattern is edited.
  NodeId node = 0;
  // The index of the graph that held it when the editor opened.
  std::size_t graph = 0;
  // Selected pattern nodes, newest last.
  std::vector<std::uint32_t> selection{};
  std::vector<WireRef> selected_links{};
  PatternDrag drag{};
  // The last selected node, kept when the selection empties.
  std::optional<std::uint32_t> focus{};
  // Pattern point at the canvas's top-left corner; points per unit.
  std::array<float, 2> pan{0.f, 0.f};
  // Pattern point where the context menu was opened last.
  std::array<float, 2> menu_position{0.f, 0.f};
  float zoom = 1.f;
  // Cleared: the next canvas frame fits the view to every node.
  bool camera_ready = false;
};

// The pattern graph of FX-map node `node` of graph `graph`, or null: the
// graph must be the active one, the node an "fx_map" the catalogue knows;
// its own "pattern" value, else its definition's default, else the shared
// empty pattern; a value of another kind gives null. Valid until the
// document changes.
const PatternGraph* fxmap_pattern_value(NodeId node, std::size_t graph, const AppShell& app);

// Sends "graph.pattern.edit" {"edit", "id": the FX-map node, "merge"};
// nothing when the pattern does not resolve. A reply {"id": n} with
// n < 2^32 makes n the whole node selection and empties the link selection.
void run_pattern_edit(PatternEditorState& state, AppShell& app, PatternEdit edit, bool merge);

}  // namespace olv::gui
