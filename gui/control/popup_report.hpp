#pragma once
// What "ui.inspect" reports of the popups, menus, windows and dialogs a
// frame drew in the main window: each with its rectangle and its labelled
// widgets, so that a scenario can check that all of it lies inside the
// window and that every menu row is wide enough for its text.
//
// Report key "popups": a list, in publishing order, of {"role" (the role's
// name: "menu", "window", "dialog", "tooltip", "combo box" (an open list),
// "colour well" (an open picker)), "label", "rect", "items"}, each item
// {"role", "label", "rect", "textWidth", "submenu"} ("textWidth": the
// width of the label in the menu font, for menu items and list rows, else
// null; "submenu": whether the entry opens a submenu).
#include <string>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/toolkit/a11y/access.hpp"

namespace vrell::tk {
class Context;
}

namespace olv::gui {

struct PopupItemRecord {
  vrell::tk::AccessRole role = vrell::tk::AccessRole::Unknown;
  std::string label;
  vrell::tk::Rect rect;
  // A menu entry that opens a submenu.
  bool submenu = false;
};

struct PopupRecord {
  vrell::tk::AccessRole role = vrell::tk::AccessRole::Unknown;
  std::string label;
  vrell::tk::Rect rect;
  std::vector<PopupItemRecord> items;
};

// The popups of a frame's tree (their records refilled in place: a frame
// without popups allocates nothing).
void collect_popups(const vrell::tk::AccessTree& tree, std::vector<PopupRecord>& out);
// The report's "popups" value; text widths are measured with `ctx`'s fonts.
Json popups_json(const std::vector<PopupRecord>& popups, vrell::tk::Context& ctx);
// The report's "widgets" value for the request's "widgets" parameter (a
// list of labels; "text*" matches labels that begin with "text", "role:r"
// every widget of the role named r): the widgets asked for, {"label",
// "role", "rect", "enabled", "value"}, in publishing order. Null without the
// parameter.
Json widgets_json(const vrell::tk::AccessTree& tree, const Json* labels);

}  // namespace olv::gui
