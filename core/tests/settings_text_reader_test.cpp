/*
 * Reads settings text in two ways, into an untyped JSON tree and into typed structs described by
 * the JsonRecord and JsonEnumNames specialisations in the middle. Reading a value and finishing
 * are separate steps: the first can succeed with text left over, so only both together show that
 * the whole text was accepted. Skipping a value runs over the same malformed and deeply nested
 * inputs, which holds it to the same verdicts as reading. The specialisations stand outside the
 * test namespace because they belong to the namespace of their templates, and they come before the
 * first code that uses them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/settings_record.hpp"
#include "core/settings_text.hpp"

namespace olv {
namespace settings_text_reader_test {

Json tree(std::string_view text) {
  SettingsTextReader r(text);
  auto v = r.read_value_tree();
  // The streamed v.error() is evaluated only when the expectation fails, so it is not called on a
  // good value.
  EXPECT_TRUE(v.has_value()) << text << ": " << v.error();
  if (!v) return Json();
  EXPECT_TRUE(r.finish().has_value()) << text;
  return *v;
}

TEST(SettingsTextReader, ValueTreeShapes) {
  // The tree drops distinctions that JSON lacks: NaN, infinities, None and () all become null,
  // Some(3) becomes 3, and tuples become arrays. A variant with a payload becomes an object with
  // one key, and two payload values become an array under that key. Object keys come out sorted,
  // so (b:1,a:true,) starts with "a".
  const std::pair<const char*, const char*> cases[] = {
      {"true", "true"},
      {"2048", "2048"},
      {"-3", "-3"},
      {"0.15", "0.15"},
      {"1e16", "1e16"},
      {"NaN", "null"},
      {"-inf", "null"},
      {"\"a\\u{200b}\\t\\\"\"", "\"a\xe2\x80\x8b\\t\\\"\""},
      {"r#\"raw \"q\"\"#", "\"raw \\\"q\\\"\""},
      {"None", "null"},
      {"()", "null"},
      {"Some(3)", "3"},
      {"[1,2,]", "[1,2]"},
      {"(1.0,2.0)", "[1.0,2.0]"},
      {"(b:1,a:true,)", "{\"a\":true,\"b\":1}"},
      {"{\"k\":1,\"j\":2}", "{\"j\":2,\"k\":1}"},
      {"Graph", "\"Graph\""},
      {"r#View3d", "\"View3d\""},
      {"Ratio(0.15)", "{\"Ratio\":0.15}"},
      {"Edge(Left, Right)", "{\"Edge\":[\"Left\",\"Right\"]}"},
      {"Tabs(panels:[Graph],active:0)", "{\"Tabs\":{\"active\":0,\"panels\":[\"Graph\"]}}"},
      {"(Console,(floating:None))", "[\"Console\",{\"floating\":null}]"},
      {" // note\n /* a /* nested */ one */ [ 1 , /*x*/ 2 ] // end", "[1,2]"},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(json_text(tree(text)), json) << text;
}

TEST(SettingsTextReader, MalformedValuesFail) {
  // The two long numbers lie just outside the 64-bit ranges: 18446744073709551616 is 2^64, and
  // -9223372036854775809 is one below the smallest signed value. The escape d800 is a surrogate,
  // which is not a character by itself.
  const char* cases[] = {
      "",          "[1,2",          "[1 2]",        "(a:1 b:2)", "/* open",    "\"open",
      "{1:2}",     "Some(1,2)",     "Some()",       "[1,,2]",    "18446744073709551616",
      "-9223372036854775809",       "\"\\q\"",      "1.2.3",     "(a:)",       "@",
      "\"\\u{d800}\"",
  };
  for (const char* text : cases) {
    SettingsTextReader r(text);
    auto v = r.read_value_tree();
    const bool whole = v.has_value() && r.finish().has_value();
    EXPECT_FALSE(whole) << text;
    // A second reader is needed because the first has already consumed text. Skipping must be as
    // strict as reading, or a malformed value under an unknown field would go unnoticed.
    SettingsTextReader s(text);
    const bool skipped = s.skip_value().has_value() && s.finish().has_value();
    EXPECT_EQ(skipped, whole) << text;
  }
  SettingsTextReader r("[1,x");
  auto v = r.read_value_tree();
  ASSERT_FALSE(v);
  EXPECT_NE(v.error().find(" at line 1 column "), std::string::npos) << v.error();
}

// The reader counts nesting as the writer does: what the writer writes at
// its limit reads back, one level more fails.
TEST(SettingsTextReader, NestingAsTheWriter) {
  // 128 open lists are the most that are accepted, and 129 must fail in the writer, the reader and
  // the skipper alike.
  for (std::size_t depth : {std::size_t{128}, std::size_t{129}}) {
    std::string text;
    SettingsTextWriter w(text);
    for (std::size_t k = 0; k < depth; ++k) w.begin_list();
    w.u64(1);
    for (std::size_t k = 0; k < depth; ++k) w.end_list();
    EXPECT_EQ(w.ok(), depth == 128);
    // Built by hand so that the text for 129 is balanced and nothing but its depth can make it
    // fail. A depth of 2 would give [[1]].
    std::string manual(depth, '[');
    manual += '1';
    manual.append(depth, ']');
    SettingsTextReader r(manual);
    EXPECT_EQ(r.read_value_tree().has_value(), depth == 128);
    SettingsTextReader s(manual);
    EXPECT_EQ(s.skip_value().has_value(), depth == 128);
  }
  for (char open : {'(', '['}) {
    // A million openers must end in the limit error. Recursing once per opener without a limit
    // would exhaust the call stack first.
    const std::string deep(1'000'000, open);
    SettingsTextReader r(deep);
    auto v = r.read_value_tree();
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().find("recursion limit"), std::string::npos);
  }
  // Some( has to count as nesting as well. The text is never closed, so failure is certain; what
  // matters is that skip_value returns it instead of overflowing the stack.
  const std::string some = [] {
    std::string s;
    for (int k = 0; k < 200'000; ++k) s += "Some(";
    return s;
  }();
  SettingsTextReader r(some);
  EXPECT_FALSE(r.skip_value());
}

// The 7 is what a newly built Inner holds, not a fallback for reading: n is not marked defaulted
// below, so text that leaves it out is an error.
struct Inner {
  std::uint32_t n = 7;
  float f = 0.0f;
  bool operator==(const Inner&) const = default;
};
enum class Shade : std::uint8_t { Light, Dark };
struct Outer {
  std::string name;
  std::vector<std::string> list;
  std::set<std::string> set;
  std::map<std::string, Shade> map;
  std::array<float, 2> pair{1.0f, 2.0f};
  Inner inner;
  Shade shade = Shade::Dark;
  bool operator==(const Outer&) const = default;
};

}  // namespace settings_text_reader_test

// Names follow the order of the enumerators, so Light (0) is "light" and Dark (1) is "dark".
// Settings text uses these spellings, which is why `Light` is rejected as unknown.
template <>
struct JsonEnumNames<settings_text_reader_test::Shade> {
  static constexpr std::string_view name = "Shade";
  static constexpr std::array<std::string_view, 2> names{"light", "dark"};
};
template <>
struct JsonRecord<settings_text_reader_test::Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{json_field("n", &settings_text_reader_test::Inner::n), json_field("f", &settings_text_reader_test::Inner::f).defaulted()};
};
// Every field is defaulted, so () is a complete Outer. The order here is also the order in which
// the fields are written.
template <>
struct JsonRecord<settings_text_reader_test::Outer> {
  static constexpr std::string_view name = "Outer";
  static constexpr auto fields = std::tuple{
      json_field("name", &settings_text_reader_test::Outer::name).defaulted(),  json_field("list", &settings_text_reader_test::Outer::list).defaulted(),
      json_field("set", &settings_text_reader_test::Outer::set).defaulted(),    json_field("map", &settings_text_reader_test::Outer::map).defaulted(),
      json_field("pair", &settings_text_reader_test::Outer::pair).defaulted(),  json_field("inner", &settings_text_reader_test::Outer::inner).defaulted(),
      json_field("shade", &settings_text_reader_test::Outer::shade).defaulted(),
  };
};

namespace settings_text_reader_test {

// Passes on the error of whichever step fails. For (name:"x") x the record itself reads well, and
// finish then reports the trailing characters.
std::expected<Outer, std::string> read_outer(std::string_view text) {
  SettingsTextReader r(text);
  Outer o;
  if (auto st = settings_read(r, o); !st) return std::unexpected(st.error());
  if (auto st = r.finish(); !st) return std::unexpected(st.error());
  return o;
}

TEST(SettingsRecord, WritesAndReadsBack) {
  Outer o;
  o.name = "a\"b\\c\td\xe2\x80\x8b";
  o.list = {"z", "a", "z"};
  // Sets and maps are written in key order, so "a" precedes "b" and "J" precedes "k", uppercase
  // sorting before lowercase. The list keeps its order and its repeated "z".
  o.set = {"b", "a"};
  o.map = {{"k", Shade::Light}, {"J", Shade::Dark}};
  o.pair = {-0.0f, 1e-5f};
  o.inner.f = std::numeric_limits<float>::infinity();
  o.shade = Shade::Light;
  std::string text;
  SettingsTextWriter w(text);
  settings_write(w, o);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(text,
            "(name:\"a\\\"b\\\\c\\td\\u{200b}\",list:[\"z\",\"a\",\"z\"],set:[\"a\",\"b\"],"
            "map:{\"J\":dark,\"k\":light},pair:(-0.0,1e-5),inner:(n:7,f:inf),shade:light)");
  auto back = read_outer(text);
  ASSERT_TRUE(back) << back.error();
  // Equality treats -0.0 and 0.0 as the same, so only the text comparison above proves that the
  // sign is written.
  EXPECT_EQ(*back, o);
}

TEST(SettingsRecord, ReadingRules) {
  struct Case {
    const char* text;
    bool ok;
    // A piece the error message must contain; not looked at when the text is accepted.
    const char* error_part;
  };
  // A record name may be left out but must match when given. Unknown fields are skipped, yet their
  // values must still be well formed. 4294967296 is 2^32, one more than a u32 holds, and r#light
  // is the same name as light. Repeated fields are errors, whereas repeated set items and map keys
  // are not.
  const Case cases[] = {
      {"()", true, ""},
      {"Outer(name:\"x\",)", true, ""},
      {"Inner()", false, "expected a `Outer` record, found `Inner`"},
      {"(other:[1,(a:2),Some(x)],name:\"x\")", true, ""},
      {"(other:[1,(a:2),Some(x),name:\"x\")", false, ""},
      {"(name:\"x\",name:\"x\")", false, "duplicate field `name` in Outer"},
      {"(inner:(f:1.0))", false, "missing field `n` in Inner"},
      {"(inner:(n:1,n:1))", false, "duplicate field `n` in Inner"},
      {"(shade:Light)", false, "unknown variant `Light` of Shade, expected `light` or `dark`"},
      {"(shade:\"light\")", false, "expected a variant name"},
      {"(shade:r#light)", true, ""},
      {"(inner:(n:-1))", false, "u32"},
      {"(inner:(n:4294967296))", false, "u32"},
      {"(inner:(n:2.0))", false, "found a float"},
      {"(pair:(1.0))", false, "group of 2"},
      {"(pair:(1.0,2.0,3.0))", false, "group of 2"},
      {"(map:{a:light})", false, "expected a text"},
      {"(set:[\"a\",\"a\"],map:{\"k\":light,\"k\":dark})", true, ""},
      {"(name:\"x\") x", false, "trailing characters"},
      {"(name:\"x\" list:[])", false, "expected `,` or `)`"},
  };
  for (const Case& c : cases) {
    auto r = read_outer(c.text);
    EXPECT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) {
      EXPECT_NE(r.error().find(c.error_part), std::string::npos) << c.text << ": " << r.error();
    }
  }
  // The repeated item collapses into one, and the later map entry wins: "k" is read as light, then
  // replaced by dark.
  auto r = read_outer("(set:[\"a\",\"a\"],map:{\"k\":light,\"k\":dark})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->set.size(), 1u);
  EXPECT_EQ(r->map.at("k"), Shade::Dark);
}

}  // namespace settings_text_reader_test
}  // namespace olv
