#pragma once
// The main toolbar and the status bar of the application window, in the
// strips the frame drawing keeps for them, and the thumbnail upkeep of the
// frame.
#include "vrell-libs/toolkit/core/geometry.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

class OlvenicApp;

// The toolbar's buttons at the left of `strip`, the product label at its right.
void draw_main_toolbar(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Rect strip);
// The status line (or the cook indicator) at the left of `strip`, the
// engine statistics at its right.
void draw_status_bar(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Rect strip);

}  // namespace olv::gui
