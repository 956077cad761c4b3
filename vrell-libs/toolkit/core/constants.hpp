#pragma once
// Timing and distance constants of the toolkit's input handling. They are
// chosen once here; scripted input (one event batch per frame) and the
// application's own gestures depend on them, and tests assert them.
//
// All distances are in logical points, all times in seconds of the frame
// clock.

namespace vrell::tk::constants {

// A press and release of one button is a click when the pointer stayed
// within this distance of the press position ...
inline constexpr float kClickDistance = 6.0f;
// ... and the button was held for at most this long.
inline constexpr double kMaxClickDuration = 0.8;
// A click completed within this time after the previous completed click of
// the same button (near the same place) raises the click count: the second
// gives a double click, the third a triple click.
inline constexpr double kDoubleClickTime = 0.4;
// A pointer press turns into a drag once the pointer has moved this far from
// the press position, or once the button has been held longer than
// kMaxClickDuration without moving that far.
inline constexpr float kDragDistance = kClickDistance;
// One notch of a line-based mouse wheel scrolls this many points.
inline constexpr float kWheelPointsPerNotch = 50.0f;
// The pointer must rest on a widget this long before its tooltip shows.
inline constexpr double kTooltipDelay = 0.5;
// Frame time assumed for the first frame and for a clock that stands still.
inline constexpr double kDefaultFrameTime = 1.0 / 60.0;
// Upper bound of a frame's time step, so that a stalled frame does not make
// animations jump.
inline constexpr double kMaxFrameTime = 0.1;

}  // namespace vrell::tk::constants
