#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/tests/command_args.hpp"

namespace olv {

// A record with every way a field joins the help.
struct HelpShapeArgs {
  std::optional<std::uint64_t> count;
  std::optional<std::string> name;
  const Json* other = nullptr;
  const Json* hidden = nullptr;
  bool flag = false;
};
template <>
struct JsonRecord<HelpShapeArgs> {
  static constexpr std::string_view name = "HelpShapeArgs";
  static constexpr std::string_view summary = "does a thing";
  static constexpr auto fields = std::tuple{
      arg_field<UIntArg<"count must be a whole number", 1, 9>>("count", &HelpShapeArgs::count, "?: 1..9"),
      arg_field<StrictTextArg<"name must be text">>("name", &HelpShapeArgs::name, "? (label)"),
      arg_field<ArgJson>("other", &HelpShapeArgs::other, "?").led_by(" | "),
      arg_field<ArgJson>("hidden", &HelpShapeArgs::hidden).unlisted(),
      arg_field<TrueFlagArg>("flag", &HelpShapeArgs::flag, "?: bool").led_by("}; more: {"),
  };
};

namespace command_arg_records_test {

using test::args;

TEST(CommandArgRecords, HelpComesFromTheFieldTable) {
  EXPECT_EQ(command_help<HelpShapeArgs>(), "{count?: 1..9, name? (label) | other?}; more: {flag?: bool} does a thing");
  EXPECT_EQ(command_help<HelpShapeArgs>("says another"),
            "{count?: 1..9, name? (label) | other?}; more: {flag?: bool} says another");
  // Catalogue rows made from records keep their texts.
  const CommandSpec* close = find_command("package.close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->params, "{document?, discard?: bool} closes a package; modified packages require explicit discard");
  const CommandSpec* base = find_command("graph.node.base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->params,
            "{id?, param?: outputsize|format|pixelsize|pixelratio|tiling|randomseed, value?, inheritance?: "
            "relativeToInput|relativeToParent|absolute}; legacy fields: {sizeMode?, size?: [w, h] (log2), format?: "
            "inherit|u8|u16|f16|f32, seed?, tiling?: bool|[bool,bool], pixelRatio?: 0|1, tilingMode?, "
            "pixelRatioMode?}");
}

TEST(CommandArgRecords, FieldsReadInTableOrderFirstRefusalWins) {
  struct Case {
    const char* args;
    const char* error;  // empty: read
  };
  const Case cases[] = {
      {R"({})", ""},
      {R"([1, 2])", ""},  // no object: all absent
      {R"({"count": 3, "name": "n", "flag": true, "unknown": 1})", ""},
      {R"({"count": 0})", "`t`: count must be a whole number"},
      {R"({"count": 3.0})", "`t`: count must be a whole number"},
      {R"({"count": null})", "`t`: count must be a whole number"},
      {R"({"count": 10, "name": 1})", "`t`: count must be a whole number"},
      {R"({"name": 1})", "`t`: name must be text"},
  };
  for (const Case& c : cases) {
    auto r = read_arguments<HelpShapeArgs>("t", args(c.args));
    EXPECT_EQ(r ? std::string() : EngineError(r.error()).text(), c.error) << c.args;
  }
  const Json given = args(R"({"count": 9, "name": "n", "other": [1], "hidden": 2, "flag": 1})");
  auto r = read_arguments<HelpShapeArgs>("t", given);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 9u);
  EXPECT_EQ(r->name, "n");
  ASSERT_NE(r->other, nullptr);
  EXPECT_EQ(json_text(*r->other), "[1]");
  ASSERT_NE(r->hidden, nullptr);
  EXPECT_FALSE(r->flag);  // only the JSON true sets a flag
}

TEST(CommandArgRecords, LenientKindsReadOthersAsAbsent) {
  struct Lenient {
    std::optional<std::uint64_t> count;
    std::optional<std::string> text;
    std::optional<bool> on;
    std::optional<double> number;
  };
  struct Case {
    const char* value;
    std::optional<std::uint64_t> count;
    std::optional<std::string> text;
    std::optional<bool> on;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"3", 3, std::nullopt, std::nullopt, 3.0},
      {"3.0", 3, std::nullopt, std::nullopt, 3.0},
      {"2.5", 3, std::nullopt, std::nullopt, 2.5},
      {"-0.0", 0, std::nullopt, std::nullopt, -0.0},
      {"-1", std::nullopt, std::nullopt, std::nullopt, -1.0},
      {"\"x\"", std::nullopt, "x", std::nullopt, std::nullopt},
      {"false", std::nullopt, std::nullopt, false, std::nullopt},
      {"null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const Json v = args(c.value);
    Lenient got;
    ASSERT_TRUE(WholeCountArg::take(&v, got.count));
    ASSERT_TRUE(TextArg::take(&v, got.text));
    ASSERT_TRUE(BoolArg::take(&v, got.on));
    ASSERT_TRUE(NumberArg::take(&v, got.number));
    EXPECT_EQ(got.count, c.count) << c.value;
    EXPECT_EQ(got.text, c.text) << c.value;
    EXPECT_EQ(got.on, c.on) << c.value;
    EXPECT_EQ(got.number, c.number) << c.value;
  }
}

}  // namespace command_arg_records_test
}  // namespace olv
