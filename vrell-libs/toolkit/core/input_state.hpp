#pragma once
// The input of the current frame, digested: pointer position and buttons,
// clicks with their counts, keys held, wheel motion, and the frame's events
// in order. Widgets query it and consume what they handle, which removes it
// from the frame's events.
#include <bitset>
#include <optional>
#include <vector>

#include "vrell-libs/toolkit/core/events.hpp"

namespace vrell::tk {

// A pointer button press or release of this frame, in event order.
struct PointerButtonRecord {
  PointerButton button = PointerButton::Primary;
  bool pressed = false;
  Vec2 pos;
  Modifiers modifiers;
  // For releases: whether the press and release make a click, and the
  // click count (1 single, 2 double, 3 triple; counts above 3 restart).
  bool click = false;
  int click_count = 0;
  // For presses: the count the click would have if this press made one
  // (2: the second press of a double click), so that a drag from it can
  // select by words or lines.
  int press_count = 0;
};

class PointerState {
 public:
  // Latest known position; none once the pointer left the window.
  std::optional<Vec2> hover_pos() const { return pos_; }
  // Where the current press started, while a button is held.
  std::optional<Vec2> press_origin() const { return press_origin_; }
  // The position of the latest interaction (hover or press).
  std::optional<Vec2> interact_pos() const { return pos_ ? pos_ : press_origin_; }
  // Motion of this frame.
  Vec2 delta() const { return delta_; }
  // The part of this frame's motion made while a button was held: what a
  // drag moves by. A press that comes with a jump of the pointer (tablets,
  // touch screens, remote desktops) starts from where it was pressed, so
  // the jump before it moves nothing.
  Vec2 held_delta() const { return held_delta_; }
  bool button_down(PointerButton b) const { return down_[idx(b)]; }
  bool any_down() const { return down_[0] || down_[1] || down_[2]; }
  bool primary_down() const { return button_down(PointerButton::Primary); }
  bool button_pressed(PointerButton b) const;
  bool button_released(PointerButton b) const;
  bool button_clicked(PointerButton b) const;
  bool any_pressed() const;
  bool any_released() const;
  // Whether the current press can still become a click.
  bool could_be_click() const { return could_be_click_; }
  // Whether the held press has become a drag (moved past the drag distance
  // or held past the click duration).
  bool is_decidedly_dragging() const;
  // The frame-clock time at which the held press started (exactly as
  // recorded, so that it identifies the press); none while no button is held.
  std::optional<double> press_start_time() const {
    return press_origin_ ? std::optional<double>(press_start_) : std::nullopt;
  }
  double time_since_last_movement() const { return time_ - last_move_time_; }
  // Whether the pointer moved since the latest press or release (true
  // before any): a pointer that rests where it clicked or dropped has not.
  bool moved_since_button() const { return moved_since_button_; }
  const std::vector<PointerButtonRecord>& button_events() const { return records_; }

 private:
  friend class InputState;
  static std::size_t idx(PointerButton b) { return static_cast<std::size_t>(b); }
  void begin_frame(double time);
  void on_move(Vec2 p);
  void on_button(const ev::PointerButton& e);
  void on_gone();

  double time_ = 0.0;
  std::optional<Vec2> pos_;
  Vec2 delta_;
  Vec2 held_delta_;
  std::optional<Vec2> press_origin_;
  double press_start_ = 0.0;
  bool could_be_click_ = false;
  bool down_[kPointerButtons] = {};
  double last_move_time_ = 0.0;
  bool moved_since_button_ = true;
  // The last completed click, for counting double and triple clicks.
  std::optional<double> last_click_time_;
  PointerButton last_click_button_ = PointerButton::Primary;
  Vec2 last_click_pos_;
  int click_count_ = 0;
  std::vector<PointerButtonRecord> records_;
};

class InputState {
 public:
  // Digests the frame's events; `time` is the frame clock's reading.
  void begin_frame(RawInput raw, double time, Rect screen_rect, float pixels_per_point);
  // Forgets this frame's input as if none had come: no pointer (nor a held
  // press), no keys held, no wheel motion, no events. Time, screen and
  // modifiers stay.
  void reset_frame_input();

  double time() const { return time_; }
  // Seconds since the previous frame, limited to a sane range.
  float dt() const { return dt_; }
  Rect screen_rect() const { return screen_rect_; }
  float pixels_per_point() const { return pixels_per_point_; }
  Modifiers modifiers() const { return modifiers_; }
  bool focused() const { return focused_; }
  const PointerState& pointer() const { return pointer_; }

  // The frame's events in order (what is consumed is removed).
  const std::vector<Event>& events() const { return events_; }
  std::vector<Event>& events_mut() { return events_; }

  bool key_down(Key k) const { return keys_down_[static_cast<std::size_t>(k)]; }
  // Whether a press (or repeat) of the key is among the frame's events.
  bool key_pressed(Key k) const;
  // Removes the first press of `key` with exactly these modifiers (ctrl and
  // command count as one); whether there was one.
  bool consume_key(Modifiers mods, Key key);

  // Wheel motion of this frame in points (lines and pages converted).
  Vec2 scroll_delta() const { return scroll_delta_; }
  // Takes the wheel motion so that no other widget scrolls with it.
  Vec2 consume_scroll() { Vec2 d = scroll_delta_; scroll_delta_ = {}; return d; }

  // Accessibility requests addressed to `target` (other than click and
  // focus, which the context handles), removed from the events.
  std::vector<ev::AccessRequest> take_access_requests(Id target);
  // Only the requests of `action` for `target`; the others stay.
  std::vector<ev::AccessRequest> take_access_requests(Id target, AccessAction action);

 private:
  double time_ = 0.0;
  float dt_ = 0.f;
  bool first_ = true;
  Rect screen_rect_;
  float pixels_per_point_ = 1.f;
  Modifiers modifiers_;
  bool focused_ = true;
  PointerState pointer_;
  std::vector<Event> events_;
  std::bitset<kKeyCount> keys_down_;
  Vec2 scroll_delta_;
};

}  // namespace vrell::tk
