/*
 * Checks that one field table, the fields tuple of a JsonRecord specialisation, drives both the
 * reading of a command's arguments and the help text for them. Each sample struct has such a
 * table, and the tests pass JSON through read_arguments or read_closed_arguments and compare the
 * filled struct or the refusal. The first reader goes by table order and ignores unknown keys,
 * while the closed one follows the keys as they stand in the JSON and refuses those it does not
 * know. A refusal ends the read, except in checked fields, which keep it in the record.
 */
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
  // ArgJson takes a value of any JSON type as it is, here an array and a number, and null stays
  // for an absent key.
  const Json* other = nullptr;
  const Json* hidden = nullptr;
  // A plain bool has no absent state: false stands for a missing key as well as for a value other
  // than true.
  bool flag = false;
};
template <>
struct JsonRecord<HelpShapeArgs> {
  static constexpr std::string_view name = "HelpShapeArgs";
  static constexpr std::string_view summary = "does a thing";
  // An entry gives the key, the member and the text put after the key in the help. led_by replaces
  // the usual ", " in front of an entry, so "}; more: {" closes one pair of braces and opens the
  // next. unlisted leaves a key readable but out of the help.
  static constexpr auto fields = std::tuple{
      arg_field<UIntArg<"count must be a whole number", 1, 9>>("count", &HelpShapeArgs::count, "?: 1..9"),
      arg_field<StrictTextArg<"name must be text">>("name", &HelpShapeArgs::name, "? (label)"),
      arg_field<ArgJson>("other", &HelpShapeArgs::other, "?").led_by(" | "),
      arg_field<ArgJson>("hidden", &HelpShapeArgs::hidden).unlisted(),
      arg_field<TrueFlagArg>("flag", &HelpShapeArgs::flag, "?: bool").led_by("}; more: {"),
  };
};

// A closed record, and one whose refusals wait for the handler.
struct ClosedShapeArgs {
  std::optional<std::uint32_t> size;
  std::optional<std::string> name;
};
template <>
struct JsonRecord<ClosedShapeArgs> {
  static constexpr std::string_view name = "ClosedShapeArgs";
  // GivenArg refuses a key that is present with null, so an empty optional here means that the key
  // was not given.
  static constexpr auto fields = std::tuple{
      arg_field<GivenArg<std::uint32_t>>("size", &ClosedShapeArgs::size, "?"),
      arg_field<GivenArg<std::string>>("name", &ClosedShapeArgs::name, "?"),
  };
};
// Table order against key order.
struct TableOrderArgs {
  std::optional<std::string> zeta;
  std::optional<std::string> alpha;
  std::optional<std::string> mid;
};
template <>
struct JsonRecord<TableOrderArgs> {
  static constexpr std::string_view name = "TableOrderArgs";
  // zeta and alpha refuse a value that is not text, whereas mid reads it as absent. The table
  // starts with zeta so that its order differs from the alphabetical one.
  static constexpr auto fields = std::tuple{
      arg_field<StrictTextArg<"zeta must be text">>("zeta", &TableOrderArgs::zeta),
      arg_field<StrictTextArg<"alpha must be text">>("alpha", &TableOrderArgs::alpha),
      arg_field<TextArg>("mid", &TableOrderArgs::mid),
  };
};
struct CheckedShapeArgs {
  // An empty value alone does not tell a missing key from a refused one, so the refusal has to be
  // looked at first.
  Checked<std::optional<float>> step;
  Checked<std::optional<bool>> clamp;
};
template <>
struct JsonRecord<CheckedShapeArgs> {
  static constexpr std::string_view name = "CheckedShapeArgs";
  // CheckedArg wraps a strict reader and puts its message into the field where the bare reader
  // would end the read.
  static constexpr auto fields = std::tuple{
      arg_field<CheckedArg<FiniteF32Arg<"step must be a finite number">>>("step", &CheckedShapeArgs::step, "?"),
      arg_field<CheckedArg<StrictBoolArg<"clamp must be a boolean">>>("clamp", &CheckedShapeArgs::clamp, "?"),
  };
};

namespace command_arg_records_test {

using test::args;

TEST(CommandArgRecords, HelpComesFromTheFieldTable) {
  // Traced through the table: count opens the braces, name follows after ", ", other after its own
  // " | ", hidden is skipped, and flag comes after "}; more: {". The closing brace and the space
  // before the summary are added at the end.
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
  // The bounds 1 and 9 belong to the range: 0 and 10 are refused, and 9 is read further down. With
  // count 10 and name 1 both fields are wrong, and count's message wins because it stands first in
  // the table. Neither 3.0 nor null passes as a count.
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
    // With a command id the refusal is an error whose text starts with `t`. The overload without
    // an id, used in later tests, returns the bare message.
    EXPECT_EQ(r ? std::string() : EngineError(r.error()).text(), c.error) << c.args;
  }
  // The JSON stays in a variable because other and hidden are followed as pointers after the read.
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
  // A value of the wrong type empties only the readers that cannot use it, so one row checks all
  // four. WholeCountArg accepts fractions and rounds them, 2.5 to 3, but reads -1 as absent.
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
    // take reports success even for a type it cannot use and leaves the optional empty. A new
    // struct for each row keeps an earlier value from hiding that.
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

TEST(CommandArgRecords, FieldsAreFoundWhateverTheKeyOrder) {
  // The first refusal is the table's first, not the first key.
  auto r = read_arguments<TableOrderArgs>(args(R"({"alpha": 1, "zeta": 2})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "zeta must be text");
  // The unknown keys sort before, between and after the known ones, so the lookup has to step over
  // them without losing a field.
  r = read_arguments<TableOrderArgs>(args(R"({"a": 0, "alpha": "a", "b": 0, "mid": "m", "n": 0, "zeta": "z", "zz": 0})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->alpha, "a");
  EXPECT_EQ(r->mid, "m");
  EXPECT_EQ(r->zeta, "z");
  r = read_arguments<TableOrderArgs>(args(R"({"zeta": "z"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->alpha, std::nullopt);
  EXPECT_EQ(r->mid, std::nullopt);
  EXPECT_EQ(r->zeta, "z");
}

TEST(CommandArgRecords, ClosedRecordsReadKeysInTheirOrderAndRefuseOthers) {
  // The caller words the refusal of an unknown key, and the reader returns that text as its error.
  const auto unknown = [](std::string_view key) { return "unknown `" + std::string(key) + "`"; };
  struct Case {
    const char* args;
    const char* error;  // empty: read
  };
  // Where a row has two faults, swapping its keys would change the message. An array reads as a
  // record with nothing given. -1 is an integer but outside u32, hence "invalid value" and not
  // "invalid type".
  const Case cases[] = {
      {R"({})", ""},
      {R"([1])", ""},
      {R"({"name": "n", "size": 3})", ""},
      {R"({"aa": 1, "name": 1})", "unknown `aa`"},                            // the unknown key comes first
      {R"({"name": 1, "zz": 1})", "invalid type: integer `1`, expected a string"},  // the field comes first
      {R"({"size": null})", "invalid type: null, expected u32"},           // given null is refused
      {R"({"size": -1, "name": "n"})", "invalid value: integer `-1`, expected u32"},
  };
  for (const Case& c : cases) {
    auto r = read_closed_arguments<ClosedShapeArgs>(args(c.args), unknown);
    EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.args;
  }
  auto r = read_closed_arguments<ClosedShapeArgs>(args(R"({"size": 7})"), unknown);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size, 7u);
  EXPECT_EQ(r->name, std::nullopt);
}

TEST(CommandArgRecords, CheckedFieldsHoldTheirRefusalForTheHandler) {
  // Both fields are wrong and both refusals are kept, which an ordinary read could not give, as it
  // stops at the first.
  auto r = read_arguments<CheckedShapeArgs>("t", args(R"({"step": "x", "clamp": null})"));
  ASSERT_TRUE(r);  // nothing refused while reading
  EXPECT_EQ(r->step.refusal, "step must be a finite number");
  EXPECT_EQ(r->clamp.refusal, "clamp must be a boolean");
  r = read_arguments<CheckedShapeArgs>("t", args(R"({"step": 0.5, "clamp": false})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->step.refusal, std::nullopt);
  EXPECT_EQ(r->step.value, 0.5f);
  EXPECT_EQ(r->clamp.value, false);
  // The wrapped reader decides about null: the number reader takes it as absent, while the boolean
  // reader above refuses it.
  r = read_arguments<CheckedShapeArgs>("t", args(R"({"step": null, "clamp": true})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->step.refusal, std::nullopt);  // null is no step
  EXPECT_EQ(r->step.value, std::nullopt);
  EXPECT_EQ(r->clamp.value, true);
  // 1e39 is valid JSON and fits a double, but the largest float is about 3.4e38, so the range must
  // be judged for 32 bits.
  r = read_arguments<CheckedShapeArgs>("t", args(R"({"step": 1e39})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->step.refusal, "step must be a finite number");  // not finite as a 32-bit float
}

}  // namespace command_arg_records_test
}  // namespace olv
