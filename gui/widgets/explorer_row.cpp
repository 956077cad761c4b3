#include "gui/widgets/explorer_row.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace explorer_row_detail {
constexpr float kRowTextSize = 12.f;
constexpr float kBadgeSize = 20.f;
constexpr float kBadgeGlyphSize = 14.f;
}  // namespace explorer_row_detail
using namespace explorer_row_detail;

tk::Id explorer_row_badge_id(tk::Id row) { return row.with("warnings"); }

std::string_view shown_name(std::string_view name, std::string& scratch) {
  if (name.size() <= kMaxShownNameBytes) return name;
  std::size_t cut = kMaxShownNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  scratch.assign(name.substr(0, cut)).append("\u2026");
  return scratch;
}

tk::Response explorer_row(tk::Ui& ui, std::string_view full_name, std::string_view icon, bool selected,
                          std::optional<std::string_view> warnings) {
  // A name far wider than the panel is cut before anything measures,
  // hashes or copies it.
  std::string cut;
  const std::string_view name = shown_name(full_name, cut);
  const tk::Vec2 size{ui.available_width(), kExplorerRowHeight};
  const tk::Rect place = tk::Rect::from_min_size(ui.available_rect().min, size);
  if (!place.intersects(ui.clip_rect())) {
    tk::Response hidden;
    hidden.rect = ui.allocate_space(size);
    hidden.enabled = ui.is_enabled();
    return hidden;
  }
  const tk::Id id = ui.auto_id("explorer-row", name);
  // Enter is the row's to act on (its caller opens what the row shows); Space clicks.
  tk::Response r = ui.allocate_response_with_id(size, id, tk::Sense::click_and_drag().without_enter());
  tk::Context& ctx = ui.ctx();
  const ThemeColors theme = theme_colors(ctx);
  const tk::Painter p = ui.painter().with_clip_rect(r.rect);
  if (selected) {
    p.rect(r.rect, tk::CornerRadius::same(4.f), theme.colors[slot::selection_fill], tk::Stroke{1.f, theme.colors[slot::accent]});
  } else if (r.hovered) {
    p.rect_filled(r.rect, tk::CornerRadius::same(4.f), theme.colors[slot::hover_fill]);
  }

  float text_right = r.rect.max.x;
  bool over_badge = false;
  if (warnings) {
    const tk::Vec2 c{r.rect.max.x - 12.f, r.rect.center().y};
    const tk::Rect badge = tk::Rect::from_center_size(c, {kBadgeSize, kBadgeSize});
    const tk::Response b = ui.interact(badge, explorer_row_badge_id(r.id), tk::Sense::clicks());
    ctx.describe_widget(b, tk::AccessRole::Label, "Warnings for " + std::string(name));
    p.text(c, tk::Align2::center_center(), kWarningGlyph, tk::FontId{kBadgeGlyphSize},
           theme.colors[slot::warning]);
    tk::on_hover_text(ui, b, *warnings);
    over_badge = b.hovered;
    text_right -= 24.f;
  }
  // A label wider than the row ends in "…" 4 points before the row's end
  // (or the badge), and the row's hover text gives the whole name.
  // Joined on the stack: a row drawn again copies nothing.
  const tk::JoinedText shown{icon, "  ", name};
  const auto galley = ctx.layout(shown, tk::FontId{kRowTextSize},
                                 theme.colors[selected ? slot::text_strong : slot::text],
                                 std::max(0.f, text_right - r.rect.min.x - 8.f), true);
  const tk::Rect text_clip{r.rect.min, {text_right, r.rect.max.y}};
  p.with_clip_rect(text_clip).galley({r.rect.min.x + 4.f, r.rect.center().y - galley->size.y * 0.5f}, galley);
  if (galley->elided && r.hovered && !over_badge && ctx.tooltip_due(r)) tk::on_hover_text(ui, r, name);
  tk::paint_focus_ring(ui, r, tk::CornerRadius::same(4.f), theme.colors[slot::text_strong]);
  ctx.describe_widget(r, tk::AccessRole::TreeItem, name);
  ctx.access_node(r.id).selected = selected;
  return r;
}

}  // namespace olv::gui
