#pragma once
// The tab viewer the docking drawing tests share: the application's rules
// and sizes (the graph is pinned and larger), titles from the panel names
// unless `titles` says otherwise, and the panels whose content it drew.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell::test {

class AppLikeViewer : public TabViewer {
 public:
  std::vector<Panel> drawn;
  std::map<Panel, std::string> titles;
  // The size of a new floating window; none leaves it to the dock.
  std::optional<std::array<float, 2>> floating_size = std::array<float, 2>{420, 320};
  // Use the library's default floating size instead of `floating_size`.
  bool library_floating_size = false;

  void tab_content(tk::Ui&, Panel p) override { drawn.push_back(p); }
  std::string_view tab_title(Panel p) override {
    const auto it = titles.find(p);
    if (it != titles.end()) return it->second;
    return panel_name(p);
  }
  PanelRules tab_rules(Panel p) override {
    if (p == Panel::Graph) return {false, false, false, false, true};
    return {};
  }
  SizeLimits tab_size_limits(Panel p) override {
    if (p == Panel::Graph) return {240, 160, 1000000, 1000000};
    return {120, 60, 1000000, 1000000};
  }
  std::optional<std::array<float, 2>> tab_floating_size(Panel p) override {
    return library_floating_size ? TabViewer::tab_floating_size(p) : floating_size;
  }
};

}  // namespace vrell::test
