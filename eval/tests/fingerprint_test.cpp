/*
 * Pins down the graph fingerprint from its parts upward: how an instance node finds its graph, how
 * graphs and values turn into compact JSON text, and which bytes get hashed in which order. Where
 * the exact stream matters, a test rebuilds it by hand with Stream and compares the hashes, so a
 * changed order or separator shows up as a mismatch. The other fingerprint tests edit a copy of a
 * package and compare hashes before and after. The last test covers the memo, which keeps answers
 * until it is told to clear them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/document_json.hpp"
#include "core/pattern_graph.hpp"
#include "core/siphash.hpp"
#include "core/value_json.hpp"
#include "eval/fingerprint.hpp"
#include "eval/graph_reference.hpp"

namespace olv {
namespace fingerprint_test {

Node node(NodeId id, std::string def) {
  Node n;
  n.id = id;
  n.def = std::move(def);
  return n;
}

// Builds either of the two forms an instance can take. "param:C" without a package stores "C" in
// the "graph" parameter and leaves the instance record unset; any other path goes into a
// GraphInstance record. Code that dereferences n.instance must therefore not use the "param:"
// form.
Node instance_of(NodeId id, std::string path, std::string package = {}) {
  Node n = node(id, "graph_instance");
  if (package.empty() && path.starts_with("param:")) {
    n.params["graph"] = Value::of_text(path.substr(6));
  } else {
    GraphInstance rec;
    rec.package = std::move(package);
    rec.graph = std::move(path);
    n.instance = rec;
  }
  return n;
}

std::string graph_text(const Graph& g) {
  std::string out;
  append_graph_text(out, g);
  return out;
}

// The byte stream of the fingerprint written out by hand: for each graph in
// walk order its index and text (then 0xFF), plus any extra bytes.
struct Stream {
  std::string bytes;
  // Appends eight bytes, lowest first, whatever the machine's byte order: 258 becomes 02 01
  // followed by six zero bytes.
  Stream& integer(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    return *this;
  }
  // The closing 0xFF cannot occur in valid UTF-8, so the end of one string is never confused with
  // the start of the next.
  Stream& text(std::string_view s) {
    bytes.append(s);
    bytes.push_back(static_cast<char>(0xFF));
    return *this;
  }
  // The index is the graph's place in its own package, so graphs of two packages can both write 0.
  Stream& graph(std::size_t index, const Graph& g) { return integer(index).text(graph_text(g)); }
  std::uint64_t hash() const { return siphash13(bytes); }
};

// The path "shared" exists in both packages, at index 0 in the dependency and index 1 in the main
// one, so document and index together tell which was picked.
TEST(GraphReference, ResolvesInPackageOrDependency) {
  auto dep = std::make_shared<PackageDocument>("dep");
  dep->graphs.emplace_back("shared");
  PackageDocument doc("main");
  doc.graphs.emplace_back("a");
  doc.graphs.emplace_back("shared");
  const PackageDependencies deps{{"dep", dep}};

  auto r = resolve_graph_reference(deps, doc, instance_of(1, "shared", "dep"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->document, dep.get());
  EXPECT_EQ(r->index, 0u);
  // A package that is not loaded resolves to nothing, even where the package holds the path.
  EXPECT_FALSE(resolve_graph_reference({}, doc, instance_of(1, "shared", "dep")));
  // An empty package name stays in the package whatever the dependencies.
  r = resolve_graph_reference(deps, doc, instance_of(1, "shared"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->document, &doc);
  EXPECT_EQ(r->index, 1u);
  r = resolve_graph_reference(deps, doc, instance_of(1, "param:a"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->graph, &doc.graphs[0]);
  // With neither a record nor a "graph" parameter there is no target, and a parameter that is not
  // text counts as none.
  Node bad = node(1, "graph_instance");
  EXPECT_FALSE(resolve_graph_reference(deps, doc, bad));
  bad.params["graph"] = Value::of_int(0);
  EXPECT_FALSE(resolve_graph_reference(deps, doc, bad));
}

TEST(GraphText, GoldenCompactJson) {
  Graph g("Mask");
  g.folder = "lib";
  Node a = node(1, "blend");
  // The quote and the tab come out escaped, while the slash and the two UTF-8 bytes are written as
  // they are.
  a.label = "a\"b\tc/\xC3\xA9";
  a.pos = {10.0f, -2.5f};
  a.params["opacity"] = Value::of_float(0.5f);
  a.params["size"] = Value::of_int2({-1, 2});
  a.inputValues.emplace("k", TypeCode::Float3);
  Node out = node(2, "output");
  out.params["identifier"] = Value::of_text("out");
  // Written only when true: the first node's expected text has no "disabled" key at all.
  out.disabled = true;
  // Inserted in the opposite order to the expected text, where "outputsize" comes before
  // "randomseed".
  out.base.functions[BaseParameter::RandomSeed] = FunctionGraph{};
  out.base.functions[BaseParameter::OutputSize] = FunctionGraph{};
  g.nodes = {a, out};
  g.connections.push_back({1, "output", 2, "input"});
  g.pins.push_back({3, "p", {0.0f, -0.0f}});
  ExposedParameter e;
  e.id = "amount";
  e.label = "Amount";
  e.default_value = Value::of_float(1.0f);
  e.clamp = true;
  g.exposed.push_back(e);
  g.inputImages["img"] = "tex.png";
  g.inputImagesLinear.insert("img");
  g.attributes.author = "me";
  // NaN has no JSON form and becomes null; the other two check the exponent spelling, 1e-7 and
  // 2.5e13, with no plus sign or padding.
  g.physicalSize = {std::nanf(""), 1e-7f, 2.5e13f};
  g.nextId = 3;
  g.size = {-1, 10};

  // Split in two because "functions" sits in the middle, and is left out for a node that has none.
  const std::string base_tail =
      R"("tiling":[true,true],"tilingMode":"relativeToInput","pixelRatio":0,"pixelRatioMode":"relativeToInput"})";
  const std::string base_head =
      R"({"sizeMode":"relativeToInput","size":[0,0],"format":"inherit","formatMode":"absolute","seed":0,)"
      R"("seedMode":"relativeToInput","pixelSize":[1.0,1.0],"pixelSizeMode":"relativeToInput",)";
  // The raw literal is interrupted around \xC3\xA9 because escapes are not processed inside raw
  // strings.
  const std::string want =
      R"({"name":"Mask","folder":"lib","function":null,"functionType":0,"nodes":[)"
      R"({"id":1,"def":"blend","label":"a\"b\tc/)" "\xC3\xA9" R"(","pos":[10.0,-2.5],)"
      R"("params":{"opacity":{"t":"float","v":0.5},"size":{"t":"int2","v":[-1,2]}},)"
      R"("inputValues":{"k":"Float3"},"base":)" + base_head + base_tail + "}," +
      R"({"id":2,"def":"output","pos":[0.0,0.0],"params":{"identifier":{"t":"text","v":"out"}},"base":)" +
      base_head +
      R"("functions":{"outputsize":{"nodes":[],"output":null},"randomseed":{"nodes":[],"output":null}},)" +
      base_tail + R"(,"disabled":true}],)"
      R"("connections":[{"from":1,"fromPort":"output","to":2,"toPort":"input"}],)"
      R"("frames":[],"comments":[],"pins":[{"id":3,"name":"p","pos":[0.0,-0.0]}],)"
      R"("size":[-1,10],"format":"u16","seed":0,"pixelRatio":0,"pixelRatioMode":"relativeToInput",)"
      R"("tiling":[true,true],"tilingMode":"relativeToInput","physicalSize":[null,1e-7,2.5e13],)"
      R"("exposed":[{"id":"amount","label":"Amount","default":{"t":"float","v":1.0},"clamp":true,"min":0.0,"max":1.0}],)"
      R"("inputs":{},"inputImages":{"img":"tex.png"},"inputImagesLinear":["img"],)"
      R"("attributes":{"label":"","category":"","description":"","author":"me","authorUrl":"",)"
      R"("tags":"","group":"","userData":""},"nextId":3})";
  EXPECT_EQ(graph_text(g), want);
  // The same text as the document's own JSON form of graphs.
  EXPECT_EQ(graph_text(g), to_json_text(g));
}

// Ties the direct text writer to the generic codec, both as text and as a JSON tree, so neither
// form can drift alone.
TEST(GraphText, ValuesAgreeWithTheDocumentForm) {
  FunctionGraph fg;
  FunctionNode fn;
  fn.id = 4;
  fn.op = "const_float2";
  fn.inputs = {std::nullopt, 2u};
  fn.value = Value::of_float2({1.5f, -0.0f});
  fn.missing = std::vector<std::string>{"x"};
  GraphInstance gi;
  gi.graph = "f/g";
  gi.inputs = {{"in", 256}};
  fn.instance = gi;
  fg.nodes.push_back(fn);
  fg.output = 4;
  fg.annotations.comments.push_back({1, "note", {1.0f, 2.0f}, {3.0f, 4.0f}});
  PatternGraph pg = PatternGraph::single(PatternNodeKind::Markov2);
  pg.nodes[0].parameters["f"] = Value::of_function(fg);
  Curve c = Curve::default_identity();
  c.points[0].right = Float2{0.25f, 0.0f};
  // The enum 4000000000 is above 2147483647, so a detour through a signed 32-bit integer would
  // show up as a different number.
  const Value values[] = {Value::of_function(fg), Value::of_pattern_graph(pg), Value::of_curve(c),
                          Value::of_gradient(Gradient::default_black_white()),
                          Value::of_enum(4000000000u), Value::of_color({0.1f, 0.2f, 0.3f, 1.0f}),
                          Value::of_int4({1, -2, 3, -4}), Value::of_bool(false), Value::of_text("q\n")};
  for (const Value& v : values) {
    // The writer appends, so each value needs a fresh string.
    std::string mine;
    append_value_text(mine, v);
    EXPECT_EQ(mine, to_json_text(v)) << v.kind_name();
    JsonTreeWriter tree;
    JsonCodec<Value>::write(tree, v);
    EXPECT_EQ(value_to_json(v), tree.take()) << v.kind_name();
  }
}

// The references form a loop between A and B and a loop from C to itself; the walk must end and
// write each graph once. A pushes B and then C, and the last pushed is taken first.
TEST(Fingerprint, EachGraphOnceInWalkOrder) {
  PackageDocument doc;
  Graph a("A"), b("B"), c("C");
  a.nodes = {instance_of(1, "B"), instance_of(2, "C")};
  b.nodes = {instance_of(1, "A")};
  c.nodes = {instance_of(1, "param:C")};  // itself
  doc.graphs = {a, b, c};
  // A is written, then C (pushed last), then B; every back reference is visited.
  const std::uint64_t want = Stream().graph(0, a).graph(2, c).graph(1, b).hash();
  EXPECT_EQ(graph_fingerprint({}, doc, 0), want);
  // C refers only to itself, so A and B stay out of its fingerprint.
  EXPECT_EQ(graph_fingerprint({}, doc, 2), Stream().graph(2, c).hash());
  // An index out of range writes nothing.
  EXPECT_EQ(graph_fingerprint({}, doc, 3), siphash13("", 0));
}

TEST(Fingerprint, ResourcesAndFunctionReferences) {
  PackageDocument doc;
  Graph g("G");
  Node bitmap = node(1, "bitmap");
  bitmap.params["resource"] = Value::of_text("r.png");
  Node number = node(2, "bitmap");
  number.params["resource"] = Value::of_float(1.0f);  // writes nothing
  g.nodes = {bitmap, number};
  // Given as "z" then "a", but the stream below has "a" first: images are written in key order.
  g.inputImages = {{"z", "missing.png"}, {"a", "r.png"}};
  g.inputImagesLinear = {"z"};
  doc.graphs.push_back(g);
  doc.resources.push_back({"r.png", "", "r.png", "", ResourceData({1, 2, 3}), "", ""});
  doc.resources.push_back({"other.png", "", "other.png", "", ResourceData({4}), "", ""});

  const std::uint64_t h = doc.resources[0].data.hash;
  Stream s;
  s.graph(0, g);
  // Each image writes 1 and the data hash if its resource is found, or a lone 0 if not, then its
  // key and one byte for linear. So "a" gives 1, h, "a", 0 and "z" gives 0, "z", 1. The last pair
  // belongs to the bitmap node.
  s.integer(1).integer(h).text("a").bytes.push_back(0);
  s.integer(0).text("z").bytes.push_back(1);
  s.integer(1).integer(h);
  const std::uint64_t base = graph_fingerprint({}, doc, 0);
  EXPECT_EQ(base, s.hash());

  // No node or image names other.png, so its bytes must not matter.
  PackageDocument unrelated = doc;
  unrelated.resources[1].data = ResourceData({5});
  EXPECT_EQ(graph_fingerprint({}, unrelated, 0), base);
  PackageDocument changed = doc;
  changed.resources[0].data = ResourceData({1, 2, 4});
  EXPECT_NE(graph_fingerprint({}, changed, 0), base);

  // A function instance inside a node parameter's pattern graph reaches a
  // graph of a dependency once that dependency is loaded.
  auto dep = std::make_shared<PackageDocument>("dep");
  dep->graphs.emplace_back("fn");
  FunctionGraph fg;
  FunctionNode call;
  call.id = 1;
  call.op = "instance";
  GraphInstance rec;
  rec.package = "dep";
  rec.graph = "fn";
  call.instance = rec;
  fg.nodes.push_back(call);
  PatternGraph pg = PatternGraph::single(PatternNodeKind::Paramset);
  pg.nodes[0].parameters["x"] = Value::of_function(fg);
  // This edit alters the graph's own text too, so the runs with and without the dependency are
  // compared with each other and not with base.
  doc.graphs[0].nodes[1].params["pattern"] = Value::of_pattern_graph(pg);
  const std::uint64_t alone = graph_fingerprint({}, doc, 0);
  const PackageDependencies deps{{"dep", dep}};
  const std::uint64_t with_dep = graph_fingerprint(deps, doc, 0);
  EXPECT_NE(alone, with_dep);
  Stream t;
  t.graph(0, doc.graphs[0]);
  t.integer(1).integer(h).text("a").bytes.push_back(0);
  t.integer(0).text("z").bytes.push_back(1);
  t.integer(1).integer(h);
  // The dependency's graph also has index 0; it follows the resources of the graph that refers to
  // it.
  t.graph(0, dep->graphs[0]);
  EXPECT_EQ(with_dep, t.hash());
}

// A bitmap bound to an exposed input loads the resource the input's value
// names: the graph's own value, or the one an instance of the graph sets.
TEST(Fingerprint, ResourcesLoadedThroughBoundInputs) {
  PackageDocument doc;
  Graph h("H");
  ExposedParameter tex;
  tex.id = "tex";
  tex.default_value = Value::of_text("own.png");
  h.exposed.push_back(tex);
  Node bitmap = node(1, "bitmap");
  bitmap.bindings["resource"] = "tex";
  h.nodes = {bitmap};
  Graph g("G");
  Node inst = instance_of(1, "H");
  // "H" has no "param:" prefix, so the instance record exists and can be dereferenced.
  inst.instance->input_values["tex"] = Value::of_text("set.png");
  g.nodes = {inst};
  doc.graphs = {g, h};
  doc.resources.push_back({"own.png", "", "own.png", "", ResourceData({1}), "", ""});
  doc.resources.push_back({"set.png", "", "set.png", "", ResourceData({2}), "", ""});
  const std::uint64_t g0 = graph_fingerprint({}, doc, 0), h0 = graph_fingerprint({}, doc, 1);

  PackageDocument own = doc;
  own.resources[0].data = ResourceData({3});
  EXPECT_NE(graph_fingerprint({}, own, 1), h0);
  EXPECT_NE(graph_fingerprint({}, own, 0), g0);  // G's walk takes in H's own values too
  PackageDocument set = doc;
  set.resources[1].data = ResourceData({3});
  // H by itself knows nothing of set.png; only the instance in G names it.
  EXPECT_EQ(graph_fingerprint({}, set, 1), h0);
  EXPECT_NE(graph_fingerprint({}, set, 0), g0);
  // What an instance node sets, as its cache key adds it.
  const ValueMap values{{"tex", Value::of_text("set.png")}};
  // With "tex" set the hash follows set.png, whose bytes differ between the packages; with no
  // values it falls back to own.png, which is the same in both.
  EXPECT_NE(bound_resource_hash(set, set.graphs[1], values), bound_resource_hash(doc, doc.graphs[1], values));
  EXPECT_EQ(bound_resource_hash(set, set.graphs[1], {}), bound_resource_hash(doc, doc.graphs[1], {}));
}

TEST(Fingerprint, WhatChangesIt) {
  PackageDocument doc;
  Graph g("G");
  g.nodes = {node(1, "blend"), instance_of(2, "H")};
  doc.graphs = {g, Graph("H")};
  const std::uint64_t base = graph_fingerprint({}, doc, 0);

  // Each edit works on a new copy, so edits do not add up.
  const auto fp = [&](auto&& edit) {
    PackageDocument d = doc;
    edit(d);
    return graph_fingerprint({}, d, 0);
  };
  EXPECT_NE(fp([](PackageDocument& d) { d.graphs[0].nodes[0].pos[0] = 1.0f; }), base);
  EXPECT_NE(fp([](PackageDocument& d) { d.graphs[1].comments.push_back({}); }), base);
  // Target and reference are renamed together so that the instance still resolves.
  EXPECT_NE(fp([](PackageDocument& d) { d.graphs[1].name = "H2"; d.graphs[0].nodes[1].instance->graph = "H2"; }), base);
  EXPECT_NE(fp([](PackageDocument& d) { d.graphs[0].inputImagesLinear.insert("x"); }), base);
  // The two zeros compare equal as floats, but their texts "0.0" and "-0.0" differ.
  EXPECT_NE(fp([](PackageDocument& d) { d.graphs[0].nodes[0].pos[0] = -0.0f; }), base);
  // Moving the graph to another place in its package changes it too.
  PackageDocument moved = doc;
  // G moves from index 0 to 1 and H from 1 to 2, and both indices are in the stream though the
  // texts are unchanged.
  moved.graphs.insert(moved.graphs.begin(), Graph("X"));
  EXPECT_NE(graph_fingerprint({}, moved, 1), base);
  // Floats that are all written as null are alike.
  const float specials[] = {std::nanf(""), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
  // Zero stands for no value yet: the first round only records, and later rounds compare with the
  // one before.
  std::uint64_t seen = 0;
  for (const float f : specials) {
    const std::uint64_t v = fp([&](PackageDocument& d) { d.graphs[0].nodes[0].pos[0] = f; });
    if (seen != 0) {
      EXPECT_EQ(v, seen);
    }
    seen = v;
  }
}

TEST(FingerprintMemo, RemembersUntilCleared) {
  PackageDocument doc;
  doc.graphs = {Graph("A"), Graph("B")};
  const PackageDependencies deps;
  FingerprintMemo memo;
  const std::uint64_t a = memo.fingerprint(deps, doc, 0);
  EXPECT_EQ(a, graph_fingerprint(deps, doc, 0));
  doc.graphs[0].name = "A2";
  EXPECT_EQ(memo.fingerprint(deps, doc, 0), a);  // the owner has not said that it changed
  // A second index gets its own entry and is not answered with A's.
  EXPECT_EQ(memo.fingerprint(deps, doc, 1), graph_fingerprint(deps, doc, 1));
  memo.clear();
  EXPECT_EQ(memo.fingerprint(deps, doc, 0), graph_fingerprint(deps, doc, 0));
  // Proves that the rename does change the fingerprint; otherwise the stale answer above would
  // show nothing.
  EXPECT_NE(memo.fingerprint(deps, doc, 0), a);
}

}  // namespace fingerprint_test
}  // namespace olv
