/*
 * Replays a frame's ordered events into pointer, key, modifier and scroll state that can then be
 * queried until the next frame. `InputState::begin_frame` starts the pointer's frame first, then
 * feeds it moves, buttons and departures in order, so click detection depends on that order.
 * Button queries read the frame's records, while held buttons, press origin and click history
 * carry over between frames. Key presses and accessibility requests stay in the event list, where
 * a consumer can remove them so that later queries no longer find them.
 */
#include "vrell-libs/toolkit/core/input_state.hpp"

#include <algorithm>

#include "vrell-libs/toolkit/core/constants.hpp"

namespace vrell::tk {

namespace c = constants;

// Looks at the frame's records, not the held state, so a press and release arriving in one frame
// are both reported.
bool PointerState::button_pressed(PointerButton b) const {
  return std::ranges::any_of(records_, [&](const auto& r) { return r.button == b && r.pressed; });
}
bool PointerState::button_released(PointerButton b) const {
  return std::ranges::any_of(records_, [&](const auto& r) { return r.button == b && !r.pressed; });
}
bool PointerState::button_clicked(PointerButton b) const {
  return std::ranges::any_of(records_, [&](const auto& r) { return r.button == b && r.click; });
}
bool PointerState::any_pressed() const {
  return std::ranges::any_of(records_, [](const auto& r) { return r.pressed; });
}
bool PointerState::any_released() const {
  return std::ranges::any_of(records_, [](const auto& r) { return !r.pressed; });
}

// Holding still counts too once the press has lasted too long for a click, as does holding a
// second button.
bool PointerState::is_decidedly_dragging() const {
  return any_down() && press_origin_ && !could_be_click_;
}

void PointerState::begin_frame(double time) {
  time_ = time;
  delta_ = {};
  held_delta_ = {};
  records_.clear();
  // A press held too long stops being a click candidate.
  if (press_origin_ && could_be_click_ && time_ - press_start_ > c::kMaxClickDuration) could_be_click_ = false;
}

void PointerState::on_move(Vec2 p) {
  // An event repeating the current position is not movement.
  if (!pos_ || *pos_ != p) moved_since_button_ = true;
  // With no earlier position, as after `on_gone`, the jump to `p` adds nothing to the delta.
  if (pos_) delta_ += p - *pos_;
  if (pos_ && any_down()) held_delta_ += p - *pos_;
  pos_ = p;
  last_move_time_ = time_;
  // Measured from the press origin, not along the path; moving back does not make the press a
  // click candidate again.
  if (press_origin_ && distance(p, *press_origin_) > c::kClickDistance) could_be_click_ = false;
}

// Held buttons and the press origin survive, so a drag can continue when the pointer returns.
void PointerState::on_gone() {
  pos_.reset();
}

void PointerState::on_button(const ev::PointerButton& e) {
  // Runs before `down_` changes: travel up to a press stays out of `held_delta_`, travel up to a
  // release is included, and the click distance is checked at the release position.
  on_move(e.pos);
  moved_since_button_ = false;
  const std::size_t i = idx(e.button);
  PointerButtonRecord rec{e.button, e.pressed, e.pos, e.modifiers};
  if (e.pressed) {
    if (!down_[i]) {
      down_[i] = true;
      if (!press_origin_) {
        press_origin_ = e.pos;
        press_start_ = time_;
        could_be_click_ = true;
        // Quick clicks in one place count 1, 2, 3 and then 1 again. The press only predicts its
        // number; `click_count_` changes at the release.
        const bool follows = last_click_time_ && last_click_button_ == e.button &&
                             time_ - *last_click_time_ <= c::kDoubleClickTime &&
                             distance(last_click_pos_, e.pos) <= c::kClickDistance && click_count_ < 3;
        rec.press_count = follows ? click_count_ + 1 : 1;
      } else {
        // A second button while another is held: neither makes a click.
        could_be_click_ = false;
      }
    }
  } else {
    if (!down_[i]) {
      // A release without its press (pressed in another window, where a
      // drag began): reported, but it makes no click.
      records_.push_back(rec);
      return;
    }
    down_[i] = false;
    // Events of one frame share `time_`, so a press and release delivered together have a duration
    // of 0.
    const bool click = could_be_click_ && press_origin_ && time_ - press_start_ <= c::kMaxClickDuration;
    if (click) {
      const bool follows = last_click_time_ && last_click_button_ == e.button &&
                           time_ - *last_click_time_ <= c::kDoubleClickTime &&
                           distance(last_click_pos_, e.pos) <= c::kClickDistance && click_count_ < 3;
      click_count_ = follows ? click_count_ + 1 : 1;
      last_click_time_ = time_;
      last_click_button_ = e.button;
      last_click_pos_ = e.pos;
      rec.click = true;
      rec.click_count = click_count_;
    }
    // The origin lasts until the last button is up, so releasing one of two held buttons starts no
    // new press.
    if (!any_down()) {
      press_origin_.reset();
      could_be_click_ = false;
    }
  }
  records_.push_back(rec);
}

void InputState::begin_frame(RawInput raw, double time, Rect screen_rect, float ppp) {
  dt_ = first_ ? static_cast<float>(c::kDefaultFrameTime)
               : static_cast<float>(std::clamp(time - time_, 0.0, c::kMaxFrameTime));
  // An equal or backward time was clamped to 0; the default step replaces it.
  if (dt_ == 0.f) dt_ = static_cast<float>(c::kDefaultFrameTime);
  first_ = false;
  time_ = time;
  screen_rect_ = screen_rect;
  pixels_per_point_ = ppp;
  // A starting value only: each later button, key or wheel event overwrites it, so the last one
  // wins.
  modifiers_ = raw.modifiers;
  focused_ = raw.focused;
  scroll_delta_ = {};
  pointer_.begin_frame(time);
  events_ = std::move(raw.events);
  for (const Event& e : events_) {
    if (const auto* m = std::get_if<ev::PointerMoved>(&e)) {
      pointer_.on_move(m->pos);
    } else if (const auto* b = std::get_if<ev::PointerButton>(&e)) {
      pointer_.on_button(*b);
      modifiers_ = b->modifiers;
    } else if (std::holds_alternative<ev::PointerGone>(e)) {
      pointer_.on_gone();
    } else if (const auto* k = std::get_if<ev::Key>(&e)) {
      keys_down_[static_cast<std::size_t>(k->key)] = k->pressed;
      modifiers_ = k->modifiers;
    } else if (const auto* w = std::get_if<ev::MouseWheel>(&e)) {
      float scale = 1.f;
      if (w->unit == WheelUnit::Line) scale = c::kWheelPointsPerNotch;
      else if (w->unit == WheelUnit::Page) scale = screen_rect.height();
      scroll_delta_ += w->delta * scale;
      modifiers_ = w->modifiers;
    } else if (const auto* f = std::get_if<ev::WindowFocused>(&e)) {
      focused_ = f->focused;
      // Releases that happen while another window has the keyboard may not arrive here, which
      // would leave keys stuck down.
      if (!f->focused) keys_down_.reset();
    }
  }
}

// Forgets position, held buttons and click history but keeps the pointer's clock; modifiers and
// window focus stay as they were.
void InputState::reset_frame_input() {
  const double t = pointer_.time_;
  std::vector<PointerButtonRecord> records = std::move(pointer_.records_);  // its memory is kept
  records.clear();
  pointer_ = PointerState{};
  pointer_.records_ = std::move(records);
  pointer_.time_ = t;
  pointer_.last_move_time_ = t;
  keys_down_.reset();
  scroll_delta_ = {};
  events_.clear();
}

bool InputState::key_pressed(Key k) const {
  return std::ranges::any_of(events_, [&](const Event& e) {
    const auto* key = std::get_if<ev::Key>(&e);
    return key && key->key == k && key->pressed;
  });
}

// Removes only the first match, so two queued presses take two calls. `keys_down_` is unaffected.
bool InputState::consume_key(Modifiers mods, Key k) {
  auto it = std::ranges::find_if(events_, [&](const Event& e) {
    const auto* key = std::get_if<ev::Key>(&e);
    return key && key->key == k && key->pressed && key->modifiers.matches(mods);
  });
  if (it == events_.end()) return false;
  events_.erase(it);
  return true;
}

std::vector<ev::AccessRequest> InputState::take_access_requests(Id target) {
  std::vector<ev::AccessRequest> out;
  std::erase_if(events_, [&](Event& e) {
    auto* r = std::get_if<ev::AccessRequest>(&e);
    if (!r || r->target != target) return false;
    out.push_back(std::move(*r));
    return true;
  });
  return out;
}

// Requests for the same target with another action stay queued.
std::vector<ev::AccessRequest> InputState::take_access_requests(Id target, AccessAction action) {
  std::vector<ev::AccessRequest> out;
  std::erase_if(events_, [&](Event& e) {
    auto* r = std::get_if<ev::AccessRequest>(&e);
    if (!r || r->target != target || r->action != action) return false;
    out.push_back(std::move(*r));
    return true;
  });
  return out;
}

}  // namespace vrell::tk
