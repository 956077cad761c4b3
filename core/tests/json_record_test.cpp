/*
 * Checks how JSON is read into and written from plain structs through JsonRecord, JsonEnumNames
 * and JsonTagged specialisations. The structs come first, then the specialisations that list their
 * keys, then tests that send records through them. Reading takes two paths, from a parsed value
 * tree and straight from text, and most error cases name the message expected from each. Writing
 * is compared as exact text, both from the record itself and from its tree, and then read back.
 * The specialisations stand in namespace olv, before the tests that use them, so the code switches
 * between the two namespaces.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/json_record.hpp"
#include "core/tests/json_test_util.hpp"

namespace olv {
namespace json_record_test {

// Small records shaped like the document model's, declared the way the
// model declares its own.
enum class Kind : std::uint8_t { Paramset, Markov2, Addnode, Passthrough };

struct Pin {
  std::uint64_t id = 0;
  std::string name;
  std::array<float, 2> pos{};
  bool operator==(const Pin&) const = default;
};

// Has no operator==, so tests compare its members one at a time. The initialiser of size matters:
// it is the value a record gets when the input leaves size out.
struct Comment {
  std::uint64_t id = 0;
  std::string text;
  std::array<float, 2> pos{};
  std::array<float, 2> size{180.0f, 70.0f};
};

// Mixes required, defaulted and omitted fields with nested optionals. The defaulted operator==
// compares the floats in pos directly, so a Step holding NaN is unequal even to its own copy.
struct Step {
  std::uint32_t id = 0;
  std::uint32_t type_code = 0;
  std::string op;
  std::optional<std::vector<std::string>> missing;
  std::string missing_data;
  // Emptiness exists at two levels here: the list can be empty, and a null element inside it reads
  // as nullopt while keeping its place.
  std::vector<std::optional<std::uint32_t>> inputs;
  std::optional<Pin> pin;
  std::array<float, 2> pos{};
  bool operator==(const Step&) const = default;
};

// Covers a list of records, an optional, an enumeration and a map with free keys. Params is a
// std::map, so its keys are written sorted whatever order they were inserted in.
struct Pattern {
  std::vector<Pin> pins;
  std::optional<std::uint32_t> root;
  Kind kind = Kind::Paramset;
  std::map<std::string, std::int32_t> params;
  bool operator==(const Pattern&) const = default;
};

}  // namespace json_record_test

// Names are matched to enumerators by position: "markov2" at index 1 stands for Kind::Markov2,
// whose value is 1. Reordering either list without the other changes what a text means while still
// compiling.
template <>
struct JsonEnumNames<json_record_test::Kind> {
  static constexpr std::array<std::string_view, 4> names{"paramset", "markov2", "addnode", "passthrough"};
};

// No field has a default, so each key must be present. The order of the tuple is also the order of
// keys in written text and of elements in the array form, as in [1,"p",[0,1]].
template <>
struct JsonRecord<json_record_test::Pin> {
  static constexpr std::string_view name = "Pin";
  static constexpr auto fields = std::tuple{
      json_field("id", &json_record_test::Pin::id),
      json_field("name", &json_record_test::Pin::name),
      json_field("pos", &json_record_test::Pin::pos),
  };
};

// Size comes last so that a three-element array can leave it out and still fill the required
// fields before it.
template <>
struct JsonRecord<json_record_test::Comment> {
  static constexpr std::string_view name = "Comment";
  static constexpr auto fields = std::tuple{
      json_field("id", &json_record_test::Comment::id),
      json_field("text", &json_record_test::Comment::text),
      json_field("pos", &json_record_test::Comment::pos),
      json_field("size", &json_record_test::Comment::size).defaulted(),
  };
};

// The modifiers act on different sides: defaulted() lets input leave a field out, omit_empty()
// leaves it out of output. Type_code has just the first, so its 0 is still written. Omitted fields
// keep their position in the array form, where null or "" must hold the place if later elements
// follow.
template <>
struct JsonRecord<json_record_test::Step> {
  static constexpr std::string_view name = "Step";
  static constexpr auto fields = std::tuple{
      json_field("id", &json_record_test::Step::id),
      json_field("type_code", &json_record_test::Step::type_code).defaulted(),
      json_field("op", &json_record_test::Step::op),
      json_field("missing", &json_record_test::Step::missing).defaulted().omit_empty(),
      json_field("missing_data", &json_record_test::Step::missing_data).defaulted().omit_empty(),
      json_field("inputs", &json_record_test::Step::inputs).defaulted(),
      json_field("pin", &json_record_test::Step::pin).defaulted().omit_empty(),
      json_field("pos", &json_record_test::Step::pos).defaulted(),
  };
};

// Root uses object_default(): its key may be absent from an object, but an array has to reach its
// position. Since root is not omitted on writing, an unset one appears as null.
template <>
struct JsonRecord<json_record_test::Pattern> {
  static constexpr std::string_view name = "Pattern";
  static constexpr auto fields = std::tuple{
      json_field("pins", &json_record_test::Pattern::pins),
      json_field("root", &json_record_test::Pattern::root).object_default(),
      json_field("kind", &json_record_test::Pattern::kind).defaulted(),
      json_field("params", &json_record_test::Pattern::params).defaulted().omit_if([](const std::map<std::string, std::int32_t>& m) {
        // Dropping an empty map loses nothing, because params is defaulted and an absent key reads
        // back as an empty map.
        return m.empty();
      }),
  };
};

namespace json_record_test {

// Two expectations are needed because messages from text end in a position, and because some
// inputs fail on one path and read on the other, such as a repeated key.
struct ReadCase {
  std::string text;
  std::string from_tree;  // expected error from the value tree ("" = reads)
  std::string from_text;  // expected error from the text ("" = reads)
};

// Runs each case through both readers. The text must be valid JSON even when the record is to be
// refused, since the ASSERT on parsing ends the helper and skips the cases after it.
template <class T>
void check_cases(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    auto tree = parse_json(c.text);
    ASSERT_TRUE(tree.has_value()) << c.text;
    auto a = from_json<T>(*tree);
    auto b = from_json_text<T>(c.text);
    // The streamed a.error() is evaluated just when the expectation fails, which is when an error
    // exists. The other branch puts the word "reads" in place of a message, so an unexpected
    // success shows up as a mismatch without touching error().
    if (c.from_tree.empty()) EXPECT_TRUE(a.has_value()) << c.text << ": " << a.error();
    else EXPECT_EQ(a.has_value() ? std::string("reads") : a.error(), c.from_tree) << c.text;
    if (c.from_text.empty()) EXPECT_TRUE(b.has_value()) << c.text << ": " << b.error();
    else EXPECT_EQ(b.has_value() ? std::string("reads") : b.error(), c.from_text) << c.text;
  }
}

TEST(JsonRecordRead, StepMessagesFromTreesAndText) {
  // Columns count from 1 and point at the last character consumed. In the first case the second
  // "op" key spans columns 18 to 21, so the duplicate is reported at 21, before its value is read.
  // The tree has already merged repeated keys, so that path has nothing to report. For [7] the
  // length given is 2, not 1: id takes element 0, type_code at index 1 falls back to its default,
  // and op at index 2 is the first field that cannot be filled. The pair 4294967296 and 4294967295
  // marks the upper edge of u32.
  check_cases<Step>({
      {R"({"id":1,"op":"a","op":"b"})", "", "duplicate field `op` at line 1 column 21"},
      {R"({"id":1,"op":"a","op":"a"})", "", "duplicate field `op` at line 1 column 21"},
      {R"({"id":1})", "missing field `op`", "missing field `op` at line 1 column 8"},
      {R"({"op":"x"})", "missing field `id`", "missing field `id` at line 1 column 10"},
      {R"({"id":1.0,"op":"x"})", "invalid type: floating point `1.0`, expected u32",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 9"},
      {R"({"id":-1,"op":"x"})", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u32 at line 1 column 8"},
      {R"({"id":4294967296,"op":"x"})", "invalid value: integer `4294967296`, expected u32",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 16"},
      {R"({"id":4294967295,"op":"x"})", "", ""},
      {R"({"id":1,"op":5})", "invalid type: integer `5`, expected a string",
       "invalid type: integer `5`, expected a string at line 1 column 14"},
      {R"({"id":1,"op":"x","type_code":null})", "invalid type: unit value, expected u32",
       "invalid type: unit value, expected u32 at line 1 column 33"},
      {R"({"id":1,"op":"x","pos":[1,2,3]})", "invalid length 3, expected fewer elements in array",
       "invalid length 3, expected fewer elements in array at line 1 column 30"},
      {R"({"id":1,"op":"x","pos":[1]})", "invalid length 1, expected an array of length 2",
       "invalid length 1, expected an array of length 2 at line 1 column 26"},
      {R"({"id":1,"op":"x","pos":{}})", "invalid type: map, expected an array of length 2",
       "invalid type: map, expected an array of length 2 at line 1 column 25"},
      {R"({"id":1,"op":"x","pos":[true,1]})", "invalid type: boolean `true`, expected f32",
       "invalid type: boolean `true`, expected f32 at line 1 column 28"},
      {R"({"id":1,"op":"x","inputs":7})", "invalid type: integer `7`, expected a sequence",
       "invalid type: integer `7`, expected a sequence at line 1 column 27"},
      {R"({"id":1,"op":"x","missing":["a",2.5]})", "invalid type: floating point `2.5`, expected a string",
       "invalid type: floating point `2.5`, expected a string at line 1 column 35"},
      {R"({"id":1,"op":"x","pin":{"id":1,"name":"p"}})", "missing field `pos`",
       "missing field `pos` at line 1 column 42"},
      {"\"step\"", "invalid type: string \"step\", expected struct Step",
       "invalid type: string \"step\", expected struct Step at line 1 column 6"},
      {"[7]", "invalid length 2, expected struct Step with 8 elements",
       "invalid length 2, expected struct Step with 8 elements at line 1 column 3"},
      {R"([7,0,"x",null,"",[],null,[0,0],9])", "invalid length 9, expected fewer elements in array",
       "invalid length 9, expected fewer elements in array at line 1 column 33"},
      // Unknown keys are skipped whatever they hold, nested values included.
      {"{\"id\":1,\"comment\":{\"x\":[[[{\"y\":[]}]]],\"op\":1},\"op\":\"x\"}", "", ""},
  });
}

TEST(JsonRecordRead, DefaultsAndBothForms) {
  auto s = from_json_text<Step>(R"({"id": 1, "op": "const_float1", "extra": [1, 2]})");
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(s->type_code, 0u);
  EXPECT_FALSE(s->missing.has_value());
  EXPECT_TRUE(s->inputs.empty());
  EXPECT_EQ(s->pos, (std::array<float, 2>{0, 0}));

  // All eight positions are given. The null at index 3 stands for an absent missing list, and the
  // one at index 6 for an absent pin, while the null inside inputs becomes an element.
  auto a = from_json_text<Step>(R"([3, 256, "add", null, "", [null, 2], null, [1, 2.5]])");
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(a->id, 3u);
  EXPECT_EQ(a->type_code, 256u);
  EXPECT_EQ(a->inputs, (std::vector<std::optional<std::uint32_t>>{std::nullopt, 2u}));
  EXPECT_EQ(a->pos, (std::array<float, 2>{1.0f, 2.5f}));

  // A short array takes the defaults of the fields it leaves out.
  auto c = from_json_text<Comment>(R"([1, "t", [0, 0]])");
  ASSERT_TRUE(c.has_value()) << c.error();
  EXPECT_EQ(c->size, (std::array<float, 2>{180.0f, 70.0f}));
  // null is never an absent key.
  EXPECT_EQ(from_json_text<Comment>(R"({"id":1,"text":"t","pos":[0,0],"size":null})").error(),
            "invalid type: unit value, expected an array of length 2 at line 1 column 42");

  // A field defaulted only in the object form is still needed by an array.
  EXPECT_TRUE(from_json_text<Pattern>(R"({"pins": []})").has_value());
  // Pins fills index 0 and root at index 1 has no element, hence length 1. The kind and params
  // fields after it would have taken their defaults.
  EXPECT_EQ(from_json_text<Pattern>("[[]]").error(),
            "invalid length 1, expected struct Pattern with 4 elements at line 1 column 4");
  // An explicit null counts as the element for root, so the array now reaches far enough.
  EXPECT_TRUE(from_json_text<Pattern>("[[], null]").has_value());

  // Numbers into floats: integers and doubles to the nearest float.
  auto p = from_json<Pin>(*parse_json(R"({"id":18446744073709551615,"name":"","pos":[16777217,1e300]})"));
  ASSERT_TRUE(p.has_value()) << p.error();
  // This is the largest 64-bit unsigned value. A detour through double would round it, so the
  // comparison shows the integer arrives exactly.
  EXPECT_EQ(p->id, 18446744073709551615u);
  // 16777217 is 2^24 + 1, halfway between two neighbouring floats, and the tie goes to the even
  // one, 16777216.
  EXPECT_EQ(p->pos[0], 16777216.0f);
  // 1e300 is beyond the range of float and becomes infinity instead of an error, unlike integers,
  // which are refused when out of range.
  EXPECT_TRUE(std::isinf(p->pos[1]));
}

TEST(JsonRecordRead, EnumerationsMapsAndBufferedContent) {
  const std::string all = "one of `paramset`, `markov2`, `addnode`, `passthrough`";
  // An enumeration value may be a plain string or an object with one key whose value is null.
  // Names are matched with case, so "Paramset" is unknown. 2147483648 is one past the largest i32,
  // and the error points at its last digit, column 35.
  check_cases<Pattern>({
      {R"({"pins":[],"kind":"addnode"})", "", ""},
      {R"({"pins":[],"kind":{"addnode":null}})", "", ""},
      {R"({"pins":[],"kind":"Paramset"})", "unknown variant `Paramset`, expected " + all,
       "unknown variant `Paramset`, expected " + all + " at line 1 column 28"},
      {R"({"pins":[],"kind":{"addnode":1}})", "invalid type: integer `1`, expected unit",
       "invalid type: integer `1`, expected unit at line 1 column 30"},
      {R"({"pins":[],"kind":{}})", "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key at line 1 column 20"},
      {R"({"pins":[],"kind":5})", "invalid type: integer `5`, expected string or map",
       "invalid type: integer `5`, expected string or map at line 1 column 19"},
      {R"({"pins":[],"params":[]})", "invalid type: sequence, expected a map",
       "invalid type: sequence, expected a map at line 1 column 22"},
      {R"({"pins":[],"params":{"a":2147483648}})", "invalid value: integer `2147483648`, expected i32",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 35"},
  });
  auto p = from_json_text<Pattern>(R"({"pins":[],"kind":"markov2","params":{"b":1,"a":-2,"b":3}})");
  ASSERT_TRUE(p.has_value()) << p.error();
  EXPECT_EQ(p->kind, Kind::Markov2);
  // A repeated key in a map is accepted and the last value wins, so b is 3. This differs from a
  // repeated record field, which the text reader refuses.
  EXPECT_EQ(p->params, (std::map<std::string, std::int32_t>{{"a", -2}, {"b", 3}}));

  // Content held back before it was read words a too long array by the
  // number of elements it takes.
  Json pin = *parse_json(R"([1, "p", [1, 2, 3]])");
  // The inner pos array is the one that is too long, so the count is 2. The outer array has
  // exactly the three elements Pin takes, which shows that the buffered wording reaches nested
  // reads.
  EXPECT_EQ(json_read<Pin>(JsonIn(pin).as_buffered()).error().message,
            "invalid length 3, expected 2 elements in sequence");
  // Here the outer array is too long instead: pos is right, and the 4 is one element more than the
  // fields of Pin.
  Json pins = *parse_json(R"([1, "p", [1, 2], 4])");
  EXPECT_EQ(json_read<Pin>(JsonIn(pins).as_buffered()).error().message,
            "invalid length 4, expected 3 elements in sequence");
  Json one = *parse_json("[1, 2]");
  using One = std::array<float, 1>;
  // With a single expected element the wording changes to the singular.
  EXPECT_EQ(json_read<One>(JsonIn(one).as_buffered()).error().message,
            "invalid length 2, expected 1 element in sequence");
}

TEST(JsonRecordRead, ViewsNamingNullCarryTheWordingIntoNestedValues) {
  // Deep inside arrays and objects, on trees and on text, buffered or not.
  const char* text = R"({"pins":[{"id":1,"name":null,"pos":[0,0]}]})";
  const Json tree = *parse_json(text);
  const JsonContent content = *parse_json_content(text);
  // Four views of the same document: tree and held content, each plain and buffered. The null name
  // sits inside an object inside an array, so the wording must be handed down through each nested
  // read to show up.
  for (JsonIn in : {JsonIn(tree), JsonIn(content), JsonIn(tree).as_buffered(), JsonIn(content).as_buffered()}) {
    EXPECT_EQ(json_read<Pattern>(in).error().message, "invalid type: unit value, expected a string");
    // Naming null changes the wording of the message and not the outcome: the same value is
    // refused on both lines.
    EXPECT_EQ(json_read<Pattern>(in.naming_null()).error().message, "invalid type: null, expected a string");
  }
  // A default-constructed Json is null, which tests the wording at the top level, with no nesting
  // involved.
  const Json null;
  EXPECT_EQ(json_read<Pin>(JsonIn(null).naming_null()).error().message, "invalid type: null, expected struct Pin");
}

TEST(JsonRecordRead, DescriptionsOfFoundValues) {
  struct Case {
    const char* json;
    const char* found;
  };
  const std::vector<Case> cases = {
      {"true", "boolean `true`"},
      {"2.0", "floating point `2.0`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.1", "floating point `0.1`"},
      {"1e16", "floating point `10000000000000000.0`"},
      {"1.5e-7", "floating point `0.00000015`"},
      {"-1", "integer `-1`"},
      {R"("x")", "string \"x\""},
      {R"("a\"b\\c\n\u0001")", "string \"a\\\"b\\\\c\\n\\u{1}\""},
      {"null", "unit value"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_describe(JsonIn(*parse_json(c.json))), c.found) << c.json;
  // Infinity and NaN have no JSON spelling, so they cannot go through the table above and are
  // passed as doubles.
  EXPECT_EQ(json_describe_float(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(json_describe_float(std::nan("")), "NaN");
  std::array<std::string_view, 2> two{"function", "pattern"};
  // Two names are joined with "or" and one stands alone. The longer "one of" form is covered by
  // the enumeration errors.
  EXPECT_EQ(json_variant_list(two), "`function` or `pattern`");
  EXPECT_EQ(json_variant_list(std::span(two).first(1)), "`function`");
}

TEST(JsonRecordWrite, DeclarationOrderOmissionsAndTrees) {
  Step s;
  s.id = 7;
  s.op = "const_float1";
  s.inputs = {std::nullopt, 3u};
  s.pos = {0.1f, std::numeric_limits<float>::quiet_NaN()};
  // Missing, missing_data and pin are empty and left out, whereas type_code stays although it
  // holds its default. The NaN becomes null, and 0.1f keeps its short float form.
  EXPECT_EQ(to_json_text(s), R"({"id":7,"type_code":0,"op":"const_float1","inputs":[null,3],"pos":[0.1,null]})");
  // A value tree sorts the keys and holds the widened double.
  EXPECT_EQ(json_text(to_json(s)),
            R"({"id":7,"inputs":[null,3],"op":"const_float1","pos":[0.10000000149011612,null],"type_code":0})");

  s.missing = std::vector<std::string>{"a"};
  s.missing_data = "<x/>";
  s.pin = Pin{1, "p", {1, 2}};
  // This also removes the NaN set earlier. It has to go before the round trips below, since NaN is
  // unequal to itself and the comparison would fail even for a faithful copy.
  s.pos = {1, 2};
  EXPECT_EQ(to_json_text(s, JsonStyle::Pretty),
            "{\n"
            "  \"id\": 7,\n"
            "  \"type_code\": 0,\n"
            "  \"op\": \"const_float1\",\n"
            "  \"missing\": [\n"
            "    \"a\"\n"
            "  ],\n"
            "  \"missing_data\": \"<x/>\",\n"
            "  \"inputs\": [\n"
            "    null,\n"
            "    3\n"
            "  ],\n"
            "  \"pin\": {\n"
            "    \"id\": 1,\n"
            "    \"name\": \"p\",\n"
            "    \"pos\": [\n"
            "      1.0,\n"
            "      2.0\n"
            "    ]\n"
            "  },\n"
            "  \"pos\": [\n"
            "    1.0,\n"
            "    2.0\n"
            "  ]\n"
            "}");
  // Both writers read back to the same record.
  EXPECT_EQ(*from_json_text<Step>(to_json_text(s)), s);
  // The tree holds pos as doubles. Widening a float is exact, so narrowing it again gives the same
  // float and the records compare equal.
  EXPECT_EQ(*from_json<Step>(to_json(s)), s);

  Pattern p;
  p.pins = {Pin{2, "b", {0.5f, -0.0f}}};
  p.kind = Kind::Passthrough;
  p.params = {{"b", 1}, {"a", 2}};
  // The text comparison is what checks the sign of -0.0, because operator== treats it as equal to
  // 0.0 and the round trip would not notice its loss. Params was filled with b first and comes out
  // sorted.
  EXPECT_EQ(to_json_text(p),
            R"({"pins":[{"id":2,"name":"b","pos":[0.5,-0.0]}],"root":null,"kind":"passthrough","params":{"a":2,"b":1}})");
  EXPECT_EQ(*from_json_text<Pattern>(to_json_text(p)), p);
  p.params.clear();
  EXPECT_EQ(to_json_text(p), R"({"pins":[{"id":2,"name":"b","pos":[0.5,-0.0]}],"root":null,"kind":"passthrough"})");
}

// Mangled record texts never crash a reader: every failure is a placed
// message, and whatever reads from text reads the same from its value tree.
TEST(JsonRecordRead, MalformedRecordsAlwaysGiveAPlacedMessage) {
  // The order matters: even iterations take the first text and check it as a Step, odd ones the
  // second as a Pattern. Both start out valid and mix object and array forms, so damage can land
  // in either.
  const std::vector<std::string> docs = {
      R"({"id":7,"type_code":256,"op":"add","missing":["x"],"inputs":[null,2],"pin":[1,"p",[0,1]],"pos":[1.5,-2]})",
      R"({"pins":[{"id":1,"name":"a","pos":[0,0]},[2,"b",[1e3,-0.5]]],"root":4,"kind":{"markov2":null},"params":{"a":-1}})",
  };
  // A fixed seed makes each run damage the texts in the same way, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int iter = 0; iter < 3000; ++iter) {
    // Each round starts from a fresh copy and makes one change, so the text is not empty when a
    // position is picked from its size.
    std::string s = docs[static_cast<std::size_t>(iter) % docs.size()];
    std::size_t at = rng() % s.size();
    switch (rng() % 3) {
      case 0: s.resize(at); break;
      // The list has twelve characters, matching the modulus, so the terminating zero is not
      // picked. They are mostly JSON punctuation and number parts, which shift structure more than
      // letters would. The pick may equal the old character and leave the text valid.
      case 1: s[at] = "{}[],:\"0-1en"[rng() % 12]; break;
      default: s.erase(at, 1 + rng() % 6); break;
    }
    // The type_identity argument exists to let the call deduce T, which selects the record type
    // for this generic lambda.
    auto check = [&]<class T>(std::type_identity<T>) {
      auto r = from_json_text<T>(s);
      if (!r) {
        EXPECT_TRUE(test::placed_in_text(r.error())) << s << " -> " << r.error();
        return;
      }
      // The comparison runs one way: what reads from text must read from the tree. The reverse
      // does not hold, since a repeated field is refused in text but already merged in a tree.
      // Dereferencing the parse relies on accepted record text being valid JSON.
      auto tree = from_json<T>(*parse_json(s));
      ASSERT_TRUE(tree.has_value()) << s;
      EXPECT_EQ(*tree, *r) << s;
    };
    if (iter % 2 == 0) check(std::type_identity<Step>{});
    else check(std::type_identity<Pattern>{});
  }
}

}  // namespace json_record_test
}  // namespace olv

// ---------------------------------------------------------------------------
// Tagged unions

namespace olv {
namespace json_record_test {

struct Circle {
  float r = 0;
  bool filled = false;
  bool operator==(const Circle&) const = default;
};
struct Square {
  std::uint32_t side = 0;
  std::optional<std::uint32_t> corner;
  bool operator==(const Square&) const = default;
};
struct Empty {
  bool operator==(const Empty&) const = default;
};
// Holds one of three alternatives. Their order in the variant ties each to its tag name, so it
// must change together with the names list in JsonTagged.
struct Shape {
  std::variant<Circle, Square, Empty> variant;
  bool operator==(const Shape&) const = default;
};

}  // namespace json_record_test

// Tag gives the key that selects the alternative, and names pairs with the variant by index:
// "square" at 1 selects Square. The fields of the chosen alternative come from that type's own
// JsonRecord.
template <>
struct JsonTagged<json_record_test::Shape> {
  static constexpr std::string_view name = "Shape";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 3> names{"circle", "square", "empty"};
  static constexpr auto variant = &json_record_test::Shape::variant;
};
// Expecting is the phrase used in errors for this alternative, instead of "struct" followed by the
// name as plain records such as Pin have.
template <>
struct JsonRecord<json_record_test::Circle> {
  static constexpr std::string_view name = "Shape::Circle";
  static constexpr std::string_view expecting = "struct variant Shape::Circle";
  static constexpr auto fields = std::tuple{json_field("r", &json_record_test::Circle::r), json_field("filled", &json_record_test::Circle::filled).defaulted()};
};
// Corner may be absent from an object but not from an array, so ["square", 3, null] reads and
// ["square", 3] is refused.
template <>
struct JsonRecord<json_record_test::Square> {
  static constexpr std::string_view name = "Shape::Square";
  static constexpr std::string_view expecting = "struct variant Shape::Square";
  static constexpr auto fields =
      std::tuple{json_field("side", &json_record_test::Square::side), json_field("corner", &json_record_test::Square::corner).object_default()};
};
// With no fields, the tag alone makes a complete value, and other keys in the object are skipped
// as unknown.
template <>
struct JsonRecord<json_record_test::Empty> {
  static constexpr std::string_view name = "Shape::Empty";
  static constexpr auto fields = std::tuple{};
};

namespace json_record_test {

// Returns an empty string when the text reads, so a case that should be refused but is accepted
// fails the comparison with its message.
std::string read_error(std::string_view text) {
  auto r = from_json_text<Shape>(text);
  return r ? std::string() : r.error();
}

TEST(JsonTagged, ReadsTheTagFromItsOwnObject) {
  // In an object the tag may follow the fields it governs, so r has to be held until the kind is
  // known. In an array the tag is the first element and the fields follow in declared order.
  EXPECT_EQ(from_json_text<Shape>(R"({"r": 2, "kind": "circle", "other": null})"), (Shape{Circle{2, false}}));
  EXPECT_EQ(from_json_text<Shape>(R"(["square", 3, null])"), (Shape{Square{3, std::nullopt}}));
  EXPECT_EQ(from_json_text<Shape>(R"({"kind": "square", "side": 3})"), (Shape{Square{3, std::nullopt}}));
  EXPECT_EQ(from_json_text<Shape>(R"({"kind": "empty", "r": 1})"), (Shape{Empty{}}));
  EXPECT_EQ(from_json_text<Shape>(R"(["circle", 1.5])"), (Shape{Circle{1.5f, false}}));

  // Held-back fields keep their own place in the text: the "x" given for r is reported at column
  // 9, where it ends, though the tag is read later. In the last case the three elements after
  // "circle" are counted against Circle's two fields.
  const std::pair<const char*, const char*> refused[] = {
      {"true", "invalid type: boolean `true`, expected internally tagged enum Shape at line 1 column 4"},
      {"[]", "missing field `kind` at line 1 column 2"},
      {R"({"r": 1})", "missing field `kind` at line 1 column 8"},
      {R"({"kind": 1})", "invalid type: integer `1`, expected variant identifier at line 1 column 10"},
      {R"({"kind": "round"})",
       "unknown variant `round`, expected one of `circle`, `square`, `empty` at line 1 column 16"},
      {R"({"kind": "circle", "kind": "circle"})", "duplicate field `kind` at line 1 column 25"},
      // Field errors come after the tag, whatever their place.
      {R"({"r": "x", "kind": "circle"})", "invalid type: string \"x\", expected f32 at line 1 column 9"},
      // Array lengths count the fields after the tag; fields are held-back
      // content.
      {R"(["square", 3])", "invalid length 1, expected struct variant Shape::Square with 2 elements at line 1 column 13"},
      {R"(["circle", 1, true, 5])", "invalid length 3, expected 2 elements in sequence at line 1 column 22"},
  };
  for (const auto& [text, message] : refused) EXPECT_EQ(read_error(text), message) << text;
}

TEST(JsonTagged, WritesTheTagFirst) {
  const Shape s{Square{4, 2}};
  EXPECT_EQ(to_json_text(s), R"({"kind":"square","side":4,"corner":2})");
  // The tree sorts its keys, so the tag lands between filled and r here. Reading a tree back
  // therefore depends on the tag being found at any position in the object.
  EXPECT_EQ(json_text(to_json(Shape{Circle{1, true}})), R"({"filled":true,"kind":"circle","r":1.0})");
  EXPECT_EQ(to_json_text(Shape{Empty{}}), R"({"kind":"empty"})");
  EXPECT_EQ(from_json<Shape>(to_json(s)), s);
}

}  // namespace json_record_test
}  // namespace olv
