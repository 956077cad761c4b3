/*
 * Drives the toolbar, status bar, engine statistics line, small rows and 3D view menu bar through
 * a headless toolkit harness and checks what they publish. Most tests follow one path: a draw
 * closure runs for a frame, the test looks up access nodes or paint records by label or text, then
 * clicks and compares the session or UI state. Host supplies a one-graph session whose engine
 * commands are logged before being dispatched for real. Lookups see the last drawn frame, so a
 * test must step after changing state and before it reads or clicks. The AppHarness tests draw the
 * whole application instead, to check where the bars lie.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "eval/cook_cache.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/style/theme.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {
namespace bars_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

PackageDocument one_graph() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  return doc;
}

// Session, ui state and shell for one test. The shell is built from `session` and `ui`, so both
// must be declared before it.
struct Host {
  Harness h;
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState ui;
  AppShell app{session, ui};
  std::vector<std::pair<std::string, std::string>> commands;
  // The hook captures `this`, so a Host must stay where it was constructed for as long as its
  // shell is used.
  Host() {
    app.run_engine = [this](Session& s, std::string_view id, const Json& args) {
      // Logged before the dispatch, so a command that the session rejects still appears in
      // `commands`.
      commands.emplace_back(std::string(id), json_text(args));
      return s.dispatch_command(id, args);
    };
    app.push_error_toast = [](AppShell&, std::string) {};
  }
  const tk::AccessNode* node(std::string_view label) const { return h.access().find_by_label(label); }
  // Clicks the widget published under `label` while `draw` runs.
  void click(std::string_view label, const tk::testing::UiFn& draw) {
    // The rectangle comes from the frame drawn before the click, so the widget must already have
    // been on screen. A failed ASSERT here leaves only this helper; the calling test goes on.
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    h.run(tk::testing::script::click(n->rect.center()), draw);
  }
};

// The enabled state of each of the seven toolbar buttons, in order.
std::vector<bool> toolbar_states(Host& host, std::uint8_t gate, bool undo, bool redo) {
  host.h.step([&](tk::Context& ctx) {
    tk::Ui row = tk::central_ui(ctx);
    main_toolbar_left(row, ToolbarContext{gate, host.app, ctx}, undo, redo);
  });
  std::vector<bool> out;
  for (const char* label : {"New graph... (Ctrl+N)", "Open package... (Ctrl+O)", "Save (Ctrl+S)", "Undo (Ctrl+Z)",
                            "Redo (Ctrl+Y)", "Export outputs... (Ctrl+Shift+E)"}) {
    const tk::AccessNode* n = host.node(label);
    // A label missing from the tree counts as disabled, so false means "cannot be used" and not
    // necessarily "drawn grey".
    out.push_back(n != nullptr && n->enabled);
  }
  return out;
}

TEST(MainToolbar, ButtonsFollowTheirFlagAndTheGate) {
  Host host;
  using V = std::vector<bool>;
  EXPECT_EQ(toolbar_states(host, 255, true, true), V({true, true, true, true, true, true}));
  // The two flags reach only the fourth and fifth buttons; the other four stay enabled.
  EXPECT_EQ(toolbar_states(host, 255, false, false), V({true, true, true, false, false, true}));
  EXPECT_EQ(toolbar_states(host, 0, true, true), V({false, false, false, false, false, false}));
  // The gate is not a bit mask. 255 leaves the decision to the flags and 1 leaves just Open
  // enabled, yet 3, which has that same low bit set, enables none of the six.
  EXPECT_EQ(toolbar_states(host, 1, true, true), V({false, true, false, false, false, false}));
  EXPECT_EQ(toolbar_states(host, 3, true, true), V({false, false, false, false, false, false}));
}

TEST(MainToolbar, DisabledButtonIsFadedAndDeaf) {
  Host host;
  // `undo` is copied into the inner closure because the outer call has returned by the time the
  // frame runs; a reference would dangle.
  const auto draw = [&](bool undo) {
    return [&host, undo](tk::Context& ctx) {
      tk::Ui row = tk::central_ui(ctx);
      main_toolbar_left(row, ToolbarContext{255, host.app, ctx}, undo, false);
    };
  };
  host.h.step(draw(false));
  const tk::Color32 text = theme_colors(host.h.ctx()).colors[slot::text];
  const std::optional<tk::PaintRecord> glyph = host.h.find_text("\uE08A");
  ASSERT_TRUE(glyph.has_value());
  // Disabled means the text colour at half strength. The enabled glyph checked next has the full
  // colour, so the fade belongs to the button and not to the row.
  EXPECT_EQ(glyph->fill, text.gamma_multiply(0.5f));
  EXPECT_EQ(host.h.find_text("\uE236")->fill, text);  // size 24: the glyph at 0.62 of it
  EXPECT_FLOAT_EQ(host.node("Undo (Ctrl+Z)")->rect.width(), 24.f);
  host.click("Undo (Ctrl+Z)", draw(false));
  EXPECT_TRUE(host.commands.empty());

  // With a step to undo, a click undoes it.
  ASSERT_TRUE(host.session.execute_command("graph.node.add", parse_json(R"({"def":"blur"})").value()).has_value());
  ASSERT_EQ(host.session.package.document.graphs[0].nodes.size(), 1u);
  // The flag comes from the shell's own check rather than a literal, so this also proves that
  // adding the node made "edit.undo" available.
  const bool undo = action_enabled(host.app, "edit.undo");
  ASSERT_TRUE(undo);
  host.h.step(draw(undo));
  host.click("Undo (Ctrl+Z)", draw(undo));
  // The node was added directly on the session, past the logging hook, so the single entry is the
  // click's own command.
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].first, "edit.undo");
  EXPECT_TRUE(host.session.package.document.graphs[0].nodes.empty());
}

TEST(StatusBar, StatusLineAndCookIndicator) {
  Harness h;
  const tk::Color32 muted{100, 110, 120, 255};
  bool cooking = false;
  std::string status;
  // Captures by reference: the test changes `cooking` and `status` between frames and the same
  // closure draws the new state.
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui row = tk::central_ui(ctx);
    status_bar_left(row, cooking, status, muted);
  };
  h.step(draw);
  // Idle with an empty status paints nothing at all, not even an empty text record.
  EXPECT_TRUE(h.records().empty());
  status = "Saved /tmp/a.olv";
  h.step(draw);
  ASSERT_TRUE(h.find_text(status).has_value());
  EXPECT_EQ(h.find_text(status)->fill, muted);
  cooking = true;
  h.step(draw);
  // The indicator takes the place of the message instead of standing beside it. The caller still
  // owns the string, so the message returns once `cooking` is false again.
  EXPECT_FALSE(h.find_text(status).has_value());
  ASSERT_TRUE(h.find_text("Computing...").has_value());
  EXPECT_EQ(h.find_text("Computing...")->fill, muted);
  cooking = false;
  h.step(draw);
  EXPECT_TRUE(h.find_text(status).has_value());
}

// A message longer than the bar is one row cut before the statistics; its
// accessible label keeps the whole text.
TEST(StatusBar, ALongMessageIsCutBeforeTheStatistics) {
  testing::AppHarness h(UiState{}, {1000.f, 700.f});
  h.app().ui_state.windows.home = false;
  h.step();
  // Two hazards in one message: 200 letters that cannot fit in the 1000-point window, and a line
  // break that must not produce a second row.
  const std::string text = "Could not open /" + std::string(200, 'x') + ".sbs:\nNo such file or directory";
  push_toast(h.app().messages, h.app().session, text, true);
  h.step();
  const tk::AccessNode* status = nullptr;
  const tk::AccessNode* stats = nullptr;
  for (const tk::AccessNode& n : h.toolkit().access().nodes) {
    if (n.role != tk::AccessRole::Label) continue;
    // Compares the whole string, so a label that published just the visible, shortened text would
    // not be found.
    if (n.value == text) status = &n;
    if (n.value.starts_with("Engine: CPU")) stats = &n;
  }
  ASSERT_NE(status, nullptr);
  ASSERT_NE(stats, nullptr);
  // Guards against passing by squeezing the message to nothing: a useful part must remain visible
  // to the left of the statistics.
  EXPECT_GT(status->rect.width(), 100.f);
  EXPECT_LT(status->rect.max.x, stats->rect.min.x);
  EXPECT_FLOAT_EQ(status->rect.height(), stats->rect.height());
}

TEST(EngineStats, LineText) {
  struct Case {
    std::uint32_t threads;
    float ms;
    std::optional<std::uint32_t> preview;
    std::uint64_t bytes;
    const char* expected;
  };
  // Megabytes are units of 1048576 bytes and are cut, not rounded: 1048575 bytes give 0 MB and one
  // more byte gives 1 MB. A preview without a value reads "full size", and the thread word stays
  // plural for 1.
  const Case cases[] = {
      {8, 12.4f, 1024, static_cast<std::uint64_t>(35.2 * 1048576),
       "Engine: CPU (8 threads)  |  Last compute: 12 ms  |  Preview: 1024 px  |  Cache: 35 MB  |  Version 0.4.1"},
      {1, 0.4f, std::nullopt, 1048575,
       "Engine: CPU (1 threads)  |  Last compute: 0 ms  |  Preview: full size  |  Cache: 0 MB  |  Version 0.4.1"},
      {2, 0.f, 512, 1048576,
       "Engine: CPU (2 threads)  |  Last compute: 0 ms  |  Preview: 512 px  |  Cache: 1 MB  |  Version 0.4.1"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_stats_text(c.threads, c.ms, c.preview, c.bytes, "0.4.1"), c.expected);
  EXPECT_GE(available_threads(), 1u);
}

TEST(EngineStats, ThreadCountIsAskedAtMostOnceASecond) {
  Harness h;  // 60 frames a second
  // Kept outside the draw closure because the line remembers its last count here from frame to
  // frame; a fresh state per frame would ask every time.
  StatsLineState state;
  int asked = 0;
  // Stands in for the real thread query, which lets the test count the calls and fixes the number
  // in the text at 6.
  state.read_threads = [&] {
    ++asked;
    return 6u;
  };
  CookCache cache;
  // Holds a pointer to `cache`, which therefore has to outlive the frames drawn below.
  const EngineStats stats{std::nullopt, 3.f, &cache};
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui row = tk::central_ui(ctx);
    engine_stats_line(row, stats, state, tk::Color32{1, 2, 3, 255});
  };
  h.run_idle(30, draw);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(h.find_text(
      "Engine: CPU (6 threads)  |  Last compute: 3 ms  |  Preview: full size  |  Cache: 0 MB  |  Version 0.4.1"));
  h.run_idle(29, draw);  // frame 59, just under a second after the first
  EXPECT_EQ(asked, 1);
  // Frames 60 to 62. At 60 frames a second, frame 61 comes a full second after the first, so
  // exactly one more query falls in this run.
  h.run_idle(3, draw);
  EXPECT_EQ(asked, 2);
}

TEST(SmallRows, SceneListMarksTheStoredSceneAndRunsViewCommand) {
  Host host;
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui list = tk::central_ui(ctx);
    scene_mesh_list(host.app, list);
  };
  host.session.package.view_3d.scene = "torus";
  host.h.step(draw);
  for (const PreviewMeshChoice& m : PREVIEW_MESHES) {
    const tk::AccessNode* n = host.node(m.label);
    ASSERT_NE(n, nullptr) << m.label;
    // Comparing with a filled optional also requires the entry to publish a selected state; an
    // entry without one would fail even where false is expected.
    EXPECT_EQ(n->selected, std::optional<bool>(m.id == "torus")) << m.label;
  }
  host.click("Mat ball", draw);
  ASSERT_EQ(host.commands.size(), 1u);
  EXPECT_EQ(host.commands[0].first, "view.3d");
  EXPECT_EQ(host.commands[0].second, R"({"scene":"material_ball"})");
  // The hook dispatches to the real session, so this checks the command's effect as well as its
  // text. The label "Mat ball" maps to the id "material_ball".
  EXPECT_EQ(host.session.package.view_3d.scene, "material_ball");
  // A loaded mesh's id marks none.
  host.session.package.view_3d.scene = "custom";
  host.h.step(draw);
  for (const PreviewMeshChoice& m : PREVIEW_MESHES) EXPECT_EQ(host.node(m.label)->selected, std::optional<bool>(false));
}

TEST(SmallRows, ExplorerHeaderGreysPackageButtonsWithoutAPackage) {
  Host host;
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui row = tk::central_ui(ctx);
    row.horizontal([&](tk::Ui& r) { explorer_header_row(host.app, ctx, r); });
  };
  host.session.package_open = false;
  host.h.step(draw);
  for (const char* label : {"Save package", "Export outputs...", "Import bitmap..."})
    EXPECT_FALSE(host.node(label)->enabled) << label;
  host.click("Export outputs...", draw);
  // The click on the greyed button must leave the window closed, whereas "New graph..." below
  // works without a package.
  EXPECT_FALSE(host.ui.windows.export_window);
  host.click("New graph...", draw);
  EXPECT_TRUE(host.ui.windows.new_graph);

  // "Export outputs..." leaves the state "ui.export" leaves.
  Host other;
  host.session.package_open = true;
  host.ui.windows.new_graph = false;
  // Both hosts start on Batch, so ending on FromGraph shows that the button and the action each
  // reset the tab rather than leaving it alone.
  host.ui.export_tab = ExportTab::Batch;
  other.ui.export_tab = ExportTab::Batch;
  host.h.step(draw);
  host.click("Export outputs...", draw);
  run_ui_action(other.app, other.h.ctx(), "ui.export");
  EXPECT_TRUE(host.ui.windows.export_window);
  EXPECT_EQ(host.ui.export_tab, other.ui.export_tab);
  EXPECT_EQ(host.ui.export_tab, ExportTab::FromGraph);
}

TEST(SmallRows, ProductLabelAndStar) {
  Harness h;
  const tk::Color32 accent{200, 100, 50, 255};
  bool selected = true;
  h.step([&](tk::Context& ctx) {
    tk::Ui row = tk::central_ui(ctx);
    toolbar_product_label(row, accent);
    favorite_button_body(row, false, "Remove from Favorites", selected);
  });
  ASSERT_TRUE(h.find_text("Olvenic").has_value());
  EXPECT_EQ(h.find_text("Olvenic")->fill, accent);
  const tk::AccessNode* star = h.access().find_by_label("Remove from Favorites");
  ASSERT_NE(star, nullptr);
  EXPECT_FALSE(star->enabled);
  // Enabled and selected are independent: a disabled star still tells that the item is a
  // favourite.
  EXPECT_EQ(star->selected, std::optional<bool>(true));
  EXPECT_FLOAT_EQ(star->rect.width(), 22.f);
}

}  // namespace bars_test
}  // namespace olv::gui

namespace olv::gui {
namespace bars_test {

TEST(AppBars, TheToolbarAndStatusBarFillTheirStrips) {
  testing::AppHarness h;
  h.app().ui_state.windows.home = false;
  h.step();
  const tk::AccessNode* undo = h.toolkit().access().find_by_label("Undo (Ctrl+Z)");
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->enabled);  // an untitled package has nothing to undo
  // Centred in the 30-point strip under the 24-point menu bar.
  EXPECT_FLOAT_EQ(undo->rect.min.y, 27.f);
  // The strip starts at 24 and leaves (30 - 24) / 2 = 3 points above the 24-point button: 24 + 3 =
  // 27, and 27 + 24 = 51.
  EXPECT_FLOAT_EQ(undo->rect.max.y, 51.f);
  const std::optional<tk::PaintRecord> olvenic = h.toolkit().find_text("Olvenic");
  ASSERT_TRUE(olvenic.has_value());
  EXPECT_GT(olvenic->rect.min.x, 1400.f);
  // Set inside the loop, so the test fails if no statistics text was painted instead of passing
  // with nothing checked.
  bool stats = false;
  for (const tk::PaintRecord& r : h.toolkit().records())
    if (r.text.starts_with("Engine: CPU (")) {
      stats = true;
      EXPECT_GE(r.rect.min.y, 960.f - 22.f);
      // The window is 1600 by 960 points: the text begins no higher than 938, in the bottom 22
      // points, and ends about 8 points from the right edge.
      EXPECT_NEAR(r.rect.max.x, 1600.f - 8.f, 1.f);
    }
  EXPECT_TRUE(stats);
}

}  // namespace bars_test
}  // namespace olv::gui

namespace olv::gui {
namespace bars_test {

TEST(SmallRows, View3dMenuBarOpensEachBody) {
  Host host;
  View3dMenuBodies bodies;
  std::vector<std::string> drawn;
  // Bodies are matched to titles by position; index 1 is the "Scene" menu. The other entries stay
  // empty on purpose for the last check.
  bodies[1] = [&](AppShell& app, tk::Ui& menu) {
    drawn.push_back("Scene");
    scene_mesh_list(app, menu);
  };
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui strip = tk::central_ui(ctx);
    view3d_menu_bar(strip, [&](tk::Ui& bar) { view3d_menu_bar_buttons(host.app, bar, bodies); });
  };
  host.h.step(draw);
  // Starts left of the window so the first title passes too; after that each title must begin
  // further right than the one before, which fixes the order.
  float last_x = -1.f;
  for (std::string_view title : kView3dMenuTitles) {
    const tk::AccessNode* n = host.node(title);
    ASSERT_NE(n, nullptr) << title;
    EXPECT_GT(n->rect.min.x, last_x) << title;
    last_x = n->rect.min.x;
  }
  // A body must not run while its menu is closed.
  EXPECT_TRUE(drawn.empty());
  host.click("Scene", draw);
  host.h.step(draw);
  ASSERT_FALSE(drawn.empty());
  EXPECT_NE(host.node("Mat ball"), nullptr);
  // A menu the view gave no body for opens empty.
  host.click("Camera", draw);
  // Opening "Camera" must also close "Scene", whose entries would otherwise still be in the tree.
  EXPECT_EQ(host.node("Mat ball"), nullptr);
}

}  // namespace bars_test
}  // namespace olv::gui
