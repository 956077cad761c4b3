/*
 * Drives the pin, frame, comment and selection handlers against a small session and checks the
 * stored annotations, the selection, the undo steps and the exact error texts. Most tests call a
 * handler directly through run(), so nothing closes the undo group between two calls unless the
 * test calls finish_edit_gesture itself. The arguments name the canvas: `pattern` picks an FX-map
 * node's pattern, `function` a function body, and neither means the main canvas of the active
 * graph. Fixtures are planted with store_canvas_annotations, which adds no undo step, so step
 * counts reflect the commands alone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/canvas.hpp"
#include "engine/commands/annotation_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {
namespace annotations_test {

using T = FunctionGraphTarget;
using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);
// Serves two edge cases: oversized id arguments saturate to it, and a canvas that already holds it
// has no higher id left to give out.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Graph 0: nodes 1 blend at (100, 50), 2 blend at (40, 300), 3 fx_map with a
// pattern of its own (node 1 at (0, 0)). Graph 1 is a function graph.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("blend", {100, 50});
  (void)g.add_node("blend", {40, 300});
  (void)g.add_node("fx_map", {0, 0});
  // A fresh graph numbers its nodes from 1, so the fx_map added third is node 3. kPattern and the
  // `"pattern": 3` arguments in the tests depend on this order.
  g.find_node(3)->params.insert_or_assign(
      "pattern", Value::of_pattern_graph(PatternGraph::single(PatternNodeKind::Paramset)));
  doc.graphs.push_back(std::move(g));
  Graph f("f");
  // The constant becomes the single node of the body, which the frame move test later finds as
  // nodes[0].
  f.function = FunctionGraph::from_constant(Value::of_float(1));
  doc.graphs.push_back(std::move(f));
  return doc;
}

Session new_session() { return Session(document(), std::make_shared<SbsLibrary>()); }

using test::args;

// Calls the handler without the dispatcher, so consecutive edits of the same annotation fall into
// one undo step.
std::expected<Json, EngineError> run(Handler handler, Session& s, std::string_view text) {
  return handler(s, args(text));
}

// Gives an empty string on success, so a comparison with an expected message fails when a command
// that should be refused goes through. It accepts results of any value type, as long as the error
// converts to EngineError.
std::string error_text(const auto& r) { return r ? std::string() : EngineError(r.error()).text(); }
// Falls back to the error text, so a failed comparison shows why the command was refused.
std::string reply_text(const std::expected<Json, EngineError>& r) { return r ? json_text(*r) : r.error().text(); }

// A refused command is recorded as a failure and yields 0, which lets the test run on. The id is
// read unchecked, so this fits only replies that carry an unsigned `id`.
std::uint64_t new_id(const std::expected<Json, EngineError>& r) {
  EXPECT_TRUE(r) << error_text(r);
  return r ? r->get("id")->uint_unchecked() : 0;
}

// The reference points into the session's document, so tests call this again after a command or an
// undo instead of holding on to an earlier result.
const Graph& graph(const Session& s, std::size_t i = 0) { return std::as_const(s.package.document).graphs[i]; }
// Returns a copy that later commands do not alter. The lookup result is dereferenced unchecked, so
// the canvas has to exist.
CanvasAnnotations annotations(const Session& s, const CanvasTarget& c) { return *s.canvas_annotations(c); }
// Labels run from the oldest step to the newest, so back() is the latest command.
std::vector<std::string> labels(const Session& s) { return undo_labels(s.package.history.undo); }

const CanvasTarget kPattern = PatternCanvas{3};

Pin pin(std::uint64_t id, std::string name = {}, Float2 pos = {}) { return Pin{id, std::move(name), pos}; }
Comment comment(std::uint64_t id, std::string text = {}, Float2 pos = {}, Float2 size = {180, 70}) {
  return Comment{id, std::move(text), pos, size};
}
// The positional fields are id, title, title_visible, description, rect and color. Tests that use
// this helper care about the id and the rect only.
Frame frame(std::uint64_t id, Float4 rect = {}) { return Frame{id, {}, true, {}, rect, {}}; }

TEST(AnnotationArgs, ReadIdsPointsAndRects) {
  // Ids are rounded to the nearest integer, with 2.5 going up to 3 and 0.49 down to 0. The sign is
  // judged before rounding: -0.5 is refused although it would round to zero, while -0.0 is
  // accepted. Numbers beyond the range saturate, and strings or booleans count as missing.
  const std::pair<const char*, std::optional<std::uint64_t>> ids[] = {
      {R"({"id": 7})", 7},     {R"({"id": 2.5})", 3},   {R"({"id": -0.0})", 0}, {R"({"id": 0.49})", 0},
      {R"({"id": 1e30})", kMax}, {R"({"id": -1})", {}},  {R"({"id": -0.5})", {}}, {R"({"id": "12"})", {}},
      {R"({"id": true})", {}}, {R"({})", {}},
  };
  for (const auto& [text, want] : ids) {
    auto got = read_annotation_id(args(text), "graph.pin.edit");
    if (want) EXPECT_EQ(got.value_or(0), *want) << text;
    else EXPECT_EQ(error_text(got), "`graph.pin.edit`: `id` is required") << text;
  }

  // The first two elements must be numbers and later ones are ignored. 1e39 is larger than a float
  // can hold, so it makes the whole point unusable.
  const std::pair<const char*, std::optional<Float2>> points[] = {
      {"[1, 2]", Float2{1, 2}}, {"[1, 2, 3]", Float2{1, 2}}, {"[1]", {}},  {R"([1, "2"])", {}},
      {"[1e39, 0]", {}},        {R"("1, 2")", {}},           {"null", {}}, {"{}", {}},
  };
  // The cast to a const reference makes it possible to take the address of a temporary, which
  // lives until the end of the full expression and so outlasts the call.
  for (const auto& [text, want] : points) EXPECT_EQ(read_point_arg(&static_cast<const Json&>(args(text))), want) << text;
  EXPECT_EQ(read_point_arg(nullptr), std::nullopt);

  // Elements that are not usable numbers are dropped first, and then exactly four must remain. In
  // the fifth row 1e39 is dropped, leaving 1, 2, 3, 4, and the size 3 x 4 is raised to 10 x 10.
  // Positions are clamped to 10000000 either way, and sizes to between 10 and 1000000.
  const std::pair<const char*, std::optional<Float4>> rects[] = {
      {"[0, 0, 5, 5]", Float4{0, 0, 10, 10}},
      {R"([1, "a", 2, 30, 40])", Float4{1, 2, 30, 40}},
      {R"([1, "a", 2, 3, 4])", Float4{1, 2, 10, 10}},
      {"[2e7, -2e7, 100, 2e6]", Float4{10000000, -10000000, 100, 1000000}},
      {"[1, 2, 1e39, 3, 4]", Float4{1, 2, 10, 10}},
      {"[1, 2, 3]", {}},
      {"[1, 2, 3, 4, 5]", {}},
      {R"("0 0 5 5")", {}},
  };
  for (const auto& [text, want] : rects) EXPECT_EQ(read_frame_rect(&static_cast<const Json&>(args(text))), want) << text;
}

TEST(AnnotationIds, OneIdSpacePerCanvasSharedWithMainGraphNodes) {
  Session s = new_session();
  // Main canvas: the graph's next node id, then node ids rise above the pin.
  EXPECT_EQ(new_id(run(handle_graph_pin_add, s, "{}")), 4u);
  // The pin took 4 from the graph's own counter and moved it on. Without that, the node added next
  // would share the pin's id.
  EXPECT_EQ(graph(s).nextId, 5u);
  EXPECT_EQ(*s.package.document.graphs[0].add_node("blend", {}), 5u);
  EXPECT_EQ(new_id(run(handle_graph_comment_add, s, "{}")), 6u);

  // Other canvases count from 1, above every kind's ids.
  EXPECT_EQ(new_id(run(handle_graph_pin_add, s, R"({"pattern": 3})")), 1u);
  // The highest id here belongs to the comment, so the new frame gets 9 + 1 = 10 even though the
  // only frame has id 3.
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{frame(3)}, {comment(9)}, {pin(5)}}));
  EXPECT_EQ(new_id(run(handle_graph_frame_add, s, R"({"pattern": 3})")), 10u);

  // With the largest id in use, adding one would wrap round to 0. Each kind of annotation is
  // refused instead, and no undo step is left behind.
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{}, {}, {pin(kMax)}}));
  const auto before = s.package.history.undo.size();
  for (Handler add : {handle_graph_pin_add, handle_graph_frame_add, handle_graph_comment_add})
    EXPECT_EQ(error_text(run(add, s, R"({"pattern": 3})")), "`graph annotation`: no available annotation id");
  EXPECT_EQ(s.package.history.undo.size(), before);
}

TEST(Pins, AddEditDelete) {
  Session s = new_session();
  s.package.selection = {1, 2};
  // Both members are unusable, so the pin gets its defaults. It lands at (0, 0) although nodes are
  // selected: unlike a frame or a comment, a pin does not take its place from the selection.
  const std::uint64_t id = new_id(run(handle_graph_pin_add, s, R"({"at": [1e39, 0], "name": 5})"));
  EXPECT_EQ(graph(s).pins.back(), (pin(id, "Pin 1", {0, 0})));
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Pin, id}));
  EXPECT_EQ(s.package.annotation_canvas, CanvasTarget(GraphCanvas{}));
  EXPECT_TRUE(s.package.modified);
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Add pin"}));

  // `description` wins over `name` when both are strings. A description of another type falls back
  // to the name, and an empty string is kept rather than replaced by the default.
  ASSERT_TRUE(run(handle_graph_pin_add, s, R"({"name": "n", "description": "d", "at": [1, 2, 3]})"));
  EXPECT_EQ(graph(s).pins.back().name, "d");
  EXPECT_EQ(graph(s).pins.back().pos, (Float2{1, 2}));
  ASSERT_TRUE(run(handle_graph_pin_add, s, R"({"name": "n", "description": 4})"));
  EXPECT_EQ(graph(s).pins.back().name, "n");
  ASSERT_TRUE(run(handle_graph_pin_add, s, R"({"name": ""})"));
  EXPECT_EQ(graph(s).pins.back().name, "");
  ASSERT_TRUE(run(handle_graph_pin_add, s, "{}"));
  // The default name counts the pins on the canvas, not the ids: four pins exist, so this is "Pin
  // 5" while its id is 8.
  EXPECT_EQ(graph(s).pins.back().name, "Pin 5");

  // Unusable members leave the pin as it was, but the edit is still a step.
  const std::string edit = R"({"id": )" + std::to_string(id);
  ASSERT_TRUE(run(handle_graph_pin_edit, s, edit + R"(, "at": [1, "2"], "name": 3})"));
  EXPECT_EQ(graph(s).pins.front(), (pin(id, "Pin 1", {0, 0})));
  EXPECT_EQ(labels(s).back(), "Edit pin");
  EXPECT_EQ(reply_text(run(handle_graph_pin_edit, s, edit + R"(, "at": [7, 8], "name": "x"})")), "null");
  EXPECT_EQ(graph(s).pins.front(), (pin(id, "x", {7, 8})));

  // Pin 4 exists, so the last row is refused only because it names two canvases at once.
  const std::pair<Handler, const char*> refused[] = {
      {handle_graph_pin_edit, R"({"id": -1})"},  {handle_graph_pin_delete, R"({"id": "4"})"},
      {handle_graph_pin_edit, R"({"id": 99})"},  {handle_graph_pin_delete, R"({"id": 99})"},
      {handle_graph_pin_edit, R"({"id": 4, "pattern": 3, "function": {"kind": "graph"}})"},
  };
  const std::vector<std::string> messages = {
      "`graph.pin.edit`: `id` is required", "`graph.pin.delete`: `id` is required", "`graph.pin.edit`: no pin 99",
      "`graph.pin.delete`: no pin 99", "`graph selection`: specify function or pattern, not both"};
  // The whole document is compared as well as the step count, so a command that changed something
  // before failing would be caught.
  const PackageDocument unchanged = s.package.document;
  const auto steps = s.package.history.undo.size();
  for (std::size_t i = 0; i < messages.size(); ++i)
    EXPECT_EQ(error_text(run(refused[i].first, s, refused[i].second)), messages[i]);
  EXPECT_EQ(s.package.document, unchanged);
  EXPECT_EQ(s.package.history.undo.size(), steps);

  // Every pin with the id goes.
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{}, {}, {pin(2, "a"), pin(1, "b"), pin(2, "c")}}));
  // The id 2.4 rounds to 2, which matches pins "a" and "c". Both go in one step, so a single undo
  // brings back all three pins.
  ASSERT_TRUE(run(handle_graph_pin_delete, s, R"({"pattern": 3, "id": 2.4})"));
  EXPECT_EQ(annotations(s, kPattern).pins, (std::vector<Pin>{pin(1, "b")}));
  EXPECT_EQ(labels(s).back(), "Delete pin");
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(annotations(s, kPattern).pins.size(), 3u);
}

TEST(AnnotationEdits, MergeIntoOneStepPerAnnotationAndCanvas) {
  // The dispatcher closes the undo group between commands unless they ask to
  // merge; these calls stand for commands sent with "merge": true.
  Session s = new_session();
  // Both canvases hold the same ids, so edits would merge wrongly if the merge key left out the
  // canvas.
  const CanvasAnnotations two{{frame(4)}, {comment(4)}, {pin(4), pin(5)}};
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, two));
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, two));
  const auto steps = [&] { return s.package.history.undo.size(); };

  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 4, "at": [1, 1]})"));
  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 4, "at": [2, 2]})"));
  EXPECT_EQ(steps(), 1u);
  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 5, "at": [2, 2]})"));
  EXPECT_EQ(steps(), 2u);
  // This edit changes nothing, yet it opens a step of its own: pin 5 was just edited, but on the
  // other canvas.
  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 5, "pattern": 3})"));
  EXPECT_EQ(steps(), 3u);
  // The graph's own function body is the main canvas, with its merge keys.
  s.finish_edit_gesture();
  s.package.active_graph = 1;
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, two));
  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 4, "name": "a"})"));
  // Naming the graph's own function reaches the same pin as naming no canvas, so the two edits
  // share a step and the count rises only from 3 to 4. The pin stays in the graph's own list, and
  // the function's annotations remain empty.
  ASSERT_TRUE(run(handle_graph_pin_edit, s, R"({"id": 4, "name": "b", "function": {"kind": "graph"}})"));
  EXPECT_EQ(steps(), 4u);
  EXPECT_EQ(graph(s, 1).pins.front().name, "b");
  EXPECT_TRUE(graph(s, 1).function->annotations.empty());

  // One JSON text serves both handlers, since a frame takes `title` and a comment takes `text`.
  for (Handler edit : {handle_graph_frame_edit, handle_graph_comment_edit}) {
    // Ends the current merge group, so the first edit below opens a new step and the second joins
    // it.
    s.finish_edit_gesture();
    const auto before = steps();
    ASSERT_TRUE(run(edit, s, R"({"id": 4, "text": "a", "title": "a"})"));
    ASSERT_TRUE(run(edit, s, R"({"id": 4, "text": "b", "title": "b"})"));
    EXPECT_EQ(steps(), before + 1);
  }
  EXPECT_EQ(graph(s, 1).frames.front().title, "b");
  EXPECT_EQ(graph(s, 1).comments.front().text, "b");

  // One undo goes back to before the first merged edit.
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(graph(s, 1).comments.front().text, "");
}

TEST(AnnotationEdits, ThroughTheDispatcher) {
  Session s = new_session();
  const auto exec = [&](std::string_view id, std::string_view text) { return s.execute_command(id, args(text)); };
  const auto id = new_id(exec("graph.pin.add", R"({"pattern": 3})"));
  // The object is left without its closing brace so that each call can append its own members.
  const std::string pin = R"({"pattern": 3, "id": )" + std::to_string(id);
  ASSERT_TRUE(exec("graph.pin.edit", pin + R"(, "at": [1, 1], "merge": true})"));
  ASSERT_TRUE(exec("graph.pin.edit", pin + R"(, "at": [2, 2], "merge": true})"));
  // Without `merge` this edit starts a new step, while the two before it share one. Three edits
  // therefore leave two "Edit pin" labels, and two undos return the pin to where it was added.
  ASSERT_TRUE(exec("graph.pin.edit", pin + R"(, "at": [3, 3]})"));
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Add pin", "Edit pin", "Edit pin"}));
  ASSERT_TRUE(s.undo_active());
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(annotations(s, kPattern).pins.front().pos, (Float2{0, 0}));

  // The deleted pin was the selected annotation: the selection goes with it.
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Pin, id}));
  ASSERT_TRUE(exec("graph.pin.delete", pin + "}"));
  EXPECT_EQ(s.package.selected_annotation, std::nullopt);
  EXPECT_EQ(error_text(exec("graph.align", R"({"mode": "Left"})")), "`graph.align`: unknown mode `Left`");
}

TEST(AnnotationEdits, InsideAGestureAddNoStepOfTheirOwn) {
  Session s = new_session();
  // While the compound step is open, commands change the document and mark it modified but push
  // nothing to the undo list. Closing it pushes one step that covers both adds, so one undo
  // removes the pin and the frame together.
  s.open_compound_step("Drag");
  const auto id = new_id(run(handle_graph_pin_add, s, "{}"));
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Pin, id}));
  ASSERT_TRUE(run(handle_graph_frame_add, s, "{}"));
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_TRUE(s.package.modified);
  s.close_compound_step();
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Drag"}));
  ASSERT_TRUE(s.undo_active());
  EXPECT_TRUE(graph(s).pins.empty() && graph(s).frames.empty());
}

TEST(Frames, AddPlacesAndColours) {
  Session s = new_session();
  // Returns the newest frame by value, so `plain` stays usable after later calls have added more
  // frames.
  const auto added = [&](std::string_view text) {
    EXPECT_TRUE(run(handle_graph_frame_add, s, text)) << text;
    return graph(s).frames.back();
  };
  const Frame plain = added("{}");
  EXPECT_EQ(plain, (Frame{plain.id, "Frame", true, "", {0, 0, 400, 260}, {0.010336019f, 0.26641744f, 1.0f, 0.251f}}));
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Frame, plain.id}));
  EXPECT_EQ(labels(s).back(), "Add frame");

  // Each add clears the node selection, so it has to be set again before every case that depends
  // on it.
  s.package.selection = {1};
  // The frame starts 24 left of and 44 above the smallest node position, and ends 120 and 134 past
  // the largest. Node 1 at (100, 50) gives the corner (76, 6) and the far corner (220, 184), hence
  // the size 144 x 178.
  EXPECT_EQ(added("{}").rect, (Float4{76, 6, 144, 178}));
  EXPECT_TRUE(s.package.selection.empty());
  s.package.selection = {1, 2};
  // A rect with too few numbers is ignored and the selection decides. The smallest x is 40 and the
  // smallest y is 50, so the corner is (16, 6); the far corner (220, 434) gives 204 x 428.
  EXPECT_EQ(added(R"({"rect": [1]})").rect, (Float4{16, 6, 204, 428}));
  s.package.selection = {1};
  // A usable rect takes precedence over the selected node, and is still raised to the minimum
  // size.
  EXPECT_EQ(added(R"({"rect": [0, 0, 5, 5]})").rect, (Float4{0, 0, 10, 10}));

  // A single number becomes an opaque grey and three numbers get alpha 1. Text that cannot be read
  // as a colour leaves the default in place.
  const std::pair<const char*, Float4> colours[] = {
      {R"("#FF0000")", {1, 0, 0, 1}},
      {"0.5", {0.5f, 0.5f, 0.5f, 1}},
      {"[1, 0, 0]", {1, 0, 0, 1}},
      {R"("red")", plain.color},
  };
  for (const auto& [text, want] : colours) EXPECT_EQ(added(std::string(R"({"color": )") + text + "}").color, want) << text;

  // The string "false" is not a boolean, so the title stays visible. An empty title is a valid
  // string and is kept.
  const Frame named = added(R"({"title": "", "titleVisible": "false", "description": "d"})");
  EXPECT_EQ(named.title, "");
  EXPECT_TRUE(named.title_visible);
  EXPECT_EQ(named.description, "d");
  EXPECT_FALSE(added(R"({"titleVisible": false, "title": 3})").title_visible);
  EXPECT_EQ(graph(s).frames.back().title, "Frame");
}

TEST(Frames, EditAndDelete) {
  Session s = new_session();
  const auto id = new_id(run(handle_graph_frame_add, s, R"({"pattern": 3})"));
  const Frame before = annotations(s, kPattern).frames.front();
  const std::string edit = R"({"pattern": 3, "id": )" + std::to_string(id);
  // Each member here has an unusable value, and each is skipped on its own, so the frame must
  // compare equal to its earlier copy.
  ASSERT_TRUE(run(handle_graph_frame_edit, s,
                  edit + R"(, "rect": [1, 2, 3], "color": "red", "titleVisible": "false", "title": 1})"));
  EXPECT_EQ(annotations(s, kPattern).frames.front(), before);
  ASSERT_TRUE(run(handle_graph_frame_edit, s, edit + R"(, "rect": [5, 6, 70, 80], "color": 0, "titleVisible": false})"));
  EXPECT_EQ(annotations(s, kPattern).frames.front(),
            (Frame{id, "Frame", false, "", {5, 6, 70, 80}, {0, 0, 0, 1}}));

  s.finish_edit_gesture();
  const auto steps = s.package.history.undo.size();
  EXPECT_EQ(error_text(run(handle_graph_frame_edit, s, R"({"pattern": 3, "id": 9})")),
            "`graph.frame.edit`: no frame 9");
  EXPECT_EQ(error_text(run(handle_graph_frame_delete, s, R"({"pattern": 3, "id": 9})")),
            "`graph.frame.delete`: no frame 9");
  EXPECT_EQ(error_text(run(handle_graph_frame_delete, s, R"({"pattern": 3})")),
            "`graph.frame.delete`: `id` is required");
  EXPECT_EQ(s.package.history.undo.size(), steps);

  // Deleting keeps what the frame held.
  ASSERT_TRUE(run(handle_graph_pin_add, s, R"({"pattern": 3, "at": [10, 10]})"));
  // The pin at (10, 10) lies within the frame's rect {5, 6, 70, 80}, so its survival shows that
  // deleting does not reach the contents.
  ASSERT_TRUE(run(handle_graph_frame_delete, s, edit + "}"));
  EXPECT_TRUE(annotations(s, kPattern).frames.empty());
  EXPECT_EQ(annotations(s, kPattern).pins.size(), 1u);
  EXPECT_EQ(labels(s).back(), "Delete frame");
}

TEST(Frames, MoveCarriesWhatLiesInside) {
  Session s = new_session();
  Graph& g = s.package.document.graphs[0];
  g.find_node(1)->pos = {100, 100};    // on the corner: inside
  g.find_node(2)->pos = {100.5f, 0};   // just beyond the right edge
  // Frame 11 reaches exactly to 100 and counts as inside. Frame 12 ends at x = 50 + 51 = 101, and
  // a frame that is only partly covered stays behind.
  g.frames = {frame(10, {0, 0, 100, 100}), frame(11, {50, 50, 50, 50}),
              frame(12, {50, 50, 51, 10})};
  // Comments and pins are judged by position alone: this comment moves although its size reaches
  // far outside the frame. Pin 14 sits on the border and moves, and pin 15 at x = -1 does not.
  g.comments = {comment(13, "", {90, 90}, {500, 500})};
  g.pins = {pin(14, "", {0, 100}), pin(15, "", {-1, 0})};
  // The ids above were assigned by hand, so the counter is moved past them.
  g.nextId = 16;

  // Snapping rounds the offset, not the resulting positions, to the nearest multiple of 32: 40
  // becomes 32 and -17 becomes -32. Node 1 thus goes from (100, 100) to (132, 68), off the grid
  // but still in the same place relative to the frame.
  ASSERT_TRUE(run(handle_graph_frame_move, s, R"({"id": 10, "by": [40, -17], "snapToGrid": true})"));
  const Graph& moved = graph(s);
  EXPECT_EQ(moved.find_node(1)->pos, (Float2{132, 68}));
  EXPECT_EQ(moved.find_node(2)->pos, (Float2{100.5f, 0}));
  EXPECT_EQ(moved.frames[0].rect, (Float4{32, -32, 100, 100}));
  EXPECT_EQ(moved.frames[1].rect, (Float4{82, 18, 50, 50}));
  EXPECT_EQ(moved.frames[2].rect, (Float4{50, 50, 51, 10}));
  EXPECT_EQ(moved.comments[0].pos, (Float2{122, 58}));
  EXPECT_EQ(moved.pins[0].pos, (Float2{32, 68}));
  EXPECT_EQ(moved.pins[1].pos, (Float2{-1, 0}));
  EXPECT_EQ(labels(s), (std::vector<std::string>{"Move frame and contents"}));
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(graph(s).find_node(1)->pos, (Float2{100, 100}));
  EXPECT_EQ(graph(s).frames[0].rect, (Float4{0, 0, 100, 100}));

  // Halves round away from zero, so 16 and -16 become 32 and -32, while 15.9 becomes 0. The string
  // "true" does not switch snapping on, and a third number in `by` is ignored.
  const std::pair<const char*, Float2> offsets[] = {
      {R"("by": [16, -16], "snapToGrid": true)", {32, -32}},
      {R"("by": [15.9, 0], "snapToGrid": true)", {0, 0}},
      {R"("by": [40, -17], "snapToGrid": "true")", {40, -17}},
      {R"("by": [40, -17, 9])", {40, -17}},
  };
  for (const auto& [text, d] : offsets) {
    ASSERT_TRUE(run(handle_graph_frame_move, s, std::string(R"({"id": 10, )") + text + "}")) << text;
    EXPECT_EQ(graph(s).frames[0].rect, (Float4{d[0], d[1], 100, 100})) << text;
    // Puts the frame back at (0, 0), so each row's result equals its offset.
    ASSERT_TRUE(s.undo_active());
  }
  // Moved positions stay on the canvas.
  s.package.document.graphs[0].frames[0].rect = {9999990, 0, 100, 100};
  // 9999990 + 100 would pass the limit, so x is clamped to 10000000.
  ASSERT_TRUE(run(handle_graph_frame_move, s, R"({"id": 10, "by": [100, 0]})"));
  EXPECT_EQ(graph(s).frames[0].rect[0], 10000000.0f);

  const auto steps = s.package.history.undo.size();
  // An offset that does not fit a float is reported like a missing one. In the last row node 1 is
  // a blend, so it has no pattern canvas to search.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"id": 10})", "`graph.frame.move`: `by` is required"},
      {R"({"id": 10, "by": [1e39, 0]})", "`graph.frame.move`: `by` is required"},
      {R"({"by": [1, 1]})", "`graph.frame.move`: `id` is required"},
      {R"({"id": 99, "by": [1, 1]})", "`graph.frame.move`: frame does not exist"},
      {R"({"id": 10, "by": [1, 1], "pattern": 1})", "`graph selection`: the node is not an FX-Map"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(error_text(run(handle_graph_frame_move, s, text)), message);
  EXPECT_EQ(s.package.history.undo.size(), steps);
}

TEST(Frames, MoveOnFunctionAndPatternCanvases) {
  Session s = new_session();
  // The pattern's own node sits at (0, 0); a frame around it and a pin.
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{frame(1, {-5, -5, 10, 10})}, {}, {pin(2)}}));
  ASSERT_TRUE(run(handle_graph_frame_move, s, R"({"pattern": 3, "id": 1, "by": [3, 4]})"));
  const PatternGraph& pattern = **s.fx_map_pattern(3);
  EXPECT_EQ(pattern.nodes[0].position, (Float2{3, 4}));
  EXPECT_EQ(pattern.annotations.frames[0].rect, (Float4{-2, -1, 10, 10}));
  EXPECT_EQ(pattern.annotations.pins[0].pos, (Float2{3, 4}));

  s.package.active_graph = 1;  // a function graph: its body's nodes are on the main canvas
  // This pin lies within the area of the frame planted next, but it belongs to the function's own
  // annotations rather than the main canvas, so the move must not carry it.
  s.package.document.graphs[1].function->annotations.pins = {pin(9)};
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {{frame(1, {-5, -5, 10, 10})}, {}, {}}));
  ASSERT_TRUE(run(handle_graph_frame_move, s, R"({"id": 1, "by": [3, 4]})"));
  EXPECT_EQ(graph(s, 1).function->nodes[0].pos, (Float2{3, 4}));
  EXPECT_EQ(graph(s, 1).function->annotations.pins[0].pos, (Float2{0, 0}));  // another canvas

  // A function canvas of its own: a dynamic function of blend node 1.
  s.package.active_graph = 0;
  s.package.document.graphs[0].find_node(1)->functions.insert_or_assign(
      "opacity", FunctionGraph::from_constant(Value::of_float(2)));
  // For a dynamic function the annotations live in the function itself, unlike a function graph's
  // own body, whose main canvas annotations live in the graph.
  const CanvasTarget fn = FunctionCanvas{T{T::Dynamic{1, "opacity"}}};
  ASSERT_TRUE(s.store_canvas_annotations(fn, {{frame(1, {-5, -5, 10, 10})}, {}, {}}));
  ASSERT_TRUE(run(handle_graph_frame_move, s,
                  R"({"function": {"kind": "dynamic", "node": 1, "parameter": "opacity"}, "id": 1, "by": [3, 4]})"));
  const FunctionGraph& f = **s.function_target_graph(std::get<FunctionCanvas>(fn).target);
  EXPECT_EQ(f.nodes[0].pos, (Float2{3, 4}));
  EXPECT_EQ(f.annotations.frames[0].rect, (Float4{-2, -1, 10, 10}));
}

TEST(Comments, AddEditDelete) {
  Session s = new_session();
  const auto added = [&](std::string_view text) {
    EXPECT_TRUE(run(handle_graph_comment_add, s, text)) << text;
    return graph(s).comments.back();
  };
  EXPECT_EQ(added("{}").pos, (Float2{0, -120}));
  s.package.selection = {1, 2};
  const Comment c = added(R"({"text": 42})");
  // The comment takes the smallest x of the selected nodes and sits 90 above their smallest y:
  // (40, 50 - 90). With nothing selected the fixed place (0, -120) is used, as in the case before.
  EXPECT_EQ(c.pos, (Float2{40, -40}));
  EXPECT_EQ(c.text, "Comment");
  EXPECT_EQ(c.size, (Float2{180, 70}));
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Comment, c.id}));
  EXPECT_EQ(added(R"({"at": [1, 2, 3], "text": ""})"), (comment(c.id + 1, "", {1, 2}, {180, 70})));
  EXPECT_EQ(added(R"({"at": [1, "2"]})").pos, (Float2{0, -120}));

  const std::string edit = R"({"id": )" + std::to_string(c.id);
  // The rows build on each other. The size is raised to at least 40 x 24 per axis, and the last
  // row, with only one number, keeps the 200 x 24 left by the row before it.
  const std::pair<const char*, Float2> sizes[] = {
      {R"("size": [10, 10])", {40, 24}}, {R"("size": [200, 10])", {200, 24}}, {R"("size": [300])", {200, 24}}};
  for (const auto& [text, want] : sizes) {
    ASSERT_TRUE(run(handle_graph_comment_edit, s, edit + ", " + text + "}"));
    EXPECT_EQ(graph(s).comments[1].size, want) << text;
  }
  ASSERT_TRUE(run(handle_graph_comment_edit, s, edit + R"(, "text": 1, "at": [5, 6]})"));
  EXPECT_EQ(graph(s).comments[1].text, "Comment");
  EXPECT_EQ(graph(s).comments[1].pos, (Float2{5, 6}));
  EXPECT_EQ(error_text(run(handle_graph_comment_edit, s, R"({"id": 99})")), "`graph.comment.edit`: no comment 99");

  // Deleting what is not there still succeeds and is a step; shared ids all go.
  s.finish_edit_gesture();
  const auto steps = s.package.history.undo.size();
  // Pins and frames refuse to delete an unknown id; comments do not, so callers cannot use the
  // reply to tell whether anything was removed.
  EXPECT_EQ(reply_text(run(handle_graph_comment_delete, s, R"({"id": 99})")), "null");
  EXPECT_EQ(s.package.history.undo.size(), steps + 1);
  EXPECT_EQ(labels(s).back(), "Delete comment");
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{}, {comment(2), comment(3), comment(2)}, {}}));
  ASSERT_TRUE(run(handle_graph_comment_delete, s, R"({"pattern": 3, "id": 2})"));
  EXPECT_EQ(annotations(s, kPattern).comments, (std::vector<Comment>{comment(3)}));
  EXPECT_EQ(error_text(run(handle_graph_comment_delete, s, R"({"id": true})")),
            "`graph.comment.delete`: `id` is required");
}

TEST(AnnotationSelect, SelectsOrClearsOnTheNamedCanvas) {
  Session s = new_session();
  ASSERT_TRUE(s.store_canvas_annotations(GraphCanvas{}, {{frame(4)}, {comment(5)}, {pin(6)}}));
  ASSERT_TRUE(s.store_canvas_annotations(kPattern, {{}, {}, {pin(2)}}));
  s.package.selection = {1};
  // Starting from a pin selected on the pattern makes it visible that the empty command clears the
  // annotation and also switches to the main canvas, while the node selection stays.
  s.package.annotation_canvas = kPattern;
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 2};

  EXPECT_EQ(reply_text(run(handle_graph_annotation_select, s, "{}")), R"({"selection":null})");
  EXPECT_EQ(s.package.selected_annotation, std::nullopt);
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{1}));
  EXPECT_EQ(s.package.annotation_canvas, CanvasTarget(GraphCanvas{}));

  EXPECT_EQ(reply_text(run(handle_graph_annotation_select, s, R"({"kind": "pin", "id": 2, "pattern": 3})")),
            R"({"selection":{"id":2,"kind":"pin"}})");
  EXPECT_TRUE(s.package.selection.empty());
  EXPECT_EQ(s.package.annotation_canvas, kPattern);
  // Selecting is not an edit: it neither marks the package modified nor adds an undo step.
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.package.history.undo.empty());

  // The id is checked before the kind, so the second row reports the id although "Frame" is also a
  // wrong kind. Ids are looked up per kind and canvas: 5 is a comment, not a frame, and pin 2
  // exists only on the pattern.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"kind": "Frame", "id": 4})", "`graph.annotation.select`: kind must be frame, comment or pin"},
      {R"({"kind": "Frame"})", "`graph.annotation.select`: `id` is required"},
      {R"({"kind": "frame", "id": -4})", "`graph.annotation.select`: `id` is required"},
      {R"({"kind": "frame", "id": 5})", "`graph.annotation.select`: annotation does not exist"},
      {R"({"kind": "pin", "id": 2})", "`graph.annotation.select`: annotation does not exist"},
      {R"({"pattern": 1})", "`graph selection`: the node is not an FX-Map"},
  };
  for (const auto& [text, message] : refused)
    EXPECT_EQ(error_text(run(handle_graph_annotation_select, s, text)), message) << text;
  // Some refused rows named the main canvas, so this would fail if the canvas were switched before
  // the annotation was found.
  EXPECT_EQ(s.package.annotation_canvas, kPattern);
  EXPECT_EQ(s.package.selected_annotation, (AnnotationRef{AnnotationRef::Kind::Pin, 2}));

  EXPECT_EQ(reply_text(run(handle_graph_annotation_select, s, R"({"kind": "comment", "id": 5.2})")),
            R"({"selection":{"id":5,"kind":"comment"}})");
  // A kind that is not a string counts as no kind, so the command clears the selection even though
  // id 5 names a comment.
  EXPECT_EQ(reply_text(run(handle_graph_annotation_select, s, R"({"kind": 1, "id": 5})")), R"({"selection":null})");

  // On a function graph a pin added without canvas arguments can be selected,
  // also when the graph's own function is named.
  s.package.active_graph = 1;
  const auto id = new_id(run(handle_graph_pin_add, s, "{}"));
  const std::string select = R"({"kind": "pin", "id": )" + std::to_string(id);
  EXPECT_TRUE(run(handle_graph_annotation_select, s, select + "}"));
  EXPECT_TRUE(run(handle_graph_annotation_select, s, select + R"(, "function": {"kind": "graph"}})"));
  EXPECT_EQ(s.package.annotation_canvas, CanvasTarget(GraphCanvas{}));
}

}  // namespace annotations_test
}  // namespace olv
