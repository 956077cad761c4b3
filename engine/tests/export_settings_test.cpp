/*
 * Turns JSON argument texts into export settings against a session of three graphs and compares
 * the result or the exact error message. Each text goes through the JSON parser, the argument
 * reader and then the settings parser, without writing a file. The tables pin three things: which
 * odd values fall back to a default, which are refused, and which of two failures is reported
 * first. A last group of checks covers color space names and the default chosen from an output's
 * usage.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/export_settings.hpp"
#include "engine/session.hpp"
#include "eval/tests/eval_fixtures.hpp"

namespace olv {
namespace export_settings_test {

using S = ExportSize;

// Graph "Main" with outputs "basecolor", "normal" and "normal" again (a
// repeat), graph "f/Second" with output "height".
PackageDocument two_graphs() {
  // Graph indices follow the order of the push_back calls: Main is 0, Second is 1 and Third, which
  // gets no output nodes here, is 2.
  PackageDocument doc("doc");
  Graph main = eval_test::small_graph("Main");
  for (const char* id : {"basecolor", "normal", "normal"}) {
    const NodeId n = *main.add_node("output", {0, 0});
    main.find_node(n)->params["identifier"] = Value::of_text(id);
  }
  (void)main.add_node("uniform_color", {0, 0});
  doc.graphs.push_back(std::move(main));
  Graph second = eval_test::small_graph("Second");
  second.folder = "f";
  const NodeId h = *second.add_node("output", {0, 0});
  second.find_node(h)->params["identifier"] = Value::of_text("height");
  doc.graphs.push_back(std::move(second));
  doc.graphs.push_back(eval_test::small_graph("Third"));
  return doc;
}

Session session() { return Session(two_graphs(), std::make_shared<SbsLibrary>()); }

// Takes the same steps as a command: parse the text, read the argument record, then check it
// against the session. Text that is not valid JSON is recorded as a test failure and continues as
// a default Json value. The returned settings are used after the local json is gone, so they must
// hold their own text.
std::expected<OutputExportSettings, EngineError> parse(const Session& s, std::string_view text) {
  auto j = parse_json(text);
  EXPECT_TRUE(j.has_value()) << text;
  const Json json = j ? *j : Json();  // the record points into it
  auto args = read_arguments<FileExportArgs>("file.export", json);
  if (!args) return std::unexpected(EngineError(std::move(args.error())));
  return parse_export_settings(s, *args);
}

// Gives the marker "(read)" for accepted text, so a case that should be refused shows up as a
// plain string mismatch.
std::string failure(const Session& s, std::string_view text) {
  auto r = parse(s, text);
  return r ? std::string("(read)") : r.error().text();
}

TEST(ExportSettings, NoArgumentsGiveEveryDefault) {
  Session s = session();
  // Graph 1 is made active so that the default index differs from the 0 of a freshly built
  // settings object.
  s.package.active_graph = 1;
  // An array and a null count as having no arguments; neither is an error.
  for (std::string_view args : {"{}", "[1, 2]", "null"}) {
    auto r = parse(s, args);
    ASSERT_TRUE(r) << r.error().text();
    OutputExportSettings expected;
    expected.graph = 1;
    EXPECT_EQ(*r, expected) << args;
    EXPECT_EQ(r->pattern, "$(graph)_$(identifier)");
    EXPECT_EQ(r->format, "png");
  }
}

TEST(ExportSettings, GraphIsAnIndexElseTheActiveGraph) {
  Session s = session();
  s.package.active_graph = 1;
  // Numbers are rounded to the nearest index, so 1.5 becomes 2 and 0.49 becomes 0. Negative zero
  // still counts as 0, but -0.6 and -1 are not indices and select the active graph, as does any
  // value that is not a number. A graph's name is not looked up: "Third" also gives the active
  // graph.
  const std::vector<std::pair<std::string_view, std::uint64_t>> read = {
      {R"({"graph": 1.5})", 2},   {R"({"graph": 0.49})", 0},  {R"({"graph": -0.0})", 0},
      {R"({"graph": 2})", 2},     {R"({"graph": null})", 1},  {R"({"graph": -1})", 1},
      {R"({"graph": -0.6})", 1},  {R"({"graph": true})", 1},  {R"({"graph": false})", 1},
      {R"({"graph": "1"})", 1},   {R"({"graph": "Third"})", 1}, {R"({"graph": [0]})", 1},
      {R"({"graph": {}})", 1},    {R"({})", 1},
  };
  for (const auto& [args, index] : read) {
    auto r = parse(s, args);
    ASSERT_TRUE(r) << args << ": " << r.error().text();
    EXPECT_EQ(r->graph, index) << args;
  }
  // A number too large for the index type stops at the 64-bit maximum, 2^64 - 1, and is then
  // refused like any other index past the end. These messages do not start with the command name,
  // unlike the ones for the other arguments.
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"graph": 3})", "no graph 3"},
      {R"({"graph": 1e300})", "no graph 18446744073709551615"},
      // The graph comes first: a bad format after it is not reported.
      {R"({"graph": 9, "format": "jpeg"})", "no graph 9"},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(failure(s, args), message) << args;

  // The active graph is checked against the list too, so a stale index is reported and not
  // replaced by 0.
  s.package.active_graph = 7;
  EXPECT_EQ(failure(s, "{}"), "no graph 7");
  EXPECT_EQ(failure(s, R"({"graph": -1})"), "no graph 7");
}

TEST(ExportSettings, FormatIsCleanedAndChecked) {
  Session s = session();
  // Leading dots are removed and letters lowered, so "..Exr" reads as "exr". Values that are not
  // text give the default, png.
  const std::vector<std::pair<std::string_view, std::string_view>> read = {
      {R"({"format": ".PNG"})", "png"}, {R"({"format": "..Exr"})", "exr"}, {R"({"format": "WebP"})", "webp"},
      {R"({"format": "jpg"})", "jpg"},  {R"({"format": 5})", "png"},        {R"({"format": null})", "png"},
  };
  for (const auto& [args, format] : read) {
    auto r = parse(s, args);
    ASSERT_TRUE(r) << args;
    EXPECT_EQ(r->format, format) << args;
  }
  // The message quotes the cleaned name: "TIFF" appears as `tiff` and a lone dot as empty text.
  // Spaces are not trimmed, so "png " is unknown. The last case has a bad depth as well and shows
  // that the format is checked first.
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"format": "jpeg"})", "`file.export`: unknown format `jpeg` (png, jpg, tga, tif, bmp, webp, exr, hdr)"},
      {R"({"format": "TIFF"})", "`file.export`: unknown format `tiff` (png, jpg, tga, tif, bmp, webp, exr, hdr)"},
      {R"({"format": "."})", "`file.export`: unknown format `` (png, jpg, tga, tif, bmp, webp, exr, hdr)"},
      {R"({"format": "png "})", "`file.export`: unknown format `png ` (png, jpg, tga, tif, bmp, webp, exr, hdr)"},
      {R"({"format": "jpeg", "depth": 24})", "`file.export`: unknown format `jpeg` (png, jpg, tga, tif, bmp, webp, exr, hdr)"},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(failure(s, args), message) << args;
}

TEST(ExportSettings, DepthIsRoundedAndChecked) {
  Session s = session();
  // Rounding comes before the check, so 16.4 is taken as 16. A negative number or a value that is
  // not a number leaves the depth unset instead of failing.
  const std::vector<std::pair<std::string_view, std::optional<ExportBitDepth>>> read = {
      {R"({"depth": 8})", ExportBitDepth::Bits8},  {R"({"depth": 16.4})", ExportBitDepth::Bits16},
      {R"({"depth": 32})", ExportBitDepth::Bits32}, {R"({"depth": -8})", std::nullopt},
      {R"({"depth": "16"})", std::nullopt},         {R"({"depth": null})", std::nullopt},
  };
  for (const auto& [args, depth] : read) {
    auto r = parse(s, args);
    ASSERT_TRUE(r) << args;
    EXPECT_EQ(r->depth, depth) << args;
  }
  // 16.5 rounds up to 17, and the message names the rounded value. Below, 1e30 stops at the 64-bit
  // maximum.
  EXPECT_EQ(failure(s, R"({"depth": 16.5})"), "`file.export`: depth must be 8, 16 or 32, not 17");
  EXPECT_EQ(failure(s, R"({"depth": 24})"), "`file.export`: depth must be 8, 16 or 32, not 24");
  EXPECT_EQ(failure(s, R"({"depth": 1e30})"), "`file.export`: depth must be 8, 16 or 32, not 18446744073709551615");
}

TEST(ExportSettings, OutputsNameOutputsOfTheGraph) {
  Session s = session();
  // The selection is kept as given, with its order and its repeats.
  auto r = parse(s, R"({"outputs": ["normal", "basecolor", "normal"]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, (std::vector<std::string>{"normal", "basecolor", "normal"}));
  r = parse(s, R"({"outputs": null})");
  ASSERT_TRUE(r);
  // No selection is a state of its own, apart from an empty list, which is refused below.
  EXPECT_FALSE(r->outputs.has_value());
  // The outputs of the named graph, not of the active one.
  r = parse(s, R"({"graph": 1, "outputs": ["height"]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->outputs, std::vector<std::string>{"height"});

  // Identifiers are compared exactly, so "Normal" does not match "normal". The "height" output
  // belongs to Second and is unknown in Main.
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"outputs": []})", "`file.export`: no outputs selected"},
      {R"({"outputs": "normal"})", "`file.export`: `outputs` must be a list of output identifiers"},
      {R"({"outputs": {"a": 1}})", "`file.export`: `outputs` must be a list of output identifiers"},
      {R"({"outputs": ["normal", 3]})", "`file.export`: `outputs` must be a list of output identifiers"},
      {R"({"outputs": ["Normal"]})", "`file.export`: graph `Main` has no output `Normal`"},
      {R"({"outputs": ["height"]})", "`file.export`: graph `Main` has no output `height`"},
      // An outputs failure comes before a size failure.
      {R"({"outputs": [], "size": "big"})", "`file.export`: no outputs selected"},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(failure(s, args), message) << args;
}

TEST(ExportSettings, PatternIsAnyTextElseTheDefault) {
  Session s = session();
  // An empty pattern is kept as it is; only a value that is not text brings back the default.
  EXPECT_EQ(parse(s, R"({"pattern": ""})")->pattern, "");
  // The raw string needs the extra x delimiter because the JSON contains the characters )" after
  // "usage", which would otherwise end the literal.
  EXPECT_EQ(parse(s, R"x({"pattern": "$(usage)"})x")->pattern, "$(usage)");
  EXPECT_EQ(parse(s, R"({"pattern": 4})")->pattern, "$(graph)_$(identifier)");
}

TEST(ExportSettings, SizeIsACountOrTwoCounts) {
  Session s = session();
  // A single 0 means the graph's own size, whereas [0, 0] stays an exact size of two zeros. Counts
  // are rounded, 2048.5 to 2049, and anything above 32 bits stops at 4294967295.
  const std::vector<std::pair<std::string_view, ExportSize>> read = {
      {R"({"size": 0})", S{}},
      {R"({"size": null})", S{}},
      {R"({"size": 2048.5})", S{S::LargerSide{2049}}},
      {R"({"size": 5000000000})", S{S::LargerSide{4294967295u}}},
      {R"({"size": [0, 0]})", S{S::Exact{0, 0}}},
      {R"({"size": [1024.4, 5000000000]})", S{S::Exact{1024, 4294967295u}}},
  };
  for (const auto& [args, size] : read) {
    auto r = parse(s, args);
    ASSERT_TRUE(r) << args;
    EXPECT_EQ(r->size, size) << args;
  }
  // Which message applies depends on the shape: a value that is neither a usable number nor a list
  // gets the first, a list with the wrong length or a bad entry gets the second.
  constexpr std::string_view kCount = "`file.export`: `size` is a pixel count or [width, height]";
  constexpr std::string_view kPair = "`file.export`: `size` [width, height] takes two pixel counts";
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"size": -1})", kCount},      {R"({"size": "1024"})", kCount},   {R"({"size": {}})", kCount},
      {R"({"size": true})", kCount},    {R"({"size": [512]})", kPair},     {R"({"size": [1, 2, 3]})", kPair},
      {R"({"size": [-1, 512]})", kPair}, {R"({"size": [512, "x"]})", kPair},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(failure(s, args), message) << args;
}

TEST(ExportSettings, ColorSpacesMapOutputsOfTheGraph) {
  Session s = session();
  // Color space names are read without regard to case. The output selection does not filter this
  // map.
  auto r = parse(s, R"({"colorSpaces": {"normal": "LINEAR", "basecolor": "Raw"}, "outputs": ["normal"]})");
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->colorSpaces.size(), 2u);
  EXPECT_EQ(r->colorSpaces.at("normal"), ColorSpace::linear);
  // An entry for an output that is not selected is kept.
  EXPECT_EQ(r->colorSpaces.at("basecolor"), ColorSpace::raw);

  // In the third case "a" is looked at first. Its value is fine but the graph has no such output,
  // so the bad value of "b" is never reported.
  const std::vector<std::pair<std::string_view, std::string_view>> refused = {
      {R"({"colorSpaces": {"normal": " srgb"}})", "`file.export`: `normal`: the color space must be srgb, linear or raw"},
      {R"({"colorSpaces": {"normal": 1}})", "`file.export`: `normal`: the color space must be srgb, linear or raw"},
      // Keys in ascending order, an entry's value before its key.
      {R"({"colorSpaces": {"b": 1, "a": "srgb"}})", "`file.export`: graph `Main` has no output `a`"},
      {R"({"colorSpaces": ["normal"]})",
       "`file.export`: `colorSpaces` must map output identifiers to srgb, linear or raw"},
  };
  for (const auto& [args, message] : refused) EXPECT_EQ(failure(s, args), message) << args;
}

TEST(ExportSettings, ColorSpaceNamesAndTheDefaultByUsage) {
  // Letter case is ignored, but the whole text must match: surrounding spaces, a line break or an
  // extra letter make it unknown.
  for (std::string_view t : {"srgb", "SRGB", "Linear", "raw"}) EXPECT_TRUE(parse_color_space(t)) << t;
  for (std::string_view t : {"", "srgb ", "s rgb", "linearr", "sRGB\n"}) EXPECT_FALSE(parse_color_space(t)) << t;

  OutputExportSettings settings;
  // An entry in the settings wins over the usage, but only for the exact identifier. "Albedo"
  // finds no entry, so its baseColor usage decides and gives srgb.
  settings.colorSpaces.emplace("albedo", ColorSpace::linear);
  EXPECT_EQ(export_color_space(settings, "albedo", "baseColor"), ColorSpace::linear);
  EXPECT_EQ(export_color_space(settings, "Albedo", "baseColor"), ColorSpace::srgb);
  EXPECT_EQ(export_color_space(settings, "n", "normal"), ColorSpace::raw);
  EXPECT_EQ(export_color_space(settings, "e", "emissive"), ColorSpace::srgb);
}

}  // namespace export_settings_test
}  // namespace olv
