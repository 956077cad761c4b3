#pragma once
// Small image fixtures shared by the atomic node tests.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image/image.hpp"
#include "nodes/atomic/lanes.hpp"

namespace olv::atomic_test {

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

// Runs `body` with the eight-lane kernels (where the processor has them) and
// again with the four-lane ones: both must give the same pixels.
template <class F>
void for_each_lane_width(F&& body) {
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight lanes" : "four lanes");
    lanes::set_wide_lanes_enabled(wide);
    body();
  }
  lanes::set_wide_lanes_enabled(true);
}

}  // namespace olv::atomic_test
