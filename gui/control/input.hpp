#pragma once
// Synthetic input of the control method "ui.input": a client's list of
// high-level events (move, click, drag, scroll, key, text, ...) expanded into
// the toolkit's raw events, grouped into frames. Each frame is delivered to
// the GUI in a GUI frame of its own, so a click spans three frames (move,
// press, release) and the toolkit sees it as a user's click.
//
// Event objects: {"type", "modifiers", "pos", "button", "from", "to",
// "steps", "delta", "key", "text"}. Types are case-sensitive: "move",
// "down", "up", "click", "doubleClick", "drag", "scroll", "key", "text".
// "button": "right" or "secondary" is the secondary button, "middle" the
// middle one, anything else (or nothing) the primary one, case-sensitive.
// "modifiers": names compared in ASCII lower case ("alt"/"option";
// "ctrl"/"control" set ctrl and command; "shift"; "cmd"/"command"/"meta" set
// command); other entries are ignored.
//
// Failure texts (index i counted from 0):
//   "event {i}: `type` is required"           not an object, or no string type
//   "event {i}: unknown type `{type}`"
//   "event {i} ({type}): `{key}` [x, y] is required"
//   "event {i} (key): `key` is required"       "event {i}: unknown key `{name}`"
//   "event {i} (text): `text` is required"
//   "too many input events"                    more than kMaxInputFrames frames
// On failure no frame is returned at all.
#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/toolkit/core/events.hpp"

namespace olv::gui {

// The toolkit events delivered together in one GUI frame (one or two).
struct InputFrame {
  std::vector<vrell::tk::Event> events;
};

// Most frames one "ui.input" request may produce.
inline constexpr std::size_t kMaxInputFrames = 10000;
// Intermediate moves of a drag: "steps" when it is an unsigned integer (0
// counts as 1, above 120 as 120), else 8.
inline constexpr std::uint64_t kDefaultDragSteps = 8;
inline constexpr std::uint64_t kMaxDragSteps = 120;
// A scroll without a valid "delta" scrolls this far (points).
inline constexpr float kDefaultScrollDeltaY = -120.0f;

std::expected<std::vector<InputFrame>, std::string> parse_input_events(std::span<const Json> events);

// The [x, y] under `key` of an event object: an array of at least two
// numbers whose first two are finite as 32-bit floats (further elements are
// ignored); else "event {index} ({type}): `{key}` [x, y] is required".
std::expected<vrell::tk::Vec2, std::string> event_point(const Json& event, std::size_t index, std::string_view type,
                                                        std::string_view key);

// The modifier flags named by an event's "modifiers" (none when absent).
vrell::tk::Modifiers event_modifiers(const Json& event);

// The application's queue of synthetic frames: "ui.input" appends at the
// back, the shell's raw-input hook takes one frame from the front at the
// start of each GUI frame and asks for another frame while any remain.
class SyntheticInput {
 public:
  void append(std::vector<InputFrame> frames);
  // The next frame's events appended to `events`; false when none waited.
  bool feed_next(std::vector<vrell::tk::Event>& events);
  bool empty() const noexcept { return queue_.empty(); }
  std::size_t size() const noexcept { return queue_.size(); }

 private:
  std::deque<InputFrame> queue_;
};

// "ui.input": parses params "events" (unless it is an array: "`events` (an
// array) is required") and appends the frames to `queue` only when all of
// them parsed; the result is {"frames": n}. The caller asks for a repaint.
std::expected<Json, std::string> run_ui_input(SyntheticInput& queue, const Json& params);

}  // namespace olv::gui
