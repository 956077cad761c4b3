// Every graph of the library folder cooks to good greyscale images, one per
// output: no error, NaN or constant image, values over most of [0, 1], a seam
// no rougher than its interior (it tiles), the same bits on one thread and on
// all, pictures of the same character at other seeds (the same bits for a
// pattern without randomness), and different images for each exposed input.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <tuple>

#include "apps/olvenic-library/tests/image_measures.hpp"
#include "core/sanitizers.hpp"
#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv::library {
namespace {

#if OLV_ADDRESS_SANITIZER
constexpr std::uint32_t kSmall = 64, kLarge = 128, kSeedSide = 64;  // the checked build is many times slower
#else
constexpr std::uint32_t kSmall = 256, kLarge = 1024, kSeedSide = 128;
#endif

struct Package {
  std::string path;
  PackageDocument document;
};

std::vector<Package> folder_packages() {
  std::vector<Package> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(OLVENIC_SBS_SOURCE)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".sbs") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    auto read = read_sbs_package(s.str(), entry.path().string(), {});
    EXPECT_TRUE(read.has_value()) << entry.path();
    if (read) out.push_back({std::filesystem::relative(entry.path(), OLVENIC_SBS_SOURCE).string(), std::move(read->document)});
  }
  std::sort(out.begin(), out.end(), [](const Package& a, const Package& b) { return a.path < b.path; });
  return out;
}

// The images of the graph's outputs, in node order, cooked at `side` pixels.
std::vector<Image> cook(PackageDocument doc, std::uint32_t side, std::string& error) {
  Graph& g = doc.graphs.front();
  const auto log2 = static_cast<std::int32_t>(std::bit_width(side) - 1);
  g.size = {log2, log2};
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(doc, 0, EvalContext{}, cache);
  for (const auto& [id, r] : e.nodes)
    if (r.error) error = "node " + std::to_string(id) + ": " + *r.error;
  std::vector<Image> images;
  for (const Node& n : g.nodes) {
    if (n.def != "output") continue;
    const Connection* wire = g.connection_to(n.id, "input");
    if (wire == nullptr || !e.nodes.contains(wire->from)) {
      error = "an output is not wired";
      return {};
    }
    const NodeResult& r = e.nodes.at(wire->from);
    const Image* image = r.outputs && !r.outputs->empty() ? std::get_if<Image>(&r.outputs->front()) : nullptr;
    if (image == nullptr) {
      error = "an output is not an image";
      return {};
    }
    images.push_back(*image);
  }
  if (images.empty()) error = "no output node";
  return images;
}

bool same_bits(const Image& a, const Image& b) {
  return a.float_count() == b.float_count() &&
         std::memcmp(a.data(), b.data(), a.float_count() * sizeof(float)) == 0;
}

bool same_bits(const std::vector<Image>& a, const std::vector<Image>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Image& x, const Image& y) { return same_bits(x, y); });
}

// Every generator of the folder, with what its picture may be besides a
// smooth random texture. A generator graph without a row fails: a new graph
// joins the table.
struct Traits {
  // Its own hard edges may fall on the seam: the seam is judged against the
  // sharpest edge inside, not against the mean neighbour difference.
  bool hard_edges = false;
  // It has no random variation: a new seed changes nothing.
  bool seeded = true;
  // How far the mean of another seed's picture may lie from seed 0's, as a
  // share of seed 0's spread (its standard deviation).
  double mean_share = 0.75;
  // Inputs set for the comparison of seeds, where the defaults vary nothing.
  std::vector<std::pair<std::string, float>> varied = {};
  // Its output is a colour image.
  bool color = false;
  // Inputs that act only in one mode of the graph, with that mode: the
  // input is moved with the other inputs set so.
  std::map<std::string, std::map<std::string, float>, std::less<>> modes = {};
  // The smallest side at which its values span black to white: strands
  // thinner than a pixel of a smaller image do not reach white.
  std::uint32_t span_side = 128;
};
const std::map<std::string, Traits, std::less<>> kGenerators{
    {"noises/anisotropic_noise.sbs", {}},
    {"noises/cells.sbs", {}},
    {"noises/clouds.sbs", {}},
    {"noises/colour_noise.sbs", {.color = true, .modes = {{"scale", {{"mode", 1}}}}}},
    {"noises/crystal.sbs", {}},
    {"noises/fibres.sbs", {.span_side = 256}},
    {"noises/fractal_sum.sbs", {}},
    {"noises/gabor_noise.sbs", {}},
    {"noises/gaussian_spots.sbs", {}},
    {"noises/grunge.sbs", {}},
    {"noises/hetero_terrain.sbs", {}},
    {"noises/hybrid_multifractal.sbs", {}},
    {"noises/magic.sbs", {.seeded = false, .color = true}},
    // At 64 pixels its finest octaves fall on the lattice of its default
    // scale, where gradient noise is zero: they are judged at a scale whose
    // lattice the pixels miss.
    {"noises/multifractal.sbs", {.modes = {{"octaves", {{"scale", 3}}}}}},
    {"noises/perlin_noise.sbs", {}},
    {"noises/ridged_fractal.sbs", {}},
    {"noises/ridged_multifractal.sbs", {}},
    // Scratches thinner than a pixel are dimmed by their share of it.
    {"noises/scratches.sbs", {.span_side = 512}},
    {"noises/turbulence.sbs", {}},
    {"noises/value_noise.sbs", {}},
    // The distance to the edge, the default feature, is Euclidean in every metric.
    {"noises/voronoi.sbs",
     {.modes = {{"metric", {{"feature", 0}}}, {"exponent", {{"metric", 3}, {"feature", 0}}}, {"smoothness", {{"feature", 2}}}}}},
    {"noises/voronoi_edges.sbs", {}},
    {"noises/white_noise.sbs", {}},
    {"patterns/angular_gradient.sbs", {.seeded = false}},
    {"patterns/basket_weave.sbs", {.hard_edges = true}},
    {"patterns/bricks.sbs", {.hard_edges = true}},
    {"patterns/checker.sbs", {.hard_edges = true, .seeded = false}},
    {"patterns/ellipse.sbs", {.seeded = false}},
    {"patterns/gradient.sbs",
     {.seeded = false, .modes = {{"repeat", {{"type", 0}}}, {"mirror", {{"type", 0}}}, {"vertical", {{"type", 0}}}}}},
    {"patterns/herringbone.sbs", {.hard_edges = true}},
    {"patterns/hex_tiles.sbs", {.hard_edges = true}},
    {"patterns/linear_gradient.sbs", {.seeded = false}},
    {"patterns/marble.sbs", {}},
    {"patterns/polka_dots.sbs", {.seeded = false}},
    {"patterns/radial_gradient.sbs", {.seeded = false}},
    {"patterns/rectangle.sbs", {.seeded = false}},
    {"patterns/rounded_polygon.sbs", {.seeded = false}},
    {"patterns/rounded_rectangle.sbs", {.seeded = false}},
    {"patterns/shape.sbs", {.seeded = false}},
    {"patterns/splatter.sbs", {}},
    {"patterns/tile_generator.sbs", {.hard_edges = true}},
    {"patterns/truchet.sbs", {.hard_edges = true}},
    {"patterns/wave.sbs", {.seeded = false, .modes = {{"detail", {{"distortion", 1}}}}}},
    {"patterns/waves.sbs", {.seeded = false}},
    {"patterns/weave.sbs", {.hard_edges = true, .seeded = false}},
    {"patterns/wood.sbs", {}},
};

// The seam (last line against the first) compared with the interior
// neighbour differences, across columns and across rows: with their mean,
// or for a pattern of hard edges with the largest.
void expect_tiles(const Image& im, const std::string& name, bool hard_edges) {
  for (bool rows : {false, true}) {
    const LineSteps s = line_steps(im, rows);
    const double limit = hard_edges ? 1.5 * s.sharpest : 3.0 * s.interior;
    EXPECT_LE(s.seam, limit + 1e-4) << name << (rows ? ": the last row" : ": the last column")
                                    << " does not join the first (interior difference " << s.interior
                                    << ", sharpest " << s.sharpest << ")";
  }
}

void expect_good_values(const Image& im, const std::string& name, std::uint32_t span_side = 128) {
  const ValueRange r = first_channel_range(im);
  ASSERT_TRUE(r.finite) << name << " at " << r.x << ", " << r.y;
  const float lo = r.lo, hi = r.hi;
  EXPECT_LT(lo, hi) << name << " is constant";
  // Below 128 pixels the joints of a tiled pattern are narrower than a
  // pixel and never reach black: the span is judged on larger images
  // (larger still for detail finer than that, `span_side`).
  if (im.width() < span_side) return;
  EXPECT_LE(lo, 0.15f) << name;
  EXPECT_GE(hi, 0.85f) << name;
}

// At other seeds, small and very large ones (the seed an FX-map sees may be
// any 32-bit value), each picture keeps the character of seed 0's: finite,
// not flat, about as spread and about as bright. A graph without randomness
// gives the same bits.
void expect_seeds_keep_character(PackageDocument document, const Traits& traits) {
  for (const auto& [id, value] : traits.varied) document.graphs.front().inputs.insert_or_assign(id, Value::of_float(value));
  std::string error;
  const std::vector<Image> base = cook(document, kSeedSide, error);
  for (const std::int32_t seed : {1, 4242, 65536, 2147483647}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    PackageDocument reseeded = document;
    reseeded.graphs.front().seed = seed;
    const std::vector<Image> other = cook(reseeded, kSeedSide, error);
    ASSERT_EQ(other.size(), base.size()) << error;
    if (!traits.seeded) {
      EXPECT_TRUE(same_bits(other, base)) << "a pattern without randomness changes with the seed";
      continue;
    }
    EXPECT_FALSE(same_bits(other, base)) << "a new seed changes nothing";
    for (std::size_t i = 0; i < base.size(); ++i) {
      const Spread at0 = spread_of(base[i]), here = spread_of(other[i]);
      ASSERT_TRUE(std::isfinite(here.mean) && std::isfinite(here.deviation)) << "output " << i;
      EXPECT_GT(here.deviation, 1e-3) << "output " << i << " is flat";
      EXPECT_GE(here.deviation, 0.6 * at0.deviation) << "output " << i;
      EXPECT_LE(here.deviation, 1.6 * at0.deviation) << "output " << i;
      EXPECT_LE(std::fabs(here.mean - at0.mean), traits.mean_share * at0.deviation)
          << "output " << i << ": mean " << here.mean << " against " << at0.mean << " at seed 0";
    }
  }
}

TEST(LibraryQuality, EveryGraphOfTheFolderIsAGoodTileableTexture) {
  const std::vector<Package> packages = folder_packages();
  ASSERT_FALSE(packages.empty());
  for (const Package& p : packages) {
    SCOPED_TRACE(p.path);
    ASSERT_EQ(p.document.graphs.size(), 1u);
    // Filters and materials take inputs or give several maps: library_filters_test.cpp.
    if (!p.document.graphs.front().attributes.category.starts_with("Texture generators")) continue;
    const auto listed = kGenerators.find(p.path);
    ASSERT_NE(listed, kGenerators.end()) << "a generator without a row in kGenerators";
    const Traits traits = listed->second;
    std::string error;
    const std::vector<Image> base = cook(p.document, kSmall, error);
    ASSERT_FALSE(base.empty()) << error;
    EXPECT_EQ(error, "");
    for (const Image& im : base) {
      EXPECT_EQ(im.width(), kSmall);
      EXPECT_EQ(im.color(), traits.color);
      expect_good_values(im, p.path, traits.span_side);
      expect_tiles(im, p.path, traits.hard_edges);
    }

    const std::vector<Image> large = cook(p.document, kLarge, error);
    ASSERT_EQ(large.size(), base.size()) << error;
    EXPECT_EQ(error, "");
    for (const Image& im : large) {
      expect_good_values(im, p.path + " (large)", traits.span_side);
      expect_tiles(im, p.path + " (large)", traits.hard_edges);
    }

    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      const std::vector<Image> single = cook(p.document, kSmall, error);
      EXPECT_TRUE(same_bits(single, base)) << "one thread cooks other bits than all";
    }

    expect_seeds_keep_character(p.document, traits);

    for (const ExposedParameter& input : p.document.graphs.front().exposed) {
      const float def = input.default_value.as_float() ? *input.default_value.as_float() : 0.0f;
      EXPECT_GE(def, input.min) << input.id;
      EXPECT_LE(def, input.max) << input.id;
      // A quarter of the range away from the default, towards the far end;
      // if that draws the same picture (more octaves of detail finer than
      // the small cook's pixels, say), a quarter towards the other end.
      const float quarter = 0.25f * (input.max - input.min);
      const float moved = def + quarter <= input.max ? def + quarter : def - quarter;
      const float other = moved > def ? def - quarter : def + quarter;
      PackageDocument changed = p.document;
      std::vector<Image> before = base;
      if (const auto mode = traits.modes.find(input.id); mode != traits.modes.end()) {
        for (const auto& [id, v] : mode->second) changed.graphs.front().inputs.insert_or_assign(id, Value::of_float(v));
        before = cook(changed, kSmall, error);
      }
      changed.graphs.front().inputs.insert_or_assign(input.id, Value::of_float(moved));
      std::vector<Image> tuned = cook(changed, kSmall, error);
      ASSERT_EQ(tuned.size(), before.size()) << input.id;
      if (same_bits(tuned, before) && other >= input.min && other <= input.max) {
        changed.graphs.front().inputs.insert_or_assign(input.id, Value::of_float(other));
        tuned = cook(changed, kSmall, error);
        ASSERT_EQ(tuned.size(), before.size()) << input.id;
      }
      EXPECT_FALSE(same_bits(tuned, before)) << "input `" << input.id << "` changes nothing";
    }
  }
}


// The images of the outputs of folder package `path` cooked at `side`
// pixels, with some inputs set and a seed, by output identifier.
std::map<std::string, Image, std::less<>> cook_outputs_of(const std::string& path, std::uint32_t side,
                                                         std::initializer_list<std::pair<const char*, float>> inputs,
                                                         std::int32_t seed = 0) {
  std::ifstream in(std::filesystem::path(OLVENIC_SBS_SOURCE) / path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  auto read = read_sbs_package(s.str(), path, {});
  if (!read) {
    ADD_FAILURE() << path << ": " << read.error().display();
    return {};
  }
  Graph& g = read->document.graphs.front();
  for (const auto& [id, value] : inputs) g.inputs.insert_or_assign(id, Value::of_float(value));
  g.seed = seed;
  std::vector<std::string> ids;
  for (const Node& n : g.nodes)
    if (n.def == "output") ids.push_back(*n.params.at("identifier").as_text());
  std::string error;
  std::vector<Image> images = cook(std::move(read->document), side, error);
  EXPECT_EQ(error, "") << path;
  std::map<std::string, Image, std::less<>> out;
  for (std::size_t i = 0; i < images.size() && i < ids.size(); ++i) out.emplace(ids[i], std::move(images[i]));
  return out;
}

// The first output of folder package `path` cooked at `side` pixels, with
// some inputs set and a seed.
Image cook_package(const std::string& path, std::uint32_t side,
                   std::initializer_list<std::pair<const char*, float>> inputs, std::int32_t seed = 0) {
  std::ifstream in(std::filesystem::path(OLVENIC_SBS_SOURCE) / path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  auto read = read_sbs_package(s.str(), path, {});
  if (!read) {
    ADD_FAILURE() << path << ": " << read.error().display();
    return Image();
  }
  Graph& g = read->document.graphs.front();
  for (const auto& [id, value] : inputs) g.inputs.insert_or_assign(id, Value::of_float(value));
  g.seed = seed;
  std::string error;
  std::vector<Image> images = cook(std::move(read->document), side, error);
  EXPECT_EQ(error, "") << path;
  return images.empty() ? Image() : std::move(images.front());
}

// Large spots fade out within the cells the function looks at, so the
// lattice shows no seam, and their overlaps stay below white.
TEST(LibraryQuality, GaussianSpotsOfAnySizeShowNoLatticeAndDoNotClipToWhite) {
  constexpr std::uint32_t kCells = 8, kSide = 32 * kCells;
  for (const float size : {0.5f, 0.6f}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const Image im = cook_package("noises/gaussian_spots.sbs", kSide, {{"scale", float(kCells)}, {"size", size}});
    ASSERT_EQ(im.width(), kSide);
    // The step across each lattice line against the steps beside it.
    double worst = 0;
    for (bool rows : {false, true}) {
      std::vector<double> step(kSide - 1);
      for (std::uint32_t i = 0; i + 1 < kSide; ++i) step[i] = line_difference(im, i, i + 1, rows);
      for (std::uint32_t c = 1; c < kCells; ++c) {
        const std::uint32_t at = c * (kSide / kCells) - 1;
        worst = std::max(worst, step[at] / std::max(0.5 * (step[at - 1] + step[at + 1]), 1e-6));
      }
    }
    EXPECT_LE(worst, 1.25) << "a lattice line is a seam";
    std::size_t white = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) white += im.row(y)[x] >= 0.999f ? 1 : 0;
    EXPECT_LE(double(white) / (kSide * kSide), 0.01) << "spots clip to white";
  }
}

// Value noise is smooth across its lattice: the mean step between the two
// pixels either side of a lattice line is a good part of the mean step
// inside the cells, at any seed (0.44 of it). Joined by the smoothstep,
// whose slope is 0 on every lattice line, the steps there were 0.04 of the
// others, and the picture was a grid of soft squares.
TEST(LibraryQuality, ValueNoiseShowsNoLattice) {
  constexpr std::uint32_t kCells = 8, kSide = 32 * kCells;
  for (const std::int32_t seed : {0, 7, 42}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const Image im = cook_package("noises/value_noise.sbs", kSide, {{"scale", float(kCells)}}, seed);
    ASSERT_EQ(im.width(), kSide);
    for (const bool rows : {false, true}) {
      double on_lines = 0, all = 0;
      for (std::uint32_t i = 0; i + 1 < kSide; ++i) {
        const double step = line_difference(im, i, i + 1, rows);
        all += step / (kSide - 1);
        if ((i + 1) % (kSide / kCells) == 0) on_lines += step / (kCells - 1);
      }
      EXPECT_GT(on_lines, 0.3 * all) << (rows ? "rows" : "columns") << ": the lattice lines are creases";
    }
  }
}

// An input at either end of its range still draws a picture: finite, spread,
// mostly short of black and white and not much darker or lighter than
// mid-grey overall (a term that blows up there clips, or turns to NaN, the
// whole image; one that grows with the input washes it out).
TEST(LibraryQuality, InputsAtTheEndsOfTheirRangesDrawAPicture) {
  constexpr std::uint32_t kSide = 128;
  const struct {
    const char* path;
    const char* input;
    float value;
    double deviation = 0.05;  // the least spread
  } cases[] = {
      {"noises/clouds.sbs", "roughness", 0.0f},
      {"noises/hetero_terrain.sbs", "dimension", 0.0f},
      {"noises/hybrid_multifractal.sbs", "dimension", 0.0f},
      {"noises/hetero_terrain.sbs", "offset", 0.0f},
      {"noises/hetero_terrain.sbs", "offset", 2.0f},
      {"noises/magic.sbs", "distortion", 0.0f},
      // One cell wraps onto itself: a noise of a value per cell draws two
      // at least, even when a value below its slider's is set.
      {"noises/value_noise.sbs", "scale", 1.0f},
      {"noises/crystal.sbs", "scale", 1.0f},
      {"noises/ridged_multifractal.sbs", "offset", 2.0f},
      {"noises/ridged_multifractal.sbs", "offset", 0.0f},
      {"noises/hybrid_multifractal.sbs", "offset", 0.0f},
      // As much contrast as at the default offset, not a flat grey.
      {"noises/hybrid_multifractal.sbs", "offset", 2.0f, 0.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << " with " << c.input << " " << c.value);
    const Image im = cook_package(c.path, kSide, {{c.input, c.value}});
    ASSERT_EQ(im.width(), kSide);
    std::size_t clipped = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const float v = im.row(y)[x * im.channels()];
        ASSERT_TRUE(std::isfinite(v)) << "at " << x << ", " << y;
        clipped += v <= 0.001f || v >= 0.999f ? 1 : 0;
      }
    const Spread spread = spread_of(im);
    EXPECT_GT(spread.deviation, c.deviation);
    EXPECT_LT(double(clipped) / (kSide * kSide), 0.5) << "most of the image is black or white";
    EXPECT_GT(spread.mean, 0.2);
    EXPECT_LT(spread.mean, 0.8);
  }
}

// A fractal noise spans black to white without clipping: at any seed few
// pixels are flat white or black (a plateau with no detail, a blown
// highlight in a height), and its darkest and brightest hundredths reach
// near either end. So do the anisotropic noise's octaves of streaks (drawn
// with more gain, a twentieth of its pixels was flat white and as many flat
// black: burnt streaks).
TEST(LibraryQuality, FractalNoisesSpanTheRangeWithoutClipping) {
  constexpr std::uint32_t kSide = 256;
  for (const char* path : {"noises/turbulence.sbs", "noises/ridged_fractal.sbs", "noises/fractal_sum.sbs",
                           "noises/ridged_multifractal.sbs", "noises/multifractal.sbs", "noises/hetero_terrain.sbs",
                           "noises/hybrid_multifractal.sbs", "noises/anisotropic_noise.sbs"}) {
    for (const std::int32_t seed : {0, 1, 7, 42}) {
      SCOPED_TRACE(::testing::Message() << path << " at seed " << seed);
      const Image im = cook_package(path, kSide, {}, seed);
      ASSERT_EQ(im.width(), kSide);
      const std::vector<float> v = sorted_first_channel(im);
      const double n = double(v.size());
      const auto white = std::count_if(v.begin(), v.end(), [](float a) { return a >= 0.999f; });
      const auto black = std::count_if(v.begin(), v.end(), [](float a) { return a <= 0.001f; });
      EXPECT_LE(double(white) / n, 0.02) << "clipped to white";
      EXPECT_LE(double(black) / n, 0.02) << "clipped to black";
      EXPECT_LE(v[std::size_t(0.01 * n)], 0.15f) << "the darkest pixels stop short of black";
      EXPECT_GE(v[std::size_t(0.99 * n)], 0.85f) << "the brightest pixels stop short of white";
    }
  }
}

// The multifractals whose octaves are weighted by the ones below still use
// most of the range where an input leaves only the first octave or a few
// (a gain or offset of 0) or keeps every octave as strong (a dimension of
// 0): the span between the darkest and the brightest hundredths. Drawn over
// the sum of all the octaves' strengths, the ridged one spanned 0.52 (gain
// 0) and 0.61 (dimension 0, most of it dark), the hybrid one 0.35 to 0.37;
// now 0.85 to 0.89, and 0.53 to 0.68.
TEST(LibraryQuality, WeightedMultifractalsSpanTheRangeAtTheEndsOfTheirInputs) {
  constexpr std::uint32_t kSide = 128;
  const struct {
    const char* path;
    const char* input;
    float value;
    float span;  // the least
  } cases[] = {
      {"noises/ridged_multifractal.sbs", "gain", 0.0f, 0.75f},
      {"noises/ridged_multifractal.sbs", "dimension", 0.0f, 0.75f},
      {"noises/hybrid_multifractal.sbs", "gain", 0.0f, 0.5f},
      {"noises/hybrid_multifractal.sbs", "offset", 0.0f, 0.5f},
  };
  for (const auto& c : cases)
    for (const std::int32_t seed : {0, 42}) {
      SCOPED_TRACE(::testing::Message() << c.path << " with " << c.input << " " << c.value << " at seed " << seed);
      const std::vector<float> v = sorted_first_channel(cook_package(c.path, kSide, {{c.input, c.value}}, seed));
      ASSERT_EQ(v.size(), std::size_t{kSide} * kSide);
      const double n = double(v.size());
      EXPECT_GE(v[std::size_t(0.99 * n)] - v[std::size_t(0.01 * n)], c.span);
    }
}

// Clouds use most of the range, as soft as they are: between the darkest
// and the brightest hundredths lie, over four seeds, 0.75 of it or more on
// average, with few pixels clipped (their spots drawn weaker, the clouds
// spanned 0.64 to 0.79 of it: a grey haze at some seeds).
TEST(LibraryQuality, CloudsSpanMostOfTheRange) {
  constexpr std::uint32_t kSide = 128;
  double span = 0;
  for (const std::int32_t seed : {0, 1, 7, 42}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const Image im = cook_package("noises/clouds.sbs", kSide, {}, seed);
    ASSERT_EQ(im.width(), kSide);
    const std::vector<float> v = sorted_first_channel(im);
    const double n = double(v.size());
    span += (v[std::size_t(0.99 * n)] - v[std::size_t(0.01 * n)]) / 4;
    EXPECT_LE(std::count_if(v.begin(), v.end(), [](float a) { return a >= 0.999f || a <= 0.001f; }) / n, 0.04)
        << "clipped";
  }
  EXPECT_GT(span, 0.75);
}

// A fractal noise has no grid that stays put from seed to seed. Its
// octaves' lattices are multiples of the coarsest, and gradient noise is 0
// on its lattice's points: unshifted, every octave is 0 on the coarsest
// one's points, which a fold draws as the same grid of white crests
// (ridges) or black pits (turbulence) at every seed, and a sum as the same
// grey. The values there vary as much as the image's own. The materials
// whose relief or colour is mostly such a sum, at their default scale, as
// well: a first output is named "". (Polished marble's base colour is
// mostly its veins, sparse and dark, which sixteen points judge poorly: its
// roughness is mostly the polish's haze.)
TEST(LibraryQuality, FractalNoisesHaveNoGridFixedAcrossSeeds) {
  constexpr std::uint32_t kSide = 256;
  struct Case {
    const char* path;
    std::uint32_t cells;  // across the coarsest lattice
    std::vector<const char*> maps;
  };
  const Case cases[] = {
      {"noises/turbulence.sbs", 4, {""}},
      {"noises/ridged_fractal.sbs", 4, {""}},
      {"noises/fractal_sum.sbs", 4, {""}},
      {"noises/ridged_multifractal.sbs", 4, {""}},
      {"noises/multifractal.sbs", 4, {""}},
      {"noises/hetero_terrain.sbs", 4, {""}},
      {"noises/hybrid_multifractal.sbs", 4, {""}},
      {"materials/rusty_metal.sbs", 3, {"height", "basecolor"}},
      {"materials/mossy_ground.sbs", 4, {"height", "roughness"}},
      {"materials/polished_marble.sbs", 2, {"height", "roughness"}},
  };
  for (const Case& c : cases) {
    for (const char* map : c.maps) {
      SCOPED_TRACE(std::string(c.path) + " " + map);
      double sum = 0, squares = 0, image_deviation = 0;
      std::size_t n = 0;
      for (const std::int32_t seed : {0, 1, 7, 42}) {
        const Image im = *map == 0 ? cook_package(c.path, kSide, {}, seed) : cook_outputs_of(c.path, kSide, {}, seed)[map];
        ASSERT_EQ(im.width(), kSide);
        image_deviation += spread_of(im).deviation / 4;
        for (std::uint32_t j = 0; j < c.cells; ++j)
          for (std::uint32_t i = 0; i < c.cells; ++i) {
            const double v = im.row(j * kSide / c.cells)[i * kSide / c.cells * im.channels()];
            sum += v;
            squares += v * v;
            ++n;
          }
      }
      const double mean = sum / n;
      EXPECT_GT(std::sqrt(std::max(squares / n - mean * mean, 0.0)), 0.5 * image_deviation)
          << "the lattice's points are " << mean << " at every seed";
    }
  }
}

// A multifractal's octaves scale the value (a hetero terrain's the detail
// above its first one, a hybrid's each octave by the ones below it): its
// detail is large where it is high and small where it is low, unlike a
// fractal sum's, the same everywhere. The detail of a pixel is its
// difference from its four neighbours' mean; the brightest quarter's is
// well above the darkest quarter's, at any seed. (Drawn as its logarithm,
// a sum, the multifractal's was as even as a fractal sum's: a ratio of
// 1.04; a hybrid whose octaves faded fast, 1.13, and a hetero terrain
// whose detail followed the height plus the offset, 2.2.)
TEST(LibraryQuality, MultifractalsAreRoughWhereHighAndCalmWhereLow) {
  constexpr std::uint32_t kSide = 256;
  const std::pair<const char*, double> cases[] = {
      {"noises/multifractal.sbs", 1.8}, {"noises/hetero_terrain.sbs", 3.0}, {"noises/hybrid_multifractal.sbs", 2.2}};
  for (const auto& [path, ratio] : cases)
    for (const std::int32_t seed : {0, 1, 42}) {
      SCOPED_TRACE(::testing::Message() << path << " at seed " << seed);
      const Image im = cook_package(path, kSide, {}, seed);
      ASSERT_EQ(im.width(), kSide);
      std::vector<std::pair<float, double>> pixels;
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          auto v = [&](std::uint32_t i, std::uint32_t j) { return double(im.row(j % kSide)[i % kSide]); };
          const double around = v(x + 1, y) + v(x + kSide - 1, y) + v(x, y + 1) + v(x, y + kSide - 1);
          pixels.emplace_back(im.row(y)[x], std::fabs(v(x, y) - around / 4));
        }
      std::sort(pixels.begin(), pixels.end());
      const std::size_t quarter = pixels.size() / 4;
      double low = 0, high = 0;
      for (std::size_t i = 0; i < quarter; ++i) {
        low += pixels[i].second;
        high += pixels[pixels.size() - 1 - i].second;
      }
      EXPECT_GT(high, ratio * low) << "as rough in the lows as in the highs";
    }
}

// The fractal noises each draw shapes of their own at a seed: a fractal sum,
// its ridges, billows and multifractals are unrelated pictures, not the same
// blobs shaded another way (sharing their octaves, the hetero terrain and
// the fractal sum correlated by 0.98, and the two ridged noises' folds by
// 0.97). Compared both as values and folded about their means.
TEST(LibraryQuality, FractalNoisesDrawShapesOfTheirOwn) {
  constexpr std::uint32_t kSide = 128;
  const char* paths[] = {"noises/fractal_sum.sbs",         "noises/turbulence.sbs",
                         "noises/ridged_fractal.sbs",      "noises/multifractal.sbs",
                         "noises/hetero_terrain.sbs",      "noises/hybrid_multifractal.sbs",
                         "noises/ridged_multifractal.sbs"};
  for (const std::int32_t seed : {0, 7, 42}) {
    std::vector<Image> images;
    for (const char* path : paths) images.push_back(cook_package(path, kSide, {}, seed));
    for (std::size_t a = 0; a < images.size(); ++a)
      for (std::size_t b = a + 1; b < images.size(); ++b) {
        SCOPED_TRACE(::testing::Message() << paths[a] << " and " << paths[b] << " at seed " << seed);
        ASSERT_EQ(images[a].width(), kSide);
        ASSERT_EQ(images[b].width(), kSide);
        EXPECT_LT(std::fabs(correlation(images[a], images[b], false)), 0.5);
        EXPECT_LT(std::fabs(correlation(images[a], images[b], true)), 0.5);
      }
  }
}

// Gabor noise is an even band of waves with no flat grey patch: every block
// a cell across (at the default scale) keeps a good part of the image's
// spread, at any seed, orientation spread and frequency. (Sparse kernels of
// random strength left blocks at a tenth of it.)
TEST(LibraryQuality, GaborNoiseHasNoFlatPatches) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7, 42})
    for (const float isotropy : {0.0f, 1.0f})
      for (const float frequency : {1.5f, 3.0f, 6.0f}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed << ", isotropy " << isotropy << ", frequency "
                                          << frequency);
        const Image im =
            cook_package("noises/gabor_noise.sbs", kSide, {{"isotropy", isotropy}, {"frequency", frequency}}, seed);
        ASSERT_EQ(im.width(), kSide);
        EXPECT_GT(flattest_block(im, 32), 0.4);
      }
}

// Gabor noise has no seams: where two kernels of opposite phase are about
// as strong, their waves cancel, and there the waves fade to grey and back
// as smoothly as they run. The steepest thousandth of the bends between
// neighbouring pixels (second differences) is within a small multiple of
// the steepest thousandth of the steps times the waves' own bend per step,
// 2 pi frequency cells / pixels (0.59): 1.35 times, at any seed and
// orientation spread. Their crease seams gave 1.5 to 1.8 times (isotropy 1
// and 0), now 0.8 to 1.2.
TEST(LibraryQuality, GaborNoiseHasNoPhaseSeams) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7, 42})
    for (const float isotropy : {0.0f, 1.0f}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", isotropy " << isotropy);
      const Image im = cook_package("noises/gabor_noise.sbs", kSide, {{"isotropy", isotropy}}, seed);
      ASSERT_EQ(im.width(), kSide);
      std::vector<float> steps, bends;
      auto at = [&](std::uint32_t x, std::uint32_t y) { return im.row(y % kSide)[x % kSide]; };
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const float v = at(x + kSide, y + kSide);
          steps.push_back(std::fabs(at(x + 1, y) - v));
          steps.push_back(std::fabs(at(x, y + 1) - v));
          bends.push_back(std::fabs(at(x + 1, y) + at(x + kSide - 1, y) - 2 * v));
          bends.push_back(std::fabs(at(x, y + 1) + at(x, y + kSide - 1) - 2 * v));
        }
      std::sort(steps.begin(), steps.end());
      std::sort(bends.begin(), bends.end());
      const std::size_t q = std::size_t(0.999 * steps.size());
      EXPECT_LT(bends[q] / steps[q], 1.35 * 2 * std::numbers::pi * 3 * 8 / kSide) << "the waves break along a seam";
    }
}

// Crystal's facets are shaded across, each tilted its own way: almost no
// pixel has the value of the next, where the Voronoi noise's cell values
// (and a crystal with its tilt at 0) are flat cells, most pixels the same
// as the next.
TEST(LibraryQuality, CrystalFacetsAreShadedUnlikeFlatCells) {
  constexpr std::uint32_t kSide = 128;
  struct Case {
    const char* path;
    std::initializer_list<std::pair<const char*, float>> inputs;
    bool flat;
  };
  const Case cases[] = {{"noises/crystal.sbs", {}, false},
                        {"noises/crystal.sbs", {{"facets", 0.0f}}, true},
                        {"noises/voronoi.sbs", {{"feature", 4.0f}}, true}};
  for (const Case& c : cases)
    for (const std::int32_t seed : {0, 7, 42}) {
      SCOPED_TRACE(::testing::Message() << c.path << (c.flat ? " (flat)" : "") << " at seed " << seed);
      const Image im = cook_package(c.path, kSide, c.inputs, seed);
      ASSERT_EQ(im.width(), kSide);
      if (c.flat)
        EXPECT_GT(level_share(im), 0.6);
      else
        EXPECT_LT(level_share(im), 0.05);
    }
}

// A soft edge stays within the frame: a shape that lies inside the image
// keeps its border black at full softness, so its copies do not meet in a
// crease or a seam when tiled, whichever way it turns. And the softness is
// relative to how deep the shape is: a thin star or ring still rises to
// white (near it where its peak falls between pixels), not a dim glow.
TEST(LibraryQuality, SoftShapesStayInsideTheFrameAndTile) {
  constexpr std::uint32_t kSide = 64;
  const std::initializer_list<std::pair<const char*, float>> cases[] = {
      {{"softness", 1.0f}},                                  // the default star
      {{"softness", 0.9f}, {"sides", 3.0f}, {"rotation", 0.1f}},
      {{"softness", 1.0f}, {"shape", 3.0f}, {"size", 0.9f}},  // a pentagon
      {{"softness", 1.0f}, {"shape", 1.0f}, {"size", 0.6f}, {"rotation", 0.125f}},
      {{"softness", 1.0f}, {"shape", 5.0f}, {"size", 0.95f}},  // a ring
      {{"softness", 1.0f}, {"variation", 0.0f}},              // a thin star
      {{"softness", 1.0f}, {"variation", 0.0f}, {"sides", 12.0f}},
      {{"softness", 1.0f}, {"shape", 5.0f}, {"variation", 0.0f}},  // a thin ring
      {{"softness", 1.0f}, {"shape", 3.0f}, {"sides", 3.0f}},      // a triangle
  };
  for (const auto& inputs : cases) {
    SCOPED_TRACE(::testing::Message() << "shape " << inputs.size() << " inputs set, softness "
                                      << inputs.begin()->second);
    const Image im = cook_package("patterns/shape.sbs", kSide, inputs);
    ASSERT_EQ(im.width(), kSide);
    float border = 0;
    for (std::uint32_t i = 0; i < kSide; ++i)
      for (const float v : {im.row(0)[i], im.row(kSide - 1)[i], im.row(i)[0], im.row(i)[kSide - 1]})
        border = std::max(border, v);
    EXPECT_LE(border, 0.005f) << "the soft edge glows past the frame";
    EXPECT_GT(spread_of(im).deviation, 0.03);
    float brightest = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) brightest = std::max(brightest, im.row(y)[x]);
    EXPECT_GE(brightest, 0.8f) << "a dim glow: the softness spreads past the shape's depth";
    expect_tiles(im, "shape", false);
  }

  // A splatted disc stays round when soft: the splat's square frame does
  // not cut its edge off. One disc, whole: its lit pixels fill about pi / 4
  // (0.785) of the square of its width (the lit columns; it may wrap), a
  // glow cut by the square more.
  constexpr std::uint32_t kSplat = 128;
  const Image splat = cook_package("patterns/splatter.sbs", kSplat,
                                   {{"count", 1.0f}, {"size", 0.4f}, {"size_random", 0.0f}, {"stretch", 0.0f},
                                    {"luminance_random", 0.0f}, {"shape", 0.0f}, {"softness", 1.0f}});
  ASSERT_EQ(splat.width(), kSplat);
  std::size_t lit = 0;
  std::vector<bool> column(kSplat, false);
  for (std::uint32_t y = 0; y < kSplat; ++y)
    for (std::uint32_t x = 0; x < kSplat; ++x)
      if (splat.row(y)[x] > 0.005f) {
        ++lit;
        column[x] = true;
      }
  const double width = double(std::count(column.begin(), column.end(), true));
  ASSERT_GT(width, 10.0);
  EXPECT_LT(double(lit) / (width * width), 0.81) << "the soft disc is cut square";

  // Soft polka dots end within their cells: the rows of dots do not meet in
  // a crease (four dots across, a row every 32 pixels).
  const Image dots = cook_package("patterns/polka_dots.sbs", 128, {{"count", 4.0f}, {"size", 0.8f}, {"softness", 1.0f}});
  ASSERT_EQ(dots.width(), 128u);
  for (const std::uint32_t y : {0u, 31u, 32u, 63u, 64u, 127u})
    for (std::uint32_t x = 0; x < 128; ++x) ASSERT_LE(dots.row(y)[x], 0.01f) << "a crease between the rows at " << x << ", " << y;
}

// A graph is one picture at every size: at 128 pixels it is the picture of
// a larger cook averaged down to 128, as bright and with the same features
// (their pixels correlated). A warped noise moves as far across the
// image at 128 pixels as at 512, not four times as far; joints thinner than
// a pixel darken the pixels beside them by their share, they do not vanish
// where the pixels miss them; octaves finer than a pixel fade out instead of
// turning into pixel noise; lines thinner than a pixel stay continuous faint
// lines, not dotted bright ones; a hard edge is spread over the pixel it
// crosses, not a staircase of whole pixels; a steep profile is as bright
// as its pixels' share of it, and so is a bevel narrower than a pixel.
TEST(LibraryQuality, OnePictureAtEverySize) {
  const struct {
    const char* path;
    std::initializer_list<std::pair<const char*, float>> inputs;
    std::uint32_t large;
    double limit;
    double correlation = 0.975;
    double brightness = 0.05;  // the largest difference of the two means
  } cases[] = {
      {"noises/grunge.sbs", {}, 512, 0.04},
      // Facets of 16 pixels: the pixels their borders cross are shared.
      {"noises/crystal.sbs", {}, 1024, 0.004, 0.997, 0.002},
      {"noises/voronoi.sbs", {{"feature", 4.0f}}, 1024, 0.002, 0.999, 0.002},
      // Edges a fifth of a pixel wide at 128: continuous faint lines, each
      // pixel the ramp's mean across it, not dotted where the pixels' centres
      // fall near a border.
      {"noises/voronoi_edges.sbs", {{"width", 0.05f}}, 1024, 0.02, 0.94, 0.005},
      // Rows of two pixels, joints of a sixth of a pixel and a bevel as
      // narrow: the pixels along them darker by the joint's share and the
      // bevel's, no more.
      {"patterns/bricks.sbs", {{"rows", 64.0f}}, 1024, 0.005, 0.975, 0.005},
      // Hexagons of 18 pixels, their bevel a pixel wide: the pixels it
      // crosses are its average, not a slope stretched by a pixel.
      {"patterns/hex_tiles.sbs", {}, 1024, 0.005, 0.999, 0.005},
      // Octaves as strong as the first and three times as fine each: from
      // the sixth on their cells are smaller than a pixel at 128.
      {"noises/multifractal.sbs", {{"dimension", 0.0f}, {"lacunarity", 3.0f}}, 1024, 0.1, 0.95},
      {"noises/hetero_terrain.sbs", {{"dimension", 0.0f}, {"lacunarity", 3.0f}}, 1024, 0.05},
      {"noises/hybrid_multifractal.sbs", {{"dimension", 0.0f}, {"lacunarity", 3.0f}}, 1024, 0.05},
      // Strands half a pixel wide at 128, three layers of them a pixel
      // apart: each adds its share of the pixels it crosses, the brighter
      // where they cross. Straight and unbroken, exactly so.
      {"noises/fibres.sbs", {}, 1024, 0.03, 0.97, 0.005},
      {"noises/fibres.sbs", {{"waviness", 0.0f}, {"length", 1.0f}}, 1024, 0.001, 0.999, 0.001},
      // Scratches a third of a pixel wide at 128: each pixel is the mean of
      // the scratch's section across it.
      {"noises/scratches.sbs", {}, 1024, 0.005, 0.96},
      // Rings eight pixels apart, each ending in a jump from dark to light.
      {"patterns/wood.sbs", {}, 1024, 0.015},
      // Veins a pixel wide at 128: drawn a pixel wide and as much fainter.
      {"patterns/marble.sbs", {}, 1024, 0.012, 0.98, 0.005},
      // Square tiles of 14 pixels: the outer half of their edge's pixel is
      // drawn, not cut off by the splat's square, and the joints stay as
      // dark and the edges as sharp.
      {"patterns/tile_generator.sbs", {}, 1024, 0.01, 0.999, 0.005},
      // Tiles of under four pixels: a corner pixel is covered across and
      // down, not as much as one along the edge.
      {"patterns/tile_generator.sbs", {{"count_x", 32.0f}, {"count_y", 32.0f}}, 1024, 0.005, 0.999, 0.005},
      // A disc of 38 pixels' radius: its rim's pixels are their share of it.
      {"patterns/angular_gradient.sbs", {{"radius", 0.3f}}, 1024, 0.002, 0.995, 0.002},
      // Threads of 8 pixels, round in section: steep at their sides.
      {"patterns/weave.sbs", {}, 1024, 0.01, 0.975, 0.01},
      // Streaks 1.3 pixels tall at 128, the finest a third of a pixel:
      // each pixel is the noise's mean over its height.
      {"noises/anisotropic_noise.sbs", {}, 1024, 0.01, 0.997, 0.002},
      // Colour cells of 16 pixels: a border crossing a pixel mixes the two
      // cells' colours by their shares (the red compared).
      {"noises/colour_noise.sbs", {{"mode", 2.0f}, {"scale", 8.0f}}, 1024, 0.004, 0.997, 0.002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const Image small = cook_package(c.path, 128, c.inputs);
    const Image large = cook_package(c.path, c.large, c.inputs);
    ASSERT_EQ(small.width(), 128u);
    ASSERT_EQ(large.width(), c.large);
    const SeenSmall seen = seen_small(small, large);
    EXPECT_LT(seen.difference, c.limit) << "the picture changes with the size";
    EXPECT_LT(seen.brightness, c.brightness) << "the picture's brightness changes with the size";
    EXPECT_GT(seen.correlation, c.correlation) << "the picture's features change with the size";
  }
}

// Without the disc the sweep fills the frame; with it the corners are black.
TEST(LibraryQuality, AngularGradientFillsTheFrameOrTheDisc) {
  constexpr std::uint32_t kSide = 64;
  for (const float disc : {0.0f, 1.0f}) {
    const Image im = cook_package("patterns/angular_gradient.sbs", kSide, {{"disc", disc}});
    ASSERT_EQ(im.width(), kSide);
    std::size_t black = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) black += im.row(y)[x] == 0.0f ? 1 : 0;
    const double share = double(black) / (kSide * kSide);
    if (disc == 0.0f) {
      EXPECT_LT(share, 0.03) << "the ramp does not fill the frame";
    } else {
      EXPECT_GT(share, 0.15) << "the ramp is not masked to the disc";
    }
  }
}

// Where a ring's dark edge lies: a drop of more than a quarter to the next
// pixel along the row.
std::vector<bool> ring_edges(const Image& im) {
  std::vector<bool> edge(std::size_t(im.width()) * im.height(), false);
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x)
      edge[y * im.width() + x] = std::fabs(im.row(y)[(x + 1) % im.width()] - im.row(y)[x]) > 0.25f ||
                                 std::fabs(im.row((y + 1) % im.height())[x] - im.row(y)[x]) > 0.25f;
  return edge;
}

// Wood's rings cross the whole board, up to its side edges: in most rows no
// stretch without a ring's edge is much wider than the heart's own ring (two
// rings across, 2 / 16 of the image at the default 8, and warped). And its
// heart lies elsewhere at another seed: the edges move.
TEST(LibraryQuality, WoodHasRingsAcrossTheBoardAndItsHeartMovesWithTheSeed) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 1}) {
    const Image im = cook_package("patterns/wood.sbs", kSide, {}, seed);
    ASSERT_EQ(im.width(), kSide);
    const std::vector<bool> edge = ring_edges(im);
    std::vector<std::uint32_t> widest(kSide, 0);
    for (std::uint32_t y = 0; y < kSide; ++y) {
      // Runs around the row's end continue at its start: the image tiles.
      std::uint32_t run = 0;
      for (std::uint32_t i = 0; i < 2 * kSide; ++i) {
        run = edge[y * kSide + i % kSide] ? 0 : run + 1;
        widest[y] = std::max(widest[y], std::min(run, kSide));
      }
    }
    std::nth_element(widest.begin(), widest.begin() + kSide / 2, widest.end());
    EXPECT_LE(widest[kSide / 2], kSide * 3 / 16) << "seed " << seed << ": a wide band without rings";
  }

  // Without warp and fibres only the heart moves the rings.
  auto edges = [&](std::int32_t seed) {
    return ring_edges(cook_package("patterns/wood.sbs", kSide, {{"warp", 0.0f}, {"grain", 0.0f}}, seed));
  };
  const std::vector<bool> at0 = edges(0);
  for (const std::int32_t seed : {1, 4242}) {
    const std::vector<bool> other = edges(seed);
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < at0.size(); ++i) {
      both += at0[i] && other[i] ? 1 : 0;
      either += at0[i] || other[i] ? 1 : 0;
    }
    ASSERT_GT(either, 0u) << "no ring edges";
    EXPECT_LT(double(both) / double(either), 0.5) << "seed " << seed << " leaves the rings where they were";
  }
}

// Wood with one or two rings is still growth lines, not broad dark
// shadows round light islands: at 256 pixels under a tenth of the board
// is darker than half grey (three to four tenths were), and the lines
// show (over 0.3 % of it below 0.35).
TEST(LibraryQuality, WoodWithFewRingsDrawsFineGrowthLines) {
  constexpr std::uint32_t kSide = 256;
  for (const float rings : {1.0f, 2.0f})
    for (const float stretch : {1.0f, 4.0f})
      for (const std::int32_t seed : {0, 7}) {
        SCOPED_TRACE(::testing::Message() << rings << " rings, stretch " << stretch << ", seed " << seed);
        const Image im = cook_package("patterns/wood.sbs", kSide, {{"rings", rings}, {"stretch", stretch}}, seed);
        ASSERT_EQ(im.width(), kSide);
        std::size_t below_half = 0, line = 0;
        for (std::uint32_t y = 0; y < kSide; ++y)
          for (std::uint32_t x = 0; x < kSide; ++x) {
            below_half += im.row(y)[x] < 0.5f ? 1 : 0;
            line += im.row(y)[x] < 0.35f ? 1 : 0;
          }
        EXPECT_LT(double(below_half) / (kSide * kSide), 0.1) << "broad dark shadows";
        EXPECT_GT(double(line) / (kSide * kSide), 0.003) << "no growth lines";
      }
}

// Wood's knots are dark eyes a user sees at 256 pixels: against the same
// board without knots, the two default knots darken by more than a third
// at least 0.4 % of the image (their cores alone are about 0.3 % each at
// their smallest), and lie elsewhere at another seed.
TEST(LibraryQuality, WoodKnotsAreDarkEyesThatMoveWithTheSeed) {
  constexpr std::uint32_t kSide = 256;
  auto knots = [&](std::int32_t seed) {
    const Image plain = cook_package("patterns/wood.sbs", kSide, {{"knots", 0.0f}}, seed);
    const Image knotted = cook_package("patterns/wood.sbs", kSide, {}, seed);
    std::vector<bool> dark(std::size_t(kSide) * kSide, false);
    if (plain.width() != kSide || knotted.width() != kSide) return dark;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) dark[y * kSide + x] = plain.row(y)[x] - knotted.row(y)[x] > 0.33f;
    return dark;
  };
  const std::vector<bool> at0 = knots(0), at7 = knots(7);
  std::size_t n0 = 0, n7 = 0, both = 0;
  for (std::size_t i = 0; i < at0.size(); ++i) {
    n0 += at0[i] ? 1 : 0;
    n7 += at7[i] ? 1 : 0;
    both += at0[i] && at7[i] ? 1 : 0;
  }
  EXPECT_GT(double(n0) / at0.size(), 0.004) << "the knots are too small or faint to see";
  EXPECT_GT(double(n7) / at7.size(), 0.004) << "the knots are too small or faint to see";
  EXPECT_LT(double(both), 0.2 * double(std::min(n0, n7))) << "the knots stay put from seed to seed";
}

// Marble's veins stand out dark from an even light stone, not as thin
// lines in a grey haze: at 256 and 1024 pixels at two seeds, at least
// 0.8 % of the pixels are darker than 0.3 of the median, and 85 % lie
// within a fifth of it.
TEST(LibraryQuality, MarbleHasDarkVeinsInAnEvenStone) {
  for (const std::uint32_t side : {256u, 1024u})
    for (const std::int32_t seed : {0, 7}) {
      SCOPED_TRACE(::testing::Message() << side << " pixels, seed " << seed);
      const Image im = cook_package("patterns/marble.sbs", side, {}, seed);
      ASSERT_EQ(im.width(), side);
      std::vector<float> v;
      for (std::uint32_t y = 0; y < side; ++y) v.insert(v.end(), im.row(y), im.row(y) + side);
      std::vector<float> sorted = v;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const float median = sorted[sorted.size() / 2];
      const double dark = double(std::count_if(v.begin(), v.end(), [&](float x) { return x < 0.3f * median; })) / v.size();
      const double even =
          double(std::count_if(v.begin(), v.end(), [&](float x) { return std::fabs(x - median) < 0.2f * median; })) /
          v.size();
      EXPECT_GT(dark, 0.008) << "the veins are faint";
      EXPECT_GT(even, 0.85) << "the stone is clouded grey, the veins do not stand out";
    }
}

// Gradient is more than the linear ramp: at its defaults it draws another
// picture than the linear gradient's, and each falloff has the volume its
// name promises over the image (radius 0.5): a sphere's dome two thirds
// of its disc's area, the spherical cone a third, the cone squared a
// sixth, the diamond's pyramid a third of its square's area (half the
// image), the square's pyramid a third.
TEST(LibraryQuality, GradientOffersFalloffsOfTheirOwnShapes) {
  constexpr std::uint32_t kSide = 256;
  const Image gradient = cook_package("patterns/gradient.sbs", kSide, {});
  const Image linear = cook_package("patterns/linear_gradient.sbs", kSide, {});
  EXPECT_GT(largest_difference(gradient, linear), 0.5f) << "the gradient's defaults draw the linear gradient";
  const struct {
    float type;
    double mean;
  } cases[] = {{4, 3.14159265 / 6}, {8, 3.14159265 / 12}, {5, 3.14159265 / 24}, {6, 1.0 / 6}, {7, 1.0 / 3}};
  for (const auto& c : cases) {
    const Image im = cook_package("patterns/gradient.sbs", kSide, {{"type", c.type}, {"radius", 0.5f}});
    EXPECT_NEAR(spread_of(im).mean, c.mean, 0.005) << "type " << c.type;
  }
}

// Each gradient draws the profile its name says, at every pixel: spherical
// falls evenly with the distance from the centre (0.5 at half the radius),
// the dome is a sphere's height over its disc (0.87 there) and the
// quadratic sphere the cone squared (0.25); the diagonal is one ramp from
// the top-left corner to the bottom-right, (x + y) / 2, or up to the
// anti-diagonal and back down mirrored, where it restarted at the
// anti-diagonal.
TEST(LibraryQuality, GradientProfilesAreTheOnesTheirNamesSay) {
  constexpr std::uint32_t kSide = 64;
  constexpr double kRadius = 0.4;
  const struct {
    float type, mirror;
    double (*profile)(double x, double y);
  } cases[] = {
      {8, 1, [](double x, double y) { return std::max(1 - std::hypot(x - 0.5, y - 0.5) / kRadius, 0.0); }},
      {4, 1,
       [](double x, double y) {
         const double q = std::min(std::hypot(x - 0.5, y - 0.5) / kRadius, 1.0);
         return std::sqrt(1 - q * q);
       }},
      {5, 1, [](double x, double y) { return std::pow(std::max(1 - std::hypot(x - 0.5, y - 0.5) / kRadius, 0.0), 2); }},
      {3, 0, [](double x, double y) { return (x + y) / 2; }},
      {3, 1, [](double x, double y) { return 1 - std::fabs(x + y - 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << ", mirror " << c.mirror);
    const Image im =
        cook_package("patterns/gradient.sbs", kSide, {{"type", c.type}, {"mirror", c.mirror}, {"radius", float(kRadius)}});
    ASSERT_EQ(im.width(), kSide);
    double worst = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x)
        worst = std::max(worst, std::fabs(im.row(y)[x] - c.profile((x + 0.5) / kSide, (y + 0.5) / kSide)));
    EXPECT_LT(worst, 1e-4);
  }
}

// A falloff wider than half the image reaches over into its neighbours'
// cells, and its copies meet without a crease: along the middle row and
// column the slope changes across the image's edge (the border between
// two copies) by less than half the row's mean step, where it turned
// about (by four to six mean steps) and drew a ridge or a valley there.
TEST(LibraryQuality, GradientFalloffsPastHalfTheImageMeetTheirCopiesSmoothly) {
  constexpr std::uint32_t kSide = 256;
  for (const float type : {4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    const Image im = cook_package("patterns/gradient.sbs", kSide, {{"type", type}, {"radius", 0.71f}});
    ASSERT_EQ(im.width(), kSide);
    for (const bool rows : {false, true}) {
      auto at = [&](std::uint32_t i) { return rows ? im.row(i)[kSide / 2] : im.row(kSide / 2)[i]; };
      double mean = 0;
      for (std::uint32_t i = 0; i + 1 < kSide; ++i) mean += std::fabs(at(i + 1) - at(i));
      mean /= kSide - 1;
      const double kink = std::fabs((at(1) - at(0)) - (at(kSide - 1) - at(kSide - 2)));
      EXPECT_LT(kink, 0.5 * mean) << "type " << type << (rows ? ", down" : ", across") << ": a crease at the join";
    }
  }
}

// Wave is one wave train, Waves several crossing: Wave's square profile
// is bands of black and white (nearly all pixels within 0.05 of either,
// across a pixel at each edge), and Waves at its defaults varies along
// every direction, across and down, where a single train of bands along
// one direction is constant along the other.
TEST(LibraryQuality, WaveIsOneCleanTrainAndWavesCrossingTrains) {
  constexpr std::uint32_t kSide = 128;
  for (const float type : {0.0f, 1.0f}) {
    const Image im = cook_package("patterns/wave.sbs", kSide, {{"profile", 3}, {"type", type}});
    ASSERT_EQ(im.width(), kSide);
    std::size_t flat = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) flat += std::fabs(im.row(y)[x] - 0.5f) > 0.45f ? 1 : 0;
    EXPECT_GT(double(flat) / (kSide * kSide), 0.8) << "type " << type << ": the square profile is not black and white";
    EXPECT_NEAR(spread_of(im).mean, 0.5, 0.1) << "type " << type;
  }
  for (const float direction : {0.0f, 1.0f, 2.0f}) {
    const Image im = cook_package("patterns/waves.sbs", kSide, {{"direction", direction}});
    ASSERT_EQ(im.width(), kSide);
    for (const bool rows : {false, true})
      EXPECT_GT(line_steps(im, rows).interior, 0.01)
          << "direction " << direction << ": constant " << (rows ? "across" : "down") << ", a single train of bands";
  }
}

// A shape's bevel is the slope from its edge up to its top: at the widest
// bevel, wider than the shape is deep, it still rises to white in the
// middle (a cone, a ridge), not a dim glow that stops short of the top.
TEST(LibraryQuality, ShapesWithTheWidestBevelStillRiseToWhite) {
  constexpr std::uint32_t kSide = 128;
  for (const char* path : {"patterns/ellipse.sbs", "patterns/rectangle.sbs", "patterns/rounded_rectangle.sbs",
                           "patterns/rounded_polygon.sbs"}) {
    SCOPED_TRACE(path);
    const Image im = cook_package(path, kSide, {{"bevel", 0.5f}});
    ASSERT_EQ(im.width(), kSide);
    const ValueRange r = first_channel_range(im);
    EXPECT_GT(r.hi, 0.95f) << "the bevel stops short of the top";
    EXPECT_GT(spread_of(im).mean, 0.1) << "the shape has shrunk to a glow";
  }
}

// The modes a graph offers besides its defaults make good tileable images
// too: every metric and feature, profile and style.
TEST(LibraryQuality, EveryModeOfTheModalGraphsIsAGoodTileableTexture) {
  const struct {
    const char* path;
    std::map<std::string, float> set;
    bool hard_edges = false;
  } cases[] = {
      {"noises/voronoi.sbs", {{"metric", 1}}},
      {"noises/voronoi.sbs", {{"metric", 2}, {"feature", 1}}},
      {"noises/voronoi.sbs", {{"metric", 3}, {"exponent", 0.5f}, {"feature", 2}}},
      {"noises/voronoi.sbs", {{"metric", 3}, {"exponent", 5}, {"feature", 3}}},
      {"noises/voronoi.sbs", {{"feature", 4}}, true},
      {"noises/colour_noise.sbs", {{"mode", 1}}, true},
      {"noises/colour_noise.sbs", {{"mode", 2}}, true},
      {"patterns/gradient.sbs", {{"type", 0}}},
      {"patterns/gradient.sbs", {{"type", 1}, {"repeat", 3}, {"mirror", 0}}, true},
      {"patterns/gradient.sbs", {{"type", 2}, {"vertical", 1}}},
      {"patterns/gradient.sbs", {{"type", 3}, {"repeat", 2}}},
      {"patterns/gradient.sbs", {{"type", 5}}},
      {"patterns/gradient.sbs", {{"type", 6}}},
      {"patterns/gradient.sbs", {{"type", 7}}},
      {"patterns/gradient.sbs", {{"type", 8}}},
      {"patterns/wood.sbs", {{"knots", 8}, {"knot_size", 1}}},
      {"patterns/wave.sbs", {{"type", 1}, {"profile", 1}, {"distortion", 1}}, true},
      {"patterns/wave.sbs", {{"profile", 2}, {"direction", 1}, {"distortion", 2}}},
      {"patterns/truchet.sbs", {{"style", 1}}, true},
      {"patterns/weave.sbs", {{"style", 1}}, true},
      {"patterns/weave.sbs", {{"style", 2}}, true},
  };
  std::map<std::string, PackageDocument, std::less<>> documents;
  for (Package& p : folder_packages()) documents.emplace(p.path, std::move(p.document));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.path << " with " << c.set.size() << " inputs set, first "
                                      << c.set.begin()->first);
    ASSERT_TRUE(documents.contains(c.path));
    PackageDocument doc = documents.at(c.path);
    for (const auto& [id, v] : c.set) doc.graphs.front().inputs.insert_or_assign(id, Value::of_float(v));
    std::string error;
    const std::vector<Image> images = cook(doc, kSmall, error);
    ASSERT_EQ(images.size(), 1u) << error;
    EXPECT_EQ(error, "");
    expect_good_values(images.front(), c.path);
    expect_tiles(images.front(), c.path, c.hard_edges);
  }
}

// Voronoi's distance to the edge is measured Euclidean, between the
// Euclidean cells, whatever the metric: it is 0 on the borders only and
// rises continuously into every cell, where distances to the Euclidean
// borders of cells chosen by another metric fell below 0 inside them and
// clamped to flat black blocks with stair-stepped edges (a tenth of the
// image with Manhattan or Chebyshev, a fifth with Minkowski 0.5). And a
// cell value is one grey per cell of the metric: the patches of one grey
// hold no more greys than there are cells, where wedges of a third grey
// lay along the borders.
TEST(LibraryQuality, VoronoiEdgesAndCellValuesHoldInEveryMetric) {
  constexpr std::uint32_t kSide = 256;
  constexpr int kCells = 8 * 8;  // the default scale, squared
  const struct {
    float metric, exponent;
  } metrics[] = {{0, 3}, {1, 3}, {2, 3}, {3, 5}, {3, 0.5f}, {3, 1.5f}};
  for (const auto& m : metrics)
    for (const std::int32_t seed : {0, 1, 4242}) {
      SCOPED_TRACE(::testing::Message() << "metric " << m.metric << ", exponent " << m.exponent << ", seed " << seed);
      const Image edge = cook_package("noises/voronoi.sbs", kSide,
                                      {{"metric", m.metric}, {"exponent", m.exponent}, {"feature", 3}}, seed);
      ASSERT_EQ(edge.width(), kSide);
      std::size_t zeros = 0;
      float steepest = 0;
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const float v = edge.row(y)[x];
          zeros += v <= 0.0f ? 1 : 0;
          steepest = std::max({steepest, std::fabs(edge.row(y)[(x + 1) % kSide] - v),
                               std::fabs(edge.row((y + 1) % kSide)[x] - v)});
        }
      EXPECT_LT(double(zeros) / (kSide * kSide), 0.001) << "flat black blocks";
      // A distance rises by 2.2 / 32 per pixel at most, the steepest step
      // twice that where a nearer point comes into the cells searched.
      EXPECT_LT(steepest, 0.15f) << "the distance jumps";

      const Image cells = cook_package("noises/voronoi.sbs", kSide,
                                       {{"metric", m.metric}, {"exponent", m.exponent}, {"feature", 4}}, seed);
      ASSERT_EQ(cells.width(), kSide);
      // The greys of pixels inside a patch of one grey, each neighbour the
      // same (a border along a row or column has rows of one mixed grey).
      std::map<float, int> counts;
      auto at = [&](std::uint32_t x, std::uint32_t y) { return cells.row(y % kSide)[x % kSide]; };
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const float v = at(x, y);
          if (v == at(x + 1, y) && v == at(x + kSide - 1, y) && v == at(x, y + 1) && v == at(x, y + kSide - 1)) ++counts[v];
        }
      const auto greys = std::count_if(counts.begin(), counts.end(), [](const auto& c) { return c.second >= 16; });
      EXPECT_LE(greys, kCells) << "greys of no cell fill parts of cells";
      EXPECT_GE(greys, kCells * 3 / 4) << "the cells are not one grey each";
    }
}

// Colour noise gives one colour per cell: as many colours as pixels per
// pixel, one for each of the scale² square cells, and within the Voronoi
// cells one for each of them (a cell may be too small to have a pixel
// inside it; the pixels its border crosses mix two cells' colours).
TEST(LibraryQuality, ColourNoiseHasOneColourPerCell) {
  std::optional<PackageDocument> doc;
  for (Package& p : folder_packages())
    if (p.path == "noises/colour_noise.sbs") doc = std::move(p.document);
  ASSERT_TRUE(doc.has_value());
  // At 256 pixels in every build: at the checked build's 64 a Voronoi cell
  // has some 16 pixels, and a third of the cells none that its border misses.
  constexpr std::uint32_t kSide = 256;
  for (const auto& [mode, least, most] : {std::tuple{0.0f, kSide * kSide * 9 / 10, kSide * kSide},
                                          std::tuple{1.0f, 256u, 256u}, std::tuple{2.0f, 240u, 256u}}) {
    SCOPED_TRACE(mode);
    PackageDocument d = *doc;
    d.graphs.front().inputs.insert_or_assign("mode", Value::of_float(mode));
    std::string error;
    const std::vector<Image> images = cook(d, kSide, error);
    ASSERT_EQ(images.size(), 1u) << error;
    const Image& im = images.front();
    ASSERT_TRUE(im.color());
    auto at = [&](std::uint32_t x, std::uint32_t y) {
      const float* px = im.row(y % im.height()) + (x % im.width()) * im.channels();
      return std::array<float, 3>{px[0], px[1], px[2]};
    };
    std::set<std::array<float, 3>> colours;
    for (std::uint32_t y = 0; y < im.height(); ++y)
      for (std::uint32_t x = 0; x < im.width(); ++x) {
        const std::array<float, 3> c = at(x, y);
        const std::uint32_t w = im.width(), h = im.height();
        const bool inside = c == at(x + 1, y) && c == at(x + w - 1, y) && c == at(x, y + 1) && c == at(x, y + h - 1);
        if (mode != 2.0f || inside) colours.insert(c);
      }
    EXPECT_GE(colours.size(), least);
    EXPECT_LE(colours.size(), most);
  }
}

// The grunge's blotches flow at its default warp without folding over each
// other: folded, they pile up into creased rings around every bump of the
// flow noise, a lattice of bubbles. A crease is a step far steeper than
// the blotches' own: the steepest steps between neighbouring pixels (the
// thousandth steepest) stay about as steep as unwarped.
TEST(LibraryQuality, GrungeBlotchesFlowWithoutFolding) {
  constexpr std::uint32_t kSide = 256;
  auto steepest = [](const Image& im) {
    std::vector<float> steps;
    for (std::uint32_t y = 0; y < im.height(); ++y)
      for (std::uint32_t x = 0; x < im.width(); ++x) {
        steps.push_back(std::fabs(im.row(y)[x] - im.row(y)[(x + 1) % im.width()]));
        steps.push_back(std::fabs(im.row(y)[x] - im.row((y + 1) % im.height())[x]));
      }
    std::sort(steps.begin(), steps.end());
    return steps[steps.size() - steps.size() / 1000];
  };
  const Image unwarped = cook_package("noises/grunge.sbs", kSide, {{"warp", 0.0f}, {"specks", 0.0f}, {"scratches", 0.0f}});
  const Image warped = cook_package("noises/grunge.sbs", kSide, {{"specks", 0.0f}, {"scratches", 0.0f}});
  ASSERT_EQ(unwarped.width(), kSide);
  ASSERT_EQ(warped.width(), kSide);
  EXPECT_FALSE(same_bits(warped, unwarped)) << "the default warp moves nothing";
  EXPECT_LT(steepest(warped), 1.2 * steepest(unwarped)) << "the blotches fold into creases";
}

// A pixel's grey value: its first channel, or the mean of the first three
// of a colour image.
double grey_at(const Image& im, std::uint32_t x, std::uint32_t y) {
  const float* px = im.row(y % im.height()) + (x % im.width()) * im.channels();
  return im.channels() >= 3 ? (double(px[0]) + px[1] + px[2]) / 3 : double(px[0]);
}

// Wicker's strips show their fibres running along them in the relief as in
// the colour, not ridges across them: in the middle of each crossing, where
// one strip lies on top (the down strip where column + row is even, eight
// strips across), the height and the colour change more quickly across
// that strip than along it (their second differences, which the strip's
// smooth arch hardly moves).
TEST(LibraryQuality, WickerFibresRunAlongTheStripsInTheReliefAsInTheColour) {
  constexpr std::uint32_t kSide = 256, kCell = kSide / 8;
  const auto maps = cook_outputs_of("materials/wicker_weave.sbs", kSide, {});
  for (const char* map : {"height", "basecolor"}) {
    ASSERT_TRUE(maps.contains(map)) << map;
    const Image& im = maps.find(map)->second;
    ASSERT_EQ(im.width(), kSide);
    double across[2] = {0, 0}, along[2] = {0, 0};  // the down strips on top, the across strips
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::uint32_t fx = x % kCell, fy = y % kCell;
        if (fx < kCell / 4 || fx >= 3 * kCell / 4 || fy < kCell / 4 || fy >= 3 * kCell / 4) continue;
        const double v = grey_at(im, x, y);
        const double dx = std::fabs(grey_at(im, x + 1, y) - 2 * v + grey_at(im, x - 1, y));
        const double dy = std::fabs(grey_at(im, x, y + 1) - 2 * v + grey_at(im, x, y - 1));
        const int k = (x / kCell + y / kCell) % 2;
        across[k] += k == 0 ? dx : dy;
        along[k] += k == 0 ? dy : dx;
      }
    for (const int k : {0, 1})
      EXPECT_GT(across[k], 2 * along[k]) << "the " << map << (k == 0 ? " of the down strips" : " of the across strips")
                                         << " changes as quickly along them as across (" << across[k] << " across, "
                                         << along[k] << " along)";
  }
}

// A linear value encoded as sRGB, in [0, 1].
double srgb_of(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// Every material's base colour lies where real surfaces' do, by PBR
// validate's rule (sRGB, its brightest channel): a dielectric's from 30 to
// 240 of 255, a metal's at least 180, and a pixel partly metallic between
// the two by its metallic, at two seeds. Rusty and painted metal's steel
// stays bright where it is metal, and lava rock's pores are no blacker
// than a dielectric gets: but for a few pixels in a hundred.
TEST(LibraryQuality, MaterialBaseColoursAreInPlausibleRanges) {
  constexpr std::uint32_t kSide = 256;
  for (const Package& p : folder_packages()) {
    if (p.document.graphs.front().attributes.category != "PBR materials") continue;
    for (const std::int32_t seed : {0, 7}) {
      SCOPED_TRACE(::testing::Message() << p.path << " at seed " << seed);
      const auto maps = cook_outputs_of(p.path, kSide, {}, seed);
      ASSERT_TRUE(maps.contains("basecolor") && maps.contains("metallic"));
      const Image& colour = maps.find("basecolor")->second;
      const Image& metallic = maps.find("metallic")->second;
      ASSERT_EQ(colour.width(), kSide);
      std::size_t dark = 0, bright = 0;
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const float* c = colour.row(y) + x * colour.channels();
          const double peak = 255 * srgb_of(std::max({c[0], c[1], c[2]}));
          const double metal = std::clamp(double(metallic.row(y)[x * metallic.channels()]), 0.0, 1.0);
          dark += peak < 30 + 150 * metal ? 1 : 0;
          bright += peak > 240 + 15 * metal ? 1 : 0;
        }
      const double n = double(kSide) * kSide;
      EXPECT_LE(dark / n, 0.02) << "darker than sRGB 30 for a dielectric, 180 for a metal";
      EXPECT_LE(bright / n, 0.01) << "a dielectric brighter than sRGB 240";
    }
  }
}


// The rows of a wood planks height map: the bands of pixel rows mostly on
// the planks' faces (the height well above the gaps'), each its first
// pixel row and its width, from the first band after a gap on (round the
// image's edge: it tiles).
struct PlankRow {
  std::uint32_t top, width;
};
constexpr float kPlankFace = 0.5f;
std::vector<PlankRow> plank_rows(const Image& height) {
  const std::uint32_t side = height.height();
  auto face_row = [&](std::uint32_t y) {
    std::uint32_t faces = 0;
    for (std::uint32_t x = 0; x < height.width(); ++x) faces += height.row(y % side)[x * height.channels()] > kPlankFace ? 1 : 0;
    return faces > height.width() / 2;
  };
  std::uint32_t start = 0;
  while (start < side && face_row(start)) ++start;
  std::vector<PlankRow> rows;
  std::uint32_t run = 0;
  for (std::uint32_t i = 1; start < side && i <= side; ++i) {
    if (face_row(start + i)) {
      ++run;
    } else if (run > 0) {
      rows.push_back({(start + i - run) % side, run});
      run = 0;
    }
  }
  return rows;
}

// The lengths of the planks' faces along pixel row `y`, round the row from
// a gap on; none if the row has no gap.
std::vector<std::uint32_t> plank_lengths(const Image& height, std::uint32_t y) {
  const std::uint32_t side = height.width();
  auto face = [&](std::uint32_t x) { return height.row(y % height.height())[(x % side) * height.channels()] > kPlankFace; };
  std::uint32_t start = 0;
  while (start < side && face(start)) ++start;
  std::vector<std::uint32_t> lengths;
  std::uint32_t run = 0;
  for (std::uint32_t i = 1; start < side && i <= side; ++i) {
    if (face(start + i)) {
      ++run;
    } else if (run > 0) {
      lengths.push_back(run);
      run = 0;
    }
  }
  return lengths;
}

// Wood planks are of uneven lengths, as a floor is laid from boards cut to
// length: along the middle of each row the planks' faces run for lengths
// that differ by at least an eighth of the image, at any seed, not all
// one length in a grid of bricks.
TEST(LibraryQuality, WoodPlanksAreOfUnevenLengths) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/wood_planks.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    const std::vector<PlankRow> rows = plank_rows(height);
    ASSERT_GE(rows.size(), 4u) << "the planks are not in rows";
    std::vector<std::uint32_t> lengths;
    for (const PlankRow& row : rows) {
      const std::vector<std::uint32_t> along = plank_lengths(height, row.top + row.width / 2);
      EXPECT_FALSE(along.empty()) << "the row from " << row.top << " has no gap";
      lengths.insert(lengths.end(), along.begin(), along.end());
    }
    ASSERT_GE(lengths.size(), rows.size());
    const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
    EXPECT_GT(double(*longest - *shortest), 0.25 * kSide / 2)
        << "the planks are all about one length (" << *shortest << " to " << *longest << " pixels)";
  }
}

// Wood planks are long boards of more than one width, as floorboards are:
// at 256 pixels at three seeds the planks along the rows' middles are on
// average at least five times as long as their row is wide (boards laid
// like bricks, two and a half times as long, were the fault), and the
// widest row is at least a quarter again as wide as the narrowest.
TEST(LibraryQuality, WoodPlanksAreLongBoardsOfSeveralWidths) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7, 4242}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/wood_planks.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    const std::vector<PlankRow> rows = plank_rows(height);
    ASSERT_GE(rows.size(), 4u) << "the planks are not in rows";
    double ratios = 0;
    std::size_t planks = 0;
    std::uint32_t narrowest = kSide, widest = 0;
    for (const PlankRow& row : rows) {
      narrowest = std::min(narrowest, row.width);
      widest = std::max(widest, row.width);
      for (const std::uint32_t length : plank_lengths(height, row.top + row.width / 2)) {
        ratios += double(length) / row.width;
        ++planks;
      }
    }
    ASSERT_GT(planks, 0u);
    EXPECT_GT(ratios / planks, 5.0) << "the planks are short, " << ratios / planks << " times as long as wide";
    EXPECT_GE(widest, narrowest * 5 / 4) << "the rows are all about one width (" << narrowest << " to " << widest << ")";
  }
}

// Wood planks' grain is crisp, dark latewood lines on lighter wood, not
// soft clouds: at 512 pixels at two seeds, without wear, on the planks'
// faces (more than four pixels from a gap down the column) the base
// colour's luminance differs from the pixel's two rows down by at least
// 0.145 of their mean on average, and the sharpest 2 % of its steps from
// a pixel to the next one down are at least 0.45 of the median. (The soft
// grain was 0.125 and 0.38.)
TEST(LibraryQuality, WoodPlanksGrainIsCrisp) {
  constexpr std::uint32_t kSide = 512;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/wood_planks.sbs", kSide, {{"wear", 0.0f}}, seed);
    ASSERT_TRUE(maps.contains("height") && maps.contains("basecolor"));
    const Image& height = maps.find("height")->second;
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    ASSERT_EQ(lum.size(), std::size_t(kSide) * kSide);
    auto face = [&](std::uint32_t x, std::uint32_t y) { return height.row(y % kSide)[x * height.channels()] > kPlankFace; };
    auto at = [&](std::uint32_t x, std::uint32_t y) { return lum[y % kSide * kSide + x]; };
    double change = 0, level = 0;
    std::vector<double> steps, levels;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        bool inside = true;
        for (std::uint32_t k = 0; k <= 8 && inside; ++k) inside = face(x, y + kSide - 4 + k);
        if (!inside) continue;
        change += std::fabs(at(x, y) - at(x, y + 2));
        level += 0.5 * (at(x, y) + at(x, y + 2));
        steps.push_back(std::fabs(at(x, y) - at(x, y + 1)));
        levels.push_back(at(x, y));
      }
    ASSERT_GT(steps.size(), std::size_t(kSide) * kSide / 4) << "the planks' faces are small";
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 98 / 100, steps.end());
    const double median = levels[levels.size() / 2], sharpest = steps[steps.size() * 98 / 100];
    EXPECT_GT(change / level, 0.145) << "the grain is faint";
    EXPECT_GT(sharpest, 0.45 * median) << "the grain is soft (" << sharpest / median << " of the median)";
  }
}

// Wood planks' wear works dirt into the planks' edges, as its label says:
// at full wear the faces' pixels within four pixels of a gap (down their
// column) are at least a sixth darker, against the faces' middles, than
// without wear.
TEST(LibraryQuality, WornWoodPlanksAreDirtyAtTheirEdges) {
  constexpr std::uint32_t kSide = 256;
  auto edge_to_middle = [&](float wear) {
    const auto maps = cook_outputs_of("materials/wood_planks.sbs", kSide, {{"wear", wear}});
    EXPECT_TRUE(maps.contains("height") && maps.contains("basecolor"));
    if (!maps.contains("height") || !maps.contains("basecolor")) return 0.0;
    const Image& height = maps.find("height")->second;
    const Image& colour = maps.find("basecolor")->second;
    auto gap = [&](std::uint32_t x, std::uint32_t y) { return height.row(y % kSide)[x * height.channels()] < 0.4f; };
    double edge = 0, middle = 0;
    std::size_t edges = 0, middles = 0;
    for (std::uint32_t x = 0; x < kSide; ++x)
      for (std::uint32_t y = 0; y < kSide; ++y) {
        if (gap(x, y)) continue;
        std::uint32_t near = 99;
        for (std::uint32_t k = 1; k <= 12 && near == 99; ++k)
          if (gap(x, y + k) || gap(x, y + kSide - k)) near = k;
        const float* c = colour.row(y) + x * colour.channels();
        const double lum = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
        if (near <= 4) {
          edge += lum;
          ++edges;
        } else if (near == 99) {
          middle += lum;
          ++middles;
        }
      }
    EXPECT_GT(edges, 1000u);
    EXPECT_GT(middles, 1000u);
    return edges > 0 && middles > 0 ? (edge / edges) / (middle / middles) : 0.0;
  };
  const double clean = edge_to_middle(0.0f), worn = edge_to_middle(1.0f);
  EXPECT_LT(worn, clean * 5 / 6) << "the worn planks' edges are " << worn << " of their middles, clean ones' " << clean;
}

// Woven fabric's wear fades the indigo to a pale blue in patches, as its
// label says: at full wear the base colour's mean luminance at 256 pixels
// is at least half again the unworn cloth's, and the default wear lies
// between the two.
TEST(LibraryQuality, WornFabricFadesPaler) {
  auto luminance = [](float wear) {
    const auto maps = cook_outputs_of("materials/woven_fabric.sbs", 256, {{"wear", wear}});
    EXPECT_TRUE(maps.contains("basecolor"));
    if (!maps.contains("basecolor")) return 0.0;
    const Image& colour = maps.find("basecolor")->second;
    double sum = 0;
    for (std::uint32_t y = 0; y < colour.height(); ++y)
      for (std::uint32_t x = 0; x < colour.width(); ++x) {
        const float* c = colour.row(y) + x * colour.channels();
        sum += 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
      }
    return sum / (double(colour.width()) * colour.height());
  };
  const double unworn = luminance(0.0f), usual = luminance(0.3f), worn = luminance(1.0f);
  EXPECT_GT(worn, unworn * 1.5) << "worn " << worn << " against unworn " << unworn;
  EXPECT_GT(usual, unworn);
  EXPECT_LT(usual, worn);
}

// Woven fabric's threads are spun yarn, soft and round: at the 512-pixel
// preview size at two seeds, where a thread meets the next or dives under
// it the base colour shades over a pixel or two rather than stepping from
// one pixel to the next, so the 99.5th percentile of the luminance jumps
// between neighbouring pixels is under 0.7 of the picture's range (its 1st
// to 99th percentile); a weft knob cut out square steps by nearly all of
// it from one pixel to the next. And the cloth is fuzzy: loose fibre ends make a
// fine grain all over, so the roughness of a pixel differs from the mean of
// its eight neighbours by 0.012 on average, and the cotton is matt, its
// mean roughness above 0.9.
TEST(LibraryQuality, WovenFabricThreadsAreSoftAndFuzzy) {
  constexpr std::uint32_t kSide = 512;
  for (const std::int32_t seed : {0, 4242}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/woven_fabric.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor") && maps.contains("roughness"));
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    ASSERT_EQ(lum.size(), std::size_t(kSide) * kSide);
    std::vector<double> sorted = lum, jumps;
    std::sort(sorted.begin(), sorted.end());
    const double range = sorted[sorted.size() * 99 / 100] - sorted[sorted.size() / 100];
    ASSERT_GT(range, 0.0);
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const double v = lum[y * kSide + x];
        jumps.push_back(std::fabs(lum[y * kSide + (x + 1) % kSide] - v));
        jumps.push_back(std::fabs(lum[((y + 1) % kSide) * kSide + x] - v));
      }
    std::nth_element(jumps.begin(), jumps.begin() + jumps.size() * 995 / 1000, jumps.end());
    const double hardest = jumps[jumps.size() * 995 / 1000];
    EXPECT_LT(hardest / range, 0.7) << "the threads step from pixel to pixel: " << hardest << " of " << range;

    const Image& rough = maps.find("roughness")->second;
    ASSERT_EQ(rough.width(), kSide);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
      return double(rough.row(y % kSide)[(x % kSide) * rough.channels()]);
    };
    double grain = 0, mean = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        double around = 0;
        for (std::uint32_t dy = 0; dy < 3; ++dy)
          for (std::uint32_t dx = 0; dx < 3; ++dx)
            if (dx != 1 || dy != 1) around += at(x + kSide - 1 + dx, y + kSide - 1 + dy);
        grain += std::fabs(at(x, y) - around / 8);
        mean += at(x, y);
      }
    grain /= double(kSide) * kSide;
    mean /= double(kSide) * kSide;
    EXPECT_GT(grain, 0.012) << "no fuzz on the cloth";
    EXPECT_GT(mean, 0.9) << "the cotton is not matt";
  }
}

// Woven fabric's weft shows between the warp floats as fine pale lines
// along the twill's diagonal, not as a row of specks: at 16 threads across
// a 256-pixel map (16 pixels a thread), at two seeds, the grey weft (its
// blue under 1.3 times its red, where the indigo warp's is three times)
// covers between a twentieth and a quarter of the cloth, half a thread
// further down the diagonal from a pixel of it the weft shows again for at
// least three in five of them (a speck in each cell of the twill's line
// has none there), and as far across the diagonal for fewer than one in
// five (a fine line, not a broad band).
TEST(LibraryQuality, WovenFabricWeftShowsAsFineLinesAlongTheTwill) {
  constexpr std::uint32_t kSide = 256, kThread = 16;
  for (const std::int32_t seed : {0, 4242}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/woven_fabric.sbs", kSide, {{"scale", 16.0f}}, seed);
    ASSERT_TRUE(maps.contains("basecolor"));
    const Image& colour = maps.find("basecolor")->second;
    ASSERT_EQ(colour.width(), kSide);
    auto weft = [&](std::uint32_t x, std::uint32_t y) {
      const float* c = colour.row(y % kSide) + (x % kSide) * colour.channels();
      return c[2] < 1.3f * c[0];
    };
    std::size_t shown = 0, along = 0, across = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x)
        if (weft(x, y)) {
          ++shown;
          along += weft(x + kThread / 2, y + kThread / 2);
          across += weft(x + kThread / 2, y + kSide - kThread / 2);
        }
    const double share = double(shown) / (kSide * kSide);
    EXPECT_GT(share, 0.05) << "the weft hardly shows";
    EXPECT_LT(share, 0.25) << "the weft shows as broadly as the warp";
    ASSERT_GT(shown, 0u);
    EXPECT_GT(double(along) / shown, 0.6) << "the weft shows in specks, not along the twill";
    EXPECT_LT(double(across) / shown, 0.2) << "the weft's lines are broad bands";
  }
}

// Woven fabric's warp floats lie flat and run on along the diagonal, in a
// shallow relief, so a plane seen in grazing light shows cloth, not rows
// of scales: at 16 threads across a 256-pixel map, at two seeds, the height
// map's range (its 1st to 99th percentile) is under 0.32 (threads pressed
// into a cloth, not ropes laid side by side), and down the middle of each
// warp thread the height stays within a fifth of that range of the top for
// at least 0.72 of its length (floats rounded off into caps along their
// ends dip away from it); and at the 512-pixel preview of the default
// cloth the normals lean by under 11 degrees on average.
TEST(LibraryQuality, WovenFabricFloatsLieFlatInAShallowRelief) {
  constexpr std::uint32_t kSide = 256, kThread = 16;
  for (const std::int32_t seed : {0, 4242}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/woven_fabric.sbs", kSide, {{"scale", 16.0f}}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    const std::vector<float> sorted = sorted_first_channel(height);
    const double lo = sorted[sorted.size() / 100], hi = sorted[sorted.size() * 99 / 100];
    ASSERT_GT(hi, lo);
    std::size_t middle = 0, top = 0;
    for (std::uint32_t x = kThread / 2; x < kSide; x += kThread)
      for (std::uint32_t y = 0; y < kSide; ++y) {
        ++middle;
        top += height.row(y)[x * height.channels()] >= hi - 0.2 * (hi - lo);
      }
    EXPECT_LT(hi - lo, 0.32) << "the relief is deep";
    EXPECT_GT(double(top) / middle, 0.72) << "the floats dip along their ends";
  }
  constexpr std::uint32_t kPreview = 512;
  const auto maps = cook_outputs_of("materials/woven_fabric.sbs", kPreview, {});
  ASSERT_TRUE(maps.contains("normal"));
  const Image& normal = maps.find("normal")->second;
  ASSERT_EQ(normal.width(), kPreview);
  double lean = 0;
  for (std::uint32_t y = 0; y < kPreview; ++y)
    for (std::uint32_t x = 0; x < kPreview; ++x) {
      const float* n = normal.row(y) + x * normal.channels();
      const double nx = 2.0 * n[0] - 1, ny = 2.0 * n[1] - 1, nz = 2.0 * n[2] - 1;
      lean += std::atan2(std::hypot(nx, ny), nz) * 180 / 3.14159265358979;
    }
  lean /= double(kPreview) * kPreview;
  EXPECT_LT(lean, 11.0) << "the relief is steep";
}

// Mossy ground's roughness varies as a forest floor's does: the bare earth
// lies damp and smoother in patches and hollows beside the dry moss, so the
// smoothest twentieth of the map is well below the roughest, at any seed
// (not one roughness for all the ground but the few pebbles).
TEST(LibraryQuality, MossyGroundIsDampAndSmootherInPatches) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/mossy_ground.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("roughness"));
    const Image& rough = maps.find("roughness")->second;
    ASSERT_EQ(rough.width(), kSide);
    const std::vector<float> v = sorted_first_channel(rough);
    const float smooth = v[v.size() / 20], roughest = v[v.size() * 19 / 20];
    EXPECT_GT(roughest - smooth, 0.15f) << "the roughness is " << smooth << " to " << roughest << " over most of the map";
  }
}

// Polished marble's veins stand out dark on a white ground in soft grey
// clouds, as a white marble's do, not mid-grey veins in grey stone, nor
// hairlines too few and faint to read: at 512 pixels the darkest 0.2 % of
// the base colour's luminance is below 0.42 of the median, three quarters
// of the image lie within a quarter of it (the clouds' greys cover less),
// and the veins with their grey veils darken at least 3 % of the image
// below 0.8 of it, at two seeds.
TEST(LibraryQuality, PolishedMarbleHasDarkVeinsOnAWhiteGround) {
  constexpr std::uint32_t kSide = 512;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/polished_marble.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor"));
    const Image& colour = maps.find("basecolor")->second;
    ASSERT_EQ(colour.width(), kSide);
    std::vector<double> lum;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const float* c = colour.row(y) + x * colour.channels();
        lum.push_back(0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]);
      }
    std::sort(lum.begin(), lum.end());
    const double median = lum[lum.size() / 2], veins = lum[lum.size() / 500], base = lum[lum.size() / 4];
    EXPECT_LT(veins, 0.42 * median) << "the veins are a mid-grey (" << veins << " against " << median << ")";
    EXPECT_GT(base, 0.75 * median) << "the ground is a grey stone, not a white one (" << base << " against " << median << ")";
    const double veined =
        double(std::lower_bound(lum.begin(), lum.end(), 0.8 * median) - lum.begin()) / double(lum.size());
    EXPECT_GT(veined, 0.03) << "the veins are too few and faint to read";
  }
}

// Polished marble has a faint relief, its veins etched a little into the
// polish: at 256 pixels at two seeds the normal map leans past 5.7 degrees
// (its z below 0.995) on at least 4 % of the image but past 25 degrees on
// under 1 % (a polish, not a rough stone), the height's middle 98 % spans
// at least 0.075, and the darkest 2 % of the base colour (the veins) lie
// at least 0.02 lower than the rest on average. (A flat normal map, a
// height of 0.47 to 0.53 and veins as high as the stone were the fault.)
TEST(LibraryQuality, PolishedMarbleHasAFaintReliefAtItsVeins) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/polished_marble.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("normal") && maps.contains("height") && maps.contains("basecolor"));
    const Image& height = maps.find("height")->second;
    const double tilted = share_tilted_past(maps.find("normal")->second, 5.73);
    const double steep = share_tilted_past(maps.find("normal")->second, 25);
    const std::vector<float> heights = sorted_first_channel(height);
    const double span = heights[heights.size() * 99 / 100] - heights[heights.size() / 100];
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    std::vector<double> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 50, sorted.end());
    const double vein = sorted[sorted.size() / 50];
    double in_veins = 0, elsewhere = 0;
    std::size_t veins = 0, others = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const double h = height.row(y)[x * height.channels()];
        if (lum[y * kSide + x] <= vein) {
          in_veins += h;
          ++veins;
        } else {
          elsewhere += h;
          ++others;
        }
      }
    EXPECT_GT(tilted, 0.04) << "the normal map is flat";
    EXPECT_LT(steep, 0.01) << "the polish is rough";
    EXPECT_GT(span, 0.075) << "the height is flat";
    ASSERT_GT(veins, 0u);
    ASSERT_GT(others, 0u);
    EXPECT_LT(in_veins / veins, elsewhere / others - 0.02) << "the veins are not etched";
  }
}

// Polished marble's stone is clouded and finely veined besides its main
// veins, not an even white with a few dark lines: at 256 pixels at two
// seeds, away from the main veins (the pixels darker than half the
// median and those within four pixels of them), the base colour's
// luminance averaged over blocks of 16 pixels (the clouds) varies by at
// least 6 % of the median (its standard deviation), and at least 3 % of
// those pixels are darker by a twentieth than the mean of the 9 x 9 pixels
// round them (fine veins). (The white with a few dark veins and nothing
// else was 4 % and 1 %.)
TEST(LibraryQuality, PolishedMarbleIsCloudedAndFinelyVeined) {
  constexpr std::uint32_t kSide = 256, kBlock = 16;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/polished_marble.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor"));
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    ASSERT_EQ(lum.size(), std::size_t(kSide) * kSide);
    std::vector<double> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    auto at = [&](std::int64_t x, std::int64_t y) { return lum[(y + kSide) % kSide * kSide + (x + kSide) % kSide]; };
    std::vector<bool> near_vein(lum.size(), false);
    for (std::int64_t y = 0; y < kSide; ++y)
      for (std::int64_t x = 0; x < kSide; ++x) {
        if (at(x, y) >= 0.5 * median) continue;
        for (std::int64_t j = -4; j <= 4; ++j)
          for (std::int64_t i = -4; i <= 4; ++i) near_vein[(y + j + kSide) % kSide * kSide + (x + i + kSide) % kSide] = true;
      }
    std::vector<double> blocks;
    std::size_t stone = 0, webbed = 0;
    for (std::uint32_t by = 0; by < kSide; by += kBlock)
      for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
        double sum = 0;
        std::size_t n = 0;
        for (std::uint32_t y = by; y < by + kBlock; ++y)
          for (std::uint32_t x = bx; x < bx + kBlock; ++x) {
            if (near_vein[y * kSide + x]) continue;
            sum += lum[y * kSide + x];
            ++n;
            double around = 0;
            for (std::int64_t j = -4; j <= 4; ++j)
              for (std::int64_t i = -4; i <= 4; ++i) around += at(std::int64_t(x) + i, std::int64_t(y) + j);
            ++stone;
            webbed += lum[y * kSide + x] < 0.95 * around / 81 ? 1 : 0;
          }
        if (n > kBlock * kBlock / 2) blocks.push_back(sum / n / median);
      }
    ASSERT_GT(blocks.size(), 16u);
    ASSERT_GT(stone, 0u);
    EXPECT_GT(spread_of(blocks).deviation, 0.06) << "the stone is an even white";
    EXPECT_GT(double(webbed) / stone, 0.03) << "the stone has no fine veins";
  }
}

// Polished marble is an off-white stone in soft grey clouds under a
// polish. A lit plane shows the albedo about twice over, through the
// preview's filmic curve and the sRGB encoding: a near-white stone is
// there a flat glare high on the curve's shoulder, where the clouds and
// fine veins vanish. At 256 pixels at three seeds, seen so, under a fifth
// of the base colour shows at 236 or above, while its median luminance
// stays above 0.45 (a white marble, not a grey one); away from the main
// veins (the pixels darker than half the median and those within four
// pixels of them) the 16-pixel blocks' lightest and darkest tenths lie at
// least 7 levels apart; and the roughness is low (median under 0.15) but
// not even (its middle 90 % spans at least 0.03). (A stone whose lighter
// half glared, with clouds 5 to 7 levels deep, was the fault.)
TEST(LibraryQuality, PolishedMarbleIsAnOffWhiteStoneInSoftGreyClouds) {
  constexpr std::uint32_t kSide = 256, kBlock = 16;
  auto shown = [](double albedo) {
    const double c = 2 * albedo;
    const double t = std::clamp(c * (2.51 * c + 0.03) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
    return 255 * (t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055);
  };
  for (const std::int32_t seed : {0, 7, 4242}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/polished_marble.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor") && maps.contains("roughness"));
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    ASSERT_EQ(lum.size(), std::size_t(kSide) * kSide);
    std::vector<double> sorted = lum;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::size_t glaring = 0;
    for (const double l : lum) glaring += shown(l) >= 236 ? 1 : 0;
    EXPECT_LT(double(glaring) / lum.size(), 0.2) << "the stone is a glaring white";
    EXPECT_GT(median, 0.45) << "the stone is grey, not white";
    std::vector<bool> near_vein(lum.size(), false);
    for (std::int64_t y = 0; y < kSide; ++y)
      for (std::int64_t x = 0; x < kSide; ++x) {
        if (lum[y * kSide + x] >= 0.5 * median) continue;
        for (std::int64_t j = -4; j <= 4; ++j)
          for (std::int64_t i = -4; i <= 4; ++i) near_vein[(y + j + kSide) % kSide * kSide + (x + i + kSide) % kSide] = true;
      }
    std::vector<double> blocks;
    for (std::uint32_t by = 0; by < kSide; by += kBlock)
      for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
        double sum = 0;
        std::size_t n = 0;
        for (std::uint32_t y = by; y < by + kBlock; ++y)
          for (std::uint32_t x = bx; x < bx + kBlock; ++x)
            if (!near_vein[y * kSide + x]) {
              sum += lum[y * kSide + x];
              ++n;
            }
        if (n > kBlock * kBlock / 2) blocks.push_back(shown(sum / n));
      }
    ASSERT_GT(blocks.size(), 16u);
    std::sort(blocks.begin(), blocks.end());
    const double clouds = blocks[blocks.size() * 9 / 10] - blocks[blocks.size() / 10];
    EXPECT_GT(clouds, 7) << "the clouds barely show under a bright light";
    const std::vector<float> rough = sorted_first_channel(maps.find("roughness")->second);
    EXPECT_LT(rough[rough.size() / 2], 0.15f) << "the stone is not polished";
    EXPECT_GT(rough[rough.size() * 19 / 20] - rough[rough.size() / 20], 0.03f) << "the polish is even, a plastic's";
  }
}

// Every material's roughness varies over the surface, as a real one's
// does (wear, grain, damp, polish): no map is one value at 256 pixels.
TEST(LibraryQuality, MaterialRoughnessIsNeverFlat) {
  for (const Package& p : folder_packages()) {
    if (p.document.graphs.front().attributes.category != "PBR materials") continue;
    SCOPED_TRACE(p.path);
    const auto maps = cook_outputs_of(p.path, 256, {});
    ASSERT_TRUE(maps.contains("roughness"));
    EXPECT_GT(spread_of(maps.find("roughness")->second).deviation, 0.005) << "the roughness is flat";
  }
}

// Lava rock is rusty brown where it has weathered, at its default
// weathering: at two seeds at least 2.5 % of its base colour is a brown
// (linear red above 0.025 and half as much again as the green) on the
// near-black basalt, more at full weathering and none without it.
TEST(LibraryQuality, LavaRockShowsItsWeatheringByDefault) {
  constexpr std::uint32_t kSide = 256;
  auto brown_share = [](const Image& colour) {
    std::size_t brown = 0;
    for (std::uint32_t y = 0; y < colour.height(); ++y)
      for (std::uint32_t x = 0; x < colour.width(); ++x) {
        const float* c = colour.row(y) + x * colour.channels();
        brown += c[0] > 0.025f && c[0] > 1.5f * c[1] ? 1 : 0;
      }
    return double(brown) / (double(colour.width()) * colour.height());
  };
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto at = [&](float wear) {
      const auto maps = cook_outputs_of("materials/lava_rock.sbs", kSide, {{"wear", wear}}, seed);
      EXPECT_TRUE(maps.contains("basecolor"));
      return maps.contains("basecolor") ? brown_share(maps.find("basecolor")->second) : 0.0;
    };
    const double none = at(0.0f), usual = at(0.3f), full = at(1.0f);
    EXPECT_GT(usual, 0.025) << "the default weathering shows no brown";
    EXPECT_GT(full, 2 * usual) << "full weathering is hardly browner";
    EXPECT_LT(none, 0.005) << "the rock is brown without weathering";
  }
}

// Mossy ground's moss is the dark olive to deep green of real moss, not a
// lime: over the pixels where green leads (the moss), the mean linear
// green lies between 0.04 and 0.085 (sRGB about 56 to 82), at two seeds.
TEST(LibraryQuality, MossyGroundMossIsADarkGreen) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/mossy_ground.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor"));
    const Image& colour = maps.find("basecolor")->second;
    ASSERT_EQ(colour.width(), kSide);
    double green = 0;
    std::size_t n = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const float* c = colour.row(y) + x * colour.channels();
        if (c[1] <= c[0] || c[1] <= c[2]) continue;
        green += c[1];
        ++n;
      }
    ASSERT_GT(n, kSide * kSide / 4) << "moss covers too little of the ground to judge its colour";
    EXPECT_GT(green / n, 0.04) << "the moss is nearly black";
    EXPECT_LT(green / n, 0.085) << "the moss is a bright lime green";
  }
}

// Rusty metal's steel meets its tarnish in a narrow seam: a pixel partly
// metallic takes a colour between bright steel and dark oxide, which shows
// as a pale grey halo round the rust where the seam is wide. At two seeds
// fewer than one pixel in twenty lies between 0.1 and 0.9.
TEST(LibraryQuality, RustyMetalMeetsItsTarnishInANarrowSeam) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/rusty_metal.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("metallic"));
    const Image& metallic = maps.find("metallic")->second;
    ASSERT_EQ(metallic.width(), kSide);
    std::size_t partly = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const float v = metallic.row(y)[x * metallic.channels()];
        partly += v > 0.1f && v < 0.9f ? 1 : 0;
      }
    EXPECT_LT(double(partly) / (double(kSide) * kSide), 0.05) << "a wide seam of half metal";
  }
}
// Painted metal plates' paint flakes off where the plates were knocked,
// along the seams, round the rivets beside them and beside the scratches,
// not in flecks all over the open plate: at two seeds more than nine in
// ten of the bare steel's pixels (metallic above a half, 256 pixels) lie
// within eight pixels of a seam.
TEST(LibraryQuality, PaintedMetalChipsAlongTheSeams) {
  constexpr std::uint32_t kSide = 256;
  constexpr int kReach = 8;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/painted_metal_plates.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height") && maps.contains("metallic"));
    const Image& height = maps.find("height")->second;
    const Image& metallic = maps.find("metallic")->second;
    ASSERT_EQ(height.width(), kSide);
    auto seam = [&](int x, int y) {
      return height.row(std::uint32_t(y + kSide) % kSide)[(std::uint32_t(x + kSide) % kSide) * height.channels()] < 0.4f;
    };
    std::size_t bare = 0, near = 0;
    for (int y = 0; y < int(kSide); ++y)
      for (int x = 0; x < int(kSide); ++x) {
        if (metallic.row(y)[x * metallic.channels()] <= 0.5f) continue;
        ++bare;
        bool close = false;
        for (int dy = -kReach; dy <= kReach && !close; ++dy)
          for (int dx = -kReach; dx <= kReach && !close; ++dx) close = seam(x + dx, y + dy);
        near += close ? 1 : 0;
      }
    ASSERT_GT(bare, kSide * kSide / 50) << "hardly any bare steel";
    EXPECT_GT(double(near) / double(bare), 0.9) << "the paint chips in the open plate";
  }
}

// Channel 0 of pixel (x, y) of `im`, the image wrapping round (it tiles).
float wrapped(const Image& im, int x, int y) {
  const int w = int(im.width()), h = int(im.height());
  return im.row(std::uint32_t(((y % h) + h) % h))[std::uint32_t(((x % w) + w) % w) * im.channels()];
}

// Channel 0 of `im` averaged over the square of side 2 r + 1 round each
// pixel, wrapping round.
std::vector<double> box_mean(const Image& im, int r) {
  const int w = int(im.width()), h = int(im.height());
  std::vector<double> across(std::size_t(w) * h), out(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int d = -r; d <= r; ++d) s += wrapped(im, x + d, y);
      across[std::size_t(y) * w + x] = s;
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double s = 0;
      for (int d = -r; d <= r; ++d) s += across[std::size_t(((y + d) % h + h) % h) * w + x];
      out[std::size_t(y) * w + x] = s / double((2 * r + 1) * (2 * r + 1));
    }
  return out;
}

// Among the pairs of neighbouring pixels (along rows and down columns) of
// channel 0 that differ by more than `change`, the share that differ by
// more than `jump`: near 1 where every edge is a step of one pixel, low
// where edges are ramps. A pair is counted where `counted(x, y)` holds of
// both its pixels.
template <class Counted>
double hard_step_share(const Image& im, float change, float jump, Counted&& counted) {
  std::size_t edges = 0, hard = 0;
  for (int y = 0; y < int(im.height()); ++y)
    for (int x = 0; x < int(im.width()); ++x)
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
        const int wx = nx % int(im.width()), wy = ny % int(im.height());
        if (!counted(x, y) || !counted(wx, wy)) continue;
        const float d = std::fabs(wrapped(im, x, y) - wrapped(im, nx, ny));
        if (d <= change) continue;
        ++edges;
        hard += d > jump ? 1 : 0;
      }
  return edges == 0 ? 1.0 : double(hard) / double(edges);
}

// Mossy ground's moss grows in clumps of many sizes, not a carpet of
// bumps of one size: under full cover at 256 pixels its relief between
// the scale of 5 and of 17 pixels is at least half its relief finer than
// 3 pixels (the carpet's was 0.4 of it), at two seeds.
TEST(LibraryQuality, MossyGroundGrowsInClumpsOfManySizes) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/mossy_ground.sbs", kSide, {{"moss", 1.0f}, {"stones", 0.0f}}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    const std::vector<double> b1 = box_mean(height, 1), b2 = box_mean(height, 2), b8 = box_mean(height, 8);
    double fine = 0, coarse = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::size_t i = std::size_t(y) * kSide + x;
        fine += std::fabs(height.row(y)[x * height.channels()] - b1[i]);
        coarse += std::fabs(b2[i] - b8[i]);
      }
    EXPECT_GT(coarse, 0.5 * fine) << "the moss is one size of bump";
  }
}

// Mossy ground's moss thins out into the earth over a fringe, and its
// roughness with it: at 256 pixels at two seeds, of the neighbouring
// pixels whose roughness differs by more than 0.02, fewer than one pair in
// five steps by more than 0.15 at once (at the moss's hard edge, one in
// three did).
TEST(LibraryQuality, MossyGroundMeetsItsEarthSoftly) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/mossy_ground.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("roughness"));
    const Image& rough = maps.find("roughness")->second;
    ASSERT_EQ(rough.width(), kSide);
    const double share = hard_step_share(rough, 0.02f, 0.15f, [](int, int) { return true; });
    EXPECT_LT(share, 0.2) << "the moss's edge is a hard line in the roughness";
  }
}

// Mossy ground's pebbles are shaded as stones, lighter on the crown and
// darker where they sink into the earth, not flat tinted blobs: with no
// moss and many pebbles at 256 pixels, over the pebbles' pixels (higher
// than any bare earth) the luminance of the base colour follows the
// height, a correlation above 0.2, at two seeds (it was 0.02).
TEST(LibraryQuality, MossyGroundPebblesAreShaded) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/mossy_ground.sbs", kSide, {{"moss", 0.0f}, {"stones", 1.0f}}, seed);
    ASSERT_TRUE(maps.contains("height") && maps.contains("basecolor"));
    const Image& height = maps.find("height")->second;
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    ASSERT_EQ(height.width(), kSide);
    double n = 0, sh = 0, sl = 0, shh = 0, sll = 0, shl = 0;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const double h = height.row(y)[x * height.channels()], l = lum[std::size_t(y) * kSide + x];
        if (h <= 0.37) continue;
        ++n, sh += h, sl += l, shh += h * h, sll += l * l, shl += h * l;
      }
    ASSERT_GT(n, kSide * kSide / 20) << "too few pebbles to judge";
    const double cov = shl / n - sh / n * sl / n;
    const double correlation = cov / std::sqrt(std::max((shh / n - sh * sh / n / n) * (sll / n - sl * sl / n / n), 1e-30));
    EXPECT_GT(correlation, 0.2) << "the pebbles' colour does not follow their form";
  }
}

// Painted metal plates' chips gather in clusters along the seams and at
// the corners, not in one even band: at 256 pixels at two seeds, over the
// blocks of 16 x 16 pixels that hold a seam, the share of bare steel
// varies from block to block by more than 0.8 of its mean (an even
// band's varied by half of it).
TEST(LibraryQuality, PaintedMetalChipsClusterAlongTheSeams) {
  constexpr std::uint32_t kSide = 256, kBlock = 16;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/painted_metal_plates.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height") && maps.contains("metallic"));
    const Image& height = maps.find("height")->second;
    const Image& metallic = maps.find("metallic")->second;
    ASSERT_EQ(height.width(), kSide);
    std::vector<double> shares;
    for (std::uint32_t by = 0; by < kSide; by += kBlock)
      for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
        bool seam = false;
        std::size_t bare = 0;
        for (std::uint32_t y = by; y < by + kBlock; ++y)
          for (std::uint32_t x = bx; x < bx + kBlock; ++x) {
            seam = seam || height.row(y)[x * height.channels()] < 0.4f;
            bare += metallic.row(y)[x * metallic.channels()] > 0.5f ? 1 : 0;
          }
        if (seam) shares.push_back(double(bare) / (kBlock * kBlock));
      }
    ASSERT_GT(shares.size(), 20u);
    const auto [mean, deviation] = spread_of(shares);
    ASSERT_GT(mean, 0.02) << "hardly any bare steel at the seams";
    EXPECT_GT(deviation, 0.8 * mean) << "the chips lie in an even band along the seams";
  }
}

// Painted metal plates' chips have smooth outlines at any size, the paint's
// edge a ramp of a pixel or more, not a staircase: at 256 pixels at two
// seeds, away from the seams (where the grime in them ends the metal in a
// step of its own), of the neighbouring pixels whose metallic differs by
// more than 0.05, fewer than one pair in ten steps by more than 0.85 at
// once (one in five did). And the open faces are not featureless: the
// paint's orange peel gives their height a fine texture (a mean difference
// from the four neighbours' mean above 4e-4, where the bare bow of a plate
// had 1.2e-4) and smudges vary their roughness (a deviation above 0.03; it
// was 0.022).
TEST(LibraryQuality, PaintedMetalChipsAreSmoothOnDetailedFaces) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/painted_metal_plates.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height") && maps.contains("metallic") && maps.contains("roughness"));
    const Image& height = maps.find("height")->second;
    const Image& metallic = maps.find("metallic")->second;
    const Image& rough = maps.find("roughness")->second;
    ASSERT_EQ(height.width(), kSide);
    const double share =
        hard_step_share(metallic, 0.05f, 0.85f, [&](int x, int y) { return wrapped(height, x, y) > 0.5f; });
    std::size_t n = 0;
    double detail = 0, r = 0, rr = 0;
    for (int y = 0; y < int(kSide); ++y)
      for (int x = 0; x < int(kSide); ++x) {
        bool face = true;
        for (int dy = -2; dy <= 2 && face; ++dy)
          for (int dx = -2; dx <= 2 && face; ++dx) face = wrapped(metallic, x + dx, y + dy) < 0.02f && wrapped(height, x + dx, y + dy) > 0.5f;
        if (!face) continue;
        const double around = wrapped(height, x + 1, y) + wrapped(height, x - 1, y) + wrapped(height, x, y + 1) + wrapped(height, x, y - 1);
        detail += std::fabs(wrapped(height, x, y) - around / 4);
        const double v = wrapped(rough, x, y);
        r += v, rr += v * v, ++n;
      }
    ASSERT_GT(n, kSide * kSide / 4) << "too little open face to judge";
    const double deviation = std::sqrt(std::max(rr / n - r * r / n / n, 0.0));
    EXPECT_LT(share, 0.1) << "the chips' outlines are stairs of whole pixels";
    EXPECT_GT(detail / n, 4e-4) << "the paint on the faces is smooth as glass";
    EXPECT_GT(deviation, 0.03) << "the faces' roughness is one value";
  }
}

// Rusty metal's rust fades into the steel through its dark tarnish and is
// lighter, if anything, in its thick, not ringed by a light rim that looks
// drawn round each patch: at 256 pixels at two seeds, the mean luminance
// of the oxide 2 to 6 pixels from the steel (metallic above a half; the
// first pixel is the seam, part steel) is nowhere above that of the oxide
// 10 pixels and more inside (it was 8 % above it). And the rust is a
// muted brown: the oxide's mean saturation (sRGB, (max - min) / max) is
// below 0.45 (it was an orange of 0.5).
TEST(LibraryQuality, RustyMetalRustIsAMutedBrownWithoutARim) {
  constexpr std::uint32_t kSide = 256;
  constexpr int kFar = 10;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/rusty_metal.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor") && maps.contains("metallic"));
    const Image& colour = maps.find("basecolor")->second;
    const Image& metallic = maps.find("metallic")->second;
    ASSERT_EQ(colour.width(), kSide);
    const std::vector<double> lum = luminances(colour);
    // The distance of every pixel from the steel, in steps of a pixel
    // along rows, columns and diagonals (wrapping), up to kFar.
    const int w = int(kSide);
    std::vector<int> far(std::size_t(w) * w, kFar);
    std::vector<std::size_t> front;
    for (int i = 0; i < w * w; ++i)
      if (metallic.row(std::uint32_t(i / w))[std::uint32_t(i % w) * metallic.channels()] > 0.5f) far[i] = 0, front.push_back(i);
    for (int d = 1; d < kFar && !front.empty(); ++d) {
      std::vector<std::size_t> next;
      for (const std::size_t i : front)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const std::size_t j = std::size_t((int(i / w) + dy + w) % w) * w + std::size_t((int(i % w) + dx + w) % w);
            if (far[j] > d) far[j] = d, next.push_back(j);
          }
      front = std::move(next);
    }
    std::vector<double> sum(kFar + 1, 0), count(kFar + 1, 0);
    double saturation = 0, oxide = 0;
    for (int i = 0; i < w * w; ++i) {
      if (far[i] == 0) continue;
      sum[far[i]] += lum[i], count[far[i]] += 1;
      const float* c = colour.row(std::uint32_t(i / w)) + std::uint32_t(i % w) * colour.channels();
      const double hi = srgb_of(std::max({c[0], c[1], c[2]})), lo = srgb_of(std::min({c[0], c[1], c[2]}));
      if (metallic.row(std::uint32_t(i / w))[std::uint32_t(i % w) * metallic.channels()] < 0.1f && hi > 0)
        saturation += (hi - lo) / hi, oxide += 1;
    }
    ASSERT_GT(count[kFar], kSide * kSide / 10) << "too little thick rust to judge";
    const double inside = sum[kFar] / count[kFar];
    for (int d = 2; d <= 6; ++d) {
      ASSERT_GT(count[d], 0) << d;
      EXPECT_LE(sum[d] / count[d], inside) << "a light rim " << d << " pixels from the steel";
    }
    EXPECT_LT(saturation / oxide, 0.45) << "the rust is a saturated orange";
  }
}

// Rusty metal's rust changes over the sheet, weathered darker in some
// parts and lighter in others, so that tiled it does not repeat as one even
// tone: at 256 pixels at two seeds, the mean luminance of the oxide
// (metallic below 0.1) of the image's sixteen blocks of 64 x 64 pixels
// varies by more than 6 % of its mean (a deviation; the rust of one tone
// all over varied by 4 %).
TEST(LibraryQuality, RustyMetalVariesOverTheWholeSheet) {
  constexpr std::uint32_t kSide = 256, kBlock = 64;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/rusty_metal.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor") && maps.contains("metallic"));
    const Image& colour = maps.find("basecolor")->second;
    const Image& metallic = maps.find("metallic")->second;
    ASSERT_EQ(colour.width(), kSide);
    std::vector<double> means;
    for (std::uint32_t by = 0; by < kSide; by += kBlock)
      for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
        double sum = 0, n = 0;
        for (std::uint32_t y = by; y < by + kBlock; ++y)
          for (std::uint32_t x = bx; x < bx + kBlock; ++x) {
            const float* c = colour.row(y) + x * colour.channels();
            if (metallic.row(y)[x * metallic.channels()] >= 0.1f) continue;
            sum += 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2], n += 1;
          }
        if (n > kBlock * kBlock / 4) means.push_back(sum / n);
      }
    ASSERT_GE(means.size(), 8u) << "too little rust to judge";
    const auto [mean, deviation] = spread_of(means);
    EXPECT_GT(deviation, 0.06 * mean) << "the rust is one tone all over the sheet";
  }
}

// Stone tiles' veins read as veins, dark lines across the faces, not a
// faint tracery lost in the stone's clouding: at 256 pixels at two seeds,
// at least 1.5 % of the faces' pixels (height above a half) are darker
// than 0.7 of the median of the faces in their block of 16 x 16 pixels.
TEST(LibraryQuality, StoneTilesVeinsReadInTheBaseColour) {
  constexpr std::uint32_t kSide = 256, kBlock = 16;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/stone_tiles.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("basecolor") && maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    const std::vector<double> lum = luminances(maps.find("basecolor")->second);
    std::size_t faces = 0, veined = 0;
    for (std::uint32_t by = 0; by < kSide; by += kBlock)
      for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
        std::vector<double> block;
        for (std::uint32_t y = by; y < by + kBlock; ++y)
          for (std::uint32_t x = bx; x < bx + kBlock; ++x)
            if (height.row(y)[x * height.channels()] > 0.5f) block.push_back(lum[y * kSide + x]);
        if (block.size() < kBlock * kBlock / 2) continue;
        std::vector<double> sorted = block;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        const double median = sorted[sorted.size() / 2];
        faces += block.size();
        veined += std::count_if(block.begin(), block.end(), [&](double v) { return v < 0.7 * median; });
      }
    ASSERT_GT(faces, kSide * kSide / 2);
    EXPECT_GT(double(veined) / double(faces), 0.015) << "the veins barely show";
  }
}

// Stone tiles' faces are sawn flat to narrow chamfers, their joints set
// just below them, not cushions: at 1024 pixels at two seeds (six tiles,
// 171 pixels a tile), along the rows through the middle half of each tile
// the height falls from 75 % of the way from the grout to the face (its
// level near that edge) to 5 % of it within a sixtieth of a tile on either
// side (on average over the tiles' edges); and the grout lies less than 0.3 below the faces (the
// medians of the height above and below a half).
TEST(LibraryQuality, StoneTilesAreFlatWithNarrowChamfers) {
  constexpr std::uint32_t kSide = 1024, kTiles = 6;
  constexpr double kTile = double(kSide) / kTiles;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/stone_tiles.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    auto at = [&](int x, int y) {
      return double(height.row(std::uint32_t((y + int(kSide)) % int(kSide)))[std::uint32_t((x + int(kSide)) % int(kSide)) *
                                                                             height.channels()]);
    };
    std::vector<double> faces, joints;
    for (std::uint32_t y = 0; y < kSide; ++y)
      for (std::uint32_t x = 0; x < kSide; ++x) (at(int(x), int(y)) > 0.5 ? faces : joints).push_back(at(int(x), int(y)));
    ASSERT_FALSE(faces.empty());
    ASSERT_FALSE(joints.empty());
    std::nth_element(faces.begin(), faces.begin() + faces.size() / 2, faces.end());
    std::nth_element(joints.begin(), joints.begin() + joints.size() / 2, joints.end());
    const double face = faces[faces.size() / 2], grout = joints[joints.size() / 2];
    EXPECT_LT(face - grout, 0.3) << "the joints are deep trenches";
    // From the tile's centre out along a row: the first pixel below 95 %
    // of the depth and the first below 5 %.
    double shoulders = 0;
    int edges = 0;
    for (std::uint32_t j = 0; j < kTiles; ++j)
      for (std::uint32_t i = 0; i < kTiles; ++i) {
        const int cx = int(std::lround(i * kTile)), cy = int(std::lround(j * kTile));
        for (int y = cy - int(kTile * 0.25); y <= cy + int(kTile * 0.25); y += 4)
          for (const int dir : {-1, 1}) {
            // The face's own level near this edge, inside its chips.
            std::vector<double> inside;
            for (int k = int(kTile * 0.25); k < int(kTile * 0.4); ++k) inside.push_back(at(cx + dir * k, y));
            std::nth_element(inside.begin(), inside.begin() + inside.size() / 2, inside.end());
            const double level = inside[inside.size() / 2];
            int top = -1, foot = -1;
            for (int k = int(kTile * 0.25); k < int(kTile * 0.6) && foot < 0; ++k) {
              const double h = at(cx + dir * k, y);
              if (top < 0 && h < grout + 0.75 * (level - grout)) top = k;
              if (h < grout + 0.05 * (level - grout)) foot = k;
            }
            if (top < 0 || foot < 0) continue;
            shoulders += double(foot - top) / kTile;
            ++edges;
          }
      }
    ASSERT_GT(edges, int(kTiles * kTiles) * 2 * 10);
    EXPECT_LT(shoulders / edges, 1.0 / 60) << "the tiles' edges are wide and rounded";
  }
}

// Stone tiles are laid by hand, not stamped on a grid: at 512 pixels at
// two seeds, the left edge of each of the 36 tiles (where the height along
// the rows through its middle half falls below a half, scanning out from
// its centre), averaged over those rows, lies off the regular grid by a
// spread of more than 0.6 pixel from tile to tile, and the tiles' widths
// spread by more than 0.6 pixel (a perfect grid spreads by the rim's
// ragged noise alone, a tenth of that).
TEST(LibraryQuality, StoneTilesAreLaidSlightlyOffTheGrid) {
  constexpr std::uint32_t kSide = 512, kTiles = 6;
  constexpr double kTile = double(kSide) / kTiles;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto maps = cook_outputs_of("materials/stone_tiles.sbs", kSide, {}, seed);
    ASSERT_TRUE(maps.contains("height"));
    const Image& height = maps.find("height")->second;
    ASSERT_EQ(height.width(), kSide);
    auto at = [&](int x, int y) {
      return double(height.row(std::uint32_t((y + int(kSide)) % int(kSide)))[std::uint32_t((x + int(kSide)) % int(kSide)) *
                                                                             height.channels()]);
    };
    // The edge a row crosses going from the centre `cx` by `dir`, to a
    // fraction of a pixel.
    auto edge = [&](int cx, int y, int dir) {
      for (int k = 0; k < int(kTile); ++k) {
        const double a = at(cx + dir * k, y), b = at(cx + dir * (k + 1), y);
        if (a > 0.5 && b <= 0.5) return cx + dir * (k + (a - 0.5) / (a - b));
      }
      return double(cx);
    };
    auto spread = [](const std::vector<double>& v) {
      double m = 0, s = 0;
      for (double x : v) m += x / double(v.size());
      for (double x : v) s += (x - m) * (x - m) / double(v.size());
      return std::sqrt(s);
    };
    std::vector<double> lefts, widths;
    for (std::uint32_t j = 0; j < kTiles; ++j)
      for (std::uint32_t i = 0; i < kTiles; ++i) {
        const int cx = int(std::lround(i * kTile)), cy = int(std::lround(j * kTile));
        double left = 0, right = 0;
        int rows = 0;
        for (int y = cy - int(kTile * 0.25); y <= cy + int(kTile * 0.25); ++y, ++rows) {
          left += edge(cx, y, -1);
          right += edge(cx, y, 1);
        }
        lefts.push_back(left / rows - (i * kTile - kTile / 2));
        widths.push_back((right - left) / rows);
      }
    EXPECT_GT(spread(lefts), 0.6) << "the tiles sit on a perfect grid";
    EXPECT_GT(spread(widths), 0.6) << "the tiles are all one size";
  }
}

// Stone tiles' veins and scratches are marks in the stone, a shade or two
// darker or lighter than it, not ink: at 256 pixels at two seeds, under
// 0.5 % of the faces' pixels (height above a half) are darker than half
// the median of the faces in their block of 16 x 16 pixels; and the
// scratches show pale, some of the faces' pixels a fifth lighter than their
// block's median in the tiles' middles (away from the chipped edges) where
// the worn floor is scratched, half again as many as with no wear.
TEST(LibraryQuality, StoneTilesMarksAreFaintAndScratchesPale) {
  constexpr std::uint32_t kSide = 256, kBlock = 16;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    auto shares = [&](float wear) {
      const auto maps = cook_outputs_of("materials/stone_tiles.sbs", kSide, {{"wear", wear}}, seed);
      EXPECT_TRUE(maps.contains("basecolor") && maps.contains("height"));
      if (!maps.contains("height")) return std::pair{1.0, 0.0};
      const Image& height = maps.find("height")->second;
      const std::vector<double> lum = luminances(maps.find("basecolor")->second);
      std::size_t faces = 0, inked = 0, pale = 0;
      for (std::uint32_t by = 0; by < kSide; by += kBlock)
        for (std::uint32_t bx = 0; bx < kSide; bx += kBlock) {
          std::vector<double> block;
          for (std::uint32_t y = by; y < by + kBlock; ++y)
            for (std::uint32_t x = bx; x < bx + kBlock; ++x)
              if (height.row(y)[x * height.channels()] > 0.5f) block.push_back(lum[y * kSide + x]);
          if (block.size() < kBlock * kBlock / 2) continue;
          std::vector<double> sorted = block;
          std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
          const double median = sorted[sorted.size() / 2];
          faces += block.size();
          inked += std::count_if(block.begin(), block.end(), [&](double v) { return v < 0.5 * median; });
          // Pale pixels in the tiles' middles, away from the chips at
          // their edges (six tiles, each centred on a multiple of its
          // size).
          for (std::uint32_t y = by; y < by + kBlock; ++y)
            for (std::uint32_t x = bx; x < bx + kBlock; ++x) {
              auto off_centre = [&](std::uint32_t v) {
                const double t = double(v) / kSide * 6;
                return std::fabs(t - std::round(t));
              };
              if (off_centre(x) < 0.35 && off_centre(y) < 0.35 && lum[y * kSide + x] > 1.2 * median) ++pale;
            }
        }
      EXPECT_GT(faces, kSide * kSide / 2);
      return std::pair{double(inked) / double(std::max<std::size_t>(faces, 1)),
                       double(pale) / double(std::max<std::size_t>(faces, 1))};
    };
    const auto [inked, pale] = shares(0.5f);
    const auto [inked_fresh, pale_fresh] = shares(0.0f);
    EXPECT_LT(inked, 0.005) << "the veins are drawn in ink";
    EXPECT_GT(pale, 1.5 * pale_fresh + 0.0005) << "no pale scratches on the worn floor: " << pale << " against " << pale_fresh;
    (void)inked_fresh;
  }
}

// Stone tiles' default wear is there to be seen, in chipped pale edges,
// dirt along them and grime in the grout: at 256 pixels at two seeds, more
// than 5 % of the base colour's pixels are a fifth lighter or darker than
// without wear.
TEST(LibraryQuality, StoneTilesWearShows) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const auto worn = cook_outputs_of("materials/stone_tiles.sbs", kSide, {}, seed);
    const auto fresh = cook_outputs_of("materials/stone_tiles.sbs", kSide, {{"wear", 0.0f}}, seed);
    ASSERT_TRUE(worn.contains("basecolor") && fresh.contains("basecolor"));
    const std::vector<double> a = luminances(worn.find("basecolor")->second);
    const std::vector<double> b = luminances(fresh.find("basecolor")->second);
    ASSERT_EQ(a.size(), std::size_t(kSide) * kSide);
    ASSERT_EQ(b.size(), a.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < a.size(); ++i) changed += std::fabs(a[i] - b[i]) > 0.2 * b[i] ? 1 : 0;
    EXPECT_GT(double(changed) / double(a.size()), 0.05) << "the wear hardly shows";
  }
}

// Stone tiles carry their veins tile by tile, each its own stone: at 2
// tiles a tile is not scored by several veins, and at 16 most tiles still
// show one. At 256 pixels at two seeds, a vein is a run of a tile's face
// (height above a half) darker than 0.7 of the face's median: a row of a
// face crosses fewer than 1.4 on average (3 veins to a tile cross 1.7 or
// more), but not none (at least 0.4 at 2 tiles, where they are wide
// enough to count well, 0.15 at 16), and more than 55 % of the tiles have
// one.
TEST(LibraryQuality, StoneTilesVeinsAreSetPerTile) {
  constexpr std::uint32_t kSide = 256;
  for (const std::int32_t seed : {0, 7}) {
    for (const auto& [n, fewest] : {std::pair{2u, 0.4}, std::pair{16u, 0.15}}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << n << " tiles");
      const auto maps = cook_outputs_of("materials/stone_tiles.sbs", kSide, {{"scale", float(n)}}, seed);
      ASSERT_TRUE(maps.contains("basecolor") && maps.contains("height"));
      const Image& height = maps.find("height")->second;
      ASSERT_EQ(height.width(), kSide);
      const std::vector<double> lum = luminances(maps.find("basecolor")->second);
      // The tiles' edges lie half a tile from the image's.
      auto tile_of = [&](std::uint32_t x) { return std::uint32_t((x + 0.5) / kSide * n + 0.5) % n; };
      auto face = [&](std::uint32_t x, std::uint32_t y) { return height.row(y)[x * height.channels()] > 0.5f; };
      std::vector<std::vector<double>> faces(n * n);
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
          if (face(x, y)) faces[tile_of(y) * n + tile_of(x)].push_back(lum[y * kSide + x]);
      std::vector<double> dark(n * n);
      for (std::size_t t = 0; t < faces.size(); ++t) {
        ASSERT_FALSE(faces[t].empty());
        std::nth_element(faces[t].begin(), faces[t].begin() + faces[t].size() / 2, faces[t].end());
        dark[t] = 0.7 * faces[t][faces[t].size() / 2];
      }
      // Runs of dark face pixels along each row, and the face's rows, by
      // tile.
      std::vector<double> runs(n * n), rows(n * n);
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
          const std::uint32_t t = tile_of(y) * n + tile_of(x), w = (x + kSide - 1) % kSide;
          if (!face(x, y)) continue;
          const bool in = lum[y * kSide + x] < dark[t];
          const bool was = face(w, y) && tile_of(w) == tile_of(x) && lum[y * kSide + w] < dark[t];
          runs[t] += in && !was ? 1 : 0;
          rows[t] += face(w, y) ? 0 : 1;
        }
      double crossed = 0, veined = 0;
      for (std::size_t t = 0; t < runs.size(); ++t) {
        crossed += runs[t] / std::max(rows[t], 1.0) / double(runs.size());
        veined += runs[t] > 0 ? 1.0 / double(runs.size()) : 0.0;
      }
      EXPECT_GT(crossed, fewest) << "the tiles' veins barely show";
      EXPECT_LT(crossed, 1.4) << "the tiles are scored by many veins";
      EXPECT_GT(veined, 0.55) << "many tiles show no vein";
    }
  }
}

// Polished marble seen from further off (scale 8) is still marble: more
// veins cross the image than at its default scale of 2, but few and far
// apart, not a scribble of parallel streaks. At 512 pixels at two seeds, a
// row crosses more veins (runs darker than 0.8 of the median, the veins
// with their grey veils) at scale 8 than at 2, but fewer than 2.5 times
// as many.
TEST(LibraryQuality, PolishedMarbleStaysSparseAtAHighScale) {
  constexpr std::uint32_t kSide = 512;
  for (const std::int32_t seed : {0, 7}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    auto veins_per_row = [&](float scale) {
      const auto maps = cook_outputs_of("materials/polished_marble.sbs", kSide, {{"scale", scale}}, seed);
      EXPECT_TRUE(maps.contains("basecolor"));
      if (!maps.contains("basecolor")) return 0.0;
      const std::vector<double> lum = luminances(maps.find("basecolor")->second);
      std::vector<double> sorted = lum;
      std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
      const double dark = 0.8 * sorted[sorted.size() / 2];
      std::size_t crossed = 0;
      for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x)
          crossed += lum[y * kSide + x] < dark && lum[y * kSide + (x + kSide - 1) % kSide] >= dark ? 1 : 0;
      return double(crossed) / kSide;
    };
    const double usual = veins_per_row(2.0f), far = veins_per_row(8.0f);
    EXPECT_GT(far, usual) << "scale 8 shows no more veins than scale 2";
    EXPECT_LT(far, 2.5 * usual) << "scale 8 is a scribble of " << far << " veins a row (" << usual << " at scale 2)";
  }
}
}  // namespace
}  // namespace olv::library
