#pragma once
// Menu bar, drop-down menus, submenus and context menus. Which menus are
// open is the context's popup stack: a menu opened from a bar or a widget
// is the outermost popup, each submenu the popup after its parent's.
// An item is chosen by a completed primary click over it (press and release
// on the item), by Enter or Space while it has the keyboard focus, or by an
// accessibility click; choosing an item closes the whole chain. Escape
// closes the innermost open menu; a press outside every open menu closes
// them all. Keys: Down on a focused bar title opens its menu; Up and Down
// move the focus through the innermost menu's items, Right opens a focused
// submenu entry and Left closes the submenu; Enter or Space chooses.
#include <optional>
#include <string>
#include <string_view>

#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace vrell::tk {

// Minimum content widths of a bar's drop-down menus and of context menus.
inline constexpr float kMenuMinWidth = 220.f;
inline constexpr float kContextMenuMinWidth = 290.f;

// The region of an open menu's items, and the menu's frame around them.
struct MenuArea {
  Id popup;
  LayerId layer;
  Ui content;
};

// Publishes the accessibility nodes made while it lives as children of
// `parent` (an open menu under the widget that opened it).
class AccessParentScope {
 public:
  AccessParentScope(Context& ctx, Id parent) : ctx_(ctx) { ctx_.push_access_parent(parent); }
  ~AccessParentScope() { ctx_.pop_access_parent(); }
  AccessParentScope(const AccessParentScope&) = delete;
  AccessParentScope& operator=(const AccessParentScope&) = delete;

 private:
  Context& ctx_;
};

// Where a context menu opened from the keyboard or by an assistive tool
// appears (a secondary click opens it at the pointer): its top-left corner
// at `at`, the menu moved inside `within` as far as it fits there, and on
// the screen in any case. Without one it opens at the target's centre.
struct ContextMenuPlace {
  Vec2 at;
  Rect within = Rect::everything();
};

namespace menu_detail {
// `name` is the menu's accessible name: the title or entry that opens it (a
// context menu has none).
std::optional<MenuArea> begin_menu(Context& ctx, Id popup, Vec2 origin, float min_width, bool enabled,
                                   std::string_view name = {});
void end_menu(Context& ctx, MenuArea& area);
// Opens the context menu `popup` of `target` on its secondary click; the
// position of the open menu.
std::optional<Vec2> context_origin(Context& ctx, const Response& target, Id popup,
                                   const ContextMenuPlace* place = nullptr);
// Opens the context menu `popup` with its corner at `at`, kept inside
// `keep_in` as far as it fits. Opened by a key on `key_opener` (null for
// the pointer or an assistive tool), its first item takes the keyboard and
// Escape gives it back.
void open_context(Context& ctx, Id popup, Vec2 at, std::optional<Rect> keep_in, Id key_opener);
}  // namespace menu_detail

// A row of menu titles along the top of `ui`.
template <class F>
Response menu_bar(Ui& ui, F&& add) {
  const Id bar = ui.make_id("menu-bar");
  Response r = ui.horizontal([&](Ui& row) {
    row.ctx().push_access_parent(bar);
    add(row);
    row.ctx().pop_access_parent();
    return row.interact(row.min_rect(), bar, Sense::hover());
  });
  ui.ctx().describe_widget(r, AccessRole::MenuBar, "");
  return r;
}

// A title that opens a drop-down menu below it on a click (and, while
// another menu of the same bar is open, on hover). `add` draws the items.
Response menu_button_header(Ui& ui, std::string_view title, Id popup, bool enabled);
// Opens the bar's menu `popup` as the Down key on its focused title does:
// its first item takes the keyboard. Called before its title is drawn.
void open_menu_with_keyboard(Context& ctx, Id popup);
template <class F>
Response menu_button(Ui& ui, std::string_view title, F&& add, float min_width = kMenuMinWidth, bool enabled = true) {
  const Id popup = ui.make_id(title).with("menu");
  Response r = menu_button_header(ui, title, popup, enabled);
  if (ui.ctx().is_popup_open(popup)) {
    // The open menu is published as a child of its title.
    AccessParentScope opener(ui.ctx(), r.id);
    if (auto area = menu_detail::begin_menu(ui.ctx(), popup, r.rect.left_bottom(), min_width, enabled, title)) {
      add(area->content);
      menu_detail::end_menu(ui.ctx(), *area);
    }
  }
  return r;
}

// An entry of a menu that opens a submenu to its side when hovered (or
// clicked). Must be drawn inside an open menu's items.
Response submenu_header(Ui& ui, std::string_view title, Id popup, bool enabled);
template <class F>
Response submenu_button(Ui& ui, std::string_view title, F&& add, bool enabled = true, float min_width = 0.f) {
  const Id popup = ui.make_id(title).with("submenu");
  Response r = submenu_header(ui, title, popup, enabled);
  if (enabled && ui.ctx().is_popup_open(popup)) {
    AccessParentScope opener(ui.ctx(), r.id);
    if (auto area =
            menu_detail::begin_menu(ui.ctx(), popup, r.rect.right_top() + Vec2{2.f, -4.f}, min_width, true, title)) {
      add(area->content);
      menu_detail::end_menu(ui.ctx(), *area);
    }
  }
  return r;
}

// A menu item: its text and, right-aligned, a shortcut text. The response's
// `primary_clicked()` is the choice; the chain of menus closes with it.
// `selected` adds a check mark and the selected state.
struct MenuItem {
  ShownText text{};
  ShownText shortcut{};
  bool enabled = true;
  std::optional<bool> selected{};
  Response show(Ui& ui) const;
};
Response menu_item(Ui& ui, std::string_view text, std::string_view shortcut = {}, bool enabled = true);
// A separator line between groups of items (published as a separator).
Response menu_separator(Ui& ui);
// Closes every open menu (after a choice that did not come from an item).
void close_menus(Context& ctx);
// Whether `ui` lays out the items of the menu being drawn: a menu opened
// from a widget there is a submenu.
bool is_in_menu(const Ui& ui);

// The popup id of `target`'s context menu: whether it is open before
// `context_menu` is drawn tells an opening frame from the others.
inline Id context_menu_id(const Response& target) { return target.id.with("context-menu"); }

// Opens `target`'s context menu at `place` as a secondary click there does
// (kept inside the place's area as far as it fits), for a widget with an
// opening gesture of its own (a key over it); its `context_menu` draws it
// from this frame on.
void open_context_menu(Context& ctx, const Response& target, const ContextMenuPlace& place);

// What `context_menu` gives: the target's response, passed through so that
// the call can wrap the widget's, and whether the menu is open after this
// frame.
struct ContextMenuOutput {
  Response response;
  bool open = false;
};

// A menu that opens at the pointer on a secondary click on `target`
// (wherever the click was), or at `place` from the keyboard, and stays
// open until an item is chosen, Escape or a press elsewhere.
template <class F>
ContextMenuOutput context_menu(Ui& ui, const Response& target, F&& add, float min_width = kContextMenuMinWidth,
                               const std::optional<ContextMenuPlace>& place = std::nullopt) {
  Context& ctx = ui.ctx();
  const Id popup = context_menu_id(target);
  const std::optional<Vec2> at = menu_detail::context_origin(ctx, target, popup, place ? &*place : nullptr);
  if (!at) return {target, false};
  AccessParentScope opener(ctx, target.id);
  if (auto area = menu_detail::begin_menu(ctx, popup, *at, min_width, true)) {
    add(area->content);
    menu_detail::end_menu(ctx, *area);
  }
  return {target, ctx.is_popup_open(popup)};
}
}  // namespace vrell::tk
