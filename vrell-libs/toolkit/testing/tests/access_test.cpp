/*
 * Checks the accessibility tree that a frame puts out, the action requests that come back in, and
 * the reuse of outputs between frames. A request queued on the context is handled when its widget
 * is drawn in the next step, and the result shows in the widget's response, the tree's events and
 * the focus. The recycling tests hand the previous output back at the start of a frame and look
 * for anything left over from it.
 */
#include <gtest/gtest.h>

#include "vrell-libs/toolkit/testing/harness.hpp"

namespace vrell::tk::testing {
namespace access_test {

// Four widgets drawn the same way each frame. The responses of the latest frame stay in the
// members, so a test can read them after the step; slider_value carries over between frames and
// changes only through access requests.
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
    // Requests are taken before the slider is described, so the node of this same frame already
    // carries the new value. Described first, the tree would lag a frame behind.
    for (const ev::AccessRequest& req : ctx.input_mut().take_access_requests(slider.id)) {
      if (req.action == AccessAction::Increment) slider_value += 0.1;
      // The number is used, not the text, and is capped at 1: a request for 2.0 leaves the slider
      // at 1.0.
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
  // Nodes are expected in drawing order. A Label keeps its text as the value and leaves the label
  // empty; the slider's value has the six decimals std::to_string gives, so 0.5 reads 0.500000.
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
  // Compares addresses: the lookup must return the tree's own node, here found by its value
  // because its label is empty.
  EXPECT_EQ(t.find_by_label("Ready"), &t.nodes[2]);
}

TEST(ToolkitAccess, ActionRequestsActInTheNextFrame) {
  Harness h;
  Widgets w;
  auto ui = [&](Context& ctx) { w.draw(ctx); };
  h.step(ui);
  // Queued between two frames, so the second step handles them as the widgets are drawn again. The
  // queue order is ok, slider, name, while the events checked below follow the drawing order ok,
  // name, slider.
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
  // The first step makes the modal layer known. Within a frame the button is drawn before
  // set_modal_layer is called, so only a modal layer remembered from the frame before can block
  // its request.
  h.step(ui);
  h.ctx().queue_access_request({Id::of("ok"), AccessAction::Click, {}, {}});
  h.step(ui);
  EXPECT_FALSE(w.ok.primary_clicked());
}

}  // namespace access_test
}  // namespace vrell::tk::testing

namespace vrell::tk::testing {
namespace access_test {

// Frames run in the recycling form give what fresh frames give: reused
// nodes carry nothing over from the node that lived in them before, and
// shapes, events and input are those of the frame.
TEST(ToolkitAccess, RecycledFramesMatchFreshOnes) {
  Context fresh(std::make_unique<ManualClock>()), reused(std::make_unique<ManualClock>());
  FullOutput last;
  RawInput input;
  const auto scene = [](Context& ctx, int frame) {
    Painter p = ctx.layer_painter(LayerId::background());
    // A different set of widgets each frame, so nodes move between slots.
    for (int i = frame % 3; i < 6 + frame % 4; ++i) {
      // Frame 0 draws widgets 0 to 5, frame 1 widgets 1 to 6 and frame 4 widgets 1 to 5, so both
      // the count and the id in a given slot change.
      const Rect r = Rect::from_min_size({10.f, 30.f * static_cast<float>(i)}, {100.f, 24.f});
      const Response resp = ctx.interact(r, Id::of("w").with(static_cast<std::uint64_t>(i)),
                                         i % 2 ? Sense::clicks() : Sense::hover(), LayerId::background());
      // Roles rotate with i: multiples of three become sliders, the next ones labels, and the rest
      // get no description, so a role or label left in a reused node would show there.
      if (i % 3 == 0) ctx.describe_widget(resp, AccessRole::Slider, "a much longer label than sixteen bytes " + std::to_string(i));
      if (i % 3 == 1) ctx.describe_widget(resp, AccessRole::Label, "text " + std::to_string(frame));
      AccessNode& n = ctx.access_node(resp.id);
      // At most one widget a frame gets these two fields. In frame 5 the wanted index is 0 but
      // drawing starts at 2, so none does, and a value left over from an earlier frame would
      // differ from the fresh context.
      if (i == frame % 5) {
        n.selected = true;
        n.numeric_value = frame;
      }
      p.rect_filled(r, {}, Color32::gray(static_cast<std::uint8_t>(10 * i)));
      p.text(r.center(), Align2::center_center(), "w" + std::to_string(i), {12.f}, Color32::gray(static_cast<std::uint8_t>(20 * frame)));
    }
  };
  for (int frame = 0; frame < 12; ++frame) {
    RawInput raw;
    raw.screen_rect = Rect{{0.f, 0.f}, {400.f, 400.f}};
    raw.events.push_back(ev::PointerMoved{{50.f, 30.f * static_cast<float>(frame % 6) + 5.f}});
    input.screen_rect = raw.screen_rect;
    // Both contexts get equal events, copied before either frame begins, because begin_frame with
    // an output to recycle empties the input it is given.
    input.events = raw.events;
    fresh.begin_frame(raw);
    scene(fresh, frame);
    const FullOutput want = fresh.end_frame();
    // Hands the previous output back for reuse; last must not be read again until end_frame
    // assigns the new one. In frame 0 it is a default-made output.
    reused.begin_frame(input, std::move(last));
    EXPECT_TRUE(input.events.empty());
    scene(reused, frame);
    last = reused.end_frame();
    ASSERT_EQ(last.access.nodes.size(), want.access.nodes.size()) << frame;
    for (std::size_t i = 0; i < want.access.nodes.size(); ++i) {
      const AccessNode &a = last.access.nodes[i], &b = want.access.nodes[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.role, b.role);
      EXPECT_EQ(a.label, b.label);
      EXPECT_EQ(a.value, b.value);
      EXPECT_EQ(a.selected, b.selected);
      EXPECT_EQ(a.numeric_value, b.numeric_value);
      EXPECT_EQ(a.actions, b.actions);
      EXPECT_EQ(a.rect, b.rect);
    }
    EXPECT_EQ(record_shapes(last.shapes).size(), record_shapes(want.shapes).size());
    // The count check above does not stop the test, so the loop is bounded by both lists. The node
    // loop needs no such bound, since its size check is an ASSERT.
    for (std::size_t i = 0; i < want.shapes.size() && i < last.shapes.size(); ++i) {
      const PaintRecord a = record_of(last.shapes[i]), b = record_of(want.shapes[i]);
      EXPECT_EQ(a.rect, b.rect);
      EXPECT_EQ(a.fill, b.fill);
      EXPECT_EQ(a.text, b.text);
    }
    EXPECT_EQ(last.access.events.size(), want.access.events.size());
  }
}

// Each window recycles its own output: the main window's nodes and shapes
// never show up in the tool window's output or the other way round, each
// keeps its own scale, and the shared font atlas goes out once, with the
// first output of the frame.
TEST(ToolkitAccess, ViewportsRecycleTheirOwnOutputs) {
  const ViewportId tool = ViewportId::of("tool");
  Context ctx(std::make_unique<ManualClock>());
  FullOutput main_last, tool_last;
  RawInput main_in, tool_in;
  const auto widget = [](Context& c, std::string_view name, float y) {
    const Response r = c.interact(Rect::from_min_size({10.f, y}, {80.f, 20.f}), Id::of(name), Sense::clicks(),
                                  LayerId::background());
    c.describe_widget(r, AccessRole::Button, std::string(name));
    c.layer_painter(LayerId::background()).rect_filled(r.rect, {}, Color32::gray(90));
  };
  for (int frame = 0; frame < 5; ++frame) {
    main_in.screen_rect = Rect{{0.f, 0.f}, {400.f, 300.f}};
    main_in.events.push_back(ev::PointerMoved{{20.f, 15.f}});
    tool_in.screen_rect = Rect{{0.f, 0.f}, {200.f, 100.f}};
    tool_in.native_pixels_per_point = 2.f;
    ctx.begin_frame(main_in, std::move(main_last));
    EXPECT_TRUE(main_in.events.empty());
    for (const char* name : {"a", "b", "c"}) widget(ctx, name, 30.f * static_cast<float>(name[0] - 'a'));
    // The tool window's frame is nested in the main one. What is drawn up to end_viewport goes to
    // the tool's output; d, drawn afterwards, lands in the main output again, as the fourth label
    // there.
    ctx.begin_viewport(tool, tool_in, std::move(tool_last));
    widget(ctx, "t", 10.f);
    tool_last = ctx.end_viewport();
    widget(ctx, "d", 100.f);
    main_last = ctx.end_frame();

    std::vector<std::string> main_labels, tool_labels;
    for (const AccessNode& n : main_last.access.nodes) main_labels.push_back(n.label);
    for (const AccessNode& n : tool_last.access.nodes) tool_labels.push_back(n.label);
    EXPECT_EQ(main_labels, (std::vector<std::string>{"a", "b", "c", "d"})) << frame;
    EXPECT_EQ(tool_labels, std::vector<std::string>{"t"}) << frame;
    EXPECT_EQ(main_last.shapes.size(), 4u) << frame;
    EXPECT_EQ(tool_last.shapes.size(), 1u) << frame;
    EXPECT_EQ(main_last.pixels_per_point, 1.f);
    EXPECT_EQ(tool_last.pixels_per_point, 2.f);
    int atlas = 0;
    for (const FullOutput* out : {&tool_last, &main_last})
      for (const TextureUpload& u : out->textures_delta.set) atlas += u.id == TextureManager::kFontAtlas;
    EXPECT_EQ(atlas, frame == 0 ? 1 : 0) << frame;
  }
}

}  // namespace access_test
}  // namespace vrell::tk::testing
