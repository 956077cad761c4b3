#pragma once
// The function canvas's pointer and keyboard input, run once per frame
// after the drawing with what it drew (ports, node rectangles, wires).
//
// In order: Escape or the window losing the focus drops the gesture and
// ends the step; a press on a wire selects it (and clears a selected
// annotation); a pan starts (middle press, or Alt + primary); a primary
// press on an output port starts a wire from it, on an unconnected input
// a wire into it; a primary press on the hovered background starts a
// marquee (the wire selection emptied without Shift, Ctrl or Command).
// The gesture follows the pointer and draws its preview. On the release of
// its button: a node move longer than 0.5 units sends one Move edit (the
// selection, plus the anchor when it is not selected); a wire connects to
// a port of the other kind on another node, or over empty canvas opens the
// node search popup to feed the node added from it; a marquee replaces
// (adds to, with a modifier) the selection with the nodes it touches when
// it is wider or taller than 3 points. Then the drops (a function entry,
// an explorer graph, a library entry), the context position of a
// secondary click, and the search popup on a double click on empty canvas
// or Space or Tab over the canvas. A double click on a port never opens
// the popup.
#include <cstdint>
#include <optional>
#include <span>

#include "gui/function/function_canvas.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

class OlvenicApp;

// The port nearest to `point` within its hit radius; ties go to the
// earlier one. Null when none is that near.
const FunctionPortTarget* function_port_under(std::span<const FunctionPortTarget> ports, vrell::tk::Vec2 point);

// Opens the node search popup at the function-graph point `at`, feeding
// `link` (empty query, first row highlighted, the field focused).
void open_function_search(const OlvenicApp& app, FunctionEditorState& state, PendingLink link, Float2 at);

void function_canvas_input(OlvenicApp& app, vrell::tk::Ui& ui, FunctionEditorState& state,
                           const FunctionCanvasFrame& frame, bool over_annotation);

// The function canvas's context menus from the keyboard (the Menu key or
// Shift+F10), with `target` holding the keyboard: a node's menu (`node`)
// opens below its header, the canvas's (no node) at the first selected
// node on the canvas, else at the pointer over it, else at its centre.
// None without the keyboard on `target`: the menu opens at its centre.
std::optional<vrell::tk::ContextMenuPlace> function_menu_place(const OlvenicApp& app, const vrell::tk::Ui& ui,
                                                               const FunctionEditorState& state,
                                                               const FunctionCanvasFrame& frame,
                                                               const vrell::tk::Response& target,
                                                               std::optional<std::uint32_t> node);
// Draws `target`'s context menu with `add`; one the keyboard opens puts
// the menu position (what it adds goes there) at its place first.
template <class F>
void function_context_menu_at_place(const OlvenicApp& app, vrell::tk::Ui& ui, FunctionEditorState& state,
                                    const FunctionCanvasFrame& frame, const vrell::tk::Response& target,
                                    std::optional<std::uint32_t> node, F&& add) {
  context_menu_at_place(
      ui, target, function_menu_place(app, ui, state, frame, target, node),
      [&](vrell::tk::Vec2 at) {
        const vrell::tk::Vec2 g = frame.transform.to_graph(at);
        state.menu_position = Float2{g.x, g.y};
      },
      add);
}

}  // namespace olv::gui
