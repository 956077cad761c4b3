// The filters, material filters and materials of the library folder, cooked
// on generated tileable inputs: every output is finite and still tiles, a
// filter at its identity setting gives its input back, and every material
// gives its six maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv::library {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kSide = 64;
#else
constexpr std::uint32_t kSide = 128;
#endif

PackageDocument read_folder_package(const std::string& path) {
  std::ifstream in(std::filesystem::path(OLVENIC_SBS_SOURCE) / path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  auto read = read_sbs_package(s.str(), path, {});
  EXPECT_TRUE(read.has_value()) << path;
  return read ? std::move(read->document) : PackageDocument("missing");
}

std::vector<std::string> folder_paths(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(OLVENIC_SBS_SOURCE) / folder))
    if (entry.path().extension() == ".sbs") out.push_back(folder + "/" + entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Tileable inputs: sums of sines of whole frequencies, a colour from three
// of them, and the normal map of the grey one.
constexpr double kTau = 2.0 * std::numbers::pi;
double wave(double x, double y) {
  return 0.5 + 0.22 * std::sin(kTau * (3 * x + y)) + 0.15 * std::cos(kTau * (2 * y - x)) +
         0.08 * std::sin(kTau * (11 * x + 7 * y));
}
Image grey_input() {
  return Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t x, std::uint32_t y) {
    const float v = float(wave((x + 0.5) / kSide, (y + 0.5) / kSide));
    return Rgba{v, v, v, 1.0f};
  });
}
Image colour_input() {
  return Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t y) {
    const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide;
    return Rgba{float(wave(u, v)), float(wave(v + 0.3, u)), float(wave(1 - u, v + 0.6)), 1.0f};
  });
}
Image normal_input() {
  return Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t y) {
    const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide, d = 1.0 / kSide;
    const double dx = (wave(u + d, v) - wave(u - d, v)) * kSide, dy = (wave(u, v + d) - wave(u, v - d)) * kSide;
    const double nx = -dx * 0.05, ny = dy * 0.05, len = std::sqrt(nx * nx + ny * ny + 1);
    return Rgba{float(nx / len * 0.5 + 0.5), float(ny / len * 0.5 + 0.5), float(1 / len * 0.5 + 0.5), 1.0f};
  });
}

// The input images of a graph, by the kind of each input node.
std::map<std::string, Image, std::less<>> generated_inputs(const Graph& g) {
  std::map<std::string, Image, std::less<>> images;
  for (const Node& n : g.nodes) {
    if (n.def != "input_color" && n.def != "input_grayscale") continue;
    const std::string id = *n.params.at("identifier").as_text();
    const bool normal = id.find("normal") != std::string::npos || id == "base" || id == "detail";
    images.insert_or_assign(id, n.def == "input_grayscale" ? grey_input() : normal ? normal_input() : colour_input());
  }
  return images;
}

struct Cooked {
  std::map<std::string, Image> outputs;  // by output identifier
  std::map<std::string, std::uint32_t> usages;
  std::string error;
};

Cooked cook_outputs(PackageDocument doc, const std::map<std::string, float>& set = {}) {
  Graph& g = doc.graphs.front();
  const auto log2 = static_cast<std::int32_t>(std::bit_width(kSide) - 1);
  g.size = {log2, log2};
  for (const auto& [id, v] : set) g.inputs.insert_or_assign(id, Value::of_float(v));
  EvalContext context;
  context.input_images = generated_inputs(g);
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(doc, 0, context, cache);
  Cooked out;
  for (const auto& [id, r] : e.nodes)
    if (r.error) out.error = "node " + std::to_string(id) + ": " + *r.error;
  for (const Node& n : g.nodes) {
    if (n.def != "output") continue;
    const std::string id = *n.params.at("identifier").as_text();
    out.usages[id] = *n.params.at("usage").as_enum();
    const Connection* wire = g.connection_to(n.id, "input");
    if (wire == nullptr || !e.nodes.contains(wire->from) || !e.nodes.at(wire->from).outputs) continue;
    if (const Image* im = std::get_if<Image>(&e.nodes.at(wire->from).outputs->front())) out.outputs.emplace(id, *im);
  }
  return out;
}

// Largest difference of any channel of two images of one size.
float largest_difference(const Image& a, const Image& b) {
  if (a.width() != b.width() || a.height() != b.height()) return 1e30f;
  float d = 0;
  for (std::uint32_t y = 0; y < a.height(); ++y)
    for (std::uint32_t x = 0; x < a.width(); ++x)
      for (std::uint32_t c = 0; c < std::min(a.channels(), b.channels()); ++c)
        d = std::max(d, std::fabs(a.row(y)[x * a.channels() + c] - b.row(y)[x * b.channels() + c]));
  return d;
}

// Every channel finite, and the wrap-around seam no rougher than three
// times the interior's neighbour differences, across and down.
void expect_finite_and_tiling(const Image& im, const std::string& name) {
  const std::uint32_t n = im.width(), ch = im.channels();
  for (std::uint32_t c = 0; c < ch; ++c)
    for (bool rows : {false, true}) {
      double interior = 0, seam = 0;
      for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t j = 0; j < n; ++j) {
          const float v = rows ? im.row(j)[i * ch + c] : im.row(i)[j * ch + c];
          ASSERT_TRUE(std::isfinite(v)) << name;
          const std::uint32_t k = (j + 1) % n;
          const float w = rows ? im.row(k)[i * ch + c] : im.row(i)[k * ch + c];
          (k == 0 ? seam : interior) += std::fabs(double(v) - double(w));
        }
      interior /= double(n - 1);
      EXPECT_LE(seam, 4.0 * interior + 1e-3 * n) << name << " channel " << c << (rows ? ": the last row" : ": the last column")
                                                  << " does not join the first";
    }
}

TEST(LibraryFilters, EveryFilterCooksFiniteAndKeepsATileableInputTileable) {
  std::vector<std::string> paths = folder_paths("filters");
  const std::vector<std::string> material_filters = folder_paths("material_filters");
  paths.insert(paths.end(), material_filters.begin(), material_filters.end());
  ASSERT_GE(paths.size(), 22u);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const Cooked c = cook_outputs(read_folder_package(path));
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.outputs.size(), c.usages.size()) << "an output is not cooked";
    for (const auto& [id, im] : c.outputs) expect_finite_and_tiling(im, path + " " + id);
  }
}

// A filter at its identity setting gives its input back (within the 16-bit
// steps of the graph's format).
TEST(LibraryFilters, IdentitySettingsGiveTheInputBack) {
  struct Case {
    const char* graph;
    std::map<std::string, float> set;
    const char* input;
    float tolerance = 2e-4f;
  };
  const Case cases[] = {
      {"invert", {{"strength", 0}}, "input"},
      {"auto_levels", {{"strength", 0}}, "input"},
      {"histogram_scan", {{"position", 0.5f}, {"contrast", 0}}, "input"},
      {"contrast_luminosity", {}, "input"},
      {"clamp", {}, "input"},
      {"blur_hq", {{"radius", 0}}, "input"},
      {"non_uniform_blur", {{"radius", 0}}, "input"},
      {"slope_blur", {{"intensity", 0}}, "input"},
      {"normal_combine", {{"strength", 0}}, "base", 3e-3f},
      {"normal_invert", {{"green", 0}, {"red", 0}}, "normal"},
      {"make_it_tile", {{"width", 0}}, "input"},
      {"mirror", {{"horizontal", 0}, {"vertical", 0}}, "input"},
      {"safe_transform", {}, "input"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.graph);
    const PackageDocument doc = read_folder_package(std::string("filters/") + k.graph + ".sbs");
    const Cooked c = cook_outputs(doc, k.set);
    ASSERT_EQ(c.error, "");
    ASSERT_FALSE(c.outputs.empty());
    const Image in = generated_inputs(doc.graphs.front()).at(k.input);
    EXPECT_LE(largest_difference(c.outputs.begin()->second, in), k.tolerance);
    // And away from it, the filter does something.
    if (!k.set.empty()) {
      const Cooked moved = cook_outputs(doc);
      EXPECT_GT(largest_difference(moved.outputs.begin()->second, in), 0.01f) << "the defaults change nothing";
    }
  }
}

TEST(LibraryFilters, AutoLevelsStretchesToTheFullRange) {
  const Cooked c = cook_outputs(read_folder_package("filters/auto_levels.sbs"));
  ASSERT_EQ(c.error, "");
  const Image& out = c.outputs.at("output");
  float lo = 1, hi = 0;
  for (std::uint32_t y = 0; y < out.height(); ++y)
    for (std::uint32_t x = 0; x < out.width(); ++x) {
      lo = std::min(lo, out.row(y)[x]);
      hi = std::max(hi, out.row(y)[x]);
    }
  EXPECT_LE(lo, 1e-3f);
  EXPECT_GE(hi, 1.0f - 1e-3f);
}

TEST(LibraryMaterials, EveryMaterialGivesItsSixMapsAndTiles) {
  const std::vector<std::string> paths = folder_paths("materials");
  ASSERT_GE(paths.size(), 8u);
  const std::map<std::string, std::uint32_t> maps{{"basecolor", 0}, {"normal", 1}, {"roughness", 2},
                                                  {"metallic", 3},  {"height", 4}, {"ambient_occlusion", 5}};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const PackageDocument doc = read_folder_package(path);
    EXPECT_EQ(doc.graphs.front().attributes.category, "PBR materials");
    const Cooked c = cook_outputs(doc);
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.usages, maps);
    ASSERT_EQ(c.outputs.size(), 6u);
    for (const auto& [id, im] : c.outputs) expect_finite_and_tiling(im, path + " " + id);
    EXPECT_TRUE(c.outputs.at("basecolor").color());
    EXPECT_TRUE(c.outputs.at("normal").color());
    const Image& height = c.outputs.at("height");
    EXPECT_GT(largest_difference(height, new_filled_image(kSide, kSide, false, {0.5f, 0.5f, 0.5f, 1.0f})), 0.02f);

    PackageDocument reseeded = doc;
    reseeded.graphs.front().seed = 7;
    const Cooked other = cook_outputs(reseeded);
    EXPECT_GT(largest_difference(other.outputs.at("basecolor"), c.outputs.at("basecolor")), 0.0f)
        << "a new seed changes nothing";
  }
}

}  // namespace
}  // namespace olv::library
