/*
 * Tests the questions a session answers from its open packages and stored cooks: which graph a
 * command's arguments mean, which image the 2D view shows, which nodes failed and which outputs
 * feed a material. The material part runs in two steps: outputs_by_usage picks an output port per
 * slot from the document alone, then material_images and the fingerprints look those ports up in
 * the stored cook results. Lookups that depend on a cook therefore find nothing until
 * cook_active_graph has run. Node ids and graph indices are small and fixed by the order in which
 * each test adds things.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "engine/session_lookups.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace session_lookups_test {

using eval_test::small_graph;
using eval_test::wire;

// An empty functions package is all the library contains, so every graph a test looks up comes
// from its own documents.
std::shared_ptr<const SbsLibrary> no_library() {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return lib;
}

// A, B and C get the indices 0, 1 and 2. B lies in the folder "f", so its full path is "f/B".
PackageDocument three_graphs() {
  PackageDocument doc("doc");
  for (const char* name : {"A", "B", "C"}) {
    Graph g = small_graph(name, 3);
    if (std::string_view(name) == "B") g.folder = "f";
    doc.graphs.push_back(std::move(g));
  }
  return doc;
}

Json obj(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

TEST(SessionLookups, GraphArgumentsResolveOrFailWithTheirMessages) {
  Session s(three_graphs(), no_library());
  s.package.active_graph = 2;
  // Adding a package parks the first one, id 0, with its active graph 2. From here on s.package is
  // the new one, so the next line sets the active graph of id 1.
  ASSERT_TRUE(s.add_package(three_graphs(), std::nullopt));  // id 1 active
  s.package.active_graph = 1;

  using R = std::pair<std::uint64_t, std::size_t>;
  // Results are pairs of package id and graph index. A missing argument falls back to the active
  // package and to the chosen package's own active graph: document 0 alone gives (0, 2), not (0,
  // 1). A null document counts as missing.
  EXPECT_EQ(s.resolve_graph_arg(obj({})), R(1, 1));
  EXPECT_EQ(s.resolve_graph_arg(Json("not an object")), R(1, 1));
  EXPECT_EQ(s.resolve_graph_arg(obj({{"document", Json(0)}})), R(0, 2));
  EXPECT_EQ(s.resolve_graph_arg(obj({{"graph", Json("f/B")}})), R(1, 1));
  EXPECT_EQ(s.resolve_graph_arg(obj({{"graph", Json("C")}, {"document", Json()}})), R(1, 2));
  EXPECT_EQ(s.resolve_graph_arg(obj({{"graph", Json(0)}})), R(1, 0));

  // The row with both document 3 and a boolean graph has two bad arguments, and its message is the
  // package one: the document must be resolved before the graph is looked at. A whole number past
  // the end passes as an index and fails later, with a message that has no argument prefix.
  const std::vector<std::pair<Json, std::string>> failures = {
      {obj({{"graph", Json(-1)}}), "`graph`: `graph` must be an index or name"},
      {obj({{"graph", Json(1.5)}}), "`graph`: `graph` must be an index or name"},
      {obj({{"graph", Json(true)}}), "`graph`: `graph` must be an index or name"},
      {obj({{"graph", Json("Nope")}}), "`graph`: no graph `Nope`"},
      {obj({{"graph", Json(7)}}), "no graph 7"},
      {obj({{"document", Json(3)}, {"graph", Json(true)}}), "`package`: The inspected package is no longer open"},
      {obj({{"document", Json("1")}}), "`graph`: `document` must be an open document id"},
  };
  for (const auto& [args, message] : failures) {
    auto r = s.resolve_graph_arg(args);
    ASSERT_FALSE(r) << message;
    EXPECT_EQ(r.error().text(), message);
  }

  // Addresses are compared, so the lookup has to return the parked document's own graph and not a
  // copy.
  EXPECT_EQ(*s.find_package(0, 2), &std::as_const(s.parked.at(0).document).graphs[2]);
  EXPECT_EQ(s.find_package(0, 3).error().text(), "no graph 3");
  EXPECT_EQ(s.find_package(5, 0).error().text(), "`package`: The inspected package is no longer open");
}

TEST(SessionLookups, The2dViewFallsBackToSelectionThenFirstOutput) {
  PackageDocument doc("doc");
  Graph g = small_graph("g", 3);
  const NodeId u = test::add(g, "uniform");
  const NodeId out1 = test::add(g, "output");
  const NodeId v = test::add(g, "uniform", {{"value", Value::of_float(0.5f)}});
  wire(g, u, "output", out1, "input");
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), no_library());
  s.cook_active_graph();

  // Nothing is selected or pinned yet, so the view falls through to the first output node.
  View2dImage shown = s.view_2d_image();
  EXPECT_EQ(shown.node, out1);
  EXPECT_TRUE(shown.image);
  // A selection goes before the first output; with u and v selected, v is the one shown.
  s.package.selection = {u, v};
  EXPECT_EQ(s.view_2d_image().node, v);
  s.package.view_2d.node = 999;  // deleted
  EXPECT_EQ(s.view_2d_image().node, v);
  // A pinned node that exists goes before the selection, which still holds u and v.
  s.package.view_2d.node = u;
  s.package.view_2d.port = 4;  // no such output: output 0
  shown = s.view_2d_image();
  EXPECT_EQ(shown.node, u);
  EXPECT_TRUE(shown.image);
  // Index 3 is past the only graph, so there is no node to show, although the selection and the
  // pinned node are still set.
  s.package.active_graph = 3;
  EXPECT_FALSE(s.view_2d_image().node);
}

TEST(SessionLookups, CookErrorsLeaveOutPlaceholders) {
  PackageDocument doc("doc");
  Graph g = small_graph("g", 3);
  // An unknown node type fails to cook and is reported as an error. The "missing_node" placeholder
  // is only counted in missing_nodes, and the uniform cooks without an error.
  const NodeId bad = test::add(g, "no_such_node");
  test::add(g, "missing_node");
  test::add(g, "uniform");
  doc.graphs.push_back(std::move(g));
  Session s(std::move(doc), no_library());
  // Errors are read from the stored cook, so before the first cook the list is empty even though
  // the graph has a bad node.
  EXPECT_TRUE(s.node_cook_errors().errors.empty());
  s.cook_active_graph();
  const NodeCookErrors errors = s.node_cook_errors();
  ASSERT_EQ(errors.errors.size(), 1u);
  EXPECT_EQ(errors.errors[0].first, bad);
  EXPECT_EQ(errors.missing_nodes, 1u);
}

TEST(SessionLookups, MaterialAssignmentFollowsGraphs) {
  MaterialAssignment m;
  m.graph = 2;
  m.channels[PreviewSlot::Normal] = {1, 4, "output"};
  m.channels[PreviewSlot::Height] = {3, 5, "output"};
  MaterialAssignment after = m;
  // Forgetting graph 1 drops what pointed at it and moves higher indices down: graph 2 becomes 1,
  // the Normal channel goes, Height moves from 3 to 2. The second call then hits the material
  // graph itself, now 1, and clears it.
  after.forget_graph(1);
  EXPECT_EQ(after.graph, 1u);
  EXPECT_EQ(after.channels.size(), 1u);
  EXPECT_EQ(after.channels.at(PreviewSlot::Height).graph, 2u);
  after.forget_graph(1);
  EXPECT_FALSE(after.graph);

  Session s(three_graphs(), no_library());
  s.package.material_assignment = m;
  s.package.active_graph = 1;
  // Replaces the whole assignment: the material graph becomes the active graph 1, and the channels
  // set by hand are emptied.
  s.assign_active_graph_material();
  EXPECT_EQ(s.package.material_assignment, (MaterialAssignment{1, {}}));
}

TEST(SessionLookups, BaseParameterValuesAndModes) {
  BaseParameters b;
  // The two flags are packed into one integer in which the second weighs 2, so {false, true} gives
  // 2.
  b.tiling = {false, true};
  EXPECT_EQ(base_parameter_value(BaseParameter::Tiling, b), Value::of_int(2));
  EXPECT_EQ(base_parameter_value(BaseParameter::Format, b), Value::of_int(1));
  EXPECT_EQ(base_parameter_inheritance(BaseParameter::Format, b), Inheritance::RelativeToInput);
  b.format = OutputFormat::F32;
  b.formatMode = Inheritance::Absolute;
  EXPECT_EQ(base_parameter_value(BaseParameter::Format, b), Value::of_int(3));
  EXPECT_EQ(base_parameter_inheritance(BaseParameter::Format, b), Inheritance::Absolute);
  // The size has a mode type of its own, and its absolute mode is reported as RelativeToParent,
  // unlike the format, whose mode comes back unchanged.
  b.sizeMode = SizeMode::Absolute;
  EXPECT_EQ(base_parameter_inheritance(BaseParameter::OutputSize, b), Inheritance::RelativeToParent);
}

// ---------------------------------------------------------------------------
// Material outputs

Value usage(std::string_view name) { return Value::of_enum(Usage::from_name_ignore_case(name).index); }

// Graph 0 feeds one uniform straight into the first roughness output and through dot_a into the
// second; dot_b also hangs on dot_a, and the normal output stays unconnected. Graph 1 holds only a
// loop of two dots. The fixture is built anew for each test, so a test may move doc away.
struct Material : ::testing::Test {
  PackageDocument doc{"doc"};
  NodeId first = 0, second = 0, normal = 0, dot_a = 0, dot_b = 0, value_out = 0;

  void SetUp() override {
    Graph g = small_graph("g", 3);
    const NodeId u = test::add(g, "uniform");
    // The two spellings resolve to the same usage because case is ignored, so both outputs compete
    // for the roughness slot. This one must be added first, since the first output wins.
    first = test::add(g, "output", {{"usage", usage("roughness")}});
    second = test::add(g, "output", {{"usage", usage("Roughness")}});
    normal = test::add(g, "output", {{"usage", usage("normal")}});
    const NodeId any = test::add(g, "output", {{"usage", usage("any")}});
    dot_a = test::add(g, "dot");
    dot_b = test::add(g, "dot");
    wire(g, u, "output", first, "input");
    wire(g, u, "output", dot_a, "input");
    wire(g, dot_a, "output", second, "input");
    wire(g, u, "output", any, "input");
    wire(g, dot_a, "output", dot_b, "input");
    // Two dots into each other: no image.
    Graph loop = small_graph("loop", 3);
    const NodeId x = test::add(loop, "dot");
    const NodeId y = test::add(loop, "dot");
    // Each dot's input is the other's output, so following the wires back never arrives at a node
    // that makes an image; the search has to notice this and stop.
    loop.connections.push_back({x, "output", y, "input"});
    loop.connections.push_back({y, "output", x, "input"});
    doc.graphs.push_back(std::move(g));
    doc.graphs.push_back(std::move(loop));
    dot_loop = {1, x, "output"};
  }
  NodePortRef dot_loop;
};

TEST_F(Material, TheFirstOutputOfASlotWinsAndExplicitAssignmentsOverride) {
  MaterialAssignment m;
  m.graph = 0;
  auto outputs = outputs_by_usage(m, doc);
  ASSERT_EQ(outputs.size(), 2u);  // roughness and normal; "any" has no slot
  EXPECT_EQ(outputs.at(PreviewSlot::Roughness).node, first);
  EXPECT_EQ(outputs.at(PreviewSlot::Normal).node, normal);  // unconnected output counts as an image
  m.channels[PreviewSlot::Roughness] = {0, second, "output"};
  EXPECT_EQ(outputs_by_usage(m, doc).at(PreviewSlot::Roughness).node, second);
  // Without a material graph there is nothing to search, so no slot is filled.
  EXPECT_TRUE(outputs_by_usage(MaterialAssignment{}, doc).empty());

  // A dot passes on what it receives: dot_b leads back through dot_a to the uniform, so it yields
  // an image. A missing node or a graph index past the end counts as no image, not as an error.
  EXPECT_TRUE(output_yields_image({0, dot_b, "output"}, doc));
  EXPECT_FALSE(output_yields_image(dot_loop, doc));
  EXPECT_FALSE(output_yields_image({0, 999, "output"}, doc));
  EXPECT_FALSE(output_yields_image({7, first, "output"}, doc));

  const PortPosition on_output = find_node_output_port({0, first, "output"}, doc);
  EXPECT_TRUE(on_output.found);
  EXPECT_EQ(on_output.index, 0u);
  // The node exists, but "input" is not one of its output ports.
  EXPECT_FALSE(find_node_output_port({0, first, "input"}, doc).found);
}

TEST_F(Material, ImagesAndFingerprintsFollowTheStoredCooks) {
  Session s(std::move(doc), no_library());
  const auto fingerprint = [](const Session& session) {
    // The outputs are looked up again on each call, so the value reflects the session's present
    // assignment, document and stored cooks.
    return material_fingerprint(session,
                                outputs_by_usage(session.package.material_assignment, session.package.document));
  };
  s.package.material_assignment = MaterialAssignment{0, {}};
  EXPECT_TRUE(material_images(s).empty());
  const std::uint64_t uncooked = fingerprint(s);
  s.cook_active_graph();
  const auto images = material_images(s);
  ASSERT_EQ(images.size(), 2u);
  // The order is not that of the nodes: the normal output was added after both roughness outputs
  // but is listed first.
  EXPECT_EQ(images[0].first, "normal");
  EXPECT_EQ(images[1].first, "roughness");
  const std::uint64_t cooked = fingerprint(s);
  EXPECT_NE(cooked, uncooked);
  s.cook_active_graph();
  EXPECT_EQ(fingerprint(s), cooked);  // same keys

  const NodePortRef ref{0, first, "output"};
  const std::uint64_t before = output_fingerprint(s, ref);
  // Flips one bit of the stored key and leaves the image alone: the fingerprint is made from keys,
  // not pixels. Applying the same flip again below restores the key.
  s.cook_result.nodes.at(first).key ^= 1;
  EXPECT_NE(output_fingerprint(s, ref), before);
  EXPECT_NE(fingerprint(s), cooked);
  // An unrelated node's key changes nothing of it.
  s.cook_result.nodes.at(first).key ^= 1;
  s.cook_result.nodes.at(dot_b).key ^= 1;
  EXPECT_EQ(output_fingerprint(s, ref), before);
}

}  // namespace session_lookups_test
}  // namespace olv
