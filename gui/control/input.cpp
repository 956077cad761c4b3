/*
 * Expands a client's JSON events into frames of toolkit events and holds them in a queue.
 * run_ui_input has the whole list parsed first and appends the frames only on success, so a bad
 * event leaves the queue as it was. feed_next then hands out one frame per call, which spreads a
 * gesture over several GUI frames. The queue has no lock of its own, so append and feed_next must
 * not run at the same time.
 */
#include "gui/control/input.hpp"

#include <cmath>
#include <utility>

#include "vrell-libs/toolkit/core/keys.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

// Changes the bytes A to Z only, independent of the locale; the bytes of non-ASCII characters pass
// through unchanged.
std::string ascii_lower_input(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Never fails: a missing button, a value that is no string and an unknown name all give the
// primary button.
tk::PointerButton event_button(const Json& event) {
  const Json* b = event.get("button");
  const JsonString* name = b != nullptr ? b->if_string() : nullptr;
  if (name == nullptr) return tk::PointerButton::Primary;
  if (*name == "right" || *name == "secondary") return tk::PointerButton::Secondary;
  if (*name == "middle") return tk::PointerButton::Middle;
  return tk::PointerButton::Primary;
}

// A string such as "5" or a negative number is no unsigned integer and gives the default of 8,
// while 500 is cut to 120.
std::uint64_t drag_steps(const Json& event) {
  const Json* s = event.get("steps");
  const std::optional<std::uint64_t> n =
      s != nullptr && s->type() == JsonType::UInt ? s->as_u64() : std::optional<std::uint64_t>{};
  if (!n) return kDefaultDragSteps;
  // The drag divides by this count and needs at least one move to arrive at its end point, so 0
  // must not get through.
  if (*n == 0) return 1;
  return std::min(*n, kMaxDragSteps);
}

// One frame of one or two events.
InputFrame frame_of(tk::Event a) {
  InputFrame f;
  f.events.push_back(std::move(a));
  return f;
}
// `a` comes before `b` in the frame; callers rely on this to put the pointer in place before the
// button or wheel event.
InputFrame frame_of(tk::Event a, tk::Event b) {
  InputFrame f;
  f.events.reserve(2);
  f.events.push_back(std::move(a));
  f.events.push_back(std::move(b));
  return f;
}

tk::Event moved(tk::Vec2 p) { return tk::ev::PointerMoved{p}; }
tk::Event button(tk::Vec2 p, tk::PointerButton b, bool pressed, tk::Modifiers m) {
  return tk::ev::PointerButton{p, b, pressed, m};
}

}  // namespace

// Flags only accumulate, so order and repeats do not matter: ["Ctrl", "shift", 5] sets ctrl,
// command and shift and skips the number.
tk::Modifiers event_modifiers(const Json& event) {
  tk::Modifiers m;
  const Json* list = event.get("modifiers");
  const JsonArray* names = list != nullptr ? list->if_array() : nullptr;
  if (names == nullptr) return m;
  for (const Json& entry : *names) {
    const JsonString* s = entry.if_string();
    if (s == nullptr) continue;
    const std::string name = ascii_lower_input(*s);
    if (name == "alt" || name == "option") {
      m.alt = true;
    } else if (name == "ctrl" || name == "control") {
      m.ctrl = true;
      m.command = true;
    } else if (name == "shift") {
      m.shift = true;
    } else if (name == "cmd" || name == "command" || name == "meta") {
      m.command = true;
    }
  }
  return m;
}

// `index` and `type` serve the error text alone. A missing key, a short array and an unusable
// number all give the same message.
std::expected<tk::Vec2, std::string> event_point(const Json& event, std::size_t index, std::string_view type,
                                                std::string_view key) {
  const Json* v = event.get(key);
  const JsonArray* a = v != nullptr ? v->if_array() : nullptr;
  if (a != nullptr && a->size() >= 2) {
    const std::optional<double> x = (*a)[0].as_f64(), y = (*a)[1].as_f64();
    if (x && y) {
      // Finiteness is judged after narrowing: 1e39 does not fit a float.
      const float fx = static_cast<float>(*x), fy = static_cast<float>(*y);
      if (std::isfinite(fx) && std::isfinite(fy)) return tk::Vec2{fx, fy};
    }
  }
  return std::unexpected("event " + std::to_string(index) + " (" + std::string(type) + "): `" + std::string(key) + "` [x, y] is required");
}

// Stops at the first bad event and returns its error; the frames collected so far are discarded
// with `out`.
std::expected<std::vector<InputFrame>, std::string> parse_input_events(std::span<const Json> events) {
  std::vector<InputFrame> out;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Json& e = events[i];
    // The object check comes first so that an entry such as 5 is reported as lacking a type; past
    // the next check, `e` is known to be an object.
    const Json* type_value = e.is_object() ? e.get("type") : nullptr;
    const JsonString* type_name = type_value != nullptr ? type_value->if_string() : nullptr;
    if (type_name == nullptr) return std::unexpected("event " + std::to_string(i) + ": `type` is required");
    const tk::Modifiers mods = event_modifiers(e);
    const std::string_view type = type_name->view();
    auto point = [&](std::string_view key) { return event_point(e, i, type, key); };

    if (type == "move" || type == "down" || type == "up" || type == "click" || type == "doubleClick") {
      auto pos = point("pos");
      if (!pos) return std::unexpected(std::move(pos.error()));
      const tk::PointerButton b = event_button(e);
      if (type == "move") {
        out.push_back(frame_of(moved(*pos)));
      } else if (type == "down" || type == "up") {
        // Move and button share one frame, so the pointer is at the position when the button
        // changes. A "down" stays pressed until the client sends an "up".
        out.push_back(frame_of(moved(*pos), button(*pos, b, type == "down", mods)));
      } else {
        // The move gets a frame of its own, then each click adds a press and a release: 3 frames
        // for "click", 5 for "doubleClick".
        out.push_back(frame_of(moved(*pos)));
        const int clicks = type == "click" ? 1 : 2;
        for (int c = 0; c < clicks; ++c) {
          out.push_back(frame_of(button(*pos, b, true, mods)));
          out.push_back(frame_of(button(*pos, b, false, mods)));
        }
      }
    } else if (type == "drag") {
      auto from = point("from");
      if (!from) return std::unexpected(std::move(from.error()));
      auto to = point("to");
      if (!to) return std::unexpected(std::move(to.error()));
      const tk::PointerButton b = event_button(e);
      const std::uint64_t n = drag_steps(e);
      // A drag makes n + 3 frames: this move, the press, n moves and the release. That is 11 with
      // the default 8 steps and 123 at most.
      out.push_back(frame_of(moved(*from)));
      out.push_back(frame_of(button(*from, b, true, mods)));
      for (std::uint64_t k = 1; k <= n; ++k) {
        // From (0, 0) to (80, 40) in 8 steps, k = 1 gives t = 0.125 and the point (10, 5); k = 8
        // gives t = 1 and the end point. Starting at k = 1 avoids repeating the start.
        const float t = static_cast<float>(k) / static_cast<float>(n);
        out.push_back(frame_of(moved({from->x + (to->x - from->x) * t, from->y + (to->y - from->y) * t})));
      }
      out.push_back(frame_of(button(*to, b, false, mods)));
    } else if (type == "scroll") {
      auto pos = point("pos");
      if (!pos) return std::unexpected(std::move(pos.error()));
      // Any "delta" that is no valid pair scrolls by the default amount.
      auto delta = event_point(e, i, type, "delta");
      const tk::Vec2 d = delta ? *delta : tk::Vec2{0.0f, kDefaultScrollDeltaY};
      out.push_back(frame_of(moved(*pos), tk::ev::MouseWheel{d, tk::WheelUnit::Point, tk::TouchPhase::Move, mods}));
    } else if (type == "key") {
      const Json* k = e.get("key");
      const JsonString* name = k != nullptr ? k->if_string() : nullptr;
      if (name == nullptr) return std::unexpected("event " + std::to_string(i) + " (key): `key` is required");
      const std::optional<tk::Key> key = tk::key_from_name(*name);
      if (!key) return std::unexpected("event " + std::to_string(i) + ": unknown key `" + name->str() + "`");
      // The two frames differ only in the third field, true and then false, so one "key" event
      // covers both halves of a keystroke.
      out.push_back(frame_of(tk::ev::Key{*key, *key, true, false, mods}));
      out.push_back(frame_of(tk::ev::Key{*key, *key, false, false, mods}));
    } else if (type == "text") {
      const Json* t = e.get("text");
      const JsonString* text = t != nullptr ? t->if_string() : nullptr;
      if (text == nullptr) return std::unexpected("event " + std::to_string(i) + " (text): `text` is required");
      // The whole string travels in one frame whatever its length, and the modifiers are not
      // passed on.
      out.push_back(frame_of(tk::ev::Text{text->str()}));
    } else {
      return std::unexpected("event " + std::to_string(i) + ": unknown type `" + std::string(type) + "`");
    }
    // Checked after each event, so `out` can exceed the limit by one event's frames before parsing
    // stops. 3333 clicks make 9999 frames and pass; one more makes 10002 and fails the request.
    if (out.size() > kMaxInputFrames) return std::unexpected(std::string("too many input events"));
  }
  return out;
}

std::expected<Json, std::string> run_ui_input(SyntheticInput& queue, const Json& params) {
  const Json* events = params.get("events");
  const JsonArray* list = events != nullptr ? events->if_array() : nullptr;
  if (list == nullptr) return std::unexpected(std::string("`events` (an array) is required"));
  auto frames = parse_input_events(std::span<const Json>(list->begin(), list->size()));
  if (!frames) return std::unexpected(std::move(frames.error()));
  // Counted before the move below, after which the vector's size can no longer be relied on.
  const std::uint64_t n = frames->size();
  queue.append(std::move(*frames));
  return Json(JsonObject::from_sorted_entries({{"frames", Json(n)}}));
}

// New frames go behind those still waiting, so a second request plays after the first and does not
// mix with it.
void SyntheticInput::append(std::vector<InputFrame> frames) {
  for (InputFrame& f : frames) queue_.push_back(std::move(f));
}

// Adds behind whatever `events` already holds and takes one frame at most, even when more are
// waiting.
bool SyntheticInput::feed_next(std::vector<tk::Event>& events) {
  if (queue_.empty()) return false;
  InputFrame f = std::move(queue_.front());
  queue_.pop_front();
  for (tk::Event& e : f.events) events.push_back(std::move(e));
  return true;
}

}  // namespace olv::gui
