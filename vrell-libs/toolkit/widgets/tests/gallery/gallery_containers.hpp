#pragma once
// The containers' gallery: a striped table, a framed group with a
// selectable label and a link, a multi-line field that wraps, and a toast
// anchored to the bottom right.
#include <string>

#include "vrell-libs/toolkit/widgets/frames.hpp"

namespace vrell::tk {

struct ContainersGalleryState {
  std::string notes = "A multi-line field wraps its long lines at its width, after spaces.";
  float scale = 1.f;
  std::int32_t count = 3;
  bool show_toast = true;
  // Of the last frame.
  AreaOutput toast;
  Response link;
};

void show_containers_gallery(Context& ctx, ContainersGalleryState& s);

}  // namespace vrell::tk
