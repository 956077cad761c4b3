#include <gtest/gtest.h>

#include <optional>

#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/window/title_bar.hpp"

namespace vrell {
namespace title_bar_test {

namespace tk = vrell::tk;
using tk::Vec2;
namespace script = tk::testing::script;

// A 1000 x 24 bar at the top of the window; a menu "File" over its left end
// when asked for.
struct TitleBarFixture {
  tk::testing::Harness harness{{1000.f, 600.f}};
  tk::testing::TestFrame frame{{1000.f, 600.f}};
  bool with_menu = false;
  std::optional<tk::Response> menu_title;

  void run(const tk::testing::Script& frames) {
    for (const std::vector<tk::Event>& events : frames) {
      for (const tk::Event& e : events) harness.push(e);
      step();
    }
  }
  void step() {
    tk::testing::run_frame(harness, frame, [&](tk::Context& ctx, tk::Frame& f) {
      const tk::Rect bar{{0.f, 0.f}, {1000.f, 24.f}};
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("top-bar"), bar, tk::Layout::left_to_right());
      TitleBar{bar}.show(ui, f);
      if (with_menu)
        tk::menu_bar(ui, [&](tk::Ui& row) {
          menu_title = tk::menu_button(row, "File", [](tk::Ui& menu) { tk::label(menu, "Item"); });
        });
    });
  }
  std::size_t moves() const { return frame.sent_of<tk::vc::StartDrag>().size(); }
};

TEST(TitleBar, PressDraggedPastTheClickDistanceStartsOneMove) {
  TitleBarFixture f;
  // Three moves past the click distance, the last ones off the bar.
  f.run(script::drag({500.f, 12.f}, {500.f, 200.f}, 6));
  EXPECT_EQ(f.moves(), 1u);
  EXPECT_EQ(f.frame.sent().size(), 1u);
  // A second press is a second move.
  f.run(script::drag({300.f, 12.f}, {360.f, 12.f}, 3));
  EXPECT_EQ(f.moves(), 2u);
}

TEST(TitleBar, ClickSendsNothingAndALongHoldMoves) {
  TitleBarFixture f;
  f.run(script::click({500.f, 12.f}));
  f.harness.run_idle(3, [](tk::Context&) {});
  EXPECT_TRUE(f.frame.sent().empty());

  // Held still past the maximum click duration: the press is a drag now.
  f.run({script::move({400.f, 12.f}), script::press({400.f, 12.f})});
  f.harness.set_frame_time(tk::constants::kMaxClickDuration / 2);
  for (int i = 0; i < 3; ++i) f.step();
  EXPECT_EQ(f.moves(), 1u);
  f.run({script::release({400.f, 12.f})});
  EXPECT_EQ(f.frame.sent().size(), 1u);
}

TEST(TitleBar, PressBegunOutsideSendsNothing) {
  TitleBarFixture f;
  f.run(script::drag({500.f, 300.f}, {500.f, 5.f}, 6));
  f.run(script::drag({500.f, 300.f}, {800.f, 12.f}, 6));
  EXPECT_TRUE(f.frame.sent().empty());
}

TEST(TitleBar, DoubleClickTogglesOnTheReportedState) {
  struct Case {
    bool maximized;
    bool wanted;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.maximized);
    TitleBarFixture f;
    f.frame.info_mut().maximized = c.maximized;
    f.run(script::click({500.f, 12.f}));
    f.run({script::press({500.f, 12.f}), script::release({500.f, 12.f})});
    const auto sent = f.frame.sent_of<tk::vc::Maximized>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].maximized, c.wanted);
    EXPECT_EQ(f.frame.sent().size(), 1u);
  }
}

TEST(TitleBar, FullScreenIgnoresDoubleClicksAndDrags) {
  TitleBarFixture f;
  f.frame.info_mut().fullscreen = true;
  f.run(script::click({500.f, 12.f}));
  f.run({script::press({500.f, 12.f}), script::release({500.f, 12.f})});
  f.run(script::drag({500.f, 12.f}, {700.f, 300.f}, 4));
  EXPECT_TRUE(f.frame.sent().empty());
}

TEST(TitleBar, MenuOverTheBarTakesItsClick) {
  TitleBarFixture f;
  f.with_menu = true;
  f.step();
  ASSERT_TRUE(f.menu_title);
  const Vec2 on_menu = f.menu_title->rect.center();
  f.run(script::click(on_menu));
  EXPECT_TRUE(f.harness.ctx().any_popup_open());
  // A second click closes the menu; neither click nor a drag from the
  // title moves or maximises the window.
  f.run(script::click(on_menu));
  f.run(script::drag(on_menu, on_menu + Vec2{0.f, 100.f}, 4));
  EXPECT_TRUE(f.frame.sent().empty());
}

}  // namespace title_bar_test
}  // namespace vrell
