// Every graph of the library folder cooks to a good greyscale image: no
// error, NaN or constant image, values over most of [0, 1], a seam no
// rougher than its interior (it tiles), the same bits on one thread and on
// all, and a different image for a new seed and for each exposed input.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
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

// The image the graph's first output shows, cooked at `side` pixels.
std::optional<Image> cook(PackageDocument doc, std::uint32_t side, std::string& error) {
  Graph& g = doc.graphs.front();
  const auto log2 = static_cast<std::int32_t>(std::bit_width(side) - 1);
  g.size = {log2, log2};
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(doc, 0, EvalContext{}, cache);
  for (const auto& [id, r] : e.nodes)
    if (r.error) error = "node " + std::to_string(id) + ": " + *r.error;
  const Node* out = nullptr;
  for (const Node& n : g.nodes)
    if (n.def == "output") out = &n;
  if (out == nullptr) {
    error = "no output node";
    return std::nullopt;
  }
  const Connection* wire = g.connection_to(out->id, "input");
  if (wire == nullptr || !e.nodes.contains(wire->from)) {
    error = "the output is not wired";
    return std::nullopt;
  }
  const NodeResult& r = e.nodes.at(wire->from);
  if (!r.outputs || r.outputs->empty()) return std::nullopt;
  const Image* image = std::get_if<Image>(&r.outputs->front());
  if (image == nullptr) return std::nullopt;
  return *image;
}

bool same_bits(const Image& a, const Image& b) {
  return a.float_count() == b.float_count() &&
         std::memcmp(a.data(), b.data(), a.float_count() * sizeof(float)) == 0;
}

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
// neighbour differences, across columns and across rows.
void expect_tiles(const Image& im, const std::string& name) {
  for (bool rows : {false, true}) {
    const std::uint32_t n = rows ? im.height() : im.width();
    double interior = 0;
    for (std::uint32_t i = 0; i + 1 < n; ++i) interior += line_difference(im, i, i + 1, rows);
    interior /= (n - 1);
    const double seam = line_difference(im, n - 1, 0, rows);
    EXPECT_LE(seam, 3.0 * interior + 1e-4) << name << (rows ? ": the last row" : ": the last column")
                                            << " does not join the first (interior difference " << interior << ")";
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
  EXPECT_LE(lo, 0.15f) << name;
  EXPECT_GE(hi, 0.85f) << name;
}

TEST(LibraryQuality, EveryGraphOfTheFolderIsAGoodTileableNoise) {
  const std::vector<Package> packages = folder_packages();
  ASSERT_FALSE(packages.empty());
  for (const Package& p : packages) {
    SCOPED_TRACE(p.path);
    ASSERT_EQ(p.document.graphs.size(), 1u);
    // Filters and materials take inputs or give several maps: library_filters_test.cpp.
    if (!p.document.graphs.front().attributes.category.starts_with("Texture generators")) continue;
    std::string error;
    const std::optional<Image> base = cook(p.document, kSmall, error);
    ASSERT_TRUE(base.has_value()) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(base->width(), kSmall);
    EXPECT_FALSE(base->color());
    expect_good_values(*base, p.path);
    expect_tiles(*base, p.path);

    const std::optional<Image> large = cook(p.document, kLarge, error);
    ASSERT_TRUE(large.has_value()) << error;
    EXPECT_EQ(error, "");
    expect_good_values(*large, p.path + " (large)");
    expect_tiles(*large, p.path + " (large)");

    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      const std::optional<Image> single = cook(p.document, kSmall, error);
      ASSERT_TRUE(single.has_value());
      EXPECT_TRUE(same_bits(*single, *base)) << "one thread cooks other bits than all";
    }

    PackageDocument reseeded = p.document;
    reseeded.graphs.front().seed = 7;
    const std::optional<Image> other = cook(reseeded, kSmall, error);
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(same_bits(*other, *base)) << "a new seed changes nothing";

    for (const ExposedParameter& input : p.document.graphs.front().exposed) {
      const float def = input.default_value.as_float() ? *input.default_value.as_float() : 0.0f;
      EXPECT_GE(def, input.min) << input.id;
      EXPECT_LE(def, input.max) << input.id;
      // A quarter of the range away from the default, towards the far end.
      const float quarter = 0.25f * (input.max - input.min);
      const float moved = def + quarter <= input.max ? def + quarter : def - quarter;
      PackageDocument changed = p.document;
      changed.graphs.front().inputs.insert_or_assign(input.id, Value::of_float(moved));
      const std::optional<Image> tuned = cook(changed, kSmall, error);
      ASSERT_TRUE(tuned.has_value()) << input.id;
      EXPECT_FALSE(same_bits(*tuned, *base)) << "input `" << input.id << "` changes nothing";
    }
  }
}

}  // namespace
}  // namespace olv::library
