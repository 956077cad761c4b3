#include <gtest/gtest.h>

#include "vrell-libs/ui/docking/render/dock_helpers.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace vrell {
namespace docking_helpers_test {
using namespace test;
using P = Panel;

class TitleViewer : public TabViewer {
 public:
  std::string title = "  Graph  ";
  void tab_content(tk::Ui&, Panel) override {}
  std::string tab_title(Panel) override { return title; }
  PanelRules tab_rules(Panel) override { return {}; }
  SizeLimits tab_size_limits(Panel) override { return {}; }
};

TEST(DockHelpers, CanonicalTrees) {
  const DockNode a = tabs({P::Explorer}), b = tabs({P::Library}), c = tabs({P::Console});
  EXPECT_EQ(canonical_dock_tree(hsplit(hsplit(a, b, 0.3f), c, 0.8f)), canonical_dock_tree(hsplit(a, hsplit(b, c))));
  // A split of another axis inside keeps its place.
  const DockNode mixed = canonical_dock_tree(hsplit(a, vsplit(b, c), 0.2f));
  ASSERT_NE(mixed.as_split(), nullptr);
  ASSERT_NE(mixed.as_split()->second->as_split(), nullptr);
  EXPECT_EQ(mixed.as_split()->second->as_split()->axis, SplitAxis::Vertical);
  EXPECT_NE(mixed, canonical_dock_tree(hsplit(a, hsplit(b, c))));
}

TEST(DockHelpers, TabDragStartDistance) {
  const std::optional<PendingTabPress> press = PendingTabPress{P::Console, {10, 10}};
  EXPECT_FALSE(tab_drag_start(press, {11.9f, 10}));
  EXPECT_TRUE(tab_drag_start(press, {12.0f, 10}));
  EXPECT_FALSE(tab_drag_start(std::nullopt, {100, 100}));
}

TEST(DockHelpers, LabelsRulesOrderAndStates) {
  TitleViewer v;
  EXPECT_EQ(drag_bar_label("Move {name}", v, P::Graph), "Move Graph");
  EXPECT_EQ(drag_bar_label("Move tabs", v, P::Graph), "Move tabs");
  v.title = "   ";
  EXPECT_EQ(drag_bar_label("{name}", v, P::Graph), "Move tab group");

  EXPECT_EQ(panel_rules_for(true, P::Graph), (PanelRules{false, false, false, false, true}));
  EXPECT_EQ(panel_rules_for(true, P::Console), (PanelRules{false, false, false, true, true}));
  EXPECT_EQ(panel_rules_for(false, P::Console), PanelRules{});

  const FloatingTree x = window(tabs({P::Console})), y = window(tabs({P::History})), none = window(tabs({}));
  const std::vector<std::uint64_t> order{floating_area_id(P::History).value(), floating_area_id(P::Console).value()};
  EXPECT_TRUE(floating_order(y, x, order));
  EXPECT_FALSE(floating_order(x, y, order));
  EXPECT_TRUE(floating_order(x, none, order));  // never shown: at the end
  EXPECT_FALSE(floating_order(none, none, order));

  std::map<Panel, int> states{{P::Console, 7}};
  ensure_panel_states(states, tabs({P::Console, P::History}), [](Panel) { return 1; });
  EXPECT_EQ(states, (std::map<Panel, int>{{P::Console, 7}, {P::History, 1}}));
}

}  // namespace docking_helpers_test
}  // namespace vrell
