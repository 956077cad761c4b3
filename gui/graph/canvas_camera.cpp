/*
 * Computes camera changes for the canvases and decides which pointer and key input triggers them.
 * Pan is the graph point at the canvas origin and zoom is screen points per graph unit, so a point
 * lies at pan + offset / zoom; both the zoom correction and the pin centring rest on this. Most
 * triggers first ask pointer_over_canvas, and several then dereference the hover position without
 * testing it again. Pin stepping computes a pan from a camera and writes it back to whichever
 * editor is active.
 */
#include "gui/graph/canvas_camera.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "engine/session.hpp"
#include "gui/canvas/canvas_helpers.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

using vrell::tk::Rect;
using vrell::tk::Vec2;

float clamp_canvas_zoom(float zoom) noexcept {
  // std::clamp would let NaN through, because every comparison with it is false.
  if (std::isnan(zoom)) return 1.0f;
  return std::clamp(zoom, kMinCanvasZoom, kMaxCanvasZoom);
}

void zoom_canvas_about(CanvasTransform& t, Vec2 pointer, float scroll, float pinch) {
  // A pinch of 1 adds nothing. A pinch of 0 gives minus infinity and a negative one NaN, and the
  // next line drops both.
  const float amount = scroll + 200.0f * std::log(pinch);
  if (amount == 0.0f || !std::isfinite(amount)) return;
  const float old_zoom = t.zoom;
  const float new_zoom = std::clamp(old_zoom * std::exp(0.0025f * amount), kMinCanvasZoom, kMaxCanvasZoom);
  const Vec2 d = pointer - t.origin;
  // Keeps pan + d / zoom equal before and after. With d.x = 200 and zoom going from 1 to 2, pan
  // grows by 200 - 100 = 100, and 100 + 200 / 2 is again 200. At a zoom limit the two terms
  // cancel. The old zoom must not be zero.
  t.pan[0] = t.pan[0] + d.x / old_zoom - d.x / new_zoom;
  t.pan[1] = t.pan[1] + d.y / old_zoom - d.y / new_zoom;
  t.zoom = new_zoom;
}

bool pointer_over_canvas(const vrell::tk::Ui& ui, Rect rect) {
  const std::optional<Vec2> p = ui.ctx().input().pointer().hover_pos();
  if (!p) return false;
  // The clip test leaves out parts of the canvas that are scrolled or cut off from view.
  if (!rect_holds(rect, *p) || !rect_holds(ui.clip_rect(), *p)) return false;
  const std::optional<vrell::tk::LayerId> top = ui.ctx().layer_id_at(*p);
  return top && *top == ui.layer_id();
}

vrell::tk::ContextMenuPlace keyboard_menu_place(const vrell::tk::Ui& ui, Rect canvas, const Rect* node, float header) {
  // How far in from a node's left edge the menu's corner comes.
  constexpr float kNodeInset = 12.f;
  Vec2 at = canvas.center();
  if (node != nullptr) {
    // A node 100 wide with its left edge at 40 puts the corner at x = 52; one only 16 wide puts it
    // at its middle, 48, so the corner never passes the centre line.
    at = header > 0.f ? Vec2{node->min.x + std::min(kNodeInset, node->width() / 2.f), node->min.y + header}
                      : node->center();
  } else if (pointer_over_canvas(ui, canvas)) {
    at = *ui.ctx().input().pointer().hover_pos();
  }
  // Must come before the clamp, which would hand a NaN coordinate on unchanged.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) at = canvas.center();
  // std::clamp requires its upper bound not to be below the lower one; the inner max ensures this
  // for an inverted canvas rectangle.
  at = {std::clamp(at.x, canvas.min.x, std::max(canvas.min.x, canvas.max.x)),
        std::clamp(at.y, canvas.min.y, std::max(canvas.min.y, canvas.max.y))};
  return {at, canvas};
}

// Any button's press counts, and the earliest one wins. The result is empty when there was no
// press and the pointer is not hovering.
std::optional<Vec2> canvas_press_point(const vrell::tk::Context& ctx) {
  for (const vrell::tk::PointerButtonRecord& r : ctx.input().pointer().button_events())
    if (r.pressed) return r.pos;
  return ctx.input().pointer().hover_pos();
}

void canvas_zoom_at_pointer(CanvasTransform& t, vrell::tk::Ui& ui, Rect rect) {
  // Done even when the pointer is elsewhere, so that a zoom of zero or NaN is replaced before
  // anything divides by it.
  t.zoom = clamp_canvas_zoom(t.zoom);
  if (!pointer_over_canvas(ui, rect)) return;
  const float scroll = ui.ctx().input().scroll_delta().y;
  if (scroll == 0.0f || !std::isfinite(scroll)) return;
  zoom_canvas_about(t, *ui.ctx().input().pointer().hover_pos(), scroll);
  ui.ctx().input_mut().consume_scroll();
}

bool canvas_pan_drag_started(const vrell::tk::Ui& ui, Rect rect) {
  if (!pointer_over_canvas(ui, rect)) return false;
  bool primary = false;
  bool alt = false;
  for (const vrell::tk::PointerButtonRecord& r : ui.ctx().input().pointer().button_events()) {
    if (!r.pressed) continue;
    if (r.button == vrell::tk::PointerButton::Middle) return true;
    if (r.button == vrell::tk::PointerButton::Primary) {
      primary = true;
      alt = alt || r.modifiers.alt;
    }
  }
  // Alt counts if it was held at the press or is held now, so a change of the key within the frame
  // does not lose the gesture.
  return primary && (alt || ui.ctx().input().modifiers().alt);
}

bool canvas_cancel_requested(const vrell::tk::Context& ctx) {
  if (!ctx.input().focused()) return true;
  for (const vrell::tk::Event& e : ctx.input().events())
    if (const auto* k = std::get_if<vrell::tk::ev::Key>(&e); k && k->pressed && k->key == vrell::tk::Key::Escape)
      return true;
  return false;
}

bool canvas_frame_key_pressed(const vrell::tk::Ui& ui, Rect rect) {
  if (!pointer_over_canvas(ui, rect)) return false;
  if (ui.ctx().focused() != vrell::tk::Id{}) return false;
  bool pressed = false;
  vrell::tk::Modifiers mods;
  for (const vrell::tk::Event& e : ui.ctx().input().events())
    if (const auto* k = std::get_if<vrell::tk::ev::Key>(&e); k && k->pressed && k->key == vrell::tk::Key::F) {
      pressed = true;
      // The last F press decides: F followed by Ctrl+F in the same frame gives false.
      mods = k->modifiers;
    }
  if (!pressed) return false;
  return !mods.alt && !mods.ctrl && !mods.shift && !mods.mac_cmd && !mods.command;
}

std::optional<vrell::tk::ContextMenuPlace> canvas_menu_key_place(vrell::tk::Ui& ui, Rect rect) {
  vrell::tk::Context& ctx = ui.ctx();
  // Checked before any key is consumed, so a key not meant for this canvas remains for others.
  if (!pointer_over_canvas(ui, rect) || ctx.focused() != vrell::tk::Id{} || ctx.any_popup_open()) return std::nullopt;
  vrell::tk::InputState& in = ctx.input_mut();
  if (!in.consume_key(vrell::tk::Modifiers::none(), vrell::tk::Key::ContextMenu) &&
      !in.consume_key(vrell::tk::Modifiers::with_shift(), vrell::tk::Key::F10))
    return std::nullopt;
  return vrell::tk::ContextMenuPlace{*ctx.input().pointer().hover_pos(), rect.intersect(ui.clip_rect())};
}

std::optional<std::array<float, 2>> navigation_pin_pan(std::span<const Pin> pins, const GraphCamera& camera,
                                                       Vec2 view_size, bool forward) {
  if (pins.empty()) return std::nullopt;
  const float zoom = clamp_canvas_zoom(camera.zoom);
  // Half the view in graph units: 800 by 600 at zoom 2 gives {200, 150}. A pin at {500, 300} then
  // needs pan {300, 150}, and the next call finds that pin at the centre and steps on from it.
  const Vec2 half{view_size.x * 0.5f / zoom, view_size.y * 0.5f / zoom};
  const Vec2 centre{camera.pan[0] + half.x, camera.pan[1] + half.y};
  const std::size_t n = pins.size();
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < n; ++i)
    if (std::abs(pins[i].pos[0] - centre.x) < 0.1f && std::abs(pins[i].pos[1] - centre.y) < 0.1f) {
      at = i;
      break;
    }
  std::size_t target = 0;
  // Adding n before subtracting keeps the unsigned index from wrapping below zero: with three
  // pins, stepping back from 0 gives (0 + 2) % 3 = 2.
  if (at) target = forward ? (*at + 1) % n : (*at + n - 1) % n;
  else target = forward ? 0 : n - 1;
  return std::array<float, 2>{pins[target].pos[0] - half.x, pins[target].pos[1] - half.y};
}

void goto_navigation_pin(AppShell& app, Vec2 view_size, bool forward) {
  const auto annotations = app.session.canvas_annotations(GraphCanvas{});
  if (!annotations) return;
  if (const auto pan = navigation_pin_pan(annotations->pins, app.ui.graph_camera, view_size, forward))
    app.ui.graph_camera.pan = *pan;
}

void goto_navigation_pin(OlvenicApp& app, bool forward) {
  AppShell& shell = app.shell;
  const EditorKind kind = active_editor(shell);
  if (kind == EditorKind::NodeGraph) {
    goto_navigation_pin(shell, app.graph_canvas.canvas_rect.size(), forward);
    return;
  }
  // A sub-editor steps its own camera over the pins of the canvas it shows.
  const auto annotations = app.session.canvas_annotations(shell.edit_target);
  if (!annotations) return;
  const Vec2 view = app.subgraph_canvas.canvas_rect.size();
  if (kind == EditorKind::FunctionGraph && app.function_editor) {
    GraphCamera& camera = app.function_editor->camera;
    if (const auto pan = navigation_pin_pan(annotations->pins, camera, view, forward)) camera.pan = *pan;
  } else if (kind == EditorKind::FxMap && app.pattern_editor) {
    PatternEditorState& st = *app.pattern_editor;
    // This editor keeps pan and zoom separately, so a temporary camera carries them in and only
    // the pan is written back.
    if (const auto pan = navigation_pin_pan(annotations->pins, GraphCamera{st.pan, st.zoom}, view, forward))
      st.pan = *pan;
  }
}

}  // namespace olv::gui
