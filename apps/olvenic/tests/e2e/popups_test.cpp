// Every menu, submenu, context menu, popup and dialog of the program in a
// real window: each is opened as a user opens it, and while it is open
// every menu, popup, window and dialog drawn (ui.inspect's "popups") lies
// inside the window, is at least as wide as its widest entry and has
// entries wide enough for their texts. Escape closes each again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"

namespace popups_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

#ifdef OLVENIC_PATH

// A rectangle in the window's points. A Box of zero size has its centre at its own corner, so
// Box{300, 200, 0, 0} gives cx() 300 and cy() 200; the test uses that to treat a bare spot on the
// canvas like a widget.
struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
};

// Expects [x, y, w, h]. A null pointer, a value that is no array or one of another length gives
// the all-zero Box, not a failure, so callers that must know whether something was found test the
// optional from widget() instead.
Box box_of(const Json* r) {
  const JsonArray* a = r != nullptr ? r->if_array() : nullptr;
  if (a == nullptr || a->size() != 4) return {};
  return {number_or_nan((*a)[0]), number_or_nan((*a)[1]), number_or_nan((*a)[2]), number_or_nan((*a)[3])};
}

// Takes the event of click_at and sets its "button", whether or not the event already has one. The
// event must be a JSON object, since if_object() is dereferenced unchecked.
Json right_click(double x, double y) {
  Json c = click_at(x, y);
  c.if_object()->insert_or_assign("button", Json("secondary"));
  return c;
}

// Drives one App and judges the popups it draws. The App is held by reference and must outlive
// this object. The size is in points and has to follow the interface scale, because check()
// compares every popup with it.
class Popups {
 public:
  Popups(App& app, double width, double height) : app_(app), width_(width), height_(height) {}

  // The popups drawn now (the caller settled), each checked; `what` names
  // what was opened.
  JsonArray check(const std::string& what) {
    // Inspects without settling first, so input sent just before has to be settled by the caller
    // or the report may still show the old popups.
    const Json report = app_.inspect();
    const Json* list = report.get("popups");
    if (list == nullptr || list->if_array() == nullptr) {
      ADD_FAILURE() << "no popups in ui.inspect";
      return {};
    }
    // Counts calls that got a list, not popups: a menu with two submenus open beside it adds one.
    // The lower bound at the end of the test rests on this.
    ++opened_;
    for (const Json& p : *list->if_array()) {
      const std::string role = string_or_empty(p.get("role"));
      const Box r = box_of(p.get("rect"));
      const std::string name = what + ": " + role + " '" + string_or_empty(p.get("label")) + "' at [" +
                               std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
                               std::to_string(r.h) + "]";
      // Half a point of slack on each side absorbs rounding. In a window 1600 points wide a right
      // edge at 1600.4 passes and one at 1600.6 fails.
      EXPECT_TRUE(r.x >= -0.5 && r.y >= -0.5 && r.x + r.w <= width_ + 0.5 && r.y + r.h <= height_ + 0.5)
          << name << " is not inside the " << width_ << " x " << height_ << " window";
      // Only menus and combo box lists are measured entry by entry, and they must carry "items",
      // which is dereferenced below. Other roles are done once they lie inside the window.
      if (role != "menu" && role != "combo box") continue;
      double widest = 0;
      const std::size_t rows = p.get("items")->if_array()->size();
      for (const Json& item : *p.get("items")->if_array()) {
        const Json* text = item.get("textWidth");
        // An entry without a numeric text width takes no part in the width checks, yet it still
        // counts in `rows`.
        if (text == nullptr || !text->is_number()) continue;
        const double tw = number_or_nan(*text);
        const Box b = box_of(item.get("rect"));
        widest = std::max(widest, tw);
        const std::string entry = string_or_empty(item.get("label"));
        EXPECT_GE(b.w + 0.5, tw) << name << ": the entry '" << entry << "' is narrower than its text";
        EXPECT_TRUE(b.x >= r.x - 0.5 && b.x + b.w <= r.x + r.w + 0.5) << name << ": the entry '" << entry
                                                                         << "' spills out of it";
      }
      // A menu without entries fails, while an empty combo box list is let through.
      if (role == "menu") {
        EXPECT_GT(rows, 0u) << name << " shows no entries";
      }
      EXPECT_GE(r.w + 0.5, widest) << name << " is narrower than its widest entry";
    }
    // Returned by value, as the report that owns the list ends with this call; callers keep the
    // result while they send more input.
    return *list->if_array();
  }

  std::size_t count(const JsonArray& popups, const std::string& role) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(popups, [&](const Json& p) { return string_or_empty(p.get("role")) == role; }));
  }

  // Opens, from the popups drawn now, the submenu of each entry that has
  // one (by moving onto it), checks it and goes on into its submenus.
  void submenus(const JsonArray& popups, const std::string& path, int depth = 0) {
    // Depths 0 to 3 are walked, so a chain of menus is followed at most four deep.
    if (depth > 3) return;
    // The number of menus open before any entry is entered; a larger number afterwards tells that
    // a submenu came up.
    const std::size_t menus = count(popups, "menu");
    // Goes up only for popups with the role "menu", because the test below short-circuits. With
    // the roles menu, window, menu and depth 1, the first menu gets 0, the window is passed over
    // and the second menu gets 1 and is taken.
    int index = -1;
    for (const Json& p : popups) {
      // The menu of this depth (menus are listed outermost first).
      if (string_or_empty(p.get("role")) != "menu" || ++index != depth) continue;
      for (const Json& item : *p.get("items")->if_array()) {
        if (!(item.get("submenu") && *item.get("submenu") == Json(true))) continue;
        const std::string entry = string_or_empty(item.get("label"));
        // The path begins with what was opened, so an entry of the same name under the canvas and
        // under a node is checked for both. The path is noted before the pointer moves, and the
        // list lasts as long as the object, so no path is entered twice.
        if (std::ranges::find(seen_, path + " > " + entry) != seen_.end()) continue;
        seen_.push_back(path + " > " + entry);
        const Box b = box_of(item.get("rect"));
        // Two moves a point apart end on the entry's centre. The rectangle comes from the popups
        // passed in, so this menu has to stay in place while the submenus of its other entries
        // come and go.
        app_.input(JsonArray{move_to_event(b.cx() - 1, b.cy()), move_to_event(b.cx(), b.cy())});
        app_.settle();
        const JsonArray now = check(path + " > " + entry);
        // With one menu open before and two now, the walk goes on at depth 1, which picks the
        // second menu of the new list.
        if (count(now, "menu") > menus) submenus(now, path + " > " + entry, depth + 1);
      }
      break;
    }
  }

  // Escape until no menu is open (at most four times); false when one stays.
  bool close_menus() {
    // Each round looks before it presses, so no Escape is sent once the menus are gone. That
    // matters inside Preferences, where a further Escape would close the window along with its
    // list.
    for (int i = 0; i < 4; ++i) {
      const Json report = app_.inspect();
      const JsonArray& list = *report.get("popups")->if_array();
      if (count(list, "menu") == 0 && count(list, "combo box") == 0) return true;
      app_.input(JsonArray{key_event("Escape")});
      app_.settle();
    }
    return false;
  }

  // The first widget reported for the label, narrowed by role when one is given. The label goes to
  // ui.inspect unchanged, so forms such as "role:colour well" are left to the program to
  // interpret.
  std::optional<Box> widget(const std::string& label, const std::string& role = {}) {
    const Json report = app_.ok("ui.inspect", json_object({{"widgets", Json(JsonArray{Json(label)})}}));
    const Json* list = report.get("widgets");
    if (list == nullptr || list->if_array() == nullptr) return std::nullopt;
    for (const Json& w : *list->if_array())
      if (role.empty() || string_or_empty(w.get("role")) == role) return box_of(w.get("rect"));
    return std::nullopt;
  }

  void set_size(double w, double h) { width_ = w, height_ = h; }
  std::size_t opened() const { return opened_; }

 private:
  App& app_;
  double width_, height_;
  std::size_t opened_ = 0;
  std::vector<std::string> seen_;
};

// Reads the flags in the stored state, not the drawn popups. The names cover the six windows the
// test opens, and a flag that is absent or not true counts as closed.
bool any_window_open(App& app) {
  const Json report = app.inspect();
  const Json* windows = report.get("state")->get("windows");
  for (const char* w : {"newGraph", "export", "preferences", "about", "shortcuts", "home"})
    if (windows->get(w) && *windows->get(w) == Json(true)) return true;
  return false;
}

// One program runs through all the steps, so each step has to close what it opened: the next one
// expects exactly one menu or window.
TEST(OlvenicPopups, EveryMenuPopupAndDialogLiesInsideTheWindowAndFitsItsEntries) {
  SKIP_WITHOUT_WINDOW();
  auto launched = launch();
  ASSERT_NE(launched, nullptr);
  App& app = *launched;
  app.ok("command.run", json_object({{"id", Json("file.newAtomicSample")}, {"params", olv::JsonObject()}}));
  app.settle();
  const Json start = app.inspect_settled();
  const Capture shot = app.screenshot();
  // The capture's size in pixels serves as the window's size in points, which holds at interface
  // scale 1.
  Popups popups(app, shot.width, shot.height);

  // The menu bar's menus and every submenu in them.
  for (const char* title : {"File", "Edit", "Tools", "Windows", "Help"}) {
    const std::optional<Box> t = popups.widget(title, "menu item");
    ASSERT_TRUE(t) << title;
    app.input(JsonArray{click_at(t->cx(), t->cy())});
    app.settle();
    const JsonArray open = popups.check(title);
    EXPECT_EQ(popups.count(open, "menu"), 1u) << title;
    popups.submenus(open, title);
    EXPECT_TRUE(popups.close_menus()) << title;
  }

  // Context menus: the empty canvas, a node, the Explorer's package and
  // graph rows and a tab, with their submenus.
  const Box view = box_of(start.get("graphView"));
  const JsonArray& nodes = *start.get("nodes")->if_array();
  ASSERT_FALSE(nodes.empty());
  std::optional<std::pair<double, double>> spot;
  // Scans in steps of 20 points, row by row, and stops at the first clear spot. A node from x 300
  // to 400 blocks x from 260 to 440 on the rows within 40 points of it.
  for (double y = view.y + 40; y < view.y + view.h - 40 && !spot; y += 20)
    for (double x = view.x + 40; x < view.x + view.w - 40 && !spot; x += 20) {
      bool clear = true;
      for (const Json& n : nodes) {
        const Box b = box_of(n.get("rect"));
        clear = clear && !(x >= b.x - 40 && x <= b.x + b.w + 40 && y >= b.y - 40 && y <= b.y + b.h + 40);
      }
      if (clear) spot = std::pair{x, y};
    }
  ASSERT_TRUE(spot);
  const Box node = box_of(nodes[0].get("rect"));
  struct Target {
    std::string name;
    std::optional<Box> at;
  };
  // The widgets are all looked up before the first context menu opens. The two Explorer rows
  // differ only in the underscore of their labels.
  const std::vector<Target> targets = {
      {"the canvas", Box{spot->first, spot->second, 0, 0}},
      {"a node", node},
      {"the Explorer's package row", popups.widget("Atomic sample", "tree item")},
      {"the Explorer's graph row", popups.widget("Atomic_sample", "tree item")},
      {"the Library tab", popups.widget("Library", "tab")},
  };
  for (const Target& t : targets) {
    ASSERT_TRUE(t.at) << t.name;
    app.input(JsonArray{move_to_event(t.at->cx(), t.at->cy()), right_click(t.at->cx(), t.at->cy())});
    app.settle();
    const JsonArray open = popups.check(t.name);
    EXPECT_EQ(popups.count(open, "menu"), 1u) << t.name;
    popups.submenus(open, t.name);
    EXPECT_TRUE(popups.close_menus()) << t.name;
  }

  // A colour node's swatch in Properties opens the picker, inside the
  // window although the swatch is low in it; the inheritance button of a
  // base parameter opens its list.
  const Json added = app.ok("command.run", json_object({{"id", Json("graph.node.add")},
                                                        {"params", json_object({{"def", Json("uniform")},
                                                                                {"at", point_json(0, -200)}})}}));
  const Json* added_id = added.get("id");
  ASSERT_NE(added_id, nullptr) << olv::json_text(added);
  std::optional<Box> colour_node;
  // The new node may not be drawn at once, so it is looked for by its id for up to 20 settles.
  for (int i = 0; i < 20 && !colour_node; ++i) {
    app.settle();
    const Json drawn = app.inspect();
    for (const Json& n : *drawn.get("nodes")->if_array())
      if (n.get("id")->as_u64() == added_id->as_u64()) colour_node = box_of(n.get("rect"));
  }
  ASSERT_TRUE(colour_node) << "the colour node is not drawn";
  app.input(JsonArray{move_to_event(colour_node->cx(), colour_node->cy()), click_at(colour_node->cx(), colour_node->cy())});
  app.settle();
  app.settle();
  const std::optional<Box> swatch = popups.widget("role:colour well");
  (void)keep(app.screenshot(), "colour_node");
  ASSERT_TRUE(swatch) << "no colour swatch in Properties";
  app.input(JsonArray{click_at(swatch->cx(), swatch->cy())});
  app.settle();
  const JsonArray picker = popups.check("the colour picker");
  EXPECT_EQ(popups.count(picker, "colour well"), 1u) << "the picker did not open";
  // Escape is sent directly here, because close_menus() looks only for menus and combo boxes and
  // would return without pressing a key.
  app.input(JsonArray{key_event("Escape")});
  app.settle();
  const std::optional<Box> inherit = popups.widget("Output size inheritance:*");
  ASSERT_TRUE(inherit) << "no inheritance button";
  app.input(JsonArray{click_at(inherit->cx(), inherit->cy())});
  app.settle();
  const JsonArray inheritance = popups.check("the inheritance list");
  EXPECT_EQ(popups.count(inheritance, "menu"), 1u) << "the inheritance list did not open";
  EXPECT_TRUE(popups.close_menus());

  // The windows: each opens inside the main window and Escape closes it.
  for (const char* id : {"ui.newGraph", "ui.export", "ui.preferences", "ui.about", "ui.help.shortcuts", "ui.home"}) {
    app.ok("ui.menu.invoke", json_object({{"id", Json(id)}}));
    app.settle();
    const JsonArray open = popups.check(id);
    EXPECT_EQ(popups.count(open, "window"), 1u) << id;
    // Compared as a string_view, since == on two char pointers would compare addresses and not the
    // text.
    if (std::string_view(id) == "ui.preferences") {
      // Its combo boxes' lists.
      const std::optional<Box> language = popups.widget("Language", "combo box");
      ASSERT_TRUE(language);
      app.input(JsonArray{click_at(language->cx(), language->cy())});
      app.settle();
      (void)popups.check("the Language list");
      EXPECT_TRUE(popups.close_menus());
    }
    app.input(JsonArray{key_event("Escape")});
    app.settle();
    EXPECT_FALSE(any_window_open(app)) << "Escape left " << id << " open";
  }

  // Preferences at interface scale 1.5: the window is 2/3 as many points.
  app.ok("ui.set", parse_or_null(R"({"prefs":{"uiScale":1.5}})"));
  app.settle();
  app.settle();
  // The capture keeps its pixels while the points shrink: 1500 pixels at scale 1.5 are 1000
  // points. Without the new size, a popup reaching past the window could still pass.
  popups.set_size(shot.width / 1.5, shot.height / 1.5);
  app.ok("ui.menu.invoke", json_object({{"id", Json("ui.preferences")}}));
  app.settle();
  EXPECT_EQ(popups.count(popups.check("Preferences at scale 1.5"), "window"), 1u);
  (void)keep(app.screenshot(), "preferences_at_1_5");
  app.input(JsonArray{key_event("Escape")});
  // The scale goes back to 1 before the size does, so that the FX-Map steps are again measured in
  // the capture's own size.
  app.ok("ui.set", parse_or_null(R"({"prefs":{"uiScale":1.0}})"));
  app.settle();
  popups.set_size(shot.width, shot.height);

  // The FX-Map editor's canvas menu and its Add node list.
  const Json fx = app.ok("command.run", json_object({{"id", Json("graph.node.add")},
                                                     {"params", json_object({{"def", Json("fx_map")},
                                                                             {"at", point_json(0, 400)}})}}));
  // The new node is selected first, so that the edit command that follows has it to act on.
  app.ok("command.run", json_object({{"id", Json("graph.select")},
                                     {"params", json_object({{"ids", Json(JsonArray{*fx.get("id")})}})}}));
  app.ok("ui.menu.invoke", json_object({{"id", Json("graph.node.edit")}}));
  app.settle();
  const Json editor = app.inspect_settled();
  // Makes sure the nested editor is the one shown; otherwise the right click would test the outer
  // graph's menu again.
  ASSERT_EQ(string_or_empty(editor.get("subgraph")->get("kind")), "pattern");
  const Box fx_view = box_of(editor.get("graphView"));
  app.input(JsonArray{move_to_event(fx_view.x + 60, fx_view.y + 60), right_click(fx_view.x + 60, fx_view.y + 60)});
  app.settle();
  const JsonArray fx_menu = popups.check("the FX-Map canvas");
  EXPECT_EQ(popups.count(fx_menu, "menu"), 1u);
  popups.submenus(fx_menu, "the FX-Map canvas");
  (void)keep(app.screenshot(), "fxmap_menu");
  EXPECT_TRUE(popups.close_menus());
  // The steps above make 21 checks of their own: 5 menu bar menus, 5 context menus, the picker,
  // the inheritance list, 6 windows, the Language list, Preferences at 1.5 and the FX-Map menu. At
  // least 9 more have to come from submenus, so this fails when submenus stop opening or being
  // reported.
  EXPECT_GE(popups.opened(), 30u);
}

#endif

}  // namespace popups_test
