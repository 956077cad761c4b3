/*
 * Checks how a node's base parameters become concrete output settings, given the settings of its
 * primary input, if it has one, and of its parent. Sizes run through a table of cases, while the
 * other settings are resolved from one BaseParameters object that is changed step by step, so
 * later checks build on the modes set earlier. The last test covers the step after that, in which
 * resolved settings are written into a variable map for functions to read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "eval/output_settings.hpp"

namespace olv {
namespace output_settings_test {

OutputSettings settings(std::uint32_t w, std::uint32_t h) {
  OutputSettings s;
  s.width = w;
  s.height = h;
  return s;
}

// A size is an exponent per axis: absolute gives 2^n, relative gives the reference side times 2^n,
// rounded and then held to 16..8192. So 10 gives 1024, 0 gives 1 and then 16, and 512 with 5 gives
// 16384 and then 8192. A relative result need not be a power of two, as 38 shows.
TEST(OutputSettings, SizesByModeExponentAndRounding) {
  struct Case {
    SizeMode mode;
    Int2 size;
    bool with_input;
    std::uint32_t in_w, in_h;      // primary input
    std::uint32_t want_w, want_h;  // parent is 256 x 128
  };
  const Case cases[] = {
      {SizeMode::Absolute, {10, 10}, false, 0, 0, 1024, 1024},
      {SizeMode::Absolute, {4, 0}, false, 0, 0, 16, 16},
      {SizeMode::Absolute, {-20, 3}, false, 0, 0, 16, 16},
      {SizeMode::Absolute, {13, 40}, false, 0, 0, 8192, 8192},
      {SizeMode::RelativeToInput, {-1, -1}, true, 1024, 512, 512, 256},
      {SizeMode::RelativeToInput, {5, 5}, true, 512, 512, 8192, 8192},
      {SizeMode::RelativeToInput, {-1, -1}, true, 75, 25, 38, 16},  // 37.5 -> 38, 12.5 -> 13 -> 16
      {SizeMode::RelativeToInput, {1, 0}, false, 0, 0, 512, 128},    // no input: the parent
      {SizeMode::RelativeToParent, {0, 1}, true, 1024, 1024, 256, 256},
  };
  // The sides differ, so swapping width and height would show up.
  const OutputSettings parent = settings(256, 128);
  for (const Case& c : cases) {
    BaseParameters base;
    base.sizeMode = c.mode;
    base.size = c.size;
    const OutputSettings input = settings(c.in_w, c.in_h);
    // A null input is how a node without a primary input is expressed; the 0 x 0 settings built
    // for such cases are never passed on.
    const OutputSettings r = resolve_base_parameters(base, c.with_input ? &input : nullptr, parent);
    EXPECT_EQ(r.width, c.want_w) << c.size[0] << " mode " << int(c.mode);
    EXPECT_EQ(r.height, c.want_h) << c.size[1] << " mode " << int(c.mode);
  }
}

// Parent and input differ in each field set here, so a result tells which of them it came from.
TEST(OutputSettings, PixelSizeSeedRatioTilingAndFormat) {
  OutputSettings parent = settings(256, 256);
  // The largest signed value, so adding the offset 5 wraps: 2147483652 as unsigned, which reads as
  // -2147483644 when signed.
  parent.seed = 2147483647u;
  parent.pixelSize = {2.0f, 4.0f};
  parent.pixelRatio = 7;
  parent.tiling = {false, true};
  parent.format = OutputFormat::F32;
  OutputSettings input = settings(64, 64);
  input.seed = 100;
  input.pixelSize = {0.5f, 0.5f};
  input.pixelRatio = 3;
  input.tiling = {true, false};
  input.format = OutputFormat::U8;

  BaseParameters base;
  base.seed = 5;
  base.seedMode = Inheritance::RelativeToParent;
  // Both components lie outside the allowed range: 0 is raised to the smallest normal float, so a
  // pixel size is never zero, and 10000 is cut to 8192.
  base.pixelSize = {0.0f, 10000.0f};
  base.pixelSizeMode = Inheritance::Absolute;
  base.pixelRatioMode = Inheritance::RelativeToParent;
  base.tilingMode = Inheritance::RelativeToInput;
  base.format = OutputFormat::Inherit;
  base.formatMode = Inheritance::RelativeToParent;
  OutputSettings r = resolve_base_parameters(base, &input, parent);
  EXPECT_EQ(static_cast<std::int32_t>(r.seed), -2147483644);
  EXPECT_EQ(r.pixelSize[0], std::numeric_limits<float>::min());
  EXPECT_EQ(r.pixelSize[1], 8192.0f);
  EXPECT_EQ(r.pixelRatio, 7u);
  EXPECT_EQ(r.tiling, (std::array<bool, 2>{true, false}));
  EXPECT_EQ(r.format, OutputFormat::U8);  // inherit takes the primary input, whatever the mode

  // Without a primary input "input" means the parent.
  r = resolve_base_parameters(base, nullptr, parent);
  EXPECT_EQ(r.tiling, parent.tiling);
  EXPECT_EQ(r.format, OutputFormat::F32);

  // An explicit format counts only in Absolute mode; relative to the parent, U16 is ignored and
  // the parent's F32 is taken.
  base.format = OutputFormat::U16;
  base.formatMode = Inheritance::RelativeToParent;
  EXPECT_EQ(resolve_base_parameters(base, &input, parent).format, OutputFormat::F32);
  base.formatMode = Inheritance::Absolute;
  EXPECT_EQ(resolve_base_parameters(base, &input, parent).format, OutputFormat::U16);

  // Scaled by the input's 0.5, -1 becomes -0.5 and is raised to the lower limit. NaN passes
  // through the limits unchanged, and needs isnan because it never compares equal to itself.
  base.pixelSize = {-1.0f, std::nanf("")};
  base.pixelSizeMode = Inheritance::RelativeToInput;
  r = resolve_base_parameters(base, &input, parent);
  EXPECT_EQ(r.pixelSize[0], std::numeric_limits<float>::min());
  EXPECT_TRUE(std::isnan(r.pixelSize[1]));
}

TEST(OutputSettings, OutputVariables) {
  // `$tiling` starts with a wrong value of another type to show that it is overwritten, while
  // `other` must survive. With `$pixelratio` added, that makes the final 3 entries.
  ValueMap vars{{"$tiling", Value::of_float(9.0f)}, {"other", Value::of_int(1)}};
  OutputSettings s;
  s.tiling = {false, true};
  s.pixelRatio = 2;
  set_output_variables(s, vars);
  EXPECT_EQ(vars.at("$tiling"), Value::of_int(2));
  EXPECT_EQ(vars.at("$pixelratio"), Value::of_int(2));
  s.tiling = {true, true};
  set_output_variables(s, vars);
  EXPECT_EQ(vars.at("$tiling"), Value::of_int(3));
  EXPECT_EQ(vars.size(), 3u);
}

}  // namespace output_settings_test
}  // namespace olv
