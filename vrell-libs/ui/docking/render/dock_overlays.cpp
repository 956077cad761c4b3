/*
 * Shows, on one layer above the dock, what a drop at the pointer would do. draw_source_overlay
 * finds its own target for a dragged window, group or column, while draw_panel_overlay is handed
 * one by its caller; both then choose between zone outlines, a plain marker and the area the
 * operation would really produce. That area comes from op_layout_preview, which runs the operation
 * on a trial layout and walks the resulting trees to collect the boxes of the dragged panels. Zone
 * outlines replace the target's own marker, and the undock hint is painted last so that it covers
 * the rest.
 */
#include "vrell-libs/ui/docking/render/dock_overlays.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_columns.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_drops.hpp"
#include "vrell-libs/ui/docking/render/dock_services.hpp"
#include "vrell-libs/ui/docking/render/dock_targets.hpp"
#include "vrell-libs/ui/docking/render/dock_windows.hpp"

namespace vrell {

namespace dock_overlays_detail {

bool holds_given(std::span<const Panel> given, Panel p) { return std::find(given.begin(), given.end(), p) != given.end(); }

// Gathers the panels of the whole subtree on each call; tree_boxes uses it to skip splits without
// a given panel before laying them out.
bool node_holds_given(const DockNode& n, std::span<const Panel> given) {
  std::vector<Panel> ps;
  n.collect_panels(ps);
  return std::any_of(ps.begin(), ps.end(), [&](Panel p) { return holds_given(given, p); });
}

// Scroll offsets are keyed by the first panel of a column's first group; a column with no entry
// counts as unscrolled.
float stored_scroll(const DockRenderCtx& ctx, Panel first) {
  for (const auto& [p, offset] : ctx.column_scroll)
    if (p == first) return offset;
  return 0.0f;
}

// Rectangles that don't overlap give an inverted result, not an empty one: y 0..50 clipped to
// 60..100 becomes min 60, max 50. op_layout_preview tests each box with usable() before joining
// it.
ScreenRect clip_to(const ScreenRect& r, const ScreenRect& bounds) {
  return {std::fmax(r.min_x, bounds.min_x), std::fmax(r.min_y, bounds.min_y), std::fmin(r.max_x, bounds.max_x),
          std::fmin(r.max_y, bounds.max_y)};
}

// The group rectangles of a dock node's columns that hold a given panel.
void column_group_boxes(const DockRenderCtx& ctx, const DockAreaNode& d, const ScreenRect& rect,
                        std::span<const Panel> given, std::vector<ScreenRect>& out) {
  const ColumnLayout layout = column_layout(ctx, d.side, d.columns, rect);
  for (const ColumnPlacement& pl : layout.placements) {
    // The placement index comes from the layout, so it is checked before it is used to index the
    // columns.
    if (pl.index >= d.columns.size()) continue;
    const Column& column = d.columns[pl.index];
    const bool holds = std::any_of(column.groups.begin(), column.groups.end(), [&](const Group& g) {
      return std::any_of(g.panels.begin(), g.panels.end(), [&](Panel p) { return holds_given(given, p); });
    });
    // A column that holds a given panel has at least one group, so front() is valid here; its
    // first group may still be empty, and then there is no panel to look the scroll offset up by.
    if (!holds || column.groups.front().panels.empty()) continue;
    const ColumnGroupLayout cgl = column_group_layout(ctx, column, pl.rect);
    // Heights are read by group index below, so both lists must have the same length.
    if (cgl.heights.size() != column.groups.size()) continue;
    float total = 0;
    for (float h : cgl.heights) total += h;
    // The stored offset is limited to what the groups overflow by. Heights of 300 and 200 in a 400
    // high area overflow by 100, so a stored 150 becomes 100 and the first group starts 100 above
    // the area.
    const float overflow = std::fmax(total - cgl.groups.height(), 0.0f);
    const float offset = std::clamp(stored_scroll(ctx, column.groups.front().panels.front()), 0.0f, overflow);
    float y = cgl.groups.min_y - offset;
    for (std::size_t i = 0; i < column.groups.size(); ++i) {
      const Group& g = column.groups[i];
      const ScreenRect box{cgl.groups.min_x, y, cgl.groups.max_x, y + cgl.heights[i]};
      // Advances for groups without a given panel too, since they still push the later ones down.
      y += cgl.heights[i];
      if (std::any_of(g.panels.begin(), g.panels.end(), [&](Panel p) { return holds_given(given, p); }))
        out.push_back(clip_to(box, pl.rect));
    }
  }
}

// Every box of a laid-out tree that holds a given panel.
void tree_boxes(const DockRenderCtx& ctx, const DockNode& root, const ScreenRect& rect, std::span<const Panel> given,
                std::vector<ScreenRect>& out) {
  // Walks the tree depth first with an explicit stack instead of recursion, and visits at most
  // kMaxTreeNodes nodes.
  std::vector<std::pair<const DockNode*, ScreenRect>> stack{{&root, rect}};
  std::size_t taken = 0;
  while (!stack.empty() && taken < kMaxTreeNodes) {
    auto [n, r] = stack.back();
    stack.pop_back();
    ++taken;
    if (const SplitNode* s = n->as_split()) {
      if (!node_holds_given(*n, given)) continue;
      auto rs = split_layout(ctx, *s, r);
      // A split that can't be laid out drops its whole subtree from the preview.
      if (!rs) continue;
      // The second child is pushed first so that the first one is popped, and its boxes collected,
      // before it.
      stack.emplace_back(&*s->second, rs->second);
      stack.emplace_back(&*s->first, rs->first);
    } else if (const DockAreaNode* d = n->as_dock()) {
      // No check for given panels is needed at this node, as the columns and groups are filtered
      // one by one inside.
      column_group_boxes(ctx, *d, r, given, out);
    } else if (node_holds_given(*n, given)) {
      out.push_back(r);
    }
  }
}

}  // namespace dock_overlays_detail

// Reads the drawn layout and changes only the trial copy. The overlay functions here take an empty
// result as the sign to paint the target's plain marker instead.
std::optional<ScreenRect> op_layout_preview(const DockRenderCtx& ctx, const DockOp& given,
                                            std::span<const Panel> panels) {
  using namespace dock_overlays_detail;
  if (ctx.viewer == nullptr) return std::nullopt;
  const Layout& drawn = ctx.drawn_layout();
  if (drawn.validate() != kDockOk) return std::nullopt;
  // The operation is resolved first because both the permission check and the trial must see the
  // resolved form, not the one passed in.
  auto resolved = resolve_unplaced_show(
      drawn, given, [&](Panel p) { return ctx.panel_rules(p).accepts_tabs; },
      [&](Panel p) { return ctx.rule_source().main_area(p); });
  if (!resolved) return std::nullopt;
  if (!dock_op_allowed(ctx, drawn, *resolved)) return std::nullopt;
  const std::optional<Layout> result = dock_op_trial(ctx, drawn, *resolved);
  if (!result) return std::nullopt;
  std::vector<ScreenRect> boxes;
  if (result->root && !dock_tree_panels(*result->root).empty())
    tree_boxes(ctx, *result->root, ctx.dock_rect, panels, boxes);
  for (const FloatingTree& t : result->floating) {
    // A minimized window contributes no box, even when a dragged panel ends up in it.
    if (t.minimized) continue;
    // A window drawn this frame is previewed where it was drawn.
    std::optional<ScreenRect> at;
    // Panels of the resulting tree, used to recognise the drawn window it corresponds to.
    const std::vector<Panel> held = dock_tree_panels(t.root);
    for (const DrawnTree& d : ctx.drawn_trees) {
      // Dragged panels don't count as a match, because they were drawn in the window they are
      // leaving. Moving B from window {A, B} into {C} gives {C, B}: the drawn {A, B} shares only B
      // and is passed over, while {C} matches through C. If several drawn windows match, the last
      // one wins.
      const bool listed = std::any_of(d.panels.begin(), d.panels.end(), [&](Panel p) {
        return !holds_given(panels, p) && std::find(held.begin(), held.end(), p) != held.end();
      });
      if (listed) at = d.content;
    }
    // A tree with no drawn counterpart, such as a window the operation would create, takes its
    // computed rectangle.
    tree_boxes(ctx, t.root, at ? *at : floating_tree_rect(ctx, t), panels, boxes);
  }
  std::optional<ScreenRect> out;
  // Joins the boxes into one bounding rectangle, which also spans gaps between them: x 0..100 and
  // 300..400 give 0..400. With no usable box the result stays empty.
  for (const ScreenRect& b : boxes) {
    if (!usable(b)) continue;
    out = out ? ScreenRect{std::fmin(out->min_x, b.min_x), std::fmin(out->min_y, b.min_y),
                           std::fmax(out->max_x, b.max_x), std::fmax(out->max_y, b.max_y)}
              : b;
  }
  return out;
}

// The id is derived from the dock's id, so docks with different ids sharing a toolkit context
// paint on separate layers.
tk::LayerId overlay_layer(std::uint64_t dock_id) {
  return {tk::Order::Tooltip, tk::Id::from_raw(dock_id).with("drop-overlay")};
}

tk::Painter overlay_painter(tk::Context& toolkit, std::uint64_t dock_id) {
  const tk::LayerId layer = overlay_layer(dock_id);
  toolkit.move_to_top(layer);
  return toolkit.layer_painter(layer);
}

// Alpha is scaled with the colour channels, which keeps the result premultiplied.
Color32 highlight_share(Color32 c, int percent) {
  auto scale = [percent](std::uint8_t v) {
    // Adding 0.5 before truncating rounds half up: 101 at 50 % is 50.5, becomes 51.0 and gives 51.
    const float s = static_cast<float>(v) * (static_cast<float>(percent) / 100.0f) + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(std::trunc(s), 0.0f, 255.0f));
  };
  return Color32::premultiplied(scale(c.r), scale(c.g), scale(c.b), scale(c.a));
}

void draw_undock_hint(const DockRenderCtx& ctx, tk::Context& toolkit, float x, float y) {
  const DockStyle& st = ctx.style;
  if (!st.undock_hint || st.undock_hint_label.empty()) return;
  const std::string key = toolkit.os() == tk::OperatingSystem::Mac ? "\u2318" : "Ctrl";
  std::string label = st.undock_hint_label;
  // The search resumes behind the inserted key name, so replaced text is not scanned again and the
  // loop ends. The 5 is the length of "{key}".
  for (std::size_t at = label.find("{key}"); at != std::string::npos; at = label.find("{key}", at + key.size()))
    label.replace(at, 5, key);
  const tk::Painter painter = overlay_painter(toolkit, ctx.id);
  const auto galley = painter.layout(label, st.font, st.text_color);
  // Leaves 6 points beside the text on the left and right and 3 above and below.
  const float w = galley->size.x + 12.0f, h = galley->size.y + 6.0f;
  ScreenRect box{x - w * 0.5f, y + 28.0f - h * 0.5f, x + w * 0.5f, y + 28.0f + h * 0.5f};
  const ScreenRect& screen = ctx.screen_rect;
  if (usable(screen)) {
    // Maximum and minimum that return the other operand when one is NaN.
    auto lo = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmax(a, b); };
    auto hi = [](float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::fmin(a, b); };
    // The size is limited before the position, so the largest allowed start is not left of the
    // screen. On a screen 0..800, a box 100 wide for a pointer at x 780 would start at 730; it is
    // moved to 700 and ends at 800.
    const float bw = hi(lo(box.width(), 1.0f), screen.width());
    const float bh = hi(lo(box.height(), 1.0f), screen.height());
    box.min_x = hi(lo(box.min_x, screen.min_x), screen.max_x - bw);
    box.min_y = hi(lo(box.min_y, screen.min_y), screen.max_y - bh);
    box.max_x = box.min_x + bw;
    box.max_y = box.min_y + bh;
  }
  painter.rect(to_tk(box), tk::CornerRadius::same(4.0f), st.window_fill, Stroke{1.0f, st.accent_color});
  if (galley->rows.empty() || galley->glyphs.empty()) return;
  // The text is centred in the final box, not on the pointer, because the box may have been moved
  // or shrunk.
  const tk::Vec2 c{(box.min_x + box.max_x) * 0.5f, (box.min_y + box.max_y) * 0.5f};
  painter.galley({c.x - galley->size.x * 0.5f, c.y - galley->size.y * 0.5f}, galley, st.text_color);
}

namespace dock_overlays_detail {
tk::Id feedback_key(std::uint64_t dock_id) { return tk::Id::from_raw(dock_id).with("drop-feedback-outline"); }
// Entry kept in the toolkit's data under feedback_key; show_drop_feedback stores it after painting
// the viewer's outline.
struct FeedbackOutlined {
  bool on = false;
};
}  // namespace dock_overlays_detail

bool show_drop_feedback(const DockRenderCtx& ctx, tk::Context& toolkit, Panel dragged, Point start, float x, float y,
                        std::optional<ScreenRect> preview, bool quiet) {
  (void)x;
  (void)y;
  (void)preview;
  if (ctx.viewer == nullptr) return false;
  // The viewer is asked even in quiet mode, since the return value must tell the caller whether
  // the viewer takes over the feedback.
  const std::optional<DropPreviewOverride> answer = ctx.viewer->drop_preview(ctx.style, DragState{dragged, start});
  if (!answer) return false;
  if (quiet) return true;
  const tk::Painter painter = overlay_painter(toolkit, ctx.id);
  if (answer->a && usable(*answer->a)) {
    paint_outline_rect(painter, *answer->a, ctx.style.accent_color, true);
    toolkit.data().insert(dock_overlays_detail::feedback_key(ctx.id), dock_overlays_detail::FeedbackOutlined{true});
  }
  // The fill rectangle is independent of the outline; an answer may carry either, both or neither,
  // and the function returns true in each case.
  if (answer->b && usable(*answer->b)) painter.rect_filled(to_tk(*answer->b), tk::CornerRadius{}, ctx.style.accent_color);
  return true;
}

void paint_column_drop_marker(const DockRenderCtx& ctx, const tk::Painter& painter, const DockOp& op,
                              std::span<const Panel> panels, const ColumnDropZone& zone) {
  tk::Context& toolkit = *ctx.toolkit;
  // Area edges, and styles that show zones everywhere, use the zone's own marker, so no trial
  // layout is computed for them.
  if (ctx.style.zones_everywhere() || zone.area_edge) {
    paint_drop_marker(ctx, toolkit, zone.marker, zone.area_edge);
    return;
  }
  const std::optional<ScreenRect> r = op_layout_preview(ctx, op, panels);
  if (!r) {
    paint_drop_marker(ctx, toolkit, zone.marker, zone.area_edge);
    return;
  }
  // Inset by one point on each side: an area from 100 to 300 is painted from 101 to 299.
  const ScreenRect in{r->min_x + 1.0f, r->min_y + 1.0f, r->max_x - 1.0f, r->max_y - 1.0f};
  painter.rect_filled(to_tk(in), tk::CornerRadius{}, highlight_share(ctx.style.accent_color, 8));
  painter.rect_stroke(to_tk(in), tk::CornerRadius{}, Stroke{2.0f, ctx.style.accent_color});
}

namespace dock_overlays_detail {

// The points run around the polygon without repeating the first one; paint_zone_shapes closes the
// outline itself.
struct ZoneShape {
  Zone zone = Zone::Center;
  std::vector<tk::Vec2> points;
};

// The zone a target lands in: a split's side, a sized split's side, the
// centre for a tab; none for any other placement.
std::optional<Zone> target_zone(const DropTarget& t) {
  // An Edge placement yields none although it carries a zone, so a drop at a dock edge doesn't
  // fill a zone of the window under the pointer.
  switch (t.location.kind) {
    case Placement::Kind::Tab: return Zone::Center;
    case Placement::Kind::Split:
    case Placement::Kind::SplitSized: return t.location.zone;
    default: return std::nullopt;
  }
}

// Unlike target_zone, this counts Edge placements as well and leaves out the centre. Callers use
// it to tell drops beside something from drops into it.
bool edge_target(const DropTarget& t) {
  const Placement::Kind k = t.location.kind;
  return ((k == Placement::Kind::Split || k == Placement::Kind::SplitSized) && t.location.zone != Zone::Center) ||
         (k == Placement::Kind::Edge && t.location.zone != Zone::Center);
}

// Only the part of the tab bar inside the window counts: a bar at y 90..114 on a window starting
// at y 100 gives 14, and a bar wholly outside gives 0.
float strip_height(const DropRegion& w) {
  if (!w.tab_bar || !usable(*w.tab_bar) || !usable(w.rect)) return 0.0f;
  return std::fmax(std::fmin(w.tab_bar->max_y, w.rect.max_y) - std::fmax(w.tab_bar->min_y, w.rect.min_y), 0.0f);
}

// The zone polygons of a window whose target at the polygon's centroid
// lands in that very zone, and its tab strip when a drop there joins it.
template <class Offers>
std::vector<ZoneShape> zone_shapes(const DropRegion& w, Offers&& offers) {
  std::vector<ZoneShape> out;
  const float header = strip_height(w);
  for (Zone z : {Zone::Left, Zone::Right, Zone::Top, Zone::Bottom, Zone::Center}) {
    const auto corners = edge_zone_rects(w.rect, z, header, 40.0f);
    if (!corners) continue;
    // The mean of the four corners, each weighted 0.25, serves as the sample point for the zone.
    Point c{0, 0};
    for (const Point& p : *corners) {
      c.x += p.x * 0.25f;
      c.y += p.y * 0.25f;
    }
    // The zone is kept only if the caller's test accepts a drop at that sample point, so refused
    // zones are not outlined.
    if (!offers(z, c)) continue;
    ZoneShape shape{z, {}};
    for (const Point& p : *corners) shape.points.push_back({p.x, p.y});
    out.push_back(std::move(shape));
  }
  // The tab strip is added as a second Center shape, so a current centre zone fills the strip
  // together with the middle polygon.
  if (w.tab_bar && usable(*w.tab_bar)) {
    const ScreenRect& b = *w.tab_bar;
    const Point c{(b.min_x + b.max_x) * 0.5f, (b.min_y + b.max_y) * 0.5f};
    if (offers(Zone::Center, c))
      out.push_back({Zone::Center, {{b.min_x, b.min_y}, {b.max_x, b.min_y}, {b.max_x, b.max_y}, {b.min_x, b.max_y}}});
  }
  return out;
}

// Fills the shapes of the current zone at 30 % and outlines every shape at
// 60 %; false when there was no shape.
bool paint_zone_shapes(const DockRenderCtx& ctx, const tk::Painter& painter, const std::vector<ZoneShape>& shapes,
                       std::optional<Zone> current) {
  // The false result lets the caller fall back to marking the target itself.
  if (shapes.empty()) return false;
  const Color32 fill = highlight_share(ctx.style.accent_color, 30);
  const Color32 line = highlight_share(ctx.style.accent_color, 60);
  // Fills go first so that the outlines painted afterwards stay visible on top. Without a current
  // zone there are outlines only.
  if (current)
    for (const ZoneShape& s : shapes)
      if (s.zone == *current) painter.convex_polygon(s.points, fill, Stroke{});
  const Stroke stroke{line.is_transparent() ? 0.0f : 1.0f, line};
  for (const ZoneShape& s : shapes) {
    // Works on a copy with the first point appended, because a line is not closed by itself.
    std::vector<tk::Vec2> closed = s.points;
    closed.push_back(s.points.front());
    painter.line(std::move(closed), stroke);
  }
  return true;
}

// A target that would change nothing doesn't count as landing in the zone.
bool lands_in(const std::optional<DropTarget>& t, Zone z) {
  if (!t || t->no_op) return false;
  const std::optional<Zone> at = target_zone(*t);
  return at && *at == z;
}

}  // namespace dock_overlays_detail

bool draw_source_overlay(DockRenderCtx& ctx, tk::Ui& ui, const DragSource& source, bool floating_only, float x,
                         float y) {
  using namespace dock_overlays_detail;
  tk::Context& toolkit = ui.ctx();
  const DockStyle& st = ctx.style;
  const tk::Painter painter = overlay_painter(toolkit, ctx.id);
  const Point at{x, y};
  // Kinds 1 and 2 get the floating preview and the undock hint; other kinds get neither.
  const bool group_like = source.kind == 1 || source.kind == 2;
  // 1. Where a group or column would float.
  if (group_like && ctx.viewer != nullptr) {
    const ScreenRect r = floating_drag_rect(ctx, source, x, y);
    paint_outline_rect(painter, r, st.accent_color, true);
    // A rectangle lower than the tab bar limits the strip to its own height.
    const float strip_h = std::fmin(st.tab_bar_height, r.height());
    const ScreenRect strip{r.min_x, r.min_y, r.max_x, r.min_y + strip_h};
    const tk::Painter titles =
        painter.with_clip_rect(to_tk({strip.min_x + 2.0f, strip.min_y + 2.0f, strip.max_x - 2.0f, strip.max_y - 2.0f}));
    float left = r.min_x + 12.0f;
    for (Panel p : source.carried) {
      // Each title gets the width left before a 12 point margin. In a rectangle 300 wide starting
      // at 0 the first has 276; if it takes 80, the next starts at 116 and has 172. The negated
      // test below also stops on NaN.
      const float room = r.max_x - 12.0f - left;
      if (!(room > 0.0f)) break;
      const WidgetText& text = tab_label(ctx, ui, p, ctx.viewer->tab_title(p), st.text_color);
      const auto galley = elided_tab_title(ui, text, st.font, room);
      titles.galley({left, (strip.min_y + strip.max_y) * 0.5f - galley->size.y * 0.5f}, galley,
                    text.color.value_or(st.text_color));
      left += galley->size.x + 24.0f;
    }
  }
  // 2. Only the floating preview.
  if (floating_only) return false;
  if (source.kind == 0 && !ctx.window_tab_enabled && !st.dock_floating_windows()) return false;
  // 3. Column drops first.
  const ColumnDropResult column = source_column_drop(ctx, source, at);
  // This result ends the overlay without trying the ordinary target; a floating preview painted
  // above stays.
  if (column.kind == ColumnDropResult::Kind::Own) return false;
  if (column.kind == ColumnDropResult::Kind::Op && column.op) {
    paint_column_drop_marker(ctx, painter, *column.op, source.carried, column.zone);
    if (group_like) draw_undock_hint(ctx, toolkit, x, y);
    return true;
  }
  // 4. The target under the pointer.
  std::optional<DropTarget> target = resolve_drop_target(ctx, source, at);
  // A target without effect is treated as none: zones may still be outlined, but without a fill,
  // and the steps after them are skipped.
  if (target && target->no_op) target.reset();
  // 5. Zone outlines of the window under the pointer.
  bool outlined = false;
  // Over a tab drop target no zones are outlined, so step 6 marks the target instead.
  if (st.zones_everywhere() &&
      !tab_drop_target(ctx, source.carried, source_skips_own_places(ctx, source), at).has_value()) {
    if (const DropRegion* w = floating_window_at(ctx, source, at)) {
      const auto shapes = zone_shapes(*w, [&](Zone z, Point c) {
        // Resolves a drop at each zone's sample point as if the pointer were there, and keeps the
        // zone if the target lands in it.
        return lands_in(window_drop_target(ctx, source, *w, c), z);
      });
      outlined = paint_zone_shapes(ctx, painter, shapes, target ? target_zone(*target) : std::nullopt);
    }
  }
  if (!target) return false;
  // 6. The target's marker.
  if (usable(target->preview) && !outlined) {
    const bool edge = edge_target(*target);
    if (st.zones_everywhere()) {
      const ScreenRect& p = target->preview;
      paint_outline_rect(painter, {p.min_x + 1.0f, p.min_y + 1.0f, p.max_x - 1.0f, p.max_y - 1.0f}, st.accent_color,
                         edge);
    } else if (target->location.kind == Placement::Kind::Edge) {
      paint_drop_marker(ctx, toolkit, target->preview, true);
    } else if (edge) {
      // A drop beside something is shown as the area the panels would get after the move, with the
      // plain marker as fallback.
      const DockOp op = source_move_op(source.kind, source.panel, *target);
      if (auto r = op_layout_preview(ctx, op, source.carried)) {
        paint_marked_rect(painter, *r, st.accent_color);
      } else {
        paint_drop_marker(ctx, toolkit, target->preview, false);
      }
    } else {
      paint_marked_rect(painter, target->preview, st.accent_color);
    }
  }
  // 7. The insertion mark.
  if (target->marker && usable(*target->marker))
    painter.rect_filled(to_tk(*target->marker), tk::CornerRadius{}, st.accent_color);
  // 8. The undock hint.
  if (group_like) draw_undock_hint(ctx, toolkit, x, y);
  return true;
}

// The target may be one without effect, and it is not discarded here: each step tests no_op for
// itself, so the insertion mark can appear where the fill and the hint do not.
void draw_panel_overlay(DockRenderCtx& ctx, const tk::Painter& painter, const PanelDrag& drag,
                        const std::optional<DropTarget>& target, float x, float y) {
  using namespace dock_overlays_detail;
  tk::Context& toolkit = *ctx.toolkit;
  const DockStyle& st = ctx.style;
  const Point at{x, y};
  const Panel p = drag.panel;
  const std::array<Panel, 1> one{p};
  bool outlined = false;
  if (st.zones_everywhere() && !tab_drop_target(ctx, one, false, at).has_value()) {
    const DropRegion* w = nullptr;
    // Regions are searched from the back, so of several under the pointer the one added last is
    // taken.
    for (auto it = ctx.regions.rbegin(); it != ctx.regions.rend(); ++it)
      if (usable(it->rect) && contains(it->rect, at)) {
        w = &*it;
        break;
      }
    if (w != nullptr) {
      const bool holds = std::any_of(w->tabs.begin(), w->tabs.end(), [&](const TabSlot& t) { return t.panel == p; });
      const OverlayEnv env{p, &ctx, w, holds};
      const auto shapes = zone_shapes(*w, [&](Zone z, Point c) { return drop_preview_rect_overlay(env, z, c); });
      const std::optional<Zone> current =
          target && !target->no_op ? target_zone(*target) : std::optional<Zone>{};
      outlined = paint_zone_shapes(ctx, painter, shapes, current);
    }
  }
  if (!target) return;
  // A fill over a window that holds the panel and is its own preview marks
  // nothing but the insertion place.
  bool own_window = false;
  // Moving a tab within its own window gives a preview equal to that window's rectangle; marking
  // it would cover the whole window, so only the insertion mark is left.
  if (target->marker)
    for (const DropRegion& r : ctx.regions)
      if (r.rect == target->preview &&
          std::any_of(r.tabs.begin(), r.tabs.end(), [&](const TabSlot& t) { return t.panel == p; }))
        own_window = true;
  if (!target->no_op && !own_window && !outlined && usable(target->preview)) {
    const bool edge = edge_target(*target);
    if (st.zones_everywhere()) {
      const ScreenRect& r = target->preview;
      paint_outline_rect(painter, {r.min_x + 1.0f, r.min_y + 1.0f, r.max_x - 1.0f, r.max_y - 1.0f}, st.accent_color,
                         edge);
    } else if (target->location.kind == Placement::Kind::Edge) {
      paint_drop_marker(ctx, toolkit, target->preview, true);
    } else if (edge) {
      const DockOp op = DockOp::move_panel(p, target->location, target->target_panel);
      if (auto r = op_layout_preview(ctx, op, one)) {
        paint_marked_rect(painter, *r, st.accent_color);
      } else {
        paint_drop_marker(ctx, toolkit, target->preview, false);
      }
    } else {
      paint_marked_rect(painter, target->preview, st.accent_color);
    }
  }
  // Stands outside the block above so that the mark also shows together with zone outlines and in
  // the panel's own window.
  if (target->marker && usable(*target->marker))
    painter.rect_filled(to_tk(*target->marker), tk::CornerRadius{}, st.accent_color);
  if (!target->no_op) draw_undock_hint(ctx, toolkit, x, y);
}

}  // namespace vrell
