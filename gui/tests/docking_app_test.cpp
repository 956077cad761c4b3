/*
 * Checks the docking part of the gui from three sides: rules on workspace values, commands and
 * drawn frames that change a workspace, and the reading of a workspace from JSON. Most tests start
 * from default_workspace(), damage or alter it, and compare the outcome with a copy or with the
 * default. Frame tests hand gestures to scripted_dock_frame() first and then step the harness,
 * because the gestures are taken by the frame that follows. Refusals are seen as an unchanged
 * workspace plus a text in LogCapture, which has to exist before the call that logs.
 */
#include <gtest/gtest.h>

#include <map>

#include <random>

#include "gui/docking/app_docking.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/ui/docking/model.hpp"
#include "vrell-libs/ui/docking/render.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace docking_app_test {

// Gestures (and an error) the next frame's docking area takes as the user's.
void scripted_dock_frame(std::vector<vrell::ScriptedGesture> gestures, std::optional<vrell::DockError> error = std::nullopt) {
  // The assignment replaces the earlier script, so gestures from two calls do not add up.
  vrell::dock_detail::scripted_frame = {std::move(gestures), error};
}
using namespace vrell;
using P = Panel;

// Collects the docking log while alive.
struct LogCapture {
  // Kept in order of arrival, since the tests compare by index and with back().
  std::vector<std::string> messages;
  LogCapture() {
    // The sink holds this object's address, so a capture has to stay where it was built for as
    // long as the sink is set.
    set_dock_log_sink([this](const DockLogRecord& r) {
      EXPECT_EQ(r.target, "olvenic_gui::docking");
      messages.push_back(r.message);
    });
  }
  // Sets an empty sink instead of putting an earlier one back, so two captures cannot be nested.
  ~LogCapture() { set_dock_log_sink({}); }
};

DockNode tabs(std::vector<Panel> ps) { return DockNode::tabs(std::move(ps), 0); }

TEST(AppDocking, DefaultWorkspace) {
  Workspace a = default_workspace();
  Workspace b = default_workspace();
  EXPECT_EQ(a, b);
  // Clearing one copy and counting in the other shows that two default workspaces share no hidden
  // list.
  b.hidden.clear();
  EXPECT_EQ(a.hidden.size(), 2u);
  EXPECT_EQ(a.validate(), kDockOk);
  // The result is an optional text: empty means the rules hold, otherwise it says which rule is
  // broken.
  EXPECT_FALSE(check_graph_rules(a));
  EXPECT_EQ(a.layout.panels(), (std::vector<Panel>{P::Explorer, P::Library, P::Graph, P::View3d, P::View2d, P::Properties}));
  EXPECT_EQ(a.hidden[0].panel, P::Console);
  EXPECT_EQ(a.hidden[0].location.floating, (Rect{900, 120, 420, 320}));
  // Same size as the first hidden panel's place but 50 lower (170 against 120), so the two windows
  // overlap without covering each other exactly.
  EXPECT_EQ(a.hidden[1].location.floating, (Rect{900, 170, 420, 320}));
  const SplitNode& root = *a.layout.root->as_split();
  EXPECT_EQ(root.size, SplitSize::ratio(0.15f));
  EXPECT_EQ(root.second->as_split()->first->as_split()->size, SplitSize::ratio(0.52f));

  EXPECT_EQ(panel_for_view_action("ui.view.console"), P::Console);
  EXPECT_EQ(panel_for_view_action("ui.view.3d"), P::View3d);
  // Near misses, which show that the whole name has to match: a panel without such an action, the
  // bare prefix, one letter too many, and another case.
  for (const char* none : {"ui.view.graph", "ui.view", "ui.view.consoles", "UI.VIEW.CONSOLE"})
    EXPECT_FALSE(panel_for_view_action(none)) << none;
}

TEST(AppDocking, GraphRules) {
  // Puts a layout into an otherwise untouched workspace, so that the layout alone decides which
  // rule is reported.
  auto ws_with = [](Layout l) {
    Workspace w;
    w.layout = std::move(l);
    return w;
  };
  Layout shared;
  shared.root = tabs({P::Graph, P::Explorer});
  Layout stacked;
  stacked.root = DockNode(StackNode{{StackEntry{P::Graph, true, std::nullopt}}});
  Layout floating;
  floating.root = tabs({P::Explorer});
  // The main tree has a panel of its own and the graph is present in the floating tree, so
  // floating is the only rule broken.
  floating.floating.push_back(FloatingTree{1, tabs({P::Graph}), {0, 0, 100, 100}, {}, {}, {}, false});
  Layout docked;
  docked.root = DockNode::split(SplitAxis::Horizontal, SplitSize::ratio(0.3f),
                                DockNode(DockAreaNode{Side::Start, {Column{{Group{{P::Graph}, 0, false, {}, {}}}, 240, false, {}}}}),
                                tabs({P::Explorer}));
  Workspace hidden;
  // The layout is empty here as well, yet the expected text is the one about hiding. The hidden
  // list therefore has to be looked at before the graph is reported as absent from the layout.
  hidden.hidden.push_back(HiddenPanel{P::Graph, {}});
  Workspace newer = default_workspace();
  newer.version = 3;
  Workspace twice = default_workspace();
  // The graph is now both in the layout and in the hidden list. The duplicate is what must be
  // reported, not the hiding, so the general check of the workspace takes precedence over the
  // graph's own rules.
  twice.hidden.push_back(HiddenPanel{P::Graph, {}});

  const std::pair<Workspace, const char*> cases[] = {
      {ws_with(shared), "The graph cannot share a tab group"},
      {ws_with(stacked), "The graph cannot be collapsed"},
      {ws_with(floating), "The graph cannot float"},
      {ws_with(docked), "The graph cannot be in a dock"},
      {ws_with(Layout{}), "The panel layout must contain the graph"},
      {hidden, "The graph cannot be hidden"},
      {newer, "docking data was saved by a newer version"},
      {twice, "panel occurs in more than one docking location"},
  };
  for (const auto& [ws, text] : cases) {
    auto r = check_graph_rules(ws);
    // Has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(r) << text;
    EXPECT_EQ(*r, text);
  }
}

TEST(AppDocking, TabViewer) {
  DockAppState app;
  AppTabViewer v(app);
  EXPECT_EQ(v.tab_title(P::Graph), "Graph");
  app.graph_names = {"New_graph"};
  EXPECT_EQ(v.tab_title(P::Graph), "New_graph - Graph");
  EXPECT_EQ(v.tab_title(P::View2d), "2D View");  // no node shown: the word alone
  // The function returns a view, so the map is static and its strings outlive the call. A word
  // that is not in the map comes back unchanged.
  app.tr = [](std::string_view s) -> std::string_view {
    static const std::map<std::string, std::string, std::less<>> marked{{"3D View", "[3D View]"},
                                                                        {"Console", "[Console]"}};
    const auto it = marked.find(s);
    return it != marked.end() ? std::string_view(it->second) : s;
  };
  // Only the panel's word is translated and the name is put in front afterwards. A lookup of the
  // whole title would find nothing and leave the brackets out.
  EXPECT_EQ(v.tab_title(P::View3d), "Sphere - [3D View]");
  EXPECT_EQ(v.tab_title(P::Console), "[Console]");
  EXPECT_EQ(v.tab_rules(P::Graph), (PanelRules{false, false, false, false, true}));
  EXPECT_EQ(v.tab_rules(P::History), PanelRules{});
  EXPECT_EQ(v.tab_size_limits(P::Graph), (SizeLimits{240, 160, 1000000, 1000000}));
  EXPECT_EQ(v.tab_size_limits(P::Console), (SizeLimits{120, 60, 1000000, 1000000}));
  EXPECT_EQ(v.tab_floating_size(P::Graph), (std::array<float, 2>{420, 320}));
  tk::testing::Harness h;
  h.step([&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("t"), {{0, 0}, {100, 100}});
    // The double space has to survive, as a label's text is passed on as it is.
    WidgetText label = v.tab_label_text(ui, P::Console, "Console  x", FontId{10.5f}, {1, 2, 3, 4});
    EXPECT_EQ(label.text, "Console  x");
    EXPECT_TRUE(label.rich && label.strong && !label.italics);
    EXPECT_EQ(v.menu_text(ui, "Close panel window", {}, {}).text, "Close panel window");
    // Other panels draw inside a 6 by 4 point margin.
    std::vector<tk::Rect> drawn;
    // The callback refers to a local list, so panels may be drawn through it only within this
    // step.
    app.draw_panel = [&](DockAppState&, tk::Ui& region, Panel) { drawn.push_back(region.max_rect()); };
    v.tab_content(ui, P::History);
    v.tab_content(ui, P::Graph);
    // In a 100 by 100 area the margin gives 6 to 94 across and 4 to 96 down. The graph, drawn
    // second into the same ui, still gets the full area, so the first panel used up no space.
    EXPECT_EQ(drawn, (std::vector<tk::Rect>{{{6, 4}, {94, 96}}, {{0, 0}, {100, 100}}}));
  });
}

TEST(AppDocking, ShowHideToggle) {
  LogCapture log;
  WorkspaceState st{default_workspace(), std::nullopt};
  // Console starts hidden, so the first toggle shows it, floating at the place stored in its
  // hidden entry, and takes that entry off the list.
  toggle_panel(st, *panel_for_view_action("ui.view.console"));
  ASSERT_EQ(st.workspace.layout.floating.size(), 1u);
  EXPECT_EQ(st.workspace.layout.floating[0].rect, (Rect{900, 120, 420, 320}));
  EXPECT_EQ(st.focus_request, P::Console);
  EXPECT_EQ(st.workspace.hidden.size(), 1u);
  toggle_panel(st, P::Console);
  EXPECT_TRUE(st.workspace.layout.floating.empty());
  // Hiding appends, so Console is now the last entry, although it was the first in the default
  // workspace.
  EXPECT_EQ(st.workspace.hidden.back().panel, P::Console);

  const Workspace before = st.workspace;
  toggle_panel(st, P::Graph);
  EXPECT_EQ(st.workspace, before);
  // Exactly one message: the two Console toggles before it logged nothing.
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "panel Graph was not closed: this panel does not allow the requested docking operation");

  // Showing a panel that is already visible still asks for focus.
  st.focus_request.reset();
  show_panel(st, P::Explorer);
  EXPECT_EQ(st.focus_request, P::Explorer);
  // A show whose result breaks the graph rules is dropped whole.
  WorkspaceState bad{default_workspace(), std::nullopt};
  // This node and the next are replaced together, so that Library moves into the graph's group and
  // does not occur twice. The shared group is then the only thing wrong.
  bad.workspace.layout.root->as_split()->second->as_split()->first->as_split()->first = Box<DockNode>(tabs({P::Graph, P::Library}));
  bad.workspace.layout.root->as_split()->first = Box<DockNode>(tabs({P::Explorer}));
  const Workspace kept = bad.workspace;
  // Showing Console is harmless in itself. The rules are checked on the whole result, so a
  // workspace that already breaks them refuses this too.
  show_panel(bad, P::Console);
  EXPECT_EQ(bad.workspace, kept);
  EXPECT_EQ(log.messages.back(), "panel Console was not opened: it would break the graph's rules");

  reset_layout(st);
  EXPECT_EQ(st.workspace, default_workspace());
  // The request for Explorer was still pending, so the reset must drop it along with the layout.
  EXPECT_FALSE(st.focus_request);
}

TEST(AppDocking, DockAreaCommitsOrRefuses) {
  LogCapture log;
  DockAppState app;
  app.dock.workspace = default_workspace();
  tk::testing::Harness h({1600, 900});
  // Uses the same id for the ui each time, so data kept under it carries over from frame to frame.
  auto frame = [&] {
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock"), {{0, 0}, {1600, 900}});
      show_dock_area(app, ui);
    });
  };

  // A move the workspace lock refuses is logged, the others still apply.
  app.dock.workspace.locked = true;
  app.dock.focus_request = P::Library;
  // The empty path addresses the root split. Closing Library is refused under the lock, while the
  // new size of the root is still taken.
  scripted_dock_frame({{DockOp::simple(DockOpKind::ClosePanel, P::Library), true},
                        {DockOp::set_split_size({}, SplitSize::ratio(0.2f)), true}},
                       DockError::SourceMissing);
  frame();
  EXPECT_FALSE(app.dock.focus_request);
  // One message for the scripted error, which comes first, and one for the refused close; the
  // accepted resize logs nothing.
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], "docking: source panel is not present in the docking layout");
  EXPECT_EQ(log.messages[1], "a panel move was not applied: this panel does not allow the requested docking operation");
  EXPECT_TRUE(app.dock.workspace.layout.contains_panel(P::Library));
  EXPECT_EQ(app.dock.workspace.layout.root->as_split()->size, SplitSize::ratio(0.2f));

  // A result that breaks the graph rules is not committed.
  app.dock.workspace.locked = false;
  Workspace broken = app.dock.workspace;
  broken.layout.root->as_split()->first = Box<DockNode>(tabs({P::Explorer}));
  broken.layout.root->as_split()->second->as_split()->first->as_split()->first = Box<DockNode>(tabs({P::Graph, P::Library}));
  app.dock.workspace = broken;
  // A resize is allowed as such, so only the check of the resulting workspace can stop it. The
  // root has to keep its 0.2 and not become 0.3.
  scripted_dock_frame({{DockOp::set_split_size({}, SplitSize::ratio(0.3f)), true}});
  frame();
  EXPECT_EQ(app.dock.workspace, broken);
  EXPECT_EQ(log.messages.back(), "a panel move would break the graph's rules");

  // A panel that changes the workspace while drawing drops the frame's ops.
  app.dock.workspace = default_workspace();
  // Writes to the workspace in the middle of the frame, after the gesture was scripted against the
  // earlier layout. The close of Explorer must then be given up silently, without a log entry.
  app.draw_panel = [](DockAppState& a, tk::Ui&, Panel p) {
    if (p == P::Properties) a.dock.workspace.layout.root->as_split()->size = SplitSize::ratio(0.4f);
  };
  const std::size_t logged = log.messages.size();
  scripted_dock_frame({{DockOp::simple(DockOpKind::ClosePanel, P::Explorer), true}});
  frame();
  EXPECT_TRUE(app.dock.workspace.layout.contains_panel(P::Explorer));
  // The widget ids kept for the dock area must be gone after such a frame, so the lookup yields
  // null.
  EXPECT_EQ(h.ctx().data().get<DockWidgetIds>(dock_widget_ids_key(kDockAreaId)), nullptr);
  EXPECT_EQ(log.messages.size(), logged);

  // A closed action gate draws locked: gestures that move are dropped.
  app.draw_panel = nullptr;
  // The draw callback is removed first, or it would set the root to 0.4 again in this frame and
  // spoil the check below.
  app.action_gate = 2;
  scripted_dock_frame({{DockOp::simple(DockOpKind::ClosePanel, P::Explorer), false},
                        {DockOp::set_split_size({}, SplitSize::ratio(0.25f)), false}});
  frame();
  EXPECT_TRUE(app.dock.workspace.layout.contains_panel(P::Explorer));
  // Resizing is not a move, so it still takes effect while the gate is closed: the root goes from
  // 0.4 to 0.25.
  EXPECT_EQ(app.dock.workspace.layout.root->as_split()->size, SplitSize::ratio(0.25f));
}

// The dock area draws the default workspace on the toolkit: the views' tab
// bar below the graph, the graph without one; an idle frame copies no layout.
TEST(AppDocking, DockAreaDrawsAndIdleFramesCopyNothing) {
  DockAppState app;
  app.dock.workspace = default_workspace();
  std::vector<Panel> drawn;
  app.draw_panel = [&](DockAppState&, tk::Ui&, Panel p) { drawn.push_back(p); };
  tk::testing::Harness h({1600, 960});
  auto frame = [&] {
    h.step([&](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("dock"), {{0, 54}, {1600, 938}});
      show_dock_area(app, ui);
    });
  };
  frame();
  // Matches the six panels of the default layout; the two hidden ones are not drawn.
  EXPECT_EQ(drawn.size(), 6u);
  const tk::AccessNode* view2d = h.access().find_by_label("2D View");
  ASSERT_NE(view2d, nullptr);
  EXPECT_EQ(view2d->role, tk::AccessRole::Tab);
  // Agrees with the 0.52 split of an area 884 high that starts at 54, if 6 points lie between the
  // halves: 54 + 0.52 * 878 + 6 = 516.56.
  EXPECT_NEAR(view2d->rect.min.y, 516.56f, 0.01f);
  EXPECT_EQ(h.access().find_by_label("Graph"), nullptr);
  // A change of the workspace's layout is drawn in the next frame.
  const tk::Rect view2d_before = view2d->rect;
  app.dock.workspace.layout.root->as_split()->size = SplitSize::ratio(0.2f);
  frame();
  // The node is looked up again and the old rectangle was copied, so nothing depends on the
  // earlier pointer after a new frame.
  const tk::AccessNode* moved = h.access().find_by_label("2D View");
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved->rect, view2d_before);

  // The style is kept over frames, and a theme change restyles the dock in
  // the next one.
  auto rects_filled = [&](tk::Color32 c) {
    // Counts the rectangles painted in exactly this fill colour among the harness's records.
    int n = 0;
    for (const tk::PaintRecord& r : h.records()) n += r.kind == tk::PaintKind::Rect && r.fill == c ? 1 : 0;
    return n;
  };
  const tk::Color32 before = theme_colors(h.ctx()).colors[slot::background];
  EXPECT_GT(rects_filled(before), 0);
  apply_theme(h.ctx(), Brightness::Light, Accent::Coral);
  frame();
  const tk::Color32 after = theme_colors(h.ctx()).colors[slot::background];
  // If both themes had the same background, the two counts below would contradict each other, so
  // the test stops here.
  ASSERT_NE(after, before);
  EXPECT_GT(rects_filled(after), 0);
  // Not one rectangle may keep the old colour, which would be a sign of a style left over from the
  // earlier frame.
  EXPECT_EQ(rects_filled(before), 0);
}

// Dereferences the result unchecked, so it is meant only for literals that parse.
Json parse(std::string_view text) { return *parse_json(text); }

TEST(AppDocking, ReadWorkspaceFallsBack) {
  const Workspace def = default_workspace();
  Json deep = parse(R"({"Tabs":{"panels":["Graph"],"active":0}})");
  const Json size = parse(R"({"Ratio":0.5})");
  const Json leaf = parse(R"({"Tabs":{"panels":["Console"],"active":0}})");
  // Builds a tree 100000 splits deep from the inside out: each round makes the tree so far the
  // first child of a new split. It is moved, not copied, as a copy per round would grow with the
  // depth. Reading it has to end in the default workspace and not in an exhausted stack.
  for (int i = 0; i < 100000; ++i) {
    JsonObject split;
    split.insert_or_assign("axis", "Vertical");
    split.insert_or_assign("size", size);
    split.insert_or_assign("first", std::move(deep));
    split.insert_or_assign("second", leaf);
    JsonObject wrap;
    wrap.insert_or_assign("Split", Json(std::move(split)));
    deep = Json(std::move(wrap));
  }
  JsonObject layout;
  layout.insert_or_assign("root", std::move(deep));
  layout.insert_or_assign("floating", JsonArray{});
  JsonObject stored;
  stored.insert_or_assign("layout", Json(std::move(layout)));

  Json newer = workspace_to_json(def);
  newer.if_object()->insert_or_assign("version", 3);
  Json null_hidden = workspace_to_json(def);
  null_hidden.if_object()->insert_or_assign("hidden", nullptr);
  Json bad_pair = workspace_to_json(def);
  bad_pair.if_object()->insert_or_assign("hidden", parse(R"([["Sidebar",{"placement":{"Tab":{}}}]])"));
  // Covers values of the wrong type, an empty object, the altered copies from above, and an array
  // that gives its values by position instead of by key.
  const Json inputs[] = {Json("dock"), Json(), Json(5), parse("{}"), newer, Json(std::move(stored)), null_hidden, bad_pair,
                         parse(R"([2,{"root":null,"floating":[]},[],null,false,true])")};
  for (const Json& in : inputs) {
    WorkspaceState st = read_workspace(in);
    EXPECT_EQ(st.workspace, def);
    EXPECT_FALSE(st.focus_request);
  }
  // The stored form reads back as written; unknown keys change nothing.
  Json round = workspace_to_json(def);
  round.if_object()->insert_or_assign("extra", parse(R"({"x":[1,2]})"));
  round.if_object()->insert_or_assign("saved", nullptr);
  EXPECT_EQ(read_workspace(round).workspace, def);
}

TEST(AppDocking, ReadWorkspaceRepairs) {
  // No View2d and no Console anywhere: View2d is docked back at its default
  // place, Console comes back hidden at its floating place.
  Workspace stored = default_workspace();
  // Hiding View2d moves it to the hidden list, and clearing that list then removes it from the
  // workspace altogether. Without the first step it would simply still be docked.
  ASSERT_EQ(set_panel_shown(stored, P::View2d, false), kDockOk);
  stored.hidden.clear();
  stored.version = 1;
  WorkspaceState st = read_workspace(workspace_to_json(stored));
  Workspace expected = default_workspace();
  // Asks for equivalence, not for equality with ==, because View2d was taken out and docked again.
  EXPECT_TRUE(layouts_equivalent(st.workspace.layout, expected.layout));
  ASSERT_EQ(st.workspace.hidden.size(), 2u);
  EXPECT_EQ(st.workspace.hidden[0].panel, P::Console);
  EXPECT_EQ(st.workspace.hidden[0].location.floating, (Rect{900, 120, 420, 320}));
  EXPECT_EQ(st.workspace.version, 2u);  // written as 2 by the writer

  // A docked Console stays docked.
  Workspace docked = default_workspace();
  ASSERT_EQ(set_panel_shown(docked, P::Console, true), kDockOk);
  docked.hidden.clear();
  WorkspaceState kept = read_workspace(workspace_to_json(docked));
  EXPECT_TRUE(kept.workspace.layout.contains_panel(P::Console));
  // Only the other default hidden panel is added back. Console is found in the layout, and a
  // second entry would make it a duplicate.
  EXPECT_EQ(kept.workspace.hidden.size(), 1u);
  // A stored form without a version reads as version 1.
  Json old = workspace_to_json(docked);
  // The key is erased from the JSON because the writer always puts a version there, as the 2 above
  // shows.
  old.if_object()->erase("version");
  EXPECT_EQ(read_workspace(old).workspace.version, 1u);
}

// Damaged copies of a stored workspace always come back valid.
TEST(AppDocking, MutatedStoredWorkspacesComeBackValid) {
  Workspace ws = default_workspace();
  // One panel that is hidden by default is shown and one that is visible is hidden, so the text to
  // be damaged differs from the default in both directions.
  ASSERT_EQ(set_panel_shown(ws, P::Console, true), kDockOk);
  ASSERT_EQ(set_panel_shown(ws, P::Library, false), kDockOk);
  const std::string text = json_text(workspace_to_json(ws));
  const std::string tokens[] = {"0", "-1", "1e9", "null", "\"Graph\"", "\"Console\"", "[]", "{}", "true", "2.5", "\"Split\""};
  // The fixed seed gives the same 400 rounds on every run, so a failure can be repeated; the
  // assertions also print the damaged text.
  std::mt19937 rng(53);
  for (int round = 0; round < 400; ++round) {
    std::string t = text;
    // Replace one scalar or key-free token with another value.
    std::size_t pos = rng() % t.size();
    while (pos < t.size() && std::string_view(":,[").find(t[pos]) == std::string_view::npos) ++pos;
    // Skips the round when no separator was found up to the end of the text, which also keeps the
    // index below in range.
    if (pos + 1 >= t.size()) continue;
    std::size_t end = pos + 1;
    // Finds the end of the value after the separator. In "active":0} the colon is pos and the
    // brace is end, so one character is replaced, for instance by -1. If a bracket or brace
    // follows at once, nothing is removed and the token is only inserted: [] can become [null].
    while (end < t.size() && std::string_view(",]}").find(t[end]) == std::string_view::npos &&
           t[end] != '{' && t[end] != '[')
      ++end;
    t.replace(pos + 1, end - pos - 1, tokens[rng() % std::size(tokens)]);
    auto j = parse_json(t);
    // Many replacements no longer parse; those rounds never reach the reader.
    if (!j) continue;
    WorkspaceState st = read_workspace(*j);
    // Whether the reader repaired the workspace or fell back to the default is left open; the
    // result only has to be valid and keep the graph rules.
    ASSERT_EQ(st.workspace.validate(), kDockOk) << t;
    ASSERT_FALSE(check_graph_rules(st.workspace)) << t;
  }
}

}  // namespace docking_app_test
}  // namespace olv::gui
