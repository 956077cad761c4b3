#pragma once
// A window's worth of every widget, for scripted tests and for trying the
// toolkit by hand: the values it edits live in `GalleryState`.
#include <string>
#include <vector>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

struct GalleryState {
  std::string name = "Olvenic";
  std::string notes = "first line\nsecond line";
  double amount = 5.0;  // drag value, 0..100, speed 0.1, one decimal
  double opacity = 0.5; // slider 0..1
  bool clamp = true;
  Toggled channels = Toggled::Mixed;
  int format = 0;
  int row = 1;
  bool details_open = false;
  std::vector<std::string> log = {"ready"};
  // Responses of the last frame, by widget.
  Response amount_response, format_response, channels_response, name_response;
};

inline const std::vector<std::string>& gallery_formats() {
  static const std::vector<std::string> f = {"PNG", "JPEG", "TIFF", "EXR", "WebP"};
  return f;
}

void show_gallery(Ui& ui, GalleryState& s);

}  // namespace vrell::tk
