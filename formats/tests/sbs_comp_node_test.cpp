// Composite nodes: the filter table, graphs and their nodes written as SBS and
// read back, placeholders, instances, parameter arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/sbs/comp_node.hpp"
#include "formats/sbs/comp_node_writer.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/filter_descriptor.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "formats/sbs/params_arrays.hpp"
#include "nodes/catalogue.hpp"

namespace olv {
namespace sbs_comp_node_test {

// A failed write is recorded as a test failure but does not stop the test; the empty string
// returned then makes the later searches for expected text fail as well.
std::string write(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_TRUE(text) << (text ? "" : text.error().message);
  return text ? *text : std::string();
}

// The counterpart of write for documents that must be refused. If the write succeeds after all,
// the empty string cannot equal the expected message, so the caller's comparison fails too.
std::string write_error(const PackageDocument& doc) {
  auto text = write_sbs_package(doc);
  EXPECT_FALSE(text);
  return text ? std::string() : text.error().message;
}

// On failure a default constructed result is returned, so a test that goes on to index graphs
// should first assert how many there are.
SbsPackageRead read(std::string_view text) {
  auto r = read_sbs_package(text, "p.sbs", {});
  EXPECT_TRUE(r) << (r ? "" : r.error().message);
  return r ? std::move(*r) : SbsPackageRead{};
}

// The text between the first `from` and the following `to`, both included.
std::string slice(const std::string& text, const std::string& from, const std::string& to) {
  // Either marker missing gives an empty string, which a comparison with a golden text reports as
  // a mismatch. The search for the end starts at the first marker, so an earlier `to` in the text
  // is not picked up.
  const std::size_t a = text.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = text.find(to, a);
  return b == std::string::npos ? std::string() : text.substr(a, b + to.size() - a);
}

// The reference points into the graph's node list, so adding another node may move the target
// unless space was reserved. The result of add_node is dereferenced unchecked, which requires a
// definition name that the graph accepts.
Node& add(Graph& g, std::string def, Float2 pos = {0, 0}) {
  const NodeId id = *g.add_node(std::move(def), pos);
  return *g.find_node(id);
}

// Comparing addresses rather than contents also proves that names are unique: if two rows shared a
// node or filter name, the lookup would return one of them and the check would fail for the other.
TEST(SbsFilterTable, TwentyFiveRowsBothWays) {
  const auto& table = kSbsFilterTable;
  ASSERT_EQ(table.size(), 25u);
  for (const SbsFilterDescriptor& d : table) {
    EXPECT_EQ(sbs_filter_for_node(d.node_def), &d);
    EXPECT_EQ(sbs_filter_for_name(d.filter_name), &d);
    // Every pair names a port and a parameter the catalogue has.
    const NodeDefinition* def = node_definition(d.node_def);
    // Fatal, because the loops below dereference the definition.
    ASSERT_NE(def, nullptr) << d.node_def;
    for (const auto& [sbs, port] : d.input_pairs) EXPECT_TRUE(def->input_index(port)) << d.node_def << " " << port;
    for (const auto& [sbs, id] : d.param_pairs) EXPECT_NE(def->parameter(id), nullptr) << d.node_def << " " << id;
  }
  // The name lookup is exact: the capitalised `Blend` matches no row, which the reader tests use
  // to get a placeholder. graph_instance has no row because it is written as an instance element,
  // not as a filter.
  EXPECT_EQ(sbs_filter_for_name("Blend"), nullptr);
  EXPECT_EQ(sbs_filter_for_node("graph_instance"), nullptr);
}

TEST(SbsGraphElement, EmptyGraphGoldenAndOptions) {
  PackageDocument doc("P");
  doc.graphs.emplace_back("G");
  const std::string text = write(doc);
  // The whole element is compared, so the order of the children and the presence of empty ones are
  // fixed too. The seed is written even at 0, and the size is stored as an option holding
  // exponents of two, 10x10 being 1024 by 1024.
  EXPECT_EQ(slice(text, "<graph>", "</graph>"),
            "<graph><identifier v=\"G\"/><uid v=\"1000000002\"/><graphtype v=\"material\"/><attributes></attributes>"
            "<paraminputs></paraminputs><graphOutputs></graphOutputs><compNodes></compNodes><baseParameters>"
            "<parameter><name v=\"randomseed\"/><relativeTo v=\"0\"/><paramValue><constantValueInt32 v=\"0\"/>"
            "</paramValue></parameter></baseParameters><GUIObjects></GUIObjects><options><option>"
            "<name v=\"defaultParentSize\"/><value v=\"10x10\"/></option></options><root><rootOutputs>"
            "</rootOutputs></root></graph>");

  Graph& g = doc.graphs[0];
  // One value lies below the accepted range and one above it: 2 is raised to 4 and 20 is lowered
  // to 13, so the option reads 4x13 and the graph comes back with {4, 13}, not with what was set.
  g.size = {2, 20};
  g.pixelRatioMode = Inheritance::Absolute;
  // Both flags share one integer in the file; the first flag alone gives 1.
  g.tiling = {true, false};
  g.physicalSize = {1, 0, 0};
  // The image value contains an ampersand to check the escaping. In the linear set below, `k` has
  // an image but `z` has none, so no option is written for `z` and it is gone after reading.
  g.inputImages = {{"k", "a&b"}, {"m", "x"}};
  g.inputImagesLinear = {"k", "z"};
  // A label made of a single space is not treated as empty: it must be written unchanged.
  g.attributes.label = " ";
  g.attributes.author = "Me";
  g.format = OutputFormat::F16;
  const std::string t2 = write(doc);
  EXPECT_NE(t2.find("<value v=\"4x13\"/>"), std::string::npos);
  EXPECT_NE(t2.find("<attributes><author v=\"Me\"/><label v=\" \"/><physicalSize v=\"1 0 0\"/></attributes>"),
            std::string::npos);
  EXPECT_NE(t2.find("<option><name v=\"olvenic.previewImage.k\"/><value v=\"a&amp;b\"/></option><option>"
                    "<name v=\"olvenic.previewLinear.k\"/><value v=\"1\"/></option><option>"
                    "<name v=\"olvenic.previewImage.m\"/>"),
            std::string::npos);
  EXPECT_EQ(t2.find("previewLinear.z"), std::string::npos);
  EXPECT_NE(t2.find("<name v=\"pixelratio\"/><relativeTo v=\"0\"/><paramValue><constantValueInt32 v=\"0\"/>"),
            std::string::npos);
  EXPECT_NE(t2.find("<name v=\"tiling\"/><relativeTo v=\"1\"/><paramValue><constantValueInt32 v=\"1\"/>"),
            std::string::npos);

  // The output format, the tiling and the pixel ratio come back.
  const auto r = read(t2);
  ASSERT_EQ(r.document.graphs.size(), 1u);
  const Graph& back = r.document.graphs[0];
  EXPECT_EQ(back.format, OutputFormat::F16);
  EXPECT_EQ(back.tiling, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(back.pixelRatioMode, Inheritance::Absolute);
  EXPECT_EQ(back.size, (Int2{4, 13}));
  EXPECT_EQ(back.inputImages, g.inputImages);
  EXPECT_EQ(back.inputImagesLinear, (std::set<std::string, std::less<>>{"k"}));
  // F16 was checked above; these are the other formats, each sent through a full write and read
  // because the format has to be recovered from the file.
  for (OutputFormat f : {OutputFormat::U8, OutputFormat::U16, OutputFormat::F32}) {
    g.format = f;
    EXPECT_EQ(read(write(doc)).document.graphs[0].format, f);
  }

  // A size that is not finite is not written.
  g.physicalSize = {1, std::numeric_limits<float>::quiet_NaN(), 0};
  // A single NaN component drops the whole attribute, not just that component.
  EXPECT_EQ(write(doc).find("physicalSize"), std::string::npos);
}

TEST(SbsGraphElement, UsagesAndBaseParameterRecords) {
  // Writes the usage element for one optional parameter value and cuts out the first name in it,
  // so the checks below can compare just the usage that was chosen.
  const auto usage = [](std::optional<Value> v, std::int64_t fallback) {
    ValueMap params;
    if (v) params["usage"] = *v;
    std::string out;
    write_sbs_usages(out, params, fallback);
    return slice(out, "<name v=\"", "\"/>");
  };
  // With no usage parameter, the fallback index decides: 0 is baseColor and 9 is any.
  EXPECT_EQ(usage(std::nullopt, 0), "<name v=\"baseColor\"/>");
  EXPECT_EQ(usage(std::nullopt, 9), "<name v=\"any\"/>");
  // An index past the end gives any, while a negative one is raised to 0: -3 gives baseColor
  // although the fallback is 9.
  EXPECT_EQ(usage(Value::of_int(55), 0), "<name v=\"any\"/>");
  EXPECT_EQ(usage(Value::of_int(-3), 9), "<name v=\"baseColor\"/>");
  EXPECT_EQ(usage(Value::of_float(1.5f), 0), "<name v=\"roughness\"/>");
  // A value that is present but unusable, such as infinity or a text, gives any. The fallback 0
  // would have given baseColor, so it applies just to a missing parameter.
  EXPECT_EQ(usage(Value::of_float(std::numeric_limits<float>::infinity()), 0), "<name v=\"any\"/>");
  EXPECT_EQ(usage(Value::of_enum(47), 0), "<name v=\"user7\"/>");
  EXPECT_EQ(usage(Value::of_text("x"), 0), "<name v=\"any\"/>");

  PackageDocument doc;
  KeyedUidRegistry uids;
  BaseParameters b;
  // Untouched settings produce no text at all, so a node at its defaults has no base parameters in
  // the file.
  EXPECT_EQ(*write_sbs_base_parameter(b, doc, uids), "");
  // A mode set without a value is still written, with zeros as the value. The absolute format mode
  // is the exception: with the format left at Inherit there is nothing to store, and the exact
  // comparison below shows that no format entry appears.
  b.sizeMode = SizeMode::Absolute;
  b.format = OutputFormat::Inherit;
  b.formatMode = Inheritance::Absolute;
  b.seedMode = Inheritance::RelativeToParent;
  EXPECT_EQ(*write_sbs_base_parameter(b, doc, uids),
            "<parameter><name v=\"outputsize\"/><relativeTo v=\"0\"/><paramValue><constantValueInt2 v=\"0 0\"/>"
            "</paramValue></parameter><parameter><name v=\"randomseed\"/><relativeTo v=\"2\"/><paramValue>"
            "<constantValueInt32 v=\"0\"/></paramValue></parameter>");
}

TEST(SbsCompNodes, PositionsWiresAndFailures) {
  PackageDocument doc("P");
  Graph& g = doc.graphs.emplace_back("G");
  // Positions are shifted by (50, 40) on writing: (10, -20) becomes 60 20. Reading subtracts the
  // same amounts, so both sides must change together.
  const NodeId u = add(g, "uniform", {10, -20}).id;
  // An infinite coordinate is written as 0 in the file, without the shift, while the finite y of 0
  // still becomes 40.
  const NodeId pp = add(g, "blend", {std::numeric_limits<float>::infinity(), 0}).id;
  // Three wires into one node, the second from a port that `uniform` does not have. Dropping it
  // must leave the other two intact, under their SBS names: background is destination and mask is
  // opacity.
  g.connections = {{u, "output", pp, "background"}, {u, "nope", pp, "foreground"}, {u, "output", pp, "mask"}};
  const std::string text = write(doc);
  EXPECT_NE(text.find("<gpos v=\"60 20 0\"/>"), std::string::npos);
  EXPECT_NE(text.find("<gpos v=\"0 40 0\"/>"), std::string::npos);
  // The wire from an undeclared output is left out.
  EXPECT_NE(text.find("<connections><connection><identifier v=\"destination\"/><connRef v=\"1000000003\"/>"
                      "<connRefOutput v=\"1000000004\"/></connection><connection><identifier v=\"opacity\"/>"),
            std::string::npos);
  const auto r = read(text);
  EXPECT_EQ(r.document.graphs[0].nodes[0].pos, (Float2{10, -20}));
  // Two of the three wires survive, since the invalid one was never in the text.
  EXPECT_EQ(r.document.graphs[0].connections.size(), 2u);

  Node processor;
  processor.def = "pixel_processor";
  Node fx;
  fx.def = "fx_map";
  Node output;
  output.def = "output";
  // Numbered ports use a colon in SBS, and number 0 is the bare `input`. A number outside the
  // accepted range, such as 300, leaves the name as it was, while a leading plus is read as part
  // of the number.
  EXPECT_EQ(sbs_connection_identifier(processor, "input3"), "input:3");
  EXPECT_EQ(sbs_connection_identifier(processor, "input0"), "input");
  EXPECT_EQ(sbs_connection_identifier(processor, "input300"), "input300");
  EXPECT_EQ(sbs_connection_identifier(processor, "input+7"), "input:7");
  // The pattern inputs of an FX-Map are numbered inputs in SBS as well, so pattern2 becomes
  // input:2.
  EXPECT_EQ(sbs_connection_identifier(fx, "pattern2"), "input:2");
  // The output node has a single fixed identifier, whatever the port is called.
  EXPECT_EQ(sbs_connection_identifier(output, "x"), "inputNodeOutput");

  // A node that is neither in the filter table nor a placeholder fails the whole write instead of
  // being skipped.
  add(g, "noise");
  EXPECT_EQ(write_error(doc), "`noise` has no native primitive mapping; its SBS graph is required");
  // The refused node is removed again so that the following writes can succeed; no wire refers to
  // it.
  g.nodes.pop_back();
  // A placeholder with just a name is written as an instance. Setting sbs_kind to filter turns the
  // same name into a filter element.
  Node& ph = add(g, "missing_node");
  ph.params["sbs_name"] = Value::of_text("Tile");
  // An instance whose package the file did not name goes back without one.
  EXPECT_NE(write(doc).find("<compInstance><path v=\"pkg:///Tile\"/><parameters/>"), std::string::npos);
  ph.params["sbs_kind"] = Value::of_text("filter");
  EXPECT_NE(write(doc).find("<compFilter><filter v=\"Tile\"/><parameters/></compFilter>"), std::string::npos);
  // The `function` parameter of a pixel processor is neither a scalar nor a vector, so binding it
  // to an exposed parameter is an error, not a silently dropped binding.
  add(g, "pixel_processor").bindings["function"] = "f";
  EXPECT_EQ(write_error(doc), "only scalar and vector parameters can be exposed");
}

TEST(SbsCompNodes, SpecialFilterParameters) {
  PackageDocument doc("P");
  Resource wood;
  wood.name = "wood.png";
  wood.folder = "Resources";
  wood.file_name = "wood.png";
  doc.resources.push_back(wood);
  Graph& g = doc.graphs.emplace_back("G");
  add(g, "bitmap").params["resource"] = Value::of_text("wood.png");
  // No resource has this name. The path is still written, under the Resources folder, and the
  // missing file shows up as a warning when the package is read.
  add(g, "svg").params["resource"] = Value::of_text("gone.svg");
  // Four weights are gathered into one vector. A float is used as it is, a colour contributes its
  // first component, and the unset green and blue keep 0.333, which gives 0.5 0.333 0.333 0.25.
  Node& gray = add(g, "grayscale_conversion");
  gray.params["red"] = Value::of_float(0.5f);
  gray.params["alpha"] = Value::of_color({0.25f, 0, 0, 1});
  // No parameter is set here, yet the midpoint must appear in the text: this filter's defaults are
  // written out explicitly.
  add(g, "levels");
  const std::string text = write(doc);
  EXPECT_NE(text.find("<parameter><name v=\"bitmapresourcepath\"/><relativeTo v=\"0\"/><paramValue>"
                      "<constantValueString v=\"pkg:///Resources/wood.png?dependency=1000000001\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<constantValueString v=\"pkg:///Resources/gone.svg?dependency=1000000001\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<name v=\"channelsweights\"/><relativeTo v=\"0\"/><paramValue>"
                      "<constantValueFloat4 v=\"0.5 0.333 0.333 0.25\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<name v=\"levelinmid\"/><relativeTo v=\"0\"/><paramValue>"
                      "<constantValueFloat4 v=\"0.5 0.5 0.5 0.5\"/>"),
            std::string::npos);
  const auto r = read(text);
  // The path in the file is resolved back to the resource's name. Name and file name are equal
  // here; the round trip test uses different ones.
  EXPECT_EQ(r.document.graphs[0].nodes[0].params.at("resource"), Value::of_text("wood.png"));
  EXPECT_EQ(r.warnings, (std::vector<std::string>{
                            "graph `G`: Node uses resource `Resources/gone.svg`, which is not in the package"}));
}

// Reading one compNode of a graph element.
struct Converted {
  // The reader appends the converted node to this graph, so nodes.at(0) is the node under test.
  Graph graph{"G"};
  // Holds what the caller needs to connect wires later: the output uids paired with port names,
  // and whether undeclared inputs may be accepted.
  CompNodeEntry entry;
  std::vector<std::string> warnings;
};
// `dependencies` maps a dependency uid to its file name, and `local` lists the graph paths of the
// package itself. Both stand in for what the package reader would have gathered before it reaches
// the nodes.
Converted convert(const std::string& comp_node, const std::map<std::string, std::string>& dependencies = {},
                  const std::vector<std::string>& local = {}) {
  Converted c;
  pugi::xml_document d;
  EXPECT_TRUE(d.load_string(comp_node.c_str()));
  SbsReadContext context;
  // The parameters of a placeholder are copied from this text by position, keeping even the quote
  // style, so it must be the same string that was parsed.
  context.source = comp_node;  // load_string keeps the offsets of the text
  for (const auto& [uid, file] : dependencies) context.dependencies[uid] = file;
  for (const std::string& p : local) context.local_graphs[p] = p;
  c.entry = convert_sbs_comp_node(context, c.graph, d.document_element(), {}, {});
  c.warnings = render_sbs_warnings(context.warnings);
  return c;
}

std::string text_of(const Node& n, const std::string& key) {
  const auto it = n.params.find(key);
  // The marker differs from an empty text, so a test can tell a missing parameter, or one of
  // another kind, from one that is set to nothing.
  return it != n.params.end() && it->second.as_text() ? *it->second.as_text() : "<none>";
}

TEST(SbsCompNodeReader, KindsAndPlaceholders) {
  const std::string blend_params = "<parameters><parameter><name v='opacitymult'/></parameter></parameters>";
  // `Blend` is not a known filter name, so the node must become a placeholder that keeps its
  // parameters word for word. The XML comment before compFilter must not be taken for the
  // implementation, and comptype 2 marks the output as gray.
  auto c = convert("<compNode><GUILayout><gpos v='120 80 0'/></GUILayout><compOutputs><compOutput><uid v='11'/>"
                   "<comptype v='2'/></compOutput></compOutputs><compImplementation><!-- c --><compFilter>"
                   "<filter v='Blend'/>" + blend_params + "</compFilter></compImplementation></compNode>");
  const Node& ph = c.graph.nodes.at(0);
  EXPECT_EQ(ph.def, "missing_node");
  // The shift of the writer undone: 120 - 50 = 70 and 80 - 40 = 40.
  EXPECT_EQ(ph.pos, (Float2{70, 40}));
  EXPECT_EQ(ph.label, "Blend");
  EXPECT_EQ(text_of(ph, "sbs_kind"), "filter");
  EXPECT_EQ(text_of(ph, "sbs_parameters"), blend_params);
  EXPECT_EQ(text_of(ph, "outputs"), "output:gray");
  EXPECT_TRUE(c.entry.open_inputs);

  // The missing y counts as 0, so the position is (7 - 50, 0 - 40). Plain text inside the
  // implementation is not an element, which leaves the node without a name of its own.
  c = convert("<compNode><GUILayout><gpos v='7'/></GUILayout><compImplementation> text </compImplementation></compNode>");
  EXPECT_EQ(c.graph.nodes[0].pos, (Float2{-43, -40}));
  EXPECT_EQ(text_of(c.graph.nodes[0], "sbs_name"), "empty node");
  EXPECT_TRUE(c.entry.outputs.empty());
  // An unknown implementation element lends its tag name to the placeholder. With no layout at all
  // the position is the bare shift, (-50, -40).
  c = convert("<compNode><compOutputs><compOutput><uid v='1'/></compOutput></compOutputs>"
              "<compImplementation><compWeird/></compImplementation></compNode>");
  EXPECT_EQ(c.graph.nodes[0].pos, (Float2{-50, -40}));
  EXPECT_EQ(text_of(c.graph.nodes[0], "sbs_name"), "compWeird");
  EXPECT_EQ(c.entry.outputs.size(), 1u);

  // Outputs named by the bridgings; unnamed ones numbered.
  const std::string outs = "<compOutputs><compOutput><uid v='11'/><comptype v='2'/></compOutput><compOutput>"
                           "<uid v='12'/></compOutput><compOutput><uid v='13'/></compOutput></compOutputs>";
  const std::string bridging = "<outputBridgings><outputBridging><uid v='12'/><identifier v='height'/>"
                               "</outputBridging></outputBridgings>";
  // Builds an instance with three parameters that take different paths: outputsize goes to the
  // base settings, scale becomes an ordinary parameter, and `bare` has no value and is dropped.
  // Three outputs are declared, but just uid 12 has a name.
  const auto instance = [&](const std::string& path) {
    return "<compNode>" + outs + "<compImplementation><compInstance><path v='" + path + "'/><parameters>"
           "<parameter><name v='outputsize'/><relativeTo v='0'/><paramValue><constantValueInt2 v='3 4'/>"
           "</paramValue></parameter><parameter><name v='scale'/><paramValue><constantValueInt32 v='3'/>"
           "</paramValue></parameter><parameter><name v='bare'/></parameter></parameters>" + bridging +
           "</compInstance></compImplementation></compNode>";
  };
  // The file extension decides what an instance becomes: .SBS counts despite its capitals, .dat
  // does not. The entry `?himself` is how a package refers to itself.
  const std::map<std::string, std::string> deps{{"5", "Lib.SBS"}, {"6", "Lib.dat"}, {"1", "?himself"}};
  // The blanks around the path must be trimmed, and the dependency number is cut off before the
  // graph path is stored.
  c = convert(instance(" pkg:///Folder/Sub/Tile?dependency=5 "), deps);
  Node n = c.graph.nodes.at(0);
  EXPECT_EQ(n.def, "graph_instance");
  ASSERT_TRUE(n.instance);
  EXPECT_EQ(n.instance->package, "Lib.SBS");
  EXPECT_EQ(n.instance->graph, "Folder/Sub/Tile");
  // Just the bridged output becomes a port of the instance; uids 11 and 13 have no bridging.
  // Without a comptype the type is 1.
  EXPECT_EQ(n.instance->outputs, (std::vector<GraphPort>{{"height", 1}}));
  EXPECT_EQ(n.params, (ValueMap{{"scale", Value::of_int(3)}}));
  EXPECT_EQ(n.base.size, (Int2{3, 4}));
  EXPECT_EQ(n.base.sizeMode, SizeMode::Absolute);
  EXPECT_EQ(c.entry.outputs, (std::vector<OutputPortPair>{{"12", "height"}}));

  // The type of an instance output: the last compOutput of its uid, "+2" read as 2.
  const std::string repeated =
      "<compNode><compOutputs><compOutput><uid v='12'/><comptype v='1'/></compOutput><compOutput><uid v='12'/>"
      "<comptype v='+2'/></compOutput><compOutput><uid v='13'/><comptype v='x'/></compOutput></compOutputs>"
      "<compImplementation><compInstance><path v='pkg:///Tile?dependency=5'/><outputBridgings><outputBridging>"
      "<uid v='12'/><identifier v='height'/></outputBridging><outputBridging><uid v='13'/><identifier v='mask'/>"
      "</outputBridging><outputBridging><uid v='14'/></outputBridging></outputBridgings></compInstance>"
      "</compImplementation></compNode>";
  c = convert(repeated, deps);
  ASSERT_TRUE(c.graph.nodes.at(0).instance);
  // Uid 13 has an unreadable type and uid 14 has no compOutput, so both get type 1. Uid 14 also
  // lacks an identifier and is called `output`.
  EXPECT_EQ(c.graph.nodes[0].instance->outputs,
            (std::vector<GraphPort>{{"height", 2}, {"mask", 1}, {"output", 1}}));

  // Same node, but the dependency is not an SBS file, so it becomes a placeholder labelled with
  // the last part of the path.
  c = convert(instance("pkg:///Folder/Sub/Tile?dependency=6"), deps);
  n = c.graph.nodes.at(0);
  EXPECT_EQ(n.def, "missing_node");
  EXPECT_EQ(n.label, "Tile");
  EXPECT_EQ(text_of(n, "sbs_package"), "Lib.dat");
  EXPECT_EQ(text_of(n, "sbs_path"), "Folder/Sub/Tile");
  // A placeholder lists all the declared outputs, unlike the instance above. Unnamed ones are
  // numbered by their place: the first is `output`, the third is `output_3`, and the named second
  // one does not shift the count.
  EXPECT_EQ(text_of(n, "outputs"), "output:gray,height,output_3");
  EXPECT_EQ(text_of(n, "sbs_parameters").substr(0, 12), "<parameters>");

  // A path into the package itself that names a known graph is stored as the `graph` parameter,
  // without the instance record used for external files.
  c = convert(instance("pkg:///Local/G?dependency=1"), deps, {"Local/G"});
  EXPECT_EQ(text_of(c.graph.nodes[0], "graph"), "Local/G");
  EXPECT_FALSE(c.graph.nodes[0].instance);
  // With no dependency in the path and no local graph of that name, nothing can be resolved, and
  // no package name is recorded for the placeholder.
  c = convert(instance("pkg:///Other"), deps, {"Local/G"});
  EXPECT_EQ(c.graph.nodes[0].def, "missing_node");
  EXPECT_EQ(text_of(c.graph.nodes[0], "sbs_package"), "<none>");

  // An enum index is bounded by the parameter's choices.
  const SbsConstant three{IntList(parse_int_list("3"))};
  // With two choices the index 3 is lowered to the last one, 1. With no choices there is no last
  // index, and the result is 0.
  EXPECT_EQ(coerce_constant_value(three, ValueKind::Enum, 2), Value::of_enum(1));
  EXPECT_EQ(coerce_constant_value(three, ValueKind::Enum, 0), Value::of_enum(0));

  // A filter parameter whose constant cannot be the parameter's kind.
  c = convert("<compNode><compImplementation><compFilter><filter v='text'/><parameters><parameter><name v='text'/>"
              "<paramValue><constantValueFloat1 v='1'/></paramValue></parameter></parameters></compFilter>"
              "</compImplementation></compNode>");
  // The mismatch costs just this one parameter: the node keeps its kind and a warning names the
  // parameter.
  EXPECT_EQ(c.graph.nodes[0].def, "text");
  EXPECT_FALSE(c.graph.nodes[0].params.contains("text"));
  EXPECT_EQ(c.warnings, (std::vector<std::string>{
                            "`text`: parameter `text` has a value type Olvenic can't read yet; kept the default"}));
}

TEST(SbsPlaceholders, KeptParameterTextIsOnlyTheElement) {
  const std::string element = "<parameters><parameter><name v=\"a&amp;b\"/></parameter></parameters>";
  // The escaped ampersand must come back as it was, which shows that the text is cut out of the
  // input and not decoded. The prolog, comment and processing instruction around it are removed.
  EXPECT_EQ(placeholder_parameters_text(element), element);
  EXPECT_EQ(placeholder_parameters_text("<?xml version=\"1.0\"?><!DOCTYPE x><!-- c -->" + element + "<?pi x?>"),
            element);
  // Kept text is put back into a package, so it must be exactly one well formed `parameters`
  // element: empty input, an unclosed or differently named element, two elements, bare text and
  // invalid UTF-8 are refused.
  for (const std::string& bad : std::vector<std::string>{"", "<parameters>", "<params/>", "<parameters/><parameters/>", "text",
                                std::string("<parameters>\0</parameters>", 25), "<parameters>\xFF</parameters>"})
    EXPECT_FALSE(placeholder_parameters_text(bad)) << bad;
}

TEST(SbsParamsArrays, CurvesAndGradients) {
  PackageDocument doc("P");
  Graph& g = doc.graphs.emplace_back("G");
  // The curve parameter is left unset, so the default curve must be written out for it.
  add(g, "curve");
  Node& map = add(g, "gradient_map");
  Gradient grad;
  grad.keys = {{0.25f, {1, 0, 0, 1}, 0.3f}, {0.75f, {0, 1, 0, 0.5f}, 0.5f}};
  map.params["gradient"] = Value::of_gradient(grad);
  const std::string text = write(doc);
  EXPECT_NE(text.find("</parameters><paramsArrays><paramsArray><name v=\"curveluminance\"/>"), std::string::npos);
  EXPECT_NE(text.find("<paramsArray><name v=\"gradientrgba\"/>"), std::string::npos);
  const auto r = read(text);
  const Curve& c = *r.document.graphs[0].nodes[0].params.at("curve").as_curve();
  ASSERT_EQ(c.points.size(), 2u);
  // The outer handles, which no segment uses, come back lying on their points, (0, 0) and (1, 1).
  // The inner handle is the explicit control point computed from the default curve, so the shape
  // is unchanged.
  EXPECT_EQ(c.points[0].left, (Float2{0, 0}));
  EXPECT_EQ(c.points[1].right, (Float2{1, 1}));
  EXPECT_EQ(c.points[0].right, (*Curve::default_identity().segment_controls(0))[1]);
  EXPECT_EQ(r.document.graphs[0].nodes[1].params.at("gradient"), Value::of_gradient(grad));

  const auto cell = [](const std::string& fields) {
    return "<paramsArrayCell><parameters>" + fields + "</parameters></paramsArrayCell>";
  };
  const auto field = [](const std::string& name, const std::string& constant) {
    return "<parameter><name v='" + name + "'/><paramValue>" + constant + "</paramValue></parameter>";
  };
  pugi::xml_document d;
  // Covers loose input: curve points out of order, two at the same x, gradient positions of the
  // wrong type, an empty cell, an unknown array, and a second paramsArrays element that must not
  // replace or extend the first.
  ASSERT_TRUE(d.load_string(
      ("<compFilter><paramsArrays><paramsArray><name v='curveluminance'/><paramsArrayCells>" +
       cell(field("position", "<constantValueFloat2 v='0.8 1'/>")) +
       cell(field("position", "<constantValueFloat2 v='0.2 0'/>") + field("left", "<constantValueFloat2 v='0.1 0'/>")) +
       cell(field("position", "<constantValueFloat2 v='0.8 0.5'/>")) +
       "</paramsArrayCells></paramsArray><paramsArray><name v='gradientluminance'/><paramsArrayCells>" +
       cell(field("position", "<constantValueBool v='1'/>")) + cell("") + cell(field("position", "<constantValueInt2 v='1 1'/>")) +
       "</paramsArrayCells></paramsArray><paramsArray><name v='other'/></paramsArray></paramsArrays>"
       "<paramsArrays><paramsArray><name v='curveluminance'/><paramsArrayCells>" +
       cell("") + "</paramsArrayCells></paramsArray></paramsArrays></compFilter>")
          .c_str()));
  Node n;
  read_sbs_params_arrays(n, d.document_element());
  const Curve& rc = *n.params.at("curve").as_curve();
  // Three points come from the first paramsArrays; the empty cell in the second one would have
  // made it four, or replaced them with one.
  ASSERT_EQ(rc.points.size(), 3u);
  EXPECT_EQ(rc.points[0].x, 0.2f);
  EXPECT_EQ(rc.points[0].left, (Float2{0.1f, 0}));
  // A handle missing from the file stays unset instead of being placed on the point.
  EXPECT_FALSE(rc.points[0].right);
  EXPECT_EQ(rc.points[1].y, 1.0f);  // equal x keeps document order
  EXPECT_EQ(rc.points[2].y, 0.5f);
  const Gradient& rg = *n.params.at("gradient").as_gradient();
  ASSERT_EQ(rg.keys.size(), 3u);
  // The empty cell reads as position 0, transparent black and midpoint 0.5. It precedes the int2
  // cell in the document, and since both read as position 0 it stays in front after sorting, while
  // the bool cell moves from first to last.
  EXPECT_EQ(rg.keys[0], (GradientKey{0, {0, 0, 0, 0}, 0.5f}));
  EXPECT_EQ(rg.keys[1].pos, 0.0f);  // an int2 position reads 0
  EXPECT_EQ(rg.keys[2].pos, 1.0f);  // a bool true reads 1
}

TEST(SbsExposedInputs, WrittenEntries) {
  PackageDocument doc("P");
  Graph& g = doc.graphs.emplace_back("G");
  add(g, "input_color");
  add(g, "input_value");
  ExposedParameter e;
  e.id = "c";
  e.label = "C";
  e.default_value = Value::of_enum(2);
  e.options = {"Red", "Green", "Blue"};
  ExposedParameter f;
  f.id = "f";
  f.default_value = Value::of_float(1);
  f.editor = ParameterEditor::Color;  // not allowed for a float
  ExposedParameter curve;
  curve.id = "k";
  curve.default_value = Value::of_curve(Curve::default_identity());
  g.exposed = {e, f, curve};
  // The stored input is choice 1 while the declared default is choice 2, so the two can be told
  // apart in the text.
  g.inputs["c"] = Value::of_enum(1);
  const std::string text = write(doc);
  const std::string gray = "0.7353569";  // linear 0.5 in sRGB
  // The node's default is linear 0.5 in each colour channel; these are converted to sRGB for the
  // file, while alpha stays 1.
  EXPECT_NE(text.find("<identifier v=\"input\"/><uid v=\"1000000007\"/><isConnectable v=\"1\"/><type v=\"1\"/>"
                      "<defaultValue><constantValueFloat4 v=\"" + gray + " " + gray + " " + gray + " 1\"/></defaultValue>"
                      "<defaultWidget><name v=\"\"/><options/></defaultWidget><usages><usage><components v=\"RGBA\"/>"
                      "<name v=\"any\"/></usage></usages></paraminput>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<type v=\"256\"/><defaultValue><constantValueFloat1 v=\"0\"/></defaultValue>"), std::string::npos);
  // The stored input value is written; type and default choice come from the declared default.
  EXPECT_NE(text.find("<type v=\"16\"/><defaultValue><constantValueInt32 v=\"1\"/></defaultValue><defaultWidget>"
                      "<name v=\"dropdownlist\"/><options><option><name v=\"min\"/><value v=\"0\"/></option><option>"
                      "<name v=\"max\"/><value v=\"1\"/></option><option><name v=\"clamp\"/><value v=\"0\"/></option>"
                      "<option><name v=\"parameters\"/><value v=\"2;0;Red;1;Green;2;Blue\"/></option></options>"),
            std::string::npos);
  // The colour editor does not fit a float, so the entry falls back to a slider.
  EXPECT_NE(text.find("<identifier v=\"f\"/><uid v=\"1000000010\"/><attributes><label v=\"\"/><description v=\"\"/>"
                      "</attributes><type v=\"256\"/><defaultValue><constantValueFloat1 v=\"1\"/></defaultValue>"
                      "<defaultWidget><name v=\"slider\"/>"),
            std::string::npos);
  EXPECT_NE(text.find("<type v=\"256\"/><defaultValue><constantValueFloat1 v=\"0\"/></defaultValue><defaultWidget>"
                      "<name v=\"inputfield\"/>"),
            std::string::npos);

  // Read back, the choices return with the stored value as the default.
  g.inputs.clear();
  g.exposed[0].label = "C";
  const auto r = read(write(doc));
  EXPECT_EQ(r.document.graphs[0].exposed[0], g.exposed[0]);
}

TEST(SbsCanvasAnnotations, WrittenAndRead) {
  PackageDocument doc("P");
  Graph& g = doc.graphs.emplace_back("G");
  // The NaN coordinate is written as 0. Frames and comments share the type COMMENT and differ in
  // isFrameVisible; frames also get a depth of -100, comments 0.
  g.frames.push_back(Frame{1, "T", true, "d", {std::numeric_limits<float>::quiet_NaN(), 2, 30, 40}, {1, 1, 1, 0.5f}});
  g.comments.push_back(Comment{2, "c", {1, 2}, {3, 4}});
  g.pins.push_back(Pin{3, "p", {5, 6}});
  const std::string text = write(doc);
  EXPECT_NE(text.find("<GUIObjects><GUIObject><type v=\"COMMENT\"/><GUILayout><gpos v=\"0 2 -100\"/><size v=\"30 40\"/>"
                      "</GUILayout><GUIName v=\"d\"/><uid v=\"1000000003\"/><title v=\"T\"/>"
                      "<frameColor v=\"1 1 1 0.5\"/><isTitleVisible v=\"1\"/>"
                      "<isFrameVisible v=\"1\"/></GUIObject><GUIObject><type v=\"COMMENT\"/><GUILayout>"
                      "<gpos v=\"1 2 0\"/><size v=\"3 4\"/></GUILayout><GUIName v=\"c\"/><uid v=\"1000000004\"/>"
                      "<isFrameVisible v=\"0\"/></GUIObject><GUIObject><type v=\"PIN\"/><GUILayout><gpos v=\"5 6 0\"/>"
                      "</GUILayout><GUIName v=\"p\"/><uid v=\"1000000005\"/></GUIObject></GUIObjects>"),
            std::string::npos);

  pugi::xml_document d;
  // Incomplete items on purpose: a comment smaller than the minimum, a frame without a height and
  // with a three part colour, an unsupported type, an item without a type, and a pin without a
  // position.
  ASSERT_TRUE(d.load_string(
      "<graph><GUIObjects><GUIObject><type v='COMMENT'/><GUILayout><size v='4 2'/></GUILayout></GUIObject>"
      "<GUIObject><type v='COMMENT'/><isFrameVisible v='1'/><frameColor v='1 1 1'/><isTitleVisible v='false'/>"
      "<GUILayout><gpos v='1 2 3'/><size v='300'/></GUILayout></GUIObject><GUIObject><type v='NOTE'/></GUIObject>"
      "<GUIObject/><GUIObject><type v='PIN'/><GUIName v='n'/></GUIObject></GUIObjects></graph>"));
  Graph r("R");
  // Ids are taken from the counter in document order: comment 5, frame 6, pin 7. The two skipped
  // items use none, so the counter ends at 8.
  r.nextId = 5;
  SbsWarnings w;
  read_sbs_gui_objects(d.document_element(), r, w);
  ASSERT_EQ(r.comments.size(), 1u);
  // No isFrameVisible makes this a plain comment, and its size of 4 by 2 is raised to 8 by 8.
  EXPECT_EQ(r.comments[0], (Comment{5, "", {0, 0}, {8, 8}}));
  ASSERT_EQ(r.frames.size(), 1u);
  // The missing height becomes 70, and a colour without four components is replaced as a whole by
  // the default one.
  EXPECT_EQ(r.frames[0], (Frame{6, "", true, "", {1, 2, 300, 70}, {0.2f, 0.4f, 0.8f, 0.25f}}));
  EXPECT_EQ(r.pins, (std::vector<Pin>{{7, "n", {0, 0}}}));
  EXPECT_EQ(r.nextId, 8u);
  EXPECT_EQ(render_sbs_warnings(w), (std::vector<std::string>{"graph `R`: canvas item `NOTE` is not supported",
                                                               "graph `R`: canvas item without a type is not supported"}));
  // This variant has no graph and numbers from 1. The frame between them takes 2, so the pin gets
  // 3.
  const CanvasAnnotations a = read_canvas_annotations(d.document_element());
  EXPECT_EQ(a.comments[0].id, 1u);
  EXPECT_EQ(a.pins[0].id, 3u);
}

// A value of the parameter's kind that differs from `def` and survives SBS.
Value changed(const Value& def, std::uint32_t choices) {
  // The accessors are dereferenced without a check because the kind has just been switched on.
  // Kinds not listed return the default unchanged.
  switch (def.kind()) {
    case ValueKind::Float: return Value::of_float(*def.as_float() + 0.25f);
    case ValueKind::Float2: return Value::of_float2({(*def.as_float2())[0] + 0.25f, -2});
    case ValueKind::Float3: return Value::of_float3({0.125f, -1, 3});
    case ValueKind::Float4: return Value::of_float4({(*def.as_float4())[0] + 0.25f, 0.5f, -1, 2});
    case ValueKind::Int: return Value::of_int(*def.as_int() + 3);
    case ValueKind::Bool: return Value::of_bool(!*def.as_bool());
    case ValueKind::Color: return Value::of_color({0, 0, 0, 0.375f});  // exact through sRGB
    // Takes the next choice and wraps at the end: the last of three, 2, becomes (2 + 1) % 3 = 0.
    // With fewer than two choices the result is 0, which also avoids dividing by zero.
    case ValueKind::Enum: return Value::of_enum(choices > 1 ? (*def.as_enum() + 1) % choices : 0);
    // Contains the characters that XML must escape in an attribute value.
    case ValueKind::Text: return Value::of_text("x & \"y\" <z>");
    case ValueKind::Curve: {
      Curve c;
      // All four handles are set, and the outer ones lie on their points, since that is the form
      // in which a curve is read back.
      c.points = {{0, 0.25f, Float2{0, 0.25f}, Float2{0.25f, 0.5f}}, {1, 0.75f, Float2{0.75f, 0.5f}, Float2{1, 0.75f}}};
      return Value::of_curve(c);
    }
    case ValueKind::Gradient: {
      Gradient g;
      g.keys = {{0.125f, {0.5f, 0, 1, 1}, 0.25f}};
      return Value::of_gradient(g);
    }
    default: return def;
  }
}

TEST(SbsRoundTrip, EveryAtomicNodeWithInstancesPlaceholdersAndWires) {
  PackageDocument doc("Round trip");
  Resource res;
  res.name = "wood";
  res.folder = "Resources";
  res.file_name = "wood.png";
  res.data = ResourceData(std::vector<std::uint8_t>{1, 2, 3});
  doc.resources.push_back(res);
  // Root graphs first: the order in which a package is read back.
  doc.graphs.reserve(2);
  // Space for both graphs is reserved above, so this reference stays valid when the second one is
  // added.
  Graph& g = doc.graphs.emplace_back("Main");
  Graph& sub = doc.graphs.emplace_back("Sub");
  sub.folder = "Lib";
  // The identifier given here becomes the port name of instances of this graph; a wire below
  // leaves the local instance through `height`.
  add(sub, "output").params = {{"identifier", Value::of_text("height")}, {"usage", Value::of_enum(4)}};

  // References to several nodes are held while more are added, so the list must not reallocate
  // before they are last used.
  g.nodes.reserve(64);
  g.seed = 42;
  g.format = OutputFormat::U8;
  // A raw tab in an XML attribute is read as a space, so this checks that the writer escapes it.
  g.attributes.description = "all\tnodes";
  float x = 0;
  for (const SbsFilterDescriptor& d : kSbsFilterTable) {
    // Their function and pattern graphs come back with new node ids; the
    // random documents of the function tests cover them.
    if (d.node_def == "pixel_processor" || d.node_def == "value_processor" || d.node_def == "fx_map") continue;
    const NodeDefinition& def = *node_definition(d.node_def);
    // The parts of a braced list are evaluated from left to right, so y uses the x that has
    // already been advanced: the first node is at x 100 and y -100 / 3.
    Node& n = add(g, std::string(d.node_def), {x += 100, -x / 3});
    for (const auto& [sbs, id] : d.param_pairs) {
      const ParameterDefinition& p = *def.parameter(id);
      // The number of options keeps a changed enum within the choices of its parameter.
      n.params[std::string(id)] = changed(p.default_value, static_cast<std::uint32_t>(p.options.size()));
    }
    // These parameters are set by name because the table's pairs need not list them; a definition
    // without one is passed over. The 0 would turn an enum into choice 0.
    for (const char* extra : {"curve", "gradient", "red", "green", "blue", "alpha"})
      if (const ParameterDefinition* p = def.parameter(extra); p && d.node_def != "channels_shuffle")
        n.params[extra] = changed(p->default_value, 0);
    // Must name the resource added above: a missing one would add a warning and break the count of
    // two checked at the end.
    if (def.parameter("resource")) n.params["resource"] = Value::of_text("wood");
    n.base.size = {1, -2};
    n.base.sizeMode = SizeMode::RelativeToParent;
    n.base.seed = 9;
    n.base.seedMode = Inheritance::Absolute;
    n.base.pixelSize = {2, 0.5f};
    n.base.format = OutputFormat::F32;
    n.base.formatMode = Inheritance::RelativeToInput;
  }
  Node& local = add(g, "graph_instance", {5, 5});
  // Local graphs are addressed by folder and name, here Lib/Sub; the other two entries are
  // ordinary parameters passed to the instance.
  local.params = {{"graph", Value::of_text("Lib/Sub")}, {"gain", Value::of_float(0.5f)}, {"label", Value::of_text("t")}};
  Node& external = add(g, "graph_instance", {6, 6});
  // The package ends in .sbs, so this comes back as an instance and not as a placeholder. Its
  // `mask` output has type 2, gray.
  external.instance = GraphInstance{"lib.sbs", "Folder/Tile", {{"in", 1}}, {{"out", 1}, {"mask", 2}}, {}, {}};
  Node& filter_ph = add(g, "missing_node", {7, 7});
  filter_ph.label = "noise";
  // The output names follow the reader's own numbering, since a filter has no names for them. No
  // wire ends at this node, and its input list is empty.
  filter_ph.params = {{"sbs_kind", Value::of_text("filter")},
                      {"sbs_name", Value::of_text("noise")},
                      {"sbs_parameters", Value::of_text("<parameters><parameter><name v=\"scale\"/></parameter></parameters>")},
                      {"outputs", Value::of_text("output,output_2:gray")},
                      {"inputs", Value::of_text("")}};
  Node& instance_ph = add(g, "missing_node", {8, 8});
  instance_ph.label = "Tile";
  // The package name must not end in .sbs, or the node would come back as a real instance. The
  // label equals the last part of the path because the reader derives it from there.
  instance_ph.params = {{"sbs_kind", Value::of_text("instance")},
                        {"sbs_name", Value::of_text("Tile")},
                        {"sbs_package", Value::of_text("lib.dat")},
                        {"sbs_path", Value::of_text("F/Tile")},
                        {"sbs_parameters", Value::of_text("<parameters/>")},
                        {"outputs", Value::of_text("a,b:gray")},
                        {"inputs", Value::of_text("src")}};
  Node& color_in = add(g, "input_color", {1, 2});
  // Zero colour channels are unaffected by the sRGB conversion and alpha is not converted, so the
  // default compares exactly.
  color_in.params = {{"identifier", Value::of_text("albedo")},
                     {"usage", Value::of_enum(0)},
                     {"default", Value::of_color({0, 0, 0, 0.25f})}};
  add(g, "input_grayscale").params = {{"identifier", Value::of_text("mask")},
                                      {"usage", Value::of_enum(37)},
                                      {"default", Value::of_color({0, 0, 0, 1})}};
  add(g, "input_value").params = {{"identifier", Value::of_text("offset")},
                                  {"usage", Value::of_enum(9)},
                                  {"default", Value::of_float2({1, -2})}};
  ExposedParameter amount;
  amount.id = "amount";
  amount.label = "Amount";
  amount.group = "Main & more";
  // The line break must be escaped like the tab above, and the ampersand in the group as well.
  amount.description = "how\nmuch";
  amount.default_value = Value::of_float(0.75f);
  amount.editor = ParameterEditor::Input;
  amount.clamp = true;
  amount.step = 0.125f;
  amount.min = -2;
  amount.max = 8;
  ExposedParameter mode;
  mode.id = "mode";
  mode.label = "Mode";
  mode.default_value = Value::of_enum(2);
  mode.options = {"Red", "Green", "Blue"};
  ExposedParameter tint;
  tint.id = "tint";
  tint.label = "Tint";
  tint.default_value = Value::of_color({0, 0, 0, 0.5f});
  ExposedParameter flag;
  flag.id = "flag";
  flag.label = "Flag";
  flag.default_value = Value::of_bool(true);
  ExposedParameter name;
  name.id = "name";
  name.label = "Name";
  // The semicolon separates entries in a dropdown's list of choices; in a plain text default it
  // must survive as it is.
  name.default_value = Value::of_text("a;b");
  g.exposed = {amount, mode, tint, flag, name};
  Node& out = add(g, "output", {9, 9});
  out.params = {{"identifier", Value::of_text("baseColor")}, {"usage", Value::of_enum(0)}};
  out.inputValues.emplace("x", TypeCode::Float2);
  // Returns the first node of a definition, or 0 if there is none. It is called after all nodes
  // have been added.
  const auto id_of = [&](std::string_view def) {
    for (const Node& n : g.nodes)
      if (n.def == def) return n.id;
    return NodeId{0};
  };
  const NodeId blend = id_of("blend"), uniform = id_of("uniform"), dot = id_of("dot");
  // Covers wires from native nodes, a local instance, an external instance and both placeholders.
  // The inputs `in` and `src`, declared above, each receive a wire here.
  g.connections = {{uniform, "output", blend, "foreground"},
                   {local.id, "height", blend, "background"},
                   {external.id, "mask", blend, "mask"},
                   {blend, "output", dot, "input"},
                   {uniform, "output", external.id, "in"},
                   {instance_ph.id, "b", out.id, "input"},
                   {filter_ph.id, "output_2", instance_ph.id, "src"}};

  // Annotations take their ids from the graph's counter when read.
  g.frames.push_back(Frame{g.nextId++, "Title", false, "about", {10, 20, 300, 200}, {0, 0, 0, 0.5f}});
  g.comments.push_back(Comment{g.nextId++, "note", {-5, 7}, {100, 50}});
  g.pins.push_back(Pin{g.nextId++, "here", {3, 4}});
  // Wires come back grouped by the node they end at.
  std::stable_sort(g.connections.begin(), g.connections.end(),
                   [](const Connection& a, const Connection& b) { return a.to < b.to; });

  const std::string text = write(doc);
  const auto r = read(text);
  EXPECT_EQ(r.warnings.size(), 2u) << ::testing::PrintToString(r.warnings);  // the two placeholders
  ASSERT_EQ(r.document.graphs.size(), 2u);
  const Graph& back = r.document.graphs[0];
  ASSERT_EQ(back.nodes.size(), g.nodes.size());
  // Comparing node by node first names the definition that differs, which the comparison of whole
  // graphs below cannot do.
  for (std::size_t i = 0; i < g.nodes.size(); ++i) EXPECT_EQ(back.nodes[i], g.nodes[i]) << g.nodes[i].def;
  EXPECT_TRUE(back.connections == g.connections);
  EXPECT_TRUE(back == g);
  EXPECT_EQ(back.exposed, g.exposed);
  EXPECT_EQ(back.frames, g.frames);
  EXPECT_EQ(back.comments, g.comments);
  EXPECT_EQ(back.pins, g.pins);
  EXPECT_EQ(back.nextId, g.nextId);
  EXPECT_TRUE(r.document.graphs[1] == sub);
  // Writing the document that was read must also assign the same uids, so an unstable numbering or
  // a lost detail that the comparisons above ignore would show here.
  EXPECT_TRUE(write(r.document) == text);  // byte for byte
}

}  // namespace sbs_comp_node_test
}  // namespace olv
