#include "gui/property/property_section.hpp"

#include <cmath>
#include <limits>

#include <string>
#include <vector>

#include "gui/i18n/i18n.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace property_section_detail {
constexpr std::string_view kCaretOpen = "\xEE\x84\xB6";    // U+E136
constexpr std::string_view kCaretClosed = "\xEE\x84\xBA";  // U+E13A
constexpr float kCaretX = 6.f, kCaretSize = 10.f, kTitleX = 20.f, kTitleSize = 10.5f;
constexpr float kFocusRingWidth = 1.5f;

// The open close-request scopes of the frame, innermost last: whether each
// was asked to close. Kept in the context so that its memory is reused.
struct CloseScopes {
  std::vector<bool> asked;
};
CloseScopes& close_scopes(tk::Context& ctx) {
  return ctx.data().get_or_insert_with<CloseScopes>(tk::Id::of("property-close-scopes"), [] { return CloseScopes{}; });
}
tk::Id section_id(const tk::Ui& ui, std::string_view salt) { return ui.make_id(salt).with("section"); }
}  // namespace property_section_detail

void request_close_scope(tk::Context& ctx) {
  auto& asked = property_section_detail::close_scopes(ctx).asked;
  if (!asked.empty()) asked.back() = true;
}

void begin_close_scope(tk::Context& ctx) { property_section_detail::close_scopes(ctx).asked.push_back(false); }

bool end_close_scope(tk::Context& ctx) {
  auto& asked = property_section_detail::close_scopes(ctx).asked;
  if (asked.empty()) return false;
  const bool closed = asked.back();
  asked.pop_back();
  return closed;
}

void close_property_section(tk::Ui& ui, std::string_view salt) {
  tk::Context& ctx = ui.ctx();
  ctx.data().insert<bool>(property_section_detail::section_id(ui, salt), false);
  ctx.request_repaint();
}

tk::Response property_label(tk::Ui& ui, std::string_view text, float size, tk::Color32 color) {
  tk::Context& ctx = ui.ctx();
  // Wrapped at the panel's width: a hint or a description longer than the
  // panel goes on in further rows instead of being cut at its edge.
  const float room = ui.available_width();
  auto galley = ctx.layout(text, tk::FontId{size, tk::FontFamily::Proportional}, color,
                           std::isfinite(room) && room > 1.f ? room : std::numeric_limits<float>::infinity());
  const tk::Response r = ui.allocate_response(galley->size, tk::Sense::hover());
  ui.painter().galley(r.rect.min, galley, color);
  ctx.describe_widget(r, tk::AccessRole::Label, text);
  return r;
}

bool property_section_header(tk::Ui& ui, std::string_view title, std::string_view salt) {
  using namespace property_section_detail;
  tk::Context& ctx = ui.ctx();
  const tk::Id id = section_id(ui, salt);
  bool& open = ctx.data().get_or_insert_with<bool>(id, [] { return true; });
  const tk::Response row = ui.allocate_response_with_id({ui.available_width(), kSectionTitleHeight}, id,
                                                        tk::Sense::clicks());
  const std::string_view shown = tr(title);
  if (row.primary_clicked()) {
    open = !open;
    ctx.request_repaint();
  }
  const ThemeColors theme = theme_colors(ctx);
  const tk::Painter painter = ui.painter();
  painter.rect_filled(row.rect, tk::CornerRadius::same(3.f), theme.colors[slot::widget_fill]);
  const float mid = row.rect.center().y;
  painter.text({row.rect.min.x + kCaretX, mid}, tk::Align2::left_center(), open ? kCaretOpen : kCaretClosed,
               tk::FontId{kCaretSize, tk::FontFamily::Proportional}, theme.colors[slot::text_muted]);
  painter.text({row.rect.min.x + kTitleX, mid}, tk::Align2::left_center(), shown,
               tk::FontId{kTitleSize, tk::FontFamily::Proportional}, theme.colors[slot::text_strong]);
  // Tab reaches the title row and Space opens or closes it: the keyboard
  // focus shows as a ring inside its edge in the title's colour.
  if (row.has_focus)
    painter.rect_stroke(row.rect.shrink(1.5f), tk::CornerRadius::same(3.f),
                        tk::Stroke{kFocusRingWidth, theme.colors[slot::text_strong]});
  set_accessible_label(ctx, row, AccessRole::Button, shown);
  return open;
}

}  // namespace olv::gui
