/*
 * Checks the JSON forms of the document records by building a graph in memory, writing it, and
 * comparing the text or reading it back. The hand-filled graph from wood_graph feeds three of the
 * tests: one compares its whole text with a stored file, one round-trips its nodes, and one
 * round-trips its exposed parameters. A change to that graph therefore changes the stored text as
 * well. The other tests give short literal texts to the readers and pin the defaults, the array
 * form of a connection, and the exact error messages with their positions.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "core/document_json.hpp"

namespace olv {
namespace document_json_test {

// Binary mode keeps line ends as they are in the file, so the comparison is byte for byte. A file
// that cannot be opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One graph touching every member of the graph form.
Graph wood_graph() {
  Graph g("Wood");
  g.folder = "Materials";
  // The nodes are later addressed as g.nodes[0], [1] and [2], so the order of these three calls
  // matters. The positions mix values that a float holds exactly, such as 16.25, with 0.1, which
  // it does not.
  const NodeId a = *g.add_node("uniform", {-32.5f, 0.0f});
  const NodeId b = *g.add_node("blend", {96.0f, 16.25f});
  const NodeId c = *g.add_node("graph_instance", {0.1f, 200.0f});
  g.nodes[0].params["outputcolor"] = Value::of_color({1.0f, 0.5f, 0.0f, 1.0f});
  // All nodes are added before this reference is taken; adding another while it is in use could
  // move the nodes and leave it dangling.
  Node& blend = g.nodes[1];
  blend.label = "Mix";
  blend.bindings["opacity"] = "amount";
  blend.inputValues.emplace("k", TypeCode::Float);
  blend.base.sizeMode = SizeMode::Absolute;
  blend.base.size = {9, -1};
  blend.base.format = OutputFormat::F16;
  blend.base.seed = 7;
  blend.base.tiling = {false, true};
  blend.disabled = true;
  GraphInstance inst;
  inst.graph = "Tools/Tile";
  inst.inputs = {GraphPort{"in", 1}};
  inst.outputs = {GraphPort{"out", 2}};
  // Set so that the test has something to leave out: if the writer began to emit this member, the
  // text would no longer match the stored file.
  inst.cached_label = "never written";
  g.nodes[2].instance = inst;
  // EXPECT is used because ASSERT needs a function that returns void. A refused connection still
  // marks the calling test as failed.
  EXPECT_TRUE(g.connect(a, "unique_filter_output", b, "source").has_value());
  (void)c;

  g.frames = {Frame{1, "Base", true, "", {0.0f, 0.0f, 100.0f, 50.0f}, {0.1f, 0.2f, 0.3f, 1.0f}}};
  g.comments = {Comment{2, "note \"quoted\"\n", {5.0f, 6.0f}, {180.0f, 70.0f}}};
  g.pins = {Pin{3, "here", {1.0f, 2.0f}}};
  g.size = {11, 10};
  g.format = OutputFormat::U8;
  g.seed = -3;
  g.pixelRatio = 1;
  g.pixelRatioMode = Inheritance::Absolute;
  g.tiling = {true, false};
  g.tilingMode = Inheritance::RelativeToParent;
  // NaN never compares equal to itself, so a float by float comparison of this graph with a copy
  // would fail. The tests compare its text, its nodes and its exposed parameters instead.
  g.physicalSize = {100.0f, 100.0f, std::numeric_limits<float>::quiet_NaN()};

  // The two parameters complement each other: the first sets editor, clamp and description but no
  // step, the second sets step, group, range and options but no editor. Between them the optional
  // members appear both set and unset.
  ExposedParameter amount;
  amount.id = "amount";
  amount.label = "Amount";
  amount.default_value = Value::of_float(0.5f);
  amount.description = "How much";
  amount.editor = ParameterEditor::Slider;
  amount.clamp = true;
  ExposedParameter mode;
  mode.id = "mode";
  mode.label = "Mode";
  mode.group = "Blend";
  mode.default_value = Value::of_enum(1);
  mode.step = 0.25f;
  mode.min = -1.0f;
  mode.max = 3.0f;
  mode.options = {"A", "B"};
  g.exposed = {amount, mode};
  // The input (0.75), the parameter's default (0.5) and the preset (0.25) differ, so a writer that
  // mixed them up would change the text.
  g.inputs["amount"] = Value::of_float(0.75f);
  GraphPreset soft;
  soft.name = "Soft";
  soft.values["amount"] = Value::of_float(0.25f);
  g.presets = {soft};
  g.inputImages["mask"] = "Resources/mask.png";
  g.inputImagesLinear.insert("mask");
  g.attributes.label = "Wood";
  g.attributes.author = "Olvenic";
  return g;
}

TEST(GraphRecordJson, WriterMatchesTheReviewedGoldenText) {
  const std::string golden = read_file(std::string(OLVENIC_TEST_DATA) + "/graph_wood.json");
  // Stops here when the stored text is missing, before the comparison prints the whole graph as a
  // difference.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(to_json_text(wood_graph(), JsonStyle::Pretty) + "\n", golden);
}

TEST(GraphRecordJson, OptionalMembersOfANewGraph) {
  // Pins the key order and the members of an untouched graph: empty lists and the null function
  // are written, while folder, presets and the two input image members are left out.
  EXPECT_EQ(to_json_text(Graph("G")),
            "{\"name\":\"G\",\"function\":null,\"functionType\":0,\"nodes\":[],\"connections\":[],"
            "\"frames\":[],\"comments\":[],\"pins\":[],\"size\":[10,10],\"format\":\"u16\","
            "\"seed\":0,\"pixelRatio\":0,\"pixelRatioMode\":\"relativeToInput\","
            "\"tiling\":[true,true],\"tilingMode\":\"relativeToInput\","
            "\"physicalSize\":[0.0,0.0,0.0],\"exposed\":[],\"inputs\":{},"
            "\"attributes\":{\"label\":\"\",\"category\":\"\",\"description\":\"\",\"author\":\"\","
            "\"authorUrl\":\"\",\"tags\":\"\",\"group\":\"\",\"userData\":\"\"},\"nextId\":1}");
}

TEST(NodeJson, RoundTripAndDefaults) {
  const Graph g = wood_graph();
  // Each node takes both routes, through text and through a value tree, since the two readers can
  // differ.
  for (const Node& n : g.nodes) {
    const auto back = from_json_text<Node>(to_json_text(n));
    ASSERT_TRUE(back.has_value()) << back.error();
    Node want = n;
    if (want.instance) want.instance->cached_label.clear();  // not part of the form
    EXPECT_EQ(*back, want);
    const auto from_tree = from_json<Node>(to_json(n));
    ASSERT_TRUE(from_tree.has_value()) << from_tree.error();
    EXPECT_EQ(*from_tree, want);
  }

  // Only id, def and pos carry needed data here. An explicit null instance reads as unset, the
  // unknown key x is skipped, and the integer 1 is accepted as a float.
  const auto pasted = from_json_text<Node>(
      R"({"id": 5, "def": "blur", "pos": [1, 2.5], "disabled": false, "instance": null, "x": [1]})");
  ASSERT_TRUE(pasted.has_value()) << pasted.error();
  EXPECT_EQ(pasted->id, 5u);
  EXPECT_EQ(pasted->pos, (Float2{1.0f, 2.5f}));
  EXPECT_FALSE(pasted->disabled);
  EXPECT_FALSE(pasted->instance);
  EXPECT_EQ(pasted->base, BaseParameters{});
}

TEST(NodeJson, ReadingErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Columns count from 1 and point at the last character read. In the first row the missing id is
  // noticed at the closing brace, character 30. In the last row the repeated key is refused at its
  // closing quote, character 14, before its value is read.
  const Case cases[] = {
      {R"({"def": "blur", "pos": [0, 0]})", "missing field `id` at line 1 column 30"},
      {R"({"id": 1, "pos": [0, 0]})", "missing field `def` at line 1 column 24"},
      {R"({"id": 1, "def": "blur"})", "missing field `pos` at line 1 column 24"},
      {R"({"id": 1, "def": "b", "pos": [0, 0], "inputValues": {"k": "Float5"}})",
       "unknown variant `Float5`, expected one of `Boolean`, `Integer`, `Integer2`, `Integer3`, "
       "`Integer4`, `Float`, `Float2`, `Float3`, `Float4`, `String` at line 1 column 66"},
      {R"({"id": 1, "def": "b", "pos": [0, 0], "base": {"format": "u32"}})",
       "unknown variant `u32`, expected one of `inherit`, `u8`, `u16`, `f16`, `f32` at line 1 "
       "column 61"},
      {R"({"id": 1, "def": "b", "pos": [0, 0], "base": {"functions": {"seed": {}}}})",
       "unknown variant `seed`, expected one of `outputsize`, `format`, `pixelsize`, "
       "`pixelratio`, `tiling`, `randomseed` at line 1 column 66"},
      {R"({"id": 1, "def": "b", "pos": [0, 0], "base": {"tiling": null}})",
       "invalid type: unit value, expected an array of length 2 at line 1 column 60"},
      {R"({"id": 1, "id": 2, "def": "b", "pos": [0, 0]})",
       "duplicate field `id` at line 1 column 14"},
  };
  for (const Case& c : cases) {
    const auto r = from_json_text<Node>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(BaseParametersJson, AbsentKeysTakeDefaults) {
  const auto b = from_json_text<BaseParameters>(R"({"sizeMode": "absolute"})");
  ASSERT_TRUE(b.has_value()) << b.error();
  BaseParameters want;
  want.sizeMode = SizeMode::Absolute;
  EXPECT_EQ(*b, want);

  // The functions map is written in key-number order, only when present.
  BaseParameters with_fn;
  // The later key goes in first, so output in insertion order would fail the position check below.
  with_fn.functions[BaseParameter::RandomSeed] = FunctionGraph{};
  with_fn.functions[BaseParameter::OutputSize] = FunctionGraph{};
  const std::string text = to_json_text(with_fn);
  // A missing "outputsize" gives npos, the largest position, and fails here. A missing
  // "randomseed" would pass this line, but the round trip below would catch it.
  EXPECT_LT(text.find("\"outputsize\""), text.find("\"randomseed\""));
  EXPECT_EQ(to_json_text(BaseParameters{}).find("functions"), std::string::npos);
  const auto back = from_json_text<BaseParameters>(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, with_fn);
}

TEST(ExposedParameterJson, RequiredKeysAndDefaults) {
  const auto p = from_json_text<ExposedParameter>(
      R"({"id": "a", "label": "A", "default": {"t": "int", "v": 2}})");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->default_value, Value::of_int(2));
  EXPECT_FALSE(p->clamp);
  // An absent range reads as 0 to 1, not as 0 to 0.
  EXPECT_EQ(p->min, 0.0f);
  EXPECT_EQ(p->max, 1.0f);
  EXPECT_FALSE(p->editor);
  EXPECT_FALSE(p->step);

  const auto missing = from_json_text<ExposedParameter>(R"({"id": "a", "label": "A"})");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "missing field `default` at line 1 column 25");

  const Graph g = wood_graph();
  for (const ExposedParameter& e : g.exposed) {
    const auto back = from_json<ExposedParameter>(to_json(e));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, e);
  }
}

// A connection is written as an object but also read from an array, whose elements follow the
// order of the written keys.
TEST(ConnectionJson, AllFourKeys) {
  const Connection c{1, "out", 2, "in"};
  EXPECT_EQ(to_json_text(c), R"({"from":1,"fromPort":"out","to":2,"toPort":"in"})");
  const auto back = from_json_text<Connection>(R"([1, "out", 2, "in"])");
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, c);
}

}  // namespace document_json_test
}  // namespace olv
