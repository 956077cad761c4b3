#pragma once
// Fixtures shared by the node tests: small images, cook contexts of catalogue
// nodes, and (through function_test_graphs.hpp) function graph builders.
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.hpp"
#include "nodes/atomic/lanes.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/cook.hpp"
#include "nodes/parameters.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv::test {

inline Image grey_image(std::uint32_t w, std::uint32_t h, const std::vector<float>& v) {
  return Image::from_pixel_fn(w, h, false, [&](std::uint32_t x, std::uint32_t y) {
    return Rgba{v[x + std::size_t{w} * y], 0.f, 0.f, 0.f};
  });
}

inline Image color_image(std::uint32_t w, std::uint32_t h, const std::vector<Rgba>& v) {
  return Image::from_pixel_fn(w, h, true, [&](std::uint32_t x, std::uint32_t y) {
    return v[x + std::size_t{w} * y];
  });
}

inline Image uniform(std::uint32_t w, std::uint32_t h, bool color, Rgba c) {
  return new_filled_image(w, h, color, c);
}

// Deterministic noise in -0.25 .. 1.25 (so clamping paths are exercised).
inline Image noise(std::uint32_t w, std::uint32_t h, bool color, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-0.25f, 1.25f);
  std::vector<Rgba> px(std::size_t{w} * h);
  for (Rgba& p : px) p = {d(rng), d(rng), d(rng), d(rng)};
  return Image::from_pixel_fn(w, h, color, [&](std::uint32_t x, std::uint32_t y) {
    return px[x + std::size_t{w} * y];
  });
}

inline bool same_pixels(const Image& a, const Image& b) {
  return a.width() == b.width() && a.height() == b.height() && a.color() == b.color() &&
         std::memcmp(a.data(), b.data(), a.float_count() * sizeof(float)) == 0;
}

// Runs `body` with the widest kernels the processor has, then with each
// narrower width down to four lanes: all must give the same pixels.
template <class F>
void for_each_lane_width(F&& body) {
  for (std::size_t limit : {16, 8, 4}) {
    lanes::width_limit.store(limit);
    if ((limit == 16 && !lanes::widest_lanes()) || (limit == 8 && !lanes::wide_lanes())) continue;
    SCOPED_TRACE(limit == 16 ? "sixteen lanes" : limit == 8 ? "eight lanes" : "four lanes");
    body();
  }
  lanes::width_limit.store(16);
}

// A cook context of the catalogue node `node`: its stored parameters resolved
// against the definition's defaults.
inline CookContext context_for(std::string_view node, ValueMap stored, std::uint32_t w = 3,
                               std::uint32_t h = 2, std::vector<std::optional<Image>> inputs = {},
                               bool tiling = false) {
  CookContext c;
  c.parameters = resolve_node_parameters(*node_definition(node), stored);
  c.width = w;
  c.height = h;
  c.inputs = std::move(inputs);
  c.tiling = tiling;
  return c;
}

inline CookResult cook(std::string_view node, const CookContext& c) {
  return cook_node(*node_definition(node), c);
}

// The one image of a cook that must succeed with one output.
inline Image cooked(const CookResult& r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  EXPECT_EQ(r ? r->size() : 0u, 1u);
  return r && !r->empty() ? r->front() : Image();
}

// The image of the catalogue node's cook that must succeed; an empty image
// when it gives other than one output.
inline Image cooked(std::string_view node, const CookContext& c) {
  CookResult r = cook(node, c);
  EXPECT_TRUE(r.has_value()) << node << ": " << (r ? "" : r.error());
  if (!r || r->size() != 1) return Image();
  return r->front();
}

}  // namespace olv::test
