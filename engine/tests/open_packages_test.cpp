/*
 * Checks how a session holds several packages: the active one in `package`, the others in `parked`
 * by document id, and links through which a graph in one package instances a graph in another. The
 * first tests open, switch and close packages. The next ones edit an instanced package and follow
 * the change to its users, whether parked or active. The last ones call the refresh functions on
 * plain documents, with no session. Edits go through EditTransaction, and once it returns, the
 * links and the users' instance records are already up to date.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/edit_transaction.hpp"
#include "engine/package_links.hpp"
#include "engine/session.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv {
namespace open_packages_test {

PackageDocument one_graph(std::string name) {
  PackageDocument doc(std::move(name));
  Graph g("g");
  (void)g.add_node("uniform", {0.0f, 0.0f});
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Package "start" is open from the beginning under id 0, so the first package a test adds gets id
// 1.
Session new_session() {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return Session(one_graph("start"), lib);
}

std::vector<std::uint64_t> open_ids(const Session& s) {
  std::vector<std::uint64_t> ids;
  for (const OpenPackage& p : s.open_packages()) ids.push_back(p.document_id);
  return ids;
}

// Goes through a transaction so that the change gets an undo entry and marks the package modified,
// which a direct write to the node would not do. While a compound step is open, the edit is
// recorded under that step's label instead of "Set".
Json set_uniform(Session& s, float v) {
  auto r = EditTransaction::run(s, "Set", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].nodes[0].params["value"] = Value::of_float(v);
    return Json();
  });
  EXPECT_TRUE(r.has_value());
  return r ? *r : Json();
}

TEST(OpenPackages, AtMost64AreOpenAndIdsOnlyGrow) {
  Session s = new_session();
  // The start package counts too: 1 + 62 makes 63, and the next one reaches the limit of 64.
  for (int i = 0; i < 62; ++i) ASSERT_TRUE(s.add_package(one_graph("p"), std::nullopt));
  EXPECT_EQ(s.open_packages().size(), 63u);
  ASSERT_TRUE(s.add_package(one_graph("p63"), std::nullopt));
  EXPECT_EQ(s.open_packages().size(), 64u);
  const std::uint64_t active = s.package.document_id;
  auto refused = s.add_package(one_graph("p64"), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "`file.open`: at most 64 packages can be open at once");
  EXPECT_EQ(s.package.document_id, active);
  // Ids 0 to 63 are taken. The refused package used none, so the counter still stands at 64.
  EXPECT_EQ(s.next_document_id, 64u);

  // Closing packages never hands out an id again.
  s.clear_parked_packages();
  EXPECT_TRUE(s.open_packages().empty());
  EXPECT_FALSE(s.package_open);
  ASSERT_TRUE(s.add_package(one_graph("after"), std::nullopt));
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{64}));
  EXPECT_TRUE(s.parked.empty());  // the empty document was not parked

  // With one package open the limit of 64 cannot be the reason for the refusal. An increment from
  // the maximum would wrap to 0, an id that was already given out.
  s.next_document_id = std::numeric_limits<std::uint64_t>::max();
  auto exhausted = s.add_package(one_graph("x"), std::nullopt);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().text(), "`file.open`: document identifiers exhausted");
}

TEST(OpenPackages, ListsByIdAndActivationSwapsEverything) {
  Session s = new_session();
  ASSERT_TRUE(s.add_package(one_graph("one"), std::string("/p/one.sbs")));
  ASSERT_TRUE(s.add_package(one_graph("two"), std::nullopt));
  ASSERT_TRUE(s.activate_package(1));
  EXPECT_EQ(open_ids(s), (std::vector<std::uint64_t>{0, 1, 2}));  // the active one not first
  EXPECT_EQ(s.package.document.name, "one");
  ASSERT_NE(s.open_packages()[1].path, nullptr);
  EXPECT_EQ(*s.open_packages()[1].path, "/p/one.sbs");

  // Package 1 gets state of its own that has to survive being parked. The graph has a single node,
  // so 7 is just a marker: the selection comes back as it was left.
  s.package.selection = {7};
  s.package.view_2d.port = 3;
  set_uniform(s, 0.5f);
  // Cleared so that the check below sees the switch itself ask for a cook.
  s.cook_pending = false;
  const std::uint64_t gen = s.generation;
  ASSERT_TRUE(s.activate_package(2));
  EXPECT_EQ(s.package.document.name, "two");
  EXPECT_TRUE(s.cook_pending);
  // One switch raises the generation by exactly one, and the cooked graph is dropped because it
  // belonged to the package just left.
  EXPECT_EQ(s.generation, gen + 1);
  EXPECT_FALSE(s.cooked_graph);

  ASSERT_TRUE(s.activate_package(1));
  EXPECT_EQ(s.package.selection, (std::vector<NodeId>{7}));
  EXPECT_EQ(s.package.view_2d.port, 3u);
  EXPECT_EQ(undo_labels(s.package.history.undo), (std::vector<std::string>{"Set"}));
  EXPECT_TRUE(s.package.modified);

  auto gone = s.activate_package(99);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().text(), "`package.activate`: the package is no longer open");
}

TEST(OpenPackages, ActivatingTheActiveOneKeepsGroupsAndPendingCompoundSteps) {
  Session s = new_session();
  ASSERT_TRUE(s.add_package(one_graph("one"), std::nullopt));
  // The edit below joins this open step, so it must not show up in the history under its own label
  // "Set".
  s.open_compound_step("Drag");
  set_uniform(s, 0.25f);
  ASSERT_TRUE(s.activate_package(1));
  EXPECT_TRUE(s.compound_step.has_value());

  // Switching away records the pending step in the old package's history.
  ASSERT_TRUE(s.activate_package(0));
  EXPECT_FALSE(s.compound_step);
  EXPECT_EQ(undo_labels(s.parked.at(1).history.undo), (std::vector<std::string>{"Drag"}));
}

TEST(OpenPackages, AfterClosingAllEditsFail) {
  Session s = new_session();
  s.clear_parked_packages();
  // The callback would succeed if it were called, so the error comes from the transaction's own
  // check for an open package.
  auto r = EditTransaction::run(s, "Set", std::nullopt,
                                [](PackageState&) -> std::expected<Json, EngineError> { return Json(); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "`edit`: no package is open");
}

// ---------------------------------------------------------------------------
// Package links

// A package at `path` whose graph "lib" has an output and an exposed input.
PackageDocument library_package(std::string name) {
  PackageDocument doc(std::move(name));
  Graph g("lib");
  const NodeId u = test::add(g, "uniform");
  const NodeId o = test::add(g, "output", {{"identifier", Value::of_text("out")}});
  EXPECT_TRUE(g.connect(u, "output", o, "input").has_value());
  doc.graphs.push_back(std::move(g));
  return doc;
}

// A package whose graph instances graph "lib" of the package under `key`.
PackageDocument user_of(std::string name, std::string key) {
  PackageDocument doc(std::move(name));
  Graph g("main");
  const NodeId inst = test::add(g, "graph_instance");
  GraphInstance record;
  // Just the package key and graph name are filled in. The label and outputs stay empty, so a test
  // can tell that a refresh derived them. The key has to equal the path the other package is
  // opened under, or no link is found.
  record.package = std::move(key);
  record.graph = "lib";
  g.find_node(inst)->instance = record;
  doc.graphs.push_back(std::move(g));
  return doc;
}

TEST(PackageLinks, AnEditOfAnInstancedPackageReachesItsUsers) {
  Session s = new_session();
  // The user is opened first, while nothing is linked under its key. Opening A then creates the
  // link, and that has to fill in the record of B, which is parked by then.
  ASSERT_TRUE(s.add_package(user_of("B", "/p/a.sbs"), std::nullopt));      // id 1
  ASSERT_TRUE(s.add_package(library_package("A"), std::string("/p/a.sbs")));  // id 2, active
  // B's instance record was derived from the link to A.
  const Node& inst = std::as_const(s.parked.at(1).document).graphs[0].nodes[0];
  ASSERT_TRUE(inst.instance);
  EXPECT_EQ(inst.instance->cached_label, "lib");
  ASSERT_EQ(inst.instance->outputs.size(), 1u);
  EXPECT_EQ(inst.instance->outputs[0].identifier, "out");
  EXPECT_TRUE(s.parked.at(1).modified);  // the link appeared for it
  s.parked.at(1).modified = false;

  // This copy keeps the old document alive, so its replacement cannot land at the same address and
  // compare equal by chance.
  const auto before = s.package_links.at("/p/a.sbs");
  auto r = EditTransaction::run(s, "Label", std::nullopt, [](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].attributes.label = "Library";
    return Json();
  });
  ASSERT_TRUE(r);
  EXPECT_NE(s.package_links.at("/p/a.sbs"), before);
  EXPECT_TRUE(s.parked.at(1).modified);
  EXPECT_EQ(std::as_const(s.parked.at(1).document).graphs[0].nodes[0].instance->cached_label, "Library");
  // Every open package, parked or active, lists the same dependency keys as the session's link
  // map, including the library's key that none of these graphs instance.
  for (const OpenPackage& o : s.open_packages()) {
    std::vector<std::string> keys, links;
    for (const auto& [k, v] : o.document->dependencies) keys.push_back(k);
    for (const auto& [k, v] : s.package_links) links.push_back(k);
    EXPECT_EQ(keys, links);
  }

  // An edit that changes nothing another package sees replaces no link.
  s.parked.at(1).modified = false;
  const auto settled = s.package_links.at("/p/a.sbs");
  // The same pointer afterwards shows that the link was kept rather than rebuilt with equal
  // content, and B is not marked modified for nothing.
  s.refresh_package_links();
  EXPECT_EQ(s.package_links.at("/p/a.sbs"), settled);
  EXPECT_FALSE(s.parked.at(1).modified);
}

TEST(PackageLinks, TheActiveUserOfAChangedPackageIsDueForACook) {
  Session s = new_session();
  ASSERT_TRUE(s.add_package(library_package("A"), std::string("/p/a.sbs")));  // 1
  ASSERT_TRUE(s.add_package(user_of("B", "/p/a.sbs"), std::nullopt));          // 2
  s.cook_pending = false;
  s.package.modified = false;
  const std::uint64_t gen = s.generation;
  // Edits A by its id while it stays parked; B remains active throughout. B's own document was not
  // edited, yet its instance record changes, so B becomes modified and is due for a cook.
  auto r = EditTransaction::run_on_document(s, 1, "Rename", [](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].attributes.label = "New";
    return Json();
  });
  ASSERT_TRUE(r);
  EXPECT_TRUE(s.package.modified);
  EXPECT_TRUE(s.cook_pending);
  EXPECT_EQ(s.generation, gen + 1);
}

TEST(PackageLinks, PackagesThatInstanceEachOtherSettle) {
  Session s = new_session();
  PackageDocument a = library_package("A");
  // Graph 0 of each package is its "lib" and graph 1 instances the other package's "lib". Each
  // link therefore depends on the other, and the refresh has to come to an end all the same.
  a.graphs.push_back(user_of("", "/p/b.sbs").graphs[0]);
  PackageDocument b = library_package("B");
  b.graphs.push_back(user_of("", "/p/a.sbs").graphs[0]);
  ASSERT_TRUE(s.add_package(std::move(a), std::string("/p/a.sbs")));
  ASSERT_TRUE(s.add_package(std::move(b), std::string("/p/b.sbs")));
  auto r = EditTransaction::run(s, "Label", std::nullopt, [](PackageState& p) -> std::expected<Json, EngineError> {
    p.document.graphs[0].attributes.label = "B lib";
    return Json();
  });
  ASSERT_TRUE(r);
  // B is active and was edited; A is parked under id 1, and its graph 1 holds the instance that
  // shows B's new label.
  EXPECT_EQ(std::as_const(s.parked.at(1).document).graphs[1].nodes[0].instance->cached_label, "B lib");
  EXPECT_TRUE(s.parked.at(1).modified);
}

TEST(PackageLinks, AnOpenPackageAtALibraryKeyTakesItsPlace) {
  auto lib = std::make_shared<SbsLibrary>();
  auto shipped = std::make_shared<const PackageDocument>(library_package("shipped"));
  lib->packages.emplace("sbs://lib.sbs", shipped);
  Session s(one_graph("start"), lib);
  EXPECT_TRUE(s.library_links.contains("sbs://lib.sbs"));
  // The path equals the library's key, so the open document takes over the link and the key leaves
  // `library_links`, which holds the keys still served by the library.
  ASSERT_TRUE(s.add_package(library_package("mine"), std::string("sbs://lib.sbs")));
  EXPECT_FALSE(s.library_links.contains("sbs://lib.sbs"));
  EXPECT_EQ(s.package_links.at("sbs://lib.sbs")->name, "mine");
}

}  // namespace open_packages_test
}  // namespace olv

namespace olv {
namespace open_packages_test {

// A package with graph "lib" (exposed "amount", outputs "a" and "b") and a
// graph "main" whose node 1 instances it, with a wire leaving output "b".
PackageDocument instancing_package() {
  PackageDocument doc("pkg");
  Graph lib("lib");
  const NodeId u = test::add(lib, "uniform");
  for (const char* id : {"a", "b"}) {
    const NodeId o = test::add(lib, "output", {{"identifier", Value::of_text(id)}});
    EXPECT_TRUE(lib.connect(u, "output", o, "input").has_value());
  }
  ExposedParameter amount;
  amount.id = "amount";
  amount.default_value = Value::of_float(0.5f);
  lib.exposed.push_back(amount);
  doc.graphs.push_back(std::move(lib));
  Graph main("main");
  const NodeId inst = test::add(main, "graph_instance", {{"graph", Value::of_text("lib")}});
  const NodeId blend = test::add(main, "blend");
  // The wire names output "b" before the instance has any record that lists it. The refresh test
  // later removes "b" from "lib" while this wire is still there.
  main.connections.push_back({inst, "b", blend, "source"});
  doc.graphs.push_back(std::move(main));
  return doc;
}

std::vector<std::string> ids(const std::vector<GraphPort>& ports) {
  std::vector<std::string> out;
  for (const GraphPort& p : ports) out.push_back(p.identifier);
  return out;
}

TEST(InstanceRefresh, RecordsFollowTheInstancedGraph) {
  PackageDocument doc = instancing_package();
  // The function reports new records without storing them, so the test assigns each one itself.
  // `graph` and `node` are positions, not ids: graph 1 is "main", and node 0 there has id 1.
  std::vector<InstanceRefresh> r = instance_refreshes(doc);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].graph, 1u);
  EXPECT_EQ(r[0].node, 0u);
  EXPECT_EQ(r[0].instance.graph, "lib");
  EXPECT_EQ(ids(r[0].instance.outputs), (std::vector<std::string>{"a", "b"}));
  // "lib" sets no value for "amount" yet, so the exposed default 0.5 is used; a value in the
  // graph's `inputs` takes precedence later. With no label set, the graph's name serves as the
  // label.
  EXPECT_EQ(r[0].instance.input_values.at("amount"), Value::of_float(0.5f));
  EXPECT_EQ(r[0].instance.cached_label, "lib");
  doc.graphs[1].nodes[0].instance = r[0].instance;
  EXPECT_TRUE(instance_refreshes(doc).empty());  // already up to date
  // A NaN input value settles too (it never equals itself).
  doc.graphs[0].inputs["amount"] = Value::of_float(std::numeric_limits<float>::quiet_NaN());
  r = instance_refreshes(doc);
  ASSERT_EQ(r.size(), 1u);
  doc.graphs[1].nodes[0].instance = r[0].instance;
  EXPECT_TRUE(instance_refreshes(doc).empty());

  // Output "b" removed while a wire still leaves the instance from it: kept
  // at the end; once the wire goes, dropped.
  Graph& lib = doc.graphs[0];
  // Node 0 is the uniform, node 1 output "a" and node 2 output "b".
  lib.remove_nodes({lib.nodes[2].id});
  lib.attributes.label = "Library";
  lib.inputs["amount"] = Value::of_float(0.75f);
  r = instance_refreshes(doc);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(ids(r[0].instance.outputs), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r[0].instance.cached_label, "Library");
  EXPECT_EQ(r[0].instance.input_values.at("amount"), Value::of_float(0.75f));
  doc.graphs[1].nodes[0].instance = r[0].instance;
  doc.graphs[1].connections.clear();
  r = instance_refreshes(doc);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(ids(r[0].instance.outputs), (std::vector<std::string>{"a"}));

  // Instances of a function graph or of no graph are left alone.
  doc.graphs[0].function = FunctionGraph{};
  // The last refresh was not stored, so the record still lists "b" and is out of date. An empty
  // result therefore means the instance was skipped, not that it had settled.
  EXPECT_TRUE(instance_refreshes(doc).empty());
  doc.graphs[1].nodes[0].instance->graph = "nothing";
  EXPECT_TRUE(instance_refreshes(doc).empty());
}

TEST(InstanceRefresh, DependenciesAreFollowedTransitivelyOnce) {
  PackageLinkMap links;
  links["/a"] = std::make_shared<const PackageDocument>(user_of("A", "/b"));
  links["/b"] = std::make_shared<const PackageDocument>(user_of("B", "/a"));  // a cycle
  links["/c"] = std::make_shared<const PackageDocument>(library_package("C"));
  const PackageDocument user = user_of("U", "/a");
  // U instances "/a", whose package instances "/b", so a change to "/b" counts for U. For "/c" the
  // walk goes round the cycle once, finds nothing and has to stop.
  EXPECT_TRUE(depends_on_changed(user.graphs, {"/b"}, links));
  EXPECT_FALSE(depends_on_changed(user.graphs, {"/c"}, links));
  EXPECT_FALSE(depends_on_changed(user.graphs, {}, links));
  EXPECT_FALSE(depends_on_changed(library_package("L").graphs, {"/a"}, links));
}

TEST(InstanceRefresh, FunctionInstancesInsidePatternsFollowLinkedPackages) {
  // Package "/f" offers the function graph "fn"; the user's FX-map pattern
  // node holds a function that instances it.
  PackageDocument lib("F");
  Graph fn("fn");
  fn.function = test::chain(1);
  lib.graphs.push_back(fn);
  PackageLinkMap links{{"/f", std::make_shared<const PackageDocument>(lib)}};

  FunctionGraph calling = test::chain(1);
  FunctionNode& call = test::add(calling, 2, "instance");
  // Only the package and graph are named; the cached fields start empty. The call follows the one
  // node of the chain, which is why `label_of` reads `nodes[1]`.
  call.instance = GraphInstance{"/f", "fn", {}, {}, {}, {}};
  PatternGraph pattern;
  PatternNode pn;
  pn.id = 1;
  pn.parameters["size"] = Value::of_function(calling);
  // `push_back` stores a copy, so each piece must be complete before it goes into the next: the
  // function into "size", the node into the pattern, the pattern into the graph.
  pattern.nodes.push_back(pn);
  PackageDocument user("U");
  Graph g("main");
  test::add(g, "fxmap", {{"pattern", Value::of_pattern_graph(pattern)}});
  user.graphs.push_back(g);

  auto label_of = [](const PackageDocument& doc) {
    const Value& p = std::as_const(doc).graphs[0].nodes[0].params.at("pattern");
    return p.as_pattern_graph()->nodes[0].parameters.at("size").as_function()->nodes[1].instance->cached_label;
  };
  const PackageDocument before = user;
  EXPECT_TRUE(refresh_instance_data(user, links));
  EXPECT_EQ(label_of(user), "fn");
  const PackageDocument settled = user;
  // A second refresh finds nothing to change and reports false, and graph 0 still shares its
  // storage with the copy taken just before.
  EXPECT_FALSE(refresh_instance_data(user, links));
  EXPECT_TRUE(settled.graphs.shares(0, user.graphs, 0));  // nothing was copied
  EXPECT_EQ(label_of(before), "");  // the earlier copy is untouched

  lib.graphs[0].attributes.label = "Function";
  // The link holds its own copy of `lib`, so the new label is not seen until a new document is
  // linked under "/f".
  links["/f"] = std::make_shared<const PackageDocument>(lib);
  EXPECT_TRUE(refresh_instance_data(user, links));
  EXPECT_EQ(label_of(user), "Function");
}

}  // namespace open_packages_test
}  // namespace olv
