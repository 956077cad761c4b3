// The noises of the library folder (assets/sbs/noises) cooked at 2048² on
// all cores, each beside a straight C++ loop computing the same noise with
// the same hash, lattice and defaults over the same pixels, on all cores:
// the floor a CPU reaches. Read the ratio row of each noise (graph time over
// loop time); the goal is 3 or less.
//
//   BM_Noise/<name>   the graph, cooked from its package (a fresh cache each time)
//   BM_Loop/<name>    the loop
#include <algorithm>
#include <cmath>
#include <string>

#include "bench/library_loops.hpp"

namespace olv {
namespace {

// ---- The loops, compiled for AVX2 as the pieces they are built from. ----
#pragma GCC push_options
#pragma GCC target("avx2")

struct Cells {
  float f1 = 8, f2 = 8, id = 0;
};
inline Cells cell_distances(V2 p, V2 period, V2 seed, float disorder) {
  const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
  Cells c;
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const V2 h = hash2({ix + ox, iy + oy}, period, seed);
      const float vx = ox + 0.5f + (h.x - 0.5f) * disorder - fx, vy = oy + 0.5f + (h.y - 0.5f) * disorder - fy;
      const float d = std::sqrt(vx * vx + vy * vy);
      c.f2 = std::min(c.f2, std::max(c.f1, d));
      if (d < c.f1) c.id = fract(h.x * 7.31f + h.y * 3.17f);
      c.f1 = std::min(c.f1, d);
    }
  return c;
}

template <class Shape>
float octaves(V2 uv, float base, float count, float roughness, float lacunarity, Shape shape) {
  float freq = base, amp = 1, sum = 0, norm = 0;
  for (int k = 0; k < 8; ++k) {
    const float w = amp * std::min(std::max(count - k, 0.0f), 1.0f);
    sum += w * shape(gradient_noise({uv.x * freq, uv.y * freq}, {freq, freq}, seed_k(k)));
    norm += w;
    freq *= lacunarity;
    amp *= roughness;
  }
  return sum / std::max(norm, 0.0001f);
}

inline float contrast(float v, float c) { return clamp01((v - 0.5f) * c + 0.5f); }

// The value noise graph's: the 4 x 4 lattice values around p joined by the
// Catmull-Rom spline, its spread made even across the cell.
float smooth_value_noise(V2 p, V2 period, V2 seed) {
  const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
  auto weights = [](float t, float* w) {
    w[0] = t * (-0.5f + t * (1 - 0.5f * t));
    w[1] = 1 + t * t * (-2.5f + 1.5f * t);
    w[3] = t * t * (-0.5f + 0.5f * t);
    w[2] = 1 - w[0] - w[1] - w[3];
  };
  float wx[4], wy[4];
  weights(fx, wx);
  weights(fy, wy);
  // hash() of the 16 cells, its parts of a column alone or a row alone made
  // once, as the graph makes them.
  float ax[4], ay[4];
  for (int k = 0; k < 4; ++k) {
    ax[k] = fract((wrap(ix + k - 1, period.x) + seed.x) * 0.1031f);
    ay[k] = fract((wrap(iy + k - 1, period.y) + seed.y) * 0.1031f);
  }
  float sum = 0, sx = 0, sy = 0;
  for (int j = 0; j < 4; ++j) {
    float row = 0;
    for (int i = 0; i < 4; ++i) {
      const float x = ax[i], y = ay[j];
      const float d = x * (y + 33.33f) + y * (x + 33.33f) + x * (x + 33.33f);
      row += wx[i] * fract((x + y + 2 * d) * (x + d));
    }
    sum += wy[j] * row;
    sx += wx[j] * wx[j];
    sy += wy[j] * wy[j];
  }
  return 0.5f + (sum - 0.5f) * 0.75f / std::sqrt(sx * sy);
}

float scratch_lines(V2 uv, float scale, float length, float angle, float spread, float width, int first) {
  float v = 0;
  for (int layer = 0; layer < 2; ++layer) {
    const V2 p{uv.x * scale + (layer ? 0.5f : 0.0f), uv.y * scale + (layer ? 0.5f : 0.0f)};
    const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const V2 h = hash2({ix + ox, iy + oy}, {scale, scale}, seed_k(first + layer));
        const float h2 = fract(h.x * 7.13f + h.y * 3.71f);
        const float a = (angle + (h2 - 0.5f) * spread) * 6.2831855f;
        const float dx = std::cos(a), dy = std::sin(a);
        const float rx = ox + h.x - fx, ry = oy + h.y - fy;
        const float half = length * (0.5f + 0.5f * h.x) * 0.5f;
        const float t = std::min(std::max(-(rx * dx + ry * dy), -half), half);
        const float qx = rx + dx * t, qy = ry + dy * t;
        v = std::max(v, clamp01(1 - std::sqrt(qx * qx + qy * qy) / width) * (0.3f + 0.7f * h2));
      }
  }
  return v;
}

float clouds_pixel(V2 uv) {
  // Levels 1..7 of soft spots, each on the 3 × 3 cells around the pixel; a
  // spot's value is its rank among its siblings', less 1.5. (The FX-map's
  // seed, a hash of the graph's, does not matter to the cost.)
  float norm = 0;
  for (int k = 0; k < 7; ++k) norm += std::pow(0.65f, float(k));
  float v = 0.5f;
  for (int level = 1; level <= 7; ++level) {
    const float cells = float(1 << level), side = 1.0f / cells;
    const float w = std::pow(0.65f, float(level - 1)) / norm;
    const float cx = std::floor(uv.x * cells), cy = std::floor(uv.y * cells);
    const V2 seed{kSeed.x + level * 131.0f, kSeed.y + level * 71.0f};
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const V2 cell{cx + ox, cy + oy};
        const V2 parent{std::floor(cell.x * 0.5f), std::floor(cell.y * 0.5f)};
        const V2 upper = hash2(parent, {1048576, 1048576}, seed);
        const V2 lower = hash2(parent, {1048576, 1048576}, {seed.x + 37, seed.y + 59});
        const float px0 = cell.x - 2 * parent.x, py0 = cell.y - 2 * parent.y;
        const float own = py0 == 0 ? (px0 == 0 ? upper.x : upper.y) : (px0 == 0 ? lower.x : lower.y);
        float rank = -1.5f;
        for (float sibling : {upper.x, upper.y, lower.x, lower.y}) rank += own > sibling ? 1.0f : 0.0f;
        const float lum = rank * 0.5f * w;
        const V2 j = hash2(cell, {1048576, 1048576}, {kSeed.x + level * 53.0f + 17, kSeed.y + level * 89.0f + 29});
        const float px = (cell.x + 0.5f + (j.x - 0.5f) * 0.5f) * side, py = (cell.y + 0.5f + (j.y - 0.5f) * 0.5f) * side;
        const float du = (uv.x - px) / side, dv = (uv.y - py) / side;
        const float r2 = du * du + dv * dv;
        if (r2 <= 2.0f) v += lum * std::exp(-4.0f * r2);
      }
  }
  return clamp01(v);
}

float grunge_pixel(V2 uv) {
  // The flow field's slope moves the blotches; specks multiply, scratches screen.
  const float fp = 12;
  const float e = 1.0f / kSide;
  const float gx = value_noise({(uv.x + e) * fp, uv.y * fp}, {fp, fp}, seed_k(11)) -
                   value_noise({(uv.x - e) * fp, uv.y * fp}, {fp, fp}, seed_k(11));
  const float gy = value_noise({uv.x * fp, (uv.y + e) * fp}, {fp, fp}, seed_k(11)) -
                   value_noise({uv.x * fp, (uv.y - e) * fp}, {fp, fp}, seed_k(11));
  const V2 w{uv.x + gx * 0.5f, uv.y + gy * 0.5f};
  const float blotch = contrast(0.5f + 1.6f * octaves(w, 3, 7, 0.55f, 2, [](float n) { return n; }), 1.2f);
  const Cells dots = cell_distances({uv.x * 48, uv.y * 48}, {48, 48}, seed_k(12), 0.8f);
  const float speck = clamp01((dots.f1 - std::max(dots.id - 0.6f, 0.0f) * 0.6f) * 14);
  const float specked = blotch * (1 - 0.7f + 0.7f * speck);
  const float lines = scratch_lines(uv, 8, 0.9f, 0.12f, 0.1f, 0.015f, 13) * 0.5f;
  return 1 - (1 - specked) * (1 - lines);
}

// The graph and its loop, side by side.
template <class F>
void add(const std::string& name, F fn) {
  benchmark::RegisterBenchmark(("BM_Noise/" + name).c_str(),
                               [name](benchmark::State& s) { BM_Graph(s, "noises", name); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("BM_Loop/" + name).c_str(), [fn](benchmark::State& s) {
    if (!__builtin_cpu_supports("avx2")) {
      s.SkipWithError("the loops need AVX2");
      return;
    }
    BM_Loop(s, fn);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

void register_all() {
  add("white_noise", [](V2 uv) { return contrast(hash({std::floor(uv.x * kSide), std::floor(uv.y * kSide)}, {kSide, kSide}, seed_k(0)), 1); });
  add("value_noise", [](V2 uv) { return contrast(smooth_value_noise({uv.x * 8, uv.y * 8}, {8, 8}, seed_k(0)), 1); });
  add("perlin_noise", [](V2 uv) { return contrast(0.5f + gradient_noise({uv.x * 8, uv.y * 8}, {8, 8}, seed_k(0)), 1); });
  add("fractal_sum", [](V2 uv) { return contrast(0.5f + 1.6f * octaves(uv, 4, 6, 0.5f, 2, [](float n) { return n; }), 1); });
  add("ridged_fractal", [](V2 uv) {
    const float v = octaves(uv, 4, 6, 0.5f, 2, [](float n) { return (1 - std::fabs(n) * 1.8f) * (1 - std::fabs(n) * 1.8f); });
    return contrast((v - 0.45f) * 1.6f + 0.5f, 1);
  });
  add("turbulence", [](V2 uv) { return contrast(octaves(uv, 4, 6, 0.5f, 2, [](float n) { return std::fabs(n); }) * 3.2f, 1); });
  add("cells", [](V2 uv) { return contrast(cell_distances({uv.x * 8, uv.y * 8}, {8, 8}, seed_k(0), 1).f1 * 1.1f, 1); });
  add("voronoi_edges", [](V2 uv) {
    const Cells c = cell_distances({uv.x * 8, uv.y * 8}, {8, 8}, seed_k(0), 1);
    return clamp01((c.f2 - c.f1) / 0.35f);
  });
  add("crystal", [](V2 uv) { return contrast(cell_distances({uv.x * 8, uv.y * 8}, {8, 8}, seed_k(0), 1).id, 1); });
  add("gaussian_spots", [](V2 uv) {
    const V2 p{uv.x * 10, uv.y * 10};
    const float ix = std::floor(p.x), iy = std::floor(p.y), fx = p.x - ix, fy = p.y - iy;
    // Bells fading to zero within a cell, laid over each other as a screen.
    float dark = 1;
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const V2 h = hash2({ix + ox, iy + oy}, {10, 10}, seed_k(0));
        const float vx = ox + h.x - fx, vy = oy + h.y - fy, d2 = vx * vx + vy * vy;
        const float fade = std::max(1 - d2, 0.0f);
        dark *= 1 - (0.35f + 0.65f * fract(h.x * 5.37f + h.y * 2.91f)) * std::exp(d2 * (-0.5f / 0.0625f)) * fade * fade;
      }
    return clamp01(1 - dark);
  });
  add("anisotropic_noise", [](V2 uv) {
    float sum = 0, norm = 0, amp = 1;
    for (int k = 0; k < 3; ++k) {
      const float m = float(1 << k);
      const V2 period{4 * m, 96 * m};
      sum += amp * value_noise({uv.x * period.x, uv.y * period.y}, period, seed_k(k));
      norm += amp;
      amp *= 0.5f;
    }
    return contrast((sum / norm - 0.5f) * 2.2f + 0.5f, 1);
  });
  add("scratches", [](V2 uv) { return scratch_lines(uv, 10, 0.8f, 0.1f, 0.08f, 0.02f, 0); });
  add("clouds", clouds_pixel);
  add("grunge", grunge_pixel);
}

#pragma GCC pop_options

const bool registered = [] {
  register_all();
  return true;
}();

}  // namespace
}  // namespace olv
