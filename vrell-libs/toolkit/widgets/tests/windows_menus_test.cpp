#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/color_picker.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"

namespace vrell::tk {
namespace windows_menus_test {

using testing::Harness;
namespace script = testing::script;

Vec2 center_of(const Harness& h, std::string_view label) {
  const AccessNode* n = h.access().find_by_label(label);
  EXPECT_NE(n, nullptr) << label;
  return n ? n->rect.center() : Vec2{};
}

// ---- windows and modals ----

struct TwoWindows {
  Harness h;
  bool below_open = true, top_open = true, modal_open = true;
  int below_clicks = 0, top_clicks = 0;
  void ui(Context& ctx) {
    if (below_open) {
      bool open = true;
      Window w{.title = "Below", .id = Id::of("below"), .default_size = {500.f, 400.f}};
      w.open = &open;
      w.show(ctx, [&](Ui& ui) { below_clicks += button(ui, "Below button").primary_clicked(); });
      below_open = open;
    }
    if (modal_open) {
      bool open = true;
      Window w{.title = "Modal", .id = Id::of("modal"), .default_size = {200.f, 120.f}, .modal = true};
      w.open = &open;
      w.show(ctx, [&](Ui& ui) { button(ui, "Modal button"); });
      modal_open = open;
    }
    if (top_open) {
      bool open = true;
      Window w{.title = "Top", .id = Id::of("top"), .default_size = {160.f, 100.f}, .modal = true};
      w.open = &open;
      w.show(ctx, [&](Ui& ui) { top_clicks += button(ui, "Top button").primary_clicked(); });
      top_open = open;
    }
  }
  void run(const testing::Script& s) {
    h.run(s, [this](Context& c) { ui(c); });
  }
};

TEST(Windows, ModalBlocksBelowAndEscapeClosesOnlyTheTopmost) {
  TwoWindows t;
  t.run({{}, {}});
  // The window below is not covered by the modal cards where its button is.
  const Vec2 below = center_of(t.h, "Below button");
  t.run(script::click(below));
  EXPECT_EQ(t.below_clicks, 0);
  // Escape closes the topmost modal only, then the next one.
  t.run(script::key(Key::Escape));
  EXPECT_FALSE(t.top_open);
  EXPECT_TRUE(t.modal_open);
  t.run({{}});
  t.run(script::key(Key::Escape));
  EXPECT_FALSE(t.modal_open);
  EXPECT_TRUE(t.below_open);
  // No modal left: the window below takes clicks, Escape does not close it.
  t.run({{}, {}});
  t.run(script::click(center_of(t.h, "Below button")));
  EXPECT_EQ(t.below_clicks, 1);
  t.run(script::key(Key::Escape));
  EXPECT_TRUE(t.below_open);
}

TEST(Windows, AModalOpenedLaterIsTopmostWhereverItIsDrawn) {
  TwoWindows t;
  t.modal_open = false;
  t.run({{}, {}});
  // "Modal" is drawn before "Top" but opens later, so it lies on top.
  t.modal_open = true;
  t.run({{}, {}});
  t.run(script::key(Key::Escape));
  EXPECT_FALSE(t.modal_open);
  EXPECT_TRUE(t.top_open);
}

TEST(Windows, CloseButtonClearsTheFrameCopyAndTitleDragMoves) {
  Harness h;
  bool shown = true;
  WindowOutput out;
  auto ui = [&](Context& ctx) {
    if (!shown) return;
    bool copy = true;
    Window w{.title = "New graph", .id = Id::of("new-graph"), .default_size = {440.f, 290.f}};
    w.open = &copy;
    out = w.show(ctx, [](Ui& ui) { label(ui, "body"); });
    shown = copy;
  };
  h.run({{}, {}}, ui);
  EXPECT_EQ(out.rect, Rect::from_center_size({400.f, 300.f}, {440.f, 290.f}));
  const AccessNode* win = h.access().find_by_label("New graph");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->role, AccessRole::Window);
  const Vec2 title_at = out.rect.min + Vec2{60.f, 10.f};
  h.run(script::drag(title_at, title_at + Vec2{30.f, 20.f}, 4), ui);
  EXPECT_EQ(out.rect.min, (Rect::from_center_size({400.f, 300.f}, {440.f, 290.f}).min + Vec2{30.f, 20.f}));
  const AccessNode* close = h.access().find_by_label("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->parent, Id::of("new-graph"));
  h.run(script::click(close->rect.center()), ui);
  EXPECT_FALSE(shown);
}

TEST(Windows, ResizableWindowGrowsByItsGripAndKeepsAMinimum) {
  Harness h;
  WindowOutput out;
  auto ui = [&](Context& ctx) {
    Window w{.title = "Export", .id = Id::of("export"), .default_size = {200.f, 150.f}, .resizable = true};
    out = w.show(ctx, [](Ui&) {});
  };
  h.run({{}, {}}, ui);
  const Vec2 grip = out.rect.max - Vec2{4.f, 4.f};
  h.run(script::drag(grip, grip + Vec2{40.f, 30.f}, 4), ui);
  EXPECT_EQ(out.rect.size(), (Vec2{240.f, 180.f}));
  const Vec2 grip2 = out.rect.max - Vec2{4.f, 4.f};
  h.run(script::drag(grip2, grip2 - Vec2{500.f, 500.f}, 4), ui);
  EXPECT_GE(out.rect.width(), 60.f);
  EXPECT_GE(out.rect.height(), kWindowTitleHeight);
}

TEST(Windows, ModalAreaClosesOnBackdropClickNotOnItsCard) {
  Harness h;
  ModalOutput out;
  auto ui = [&](Context& ctx) {
    out = Modal{.id = Id::of("expose")}.show(ctx, [](Ui& ui) { label(ui, "Expose parameter"); });
  };
  h.run({{}, {}}, ui);
  ASSERT_TRUE(out.rect.is_positive());
  h.run(script::click(out.rect.center()), ui);
  EXPECT_FALSE(out.should_close);
  h.run(script::click({5.f, 5.f}), ui);
  EXPECT_TRUE(out.should_close);
  // The backdrop: black at alpha 100 over the whole screen.
  bool backdrop = false;
  for (const PaintRecord& r : h.records())
    if (r.kind == PaintKind::Rect && r.fill == Color32::black_alpha(kModalBackdropAlpha) && r.rect == h.ctx().screen_rect())
      backdrop = true;
  EXPECT_TRUE(backdrop);
}

// ---- menus ----

struct Menus {
  Harness h;
  int saves = 0, pngs = 0, context_picks = 0, presses_seen = 0;
  bool context_open = false;
  Response separator_response, area_response, context_response;
  void ui(Context& ctx) {
    Ui root = central_ui(ctx);
    menu_bar(root, [&](Ui& bar) {
      menu_button(bar, "File", [&](Ui& m) {
        if (menu_item(m, "Save", "Ctrl+S").primary_clicked()) ++saves;
        submenu_button(m, "Export", [&](Ui& s) {
          if (menu_item(s, "PNG").primary_clicked()) ++pngs;
          menu_item(s, "EXR");
        });
        separator_response = menu_separator(m);
        menu_item(m, "Exit", {}, false);
      });
      menu_button(bar, "Edit", [&](Ui& m) { menu_item(m, "Undo"); });
    });
    area_response = root.allocate_response({300.f, 200.f}, Sense::clicks());
    const ContextMenuOutput out = context_menu(root, area_response, [&](Ui& m) {
      if (menu_item(m, "Rename").primary_clicked()) ++context_picks;
    });
    context_open = out.open;
    context_response = out.response;
  }
  void run(const testing::Script& s) {
    h.run(s, [this](Context& c) { ui(c); }, [this](const FullOutput&) { presses_seen += saves; });
  }
  void frames(int n) { run(testing::Script(static_cast<std::size_t>(n))); }
};

TEST(Menus, ItemFiresOnceOnTheCompletedClickNeverOnThePress) {
  Menus m;
  m.frames(2);
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  const AccessNode* save = m.h.access().find_by_label("Save");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->role, AccessRole::MenuItem);
  // The content is at least 220 points wide.
  const AccessNode* menu = m.h.access().find(save->parent);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->role, AccessRole::Menu);
  EXPECT_GE(menu->rect.width(), kMenuMinWidth);
  const Vec2 at = save->rect.center();
  m.run({script::move(at), script::press(at)});
  EXPECT_EQ(m.saves, 0);
  m.run({script::release(at)});
  EXPECT_EQ(m.saves, 1);
  m.frames(3);
  EXPECT_EQ(m.saves, 1);
  EXPECT_FALSE(m.h.ctx().any_popup_open());
}

// The separator is a widget of the menu like its items: a response spanning
// the menu's width and a separator node among the items.
TEST(Menus, SeparatorAnswersWithAResponseAndIsPublished) {
  Menus m;
  m.frames(2);
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  const AccessNode* save = m.h.access().find_by_label("Save");
  ASSERT_NE(save, nullptr);
  const AccessNode* sep = m.h.access().find(m.separator_response.id);
  ASSERT_NE(sep, nullptr);
  EXPECT_EQ(sep->role, AccessRole::Separator);
  EXPECT_EQ(sep->parent, save->parent);
  EXPECT_FLOAT_EQ(m.separator_response.rect.width(), save->rect.width());
  EXPECT_GT(m.separator_response.rect.min.y, save->rect.max.y);
  // The context menu passes its target's response through.
  EXPECT_EQ(m.context_response.id, m.area_response.id);
  EXPECT_FALSE(m.context_open);
}

TEST(Menus, SubmenuOpensOnHoverAndEscapeClosesTheInnermost) {
  Menus m;
  m.frames(2);
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  m.run({script::move(center_of(m.h, "Export"))});
  m.frames(2);
  ASSERT_EQ(m.h.ctx().open_popups().size(), 2u);
  const AccessNode* png = m.h.access().find_by_label("PNG");
  ASSERT_NE(png, nullptr);
  EXPECT_GE(png->rect.min.x, m.h.access().find_by_label("Export")->rect.max.x);
  m.run(script::key(Key::Escape));
  EXPECT_EQ(m.h.ctx().open_popups().size(), 1u);
  // The submenu opens again on hover; its item works like the others.
  m.run({script::move(center_of(m.h, "Save")), script::move(center_of(m.h, "Export"))});
  m.frames(2);
  m.run(script::click(center_of(m.h, "PNG")));
  EXPECT_EQ(m.pngs, 1);
  EXPECT_FALSE(m.h.ctx().any_popup_open());
}

TEST(Menus, OpenMenusArePublishedUnderWhatOpenedThem) {
  Menus m;
  m.frames(2);
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  m.run({script::move(center_of(m.h, "Export"))});
  m.frames(2);
  const AccessTree& tree = m.h.access();
  // Each item's chain of parents: item, its menu, the title or entry that
  // opened the menu.
  const auto opener_of = [&](std::string_view item) -> std::string {
    const AccessNode* n = tree.find_by_label(item);
    if (n == nullptr) return "(no " + std::string(item) + ")";
    const AccessNode* menu = tree.find(n->parent);
    if (menu == nullptr || menu->role != AccessRole::Menu) return "(no menu)";
    const AccessNode* opener = tree.find(menu->parent);
    return opener ? opener->label : "(no opener)";
  };
  EXPECT_EQ(opener_of("Save"), "File");
  EXPECT_EQ(opener_of("PNG"), "Export");
}

TEST(Menus, DisabledItemKeyboardAndAccessibilityActivation) {
  Menus m;
  m.frames(2);
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  const AccessNode* exit = m.h.access().find_by_label("Exit");
  ASSERT_NE(exit, nullptr);
  EXPECT_FALSE(exit->enabled);
  m.run(script::click(exit->rect.center()));
  EXPECT_TRUE(m.h.ctx().any_popup_open());
  // An accessibility click chooses an item.
  m.h.ctx().queue_access_request({m.h.access().find_by_label("Save")->id, AccessAction::Click, {}, {}});
  m.frames(1);
  EXPECT_EQ(m.saves, 1);
  EXPECT_FALSE(m.h.ctx().any_popup_open());
  // The keyboard: a focused item is chosen with Enter.
  m.run(script::click(center_of(m.h, "File")));
  m.frames(2);
  m.h.ctx().queue_access_request({m.h.access().find_by_label("Save")->id, AccessAction::Focus, {}, {}});
  m.frames(1);
  m.run(script::key(Key::Enter));
  EXPECT_EQ(m.saves, 2);
}

TEST(Menus, ArrowKeysWalkTheMenusAndEnterChooses) {
  Menus m;
  m.frames(2);
  const Id file = m.h.access().find_by_label("File")->id;
  m.h.ctx().queue_access_request({file, AccessAction::Focus, {}, {}});
  m.frames(1);
  auto focused_label = [&] {
    const AccessNode* n = m.h.access().find(m.h.ctx().focused());
    return n ? n->label : std::string();
  };
  m.run(script::key(Key::ArrowDown));
  m.frames(2);
  ASSERT_EQ(m.h.ctx().open_popups().size(), 1u);
  EXPECT_EQ(focused_label(), "Save");
  m.run(script::key(Key::ArrowDown));
  EXPECT_EQ(focused_label(), "Export");
  // The disabled item is skipped: Down wraps to the first.
  m.run(script::key(Key::ArrowDown));
  EXPECT_EQ(focused_label(), "Save");
  m.run(script::key(Key::ArrowUp));
  EXPECT_EQ(focused_label(), "Export");
  m.run(script::key(Key::ArrowRight));
  m.frames(2);
  ASSERT_EQ(m.h.ctx().open_popups().size(), 2u);
  EXPECT_EQ(focused_label(), "PNG");
  m.run(script::key(Key::ArrowLeft));
  EXPECT_EQ(m.h.ctx().open_popups().size(), 1u);
  m.frames(1);
  EXPECT_EQ(focused_label(), "Export");
  m.run(script::key(Key::ArrowRight));
  m.frames(2);
  m.run(script::key(Key::Enter));
  EXPECT_EQ(m.pngs, 1);
  EXPECT_EQ(m.saves, 0);
  EXPECT_FALSE(m.h.ctx().any_popup_open());
}

TEST(Menus, ContextMenuOpensOnSecondaryClickAtThePointerAndClosesOutside) {
  Menus m;
  m.frames(2);
  const AccessNode* area = nullptr;
  for (const AccessNode& n : m.h.access().nodes)
    if (n.rect.width() == 300.f) area = &n;
  ASSERT_NE(area, nullptr);
  const Vec2 at = area->rect.min + Vec2{40.f, 50.f};
  const Id area_id = area->id;
  const Vec2 area_center = area->rect.center();
  m.run(script::click(at, PointerButton::Primary));
  EXPECT_FALSE(m.context_open);
  m.run({script::move(at), script::press(at, PointerButton::Secondary)});
  EXPECT_FALSE(m.context_open);
  m.run({script::release(at, PointerButton::Secondary)});
  EXPECT_TRUE(m.context_open);
  m.frames(2);
  const AccessNode* rename = m.h.access().find_by_label("Rename");
  ASSERT_NE(rename, nullptr);
  EXPECT_GE(rename->rect.min.x, at.x);
  EXPECT_GE(m.h.access().find(rename->parent)->rect.width(), kContextMenuMinWidth);
  // A press elsewhere closes it without choosing.
  m.run(script::click({790.f, 590.f}));
  EXPECT_FALSE(m.context_open);
  EXPECT_EQ(m.context_picks, 0);
  m.run(script::click(at, PointerButton::Secondary));
  m.frames(2);
  m.run(script::click(center_of(m.h, "Rename")));
  EXPECT_EQ(m.context_picks, 1);
  EXPECT_FALSE(m.context_open);
  // Assistive tools see the action and open the menu with it, at the
  // widget's centre; widgets without a context menu do not offer it.
  const AccessNode* again = m.h.access().find(area_id);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->supports(AccessAction::ShowContextMenu));
  EXPECT_FALSE(m.h.access().find_by_label("File")->supports(AccessAction::ShowContextMenu));
  m.h.ctx().queue_access_request({area_id, AccessAction::ShowContextMenu, {}, {}});
  m.frames(3);
  EXPECT_TRUE(m.context_open);
  ASSERT_NE(m.h.access().find_by_label("Rename"), nullptr);
  EXPECT_GE(m.h.access().find_by_label("Rename")->rect.min.x, area_center.x);
}

// ---- colours ----

TEST(Colour, ConversionTable) {
  struct Case {
    LinearRgb linear;
    Srgb8 bytes;
  };
  const float nan = std::nanf("");
  for (const Case& c : {Case{{1.f, 0.5f, 0.f}, {255, 188, 0}}, Case{{0.002f, 0.f, 0.f}, {7, 0, 0}},
                        Case{{-0.5f, 2.f, nan}, {0, 255, 0}}, Case{{0.2158605f, 0.0031308f, 0.18f}, {128, 10, 118}}})
    EXPECT_EQ(linear_to_srgb(c.linear), c.bytes) << c.linear[0] << " " << c.linear[1] << " " << c.linear[2];
  EXPECT_NEAR(decode_srgb_byte(128), 0.2158605f, 1e-6f);
  EXPECT_NEAR(decode_srgb_byte(10), 10.f / 255.f / 12.92f, 1e-9f);
  EXPECT_EQ(decode_srgb_byte(255), 1.f);
  for (int b = 0; b < 256; ++b)
    ASSERT_EQ(linear_to_srgb_byte(decode_srgb_byte(static_cast<std::uint8_t>(b))), b);
  for (const Srgb8 c : {Srgb8{255, 0, 0}, Srgb8{12, 200, 99}, Srgb8{128, 128, 128}, Srgb8{0, 0, 0}})
    EXPECT_EQ(hsv_to_srgb(srgb_to_hsv(c)), c);
}

TEST(Colour, SwatchTogglesThePickerAndWritesTheDecodedColour) {
  Harness h;
  LinearRgb color{1.f, 0.5f, 0.f};
  bool changed = false;
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    changed = color_swatch(root, "Base colour", color, 80.f).changed || changed;
  };
  h.run({{}}, ui);
  const AccessNode* sw = h.access().find_by_label("Base colour");
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->role, AccessRole::ColorWell);
  EXPECT_EQ(sw->rect.size(), (Vec2{80.f, kSwatchHeight}));
  EXPECT_EQ(sw->value, "#ffbc00");
  EXPECT_FALSE(h.find_text("Base colour"));
  const Vec2 at = sw->rect.center();
  h.run(script::click(at), ui);
  EXPECT_FALSE(changed);
  EXPECT_NE(h.access().find_by_label("Hue"), nullptr);
  // Picking grey: value at the middle of a desaturated column.
  const AccessNode* sv = h.access().find_by_label("Saturation and value");
  ASSERT_NE(sv, nullptr);
  h.run(script::click({sv->rect.min.x + 0.5f, sv->rect.min.y + sv->rect.height() * (1.f - 128.f / 255.f)}), ui);
  EXPECT_TRUE(changed);
  for (float c : color) EXPECT_NEAR(c, 0.2158605f, 1e-6f);
  EXPECT_EQ(color[0], color[1]);
  changed = false;
  h.run(script::click(at), ui);
  EXPECT_EQ(h.access().find_by_label("Hue"), nullptr);
  EXPECT_FALSE(changed);
}

TEST(Colour, PickerSquareAndHueStripAreSmoothGradients) {
  Harness h;
  Srgb8 rgb{40, 160, 220};
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    color_picker_srgb(root, rgb, Id::of("picker"));
  };
  h.run({{}, {}}, ui);
  const Hsv hsv = srgb_to_hsv(rgb);
  const AccessNode* sv = h.access().find_by_label("Saturation and value");
  const AccessNode* hue = h.access().find_by_label("Hue");
  ASSERT_TRUE(sv && hue);
  const auto img = h.render(Color32::black());
  const auto near = [](Color32 a, Srgb8 b, int tol) {
    return std::abs(a.r - b[0]) <= tol && std::abs(a.g - b[1]) <= tol && std::abs(a.b - b[2]) <= tol;
  };
  // Every pixel centre of the square shows its own saturation and value
  // (within rounding), so neighbouring pixels differ by a few steps at most.
  const Rect sr = sv->rect;
  const Vec2 mark{sr.min.x + hsv.s * sr.width(), sr.min.y + (1.f - hsv.v) * sr.height()};
  int off = 0, jumps = 0;
  for (int y = 0; y < static_cast<int>(sr.height()); ++y) {
    for (int x = 0; x < static_cast<int>(sr.width()); ++x) {
      const float px = sr.min.x + x + 0.5f, py = sr.min.y + y + 0.5f;
      if (std::abs(px - mark.x) < 8.f && std::abs(py - mark.y) < 8.f) continue;  // the marker
      const Srgb8 want = hsv_to_srgb({hsv.h, (px - sr.min.x) / sr.width(), 1.f - (py - sr.min.y) / sr.height()});
      const Color32 got = img.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py));
      off += !near(got, want, 2);
      if (x > 0) {
        const Color32 left = img.at(static_cast<std::uint32_t>(px) - 1, static_cast<std::uint32_t>(py));
        jumps += std::abs(got.r - left.r) > 4 || std::abs(got.g - left.g) > 4 || std::abs(got.b - left.b) > 4;
      }
    }
  }
  EXPECT_EQ(off, 0) << "pixels off their colour";
  EXPECT_EQ(jumps, 0) << "steps between neighbouring pixels";
  // The strip at a few hues, exact to rounding.
  for (float f : {0.02f, 1.f / 6.f, 0.3f, 0.5f, 0.71f, 0.97f}) {
    const float px = hue->rect.min.x + std::floor(f * hue->rect.width()) + 0.5f;
    const Color32 got = img.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(hue->rect.center().y + 4.f));
    EXPECT_TRUE(near(got, hsv_to_srgb({(px - hue->rect.min.x) / hue->rect.width(), 1.f, 1.f}), 2)) << f;
  }
}

// ---- drag and drop ----

struct Graph {
  int index;
};
struct Node {
  int id;
};

TEST(DragDrop, PayloadOnlyOfferedToTargetsOfItsType) {
  Harness h;
  std::optional<Graph> graph_drop;
  std::optional<Node> node_drop;
  bool graph_hover = false;
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    Response src = root.allocate_response_with_id({100.f, 30.f}, Id::of("src"), Sense::drags());
    drag_source(ctx, src, Graph{7}, "Graph 7");
    root.add_space(40.f);
    auto g = drop_zone<Graph>(root, Id::of("graph-zone"), [](Ui& ui) { ui.allocate_space({200.f, 60.f}); });
    root.add_space(40.f);
    auto n = drop_zone<Node>(root, Id::of("node-zone"), [](Ui& ui) { ui.allocate_space({200.f, 60.f}); });
    graph_hover = drag_hover_payload<Graph>(ctx, g.response) != nullptr;
    if (g.dropped) graph_drop = g.dropped;
    if (n.dropped) node_drop = n.dropped;
  };
  h.run({{}, {}}, ui);
  const Rect src = *h.ctx().widget_rect(Id::of("src"));
  const Rect gz = *h.ctx().widget_rect(Id::of("graph-zone"));
  const Rect nz = *h.ctx().widget_rect(Id::of("node-zone"));
  // Onto the node zone: not taken; the payload is gone the frame after.
  h.run(script::drag(src.center(), nz.center(), 5), ui);
  EXPECT_FALSE(node_drop);
  EXPECT_FALSE(graph_drop);
  h.run({{}}, ui);
  EXPECT_FALSE(h.ctx().has_drag_payload());
  // Onto empty space: nothing happens.
  h.run(script::drag(src.center(), {700.f, 550.f}, 5), ui);
  h.run({{}}, ui);
  EXPECT_FALSE(graph_drop);
  EXPECT_FALSE(h.ctx().has_drag_payload());
  // Onto the graph zone: offered while over it, taken on release.
  h.run({script::move(src.center()), script::press(src.center()), script::move(src.center() + Vec2{20.f, 20.f}),
         script::move(gz.center())},
        ui);
  EXPECT_TRUE(graph_hover);
  EXPECT_FALSE(graph_drop);
  // The drag picture: the source's frame and its label, moved with the
  // pointer, painted last.
  const auto recs = h.records();
  ASSERT_GE(recs.size(), 2u);
  const Vec2 moved = gz.center() - src.center();
  EXPECT_EQ(recs.back().text, "Graph 7");
  EXPECT_EQ(recs[recs.size() - 2].rect, src.translate(moved));
  h.run({script::release(gz.center())}, ui);
  ASSERT_TRUE(graph_drop);
  EXPECT_EQ(graph_drop->index, 7);
  EXPECT_FALSE(h.ctx().has_drag_payload());
}

}  // namespace windows_menus_test
}  // namespace vrell::tk
