/*
 * Feeds hand-built access trees to an AtspiPublisher and checks, in the same process, the ATK
 * objects it exposes under atk_get_root(). Data goes two ways: publish and publish_window turn
 * nodes into ATK objects, and calls on those objects come back through the sink as AccessRequests.
 * Each test starts its own publisher with connect off and holds it until its scope ends, since a
 * second start fails while one is alive. Child objects are declared after the publisher, so their
 * references are dropped before it goes.
 */
#include <gtest/gtest.h>

#include <atk/atk.h>

#include <string>
#include <vector>

#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"

namespace vrell::tk {
namespace publisher_test {

// The id comes from the key alone, so equal keys give equal ids, even across trees. With no parent
// given, the node ends up directly under the window's frame. The fixed rectangle, 80 by 24 at (10,
// 20), is what the extents checks rely on.
AccessNode node(std::string_view key, AccessRole role, std::string label, Id parent = {}) {
  AccessNode n;
  n.id = Id::of(key);
  n.parent = parent;
  n.role = role;
  n.label = std::move(label);
  n.rect = Rect::from_min_size({10.f, 20.f}, {80.f, 24.f});
  return n;
}

// The child `i` of `o` (a reference held by the test's scope).
struct Child {
  // Owned reference, null if the parent has no child at that index; the destructor allows for
  // that.
  AtkObject* obj;
  explicit Child(AtkObject* parent, int i) : obj(atk_object_ref_accessible_child(parent, i)) {}
  ~Child() {
    if (obj) g_object_unref(obj);
  }
};

// ATK may report no name as null, which std::string can't be built from, so null reads as empty.
std::string name(AtkObject* o) {
  const char* n = atk_object_get_name(o);
  return n ? n : "";
}

// The objects published under the frames: every descendant of the
// application's root that is not a frame.
std::size_t published_objects() {
  std::size_t n = 0;
  // The lambda gets itself as `self` because a lambda can't name itself in its own body.
  auto walk = [&](auto&& self, AtkObject* o) -> void {
    for (int i = 0, c = atk_object_get_n_accessible_children(o); i < c; ++i) {
      AtkObject* child = atk_object_ref_accessible_child(o, i);
      if (!child) continue;
      // A frame adds 0 but is still walked, so its contents count. A Window node counts too,
      // because it is published as INTERNAL_FRAME.
      n += atk_object_get_role(child) != ATK_ROLE_FRAME;
      self(self, child);
      g_object_unref(child);
    }
  };
  walk(walk, atk_get_root());
  return n;
}

bool has_state(AtkObject* o, AtkStateType s) {
  // The set is a new reference, so it is read first and then released.
  AtkStateSet* set = atk_object_ref_state_set(o);
  const bool in = atk_state_set_contains_state(set, s);
  g_object_unref(set);
  return in;
}

TEST(AtspiPublisher, MirrorsTheTreeAndTurnsActionsIntoRequests) {
  std::vector<ev::AccessRequest> requests;
  AtspiPublisher::Options opt;
  opt.connect = false;
  // The sink captures `requests` by reference; the vector is declared first so that it outlives
  // the publisher.
  auto pub = AtspiPublisher::start(opt, [&](std::uint64_t, ev::AccessRequest r) { requests.push_back(std::move(r)); });
  ASSERT_TRUE(pub) << pub.error();
  EXPECT_FALSE(AtspiPublisher::start(opt, AtspiPublisher::WindowRequestSink{})) << "one publisher per process";

  AccessTree tree;
  AccessNode win = node("win", AccessRole::Window, "Export");
  AccessNode ok = node("ok", AccessRole::Button, "OK", win.id);
  ok.add_action(AccessAction::Click);
  ok.add_action(AccessAction::Focus);
  AccessNode level = node("level", AccessRole::Slider, "Level", win.id);
  level.numeric_value = 0.25;
  level.min_value = 0.0;
  level.max_value = 1.0;
  level.step = 0.01;
  level.value = "0.25";
  level.add_action(AccessAction::SetValue);
  // With an empty label, the object's name has to come from the node's value.
  AccessNode text = node("text", AccessRole::Label, "", Id::of("no-such-parent"));
  text.value = "Clicks: 0";
  AccessNode check = node("check", AccessRole::CheckBox, "Clamp", win.id);
  check.toggled = Toggled::Mixed;
  check.enabled = false;
  // Sibling order follows this list: under the window, ok, level and check get indices 0, 1 and 2,
  // although text stands between the last two.
  tree.nodes = {win, ok, level, text, check};
  tree.focus = ok.id;
  (*pub)->publish(tree, Rect::from_min_size({0.f, 0.f}, {640.f, 480.f}));
  EXPECT_EQ(published_objects(), 5u);

  AtkObject* root = atk_get_root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(atk_object_get_role(root), ATK_ROLE_APPLICATION);
  ASSERT_EQ(atk_object_get_n_accessible_children(root), 1);
  Child frame(root, 0);
  EXPECT_EQ(atk_object_get_role(frame.obj), ATK_ROLE_FRAME);
  EXPECT_EQ(name(frame.obj), "Olvenic");
  // The window and the label whose parent is unknown sit under the frame.
  ASSERT_EQ(atk_object_get_n_accessible_children(frame.obj), 2);
  Child w(frame.obj, 0), l(frame.obj, 1);
  EXPECT_EQ(atk_object_get_role(w.obj), ATK_ROLE_INTERNAL_FRAME);
  EXPECT_EQ(atk_object_get_role(l.obj), ATK_ROLE_LABEL);
  EXPECT_EQ(name(l.obj), "Clicks: 0");
  EXPECT_EQ(atk_object_get_index_in_parent(l.obj), 1);
  ASSERT_EQ(atk_object_get_n_accessible_children(w.obj), 3);
  Child b(w.obj, 0), s(w.obj, 1), c(w.obj, 2);
  EXPECT_EQ(atk_object_get_parent(b.obj), w.obj);
  EXPECT_EQ(atk_object_get_role(b.obj), ATK_ROLE_PUSH_BUTTON);
  EXPECT_EQ(name(b.obj), "OK");
  EXPECT_TRUE(has_state(b.obj, ATK_STATE_FOCUSED));
  EXPECT_TRUE(has_state(b.obj, ATK_STATE_ENABLED));
  EXPECT_TRUE(has_state(c.obj, ATK_STATE_INDETERMINATE));
  EXPECT_FALSE(has_state(c.obj, ATK_STATE_ENABLED));
  // Interfaces differ per object: the button has no Value interface, while the slider, which has a
  // numeric value, does.
  EXPECT_FALSE(ATK_IS_VALUE(b.obj));
  gint x, y, wd, ht;
  atk_component_get_extents(ATK_COMPONENT(b.obj), &x, &y, &wd, &ht, ATK_XY_WINDOW);
  EXPECT_EQ((std::array{x, y, wd, ht}), (std::array{10, 20, 80, 24}));

  // Actions and values come back as requests.
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(b.obj)), 1);
  // The node has Click and Focus, yet one action is listed; focus is requested through the
  // component's grab_focus instead.
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(b.obj), 0), "click");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(b.obj), 0));
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(c.obj), 0)) << "disabled";
  EXPECT_TRUE(atk_component_grab_focus(ATK_COMPONENT(b.obj)));
  ASSERT_TRUE(ATK_IS_VALUE(s.obj));
  gdouble v = 0;
  atk_value_get_value_and_text(ATK_VALUE(s.obj), &v, nullptr);
  EXPECT_EQ(v, 0.25);
  // The range is the caller's to free.
  AtkRange* range = atk_value_get_range(ATK_VALUE(s.obj));
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(atk_range_get_upper_limit(range), 1.0);
  atk_range_free(range);
  atk_value_set_value(ATK_VALUE(s.obj), 0.75);
  // Click, focus and set value, in call order; the refused action on the check box added nothing.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, ok.id);
  EXPECT_EQ(requests[0].action, AccessAction::Click);
  EXPECT_EQ(requests[1].action, AccessAction::Focus);
  EXPECT_EQ(requests[2].target, level.id);
  EXPECT_EQ(requests[2].action, AccessAction::SetValue);
  EXPECT_EQ(requests[2].number, 0.75);

  // The next frame: the button is gone, the label's text changed, the
  // slider's value moved. Objects that stay are the same objects.
  g_object_ref(b.obj);
  // The extra reference, on top of the one `b` holds, keeps the button readable after it leaves
  // the tree.
  AtkObject* gone = b.obj;
  text.value = "Clicks: 1";
  level.numeric_value = 0.75;
  // The list holds copies, so changed nodes must be put in again. `tree.focus` still names the
  // removed button, so this publish has a focus id without a node.
  tree.nodes = {win, level, text, check};
  (*pub)->publish(tree, Rect::from_min_size({0.f, 0.f}, {640.f, 480.f}));
  EXPECT_EQ(atk_object_get_n_accessible_children(w.obj), 2);
  EXPECT_EQ(name(l.obj), "Clicks: 1");
  // The slider moves from index 1 to 0 once the button is gone, but must remain the same object.
  Child s2(w.obj, 0);
  EXPECT_EQ(s2.obj, s.obj);
  atk_value_get_value_and_text(ATK_VALUE(s.obj), &v, nullptr);
  EXPECT_EQ(v, 0.75);
  EXPECT_TRUE(has_state(gone, ATK_STATE_DEFUNCT));
  EXPECT_FALSE(atk_action_do_action(ATK_ACTION(gone), 0));
  g_object_unref(gone);
  // The action on the defunct button was refused without reaching the sink.
  EXPECT_EQ(requests.size(), 3u);
}

TEST(AtspiPublisher, ScreenExtentsNamesWithoutIconsAndShowingOnlyOnTheWindow) {
  AtspiPublisher::Options opt;
  opt.connect = false;
  // An empty sink will do, as this test triggers no requests.
  auto pub = AtspiPublisher::start(opt, AtspiPublisher::WindowRequestSink{});
  ASSERT_TRUE(pub) << pub.error();
  AccessNode menu = node("file", AccessRole::MenuItem, "File");
  AccessNode icon = node("icon", AccessRole::Button, "\uE30C");
  AccessNode save = node("save", AccessRole::Button, "\uE161  Save");
  AccessNode below = node("below", AccessRole::Button, "Below");
  below.rect = Rect::from_min_size({10.f, 500.f}, {80.f, 24.f});  // past the bottom edge
  AccessTree tree;
  tree.nodes = {menu, icon, save, below};
  // The window's corner on the screen.
  (*pub)->publish(tree, Rect::from_min_size({160.f, 40.f}, {640.f, 480.f}));
  AtkObject* root = atk_get_root();
  ASSERT_EQ(atk_object_get_n_accessible_children(root), 1);
  Child frame(root, 0);
  ASSERT_EQ(atk_object_get_n_accessible_children(frame.obj), 4);
  Child file(frame.obj, 0), glyph(frame.obj, 1), labelled(frame.obj, 2), past(frame.obj, 3);
  struct Extents {
    AtkObject* obj;
    AtkCoordType type;
    std::array<gint, 4> want;
  };
  // Screen extents add the window's corner to the node's rectangle: 160 + 10 = 170 and 40 + 20 =
  // 60. Window extents leave the corner out, so the frame itself sits at (0, 0).
  for (const Extents& c : {Extents{file.obj, ATK_XY_SCREEN, {170, 60, 80, 24}},
                           Extents{file.obj, ATK_XY_WINDOW, {10, 20, 80, 24}},
                           Extents{frame.obj, ATK_XY_SCREEN, {160, 40, 640, 480}},
                           Extents{frame.obj, ATK_XY_WINDOW, {0, 0, 640, 480}}}) {
    gint x, y, wd, ht;
    atk_component_get_extents(ATK_COMPONENT(c.obj), &x, &y, &wd, &ht, c.type);
    EXPECT_EQ((std::array{x, y, wd, ht}), c.want) << name(c.obj) << " " << static_cast<int>(c.type);
  }
  // A label made up of just a private-use icon character gives an empty name; in the next one the
  // icon and the spaces after it are dropped.
  EXPECT_EQ(name(glyph.obj), "");
  EXPECT_EQ(name(labelled.obj), "Save");
  EXPECT_TRUE(has_state(file.obj, ATK_STATE_SHOWING));
  // Its top edge at 500 lies below the window's height of 480, so it isn't showing, yet it still
  // counts as visible.
  EXPECT_FALSE(has_state(past.obj, ATK_STATE_SHOWING));
  EXPECT_TRUE(has_state(past.obj, ATK_STATE_VISIBLE));
}

TEST(AtspiPublisher, OneFramePerWindowTextFieldsAndContextMenus) {
  std::vector<std::pair<std::uint64_t, ev::AccessRequest>> requests;
  AtspiPublisher::Options opt;
  opt.connect = false;
  auto pub = AtspiPublisher::start(
      opt, [&](std::uint64_t w, ev::AccessRequest r) { requests.emplace_back(w, std::move(r)); });
  ASSERT_TRUE(pub) << pub.error();

  // The same ids in both windows: a field in each.
  AccessNode field = node("field", AccessRole::TextInput, "Name");
  field.value = "h\u00e9llo w\u00f6rld";
  field.text_cursor = 7;  // after "héllo " (é is two bytes)
  field.text_anchor = 1;
  field.add_action(AccessAction::SetValue);
  field.add_action(AccessAction::ShowContextMenu);
  AccessTree main_tree;
  main_tree.nodes = {field};
  AccessTree second_tree;
  AccessNode other = field;
  other.value = "second";
  // Cursor and anchor coincide, so this field has a caret but no selection.
  other.text_cursor = other.text_anchor = 6;
  other.role = AccessRole::MultilineTextInput;
  second_tree.nodes = {other};
  (*pub)->publish(main_tree, Rect::from_min_size({0.f, 0.f}, {640.f, 480.f}));
  (*pub)->publish_window(7, "Library", second_tree, Rect::from_min_size({0.f, 0.f}, {300.f, 200.f}));
  // One object per window, although both nodes share an id.
  EXPECT_EQ(published_objects(), 2u);

  AtkObject* root = atk_get_root();
  ASSERT_EQ(atk_object_get_n_accessible_children(root), 2);
  Child f0(root, 0), f1(root, 1);
  EXPECT_EQ(atk_object_get_role(f1.obj), ATK_ROLE_FRAME);
  EXPECT_EQ(name(f0.obj), "Olvenic");
  EXPECT_EQ(name(f1.obj), "Library");
  gint x, y, wd, ht;
  atk_component_get_extents(ATK_COMPONENT(f1.obj), &x, &y, &wd, &ht, ATK_XY_WINDOW);
  EXPECT_EQ((std::array{wd, ht}), (std::array{300, 200}));
  ASSERT_EQ(atk_object_get_n_accessible_children(f0.obj), 1);
  ASSERT_EQ(atk_object_get_n_accessible_children(f1.obj), 1);
  Child a(f0.obj, 0), b(f1.obj, 0);
  ASSERT_NE(a.obj, b.obj);
  EXPECT_EQ(atk_object_get_role(a.obj), ATK_ROLE_ENTRY);
  ASSERT_TRUE(ATK_IS_TEXT(a.obj));
  ASSERT_TRUE(ATK_IS_EDITABLE_TEXT(a.obj));

  // Text: content, character offsets, caret and selection.
  AtkText* t = ATK_TEXT(a.obj);
  // Counted in characters: the string takes 13 bytes, as é and ö need two each.
  EXPECT_EQ(atk_text_get_character_count(t), 11);
  gchar* all = atk_text_get_text(t, 0, -1);
  EXPECT_STREQ(all, "h\u00e9llo w\u00f6rld");
  g_free(all);
  // The end offset is exclusive: characters 6, 7 and 8.
  gchar* part = atk_text_get_text(t, 6, 9);
  EXPECT_STREQ(part, "w\u00f6r");
  g_free(part);
  EXPECT_EQ(atk_text_get_character_at_offset(t, 1), 0xe9u);
  // The tree counts bytes, ATK characters: byte 7 is character 6 because é takes two bytes. The
  // anchor at byte 1 has just "h" before it and stays 1, so the selection runs from 1 to 6.
  EXPECT_EQ(atk_text_get_caret_offset(t), 6);
  ASSERT_EQ(atk_text_get_n_selections(t), 1);
  gint s0 = -1, s1 = -1;
  gchar* sel = atk_text_get_selection(t, 0, &s0, &s1);
  EXPECT_STREQ(sel, "\u00e9llo ");
  EXPECT_EQ((std::array{s0, s1}), (std::array{1, 6}));
  g_free(sel);
  EXPECT_EQ(atk_text_get_n_selections(ATK_TEXT(b.obj)), 0);

  // EditableText: new contents, insertions and deletions become SetValue
  // requests for the window that holds the field.
  atk_editable_text_set_text_contents(ATK_EDITABLE_TEXT(b.obj), "replaced");
  gint pos = 5;
  atk_editable_text_insert_text(ATK_EDITABLE_TEXT(a.obj), "XY", 2, &pos);
  // The insertion moves the caller's position past the two new characters.
  EXPECT_EQ(pos, 7);
  // Edits work on the last published text, not on earlier requests. Removing six characters from
  // "héllo wörld" leaves "wörld"; had the insertion been applied already, "Y wörld" would remain.
  atk_editable_text_delete_text(ATK_EDITABLE_TEXT(a.obj), 0, 6);
  // Actions: click is not offered, the context menu is.
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(a.obj)), 1);
  // SetValue isn't listed as an action; it is reached through EditableText.
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(a.obj), 0), "ShowContextMenu");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(a.obj), 0));
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].first, 7u);
  // The target is the same for both fields, so the window number alone tells them apart: 7 here, 0
  // for the main window.
  EXPECT_EQ(requests[0].second.target, field.id);
  EXPECT_EQ(requests[0].second.action, AccessAction::SetValue);
  EXPECT_EQ(requests[0].second.value, "replaced");
  EXPECT_EQ(requests[1].first, 0u);
  EXPECT_EQ(requests[1].second.value, "h\u00e9lloXY w\u00f6rld");
  EXPECT_EQ(requests[2].second.value, "w\u00f6rld");
  EXPECT_EQ(requests[3].second.action, AccessAction::ShowContextMenu);

  // The text follows the tree; a closed window takes its frame along.
  field.value = "new";
  main_tree.nodes = {field};
  (*pub)->publish(main_tree, Rect::from_min_size({0.f, 0.f}, {640.f, 480.f}));
  gchar* now = atk_text_get_text(t, 0, -1);
  EXPECT_STREQ(now, "new");
  g_free(now);
  g_object_ref(f1.obj);
  // Referenced once more so that its state can be read after the window is removed.
  AtkObject* closed = f1.obj;
  (*pub)->remove_window(7);
  EXPECT_EQ(atk_object_get_n_accessible_children(root), 1);
  EXPECT_TRUE(has_state(closed, ATK_STATE_DEFUNCT));
  g_object_unref(closed);
  // `b` still holds the closed window's field, but it can no longer be reached from the root.
  EXPECT_EQ(published_objects(), 1u);
}

}  // namespace publisher_test
}  // namespace vrell::tk
