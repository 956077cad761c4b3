/*
 * Fixes the exact text written for floats, strings and nested shapes, and the cases in which
 * writing fails. The shape test sends one sequence of calls to both the text writer and the JSON
 * writer, so the two must offer the same calls. The text writer reports failure through ok() once
 * the calls are made, so its output counts only after that check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/settings_text.hpp"

namespace olv {
namespace settings_text_test {

TEST(SettingsText, Floats) {
  // Whole numbers keep ".0", so they still read as floats. The exponent form appears at both ends:
  // 0.0001 stays plain while 0.00001 becomes 1e-5, and 123456.5 stays plain while 1e16 does not.
  // The sign of zero and of NaN is kept.
  const std::pair<float, const char*> cases[] = {
      {0.15f, "0.15"},      {1.0f, "1.0"},   {1e16f, "1e16"},    {0.00001f, "1e-5"},
      {0.0001f, "0.0001"},  {-0.0f, "-0.0"}, {0.0f, "0.0"},      {-2.5e20f, "-2.5e20"},
      {100.0f, "100.0"},    {240.0f, "240.0"}, {1.5e-5f, "1.5e-5"}, {123456.5f, "123456.5"},
      {-std::numeric_limits<float>::infinity(), "-inf"}, {std::numeric_limits<float>::infinity(), "inf"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {-std::numeric_limits<float>::quiet_NaN(), "-NaN"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(settings_f32_text(v), text) << text;
  // Every written text reads back as the same float.
  for (float v : {0.1f, 3.4028235e38f, 1.17549435e-38f, 9.99999e15f, 0.00012345f, 7.0e-45f}) {
    // The values include the largest finite float, the smallest normal one and a subnormal, where
    // too few digits would read back as a neighbour.
    const std::string t = settings_f32_text(v);
    EXPECT_EQ(std::strtof(t.c_str(), nullptr), v) << t;
  }
}

TEST(SettingsText, Texts) {
  std::string out;
  append_settings_text(out, "a\tb\"c'd\\e");
  EXPECT_EQ(out, R"("a\tb\"c\'d\\e")");
  out.clear();
  // The accented letter stays as its UTF-8 bytes, while the invisible U+200B is escaped.
  append_settings_text(out, "caf\xc3\xa9 \xe2\x80\x8b\n");
  EXPECT_EQ(out, "\"caf\xc3\xa9 \\u{200b}\\n\"");
}

TEST(SettingsText, ShapesInBothCarriers) {
  // A generic lambda, since the two writers are different types. Each field call names the value
  // written next, and each begin needs its matching end.
  auto write = [](auto& w) {
    w.begin_record("Batch");
    w.field("width");
    w.u64(2048);
    w.field("size");
    w.begin_value_variant("Ratio");
    w.f32(0.25f);
    w.end_value_variant();
    w.field("node");
    w.begin_struct_variant("Tabs");
    w.field("panels");
    w.begin_list();
    w.unit_variant("Graph");
    w.end_list();
    w.end_struct_variant();
    w.field("maybe");
    w.none();
    w.field("some");
    w.begin_some();
    w.begin_tuple();
    w.f32(1.0f);
    w.f32(2.0f);
    w.end_tuple();
    w.end_some();
    w.field("name");
    w.text("x");
    w.field("flag");
    w.boolean(true);
    w.end_record();
  };
  std::string text;
  SettingsTextWriter tw(text);
  write(tw);
  ASSERT_TRUE(tw.ok());
  EXPECT_EQ(text, R"((width:2048,size:Ratio(0.25),node:Tabs(panels:[Graph]),maybe:None,some:Some((1.0,2.0)),name:"x",flag:true))");
  JsonViewWriter jw;
  write(jw);
  // JSON sorts the keys and drops the Some wrapper, while the text keeps call order and Some. The
  // record name "Batch" appears in neither.
  EXPECT_EQ(json_text(jw.take()),
            R"({"flag":true,"maybe":null,"name":"x","node":{"Tabs":{"panels":["Graph"]}},"size":{"Ratio":0.25},"some":[1.0,2.0],"width":2048})");
}

TEST(SettingsText, NestingLimitAndNames) {
  // 128 nested lists inside a record hold; one more fails the write.
  auto nest = [](std::size_t depth) {
    std::string out;
    SettingsTextWriter w(out);
    w.begin_record("R");
    w.field("v");
    // Starts at 1 because the record already takes one level: nest(128) opens 127 lists inside it.
    for (std::size_t i = 1; i < depth; ++i) w.begin_list();
    w.u64(1);
    for (std::size_t i = 1; i < depth; ++i) w.end_list();
    w.end_record();
    return w.ok();
  };
  EXPECT_TRUE(nest(128));
  EXPECT_FALSE(nest(129));
  std::string out;
  SettingsTextWriter w(out);
  w.begin_record("R");
  // A dash is not allowed in a plain name, so the r# prefix is added. A space cannot be written
  // even with the prefix, so that field fails below.
  w.field("odd-name");
  w.u64(1);
  w.end_record();
  EXPECT_EQ(out, "(r#odd-name:1)");
  std::string bad;
  SettingsTextWriter b(bad);
  b.begin_record("R");
  b.field("no spaces");
  EXPECT_FALSE(b.ok());
}

}  // namespace settings_text_test
}  // namespace olv
