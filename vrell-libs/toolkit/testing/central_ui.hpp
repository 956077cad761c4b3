#pragma once
// The root region of a test's frame: the whole screen of the current
// viewport less the style's window margin, top-down on the background
// layer.
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace vrell::tk {

inline Ui central_ui(Context& ctx, Id id = Id::of("central")) {
  const Margin m = ctx.style().spacing.window_margin;
  Rect r = ctx.screen_rect();
  r.min += Vec2{m.left, m.top};
  r.max -= Vec2{m.right, m.bottom};
  return Ui(ctx, LayerId::background(), id, r, Layout::top_down(), ctx.screen_rect());
}

}  // namespace vrell::tk
