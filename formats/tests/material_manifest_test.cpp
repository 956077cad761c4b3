// The manifest of a portable material: which usages are sRGB, its pretty
// text, and a reader that refuses anything that does not match its records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/material/manifest.hpp"

namespace olv {
namespace material_manifest_test {

// Sets only what a parameter needs and leaves the rest at its defaults. 0.5 and 0.25 are exact in
// binary, so their text is short and certain.
Parameter plain_parameter() {
  Parameter p;
  p.id = "rough";
  p.label = "Roughness";
  p.default_value = Value::of_float(0.5f);
  p.value = Value::of_float(0.25f);
  return p;
}

// One manifest that fills the optional fields too. Tests take their own copy and change it, and
// they rely on the order here: parameters[1] is "tint" and presets[0] is "worn".
Manifest sample_manifest() {
  Manifest m;
  m.format = "vrell-material";
  m.version = 2;
  m.name = "brick wall";
  m.graph = "brick_wall";
  m.size = {512, 256};
  m.maps = {{"baseColor", "maps/baseColor.png", "srgb"}, {"normal", "maps/normal.png", "linear"}};
  Parameter full = plain_parameter();
  full.id = "tint";
  full.group = "Colour";
  // Quotes, a tab and a control character need escapes in JSON, while the slash and the accented
  // letter must come out unescaped.
  full.description = "a \"quoted\"\ttab\x01/é";
  full.editor = ParameterEditor{};
  full.step = 0.1f;
  full.clamp = true;
  // Float comparison holds -0.0 equal to 0.0, so the search for "-0.0" in the text is what pins
  // the sign.
  full.min = -0.0f;
  full.max = 1e13f;
  full.options = {"a", "b"};
  // The small numbers sit on both sides of the switch in notation: 0.000001 is written out, 1.5e-7
  // with an exponent.
  full.default_value = Value::of_color({0.1f, 0.000001f, 1.5e-7f, 1.0f});
  full.value = Value::of_int2({3, -4});
  m.parameters = {plain_parameter(), full};
  m.inputs = {{"albedo", "color"}, {"mask", "gray"}};
  PresetEntry preset{"worn", {}};
  // Put in as tint, then rough, so that ascending order in the text cannot come from the order of
  // insertion.
  preset.values.emplace("tint", Value::of_bool(true));
  preset.values.emplace("rough", Value::of_float(0.75f));
  m.presets = {preset, {"empty", {}}};
  m.source = "source.sbs";
  return m;
}

// For text that must be refused. If it is accepted, the test fails here and the empty result makes
// the caller's search for a message fail as well.
std::string read_error(std::string_view text) {
  auto r = read_manifest(text);
  EXPECT_FALSE(r) << text;
  return r ? std::string() : r.error();
}

// The match is on the whole name and its case: "basecolor" and "baseColorX" are both linear.
TEST(MaterialUsage, SrgbExactlyForColourUsages) {
  for (const char* yes : {"baseColor", "specularEdgeColor", "diffuse", "ambient", "emissive", "specular",
                          "coatColor", "sheenColor", "reflection", "scatteringColor", "absorptionColor"})
    EXPECT_TRUE(usage_uses_srgb(yes)) << yes;
  for (const char* no : {"normal", "height", "any", "", "BaseColor", "basecolor", "specularEdge", "baseColorX"})
    EXPECT_FALSE(usage_uses_srgb(no)) << no;
}

TEST(MaterialManifestText, PrettyTextInFieldOrder) {
  // Cut down to one record of each kind so the whole text can be compared. The unset group,
  // description, editor, step and options leave no key behind, whereas clamp, min and max are
  // written even at their defaults.
  Manifest m = sample_manifest();
  m.parameters.resize(1);
  m.maps.resize(1);
  m.inputs.clear();
  m.presets = {{"p", {}}};
  auto text = write_manifest_text(m);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"format\": \"vrell-material\",\n"
            "  \"version\": 2,\n"
            "  \"name\": \"brick wall\",\n"
            "  \"graph\": \"brick_wall\",\n"
            "  \"size\": [\n    512,\n    256\n  ],\n"
            "  \"maps\": [\n"
            "    {\n"
            "      \"usage\": \"baseColor\",\n"
            "      \"file\": \"maps/baseColor.png\",\n"
            "      \"colorSpace\": \"srgb\"\n"
            "    }\n"
            "  ],\n"
            "  \"parameters\": [\n"
            "    {\n"
            "      \"id\": \"rough\",\n"
            "      \"label\": \"Roughness\",\n"
            "      \"default\": {\n        \"t\": \"float\",\n        \"v\": 0.5\n      },\n"
            "      \"clamp\": false,\n"
            "      \"min\": 0.0,\n"
            "      \"max\": 1.0,\n"
            "      \"value\": {\n        \"t\": \"float\",\n        \"v\": 0.25\n      }\n"
            "    }\n"
            "  ],\n"
            "  \"inputs\": [],\n"
            "  \"presets\": [\n"
            "    {\n      \"name\": \"p\",\n      \"values\": {}\n    }\n"
            "  ],\n"
            "  \"source\": \"source.sbs\"\n"
            "}");
}

TEST(MaterialManifestText, FloatsEscapesAndOptionalKeys) {
  auto text = write_manifest_text(sample_manifest());
  ASSERT_TRUE(text);
  // 0.1 has to appear with the shortest digits that give the same float; widened to double first
  // it would read 0.10000000149.
  for (const char* part : {"\"min\": -0.0", "\"max\": 1e+13", "\"step\": 0.1", "0.000001", "1.5e-7",
                           R"("a \"quoted\"\ttab\u0001/é")", "\"editor\": \"slider\"", "\"group\": \"Colour\""})
    EXPECT_NE(text->find(part), std::string::npos) << part;
  // Preset values in ascending id order.
  EXPECT_LT(text->find("\"rough\": {"), text->find("\"tint\": {"));
}

TEST(MaterialManifestText, RoundTripsEveryField) {
  const Manifest m = sample_manifest();
  auto text = write_manifest_text(m);
  ASSERT_TRUE(text);
  auto back = read_manifest(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);
}

TEST(MaterialManifestText, RefusesNumbersThatAreNotFinite) {
  Manifest m = sample_manifest();
  m.parameters[1].max = std::numeric_limits<float>::infinity();
  // The message gives the parameter's id but not the field, here max.
  EXPECT_EQ(write_manifest_text(m).error(), "parameter `tint` holds a number that is not finite");
  // Starts from a fresh copy, so the infinity above cannot be what causes the second error.
  m = sample_manifest();
  m.presets[0].values["rough"] = Value::of_float(std::nanf(""));
  EXPECT_EQ(write_manifest_text(m).error(), "parameter `rough` holds a number that is not finite");
}

constexpr std::string_view kMinimal =
    R"({"format": "vrell-material", "version": 2, "name": "n", "graph": "g", "size": [0, 0],
 "maps": [], "parameters": [], "inputs": [], "source": "source.sbs"})";

// Replaces the first match only, and the fragment must match the spacing of kMinimal exactly. A
// fragment that is not found fails the test, so a case cannot pass on unchanged text.
std::string with(std::string_view replace, std::string_view by) {
  std::string s(kMinimal);
  const auto at = s.find(replace);
  EXPECT_NE(at, std::string::npos) << replace;
  s.replace(at, replace.size(), by);
  return s;
}

TEST(MaterialManifestReading, DefaultsAndAlternativeForms) {
  auto m = read_manifest(kMinimal);
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->presets.empty());
  // Unknown keys skipped; records as arrays; a parameter with only its
  // required keys; editor forms.
  auto r = read_manifest(with(R"("maps": [])",
                              R"("preview": {"x": [1]}, "maps": [["normal", "maps/normal.png", "linear"]],
 "presets": [["p", {"a": {"t": "int", "v": 1}, "a": {"t": "int", "v": 2}}]])"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->maps[0].file, "maps/normal.png");
  // A key repeated inside a map of values is allowed and the last one wins, unlike a repeated
  // field of a record, which is refused as a duplicate.
  EXPECT_EQ(r->presets[0].values.at("a"), Value::of_int(2));
  // As an array a manifest is read by position and needs all ten fields, presets included, with
  // source last.
  EXPECT_TRUE(read_manifest(R"(["vrell-material", 2, "n", "g", [1, 2], [], [], [], [], "s"])"));

  // The closing brace is left off so that further keys can be appended. The two values also cover
  // "v" ahead of "t", the array form, and whole numbers read as floats.
  const std::string base = R"({"id": "x", "label": "X", "default": {"v": 1, "t": "float"}, "value": ["float", 2])";
  auto p = read_manifest(with(R"("parameters": [])", "\"parameters\": [" + base + "}]"));
  ASSERT_TRUE(p) << p.error();
  const Parameter& got = p->parameters[0];
  EXPECT_EQ(got.min, 0.0f);
  EXPECT_EQ(got.max, 1.0f);
  EXPECT_FALSE(got.editor);
  EXPECT_FALSE(got.step);
  EXPECT_FALSE(got.clamp);
  EXPECT_EQ(got.value, Value::of_float(2.0f));
  struct Editor {
    const char* json;
    std::optional<ParameterEditor> editor;
  };
  // An editor may be a bare name or a map with that name as its single key, holding null or an
  // empty map. A null editor means none.
  for (const Editor& e : {Editor{R"("dropdown")", ParameterEditor::Dropdown},
                          Editor{R"({"dropdown": {}})", ParameterEditor::Dropdown},
                          Editor{R"({"toggle": null})", ParameterEditor::Toggle}, Editor{"null", std::nullopt}}) {
    auto q = read_manifest(with(R"("parameters": [])",
                                "\"parameters\": [" + base + ", \"editor\": " + e.json + ", \"step\": null}]"));
    ASSERT_TRUE(q) << e.json << ": " << q.error();
    EXPECT_EQ(q->parameters[0].editor, e.editor) << e.json;
  }
}

TEST(MaterialManifestReading, RefusesWhatDoesNotMatch) {
  // Open at the end like base above, so that each case adds its one bad key before params closes
  // the record.
  const std::string param = R"({"id": "x", "label": "X", "default": {"t": "float", "v": 1}, "value": {"t": "float", "v": 1})";
  auto params = [&](std::string_view extra) {
    return with(R"("parameters": [])", "\"parameters\": [" + param + std::string(extra) + "}]");
  };
  struct Case {
    std::string text;
    const char* message;
  };
  // Each message is a fragment to be found in the error. Column 54 in the first case is the
  // closing brace of the second line, the point where the record ends and the field is known to be
  // missing. The array with nine elements fails on "s" because, without presets, that string lands
  // in the place of presets.
  const Case cases[] = {
      {with(R"("inputs": [], )", ""), "missing field `inputs` at line 2 column 54"},
      {with("[0, 0]", "[512]"), "invalid length 1, expected an array of length 2"},
      {with("[0, 0]", "[512, 512, 1]"), "invalid length 3"},
      {with("\"version\": 2", "\"version\": 2.0"), "invalid type: floating point `2.0`"},
      {with("\"version\": 2", "\"version\": -2"), "invalid value: integer `-2`"},
      {with("\"name\": \"n\"", "\"name\": \"n\", \"name\": \"m\""), "duplicate field `name`"},
      {with("\"name\": \"n\"", "\"name\": null"), "invalid type: unit value, expected a string"},
      {params(R"(, "editor": "wheel")"),
       "unknown variant `wheel`, expected one of `slider`, `input`, `color`, `dropdown`, `toggle`, `text`"},
      {params(R"(, "editor": 3)"), "invalid type: integer `3`, expected string or map"},
      {params(R"(, "editor": {})"), "invalid value: map, expected map with a single key"},
      {params(R"(, "editor": {"text": 1})"), "invalid type: integer `1`, expected unit"},
      {params(R"(, "min": null)"), "invalid type: unit value"},
      {params(R"(, "clamp": 1)"), "invalid type: integer `1`, expected a boolean"},
      {with(R"("parameters": [])", R"("parameters": [["x", "X", {"t": "float", "v": 1}]])"),
       "invalid type: sequence, expected struct Parameter"},
      {with(R"("maps": [])", R"("maps": [["u", "f"]])"), "invalid length 2, expected struct MapEntry with 3 elements"},
      {R"(["vrell-material", 2, "n", "g", [1, 2], [], [], [], "s"])", "invalid type: string \"s\", expected a sequence"},
      {with(R"("inputs": [])", R"("inputs": [], "presets": [{"name": "p", "values": []}])"),
       "invalid type: sequence, expected a map"},
      {std::string(kMinimal) + " x", "trailing characters"},
      {"\"text\"", "invalid type: string \"text\", expected struct Manifest"},
      {"not json", "expected"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    const std::string e = read_error(c.text);
    EXPECT_NE(e.find(c.message), std::string::npos) << c.text << "\n-> " << e;
    // Every refusal must also say where in the text it happened.
    EXPECT_NE(e.find(" at line "), std::string::npos) << e;
  }
}

TEST(MaterialManifestReading, NestsAtMost127Levels) {
  // The manifest is level 1, "preview" holds levels 2 .. depth.
  auto nested = [](int depth) {
    // The outer object is one level, so depth - 1 brackets make up the rest: 126 of them reach
    // level 127 and are accepted, one more is refused. The key is unknown to the reader, which
    // shows that skipped values count towards the limit too.
    return with(R"("maps": [])",
                "\"preview\": " + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ", \"maps\": []");
  };
  EXPECT_TRUE(read_manifest(nested(127)));
  EXPECT_NE(read_error(nested(128)).find("recursion limit exceeded at line"), std::string::npos);
}

TEST(MaterialManifestReading, DamagedTextNeverCrashes) {
  // The results are ignored because some damaged text may still be valid; what counts is that each
  // call returns.
  const std::string good = *write_manifest_text(sample_manifest());
  for (std::size_t cut = 0; cut < good.size(); cut += 7) (void)read_manifest(std::string_view(good).substr(0, cut));
  std::string bad = good;
  for (std::size_t i = 0; i < bad.size(); i += 13) {
    // The damage adds up, since earlier bytes are not restored. XOR with a value other than zero
    // changes the byte every time.
    bad[i] = static_cast<char>(bad[i] ^ 0x5a);
    (void)read_manifest(bad);
  }
}

}  // namespace material_manifest_test
}  // namespace olv
