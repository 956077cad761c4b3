#pragma once
// Where native panel windows go on the desktop: the limits every native
// window rectangle is held to, the monitor a rectangle belongs to, the fit
// of a rectangle whose title strip cannot be reached back onto a monitor,
// and the re-placement of a stored rectangle on the monitors there are now.
//
// Rectangles are the windows' inner rectangles (x, y of the content area's
// top-left corner, width, height) in desktop points. Monitors whose
// rectangle is not finite, lies beyond 100,000 or is empty are skipped
// everywhere. All functions are pure.
#include <array>
#include <optional>
#include <span>

#include "vrell-libs/ui/docking/tab_viewer.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace vrell {

inline constexpr float kNativePositionLimit = 100000.0f;
inline constexpr float kNativeMinWidth = 160.0f, kNativeMinHeight = 100.0f;
inline constexpr float kNativeMaxSide = 16384.0f;
inline constexpr float kNativeFallbackWidth = 420.0f, kNativeFallbackHeight = 320.0f;
// The strip at a native window's top that must stay grabbable.
inline constexpr float kNativeTitleStrip = 18.0f;

// A monitor rectangle that may be used: finite, within +-100,000 and not empty.
bool usable_monitor_rect(const Rect& r) noexcept;
// Non-finite components replaced by x 0, y 0, width 420, height 320, then
// x and y held to +-100,000, width to 160..16384 and height to 100..16384.
Rect limit_native_window_rect(const Rect& r) noexcept;
// Whether the top 18 points of the (limited) rectangle overlap a usable
// monitor by at least min(width, 40) across and 9 down.
bool native_rect_reachable(const Rect& r, std::span<const Monitor> monitors) noexcept;
// The rectangle moved (and shrunk where it is larger) into the monitor
// rectangle, then limited.
Rect fit_native_rect(const Rect& r, const Rect& monitor) noexcept;
// The first usable monitor holding the rectangle's centre, else the nearest
// one (ties to the earlier); none without a usable monitor.
std::optional<Monitor> monitor_for_rect(std::span<const Monitor> monitors, const Rect& r);
// The limited rectangle, fitted to its monitor when its title strip can be
// reached on none.
Rect clamp_native_window_rect(const Rect& r, std::span<const Monitor> monitors);
// A stored rectangle placed on the current monitors, using the monitor it
// was last on (matched by name, else by its exact rectangle), the main
// window's rectangle (min and max corners) and the size of the monitor the
// main window is on.
Rect place_native_window_rect(const Rect& r, const std::optional<Monitor>& remembered,
                              std::span<const Monitor> monitors, const std::optional<ScreenRect>& main_window,
                              const std::optional<std::array<float, 2>>& main_monitor_size);

}  // namespace vrell
