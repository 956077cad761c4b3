#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {
namespace access_test {

struct Widgets {
  Response ok, name, caption, slider;
  double slider_value = 0.5;

  void draw(Context& ctx) {
    const LayerId bg = LayerId::background();
    ok = ctx.interact(Rect::from_min_size({10.f, 10.f}, {60.f, 24.f}), Id::of("ok"), Sense::clicks(), bg);
    ctx.describe_widget(ok, AccessRole::Button, "Graph");  // replaced below: the later one wins
    ctx.describe_widget(ok, AccessRole::Button, "OK");
    name = ctx.interact(Rect::from_min_size({10.f, 40.f}, {120.f, 24.f}), Id::of("name"), Sense::clicks(), bg);
    ctx.describe_widget(name, AccessRole::TextInput, "Graph name");
    ctx.access_node(name.id).value = "Untitled";
    caption = ctx.interact(Rect::from_min_size({10.f, 70.f}, {120.f, 16.f}), Id::of("caption"), Sense::hover(), bg);
    ctx.describe_widget(caption, AccessRole::Label, "Ready");
    slider = ctx.interact(Rect::from_min_size({10.f, 90.f}, {120.f, 14.f}), Id::of("slider"), Sense::click_and_drag(), bg);
    for (const ev::AccessRequest& req : ctx.input_mut().take_access_requests(slider.id)) {
      if (req.action == AccessAction::Increment) slider_value += 0.1;
      if (req.action == AccessAction::SetValue && req.number) slider_value = std::min(1.0, *req.number);
      slider.mark_changed();
    }
    ctx.describe_widget(slider, AccessRole::Slider, "Opacity");
    AccessNode& n = ctx.access_node(slider.id);
    n.numeric_value = slider_value;
    n.value = std::to_string(slider_value);
    n.add_action(AccessAction::Increment);
    n.add_action(AccessAction::SetValue);
  }
};

TEST(ToolkitAccess, TreeListsRoleLabelAndValue) {
  Harness h;
  Widgets w;
  h.step([&](Context& ctx) { w.draw(ctx); });
  const AccessTree& t = h.access();
  ASSERT_EQ(t.nodes.size(), 4u);
  struct Want {
    const char* id;
    AccessRole role;
    const char* label;
    const char* value;
  };
  const Want want[] = {{"ok", AccessRole::Button, "OK", ""},
                       {"name", AccessRole::TextInput, "Graph name", "Untitled"},
                       {"caption", AccessRole::Label, "", "Ready"},
                       {"slider", AccessRole::Slider, "Opacity", "0.500000"}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(t.nodes[i].id, Id::of(want[i].id));
    EXPECT_EQ(t.nodes[i].role, want[i].role);
    EXPECT_EQ(t.nodes[i].label, want[i].label);
    EXPECT_EQ(t.nodes[i].value, want[i].value);
  }
  EXPECT_EQ(t.nodes[0].rect, Rect::from_min_size({10.f, 10.f}, {60.f, 24.f}));
  EXPECT_TRUE(t.nodes[0].supports(AccessAction::Click));
  EXPECT_FALSE(t.nodes[2].supports(AccessAction::Click));
  EXPECT_EQ(t.find_by_label("Ready"), &t.nodes[2]);
}

TEST(ToolkitAccess, ActionRequestsActInTheNextFrame) {
  Harness h;
  Widgets w;
  auto ui = [&](Context& ctx) { w.draw(ctx); };
  h.step(ui);
  h.ctx().queue_access_request({Id::of("ok"), AccessAction::Click, {}, {}});
  h.ctx().queue_access_request({Id::of("slider"), AccessAction::SetValue, "2", 2.0});
  h.ctx().queue_access_request({Id::of("name"), AccessAction::Focus, {}, {}});
  h.step(ui);
  EXPECT_TRUE(w.ok.primary_clicked());
  EXPECT_TRUE(w.ok.fake_primary_click);
  EXPECT_EQ(w.slider_value, 1.0);
  EXPECT_TRUE(w.name.gained_focus);
  // The click travels with the button's description; focus and value change too.
  const auto& events = h.access().events;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].kind, AccessEventKind::Clicked);
  EXPECT_EQ(events[0].label, "OK");
  EXPECT_EQ(events[1].kind, AccessEventKind::FocusGained);
  EXPECT_EQ(events[1].label, "Graph name");
  EXPECT_EQ(events[2].kind, AccessEventKind::ValueChanged);
  EXPECT_EQ(events[2].value, "1.000000");
  EXPECT_EQ(h.access().focus, Id::of("name"));
  EXPECT_TRUE(h.access().find(Id::of("name"))->focused);
  // Handled once: the next frame has no click.
  h.step(ui);
  EXPECT_FALSE(w.ok.primary_clicked());
  EXPECT_TRUE(h.access().events.empty());
}

TEST(ToolkitAccess, ModalBlocksActionsBelow) {
  Harness h;
  Widgets w;
  const LayerId dialog{Order::Foreground, Id::of("dialog")};
  auto ui = [&](Context& ctx) {
    w.draw(ctx);
    ctx.set_layer_area(dialog, Rect::from_min_size({300.f, 300.f}, {100.f, 100.f}));
    ctx.set_modal_layer(dialog);
  };
  h.step(ui);
  h.ctx().queue_access_request({Id::of("ok"), AccessAction::Click, {}, {}});
  h.step(ui);
  EXPECT_FALSE(w.ok.primary_clicked());
}

}  // namespace access_test
}  // namespace vrell::tk::testing
