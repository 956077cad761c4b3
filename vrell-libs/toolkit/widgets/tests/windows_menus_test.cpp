#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/color_picker.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"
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
  // No modal left: the window below takes clicks.
  t.run({{}, {}});
  t.run(script::click(center_of(t.h, "Below button")));
  EXPECT_EQ(t.below_clicks, 1);
  // Then Escape closes the plain window, now the topmost.
  t.run(script::key(Key::Escape));
  EXPECT_FALSE(t.below_open);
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

// While a control of a window has the keyboard, Tab and Shift+Tab go
// round its contents (neither its title bar nor its close cross is a
// stop); from outside, Tab walks into it.
TEST(Windows, TabGoesRoundTheContentsOfTheWindowThatHasTheKeyboard) {
  Harness h;
  auto ui = [&](Context& ctx) {
    Ui root(ctx, LayerId::background(), Id::of("root"), ctx.screen_rect());
    button(root, "Before");
    Window w{.title = "Dialog", .id = Id::of("dialog"), .default_size = {300.f, 200.f}};
    w.show(ctx, [](Ui& ui) {
      button(ui, "A");
      button(ui, "B");
    });
    button(root, "After");
  };
  h.run({{}, {}}, ui);
  const auto id = [&](std::string_view label) { return h.access().find_by_label(label)->id; };
  const auto focused = [&] {
    const AccessNode* n = h.access().find(h.ctx().focused());
    return n ? n->label : std::string("(none)");
  };
  h.ctx().request_focus(id("Before"));
  h.run({{}}, ui);
  for (const char* want : {"A", "B", "A", "B"}) {
    h.run(script::key(Key::Tab), ui);
    EXPECT_EQ(focused(), want);
  }
  h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);
  EXPECT_EQ(focused(), "A");
  h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);
  EXPECT_EQ(focused(), "B");
}

// A window with nothing to confirm asks for its close cross to take the
// keyboard: the cross has it as the window opens and is the first stop of
// the Tab round; Enter or Space closes the window. A window that does not
// ask leaves the keyboard where it was.
TEST(Windows, ACloseCrossThatTakesTheKeyboardHasItOnOpeningAndEnterOrSpaceCloses) {
  for (const Key close_key : {Key::Enter, Key::Space}) {
    for (const bool keyed : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (close_key == Key::Enter ? "Enter" : "Space") << (keyed ? " keyed" : " plain"));
      Harness h;
      bool shown = false;
      auto ui = [&](Context& ctx) {
        Ui root(ctx, LayerId::background(), Id::of("root"), ctx.screen_rect());
        button(root, "Behind");
        Window w{.title = "About", .id = Id::of("about"), .default_size = {300.f, 200.f}};
        w.close_takes_keyboard = keyed;
        w.show(ctx, shown, [](Ui& ui) {
          hyperlink(ui, "site", "https://example.invalid/");
          hyperlink(ui, "chat", "https://example.invalid/chat");
        });
      };
      const auto focused = [&] {
        const AccessNode* n = h.access().find(h.ctx().focused());
        return n ? n->label : std::string("(none)");
      };
      h.run({{}}, ui);
      shown = true;
      h.run({{}, {}}, ui);
      if (!keyed) {
        EXPECT_EQ(focused(), "(none)");
        continue;
      }
      EXPECT_EQ(focused(), kCloseButtonName);
      for (const char* want : {"site", "chat", "Close", "site"}) {
        h.run(script::key(Key::Tab), ui);
        EXPECT_EQ(focused(), want);
      }
      h.run(script::key(Key::Tab, Modifiers::with_shift()), ui);
      EXPECT_EQ(focused(), kCloseButtonName);
      h.run(script::key(close_key), ui);
      EXPECT_FALSE(shown);
    }
  }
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

// With slow frames a title or grip drag's press, motion and release can
// all come in one frame: the window still moves or grows as far.
TEST(Windows, TitleAndGripDragsWithinOneFrameMoveAndResize) {
  Harness h;
  WindowOutput out;
  auto ui = [&](Context& ctx) {
    Window w{.title = "Export", .id = Id::of("export"), .default_size = {200.f, 150.f}, .resizable = true};
    out = w.show(ctx, [](Ui&) {});
  };
  h.run({{}, {}}, ui);
  const Rect before = out.rect;
  const auto gesture = [&](Vec2 from, Vec2 by) {
    h.move(from).press(from).move(from + by * 0.5f).move(from + by).release(from + by).move({790.f, 590.f});
    h.step(ui);
    h.step(ui);
  };
  gesture(before.min + Vec2{60.f, 10.f}, {30.f, 20.f});
  EXPECT_EQ(out.rect, before.translate({30.f, 20.f}));
  gesture(out.rect.max - Vec2{4.f, 4.f}, {40.f, 30.f});
  EXPECT_EQ(out.rect, Rect::from_min_size(before.min + Vec2{30.f, 20.f}, {240.f, 180.f}));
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
  std::optional<ContextMenuPlace> place;
  std::optional<Vec2> open_at;  // opens the area's menu there in the next frame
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
    if (open_at) open_context_menu(ctx, area_response, ContextMenuPlace{*std::exchange(open_at, std::nullopt)});
    const ContextMenuOutput out = context_menu(root, area_response, [&](Ui& m) {
      if (menu_item(m, "Rename").primary_clicked()) ++context_picks;
    }, kContextMenuMinWidth, place);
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
  EXPECT_EQ(menu->label, "File");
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

// Rows in a region of their own inside a menu still span the menu, so a
// submenu's arrow sits at the menu's right edge, not after its text.
TEST(Menus, RowsInAGroupSpanTheMenu) {
  Harness h;
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    menu_button(root, "Node", [&](Ui& m) {
      menu_item(m, "Duplicate the selected nodes");
      m.vertical([&](Ui& group) {
        submenu_button(group, "View", [&](Ui& s) { menu_item(s, "Base color"); });
        menu_item(group, "Copy", "Ctrl+C");
      });
    });
  };
  h.run({{}, {}}, ui);
  h.run(script::click(center_of(h, "Node")), ui);
  h.run({{}, {}}, ui);
  const AccessNode* wide = h.access().find_by_label("Duplicate the selected nodes");
  ASSERT_NE(wide, nullptr);
  for (const char* label : {"View", "Copy"}) {
    const AccessNode* row = h.access().find_by_label(label);
    ASSERT_NE(row, nullptr) << label;
    EXPECT_EQ(row->rect.min.x, wide->rect.min.x) << label;
    EXPECT_EQ(row->rect.max.x, wide->rect.max.x) << label;
  }
  // The arrow is drawn at the row's right end.
  const Rect view = h.access().find_by_label("View")->rect;
  bool arrow_at_the_end = false;
  for (const PaintRecord& r : h.records())
    if ((r.kind == PaintKind::Mesh || r.kind == PaintKind::Path) && r.rect.max.x > view.max.x - 12.f && r.rect.max.x <= view.max.x &&
        r.rect.center().y > view.min.y && r.rect.center().y < view.max.y)
      arrow_at_the_end = true;
  EXPECT_TRUE(arrow_at_the_end);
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
  // Each menu is named after what opens it.
  const AccessNode* png = tree.find_by_label("PNG");
  ASSERT_NE(png, nullptr);
  const AccessNode* submenu = tree.find(png->parent);
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(submenu->label, "Export");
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

// With a bar menu open, moving onto another title opens that one, and the
// click the pointer came for keeps it open; a click on the title of a menu
// that was open before the pointer came closes it.
TEST(Menus, AClickOnAnotherTitleWhileAMenuIsOpenOpensThatMenu) {
  Menus m;
  m.frames(2);
  const Vec2 file = center_of(m.h, "File"), edit = center_of(m.h, "Edit");
  const auto open_menu = [&]() -> std::string {
    if (m.h.ctx().open_popups().size() != 1) return "";
    for (const AccessNode& n : m.h.access().nodes)
      if (n.role == AccessRole::MenuItem && n.expanded == std::optional<bool>(true)) return n.label;
    return "?";
  };
  m.run(script::click(file));
  m.frames(1);
  EXPECT_EQ(open_menu(), "File");
  m.run({script::move(edit)});
  m.run(script::click(edit));
  m.frames(1);
  EXPECT_EQ(open_menu(), "Edit");
  m.run(script::click(edit));
  m.frames(1);
  EXPECT_EQ(open_menu(), "");
  EXPECT_FALSE(m.h.ctx().any_popup_open());
}

// From the keyboard: the Menu key or Shift+F10 on the focused widget opens
// its context menu at the widget with the first item focused, Escape gives
// the keyboard back to the widget, and Enter picks. Without the keyboard
// on the widget the keys open nothing.
TEST(Menus, TheMenuKeyOrShiftF10OpensTheFocusedWidgetsContextMenu) {
  Menus m;
  m.frames(2);
  const Id area = m.area_response.id;
  m.run(script::key(Key::ContextMenu));
  m.frames(1);
  EXPECT_FALSE(m.context_open);
  struct Case {
    Key key;
    Modifiers mods;
  };
  for (const Case c : {Case{Key::ContextMenu, {}}, Case{Key::F10, Modifiers::with_shift()}}) {
    SCOPED_TRACE(static_cast<int>(c.key));
    m.h.ctx().request_focus(area);
    m.frames(1);
    m.run(script::key(c.key, c.mods));
    m.frames(2);
    ASSERT_TRUE(m.context_open);
    const AccessNode* rename = m.h.access().find_by_label("Rename");
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(m.h.ctx().focused(), rename->id);
    EXPECT_TRUE(m.h.access().find(area)->rect.contains(rename->rect.min));
    m.run(script::key(Key::Escape));
    m.frames(1);
    EXPECT_FALSE(m.context_open);
    EXPECT_EQ(m.h.ctx().focused(), area);
  }
  m.run(script::key(Key::ContextMenu));
  m.frames(2);
  m.run(script::key(Key::Enter));
  EXPECT_EQ(m.context_picks, 1);
  EXPECT_FALSE(m.context_open);
}

// A caller's place: the keyboard opens the menu with its corner there,
// moved inside the place's area as far as the menu fits (else at its
// top-left); a secondary click still opens it at the pointer.
TEST(Menus, AKeyboardOpenedContextMenuOpensAtItsPlaceKeptInsideItsArea) {
  Menus m;
  m.frames(2);
  const Id area = m.area_response.id;
  struct Case {
    Vec2 at;
    Rect within;
    Vec2 want_min;  // the menu frame's corner
  };
  const Rect box = Rect::from_min_size({40.f, 60.f}, {500.f, 400.f});
  const Case cases[] = {
      {{100.f, 120.f}, box, {100.f, 120.f}},
      // Too far right and down for the menu: moved in to the area's edges.
      {{530.f, 450.f}, box, {-1.f, -1.f}},
      // An area smaller than the menu: at its top-left.
      {{100.f, 120.f}, Rect::from_min_size({70.f, 90.f}, {100.f, 10.f}), {70.f, 90.f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at.x << "," << c.at.y);
    m.place = ContextMenuPlace{c.at, c.within};
    m.h.ctx().request_focus(area);
    m.frames(1);
    m.run(script::key(Key::ContextMenu));
    m.frames(2);
    ASSERT_TRUE(m.context_open);
    const AccessNode* rename = m.h.access().find_by_label("Rename");
    ASSERT_NE(rename, nullptr);
    const Rect menu = m.h.access().find(rename->parent)->rect;
    if (c.want_min.x >= 0.f) {
      EXPECT_EQ(menu.min, c.want_min);
    } else {
      EXPECT_TRUE(c.within.contains_rect(menu)) << menu.min.x << "," << menu.min.y;
      EXPECT_FLOAT_EQ(menu.max.x, c.within.max.x);
      EXPECT_FLOAT_EQ(menu.max.y, c.within.max.y);
    }
    m.run(script::key(Key::Escape));
    m.frames(1);
    ASSERT_FALSE(m.context_open);
  }
  const Vec2 click = m.h.access().find(area)->rect.min + Vec2{20.f, 30.f};
  m.run(script::click(click, PointerButton::Secondary));
  m.frames(2);
  const AccessNode* rename = m.h.access().find_by_label("Rename");
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(m.h.access().find(rename->parent)->rect.min, click);
  m.run(script::key(Key::Escape));
  m.frames(1);
  ASSERT_FALSE(m.context_open);

  // Opened by the caller's own gesture: at its point, not held in the last
  // keyboard opening's area, and its items keep off the keyboard.
  const Rect small = Rect::from_min_size({70.f, 90.f}, {100.f, 10.f});
  m.place = ContextMenuPlace{{100.f, 120.f}, small};
  m.h.ctx().request_focus(area);
  m.frames(1);
  m.run(script::key(Key::ContextMenu));
  m.frames(2);
  m.run(script::key(Key::Escape));
  m.frames(1);
  ASSERT_FALSE(m.context_open);
  const Vec2 point{260.f, 150.f};
  m.open_at = point;
  m.frames(2);
  ASSERT_TRUE(m.context_open);
  rename = m.h.access().find_by_label("Rename");
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(m.h.access().find(rename->parent)->rect.min, point);
  EXPECT_FALSE(m.h.ctx().has_focus(rename->id));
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

// A gesture on the square or the strip lands where its press was let go,
// whether the press, the motion and the release come in frames of their own
// or all in one slow frame, and whether or not the pointer moved on after.
TEST(Colour, PickerLandsWhereThePressWasReleased) {
  struct Case {
    const char* what;
    const char* part;
    bool one_frame;
    bool move_on;  // the pointer leaves the picker after the release
  };
  const Case cases[] = {
      {"square, drag in one frame", "Saturation and value", true, false},
      {"square, drag in one frame, pointer moves on", "Saturation and value", true, true},
      {"square, drag over frames, pointer moves on", "Saturation and value", false, true},
      {"hue, drag in one frame", "Hue", true, false},
      {"hue, drag over frames, pointer moves on", "Hue", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    Srgb8 rgb{40, 160, 220};
    const Hsv before = srgb_to_hsv(rgb);
    auto ui = [&](Context& ctx) {
      Ui root = central_ui(ctx);
      color_picker_srgb(root, rgb, Id::of("picker"));
    };
    h.run({{}, {}}, ui);
    const AccessNode* n = h.access().find_by_label(c.part);
    ASSERT_NE(n, nullptr);
    const Rect r = n->rect;
    const Vec2 from{r.min.x + 0.2f * r.width(), r.min.y + 0.6f * r.height()};
    const Vec2 to{r.min.x + 0.75f * r.width(), r.min.y + 0.25f * r.height()};
    const Vec2 away{r.max.x + 200.f, r.max.y + 200.f};
    const Vec2 mid = (from + to) * 0.5f;
    if (c.one_frame) {
      h.move(from).press(from).move(mid).move(to).release(to);
      if (c.move_on) h.move(away);
      h.step(ui);
    } else {
      h.run({script::move(from), script::press(from), script::move(mid), script::move(to)}, ui);
      h.release(to);
      if (c.move_on) h.move(away);
      h.step(ui);
    }
    Hsv want = before;
    if (std::string_view(c.part) == "Hue") {
      want.h = (to.x - r.min.x) / r.width();
    } else {
      want.s = (to.x - r.min.x) / r.width();
      want.v = 1.f - (to.y - r.min.y) / r.height();
    }
    EXPECT_EQ(rgb, hsv_to_srgb(want));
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

namespace vrell::tk {
namespace popup_geometry_test {

using testing::Harness;
namespace script = testing::script;

// The menu frame (the Menu node) that holds the item labelled `item`.
std::optional<Rect> menu_of(const Harness& h, std::string_view item) {
  const AccessNode* n = h.access().find_by_label(item);
  for (; n != nullptr; n = h.access().find(n->parent))
    if (n->role == AccessRole::Menu) return n->rect;
  return std::nullopt;
}

Vec2 center(const Harness& h, std::string_view label) {
  const AccessNode* n = h.access().find_by_label(label);
  EXPECT_NE(n, nullptr) << label;
  return n ? n->rect.center() : Vec2{};
}

// Popups whose contents are not menu items, or that are given no (or a
// small) minimum width: each frame is as wide as its widest content and
// never narrower than asked, and each text of its items lies inside it.
TEST(PopupGeometry, APopupIsAsWideAsItsContentAndNeverNarrowerThanAsked) {
  const std::string long_text = "Relative to the parent graph's output size";
  struct Case {
    const char* name;
    std::function<void(Ui&)> ui;
    std::vector<std::string> open;  // labels clicked or hovered in turn
    std::string item;               // an item of the popup
    float at_least;
  };
  const std::vector<Case> cases = {
      {"selectable rows in a menu asked to be 0 wide",
       [&](Ui& root) {
         menu_button(root, "Inherit", [&](Ui& m) {
           selectable_label(m, true, long_text);
           selectable_label(m, false, "Absolute");
         }, 0.f);
       },
       {"Inherit"}, long_text, 0.f},
      {"a list with a minimum width in a scroll area of a submenu",
       [&](Ui& root) {
         menu_button(root, "Canvas", [&](Ui& m) {
           submenu_button(m, "Add node", [&](Ui& sub) {
             ScrollArea area;
             area.max_height = 200.f;
             area.show(sub, [&](Ui& list) {
               list.set_min_width(220.f);
               selectable_label(list, false, "Blur");
             });
           });
         });
       },
       {"Canvas", "Add node"}, "Blur", 220.f},
      {"a popup of the toolkit's own parts (a tab overflow list)",
       [&](Ui& root) {
         const Response r = button(root, "\xE2\x80\xA6");
         const Id popup = r.id.with("popup");
         if (r.primary_clicked()) root.ctx().toggle_popup(popup);
         if (root.ctx().is_popup_open(popup)) {
           if (auto area = menu_detail::begin_menu(root.ctx(), popup, r.rect.left_bottom(), 0.f, true)) {
             ScrollArea scroll;
             scroll.max_height = 360.f;
             scroll.show(area->content, [&](Ui& list) { selectable_label(list, false, long_text); });
             menu_detail::end_menu(root.ctx(), *area);
           }
         }
       },
       {"\xE2\x80\xA6"}, long_text, 0.f},
      {"a short item in a menu asked to be 300 wide",
       [&](Ui& root) { menu_button(root, "View", [&](Ui& m) { menu_item(m, "2D"); }, 300.f); },
       {"View"}, "2D", 300.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto ui = [&](Context& ctx) {
      Ui root = central_ui(ctx);
      c.ui(root);
    };
    h.run({{}, {}}, ui);
    for (std::size_t i = 0; i < c.open.size(); ++i) {
      if (i == 0) h.run(script::click(center(h, c.open[i])), ui);
      else h.run({script::move(center(h, c.open[i]) + Vec2{1.f, 0.f})}, ui);
      h.run({{}, {}, {}}, ui);
    }
    const std::optional<Rect> menu = menu_of(h, c.item);
    ASSERT_TRUE(menu);
    const std::optional<PaintRecord> text = h.find_text(c.item);
    ASSERT_TRUE(text);
    EXPECT_GE(menu->width(), c.at_least);
    EXPECT_LE(text->rect.max.x, menu->max.x) << "the item's text spills out of its popup";
    EXPECT_GE(text->rect.min.x, menu->min.x);
  }
}

// Menus, context menus, submenus, the colour picker and windows opened
// near the screen's edges: everything of theirs lies on the screen.
TEST(PopupGeometry, PopupsMenusAndWindowsStayOnTheScreen) {
  LinearRgb colour{0.2f, 0.4f, 0.6f};
  bool window_open = true;
  struct Case {
    const char* name;
    std::function<void(Ui&)> ui;
    std::function<void(Harness&, const testing::UiFn&)> open;
    std::string item;
  };
  const auto at_bottom_right = [](Ui& root, auto&& add) {
    Ui corner = root.child_in(Rect::from_min_size({700.f, 570.f}, {100.f, 30.f}), Layout::left_to_right());
    add(corner);
  };
  const std::vector<Case> cases = {
      {"a menu opened at the bottom right",
       [&](Ui& root) {
         at_bottom_right(root, [](Ui& c) {
           menu_button(c, "Tools", [](Ui& m) {
             for (const char* t : {"First tool", "Second tool", "Third tool", "Last tool"}) menu_item(m, t);
           });
         });
       },
       [](Harness& h, const testing::UiFn& ui) { h.run(script::click(center(h, "Tools")), ui); },
       "Last tool"},
      {"a submenu of an entry at the right edge opens to its left",
       [&](Ui& root) {
         at_bottom_right(root, [](Ui& c) {
           menu_button(c, "More", [](Ui& m) {
             submenu_button(m, "Export", [](Ui& s) { menu_item(s, "As a PNG image file"); });
           });
         });
       },
       [](Harness& h, const testing::UiFn& ui) {
         h.run(script::click(center(h, "More")), ui);
         h.run({{}, {}}, ui);
         h.run({script::move(center(h, "Export") + Vec2{1.f, 0.f})}, ui);
       },
       "As a PNG image file"},
      {"a context menu opened in the bottom right corner",
       [&](Ui& root) {
         const Response area = root.allocate_response(root.available_size(), Sense::clicks());
         context_menu(root, area, [](Ui& m) { menu_item(m, "Rename"); });
       },
       [](Harness& h, const testing::UiFn& ui) { h.run(script::click({790.f, 590.f}, PointerButton::Secondary), ui); },
       "Rename"},
      {"the colour picker of a swatch at the bottom",
       [&](Ui& root) {
         Ui bottom = root.child_in(Rect::from_min_size({20.f, 575.f}, {200.f, 25.f}), Layout::top_down());
         color_swatch(bottom, "Base colour", colour, 80.f);
       },
       [](Harness& h, const testing::UiFn& ui) { h.run(script::click(center(h, "Base colour")), ui); },
       "Hue"},
      {"a window larger than the screen",
       [&](Ui& root) {
         Window w{.title = "Preferences", .id = Id::of("prefs"), .default_size = {900.f, 700.f}};
         w.show(root.ctx(), window_open, [](Ui& ui) { label(ui, "Language"); });
       },
       [](Harness& h, const testing::UiFn& ui) { h.run({{}}, ui); },
       "Preferences"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    auto ui = [&](Context& ctx) {
      Ui root = central_ui(ctx);
      c.ui(root);
    };
    h.run({{}, {}}, ui);
    c.open(h, ui);
    h.run({{}, {}, {}}, ui);
    ASSERT_NE(h.access().find_by_label(c.item), nullptr);
    const Rect screen = h.ctx().screen_rect();
    for (const AccessNode& n : h.access().nodes) {
      if (n.role == AccessRole::Unknown || !n.rect.is_positive()) continue;
      EXPECT_TRUE(screen.contains_rect(n.rect)) << n.label << " at " << n.rect.min.x << "," << n.rect.min.y << " size "
                                                << n.rect.width() << "x" << n.rect.height();
    }
    if (const std::optional<Rect> menu = menu_of(h, c.item); menu && c.item == "As a PNG image file") {
      // Flipped, not pushed over its entry.
      EXPECT_LE(menu->max.x, h.access().find_by_label("Export")->rect.min.x);
    }
  }
}

// A context menu taller than the screen is cut to it and scrolls: the
// wheel, the arrow keys and the pointer resting on the arrow below or above
// the items bring its last item into sight and back; an arrow shows on each
// side with more to scroll to.
TEST(PopupGeometry, AMenuTallerThanTheScreenScrollsToItsLastItem) {
  Harness h;  // 600 points tall; forty items are about 800
  std::string picked;
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    const Response area = root.allocate_response(root.available_size(), Sense::clicks());
    context_menu(root, area, [&](Ui& m) {
      for (int i = 1; i <= 40; ++i) {
        const std::string item = "Item " + std::to_string(i);
        if (menu_item(m, item).primary_clicked()) picked = item;
      }
    });
  };
  const auto open = [&] {
    h.run(script::key(Key::Escape), ui);
    h.run(script::click({400.f, 300.f}, PointerButton::Secondary), ui);
    h.run({{}, {}, {}}, ui);
  };
  Rect screen;
  // The items show between the arrows' strips (14 points within the
  // margins of 6).
  constexpr float kItemsInset = 20.f;
  const auto shows = [&](std::string_view item) {
    const std::optional<Rect> menu = menu_of(h, item);
    const AccessNode* n = h.access().find_by_label(item);
    if (!menu || n == nullptr || !screen.contains_rect(*menu)) return false;
    const Rect items{{menu->min.x, menu->min.y + kItemsInset}, {menu->max.x, menu->max.y - kItemsInset}};
    return items.contains_rect(n->rect);
  };
  // Whether an arrow is drawn above the items and below them.
  const auto arrows = [&] {
    const Rect menu = *menu_of(h, "Item 1");
    std::pair<bool, bool> up_down{false, false};
    for (const PaintRecord& r : h.records()) {
      if (r.kind != PaintKind::Path || !menu.contains_rect(r.rect)) continue;
      if (r.rect.max.y <= menu.min.y + kItemsInset) up_down.first = true;
      if (r.rect.min.y >= menu.max.y - kItemsInset) up_down.second = true;
    }
    return up_down;
  };
  open();
  screen = h.ctx().screen_rect();
  ASSERT_TRUE(menu_of(h, "Item 1"));
  EXPECT_EQ(menu_of(h, "Item 1")->height(), screen.height());
  EXPECT_TRUE(shows("Item 1"));
  EXPECT_FALSE(shows("Item 40"));
  EXPECT_EQ(arrows(), std::make_pair(false, true));

  // Resting on the arrow below scrolls to the end (some 600 points in a
  // second and a half), where it goes; the one above scrolls back.
  const Rect menu = *menu_of(h, "Item 1");
  h.move({menu.center().x, menu.max.y - 12.f});
  h.run_idle(90, ui);
  EXPECT_TRUE(shows("Item 40"));
  EXPECT_EQ(arrows(), std::make_pair(true, false));
  h.move({menu.center().x, menu.min.y + 12.f});
  h.run_idle(90, ui);
  EXPECT_TRUE(shows("Item 1"));
  EXPECT_FALSE(shows("Item 40"));

  // The wheel over the menu scrolls it to the end (and no further).
  open();
  h.move({450.f, 300.f}).push(ev::MouseWheel{{0.f, -2000.f}});
  h.step(ui);
  h.run({{}, {}}, ui);
  EXPECT_TRUE(shows("Item 40"));
  EXPECT_FALSE(shows("Item 1"));
  EXPECT_EQ(menu_of(h, "Item 1")->height(), screen.height());
  h.run(script::click(center(h, "Item 40")), ui);
  EXPECT_EQ(picked, "Item 40");

  // Up from the first item wraps to the last, which scrolls into sight.
  open();
  EXPECT_TRUE(shows("Item 1"));
  h.run(script::key(Key::ArrowDown), ui);
  h.run(script::key(Key::ArrowUp), ui);
  h.run({{}, {}}, ui);
  ASSERT_NE(h.access().find(h.ctx().focused()), nullptr);
  EXPECT_EQ(h.access().find(h.ctx().focused())->label, "Item 40");
  EXPECT_TRUE(shows("Item 40"));
}

// A window cut to a short screen holds a list that would be taller (an
// auto-height scroll area of 380 points in a 420-point window on a screen
// of 300): the list ends inside the window and the wheel brings its last
// row into it.
TEST(PopupGeometry, AListInAWindowCutToTheScreenScrollsToItsLastRow) {
  Harness h({500.f, 300.f});
  auto ui = [&](Context& ctx) {
    Window w{.title = "Shortcuts", .id = Id::of("shortcuts"), .default_size = {420.f, 420.f}};
    w.show(ctx, [&](Ui& body) {
      ScrollArea area;
      area.max_height = 380.f;
      area.show(body, [&](Ui& list) {
        for (int i = 1; i <= 30; ++i) label(list, "Row " + std::to_string(i));
      });
    });
  };
  h.run({{}, {}, {}}, ui);
  const AccessNode* win = h.access().find_by_label("Shortcuts");
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->rect.height(), 300.f);
  const AccessNode* list = nullptr;
  for (const AccessNode& n : h.access().nodes)
    if (n.role == AccessRole::ScrollView) list = &n;
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(win->rect.contains_rect(list->rect)) << "the list runs out of the window";
  h.move(list->rect.center()).push(ev::MouseWheel{{0.f, -2000.f}});
  h.step(ui);
  h.run({{}, {}}, ui);
  const std::optional<PaintRecord> last = h.find_text("Row 30");
  ASSERT_TRUE(last);
  EXPECT_TRUE(win->rect.contains_rect(last->rect) && last->clip.contains_rect(last->rect))
      << "the last row stays out of reach";
}

// A disabled entry is drawn in the weak text colour, its enabled
// neighbours in the normal one, also when the theme gives the
// non-interactive state the normal text colour.
TEST(PopupGeometry, DisabledEntriesLookDisabled) {
  Harness h;
  Style st = h.ctx().style();
  st.visuals = Visuals::dark();
  st.visuals.widgets.noninteractive.fg_stroke.color = st.visuals.widgets.inactive.fg_stroke.color;
  h.ctx().set_style(st);
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    menu_button(root, "Edit", [](Ui& m) {
      menu_item(m, "Undo", "Ctrl+Z");
      menu_item(m, "Redo", "Ctrl+Y", false);
      m.add_enabled(false, [](Ui& u) { return button(u, "Link"); });
    });
  };
  h.run({{}, {}}, ui);
  h.run(script::click(center(h, "Edit")), ui);
  h.run({{}, {}}, ui);
  const auto colour = [&](std::string_view t) {
    const std::optional<PaintRecord> r = h.find_text(t);
    EXPECT_TRUE(r) << t;
    return r ? r->fill : Color32{};
  };
  const Color32 weak = disabled_text_color(h.ctx().style().visuals);
  EXPECT_NE(weak, colour("Undo"));
  EXPECT_EQ(colour("Redo"), weak);
  EXPECT_EQ(colour("Ctrl+Y"), weak);
  EXPECT_NE(colour("Ctrl+Z"), weak);
  EXPECT_EQ(colour("Link"), weak);
}

// A right click or a tap whose press and release come in one frame opens
// the context menu like a held one does; the release does not close the
// menu its own press opened.
TEST(PopupGeometry, AQuickSecondaryClickOpensTheContextMenu) {
  struct Case {
    const char* name;
    testing::Script script;
  };
  const Vec2 at{60.f, 100.f};
  const std::vector<Case> cases = {
      {"press and release in one frame",
       {script::move(at), {ev::PointerButton{at, PointerButton::Secondary, true, {}},
                           ev::PointerButton{at, PointerButton::Secondary, false, {}}}}},
      {"move, press and release in one frame",
       {{ev::PointerMoved{at}, ev::PointerButton{at, PointerButton::Secondary, true, {}},
         ev::PointerButton{at, PointerButton::Secondary, false, {}}}}},
      {"held over two frames", script::click(at, PointerButton::Secondary)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    windows_menus_test::Menus m;
    m.frames(2);
    m.run(c.script);
    m.frames(2);
    EXPECT_TRUE(m.context_open);
    ASSERT_NE(m.h.access().find_by_label("Rename"), nullptr);
    // A later press elsewhere still closes it.
    m.run(script::click({790.f, 590.f}));
    EXPECT_FALSE(m.context_open);
  }
}

// Escape closes the topmost popup first, then the topmost window; opening
// a window closes the menus that were open.
TEST(PopupGeometry, EscapeClosesTheTopmostPopupOrWindowAndAWindowClosesMenus) {
  Harness h;
  bool about = true, shortcuts = false;
  int picks = 0;
  auto ui = [&](Context& ctx) {
    Ui root = central_ui(ctx);
    const Response area = root.allocate_response({300.f, 200.f}, Sense::clicks());
    context_menu(root, area, [&](Ui& m) { picks += menu_item(m, "Rename").primary_clicked(); });
    Window{.title = "About", .id = Id::of("about"), .default_size = {300.f, 200.f}}.show(ctx, about, [](Ui& u) {
      label(u, "Version");
    });
    Window{.title = "Shortcuts", .id = Id::of("shortcuts"), .default_size = {200.f, 100.f}}.show(
        ctx, shortcuts, [](Ui& u) { label(u, "Keys"); });
  };
  h.run({{}, {}}, ui);
  // Escape closes the only window.
  h.run(script::key(Key::Escape), ui);
  EXPECT_FALSE(about);
  // A context menu takes the first Escape, the window the next one.
  about = true;
  h.run({{}, {}}, ui);
  h.run(script::click({20.f, 20.f}, PointerButton::Secondary), ui);
  h.run({{}, {}}, ui);
  ASSERT_TRUE(h.ctx().any_popup_open());
  h.run(script::key(Key::Escape), ui);
  EXPECT_FALSE(h.ctx().any_popup_open());
  EXPECT_TRUE(about);
  h.run(script::key(Key::Escape), ui);
  EXPECT_FALSE(about);
  // A window that opens closes the open menu; Escape then closes the
  // topmost window only.
  about = true;
  h.run({{}, {}}, ui);
  h.run(script::click({20.f, 20.f}, PointerButton::Secondary), ui);
  h.run({{}, {}}, ui);
  ASSERT_TRUE(h.ctx().any_popup_open());
  shortcuts = true;
  h.run({{}, {}}, ui);
  EXPECT_FALSE(h.ctx().any_popup_open());
  EXPECT_EQ(h.access().find_by_label("Rename"), nullptr);
  h.run(script::key(Key::Escape), ui);
  EXPECT_FALSE(shortcuts);
  EXPECT_TRUE(about);
  EXPECT_EQ(picks, 0);
}

}  // namespace popup_geometry_test
}  // namespace vrell::tk
