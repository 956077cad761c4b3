/*
 * Checks the JSON parser by its results and by its exact error texts, on fixed cases and on random
 * input. Two entry points are covered: parse_json builds a tree with sorted, unique keys, and
 * parse_json_content gives a flat node list that keeps source order and repeated keys. Converting
 * the second with to_json has to give the same tree as the first, and both have to fail with the
 * same message. The random tests use fixed seeds and check against an independent result, such as
 * std::from_chars or a tree built alongside the text.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/tests/json_test_util.hpp"

namespace olv {
namespace json_parse_test {

// The text is a std::string, so a case can hold bytes that are not valid UTF-8.
struct SyntaxCase {
  std::string text;
  std::string error;
};

TEST(JsonParse, SyntaxErrorsAndTheirPositions) {
  // Columns count bytes from 1 and name the offending byte. At the end of input they give the
  // number of bytes on the last line, so a text that ends in a newline reports column 0 of the
  // next line. Some errors are placed where reading stopped: the number in "[1e999]" is reported
  // at its last digit, column 6, and an invalid UTF-8 byte at the closing quote of its string.
  const std::vector<SyntaxCase> cases = {
      {"x\n", "expected value at line 1 column 1"},
      {"{\"a\":\n", "EOF while parsing a value at line 2 column 0"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \r\n", "EOF while parsing a value at line 2 column 0"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nux", "expected ident at line 1 column 3"},
      {"tru ", "expected ident at line 1 column 4"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12g4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"[1e999]", "number out of range at line 1 column 6"},
      {"-1.5e400", "number out of range at line 1 column 8"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[,1]", "expected value at line 1 column 2"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{}\n}", "trailing characters at line 2 column 1"},
      {"\xc2\xa0" "1", "expected value at line 1 column 1"},
      {"[\n  1,\n  x]", "expected value at line 3 column 3"},
  };
  for (const auto& c : cases) {
    auto r = parse_json(c.text);
    // The check has to stop the test, since error() may not be read from a successful result.
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
}

TEST(JsonParse, NestingLimitIs128Levels) {
  for (char open : {'[', '{'}) {
    // Wraps the number 1 in the given number of arrays or objects. The number itself adds no
    // level, so a depth of 128 still parses.
    auto nested = [&](std::size_t depth) {
      std::string s;
      for (std::size_t i = 0; i < depth; ++i) s += open == '[' ? "[" : "{\"k\":";
      s += "1";
      for (std::size_t i = 0; i < depth; ++i) s += open == '[' ? "]" : "}";
      return s;
    };
    EXPECT_TRUE(parse_json(nested(128)).has_value());
    auto r = parse_json(nested(129));
    ASSERT_FALSE(r.has_value());
    // The 129th opening bracket, placed just after it.
    std::size_t column = open == '[' ? 129 : 128 * 5 + 1;
    // Each array level takes one byte, which puts the 129th bracket in column 129. Each object
    // level takes the five bytes of {"k":, so the 129th brace is in column 128 * 5 + 1 = 641.
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column " + std::to_string(column));
  }
}

TEST(JsonParse, NumbersKeepTheirKind) {
  struct NumberCase {
    const char* text;
    JsonType type;
    double value;
  };
  // Whole numbers are UInt, or Int when negative, as long as they fit 64 bits; beyond that they
  // become Float. A fraction or an exponent also makes a Float, even for 5.0. "-0" is a Float
  // because an integer would lose its sign. A number too small for a double reads as 0, whereas
  // one too large is an error.
  const std::vector<NumberCase> cases = {
      {"0", JsonType::UInt, 0},
      {"5", JsonType::UInt, 5},
      {"-5", JsonType::Int, -5},
      {"5.0", JsonType::Float, 5},
      {"1e2", JsonType::Float, 100},
      {"-0", JsonType::Float, -0.0},
      {"-0.0", JsonType::Float, -0.0},
      {"18446744073709551615", JsonType::UInt, 18446744073709551615.0},
      {"18446744073709551616", JsonType::Float, 18446744073709551616.0},
      {"-9223372036854775808", JsonType::Int, -9223372036854775808.0},
      {"-9223372036854775809", JsonType::Float, -9223372036854775809.0},
      {"1e-400", JsonType::Float, 0},
      {"0.1", JsonType::Float, 0.1},
      {"2.2250738585072011e-308", JsonType::Float, 2.2250738585072011e-308},
  };
  for (const auto& c : cases) {
    auto r = parse_json(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(r->type(), c.type) << c.text;
    EXPECT_EQ(*r->as_f64(), c.value) << c.text;
    // Zero and negative zero compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(*r->as_f64()), std::signbit(c.value)) << c.text;
  }
  // As doubles, 18446744073709551615 and the next integer are the same value, so the comparison
  // above cannot show a lost last digit. The integer getters can.
  EXPECT_EQ(parse_json("18446744073709551615")->as_u64(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_json("-9223372036854775808")->as_i64(), std::numeric_limits<std::int64_t>::min());
  // A Float is not offered as an integer even when its value is whole, and it is not equal to the
  // integer of the same value.
  EXPECT_FALSE(parse_json("1.0")->as_u64().has_value());
  EXPECT_NE(*parse_json("1"), *parse_json("1.0"));
}

TEST(JsonParse, StringsAndObjects) {
  auto r = parse_json(R"( {"b": "\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t", "a": [true, false, null], "b": 2, "": {}} )");
  ASSERT_TRUE(r.has_value()) << r.error();
  const JsonObject& o = *r->if_object();
  // Keys sorted by bytes; of the two "b" the last one is kept.
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.entries()[0].first, "");
  EXPECT_EQ(o.entries()[1].first, "a");
  EXPECT_EQ(o.entries()[2].first, "b");
  EXPECT_EQ(*r->get("b"), Json(2));
  EXPECT_EQ(*r->get("a"), Json(JsonArray{true, false, nullptr}));
  EXPECT_EQ(*parse_json(R"("\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t")"),
            Json("\xc3\xa9\xf0\x9f\x98\x80\"\\/\b\f\n\r\t"));
  // Raw UTF-8 passes unchanged; CR LF around a value is whitespace.
  EXPECT_EQ(*parse_json("\"\xe2\x82\xac\"\r\n"), Json("\xe2\x82\xac"));
}

TEST(JsonParse, ContentKeepsOrderRepeatsAndPlaces) {
  std::string text = "{\"z\": [1, {\"k\": null}], \"a\": \"s\", \"z\": 2}";
  auto c = parse_json_content(text);
  ASSERT_TRUE(c.has_value()) << c.error();
  const auto& nodes = c->nodes();
  ASSERT_EQ(nodes[0].type, JsonType::Object);
  // Repeated keys count here: "z" appears twice, which makes three entries.
  EXPECT_EQ(nodes[0].count, 3u);
  EXPECT_EQ(nodes[0].end, text.size());
  // A key is a node of its own and comes before the node of its value.
  EXPECT_EQ(c->string_of(nodes[1]), "z");
  EXPECT_EQ(nodes[1].end, 4u);  // just past the key's closing quote
  EXPECT_EQ(nodes[2].type, JsonType::Array);
  // begin and end are byte offsets into the source text, with end just past the value.
  EXPECT_EQ(text.substr(nodes[2].begin, nodes[2].end - nodes[2].begin), "[1, {\"k\": null}]");
  // Skipping the array lands on the next key.
  EXPECT_EQ(c->string_of(nodes[nodes[2].next]), "a");
  // The conversion applies the tree's rules, so "z" ends up as 2 and its earlier array is gone.
  EXPECT_EQ(c->to_json(), *parse_json(text));
}

// Random truncations and byte flips of valid documents never crash, and a
// failure always comes with a placed message.
TEST(JsonParse, MalformedInputAlwaysGivesAMessage) {
  // Between them the documents hold nested containers, escapes, raw UTF-8, large numbers and
  // several lines, so that mutations reach many branches of the parser.
  const std::vector<std::string> docs = {
      R"({"nodes":[{"id":1,"type_code":256,"op":"const_float1","inputs":[null,2],"value":{"t":"float","v":0.5},"pos":[1.5,-2]}],"output":1})",
      R"([{"a":"\u00e9\ud83d\ude00 \\ \" x"},[[[[1e10,-0.0,18446744073709551616]]]],true,false,null,"é€"])",
      "{\n  \"frames\": [\n    {\"id\": 3, \"title\": \"T\", \"rect\": [0, 1, 2, 3], \"color\": [1, 0, 0, 1]}\n  ]\n}\n",
  };
  // The standard fixes the output of this generator, and the values are reduced with % instead of
  // a library distribution, so a failing input comes back on each run.
  std::mt19937 rng(20261217);
  int failures = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    std::string s = docs[static_cast<std::size_t>(iter) % docs.size()];
    int mutations = 1 + static_cast<int>(rng() % 3);
    // Stops once the text is empty, because the next line would otherwise take a remainder by
    // zero.
    for (int m = 0; m < mutations && !s.empty(); ++m) {
      std::size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s.resize(at); break;
        case 1: s[at] = static_cast<char>(rng() % 256); break;
        // Picks one of twelve characters that matter to the syntax. In the literal, \\0 is a
        // backslash followed by the digit 0, not a null character.
        case 2: s[at] = "{}[],:\"\\0-e."[rng() % 12]; break;
        // May ask for more bytes than are left; erase then stops at the end of the string.
        default: s.erase(at, 1 + rng() % 4); break;
      }
    }
    auto tree = parse_json(s);
    auto content = parse_json_content(s);
    // Some mutations leave a valid document, so either outcome is allowed, but the two parsers
    // have to agree on it.
    ASSERT_EQ(tree.has_value(), content.has_value()) << s;
    if (!tree) {
      ++failures;
      EXPECT_TRUE(test::placed_in_text(tree.error())) << tree.error();
      EXPECT_EQ(tree.error(), content.error());
    } else {
      EXPECT_EQ(content->to_json(), *tree);
    }
  }
  // Guards the test itself: if hardly any mutation broke a document, the error checks above would
  // prove little.
  EXPECT_GT(failures, 1000);
}

// Strings are scanned several bytes at a time: a byte that ends the plain run
// is found at every place in the run.
TEST(JsonParse, StringRunsEndAtEveryPlace) {
  // Lengths from 0 to 19 put the ending byte at every offset within blocks of 8 and 16 bytes, and
  // past them.
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string run(k, 'a');
    EXPECT_EQ(*parse_json("\"" + run + "\"  "), Json(run)) << k;
    // The second run begins just after the escape, so scanning also has to resume correctly from
    // shifting offsets.
    EXPECT_EQ(*parse_json("[\"" + run + "\\n" + run + "\"]"), Json(JsonArray{Json(run + "\n" + run)})) << k;
    EXPECT_EQ(*parse_json("\"" + run + "\xc3\xa9" + run + "\""), Json(run + "\xc3\xa9" + run)) << k;
    // The control character is reported at its own place. With k = 3 the quote is in column 1, the
    // run in 2 to 4 and the bad byte in 5.
    EXPECT_EQ(parse_json("\"" + run + "\x1f" + run + "\"").error(),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(k + 2))
        << k;
    // Bad UTF-8 is reported at the closing quote instead. With k = 3 the bad byte is in column 5,
    // the second run in 6 to 8 and the quote in 9, which is 2 * 3 + 3.
    EXPECT_EQ(parse_json("\"" + run + "\xff" + run + "\"").error(),
              "invalid unicode code point at line 1 column " + std::to_string(2 * k + 3))
        << k;
    EXPECT_EQ(parse_json("\"" + run).error(), "EOF while parsing a string at line 1 column " + std::to_string(k + 1))
        << k;
  }
}

// Decimals short enough for the exact multiply-or-divide path, and longer
// ones around it, read to the same double as a correctly rounded conversion.
TEST(JsonParse, DecimalsReadAsCorrectlyRounded) {
  std::mt19937_64 rng(20261217);
  for (int iter = 0; iter < 200000; ++iter) {
    std::string s;
    if (rng() % 4 == 0) s += '-';
    // Up to 17 digits before the point and 19 after it, more than a double can hold, so rounding
    // matters.
    const int int_digits = static_cast<int>(rng() % 18);
    const int frac_digits = static_cast<int>(rng() % 20);
    if (int_digits == 0) s += '0';
    // The first digit is never 0, because JSON does not allow leading zeros. With no integer
    // digits, the line above writes a single 0.
    for (int k = 0; k < int_digits; ++k) s += static_cast<char>('0' + (k == 0 ? 1 + rng() % 9 : rng() % 10));
    const bool exponent = rng() % 3 == 0;
    // The point is left out only when an exponent follows, so the text always reads as a Float,
    // which the type check below relies on.
    if (frac_digits > 0 || int_digits == 0 || !exponent) {
      s += '.';
      // Runs of zeros reach the edges of the short path.
      const bool zeros = rng() % 3 == 0;
      // At least one digit has to follow the point. In a run of zeros the last two digits stay
      // random: five digits give three zeros and then two random ones.
      for (int k = 0; k < std::max(frac_digits, 1); ++k) s += static_cast<char>('0' + (zeros && k < frac_digits - 2 ? 0 : rng() % 10));
    }
    if (exponent) {
      s += rng() % 2 == 0 ? 'e' : 'E';
      // Exponents from -30 to 30 keep the values well inside the range of a double, so from_chars
      // cannot report overflow or underflow.
      const int e = static_cast<int>(rng() % 61) - 30;
      s += std::to_string(e);
    }
    double want = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), want);
    ASSERT_EQ(r.ec, std::errc()) << s;
    auto got = parse_json(s);
    ASSERT_TRUE(got.has_value()) << s << ": " << got.error();
    ASSERT_EQ(got->type(), JsonType::Float) << s;
    const double v = got->float_unchecked();
    // Compares the bits, so an error in the last place or a lost sign on zero fails.
    ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << s;
  }
}

// Objects with keys in any order, repeated keys and nested containers read
// to the same tree as the entries put through JsonObject::from_entries.
TEST(JsonParse, TreesMatchTheirEntries) {
  std::mt19937 rng(1217);
  auto key = [&] {
    // These are keys as written in JSON, with their escapes. One decodes to a name with a quote,
    // another to one with a null character in the middle.
    static const char* const keys[] = {"a", "b", "id", "pos", "\xc3\xa9", "k\\\"", "", "zz", "a\\u0000b"};
    return std::string(keys[rng() % 9]);
  };
  // Returns the text of a random value and sets `tree` to what it reads as.
  auto value = [&](auto&& self, int depth, Json& tree) -> std::string {
    // Below depth 4 only the four scalar kinds are drawn, so the recursion ends and the nesting
    // stays far under the parser's limit.
    const unsigned kind = depth > 4 ? rng() % 4 : rng() % 6;
    switch (kind) {
      case 0: tree = Json(); return "null";
      case 1: {
        const std::uint64_t u = rng() % 1000;
        tree = Json(static_cast<unsigned long long>(u));
        return std::to_string(u);
      }
      // -2.5 is exact in binary, so the written and the parsed value match without rounding.
      case 2: tree = Json(-2.5); return "-2.5";
      case 3: {
        std::string s(rng() % 40, 'x');
        tree = Json(s);
        return "\"" + s + "\"";
      }
      case 4: {
        JsonArray a;
        std::string text = "[";
        for (unsigned i = 0, n = rng() % 5; i < n; ++i) {
          Json item;
          text += (i > 0 ? "," : "") + self(self, depth + 1, item);
          // The recursive call on the line above fills item, so it can be moved into the array
          // only afterwards.
          a.push_back(std::move(item));
        }
        tree = Json(std::move(a));
        return text + "]";
      }
      default: {
        std::vector<JsonObject::Entry> entries;
        std::string text = "{";
        // Up to eight entries from nine keys, so repeated keys are common and the choice between
        // them gets tested.
        for (unsigned i = 0, n = rng() % 9; i < n; ++i) {
          std::string k = key();
          Json item;
          text += (i > 0 ? ",\"" : "\"") + k + "\":" + self(self, depth + 1, item);
          // Decodes the key by parsing it as a string, because the entry needs the name itself and
          // not its escaped form.
          Json name = *parse_json("\"" + k + "\"");
          entries.emplace_back(*name.if_string(), std::move(item));
        }
        // The entries arrive unsorted and with repeats. from_entries has to sort them and keep the
        // last of equal keys, as the parser does, for the trees to match.
        tree = Json(JsonObject::from_entries(std::move(entries)));
        return text + "}";
      }
    }
  };
  for (int iter = 0; iter < 3000; ++iter) {
    Json want;
    const std::string text = value(value, 0, want);
    auto got = parse_json(text);
    ASSERT_TRUE(got.has_value()) << text << ": " << got.error();
    ASSERT_EQ(*got, want) << text;
    ASSERT_EQ(parse_json_content(text)->to_json(), want) << text;
  }
}

}  // namespace json_parse_test
}  // namespace olv
