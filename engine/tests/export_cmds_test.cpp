// Exports of a graph's outputs as image files and as portable materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/commands/export_commands.hpp"
#include "engine/commands/material_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "eval/ports.hpp"
#include "formats/archive/entry_reading.hpp"
#include "formats/archive/zip.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/codecs/resource_image.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {
namespace export_cmds_test {

namespace fs = std::filesystem;
using test::TempFolder;

// Builds a JSON object from key and value pairs. The tests use it for command arguments and for
// the results they compare with, so both sides take the same form.
Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// Reading the error of a result that holds a value is not allowed, so success yields a marker
// text. A test that expects a failure then shows "(succeeded)" in its mismatch.
std::string error_text(const std::expected<Json, EngineError>& r) {
  return r ? std::string("(succeeded)") : r.error().text();
}

// Enum numbers stored in an output's "usage" parameter. The first three feed maps of their own in
// the material tests, while kAny gives an output that a material export has no map for.
constexpr std::uint32_t kBaseColor = 0, kNormal = 1, kHeight = 4, kAny = 9;

// Adds an output node and, when a source is given, connects that node's "output" port to it. With
// std::nullopt the output stays unconnected, the state that exports leave out or refuse. The
// result of add_node is dereferenced unchecked, so the definition name must be a known one.
NodeId add_output(Graph& g, std::string identifier, std::uint32_t usage, std::optional<NodeId> source) {
  const NodeId out = *g.add_node("output", {0.0f, 0.0f});
  Node& n = *g.find_node(out);
  n.params["identifier"] = Value::of_text(std::move(identifier));
  n.params["usage"] = Value::of_enum(usage);
  if (source) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function without
    // a value and this one returns a NodeId.
    EXPECT_TRUE(g.connect(*source, "output", out, "input"));
  }
  return out;
}

// Puts the same level into red, green and blue with alpha 1, so a test that reads only the first
// channel of a pixel still sees the value.
NodeId add_uniform(Graph& g, bool color, float level) {
  const NodeId id = *g.add_node("uniform", {0.0f, 0.0f});
  Node& n = *g.find_node(id);
  n.params["color_mode"] = Value::of_bool(color);
  n.params["color"] = Value::of_color({level, level, level, 1.0f});
  return id;
}

// Graph "Atomic_sample" of 2048 x 512: a grey uniform into output "height"
// (usage height), a colour uniform into "albedo" (baseColor) and "normal"
// (normal), and the unconnected output "spare". Exposed inputs: "level"
// (float), "tiles" (int2, its value set) and "cell" (int3).
PackageDocument sample_package() {
  PackageDocument doc("sample");
  Graph g("Atomic_sample");
  // Sizes are base-2 logarithms: 2^11 = 2048 wide and 2^9 = 512 high.
  g.size = {11, 9};
  const NodeId grey = add_uniform(g, false, 0.25f);
  const NodeId colour = add_uniform(g, true, 0.5f);
  // The order of these calls is the order in which the tests expect the files and maps to be
  // listed.
  add_output(g, "height", kHeight, grey);
  add_output(g, "albedo", kBaseColor, colour);
  add_output(g, "normal", kNormal, colour);
  // Has the same usage as "height" but no source, so a test can tell a skipped unconnected output
  // from one that is missing by name.
  add_output(g, "spare", kHeight, std::nullopt);
  ExposedParameter level;
  level.id = "level";
  level.default_value = Value::of_float(0.5f);
  ExposedParameter tiles;
  tiles.id = "tiles";
  tiles.default_value = Value::of_int2({1, 1});
  ExposedParameter cell;
  cell.id = "cell";
  cell.default_value = Value::of_int3({1, 2, 3});
  g.exposed = {level, tiles, cell};
  // Differs from the default of {1, 1}, which lets the material test see that a value set on the
  // graph wins over the input's default.
  g.inputs["tiles"] = Value::of_int2({4, 2});
  g.presets.push_back(GraphPreset{"Large", {{"level", Value::of_float(0.9f)}}});
  doc.graphs.push_back(std::move(g));
  return doc;
}

// Takes the document by value and moves it into the session. References into a document that a
// test passes with std::move must not be used afterwards; read the graph through the session
// instead.
Session sample_session(PackageDocument doc = sample_package()) {
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

struct PngHeader {
  std::uint32_t width = 0, height = 0;
  int bits = 0;
};

// Reads the fixed start of a PNG file: 8 signature bytes, 4 of chunk length and 4 of chunk type
// put the width at byte 16, the height at 20 and the bit depth at 24. The numbers are big-endian,
// so the bytes 0, 0, 8, 0 give 8 * 256 = 2048. Because at() throws on a file that is too short, a
// truncated export fails the test instead of reading past the end.
PngHeader png_header(const std::string& bytes) {
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    // The cast to unsigned char matters: a plain char of 0x80 or more may be negative, and its
    // sign bits would overwrite the bytes gathered so far.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
    return v;
  };
  return {be32(16), be32(20), static_cast<unsigned char>(bytes.at(24))};
}

std::vector<std::uint8_t> to_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The stored value of the first channel of the file's first pixel.
float first_sample(const fs::path& file) {
  // A failed decode is recorded and -1 returned, a value that none of the ranges checked by the
  // callers contains.
  auto image = decode_resource_image(to_bytes(test::read_text(file)), true);
  EXPECT_TRUE(image.has_value());
  return image ? image->texel(0, 0, false)[0] : -1.0f;
}

// ---------------------------------------------------------------------------
// file.export

TEST(FileExport, WritesConnectedOutputsOnceAndNeverOverwrites) {
  // Exports twice into the same folder: the first run has to create the nested folders and write
  // one file per connected output, the second has to stop at a name that is already there.
  Session s = sample_session();
  TempFolder t;
  const std::string dir = t / "out/maps";
  const auto r = handle_file_export(s, args({{"dir", Json(dir)}}));
  ASSERT_TRUE(r) << error_text(r);
  const fs::path height = fs::path(dir) / "Atomic_sample_height.png";
  // The list follows the order of the output nodes, and "spare" is absent because nothing feeds
  // it. Names are built from the graph name and the output identifier.
  EXPECT_EQ(*r, args({{"files", Json(JsonArray{Json(height.string()), Json(dir + "/Atomic_sample_albedo.png"),
                                               Json(dir + "/Atomic_sample_normal.png")})}}));
  const PngHeader h = png_header(test::read_text(height));
  EXPECT_EQ(h.width, 2048u);
  EXPECT_EQ(h.height, 512u);
  EXPECT_EQ(h.bits, 16);  // node and graph formats inherit
  EXPECT_EQ(s.log.back(), "Exported 3 files to " + dir);
  // An export only reads the package, so it neither marks it as modified nor leaves an undo step.
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.package.history.undo.empty());

  // Colour usages are written as sRGB, data usages as cooked.
  EXPECT_NEAR(first_sample(fs::path(dir) / "Atomic_sample_albedo.png"), 0.7354f, 0.002f);
  // Both maps come from the same uniform of 0.5, so only the encoding differs: the albedo map
  // holds 1.055 * 0.5^(1/2.4) - 0.055 = 0.7354, the normal map the plain 0.5.
  EXPECT_NEAR(first_sample(fs::path(dir) / "Atomic_sample_normal.png"), 0.5f, 0.002f);

  const std::string before = test::read_text(height);
  // With the normal map gone and the height map still present, the refused export must not bring
  // the missing file back. That shows names are checked for the whole set before the first write.
  fs::remove(fs::path(dir) / "Atomic_sample_normal.png");
  // A file already on disk gets the same message as two outputs that resolve to one name within a
  // single export.
  EXPECT_EQ(error_text(handle_file_export(s, args({{"dir", Json(dir)}}))),
            "`file.export`: duplicate export filename `Atomic_sample_height.png`: use unique output identifiers or "
            "a different filename pattern");
  EXPECT_EQ(test::read_text(height), before);
  EXPECT_FALSE(fs::exists(fs::path(dir) / "Atomic_sample_normal.png"));  // nothing written
}

// First checks the size arithmetic on its own, then one real export with an override.
TEST(FileExport, SizeOverridesKeepProportionsWithinLimits) {
  struct Case {
    ExportSize size;
    Int2 graph;
    Int2 cooked;
  };
  // Results are logarithms kept within 4 to 13, that is 16 to 8192 pixels. A count that is no
  // power of two is rounded down: 1000 gives 9 (512), 300 gives 8 (256) and 17 gives 4. For
  // LargerSide both sides move by the same amount, so 1024 on {11, 9} lowers each by one to {10,
  // 8}, and 100000 on {9, 11} stops at 13 and lifts the width by two to 11. Exact treats each side
  // alone, and its 0 becomes the minimum of 4.
  const std::vector<Case> cases = {
      {{ExportSize::GraphSize{}}, {11, 9}, {11, 9}},
      {{ExportSize::LargerSide{1024}}, {11, 9}, {10, 8}},
      {{ExportSize::LargerSide{1024}}, {4, 4}, {10, 10}},
      {{ExportSize::LargerSide{5}}, {11, 9}, {4, 4}},       // larger side 16, the other raised to 16
      {{ExportSize::LargerSide{100000}}, {9, 11}, {11, 13}},
      {{ExportSize::LargerSide{1000}}, {20, -3}, {9, 4}},   // the graph's own clamped first
      {{ExportSize::Exact{17, 100000}}, {11, 9}, {4, 13}},
      {{ExportSize::Exact{0, 300}}, {11, 9}, {4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.graph[0] << "," << c.graph[1] << " -> " << c.cooked[0] << "," << c.cooked[1]);
    EXPECT_EQ(export_size_logarithms(c.size, c.graph), c.cooked);
  }

  Session s = sample_session();
  TempFolder t;
  const auto r = handle_file_export(
      s, args({{"dir", Json(t / "sized")}, {"size", Json(1024)}, {"outputs", Json(JsonArray{Json("height")})}}));
  ASSERT_TRUE(r) << error_text(r);
  const PngHeader h = png_header(test::read_text(t.path() / "sized/Atomic_sample_height.png"));
  // A single number sets the larger side, so 2048 x 512 is halved to 1024 x 256.
  EXPECT_EQ(h.width, 1024u);
  EXPECT_EQ(h.height, 256u);
  EXPECT_EQ(s.package.document.graphs[0].size, (Int2{11, 9}));  // the package keeps its size
}

// Three exports of one package go to folders of their own, since a repeated file name would refuse
// the later ones. A size of 16 keeps the images small.
TEST(FileExport, DepthFollowsTheOutputFormatUnlessGiven) {
  PackageDocument doc = sample_package();
  Graph& g = doc.graphs[0];
  // With the graph's format inherited, the format set on an output node is the only thing that can
  // lower the depth.
  g.format = OutputFormat::Inherit;
  for (Node& n : g.nodes)
    if (n.def == "output" && node_identifier(n) == "albedo") n.base.format = OutputFormat::U8;
  Session s = sample_session(std::move(doc));
  TempFolder t;
  ASSERT_TRUE(handle_file_export(s, args({{"dir", Json(t / "a")}, {"size", Json(16)}})));
  EXPECT_EQ(png_header(test::read_text(t.path() / "a/Atomic_sample_albedo.png")).bits, 8);
  EXPECT_EQ(png_header(test::read_text(t.path() / "a/Atomic_sample_height.png")).bits, 16);
  // A depth in the arguments wins over the formats, so the height map, 16 bits a moment ago, now
  // has 8.
  ASSERT_TRUE(handle_file_export(s, args({{"dir", Json(t / "b")}, {"size", Json(16)}, {"depth", Json(8)}})));
  EXPECT_EQ(png_header(test::read_text(t.path() / "b/Atomic_sample_height.png")).bits, 8);
  // A raw colour space writes the colour map as cooked.
  ASSERT_TRUE(handle_file_export(
      s, args({{"dir", Json(t / "c")}, {"size", Json(16)}, {"colorSpaces", args({{"albedo", Json("RAW")}})}})));
  // The sRGB form would be about 0.735. The albedo output is still 8 bits deep, so 0.5 falls on a
  // neighbouring step such as 128 / 255 = 0.502, hence a tolerance slightly wider than in the
  // 16-bit test.
  EXPECT_NEAR(first_sample(t.path() / "c/Atomic_sample_albedo.png"), 0.5f, 0.003f);
}

TEST(FileExport, FailuresWriteNothing) {
  TempFolder t;
  // An ordinary file, used below as if it were a folder so that creating a folder beneath it
  // fails.
  const std::string file = t.write("plain", "x");
  struct Case {
    const char* what;
    Json arguments;
    std::string message;
  };
  // The pattern "same" contains no variable, so the second connected output repeats the name of
  // the first. The "spare" output does exist, which makes its case one about the missing
  // connection and not about an unknown identifier.
  const std::vector<Case> cases = {
      {"no dir", args({}), "`file.export`: `dir` is required"},
      {"dir of another type", args({{"dir", Json(3)}}), "`file.export`: `dir` is required"},
      {"unconnected selection", args({{"dir", Json(t / "x")}, {"outputs", Json(JsonArray{Json("spare")})}}),
       "`file.export`: the selected outputs are not connected"},
      {"repeated file name", args({{"dir", Json(t / "x")}, {"pattern", Json("same")}}),
       "`file.export`: duplicate export filename `same.png`: use unique output identifiers or a different "
       "filename pattern"},
      {"folder under a file", args({{"dir", Json(file + "/sub")}}),
       "`file.export`: " + file + "/sub: Not a directory (os error 20)"},
  };
  Session s = sample_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text(handle_file_export(s, c.arguments)), c.message);
  }
  // Several cases name this folder, so its absence shows that selection and file names are checked
  // before any folder is created.
  EXPECT_FALSE(fs::exists(t.path() / "x"));

  // With no selection given and no connected output in the graph, the message differs from the one
  // for a selection of unconnected outputs.
  PackageDocument doc("bare");
  Graph g("g");
  add_output(g, "a", kHeight, std::nullopt);
  doc.graphs.push_back(std::move(g));
  Session bare = sample_session(std::move(doc));
  EXPECT_EQ(error_text(handle_file_export(bare, args({{"dir", Json(t / "y")}}))),
            "`file.export`: the graph has no connected output nodes");
  EXPECT_FALSE(fs::exists(t.path() / "y"));
}

TEST(FileExport, AnEmptyFolderMeansTheWorkingFolder) {
  TempFolder t;
  // The working folder belongs to the whole process. It is put back before the first ASSERT, which
  // could leave the test early and strand later tests in a temporary folder.
  const fs::path saved = fs::current_path();
  fs::current_path(t.path());
  Session s = sample_session();
  const auto r =
      handle_file_export(s, args({{"dir", Json("")}, {"size", Json(16)}, {"outputs", Json(JsonArray{Json("height")})}}));
  fs::current_path(saved);
  ASSERT_TRUE(r) << error_text(r);
  // The reported path is the bare file name, without "./" or a leading slash. The next check needs
  // the full path because the working folder has been restored by then.
  EXPECT_EQ(*r, args({{"files", Json(JsonArray{Json("Atomic_sample_height.png")})}}));
  EXPECT_TRUE(fs::exists(t.path() / "Atomic_sample_height.png"));
}

// ---------------------------------------------------------------------------
// Portable materials

TEST(MaterialExport, WritesMapsManifestAndSource) {
  Session s = sample_session();
  TempFolder t;
  // Ends in ".zip", not in the material extension, so ".olvmat" is appended even though the name
  // contains it further in.
  const std::string path = t / "rock.olvmat.zip";
  const auto r = handle_file_export_material(
      s, args({{"path", Json(path)}, {"size", Json(0)}, {"values", args({{"level", Json(0.25)}})}}));
  ASSERT_TRUE(r) << error_text(r);
  const std::string written = path + ".olvmat";
  const std::string bytes = test::read_text(written);
  EXPECT_EQ(*r, args({{"path", Json(written)}, {"bytes", Json(bytes.size())}}));
  EXPECT_EQ(s.log.back(), "Exported material " + written);

  auto material = read_portable_material(to_bytes(bytes));
  ASSERT_TRUE(material) << material.error().display();
  const Manifest& m = material->manifest;
  // The display name shows the underscore as a space, while the graph field keeps the exact name.
  EXPECT_EQ(m.name, "Atomic sample");
  EXPECT_EQ(m.graph, "Atomic_sample");
  // Here a size of 0 gives the smallest maps, 2^4 = 16 on each side, and not the graph's 2048 x
  // 512.
  EXPECT_EQ(m.size, (std::array<std::uint32_t, 2>{16, 16}));
  // Maps are named after their usage and not after the output identifier, so "albedo" becomes
  // baseColor. The unconnected "spare" adds no second height map.
  EXPECT_EQ(m.maps, (std::vector<MapEntry>{{"height", "maps/height.png", "linear"},
                                           {"baseColor", "maps/baseColor.png", "srgb"},
                                           {"normal", "maps/normal.png", "linear"}}));
  ASSERT_EQ(m.parameters.size(), 2u);  // the int3 input is left out
  EXPECT_EQ(m.parameters[0].id, "level");
  // The exported default is the value passed in "values", not the 0.5 in the package. For "tiles",
  // which was not passed, the value set on the graph is taken.
  EXPECT_EQ(m.parameters[0].default_value, Value::of_float(0.25f));
  EXPECT_EQ(m.parameters[1].default_value, Value::of_int2({4, 2}));
  ASSERT_EQ(m.presets.size(), 1u);
  EXPECT_EQ(m.presets[0].name, "Large");
  // The source is the package with the export's values, not the open one.
  auto source = read_sbs_package(material->source, "source.sbs", {});
  ASSERT_TRUE(source);
  EXPECT_EQ(*source->document.graphs[0].input_value("level"), Value::of_float(0.25f));
  EXPECT_EQ(*s.package.document.graphs[0].input_value("level"), Value::of_float(0.5f));
  EXPECT_FALSE(s.package.modified);

  // An existing file is replaced; a path ending in .olvmat in any case is kept.
  const auto again = handle_file_export_material(s, args({{"path", Json(t / "Rock.OLVMAT")}, {"size", Json(16)}}));
  ASSERT_TRUE(again) << error_text(again);
  // A "path" that is no text turns into an empty string, so the comparison fails cleanly instead
  // of dereferencing a null pointer.
  EXPECT_EQ(again->get("path")->if_string() ? *again->get("path")->if_string() : "", t / "Rock.OLVMAT");
}

TEST(MaterialExport, ArgumentAndInputFailuresWriteNothing) {
  TempFolder t;
  // Its name looks like an image but its content is plain text: reading succeeds and decoding
  // fails.
  const std::string text_file = t.write("notes.png", "not an image");
  const std::string out = t / "m.olvmat";
  struct Case {
    const char* what;
    Json arguments;
    std::string message;
  };
  // The misspelt "maks" comes with the file that cannot be decoded, and the message is still about
  // the name, so names are checked before pictures are decoded.
  const std::vector<Case> cases = {
      {"no path", args({}), "`file.exportMaterial`: `path` is required"},
      {"unknown value", args({{"path", Json(out)}, {"values", args({{"zzz", Json(1)}})}}),
       "`file.exportMaterial`: no input `zzz`"},
      {"value of another kind", args({{"path", Json(out)}, {"values", args({{"level", Json("high")}})}}),
       "`file.exportMaterial`: `level` takes a float"},
      {"input not a path", args({{"path", Json(out)}, {"inputs", args({{"mask", Json(2)}})}}),
       "`file.exportMaterial`: inputs.mask must be an image path"},
      {"input unreadable", args({{"path", Json(out)}, {"inputs", args({{"mask", Json(t / "none.png")}})}}),
       "`file.exportMaterial`: " + (t / "none.png") + ": No such file or directory (os error 2)"},
      {"unknown input", args({{"path", Json(out)}, {"inputs", args({{"maks", Json(text_file)}})}}),
       "`file.exportMaterial`: no image input `maks`"},
  };
  // Adds an image input "mask" to the sample, so the cases get past the name check and reach the
  // value, reading and decoding failures.
  PackageDocument with_mask = sample_package();
  Graph& masked = with_mask.graphs[0];
  masked.find_node(*masked.add_node("input_grayscale", {0.0f, 0.0f}))->params["identifier"] = Value::of_text("mask");
  Session s = sample_session(std::move(with_mask));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(error_text(handle_file_export_material(s, c.arguments)), c.message);
  }
  // Kept out of the table because only the start of the message is checked; the rest is the
  // decoder's own wording. It also lacks the command name that the other messages begin with.
  const auto undecodable =
      handle_file_export_material(s, args({{"path", Json(out)}, {"inputs", args({{"mask", Json(text_file)}})}}));
  ASSERT_FALSE(undecodable);
  EXPECT_TRUE(undecodable.error().text().starts_with("image: ")) << undecodable.error().text();
  EXPECT_FALSE(fs::exists(out));

  PackageDocument doc("any");
  Graph g("Only_any");
  // The output is connected, so the refusal can only come from its usage.
  add_output(g, "x", kAny, add_uniform(g, false, 0.5f));
  doc.graphs.push_back(std::move(g));
  Session any = sample_session(std::move(doc));
  const std::string message = error_text(handle_file_export_material(any, args({{"path", Json(out)}})));
  EXPECT_TRUE(message.starts_with("`file.exportMaterial`: graph `Only_any` has no outputs with a material usage "
                                  "(baseColor, normal, roughness, metallic, height, ambientOcclusion, emissive, "
                                  "opacity, specular, diffuse, "))
      << message;
  // Counting the commas fixes the length of the list of usages without spelling it out. Adding or
  // removing a usage changes this number.
  EXPECT_EQ(std::ranges::count(message, ','), 46);
  EXPECT_FALSE(fs::exists(out));
}

// A picture given for an image input comes out in the map it feeds as it went
// in: colour pictures are decoded from sRGB whatever their input is called,
// data and normals are taken as stored.
TEST(MaterialExport, InputPicturesKeepTheirEncodingInTheMaps) {
  // One row per image input: its identifier, its node definition, the usage of the output it
  // feeds, and the archive entry where the map is expected.
  struct Case {
    const char* input;
    const char* def;
    std::uint32_t usage;
    const char* map;
  };
  const std::vector<Case> cases = {
      {"basecolor", "input_color", kBaseColor, "maps/baseColor.png"},  // not the usage's exact spelling
      {"picture", "input_color", 6, "maps/emissive.png"},              // named for no usage
      {"normal_top", "input_color", kNormal, "maps/normal.png"},
      {"Height", "input_color", kHeight, "maps/height.png"},
      {"mask", "input_grayscale", 2, "maps/roughness.png"},
  };
  PackageDocument doc("inputs");
  Graph g("Filter");
  g.size = {4, 4};
  for (const Case& c : cases) {
    const NodeId in = *g.add_node(c.def, {0.0f, 0.0f});
    g.find_node(in)->params["identifier"] = Value::of_text(c.input);
    add_output(g, c.input, c.usage, in);
  }
  doc.graphs.push_back(std::move(g));
  Session s = sample_session(std::move(doc));

  // An RGB picture of 8-bit samples of 128.
  TempFolder t;
  // About 0.502. A map that missed one of the two conversions would hold about 0.216 (decoded
  // only) or 0.737 (encoded only), both far outside the tolerance used below.
  const float stored = 128.0f / 255.0f;
  auto png = encode_export_image(new_filled_image(4, 4, true, Rgba{stored, stored, stored, 1.0f}), "png", false, false);
  ASSERT_TRUE(png);
  const std::string picture = t.write("picture.png", *png);
  JsonObject inputs;
  // Every input receives the same picture, so differences between the maps can only come from how
  // the input and its usage are treated.
  for (const Case& c : cases) inputs.insert_or_assign(c.input, Json(picture));
  const std::string out = t / "filter.olvmat";
  const auto r = handle_file_export_material(s, args({{"path", Json(out)}, {"inputs", Json(std::move(inputs))}}));
  ASSERT_TRUE(r) << error_text(r);

  const std::vector<std::uint8_t> bytes = to_bytes(test::read_text(out));
  auto archive = ZipReader::open(bytes);
  ASSERT_TRUE(archive) << archive.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto map = read_archive_entry_limited(*archive, c.map, 1 << 20);
    ASSERT_TRUE(map) << map.error().display();
    auto image = decode_resource_image(*map, true);
    ASSERT_TRUE(image) << image.error();
    // Half an 8-bit step, so the value must still round to the original sample of 128.
    EXPECT_NEAR(image->texel(0, 0, false)[0], stored, 0.5f / 255.0f);
  }
}

// The first "mask" decides the kind, color, and the later grayscale one is dropped. An output
// named "height" does not count as an input, so the input of that name is still listed.
TEST(MaterialExport, ImageInputsAreListedOncePerIdentifier) {
  Graph g("g");
  auto input = [&](const char* def, const char* id) {
    const NodeId n = *g.add_node(def, {0.0f, 0.0f});
    g.find_node(n)->params["identifier"] = Value::of_text(id);
  };
  input("input_color", "mask");
  add_output(g, "height", kHeight, std::nullopt);
  input("input_grayscale", "mask");
  input("input_grayscale", "height");
  EXPECT_EQ(list_image_inputs(g), (std::vector<ImageInput>{{"mask", "color"}, {"height", "gray"}}));
}

// Sets or unsets environment variables for a scope.
class ScopedEnv {
 public:
  // Remembers the present value before changing it, as a copy, because setenv and unsetenv may
  // invalidate the pointer that getenv returned. A null value removes the variable.
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    // Restores in reverse order because one name may be set several times in a scope. Only its
    // oldest entry holds the value from before the scope, so that one must be applied last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  // Name and earlier value for each call of set; std::nullopt means that the variable did not
  // exist and has to be removed again.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(MaterialExport, SendToDunmereWritesIntoTheHomeLibrary) {
  TempFolder t;
  ScopedEnv env;
  // USERPROFILE takes precedence over HOME, as the end of the test shows, so it must be unset
  // before HOME can decide the folder.
  env.set("USERPROFILE", nullptr);
  env.set("HOME", (t / "h").c_str());
  EXPECT_EQ(dunmere_library_folder(), t.path() / "h/Documents/Dunmere/library");

  PackageDocument doc = sample_package();
  doc.graphs[0].size = {4, 4};
  Session s = sample_session(std::move(doc));
  // The file is named after the graph, and the library folder does not exist before the first
  // send.
  const std::string target = t / "h/Documents/Dunmere/library/Atomic_sample.olvmat";
  for (int i = 0; i < 2; ++i) {  // the second send replaces the first
    const auto r = handle_file_send_to_dunmere(s, args({}));
    ASSERT_TRUE(r) << error_text(r);
    EXPECT_EQ(*r, args({{"path", Json(target)}}));
  }
  EXPECT_TRUE(read_portable_material(to_bytes(test::read_text(target))));
  EXPECT_EQ(s.log.back(), "Sent to Dunmere: " + target);

  env.set("USERPROFILE", (t / "u").c_str());
  EXPECT_EQ(dunmere_library_folder(), t.path() / "u/Documents/Dunmere/library");
  // A lone 0xff byte is not valid UTF-8. Such a value is passed over, and with HOME unset as well
  // the path starts at the current folder.
  env.set("USERPROFILE", "\xff");
  env.set("HOME", nullptr);
  EXPECT_EQ(dunmere_library_folder(), fs::path("./Documents/Dunmere/library"));
}

}  // namespace export_cmds_test
}  // namespace olv
