#pragma once
// The camera rules every canvas of the graph panel follows: zoom about the
// pointer, the pan and frame gestures' triggers, cancelling, and stepping
// between navigation pins.
#include <array>
#include <optional>
#include <span>

#include "core/annotations.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

struct AppShell;
class OlvenicApp;

inline constexpr float kMinCanvasZoom = 0.08f;
inline constexpr float kMaxCanvasZoom = 4.0f;

// The zoom clamped to [0.08, 4]; a zoom that is not a number gives 1.
float clamp_canvas_zoom(float zoom) noexcept;

// Applies a zoom amount (scroll points + 200 ln(pinch)) about the screen
// point `pointer`: zoom × e^(0.0025 × amount) clamped, the pan corrected so
// that the graph point under the pointer stays there. A zero or non-finite
// amount changes nothing. A scroll of 100 points multiplies by e^0.25, a
// pinch factor z by √z.
void zoom_canvas_about(CanvasTransform& t, vrell::tk::Vec2 pointer, float scroll, float pinch = 1.0f);

// The pointer is inside `rect` (edges included), within the ui's clip, and
// the ui's layer is the topmost there.
bool pointer_over_canvas(const vrell::tk::Ui& ui, vrell::tk::Rect rect);

// Where this frame's first press was made, else the pointer. What a press
// lands on (a port, a wire) is picked there: when frames come slowly the
// pointer may have moved on within the frame of the press.
std::optional<vrell::tk::Vec2> canvas_press_point(const vrell::tk::Context& ctx);

// Clamps the zoom; then, with the pointer over the canvas, applies this
// frame's wheel motion about it (and takes the motion so nothing else
// scrolls with it).
void canvas_zoom_at_pointer(CanvasTransform& t, vrell::tk::Ui& ui, vrell::tk::Rect rect);

// Where a canvas's context menu opened from the keyboard (or by an
// assistive tool) comes up, so that it opens where the user is looking:
// its corner just inside the screen rectangle `node` below its header
// (`header` points high; a node without one, such as a dot, at its
// centre) when a node is given; else at the pointer while it is over the
// canvas; else at the canvas's centre. `canvas` is the part of the canvas
// on screen; the corner is held inside it, and the menu as far as it fits.
vrell::tk::ContextMenuPlace keyboard_menu_place(const vrell::tk::Ui& ui, vrell::tk::Rect canvas,
                                                const vrell::tk::Rect* node, float header);

// The first node of `selection` whose screen rectangle in `nodes` meets
// `shown`: the one a canvas's menu opened from the keyboard comes up at.
template <class Id>
const NodeRect* first_selected_on_canvas(std::span<const Id> selection, std::span<const NodeRect> nodes,
                                         vrell::tk::Rect shown) {
  for (const Id id : selection)
    for (const NodeRect& n : nodes)
      if (n.id == id && n.rect.intersects(shown)) return &n;
  return nullptr;
}

// `target`'s context menu with the items `add` draws. A secondary click
// opens it at the pointer; the keyboard or an assistive tool at `place`
// (the target's centre without one), and then, in the frame it opens,
// `opened_at` gets that screen point before the items are drawn, so that
// what the menu adds goes there.
template <class OpenedAt, class Add>
void context_menu_at_place(vrell::tk::Ui& ui, const vrell::tk::Response& target,
                           const std::optional<vrell::tk::ContextMenuPlace>& place, OpenedAt&& opened_at, Add&& add) {
  // Open before it is drawn: no opening in this frame, or one by a click or
  // by the canvas's own gesture.
  const bool by_key = !target.secondary_clicked() && !ui.ctx().is_popup_open(vrell::tk::context_menu_id(target));
  vrell::tk::context_menu(
      ui, target,
      [&](vrell::tk::Ui& menu) {
        if (by_key) opened_at(place ? place->at : target.rect.center());
        add(menu);
      },
      vrell::tk::kContextMenuMinWidth, place);
}

// A middle press, or a primary press with Alt held, over the canvas.
bool canvas_pan_drag_started(const vrell::tk::Ui& ui, vrell::tk::Rect rect);

// The window lost the keyboard focus, or Escape was pressed this frame.
bool canvas_cancel_requested(const vrell::tk::Context& ctx);

// The Menu key or Shift+F10 pressed (and taken) with the pointer over the
// canvas on the top layer, no widget holding the keyboard focus and no
// popup open: where the canvas's menu then opens, as a secondary click on
// its background would (a click on a canvas leaves the keyboard where it
// was, so this is the keys' way to the menu right after one).
std::optional<vrell::tk::ContextMenuPlace> canvas_menu_key_place(vrell::tk::Ui& ui, vrell::tk::Rect rect);

// F pressed (repeats count) with no modifier, the pointer over the canvas
// on the top layer, and no widget holding the keyboard focus. Two presses
// in one frame answer one true.
bool canvas_frame_key_pressed(const vrell::tk::Ui& ui, vrell::tk::Rect rect);

// The pan that centres the next (`forward`) or previous pin: the pin the
// view is centred on (within 0.1 units on both axes) is stepped from,
// wrapping; none centred steps to the first (forward) or last pin. None
// when there are no pins. `view_size` is the canvas rectangle's size.
std::optional<std::array<float, 2>> navigation_pin_pan(std::span<const Pin> pins, const GraphCamera& camera,
                                                       vrell::tk::Vec2 view_size, bool forward);

// "ui.graph.nextPin" / "ui.graph.previousPin" on the node-graph canvas:
// moves the graph camera onto the pin, `view_size` the last canvas
// rectangle's size. Nothing when the active graph has no pins.
void goto_navigation_pin(AppShell& app, vrell::tk::Vec2 view_size, bool forward);
// The same on the canvas the graph panel shows: the node graph with the
// rectangle its canvas drew last, or the function or FX-map editor with its
// own camera over the pins of the graph it edits.
void goto_navigation_pin(OlvenicApp& app, bool forward);

}  // namespace olv::gui
