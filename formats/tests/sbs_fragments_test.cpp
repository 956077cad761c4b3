// Written pieces of SBS text: the float format, parameters, array cells.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {
namespace sbs_fragments_test {

// Starting from an empty string, the result is exactly what append_sbs_float adds, so the tests
// can compare it whole.
std::string sbs_float(float v) {
  std::string s;
  append_sbs_float(s, v);
  return s;
}

std::string format_float_components(std::span<const float> components) {
  std::string s;
  append_float_components(s, components);
  return s;
}

// What the appending writers give as texts of their own; none when they
// append nothing.
std::optional<std::string> write_sbs_constant_value(const Value& value) {
  std::string s;
  if (!append_sbs_constant_value(s, value)) return std::nullopt;
  return s;
}
// Same contract as the value writer above: a false return becomes nullopt and whatever is in the
// local string is dropped, so a test can tell "nothing to write" from an empty text.
std::optional<std::string> write_sbs_parameter(std::string_view name, const Value& value) {
  std::string s;
  if (!append_sbs_parameter(s, name, value)) return std::nullopt;
  return s;
}

TEST(SbsFragments, FloatFormatIsShortestPositional) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float v;
    const char* want;
  };
  // The digits are the fewest that still single out the float, with zeros filling the places up to
  // the point. 123456789.0f is stored as 123456792, and 12345679 followed by one zero is enough to
  // find it again, hence 123456790. NaN and both infinities become 0, while negative zero keeps
  // its sign.
  const Case cases[] = {
      {1.0f, "1"},          {0.5f, "0.5"},      {0.1f, "0.1"},      {0.3f, "0.3"},
      {1e-7f, "0.0000001"}, {2.5e-8f, "0.000000025"},              {-0.0f, "-0"},
      {0.0f, "0"},          {16777216.0f, "16777216"},             {123456789.0f, "123456790"},
      {1e20f, "100000000000000000000"},     {-1.5f, "-1.5"},       {nan, "0"},
      {inf, "0"},           {-inf, "0"},        {0.99999994f, "0.99999994"},
      {1e-45f, "0.000000000000000000000000000000000000000000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(sbs_float(c.v), c.want) << c.want;
  // Every written number reads back to the same float.
  for (float v : {3.14159265f, 1e-30f, 3.4e38f, -7.25e-3f, 65504.0f}) {
    const FloatList back = parse_float_list(sbs_float(v));
    // Must stop the test here: back[0] on an empty list would be out of range.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], v) << sbs_float(v);
    // Large and tiny values must be spelled out too: 3.4e38f is 34 followed by 37 zeros, never an
    // exponent.
    EXPECT_EQ(sbs_float(v).find('e'), std::string::npos);
  }
  const float c3[] = {1.0f, 0.5f, 0.25f};
  EXPECT_EQ(format_float_components(c3), "1 0.5 0.25");
  // A NaN component is written as 0 rather than skipped, so the number of components stays the
  // same.
  const float c2[] = {nan, 2.0f};
  EXPECT_EQ(format_float_components(c2), "0 2");
}

TEST(SbsFragments, ParamsArrayCells) {
  // The counter is raised before it is used: from 41 the first cell gets uid 42 and the second 43.
  std::uint64_t counter = 41;
  std::string out;
  const std::vector<std::pair<std::string_view, Value>> entries{
      {"position", Value::of_float2({0.25f, 1.0f})},
      {"curve", Value::of_curve(Curve{})},  // no constant form: left out
      {"isLocked", Value::of_bool(true)},
  };
  write_params_array_cell(out, counter, entries);
  // Appends after the first cell, as out is not cleared in between. An empty list still uses up a
  // uid and still writes the parameters element.
  write_params_array_cell(out, counter, {});
  EXPECT_EQ(out,
            "<paramsArrayCell><uid v=\"42\"/><parameters>"
            "<parameter><name v=\"position\"/><relativeTo v=\"0\"/><paramValue><constantValueFloat2 v=\"0.25 1\"/></paramValue></parameter>"
            "<parameter><name v=\"isLocked\"/><relativeTo v=\"0\"/><paramValue><constantValueBool v=\"1\"/></paramValue></parameter>"
            "</parameters></paramsArrayCell>"
            "<paramsArrayCell><uid v=\"43\"/><parameters></parameters></paramsArrayCell>");
  // At the largest value the counter stays put instead of wrapping to 0, so both cells below carry
  // the same uid.
  counter = UINT64_MAX;
  out.clear();
  // The only entry has no constant form, so the cell is written with no parameter in it.
  const std::vector<std::pair<std::string_view, Value>> none{{"g", Value::of_gradient(Gradient{})}};
  write_params_array_cell(out, counter, none);
  write_params_array_cell(out, counter, none);
  EXPECT_EQ(counter, UINT64_MAX);
  EXPECT_EQ(out,
            "<paramsArrayCell><uid v=\"18446744073709551615\"/><parameters></parameters></paramsArrayCell>"
            "<paramsArrayCell><uid v=\"18446744073709551615\"/><parameters></parameters></paramsArrayCell>");
}

TEST(SbsFragments, GraphParameterText) {
  ValueMap p;
  EXPECT_EQ(graph_parameter_text(p), "");
  // A missing key, a value of another kind and an empty text all give the same empty result; each
  // assignment replaces the value before it.
  p["graph"] = Value::of_enum(2);
  EXPECT_EQ(graph_parameter_text(p), "");
  p["graph"] = Value::of_text("");
  EXPECT_EQ(graph_parameter_text(p), "");
  p["graph"] = Value::of_text("Wood/Planks");
  EXPECT_EQ(graph_parameter_text(p), "Wood/Planks");
}

TEST(SbsConstants, WriteAndReadBack) {
  struct Case {
    Value value;
    const char* text;
    Value untyped;  // what the text reads back as without an expected kind
  };
  // The text keeps only the element's kind, so an enum comes back as an int and a colour as a
  // plain float4. The colour's channels are 0 and 1, which sRGB leaves unchanged, and its alpha of
  // 0.5 is written as it is.
  const Case cases[] = {
      {Value::of_float(1.0f), "<constantValueFloat1 v=\"1\"/>", Value::of_float(1.0f)},
      {Value::of_float3({std::nanf(""), 1, 2}), "<constantValueFloat3 v=\"0 1 2\"/>", Value::of_float3({0, 1, 2})},
      {Value::of_int(-5), "<constantValueInt32 v=\"-5\"/>", Value::of_int(-5)},
      {Value::of_int4({1, -2, 3, 2147483647}), "<constantValueInt4 v=\"1 -2 3 2147483647\"/>",
       Value::of_int4({1, -2, 3, 2147483647})},
      {Value::of_bool(false), "<constantValueBool v=\"0\"/>", Value::of_bool(false)},
      {Value::of_enum(3), "<constantValueInt32 v=\"3\"/>", Value::of_int(3)},
      {Value::of_text("a\"&b"), "<constantValueString v=\"a&quot;&amp;b\"/>", Value::of_text("a\"&b")},
      {Value::of_text(""), "<constantValueString v=\"\"/>", Value::of_text("")},
      {Value::of_color({1, 0, 1, 0.5f}), "<constantValueFloat4 v=\"1 0 1 0.5\"/>", Value::of_float4({1, 0, 1, 0.5f})},
  };
  for (const Case& c : cases) {
    const auto text = write_sbs_constant_value(c.value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, c.text);
    pugi::xml_document d;
    // The wrapper is needed because read_first_constant_value takes the parent element and looks
    // among its children.
    ASSERT_TRUE(d.load_string(("<paramValue>" + *text + "</paramValue>").c_str()));
    const auto k = read_first_constant_value(d.document_element());
    ASSERT_TRUE(k) << c.text;
    EXPECT_EQ(constant_to_value(*k), c.untyped) << c.text;
  }
  EXPECT_FALSE(write_sbs_constant_value(Value::of_curve(Curve{})));
  EXPECT_FALSE(write_sbs_parameter("x", Value::of_gradient(Gradient{})));
}

// A colour is written in sRGB so that reading it gives back the very same
// linear floats: a float's shortest text where one reads back, else a longer
// text read in double precision.
TEST(SbsConstants, ColoursReadBackToTheSameFloats) {
  // Uses EXPECT, since ASSERT returns without a value and cannot be used in a lambda that returns
  // a pair. After a failure the fallbacks give an empty text and a default Float4.
  auto round_trip = [](const Float4& c) -> std::pair<std::string, Float4> {
    const auto text = write_sbs_constant_value(Value::of_color(c));
    EXPECT_TRUE(text);
    pugi::xml_document d;
    EXPECT_TRUE(d.load_string(("<paramValue>" + text.value_or("") + "</paramValue>").c_str()));
    const auto k = read_first_constant_value(d.document_element());
    EXPECT_TRUE(k);
    // Asking for the Color kind is what turns the sRGB numbers back to linear; without an expected
    // kind they would stay a float4 as written.
    const auto v = k ? coerce_constant_value(*k, ValueKind::Color, 0) : std::nullopt;
    EXPECT_TRUE(v && v->as_color());
    return {text.value_or(""), v && v->as_color() ? *v->as_color() : Float4{}};
  };
  EXPECT_EQ(round_trip({0.2f, 0.5f, 0.9f, 1.0f}).second, (Float4{0.2f, 0.5f, 0.9f, 1.0f}));
  // Linear 0.5 becomes 1.055 * 0.5^(1/2.4) - 0.055, about 0.7353569, while 1 stays 1.
  EXPECT_EQ(round_trip({0.5f, 0.5f, 1.0f, 1.0f}).first, "<constantValueFloat4 v=\"0.7353569 0.7353569 1 1\"/>");
  // Every 104729th float from 0 to 2 and the negatives down to -1, three at a
  // time.
  std::vector<float> values;
  // Stepping through bit patterns instead of values gives about 80 samples for each power of two,
  // down to the denormals. Bits 0 yields both 0 and -0.
  for (std::uint32_t bits = 0; bits <= std::bit_cast<std::uint32_t>(2.0f); bits += 104729) {
    values.push_back(std::bit_cast<float>(bits));
    if (bits <= std::bit_cast<std::uint32_t>(1.0f)) values.push_back(-std::bit_cast<float>(bits));
  }
  int differ = 0;
  for (std::size_t i = 0; i + 2 < values.size(); i += 3) {
    const Float4 c{values[i], values[i + 1], values[i + 2], 0.25f};
    const auto [text, back] = round_trip(c);
    // Comparing bits tells -0 from 0, which == would not. The counter rises only on a mismatch,
    // and only the first five are printed, while all of them count towards the final check.
    for (int k = 0; k < 3; ++k)
      if (std::bit_cast<std::uint32_t>(back[k]) != std::bit_cast<std::uint32_t>(c[k]) && differ++ < 5)
        ADD_FAILURE() << c[k] << " reads back as " << back[k] << " from " << text;
  }
  EXPECT_EQ(differ, 0);
}

TEST(SbsConstants, ParsingShapesAndTexts) {
  struct Case {
    const char* element;
    std::optional<Value> want;
  };
  // The count of numbers sets the width, not the element's suffix: two numbers under Float4 give a
  // float2, and five are cut to four. Integers drop the fraction towards zero, and a bool follows
  // the same pattern, with 1.5 true and 0.5 false. Spaces around a bool word are ignored but kept
  // in a string.
  const Case cases[] = {
      {"<constantValueFloat4 v='1 2'/>", Value::of_float2({1, 2})},
      {"<constantValueFloat1 v='1 2 3 4 5'/>", Value::of_float4({1, 2, 3, 4})},
      {"<constantValueInt2 v='1.6 -1.6'/>", Value::of_int2({1, -1})},
      {"<constantValueInt32/>", Value::of_int(0)},
      {"<constantValueFloatXYZ v='7'/>", Value::of_float(7)},
      {"<constantValueBool v='True'/>", Value::of_bool(true)},
      {"<constantValueBool v=' true '/>", Value::of_bool(true)},
      {"<constantValueBool v='1.5'/>", Value::of_bool(true)},
      {"<constantValueBool v='0.5'/>", Value::of_bool(false)},
      {"<constantValueBool v='yes'/>", Value::of_bool(false)},
      {"<constantValueString v=' keep '/>", Value::of_text(" keep ")},
      {"<paramValue v='1'/>", std::nullopt},
  };
  for (const Case& c : cases) {
    pugi::xml_document d;
    ASSERT_TRUE(d.load_string(c.element));
    const auto k = parse_constant_value_element(d.document_element());
    // Checks presence on both sides first, so that *c.want below is read only when it holds a
    // value.
    ASSERT_EQ(k.has_value(), c.want.has_value()) << c.element;
    if (k) {
      EXPECT_EQ(constant_to_value(*k), *c.want) << c.element;
    }
  }
  pugi::xml_document d;
  // Only the first child element is looked at: the valid constant after x is not found.
  ASSERT_TRUE(d.load_string("<paramValue><x/><constantValueFloat1 v='1'/></paramValue>"));
  EXPECT_FALSE(read_first_constant_value(d.document_element()));
}

}  // namespace sbs_fragments_test
}  // namespace olv
