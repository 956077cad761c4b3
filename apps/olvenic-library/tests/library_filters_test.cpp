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

#include "apps/olvenic-library/tests/image_measures.hpp"
#include "core/sanitizers.hpp"
#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv::library {
namespace {

#if OLV_ADDRESS_SANITIZER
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

bool is_normal_input(const std::string& id) {
  return id.find("normal") != std::string::npos || id == "base" || id == "detail";
}

// The input images of a graph, by the kind of each input node.
std::map<std::string, Image, std::less<>> generated_inputs(const Graph& g) {
  std::map<std::string, Image, std::less<>> images;
  for (const Node& n : g.nodes) {
    if (n.def != "input_color" && n.def != "input_grayscale") continue;
    const std::string id = *n.params.at("identifier").as_text();
    images.insert_or_assign(id, n.def == "input_grayscale" ? grey_input()
                                : is_normal_input(id)      ? normal_input()
                                                           : colour_input());
  }
  return images;
}

struct Cooked {
  std::map<std::string, Image> outputs;  // by output identifier
  std::map<std::string, std::uint32_t> usages;
  std::string error;
};

using InputImages = std::map<std::string, Image, std::less<>>;

// The graph's outputs, cooked at `side` pixels with inputs `set` and the
// generated input images, or `images` where given (an input left out of
// them is unwired).
Cooked cook_outputs(PackageDocument doc, const std::map<std::string, float>& set = {},
                    const InputImages* images = nullptr, std::uint32_t side = kSide) {
  Graph& g = doc.graphs.front();
  const auto log2 = static_cast<std::int32_t>(std::bit_width(side) - 1);
  g.size = {log2, log2};
  for (const auto& [id, v] : set) g.inputs.insert_or_assign(id, Value::of_float(v));
  EvalContext context;
  context.input_images = images != nullptr ? *images : generated_inputs(g);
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

// Every channel finite, and the wrap-around seam no rougher than three
// times the interior's neighbour differences, across and down.
void expect_finite_and_tiling(const Image& im, const std::string& name) {
  const std::uint32_t n = im.width(), ch = im.channels();
  for (std::uint32_t c = 0; c < ch; ++c)
    for (bool rows : {false, true}) {
      const WrapSteps s = wrap_steps(im, c, rows);
      ASSERT_TRUE(s.finite) << name;
      const double interior = s.interior / double(n - 1), seam = s.seam;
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

// Tiles with dark joints, grey and in colours (the joints not quite black
// in blue), their edges hard: every output of every filter stays within
// black and white, as its inputs do.
TEST(LibraryFilters, HardEdgedInputsKeepEveryOutputWithinBlackAndWhite) {
  auto tile = [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cell = kSide / 4, u = x % cell, v = y % cell;
    return u >= cell / 8 && u < cell - cell / 8 && v >= cell / 8 && v < cell - cell / 8;
  };
  const Image grey_tiles = Image::from_pixel_fn(kSide, kSide, false, [&](std::uint32_t x, std::uint32_t y) {
    const float v = tile(x, y) ? 1.0f : 0.0f;
    return Rgba{v, v, v, 1.0f};
  });
  const Image colour_tiles = Image::from_pixel_fn(kSide, kSide, true, [&](std::uint32_t x, std::uint32_t y) {
    const float k = float((x / (kSide / 4) + 3 * (y / (kSide / 4))) % 5) / 4;
    return tile(x, y) ? Rgba{0.2f + 0.6f * k, 0.8f - 0.5f * k, 0.6f, 1.0f} : Rgba{0.0f, 0.0f, 0.1f, 1.0f};
  });
  std::vector<std::string> paths = folder_paths("filters");
  const std::vector<std::string> material_filters = folder_paths("material_filters");
  paths.insert(paths.end(), material_filters.begin(), material_filters.end());
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const PackageDocument doc = read_folder_package(path);
    InputImages images = generated_inputs(doc.graphs.front());
    for (auto& [id, im] : images)
      if (!is_normal_input(id)) im = im.color() ? colour_tiles : grey_tiles;
    const Cooked c = cook_outputs(doc, {}, &images);
    ASSERT_EQ(c.error, "");
    for (const auto& [id, im] : c.outputs) {
      const auto [lo, hi] = std::minmax_element(im.pixels().begin(), im.pixels().end());
      EXPECT_GE(*lo, 0.0f) << id;
      EXPECT_LE(*hi, 1.0f) << id;
    }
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

// A disc centred on the image's corner (so its quarters wrap around the
// edges) grows or shrinks by the amount, in pixels of a 256-pixel image.
TEST(LibraryFilters, DilateErodeMovesAMaskEdgeByTheAmount) {
  constexpr float kRadius = kSide / 4.0f;
  const Image disc = Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t x, std::uint32_t y) {
    const float dx = std::min(x + 0.5f, kSide - x - 0.5f), dy = std::min(y + 0.5f, kSide - y - 0.5f);
    const float v = dx * dx + dy * dy <= kRadius * kRadius ? 1.0f : 0.0f;
    return Rgba{v, v, v, 1.0f};
  });
  const PackageDocument doc = read_folder_package("filters/dilate_erode.sbs");
  InputImages images = generated_inputs(doc.graphs.front());
  images.insert_or_assign("input", disc);
  for (const float amount : {16.0f, 0.0f, -16.0f, -32.0f}) {
    SCOPED_TRACE(amount);
    const Cooked c = cook_outputs(doc, {{"amount", amount}}, &images);
    ASSERT_EQ(c.error, "");
    ASSERT_EQ(c.outputs.size(), 1u);
    const Image& im = c.outputs.begin()->second;
    double area = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) area += im.row(y)[x];
    const float expected = std::max(kRadius + amount * kSide / 256.0f, 0.0f);
    EXPECT_NEAR(std::sqrt(area / std::numbers::pi), expected, 0.75);
  }
}

// Clamp holds every colour channel between its bounds, whichever way round
// they are given, and keeps alpha.
TEST(LibraryFilters, ClampHoldsValuesBetweenItsBoundsInEitherOrder) {
  const PackageDocument doc = read_folder_package("filters/clamp.sbs");
  InputImages images;
  // A ramp across of every channel, alpha down.
  images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t y) {
    const float v = (x + 0.5f) / kSide;
    return Rgba{v, 1 - v, v * v, (y + 0.5f) / kSide};
  }));
  const Image& in = images.at("input");
  for (const auto& [low, high] : {std::pair{0.3f, 0.7f}, std::pair{0.7f, 0.3f}, std::pair{0.5f, 0.5f}}) {
    SCOPED_TRACE(::testing::Message() << "low " << low << ", high " << high);
    const Cooked c = cook_outputs(doc, {{"low", low}, {"high", high}}, &images);
    ASSERT_EQ(c.error, "");
    const Image& out = c.outputs.at("output");
    float worst = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x)
        for (std::uint32_t k = 0; k < 4; ++k) {
          const float v = in.row(y)[x * 4 + k];
          const float expected = k == 3 ? v : std::clamp(v, std::min(low, high), std::max(low, high));
          worst = std::max(worst, std::fabs(out.row(y)[x * 4 + k] - expected));
        }
    EXPECT_LE(worst, 1e-6f);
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
  // A flat input has no range to stretch: it comes back, not black.
  const Image flat = new_filled_image(kSide, kSide, false, {0.3f, 0.3f, 0.3f, 1.0f});
  const InputImages images{{"input", flat}};
  const Cooked f = cook_outputs(read_folder_package("filters/auto_levels.sbs"), {}, &images);
  ASSERT_EQ(f.error, "");
  EXPECT_LE(largest_difference(f.outputs.at("output"), flat), 2e-4f);
}

// The position sweeps the window over every value at any contrast: all
// white at 0, all black at 1, a hard threshold at contrast 1.
TEST(LibraryFilters, HistogramScanSweepsFromWhiteToBlack) {
  const PackageDocument doc = read_folder_package("filters/histogram_scan.sbs");
  auto range = [&](float position, float contrast) {
    const Cooked c = cook_outputs(doc, {{"position", position}, {"contrast", contrast}});
    EXPECT_EQ(c.error, "");
    const Image& out = c.outputs.at("output");
    float lo = 1, hi = 0;
    for (std::uint32_t y = 0; y < out.height(); ++y)
      for (std::uint32_t x = 0; x < out.width(); ++x) {
        lo = std::min(lo, out.row(y)[x]);
        hi = std::max(hi, out.row(y)[x]);
      }
    return std::pair{lo, hi};
  };
  for (const float contrast : {0.0f, 0.5f, 0.9f, 1.0f}) {
    SCOPED_TRACE(testing::Message() << "contrast " << contrast);
    EXPECT_GE(range(0, contrast).first, 0.999f) << "position 0 is not all white";
    EXPECT_LE(range(1, contrast).second, 0.001f) << "position 1 is not all black";
    const auto [lo, hi] = range(0.5f, contrast);
    EXPECT_LE(lo, 0.1f);
    EXPECT_GE(hi, 0.9f);
  }
}

// A mask comes out of the threshold as it went in at every threshold and
// softness, also at the ends: at 0 everything above 0 is white and 0 black,
// at 1 only 1 is white (a step centred on the threshold drew the mask's
// black, or its white, half grey there). Between black and white the step
// is as soft as asked: a ramp of values gives a soft step's greys.
TEST(LibraryFilters, ThresholdKeepsAMaskAtEveryThreshold) {
  const PackageDocument doc = read_folder_package("filters/threshold.sbs");
  const Image mask = Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t x, std::uint32_t y) {
    const float v = (x / 8 + y / 8) % 2 == 0 ? 1.0f : 0.0f;
    return Rgba{v, v, v, 1.0f};
  });
  const Image ramp = Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t x, std::uint32_t) {
    const float v = float(x) / float(kSide - 1);
    return Rgba{v, v, v, 1.0f};
  });
  for (const float threshold : {0.0f, 0.001f, 0.5f, 0.999f, 1.0f})
    for (const float softness : {0.0f, 0.02f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << "threshold " << threshold << ", softness " << softness);
      const InputImages images{{"input", mask}};
      const Cooked c = cook_outputs(doc, {{"threshold", threshold}, {"softness", softness}}, &images);
      ASSERT_EQ(c.error, "");
      const Image& out = c.outputs.at("output");
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) ASSERT_EQ(out.row(y)[x], mask.row(y)[x]) << "at " << x << ", " << y;
    }
  // On the ramp: black below the step, white above it, greys only within
  // it (a softness of 0.5 at a threshold of 0.2: from 0.1 to 0.6).
  const InputImages images{{"input", ramp}};
  const Cooked c = cook_outputs(doc, {{"threshold", 0.2f}, {"softness", 0.5f}}, &images);
  ASSERT_EQ(c.error, "");
  const Image& out = c.outputs.at("output");
  for (std::uint32_t x = 0; x < kSide; ++x) {
    const float v = ramp.row(0)[x], o = out.row(0)[x];
    if (v <= 0.09f) {
      EXPECT_EQ(o, 0.0f) << v;
    } else if (v >= 0.61f) {
      EXPECT_EQ(o, 1.0f) << v;
    } else if (v >= 0.12f && v <= 0.58f) {
      EXPECT_NEAR(o, (v - 0.1f) / 0.5f, 1e-4f) << v;
    }
  }
}

TEST(LibraryFilters, RgbaMergeWithoutAnAlphaIsOpaque) {
  const PackageDocument doc = read_folder_package("filters/rgba_merge.sbs");
  InputImages images = generated_inputs(doc.graphs.front());
  images.erase("alpha");
  const Cooked c = cook_outputs(doc, {}, &images);
  ASSERT_EQ(c.error, "");
  const Image& out = c.outputs.at("output");
  ASSERT_EQ(out.channels(), 4u);
  float lowest = 1;
  for (std::uint32_t y = 0; y < out.height(); ++y)
    for (std::uint32_t x = 0; x < out.width(); ++x) lowest = std::min(lowest, out.row(y)[x * 4 + 3]);
  EXPECT_GE(lowest, 0.999f);
}

double srgb_byte(double linear) {
  const double s = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return s * 255;
}
float linear_of_byte(double byte) {
  const double s = byte / 255;
  return float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
}

// The limits are sRGB bytes: dielectrics 30..240, a metal's brightest
// channel at least 180 with its tint kept.
TEST(LibraryFilters, PbrValidateJudgesColoursAsSrgb) {
  struct Case {
    double in[3];
    float metallic;
    double out[3];
  };
  const Case cases[] = {
      {{40, 40, 40}, 0, {40, 40, 40}},       {{5, 5, 5}, 0, {30, 30, 30}},
      {{250, 128, 20}, 0, {240, 128, 30}},   {{0, 0, 0}, 1, {180, 180, 180}},
      {{100, 80, 60}, 1, {180, 160, 140}},   {{250, 200, 100}, 1, {250, 200, 100}},
      // Snapped to dielectric and to metal (the default snap of 0.5): the
      // colour is judged by the metallic given out.
      {{5, 5, 5}, 0.2f, {30, 30, 30}},       {{5, 5, 5}, 0.8f, {180, 180, 180}},
  };
  const PackageDocument doc = read_folder_package("material_filters/pbr_validate.sbs");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.in[0] << " " << k.in[1] << " " << k.in[2] << " metallic " << k.metallic);
    InputImages images = generated_inputs(doc.graphs.front());
    images.insert_or_assign("basecolor", new_filled_image(kSide, kSide, true,
                                                          {linear_of_byte(k.in[0]), linear_of_byte(k.in[1]),
                                                           linear_of_byte(k.in[2]), 1.0f}));
    images.insert_or_assign("metallic", new_filled_image(kSide, kSide, false, {k.metallic, k.metallic, k.metallic, 1}));
    const Cooked c = cook_outputs(doc, {}, &images);
    ASSERT_EQ(c.error, "");
    const float* px = c.outputs.at("basecolor").row(kSide / 2) + (kSide / 2) * 4;
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(srgb_byte(px[ch]), k.out[ch], 1.5) << "channel " << ch;
  }
}

// Material blend mixes two normal maps as directions: half way between two
// tilted normals the result is their bisector, unit length, not the
// shorter (flatter) mean of their encoded colours.
TEST(LibraryFilters, MaterialBlendKeepsNormalsUnitLength) {
  const PackageDocument doc = read_folder_package("material_filters/material_blend.sbs");
  const auto encoded = [](float x, float z) {
    return new_filled_image(kSide, kSide, true, {x * 0.5f + 0.5f, 0.5f, z * 0.5f + 0.5f, 1.0f});
  };
  const float s = std::sqrt(0.5f);
  for (const float mask : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(mask);
    InputImages images = generated_inputs(doc.graphs.front());
    images.insert_or_assign("normal_top", encoded(s, s));
    images.insert_or_assign("normal_bottom", encoded(-s, s));
    images.insert_or_assign("mask", new_filled_image(kSide, kSide, false, {mask, mask, mask, 1}));
    const Cooked c = cook_outputs(doc, {}, &images);
    ASSERT_EQ(c.error, "");
    const float* px = c.outputs.at("normal").row(kSide / 2) + (kSide / 2) * 4;
    const float x = px[0] * 2 - 1, y = px[1] * 2 - 1, z = px[2] * 2 - 1;
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 1.0f, 2e-3f);
    EXPECT_NEAR(x, mask == 0.5f ? 0.0f : (mask == 1.0f ? s : -s), 2e-3f);
  }
}

// Material colour adjust raises or lowers the roughness by its parameter,
// the same amount on a smooth pixel as on a rough one (not in proportion to
// it), and keeps it within 0 to 1.
TEST(LibraryFilters, MaterialColourAdjustOffsetsTheRoughness) {
  struct Case {
    float in, offset, out;
  };
  const Case cases[] = {{0.2f, 0.3f, 0.5f}, {0.6f, 0.3f, 0.9f}, {0.6f, -0.5f, 0.1f}, {0.1f, -0.5f, 0.0f}, {0.9f, 0.3f, 1.0f}};
  const PackageDocument doc = read_folder_package("material_filters/material_color_adjust.sbs");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.in << " by " << k.offset);
    InputImages images = generated_inputs(doc.graphs.front());
    images.insert_or_assign("roughness", new_filled_image(kSide, kSide, false, {k.in, k.in, k.in, 1}));
    const Cooked c = cook_outputs(doc, {{"roughness", k.offset}}, &images);
    ASSERT_EQ(c.error, "");
    const Image& rough = c.outputs.at("roughness");
    EXPECT_NEAR(rough.row(kSide / 2)[kSide / 2 * rough.channels()], k.out, 1e-5f);
  }
}

// A bright band across a steady slope stays where it is: smeared to both
// sides, not moved downhill; and as far, relative to the image, at every
// size, gentle slope or steep.
TEST(LibraryFilters, SlopeBlurSmearsInPlaceAndAsFarAtEverySize) {
  const PackageDocument doc = read_folder_package("filters/slope_blur.sbs");
  // The band's centre and its spread (root mean square), in image widths.
  auto smear = [&](std::uint32_t side, double amplitude, double waves) {
    InputImages images;
    const double band = 1.0 / 32;  // two pixels or more
    images.insert_or_assign("input", Image::from_pixel_fn(side, side, true, [&](std::uint32_t x, std::uint32_t) {
      const float v = std::fabs((x + 0.5) / side - 0.5) < band / 2 ? 1.0f : 0.0f;
      return Rgba{v, v, v, 1.0f};
    }));
    // Steepest, falling towards +x, at the band.
    images.insert_or_assign("slope", Image::from_pixel_fn(side, side, false, [&](std::uint32_t x, std::uint32_t) {
      const float v = float(0.5 + amplitude * std::sin(kTau * waves * ((x + 0.5) / side - 0.5)));
      return Rgba{v, v, v, 1.0f};
    }));
    const Cooked c = cook_outputs(doc, {{"intensity", 64}}, &images, side);
    EXPECT_EQ(c.error, "");
    const Image& out = c.outputs.at("output");
    double mass = 0, moment = 0, squares = 0;
    for (std::uint32_t x = side / 4; x < 3 * side / 4; ++x) {
      const double v = out.row(side / 3)[x * 4], u = (x + 0.5) / side - 0.5;
      mass += v;
      moment += v * u;
      squares += v * u * u;
    }
    EXPECT_GT(mass, 0.5 * band * side);
    return std::pair{moment / mass, std::sqrt(squares / mass)};
  };
  // Slopes of 5 heights per image width, and of 23, past the steepest (8).
  for (const auto& [amplitude, waves] : {std::pair{0.2, 4.0}, std::pair{0.45, 8.0}}) {
    SCOPED_TRACE(testing::Message() << "slope " << amplitude << ", " << waves << " waves");
    const auto [at_small, spread_small] = smear(kSide, amplitude, waves);
    const auto [at_large, spread_large] = smear(4 * kSide, amplitude, waves);
    EXPECT_LT(std::fabs(at_small), 0.75 / kSide) << "the band moved by " << at_small * kSide << " pixels";
    EXPECT_LT(std::fabs(at_large), 0.75 / kSide) << "the band moved by " << at_large * kSide << " pixels";
    // Smeared: a band of 1/32 spreads as 0.009 unsmeared.
    EXPECT_GT(spread_large, 0.012);
    EXPECT_NEAR(spread_small, spread_large, 0.15 * spread_large) << "the smear's length depends on the size";
  }
}

// The longest smear of a hard edge down a steep slope is an even ramp: no
// step between neighbours much above the ramp's mean step, as a few copies
// of the edge a step apart would show.
TEST(LibraryFilters, SlopeBlurSmearsAHardEdgeIntoAnEvenRamp) {
  constexpr std::uint32_t kSmearSide = 4 * kSide;
  const PackageDocument doc = read_folder_package("filters/slope_blur.sbs");
  InputImages images;
  images.insert_or_assign("input", Image::from_pixel_fn(kSmearSide, kSmearSide, true, [](std::uint32_t x, std::uint32_t) {
    const float v = x >= 3 * kSmearSide / 8 && x < 5 * kSmearSide / 8 ? 1.0f : 0.0f;
    return Rgba{v, v, v, 1.0f};
  }));
  // Steepest at both edges of the band, past the slope of 8 heights per
  // width where the smear is longest.
  images.insert_or_assign("slope", Image::from_pixel_fn(kSmearSide, kSmearSide, false, [](std::uint32_t x, std::uint32_t) {
    const float v = float(0.5 + 0.45 * std::sin(kTau * 4 * ((x + 0.5) / kSmearSide - 0.5)));
    return Rgba{v, v, v, 1.0f};
  }));
  const Cooked c = cook_outputs(doc, {{"intensity", 64}}, &images, kSmearSide);
  ASSERT_EQ(c.error, "");
  const float* row = c.outputs.at("output").row(kSmearSide / 3);
  // The left edge's ramp.
  double largest = 0;
  int ramp = 0;
  for (std::uint32_t x = kSmearSide / 4; x < kSmearSide / 2; ++x) {
    largest = std::max(largest, std::fabs(double(row[(x + 1) * 4]) - row[x * 4]));
    ramp += row[x * 4] > 0.02f && row[x * 4] < 0.98f;
  }
  ASSERT_GT(ramp, 8) << "no smear";
  EXPECT_LE(largest * ramp, 2.0) << "steps of " << largest << " in a ramp " << ramp << " pixels long";
}

// The blurs spread a thin line by the deviation their radius's description
// promises ("in 1/N of the width"): measured as the spread of the line's
// profile, which a Gaussian of deviation σ widens to σ.
TEST(LibraryFilters, BlursSpreadAsFarAsTheirRadiusSays) {
  for (const char* path : {"filters/blur_hq.sbs", "filters/non_uniform_blur.sbs"}) {
    SCOPED_TRACE(path);
    const PackageDocument doc = read_folder_package(path);
    const auto radius = std::find_if(doc.graphs.front().exposed.begin(), doc.graphs.front().exposed.end(),
                                     [](const ExposedParameter& p) { return p.id == "radius"; });
    ASSERT_NE(radius, doc.graphs.front().exposed.end());
    const std::size_t unit = radius->description.find("1/");
    ASSERT_NE(unit, std::string::npos) << radius->description;
    const double per_width = std::stod(radius->description.substr(unit + 2));
    InputImages images;
    images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t) {
      const float v = x == kSide / 2 ? 1.0f : 0.0f;
      return Rgba{v, v, v, 1.0f};
    }));
    images.insert_or_assign("radius_map", Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t, std::uint32_t) {
      return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
    }));
    constexpr float kRadius = 8.0f;
    const Cooked c = cook_outputs(doc, {{"radius", kRadius}}, &images);
    ASSERT_EQ(c.error, "");
    const Image& out = c.outputs.at("output");
    double mass = 0, squares = 0;
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double v = out.row(kSide / 3)[x * 4], d = double(x) - kSide / 2;
      mass += v;
      squares += v * d * d;
    }
    const double promised = kRadius * kSide / per_width;
    EXPECT_NEAR(std::sqrt(squares / mass), promised, 0.1 * promised) << radius->description;
  }
}

// Two white bands 1/32 of the image apart: a lone edge draws a line as wide,
// relative to the image, at every size, and wider up to the top of the
// width's range; two edges closer than the line's width merge into one
// line, without a dark middle.
TEST(LibraryFilters, EdgeDetectLinesAreAsWideAsTheWidthAtEverySize) {
  const PackageDocument doc = read_folder_package("filters/edge_detect.sbs");
  const auto& exposed = doc.graphs.front().exposed;
  const auto width = std::find_if(exposed.begin(), exposed.end(), [](const ExposedParameter& p) { return p.id == "width"; });
  ASSERT_NE(width, exposed.end());
  // The lone edge's line, summed across (in image widths), and the value in
  // the middle of the gap.
  auto line = [&](std::uint32_t side, float w) {
    InputImages images;
    images.insert_or_assign("input", Image::from_pixel_fn(side, side, false, [&](std::uint32_t x, std::uint32_t) {
      const double u = (x + 0.5) / side;
      const float v = (u > 0.125 && u < 0.375) || (u > 0.40625 && u < 0.75) ? 1.0f : 0.0f;
      return Rgba{v, v, v, 1.0f};
    }));
    const Cooked c = cook_outputs(doc, {{"width", w}}, &images, side);
    EXPECT_EQ(c.error, "");
    const float* row = c.outputs.at("output").row(side / 2);
    double sum = 0;
    for (std::uint32_t x = 0; x < side / 4; ++x) sum += row[x];
    return std::pair{sum / side, row[side * 25 / 64]};
  };
  // At 128 pixels, not the checked build's smaller kSide: there the half
  // range's line would be a pixel wide, too few to measure its width by.
  constexpr std::uint32_t kSmall = 128;
  for (const float w : {width->max / 2, width->max}) {
    SCOPED_TRACE(testing::Message() << "width " << w);
    const auto [small, gap_small] = line(kSmall, w);
    const auto [large, gap_large] = line(4 * kSmall, w);
    EXPECT_NEAR(small, large, 0.15 * large) << "the line's width depends on the image size";
    EXPECT_GT(gap_small, 0.9f) << "a dark line between two edges";
    EXPECT_GT(gap_large, 0.9f) << "a dark line between two edges";
  }
  EXPECT_GT(line(4 * kSmall, width->max).first, 1.6 * line(4 * kSmall, width->max / 2).first)
      << "the top half of the width's range draws no wider lines";
}

// The radius map's grey is the share of the radius a pixel is blurred by:
// a thin line under an even grey spreads by that share of the radius.
TEST(LibraryFilters, NonUniformBlurSpreadsByTheRadiusMapsShareOfTheRadius) {
  const PackageDocument doc = read_folder_package("filters/non_uniform_blur.sbs");
  constexpr float kRadius = 32.0f;  // 1/512 of the width: 8 pixels here at white
  for (const float grey : {1.0f, 0.75f, 0.5f, 0.3f, 0.1f}) {
    SCOPED_TRACE(testing::Message() << "radius map " << grey);
    InputImages images;
    images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t) {
      const float v = x == kSide / 2 ? 1.0f : 0.0f;
      return Rgba{v, v, v, 1.0f};
    }));
    images.insert_or_assign("radius_map", new_filled_image(kSide, kSide, false, {grey, grey, grey, 1.0f}));
    const Cooked c = cook_outputs(doc, {{"radius", kRadius}}, &images);
    ASSERT_EQ(c.error, "");
    const float* row = c.outputs.at("output").row(kSide / 3);
    double mass = 0, squares = 0;
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double d = double(x) - kSide / 2;
      mass += row[x * 4];
      squares += row[x * 4] * d * d;
    }
    const double promised = grey * kRadius * kSide / 512;
    EXPECT_NEAR(std::sqrt(squares / mass), promised, 0.1 * promised + 0.1);
  }
}

// A bevel's ramp across a straight edge is as wide as its width says and
// has the profile its roundness asks for: a straight line at 0 (a
// chamfer), a rounded one at 1; flat on top, black outside the mask.
TEST(LibraryFilters, BevelRampsAreStraightOrRoundAndAsWideAsTheirWidth) {
  constexpr std::uint32_t kBevelSide = 256;
  constexpr float kWidth = 32;  // 1/1024 of the width: 8 pixels here
  constexpr double kRamp = kWidth * kBevelSide / 1024.0;
  const PackageDocument doc = read_folder_package("filters/bevel.sbs");
  InputImages images;
  // A vertical band over the middle half, its edges between pixels.
  images.insert_or_assign("mask", Image::from_pixel_fn(kBevelSide, kBevelSide, false, [](std::uint32_t x, std::uint32_t) {
    const float v = x >= kBevelSide / 4 && x < 3 * kBevelSide / 4 ? 1.0f : 0.0f;
    return Rgba{v, v, v, 1.0f};
  }));
  const struct {
    float roundness;
    double (*profile)(double t);  // t: the distance from the outline, in ramp widths
  } cases[] = {
      {0.0f, [](double t) { return t; }},
      {1.0f, [](double t) { return 1 - (1 - t) * (1 - t); }},
      {0.5f, [](double t) { return 0.5 * t + 0.5 * (1 - (1 - t) * (1 - t)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.roundness);
    const Cooked cooked = cook_outputs(doc, {{"width", kWidth}, {"roundness", c.roundness}}, &images, kBevelSide);
    ASSERT_EQ(cooked.error, "");
    const Image& out = cooked.outputs.begin()->second;
    ASSERT_EQ(out.width(), kBevelSide);
    const float* row = out.row(kBevelSide / 2);
    for (std::uint32_t x = 0; x < kBevelSide / 2; ++x) {
      // Distance of the pixel's centre inside the left edge.
      const double d = x + 0.5 - kBevelSide / 4.0;
      const double expected = d < 0 ? 0 : c.profile(std::min(d / kRamp, 1.0));
      EXPECT_NEAR(row[x], expected, 0.04) << "at " << d << " pixels from the outline";
      // The band's right edge mirrors its left.
      EXPECT_NEAR(row[kBevelSide - 1 - x], row[x], 1e-3) << "at " << d << " pixels from the outline";
    }
  }
}

// Plateaus with grooves between them: hollows darken by degrees, and a
// larger radius darkens more of the surface.
TEST(LibraryFilters, AmbientOcclusionDarkensGraduallyAndMoreWithRadius) {
  const PackageDocument doc = read_folder_package("filters/ambient_occlusion.sbs");
  InputImages images;
  images.insert_or_assign("height", Image::from_pixel_fn(kSide, kSide, false, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cell = kSide / 4;
    const double d = std::min({x % cell, cell - 1 - x % cell, y % cell, cell - 1 - y % cell});
    const float v = float(std::clamp(d / (kSide / 16.0), 0.0, 1.0));
    return Rgba{v, v, v, 1.0f};
  }));
  auto darkness = [&](float radius, double* between) {
    const Cooked c = cook_outputs(doc, {{"radius", radius}}, &images);
    EXPECT_EQ(c.error, "");
    const Image& ao = c.outputs.at("ambient_occlusion");
    double sum = 0, mid = 0;
    for (std::uint32_t y = 0; y < ao.height(); ++y)
      for (std::uint32_t x = 0; x < ao.width(); ++x) {
        const float v = ao.row(y)[x];
        sum += 1.0 - v;
        mid += v > 0.05f && v < 0.95f ? 1 : 0;
      }
    if (between != nullptr) *between = mid / (double(kSide) * kSide);
    return sum / (double(kSide) * kSide);
  };
  double between = 0;
  const double small = darkness(8, nullptr), large = darkness(48, &between);
  EXPECT_GT(small, 0.005);
  EXPECT_GE(large, 1.5 * small) << "radius 8 darkens " << small << ", radius 48 " << large;
  EXPECT_GE(between, 0.3) << "most pixels are either black or white";
}

// A smooth bend draws alike at every size: the curvature of one gentle
// normal map cooked at 64 and at 256 pixels, the larger one averaged over
// the four pixels around each of the smaller one's centres.
TEST(LibraryFilters, CurvatureIsTheSameAtEverySize) {
  const PackageDocument doc = read_folder_package("filters/curvature.sbs");
  auto curvature = [&](std::uint32_t side) {
    InputImages images;
    images.insert_or_assign("normal", Image::from_pixel_fn(side, side, true, [&](std::uint32_t x, std::uint32_t y) {
      // Height 0.03 sin(2 pi (2u + v)): slopes of a few tenths, no bend clipped.
      const double phase = kTau * (2 * (x + 0.5) + (y + 0.5)) / side;
      const double dx = 0.03 * kTau * 2 * std::cos(phase), dy = 0.03 * kTau * std::cos(phase);
      const double nx = -dx, ny = dy, len = std::sqrt(nx * nx + ny * ny + 1);
      return Rgba{float(nx / len * 0.5 + 0.5), float(ny / len * 0.5 + 0.5), float(1 / len * 0.5 + 0.5), 1.0f};
    }));
    const Cooked c = cook_outputs(doc, {}, &images, side);
    EXPECT_EQ(c.error, "");
    return c.outputs.at("curvature");
  };
  const Image small = curvature(64), large = curvature(256);
  ASSERT_EQ(small.width(), 64u);
  ASSERT_EQ(large.width(), 256u);
  double bend = 0, off = 0;
  for (std::uint32_t y = 0; y < 64; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      double mean = 0;
      for (std::uint32_t j = 1; j <= 2; ++j)
        for (std::uint32_t i = 1; i <= 2; ++i) mean += large.row(4 * y + j)[4 * x + i] / 4.0;
      const double v = small.row(y)[x];
      bend = std::max(bend, std::fabs(v - 0.5));
      off = std::max(off, std::fabs(v - mean));
    }
  EXPECT_GT(bend, 0.02) << "no bend drawn";
  EXPECT_LT(bend, 0.45) << "bends clipped";
  EXPECT_LE(off, 0.1 * bend) << "the two sizes draw the bend " << off << " apart, of " << bend;
}

// A photo that does not tile: the result tiles, and the border bands show
// no seam of their own where the moved copy has one.
TEST(LibraryFilters, MakeItTileLeavesNoSeamInsideItsBorders) {
  const PackageDocument doc = read_folder_package("filters/make_it_tile.sbs");
  InputImages images;
  images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t y) {
    const double u = (x + 0.5) / kSide, v = (y + 0.5) / kSide;
    // Mortar lines at spacings that do not divide the image, none of them at
    // the middle or the edges.
    const bool mortar = std::fmod(u * 5.3 + 0.21, 1.0) < 0.06 || std::fmod(v * 6.6 + 0.1, 1.0) < 0.06;
    const double base = 0.25 + 0.35 * u + 0.2 * v + 0.1 * std::sin(kTau * 3.37 * (u + v));
    const float c = float(mortar ? 0.1 : base);
    return Rgba{c, c * 0.9f, c * 0.8f, 1.0f};
  }));
  const Cooked c = cook_outputs(doc, {}, &images);
  ASSERT_EQ(c.error, "");
  const Image& out = c.outputs.at("output");
  expect_finite_and_tiling(out, "make it tile");
  // Mean step between neighbours across (`down` false) or down, at position
  // `at`, over the lines within the first `band` rows or columns.
  auto step = [&](bool down, std::uint32_t at, std::uint32_t band) {
    double sum = 0;
    for (std::uint32_t j = 0; j < band; ++j) {
      const float a = down ? out.row(at - 1)[j * 4] : out.row(j)[(at - 1) * 4];
      const float b = down ? out.row(at)[j * 4] : out.row(j)[at * 4];
      sum += std::fabs(double(a) - double(b));
    }
    return sum / band;
  };
  const std::uint32_t band = kSide / 10;
  for (bool down : {false, true}) {
    double typical = 0;
    for (std::uint32_t at = 1; at < kSide; ++at) typical += step(down, at, band);
    typical /= kSide - 1;
    EXPECT_LE(step(down, kSide / 2, band), 3.0 * typical + 1e-3)
        << (down ? "a step down the middle of the left border" : "a step across the middle of the top border");
  }
}

// A smooth photo stays smooth: its shading, broader than the fine detail
// but finer than the border, shows no step where the cut crosses it; no
// step between neighbours inside the borders is much sharper than the
// photo's own.
TEST(LibraryFilters, MakeItTileKeepsASmoothPhotoSmooth) {
  const PackageDocument doc = read_folder_package("filters/make_it_tile.sbs");
  InputImages images;
  auto shade = [](double u, double v) { return 0.5 + 0.3 * std::sin(kTau * (4.37 * u + 2.71 * v)) + 0.1 * u; };
  images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [&](std::uint32_t x, std::uint32_t y) {
    const float c = float(shade((x + 0.5) / kSide, (y + 0.5) / kSide));
    return Rgba{c, c, c, 1.0f};
  }));
  const Cooked c = cook_outputs(doc, {}, &images);
  ASSERT_EQ(c.error, "");
  const Image& out = c.outputs.at("output");
  expect_finite_and_tiling(out, "make it tile");
  // The photo's steepest step between neighbours.
  double own = 0;
  for (std::uint32_t i = 0; i < kSide; ++i) {
    const double u = (i + 0.5) / kSide, d = 1.0 / kSide;
    own = std::max({own, std::fabs(shade(u + d, 0.3) - shade(u, 0.3)), std::fabs(shade(0.3, u + d) - shade(0.3, u))});
  }
  double worst = 0;
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
      worst = std::max(worst, std::fabs(double(out.row(y)[(x + 1) * 4]) - out.row(y)[x * 4]));
      worst = std::max(worst, std::fabs(double(out.row(x + 1)[y * 4]) - out.row(x)[y * 4]));
    }
  EXPECT_LE(worst, 2.0 * own) << "a step where the cut crosses the shading";
}

// A crop of a brick wall that does not tile: rows of bricks of their own
// shades with mortar joints, the crop not aligned to the bricks' period,
// under a light fall-off towards one corner; drawn 4 x 4 times finer and
// averaged, so the joints' edges hold the few values between mortar and
// brick a photo would.
Image brick_wall(std::uint32_t side) {
  auto at = [](double u, double v) {
    const double across = u * 5.3 + 0.37, down = v * 10.7 + 0.23;
    const double row = std::floor(down);
    const double along = across + 0.5 * std::fmod(row, 2.0);
    const double brick = std::floor(along);
    const bool mortar = along - brick < 0.064 || down - row < 0.128;
    const double shade = 0.5 + 0.5 * std::sin(brick * 12.9898 + row * 78.233) * std::cos(brick * 4.1 + row * 2.7);
    const double falloff = 1.0 - 0.15 * ((u - 0.3) * (u - 0.3) + (v - 0.35) * (v - 0.35)) / 0.91;
    return (mortar ? 0.1 : 0.6 + 0.25 * shade) * falloff;
  };
  return Image::from_pixel_fn(side, side, true, [&](std::uint32_t x, std::uint32_t y) {
    double sum = 0;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) sum += at((x + (i + 0.5) / 4) / side, (y + (j + 0.5) / 4) / side);
    const float c = float(sum / 16);
    return Rgba{c, c * 0.8f, c * 0.7f, 1.0f};
  });
}

// The share of the pixels within `band` of an edge whose channel 0 is
// neither mortar nor brick, between the two, other than on a joint's edge
// (a pixel with mortar on one side and brick on another): a joint faded
// into a brick, or a brick shown through another.
double between_share(const Image& im, std::uint32_t band) {
  const std::uint32_t n = im.width();
  auto at = [&](std::uint32_t x, std::uint32_t y) { return im.row(y % n)[(x % n) * 4]; };
  std::uint32_t count = 0, between = 0;
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) {
      if (std::min({x, n - 1 - x, y, n - 1 - y}) >= band) continue;
      ++count;
      const float v = at(x, y);
      if (!(v > 0.2f && v < 0.47f)) continue;
      const float around[4] = {at(x + n - 1, y), at(x + 1, y), at(x, y + n - 1), at(x, y + 1)};
      const bool edge = *std::min_element(around, around + 4) <= 0.2f && *std::max_element(around, around + 4) >= 0.47f;
      between += !edge;
    }
  return double(between) / count;
}

// The largest change of the bricks' mean colour (channel 0 of the pixels
// brighter than any joint) across a band's inner edge, `band` lines in from
// each edge (at least 6): over the six lines inside it against the six
// outside, along each of the four edges.
double inner_edge_change(const Image& im, std::uint32_t band) {
  const std::uint32_t n = im.width();
  double most = 0;
  for (bool rows : {false, true})
    for (std::uint32_t edge : {band, n - band}) {
      double sum[2] = {0, 0};
      std::uint32_t count[2] = {0, 0};
      for (std::uint32_t k = 0; k < 12; ++k) {
        const std::uint32_t at = edge + k - 6;
        const int side = (k < 6) == (edge == band);  // 1 inside the band
        for (std::uint32_t i = 0; i < n; ++i) {
          const float v = rows ? im.row(at)[i * 4] : im.row(i)[at * 4];
          if (v < 0.47f) continue;
          sum[side] += v;
          ++count[side];
        }
      }
      most = std::max(most, std::fabs(sum[1] / count[1] - sum[0] / count[0]));
    }
  return most;
}

// Where the moved copy and the original disagree, the border bands show
// one or the other along a cut through the pixels where they differ least,
// not both blended: on a brick wall every pixel of the bands is mortar or
// brick as often as in the photo, and the result tiles.
TEST(LibraryFilters, MakeItTileCutsBetweenTheCopiesInsteadOfBlendingThem) {
  const PackageDocument doc = read_folder_package("filters/make_it_tile.sbs");
  constexpr std::uint32_t kWall = 256;
  InputImages images;
  images.insert_or_assign("input", brick_wall(kWall));
  for (const float width : {0.02f, 0.1f, 0.25f, 0.45f}) {
    SCOPED_TRACE(testing::Message() << "border width " << width);
    const Cooked c = cook_outputs(doc, {{"width", width}}, &images, kWall);
    ASSERT_EQ(c.error, "");
    const Image& out = c.outputs.at("output");
    expect_finite_and_tiling(out, "make it tile");
    const auto band = std::uint32_t(width * kWall);
    const double own = between_share(images.at("input"), band), made = between_share(out, band);
    EXPECT_LE(made, own + 0.0025) << "ghosts of the copies in the border bands";
    if (band < 6) continue;
    const double edge_own = inner_edge_change(images.at("input"), band), edge_made = inner_edge_change(out, band);
    EXPECT_LE(edge_made, edge_own + 0.01) << "the border's inner edge shows";
  }
}

// Repeated many times, tiles with joints finer than the result's pixels
// average out to the tiles' share of white, at any turn, instead of every
// pixel landing on a tile (or on a joint) alike.
TEST(LibraryFilters, SafeTransformRepeatsKeepTheShareOfDetailFinerThanAPixel) {
  const PackageDocument doc = read_folder_package("filters/safe_transform.sbs");
  InputImages images;
  // Tiles of 1/4 of the image, 3/4 of them white across: 9/16 white.
  images.insert_or_assign("input", Image::from_pixel_fn(kSide, kSide, true, [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t cell = kSide / 4, u = x % cell, v = y % cell;
    const bool white = u >= cell / 8 && u < cell - cell / 8 && v >= cell / 8 && v < cell - cell / 8;
    const float c = white ? 1.0f : 0.0f;
    return Rgba{c, c, c, 1.0f};
  }));
  const struct {
    float tiles, rotation;
  } cases[] = {{16, 0}, {8, 0.125f}, {5, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.tiles << " tiles, rotation " << k.rotation);
    const Cooked c = cook_outputs(doc, {{"tiles", k.tiles}, {"rotation", k.rotation}}, &images);
    ASSERT_EQ(c.error, "");
    EXPECT_NEAR(spread_of_first_channels(c.outputs.at("output")).mean, 9.0 / 16, 0.03);
  }
}

TEST(LibraryMaterials, EveryMaterialGivesItsSixMapsAndTiles) {
  const std::vector<std::string> paths = folder_paths("materials");
  ASSERT_GE(paths.size(), 10u);
  const std::map<std::string, std::uint32_t> maps{{"basecolor", 0}, {"normal", 1}, {"roughness", 2},
                                                  {"metallic", 3},  {"height", 4}, {"ambient_occlusion", 5}};
  // A material that glows has a seventh map.
  const std::map<std::string, std::uint32_t> glowing = [&] {
    auto m = maps;
    m.emplace("emissive", 6);
    return m;
  }();
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const PackageDocument doc = read_folder_package(path);
    EXPECT_EQ(doc.graphs.front().attributes.category, "PBR materials");
    const Cooked c = cook_outputs(doc);
    EXPECT_EQ(c.error, "");
    EXPECT_TRUE(c.usages == maps || c.usages == glowing) << testing::PrintToString(c.usages);
    ASSERT_EQ(c.outputs.size(), c.usages.size());
    for (const auto& [id, im] : c.outputs) expect_finite_and_tiling(im, path + " " + id);
    EXPECT_TRUE(c.outputs.at("basecolor").color());
    EXPECT_TRUE(c.outputs.at("normal").color());
    const Image& height = c.outputs.at("height");
    EXPECT_GT(largest_difference(height, new_filled_image(kSide, kSide, false, {0.5f, 0.5f, 0.5f, 1.0f})), 0.02f);
    // A surface is metal or not: partly metallic pixels are the seams
    // between the two, not whole regions.
    const Image& metallic = c.outputs.at("metallic");
    std::size_t partly = 0;
    for (std::uint32_t y = 0; y < metallic.height(); ++y)
      for (std::uint32_t x = 0; x < metallic.width(); ++x) {
        const float v = metallic.row(y)[x * metallic.channels()];
        partly += v > 0.1f && v < 0.9f;
      }
    EXPECT_LT(double(partly) / (double(metallic.width()) * metallic.height()), 0.15) << "partly metallic";

    // The colour lightness at either end lightens or darkens the pattern,
    // not a flat white or black: a good share of its spread is left.
    const double as_made = spread_of_first_channels(c.outputs.at("basecolor")).deviation;
    for (const float lightness : {0.0f, 1.0f})
      EXPECT_GT(spread_of_first_channels(cook_outputs(doc, {{"lightness", lightness}}).outputs.at("basecolor")).deviation,
                0.25 * as_made)
          << "lightness " << lightness << " is flat";

    PackageDocument reseeded = doc;
    reseeded.graphs.front().seed = 7;
    const Cooked other = cook_outputs(reseeded);
    EXPECT_GT(largest_difference(other.outputs.at("basecolor"), c.outputs.at("basecolor")), 0.0f)
        << "a new seed changes nothing";
  }
}

// Detail finer than the pixels does not alias into pixel noise, nor is it
// lost: woven fabric's roughness, its fibres and twist alone, is no rougher
// from pixel to pixel at 256 pixels than a 1024-pixel cook averaged down to
// 256 (at 1024 the threads are 13 pixels wide and every detail is drawn),
// and its occlusion at 128 pixels is about as dark as at 1024.
TEST(LibraryMaterials, WovenFabricDoesNotAliasAtSmallSizes) {
  const PackageDocument doc = read_folder_package("materials/woven_fabric.sbs");
  const Image small = cook_outputs(doc, {}, nullptr, 256).outputs.at("roughness");
  const Image large = cook_outputs(doc, {}, nullptr, 1024).outputs.at("roughness");
  ASSERT_EQ(small.width(), 256u);
  ASSERT_EQ(large.width(), 1024u);
  auto averaged = [&](std::uint32_t x, std::uint32_t y) {
    double sum = 0;
    for (std::uint32_t j = 0; j < 4; ++j)
      for (std::uint32_t i = 0; i < 4; ++i) sum += large.row(4 * y + j)[(4 * x + i) * large.channels()];
    return sum / 16;
  };
  double rough_small = 0, rough_large = 0;
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x + 1 < 256; ++x) {
      rough_small += std::fabs(double(small.row(y)[(x + 1) * small.channels()]) - small.row(y)[x * small.channels()]);
      rough_large += std::fabs(averaged(x + 1, y) - averaged(x, y));
    }
  EXPECT_LE(rough_small, 1.2 * rough_large) << "the fibres and the twist alias";

  // At 128 pixels, under two pixels a thread, the hollows between the threads
  // still darken the occlusion about as much as at 1024.
  auto darkness = [&](std::uint32_t side) {
    const Image ao = cook_outputs(doc, {}, nullptr, side).outputs.at("ambient_occlusion");
    EXPECT_EQ(ao.width(), side);
    double sum = 0;
    for (std::uint32_t y = 0; y < ao.height(); ++y)
      for (std::uint32_t x = 0; x < ao.width(); ++x) sum += 1.0 - ao.row(y)[x];
    return sum / (double(ao.width()) * ao.height());
  };
  const double dark_small = darkness(128), dark_large = darkness(1024);
  EXPECT_GE(dark_small, 0.75 * dark_large) << "the occlusion is lighter at 128 pixels";
  EXPECT_LE(dark_small, 1.25 * dark_large) << "the occlusion is darker at 128 pixels";
}

// A preview predicts the large maps: a material's normal map at 128 and 256
// pixels is about as rough as its 1024-pixel map averaged down to that size,
// not made rougher by joints, pores and fibres finer than its pixels; and its
// height and base colour are as bright, their pixels not missing narrow
// hollows.
TEST(LibraryMaterials, MapsAtSmallSizesAreTheLargeMapsSeenSmall) {
#if OLV_ADDRESS_SANITIZER
  GTEST_SKIP() << "1024-pixel materials are too slow in the checked build";
#endif
  for (const std::string& path : folder_paths("materials")) {
    SCOPED_TRACE(path);
    const PackageDocument doc = read_folder_package(path);
    const Cooked large = cook_outputs(doc, {}, nullptr, 1024);
    ASSERT_EQ(large.outputs.at("normal").width(), 1024u);
    for (const std::uint32_t side : {128u, 256u}) {
      SCOPED_TRACE(side);
      const Cooked small = cook_outputs(doc, {}, nullptr, side);
      ASSERT_EQ(small.outputs.at("normal").width(), side);
      const double here = normal_variation(small.outputs.at("normal"), 1);
      const double there = normal_variation(large.outputs.at("normal"), 1024 / side);
      EXPECT_LE(here, 1.25 * there) << "the normal map is rougher than the large map";
      EXPECT_GE(here, 0.75 * there) << "the normal map is flatter than the large map";

      for (const char* map : {"height", "basecolor"}) {
        const double here = spread_of_first_channels(small.outputs.at(map)).mean;
        const double there = spread_of_first_channels(large.outputs.at(map)).mean;
        EXPECT_NEAR(here, there, 0.02) << "the " << map << " is lighter or darker than the large map";
      }
    }
  }
}

// Lava rock and woven fabric read as relief, not as a field of cliffs: at
// 256 and at 1024 pixels fewer than two normals in five lean further than
// 37 degrees (the normal strength follows the image, so the large map is no
// steeper than the preview promises).
TEST(LibraryMaterials, RoughMaterialsAreNotAFieldOfCliffs) {
#if OLV_ADDRESS_SANITIZER
  GTEST_SKIP() << "1024-pixel materials are too slow in the checked build";
#endif
  for (const char* path : {"materials/lava_rock.sbs", "materials/woven_fabric.sbs"}) {
    const PackageDocument doc = read_folder_package(path);
    for (const std::uint32_t side : {256u, 1024u}) {
      SCOPED_TRACE(testing::Message() << path << " at " << side);
      const Image normal = cook_outputs(doc, {}, nullptr, side).outputs.at("normal");
      ASSERT_EQ(normal.width(), side);
      EXPECT_LT(share_tilted_past(normal, 37), 0.4) << "the normal map is too steep";
    }
  }
}

// Joints and grain narrower than a pixel of a preview still show all
// along, as the large maps seen small show them: at 128 pixels the grout of
// stone tiles and the gaps of wood planks (under a pixel wide there) are
// neither drawn as dashes where they meet the pixels' centres nor left out
// between them, the planks' rings are not broken into jagged dashes, and
// lava rock's cracks glow along their length, not in dots, nor polished
// marble's veins, so the maps follow the 1024-pixel maps averaged down.
TEST(LibraryMaterials, JointsAndGrainThinnerThanAPixelShowAllAlong) {
#if OLV_ADDRESS_SANITIZER
  GTEST_SKIP() << "1024-pixel materials are too slow in the checked build";
#endif
  const struct {
    const char* path;
    std::vector<const char*> maps;
    double correlation = 0.975;
  } cases[] = {
      {"materials/stone_tiles.sbs", {"height", "roughness"}},
      {"materials/wood_planks.sbs", {"height", "roughness"}},
      {"materials/wood_planks.sbs", {"basecolor"}, 0.95},
      {"materials/brick_wall.sbs", {"height", "roughness"}},
      // Its glow is the square of the crack: the most sensitive to dots.
      {"materials/lava_rock.sbs", {"emissive"}, 0.85},
      // Veins of under a pixel, each drawn as wide as a pixel and a half of
      // its own set's lines and dimmed by its share, not dotted.
      {"materials/polished_marble.sbs", {"basecolor"}, 0.93},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const PackageDocument doc = read_folder_package(c.path);
    const Cooked large = cook_outputs(doc, {}, nullptr, 1024);
    const Cooked small = cook_outputs(doc, {}, nullptr, 128);
    for (const char* map : c.maps) {
      ASSERT_EQ(small.outputs.at(map).width(), 128u);
      EXPECT_GT(seen_small_correlation(small.outputs.at(map), large.outputs.at(map)), c.correlation) << map;
    }
  }
}

}  // namespace
}  // namespace olv::library
