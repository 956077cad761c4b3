// The application's tab viewer.
#include "gui/docking/app_docking.hpp"

#include "core/text.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/widgets/list_filters.hpp"

namespace olv::gui {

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
      vrell::tk::Ui inner = ui.child_in({{r.min.x + 6, r.min.y + 4}, {r.max.x - 6, r.max.y - 4}},
                                        vrell::tk::Layout::top_down());
      if (app_.draw_panel) app_.draw_panel(app_, inner, p);
      ui.advance_past(inner.min_rect());
      return;
    }
  }
}

std::string AppTabViewer::native_window_title(const vrell::DockNode& root, std::optional<Panel> title_panel) {
  if (title_panel) {
    const std::string own = tab_title(*title_panel);
    if (const std::string_view t = trim_unicode(own); !t.empty()) return std::string(t);
  }
  std::vector<vrell::TabsNode> stacks;
  for (const auto& [leaf, path] : vrell::tree_leaves(root))
    if (const vrell::TabsNode* t = leaf->as_tabs()) stacks.push_back(*t);
  return stacked_window_title(stacks, [&](Panel p) { return tab_title(p); }).value_or(std::string());
}

std::string AppTabViewer::tab_title(Panel p) {
  switch (p) {
    case Panel::Graph:
      if (app_.active_graph < app_.graph_names.size())
        return subject_title(app_.graph_names[app_.active_graph], app_.tr("Graph"));
      return app_.tr("Graph");
    case Panel::Explorer: return app_.tr("Explorer");
    case Panel::Library: return app_.tr("Library");
    case Panel::View3d: return subject_title(app_.mesh_name, app_.tr("3D View"));
    case Panel::View2d: return subject_title(app_.view2d_node_title, app_.tr("2D View"));
    case Panel::Properties: return app_.properties_title;
    case Panel::Console: return app_.tr("Console");
    case Panel::History: return app_.tr("History");
  }
  return {};
}

vrell::PanelRules AppTabViewer::tab_rules(Panel p) {
  if (p == Panel::Graph) return {false, false, false, false, true};
  return {};
}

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
