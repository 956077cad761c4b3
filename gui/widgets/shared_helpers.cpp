/*
 * Formats filter labels, draws checkable menu rows, ranks search names and sorts output images
 * into preview slots. The menu row measures its text first, allocates one clickable area, then
 * paints and fills the accessibility node from the response it got. The search test folds each
 * name by the chosen case rule and looks for the query as its prefix. Only the empty pattern graph
 * lives on between calls.
 */
#include "gui/widgets/shared_helpers.hpp"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/usage.hpp"
#include "vrell-libs/toolkit/a11y/access.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::string file_filter_label(std::string_view name, const std::vector<std::string>& extensions) {
  std::string out(name);
  out += " (";
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i) out += ' ';
    out += "*.";
    out += extensions[i];
  }
  out += ')';
  return out;
}

tk::Id check_slot_id(tk::Id entry) { return entry.with("check-slot"); }

tk::Response checkable_menu_entry(tk::Ui& menu, const CheckableMenuEntry& entry) {
  tk::Context& ctx = menu.ctx();
  const tk::Style& st = menu.style();
  const tk::FontId font = st.font(tk::TextStyle::button());
  auto galley = ctx.layout(entry.text, font, tk::Color32::white());
  const tk::Vec2 pad = st.spacing.button_padding;
  const float gap = st.spacing.icon_spacing;
  // The tallest of the three wins, so a large font grows the row and a small one never squeezes
  // the check slot.
  const float height = std::max({st.spacing.interact_size.y, galley->size.y + 2.f * pad.y, kCheckSlotSize});
  const float width = std::max(menu.available_width(), pad.x * 2.f + kCheckSlotSize + gap + galley->size.x);
  tk::Response r = menu.add_enabled(entry.enabled, [&](tk::Ui& ui) {
    return ui.allocate_response_with_id({width, height}, ui.auto_id("checkable-entry", entry.text), tk::Sense::clicks());
  });
  const tk::Rect slot = tk::Rect::from_min_size({r.rect.min.x + pad.x, r.rect.center().y - kCheckSlotSize * 0.5f},
                                                {kCheckSlotSize, kCheckSlotSize});
  // Paints nothing and senses only hover: the call records the slot's rectangle under its own id,
  // while clicks stay with the row.
  ctx.interact(slot, check_slot_id(r.id), tk::Sense::hover(), menu.layer_id(), true, menu.clip_rect());
  const tk::WidgetVisuals& v = tk::widget_visuals(menu, r);
  tk::Painter p = menu.painter();
  if (r.hovered || r.is_pointer_button_down_on) p.rect_filled(r.rect, v.corner_radius, v.weak_bg_fill);
  p.galley({slot.max.x + gap, r.rect.center().y - galley->size.y * 0.5f}, galley, v.fg_stroke.color);
  if (entry.checked) {
    const tk::Vec2 c = slot.center();
    p.line({{c.x - 4.f, c.y}, {c.x - 1.f, c.y + 3.f}, {c.x + 4.f, c.y - 3.f}}, tk::Stroke{1.5f, v.fg_stroke.color});
  }
  ctx.describe_widget(r, tk::AccessRole::MenuItem, entry.text);
  tk::AccessNode& n = ctx.access_node(r.id);
  n.enabled = r.enabled;
  n.toggled = entry.checked ? tk::Toggled::True : tk::Toggled::False;
  if (r.primary_clicked()) tk::close_menus(ctx);
  return r;
}

namespace search_order_detail {

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::string lower_unicode(std::string_view s) {
  std::string out;
  // The root locale keeps the result independent of the user's language; Turkish rules would turn
  // "I" into a dotless i.
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool matches(std::string_view query, std::string_view name, SearchCase fold) {
  const std::string lower = fold == SearchCase::Ascii ? lower_ascii(name) : lower_unicode(name);
  // Only the name is folded, so the query must arrive in lower case: "bl" finds "Blur", "Bl" does
  // not. An empty query matches every name.
  return std::string_view(lower).starts_with(query);
}

}  // namespace search_order_detail

bool search_order(std::string_view query, std::string_view a, std::string_view b, SearchCase fold) {
  using search_order_detail::matches;
  // Two names that both match, or both fail, are equivalent in either direction. That makes this a
  // valid sort predicate, and a stable sort keeps their previous order.
  return matches(query, a, fold) && !matches(query, b, fold);
}

PreviewMaterialSlots preview_material_slots(const std::vector<std::pair<std::string, Image>>& outputs) {
  PreviewMaterialSlots slots;
  for (const auto& [usage, image] : outputs) {
    const std::optional<PreviewSlot> s = preview_slot_from_usage(usage);
    if (!s) continue;
    // The enumerator's value is the array index, so each PreviewSlot value has to stay below
    // kPreviewMaterialSlots.
    std::optional<Image>& target = slots[static_cast<std::size_t>(*s)];
    if (!target) target = image;
  }
  return slots;
}

const PatternGraph& empty_pattern_graph() {
  static const PatternGraph graph{};
  return graph;
}

}  // namespace olv::gui
