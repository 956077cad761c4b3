#pragma once
// Swapping and deleting the selected wires of a canvas: the arguments of
// "graph.wire.swap" and "graph.wire.delete", whether each is available, and
// running them on the wire selection of the editor that is shown.
//
// Arguments: {"graph": the active graph's index, "wires": [{"to", "toPort"}
// per selected wire, in order]}, plus "function": the target for a
// function graph, or "pattern": the FX-map node for a pattern graph.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "gui/graph/canvas_state.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;
class OlvenicApp;

// The canvas whose wires are meant: the active graph (both empty), a
// function graph, or the pattern of an FX-map node.
struct WireCanvas {
  std::optional<FunctionGraphTarget> function;
  std::optional<NodeId> pattern;
};

Json wire_action_arguments(std::size_t graph, std::span<const WireRef> wires, const WireCanvas& canvas);

// 1: enabled, 0: disabled, 2: not a wire action (the ordinary rules decide).
// "edit.delete" is 1 with a selection, else 2; "graph.wire.delete" 1 with a
// selection, else 0; "graph.wire.swap" 1 only for exactly two wires the
// engine would swap.
std::uint8_t wire_action_state(const AppShell& app, std::string_view id, std::span<const WireRef> wires,
                               const WireCanvas& canvas);

// Runs one wire action on `wires`; true when a command was sent. A
// successful delete empties the selection; a swap keeps it.
bool apply_wire_action(AppShell& app, std::vector<WireRef>& wires, const WireCanvas& canvas, std::string_view id);

// The same on the wire selection of the editor shown (node graph, function
// graph or FX-map); nothing for a closed editor.
void run_wire_action(OlvenicApp& app, std::string_view id);

// The shown editor's wire selection and canvas.
std::size_t selected_wire_count(const OlvenicApp& app);

// "Swap links" with the shortcut "X" at the right, only for two wires the
// engine would swap; true when clicked.
bool swap_links_menu_item(const AppShell& app, vrell::tk::Ui& ui, std::span<const WireRef> wires,
                          const WireCanvas& canvas);

// Installs the shell's wire hooks (enabled state, shortcuts, count).
void install_wire_action_hooks(OlvenicApp& app);

}  // namespace olv::gui
