#pragma once
// The drag area of the application's own title bar: a rectangle of the GUI
// that moves the window when a press on it is dragged, and toggles the
// maximised state on a primary double click. It paints nothing.
//
// Call `show` once per frame while the own title bar is shown, before the
// menus and window buttons drawn over the same rectangle (on the same
// layer): those widgets lie above the region and take the pointer where
// they are, so the title bar acts only where nothing else is.
//
// - A press on the bar that moves past the click distance, or is held past
//   the maximum click duration, starts one interactive window move
//   (`vc::StartDrag`), once per press, even when the pointer has left the
//   bar by then. A press that began elsewhere never moves the window.
// - A click sends nothing; a double click with the primary button sends
//   `vc::Maximized` with the opposite of the reported state.
// - In full screen the bar does nothing (and forgets a remembered press).
#include "vrell-libs/toolkit/core/response.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace vrell {

struct TitleBar {
  // In screen points.
  tk::Rect rect;

  // The region's response (the caller need not use it). Commands go to
  // `frame`'s viewport and run after the frame.
  tk::Response show(tk::Ui& ui, tk::Frame& frame) const;

  // The region's id under `holder` (the same in every frame), and the id
  // under which the press that went down on it is remembered.
  static tk::Id region_id(const tk::Ui& holder);
  static tk::Id press_memory_id(const tk::Ui& holder);
};

}  // namespace vrell
