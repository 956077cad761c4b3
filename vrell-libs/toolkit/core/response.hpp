#pragma once
// What a widget senses and what happened to it in this frame.
#include <array>
#include <cstdint>

#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/toolkit/core/layers.hpp"

namespace vrell::tk {

struct Sense {
  bool click = false;
  bool drag = false;
  bool focusable = false;
  // While focused, Enter counts as a click (Space always does). Widgets
  // that leave Enter to the dialog's default button clear it: tabs, check
  // boxes and closed drop-down lists.
  bool enter_clicks = true;

  static constexpr Sense hover() { return {}; }
  static constexpr Sense clicks() { return {true, false, true}; }
  static constexpr Sense drags() { return {false, true, true}; }
  static constexpr Sense click_and_drag() { return {true, true, true}; }
  static constexpr Sense focus_only() { return {false, false, true}; }
  constexpr bool interactive() const { return click || drag; }
  constexpr Sense operator|(Sense o) const {
    return {click || o.click, drag || o.drag, focusable || o.focusable, enter_clicks && o.enter_clicks};
  }
  constexpr Sense without_enter() const { return {click, drag, focusable, false}; }
  constexpr bool operator==(const Sense&) const = default;
};

struct Response {
  Id id;
  Rect rect;
  LayerId layer;
  Sense sense;
  bool enabled = true;

  // The pointer is over the widget, no other widget lies above it, and no
  // other widget is being pressed or dragged.
  bool hovered = false;
  // The pointer is inside the rectangle on the topmost layer there,
  // whether or not another widget covers this one.
  bool contains_pointer = false;
  // A pointer button was pressed on this widget and is still held.
  bool is_pointer_button_down_on = false;
  // Completed clicks this frame per button (a keyboard or accessibility
  // activation counts as a primary click), and double and triple clicks.
  std::array<bool, kPointerButtons> clicked{};
  std::array<bool, kPointerButtons> double_clicked{};
  std::array<bool, kPointerButtons> triple_clicked{};
  // A primary click from the keyboard or the accessibility bridge.
  bool fake_primary_click = false;
  // Dragging: started this frame, going on (including the start frame and
  // the stop frame), stopped this frame. Delta is this frame's pointer motion.
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  Vec2 drag_delta;
  PointerButton drag_button = PointerButton::Primary;
  // The pointer position of the interaction (press or hover), when known.
  std::optional<Vec2> interact_pointer_pos;
  // A press on this widget let go this frame (the primary button's when
  // several were): where it was made, where it was let go, and whether the
  // two made a click (whatever the widget senses). Press, motion and release
  // may all arrive in one frame when frames come slowly, and the pointer may
  // since have moved on.
  struct Release {
    PointerButton button = PointerButton::Primary;
    Vec2 from;
    Vec2 to;
    bool click = false;
  };
  std::optional<Release> released;

  bool has_focus = false;
  bool gained_focus = false;
  bool lost_focus = false;
  // Set by the widget when it changed its value this frame.
  bool changed = false;

  bool clicked_by(PointerButton b) const { return clicked[static_cast<std::size_t>(b)]; }
  bool double_clicked_by(PointerButton b) const { return double_clicked[static_cast<std::size_t>(b)]; }
  bool triple_clicked_by(PointerButton b) const { return triple_clicked[static_cast<std::size_t>(b)]; }
  bool primary_clicked() const { return clicked_by(PointerButton::Primary); }
  bool secondary_clicked() const { return clicked_by(PointerButton::Secondary); }
  bool any_clicked() const { return clicked[0] || clicked[1] || clicked[2]; }
  void mark_changed() { changed = true; }
  // This frame's motion of a drag, or of a press moved and let go within
  // the frame (which never becomes a drag): what a handle moves by.
  Vec2 drag_motion() const {
    if (dragged) return drag_delta;
    if (released && !released->click) return released->to - released->from;
    return {};
  }
};

}  // namespace vrell::tk
