// The bar across the top of a dock column: the collapse button at the
// column area's outer end, the grip that drags the column, its menu.
#include <algorithm>
#include <cmath>

#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"
#include "vrell-libs/ui/docking/render/dock_iconic.hpp"

namespace vrell {

namespace dock_column_bar {

constexpr float kButtonWidth = 18.0f;

DockOp toggle_iconic(const Column& column, Panel first) {
  DockOp op = DockOp::simple(DockOpKind::SetColumnIconic, first);
  op.flag = !column.iconic;
  return op;
}

bool has_text(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; });
}

bool has_letter_or_digit(std::string_view s) {
  // Every byte of a multi-byte character counts: titles in other scripts
  // are letters too.
  return std::any_of(s.begin(), s.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) != 0;
  });
}

std::string replace_names(std::string_view tmpl, std::string_view with) {
  std::string out;
  std::size_t i = 0;
  for (std::size_t j; (j = tmpl.find("{name}", i)) != std::string_view::npos; i = j + 6) {
    out.append(tmpl.substr(i, j - i));
    out.append(with);
  }
  out.append(tmpl.substr(i));
  return out;
}

}  // namespace dock_column_bar

ColumnBarParts column_bar_parts(const ScreenRect& bar, bool reversed) {
  const float w = std::fmin(bar.width(), dock_column_bar::kButtonWidth);
  if (reversed) return {{bar.max_x - w, bar.min_y, bar.max_x, bar.max_y}, {bar.min_x, bar.min_y, bar.max_x - w, bar.max_y}};
  return {{bar.min_x, bar.min_y, bar.min_x + w, bar.max_y}, {bar.min_x + w, bar.min_y, bar.max_x, bar.max_y}};
}

std::string_view column_bar_glyph(bool reversed, bool iconic) { return reversed != iconic ? "»" : "«"; }

std::string column_grip_hover_text(const DockStyle& style, TabViewer& viewer, const Column& column) {
  using namespace dock_column_bar;
  const std::string& tmpl = style.move_column_label;
  if (tmpl.find("{name}") == std::string::npos) return tmpl;
  std::string joined;
  bool any = false;
  for (const Group& g : column.groups)
    for (Panel p : g.panels) {
      if (any) joined += ", ";
      joined += viewer.tab_title(p);
      any = true;
    }
  if (has_text(joined)) return replace_names(tmpl, joined);
  std::string removed = remove_name_placeholder(tmpl);
  if (!has_letter_or_digit(removed)) return "Move panel column";
  return removed;
}

void draw_column_bar(DockRenderCtx& ctx, tk::Ui& ui, const Column& column, Panel first, const ScreenRect& bar,
                     const ScreenRect& column_rect, bool reversed) {
  using namespace dock_column_bar;
  tk::Context& tkc = ui.ctx();
  const DockStyle& st = ctx.style;
  ui.painter().rect_filled(to_tk(bar), tk::CornerRadius{}, st.bar_fill);
  if (ctx.viewer == nullptr) return;
  const ColumnBarParts parts = column_bar_parts(bar, reversed);

  if (usable(parts.button)) {
    const tk::Id id = dock_widget_id(ctx, "column-collapse", first);
    tk::Response resp = ui.interact(to_tk(parts.button).intersect(ui.clip_rect()), id, tk::Sense::clicks());
    resp.id = id;
    remember_dock_widget_id(ctx, tkc, id.value());
    const std::string& hover = column.iconic ? st.expand_column_label : st.collapse_column_label;
    tkc.describe_widget(resp, tk::AccessRole::Button, hover);
    tk::on_hover_text(ui, resp, hover);
    const Color32 c = resp.hovered || resp.has_focus ? st.text_color : st.weak_text_color;
    ui.painter().text(to_tk(parts.button).center(), tk::Align2::center_center(), column_bar_glyph(reversed, column.iconic),
                      st.font, c);
    if (resp.primary_clicked()) ctx.ops.push_back(toggle_iconic(column, first));
  }

  if (!usable(parts.grip)) return;
  bool movable = false;
  if (ctx.locked) {
    for (const Group& g : column.groups)
      if (!g.panels.empty()) {
        (void)ctx.viewer->tab_rules(g.panels.front());
        break;
      }
  } else {
    movable = std::all_of(column.groups.begin(), column.groups.end(), [&](const Group& g) {
      return std::all_of(g.panels.begin(), g.panels.end(), [&](Panel p) { return ctx.viewer->tab_rules(p).movable; });
    });
  }
  const tk::Id id = dock_widget_id(ctx, "column-bar", first);
  tk::Response resp = ui.interact(to_tk(parts.grip).intersect(ui.clip_rect()), id, tk::Sense::click_and_drag());
  resp.id = id;
  remember_dock_widget_id(ctx, tkc, id.value());
  if (movable && resp.hovered) tkc.set_cursor(tk::CursorIcon::Grab);
  // Screen readers hear the groups' visible panels; the hover text lists
  // every panel the column holds.
  tkc.describe_widget(resp, tk::AccessRole::Group, column_handle_info(ui, ctx, column.groups).label);
  tk::on_hover_text(ui, resp, column_grip_hover_text(st, *ctx.viewer, column));
  if (movable && resp.drag_started) {
    DockDrag d;
    for (const Group& g : column.groups) d.panels.insert(d.panels.end(), g.panels.begin(), g.panels.end());
    d.origin = {parts.grip.min_x, parts.grip.min_y};
    d.size = {parts.grip.width(), parts.grip.height()};
    if (const auto press = tkc.input().pointer().press_origin()) {
      d.grab = {press->x, press->y};
    } else {
      d.grab = {(parts.grip.min_x + parts.grip.max_x) / 2.0f, (parts.grip.min_y + parts.grip.max_y) / 2.0f};
    }
    d.source = column_rect;
    d.kind = 2;
    d.first = first;
    d.dock = ctx.id;
    tkc.data().insert(dock_drag_key(ctx.id), std::move(d));
  }
  if (resp.double_clicked_by(tk::PointerButton::Primary)) ctx.ops.push_back(toggle_iconic(column, first));
  if (resp.hovered || resp.has_focus) {
    const Color32 h = st.accent_color;
    const Color32 half{static_cast<std::uint8_t>(h.r / 2), static_cast<std::uint8_t>(h.g / 2),
                       static_cast<std::uint8_t>(h.b / 2), static_cast<std::uint8_t>(h.a / 2)};
    ui.painter().rect_stroke(to_tk(parts.grip).shrink(1.0f), tk::CornerRadius{}, Stroke{1.0f, half});
  }
  // The menu: a secondary click, or Enter or Space while the grip has the
  // focus (the toolkit reports those as a click without the pointer; the
  // menu opens through the request assistive tools use, next frame). A
  // click of the pointer closes it.
  const tk::Id popup = id.with("context-menu");
  if (resp.fake_primary_click && resp.has_focus) {
    tkc.queue_access_request({id, tk::AccessAction::ShowContextMenu, {}, std::nullopt});
  } else if (resp.primary_clicked() && tkc.is_popup_open(popup)) {
    tkc.close_popup(popup);
  }
  tk::context_menu(ui, resp, [&](tk::Ui& menu) {
    if (menu_entry_button(ctx, menu, column.iconic ? st.expand_panels_label : st.collapse_to_icons_label))
      ctx.ops.push_back(toggle_iconic(column, first));
    bool on = ctx.flyout_auto_close;
    const WidgetText text = ctx.viewer->menu_text(menu, st.auto_collapse_label, st.font, st.text_color);
    if (tk::checkbox(menu, on, text.text).clicked_by(tk::PointerButton::Primary)) {
      tk::close_menus(tkc);
      ctx.panel_events.push_back({1, kNoPanel});
    }
  });
}

}  // namespace vrell
