#pragma once
// The scene of the toolkit frame benchmarks: 1000 framed buttons with
// labels, in rows that wrap at the screen edge, each with a response and an
// accessibility description, recorded by the background layer's painter.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::bench {

// The buttons' labels and ids, built once outside the timed loop.
struct ToolkitLabels {
  std::vector<std::string> text;
  std::vector<vrell::tk::Id> ids;
  ToolkitLabels() {
    for (int i = 0; i < 1000; ++i) {
      text.push_back("Parameter " + std::to_string(i));
      ids.push_back(vrell::tk::Id::of("row").with(static_cast<std::uint64_t>(i)));
    }
  }
};

inline void toolkit_buttons(vrell::tk::Context& ctx, const ToolkitLabels& labels) {
  using namespace vrell::tk;
  const Style& style = ctx.style();
  const FontId font = style.font(TextStyle::button());
  const Vec2 pad = style.spacing.button_padding;
  const Vec2 gap = style.spacing.item_spacing;
  const float row_h = std::max(style.spacing.interact_size.y, ctx.fonts().row_height(font) + 2.f * pad.y);
  const Rect screen = ctx.screen_rect();
  Painter painter = ctx.layer_painter(LayerId::background());
  Vec2 cursor = screen.min + Vec2{8.f, 8.f};
  for (std::size_t i = 0; i < labels.text.size(); ++i) {
    const float w = ctx.fonts().text_width(labels.text[i], font) + 2.f * pad.x;
    if (cursor.x + w > screen.max.x - 8.f) cursor = {screen.min.x + 8.f, cursor.y + row_h + gap.y};
    const Rect r = Rect::from_min_size(cursor, {w, row_h});
    cursor.x += w + gap.x;
    const Response resp = ctx.interact(r, labels.ids[i], Sense::clicks(), LayerId::background());
    ctx.describe_widget(resp, AccessRole::Button, labels.text[i]);
    const WidgetVisuals& v = style.visuals.widget(resp.enabled, resp.hovered, resp.is_pointer_button_down_on, false);
    painter.rect(r, v.corner_radius, v.weak_bg_fill, v.bg_stroke);
    painter.text(r.center(), Align2::center_center(), labels.text[i], font, v.fg_stroke.color);
  }
}

}  // namespace olv::bench
