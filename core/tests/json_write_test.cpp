#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"

namespace olv {
namespace json_write_test {

// A single-precision float as the record writers put it into text; a double
// as a value tree's text holds it.
std::string f32_text(float v) {
  std::string s;
  append_f32(s, v);
  return s;
}
std::string f64_text(double v) { return json_text(Json(v)); }

TEST(JsonWrite, FloatTexts) {
  struct F32Case {
    float v;
    const char* text;
  };
  const std::vector<F32Case> f32 = {
      {0.1f, "0.1"},         {1.0f, "1.0"},         {-0.0f, "-0.0"},
      {0.0f, "0.0"},         {0.5f, "0.5"},         {-2.5f, "-2.5"},
      {120.0f, "120.0"},     {16777216.0f, "16777216.0"},
      {1e12f, "1000000000000.0"},                   {1e13f, "1e13"},
      {2.5e13f, "2.5e13"},   {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},       {1.5e-7f, "1.5e-7"},   {3.4028235e38f, "3.4028235e38"},
      {1e-45f, "1e-45"},     {0.3f, "0.3"},
  };
  for (const auto& c : f32) EXPECT_EQ(f32_text(c.v), c.text) << c.text;

  struct F64Case {
    double v;
    const char* text;
  };
  const std::vector<F64Case> f64 = {
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {1.0, "1.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {static_cast<double>(1e20f), "1.0000000200408773e20"},
      {9.999999747378752e-05, "0.00009999999747378752"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : f64) EXPECT_EQ(f64_text(c.v), c.text) << c.text;

  // Any finite value reads back from its text as the same bits.
  std::mt19937_64 rng(20261217);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = rng();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    const double back = *parse_json(f64_text(d))->as_f64();
    ASSERT_EQ(std::memcmp(&back, &d, sizeof d), 0) << f64_text(d);
    float f = 0;
    const auto fbits = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &fbits, sizeof f);
    if (!std::isfinite(f)) continue;
    const float fback = static_cast<float>(*parse_json(f32_text(f))->as_f64());
    ASSERT_EQ(std::memcmp(&fback, &f, sizeof f), 0) << f32_text(f);
  }
  // Asked again after many other values, the texts are the same.
  for (const auto& c : f32) EXPECT_EQ(f32_text(c.v), c.text) << c.text;
}

TEST(JsonWrite, FloatsThroughBothWriters) {
  // The text writer keeps a float's own shortest form; a value tree holds the
  // widened double. Non-finite floats become null in both.
  std::string text;
  JsonTextWriter w(text);
  w.begin_array();
  w.f32(0.1f);
  w.f32(std::numeric_limits<float>::quiet_NaN());
  w.f32(-std::numeric_limits<float>::infinity());
  w.end_array();
  EXPECT_EQ(text, "[0.1,null,null]");

  JsonTreeWriter t;
  t.begin_array();
  t.f32(0.1f);
  t.f32(std::numeric_limits<float>::quiet_NaN());
  t.end_array();
  EXPECT_EQ(json_text(t.take()), "[0.10000000149011612,null]");
  EXPECT_EQ(json_text(Json(std::numeric_limits<double>::infinity())), "null");
}

TEST(JsonWrite, CompactAndPrettyLayout) {
  auto v = parse_json(R"({"b":[1,-2,{"x":null}],"a":{},"c":[],"d":"s"})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(json_text(*v), R"({"a":{},"b":[1,-2,{"x":null}],"c":[],"d":"s"})");
  EXPECT_EQ(json_text(*v, JsonStyle::Pretty),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    -2,\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"c\": [],\n"
            "  \"d\": \"s\"\n"
            "}");
  EXPECT_EQ(json_text(Json(JsonArray{})), "[]");
  EXPECT_EQ(json_text(Json(true)), "true");
}

TEST(JsonWrite, StringEscapes) {
  std::string s = "q\"b\\ \b\f\n\r\t\x01\x1f\x7f \xc3\xa9 \xe2\x80\xa6 /";
  EXPECT_EQ(json_text(Json(s)), "\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9 \xe2\x80\xa6 /\"");
  EXPECT_EQ(*parse_json(json_text(Json(s))), Json(s));
}

// Plain runs are copied in whole words: a byte to escape (or a byte from
// 0x80, written raw) is found at every place of a word and after it.
TEST(JsonWrite, EscapesAreFoundAtEveryPlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {"\x1f", "\\u001f"},
      {" ", " "}, {"\x7f", "\x7f"}, {"\xc3\xa9", "\xc3\xa9"}};
  for (const auto& [raw, written] : cases) {
    for (std::size_t k = 0; k < 20; ++k) {
      const std::string before(k, 'a'), after(19 - k, 'b');
      EXPECT_EQ(json_text(Json(before + raw + after)), "\"" + before + written + after + "\"") << k;
    }
  }
}

TEST(JsonWrite, TextRoundTripsEveryKind) {
  JsonObject o;
  o["int"] = Json(-7);
  o["uint"] = Json(18446744073709551615ull);
  o["float"] = Json(0.1);
  o["whole"] = Json(3.0);
  o["negzero"] = Json(-0.0);
  o["big"] = Json(1e300);
  o["str"] = Json("line\nbreak");
  o["arr"] = Json(JsonArray{Json(), Json(false), Json(JsonArray{}), Json(JsonObject{})});
  Json v(std::move(o));
  for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    auto back = parse_json(json_text(v, style));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, v);
    EXPECT_TRUE(std::signbit(*back->get("negzero")->as_f64()));
    EXPECT_EQ(back->get("whole")->type(), JsonType::Float);
  }
}

TEST(JsonValue, ObjectsStaySortedAndDeepTreesAreSafe) {
  JsonObject o;
  o["b"] = 1;
  o["a"] = 2;
  o.insert_or_assign("\xc3\xa9", 3);  // bytes above ASCII sort last
  o["B"] = 4;
  std::vector<std::string> keys;
  for (const auto& e : o) keys.push_back(e.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
  EXPECT_TRUE(o.erase("a"));
  EXPECT_FALSE(o.contains("a"));

  // Integers have one representation whatever built them.
  EXPECT_EQ(Json(5), Json(5u));
  EXPECT_EQ(Json(5).type(), JsonType::UInt);
  EXPECT_EQ(Json(-5).type(), JsonType::Int);
  EXPECT_NE(Json(5), Json(5.0));
  EXPECT_NE(Json(std::nan("")), Json(std::nan("")));

  // Copies are deep and independent.
  Json tree = *parse_json(R"({"a":[1,{"b":[2.5,"s",null]}],"c":{}})");
  Json copy = tree;
  EXPECT_EQ(copy, tree);
  copy.if_object()->find("a")->if_array()->push_back(Json(3));
  EXPECT_NE(copy, tree);
  EXPECT_EQ(json_text(tree), R"({"a":[1,{"b":[2.5,"s",null]}],"c":{}})");

  // A tree far deeper than any parsed one is written and released without
  // deep recursion.
  Json deep;
  for (int i = 0; i < 200000; ++i) {
    JsonArray a;
    a.push_back(std::move(deep));
    deep = Json(std::move(a));
  }
  std::string text = json_text(deep);
  EXPECT_EQ(text.size(), 200000u * 2 + 4);
  Json deep_copy = deep;
  EXPECT_EQ(deep_copy, deep);
  deep_copy = Json(JsonObject{});
  EXPECT_NE(deep_copy, deep);
}

// Value trees are written by a walk of their own; it writes what the event
// writer writes for the same values, in both layouts, also for long strings
// with escapes, deep nesting and values written inside an open container.
TEST(JsonWrite, TreeTextMatchesEvents) {
  std::mt19937_64 rng(1217);
  auto random_string = [&] {
    std::string s(rng() % 8 == 0 ? 3000 + rng() % 5000 : rng() % 24, ' ');
    for (char& c : s) {
      const unsigned r = static_cast<unsigned>(rng() % 16);
      c = r < 10 ? static_cast<char>('a' + r) : "\"\\\n\x01\x1f\xc3"[r - 10];
    }
    return s;
  };
  auto random_tree = [&](auto&& self, int depth) -> Json {
    switch (rng() % (depth > 5 ? 6 : 8)) {
      case 0: return Json();
      case 1: return Json(rng() % 2 == 0);
      case 2: return Json(static_cast<long long>(rng()));
      case 3: return Json(static_cast<unsigned long long>(rng()));
      case 4: {
        std::uint64_t bits = rng();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);  // NaN and infinities included
        return Json(rng() % 2 == 0 ? d : static_cast<double>(static_cast<float>(rng() % 100000) / 64.0f));
      }
      case 5: return Json(random_string());
      case 6: {
        JsonArray a;
        for (unsigned i = 0, n = rng() % 5; i < n; ++i) a.push_back(self(self, depth + 1));
        return Json(std::move(a));
      }
      default: {
        JsonObject o;
        for (unsigned i = 0, n = rng() % 5; i < n; ++i) o.insert_or_assign(random_string(), self(self, depth + 1));
        return Json(std::move(o));
      }
    }
  };
  auto events = [](auto&& self, JsonTextWriter& w, const Json& v) -> void {
    switch (v.type()) {
      case JsonType::Null: w.null(); break;
      case JsonType::Bool: w.boolean(v.bool_unchecked()); break;
      case JsonType::Int: w.i64(v.int_unchecked()); break;
      case JsonType::UInt: w.u64(v.uint_unchecked()); break;
      case JsonType::Float: w.value(v); break;
      case JsonType::String: w.string(*v.if_string()); break;
      case JsonType::Array:
        w.begin_array();
        for (const Json& e : *v.if_array()) self(self, w, e);
        w.end_array();
        break;
      case JsonType::Object:
        w.begin_object();
        for (const auto& [k, e] : *v.if_object()) {
          w.key(k);
          self(self, w, e);
        }
        w.end_object();
        break;
    }
  };
  for (int iter = 0; iter < 2000; ++iter) {
    const Json tree = random_tree(random_tree, 0);
    for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
      std::string want;
      JsonTextWriter w(want, style);
      events(events, w, tree);
      ASSERT_EQ(json_text(tree, style), want);
      // Inside an open container, after a member.
      std::string nested_want, nested_got;
      JsonTextWriter a(nested_want, style), b(nested_got, style);
      for (JsonTextWriter* x : {&a, &b}) {
        x->begin_array();
        x->begin_object();
        x->key("k");
        x->null();
        x->key("v");
      }
      events(events, a, tree);
      b.value(tree);
      for (JsonTextWriter* x : {&a, &b}) {
        x->end_object();
        x->end_array();
      }
      ASSERT_EQ(nested_got, nested_want);
    }
  }
  // Nesting deeper than the writer's first stack and than its indent steps.
  Json deep(1);
  for (int i = 0; i < 3000; ++i) {
    if (i % 3 == 0) {
      JsonObject o;
      o["a"] = Json(1.5);
      o["k"] = std::move(deep);
      o["z"] = Json(true);
      deep = Json(std::move(o));
      continue;
    }
    JsonArray a;
    a.push_back(std::move(deep));
    a.push_back(Json("x"));
    a.push_back(Json(-3));
    deep = Json(std::move(a));
  }
  for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    std::string want;
    JsonTextWriter w(want, style);
    events(events, w, deep);
    EXPECT_EQ(json_text(deep, style), want);
  }
}

}  // namespace json_write_test
}  // namespace olv

namespace olv {
namespace json_write_test {

// Strings up to 13 bytes are held in the value, longer ones apart; both read
// and compare as the same text, also with a zero byte inside.
TEST(JsonValue, StringsOnBothSidesOfTheInPlaceLimit) {
  for (std::size_t n : {0u, 1u, 12u, 13u, 14u, 15u, 200u}) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    if (n > 2) s[1] = '\0';
    SCOPED_TRACE(n);
    Json v(s);
    const JsonString& js = *v.if_string();
    EXPECT_EQ(js.size(), n);
    EXPECT_EQ(js, s);
    EXPECT_EQ(std::string(js), s);
    EXPECT_EQ(js.c_str()[n], '\0');
    Json copy = v;
    Json moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_EQ(moved, v);
    JsonString assigned("x");
    assigned = js;
    EXPECT_EQ(assigned, s);
    // As a key and a value, through text and back.
    JsonObject o;
    o[s] = Json(s);
    Json parsed = *parse_json(json_text(Json(std::move(o))));
    ASSERT_NE(parsed.get(s), nullptr);
    EXPECT_EQ(*parsed.get(s)->if_string(), s);
    EXPECT_EQ(parsed.if_object()->begin()->first, s);
  }
  EXPECT_LT(JsonString("abc"), JsonString("abd"));
  EXPECT_EQ(JsonString("ab") + "c", "abc");
}

// Arrays grow like vectors, also when an element is added from the array
// itself while it grows, or a value takes the place of its own member.
TEST(JsonValue, ArraysEditLikeVectors) {
  JsonArray a{1, "two", JsonArray{3}};
  for (int i = 0; i < 40; ++i) a.emplace_back(a[2]);  // copies of an element, across reallocations
  EXPECT_EQ(a.size(), 43u);
  EXPECT_EQ(a.back(), Json(JsonArray{3}));
  a.pop_back();
  EXPECT_EQ(json_text(Json(JsonArray(a.begin(), a.begin() + 4))), R"([1,"two",[3],[3]])");

  Json tree = *parse_json(R"([{"keep":["a long string, held apart",[1,2]]},"gone"])");
  tree = std::move((*tree.if_array())[0]);
  EXPECT_EQ(json_text(tree), R"({"keep":["a long string, held apart",[1,2]]})");
  Json inner = *tree.get("keep");
  tree = std::move(*tree.if_object()->find("keep"));
  EXPECT_EQ(tree, inner);
}

// A parse places its tree in shared chunks: parts taken out live on after
// the rest of the tree, on any thread, and repeated keys, failed parses and
// trees released in parts give everything back (checked by the leak checker
// of the sanitizer build).
TEST(JsonValue, PartsOfAParsedTreeOutliveItAnywhere) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) text += ',';
    text += R"({"id":)" + std::to_string(i) + R"(,"name":"node with a name of some length )" + std::to_string(i) +
            R"(","pos":[1.5,-2],"dup":[1],"dup":{"x":["another long string value"]}})";
  }
  text += "]";
  std::vector<Json> parts;
  {
    Json tree = *parse_json(text);
    JsonArray& items = *tree.if_array();
    ASSERT_EQ(items.size(), 2000u);
    for (std::size_t i = 0; i < items.size(); i += 250) parts.push_back(std::move(items[i]));
    parts.push_back(*items[1].get("name"));
  }
  EXPECT_EQ(json_text(parts[1]),
            R"({"dup":{"x":["another long string value"]},"id":250,)"
            R"("name":"node with a name of some length 250","pos":[1.5,-2]})");
  EXPECT_EQ(*parts.back().if_string(), "node with a name of some length 1");
  std::vector<Json> other_half(std::make_move_iterator(parts.begin() + 4), std::make_move_iterator(parts.end()));
  parts.resize(4);
  std::thread away([moved = std::move(other_half)]() mutable { moved.clear(); });
  parts.clear();
  away.join();

  for (const char* bad : {R"([[1,{"a":[2,"a string longer than thirteen"]},)", R"({"a":{"b":[1,2]},"a":[3,{"c":)",
                          R"([{"k":"value held apart in the arena"}, tru])"})
    EXPECT_FALSE(parse_json(bad).has_value()) << bad;
}

}  // namespace json_write_test
}  // namespace olv
