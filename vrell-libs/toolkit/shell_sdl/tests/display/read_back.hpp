#pragma once
// A read-back of a window for the display tests: asked for through the
// screenshot command, taken when the window's next frame is drawn and
// handed to the app in the frame after that.
#include <memory>

#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace vrell::tk {

struct ReadBack {
  // The last image delivered; none after `ask` until the next one arrives.
  std::shared_ptr<const ImageData> image;
  bool asked = false;

  void ask() {
    image.reset();
    asked = true;
  }
  // Called in each frame of the window (before its screenshots are taken
  // by anything else): keeps what arrives and sends what was asked for.
  void on_frame(Frame& frame) {
    for (Screenshot& s : frame.take_screenshots()) image = s.image;
    if (asked) {
      frame.send(vc::Screenshot{});
      asked = false;
    }
  }
};

}  // namespace vrell::tk
