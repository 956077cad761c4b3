// Tab labels, name templates and the dock's menus.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/ui/docking/render/dock_drawing.hpp"

namespace vrell {

namespace dock_labels {

// Never fails: a byte that starts no sequence, or whose sequence runs past the end, becomes a code
// point of its own value. "é" is C3 A9; C3 announces two bytes and leaves 3, and 3 shifted by six
// bits plus 29 (hex) gives U+00E9.
std::u32string decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // Keeps the loop below from reading past the end; the cut-off lead byte is then taken alone.
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The way back from `decode`, choosing the length by the size of the code point. U+2014 falls in
// the three-byte range and becomes E2 80 94.
std::string encode(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xe0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

// A fixed list, so the result does not depend on the C locale as `std::iswspace` would. It
// includes the no-break space U+00A0 and the ideographic space U+3000.
bool is_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0a: case 0x0b: case 0x0c: case 0x0d: case 0x20: case 0x85: case 0xa0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200a;
  }
}

// Tells whether a label still says something once its placeholder is gone: "移動" does, "—" does
// not. `std::iswalnum` depends on the C locale, so any code point from U+00C0 up also counts,
// apart from the spaces and punctuation listed.
bool has_letter_or_digit(std::string_view s) {
  for (char32_t c : decode(s)) {
    if (c < 0x80) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    } else if (std::iswalnum(static_cast<wint_t>(c)) || (c >= 0x00c0 && !is_space(c) && c != 0x2013 && c != 0x2014 &&
                                                          c != 0xff0c && c != 0xff1a && c != 0xff1b && c != 0x3001 &&
                                                          !(c >= 0x2000 && c <= 0x206f) && !(c >= 0x3000 && c <= 0x303f) &&
                                                          !(c >= 0xff00 && c <= 0xff0f))) {
      return true;
    }
  }
  return false;
}

// Trims by code point, so multi-byte spaces go as well; text of nothing but spaces gives an empty
// string, which callers take as no title.
std::string trim_spaces(std::string_view s) {
  std::u32string t = decode(s);
  std::size_t a = 0, b = t.size();
  while (a < b && is_space(t[a])) ++a;
  while (b > a && is_space(t[b - 1])) --b;
  return encode(t.substr(a, b - a));
}

// The search goes on behind each match in `s` and never looks at the inserted text, so a title
// that itself contains "{name}" is put in as it is. `what` must not be empty, or `i` would never
// advance.
std::string replace_all(std::string_view s, std::string_view what, std::string_view with) {
  std::string out;
  std::size_t i = 0;
  while (true) {
    const std::size_t j = s.find(what, i);
    if (j == std::string_view::npos) break;
    out.append(s.substr(i, j - i));
    out.append(with);
    i = j + what.size();
  }
  out.append(s.substr(i));
  return out;
}

}  // namespace dock_labels

// Takes the placeholder out together with the punctuation that only made sense around it. "Move
// ({name}) here" loses the brackets, leaving "Move " and " here", and the two spaces become one:
// "Move here". A template of only "{name}" gives an empty string, so callers need a text of their
// own.
std::string remove_name_placeholder(std::string_view text) {
  using namespace dock_labels;
  static const std::u32string kName = U"{name}";
  // Opening and closing marks, with some quotes in several pairings because languages use them
  // differently. One pair at most is removed per placeholder.
  static const std::pair<char32_t, char32_t> kPairs[] = {
      {U'(', U')'},  {U'[', U']'},  {U'<', U'>'},  {U'"', U'"'},  {U'\'', U'\''}, {U'«', U'»'}, {U'»', U'«'},
      {U'‹', U'›'},  {U'›', U'‹'},  {U'“', U'”'},  {U'„', U'“'},  {U'”', U'”'},  {U'‘', U'’'}, {U'‚', U'‘'},
      {U'’', U'’'},  {U'「', U'」'}, {U'『', U'』'}, {U'（', U'）'}, {U'［', U'］'}, {U'【', U'】'}, {U'〈', U'〉'},
      {U'《', U'》'}};
  static const std::u32string kMarks = U",:;，：；、";
  // Adds dashes to the marks above. They are stripped only at the ends of the finished text: "Move
  // group – {name}" gives "Move group", while a dash between words stays.
  static const std::u32string kEnds = U",-:;–—，：；、";
  std::u32string t = decode(text);
  // Each pass makes `t` shorter by at least the placeholder, so the loop ends even if the joined
  // halves form a new "{name}".
  for (std::size_t pos; (pos = t.find(kName)) != std::u32string::npos;) {
    std::u32string before = t.substr(0, pos);
    std::u32string after = t.substr(pos + kName.size());
    if (!before.empty() && !after.empty())
      for (const auto& [open, close] : kPairs)
        if (before.back() == open && after.front() == close) {
          before.pop_back();
          after.erase(0, 1);
          break;
        }
    const bool before_has_text = std::any_of(before.begin(), before.end(), [](char32_t c) { return !is_space(c); });
    // The mark went with the name, so "Move {name}: drag" becomes "Move drag". It runs after the
    // bracket step, so a colon behind a closing bracket is found too. With no text in front the
    // mark is left to the final strip.
    if (!after.empty() && kMarks.find(after.front()) != std::u32string::npos && before_has_text) after.erase(0, 1);
    // Spaces on both sides would leave a double one, so the run is replaced by a single space; a
    // space on one side only is kept.
    if (!before.empty() && is_space(before.back()) && !after.empty() && is_space(after.front())) {
      while (!before.empty() && is_space(before.back())) before.pop_back();
      std::size_t k = 0;
      while (k < after.size() && is_space(after[k])) ++k;
      t = before + U" " + after.substr(k);
    } else {
      t = before + after;
    }
  }
  auto strip = [&](char32_t c) { return is_space(c) || kEnds.find(c) != std::u32string::npos; };
  std::size_t a = 0, b = t.size();
  while (a < b && strip(t[a])) ++a;
  while (b > a && strip(t[b - 1])) --b;
  return encode(t.substr(a, b - a));
}

// Falls back in steps: the title if it has one, then the template without its placeholder, then a
// fixed text. "Move {name}" with a blank title gives "Move"; "({name})" leaves nothing readable
// and gives "Move tab group".
std::string substitute_name(std::string_view tmpl, TabViewer& viewer, Panel panel) {
  using namespace dock_labels;
  // A template without the placeholder is returned untouched, and the viewer is not asked for a
  // title.
  if (tmpl.find("{name}") == std::string_view::npos) return std::string(tmpl);
  const std::string title = trim_spaces(viewer.tab_title(panel));
  if (!title.empty()) return replace_all(tmpl, "{name}", title);
  std::string removed = remove_name_placeholder(tmpl);
  if (has_letter_or_digit(removed)) return removed;
  return "Move tab group";
}

// One title per group, that of its active panel, or of the first panel when `active` is out of
// range. Blank titles are left out, so the result can be shorter than `groups`.
std::vector<std::string> column_group_titles(const std::vector<Group>& groups, TabViewer& viewer) {
  std::vector<std::string> out;
  for (const Group& g : groups) {
    if (g.panels.empty()) continue;
    const Panel p = g.active < g.panels.size() ? g.panels[g.active] : g.panels.front();
    std::string t = dock_labels::trim_spaces(viewer.tab_title(p));
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

AccessDescription column_handle_info(tk::Ui& ui, DockRenderCtx& ctx, const std::vector<Group>& groups) {
  using namespace dock_labels;
  const std::string& tmpl = ctx.style.move_column_label;
  AccessDescription d;
  d.enabled = ui.is_enabled();
  if (tmpl.find("{name}") == std::string::npos) {
    d.label = tmpl;
    return d;
  }
  std::string joined;
  // Without a viewer `joined` stays empty and the label takes the path for missing titles. Groups
  // titled "Layers" and "Graph" join to "Layers, Graph".
  if (ctx.viewer != nullptr)
    for (const std::string& t : column_group_titles(groups, *ctx.viewer)) joined += (joined.empty() ? "" : ", ") + t;
  if (!trim_spaces(joined).empty()) {
    d.label = replace_all(tmpl, "{name}", joined);
    return d;
  }
  d.label = remove_name_placeholder(tmpl);
  // Covers a template that was only the placeholder and punctuation, so the handle keeps a
  // readable name.
  if (!has_letter_or_digit(d.label)) d.label = "Move panel column";
  return d;
}

tk::Response draw_tab_label(DockRenderCtx& ctx, tk::Ui& ui, Panel panel) {
  const std::string_view title = ctx.viewer->tab_title(panel);
  tk::Button b;
  b.text = tab_label(ctx, ui, panel, title, ctx.style.text_color).text;
  // The id comes from the panel and not from its title, so two panels with the same title get
  // separate buttons in one list.
  b.id = ui.make_id("tab-label").with(static_cast<std::uint64_t>(panel));
  tk::Response r = b.show(ui);
  // Accessibility gets the viewer's plain title, whatever text `tab_label` chose to show.
  ui.ctx().describe_widget(r, tk::AccessRole::Button, title);
  return r;
}

// Draws the entry and reports whether it was clicked in this frame. The viewer may restyle the
// visible text, while accessibility gets the `text` passed in.
bool menu_entry_button(DockRenderCtx& ctx, tk::Ui& ui, std::string_view text) {
  const WidgetText label = ctx.viewer->menu_text(ui, std::string(text), ctx.style.font, ctx.style.text_color);
  tk::MenuItem item;
  item.text = label.text;
  const tk::Response r = item.show(ui);
  ui.ctx().describe_widget(r, tk::AccessRole::MenuItem, text);
  // A menu item closes its chain when chosen.
  return r.primary_clicked();
}

// ---------------------------------------------------------------------------
// Menus

Rect new_floating_rect(const ScreenRect& g, std::array<float, 2> s, const ScreenRect& b) {
  // Starts 24 points in from the group's corner, so the new window does not cover the group
  // exactly.
  float px = g.min_x + 24.0f, py = g.min_y + 24.0f;
  float sx = s[0], sy = s[1];
  if (usable(b)) {
    // NaN or anything below 1 becomes 1, and the bounds cap the result. `std::fmax` alone would
    // also drop a NaN, so the test only spells that case out.
    auto fit_size = [](float v, float extent) { return std::fmin(std::isnan(v) ? 1.0f : std::fmax(v, 1.0f), extent); };
    sx = fit_size(sx, b.width());
    sy = fit_size(sy, b.height());
    // The size was capped first, so `b.max_x - sx` is not left of `b.min_x` and the window fits. A
    // group at x 900 with a window 300 wide in bounds of 0 to 1000 starts at 924 and is pulled
    // back to 700.
    px = std::fmin(std::fmax(px, b.min_x), b.max_x - sx);
    py = std::fmin(std::fmax(py, b.min_y), b.max_y - sy);
  }
  const float cx = px + sx, cy = py + sy;
  return Rect{px, py, cx - px, cy - py};
}

namespace dock_menus {

// True only for a panel whose node is the floating tree's top node, shown by an empty path. A
// panel with no recorded place gives false.
bool is_floating_root(const DockRenderCtx& ctx, Panel p) {
  auto it = ctx.panel_places.find(p);
  return it != ctx.panel_places.end() && it->second.kind == PanelAddress::Kind::FloatingNode && it->second.path.empty();
}

// Two missing addresses do not count as the same place.
bool same_place(const std::optional<PanelAddress>& a, const std::optional<PanelAddress>& b) {
  return a && b && *a == *b;
}

// Panels of the layout that accept tabs and sit in another node than `own`.
std::vector<Panel> other_group_panels(DockRenderCtx& ctx, Panel own) {
  const std::optional<PanelAddress> mine = ctx.drawn_layout().find_panel(own);
  std::vector<Panel> out;
  for (Panel c : ctx.drawn_layout().panels()) {
    if (c == own || !ctx.viewer->tab_rules(c).accepts_tabs) continue;
    // When `own` is not found in the layout, nothing is left out by place and every other
    // accepting panel is offered.
    if (mine && same_place(mine, ctx.drawn_layout().find_panel(c))) continue;
    out.push_back(c);
  }
  return out;
}

// Limits the list to 360 points in height, so a long one scrolls instead of making the menu
// taller.
template <class F>
void scrolled_list(tk::Ui& ui, std::string_view salt, std::string_view name, F&& add) {
  tk::ScrollArea area;
  area.id_salt = std::string(salt);
  area.name = name;
  area.max_height = 360.0f;
  area.show(ui, [&](tk::Ui& inner) {
    inner.set_min_width(64.0f);
    add(inner);
  });
}

}  // namespace dock_menus

void move_panel_to_group_rows(DockRenderCtx& ctx, tk::Ui& ui, Panel moving, std::span<const Panel> targets) {
  for (Panel t : targets) {
    if (draw_tab_label(ctx, ui, t).primary_clicked()) {
      ctx.ops.push_back(DockOp::move_panel(moving, Placement::tab(), t));
      // The choice ends the whole menu, not only this submenu.
      ui.ctx().close_all_popups();
    }
  }
}

void tab_overflow_menu_body(DockRenderCtx& ctx, tk::Ui& ui, std::span<const Panel> panels, std::size_t count,
                            std::span<const std::uint64_t> hidden) {
  for (std::uint64_t i : hidden) {
    // The hidden entries are indices, so each is checked against both limits before it is used on
    // `panels`.
    if (i >= count || i >= panels.size()) continue;
    const Panel p = panels[i];
    if (draw_tab_label(ctx, ui, p).primary_clicked()) {
      ctx.ops.push_back(DockOp::simple(DockOpKind::ActivatePanel, p));
      ctx.activated_panel = p;
      ui.ctx().close_innermost_popup();
    }
  }
}

// Shows the entries for a whole group and records each choice as an operation in `ctx.ops` or a
// request, without changing the layout here. `acting` is the panel through which those operations
// name the group.
void tab_group_menu(DockRenderCtx& ctx, tk::Ui& ui, const TabGroupContext& group, Panel acting) {
  using namespace dock_menus;
  const DockStyle& st = ctx.style;
  // True for a group without panels, which is why the code that needs a first panel tests for
  // emptiness itself.
  auto all = [&](auto pred) {
    return std::all_of(group.panels.begin(), group.panels.end(), [&](Panel p) { return pred(ctx.panel_rules(p)); });
  };
  const bool all_closable = all([](const PanelRules& r) { return r.closable; });
  const bool all_movable = all([](const PanelRules& r) { return r.movable; });
  const bool all_floatable = all([](const PanelRules& r) { return r.movable && r.floatable; });
  const bool root_of_window = group.host.kind == 2 && is_floating_root(ctx, group.active);

  // `menu_entry_button` draws as well as asks, so it must stay last in the condition; placed
  // earlier, it would show an entry that is not allowed.
  if (st.close_entries && all_closable && menu_entry_button(ctx, ui, st.close_tab_group_label))
    ctx.ops.push_back(DockOp::simple(DockOpKind::CloseGroup, acting));
  if (group.host.kind == 1 || root_of_window) {
    if (menu_entry_button(ctx, ui, group.collapsed ? st.expand_label : st.minimize_label)) {
      DockOp op = DockOp::simple(DockOpKind::SetMinimized, acting);
      // The entry toggles: a collapsed group shows the expand label and sends false, an open one
      // sends true.
      op.flag = !group.collapsed;
      ctx.ops.push_back(op);
    }
  }
  if (group.host.kind == 1 && menu_entry_button(ctx, ui, st.collapse_to_icons_label)) {
    DockOp op = DockOp::simple(DockOpKind::SetColumnIconic, acting);
    op.flag = true;
    ctx.ops.push_back(op);
  }
  // A group that is already the top node of a floating window gets no entry for floating it.
  const bool acting_root = group.host.kind == 2 && is_floating_root(ctx, acting);
  if (all_floatable && !acting_root && menu_entry_button(ctx, ui, st.float_tab_group_label)) {
    const auto size = group_floating_size(ctx, group.panels, group.rect.width(), group.rect.height());
    const Rect r = new_floating_rect(group.rect, size, ctx.screen_rect);
    ctx.ops.push_back(DockOp::move_to(DockOpKind::MoveGroup, acting, DockDestination::float_at(r)));
  }
  if (!group.panels.empty() && all_movable) {
    // One representative per target group, at its first qualifying panel.
    std::vector<Panel> targets;
    std::vector<PanelAddress> taken;
    // Only the node of the group's first panel is left out by this call, so the loop also skips
    // members of the group and places already taken. Three tabs in one other group thus give a
    // single target, the first of them.
    for (Panel c : other_group_panels(ctx, group.panels.front())) {
      if (std::find(group.panels.begin(), group.panels.end(), c) != group.panels.end()) continue;
      auto it = ctx.panel_places.find(c);
      if (it == ctx.panel_places.end()) continue;
      if (std::find(taken.begin(), taken.end(), it->second) != taken.end()) continue;
      taken.push_back(it->second);
      targets.push_back(c);
    }
    if (!targets.empty()) {
      const WidgetText label = ctx.viewer->menu_text(ui, st.move_group_to_label, st.font, st.text_color);
      tk::submenu_button(ui, label.text, [&](tk::Ui& sub) {
        scrolled_list(sub, "move-group-to", "Move group to", [&](tk::Ui& list) {
          for (Panel t : targets)
            if (draw_tab_label(ctx, list, t).primary_clicked()) {
              ctx.ops.push_back(
                  DockOp::move_to(DockOpKind::MoveGroup, acting, DockDestination::place(Placement::tab(), t)));
              list.ctx().close_all_popups();
            }
        });
      });
    }
  }
  // The acting panel stays open, so it need not be closable itself; each of the others must be. A
  // group of one has nothing else to close.
  if (st.close_others_entry && st.close_entries && group.panels.size() >= 2 &&
      std::all_of(group.panels.begin(), group.panels.end(),
                  [&](Panel p) { return p == acting || ctx.panel_rules(p).closable; }) &&
      menu_entry_button(ctx, ui, st.close_others_label))
    ctx.ops.push_back(DockOp::simple(DockOpKind::CloseOthers, acting));
  if (group.host.kind == 0 && st.frame_size_entries) {
    // The maximized panel may be another tab than `acting`, so restoring names that panel and only
    // maximizing uses `acting`.
    const bool holds_max = ctx.maximized_panel && std::find(group.panels.begin(), group.panels.end(),
                                                            *ctx.maximized_panel) != group.panels.end();
    if (menu_entry_button(ctx, ui, holds_max ? st.restore_frame_label : st.maximize_frame_label))
      ctx.panel_requests.emplace_back(0, holds_max ? *ctx.maximized_panel : acting);
  }
}

void tab_context_menu(DockRenderCtx& ctx, const TabMenuRecord& rec, tk::Ui& ui) {
  using namespace dock_menus;
  const DockStyle& st = ctx.style;
  // The viewer adds its own entries first, above the dock's.
  ctx.viewer->tab_context_menu(ui, rec.panel);
  if (rec.rules.movable && rec.rules.floatable && menu_entry_button(ctx, ui, st.float_panel_label)) {
    const auto size = floating_panel_size(ctx, rec.panel, rec.group.width(), rec.group.height());
    ctx.ops.push_back(DockOp::float_panel(rec.panel, new_floating_rect(rec.group, size, ctx.screen_rect)));
  }
  if (rec.rules.movable) {
    // Collected before the button is drawn, so there is no submenu when the panel has nowhere to
    // go.
    const std::vector<Panel> targets = other_group_panels(ctx, rec.panel);
    if (!targets.empty()) {
      const WidgetText label = ctx.viewer->menu_text(ui, st.move_to_group_label, st.font, st.text_color);
      tk::submenu_button(ui, label.text, [&](tk::Ui& sub) {
        scrolled_list(sub, "move-panel-to", "Move panel to", [&](tk::Ui& list) { move_panel_to_group_rows(ctx, list, rec.panel, targets); });
      });
    }
  }
  if (rec.rules.closable && st.close_entries && menu_entry_button(ctx, ui, st.close_panel_label))
    ctx.ops.push_back(DockOp::simple(DockOpKind::ClosePanel, rec.panel));
  // Without a group context the menu ends with the panel's own entries, with no stray separator.
  if (rec.group_ctx != nullptr) {
    tk::menu_separator(ui);
    tab_group_menu(ctx, ui, *rec.group_ctx, rec.panel);
  }
}

}  // namespace vrell
