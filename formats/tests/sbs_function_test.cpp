// Function graphs and FX-map pattern graphs in SBS: reading, writing, and the
// round trip of documents that hold them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/sbs/function_reader.hpp"
#include "formats/sbs/function_writer.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "formats/sbs/comp_node_writer.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/interface.hpp"

namespace olv {
namespace sbs_function_test {

// A failed write is recorded with EXPECT, so the test goes on with an empty string. The message is
// read from `error()` only in the failed case, because asking a successful `std::expected` for its
// error is undefined behaviour.
std::string write(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// The empty third argument passes no resource loader, so documents read here must not depend on
// linked files. On failure the caller gets a default `SbsPackageRead`, and its later comparisons
// then fail as well.
SbsPackageRead read(std::string_view text) {
  auto r = read_sbs_package(text, "p.sbs", {});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(*r) : SbsPackageRead{};
}

// Reads the first `dynamicValue` of a small document.
std::expected<FunctionGraph, std::string> read_function(const std::string& dynamic,
                                                        const std::string& dependencies = "") {
  // Both are static, so the parsed tree and its text outlive the call. The next call overwrites
  // them, so nothing that points into them may be kept across two calls.
  static pugi::xml_document d;
  static std::string text;
  text = "<package><dependencies>" + dependencies + "</dependencies>" + dynamic + "</package>";
  EXPECT_TRUE(d.load_string(text.c_str()));
  // The reader takes the source text beside the parsed node, and it must be the same text the tree
  // was parsed from. Preserved data is expected back character for character, quote style
  // included, and a parsed tree does not keep that.
  return read_function_graph(xml_find_child(d.document_element(), "dynamicValue"), text);
}

// The uid is a string, so a test can pass an invalid one such as `x`. `extra` is inserted as raw
// XML after the operation, and nothing is escaped.
std::string param_node(const std::string& uid, const std::string& op, const std::string& extra = "") {
  return "<paramNode><uid v='" + uid + "'/><function v='" + op + "'/>" + extra + "</paramNode>";
}
// `id` names the input slot on the receiving node and `from` is the uid of the node that feeds it.
// The element stands inside the receiving node.
std::string connection(const std::string& id, const std::string& from) {
  return "<connection><identifier v='" + id + "'/><connRef v='" + from + "'/></connection>";
}
// An empty `root` leaves the `rootnode` element out altogether, which differs from naming a node
// that does not exist: the latter is an error.
std::string dynamic(const std::string& nodes, const std::string& root = "") {
  return "<dynamicValue>" + (root.empty() ? "" : "<rootnode v='" + root + "'/>") + "<paramNodes>" + nodes +
         "</paramNodes></dynamicValue>";
}

// Equal up to a renaming of node ids (nodes in the same order).
void expect_same_function(const FunctionGraph& a, const FunctionGraph& b) {
  // ASSERT leaves this helper only, and the calling test continues. It must come first because the
  // loops below index `b.nodes` with positions taken from `a`.
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  std::map<std::uint32_t, std::uint32_t> ids;
  // Ids are paired by position. In the write test, the fourth node has id 13 in `a` and the uid
  // 1000000005 in `b`, so the map holds 13 to 1000000005.
  for (std::size_t i = 0; i < a.nodes.size(); ++i) ids[a.nodes[i].id] = b.nodes[i].id;
  for (std::size_t i = 0; i < a.nodes.size(); ++i) {
    FunctionNode x = a.nodes[i];
    x.id = b.nodes[i].id;
    // Unconnected slots stay empty. `at` throws for an id that no node of `a` has, so a dangling
    // input fails the test instead of being compared as some other number.
    for (auto& s : x.inputs)
      if (s) s = ids.at(*s);
    // After the renaming the nodes are compared as a whole, type codes included. A caller whose
    // graph leaves a type at 0 must therefore fill in the type that the writer infers.
    EXPECT_EQ(x, b.nodes[i]) << x.op;
  }
  // The output goes through the same renaming. A graph without an output must come back without
  // one.
  EXPECT_EQ(a.output ? std::optional(ids.at(*a.output)) : std::nullopt, b.output);
  // Of the annotations, just the number of frames is compared; a test that cares about pins has to
  // check them itself.
  EXPECT_EQ(a.annotations.frames.size(), b.annotations.frames.size());
}

TEST(SbsFunctionGraphs, ReadingNodesConstantsAndInstances) {
  // The single quotes matter: the text is expected back unchanged, so a reader that printed the
  // parsed tree again would fail here.
  const std::string unknown_data = "<funcDatas><funcData><name v='warp'/><x a='1'>t</x></funcData></funcDatas>";
  // The six nodes have uids 3 to 8. Node 4 takes an input from node 5, which stands after it, so
  // connections can be resolved only once the nodes are known.
  auto f = read_function(dynamic(
      param_node("3", "const_float1", "<type v='256'/><GUILayout><gpos v='10 -20 0'/></GUILayout>"
                                      "<funcDatas><funcData><name v='const_float1'/><constantValue>"
                                      "<constantValueFloat1 v='0.25'/></constantValue></funcData></funcDatas>") +
          param_node("4", "add", "<connections>" + connection("b", "3") + connection("a", "5") + "</connections>") +
          param_node("5", "swizzle3") + param_node("6", "warp", "<connections>" + connection("p", "3") + "</connections>" + unknown_data) +
          param_node("7", "add", "<connections>" + connection("c", "3") + "</connections>") +
          param_node("8", "const_float1", "<funcDatas><funcData><name v='other'/><constantValueFloat1 v='2'/></funcData></funcDatas>"),
      "4"));
  ASSERT_TRUE(f) << f.error();
  ASSERT_EQ(f->nodes.size(), 6u);
  // Uids from the file become the node ids directly; they are not renumbered on reading.
  EXPECT_EQ(f->output, 4u);
  EXPECT_EQ(f->nodes[0].value, Value::of_float(0.25f));
  EXPECT_EQ(f->nodes[0].pos, (Float2{10, -20}));
  EXPECT_EQ(f->nodes[0].type_code, 256u);
  // The file lists `b` before `a`, but inputs are stored by slot: `a` comes from 5 and `b` from 3,
  // hence {5, 3}.
  EXPECT_EQ(f->nodes[1].inputs, (std::vector<std::optional<std::uint32_t>>{5, 3}));
  // A swizzle without any data still gets a value, three zero components for `swizzle3`.
  EXPECT_EQ(f->nodes[2].value, Value::of_int3({0, 0, 0}));
  // For an operation the catalogue does not know, the connection names are the sole record of its
  // inputs, so they are kept in `missing` next to the raw data.
  EXPECT_EQ(f->nodes[3].missing, (std::vector<std::string>{"p"}));
  EXPECT_EQ(f->nodes[3].missing_data, unknown_data);
  // `add` is known, but `c` is not one of its inputs. The node then lists its own slots first and
  // the extra name after them, which keeps the wire into `c`.
  EXPECT_EQ(f->nodes[4].missing, (std::vector<std::string>{"a", "b", "c"}));
  // The data is named `other` instead of after the operation, and its value stands outside a
  // `constantValue` element. The 2 is not taken and the default 0 stays.
  EXPECT_EQ(f->nodes[5].value, Value::of_float(0));

  // The interface declares `x` with a type and `y` without one, while the connection goes to `z`,
  // which it does not declare. The node also feeds itself, and reading accepts that.
  const auto instance = [&](const std::string& ref) {
    return dynamic(param_node("1", "instance", "<type v='118772'/><funcDatas><funcData><name v='instance'/>"
                                               "<constantValue><constantValueString v='" + ref + "'/></constantValue>"
                                               "</funcData></funcDatas><olvenicInterface><input><identifier v='x'/>"
                                               "<type v='256'/></input><input><identifier v='y'/></input>"
                                               "</olvenicInterface><connections>" + connection("z", "1") +
                                               "</connections>"));
  };
  // Uid 7 stands for another package. Uid 1 has the file name `?himself`, which means the package
  // being read and resolves to an empty package name.
  const std::string deps = "<dependency><uid v='7'/><filename v='lib.sbs'/></dependency>"
                           "<dependency><uid v='1'/><filename v='?himself'/></dependency>";
  struct Case {
    std::string ref, package, graph;
  };
  for (const Case& c : std::vector<Case>{{"pkg:///Functions/Math/oneminus", "", "Functions/Math/oneminus"},
                                         {"pkg:///a/b?x=1&dependency=7", "lib.sbs", "a/b"},
                                         {"pkg:///a?dependency=1", "", "a"},
                                         {"pkg:///a?dependency=9", "missing://dependency/9", "a"},
                                         {"dir/lib.sbs/Folder/g", "dir/lib.sbs", "Folder/g"}}) {
    auto i = read_function(instance(c.ref), deps);
    ASSERT_TRUE(i) << i.error();
    const GraphInstance& gi = *i->nodes[0].instance;
    EXPECT_EQ(gi.package, c.package) << c.ref;
    EXPECT_EQ(gi.graph, c.graph) << c.ref;
    // Declared inputs come first, with type 0 where none is given. `z` is known just from its
    // connection and is appended, also with type 0.
    EXPECT_EQ(gi.inputs, (std::vector<GraphPort>{{"x", 256}, {"y", 0}, {"z", 0}}));
    // The interface lists no outputs, so the instance gets a single port named `output` that
    // carries the node's own type.
    EXPECT_EQ(gi.outputs, (std::vector<GraphPort>{{"output", 118772}}));
    // The string constant in the data is the source reference, so it must not show up as the
    // node's value too.
    EXPECT_FALSE(i->nodes[0].value);
  }

  // The root names a passthrough: no output.
  EXPECT_EQ(read_function(dynamic(param_node("1", "passthrough"), "1"))->output, std::nullopt);

  struct Bad {
    std::string xml, error;
  };
  std::string many;
  // 4097 nodes are one more than the limit. Their uids differ, so the duplicate check cannot fail
  // first and hide the limit error.
  for (int i = 1; i <= 4097; ++i) many += param_node(std::to_string(i), "const_bool");
  // Several rows differ in one detail. Duplicates need not be neighbours: 7, 3, 5, 3 reports 3.
  // The source `q` is not a number and gives an invalid connection, whereas `2` is a good number
  // that no node has and gives a missing node. A repeated input is an error even when both wires
  // have the same source.
  const Bad bad[] = {
      {dynamic(param_node("5", "abs") + param_node("5", "abs")), "duplicate function uid 5"},
      {dynamic(param_node("7", "abs") + param_node("3", "abs") + param_node("5", "abs") + param_node("3", "abs")),
       "duplicate function uid 3"},
      {dynamic(param_node("x", "abs")), "function node has no valid uid"},
      {dynamic("<paramNode><uid v='1'/></paramNode>"), "function node has no operation"},
      {dynamic(param_node("1", "instance")), "function instance has no source reference"},
      {instance("nowhere"), "invalid function source reference"},
      {dynamic(param_node("1", "abs", "<connections>" + connection("a", "q") + "</connections>")), "invalid function connection"},
      {dynamic(param_node("1", "abs", "<connections>" + connection("a", "1") + connection("a", "1") + "</connections>")),
       "abs: duplicate input `a`"},
      {dynamic(param_node("1", "abs"), "2"), "function result references a missing node"},
      {dynamic(param_node("1", "abs", "<connections>" + connection("a", "2") + "</connections>")),
       "function connection references a missing node"},
      {dynamic(many), "function exceeds the 4096-node limit"},
  };
  for (const Bad& b : bad) {
    const auto r = read_function(b.xml);
    ASSERT_FALSE(r) << b.error;
    EXPECT_EQ(r.error(), b.error);
  }
}

TEST(SbsFunctionGraphs, WrittenAndReadBack) {
  FunctionGraph f;
  FunctionNode c;
  c.id = 10;
  c.op = "const_float2";
  c.value = Value::of_float2({0.5f, -1});
  c.pos = {3, 4};
  FunctionNode add;
  add.id = 11;
  add.op = "add";
  // Both slots take the same constant, so a shared source must be written as two connections.
  add.inputs = {10, 10};
  add.type_code = 512;
  FunctionNode unknown;
  unknown.id = 12;
  unknown.op = "warp";
  // The names are deliberately not in alphabetical order. `q` pairs with node 11 and `p` with node
  // 10, and the comparison below holds only if names and inputs keep this common order.
  unknown.missing = std::vector<std::string>{"q", "p"};
  unknown.inputs = {11, 10};  // unconnected slots of unknown operations are not kept
  // The entity `&amp;` has to stay as it is: decoding it, or escaping it a second time, would make
  // the search for this exact text fail.
  unknown.missing_data = "<funcDatas><funcData><name v=\"warp\"/><x a=\"1\">t &amp; u</x></funcData></funcDatas>";
  FunctionNode inst;
  inst.id = 13;
  inst.op = "instance";
  inst.type_code = 256;
  // The interface says that `x` takes type 512, which is the type of node 11, and that the result
  // has type 256, like the node itself.
  inst.instance = GraphInstance{"fn.sbs", "Functions/f", {{"x", 512}}, {{"output", 256}}, {}, {}};
  inst.inputs = {11};
  f.nodes = {c, add, unknown, inst};
  f.output = 13;
  f.annotations.pins.push_back(Pin{1, "p", {1, 2}});

  PackageDocument doc("P");
  doc.dependency_entries = 1;
  KeyedUidRegistry uids;
  std::string text;
  ASSERT_TRUE(write_function_graph(text, f, doc, uids));
  EXPECT_NE(text.find(unknown.missing_data), std::string::npos);
  // The output is node 13, the fourth in the list. Ids of the graph are replaced by uids from the
  // registry on writing, so the root must name the new uid.
  EXPECT_NE(text.find("<rootnode v=\"1000000005\"/>"), std::string::npos);
  EXPECT_NE(text.find("?dependency=1000000006\"/>"), std::string::npos);  // the package's uid, taken on first use
  // The type of a node without one is inferred.
  EXPECT_NE(text.find("<function v=\"const_float2\"/><type v=\"512\"/>"), std::string::npos);

  // The dependency has to carry the uid 1000000006 that the writer took for `fn.sbs`. With another
  // uid the instance would read back as a missing dependency and the comparison would fail.
  const std::string document = "<package><dependencies><dependency><uid v='1000000006'/><filename v='fn.sbs'/>"
                               "</dependency></dependencies>" + text + "</package>";
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(document.c_str()));
  auto back = read_function_graph(xml_find_child(d.document_element(), "dynamicValue"), document);
  ASSERT_TRUE(back) << back.error();
  FunctionGraph want = f;
  want.nodes[0].type_code = 512;  // types of 0 are written inferred
  want.nodes[2].type_code = 512;
  expect_same_function(want, *back);
  // The helper does not look at pins, so their number is checked here.
  EXPECT_EQ(back->annotations.pins.size(), 1u);

  // Connections follow slot order, whatever the order read.
  auto swapped = read_function(dynamic(param_node("1", "const_float1") +
                                       param_node("2", "add", "<connections>" + connection("b", "1") + "</connections>")));
  std::string t2;
  ASSERT_TRUE(write_function_graph(t2, *swapped, doc, uids));
  // Slot `a` is open, so it is left out and `b` is the first connection written. An empty
  // connection for `a` would fail this search.
  EXPECT_NE(t2.find("<connections><connection><identifier v=\"b\"/>"), std::string::npos);

  FunctionGraph bad;
  bad.nodes.push_back(unknown);
  bad.nodes[0].inputs = {};
  // Preserved data must have `funcDatas` as its root element. A bare `funcData` would not read
  // back in the same place, so the writer refuses it.
  bad.nodes[0].missing_data = "<funcData/>";
  EXPECT_EQ(write_function_graph(t2, bad, doc, uids).error(), "invalid preserved function data");
  bad.nodes[0] = c;
  // A curve cannot be expressed as a function constant. The write has to fail with an error
  // instead of leaving the value out.
  bad.nodes[0].value = Value::of_curve(Curve::default_identity());
  EXPECT_EQ(write_function_graph(t2, bad, doc, uids).error(), "function data must be a scalar or vector constant");
}

// Node 3 is a child of both node 1 and node 2, so the sample is not a tree: a writer that followed
// children without noting visited nodes would write it twice. `random_document` uses the same
// sample for its FX-map nodes.
PatternGraph sample_pattern() {
  PatternGraph p;
  PatternNode root;
  root.id = 1;
  root.kind = PatternNodeKind::Paramset;
  root.children = {2, std::nullopt, std::nullopt, 3};
  root.parameters["patternsize"] = Value::of_float2({0.5f, 0.25f});
  // `zzz` is no parameter of the kind, yet it has to survive writing and reading.
  root.parameters["zzz"] = Value::of_text("extra");
  // A function as a parameter value makes the pattern writer go through the function writer, which
  // draws on the same registry.
  root.parameters["opacity"] = Value::of_function(FunctionGraph::from_variable("o", TypeCode::Float4));
  root.position = {10, 20};
  PatternNode sw;
  sw.id = 2;
  sw.kind = PatternNodeKind::Markov2;
  sw.children = {3, std::nullopt};
  PatternNode dot;
  dot.id = 3;
  dot.kind = PatternNodeKind::Passthrough;
  dot.children = {std::nullopt};
  p.nodes = {root, sw, dot};
  // `root` holds a node id, not a position in `nodes`.
  p.root = 1;
  return p;
}

TEST(SbsPatternGraphs, RoundTripAndFailures) {
  PackageDocument doc("P");
  // The uids below depend on a fresh registry. The three nodes get 1000000002, 1000000004 and
  // 1000000006, their data the numbers between, and the graph 1000000008.
  KeyedUidRegistry uids;
  std::string text;
  ASSERT_TRUE(write_sbs_params_graph(text, sample_pattern(), doc, uids));
  // Node and data uids in pairs, the graph's after them.
  EXPECT_TRUE(text.starts_with("<paramsGraphs><paramsGraph><name v=\"\"/><uid v=\"1000000008\"/><rootnode v=\"1000000002\"/>"))
      << text.substr(0, 200);
  pugi::xml_document d;
  ASSERT_TRUE(d.load_string(text.c_str()));
  auto back = read_sbs_params_graph(xml_find_child(d.document_element(), "paramsGraph"), text);
  ASSERT_TRUE(back) << back.error();
  ASSERT_EQ(back->nodes.size(), 3u);
  EXPECT_EQ(back->root, 1000000002u);
  EXPECT_EQ(back->nodes[0].kind, PatternNodeKind::Paramset);
  EXPECT_EQ(back->nodes[0].position, (Float2{10, 20}));
  // Position in the list is the slot number, so the two empty slots must stay between the
  // children. Child 2 is now 1000000004 and child 3 is 1000000006.
  EXPECT_EQ(back->nodes[0].children,
            (std::vector<std::optional<std::uint32_t>>{1000000004, std::nullopt, std::nullopt, 1000000006}));
  EXPECT_EQ(back->nodes[0].parameters.at("patternsize"), Value::of_float2({0.5f, 0.25f}));
  EXPECT_EQ(back->nodes[0].parameters.at("zzz"), Value::of_text("extra"));
  EXPECT_EQ(back->nodes[0].parameters.at("imageindex"), Value::of_int(1));  // a default is written too
  EXPECT_TRUE(back->nodes[0].parameters.at("opacity").as_function());
  EXPECT_EQ(back->nodes[2].parameters.size(), 0u);  // the dot's kind has no parameters

  // Each node built here refers to the data entry `d`. Whether that entry exists depends on the
  // caller adding `data` in front.
  const auto node = [](const std::string& uid, const std::string& type, const std::string& extra = "") {
    return "<paramsGraphNode><uid v='" + uid + "'/><type v='" + type + "'/><data v='d'/>" + extra + "</paramsGraphNode>";
  };
  const std::string data = "<paramsGraphDatas><paramsGraphData><uid v='d'/></paramsGraphData></paramsGraphDatas>";
  std::string many;
  // One node over the limit, with distinct uids and a valid type and data entry, so that nothing
  // else can fail before the limit.
  for (int i = 1; i <= 4097; ++i) many += node(std::to_string(i), "passthrough");
  struct Bad {
    std::string xml, error;
  };
  // `output2` names a slot that a `markov2` node does not have. The row without `data` shows that
  // a paramset needs the entry it refers to, and the last row that duplicate entries are refused
  // even when no node uses them.
  const Bad bad[] = {
      {data + "<paramsGraphNodes>" + node("1", "markov2", "<connections><connection><identifier v='output2'/>"
                                                         "<connRef v='1'/></connection></connections>") + "</paramsGraphNodes>",
       "invalid pattern child slot"},
      {data + "<paramsGraphNodes>" + many + "</paramsGraphNodes>", "pattern graph exceeds the 4096-node limit"},
      {data + "<paramsGraphNodes>" + node("1", "Quadrant") + "</paramsGraphNodes>", "unknown pattern node type"},
      {"<paramsGraphNodes>" + node("1", "paramset") + "</paramsGraphNodes>", "missing pattern data"},
      {"<paramsGraphDatas><paramsGraphData><uid v='d'/></paramsGraphData><paramsGraphData><uid v='d'/>"
       "</paramsGraphData></paramsGraphDatas>",
       "duplicate pattern data uid"},
  };
  for (const Bad& b : bad) {
    pugi::xml_document x;
    const std::string t = "<paramsGraph>" + b.xml + "</paramsGraph>";
    ASSERT_TRUE(x.load_string(t.c_str()));
    const auto r = read_sbs_params_graph(x.document_element(), t);
    ASSERT_FALSE(r) << b.error;
    EXPECT_EQ(r.error(), b.error);
  }
}

// Random documents with every kind of node and the records nodes hold.
PackageDocument random_document(std::mt19937& rng) {
  // Gives 0 to n - 1, and n must be above zero. The plain remainder avoids the standard
  // distributions, whose results differ between library implementations.
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Multiples of 1/64 from -15.625 to 15.625. A float holds them exactly and their decimal form is
  // short, so rounding in the text cannot blur the comparison.
  const auto number = [&] { return static_cast<float>(pick(2001) - 1000) / 64.0f; };
  PackageDocument doc("Random");
  Graph& g = doc.graphs.emplace_back("G");
  g.nodes.reserve(64);
  static constexpr std::string_view defs[] = {"blend", "blur", "curve", "gradient_map", "levels", "uniform",
                                              "pixel_processor", "value_processor", "fx_map", "dot", "output",
                                              "input_color", "input_value", "text", "transformation",
                                              "graph_instance", "missing_node"};
  // At least one node, at most 20. Zero would make `pick(n)` in the wire loop divide by zero.
  const int n = 1 + pick(20);
  for (int i = 0; i < n; ++i) {
    // The result is dereferenced unchecked, so a name added to `defs` must be one that `add_node`
    // accepts.
    const NodeId id = *g.add_node(std::string(defs[pick(std::size(defs))]), {number(), number()});
    Node& node = *g.find_node(id);
    if (node.def == "pixel_processor" || node.def == "value_processor") {
      FunctionGraph f;
      const std::uint32_t a = f.add_constant_node(Value::of_float(number()));
      const std::uint32_t b = f.add_constant_node(Value::of_float(number()));
      const std::uint32_t sum = f.add_node("add", std::array{a, b}, std::nullopt);
      f.output = sum;
      if (pick(2)) f.annotations.comments.push_back(Comment{1, "c", {number(), number()}, {20, 30}});
      node.params["function"] = Value::of_function(std::move(f));
    } else if (node.def == "fx_map") {
      PatternGraph p = sample_pattern();
      p.nodes[0].position = {number(), number()};
      node.params["pattern"] = Value::of_pattern_graph(std::move(p));
    } else if (node.def == "curve") {
      Curve c;
      c.points = {{0, number(), Float2{0, 1}, Float2{0.25f, 0.5f}}, {1, 1, Float2{0.5f, 0.5f}, Float2{1, 1}}};
      node.params["curve"] = Value::of_curve(c);
    } else if (node.def == "gradient_map") {
      Gradient gr;
      gr.keys = {{0.25f, {1, 0, 0, 1}, 0.5f}, {0.5f, {0, number(), 1, 1}, 0.25f}};
      node.params["gradient"] = Value::of_gradient(gr);
    } else if (node.def == "blur") {
      // The binding refers to the exposed parameter `amount`, which is added after the loops; its
      // id must keep this spelling.
      if (pick(2)) node.bindings["intensity"] = "amount";
      node.base.functions[BaseParameter::RandomSeed] = FunctionGraph::from_variable("$seed", TypeCode::Integer);
    } else if (node.def == "graph_instance") {
      node.instance = GraphInstance{"lib.sbs", "Folder/Tile", {}, {{"output", 1}, {"mask", 2}}, {}, {}};
      node.params["scale"] = Value::of_float(number());
    } else if (node.def == "missing_node") {
      node.label = "noise";
      // The same fields a placeholder for an unknown filter carries. The name `noise` must match
      // the warning text that the round-trip test lets through.
      node.params = {{"sbs_kind", Value::of_text("filter")}, {"sbs_name", Value::of_text("noise")},
                     {"sbs_parameters", Value::of_text("<parameters><parameter><name v=\"s\"/></parameter></parameters>")},
                     {"outputs", Value::of_text("output")}, {"inputs", Value::of_text("")}};
    } else if (node.def == "levels") {
      node.functions["in_mid"] = FunctionGraph::from_constant(Value::of_float4({number(), 0, 0, 1}));
    }
  }
  for (int i = 0; i < n; ++i) {
    const Node& to = g.nodes[static_cast<std::size_t>(pick(n))];
    const Node& from = g.nodes[static_cast<std::size_t>(pick(n))];
    const NodeDefinition* def = node_definition(to.def);
    // A wire must run from a lower id to a higher one, so no cycle can arise and the reader has
    // nothing to repair. With ids 3 and 3, or 5 into 2, the try is skipped, so a document may have
    // fewer wires than tries.
    if (!def || def->inputs.empty() || from.def == "output" || from.id >= to.id) continue;
    (void)g.connect(from.id, "output", to.id, def->inputs[0].id);
  }
  ExposedParameter amount;
  amount.id = "amount";
  amount.label = "Amount";
  amount.default_value = Value::of_float(number());
  g.exposed.push_back(amount);
  // Frames and pins draw their ids from the graph's own counter, so the two cannot share an id.
  if (pick(2)) g.frames.push_back(Frame{g.nextId++, "F", true, "", {number(), number(), 50, 60}, {0, 0, 0, 1}});
  if (pick(2)) g.pins.push_back(Pin{g.nextId++, "P", {number(), number()}});
  // Adding a second graph may move the first one in memory, so `g` must not be used from here on.
  Graph& fn = doc.graphs.emplace_back("Fn");
  fn.folder = "Functions";
  fn.function = FunctionGraph::from_constant(Value::of_int(pick(100)));
  return doc;
}

TEST(SbsRoundTrip, RandomDocumentsWriteReadWriteByteIdentically) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    const PackageDocument doc = random_document(rng);
    const std::string text = write(doc);
    const auto r = read(text);
    for (const std::string& w : r.warnings)  // placeholders are reported, nothing else
      EXPECT_NE(w.find("missing node `noise`"), std::string::npos) << i << ": " << w;
    // What is compared is the second text with the first, not the documents. `ASSERT_TRUE` on the
    // comparison keeps a failure from printing two whole packages; the index `i` tells which
    // document it was.
    ASSERT_TRUE(write(r.document) == text) << i;
  }
}

TEST(SbsOutputTypes, AgreeWithTheNodeModel) {
  std::mt19937 rng(11);
  for (int i = 0; i < 100; ++i) {
    PackageDocument doc = random_document(rng);
    // Graph 0 holds the random nodes; graph 1 is the function graph.
    Graph& g = doc.graphs[0];
    // Some colour switches off, so that grey outputs occur too.
    for (Node& n : g.nodes)
      if (rng() % 2 && node_definition(n.def) && node_definition(n.def)->parameter("color_mode"))
        n.params["color_mode"] = Value::of_bool(false);
    // Created after the colour switches are set, so that both sides judge the same state of the
    // graph. The port `nope` checks that the two also agree on a name no node has.
    SbsOutputTypes types(g);
    for (const Node& n : g.nodes)
      for (std::string_view port : {"output", "nope"})
        EXPECT_EQ(types.type(n, port), output_colour_mode(g, n.id, port)) << n.def;
  }
}

}  // namespace sbs_function_test
}  // namespace olv
