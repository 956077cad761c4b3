/*
 * Drives the application's dialogs on a headless harness: a test sets window flags or dialog
 * values, runs frames, sends pointer and key input, and reads the widgets back from the
 * accessibility tree. Fixture can replace the engine with a recorder, so a test sees which
 * commands a dialog sends and decides how they are answered; tests that need a package really
 * opened use the session instead. State set by a test shows up in the tree when a later frame is
 * drawn, which is why step() follows such changes. A widget needed again after further frames is
 * kept by its id or looked up anew.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/channel.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/testing/app_harness.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "gui/windows/window_bodies.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"

namespace olv::gui {
namespace dialog_windows_test {

namespace tk = vrell::tk;
using testing::AppHarness;

// The positions matter to the tests below: index 0 is "a", index 1 is the function graph "f" and
// index 2 is "b". Exporting a batch, for example, is expected to pick 0 and 2.
PackageDocument three_graphs() {
  PackageDocument doc("pack");
  doc.graphs.push_back(Graph("a"));
  doc.graphs.push_back(Graph("f"));
  doc.graphs.back().function = FunctionGraph{};
  doc.graphs.push_back(Graph("b"));
  return doc;
}

// The application on the headless harness with every engine command
// answered by `answer` (recorded in `sent`) instead of the session.
struct Fixture {
  // Held by pointer so that a test can put in a harness with another screen size. The new
  // application does not have the recorder that the constructor installed, so commands would then
  // go to its own session.
  std::unique_ptr<AppHarness> h;
  std::vector<std::pair<std::string, Json>> sent;
  // Called for each recorded command. While it is empty, a command succeeds with a null result.
  std::function<std::expected<Json, EngineError>(std::string_view, const Json&)> answer;

  // The hook stored in the application captures this, so a Fixture has to stay where it was built.
  // Pass false to let commands reach the real session.
  explicit Fixture(bool fake_engine = true, PackageDocument doc = three_graphs()) {
    h = std::make_unique<AppHarness>(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
    if (fake_engine)
      h->app().shell.run_engine = [this](Session&, std::string_view id, const Json& args) {
        // Recorded before it is answered, so refused commands count in sent as well.
        sent.emplace_back(std::string(id), args);
        if (answer) return answer(id, args);
        return std::expected<Json, EngineError>(Json());
      };
  }
  OlvenicApp& app() { return h->app(); }
  UiState& ui() { return h->app().ui_state; }
  const tk::AccessTree& access() { return h->toolkit().access(); }
  void step(int n = 1) { h->run(n); }
  // Finds by label alone, whatever the role. Where a label is shared, as "New graph" is by a
  // window and a button on Home, the overload with a role is the precise one.
  const tk::AccessNode* node(std::string_view label) { return access().find_by_label(label); }
  // The first node of this role with this label.
  const tk::AccessNode* node(tk::AccessRole role, std::string_view label) {
    for (const tk::AccessNode& n : access().nodes)
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  bool click(tk::AccessRole role, std::string_view label) {
    const tk::AccessNode* n = node(role, label);
    if (n == nullptr) {
      ADD_FAILURE() << "no widget labelled " << label;
      return false;
    }
    click_at(n->rect.center());
    return true;
  }
  // Move, press and release each get a frame of their own, so the widget is seen hovered, then
  // pressed, then released. The effect of a click is there when this returns, after the third
  // frame.
  void click_at(tk::Vec2 p) {
    h->toolkit().move(p);
    step();
    h->toolkit().press(p);
    step();
    h->toolkit().release(p);
    step();
  }
  // Clicks the first widget labelled so; a test failure when there is none.
  bool click(std::string_view label) {
    const tk::AccessNode* n = node(label);
    if (n == nullptr) {
      ADD_FAILURE() << "no widget labelled " << label;
      return false;
    }
    click_at(n->rect.center());
    return true;
  }
  // Press and release arrive in the same frame, and one frame is run, so a caller can check right
  // away what the key did in that frame.
  void key(tk::Key k) {
    h->toolkit().key(k, true).key(k, false);
    step();
  }
  std::vector<const tk::AccessNode*> nodes_of(tk::AccessRole role) {
    std::vector<const tk::AccessNode*> out;
    for (const tk::AccessNode& n : access().nodes)
      if (n.role == role) out.push_back(&n);
    return out;
  }
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app().messages.toasts) out.push_back(t.text);
    return out;
  }
};

// Dereferences the result unchecked, so it is for literals known to be valid JSON.
Json parse(std::string_view text) { return *parse_json(text); }

TEST(DialogWindows, DrawnInTableOrderAtTheirSizes) {
  Fixture f;
  Windows& w = f.ui().windows;
  // The flags are switched on together and in a different order from the titles expected below, so
  // the order found in the tree is that of the drawing code and not that of opening.
  w.home = w.shortcuts = w.about = w.preferences = w.export_window = w.new_graph = true;
  w.unsaved = Guarded{Guarded::Quit{}};
  f.app().shell.rename_dialog = RenameDialog{{ExplorerSelection::Kind::Graph, 1, {}, 0}, "a"};
  f.step();
  std::vector<std::string> titles;
  std::vector<tk::Vec2> sizes;
  for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::Window)) {
    titles.push_back(n->label);
    sizes.push_back(n->rect.size());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"New graph", "Export", "Preferences", "About Olvenic", "Shortcuts",
                                               "Home", "Unsaved changes", "Rename"}));
  // Sizes for the first six titles. The last two dialogs, "Unsaved changes" and "Rename", are
  // checked for their place in the order but not for their size.
  const std::vector<tk::Vec2> want{{440, 290}, {640, 560}, {380, 340}, {400, 260}, {420, 420}, {760, 470}};
  ASSERT_GE(sizes.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(sizes[i], want[i]) << titles[i];
  // Each opens centred.
  EXPECT_EQ(f.node("Home")->rect.center(), tk::Vec2(800.f, 480.f));
}

// A screen reader tells scroll views apart by their names: with every
// window open over the panels, each one is named after what it shows.
TEST(DialogWindows, EveryScrollViewIsNamed) {
  Fixture f;
  Windows& w = f.ui().windows;
  w.home = w.shortcuts = w.preferences = w.export_window = true;
  w.unsaved = Guarded{Guarded::Quit{}};
  f.step(3);
  std::vector<std::string> names;
  // An unnamed view is reported with its position, since there is no label to find it by. The
  // names are then searched for the expected ones, in any order, and further scroll views are
  // allowed.
  for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::ScrollView)) {
    EXPECT_FALSE(n->label.empty()) << "a scroll view at " << n->rect.min.x << "," << n->rect.min.y << " has no name";
    names.push_back(n->label);
  }
  for (const std::string_view shown : {"Explorer", "Properties", "Preferences", "Shortcuts", "Export settings"})
    EXPECT_NE(std::ranges::find(names, shown), names.end()) << shown;
}

// In small windows and at large interface scales (the screen in points:
// 960 x 640 and 1280 x 720 pixels at 1, 1.5 and 2, and the smallest
// window, 960 x 600, at 2) every window's
// contents can be reached: each widget lies inside the window, or inside
// a scroll view that itself lies inside the window and scrolls.
TEST(DialogWindows, InASmallWindowEveryWidgetLiesInsideOrScrollsIntoReach) {
  // Each title is paired with a function that opens its window. The lambdas capture nothing, so
  // they convert to plain function pointers.
  const std::vector<std::pair<std::string, void (*)(Windows&)>> windows = {
      {"New graph", [](Windows& w) { w.new_graph = true; }},
      {"Export", [](Windows& w) { w.export_window = true; }},
      {"Preferences", [](Windows& w) { w.preferences = true; }},
      {"About Olvenic", [](Windows& w) { w.about = true; }},
      {"Shortcuts", [](Windows& w) { w.shortcuts = true; }},
      {"Home", [](Windows& w) { w.home = true; }},
  };
  // Pixels divided by scale give these points: 960 x 640 at 1.5 is 640 x 427, 1280 x 720 at 1.5 is
  // 853 x 480, and 960 x 600 at 2 is 480 x 300.
  for (const tk::Vec2 screen : {tk::Vec2{960.f, 640.f}, tk::Vec2{1280.f, 720.f}, tk::Vec2{640.f, 427.f},
                                tk::Vec2{853.f, 480.f}, tk::Vec2{640.f, 360.f}, tk::Vec2{480.f, 300.f}})
    for (const auto& [title, open] : windows) {
      SCOPED_TRACE(title + " in " + std::to_string(screen.x) + " x " + std::to_string(screen.y));
      Fixture f;
      // The screen size is fixed when a harness is built, so the one made by the fixture is
      // replaced. A fresh one for each pair of screen and window also keeps remembered sizes and
      // positions from leaking into the next round.
      f.h = std::make_unique<AppHarness>(Session(three_graphs(), std::make_shared<SbsLibrary>()), UiState{}, screen);
      f.step(2);
      open(f.ui().windows);
      // Several frames, so that the window has settled on its size and position before rectangles
      // are compared.
      f.step(4);
      const tk::AccessNode* win = f.node(tk::AccessRole::Window, title);
      ASSERT_NE(win, nullptr);
      // Half a point of slack, so that rounding at the window's edge does not count as lying
      // outside.
      const tk::Rect frame = win->rect.expand(0.5f);
      EXPECT_TRUE(f.h->ctx().screen_rect().expand(0.5f).contains_rect(win->rect));
      std::unordered_map<std::uint64_t, const tk::AccessNode*> by_id;
      for (const tk::AccessNode& n : f.access().nodes) by_id.emplace(n.id.value(), &n);
      // The parent of a node, or null at the top: either the parent id is not in the tree, or the
      // node names itself as its parent, which would otherwise make the climb below go round in
      // place.
      const auto parent = [&](const tk::AccessNode& n) -> const tk::AccessNode* {
        const auto it = by_id.find(n.parent.value());
        return it == by_id.end() || it->second == &n ? nullptr : it->second;
      };
      for (const tk::AccessNode& n : f.access().nodes) {
        // Nodes without an area show nothing, and nodes wholly inside the window need no
        // scrolling. What remains includes the panels behind the window, which the climb sorts
        // out.
        if (!n.rect.is_positive() || frame.contains_rect(n.rect)) continue;
        bool inside = false, reachable = false;
        int depth = 0;
        // Climbs from the widget towards the root and notes two things on the way: whether it
        // belongs to this window, and whether a usable scroll view holds it. The depth limit ends
        // the climb even if the parent links form a loop.
        for (const tk::AccessNode* p = parent(n); p != nullptr && ++depth < 64; p = parent(*p)) {
          if (p == win) inside = true;
          // A scroll view counts when it lies inside the window itself and has a scroll range
          // above zero. One with nothing to scroll cannot bring a hidden widget into view.
          if (p->role == tk::AccessRole::ScrollView && frame.contains_rect(p->rect) && p->max_value &&
              *p->max_value > 0.0)
            reachable = true;
        }
        if (inside) {
          EXPECT_TRUE(reachable) << "'" << n.label << n.value << "' at y " << n.rect.min.y << ".." << n.rect.max.y
                                 << " lies outside the window (y " << win->rect.min.y << ".." << win->rect.max.y
                                 << ") and scrolls nowhere";
        }
      }
    }
}

TEST(DialogWindows, TheCloseButtonClearsOnlyItsOwnWindow) {
  Fixture f;
  f.ui().windows.about = true;
  f.step();
  ASSERT_TRUE(f.click(tk::kCloseButtonName));
  EXPECT_FALSE(f.ui().windows.about);
  // The flag is already down after the click, but the tree read at that point may still hold the
  // window from the frame in which it was pressed; one more frame draws without it.
  f.step();
  EXPECT_EQ(f.node("About Olvenic"), nullptr);
}

TEST(NewGraphWindow, CreateFailureKeepsTheWindowSuccessClosesItAndResetsTheView) {
  Fixture f;
  // Plays an engine that knows a single template, "pbr". The message repeats the template asked
  // for, so the toast expected below also shows that the window sent the stored id and passed the
  // engine's text on.
  f.answer = [](std::string_view, const Json& args) -> std::expected<Json, EngineError> {
    const std::string t = args.get("template")->if_string()->str();
    if (t == "pbr") return Json(JsonObject{});
    return std::unexpected(EngineError(EngineError::Plain{"unknown template `" + t + "`"}));
  };
  f.ui().new_graph_template = "nope";
  f.ui().windows.new_graph = true;
  f.step();
  EXPECT_NE(f.node("Package: pack"), nullptr);
  // Lowered by hand so that the two checks below mean something: it must stay down after the
  // refused create and come up after the one that succeeds.
  f.app().ui_state.transient.frame_whole_graph = false;  // raised at start-up
  ASSERT_TRUE(f.click("Create"));
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "file.new");
  // The name, kind and size were not touched by the test, so these are the defaults of the UI
  // state; the template is sent as stored, without being checked against the list.
  EXPECT_EQ(f.sent[0].second, parse(R"({"kind":"material","name":"New_graph","size":1024,"template":"nope"})"));
  EXPECT_TRUE(f.ui().windows.new_graph);
  EXPECT_EQ(f.ui().new_graph_template, "nope");
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"unknown template `nope`"});
  EXPECT_FALSE(f.app().ui_state.transient.frame_whole_graph);

  f.ui().new_graph_template = "pbr";
  ASSERT_TRUE(f.click("Create"));
  EXPECT_FALSE(f.ui().windows.new_graph);
  EXPECT_TRUE(f.app().ui_state.transient.frame_whole_graph);
  // "Cancel" closes it without a command.
  f.ui().windows.new_graph = true;
  f.step();
  // Emptied because the two creates above are still recorded; the list being empty afterwards then
  // shows that Cancel sent nothing.
  f.sent.clear();
  ASSERT_TRUE(f.click("Cancel"));
  EXPECT_FALSE(f.ui().windows.new_graph);
  EXPECT_TRUE(f.sent.empty());
}

// Opened from the keyboard (nothing focused, no click), the window is
// typed into at once, Enter creates and Escape cancels.
TEST(NewGraphWindow, TheNameTakesTheKeyboardOnOpeningAndEnterCreates) {
  Fixture f;
  f.answer = [](std::string_view, const Json&) -> std::expected<Json, EngineError> { return Json(JsonObject{}); };
  f.ui().windows.new_graph = true;
  // Two frames are run before the focus is checked: the field has to be drawn once before it can
  // hold the keyboard.
  f.step(2);
  const tk::AccessNode* field = f.node(tk::AccessRole::TextInput, "Graph name");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->focused);
  // No click and no clearing beforehand: the text goes straight to the focused field and takes the
  // place of the default name instead of being added to it.
  f.h->toolkit().text("Rock");
  f.step();
  EXPECT_EQ(f.ui().new_graph_name, "Rock");  // the given name replaced
  EXPECT_TRUE(f.sent.empty());
  f.key(tk::Key::Enter);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].second, parse(R"({"kind":"material","name":"Rock","size":1024,"template":"pbr"})"));
  EXPECT_FALSE(f.ui().windows.new_graph);

  // Open again: the field has the keyboard, and Escape closes the window
  // at once, creating nothing.
  f.step();
  // The step before this draws a frame with the window closed, so this is a new opening, for which
  // the field has to get the keyboard again.
  f.ui().windows.new_graph = true;
  f.step(2);
  EXPECT_TRUE(f.node(tk::AccessRole::TextInput, "Graph name")->focused);
  f.key(tk::Key::Escape);
  EXPECT_FALSE(f.ui().windows.new_graph);
  EXPECT_EQ(f.sent.size(), 1u);

  // With the size list open, Escape closes the list alone.
  f.step();
  f.ui().windows.new_graph = true;
  f.step(2);
  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Size"));
  f.step();
  // Makes sure that the list really is open. Otherwise the Escape below would be testing the
  // window's own cancel, as in the part above.
  ASSERT_TRUE(f.h->ctx().any_popup_open());
  f.key(tk::Key::Escape);
  f.step();
  EXPECT_FALSE(f.h->ctx().any_popup_open());
  EXPECT_TRUE(f.ui().windows.new_graph);

  // A name the engine refuses: the window stays, and the name still has
  // the keyboard to be corrected.
  f.answer = [](std::string_view, const Json&) -> std::expected<Json, EngineError> {
    return std::unexpected(EngineError(EngineError::Plain{"name taken"}));
  };
  // The window is still open from the part about the size list. It is closed first, so that the
  // refused name is tried in a newly opened window with the keyboard in the name field.
  f.key(tk::Key::Escape);
  f.step();
  f.ui().windows.new_graph = true;
  f.step(2);
  f.sent.clear();
  f.key(tk::Key::Enter);
  f.step();
  // The refused attempt is recorded once: the Enter must not be sent again by the second frame
  // while the window stays open.
  EXPECT_EQ(f.sent.size(), 1u);
  EXPECT_TRUE(f.ui().windows.new_graph);
  EXPECT_TRUE(f.node(tk::AccessRole::TextInput, "Graph name")->focused);
}

// Opened without a click (by a shortcut), each window gives its first
// control the keyboard, once: Tab walks on from there and the control does
// not take the focus back while the window stays open; opened again, it
// takes it again.
TEST(DialogWindows, OpenedWithoutAClickTheirFirstControlTakesTheKeyboardOnce) {
  // show opens the dialog when given true and closes it when given false, since not all of them
  // are plain flags: "Unsaved changes" is an optional value that is set or reset.
  struct Case {
    const char* name;
    std::function<void(Fixture&, bool)> show;
    tk::AccessRole role;
    std::string_view label;
  };
  const Case cases[] = {
      {"Preferences", [](Fixture& f, bool on) { f.ui().windows.preferences = on; }, tk::AccessRole::ComboBox,
       "Language"},
      {"Export", [](Fixture& f, bool on) { f.ui().windows.export_window = on; }, tk::AccessRole::Button, "From graph"},
      {"Export on Batch",
       [](Fixture& f, bool on) {
         // The tab is chosen before the window is drawn, so that the first control is the button
         // of the tab in use, "Batch", and not the leftmost one.
         f.ui().export_tab = ExportTab::Batch;
         f.ui().windows.export_window = on;
       },
       tk::AccessRole::Button, "Batch"},
      {"Unsaved changes",
       [](Fixture& f, bool on) {
         if (on) f.ui().windows.unsaved = Guarded{Guarded::Quit{}};
         else f.ui().windows.unsaved.reset();
       },
       tk::AccessRole::Button, "Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.step();
    // Nothing may hold the keyboard beforehand; the focus found after opening is then the work of
    // the window.
    ASSERT_TRUE(f.h->ctx().focused().is_null());
    c.show(f, true);
    f.step(2);
    const tk::AccessNode* first = f.node(c.role, c.label);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->focused);
    const tk::Id first_id = first->id;
    // Tab moves on, and the two further frames give a window that asks for the focus in each frame
    // the chance to pull it back. The comparison with first_id would then fail.
    f.key(tk::Key::Tab);
    f.step(2);
    const tk::Id now = f.h->ctx().focused();
    EXPECT_FALSE(now.is_null());
    EXPECT_NE(now, first_id);

    c.show(f, false);
    f.step(2);
    // Closing the dialog must also let go of the keyboard, or a hidden control would keep taking
    // the keys.
    EXPECT_TRUE(f.h->ctx().focused().is_null());
    c.show(f, true);
    f.step(2);
    // The control is compared by id with the one from the first opening, so its id has to be the
    // same each time the dialog is drawn.
    EXPECT_EQ(f.h->ctx().focused(), first_id);
  }
}

// Every dialog with the keyboard alone. As it opens, the keyboard is on
// the control the user starts from; Tab walks every control of the dialog
// in reading order and comes back to the first without leaving the dialog,
// Shift+Tab goes back from the first to the last; Escape closes it; Enter
// on the first control runs the default button where there is one (or
// acts on that control, which keeps the dialog open).
TEST(DialogWindows, TheKeyboardAloneWalksEveryControlConfirmsAndCancels) {
  // How a dialog is opened and recognised as open, where the keyboard starts, and what Enter does
  // there. enter_runs has three meanings: a command id that must be sent last, an empty text when
  // Enter closes the dialog and no command is checked, and no value when the dialog stays open.
  struct Case {
    std::string_view name;
    std::function<void(Fixture&)> open;
    std::function<bool(Fixture&)> is_open;
    tk::AccessRole first_role;
    std::string_view first_label;
    // What Enter on the first control runs; none: the dialog stays open.
    std::optional<std::string_view> enter_runs;
  };
  // Builds the dialog's value by hand instead of going through a node's menu. Its document and
  // graph have to match the active ones, since a dialog that belongs to another graph is dropped
  // when it is drawn.
  const auto expose = [](Fixture& f) {
    ExposeDialog d;
    d.document = f.app().session.package.document_id;
    d.graph = 0;
    d.node = 4;
    d.parameter = "scale";
    d.proposed.id = "scale";
    d.proposed.label = "Scale";
    d.proposed.default_value = Value::of_float(0.5f);
    f.app().shell.expose_dialog = d;
    // Storing the dialog does not by itself move the keyboard; this flag asks for it on behalf of
    // the Identifier field.
    f.app().shell.expose_focus_pending = true;
  };
  const Case cases[] = {
      {"New graph", [](Fixture& f) { f.ui().windows.new_graph = true; },
       [](Fixture& f) { return f.ui().windows.new_graph; }, tk::AccessRole::TextInput, "Graph name", "file.new"},
      {"Export", [](Fixture& f) { f.ui().windows.export_window = true; },
       [](Fixture& f) { return f.ui().windows.export_window; }, tk::AccessRole::Button, "From graph", std::nullopt},
      {"Preferences", [](Fixture& f) { f.ui().windows.preferences = true; },
       [](Fixture& f) { return f.ui().windows.preferences; }, tk::AccessRole::ComboBox, "Language", ""},
      {"Home", [](Fixture& f) { f.ui().windows.home = true; }, [](Fixture& f) { return f.ui().windows.home; },
       tk::AccessRole::Button, "New graph", ""},
      {"Unsaved changes", [](Fixture& f) { f.ui().windows.unsaved = Guarded{Guarded::Quit{}}; },
       [](Fixture& f) { return f.ui().windows.unsaved.has_value(); }, tk::AccessRole::Button, "Save", ""},
      {"Rename",
       [](Fixture& f) {
         f.app().shell.rename_dialog = RenameDialog{{ExplorerSelection::Kind::Graph, f.app().session.package.document_id, {}, 0}, "a"};
       },
       [](Fixture& f) { return f.app().shell.rename_dialog.has_value(); }, tk::AccessRole::TextInput, "Name",
       "graph.rename"},
      {"Expose Parameter", expose, [](Fixture& f) { return f.app().shell.expose_dialog.has_value(); },
       tk::AccessRole::TextInput, "Identifier", "graph.exposed.add"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.step();
    c.open(f);
    f.step(3);
    ASSERT_TRUE(c.is_open(f));
    // Found through the focus and not by label, because the question here is which control has the
    // keyboard. Its role and label are compared afterwards.
    const tk::AccessNode* start = f.access().find(f.h->ctx().focused());
    ASSERT_NE(start, nullptr) << "nothing has the keyboard as the dialog opens";
    EXPECT_EQ(start->role, c.first_role);
    EXPECT_EQ(start->label, c.first_label);
    const tk::Id first = start->id;
    // The dialog: the window or modal card the first control lies in.
    std::unordered_map<std::uint64_t, const tk::AccessNode*> by_id;
    // An index from id to node for the climb below. It points into the current tree, so it is used
    // before the first Tab runs another frame.
    for (const tk::AccessNode& n : f.access().nodes) by_id.emplace(n.id.value(), &n);
    // Whether a node lies somewhere below the given dialog, found by following the parent ids. The
    // climb ends at an unknown id or after 64 levels, so a root that names itself as its parent
    // cannot hang it.
    const auto inside = [&](const tk::AccessNode& n, tk::Id dialog) {
      int depth = 0;
      for (auto it = by_id.find(n.parent.value()); it != by_id.end() && ++depth < 64;
           it = by_id.find(it->second->parent.value()))
        if (it->second->id == dialog) return true;
      return false;
    };
    tk::Id dialog;
    tk::Rect dialog_rect;
    // Looks for a window or modal card that is an ancestor of the first control and also encloses
    // it on screen. If several fit, the one listed last in the tree is kept.
    for (const tk::AccessNode& n : f.access().nodes)
      if ((n.role == tk::AccessRole::Window || n.role == tk::AccessRole::Dialog) && inside(*start, n.id) &&
          n.rect.contains_rect(start->rect)) {
        dialog = n.id;
        dialog_rect = n.rect;
      }
    ASSERT_FALSE(dialog.is_null());
    // What Tab ought to visit: the enabled controls of this dialog that accept the focus. They are
    // collected before the walk and held as labels, so later frames do not affect them.
    std::vector<std::string> controls;
    for (const tk::AccessNode& n : f.access().nodes)
      if (n.enabled && n.supports(tk::AccessAction::Focus) && inside(n, dialog)) controls.push_back(n.label);

    // Holds copies of the nodes and not pointers, because each Tab runs frames that renew the tree
    // while the rectangles are still needed after the walk.
    std::vector<tk::AccessNode> walk{*start};
    // The limit turns a walk that never returns to the first control into a failure below instead
    // of an endless loop.
    for (int i = 0; i < 64; ++i) {
      f.key(tk::Key::Tab);
      f.step();
      const tk::AccessNode* now = f.access().find(f.h->ctx().focused());
      ASSERT_NE(now, nullptr) << "Tab " << i + 1 << " left the keyboard nowhere";
      if (now->id == first) break;
      walk.push_back(*now);
    }
    EXPECT_EQ(f.h->ctx().focused(), first) << "Tab never came back to the first control";
    // In reading order (rows top-down, a column to the right after the one
    // before it): the walk goes back once, from the last control to the first.
    std::vector<std::string> walked, back_steps;
    for (std::size_t i = 0; i < walk.size(); ++i) {
      const tk::AccessNode& n = walk[i];
      walked.push_back(n.label);
      EXPECT_TRUE(dialog_rect.expand(1.f).contains_rect(n.rect)) << "'" << n.label << "' lies outside the dialog";
      // The control after the last one is the first one again, so the closing step of the circle
      // is judged like the others.
      const tk::AccessNode& next = walk[(i + 1) % walk.size()];
      const tk::Rect a = n.rect, b = next.rect;
      const bool same_row = std::abs(a.center().y - b.center().y) <= 6.f;
      // A step goes forward if the next control is further right in the same row, lower down, or
      // begins right of this one's right edge. For example, from x 10..110 at y 100 to x 120 at y
      // 20 is forward, because it enters the next column (120 >= 110). A circle in reading order
      // has exactly one step that is not forward, the return from the last control to the first.
      if (!(same_row ? b.min.x > a.min.x : b.min.y > a.min.y || b.min.x >= a.max.x))
        back_steps.push_back(n.label + " > " + next.label);
    }
    EXPECT_EQ(back_steps.size(), 1u) << "Tab goes back at: " << ::testing::PrintToString(back_steps);
    // Sorted copies compare the two lists as collections with repeats, so a control that was left
    // out, visited twice or lies outside the dialog makes them differ.
    std::vector<std::string> sorted_walk = walked, sorted_controls = controls;
    std::ranges::sort(sorted_walk);
    std::ranges::sort(sorted_controls);
    EXPECT_EQ(sorted_walk, sorted_controls);
    // Shift is given with both the press and the release. Going back from the first control must
    // land on the last one that the forward walk reached.
    f.h->toolkit().key(tk::Key::Tab, true, tk::Modifiers::with_shift()).key(tk::Key::Tab, false, tk::Modifiers::with_shift());
    f.step(2);
    EXPECT_EQ(f.h->ctx().focused(), walk.back().id) << "Shift+Tab from the first control";

    f.key(tk::Key::Escape);
    f.step();
    EXPECT_FALSE(c.is_open(f)) << "Escape left it open";
    // One frame without the dialog, so that the opening that follows is a new one and has to put
    // the keyboard on the first control again.
    f.step();
    c.open(f);
    f.step(3);
    ASSERT_TRUE(c.is_open(f));
    EXPECT_EQ(f.h->ctx().focused(), first);
    // The Escape above may not have sent anything, but the record is cleared all the same, so that
    // the commands looked at below stem from Enter.
    f.sent.clear();
    f.key(tk::Key::Enter);
    f.step();
    // In Export, Enter on the tab asks for an export and the window stays open here, so there is
    // neither a closed dialog nor a command to check.
    if (!c.enter_runs) {
      EXPECT_TRUE(c.is_open(f)) << "Enter closed it";
      continue;
    }
    EXPECT_FALSE(c.is_open(f)) << "Enter did not run the default button";
    if (!c.enter_runs->empty()) {
      ASSERT_FALSE(f.sent.empty());
      EXPECT_EQ(f.sent.back().first, *c.enter_runs);
    }
  }
}

// About and Shortcuts have nothing to confirm: their close button has the
// keyboard as they open (Tab goes on to About's links), and Enter or Space
// closes them as Escape does.
TEST(DialogWindows, WindowsToReadOpenOnTheirCloseButtonWhichEnterAndSpacePress) {
  struct Case {
    std::string_view title;
    // A pointer to the flag inside Windows, so that the same steps can open and check either
    // window through `.*`.
    bool Windows::* flag;
    // From the close button, back to it; the Shortcuts list's scroll bar
    // is a stop, so that the keys scroll it.
    std::vector<std::pair<tk::AccessRole, std::string_view>> tab_walk;
  };
  const Case cases[] = {
      {"About Olvenic",
       &Windows::about,
       {{tk::AccessRole::Button, "olvenic.org"},
        {tk::AccessRole::Button, "discord.gg/olvenic"},
        {tk::AccessRole::Button, tk::kCloseButtonName}}},
      {"Shortcuts", &Windows::shortcuts, {{tk::AccessRole::Slider, tk::kScrollBarName}, {tk::AccessRole::Button, tk::kCloseButtonName}}},
  };
  for (const Case& c : cases) {
    // Each key gets its own application, because the key is expected to close the window and the
    // next one needs it open again.
    for (const tk::Key k : {tk::Key::Enter, tk::Key::Space}) {
      SCOPED_TRACE(::testing::Message() << c.title << (k == tk::Key::Enter ? " Enter" : " Space"));
      Fixture f;
      f.step();
      f.ui().windows.*c.flag = true;
      f.step(2);
      const tk::AccessNode* start = f.access().find(f.h->ctx().focused());
      ASSERT_NE(start, nullptr) << "nothing has the keyboard as the window opens";
      EXPECT_EQ(start->label, tk::kCloseButtonName);
      EXPECT_TRUE(f.node(tk::AccessRole::Window, c.title)->rect.contains_rect(start->rect));
      // The walk starts after the close button and ends on it, so the key pressed below goes to
      // the close button and not to a link or the scroll bar.
      for (const auto& [role, label] : c.tab_walk) {
        f.key(tk::Key::Tab);
        f.step();
        const tk::AccessNode* now = f.access().find(f.h->ctx().focused());
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now->role, role);
        EXPECT_EQ(now->label, label);
      }
      f.key(k);
      // Read before the next step, while this is still the output of the frame that handled the
      // key. A key that reached one of About's links would have left an address to open here.
      EXPECT_TRUE(f.h->toolkit().output().platform.open_urls.empty()) << "a link took the key";
      f.step();
      EXPECT_FALSE(f.ui().windows.*c.flag);
    }
  }
}

// Enter exports from wherever the keyboard is in the Export window: the
// tab it opens on, a closed list, a check box, a one-line field. An open
// list takes Enter as its choice instead, and closes.
TEST(ExportWindow, EnterExportsFromTheTabAListABoxAndAField) {
  Fixture f;
  int exports = 0;
  // Takes the place of the real export, so nothing is written and the test just counts the calls.
  f.app().dialog_hooks.run_export = [&](OlvenicApp&, const ExportSettings&, const std::vector<std::size_t>&,
                                        const Json&) {
    ++exports;
    return false;  // the window stays for the next key
  };
  f.step();
  f.ui().windows.export_window = true;
  f.step(3);
  ASSERT_EQ(f.access().find(f.h->ctx().focused())->label, "From graph");
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_EQ(exports, 1);
  // Enter on the tab button must export and leave the chosen tab as it is.
  EXPECT_EQ(f.ui().export_tab, ExportTab::FromGraph);
  const std::pair<tk::AccessRole, std::string_view> controls[] = {
      {tk::AccessRole::ComboBox, "Format"},
      {tk::AccessRole::CheckBox, "Automatic export when outputs change"},
      {tk::AccessRole::TextInput, "Destination"},
  };
  for (const auto& [role, label] : controls) {
    SCOPED_TRACE(label);
    const tk::AccessNode* n = f.node(role, label);
    ASSERT_NE(n, nullptr);
    const tk::Id id = n->id;
    // The focus is set directly instead of by a click, because a click would open the list or
    // toggle the check box before Enter is tried.
    f.h->ctx().request_focus(id);
    f.step();
    const int before = exports;
    f.key(tk::Key::Enter);
    f.step();
    EXPECT_EQ(exports, before + 1);
    // Enter on a closed list must not open it, and on the check box must not tick it. The state of
    // being expanded is optional, so a control that has none passes as well as one that is closed.
    EXPECT_NE(f.node(role, label)->expanded, std::optional<bool>(true));
    EXPECT_FALSE(f.ui().export_settings.automatic);
  }
  const tk::Id format = f.node(tk::AccessRole::ComboBox, "Format")->id;
  f.h->ctx().request_focus(format);
  f.step();
  f.key(tk::Key::Space);
  f.step();
  ASSERT_EQ(f.access().find(format)->expanded, std::optional<bool>(true));
  const int before = exports;
  // The arrow and Enter both go to the open list: the entry is taken, the list closes, and the
  // number of exports stays what it was.
  f.key(tk::Key::ArrowDown);
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_EQ(exports, before);
  EXPECT_NE(f.access().find(format)->expanded, std::optional<bool>(true));
}

// Enter on a closed list of New graph creates, as from the name; Space
// opens the list, whose Enter picks a size and creates nothing.
TEST(NewGraphWindow, EnterOnAClosedListCreatesAndInAnOpenOneChooses) {
  Fixture f;
  f.step();
  f.ui().windows.new_graph = true;
  f.step(2);
  const tk::Id size = f.node(tk::AccessRole::ComboBox, "Size")->id;
  f.h->ctx().request_focus(size);
  f.step();
  f.key(tk::Key::Space);
  f.step();
  ASSERT_EQ(f.access().find(size)->expanded, std::optional<bool>(true));
  // End goes to the last entry, which Enter then takes. The stored size of 4096 shows that the key
  // was used by the list, and the empty record that it did not create a graph as well.
  f.key(tk::Key::End);
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(f.ui().new_graph_size, 4096u);
  EXPECT_NE(f.access().find(size)->expanded, std::optional<bool>(true));
  // The keyboard is back on the closed box after the choice, which is what lets the next Enter act
  // for the whole window.
  EXPECT_TRUE(f.h->ctx().has_focus(size));
  f.key(tk::Key::Enter);
  f.step();
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "file.new");
  // The command must carry the size just picked and not the one the window opened with.
  EXPECT_EQ(*f.sent[0].second.get("size"), Json(static_cast<std::uint64_t>(f.ui().new_graph_size)));
  EXPECT_FALSE(f.ui().windows.new_graph);
}

// The kind is a pair of choices: Space picks one, Enter on either creates
// the graph of the kind shown, as from any other control of the window.
TEST(NewGraphWindow, SpacePicksAKindAndEnterOnItCreates) {
  Fixture f;
  f.step();
  // Set explicitly, because Space has to change it: the test starts from a material graph and must
  // end with a function graph.
  f.ui().new_graph_kind = GraphKind::Material;
  f.ui().windows.new_graph = true;
  f.step(2);
  const tk::AccessNode* function = f.node(tk::AccessRole::RadioButton, "Function Graph");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(f.node(tk::AccessRole::RadioButton, "Graph")->selected, std::optional<bool>(true));
  f.h->ctx().request_focus(function->id);
  f.step();
  f.key(tk::Key::Space);
  f.step();
  EXPECT_EQ(f.ui().new_graph_kind, GraphKind::Function);
  // Space changes the kind and nothing else; the command belongs to Enter alone.
  EXPECT_TRUE(f.sent.empty());
  f.key(tk::Key::Enter);
  f.step();
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "file.new");
  EXPECT_EQ(*f.sent[0].second.get("kind"), Json("function"));
  EXPECT_FALSE(f.ui().windows.new_graph);
}

TEST(NewGraphWindow, KindTemplateAndSizeRows) {
  Fixture f;
  // The action opens the window with the function kind already chosen, so the rows can be checked
  // without a click.
  run_ui_action(f.app().shell, f.h->ctx(), "ui.newFunctionGraph");
  f.step();
  const tk::AccessNode* function = f.node("Function Graph");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(function->selected, std::optional<bool>(true));
  EXPECT_EQ(f.node("Graph")->selected, std::optional<bool>(false));
  // A function graph has neither an output template nor a size in pixels, so both rows are left
  // out and not merely disabled.
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Template"), nullptr);
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Size"), nullptr);
  // Back to a material graph: both rows again.
  ASSERT_TRUE(f.click("Graph"));
  EXPECT_EQ(f.ui().new_graph_kind, GraphKind::Material);
  ASSERT_NE(f.node(tk::AccessRole::ComboBox, "Template"), nullptr);
  // The closed box says what the list says, not the stored id.
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Template")->value, "Material outputs");
  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Template"));
  std::vector<std::pair<std::string, bool>> listed;
  // Items that carry the names of the two kinds are skipped, so that what is compared is the
  // template list with its order and its one marked entry.
  for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::ListItem))
    if (n->label != "Graph" && n->label != "Function Graph") listed.emplace_back(n->label, n->selected.value_or(false));
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{
                        {"Empty", false}, {"Material outputs", true}, {"Atomic sample", false}}));
  f.key(tk::Key::Escape);

  // An id the table lacks shows as stored.
  f.ui().new_graph_template = "custom";
  f.step();
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Template")->value, "custom");
  f.ui().new_graph_template = "pbr";

  // A size not offered is shown and sent as it is, and marks nothing.
  f.ui().new_graph_size = 3000;
  f.step();
  ASSERT_NE(f.node(tk::AccessRole::ComboBox, "Size"), nullptr);
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Size")->value, "3000 px");
  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Size"));
  // Counts the entries as well as looking at them: if the list were empty, the loop would find
  // nothing marked and pass without having tested anything.
  int sizes = 0;
  for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::ListItem)) {
    if (!n->label.ends_with(" px")) continue;
    ++sizes;
    EXPECT_FALSE(n->selected.value_or(false)) << n->label;
  }
  EXPECT_EQ(sizes, 5);
}

// Replaces the contents of the Export window and the export itself, so the tests cover what
// happens between them: the working copy of the settings, the choice of graphs, the size override,
// and when the window closes. A test sets edit and next, then steps one frame to have them
// applied.
struct ExportFixture : Fixture {
  std::optional<ExportWindowAction> next;
  std::function<void(ExportSettings&)> edit;
  // One entry for each export asked for: the indexes of the graphs and the size override, which is
  // null when there is none.
  std::vector<std::pair<std::vector<std::size_t>, Json>> exports;
  // What the replaced export returns; false means that it was not carried out and the window has
  // to stay.
  bool export_result = true;
  ExportFixture() {
    app().dialog_hooks.export_body = [this](OlvenicApp&, tk::Ui&, ExportSettings& s,
                                            std::optional<ExportWindowAction>& action) {
      // The edit and the action are each used in one frame and then cleared. Were they left in
      // place, a window that stays open would save or export again in each further frame. The edit
      // comes first, so that the action already sees the changed settings.
      if (edit) edit(s);
      edit = nullptr;
      action = next;
      next.reset();
    };
    app().dialog_hooks.run_export = [this](OlvenicApp&, const ExportSettings&, const std::vector<std::size_t>& i,
                                           const Json& size) {
      exports.emplace_back(i, size);
      return export_result;
    };
    ui().windows.export_window = true;
  }
};

TEST(ExportWindow, TheCloseButtonDiscardsEditsAndSaveSettingsKeepsThem) {
  ExportFixture f;
  f.edit = [](ExportSettings& s) { s.format = "tif"; };
  f.step();
  // The edit lands in the shell's working copy; the stored settings keep "png" until they are
  // saved or an export is asked for.
  EXPECT_EQ(f.app().shell.export_working_copy->format, "tif");
  EXPECT_EQ(f.ui().export_settings.format, "png");
  ASSERT_TRUE(f.click(tk::kCloseButtonName));
  EXPECT_FALSE(f.ui().windows.export_window);
  // Dropping the working copy is what discards the edit: the next opening starts from the stored
  // settings again.
  EXPECT_FALSE(f.app().shell.export_working_copy);
  EXPECT_EQ(f.ui().export_settings.format, "png");

  f.ui().windows.export_window = true;
  f.edit = [](ExportSettings& s) { s.format = "jpg"; };
  f.next = ExportWindowAction::SaveSettings;
  f.step();
  EXPECT_EQ(f.ui().export_settings.format, "jpg");
  // Saving leaves the window open; closing it afterwards is a separate action, tried in the next
  // frame.
  EXPECT_TRUE(f.ui().windows.export_window);
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Export settings saved"});
  EXPECT_FALSE(f.app().messages.toasts.back().error);
  f.next = ExportWindowAction::Close;
  f.step();
  EXPECT_FALSE(f.ui().windows.export_window);
}

TEST(ExportWindow, BatchSkipsFunctionGraphsAndAZeroWidthDropsTheOverride) {
  ExportFixture f;
  f.ui().export_tab = ExportTab::Batch;
  f.edit = [](ExportSettings& s) { s.batch.width = 0; };
  f.next = ExportWindowAction::Export;
  f.step();
  ASSERT_EQ(f.exports.size(), 1u);
  // Graph 1 is the function graph, so the batch consists of 0 and 2. These are positions in the
  // package and are not renumbered after the skip.
  EXPECT_EQ(f.exports[0].first, (std::vector<std::size_t>{0, 2}));
  // A width of 0 drops the whole override and not just one side. The setting itself is still
  // stored as 0 by the export, as the next check shows.
  EXPECT_TRUE(f.exports[0].second.is_null());
  EXPECT_EQ(f.ui().export_settings.batch.width, 0u);
  EXPECT_FALSE(f.ui().windows.export_window);

  // Both sides set: [width, height]; an export not carried out keeps the window.
  f.ui().windows.export_window = true;
  f.export_result = false;
  // Both assignments are made; the comma joins them into a single statement.
  f.edit = [](ExportSettings& s) { s.batch.width = 512, s.batch.height = 256; };
  f.next = ExportWindowAction::Export;
  f.step();
  EXPECT_EQ(f.exports.back().second, parse("[512,256]"));
  EXPECT_TRUE(f.ui().windows.export_window);
  // From the graph: the active graph only.
  f.ui().export_tab = ExportTab::FromGraph;
  f.app().session.package.active_graph = 2;
  f.next = ExportWindowAction::Export;
  f.step();
  EXPECT_EQ(f.exports.back().first, std::vector<std::size_t>{2});
  // The batch sides were set to 512 and 256 just before, but they apply to the Batch tab; from the
  // graph no override is passed.
  EXPECT_TRUE(f.exports.back().second.is_null());
}

TEST(ExportWindow, MaterialXAndOlvmatOnlyToast) {
  for (auto [tab, text] : {std::pair{ExportTab::MaterialX, "MaterialX export isn't available yet (#190)"},
                           std::pair{ExportTab::Olvmat, ".olvmat export isn't available yet (#190)"}}) {
    ExportFixture f;
    f.ui().export_tab = tab;
    f.edit = [](ExportSettings& s) { s.pattern = "x"; };
    f.next = ExportWindowAction::Export;
    f.step();
    EXPECT_TRUE(f.exports.empty());
    EXPECT_EQ(f.toasts(), std::vector<std::string>{text});
    EXPECT_TRUE(f.app().messages.toasts.back().error);
    EXPECT_TRUE(f.ui().windows.export_window);
    // The edit is kept although nothing was exported: asking for an export stores the working copy
    // whatever comes of it.
    EXPECT_EQ(f.ui().export_settings.pattern, "x");
  }
}

TEST(RenameWindow, EscapeCancelsWithTheFieldFocusedAndEnterRenames) {
  Fixture f;
  const std::uint64_t doc = f.app().session.package.document_id;
  f.app().shell.rename_dialog = RenameDialog{{ExplorerSelection::Kind::Folder, doc, "a/b", 0}, "b"};
  f.step(2);
  const tk::AccessNode* field = f.node(tk::AccessRole::TextInput, "Name");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->focused);
  // Level 3 is the one that the Home test further down names for an open window, so the rename
  // dialog holds back other actions as a window does.
  EXPECT_EQ(action_gate(f.app().shell, f.h->ctx()), 3);
  f.key(tk::Key::Escape);
  // Checked in the very frame of the key: the focused field must not use up the first Escape just
  // to let go of the keyboard.
  EXPECT_FALSE(f.app().shell.rename_dialog);
  EXPECT_TRUE(f.sent.empty());

  // A folder renamed selects the folder at the path the command answers.
  f.answer = [](std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
    // Refuses the name "bad" and answers anything else with the path "a/c", so the selection
    // checked below can be traced to the answer and not to the typed name.
    if (id == "folder.rename" && args.get("name")->if_string()->view() == "bad")
      return std::unexpected(EngineError(EngineError::Plain{"taken"}));
    return parse(R"({"folder":"a/c"})");
  };
  f.app().shell.rename_dialog = RenameDialog{{ExplorerSelection::Kind::Folder, doc, "a/b", 0}, "bad"};
  f.step(2);
  f.key(tk::Key::Enter);
  EXPECT_TRUE(f.app().shell.rename_dialog);  // refused: stays with its text
  EXPECT_EQ(f.app().shell.rename_dialog->name, "bad");
  // The new name is written straight into the dialog's value, which is where the text field keeps
  // it, and this time the button is used instead of Enter.
  f.app().shell.rename_dialog->name = "c";
  f.step();
  ASSERT_TRUE(f.click(tk::AccessRole::Button, "Rename"));
  EXPECT_FALSE(f.app().shell.rename_dialog);
  // Two commands: the refused rename to "bad" and this one. The folder belongs to the active
  // package, so no activation comes before them.
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[1].first, "folder.rename");
  EXPECT_EQ(f.sent[1].second, parse(R"({"folder":"a/b","name":"c"})"));
  const ExplorerSelection& sel = f.app().shell.selected_explorer_item;
  EXPECT_EQ(sel.kind, ExplorerSelection::Kind::Folder);
  EXPECT_EQ(sel.folder, "a/c");

  // A graph of another package: activated first; a failed activation renames nothing.
  f.sent.clear();
  f.answer = [](std::string_view id, const Json&) -> std::expected<Json, EngineError> {
    if (id == "package.activate") return std::unexpected(EngineError(EngineError::Plain{"no such package"}));
    return Json(JsonObject{});
  };
  // doc + 7 differs from the active package's id, so the rename has to activate that package
  // first. The answer above refuses this, and the rename command must then not follow, since it
  // would hit the package that is still active.
  f.app().shell.rename_dialog = RenameDialog{{ExplorerSelection::Kind::Graph, doc + 7, {}, 1}, "g"};
  f.step();
  ASSERT_TRUE(f.click(tk::AccessRole::Button, "Rename"));
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "package.activate");
  EXPECT_TRUE(f.app().shell.rename_dialog);
}

TEST(RenameButtonRow, AClickSetsOnlyItsFlag) {
  tk::testing::Harness h;
  // cancel starts out true to show that the row leaves the other flag alone: resetting it to false
  // would be noticed just as setting it would.
  bool rename = false, cancel = true;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    rename_button_row(root, rename, cancel);
  };
  h.step(ui);
  // The first frame has placed the button, so its centre can be read from the tree. The row is
  // drawn without the application, on the toolkit's own harness.
  const tk::Vec2 at = h.access().find_by_label("Rename")->rect.center();
  h.move(at).step(ui);
  h.press(at).step(ui);
  h.release(at).step(ui);
  EXPECT_TRUE(rename);
  EXPECT_TRUE(cancel);
}

TEST(ExposeDialog, AGraphSwitchDropsItSilentlyAndAConfirmAddsTheInput) {
  Fixture f;
  Session& s = f.app().session;
  bool confirm = false;
  // Takes the place of the dialog's form: it edits the proposal in each frame and reports OK when
  // the test asks for it through confirm.
  f.app().dialog_hooks.expose_body = [&](OlvenicApp&, tk::Ui& ui, ExposedParameter& p, bool& ok, bool&) {
    tk::label(ui, "expose body");
    p.label = "Edited";
    ok = confirm;
  };
  ExposeDialog d;
  d.document = s.package.document_id;
  d.graph = 0;
  d.node = 4;
  d.parameter = "scale";
  d.proposed.id = "scale";
  f.app().shell.expose_dialog = d;
  f.step();
  ASSERT_TRUE(f.app().shell.expose_dialog);
  // The body works on the dialog's stored value and not on a copy, so its edit is still there
  // after the frame.
  EXPECT_EQ(f.app().shell.expose_dialog->proposed.label, "Edited");
  // The dialog was opened for graph 0. Once another graph is active, its node and parameter no
  // longer refer to what is on screen, so it goes away without a command or a message.
  s.package.active_graph = 2;
  f.step();
  EXPECT_FALSE(f.app().shell.expose_dialog);
  EXPECT_TRUE(f.toasts().empty());
  EXPECT_TRUE(f.sent.empty());

  s.package.active_graph = 0;
  // d was copied into the shell the first time and still holds the original values, so it can be
  // used again.
  f.app().shell.expose_dialog = d;
  confirm = true;
  f.step();
  EXPECT_FALSE(f.app().shell.expose_dialog);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "graph.exposed.add");
  EXPECT_EQ(*f.sent[0].second.get("bind"), parse(R"({"node":4,"param":"scale"})"));
}

// Opens the Expose dialog on node 4's "scale" with these proposals, the
// Identifier asking for the keyboard, and runs `frames` frames.
void open_scale_expose_dialog(Fixture& f, std::string id, std::string label, int frames,
                              std::optional<Value> default_value = std::nullopt) {
  ExposeDialog d;
  d.document = f.app().session.package.document_id;
  d.graph = 0;
  d.node = 4;
  d.parameter = "scale";
  d.proposed.id = std::move(id);
  d.proposed.label = std::move(label);
  // Without a value given here, the proposal keeps the default value that it was constructed with.
  if (default_value) d.proposed.default_value = *default_value;
  f.app().shell.expose_dialog = d;
  f.app().shell.expose_focus_pending = true;
  f.step(frames);
}

// The dialog's own widget of this role and label, or null (the Properties
// panel behind has fields of the same names).
const tk::AccessNode* in_expose_dialog(Fixture& f, tk::AccessRole role, std::string_view label) {
  // Takes the rectangle of the first dialog in the tree and accepts a widget whose centre lies in
  // it. It needs the dialog to be on screen.
  tk::Rect card;
  for (const tk::AccessNode& n : f.access().nodes)
    if (n.role == tk::AccessRole::Dialog) {
      card = n.rect;
      break;
    }
  for (const tk::AccessNode& n : f.access().nodes)
    if (n.role == role && n.label == label && card.contains(n.rect.center())) return &n;
  return nullptr;
}

// The Identifier field has the keyboard as the dialog opens: Escape
// cancels at once, as it does in the other dialogs, instead of only
// leaving the field; with the Editor list open it closes the list first.
TEST(ExposeDialog, EscapeCancelsWhileTheIdentifierHasTheKeyboard) {
  Fixture f;
  ExposeDialog d;
  d.document = f.app().session.package.document_id;
  d.graph = 0;
  d.node = 4;
  d.parameter = "scale";
  d.proposed.id = "scale";
  d.proposed.label = "Scale";
  f.app().shell.expose_dialog = d;
  f.app().shell.expose_focus_pending = true;
  f.step(3);
  ASSERT_TRUE(f.app().shell.expose_dialog);
  const tk::AccessNode* focused = f.access().find(f.h->ctx().focused());
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->role, tk::AccessRole::TextInput);
  f.key(tk::Key::Escape);
  // Closed by the frame that handled the key, without a second Escape.
  EXPECT_FALSE(f.app().shell.expose_dialog);
  EXPECT_TRUE(f.sent.empty());

  // The flag that asks for the keyboard is not set again this time; the click below goes to the
  // Editor list, which is the one that matters here.
  f.app().shell.expose_dialog = d;
  f.step(3);
  const tk::AccessNode* editor = f.node(tk::AccessRole::ComboBox, "Editor");
  ASSERT_NE(editor, nullptr);
  f.click_at(editor->rect.center());
  f.step();
  ASSERT_TRUE(f.h->ctx().any_popup_open());
  f.key(tk::Key::Escape);
  // The first Escape belongs to the open list and the second to the dialog. If both took the same
  // key, closing a list would lose the entries.
  EXPECT_FALSE(f.h->ctx().any_popup_open());
  EXPECT_TRUE(f.app().shell.expose_dialog);
  f.key(tk::Key::Escape);
  EXPECT_FALSE(f.app().shell.expose_dialog);
}

// Enter runs OK from a one-line field once the entries are valid; in the
// description it starts a new line; while a list is open it is the list's.
TEST(ExposeDialog, EnterConfirmsValidEntriesFromAOneLineField) {
  Fixture f;
  // The space makes "bad id" an identifier that the dialog refuses, so the first Enter below has
  // to do nothing.
  open_scale_expose_dialog(f, "bad id", "Scale", 3, Value::of_float(0.5f));
  const auto card = [&]() -> tk::Rect {
    for (const tk::AccessNode& n : f.access().nodes)
      if (n.role == tk::AccessRole::Dialog) return n.rect;
    return {};
  };
  const auto in_dialog = [&](tk::AccessRole role, std::string_view label) -> const tk::AccessNode* {
    const tk::AccessNode* n = in_expose_dialog(f, role, label);
    if (n == nullptr) ADD_FAILURE() << "no " << label << " in the dialog";
    return n;
  };
  const auto click = [&](tk::AccessRole role, std::string_view label) {
    const tk::AccessNode* n = in_dialog(role, label);
    if (n != nullptr) f.click_at(n->rect.center());
    return n != nullptr;
  };
  const tk::AccessNode* focused = f.access().find(f.h->ctx().focused());
  ASSERT_NE(focused, nullptr);
  // Compared by id with the field inside the card, because the Properties panel behind can have a
  // field of the same name.
  ASSERT_EQ(focused->id, in_dialog(tk::AccessRole::TextInput, "Identifier")->id);
  // OK, then Cancel at the right end of the card (inside its 16-point margin).
  const tk::AccessNode* ok = in_dialog(tk::AccessRole::Button, "OK");
  const tk::AccessNode* cancel = in_dialog(tk::AccessRole::Button, "Cancel");
  ASSERT_TRUE(ok && cancel);
  EXPECT_LT(ok->rect.max.x, cancel->rect.min.x);
  EXPECT_NEAR(ok->rect.center().y, cancel->rect.center().y, 0.5f);
  EXPECT_NEAR(cancel->rect.max.x, card().max.x - 16.f, 1.f);
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_TRUE(f.sent.empty()) << "Enter confirmed an identifier the dialog refuses";
  ASSERT_TRUE(f.app().shell.expose_dialog);
  // The refused Enter must leave the keyboard in the field, so that the user can go on correcting
  // the name.
  EXPECT_EQ(f.h->ctx().focused(), in_dialog(tk::AccessRole::TextInput, "Identifier")->id)
      << "the refused identifier is no longer being typed";

  // Makes the entry valid directly in the dialog's value. From here on an Enter that does not
  // confirm has its reason in where the keyboard is and no longer in the entries.
  f.app().shell.expose_dialog->proposed.id = "scale";
  f.step();
  ASSERT_TRUE(click(tk::AccessRole::MultilineTextInput, "Description"));
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_TRUE(f.sent.empty());
  ASSERT_TRUE(f.app().shell.expose_dialog);
  // The line break proves that Enter reached the text; the absence of a command alone would also
  // fit a key that was lost.
  EXPECT_EQ(f.app().shell.expose_dialog->proposed.description, "\n");

  ASSERT_TRUE(click(tk::AccessRole::ComboBox, "Editor"));
  f.step();
  ASSERT_TRUE(f.h->ctx().any_popup_open());
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_TRUE(f.sent.empty()) << "Enter in the open Editor list confirmed the dialog";
  ASSERT_TRUE(f.app().shell.expose_dialog);

  // Same entries, now in a one-line field: this Enter is the one that confirms, and the single
  // command recorded shows that none of the earlier ones did.
  ASSERT_TRUE(click(tk::AccessRole::TextInput, "Label"));
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_FALSE(f.app().shell.expose_dialog);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "graph.exposed.add");
}

// The Identifier and Label rows are labelled fields as wide as their
// column: typing edits the proposal, Enter in either confirms, and every
// field of the form (the Description too) ends inside the card's margin,
// also after the frames in which the grid settles its column widths.
TEST(ExposeDialog, IdentifierAndLabelFieldsFillTheirColumnInsideTheCard) {
  Fixture f;
  // Identifier and Label start empty, so the texts typed below are compared whole, and the four
  // frames give the grid time to settle.
  open_scale_expose_dialog(f, "", "", 4, Value::of_float(0.5f));
  const auto card = [&]() -> tk::Rect {
    for (const tk::AccessNode& n : f.access().nodes)
      if (n.role == tk::AccessRole::Dialog) return n.rect;
    return {};
  };
  const auto in_dialog = [&](tk::AccessRole role, std::string_view label) {
    return in_expose_dialog(f, role, label);
  };
  const tk::AccessNode* identifier = in_dialog(tk::AccessRole::TextInput, "Identifier");
  const tk::AccessNode* label = in_dialog(tk::AccessRole::TextInput, "Label");
  const tk::AccessNode* description = in_dialog(tk::AccessRole::MultilineTextInput, "Description");
  ASSERT_TRUE(identifier && label && description);
  EXPECT_EQ(f.h->ctx().focused(), identifier->id);
  // The card keeps a margin of 16 points on the right; the fields have to end before it.
  const float inner_right = card().max.x - 16.f;
  for (const tk::AccessNode* n : {identifier, label, description}) {
    SCOPED_TRACE(n->label);
    EXPECT_LE(n->rect.max.x, inner_right + 0.01f) << "past the card's margin by " << n->rect.max.x - inner_right;
    // As wide as the column: all three end at the same edge.
    EXPECT_FLOAT_EQ(n->rect.max.x, description->rect.max.x);
    // Equal right edges would also be found with three narrow fields, so a minimum width is asked
    // for as well.
    EXPECT_GT(n->rect.width(), 200.f);
  }

  // Typed without a click, since the Identifier already has the keyboard.
  f.h->toolkit().text("rough_amount");
  f.step();
  ASSERT_TRUE(f.app().shell.expose_dialog);
  EXPECT_EQ(f.app().shell.expose_dialog->proposed.id, "rough_amount");
  f.click_at(in_dialog(tk::AccessRole::TextInput, "Label")->rect.center());
  f.h->toolkit().text("Rough amount");
  f.step();
  ASSERT_TRUE(f.app().shell.expose_dialog);
  EXPECT_EQ(f.app().shell.expose_dialog->proposed.label, "Rough amount");
  EXPECT_TRUE(f.sent.empty());
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_FALSE(f.app().shell.expose_dialog);
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "graph.exposed.add");
  // Searched for with its quotation marks, so that it matches a whole JSON string and not part of
  // a longer one.
  EXPECT_NE(json_text(f.sent[0].second).find("\"rough_amount\""), std::string::npos) << json_text(f.sent[0].second);
}

TEST(HomeWindow, ASamplePickOpensItAsAPackageAndClosesHomeEvenOnFailure) {
  Fixture f;
  // Refuses whatever is sent, to show what a pick on Home does when the engine fails.
  f.answer = [](std::string_view, const Json&) -> std::expected<Json, EngineError> {
    return std::unexpected(EngineError(EngineError::Plain{"refused"}));
  };
  f.ui().windows.home = true;
  f.step();
  f.app().ui_state.transient.frame_whole_graph = false;  // raised at start-up
  ASSERT_TRUE(f.click("Atomic sample"));
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].first, "file.newAtomicSample");
  EXPECT_EQ(f.sent[0].second, parse("{}"));
  EXPECT_FALSE(f.ui().windows.home);
  // A sample that did not open must not reframe the graph the user was looking at.
  EXPECT_FALSE(f.app().ui_state.transient.frame_whole_graph);
}

// The user's own package is left as it was: the sample is a package of
// its own.
TEST(HomeWindow, TheSampleLeavesTheUsersPackageAlone) {
  // Uses the real session, because the test is about which packages are open afterwards.
  Fixture f(false);
  // Gives the user's package a path. The sample has none, which is how the two are told apart in
  // the list below.
  f.app().session.package.path = "/p/mine.sbs";
  f.ui().windows.home = true;
  f.step();
  ASSERT_TRUE(f.click("Atomic sample"));
  const std::vector<OpenPackage> open = f.app().session.open_packages();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(f.app().session.package.document.name, "Atomic sample");
  const auto mine = std::ranges::find_if(open, [](const OpenPackage& p) { return p.path != nullptr; });
  ASSERT_NE(mine, open.end());
  // Neither marked as modified nor changed in content: it still has its three graphs.
  EXPECT_FALSE(mine->modified);
  EXPECT_EQ(mine->document->graphs.size(), 3u);
}

// The Explorer marks the sample's graph, not a row of the user's package
// that was selected before the sample opened.
TEST(HomeWindow, AfterTheSampleOpensTheExplorerMarksItsGraph) {
  // Tried with the package row and with a graph row selected beforehand, since either could be
  // left marked after the sample becomes active.
  for (const ExplorerSelection::Kind kind : {ExplorerSelection::Kind::Package, ExplorerSelection::Kind::Graph}) {
    Fixture f(false);
    const std::uint64_t mine = f.app().session.package.document_id;
    f.app().shell.selected_explorer_item = ExplorerSelection{kind, mine, {}, 0};
    f.ui().windows.home = true;
    f.step();
    ASSERT_TRUE(f.click("Atomic sample"));
    f.step();
    // Makes sure that the sample really became the active package; otherwise the old selection
    // would be the right one.
    ASSERT_NE(f.app().session.package.document_id, mine);
    std::vector<std::string> selected;
    for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::TreeItem))
      if (n->selected.value_or(false)) selected.push_back(n->label);
    // Exactly one row is marked. An old mark left in the user's package would add a second entry.
    EXPECT_EQ(selected, std::vector<std::string>{"Atomic_sample"});
  }
}

// Work an earlier run left is offered on Home, each offer with what tells it
// apart (file, time, graphs) beside its picture: Restore opens it with
// unsaved changes, Discard deletes it, and Home stays until the last one is
// answered.
TEST(HomeWindow, LeftAutosavesAreToldApartAndRestoredOrDiscarded) {
  // The process id in the name keeps test runs at the same time apart, and a folder left by an
  // earlier run with the same id is removed first.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("olvenic-home-offers-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  PackageDocument doc("Untitled package");
  doc.graphs.push_back(Graph("kept"));
  std::vector<AutosaveOffer> offers;
  for (const char* name : {"left-1.olvx", "left-2.olvx", "left-3.olvx"}) {
    AutosaveJob job{folder, doc, folder / name, std::nullopt, {}};
    // write_autosave returns a value when something went wrong, so having none means that the file
    // was written.
    ASSERT_FALSE(write_autosave(job).has_value());
    offers.push_back(AutosaveOffer{job.target, "Untitled package", std::nullopt,
                                   std::filesystem::last_write_time(job.target), {"kept"}, {}, {}});
  }
  // Changed in the offer alone, to have a recognisable text on screen. The file still holds the
  // graph "kept", which is what restoring it has to bring back.
  offers[1].graphs = {"Bricks", "Moss"};
  offers[2].package_path = "/p/wall.sbs";
  Fixture f(false);
  // The application gets a copy of the list; offers here stays complete, so that its file names
  // can be checked after entries were answered.
  f.app().autosave.offers = offers;
  f.ui().windows.home = true;
  f.step();
  f.step();
  ASSERT_NE(f.node("Unsaved work from an earlier session"), nullptr);
  const std::string when = "Last changed " + local_minute_text(offers[0].written);
  // The hour depends on the local time zone, so the form is checked by its length, against a
  // sample of the same shape.
  EXPECT_EQ(when.size(), std::string("Last changed 2026-12-28 03:12").size()) << when;
  const tk::AccessNode* details = f.node(when + " \u00b7 Graphs: Bricks, Moss");
  ASSERT_NE(details, nullptr);
  ASSERT_NE(f.node("/p/wall.sbs"), nullptr);
  // The text stands right of the picture's 96 points.
  const tk::AccessNode* restore = f.node(tk::AccessRole::Button, "Restore");
  ASSERT_NE(restore, nullptr);
  EXPECT_GE(details->rect.min.x, restore->rect.min.x);
  const tk::AccessNode* heading = f.node("Unsaved work from an earlier session");
  // The heading begins at the left edge, where the picture stands too, so the text of the offer
  // has to start at least 96 points further right.
  EXPECT_GE(details->rect.min.x - heading->rect.min.x, 96.f);

  // The lookup takes the first button with this label, which belongs to the first offer. The file
  // has to be gone from the disk and not just from the list.
  ASSERT_TRUE(f.click(tk::AccessRole::Button, "Discard"));
  EXPECT_FALSE(std::filesystem::exists(offers[0].file));
  ASSERT_EQ(f.app().autosave.offers.size(), 2u);
  // With the first offer gone, the first Restore button belongs to what was the second one.
  ASSERT_TRUE(f.click(tk::AccessRole::Button, "Restore"));
  ASSERT_EQ(f.app().autosave.offers.size(), 1u);
  EXPECT_TRUE(f.ui().windows.home) << "the other offer is still unanswered";
  EXPECT_EQ(f.app().session.package.document.name, "Untitled package");
  // Restored work is not saved anywhere yet, so the package has to count as modified.
  EXPECT_TRUE(f.app().session.package.modified);
  ASSERT_EQ(f.app().session.package.document.graphs.size(), 1u);
  EXPECT_EQ(f.app().session.package.document.graphs[0].name, "kept");
  // The window fits its content again in the next frames.
  f.step();
  f.step();
  ASSERT_NE(f.node("/p/wall.sbs"), nullptr);
  ASSERT_TRUE(f.click(tk::AccessRole::Button, "Restore"));
  EXPECT_TRUE(f.app().autosave.offers.empty());
  EXPECT_FALSE(f.ui().windows.home);
  // The last offer named the package it came from, so the restored package gets that path back,
  // and Home closes with no offer left.
  EXPECT_EQ(f.app().session.package.path, "/p/wall.sbs");
  f.step();
  EXPECT_EQ(f.node("Unsaved work from an earlier session"), nullptr);
  std::filesystem::remove_all(folder);
}

// Many offers make Home taller than the smallest window: its contents
// scroll, so that the samples below the offers can still be reached.
TEST(HomeWindow, ContentsTallerThanTheWindowScrollIntoReach) {
  // Uses the harness directly, at the smallest window size. No command is sent here, so the
  // recorder is not needed.
  AppHarness h(Session(three_graphs(), std::make_shared<SbsLibrary>()), UiState{}, {960.f, 600.f});
  for (int k = 0; k < 8; ++k)
    h.app().autosave.offers.push_back(AutosaveOffer{"/nowhere/left-" + std::to_string(k) + ".olvx",
                                                    "Untitled package", std::nullopt, {}, {"kept"}, {}, {}});
  h.app().ui_state.windows.home = true;
  h.run(4);
  tk::testing::Harness& t = h.toolkit();
  const tk::Rect screen = t.ctx().screen_rect();
  // Looked up again on each call, because the rectangle moves with the scrolling.
  const auto sample = [&] { return t.access().find_by_label("Atomic sample"); };
  ASSERT_NE(sample(), nullptr);
  // A condition for the test: if the sample were on screen from the start, the scrolling below
  // would prove nothing.
  ASSERT_FALSE(screen.contains_rect(sample()->rect)) << "the offers push the samples below the window";
  const tk::AccessNode* welcome = t.access().find_by_label("Welcome to Olvenic");
  ASSERT_NE(welcome, nullptr);
  // The wheel goes to what is under the pointer, so the pointer is placed over the contents of
  // Home first.
  t.move(welcome->rect.center());
  h.step();
  // Scrolls in steps of 120 points, 20 at most, and stops as soon as the sample is wholly on
  // screen.
  for (int k = 0; k < 20 && !screen.contains_rect(sample()->rect); ++k) {
    t.push(tk::ev::MouseWheel{{0.f, -120.f}});
    h.step();
  }
  EXPECT_TRUE(screen.contains_rect(sample()->rect));
}

TEST(HomeWindow, WhatTheGateEnables) {
  // The button's label includes its icon, one character written here as three UTF-8 bytes,
  // followed by two spaces. The lookup needs the full text.
  const std::string open = "\xEE\x89\x96  Open package...";
  // hold brings the application into one of the states that block actions; the number in the name
  // is the gate level it stands for. Opening a package stays possible in one of them, which
  // open_enabled records.
  struct Case {
    const char* name;
    std::function<void(Fixture&)> hold;
    bool open_enabled;
  };
  const std::vector<Case> cases{
      // The file dialog runner resets the flag every frame: held again just before the windows.
      {"file dialog (1)",
       [](Fixture& f) {
         f.app().dialog_hooks.texture_upkeep = [](OlvenicApp& app, tk::Context&) { app.shell.file_dialog_busy = true; };
       },
       true},
      {"unsaved (0)", [](Fixture& f) { f.app().shell.pending_guard = Guarded{Guarded::Quit{}}; }, false},
      // The gate follows the updater: an offer is held.
      {"updater (2)",
       [](Fixture& f) {
         vrell::update::UpdateOffer offer;
         offer.release.tag_name = "v1.5.0";
         // The offer points at the identity instead of owning it, so one that lives as long as the
         // application is used.
         offer.identity = &f.app().update_identity;
         offer.text_fn = update_text_fn;
         f.app().updater.offer = std::move(offer);
       },
       false},
      {"window (3)", [](Fixture& f) { f.ui().windows.about = true; }, false},
      {"modal (4)",
       [](Fixture& f) {
         // The hook runs while the windows are drawn and shows the modal anew in each frame, which
         // keeps it open for as long as the test needs it.
         f.app().dialog_hooks.updater_windows = [](OlvenicApp&, tk::Context& ctx) {
           tk::Modal m;
           m.id = tk::Id::of("test-modal");
           m.show(ctx, [](tk::Ui& ui) { tk::label(ui, "busy"); });
         };
       },
       false},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.ui().windows.home = true;
    // Gives Home a recent package, so that there is a row to be found disabled.
    f.ui().recent = {"/p/one.olvx"};
    c.hold(f);
    f.step(2);
    SCOPED_TRACE(c.name);
    for (const char* off : {"New graph", "Atomic sample", "/p/one.olvx"}) {
      ASSERT_NE(f.node(off), nullptr) << off;
      EXPECT_FALSE(f.node(off)->enabled) << off;
    }
    ASSERT_NE(f.node(open), nullptr);
    EXPECT_EQ(f.node(open)->enabled, c.open_enabled);
    // Links and the startup setting do not touch the package, so they stay usable at each of the
    // levels tried.
    for (const char* on : {"Documentation", "Community (Discord)", "olvenic.org", "Show at startup"}) {
      ASSERT_NE(f.node(on), nullptr) << on;
      EXPECT_TRUE(f.node(on)->enabled) << on;
    }
  }
}

TEST(HomeWindow, RecentPackagesAndButtons) {
  Fixture f;
  f.ui().windows.home = true;
  f.step();
  EXPECT_NE(f.node("No recent packages"), nullptr);
  // Ten entries, of which Home shows the first six: number 5 is there and number 6 is not.
  for (int i = 0; i < 10; ++i) f.ui().recent.push_back("/p/" + std::to_string(i) + ".olvx");
  f.step();
  EXPECT_EQ(f.node("No recent packages"), nullptr);
  EXPECT_NE(f.node("/p/5.olvx"), nullptr);
  EXPECT_EQ(f.node("/p/6.olvx"), nullptr);
  ASSERT_TRUE(f.click("/p/2.olvx"));
  ASSERT_FALSE(f.sent.empty());
  EXPECT_EQ(f.sent.back().first, "file.open");
  EXPECT_EQ(f.sent.back().second, parse(R"({"path":"/p/2.olvx"})"));
  // Opening the third entry moves it to the front of the recent list.
  EXPECT_EQ(f.ui().recent.front(), "/p/2.olvx");
  EXPECT_FALSE(f.ui().windows.home);

  // "New graph" hands over to the New graph window with the kind last used.
  f.ui().windows.home = true;
  // Set to the function kind, which is not the default used elsewhere, so the last check shows
  // that going through Home does not reset it.
  f.ui().new_graph_kind = GraphKind::Function;
  f.step();
  ASSERT_TRUE(f.click("New graph"));
  EXPECT_FALSE(f.ui().windows.home);
  EXPECT_TRUE(f.ui().windows.new_graph);
  EXPECT_EQ(f.ui().new_graph_kind, GraphKind::Function);
}

TEST(HomeWindow, ThePlaceholderCircleStaysUntilThePreviewArrives) {
  // The cache is shared by the whole process, so it is emptied here and again at the end;
  // otherwise pictures from one test would show up in another.
  template_preview_cache() = TemplatePreviewCache{};
  Fixture f;
  f.ui().windows.home = true;
  auto [tx, rx] = make_channel<TemplatePreviewBatch>();
  // Marked as started and given the receiving end of the test's channel, so the test decides when
  // the previews arrive.
  template_preview_cache().started = true;
  template_preview_cache().receiver.emplace(std::move(rx));
  // Counts what was painted by kind and size: a circle of 72 points is the placeholder and an
  // image of 80 points is the preview.
  const auto circles_and_images = [&] {
    std::pair<int, int> n{0, 0};
    for (const tk::PaintRecord& r : f.h->toolkit().records()) {
      if (r.kind == tk::PaintKind::Circle && r.rect.width() == 72.f && r.rect.height() == 72.f) ++n.first;
      if (r.kind == tk::PaintKind::Image && r.rect.width() == 80.f && r.rect.height() == 80.f) ++n.second;
    }
    return n;
  };
  f.step();
  EXPECT_EQ(circles_and_images(), (std::pair<int, int>{1, 0}));
  TemplatePreviewBatch batch;
  // Each preview is 96 x 96 pixels at 4 bytes, 36864 in all. The first has an id that belongs to
  // no sample on Home and must neither be drawn nor get in the way of the second.
  batch.push_back({"unknown-id-is-kept-apart", std::vector<std::uint8_t>(96 * 96 * 4, 200)});
  batch.push_back({"atomics", std::vector<std::uint8_t>(96 * 96 * 4, 255)});
  tx.send(std::move(batch));
  f.step();
  EXPECT_EQ(circles_and_images(), (std::pair<int, int>{0, 1}));
  EXPECT_TRUE(template_preview_cache().textures.contains("atomics"));
  // The previews arrive in one batch, so the receiver is dropped after it and later frames have
  // nothing to poll.
  EXPECT_FALSE(template_preview_cache().receiver);
  template_preview_cache() = TemplatePreviewCache{};
}

struct ArabicOff {
  // The language switch is global to the process. Undoing it in a destructor also covers an ASSERT
  // that leaves the test early.
  ~ArabicOff() { set_arabic_active(false); }
};

TEST(PreferencesWindow, ChoiceOrdersAndTheLanguageSwitchInTheSameFrame) {
  ArabicOff restore;
  Fixture f;
  f.ui().prefs.language = "en";
  set_arabic_active(false);
  f.ui().windows.preferences = true;
  f.step(2);  // sized to its rows in the frame after it opened
  // Reads the entries of whichever list is open. Each list is closed with Escape before the next
  // is opened, so entries of two lists do not mix.
  const auto listed = [&] {
    std::vector<std::string> out;
    for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::ListItem)) out.push_back(n->label);
    return out;
  };
  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Brightness"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Dark", "Medium dark", "Medium light", "Light"}));
  f.key(tk::Key::Escape);
  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Accent color"));
  EXPECT_EQ(listed(), (std::vector<std::string>{"Cyan", "Copper", "Coral", "Blue", "Violet", "Green", "Amber", "Pink"}));
  f.key(tk::Key::Escape);
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Language")->value, "English");

  ASSERT_TRUE(f.click(tk::AccessRole::ComboBox, "Language"));
  ASSERT_TRUE(f.click("\u0627\u0644\u0639\u0631\u0628\u064a\u0629"));
  // The frame of the click: the row after the language already in Arabic.
  EXPECT_EQ(f.ui().prefs.language, "ar");
  EXPECT_TRUE(arabic_active());
  // Looked up after the switch, when Arabic is active, so the test does not spell out the
  // translation.
  const std::string brightness(*find_translation("Brightness"));
  EXPECT_NE(f.node(tk::AccessRole::ComboBox, brightness), nullptr);
  EXPECT_EQ(f.node(tk::AccessRole::ComboBox, "Brightness"), nullptr);
  // The Language row was labelled before the choice took effect in that frame, so it still has its
  // English name.
  EXPECT_NE(f.node(tk::AccessRole::ComboBox, "Language"), nullptr);
}

// At interface scales 1.0 and 1.5 of a 1600 x 960 window, Preferences
// opens centred, inside the window, and tall enough for all its rows when
// the window has the room (at 1.5 it scrolls them if it must).
TEST(PreferencesWindow, SizedToItsRowsCentredAndInsideTheWindow) {
  // The headless frame gives the screen in points: 1600 x 960 pixels at
  // the scale.
  for (const float scale : {1.f, 1.5f}) {
    SCOPED_TRACE(scale);
    Fixture f;
    // At 1.5 the screen is about 1067 x 640 points. The harness is replaced before its first
    // frame, because the size is fixed when it is built.
    f.h = std::make_unique<AppHarness>(Session(three_graphs(), std::make_shared<SbsLibrary>()), UiState{},
                                       tk::Vec2{1600.f / scale, 960.f / scale});
    f.step(2);
    f.ui().windows.preferences = true;
    f.step(4);
    const tk::AccessNode* win = f.node(tk::AccessRole::Window, "Preferences");
    ASSERT_NE(win, nullptr);
    const tk::Rect screen = f.h->ctx().screen_rect();
    EXPECT_TRUE(screen.contains_rect(win->rect));
    EXPECT_NEAR(win->rect.center().x, screen.center().x, 1.f);
    EXPECT_NEAR(win->rect.center().y, screen.center().y, 1.f);
    // Whether the node is a descendant of the window, by climbing the parents until one is not
    // found. Panels behind the window are excluded this way and not by position.
    const auto inside_window = [&](const tk::AccessNode& n) {
      for (const tk::AccessNode* p = f.access().find(n.parent); p != nullptr; p = f.access().find(p->parent))
        if (p == win) return true;
      return false;
    };
    bool scrolls = false;
    for (const tk::AccessNode& n : f.access().nodes)
      if (inside_window(n) && n.role == tk::AccessRole::ScrollView && n.max_value && *n.max_value > 0.0) scrolls = true;
    // A window lower than the screen could still have grown, so hidden rows are a fault there; one
    // as high as the screen may scroll.
    if (win->rect.height() < screen.height() - 1.f) {
      EXPECT_FALSE(scrolls) << "rows hidden below a window with room to grow";
    }
    // When nothing scrolls, each visible widget has to lie within the window. With scrolling, rows
    // outside the visible part are expected.
    if (!scrolls)
      for (const tk::AccessNode& n : f.access().nodes)
        if (inside_window(n) && n.rect.is_positive()) {
          EXPECT_TRUE(win->rect.contains_rect(n.rect)) << n.label << " lies outside the window";
        }
  }
}

// Every change in Preferences is live: Enter that no control took closes
// it, from a number typed into a field (the number is applied), a slider,
// the check box or a closed list. An open list takes Enter as its choice
// and the window stays.
TEST(PreferencesWindow, EnterClosesFromAFieldASliderTheBoxAndAClosedList) {
  struct Case {
    tk::AccessRole role;
    std::string_view label;
  };
  const Case cases[] = {
      {tk::AccessRole::TextInput, "Interface scale"},
      {tk::AccessRole::Slider, "3D pan speed"},
      {tk::AccessRole::CheckBox, "Show node thumbnails"},
      {tk::AccessRole::ComboBox, "Brightness"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    f.step();
    f.ui().windows.preferences = true;
    f.step(3);
    const tk::AccessNode* n = f.node(c.role, c.label);
    ASSERT_NE(n, nullptr);
    // Focus without a click, which would tick the box, move the slider or open the list.
    f.h->ctx().request_focus(n->id);
    f.step();
    if (c.role == tk::AccessRole::TextInput) {
      // Typed but not yet confirmed: the Enter that closes the window must also apply the number.
      f.h->toolkit().text("1.25");
      f.step();
    }
    // Taken after the typing and before Enter, to show that the key closed the window without also
    // ticking the box or changing the brightness.
    const Prefs before = f.ui().prefs;
    f.key(tk::Key::Enter);
    f.step();
    EXPECT_FALSE(f.ui().windows.preferences) << "Enter left it open";
    if (c.role == tk::AccessRole::TextInput) {
      EXPECT_FLOAT_EQ(f.ui().prefs.ui_scale, 1.25f);
    }
    EXPECT_EQ(f.ui().prefs.thumbnails, before.thumbnails);
    EXPECT_EQ(f.ui().prefs.brightness, before.brightness);
  }
  Fixture f;
  f.step();
  f.ui().windows.preferences = true;
  f.step(3);
  const tk::Id box = f.node(tk::AccessRole::ComboBox, "Brightness")->id;
  f.h->ctx().request_focus(box);
  f.step();
  f.key(tk::Key::Space);
  f.step();
  ASSERT_EQ(f.access().find(box)->expanded, std::optional<bool>(true));
  // Home goes to the first entry of the list, "Dark", which Enter then takes. The window has to
  // stay open, since the key was used by the list.
  f.key(tk::Key::Home);
  f.key(tk::Key::Enter);
  f.step();
  EXPECT_EQ(f.ui().prefs.brightness, Brightness::Dark);
  EXPECT_TRUE(f.ui().windows.preferences);
  EXPECT_NE(f.access().find(box)->expanded, std::optional<bool>(true));
}

TEST(PreferencesWindow, WholeNumberRowsRoundHalvesAwayFromZero) {
  // 2.5 becomes 3, where rounding to even would give 2. Negative numbers and NaN become 0, and
  // 4294967296, one past the largest 32-bit value, is held to 4294967295. The limits matter
  // because converting a float outside the range of an unsigned type is undefined in C++.
  EXPECT_EQ(unsigned_from_row_value(2.5f), 3u);
  EXPECT_EQ(unsigned_from_row_value(2.4f), 2u);
  EXPECT_EQ(unsigned_from_row_value(0.0f), 0u);
  EXPECT_EQ(unsigned_from_row_value(-3.0f), 0u);
  EXPECT_EQ(unsigned_from_row_value(std::numeric_limits<float>::quiet_NaN()), 0u);
  EXPECT_EQ(unsigned_from_row_value(4294967296.0f), 4294967295u);
  EXPECT_EQ(unsigned_from_row_value(1e12f), 4294967295u);
}

TEST(ShortcutsWindow, TwentyActionsThenEightHints) {
  Fixture f;
  f.ui().windows.shortcuts = true;
  f.step(2);
  const tk::Rect window = f.node("Shortcuts")->rect;
  std::vector<std::string> cells;
  for (const tk::AccessNode* n : f.nodes_of(tk::AccessRole::Label))
    if (n->rect.min.x >= window.min.x && n->rect.min.x < window.max.x && n->rect.min.y > window.min.y) {
      std::string text = n->value.empty() ? n->label : n->value;
      if (!text.starts_with("Engine: "))  // the status bar's statistics line below the window
        cells.push_back(std::move(text));
    }
  // 28 rows of two cells, 20 actions and 8 hints. Row k has its name at 2k and its keys at 2k + 1,
  // so the hints begin at cell 40.
  ASSERT_EQ(cells.size(), 56u);
  EXPECT_EQ(cells[0], "Graph...");
  EXPECT_EQ(cells[1], "Ctrl+N");
  EXPECT_EQ(cells[26], "Delete and relink");
  EXPECT_EQ(cells[27], "Backspace");
  EXPECT_EQ(cells[32], "Parent graph");
  EXPECT_EQ(cells[33], "Alt+Left");
  EXPECT_EQ(cells[38], "Next pin");
  EXPECT_EQ(cells[39], "F2");
  EXPECT_EQ(cells[40], "Node search (over the graph)");
  EXPECT_EQ(cells[41], "Space / Tab");
  EXPECT_EQ(cells[54], "Turn the environment");
  EXPECT_EQ(cells[55], "Shift+drag (3D view)");
}

TEST(AboutWindow, NameVersionLinksAndLicence) {
  Fixture f;
  f.ui().windows.about = true;
  f.step();
  const ThemeColors colors = theme_colors(f.h->ctx());
  const tk::Rect window = f.node("About Olvenic")->rect;
  bool name = false, licence = false;
  // Font, size and colour are not part of the accessibility tree, so the painted text itself is
  // searched.
  for (const tk::ClippedShape& s : f.h->toolkit().output().shapes) {
    const auto* t = std::get_if<tk::TextShape>(&s.shape);
    // The toolbar's product label says "Olvenic" too.
    if (t == nullptr || !window.contains(t->pos)) continue;
    if (t->galley->job.text == "Olvenic") {
      name = true;
      EXPECT_EQ(t->galley->job.font.size, 22.f);
      EXPECT_EQ(t->galley->job.font.family, tk::FontFamily::Strong);
      EXPECT_EQ(t->galley->job.color, colors.colors[slot::accent]);
    }
    if (t->galley->job.text == license_expression()) {
      licence = true;
      EXPECT_EQ(t->galley->job.color, colors.colors[slot::text_muted]);
    }
  }
  // The checks in the loop run just for texts that were found, so these two make sure that both
  // the name and the licence were painted at all.
  EXPECT_TRUE(name);
  EXPECT_TRUE(licence);
  EXPECT_NE(f.node("Version 0.4.1"), nullptr);
  EXPECT_NE(f.node("olvenic.org"), nullptr);
  EXPECT_NE(f.node("discord.gg/olvenic"), nullptr);
}

}  // namespace dialog_windows_test
}  // namespace olv::gui

namespace olv::gui {
namespace dialog_windows_test {

// The default's slider shows a count's whole values as Properties does:
// "6", not "6.00"; a value that steps by fractions keeps its decimals.
TEST(DialogWindows, TheExposeDefaultShowsWholeCountsWithoutDecimals) {
  // A value with the step of its slider and the text expected. An integer shows as "6" without a
  // step, a float shows as "6" when its step is a whole number (1 or 2), and a float with no step
  // keeps two decimals.
  struct Case {
    Value value;
    std::optional<float> step;
    const char* shown;
  };
  const Case cases[] = {{Value::of_int(6), std::nullopt, "6"},
                        {Value::of_float(6.f), 1.f, "6"},
                        {Value::of_float(6.f), 2.f, "6"},
                        {Value::of_float(6.f), std::nullopt, "6.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Fixture f;
    f.step();
    ExposeDialog d;
    d.document = f.app().session.package.document_id;
    d.graph = 0;
    d.node = 4;
    d.parameter = "count";
    d.proposed.id = "count";
    d.proposed.label = "Count";
    d.proposed.default_value = c.value;
    d.proposed.step = c.step;
    // The slider is asked for explicitly, with a range of 0 to 10 around the value 6, because its
    // text is what the test reads.
    d.proposed.editor = ParameterEditor::Slider;
    d.proposed.min = 0.f;
    d.proposed.max = 10.f;
    f.app().shell.expose_dialog = d;
    f.step(3);
    const tk::AccessNode* shown = f.node(tk::AccessRole::Slider, "Default");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->value, c.shown);
  }
}

}  // namespace dialog_windows_test
}  // namespace olv::gui
