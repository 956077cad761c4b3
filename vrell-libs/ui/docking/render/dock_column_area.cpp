// The groups of a dock column and the column area: drawing, drop zones,
// height and width handles.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/render/dock_columns.hpp"

namespace vrell {

namespace dock_column_area_impl {

constexpr float kInf = std::numeric_limits<float>::infinity();

bool finite4(const ScreenRect& r) {
  return std::isfinite(r.min_x) && std::isfinite(r.min_y) && std::isfinite(r.max_x) && std::isfinite(r.max_y);
}
ScreenRect clipped(const ScreenRect& r, const ScreenRect& clip) {
  return {std::fmax(r.min_x, clip.min_x), std::fmax(r.min_y, clip.min_y), std::fmin(r.max_x, clip.max_x),
          std::fmin(r.max_y, clip.max_y)};
}
std::uint8_t byte_of(Panel p) { return static_cast<std::uint8_t>(p); }
ColumnDropTarget target(std::uint8_t kind, Panel p, bool after) { return {kind, byte_of(p), after ? std::uint8_t{1} : std::uint8_t{0}}; }
// A lone panel that can neither move, close nor take tabs is drawn without
// a tab bar.
bool bare_group(const DockRenderCtx& ctx, const Group& g) {
  if (g.panels.size() != 1) return false;
  const PanelRules r = ctx.viewer->tab_rules(g.panels.front());
  return !r.movable && !r.closable && !r.accepts_tabs;
}
float group_min_height(const DockRenderCtx& ctx, const Group& g) {
  float m = ctx.style.min_panel_size;
  for (Panel p : g.panels) {
    const float h = ctx.viewer->tab_size_limits(p).min_h;
    if (!std::isnan(h)) m = std::fmax(m, h);
  }
  return m + ctx.style.tab_bar_height;
}
bool valid_hint(const std::array<float, 3>& h) {
  for (float v : h)
    if (!std::isfinite(v) || v < 0 || v > kMaxExtent) return false;
  return true;
}

}  // namespace dock_column_area_impl

GroupSizing group_sizing(const DockRenderCtx& ctx, const Group& group) {
  using namespace dock_column_area_impl;
  GroupSizing g;
  g.min_height = group_min_height(ctx, group);
  std::optional<std::array<float, 3>> folded;
  for (Panel p : group.panels) {
    const auto h = ctx.viewer->tab_size_hint(p);
    if (!h || !valid_hint(*h)) continue;
    if (!folded) {
      folded = *h;
    } else {
      for (int k = 0; k < 3; ++k) (*folded)[k] = std::fmax((*folded)[k], (*h)[k]);
    }
  }
  if (folded) {
    const float tb = ctx.style.tab_bar_height;
    const auto [a, b, c] = *folded;
    g.hinted = true;
    g.hint_full = tb + a;
    g.hint_low = tb + std::fmin(a, b);
    g.hint_cap = c > 0 ? tb + c : 0.0f;
  }
  g.height = group.height;
  g.minimized = group.minimized;
  return g;
}

ColumnGroupLayout column_group_layout(const DockRenderCtx& ctx, const Column& column, const ScreenRect& rect) {
  ColumnGroupLayout out;
  const float bar_bottom = std::fmin(rect.min_y + ctx.style.column_bar_height, rect.max_y);
  out.bar = {rect.min_x, rect.min_y, rect.max_x, bar_bottom};
  out.groups = {rect.min_x, bar_bottom, rect.max_x, rect.max_y};
  if (column.iconic || !dock_column_area_impl::finite4(rect) || !usable(out.groups)) return out;
  std::vector<GroupSizing> sizing;
  sizing.reserve(column.groups.size());
  for (const Group& g : column.groups) sizing.push_back(group_sizing(ctx, g));
  out.heights = column_group_heights(sizing, ctx.style.tab_bar_height, out.groups.height());
  return out;
}

void draw_column_groups(DockRenderCtx& ctx, tk::Ui& ui, const std::vector<Group>& groups,
                        std::span<const float> heights, const ScreenRect& content, const ScreenRect& visible) {
  using namespace dock_column_area_impl;
  const DockStyle& st = ctx.style;
  tk::Context& tkc = ui.ctx();
  const std::size_t count = std::min(groups.size(), heights.size());
  // 1-2. Lay out and draw.
  std::vector<ScreenRect> rects(count);
  std::vector<bool> own(count, false);
  float y = content.min_y;
  for (std::size_t i = 0; i < count; ++i) {
    rects[i] = {content.min_x, y, content.max_x, y + heights[i]};
    y += heights[i];
  }
  for (std::size_t i = 0; i < count; ++i) {
    const Group& g = groups[i];
    own[i] = draw_tab_bar(ctx, ui, g.panels, g.active, g.minimized, rects[i], TabGroupHost{1, {}});
  }
  // 3. Drop zones, inside the visible part of the column. A visible part
  // lower than a marker leaves no room for one: no zones.
  const float top = visible.min_y, bottom = visible.max_y;
  const float m = st.edge_strip_width * 0.5f;
  const bool room = finite4(visible) && visible.width() <= kMaxExtent && bottom - top >= st.edge_strip_width;
  auto clamp_y = [&](float v) { return std::clamp(v, top + m, bottom - m); };
  auto marker_at = [&](float v) {
    const float c = clamp_y(v);
    return ScreenRect{visible.min_x, c - m, visible.max_x, c + m};
  };
  std::optional<std::size_t> prev;
  for (std::size_t i = 0; i < count && room; ++i) {
    const Group& g = groups[i];
    if (g.panels.empty()) continue;
    if (prev) {
      const float gy = rects[i].min_y;
      const ScreenRect hit{visible.min_x, std::fmax(gy - st.group_drop_band * 0.5f, top), visible.max_x,
                           std::fmin(gy + st.group_drop_band * 0.5f, bottom)};
      if (finite4(hit) && hit.height() > 0 && hit.height() <= kMaxExtent)
        ctx.drop_zones.push_back({hit, marker_at(gy), target(1, groups[*prev].panels.front(), false), false});
    }
    if (!g.minimized) {
      GroupSlotZone z;
      ScreenRect body = rects[i];
      if (!bare_group(ctx, g)) body.min_y = std::fmin(body.min_y + st.tab_bar_height, body.max_y);
      z.body = clipped(body, visible);
      if (!own[i]) {
        z.above = {target(2, g.panels.front(), false), marker_at(rects[i].min_y)};
        z.below = {target(2, g.panels.front(), true), marker_at(rects[i].max_y)};
      }
      z.accepts_tabs = g.active < g.panels.size() && ctx.panel_rules(g.panels[g.active]).accepts_tabs;
      if (usable(z.body)) ctx.group_slot_zones.push_back(z);
    }
    prev = i;
  }
  if (prev && count > 0 && !own[count - 1]) {
    const float end = rects[count - 1].max_y;
    if (end < bottom) {
      const ScreenRect hit{visible.min_x, std::fmax(end, top), visible.max_x, bottom};
      ctx.drop_zones.push_back({hit, marker_at(end), target(2, groups[*prev].panels.front(), true), false});
    }
  }
  // 4. Height handles between open groups.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < count; ++i)
    if (!groups[i].minimized) open.push_back(i);
  if (open.size() < 2) return;
  std::vector<StackRow> rows;
  rows.reserve(open.size());
  for (std::size_t i : open) rows.push_back({heights[i], group_min_height(ctx, groups[i]), kInf});
  const auto colours = ctx.viewer->resize_handle_colors({st.accent_color, st.accent_color, st.accent_color});
  for (std::size_t k = 0; k + 1 < open.size(); ++k) {
    const std::size_t j = open[k];
    if (groups[j].panels.empty()) continue;
    const auto [lo, hi] = stack_drag_limits(rows, k);
    SplitterSpec spec;
    spec.rect = {rects[j].min_x, rects[j].max_y - 1.0f, rects[j].max_x, rects[j].max_y + 1.0f};
    spec.label = st.resize_panels_label;
    spec.value = SplitterValue{heights[j], heights[j] + lo, heights[j] + hi};
    spec.id = dock_widget_id(ctx, "group-resize", groups[j].panels.front());
    spec.hover_color = colours[0];
    spec.drag_color = colours[1];
    spec.focus_color = colours[2];
    spec.margin = 3.0f;
    spec.step = 8.0f;
    spec.axis = SplitAxis::Vertical;
    remember_dock_widget_id(ctx, tkc, spec.id.value());
    const SplitterOutput out = dock_splitter(ui, spec);
    if (out.delta == 0) continue;
    const std::vector<float> next = stack_heights(rows, k, out.delta);
    for (std::size_t r = 0; r < open.size(); ++r) {
      const Group& g = groups[open[r]];
      if (g.panels.empty() || next[r] == rows[r].height) continue;
      DockOp op = DockOp::simple(DockOpKind::SetPanelHeight, g.panels.front());
      op.value = next[r];
      ctx.ops.push_back(op);
    }
  }
}

// ---------------------------------------------------------------------------
// The column area

namespace dock_column_area_impl {

struct DrawnColumn {
  std::size_t index = 0;
  Panel first = Panel::Graph;
  float width = 0;
  float inner = 0;
  float top = 0, bottom = 0;
};

float icon_content_height(const Column& c, const DockStyle& st) {
  float h = 0;
  std::size_t shown = 0;
  for (const Group& g : c.groups) {
    h += static_cast<float>(g.panels.size()) * (st.icon_size + 10.0f);
    ++shown;
  }
  if (shown > 1) h += 7.0f * static_cast<float>(shown - 1);
  return h;
}

void draw_one_column(DockRenderCtx& ctx, tk::Ui& ui, Side side, const Column& column, Panel first,
                     const ScreenRect& rect, bool reversed) {
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  TabViewer& viewer = *ctx.viewer;
  viewer.before_dock_column(ui, column, rect, side);
  std::vector<Panel> panels;
  for (const Group& g : column.groups) panels.insert(panels.end(), g.panels.begin(), g.panels.end());
  const auto size = group_floating_size(ctx, panels, rect.width(), rect.height());
  for (Panel p : panels) ctx.docked_sizes.push_back({p, size[0], size[1]});
  if (column.iconic && viewer.draws_iconic_column(first)) {
    tk::Ui host = ui.child_in(to_tk(rect), tk::Layout::top_down());
    host.push_id("host-iconic");
    host.push_id(static_cast<std::uint64_t>(first) + 1);
    host.set_clip_rect(ui.clip_rect());
    viewer.draw_iconic_column(host, column, rect, side);
    return;
  }
  const ColumnGroupLayout cgl = column_group_layout(ctx, column, rect);
  draw_column_bar(ctx, ui, column, first, cgl.bar, rect, reversed);
  const ScreenRect area = cgl.groups;
  if (usable(area)) {
    auto scrolled = [&](std::string_view child_salt, std::string_view scroll_salt, std::string_view name, float content_h,
                        auto&& draw) {
      tk::Ui child = ui.child_in(to_tk(area), tk::Layout::top_down());
      child.set_clip_rect(ui.clip_rect().intersect(to_tk(area)));
      child.push_id(child_salt);
      child.push_id(static_cast<std::uint64_t>(first) + 1);
      tk::ScrollArea sa;
      sa.id_salt = std::string(scroll_salt);
      sa.name = name;
      sa.auto_height = false;
      sa.max_height = area.height();
      return sa.show(child, [&](tk::Ui& inner) {
        const tk::Rect r = inner.allocate_space({inner.available_width(), content_h});
        draw(inner, to_screen(r));
      });
    };
    if (column.iconic) {
      ctx.iconic_rects.push_back(area);
      for (const Group& g : column.groups)
        for (Panel p : g.panels) ctx.iconic_panels.emplace_back(p, column.width);
      if (ctx.raise_panel)
        for (const Group& g : column.groups)
          if (std::find(g.panels.begin(), g.panels.end(), *ctx.raise_panel) != g.panels.end())
            set_iconic_flyout(tkc, ctx.id, *ctx.raise_panel);
      const float content_h = icon_content_height(column, st);
      if (content_h > area.height() + 0.5f) {
        scrolled("icon-column", "icon-scroll", "Panel icons", content_h, [&](tk::Ui& inner, const ScreenRect& content) {
          draw_icon_column(ctx, inner, column, content, area, side);
        });
      } else {
        draw_icon_column(ctx, ui, column, area, area, side);
      }
    } else {
      const std::size_t first_record = ctx.regions.size();
      float content_h = 0;
      for (float h : cgl.heights) content_h += h;
      if (content_h > area.height() + 0.5f) {
        const tk::ScrollAreaOutput out =
            scrolled("dock-column", "column-scroll", "Panels", content_h, [&](tk::Ui& inner, const ScreenRect& content) {
              draw_column_groups(ctx, inner, column.groups, cgl.heights, content, area);
            });
        ctx.column_scroll.emplace_back(first, out.offset);
      } else {
        draw_column_groups(ctx, ui, column.groups, cgl.heights, area, area);
      }
      for (std::size_t i = first_record; i < ctx.regions.size(); ++i) {
        DropRegion& r = ctx.regions[i];
        r.rect = clipped(r.rect, area);
        if (r.tab_bar) r.tab_bar = clipped(*r.tab_bar, area);
        for (TabSlot& t : r.tabs) t.rect = clipped(t.rect, area);
      }
    }
  }
  if (ctx.style.column_border.width > 0)
    ui.painter().rect_stroke(to_tk(rect), tk::CornerRadius{}, ctx.style.column_border, tk::StrokeKind::Inside);
}

}  // namespace dock_column_area_impl

void dock_column_area(DockRenderCtx& ctx, tk::Ui& ui, Side side, const std::vector<Column>& columns,
                      const ScreenRect& rect, float max_columns_width) {
  using namespace dock_column_area_impl;
  const DockStyle& st = ctx.style;
  tk::Context& tkc = ui.ctx();
  const bool reversed = columns_reversed(side, st);
  const float dir = reversed ? -1.0f : 1.0f;
  const float mw = st.edge_strip_width, ew = st.column_edge_band;
  // 1. An empty area offers one zone on its outer edge.
  if (columns.empty()) {
    const float s = reversed ? rect.max_x : rect.min_x;
    const float a = s - ew * 0.5f, b = s + ew * 0.5f, c = s + dir * st.column_drop_band;
    ColumnDropZone z;
    z.hit = {std::fmin(a, std::fmin(b, c)), rect.min_y, std::fmax(a, std::fmax(b, c)), rect.max_y};
    z.marker = {s - mw * 0.5f, rect.min_y, s + mw * 0.5f, rect.max_y};
    z.target = {3, static_cast<std::uint8_t>(side), 0};
    z.area_edge = true;
    ctx.drop_zones.push_back(z);
    return;
  }
  // 2-3. Fill and lay out.
  if (usable(rect)) ui.painter().rect_filled(to_tk(rect), tk::CornerRadius{}, st.panel_fill);
  const ColumnLayout layout = column_layout(ctx, side, columns, rect);
  bool squeezed = false;
  float total = 0;
  for (std::size_t i = 0; i < layout.widths.size(); ++i) {
    if (layout.widths[i] != layout.fit[i].preferred) squeezed = true;
    total += layout.widths[i];
  }
  // 4. Each placed column: drawing, then its zones.
  std::vector<DrawnColumn> drawn;
  drawn.reserve(layout.placements.size());
  for (const ColumnPlacement& pl : layout.placements) {
    if (pl.index >= columns.size()) continue;
    const Column& column = columns[pl.index];
    if (column.groups.empty() || column.groups.front().panels.empty()) continue;
    const Panel first = column.groups.front().panels.front();
    const ScreenRect& r = pl.rect;
    const float outer = reversed ? r.max_x : r.min_x, inner = reversed ? r.min_x : r.max_x;
    const std::size_t first_slot = ctx.group_slot_zones.size();
    if (usable(r)) draw_one_column(ctx, ui, side, column, first, r, reversed);
    for (std::size_t i = first_slot; i < ctx.group_slot_zones.size(); ++i) {
      GroupSlotZone& z = ctx.group_slot_zones[i];
      z.left = {target(0, first, reversed), {r.min_x - mw * 0.5f, r.min_y, r.min_x + mw * 0.5f, r.max_y}};
      z.right = {target(0, first, !reversed), {r.max_x - mw * 0.5f, r.min_y, r.max_x + mw * 0.5f, r.max_y}};
    }
    if (pl.index == 0) {
      ColumnDropZone z;
      z.hit = {outer - ew * 0.5f, r.min_y, outer + ew * 0.5f, r.max_y};
      z.marker = reversed ? ScreenRect{outer - mw, r.min_y, outer, r.max_y} : ScreenRect{outer, r.min_y, outer + mw, r.max_y};
      z.target = target(0, first, false);
      z.area_edge = true;
      ctx.drop_zones.push_back(z);
    }
    ColumnDropZone in;
    in.hit = {inner - ew * 0.5f, r.min_y, inner + ew * 0.5f, r.max_y};
    in.marker = {inner - mw * 0.5f, r.min_y, inner + mw * 0.5f, r.max_y};
    in.target = target(0, first, true);
    ctx.drop_zones.push_back(in);
    drawn.push_back({pl.index, first, pl.width, inner, r.min_y, r.max_y});
  }
  // 5. Width handles on the inner edges.
  const auto colours = ctx.viewer->resize_handle_colors({st.accent_color, st.accent_color, st.accent_color});
  for (const DrawnColumn& d : drawn) {
    const Column& column = columns[d.index];
    if (d.width < 1.0f || (column.iconic && ctx.viewer->draws_iconic_column(d.first))) continue;
    const float fit = layout.widths[d.index];
    const auto [lo, hi] = layout.limits[d.index];
    const float room = max_columns_width - (total - fit);
    float lower = std::isnan(room) ? lo : std::fmin(lo, room);
    const float upper = std::isnan(room) ? std::fmax(hi, std::fmax(lower, 0.0f))
                                         : std::fmax(std::fmin(hi, room), std::fmax(lower, 0.0f));
    lower = std::fmin(lo, upper);
    SplitterSpec spec;
    spec.rect = {d.inner - 1.0f, d.top, d.inner + 1.0f, d.bottom};
    spec.label = st.resize_panels_label;
    spec.value = SplitterValue{d.width, lower, upper};
    spec.id = dock_widget_id(ctx, "column-resize", d.first);
    spec.hover_color = colours[0];
    spec.drag_color = colours[1];
    spec.focus_color = colours[2];
    spec.margin = 3.0f;
    spec.step = 8.0f;
    spec.axis = SplitAxis::Horizontal;
    spec.reversed = reversed;
    remember_dock_widget_id(ctx, tkc, spec.id.value());
    const SplitterOutput out = dock_splitter(ui, spec);
    const float next = std::clamp(d.width + dir * out.delta, lower, upper);
    if (!(next > 0) || out.delta == 0 || next == d.width) continue;
    DockOp op = DockOp::simple(column.iconic ? DockOpKind::SetColumnIconicWidth : DockOpKind::SetColumnWidth, d.first);
    if (column.iconic) op.value = next;
    else op.width = next;
    ctx.ops.push_back(op);
    if (!squeezed) continue;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const Column& other = columns[i];
      if (i == d.index || other.iconic || other.groups.empty() || other.groups.front().panels.empty() ||
          !(layout.widths[i] > 0))
        continue;
      DockOp keep = DockOp::simple(DockOpKind::SetColumnWidth, other.groups.front().panels.front());
      keep.width = layout.widths[i];
      ctx.ops.push_back(keep);
    }
  }
}

void paint_drop_marker(const DockRenderCtx& ctx, tk::Context& toolkit, const ScreenRect& marker, bool area_edge) {
  if (!usable(marker)) return;
  const tk::Painter p =
      toolkit.layer_painter(tk::LayerId{tk::Order::Tooltip, tk::Id::from_raw(ctx.id).with("drop-marker")});
  if (!area_edge) {
    const Point c{(marker.min_x + marker.max_x) * 0.5f, (marker.min_y + marker.max_y) * 0.5f};
    for (const ScreenRect& r : ctx.iconic_rects) {
      const ScreenRect in{r.min_x + 1.0f, r.min_y + 1.0f, r.max_x - 1.0f, r.max_y - 1.0f};
      if (!contains(in, c)) continue;
      p.rect_stroke(to_tk(in), tk::CornerRadius{}, Stroke{2.0f, ctx.style.accent_color});
      break;
    }
  }
  p.rect_filled(to_tk(marker), tk::CornerRadius::same(1.0f), ctx.style.accent_color);
}

}  // namespace vrell
