// Option lookups of the command line.
#include <gtest/gtest.h>

#include <cmath>

#include "automation/cli_args.hpp"

namespace olv {
namespace cli_args_test {

TEST(CliLookupTest, LastOccurrenceCounts) {
  std::vector<CliOption> o = {{"--graph", "1"}, {"--full", std::nullopt}, {"--graph", "2"}};
  EXPECT_EQ(option_value(o, "--graph"), "2");
  EXPECT_EQ(option_value(o, "--size"), std::nullopt);
  EXPECT_TRUE(has_flag(o, "--full"));
  EXPECT_FALSE(has_flag(o, "--hq"));
  // Two dereferences: the outer layer carries a parse error, the inner one allows for an option
  // that was not given.
  EXPECT_EQ(**option_count(o, "--graph"), 2u);
  EXPECT_EQ(positional_arg({"a"}, 1, "<dir>").error(), "missing <dir>");
  EXPECT_EQ(*positional_arg({"a"}, 0, "<input>"), "a");
}

TEST(CliLookupTest, NumbersAcceptedAndRefused) {
  // The largest value accepted is 2^64 - 1. One more, in the list below, is refused and does not
  // wrap to 0.
  for (const char* ok : {"0", "+7", "18446744073709551615"}) EXPECT_TRUE(parse_cli_count(ok).has_value()) << ok;
  for (const char* bad : {"", "+", "-1", " 1", "1 ", "18446744073709551616", "1.0", "0x1"})
    EXPECT_FALSE(parse_cli_count(bad).has_value()) << bad;

  EXPECT_EQ(**option_port({{"--port", "65535"}}, "--port"), 65535);
  // 70000 is a valid count but exceeds 65535, the largest 16-bit port. It gets the same message as
  // text that is no number.
  EXPECT_EQ(option_port({{"--port", "70000"}}, "--port").error(), "--port: `70000` is not a valid number");
  EXPECT_EQ(option_port({{"--port", "+"}}, "--port").error(), "--port: `+` is not a valid number");

  struct F {
    const char* text;
    float value;
  };
  // 1e40 is too large for a float and becomes infinity instead of an error.
  for (F f : {F{"-30", -30.f}, F{"1.", 1.f}, F{".5", .5f}, F{"-1e3", -1000.f}, F{"+2.5E-1", .25f},
              F{"1e40", INFINITY}, F{"-Infinity", -INFINITY}, F{"inf", INFINITY}}) {
    auto v = parse_cli_f32(f.text);
    ASSERT_TRUE(v.has_value()) << f.text;
    EXPECT_EQ(*v, f.value) << f.text;
  }
  // NaN compares unequal even to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(*parse_cli_f32("NaN")));
  // Several of these, such as " 1", "0x10" and "nan(1)", would be accepted by strtof.
  for (const char* bad : {"", "-", "+", ".", "1e", "e5", " 1", "1 ", "0x10", "--1", "in", "nan(1)", "1,5"})
    EXPECT_FALSE(parse_cli_f32(bad).has_value()) << bad;
  EXPECT_EQ(option_f32({{"--yaw", "abc"}}, "--yaw").error(), "--yaw: `abc` is not a valid number");
}

}  // namespace cli_args_test
}  // namespace olv
