/*
 * Runs the whole application in a 1600 by 960 test window and checks the top bar: the order of
 * buttons and menu titles, the window commands that clicks and drags send, and the Arabic hover
 * texts. TopBar holds the harness, the frame and the app, and feeds scripted events through
 * app_update and app_ui. The accessibility nodes left by a frame give the positions for the next
 * click, so a frame has to run before a label is looked up. Commands sent pile up in the frame
 * over the life of a bar, and the tests count them by type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/title_bar_row.hpp"
#include "vrell-libs/toolkit/core/constants.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace olv::gui {
namespace title_bar_row_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using B = vrell::WindowButton;

Session one_graph_session() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The whole application, its top bar drawn with `layout`.
struct TopBar {
  tk::testing::Harness h{{1600.f, 960.f}};
  tk::testing::TestFrame frame;
  OlvenicApp app{one_graph_session(), UiState{}};
  int close_requests = 0;


  // `count_closes`: Close only counts its requests instead of asking the
  // window to close.
  explicit TopBar(std::optional<vrell::ButtonLayout> layout, bool count_closes = true) {
    app.window_buttons = std::move(layout);
    // The hook keeps the address of this TopBar, so the object must stay where it was built.
    if (count_closes) app.shell.hooks.close_window = [this](AppShell&) { ++close_requests; };
    // One frame has to run here, with the layout already set, so that row() and rect_of() find
    // nodes.
    idle();
  }
  // Each inner list of events makes one frame, and an empty list still runs one, which is what
  // idle() relies on.
  void frames(const tk::testing::Script& s) {
    for (const auto& events : s) {
      for (const tk::Event& e : events) h.push(e);
      tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
        app_update(app, ctx, f);
        app_ui(app, ctx, f);
      });
    }
  }
  void idle(int n = 1) { frames(tk::testing::Script(static_cast<std::size_t>(n))); }
  // The buttons and menu titles of the bar, left to right.
  std::vector<std::string> row() const {
    std::vector<std::pair<float, std::string>> found;
    // Only nodes whose bottom edge lies within the top 24 points count, which leaves out buttons
    // further down the window.
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.rect.max.y <= 24.f && (n.role == tk::AccessRole::Button || n.role == tk::AccessRole::MenuItem) &&
          !n.label.empty())
        found.emplace_back(n.rect.min.x, n.label);
    // Pairs sort by left edge first, so the result does not depend on the order of the nodes.
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& [x, label] : found) out.push_back(label);
    return out;
  }
  tk::Rect rect_of(std::string_view label) const {
    const tk::AccessNode* n = h.access().find_by_label(label);
    if (n == nullptr) ADD_FAILURE() << "no node " << label;
    // A missing label is recorded as a failure and yields a default rectangle, so the test runs on
    // instead of dereferencing null.
    return n ? n->rect : tk::Rect{};
  }
  void click(std::string_view label) { frames(script::click(rect_of(label).center())); }
};

using Labels = std::vector<std::string>;

TEST(TitleBarRow, ButtonsStandWhereTheLayoutPutsThem) {
  const Labels menus = {"File", "Edit", "Tools", "Windows", "Help"};
  const auto with = [&](Labels before, Labels after) {
    Labels all = std::move(before);
    all.insert(all.end(), menus.begin(), menus.end());
    all.insert(all.end(), after.begin(), after.end());
    return all;
  };
  // No layout at all and an empty layout both leave just the menus in the row.
  EXPECT_EQ(TopBar(std::nullopt).row(), menus);
  EXPECT_EQ(TopBar(vrell::ButtonLayout{{B::Close, B::Minimize, B::Maximize}, {}}).row(),
            with({"Close", "Minimize", "Maximize"}, {}));
  EXPECT_EQ(TopBar(vrell::ButtonLayout{{B::Minimize}, {B::Close}}).row(), with({"Minimize"}, {"Close"}));
  EXPECT_EQ(TopBar(vrell::ButtonLayout{}).row(), menus);

  TopBar right(vrell::ButtonLayout{{}, {B::Minimize, B::Maximize, B::Close}});
  EXPECT_EQ(right.row(), with({}, {"Minimize", "Maximize", "Close"}));
  // Close at the right edge of the row, 6 points in from the window's.
  EXPECT_NEAR(right.rect_of("Close").max.x, 1600.f - 6.f, 0.5f);
  EXPECT_NEAR(right.rect_of("Close").width(), kWindowButtonSize, 1e-3f);
}

TEST(TitleBarRow, ButtonsSendTheirCommands) {
  TopBar bar(vrell::default_button_layout());
  bar.click("Minimize");
  ASSERT_EQ(bar.frame.sent_of<tk::vc::Minimized>().size(), 1u);
  EXPECT_TRUE(bar.frame.sent_of<tk::vc::Minimized>()[0].minimized);

  // Maximize follows the state the window reports at the click.
  bar.frame.info_mut().maximized = true;
  // The click asks for the opposite of the reported state: reported true sends false, reported
  // false sends true.
  bar.click("Maximize");
  bar.frame.info_mut().maximized = false;
  bar.idle(30);  // no double click with the next one
  bar.click("Maximize");
  const auto maximise = bar.frame.sent_of<tk::vc::Maximized>();
  ASSERT_EQ(maximise.size(), 2u);
  EXPECT_FALSE(maximise[0].maximized);
  EXPECT_TRUE(maximise[1].maximized);

  // Close asks the way "Exit" does and sends nothing itself.
  EXPECT_EQ(bar.close_requests, 0);
  bar.click("Close");
  EXPECT_EQ(bar.close_requests, 1);
  EXPECT_TRUE(bar.frame.sent_of<tk::vc::Close>().empty());
  // None of the clicks reached the title bar under the buttons.
  EXPECT_TRUE(bar.frame.sent_of<tk::vc::StartDrag>().empty());
}

TEST(TitleBarRow, CloseWithUnsavedWorkLeadsToThePrompt) {
  // Passing false leaves the application's own close hook in place, so the real path to the prompt
  // is run.
  TopBar bar(vrell::default_button_layout(), false);
  bar.app.session.package.mark_changed();
  bar.click("Close");
  bar.idle();
  EXPECT_TRUE(bar.app.ui_state.windows.unsaved.has_value());
  EXPECT_TRUE(bar.frame.sent_of<tk::vc::Close>().empty());
  // Without changes the window closes at once.
  TopBar saved(vrell::default_button_layout(), false);
  saved.click("Close");
  saved.idle();
  EXPECT_FALSE(saved.app.ui_state.windows.unsaved.has_value());
  EXPECT_EQ(saved.frame.sent_of<tk::vc::Close>().size(), 1u);
}

TEST(TitleBarRow, TheEmptyPartOfTheBarMovesTheWindow) {
  TopBar bar(vrell::default_button_layout());
  // The press at y 12 lies inside the 24 point bar, halfway along its width, clear of menus and
  // buttons.
  bar.frames(script::drag({800.f, 12.f}, {900.f, 200.f}, 4));
  EXPECT_EQ(bar.frame.sent_of<tk::vc::StartDrag>().size(), 1u);
  TopBar system(std::nullopt);
  system.frames(script::drag({800.f, 12.f}, {900.f, 200.f}, 4));
  EXPECT_TRUE(system.frame.sent_of<tk::vc::StartDrag>().empty());
}

TEST(TitleBarRow, ArabicHoverTextsAndEnglishNames) {
  // The active language outlives a TopBar. The destructor sets it back at the end of the test,
  // also when an assertion leaves early.
  struct BackToEnglish {
    ~BackToEnglish() { set_arabic_active(false); }
  } back_to_english;
  TopBar bar(vrell::default_button_layout());
  bar.app.ui_state.prefs.language = "ar";
  bar.idle(2);
  Labels expected;
  for (std::string_view title : {"File", "Edit", "Tools", "Windows", "Help"}) {
    // tr() answers in the active language, so this must come after the frames that switched to
    // Arabic.
    expected.emplace_back(tr(title));
    EXPECT_NE(expected.back(), title);
  }
  // The accessible names of the buttons stay English, which lets rect_of() find them by label
  // below.
  expected.insert(expected.end(), {"Minimize", "Maximize", "Close"});
  EXPECT_EQ(bar.row(), expected);
  for (const B kind : {B::Minimize, B::Maximize, B::Close}) {
    const std::string_view label = window_button_look(kind).label;
    EXPECT_NE(window_button_hover_text(kind), label);
    // The tooltip shows the translated text once the pointer rests.
    bar.frames({script::move(bar.rect_of(label).center())});
    // A frame is stretched to the whole tooltip delay, so the rest time passes in two frames; the
    // usual 1/60 second is put back afterwards.
    bar.h.set_frame_time(tk::constants::kTooltipDelay);
    bar.idle(2);
    bar.h.set_frame_time(1.0 / 60.0);
    EXPECT_TRUE(bar.h.find_text(window_button_hover_text(kind))) << label;
  }
  EXPECT_EQ(window_button_hover_text(B::Close), tr("Close"));
}

}  // namespace title_bar_row_test
}  // namespace olv::gui
