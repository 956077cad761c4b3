/*
 * Exercises adding graph instances and looking up what an instance refers to, by calling the two
 * handlers directly on a session. The tests start from a standard package whose graph positions
 * are fixed, so replies can be compared as exact text, including new node ids and graph indexes.
 * They cover instances within one package, across open packages and from the library, on both main
 * graphs and function canvases. Dependency cycles are refused however the reference back is
 * stored. The last test edits a source package and checks that an instance in a parked package
 * picks up the change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/commands/graph_instance_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "engine/tests/command_args.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace graph_instance_commands_test {

using Handler = std::expected<Json, EngineError> (*)(Session&, const Json&);

using test::args;

// Folds success and failure into one string, so a test can compare either outcome with a plain
// text. Success becomes the JSON reply, failure the error message.
std::string reply_text(const std::expected<Json, EngineError>& r) { return r ? json_text(*r) : r.error().text(); }

// Calls the handler itself, not the dispatcher. It shares its name with `test::add`, which places
// a node in a graph, hence the qualified calls elsewhere in this file.
std::string add(Session& s, std::string_view text) { return reply_text(handle_graph_instance_add(s, args(text))); }
std::string reference(Session& s, std::string_view text) {
  return reply_text(handle_graph_instance_reference(s, args(text)));
}

// A material graph with one output "out".
Graph material(std::string name, std::string folder = {}) {
  // The uniform node becomes node 1 and the output node 2, so the first instance placed in such a
  // graph gets id 3. The tests below rely on that number.
  Graph g(std::move(name));
  g.folder = std::move(folder);
  const NodeId u = test::add(g, "uniform");
  const NodeId o = test::add(g, "output", {{"identifier", Value::of_text("out")}});
  EXPECT_TRUE(g.connect(u, "output", o, "input").has_value());
  return g;
}

// The graph carries a function body and no nodes of its own, which is what makes it a function
// graph for the checks on the kind of canvas.
Graph function_graph(std::string name, std::size_t nodes = 1) {
  Graph g(std::move(name));
  g.function = test::chain(nodes);
  return g;
}

// Graphs: 0 A, 1 B, 2 F (function), 3 G (function), 4 NoOut, 5 Dup (two
// outputs "out").
PackageDocument package(std::string name = "p") {
  PackageDocument doc(std::move(name));
  doc.graphs.push_back(material("A"));
  doc.graphs.push_back(material("B"));
  doc.graphs.push_back(function_graph("F"));
  doc.graphs.push_back(function_graph("G"));
  Graph none("NoOut");
  test::add(none, "uniform");
  doc.graphs.push_back(std::move(none));
  Graph dup = material("Dup");
  // `material` has already added an output called "out", so this second one makes the identifiers
  // clash.
  test::add(dup, "output", {{"identifier", Value::of_text("out")}});
  doc.graphs.push_back(std::move(dup));
  return doc;
}

std::shared_ptr<SbsLibrary> library() {
  auto lib = std::make_shared<SbsLibrary>();
  PackageDocument l("lib");
  l.graphs.push_back(material("L"));
  lib->packages.emplace("sbs://lib.sbs", std::make_shared<const PackageDocument>(std::move(l)));
  return lib;
}

// Reads from the active package's document through a const view, so looking at a graph in a test
// cannot change it.
const Graph& graph(const Session& s, std::size_t i) { return std::as_const(s.package.document).graphs[i]; }

TEST(GraphInstanceAdd, RefusalsChangeNothing) {
  Session s(package(), library());
  const PackageDocument before = s.package.document;
  // The rows follow the checks one after another, with graph 0 (A) as the target. A `pattern` key
  // refuses the command even when it is null, and does so before the bad `graph` is noticed.
  // "sbs:/" fails for want of its second slash. An explicit null `package` differs from leaving
  // the key out: document 0 is refused here but accepted without the key in the next test. The
  // last row places A inside itself, the shortest cycle.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"pattern": null, "graph": 5})", "FX-Map graphs do not accept graph instances"},
      {R"({"document": 0})", "graph is required"},
      {R"({"graph": ["B"], "document": 0})", "graph is required"},
      {R"({"graph": "B"})", "document is required"},
      {R"({"graph": "B", "document": -1})", "document is required"},
      {R"({"graph": "B", "document": "0"})", "document is required"},
      {R"({"graph": "B", "document": true})", "document is required"},
      {R"({"graph": "B", "document": 9})", "the source package is not open"},
      {R"({"graph": "Nope", "document": 0})", "the source graph no longer exists"},
      {R"({"graph": "F", "document": 0})",
       "Function instances require a Function canvas; main instances require a main graph"},
      {R"({"graph": "B", "package": "lib.sbs"})", "library instances require an sbs:// package"},
      {R"({"graph": "B", "package": "sbs:/"})", "library instances require an sbs:// package"},
      {R"({"graph": "B", "package": "sbs://other.sbs"})", "the library package is missing"},
      {R"({"graph": "B", "document": 0, "package": null})",
       "save the source SBS file before instancing its graph in another package"},
      {R"({"graph": "NoOut", "document": 0})", "the source graph needs an output before it can be instanced"},
      {R"({"graph": "Dup", "document": 0})", "source connector identifiers must be unique"},
      {R"({"graph": "A", "document": 0})", "the instance would create a graph dependency cycle"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(add(s, c.args), "`graph.instance.add`: " + std::string(c.error)) << c.args;
  // G is a function graph, so its kind fits, and the failure comes from finding the canvas: node
  // 99 does not exist. This message has no command name in front, so it stands outside the table.
  EXPECT_EQ(add(s, R"({"graph": "G", "document": 0, "function": {"kind": "dynamic", "node": 99, "parameter": "x"}})"),
            "no node 99");
  // Checked once after the whole series. A row that changed the document or recorded a step would
  // show up here.
  EXPECT_EQ(s.package.document, before);
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(GraphInstanceAdd, PlacesASamePackageInstanceAsOneUndoStep) {
  Session s(package(), library());
  s.package.document.graphs[1].attributes.label = "Bee";
  // Nodes 1 and 2 are taken in graph A, so the instance becomes node 3. Both 33 and 47 snap to 32.
  const std::string reply = add(s, R"({"graph": "B", "document": 0, "at": [33, 47], "snapToGrid": true})");
  ASSERT_EQ(reply, R"({"id":3})");
  const Node& n = *graph(s, 0).find_node(3);
  EXPECT_EQ(n.def, "graph_instance");
  EXPECT_EQ(n.pos, (Float2{32.0f, 32.0f}));
  ASSERT_TRUE(n.instance);
  EXPECT_EQ(n.instance->package, "");
  EXPECT_EQ(n.instance->graph, "B");
  // The record describes the source as it was when placed: B's single output and its label are
  // copied into the instance. The package stays empty because source and target share one.
  ASSERT_EQ(n.instance->outputs.size(), 1u);
  EXPECT_EQ(n.instance->outputs[0].identifier, "out");
  EXPECT_EQ(n.instance->cached_label, "Bee");
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{3});
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>{"Add graph instance"});
  // The reference is resolved to positions: B is graph 1 of document 0. The path is empty for an
  // instance within the same package.
  EXPECT_EQ(reference(s, R"({"id": 3})"), R"({"document":0,"graph":1,"path":""})");

  // A instances B, so B may not instance A.
  s.package.active_graph = 1;
  EXPECT_EQ(add(s, R"({"graph": "A", "document": 0})"),
            "`graph.instance.add`: the instance would create a graph dependency cycle");
  // The refused add left no step, so this undo reverts the earlier placement. It removes node 3
  // from graph 0 although graph 1 was active when it was called.
  ASSERT_TRUE(s.undo_active());
  EXPECT_EQ(graph(s, 0).find_node(3), nullptr);
}

TEST(GraphInstanceAdd, DocumentIdsRoundHalfAwayFromZero) {
  Session s(package(), library());
  // The session's first package has id 0. Each added package becomes the active one, so after the
  // loop package 3 is active and the others are parked.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.add_package(package(), std::nullopt));  // 1, 2, 3 (active)
  // 2.5 and 2.6 read as 3, the active package: a same-package instance.
  EXPECT_EQ(add(s, R"({"graph": "B", "document": 2.5})"), R"({"id":3})");
  EXPECT_EQ(add(s, R"({"graph": "B", "document": 2.6})"), R"({"id":4})");
  // 2.4 reads as 2, another package that was never saved.
  EXPECT_EQ(add(s, R"({"graph": "B", "document": 2.4})"),
            "`graph.instance.add`: save the source SBS file before instancing its graph in another package");
}

TEST(GraphInstanceAdd, RefusesEveryKindOfBackReference) {
  // B refers back to A directly, through a function node, or through a bare
  // node's "graph" text.
  auto direct = [](Graph& b) {
    // A full record with an empty package, meaning the package that B itself is in.
    b.find_node(test::add(b, "graph_instance"))->instance = GraphInstance{"", "A", {}, {}, {}, {}};
  };
  auto through_function = [](Graph& b) {
    FunctionGraph f = test::chain(1);
    // The reference sits in a function attached to the `color` parameter of an ordinary uniform
    // node, so a search over instance nodes alone would not find it.
    test::add(f, 2, "instance").instance = GraphInstance{"", "A", {}, {}, {}, {}};
    b.find_node(test::add(b, "uniform"))->functions.emplace("color", std::move(f));
  };
  // No record at all here: the `graph` text by itself has to count as a dependency.
  auto through_text = [](Graph& b) { test::add(b, "graph_instance", {{"graph", Value::of_text("A")}}); };
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the list needs one common type to be looped over.
  for (auto back : {+direct, +through_function, +through_text}) {
    PackageDocument doc = package();
    back(doc.graphs[1]);
    Session s(std::move(doc), library());
    EXPECT_EQ(add(s, R"({"graph": "B", "document": 0})"),
              "`graph.instance.add`: the instance would create a graph dependency cycle");
  }

  // Across packages: B of two.sbs instances A of one.sbs.
  PackageDocument two = package("two");
  // Across files the record names the other package by its saved path, so "/p/one.sbs" must match
  // the path that package `one` is opened with below.
  two.graphs[1].find_node(test::add(two.graphs[1], "graph_instance"))->instance =
      GraphInstance{"/p/one.sbs", "A", {}, {}, {}, {}};
  Session s(package("start"), library());
  ASSERT_TRUE(s.add_package(package("one"), std::string("/p/one.sbs")));  // 1
  ASSERT_TRUE(s.add_package(std::move(two), std::string("/p/two.sbs")));  // 2
  // Makes `one` active again, so the target is its graph A, the very graph that B of `two` already
  // instances.
  ASSERT_TRUE(s.activate_package(1));
  EXPECT_EQ(add(s, R"({"graph": "B", "document": 2})"),
            "`graph.instance.add`: the instance would create a graph dependency cycle");
  // Graph A of two.sbs refers nowhere: placed under the package's path.
  EXPECT_EQ(add(s, R"({"graph": "A", "document": 2})"), R"({"id":3})");
  EXPECT_EQ(graph(s, 0).find_node(3)->instance->package, "/p/two.sbs");
  // The stored path is matched to the open package with that path, giving back document id 2 next
  // to the path itself.
  EXPECT_EQ(reference(s, R"({"id": 3})"), R"({"document":2,"graph":0,"path":"/p/two.sbs"})");
}

TEST(GraphInstanceAdd, FunctionCanvasesTakeFunctionGraphs) {
  PackageDocument doc = package();
  // One node short of the 4096 limit. The next accepted instance takes id 4096 and fills the
  // function, and the one after that is refused.
  doc.graphs[2].function = test::chain(4095);
  Session s(std::move(doc), library());
  s.package.active_graph = 2;  // F: its own body is the canvas
  // The mirror image of the refusal on a main graph: on a function canvas a main graph is the
  // wrong kind.
  EXPECT_EQ(add(s, R"({"graph": "B", "document": 0})"),
            "`graph.instance.add`: Function instances require a Function canvas; main instances require a main graph");
  EXPECT_EQ(add(s, R"({"graph": "G", "document": 0, "at": [5, 6]})"), R"({"id":4096})");
  const FunctionNode& n = graph(s, 2).function->nodes.back();
  EXPECT_EQ(n.op, "instance");
  EXPECT_EQ(n.pos, (Float2{5.0f, 6.0f}));
  // The new node is appended without any wires.
  EXPECT_TRUE(n.inputs.empty());
  EXPECT_EQ(n.instance->graph, "G");
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{4096});
  // Node 4096 is in the function body, so the lookup needs the `function` argument to say which
  // canvas the id belongs to.
  EXPECT_EQ(reference(s, R"({"id": 4096, "function": {"kind": "graph"}})"), R"({"document":0,"graph":3,"path":""})");
  EXPECT_EQ(add(s, R"({"graph": "G", "document": 0})"), "`graph.instance.add`: function exceeds the 4096-node limit");
  // 4294967296 is 2^32, one more than a 32-bit function node id can hold. It must be refused
  // rather than wrapped round to 0.
  EXPECT_EQ(reference(s, R"({"id": 4294967296, "function": {"kind": "graph"}})"),
            "`graph.instance.reference`: invalid function node id");
}

TEST(GraphInstanceReference, LibraryInstancesAndRefusals) {
  Session s(package(), library());
  EXPECT_EQ(add(s, R"({"graph": "L", "package": "sbs://lib.sbs", "document": "ignored"})"), R"({"id":3})");
  // A library package is not an open document, so `document` is null and the path identifies it.
  EXPECT_EQ(reference(s, R"({"id": 3})"), R"({"document":null,"graph":0,"path":"sbs://lib.sbs"})");
  // An id given as text is not converted to a number. Node 1 is the uniform node, which exists but
  // refers to no graph, and so gets a different message from node 99, which does not exist.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({})", "`graph.instance.reference`: id is required"},
      {R"({"id": "3"})", "`graph.instance.reference`: id is required"},
      {R"({"id": 1})", "`graph.instance.reference`: the node has no graph reference"},
      {R"({"id": 99})", "no node 99"},
  };
  for (const auto& c : cases) EXPECT_EQ(reference(s, c.args), c.error) << c.args;
  // The document is edited directly to break the reference. The lookup goes by the name in the
  // record at the time of the call, so the missing graph is noticed at once.
  s.package.document.graphs[0].find_node(3)->instance->graph = "Gone";
  EXPECT_EQ(reference(s, R"({"id": 3})"), "`graph.instance.reference`: the source graph is missing");
  // Graph and package are now both missing. The package is looked up first, so its message is the
  // one returned.
  s.package.document.graphs[0].find_node(3)->instance->package = "sbs://gone.sbs";
  EXPECT_EQ(reference(s, R"({"id": 3})"), "`graph.instance.reference`: the source file is unavailable");
}

TEST(InstanceRefresh, AnInputExposedInOnePackageReachesInstancesInAnother) {
  Session s(package("start"), library());
  ASSERT_TRUE(s.add_package(package("one"), std::string("/p/one.sbs")));  // 1
  // Package 2 is active when the instance is added to its graph A. Activating package 1 then parks
  // it, with the instance inside.
  ASSERT_TRUE(s.add_package(package("two"), std::nullopt));               // 2
  ASSERT_EQ(add(s, R"({"graph": "B", "document": 1})"), R"({"id":3})");
  ASSERT_TRUE(s.activate_package(1));
  // The edit itself touches only the active package `one`, where B gains an input with default
  // 0.5. Nothing in the callback knows about package 2, so its update has to come from running the
  // transaction.
  auto r = EditTransaction::run(s, "Expose parameter", std::nullopt, [](PackageState& p) -> EditResult {
    ExposedParameter e;
    e.id = "amount";
    e.default_value = Value::of_float(0.5f);
    p.document.graphs[1].exposed.push_back(std::move(e));
    return Json();
  });
  ASSERT_TRUE(r);
  // The instance in the parked package now has a value for the new input, set to the exposed
  // default, without that package having been activated.
  const Node& inst = *std::as_const(s.parked.at(2).document).graphs[0].find_node(3);
  ASSERT_TRUE(inst.instance);
  ASSERT_TRUE(inst.instance->input_values.contains("amount"));
  EXPECT_EQ(inst.instance->input_values.at("amount"), Value::of_float(0.5f));
}

}  // namespace graph_instance_commands_test
}  // namespace olv
