// The application's tab viewer.
#include "gui/docking/app_docking.hpp"

#include "core/text.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/widgets/list_filters.hpp"
#include "vrell-libs/ui/docking/render/dock_helpers.hpp"

namespace olv::gui {

// The graph and the two views get the whole ui, edge to edge. The other panels draw into an inset
// child ui.
void AppTabViewer::tab_content(vrell::tk::Ui& ui, Panel p) {
  switch (p) {
    case Panel::Graph:
    case Panel::View3d:
    case Panel::View2d:
      if (app_.draw_panel) app_.draw_panel(app_, ui, p);
      return;
    default: {
      // A frame with a margin of 6 points left and right, 4 top and bottom,
      // painting nothing of its own.
      const vrell::tk::Rect r = ui.max_rect();
      // A 300 by 200 area starting at (0, 0) leaves the body (6, 4) to (294, 196).
      vrell::tk::Ui inner = ui.child_in({{r.min.x + 6, r.min.y + 4}, {r.max.x - 6, r.max.y - 4}},
                                        vrell::tk::Layout::top_down());
      if (app_.draw_panel) app_.draw_panel(app_, inner, p);
      // The outer ui moves on by what the body really used, which may differ from the inset
      // rectangle.
      ui.advance_past(inner.min_rect());
      return;
    }
  }
}

std::string AppTabViewer::native_window_title(const vrell::DockNode& root, std::optional<Panel> title_panel) {
  if (title_panel) {
    // The trimmed view points into text that a later title call may rewrite, so it is copied into
    // the result.
    if (const std::string_view t = trim_unicode(tab_title(*title_panel)); !t.empty()) return std::string(t);
  }
  std::vector<vrell::TabsNode> stacks;
  for (const auto& [leaf, path] : vrell::tree_leaves(root))
    if (const vrell::TabsNode* t = leaf->as_tabs()) stacks.push_back(*t);
  return stacked_window_title(stacks, [&](Panel p) { return tab_title(p); }).value_or(std::string());
}

// For most panels the view points into that panel's slot in the `titles` array, so it is good only
// until the next call for the same panel. Copy it to keep it longer.
std::string_view AppTabViewer::tab_title(Panel p) {
  // Made again on every call, in the panel's own string.
  std::string& title = app_.titles[static_cast<std::size_t>(p) % app_.titles.size()];
  // Without this the slot would grow by one title per call, as the cases below append.
  title.clear();
  switch (p) {
    case Panel::Graph:
      // The index can lie outside the list, for example when there are no graphs. The title is
      // then the plain translated word.
      if (app_.active_graph < app_.graph_names.size())
        append_subject_title(title, app_.graph_names[app_.active_graph], app_.tr("Graph"));
      else
        title.append(app_.tr("Graph"));
      break;
    case Panel::Explorer: title.append(app_.tr("Explorer")); break;
    case Panel::Library: title.append(app_.tr("Library")); break;
    case Panel::View3d: append_subject_title(title, app_.mesh_name, app_.tr("3D View")); break;
    // This title and the properties title are handed out straight from the application state, and
    // their slots stay empty.
    case Panel::View2d: return app_.view2d_title;
    case Panel::Properties: return app_.properties_title;
    case Panel::Console: title.append(app_.tr("Console")); break;
    case Panel::History: title.append(app_.tr("History")); break;
  }
  return title;
}

vrell::PanelRules AppTabViewer::tab_rules(Panel p) { return vrell::panel_rules_for(false, p); }

vrell::SizeLimits AppTabViewer::tab_size_limits(Panel p) {
  if (p == Panel::Graph) return {240, 160, 1000000, 1000000};
  return {120, 60, 1000000, 1000000};
}

std::optional<std::array<float, 2>> AppTabViewer::tab_floating_size(Panel) { return std::array<float, 2>{420, 320}; }

vrell::WidgetText AppTabViewer::tab_label_text(vrell::tk::Ui&, Panel, std::string text, const vrell::FontId& font,
                                               vrell::Color32 color) {
  vrell::WidgetText w;
  w.text = std::move(text);
  w.rich = true;
  w.font = font;
  w.color = color;
  w.strong = true;
  return w;
}

}  // namespace olv::gui
