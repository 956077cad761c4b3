#pragma once
// A second gallery page: a menu bar, a context menu, a colour swatch, typed
// drag-and-drop, a window and a modal, for scripted tests and for trying
// them by hand. What the user did is appended to `log`.
#include <string>
#include <vector>

#include "vrell-libs/toolkit/widgets/color_picker.hpp"

namespace vrell::tk {

struct GalleryGraph {
  int index = 0;
};
struct GalleryNote {
  std::string text;
};

struct WindowsGalleryState {
  bool about_open = false;
  bool confirm_open = false;
  bool snap = true;
  LinearRgb color{1.f, 0.5f, 0.f};
  std::vector<std::string> log;
};

void show_windows_gallery(Ui& ui, WindowsGalleryState& s);

}  // namespace vrell::tk
