// The named sample pictures of library graphs' pictures.
#include "gui/thumbs/graph_samples.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "gui/thumbs/samples.hpp"
#include "nodes/atomic/relief.hpp"

namespace olv::gui {

// A named namespace: the library's files share units, and so their local
// names.
namespace graph_sample_pictures {

constexpr double kSide = kGraphSampleSide;
constexpr double kTau = 2.0 * std::numbers::pi;

std::uint32_t mix_bits(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// A number in [0, 1) for the lattice point (x, y) of stream `seed`.
double hash01(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  const std::uint32_t h = mix_bits(static_cast<std::uint32_t>(x) * 0x9E3779B1U ^
                                   mix_bits(static_cast<std::uint32_t>(y) + seed * 0x85EBCA6BU));
  return h / 4294967296.0;
}

double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Value noise in [0, 1) at (u, v) in lattice cells; with a period above 0
// the lattice repeats every `period` cells.
double value_noise(double u, double v, std::int64_t period, std::uint32_t seed) {
  const double fu = std::floor(u), fv = std::floor(v);
  const double tu = smooth(u - fu), tv = smooth(v - fv);
  auto at = [&](std::int64_t i, std::int64_t j) {
    if (period > 0) {
      i = ((i % period) + period) % period;
      j = ((j % period) + period) % period;
    }
    return hash01(i, j, seed);
  };
  const auto i = static_cast<std::int64_t>(fu), j = static_cast<std::int64_t>(fv);
  const double a = at(i, j) + (at(i + 1, j) - at(i, j)) * tu;
  const double b = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * tu;
  return a + (b - a) * tv;
}

// Octaves of value noise, the first `cells` across the picture, each twice
// as fine and half as strong; about [0, 1). `tiling` repeats it across the
// picture.
double fractal(double u, double v, int cells, int octaves, std::uint32_t seed, bool tiling) {
  double sum = 0.0, weight = 0.0, amplitude = 1.0;
  for (int k = 0; k < octaves; ++k) {
    const double c = cells << k;
    sum += amplitude * value_noise(u * c, v * c, tiling ? static_cast<std::int64_t>(c) : 0, seed + k);
    weight += amplitude;
    amplitude *= 0.5;
  }
  return sum / weight;
}

// The picture coordinate of pixel x.
double unit(std::uint32_t x) { return (x + 0.5) / kSide; }

// The shortest offset from b to a on a picture that repeats.
double wrapped(double a, double b) {
  const double d = a - b;
  return d - std::round(d);
}

// Coverage of a shape whose edge lies at signed distance `d` (picture units,
// negative inside), over `soft` pixels.
double coverage(double d, double soft) { return std::clamp(0.5 - d * kSide / soft, 0.0, 1.0); }

// The white shapes of "shapes", their edges `soft` pixels wide.
double shapes_at(double u, double v, double soft) {
  double c = 0.0;
  auto disc = [&](double cx, double cy, double r) {
    const double dx = wrapped(u, cx), dy = wrapped(v, cy);
    return std::sqrt(dx * dx + dy * dy) - r;
  };
  c = std::max(c, coverage(disc(0.26, 0.29, 0.165), soft));
  // A square turned by 20 degrees.
  {
    const double dx = wrapped(u, 0.73), dy = wrapped(v, 0.26);
    const double co = std::cos(0.35), si = std::sin(0.35);
    const double rx = co * dx + si * dy, ry = -si * dx + co * dy;
    c = std::max(c, coverage(std::max(std::abs(rx), std::abs(ry)) - 0.105, soft));
  }
  // A triangle pointing up: the largest distance beyond its three edges.
  {
    const double dx = wrapped(u, 0.28), dy = wrapped(v, 0.76);
    const double r = 0.13;
    double d = -1.0;
    for (int k = 0; k < 3; ++k) {
      const double a = kTau * k / 3.0 + std::numbers::pi / 2.0;
      d = std::max(d, dx * std::cos(a) + dy * std::sin(a) - r * 0.5);
    }
    c = std::max(c, coverage(d, soft));
  }
  c = std::max(c, coverage(std::abs(disc(0.75, 0.73, 0.12)) - 0.035, soft));
  // A bar, slightly tilted, across the middle.
  {
    const double dx = wrapped(u, 0.52), dy = wrapped(v, 0.515);
    const double along = dx * 0.985 + dy * 0.174, across = -dx * 0.174 + dy * 0.985;
    c = std::max(c, coverage(std::max(std::abs(along) - 0.2, std::abs(across) - 0.022), soft));
  }
  for (const auto& [x, y, r] : std::array<std::array<double, 3>, 5>{
           {{0.53, 0.07, 0.035}, {0.93, 0.49, 0.03}, {0.06, 0.53, 0.025}, {0.52, 0.9, 0.04}, {0.95, 0.05, 0.02}}})
    c = std::max(c, coverage(disc(x, y, r), soft));
  return c;
}

Image make_shapes() {
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(shapes_at(unit(x), unit(y), 1.0)), 0.f, 0.f, 0.f};
  });
}

Image make_faint() {
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
    const double u = unit(x), v = unit(y);
    const double wave = 0.5 + 0.25 * std::sin(kTau * u) + 0.25 * std::cos(kTau * v);
    return Rgba{static_cast<float>(0.3 + 0.3 * (0.6 * shapes_at(u, v, 8.0) + 0.4 * wave)), 0.f, 0.f, 0.f};
  });
}

// Linear colours, distinct to the eye and far apart as numbers.
constexpr std::array<Rgba, 8> kPatchColours{{{0.85f, 0.04f, 0.03f, 1.f},
                                             {0.06f, 0.55f, 0.08f, 1.f},
                                             {0.04f, 0.10f, 0.85f, 1.f},
                                             {0.95f, 0.80f, 0.04f, 1.f},
                                             {0.04f, 0.65f, 0.75f, 1.f},
                                             {0.70f, 0.04f, 0.60f, 1.f},
                                             {1.00f, 1.00f, 1.00f, 1.f},
                                             {0.00f, 0.00f, 0.00f, 1.f}}};

// Cells of the points jittered in a 4 × 4 grid that repeats; cell k has
// colour (5 k + 3) mod 8, so every colour has two cells.
Image make_patches() {
  constexpr int kGrid = 4;
  std::array<std::array<double, 2>, kGrid * kGrid> points{};
  for (int k = 0; k < kGrid * kGrid; ++k)
    points[k] = {(k % kGrid + 0.2 + 0.6 * hash01(k, 0, 11)) / kGrid, (k / kGrid + 0.2 + 0.6 * hash01(k, 1, 11)) / kGrid};
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, true, [&points](std::uint32_t x, std::uint32_t y) {
    const double u = unit(x), v = unit(y);
    int nearest = 0;
    double best = 4.0;
    for (int k = 0; k < kGrid * kGrid; ++k) {
      const double dx = wrapped(u, points[k][0]), dy = wrapped(v, points[k][1]);
      const double d = dx * dx + dy * dy;
      if (d < best) {
        best = d;
        nearest = k;
      }
    }
    return kPatchColours[(5 * nearest + 3) % 8];
  });
}

// Stripes across and down in the colours of the patches, 4 pixels wide and
// 16 apart, woven over and under: fine detail everywhere; tiles.
Image make_plaid() {
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, true, [](std::uint32_t x, std::uint32_t y) {
    constexpr std::uint32_t kPeriod = 16;
    const std::uint32_t cx = x / kPeriod, cy = y / kPeriod;
    const bool across = (x % kPeriod) < 4, down = (y % kPeriod) < 4;
    Rgba c{0.55f, 0.5f, 0.42f, 1.f};
    if (across && down) c = kPatchColours[((cx + cy) % 2 == 0 ? cx * 3 : cy * 5 + 1) % 8];
    else if (across) c = kPatchColours[(cx * 3) % 8];
    else if (down) c = kPatchColours[(cy * 5 + 1) % 8];
    return c;
  });
}

// Stony ground: soil and sand by a noise, moss in places, pebbles shaded
// from the top left with their shadows, the whole lit unevenly and grainy.
Image make_photo() {
  struct Pebble {
    double x, y, rx, ry, tone;
  };
  std::array<Pebble, 16> pebbles{};
  for (int k = 0; k < 16; ++k) {
    const double r = 0.035 + 0.06 * hash01(k, 2, 23);
    pebbles[k] = {hash01(k, 0, 23) * 1.1 - 0.05, hash01(k, 1, 23) * 1.1 - 0.05, r,
                  r * (0.6 + 0.35 * hash01(k, 3, 23)), 0.25 + 0.35 * hash01(k, 4, 23)};
  }
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, true, [&pebbles](std::uint32_t x, std::uint32_t y) {
    const double u = unit(x), v = unit(y);
    // A crop of a larger picture: the noise starts off the lattice.
    const double n = fractal(u + 3.37, v + 1.91, 5, 5, 31, false);
    const double moss = std::clamp((fractal(u + 7.1, v + 2.3, 3, 3, 41, false) - 0.55) * 6.0, 0.0, 1.0);
    std::array<double, 3> c{0.18 + (0.50 - 0.18) * n, 0.12 + (0.36 - 0.12) * n, 0.07 + (0.20 - 0.07) * n};
    for (int k = 0; k < 3; ++k) c[k] += (std::array{0.10, 0.22, 0.04}[k] - c[k]) * moss * 0.8;
    for (const Pebble& p : pebbles) {
      // Its shadow, down and to the right.
      const double sx = (u - p.x - 0.015) / p.rx, sy = (v - p.y - 0.02) / p.ry;
      const double shadow = std::clamp((1.15 - std::sqrt(sx * sx + sy * sy)) * 4.0, 0.0, 1.0);
      for (double& ch : c) ch *= 1.0 - 0.55 * shadow;
    }
    for (const Pebble& p : pebbles) {
      const double ex = (u - p.x) / p.rx, ey = (v - p.y) / p.ry;
      const double r2 = ex * ex + ey * ey;
      if (r2 >= 1.0) continue;
      // A dome lit from the top left.
      const double nz = std::sqrt(1.0 - r2);
      const double lit = std::clamp(0.35 + 0.75 * (-0.5 * ex - 0.5 * ey + 0.7 * nz), 0.1, 1.2);
      const double edge = std::clamp((1.0 - std::sqrt(r2)) * p.rx * kSide, 0.0, 1.0);
      const double t = p.tone * lit;
      const std::array<double, 3> stone{t * 1.05, t, t * 0.92};
      for (int k = 0; k < 3; ++k) c[k] += (stone[k] - c[k]) * edge;
    }
    const double light = 1.35 - 0.9 * (0.6 * u + 0.4 * v);
    const double grain = 1.0 + 0.12 * (hash01(x, y, 53) - 0.5);
    Rgba out{0.f, 0.f, 0.f, 1.f};
    for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(std::clamp(c[k] * light * grain, 0.0, 1.0));
    return out;
  });
}

// The hollows' height at (u, v), before the grain.
double hollows_at(double u, double v) {
  double h = 0.72;
  for (int k = 0; k < 11; ++k) {
    const double r = 0.05 + 0.12 * hash01(k, 2, 61);
    const double dx = wrapped(u, hash01(k, 0, 61)), dy = wrapped(v, hash01(k, 1, 61));
    const double t = std::sqrt(dx * dx + dy * dy) / r;
    const double depth = 0.35 + 0.3 * hash01(k, 3, 61);
    if (t < 1.0) h -= depth * (1.0 - t * t) * (1.0 - t * t);
    const double rim = (t - 1.05) / 0.18;
    h += 0.07 * std::exp(-rim * rim);
  }
  return h;
}

Image make_hollows() {
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
    const double u = unit(x), v = unit(y);
    const double h = hollows_at(u, v) + 0.06 * (fractal(u, v, 16, 2, 71, true) - 0.5);
    return Rgba{static_cast<float>(std::clamp(h, 0.0, 1.0)), 0.f, 0.f, 0.f};
  });
}

Image make_relief() {
  const Image height =
      Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
        const double u = unit(x), v = unit(y);
        double h = 0.6 * hollows_at(u, v);
        // Rivets at the corners of a 4 × 4 grid.
        const double gx = wrapped(u * 4.0, std::round(u * 4.0)) / 4.0, gy = wrapped(v * 4.0, std::round(v * 4.0)) / 4.0;
        const double t = std::sqrt(gx * gx + gy * gy) / 0.03;
        if (t < 1.0) h += 0.12 * std::sqrt(1.0 - t * t);
        h += 0.08 * (fractal(u, v, 32, 2, 83, true) - 0.5);
        return Rgba{static_cast<float>(h), 0.f, 0.f, 0.f};
      });
  return normal_map_from_height(height, false, true, false, 20.0f);
}

// Ripples: two waves, four across and three down, each bent by a wave
// across it; between 0 and 1 and steep everywhere but on their crests.
double ripples_at(double u, double v) {
  const double across = std::sin(kTau * (4.0 * u + 0.6 * std::sin(kTau * v)));
  const double down = std::sin(kTau * (3.0 * v + 0.5 * std::sin(kTau * 2.0 * u)));
  return 0.5 + 0.25 * across + 0.25 * down;
}

Image make_ripples() {
  return Image::from_pixel_fn(kGraphSampleSide, kGraphSampleSide, false, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(ripples_at(unit(x), unit(y))), 0.f, 0.f, 0.f};
  });
}

// The normal map of the ripples, steep: bends in every direction.
Image make_swell() {
  return normal_map_from_height(make_ripples(), false, true, false, 32.0f);
}

}  // namespace graph_sample_pictures

namespace {

constexpr std::array<std::string_view, 12> kGraphSampleNames{
    "wave",   "wave_colour", "wave_normal", "shapes", "faint", "ripples",
    "patches", "plaid",      "photo",       "hollows", "relief", "swell"};

}  // namespace

std::optional<Image> graph_sample(std::string_view name) {
  namespace p = graph_sample_pictures;
  if (name == "wave") return wave_sample();
  if (name == "wave_colour") return false_colour_sample(wave_sample());
  if (name == "wave_normal") return normal_map_from_height(wave_sample(), false, true, false, 4.0f);
  if (name == "shapes") return p::make_shapes();
  if (name == "faint") return p::make_faint();
  if (name == "ripples") return p::make_ripples();
  if (name == "patches") return p::make_patches();
  if (name == "plaid") return p::make_plaid();
  if (name == "photo") return p::make_photo();
  if (name == "hollows") return p::make_hollows();
  if (name == "relief") return p::make_relief();
  if (name == "swell") return p::make_swell();
  return std::nullopt;
}

GraphSamples graph_samples() {
  GraphSamples samples;
  for (std::string_view name : kGraphSampleNames) samples.emplace(name, *graph_sample(name));
  return samples;
}

}  // namespace olv::gui
