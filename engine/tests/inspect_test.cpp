/*
 * Checks the JSON report that describes a session: its packages, the graph shown in depth, cook
 * results, material channels, log and history. Most tests share a fixture whose small document has
 * fixed node ids, and they read the report through helpers that tell an absent member from a null
 * one. The report is reached directly, through the command handler, through the command entry and
 * as streamed text. Reading must not cook or change the session, so several tests record the
 * generation first and compare it afterwards. Image means are also tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/json.hpp"
#include "core/usage.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/commands/inspect_commands.hpp"
#include "engine/inspect.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Json.
// Failed comparisons then print JSON text.
void PrintTo(const Json& j, std::ostream* os) { *os << json_text(j); }

namespace inspect_test {

using eval_test::small_graph;
using eval_test::wire;

using test::args;
// A missing key gives the text "<absent>", while a key that is present with null gives Json().
// Calls can be nested, because looking up a key in a null also ends as "<absent>".
Json at(const Json& j, std::string_view key) {
  const Json* v = j.get(key);
  return v != nullptr ? *v : Json("<absent>");
}
// Returns the same marker when the value is not an array or the index is past its end, so a short
// list fails a comparison instead of being read out of bounds.
Json item(const Json& j, std::size_t i) {
  const JsonArray* a = j.if_array();
  return a != nullptr && i < a->size() ? (*a)[i] : Json("<absent>");
}
// Builds the expected numbers from floats, so they are widened as the report's are. 0.1f widened
// to double differs from the double 0.1, so decimal text would not do for every value.
Json floats(std::initializer_list<float> v) {
  JsonArray a;
  for (float f : v) a.emplace_back(f);
  return Json(std::move(a));
}

// Graph 0 ("Mat/wood", 32 px): 1 uniform grey 0.25 -> 2 output (height);
// 3 a node of an unknown definition; 4 a blend with its own label. Graph 1
// is a function graph. Graph 2 is 16 x 8192 by clamped exponents.
struct Inspect : ::testing::Test {
  Session s{document(), std::make_shared<SbsLibrary>()};
  // Drops whatever building the session may have logged, so the log tests see their own messages
  // alone.
  void SetUp() override { s.log.clear(); }

  // Static, because it supplies the argument that initializes s while the fixture is still being
  // constructed.
  static PackageDocument document() {
    PackageDocument doc("pkg");
    // The 5 is an exponent: 2^5 gives the 32 pixels that the size checks expect.
    Graph g = small_graph("wood", 5);
    g.folder = "Mat";
    // Ids follow the order of adding, and the tests use 1 to 4 as literals. Adding a node earlier
    // or reordering these calls would shift them.
    const NodeId u = test::add(g, "uniform",
                               {{"color", Value::of_color({0.25f, 0.25f, 0.25f, 1.0f})},
                                {"color_mode", Value::of_bool(false)}});
    // The usage is stored as an index, looked up by name. It makes this output the source of the
    // height channel.
    const NodeId out = test::add(g, "output", {{"usage", Value::of_enum(Usage::from_name_ignore_case("height").index)}});
    wire(g, u, "output", out, "input");
    (void)test::add(g, "no_such_definition");
    const NodeId blend = test::add(g, "blend");
    g.find_node(blend)->label = "Mixer";
    doc.graphs.push_back(std::move(g));
    Graph f("fn");
    f.function = FunctionGraph::from_constant(Value::of_float(1.0f));
    doc.graphs.push_back(std::move(f));
    Graph big("big");
    // These are exponents as well. They are limited to the range that gives 16 x 8192: 2 is raised
    // to 4 (2^4 = 16) and 14 is lowered to 13 (2^13 = 8192).
    big.size = {2, 14};
    doc.graphs.push_back(std::move(big));
    Resource r;
    // No bytes are set, so the report must list this resource with 0 bytes and as missing.
    r.name = "empty";
    r.folder = "Resources";
    r.file_name = "empty.png";
    doc.resources.push_back(std::move(r));
    return doc;
  }

  Json node(const Json& report, NodeId id) {
    // The list needs a name of its own: at() returns a copy, and the pointer taken below points
    // into it. Without the local the array would be gone before the loop.
    const Json list = at(at(report, "graph"), "nodes");
    const JsonArray* nodes = list.if_array();
    if (nodes != nullptr)
      for (const Json& n : *nodes)
        if (at(n, "id") == Json(id)) return n;
    return Json("<absent>");
  }
};

TEST_F(Inspect, ReportsTheSessionWithoutCookingOrChangingIt) {
  s.log_message("one");
  // Taken after the log message and before the first report, so a later difference could come only
  // from inspecting.
  const std::uint64_t generation = s.generation;
  const Json report = *handle_session_inspect(s, args("{}"));
  EXPECT_EQ(report.if_object()->size(), 21u);
  // The same report streamed as text is valid JSON with the same members.
  std::string text;
  // The writer appends to `text` directly, without building the whole Json first. The two routes
  // could drift apart, so the keys are compared in order as well as by name.
  JsonTextWriter writer(text);
  write_inspect_session(writer, s);
  const auto reread = parse_json(text);
  ASSERT_TRUE(reread.has_value()) << reread.error();
  std::vector<std::string> keys, reread_keys;
  for (const auto& [k, v] : *report.if_object()) keys.push_back(k);
  for (const auto& [k, v] : *reread->if_object()) reread_keys.push_back(k);
  EXPECT_EQ(reread_keys, keys);
  // Pins the compact form, with no spaces and the first members in alphabetical order.
  EXPECT_TRUE(text.starts_with(R"({"annotationSelection":null,"annotationTarget":{"kind":"graph"},"camera":)")) << text;
  // The session starts with a cook pending. It must still be pending, with no cooked graph, or the
  // report has triggered work.
  EXPECT_TRUE(s.cook_pending);
  EXPECT_FALSE(s.cooked_graph.has_value());
  EXPECT_EQ(s.generation, generation);

  EXPECT_EQ(at(report, "cookMs"), Json(0.0));
  EXPECT_EQ(at(report, "dirty"), Json(true));
  EXPECT_EQ(at(report, "openGraph"), Json(0));
  EXPECT_EQ(at(report, "log"), args(R"(["one"])"));
  EXPECT_EQ(at(report, "annotationTarget"), args(R"({"kind": "graph"})"));
  EXPECT_EQ(at(report, "camera"), args(R"({"panLimit": 5.0, "panSpeed": 1.0})"));
  EXPECT_EQ(at(report, "historyPreferences"), args(R"({"undoLimit": 200})"));
  EXPECT_EQ(at(report, "graphs"),
            args(R"([{"index": 0, "kind": "material", "name": "wood", "nodes": 4, "path": "Mat/wood"},
                     {"index": 1, "kind": "function", "name": "fn", "nodes": 0, "path": "fn"},
                     {"index": 2, "kind": "material", "name": "big", "nodes": 0, "path": "big"}])"));
  EXPECT_EQ(at(report, "documents"),
            args(R"([{"active": true, "folders": ["Mat", "Resources"], "id": 0, "modified": false,
                      "name": "pkg", "path": null,
                      "graphs": [{"index": 0, "kind": "material", "name": "wood", "path": "Mat/wood"},
                                 {"index": 1, "kind": "function", "name": "fn", "path": "fn"},
                                 {"index": 2, "kind": "material", "name": "big", "path": "big"}]}])"));
  // The session's own package listing and the report must agree, so a change to one form has to
  // reach the other.
  EXPECT_EQ(at(report, "documents"), s.packages_to_json());
  EXPECT_EQ(at(at(report, "package"), "resources"),
            args(R"([{"bytes": 0, "file": "empty.png", "folder": "Resources", "missing": true, "name": "empty"}])"));

  // Nothing cooked yet: nodes and channels carry no results.
  EXPECT_EQ(at(node(report, 1), "cooked"), Json());
  // The channel exists before any cook, because its source comes from the graph: node 2 is the
  // output with the height usage. Just its measured members are null.
  const Json channel = item(at(at(report, "material3d"), "channels"), 0);
  EXPECT_EQ(at(channel, "channel"), Json("height"));
  EXPECT_EQ(at(channel, "source"), args(R"({"graph": 0, "node": 2, "port": "output"})"));
  EXPECT_EQ(at(channel, "mean"), Json());
  EXPECT_EQ(at(channel, "size"), Json());

  // Open packages by ascending document id, parked ones too.
  s.parked[3].document = PackageDocument("parked");
  s.parked[3].document_id = 3;
  s.parked[3].path = "/tmp/parked.sbs";
  s.package.document_id = 7;
  const Json documents = at(inspect_session(s), "documents");
  EXPECT_EQ(at(item(documents, 0), "name"), Json("parked"));
  EXPECT_EQ(at(item(documents, 0), "active"), Json(false));
  EXPECT_EQ(at(item(documents, 0), "path"), Json("/tmp/parked.sbs"));
  EXPECT_EQ(at(item(documents, 1), "id"), Json(7));
  EXPECT_EQ(at(item(documents, 1), "active"), Json(true));

  // With no package open the package is null, the rest still there.
  s.clear_parked_packages();
  const Json closed = inspect_session(s);
  EXPECT_EQ(at(closed, "package"), Json());
  EXPECT_EQ(at(closed, "graph"), Json());
  EXPECT_EQ(at(closed, "documents"), Json(JsonArray{}));
  // The member count is the same as with a package open, so a reader of the report can rely on the
  // keys and test for null.
  EXPECT_EQ(closed.if_object()->size(), 21u);
}

TEST(InspectSample, TheSampleSessionReportsEveryMemberWithoutCooking) {
  // Repeats the check on a fuller document and through the command entry, which could add an undo
  // step or start a cook around the handler.
  Session s = open_sample_session();
  const std::uint64_t generation = s.generation;
  auto report = s.execute_command("session.inspect", args("{}"));
  ASSERT_TRUE(report.has_value()) << report.error().text();
  EXPECT_EQ(report->if_object()->size(), 21u);
  EXPECT_EQ(at(*report, "openGraph"), Json(0));
  EXPECT_EQ(at(at(*report, "graph"), "name"), Json("Atomic_sample"));
  const Json channels = at(at(*report, "material3d"), "channels");
  ASSERT_TRUE(channels.is_array());
  for (const Json& channel : *channels.if_array())
    EXPECT_EQ(at(channel, "mean"), Json()) << "nothing cooked, nothing measured";
  // An index past the end is not an error. The report succeeds, with null for both the graph and
  // openGraph.
  report = s.execute_command("session.inspect", args(R"({"graph": 7})"));
  EXPECT_EQ(at(*report, "graph"), Json());
  EXPECT_EQ(at(*report, "openGraph"), Json());
  EXPECT_FALSE(s.cooked_graph.has_value());
  EXPECT_EQ(s.generation, generation);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST_F(Inspect, RunsThroughTheCommandEntryWithoutAStepEvenWithNoGraphOpen) {
  auto report = s.execute_command("session.inspect", args(R"({"graph": 1})"));
  ASSERT_TRUE(report.has_value()) << report.error().text();
  EXPECT_EQ(at(at(*report, "graph"), "index"), Json(1));
  // The document has three graphs, so 9 names none. The command must still run, since a report is
  // also wanted when no graph is open.
  s.package.active_graph = 9;
  report = s.execute_command("session.inspect", args("{}"));
  ASSERT_TRUE(report.has_value()) << report.error().text();
  EXPECT_EQ(at(*report, "graph"), Json());
  EXPECT_EQ(at(*report, "openGraph"), Json());
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);
}

TEST_F(Inspect, TheGraphArgumentPicksTheGraphShownInDepth) {
  s.package.active_graph = 0;
  // Each row pairs the argument text with the index of the graph shown; Json() means no graph is
  // shown. A fraction is cut, so 1.9 selects 1. Negative numbers, texts, booleans, null and
  // arguments that are not objects give graph 0, which is the active one here, while 7 and 1e300
  // lie past the three graphs.
  const std::pair<const char*, Json> cases[] = {
      {R"({})", Json(0)},
      {R"({"graph": 1})", Json(1)},
      {R"({"graph": 1.9})", Json(1)},
      {R"({"graph": "1"})", Json(0)},
      {R"({"graph": -1})", Json(0)},
      {R"({"graph": -0.5})", Json(0)},
      {R"({"graph": true})", Json(0)},
      {R"({"graph": 7})", Json()},
      {R"({"graph": 1e300})", Json()},
      {R"({"graph": null})", Json(0)},
      {R"({"graph": [1]})", Json(0)},
      {"null", Json(0)},
      {"[1]", Json(0)},
      {R"("graph")", Json(0)},
  };
  for (const auto& [text, index] : cases) {
    SCOPED_TRACE(text);
    const Json report = *handle_session_inspect(s, args(text));
    // When no graph is shown, "graph" itself is null and has no "index" inside it, hence the
    // marker instead of null.
    EXPECT_EQ(at(at(report, "graph"), "index"), index.is_null() ? Json("<absent>") : index);
    EXPECT_EQ(at(report, "openGraph"), index.is_null() ? Json() : Json(0));
  }
  // The argument may also be a bare number. The first is 2^64 - 1, the largest 64-bit value, and
  // 1e30 is far beyond it. Both must end at the maximum, as converting an out-of-range double to
  // an integer is undefined.
  EXPECT_EQ(inspect_graph_index(args("18446744073709551615")), std::numeric_limits<std::size_t>::max());
  EXPECT_EQ(inspect_graph_index(args("1e30")), std::numeric_limits<std::size_t>::max());
}

TEST_F(Inspect, GraphSettingsNodesAndLabels) {
  // The second argument selects the graph to show, so the active graph stays as it is.
  const Json big = at(inspect_session(s, 2), "graph");
  EXPECT_EQ(at(big, "size"), args("[16, 8192]"));
  EXPECT_EQ(at(big, "kind"), Json("material"));
  EXPECT_EQ(at(at(inspect_session(s, 1), "graph"), "function").is_object(), true);

  const Json report = inspect_session(s);
  const Json graph = at(report, "graph");
  EXPECT_EQ(at(graph, "size"), args("[32, 32]"));
  EXPECT_EQ(at(graph, "path"), Json("Mat/wood"));
  EXPECT_EQ(at(graph, "connections"), args(R"([{"from": 1, "fromPort": "output", "to": 2, "toPort": "input"}])"));
  EXPECT_EQ(at(graph, "functionWarnings"), Json(JsonArray{}));
  // Three sources of a label in turn: node 1 shows the title of its definition, node 3 falls back
  // to the raw definition name because none is known, and node 4 has a label of its own that wins
  // over "blend".
  EXPECT_EQ(at(node(report, 1), "label"), Json("Uniform color"));
  EXPECT_EQ(at(node(report, 3), "label"), Json("no_such_definition"));
  EXPECT_EQ(at(node(report, 4), "label"), Json("Mixer"));
  EXPECT_EQ(at(node(report, 1), "outputs"), args(R"(["output"])"));
  EXPECT_EQ(at(node(report, 2), "inputs"), args(R"(["input"])"));
  EXPECT_EQ(at(node(report, 1), "instance"), Json());
  // A parameter is written as its type in "t" and its value in "v", so a reader can tell kinds
  // apart that look alike in JSON.
  EXPECT_EQ(at(at(node(report, 1), "params"), "color_mode"), args(R"({"t": "bool", "v": false})"));
  // Floats are widened, not re-rounded.
  EXPECT_EQ(at(node(report, 1), "pos"), floats({0.0f, 0.0f}));
}

TEST_F(Inspect, CookRecordsAndImageStatisticsComeFromStoredResults) {
  s.cook_active_graph();
  // Read after the cook, which may change it, so the later comparison covers the reports alone.
  const std::uint64_t generation = s.generation;
  Json report = inspect_session(s);
  const Json cooked = at(node(report, 1), "cooked");
  // Node 1 has color_mode false, so its image is grey. The mean still has four numbers: the grey
  // value three times and an alpha of 1.
  EXPECT_EQ(at(cooked, "kind"), Json("gray"));
  EXPECT_EQ(at(cooked, "mean"), floats({0.25f, 0.25f, 0.25f, 1.0f}));
  EXPECT_EQ(at(cooked, "size"), args("[32, 32]"));
  EXPECT_EQ(at(cooked, "error"), Json());
  EXPECT_EQ(at(cooked, "value"), Json());
  EXPECT_EQ(at(at(cooked, "base"), "size"), args("[32, 32]"));
  EXPECT_TRUE(at(report, "cookMs").is_number());
  EXPECT_EQ(at(node(report, 3), "cooked").is_object(), true);  // failed cooks have a record too
  // Node 3 has an unknown definition, so its record carries an error text where node 1 has null.
  EXPECT_TRUE(at(at(node(report, 3), "cooked"), "error").is_string());
  const Json channel = item(at(at(report, "material3d"), "channels"), 0);
  // The channel's source is node 2, which is fed by node 1, so its size and mean match those of
  // node 1.
  EXPECT_EQ(at(channel, "size"), args("[32, 32]"));
  EXPECT_EQ(at(channel, "mean"), floats({0.25f, 0.25f, 0.25f, 1.0f}));

  // The stored result is what is measured: replace it and the report follows
  // without any cook.
  NodeResult& stored = s.cook_result.nodes.at(1);
  auto outputs = std::make_shared<std::vector<NodeOutput>>();
  // Differs from the cooked image in size, kind and mean, so a report that still used the old
  // values could not pass.
  outputs->push_back(new_filled_image(2, 1, true, Rgba{0.5f, 1.0f, 0.0f, 0.75f}));
  stored.outputs = outputs;
  // JSON has no number for infinity, so the time must come out as null below.
  stored.cook_time_ms = std::numeric_limits<float>::infinity();
  report = inspect_session(s);
  EXPECT_EQ(at(at(node(report, 1), "cooked"), "mean"), floats({0.5f, 1.0f, 0.0f, 0.75f}));
  EXPECT_EQ(at(at(node(report, 1), "cooked"), "kind"), Json("color"));
  EXPECT_EQ(at(at(node(report, 1), "cooked"), "ms"), Json());
  EXPECT_EQ(s.generation, generation);

  // Another graph than the active one: no cook records, openGraph still 0.
  report = inspect_session(s, 2);
  EXPECT_EQ(at(report, "openGraph"), Json(0));
  // The stored results remain, but graph 0 is no longer the active one. Its nodes must therefore
  // show no cook record, even though the ids would match.
  s.package.active_graph = 2;
  report = inspect_session(s, 0);
  EXPECT_EQ(at(node(report, 1), "cooked"), Json());
  EXPECT_EQ(at(report, "openGraph"), Json(2));
}

TEST_F(Inspect, LogHistoryAndSelection) {
  // The log keeps the newest message first and the report stops at 20. Of 25 messages, m25 down to
  // m6 remain.
  for (int i = 1; i <= 25; ++i) s.log_message("m" + std::to_string(i));
  // Deliberately not in ascending order: the report must give back [4, 1] as selected, not sorted.
  s.package.selection = {4, 1};
  // The steps are pushed straight onto the undo list. The report lists them oldest first, the
  // opposite of the log, and nothing is put on the redo list, so canRedo stays false.
  s.package.history.undo.push_back(s.capture_step("First"));
  s.package.history.undo.push_back(s.capture_step("Second"));
  s.package.selected_annotation = AnnotationRef{AnnotationRef::Kind::Pin, 3};
  const Json report = inspect_session(s);
  const Json log_json = at(report, "log");
  const JsonArray& log = *log_json.if_array();
  ASSERT_EQ(log.size(), 20u);
  EXPECT_EQ(log.front(), Json("m25"));
  EXPECT_EQ(log.back(), Json("m6"));
  EXPECT_EQ(at(report, "history"), args(R"(["First", "Second"])"));
  EXPECT_EQ(at(report, "canUndo"), Json(true));
  EXPECT_EQ(at(report, "canRedo"), Json(false));
  EXPECT_EQ(at(report, "selection"), args("[4, 1]"));
  EXPECT_EQ(at(report, "annotationSelection"), args(R"({"id": 3, "kind": "pin"})"));
}

TEST_F(Inspect, FunctionWarningsNameEachBrokenFunction) {
  Graph& g = s.package.document.graphs[0];
  Node& blend = *g.find_node(4);
  // A default FunctionGraph has no output, which yields the expected message. One is set on a node
  // parameter and one on a base parameter, to cover both kinds of target.
  blend.functions.insert_or_assign("opacity", FunctionGraph{});
  blend.base.functions.insert_or_assign(BaseParameter(BaseParameter::RandomSeed), FunctionGraph{});
  const Json warnings = at(at(inspect_session(s), "graph"), "functionWarnings");
  // The base function comes first in the report although it was added second, so the order does
  // not follow the insertions above.
  EXPECT_EQ(warnings, args(R"([
      {"messages": ["No output node defined"], "target": {"kind": "base", "node": 4, "parameter": "randomseed"}},
      {"messages": ["No output node defined"], "target": {"kind": "dynamic", "node": 4, "parameter": "opacity"}}])"));
}

TEST(ImageMean, SumsInDoublePrecisionPerChannel) {
  const float grey[] = {0.1f, 0.2f, 0.7f};
  const Image g = Image::from_pixel_fn(3, 1, false, [&](std::uint32_t x, std::uint32_t) {
    return Rgba{grey[x], grey[x], grey[x], 1.0f};
  });
  // The expected mean widens each float, adds in double and rounds once at the end. Adding in
  // float would round after each step and could miss the last bit, which the exact comparison
  // would show.
  const float m = static_cast<float>((double{0.1f} + double{0.2f} + double{0.7f}) / 3.0);
  EXPECT_EQ(image_mean(g), (Float4{m, m, m, 1.0f}));
  const Image c = Image::from_pixel_fn(2, 1, true, [](std::uint32_t x, std::uint32_t) {
    return x == 0 ? Rgba{1.0f, 0.0f, 0.5f, 1.0f} : Rgba{0.0f, 0.0f, 0.25f, 0.0f};
  });
  // Each channel is averaged by itself, alpha included: red (1 + 0) / 2 = 0.5, blue (0.5 + 0.25) /
  // 2 = 0.375, alpha (1 + 0) / 2 = 0.5.
  EXPECT_EQ(image_mean(c), (Float4{0.5f, 0.0f, 0.375f, 0.5f}));
  // The colour image has 2 pixels and the grey one 3, so each mean must divide by its own count.
  // Results come in the order of the pointers.
  const Image* both[] = {&c, &g};
  EXPECT_EQ(image_means(both), (std::vector<Float4>{image_mean(c), image_mean(g)}));
}

}  // namespace inspect_test
}  // namespace olv
