/*
 * Checks the base parameter record in three steps: its default values, the lookup of a parameter
 * by key text, and the validation that writes a value into the record. Validation is driven by one
 * table whose rows give a key, a value and either the expected error text or a predicate on the
 * resulting record. Each row starts from a fresh record, so rows do not depend on each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/base_parameters.hpp"

namespace olv {
namespace base_parameters_test {

TEST(BaseParameters, DefaultRecord) {
  const BaseParameters b;
  EXPECT_EQ(b.sizeMode, SizeMode::RelativeToInput);
  // The integer casts pin the numeric values of the enumerators too, so reordering either enum
  // fails here even if the names still match.
  EXPECT_EQ(static_cast<int>(b.sizeMode), 0);
  EXPECT_EQ(b.formatMode, Inheritance::Absolute);
  EXPECT_EQ(static_cast<int>(b.formatMode), 0);
  EXPECT_EQ(b.format, OutputFormat::Inherit);
  EXPECT_EQ(b.pixelSize, (Float2{1.0f, 1.0f}));
  EXPECT_EQ(b.tiling, (std::array<bool, 2>{true, true}));
  EXPECT_EQ(b.seedMode, Inheritance::RelativeToInput);
  EXPECT_EQ(b.pixelRatioMode, Inheritance::RelativeToInput);
}

// Lookup neither folds case nor trims: a trailing space is enough to miss, and a miss is nullopt
// rather than a default parameter.
TEST(BaseParameters, FromKeyIsExactAndCaseSensitive) {
  EXPECT_EQ(BaseParameter::from_key("outputsize"), BaseParameter(BaseParameter::OutputSize));
  EXPECT_EQ(BaseParameter::from_key("randomseed"), BaseParameter(BaseParameter::RandomSeed));
  EXPECT_EQ(BaseParameter::from_key("OutputSize"), std::nullopt);
  EXPECT_EQ(BaseParameter::from_key("tiling "), std::nullopt);
  EXPECT_EQ(BaseParameter::from_key(""), std::nullopt);
}

TEST(BaseParameters, ValidateStoresOrRefuses) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float tiny = std::numeric_limits<float>::denorm_min();
  using P = BaseParameter;
  struct Case {
    P key;
    Value value;
    std::string error;                                // empty: accepted
    // Left empty on refused rows. An accepted row must supply it, because calling an empty
    // std::function throws.
    std::function<bool(const BaseParameters&)> check;  // on success
  };
  // The rows sit on the edges of each range. 8192 is accepted while 8192.001f, the next float
  // above it, is refused; the smallest denormal passes but -0.0 counts as zero. Output size is
  // clamped instead of refused, so {20, -20} is stored as {13, -12}. Tiling is read as two bits,
  // the low one for the first axis: 2 gives {false, true} and 1 gives {true, false}.
  const Case cases[] = {
      {P::RandomSeed, Value::of_float(1.0f), "Random seed requires Integer", {}},
      {P::PixelSize, Value::of_int2({1, 1}), "Pixel size requires Float2", {}},
      {P::OutputSize, Value::of_int(3), "Output size requires Integer2", {}},
      {P::Tiling, Value::of_text("3"), "Tiling mode requires Integer", {}},
      {P::Format, Value::of_enum(1), "Output format is outside its supported range", {}},
      {P::Format, Value::of_int(4), "Output format must be between 0 and 3", {}},
      {P::Format, Value::of_int(-1), "Output format must be between 0 and 3", {}},
      {P::PixelSize, Value::of_float2({0.0f, 1.0f}),
       "Pixel size components must be finite and between 0 and 8192, excluding zero", {}},
      {P::PixelSize, Value::of_float2({nan, 1.0f}),
       "Pixel size components must be finite and between 0 and 8192, excluding zero", {}},
      {P::PixelSize, Value::of_float2({8192.001f, 1.0f}),
       "Pixel size components must be finite and between 0 and 8192, excluding zero", {}},
      {P::PixelSize, Value::of_float2({1.0f, -0.0f}),
       "Pixel size components must be finite and between 0 and 8192, excluding zero", {}},
      {P::PixelSize, Value::of_float2({1.0f, inf}),
       "Pixel size components must be finite and between 0 and 8192, excluding zero", {}},
      {P::PixelRatio, Value::of_int(2), "Pixel ratio is outside its supported range", {}},
      {P::Tiling, Value::of_int(4), "Tiling mode is outside its supported range", {}},
      {P::Tiling, Value::of_int(-1), "Tiling mode is outside its supported range", {}},
      {P::OutputSize, Value::of_int2({20, -20}), "",
       [](const BaseParameters& b) { return b.size == Int2{13, -12}; }},
      {P::Format, Value::of_int(3), "",
       [](const BaseParameters& b) { return b.format == OutputFormat::F32; }},
      {P::Format, Value::of_int(0), "",
       [](const BaseParameters& b) { return b.format == OutputFormat::U8; }},
      {P::PixelSize, Value::of_float2({8192.0f, tiny}), "",
       [&](const BaseParameters& b) { return b.pixelSize == Float2{8192.0f, tiny}; }},
      {P::Tiling, Value::of_int(2), "",
       [](const BaseParameters& b) { return b.tiling == std::array<bool, 2>{false, true}; }},
      {P::Tiling, Value::of_int(1), "",
       [](const BaseParameters& b) { return b.tiling == std::array<bool, 2>{true, false}; }},
      {P::PixelRatio, Value::of_int(1), "",
       [](const BaseParameters& b) { return b.pixelRatio == 1; }},
      {P::RandomSeed, Value::of_int(-77), "",
       [](const BaseParameters& b) { return b.seed == -77; }},
  };
  for (const Case& c : cases) {
    BaseParameters b;
    // Differs from the default RelativeToInput, so a call that reset the mode would show.
    b.sizeMode = SizeMode::Absolute;  // modes must survive every call
    BaseParameters before = b;
    const auto r = validate_base_parameter(c.key, c.value, b);
    const std::string what = std::string(c.key.key_text()) + " " + std::string(c.value.kind_name());
    if (c.error.empty()) {
      // The streamed text is evaluated only on failure, so error() is not read from a successful
      // result.
      EXPECT_TRUE(r.has_value()) << what << ": " << r.error();
      EXPECT_TRUE(c.check(b)) << what;
      EXPECT_EQ(b.sizeMode, SizeMode::Absolute) << what;
    } else {
      // ASSERT rather than EXPECT, since the next line reads error(), which needs a failed result.
      ASSERT_FALSE(r.has_value()) << what;
      EXPECT_EQ(r.error(), c.error) << what;
      // Comparing the whole record shows that a refused value leaves no partial write, such as one
      // pixel size component.
      EXPECT_EQ(b, before) << what;
    }
  }
}

}  // namespace base_parameters_test
}  // namespace olv
