// The patterns of the library folder (assets/sbs/patterns) cooked at 2048²
// on all cores, each beside a straight C++ loop computing the same pattern
// at its defaults, with the same hash and lattice, over the same pixels: the
// floor a CPU reaches. The loops compute only what the defaults use; a
// graph settles once per cook the modes it chooses with if-else (waves, the
// gradients' mirror) and computes every variant its other inputs blend
// without branches, and each input's arithmetic, a phase of 0 included. For the
// FX-map patterns (tile generator, splatter) the floor is the same shape
// image computed on all cores and the same splats drawn by a plain loop, as
// the FX-map draws them (one thread, Max, bilinear). Read the two rows of
// each pattern side by side (graph time over loop time); the goal is 3 or
// less.
//
//   BM_Pattern/<name>   the graph, cooked from its package (a fresh cache each time)
//   BM_Loop/<name>      the loop
#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/library_loops.hpp"

namespace olv {
namespace {

constexpr float kW = float(kSide);

// ---- The loops, compiled for AVX2 as the pieces they are built from. ----
#pragma GCC push_options
#pragma GCC target("avx2")

inline float tri(float s) { return 1 - std::fabs(2 * fract(s) - 1); }
inline float odd(float k) { return k - std::floor(k / 2) * 2; }
inline float len(float x, float y) { return std::sqrt(x * x + y * y); }
inline float ramp(float d, float edge, float bevel) { return clamp01((0.5f * edge - d) / (edge + bevel)); }

float fractal(V2 uv, float base, int octaves, float roughness, int first) {
  float freq = base, amp = 1, sum = 0, norm = 0;
  for (int k = 0; k < octaves; ++k) {
    sum += amp * gradient_noise({uv.x * freq, uv.y * freq}, {freq, freq}, seed_k(first + k));
    norm += amp;
    freq *= 2;
    amp *= roughness;
  }
  return sum / norm;
}

// The two outputs of a tiled pattern.
struct Tile {
  float height, random;
};
inline Tile tile_outputs(float d, float id, float aa, float bevel, float luminance_random) {
  return {ramp(-d, aa, bevel * 0.5f) * (1 - luminance_random * id), ramp(-d, aa, 0) * (0.02f + 0.98f * id)};
}

Tile bricks(V2 uv) {
  const float nx = 4, ny = 8, row = std::floor(uv.y * ny);
  const float x = uv.x * nx - 0.5f * odd(row);
  const float cx = std::floor(x), fx = x - cx, fy = uv.y * ny - row;
  const float along = (0.5f - std::fabs(fx - 0.5f)) * ny / nx;
  const float d = std::min(along, 0.5f - std::fabs(fy - 0.5f)) - 0.08f * 0.5f;
  return tile_outputs(d, hash({cx, row}, {nx, ny}, seed_k(0)), ny / kW, 0.15f, 0.3f);
}

Tile hex_tiles(V2 uv) {
  const float nx = 7, ny = 8;
  const float qx = uv.x * nx, qy = uv.y * ny, r0 = std::floor(qy - 0.5f);
  float best = -8, id = 0;
  for (int dr = 0; dr <= 1; ++dr) {
    const float r = r0 + dr, shift = 0.5f * odd(r), c0 = std::floor(qx - shift);
    for (int dc = 0; dc <= 1; ++dc) {
      const float c = c0 + dc;
      const float vx = std::fabs(qx - (c + 0.5f + shift)), vy = std::fabs(qy - (r + 0.5f)) * 0.8660254f;
      const float inside = 0.5f - std::max(vx, vx * 0.5f + vy * 0.8660254f);
      if (inside > best) {
        best = inside;
        id = hash({c, r}, {nx, ny}, seed_k(0));
      }
    }
  }
  return tile_outputs(best - 0.06f * 0.5f, id, nx / kW, 0.15f, 0.3f);
}

Tile herringbone(V2 uv) {
  const float m = 2, L = 3, n = 2 * L * m;
  const float px = uv.x * n, py = uv.y * n;
  const float j0 = std::floor((px - py) / (2 * L));
  float best = -8, id = 0;
  for (int dj = 0; dj <= 1; ++dj) {
    const float j = j0 + dj, jl = j * L, wraps = std::floor(j / m), jw = j - wraps * m;
    for (int down = 0; down <= 1; ++down) {
      const float i = down ? std::floor(px - jl - L) : std::floor(py + jl);
      const float lx = down ? i + jl + L : i + jl, ly = down ? i - jl + 1 - L : i - jl;
      const float hx = lx + (down ? 1 : L), hy = ly + (down ? L : 1);
      const float inside = std::min(std::min(px - lx, hx - px), std::min(py - ly, hy - py));
      if (inside > best) {
        best = inside;
        id = hash({(i - wraps * L * m) * 2 + down, jw}, {4 * L * m, m}, seed_k(0));
      }
    }
  }
  return tile_outputs(best - 0.08f * 0.5f, id, n / kW, 0.2f, 0.3f);
}

Tile basket_weave(V2 uv) {
  const float n = 4, s = 3;
  const float qx = uv.x * n, qy = uv.y * n, cx = std::floor(qx), cy = std::floor(qy);
  const float fx = qx - cx, fy = qy - cy;
  const bool turn = odd(cx + cy) > 0.5f;
  const float along = turn ? fy : fx, across = (turn ? fx : fy) * s;
  const float strip = std::floor(across);
  const float d = std::min((0.5f - std::fabs(along - 0.5f)) * s, 0.5f - std::fabs(across - strip - 0.5f)) - 0.06f * 0.5f;
  return tile_outputs(d, hash({cx * s + strip, cy}, {n * s, n}, seed_k(0)), n * s / kW, 0.3f, 0.3f);
}

float shape_star(V2 uv) {
  const float radius = 0.4f;
  const float px = (fract(uv.x) - 0.5f) / radius, py = (fract(uv.y) - 0.5f) / radius;
  const float s = 3.1415927f / 5;
  const float t = std::atan2(px, -py) / (2 * s);
  const float folded = std::fabs(t - std::floor(t + 0.5f)) * 2 * s;
  const float r = len(px, py), fx = r * std::cos(folded), fy = r * std::sin(folded);
  const float inner = std::cos(s) * (0.2f + 0.7f * 0.4f);
  const float ex = inner * std::cos(s) - 1, ey = inner * std::sin(s), el = len(ex, ey);
  const float d = ((fx - 1) * ey - fy * ex) / el;
  return ramp(d, 1 / (kW * radius), 0.2f);
}

// Rings from the nearest heart along one axis, `n` of them to where two
// copies meet, rounded off half a ring from there.
inline float rings_off(float x, float n) {
  const float b = (0.5f - std::fabs(x - std::floor(x + 0.5f))) * 2 * n;
  return std::sqrt(n * n + 0.25f) - std::sqrt(b * b + 0.25f);
}

float wood(V2 uv) {
  const float wx = fractal(uv, 3, 3, 0.5f, 0), wy = fractal(uv, 3, 3, 0.5f, 4);
  const V2 heart = hash2({0, 0}, {1, 1}, seed_k(9));
  const float px = uv.x - heart.x + wx * 0.1f, py = uv.y - heart.y + wy * 0.1f;
  const float shift = 8 - 0.1f - rings_off(0.5f, 8);
  const float ring = 1 - std::pow(fract(len(rings_off(px, 8), rings_off(py, 2)) + shift), 1 + 7 * 0.6f);
  const float fibre = value_noise({px * 64, py * 4}, {64, 4}, seed_k(8));
  return clamp01(ring * (1 - 0.25f * clamp01((fibre - 0.35f) * 2)) * (0.9f + 0.3f * wy));
}

float marble(V2 uv) {
  const float s = 3 * (uv.x + uv.y) + 1.5f * fractal(uv, 3, 5, 0.5f, 0);
  return std::pow(std::fabs(std::sin(s * 3.1415927f)), 1.05f - 0.7f);
}

// A tiled pattern's two outputs.
template <class F>
void BM_TileLoop(benchmark::State& state, F fn) {
  std::vector<float> height(std::size_t{kSide} * kSide), random(height.size());
  for (auto _ : state) {
    tbb::parallel_for(std::uint32_t{0}, kSide, [&](std::uint32_t y) {
      const float v = (float(y) + 0.5f) / kW;
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const Tile t = fn({(float(x) + 0.5f) / kW, v});
        height[std::size_t{y} * kSide + x] = t.height;
        random[std::size_t{y} * kSide + x] = t.random;
      }
    });
    benchmark::DoNotOptimize(height.data());
    benchmark::DoNotOptimize(random.data());
  }
}

// ---- Splats, as the FX-map draws them. ----

struct SplatAt {
  float x, y, sx, sy, turns, grey;
};

// The bilinear sample of a grey image at (s, t) in [0, 1], clamped.
inline float sample(const std::vector<float>& im, std::uint32_t side, float s, float t) {
  const float x = s * float(side) - 0.5f, y = t * float(side) - 0.5f;
  const float x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
  auto at = [&](float cx, float cy) {
    const auto ix = std::uint32_t(std::min(std::max(cx, 0.0f), float(side - 1)));
    const auto iy = std::uint32_t(std::min(std::max(cy, 0.0f), float(side - 1)));
    return im[std::size_t{iy} * side + ix];
  };
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return top + (bottom - top) * fy;
}

// The shape image's side: half the output's, as in the graphs.
constexpr std::uint32_t kShapeSide = kSide / 2;

// Draws every splat of the shape image `shape` by Max into `out`, wrapping.
void draw_splats(const std::vector<SplatAt>& splats, const std::vector<float>& shape, std::vector<float>& out) {
  const auto side = std::int64_t{kSide};
  for (const SplatAt& s : splats) {
    const float a = s.turns * 6.2831855f, sn = std::sin(a), cs = std::cos(a);
    const float px = fract(s.x), py = fract(s.y);
    const float ex = std::fabs(s.sx * cs) * 0.5f + std::fabs(s.sy * sn) * 0.5f;
    const float ey = std::fabs(s.sx * sn) * 0.5f + std::fabs(s.sy * cs) * 0.5f;
    const auto x0 = std::int64_t(std::floor((px - ex) * kW)), x1 = std::int64_t(std::ceil((px + ex) * kW));
    const auto y0 = std::int64_t(std::floor((py - ey) * kW)), y1 = std::int64_t(std::ceil((py + ey) * kW));
    for (std::int64_t y = y0; y < y1; ++y) {
      float* row = out.data() + std::size_t(((y % side) + side) % side) * kSide;
      for (std::int64_t x = x0; x < x1; ++x) {
        const float dx = (float(x) + 0.5f) / kW - px, dy = (float(y) + 0.5f) / kW - py;
        const float u = 2 * (cs * dx + sn * dy) / s.sx, v = 2 * (cs * dy - sn * dx) / s.sy;
        if (std::fabs(u) > 1 || std::fabs(v) > 1) continue;
        float& d = row[((x % side) + side) % side];
        d = std::max(d, sample(shape, kShapeSide, u * 0.5f + 0.5f, v * 0.5f + 0.5f) * s.grey);
      }
    }
  }
}

// A splat's random values, as the graphs hash them (the FX-map's seed 0).
inline V2 splat_random(V2 cell, V2 period, int k) {
  const V2 once = hash2(cell, period, {157.0f * k, 311.0f * k});
  return hash2({std::floor(once.x * 4096), std::floor(once.y * 4096)}, {4096, 4096}, {0, 0});
}

// The splats' shape image (half the output's side) on all cores, then the
// splats one by one.
template <class Shape, class Splats>
void BM_SplatLoop(benchmark::State& state, Shape shape_at, Splats make_splats) {
  std::vector<float> shape(std::size_t{kShapeSide} * kShapeSide), out(std::size_t{kSide} * kSide);
  const float side = float(kShapeSide);
  for (auto _ : state) {
    tbb::parallel_for(std::uint32_t{0}, kShapeSide, [&](std::uint32_t y) {
      const float v = (float(y) + 0.5f) / side;
      for (std::uint32_t x = 0; x < kShapeSide; ++x)
        shape[std::size_t{y} * kShapeSide + x] = shape_at({(float(x) + 0.5f) / side, v});
    });
    std::fill(out.begin(), out.end(), 0.0f);
    draw_splats(make_splats(), shape, out);
    benchmark::DoNotOptimize(out.data());
  }
}

// A rounded square filling the frame (corner radius 0.14), bevel 0.1, its
// edge one output pixel wide in a splat `pixels` wide.
float rounded_square(V2 uv, float pixels) {
  const float px = (uv.x - 0.5f) * 2, py = (uv.y - 0.5f) * 2, rc = 0.05f + 0.9f * 0.1f;
  const float qx = std::fabs(px) - (1 - rc), qy = std::fabs(py) - (1 - rc);
  const float d = len(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - rc;
  return ramp(d, 2 / pixels, 0.1f);
}

std::vector<SplatAt> tiles() {
  std::vector<SplatAt> out;
  for (int i = 0; i < 64; ++i) {
    const float row = std::floor(float(i) / 8), col = float(i) - row * 8;
    out.push_back({(col + 0.5f) / 8, (row + 0.5f) / 8, 0.9f / 8, 0.9f / 8, 0, 1});
  }
  return out;
}

// A disc squashed by 0.3, bevel 0.15.
float squashed_disc(V2 uv, float pixels) {
  const float px = (uv.x - 0.5f) * 2, py = (uv.y - 0.5f) * 2 / 0.7f;
  return ramp(len(px, py) - 1, 2 / pixels, 0.15f);
}

std::vector<SplatAt> drops() {
  std::vector<SplatAt> out;
  for (int i = 0; i < 150; ++i) {
    const V2 at = splat_random({float(i), 0}, {65536, 1}, 0);
    const V2 h = splat_random({float(i), 0}, {65536, 1}, 1);
    const V2 r = splat_random({float(i), 0}, {65536, 1}, 2);
    const float k = 0.1f * (1 - 0.6f * h.x);
    out.push_back({at.x, at.y, k, k, r.x - 0.5f, 1 - 0.6f * r.y});
  }
  return out;
}

template <class Loop>
void add(const std::string& name, Loop loop) {
  benchmark::RegisterBenchmark(("BM_Pattern/" + name).c_str(),
                               [name](benchmark::State& s) { BM_Graph(s, "patterns", name); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark(("BM_Loop/" + name).c_str(), [loop](benchmark::State& s) {
    if (!__builtin_cpu_supports("avx2")) {
      s.SkipWithError("the loops need AVX2");
      return;
    }
    loop(s);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}

template <class F>
auto plain(F fn) {
  return [fn](benchmark::State& s) { BM_Loop(s, fn); };
}
template <class F>
auto tiled(F fn) {
  return [fn](benchmark::State& s) { BM_TileLoop(s, fn); };
}

// Waves at its defaults: three sine trains of about 4 waves, a golden
// angle apart, on whole wave vectors, summed about middle grey.
struct WaveTrain {
  float kx, ky, start, weight;
};
constexpr float kTrainTurns[] = {0.0f, 2.3999632f, 4.7999264f};
constexpr float kTrainCounts[] = {1.0f, 0.87f, 1.19f};
constexpr float kTrainWeights[] = {1.0f, 0.85f, 0.7f};
const std::array<WaveTrain, 3> kTrains = [] {
  std::array<WaveTrain, 3> t{};
  for (int j = 0; j < 3; ++j) {
    const float m = std::max(4 * kTrainCounts[j], 1.0f);
    t[j] = {std::floor(std::cos(kTrainTurns[j]) * m + 0.5f), std::floor(std::sin(kTrainTurns[j]) * m + 0.5f),
            0.31f * float(j), kTrainWeights[j]};
  }
  return t;
}();
const float kTrainsNorm = 0.85f / std::sqrt(1.0f + 0.85f * 0.85f + 0.7f * 0.7f);
float waves(V2 uv) {
  float sum = 0;
  for (const WaveTrain& t : kTrains)
    sum += t.weight * -0.5f * std::cos((uv.x * t.kx + uv.y * t.ky + t.start) * 6.2831855f);
  return clamp01(0.5f + sum * kTrainsNorm);
}

void register_all() {
  add("linear_gradient", plain([](V2 uv) { return tri(uv.x); }));
  add("radial_gradient", plain([](V2 uv) {
        const float vx = fract(uv.x) - 0.5f, vy = fract(uv.y) - 0.5f;
        return fract(clamp01(1 - len(vx, vy) / 0.5f));
      }));
  add("angular_gradient", plain([](V2 uv) {
        const float vx = uv.x - 0.5f, vy = uv.y - 0.5f;
        return fract(std::atan2(vy, vx) / 6.2831855f + 1.25f) * clamp01((0.5f - len(vx, vy)) * kW - 0.5f);
      }));
  add("wave", plain([](V2 uv) { return 0.5f - 0.5f * std::cos(6 * uv.x * 6.2831855f); }));
  add("waves", plain(waves));
  add("checker", plain([](V2 uv) {
        const float edge = 8 / (2 * kW);
        const float sx = std::min(std::max((tri(uv.x * 4 + 0.25f) - 0.5f) / edge, -1.0f), 1.0f);
        const float sy = std::min(std::max((tri(uv.y * 4 + 0.25f) - 0.5f) / edge, -1.0f), 1.0f);
        return 0.5f + 0.5f * sx * sy;
      }));
  add("shape", plain(shape_star));
  add("tile_generator", [](benchmark::State& s) {
    BM_SplatLoop(s, [](V2 uv) { return rounded_square(uv, kW * 0.9f / 8); }, tiles);
  });
  add("bricks", tiled(bricks));
  add("hex_tiles", tiled(hex_tiles));
  add("herringbone", tiled(herringbone));
  add("basket_weave", tiled(basket_weave));
  add("polka_dots", plain([](V2 uv) {
        const float qx = uv.x * 8, qy = uv.y * 8, row = std::floor(qy), x = qx - 0.5f * odd(row);
        return ramp(len(fract(x) - 0.5f, qy - row - 0.5f) - 0.3f, 8 / kW, 0);
      }));
  add("splatter", [](benchmark::State& s) {
    BM_SplatLoop(s, [](V2 uv) { return squashed_disc(uv, kW * 0.1f * 0.7f); }, drops);
  });
  add("wood", plain(wood));
  add("marble", plain(marble));
}

#pragma GCC pop_options

const bool registered = [] {
  register_all();
  return true;
}();

}  // namespace
}  // namespace olv
