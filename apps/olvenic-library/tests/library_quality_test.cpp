// Every graph of the library folder cooks to good greyscale images, one per
// output: no error, NaN or constant image, values over most of [0, 1], a seam
// no rougher than its interior (it tiles), the same bits on one thread and on
// all, and different images for a new seed (the same for a pattern without
// randomness) and for each exposed input.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "eval/evaluator.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv::library {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kSmall = 64, kLarge = 128;  // the checked build is many times slower
#else
constexpr std::uint32_t kSmall = 256, kLarge = 1024;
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

// What a graph's picture may be besides a smooth random texture. A graph not
// listed is one.
struct Traits {
  // Its own hard edges may fall on the seam: the seam is judged against the
  // sharpest edge inside, not against the mean neighbour difference.
  bool hard_edges = false;
  // It has no random variation: a new seed changes nothing.
  bool seeded = true;
};
const std::map<std::string, Traits, std::less<>> kTraits{
    {"patterns/angular_gradient.sbs", {.hard_edges = false, .seeded = false}},
    {"patterns/basket_weave.sbs", {.hard_edges = true}},
    {"patterns/bricks.sbs", {.hard_edges = true}},
    {"patterns/checker.sbs", {.hard_edges = true, .seeded = false}},
    {"patterns/herringbone.sbs", {.hard_edges = true}},
    {"patterns/hex_tiles.sbs", {.hard_edges = true}},
    {"patterns/linear_gradient.sbs", {.hard_edges = false, .seeded = false}},
    {"patterns/polka_dots.sbs", {.hard_edges = false, .seeded = false}},
    {"patterns/radial_gradient.sbs", {.hard_edges = false, .seeded = false}},
    {"patterns/shape.sbs", {.hard_edges = false, .seeded = false}},
    {"patterns/tile_generator.sbs", {.hard_edges = true}},
    {"patterns/waves.sbs", {.hard_edges = false, .seeded = false}},
};

// Mean absolute difference between columns x0 and x1 (or rows, `rows`).
double line_difference(const Image& im, std::uint32_t a, std::uint32_t b, bool rows) {
  const std::uint32_t n = rows ? im.width() : im.height();
  const std::uint32_t c = im.channels();
  double sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    const float va = rows ? im.row(a)[i * c] : im.row(i)[a * c];
    const float vb = rows ? im.row(b)[i * c] : im.row(i)[b * c];
    sum += std::fabs(double(va) - double(vb));
  }
  return sum / n;
}

// The seam (last line against the first) compared with the interior
// neighbour differences, across columns and across rows: with their mean,
// or for a pattern of hard edges with the largest.
void expect_tiles(const Image& im, const std::string& name, bool hard_edges) {
  for (bool rows : {false, true}) {
    const std::uint32_t n = rows ? im.height() : im.width();
    double interior = 0, sharpest = 0;
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
      const double d = line_difference(im, i, i + 1, rows);
      interior += d;
      sharpest = std::max(sharpest, d);
    }
    interior /= (n - 1);
    const double seam = line_difference(im, n - 1, 0, rows);
    const double limit = hard_edges ? 1.5 * sharpest : 3.0 * interior;
    EXPECT_LE(seam, limit + 1e-4) << name << (rows ? ": the last row" : ": the last column")
                                  << " does not join the first (interior difference " << interior
                                  << ", sharpest " << sharpest << ")";
  }
}

void expect_good_values(const Image& im, const std::string& name) {
  float lo = 1e30f, hi = -1e30f;
  for (std::uint32_t y = 0; y < im.height(); ++y)
    for (std::uint32_t x = 0; x < im.width(); ++x) {
      const float v = im.row(y)[x * im.channels()];
      ASSERT_TRUE(std::isfinite(v)) << name << " at " << x << ", " << y;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  EXPECT_LT(lo, hi) << name << " is constant";
  // Below 128 pixels the joints of a tiled pattern are narrower than a
  // pixel and never reach black: the span is judged on larger images.
  if (im.width() < 128) return;
  EXPECT_LE(lo, 0.15f) << name;
  EXPECT_GE(hi, 0.85f) << name;
}

TEST(LibraryQuality, EveryGraphOfTheFolderIsAGoodTileableTexture) {
  const std::vector<Package> packages = folder_packages();
  ASSERT_FALSE(packages.empty());
  for (const Package& p : packages) {
    SCOPED_TRACE(p.path);
    ASSERT_EQ(p.document.graphs.size(), 1u);
    // Filters and materials take inputs or give several maps: library_filters_test.cpp.
    if (!p.document.graphs.front().attributes.category.starts_with("Texture generators")) continue;
    const auto listed = kTraits.find(p.path);
    const Traits traits = listed != kTraits.end() ? listed->second : Traits{};
    std::string error;
    const std::vector<Image> base = cook(p.document, kSmall, error);
    ASSERT_FALSE(base.empty()) << error;
    EXPECT_EQ(error, "");
    for (const Image& im : base) {
      EXPECT_EQ(im.width(), kSmall);
      EXPECT_FALSE(im.color());
      expect_good_values(im, p.path);
      expect_tiles(im, p.path, traits.hard_edges);
    }

    const std::vector<Image> large = cook(p.document, kLarge, error);
    ASSERT_EQ(large.size(), base.size()) << error;
    EXPECT_EQ(error, "");
    for (const Image& im : large) {
      expect_good_values(im, p.path + " (large)");
      expect_tiles(im, p.path + " (large)", traits.hard_edges);
    }

    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      const std::vector<Image> single = cook(p.document, kSmall, error);
      EXPECT_TRUE(same_bits(single, base)) << "one thread cooks other bits than all";
    }

    PackageDocument reseeded = p.document;
    reseeded.graphs.front().seed = 7;
    const std::vector<Image> other = cook(reseeded, kSmall, error);
    ASSERT_EQ(other.size(), base.size());
    if (traits.seeded) {
      EXPECT_FALSE(same_bits(other, base)) << "a new seed changes nothing";
    } else {
      EXPECT_TRUE(same_bits(other, base)) << "a pattern without randomness changes with the seed";
    }

    for (const ExposedParameter& input : p.document.graphs.front().exposed) {
      const float def = input.default_value.as_float() ? *input.default_value.as_float() : 0.0f;
      EXPECT_GE(def, input.min) << input.id;
      EXPECT_LE(def, input.max) << input.id;
      // A quarter of the range away from the default, towards the far end.
      const float quarter = 0.25f * (input.max - input.min);
      const float moved = def + quarter <= input.max ? def + quarter : def - quarter;
      PackageDocument changed = p.document;
      changed.graphs.front().inputs.insert_or_assign(input.id, Value::of_float(moved));
      const std::vector<Image> tuned = cook(changed, kSmall, error);
      ASSERT_EQ(tuned.size(), base.size()) << input.id;
      EXPECT_FALSE(same_bits(tuned, base)) << "input `" << input.id << "` changes nothing";
    }
  }
}

}  // namespace
}  // namespace olv::library
