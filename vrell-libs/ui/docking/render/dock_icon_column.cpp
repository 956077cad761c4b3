// The icon strip of a column collapsed to icons, its open flyout and its
// drop zones.
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"
#include "vrell-libs/ui/docking/render/dock_iconic.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

namespace dock_iconic {

constexpr float kGroupGap = 7.0f;

tk::Rect clipped(const ScreenRect& r, const tk::Rect& clip) { return to_tk(r).intersect(clip); }

// An empty `panel` is in no group, so with no flyout open this is false for every group.
bool holds(const Group& g, std::optional<Panel> panel) {
  return panel && std::find(g.panels.begin(), g.panels.end(), *panel) != g.panels.end();
}

}  // namespace dock_iconic

// ---------------------------------------------------------------------------
// The open flyout

tk::Id iconic_flyout_id(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("open-iconic-flyout"); }

// ---------------------------------------------------------------------------
// Geometry

float icon_row_height(const DockStyle& style) { return style.icon_size + 10.0f; }

// Stacks the groups downwards, one row per panel. With icon_size 16 a row is 26 high, so from top
// 0 a group of two panels takes 0 to 52. A following group of one has its grip from 52, its
// separator at 55.5 and its row from 59 to 85.
std::vector<IconGroupPlace> icon_group_places(const Column& column, float top, const DockStyle& style) {
  std::vector<IconGroupPlace> out;
  const float row = icon_row_height(style);
  float y = top;
  for (std::size_t i = 0; i < column.groups.size(); ++i) {
    const Group& g = column.groups[i];
    // Skipped before `y` moves, so an empty group takes no height. The gap test below uses the
    // index in the list, so a group after an empty first one still gets its gap and separator.
    if (g.panels.empty()) continue;
    IconGroupPlace place;
    // An index into `column.groups`, not into the result; the two differ once an empty group was
    // skipped.
    place.group = i;
    // Taken before the gap is added, so the grip includes the gap above the rows.
    place.grip_top = y;
    place.separator = std::numeric_limits<float>::quiet_NaN();
    if (i != 0) {
      place.separator = y + dock_iconic::kGroupGap / 2.0f;
      y += dock_iconic::kGroupGap;
    }
    place.top = y;
    place.bottom = y + static_cast<float>(g.panels.size()) * row;
    y = place.bottom;
    out.push_back(place);
  }
  return out;
}

// Case mapping works on UTF-16, so a character outside ASCII goes from UTF-8 to UTF-16, is mapped
// there and comes back. "ß" is read as two bytes, becomes one UTF-16 unit and returns as the two
// units "SS".
std::string icon_fallback_glyph(std::string_view title) {
  if (title.empty()) return {};
  // The first code point, upper-cased with the full (one-to-many) mapping.
  UChar32 c = 0;
  std::int32_t i = 0;
  // Moves `i` past the character, so `i` is its length in bytes, which the fallbacks below use to
  // cut it from the title. Ill-formed UTF-8 gives a negative `c` and so no glyph.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(title.data()), i, static_cast<std::int32_t>(title.size()), c);
  if (c < 0) return {};
  if (c < 0x80) return std::string(1, static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
  // Two units hold any code point, the larger ones as a surrogate pair.
  UChar in[2];
  std::int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, c);
  UChar up[8];
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t len = u_strToUpper(up, 8, in, n, "", &err);
  // If the mapping fails, the character is shown as it stands in the title rather than not at all.
  if (U_FAILURE(err)) return std::string(title.substr(0, static_cast<std::size_t>(i)));
  // Eight UTF-16 units need at most 24 bytes of UTF-8, so a full `up` fits.
  char buf[32];
  std::int32_t out_len = 0;
  err = U_ZERO_ERROR;
  u_strToUTF8(buf, sizeof buf, &out_len, up, len, &err);
  if (U_FAILURE(err)) return std::string(title.substr(0, static_cast<std::size_t>(i)));
  return std::string(buf, static_cast<std::size_t>(out_len));
}

// ---------------------------------------------------------------------------
// Drop zones

std::vector<ColumnDropZone> iconic_drop_zones(std::span<const IconStripRecord> strips, const ScreenRect& v,
                                              float marker_width) {
  std::vector<ColumnDropZone> out;
  // Without strips there is no group to name as a target. The width and height tests below are
  // written so that NaN fails them too.
  if (strips.empty() || !std::isfinite(v.min_x) || !std::isfinite(v.max_x)) return out;
  if (!(v.width() > 0) || v.width() > kMaxExtent) return out;
  // A rectangle lower than a marker has no room for one.
  if (!(v.height() >= marker_width)) return out;
  // The height test above keeps `lo` from passing `hi`, which `std::clamp` requires. With a
  // visible range of 0 to 200 and markers 8 high, marker centres stay within 4 to 196.
  const float h = marker_width / 2.0f;
  const float lo = v.min_y + h, hi = v.max_y - h;
  // Adds one zone, or none when its range is empty. `hit` and `marker` differ: the pointer counts
  // anywhere from `top` to `bottom`, while the marker sits at the group's `edge`, moved inwards
  // where it would stick out of the visible rectangle.
  auto add = [&](const IconStripRecord& s, float top, float bottom, float edge, std::uint8_t after) {
    if (!std::isfinite(top) || !std::isfinite(bottom)) return;
    const float height = bottom - top;
    // A group scrolled out of view ends here. With 0 to 200 visible, rows from 300 to 352 give an
    // upper zone from 296.5 to 200, which has a negative height.
    if (!(height > 0) || height > kMaxExtent) return;
    const float line = std::clamp(edge, lo, hi);
    ColumnDropZone z;
    z.hit = {v.min_x, top, v.max_x, bottom};
    z.marker = {v.min_x, line - h, v.max_x, line + h};
    z.target = {2, static_cast<std::uint8_t>(s.first), after};
    out.push_back(z);
  };
  for (std::size_t i = 0; i < strips.size(); ++i) {
    const IconStripRecord& s = strips[i];
    if (!std::isfinite(s.top) || !std::isfinite(s.bottom)) continue;
    // Each group is split at its middle, and neighbours meet 3.5 into the 7-point gap. Rows at 0
    // to 52 and 59 to 85 in a range of 0 to 200 give zones 0 to 26, 26 to 55.5, 55.5 to 72 and 72
    // to 200. The 3.5 is half of `kGroupGap`, so the two must change together, or the zones
    // overlap or leave a hole.
    const float mid = (s.top + s.bottom) / 2.0f;
    const float above_top = i == 0 ? v.min_y : std::fmax(s.top - 3.5f, v.min_y);
    add(s, above_top, std::fmin(mid, v.max_y), s.top, 0);
    // The last group's lower zone takes all the room left below it, so a drop in the empty part of
    // the strip lands after that group.
    const float below_bottom = i + 1 == strips.size() ? v.max_y : std::fmin(s.bottom + 3.5f, v.max_y);
    add(s, std::fmax(mid, v.min_y), below_bottom, s.bottom, 1);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Drawing

namespace dock_iconic {

// One icon row; `selected` is whether the panel's flyout was open when the
// frame began, `group_selected` whether any panel of the group's was.
void draw_icon_row(DockRenderCtx& ctx, tk::Ui& ui, Panel p, const ScreenRect& row, const ScreenRect& content,
                   const ScreenRect& visible, bool selected, bool group_selected) {
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  const bool movable = ctx.panel_rules(p).movable;
  const std::string_view title = ctx.viewer->tab_title(p);
  const tk::Id id = dock_widget_id(ctx, "icon", p);
  tk::Sense sense = tk::Sense::clicks();
  // Without drag sensing a fixed panel's row still takes clicks, so its flyout can be opened.
  if (movable) sense = sense | tk::Sense::drags();
  // Only the part inside the clip rectangle reacts and is painted; the positions below still come
  // from the whole `row`, so a half-scrolled icon is cut off and not squeezed.
  const tk::Rect area = clipped(row, ui.clip_rect());
  tk::Response resp = ui.interact(area, id, sense);
  resp.id = id;
  remember_dock_widget_id(ctx, tkc, id.value());
  tkc.describe_widget(resp, tk::AccessRole::ListItem, title);
  tkc.access_node(id).selected = selected;

  const tk::Painter painter = ui.painter().with_clip_rect(area);
  if (selected || resp.hovered) painter.rect_filled(to_tk(row).shrink(2.0f), tk::CornerRadius::same(3.0f), st.active_fill);
  if (resp.has_focus) painter.rect_stroke(to_tk(row).shrink(1.0f), tk::CornerRadius::same(3.0f), Stroke{1.0f, st.accent_color});
  // Centres the icon in the narrowest strip, not in the actual row, so icons keep their place when
  // the column gets wider. A minimum width of 32 and an icon of 16 give 8; the inset is never
  // below 2.
  const float inset = std::fmax((st.iconic_width_min - st.icon_size) / 2.0f, 2.0f);
  const float cy = (row.min_y + row.max_y) / 2.0f;
  const ScreenRect icon{row.min_x + inset, cy - st.icon_size / 2.0f, row.min_x + inset + st.icon_size,
                        cy + st.icon_size / 2.0f};
  const Color32 tint = selected ? st.text_color : st.weak_text_color;
  // Three sources in turn: the viewer paints the icon itself, or names an image whose texture is
  // found, or the row shows an outlined box with the title's first character.
  if (!ctx.viewer->paint_tab_icon(ui, icon, p, tint)) {
    const std::optional<TabIcon> image = ctx.viewer->tab_icon(p);
    const std::optional<tk::TextureId> tex = image ? tkc.textures().find(image->image) : std::nullopt;
    if (tex) {
      painter.image(*tex, to_tk(icon), tk::Rect{{0, 0}, {1, 1}}, tint);
    } else {
      painter.rect_stroke(to_tk(icon), tk::CornerRadius::same(3.0f), Stroke{1.0f, tint});
      const std::string glyph = icon_fallback_glyph(title);
      if (!glyph.empty()) painter.text(to_tk(icon).center(), tk::Align2::center_center(), glyph, st.font, tint);
    }
  }
  if (visible.width() >= st.iconic_label_width) {
    const WidgetText& label = tab_label(ctx, ui, p, title, tint);
    // The 12 points are the 6 between icon and label plus 6 kept free at the right edge. A column
    // too narrow for them gives width 0 instead of a negative one.
    const auto galley = elided_tab_title(ui, label, st.font, std::fmax(0.0f, content.max_x - icon.max_x - 12.0f));
    painter.galley({icon.max_x + 6.0f, cy - galley->size.y / 2.0f}, galley, label.color.value_or(tint));
  } else if (resp.hovered && !resp.dragged) {
    tk::on_hover_text(ui, resp, title);
  }

  // A click on the open panel's icon closes the flyout; on another icon it opens or switches the
  // flyout and activates that panel.
  if (resp.primary_clicked()) {
    if (selected) {
      close_iconic_flyout(tkc, ctx.id);
    } else {
      // Raised only when the flyout was not already showing this group; switching between panels
      // of one group leaves the layer order alone.
      if (!group_selected) tkc.move_to_top(tk::LayerId{tk::Order::Middle, iconic_flyout_id(ctx.id)});
      set_iconic_flyout(tkc, ctx.id, p);
      ctx.ops.push_back(DockOp::simple(DockOpKind::ActivatePanel, p));
      ctx.acted_panel = p;
    }
  }
  // The flyout closes only if the drag really began, since `begin_panel_drag` is the last test in
  // the chain.
  if (movable && resp.drag_started && begin_panel_drag(tkc, ctx.id, p, row)) close_iconic_flyout(tkc, ctx.id);
}

// The grip above a group: a drag of it moves the whole group.
void draw_group_grip(DockRenderCtx& ctx, tk::Ui& ui, const Group& g, const IconGroupPlace& place,
                     const ScreenRect& content, std::array<float, 2> drag_size) {
  tk::Context& tkc = ui.ctx();
  // Needs a group with panels; `icon_group_places` lists no others.
  const Panel first = g.panels.front();
  bool movable = false;
  if (ctx.locked) {
    (void)ctx.viewer->tab_rules(first);
  } else {
    // One fixed panel is enough to hold the whole group in place.
    movable = std::all_of(g.panels.begin(), g.panels.end(), [&](Panel p) { return ctx.viewer->tab_rules(p).movable; });
  }
  const tk::Id id = dock_widget_id(ctx, "icon-grip", first);
  // Reaches 4 points into the first row, because the first group in the list has no gap above it
  // and would otherwise have a grip without height. A group with grip top 52 and rows from 59 gets
  // 52 to 63.
  const ScreenRect grip{content.min_x, place.grip_top, content.max_x, std::fmin(place.top + 4.0f, place.bottom)};
  tk::Response resp = ui.interact(clipped(grip, ui.clip_rect()), id, tk::Sense::drags());
  resp.id = id;
  if (movable && resp.hovered) tkc.set_cursor(tk::CursorIcon::Grab);
  remember_dock_widget_id(ctx, tkc, id.value());
  const Panel active = g.active < g.panels.size() ? g.panels[g.active] : first;
  tkc.describe_widget(resp, tk::AccessRole::Group, drag_bar_label(ctx.style.move_tab_group_label, *ctx.viewer, active));
  if (!movable || !resp.drag_started) return;
  DockDrag d;
  d.panels = g.panels;
  d.origin = {content.min_x, place.top};
  d.size = drag_size;
  // The press position comes first because the pointer has already moved when the drag is
  // recognised. The current position and then the grip's centre stand in when it is not known.
  const auto& pointer = tkc.input().pointer();
  if (const auto press = pointer.press_origin()) {
    d.grab = {press->x, press->y};
  } else if (const auto at = pointer.hover_pos()) {
    d.grab = {at->x, at->y};
  } else {
    d.grab = {(grip.min_x + grip.max_x) / 2.0f, (grip.min_y + grip.max_y) / 2.0f};
  }
  d.source = {d.origin.x, d.origin.y, d.origin.x + drag_size[0], d.origin.y + drag_size[1]};
  d.kind = 1;
  d.first = first;
  d.dock = ctx.id;
  // `d` is moved from here on; it stays in the toolkit's memory under this dock's key.
  tkc.data().insert(dock_drag_key(ctx.id), std::move(d));
  close_iconic_flyout(tkc, ctx.id);
}

}  // namespace dock_iconic

void draw_icon_column(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, const ScreenRect& content,
                      const ScreenRect& visible, Side side) {
  using namespace dock_iconic;
  // The row and grip helpers use `ctx.viewer` without a test of their own.
  if (ctx.viewer == nullptr) return;
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  const float row = icon_row_height(st);
  // Read once before any row is drawn, so a click in one row does not change how the rows after it
  // look in the same frame.
  const std::optional<Panel> open = open_iconic_flyout(tkc, ctx.id);
  std::vector<IconStripRecord> strips;
  for (const IconGroupPlace& place : icon_group_places(column, content.min_y, st)) {
    const Group& g = column.groups[place.group];
    if (std::isfinite(place.separator))
      ui.painter().line_segment({content.min_x + 4.0f, place.separator}, {content.max_x - 4.0f, place.separator},
                                st.separator_stroke);
    const bool group_selected = holds(g, open);
    for (std::size_t i = 0; i < g.panels.size(); ++i) {
      const float top = place.top + static_cast<float>(i) * row;
      const ScreenRect r{content.min_x, top, content.max_x, top + row};
      draw_icon_row(ctx, ui, g.panels[i], r, content, visible,
                    group_selected && g.panels[i] == open, group_selected);
    }
    // The size a group dragged out takes.
    const float drag_w = std::fmax(column.width, st.min_panel_size);
    // A missing, infinite or NaN height becomes 320, so the drag size stays finite; the next line
    // keeps it at least as high as a tab bar.
    const float stored_h = g.height && std::isfinite(*g.height) ? *g.height : 320.0f;
    const float drag_h = std::fmax(stored_h, st.tab_bar_height);
    draw_group_grip(ctx, ui, g, place, content, {drag_w, drag_h});
    const std::array<float, 2> group_size = group_floating_size(ctx, g.panels, drag_w, drag_h);
    for (Panel p : g.panels) {
      const std::array<float, 2> own = floating_panel_size(ctx, p, content.width(), row);
      ctx.floating_sizes.push_back({p, own[0], own[1]});
      ctx.group_sizes.push_back({p, group_size[0], group_size[1]});
    }
    // A click or drag above may have opened or closed the flyout.
    if (holds(g, open_iconic_flyout(tkc, ctx.id))) {
      IconicFlyoutRequest req;
      req.panels = g.panels;
      req.height = g.height;
      req.flyout_width = g.flyout_width;
      req.active = g.active;
      req.minimized = g.minimized;
      // The group's rows cut to the visible part, so the flyout is not anchored to a place
      // scrolled out of view.
      req.anchor = {std::fmax(content.min_x, visible.min_x), std::fmax(place.top, visible.min_y),
                    std::fmin(content.max_x, visible.max_x), std::fmin(place.bottom, visible.max_y)};
      req.column = visible;
      req.column_width = column.width;
      req.side = side;
      ctx.flyout_request = std::move(req);
    }
    strips.push_back({g.panels.front(), content.min_x, place.top, content.max_x, place.bottom});
  }
  // Built after the loop, since each zone's limits depend on whether its group is the first or
  // last one drawn.
  const std::vector<ColumnDropZone> zones = iconic_drop_zones(strips, visible, st.marker_width());
  ctx.drop_zones.insert(ctx.drop_zones.end(), zones.begin(), zones.end());
}

}  // namespace vrell
