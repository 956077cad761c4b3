#pragma once
// The raw input of one frame: an ordered list of events, as the window shell
// (or a test script) delivers them. Positions are in logical points.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/core/id.hpp"
#include "vrell-libs/toolkit/core/keys.hpp"

namespace vrell::tk {

// The five modifier flags. `command` is the platform's command modifier
// (Ctrl here); `mac_cmd` is the Apple command key and never set on Linux.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;

  static constexpr Modifiers none() { return {}; }
  static constexpr Modifiers with_ctrl() { return {.ctrl = true, .command = true}; }
  static constexpr Modifiers with_shift() { return {.shift = true}; }
  static constexpr Modifiers with_alt() { return {.alt = true}; }
  constexpr bool is_none() const { return !alt && !ctrl && !shift && !mac_cmd && !command; }
  // Whether exactly the given modifiers are held (ctrl and command count as
  // one: either satisfies the other).
  constexpr bool matches(Modifiers want) const {
    return alt == want.alt && shift == want.shift && (ctrl || command) == (want.ctrl || want.command);
  }
  constexpr bool operator==(const Modifiers&) const = default;
};

enum class PointerButton : std::uint8_t { Primary, Secondary, Middle };
inline constexpr std::size_t kPointerButtons = 3;

enum class WheelUnit : std::uint8_t { Point, Line, Page };
enum class TouchPhase : std::uint8_t { Start, Move, End, Cancel };

// The accessibility actions a bridge (or a script) can request of a node.
enum class AccessAction : std::uint8_t { Click, Focus, Blur, Increment, Decrement, SetValue, ShowContextMenu, ScrollIntoView };

namespace ev {

struct PointerMoved { Vec2 pos; };
struct PointerGone {};
struct PointerButton { Vec2 pos; tk::PointerButton button = tk::PointerButton::Primary; bool pressed = false; Modifiers modifiers; };
// Delta in `unit`s (points unless told otherwise); positive y scrolls content down.
struct MouseWheel { Vec2 delta; WheelUnit unit = WheelUnit::Point; TouchPhase phase = TouchPhase::Move; Modifiers modifiers{}; };
struct Key {
  tk::Key key = tk::Key::Escape;
  std::optional<tk::Key> physical_key;
  bool pressed = false;
  bool repeat = false;
  Modifiers modifiers;
};
struct Text { std::string text; };
struct Copy {};
struct Cut {};
struct Paste { std::string text; };
struct WindowFocused { bool focused = false; };
// Input method: committed text, and the notice that a requested reset of
// the composition has been carried out.
struct ImeCommit { std::string text; };
struct ImeResetCompleted {};
// An action request from the accessibility bridge, addressed to a node by
// its widget id. `value` carries SetValue's text; `number` its number when
// it is numeric.
struct AccessRequest { Id target; AccessAction action = AccessAction::Click; std::string value; std::optional<double> number; };

}  // namespace ev

using Event = std::variant<ev::PointerMoved, ev::PointerGone, ev::PointerButton, ev::MouseWheel, ev::Key, ev::Text,
                           ev::Copy, ev::Cut, ev::Paste, ev::WindowFocused, ev::ImeCommit, ev::ImeResetCompleted,
                           ev::AccessRequest>;

// Everything the shell hands to one frame.
struct RawInput {
  // The area the GUI may use, in points; none keeps the previous one.
  std::optional<Rect> screen_rect;
  // Physical pixels per point of the display (before the zoom factor); none
  // keeps the previous value.
  std::optional<float> native_pixels_per_point;
  // Modifiers held at the start of the frame.
  Modifiers modifiers;
  // Whether the window has keyboard focus.
  bool focused = true;
  // The events are a script's (input replayed by a test or a remote
  // control), not the user's: the frame's time then advances by
  // kDefaultFrameTime instead of by the clock, so that a scripted click or
  // double click means the same however long the machine takes to draw.
  bool scripted = false;
  std::vector<Event> events;
};

}  // namespace vrell::tk
