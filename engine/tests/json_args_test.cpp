/*
 * Fixes the exact wording of command errors and the way JSON arguments become typed values.
 * Failures of several kinds convert to EngineError, whose text is what a caller sees;
 * read_argument looks up a key, reads it as the wanted type and files a refusal under the
 * command's name. The value tests use read_both and expect_read to cover two reading paths, direct
 * and held back, which mostly agree but differ in a few messages and in one accepted form. Both
 * the accepted values and the texts are part of what is checked, so rewording a message breaks
 * these tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "engine/command_error.hpp"
#include "engine/json_args.hpp"
#include "engine/tests/engine_json_test_util.hpp"

namespace olv {
namespace json_args_test {

using test::expect_read;
using test::read_both;

TEST(CommandErrors, ShowTheirCommandOrReason) {
  EXPECT_EQ(EngineError(command_error("graph.connect", "the source has no outputs")).text(),
            "`graph.connect`: the source has no outputs");
  EXPECT_EQ(EngineError(command_error_owned("package", "The inspected package is no longer open")).text(),
            "`package`: The inspected package is no longer open");
  EXPECT_EQ(EngineError(UnknownCommand{"graph.nope"}).text(), "unknown command `graph.nope`");
  EXPECT_EQ(EngineError(CommandUnavailable{"file.export", "no graph is open"}).text(),
            "`file.export` is not available: no graph is open");
  // Graph, format and plain errors convert to EngineError as well, but their text carries no
  // command name in backticks.
  EXPECT_EQ(EngineError(GraphError::no_node(7)).text(), "no node 7");
  EXPECT_EQ(EngineError(GraphError::cycle()).text(), "that connection would make a cycle");
  EXPECT_EQ(EngineError(FormatError::package("the root element is not <package>")).text(),
            "not a Olvenic package: the root element is not <package>");
  EXPECT_EQ(EngineError(FormatError::image("8193x1 is outside 1..=8192 pixels")).text(),
            "image: 8193x1 is outside 1..=8192 pixels");
  EXPECT_EQ(EngineError(FormatError::io("read `a.sbs` failed")).text(), "I/O: read `a.sbs` failed");
  EXPECT_EQ(EngineError(EngineError::Plain{"disk full"}).text(), "disk full");

  // A handler's expected<T, EngineError> takes the command failure as it is.
  std::expected<int, EngineError> r = std::unexpected(command_error("edit", "no package is open"));
  // command_error() gives a pointer to the command failure held inside. The check has to stop the
  // test here, because the next line dereferences that pointer.
  ASSERT_NE(r.error().command_error(), nullptr);
  EXPECT_EQ(r.error().command_error()->command, "edit");
}

TEST(CommandErrors, RefusedArgumentsFailUnderTheCommand) {
  // The capital P in Pattern is deliberate: the lookup for "pattern" below must miss it.
  const Json args = *parse_json(R"({"graph": 2, "Pattern": {}, "size": [16, -1]})");
  EXPECT_EQ(*read_argument<std::uint32_t>("graph.cook", args, "graph"), 2u);
  // Keys match exactly, and an absent one reads as null.
  const auto pattern = read_argument<PatternGraph>("graph.pattern.set", args, "pattern");
  ASSERT_FALSE(pattern.has_value());
  EXPECT_EQ(EngineError(pattern.error()).text(),
            "`graph.pattern.set`: invalid type: null, expected struct PatternGraph");
  using Size = std::array<std::uint32_t, 2>;
  // A refused element inside an array fails the whole argument. The message names the value and
  // the element type, but neither the key nor the position in the array.
  EXPECT_EQ(read_argument<Size>("file.export", args, "size").error(),
            command_error("file.export", "invalid value: integer `-1`, expected u32"));
  // An absent key reads as null, and null is a valid optional, so leaving out an optional argument
  // is not an error. The same null was refused for PatternGraph above.
  EXPECT_EQ(*read_argument<std::optional<std::string>>("graph.cook", args, "name"), std::nullopt);
}

TEST(EngineJson, ValueTreesWidenFloatsAndWriteNonFiniteAsNull) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float f;
    const char* text;
  };
  // The float is widened to double before it is written, so 0.1f shows the digits of its nearest
  // float rather than 0.1. A whole number keeps its ".0" and stays a floating point value. JSON
  // has no form for NaN or infinity, hence null.
  for (const Case& c : std::vector<Case>{{0.1f, "0.10000000149011612"},
                                         {1.0f, "1.0"},
                                         {std::nanf(""), "null"},
                                         {inf, "null"},
                                         {-inf, "null"}}) {
    JsonTreeWriter w;
    w.f32(c.f);
    EXPECT_EQ(json_text(w.take()), c.text) << c.f;
  }
  EXPECT_EQ(json_text(to_json(std::int32_t{-1})), "-1");
  // This value is above the signed 32-bit maximum of 2147483647, so passing through a signed type
  // would turn it negative.
  EXPECT_EQ(json_text(to_json(std::uint32_t{4000000000u})), "4000000000");

  // Keys come out in byte order whatever order the record declares them in.
  EXPECT_EQ(json_text(to_json(Connection{1, "out", 2, "in"})), R"({"from":1,"fromPort":"out","to":2,"toPort":"in"})");
  // Only object keys are sorted; list elements keep the order they were given in.
  EXPECT_EQ(json_text(to_json(std::vector<std::string>{"b", "B", "a"})), R"(["b","B","a"])");
}

TEST(EngineJson, InvalidTypeDescribesWhatWasFound) {
  struct Case {
    Json found;
    const char* text;
  };
  // Numbers are described by how they are stored, so 1.0 is a floating point value and not an
  // integer. Strings are shown quoted with their escapes, while sequences and maps are named
  // without their content.
  const std::vector<Case> cases = {
      {Json(), "invalid type: null, expected a number"},
      {Json(true), "invalid type: boolean `true`, expected a number"},
      {Json(-5), "invalid type: integer `-5`, expected a number"},
      {Json(1.5), "invalid type: floating point `1.5`, expected a number"},
      {Json(1.0), "invalid type: floating point `1.0`, expected a number"},
      {Json("x"), "invalid type: string \"x\", expected a number"},
      {Json("a\"b\\c\n"), "invalid type: string \"a\\\"b\\\\c\\n\", expected a number"},
      {Json(JsonArray{}), "invalid type: sequence, expected a number"},
      {Json(JsonObject{}), "invalid type: map, expected a number"},
  };
  for (const Case& c : cases) EXPECT_EQ(json_value_invalid_type(c.found, "a number"), c.text);
}

TEST(EngineJson, Integers) {
  EXPECT_EQ(read_both<std::uint32_t>("5"), 5u);
  EXPECT_EQ(read_both<std::uint32_t>("4294967295"), 4294967295u);
  expect_read<std::uint32_t>("-1", "invalid value: integer `-1`, expected u32");
  expect_read<std::uint32_t>("4294967296", "invalid value: integer `4294967296`, expected u32");
  // A number of the right kind but out of range is an "invalid value"; another kind of value is an
  // "invalid type". 5.0 falls in the second group although it is whole, since fractions are never
  // rounded or converted to integers.
  expect_read<std::uint32_t>("5.0", "invalid type: floating point `5.0`, expected u32");
  expect_read<std::uint32_t>("\"5\"", "invalid type: string \"5\", expected u32");
  expect_read<std::uint32_t>("null", "invalid type: null, expected u32");

  // The top of the unsigned 64-bit range does not fit a signed 64-bit integer, so the parser has
  // to keep it as unsigned for this to read exactly.
  EXPECT_EQ(read_both<std::uint64_t>("18446744073709551615"), 18446744073709551615u);
  expect_read<std::uint64_t>("-1", "invalid value: integer `-1`, expected u64");
  // An exponent makes the number floating point, and the message prints the parsed value, 1000.0,
  // instead of the text 1e3.
  expect_read<std::uint64_t>("1e3", "invalid type: floating point `1000.0`, expected u64");

  EXPECT_EQ(read_both<std::int32_t>("-2147483648"), std::numeric_limits<std::int32_t>::min());
  expect_read<std::int32_t>("2147483648", "invalid value: integer `2147483648`, expected i32");
  expect_read<std::int32_t>("-2147483649", "invalid value: integer `-2147483649`, expected i32");
  expect_read<std::int32_t>("true", "invalid type: boolean `true`, expected i32");

  // An index on the buffered path.
  Json seven = 7;
  std::size_t index = 0;
  // The codec returns a status and writes the number through its second parameter. Its messages
  // call the type usize, whatever std::size_t is on the platform.
  ASSERT_TRUE(IndexCodec::read(content_view(JsonIn(seven)), index));
  EXPECT_EQ(index, 7u);
  Json minus = -1;
  EXPECT_EQ(IndexCodec::read(content_view(JsonIn(minus)), index).error().message,
            "invalid value: integer `-1`, expected usize");
  Json half = 0.5;
  EXPECT_EQ(IndexCodec::read(content_view(JsonIn(half)), index).error().message,
            "invalid type: floating point `0.5`, expected usize");
}

TEST(EngineJson, FixedArraysWordSurplusByPath) {
  EXPECT_EQ(read_both<Float2>("[3, -2]"), (Float2{3.0f, -2.0f}));
  // 1e39 is beyond the largest float, about 3.4e38. It becomes infinity with its sign kept, where
  // an integer out of range would be refused.
  EXPECT_EQ(read_both<Float3>("[1e39, -1e39, 0.1]"),
            (Float3{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.1f}));
  expect_read<Float2>("[1]", "invalid length 1, expected an array of length 2");
  expect_read<Float2>("[]", "invalid length 0, expected an array of length 2");
  // Surplus elements are worded differently by the two paths: the third argument is the direct
  // text and the fourth the held-back one. When the fourth is left out, one text covers both, as
  // with the arrays that are too short above.
  expect_read<Float2>("[1, 2, 3]", "invalid length 3, expected fewer elements in array",
                      "invalid length 3, expected 2 elements in sequence");
  expect_read<Float4>("[1, 2, 3, 4, 5]", "invalid length 5, expected fewer elements in array",
                      "invalid length 5, expected 4 elements in sequence");
  expect_read<Float2>("{}", "invalid type: map, expected an array of length 2");
  // An element error names the element type f32, not the array that was asked for.
  expect_read<Float2>("[\"1\", 2]", "invalid type: string \"1\", expected f32");
  // The first refused element ends the read before the length is judged.
  expect_read<Float2>("[1, null, 3]", "invalid type: null, expected f32");

  using BoolPair = std::array<bool, 2>;
  EXPECT_EQ(read_both<BoolPair>("[true, false]"), (BoolPair{true, false}));
  // Numbers do not stand in for booleans, not even 1 for true.
  expect_read<BoolPair>("[true, 1]", "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(read_both<Int2>("[-1, 2]"), (Int2{-1, 2}));
  expect_read<Int2>("[1, 2.5]", "invalid type: floating point `2.5`, expected i32");
}

TEST(EngineJson, TextsAndLists) {
  EXPECT_EQ(read_both<std::string>("\"\""), "");
  expect_read<std::string>("3", "invalid type: integer `3`, expected a string");
  EXPECT_EQ(read_both<std::vector<std::uint32_t>>("[4, 0, 9]"), (std::vector<std::uint32_t>{4, 0, 9}));
  expect_read<std::vector<std::uint32_t>>("{}", "invalid type: map, expected a sequence");
  expect_read<std::vector<std::uint32_t>>("null", "invalid type: null, expected a sequence");
  expect_read<std::vector<std::uint32_t>>("[1, -2]", "invalid value: integer `-2`, expected u32");
  // The optional wrapper is what accepts null; the bare list two checks above refuses it.
  EXPECT_EQ(read_both<std::optional<std::vector<std::string>>>("null"), std::nullopt);
}

TEST(EngineJson, EnumerationsByNameOrSingleKeyObject) {
  EXPECT_EQ(read_both<Inheritance>(R"("relativeToParent")"), Inheritance::RelativeToParent);
  // A variant may also be written as an object whose one key is its name. These variants carry no
  // data, so the value under the key must be null, and the 1 in the next check is refused as not
  // being a unit.
  EXPECT_EQ(read_both<Inheritance>(R"({"absolute": null})"), Inheritance::Absolute);
  expect_read<Inheritance>(R"({"absolute": 1})", "invalid type: integer `1`, expected unit");
  // An empty object stands for null only in held-back content.
  expect_read<Inheritance>(R"({"absolute": {}})", "invalid type: map, expected unit", "");
  // No key and two keys fail with the same text: the object form needs exactly one.
  expect_read<Inheritance>("{}", "invalid value: map, expected map with a single key");
  expect_read<Inheritance>(R"({"absolute": null, "relativeToInput": null})",
                           "invalid value: map, expected map with a single key");
  expect_read<Inheritance>("3", "invalid type: integer `3`, expected string or map");
  // Names are matched with their case, and the refusal lists the accepted spellings in a fixed
  // order.
  expect_read<Inheritance>(R"("Absolute")",
                           "unknown variant `Absolute`, expected one of `absolute`, `relativeToInput`, "
                           "`relativeToParent`");

  const std::string kinds =
      "one of `float`, `float2`, `float3`, `float4`, `int`, `int2`, `int3`, `int4`, `bool`, `color`, `enum`, "
      "`text`, `curve`, `gradient`, `function`, `patternGraph`";
  EXPECT_EQ(read_both<ValueKind>(R"("patternGraph")"), ValueKind::PatternGraph);
  expect_read<ValueKind>(R"("Float")", "unknown variant `Float`, expected " + kinds);

  // Spelling differs between enumerations: "Float" is right for a type code but was refused as a
  // value kind above, and "float" is the other way round.
  EXPECT_EQ(read_both<TypeCode::Member>(R"("Float")"), TypeCode::Float);
  EXPECT_EQ(read_both<TypeCode::Member>(R"({"String": null})"), TypeCode::String);
  expect_read<TypeCode::Member>(R"("float")",
                                "unknown variant `float`, expected one of `Boolean`, `Integer`, `Integer2`, "
                                "`Integer3`, `Integer4`, `Float`, `Float2`, `Float3`, `Float4`, `String`");

  // Base parameter names are all lower case with no separator, so "randomseed" stands for
  // RandomSeed.
  EXPECT_EQ(read_both<BaseParameter::Key>(R"("randomseed")"), BaseParameter::RandomSeed);
  expect_read<BaseParameter::Key>(R"("seed")",
                                  "unknown variant `seed`, expected one of `outputsize`, `format`, `pixelsize`, "
                                  "`pixelratio`, `tiling`, `randomseed`");
  EXPECT_EQ(read_both<OutputFormat>(R"("f16")"), OutputFormat::F16);
  EXPECT_EQ(read_both<ParameterEditor>(R"("toggle")"), ParameterEditor::Toggle);
}

TEST(EngineJson, VariantNamesOfTaggedRecords) {
  // The cases hold spans, which do not own their names, so these arrays must outlive the table.
  static constexpr std::array<std::string_view, 2> two{"frame", "comment"};
  static constexpr std::array<std::string_view, 6> six{"add", "move", "connect", "disconnect", "root", "value"};
  struct Case {
    Json tag;
    std::span<const std::string_view> names;
    const char* error;  // "" reads
  };
  // Two names are joined with "or"; a longer list is introduced by "one of". The tag must be a
  // plain string, and null gets no special treatment.
  const std::vector<Case> cases = {
      {Json("connect"), six, ""},
      {Json("Add"), six,
       "unknown variant `Add`, expected one of `add`, `move`, `connect`, `disconnect`, `root`, `value`"},
      {Json("pin"), two, "unknown variant `pin`, expected `frame` or `comment`"},
      {Json(3), six, "invalid type: integer `3`, expected variant identifier"},
      {Json(), six, "invalid type: null, expected variant identifier"},
      // The one-key object of an enumeration does not name a variant here.
      {*parse_json(R"({"add": null})"), six, "invalid type: map, expected variant identifier"},
  };
  for (const Case& c : cases) {
    // 99 lies outside both lists, so a successful read that forgot to set the index would show up
    // below.
    std::size_t index = 99;
    auto st = read_variant_name(argument_view(c.tag), c.names, index);
    // Success is turned into an empty string, so a single comparison covers both outcomes.
    EXPECT_EQ(st ? std::string() : st.error().message, c.error) << json_text(c.tag);
    // Only the "connect" row reads, and it stands at position 2 of the six names. Another row that
    // succeeds at a different position would need its own expected index.
    if (st) {
      EXPECT_EQ(index, 2u);
    }
  }
}

}  // namespace json_args_test
}  // namespace olv
