/*
 * Checks how dock layouts and workspaces are stored, both as settings text and as JSON, and how
 * stored JSON is read back or refused. One writer function per value serves both carriers: text_of
 * and json_of hand it a different writer, so the two expected outputs describe the same call.
 * Reading starts from JSON only, either a tree taken straight from the writer or a literal passed
 * through parse. Expected strings are compared exactly, so a change in key order, number format or
 * error wording fails here.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/settings_text.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace vrell {
namespace docking_stored_form_test {
using namespace test;
using P = Panel;

olv::Json parse(std::string_view text) {
  // A malformed literal records a failure and yields a default Json, so the calling test goes on
  // and its own checks may fail as well; look at the parse error first.
  auto j = olv::parse_json(text);
  EXPECT_TRUE(j) << (j ? "" : j.error());
  return j ? *j : olv::Json();
}

// The settings text and the JSON view of one value, as the writers give them.
std::string text_of(const Layout& l) {
  // The writer appends to this string by reference, so the string has to be declared before it and
  // outlive it.
  std::string out;
  olv::SettingsTextWriter w(out);
  write_layout(w, l);
  EXPECT_TRUE(w.ok());
  return out;
}
std::string text_of(const Workspace& ws) {
  std::string out;
  olv::SettingsTextWriter w(out);
  write_workspace(w, ws);
  EXPECT_TRUE(w.ok());
  return out;
}
olv::Json json_of(const Layout& l) {
  olv::JsonViewWriter w;
  write_layout(w, l);
  return w.take();
}

// The hidden entries of a stored workspace holding only them.
std::expected<std::vector<HiddenPanel>, std::string> read_hidden(std::string_view entries) {
  // Wrapping the entries in an object with no other key also relies on the reader accepting a
  // workspace without version or layout.
  auto ws = read_stored_workspace(parse(R"({"hidden":)" + std::string(entries) + "}"));
  if (!ws) return std::unexpected(ws.error());
  return ws->hidden;
}

Layout example_layout() {
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Properties, P::Console}, 1), 0.25f));
  l.floating.push_back(window(tabs({P::History}), 7, {900, 170, 420, 320}));
  return l;
}

TEST(DockStoredForm, LayoutInBothCarriers) {
  Layout l = example_layout();
  // A window whose root is a plain tab node takes the short form, with panels and active directly
  // in the window and no root key. In the JSON below the keys come out sorted, so floating
  // precedes root there but follows it in the text.
  EXPECT_EQ(text_of(l),
            "(root:Some(Split(axis:Horizontal,size:Ratio(0.25),first:Tabs(panels:[Graph],active:0),"
            "second:Tabs(panels:[Properties,Console],active:1))),floating:[(id:7,panels:[History],active:0,"
            "rect:(900.0,170.0,420.0,320.0))])");
  EXPECT_EQ(olv::json_text(json_of(l)),
            R"({"floating":[{"active":0,"id":7,"panels":["History"],"rect":[900.0,170.0,420.0,320.0]}],)"
            R"("root":{"Split":{"axis":"Horizontal","first":{"Tabs":{"active":0,"panels":["Graph"]}},)"
            R"("second":{"Tabs":{"active":1,"panels":["Properties","Console"]}},"size":{"Ratio":0.25}}}})");
  // The same window minimized takes the full form.
  l.floating[0].minimized = true;
  // The monitor is set on l alone, as only_window clears its own copy below. The round trip at the
  // end thus covers a window with a monitor and one without.
  l.floating[0].monitor = Monitor{std::nullopt, {0, 0, 1920, 1080}, 1.0f};
  Layout only_window;
  only_window.floating = l.floating;
  only_window.floating[0].monitor.reset();
  EXPECT_EQ(text_of(only_window),
            "(root:None,floating:[(id:7,root:Tabs(panels:[History],active:0),rect:(900.0,170.0,420.0,320.0),"
            "minimized:true)])");
  // Everything written reads back.
  for (const olv::Json& j : {json_of(l), json_of(only_window), json_of(Layout{})}) {
    // The comparison is between JSON forms: what was read is written again and must give the same
    // tree. The default Layout covers the empty case.
    auto back = read_layout(j);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(json_of(*back), j);
  }
}

TEST(DockStoredForm, FloatsAndIds) {
  Layout l = root_only(hsplit(tabs({P::Graph}), tabs({P::Console}), 0.15f));
  // 2^53 + 1 is the first whole number a double cannot hold. An id that passed through a double
  // would come back as 9007199254740992.
  const std::uint64_t big = (std::uint64_t{1} << 53) + 1;
  l.floating.push_back(window(DockNode(StackNode{{StackEntry{P::History, true, std::nullopt}}}), big));
  const olv::Json j = json_of(l);
  const std::string text = olv::json_text(j);
  // JSON shows 0.15f widened to double, with all its digits, while the settings text keeps the
  // short float form 0.15.
  EXPECT_NE(text.find("0.15000000596046448"), std::string::npos);
  EXPECT_NE(text.find("9007199254740993"), std::string::npos);
  EXPECT_NE(text_of(l).find("Ratio(0.15)"), std::string::npos);
  // Reading goes through the text rather than through j, so the parser too must keep the id whole
  // and give back exactly 0.15f.
  auto back = read_layout(parse(text));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->floating[0].id, big);
  EXPECT_EQ(back->root->as_split()->size.value, 0.15f);
  // A stack root has neither native, monitor nor minimized keys.
  ASSERT_FALSE(j.get("floating")->if_array()->empty());
  // The three keys left are id, root and rect.
  EXPECT_EQ((*j.get("floating")->if_array())[0].if_object()->size(), 3u);
}

TEST(DockStoredForm, WorkspaceShapes) {
  Workspace ws;
  ws.layout = root_only(tabs({P::Graph}));
  Location loc;
  loc.floating = Rect{900, 120, 420, 320};
  loc.placement = Placement::tab();
  ws.hidden.push_back(HiddenPanel{P::Console, loc});
  Location grouped;
  grouped.anchor = P::Explorer;
  grouped.placement = Placement::group(true);
  // A present stack whose second half is empty must stay distinct from no stack: it is written as
  // Some((true,None)), against None for the first entry.
  grouped.stack = std::pair{true, std::optional<float>()};
  grouped.group = GroupLocation{false, std::nullopt, std::nullopt, std::nullopt};
  ws.hidden.push_back(HiddenPanel{P::Library, grouped});
  // The writer puts out version 2 whatever this field holds. That is why the field is set to 2
  // before the value read back is compared with ws.
  ws.version = 1;
  EXPECT_EQ(text_of(ws),
            "(version:2,layout:(root:Some(Tabs(panels:[Graph],active:0)),floating:[]),hidden:["
            "(Console,(floating:Some((900.0,120.0,420.0,320.0)),anchor:None,placement:Tab(before:None),size:None,"
            "stack:None,sibling:[],group:None)),"
            "(Library,(floating:None,anchor:Some(Explorer),placement:Group(below:true),size:None,"
            "stack:Some((true,None)),sibling:[],group:Some((minimized:false,height:None,column:None))))],"
            "saved:None,locked:false)");
  const olv::Json j = workspace_to_json(ws);
  const std::string text = olv::json_text(j);
  EXPECT_NE(text.find(R"("group":{"column":null,"height":null,"minimized":false})"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("placement":{"Group":{"below":true}})"), std::string::npos) << text;
  auto back = read_stored_workspace(j);
  ASSERT_TRUE(back) << back.error();
  ws.version = 2;
  EXPECT_EQ(*back, ws);
}

TEST(DockStoredForm, ReaderErrors) {
  struct Case {
    const char* json;
    const char* message;
  };
  // A null root is accepted, but floating must be present. A window gives its content once, as
  // root or as panels: both together count as a duplicate root, neither as a missing one.
  const Case layouts[] = {
      {R"({"root":null})", "missing field `floating`"},
      {R"({"floating":[{"root":{"Tabs":{"panels":["Graph"],"active":0}},"panels":["Console"],"rect":[0,0,1,1]}]})",
       "duplicate field `root`"},
      {R"({"floating":[{"rect":[0,0,1,1]}]})", "missing field `root`"},
      {R"({"floating":[{"panels":["Console"]}]})", "missing field `rect`"},
      {R"({"floating":[{"groups":[],"rect":[0,0,100,100]}]})", "invalid length 0, expected at least one group"},
      {R"({"floating":[],"root":{"Tabs":{"panels":["view3d"],"active":0}}})",
       "unknown variant `view3d`, expected one of `Graph`, `Explorer`, `Library`, `View3d`, `View2d`, "
       "`Properties`, `Console`, `History`"},
      {R"({"floating":[],"root":{"Tabs":{"panels":[],"active":0},"Stack":{"entries":[]}}})",
       "invalid value: map, expected map with a single key"},
      {R"({"floating":[],"root":"Tabs"})", "invalid type: unit variant, expected struct variant"},
      {R"({"floating":[],"root":{"Tabs":[["Graph"],0]}})", "invalid type: sequence, expected struct variant"},
      {R"({"floating":[],"root":{"Split":{"axis":"Diagonal","size":{"Ratio":0.5},"first":null,"second":null}}})",
       "unknown variant `Diagonal`, expected `Horizontal` or `Vertical`"},
      {R"([null])", "invalid length 1, expected struct Layout with 2 elements"},
  };
  for (const Case& c : layouts) {
    auto r = read_layout(parse(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.message) << c.json;
  }
  // Accepted shapes: positional layout, ids taken in order, legacy groups.
  EXPECT_TRUE(read_layout(parse(R"([null, []])")));
  // A missing id and a null id both draw a fresh one, so the second window's is one higher. The
  // unknown key color is ignored.
  auto fresh = read_layout(parse(R"({"floating":[{"panels":["Console"],"rect":[1,2,3,4]},{"id":null,"panels":["History"],"rect":[1,2,3,4],"color":3}]})"));
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->floating[1].id, fresh->floating[0].id + 1);
  // Old groups become a vertical split in their stored order, and the minimized flag, set here on
  // both groups, ends up on the window.
  auto legacy = read_layout(parse(
      R"({"floating":[{"groups":[{"panels":["Console"],"active":0,"minimized":true},{"panels":["History"],"active":0,"minimized":true}],"rect":[0,0,100,100]}]})"));
  ASSERT_TRUE(legacy);
  EXPECT_TRUE(legacy->floating[0].minimized);
  EXPECT_EQ(legacy->floating[0].root, vsplit(tabs({P::Console}), tabs({P::History})));

  const Case hidden[] = {
      {R"([{"panel":"Console"}])", "invalid type: map, expected a tuple of size 2"},
      {R"([["Console",{}]])", "missing field `placement`"},
      {R"([["Console",{"placement":"Split"}]])", "invalid type: unit variant, expected newtype variant"},
      {R"([["Console",{"placement":{"Tab":{}},"stack":[true]}]])", "invalid length 1, expected a tuple of size 2"},
  };
  for (const Case& c : hidden) {
    auto r = read_hidden(c.json);
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.message) << c.json;
  }
  // Only placement is needed in a location; the unknown key x is skipped, and the null inside
  // stack reads as an empty optional.
  auto ok = read_hidden(R"([["Console",{"placement":{"Split":"Left"},"stack":[true,null],"x":1}]])");
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)[0].location.placement, Placement::split(Zone::Left));
  EXPECT_EQ((*ok)[0].location.stack, (std::pair{true, std::optional<float>()}));
}

// The tree is built from the inside out, each round making the previous node the first child of a
// new split. It goes to read_dock_node without passing through the parser, so the limit of 64
// levels is the reader's own.
TEST(DockStoredForm, DeepNodesAreRefusedWithoutRecursingFar) {
  olv::Json node = parse(R"({"Tabs":{"panels":["Graph"],"active":0}})");
  const olv::Json size = parse(R"({"Ratio":0.5})");
  const olv::Json leaf = parse(R"({"Tabs":{"panels":["Console"],"active":0}})");
  for (int i = 0; i < 10000; ++i) {
    olv::JsonObject split;
    split.insert_or_assign("axis", "Horizontal");
    split.insert_or_assign("size", size);
    // Moving keeps each round cheap, since a copy would duplicate the whole tree built so far. The
    // moved-from node is assigned again at the end of the round.
    split.insert_or_assign("first", std::move(node));
    split.insert_or_assign("second", leaf);
    olv::JsonObject wrap;
    wrap.insert_or_assign("Split", olv::Json(std::move(split)));
    node = olv::Json(std::move(wrap));
  }
  auto r = read_dock_node(node);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "dock tree nested deeper than 64 levels");
}

}  // namespace docking_stored_form_test
}  // namespace vrell
