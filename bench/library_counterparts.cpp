// The second set of the library's generators (the noises and patterns known
// by their common names: Voronoi, Gabor, magic, the multifractals, shapes
// with a width and a height...) cooked at 2048² on all cores, each beside
// the straight C++ loop a product would write for the same picture at the
// graph's defaults: an integer hash of the cell, only the work the defaults
// ask for (one metric, one feature, one profile), and the same pixels on
// all cores. Read the two rows of each generator side by side (graph time
// over loop time); the goal is 3 or less.
//
//   BM_Graph/<name>   the graph, cooked from its package (a fresh cache each time)
//   BM_Loop/<name>    the loop
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/library_loops.hpp"

namespace olv {
namespace {

constexpr float kTau = 6.2831855f;

// ---- The loops, compiled for AVX2 as the pieces they are built from. ----
#pragma GCC push_options
#pragma GCC target("avx2")

// A random 32-bit word of a lattice cell (wrapped by the period) and a seed.
inline std::uint32_t cell_word(int x, int y, int period, std::uint32_t seed) {
  // The remainder takes the sign of the dividend, hence the correction: with period 8, cell -1
  // becomes 7 and cell 8 becomes 0. Wrapping before hashing is what makes opposite edges of a
  // picture match. The period must be positive.
  x %= period;
  y %= period;
  if (x < 0) x += period;
  if (y < 0) y += period;
  // Unsigned products wrap by definition, so overflow is harmless here. The shifts and
  // multiplications below carry high bits into low ones, which matters to callers that test single
  // low bits. Cell (0, 0) with seed 0 yields 0.
  std::uint32_t h = std::uint32_t(x) * 0x8da6b343u ^ std::uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}
// Two random values in [0, 1) of a word, of 16 bits each.
inline V2 unit2(std::uint32_t h) { return {float(h & 0xFFFFu) * 0x1p-16f, float(h >> 16) * 0x1p-16f}; }
// 24 bits fit a float exactly, so the result stays below 1; converting the full 32 bits could
// round up to 1.
inline float unit(std::uint32_t h) { return float(h >> 8) * 0x1p-24f; }

inline float gradient(V2 p, int period, std::uint32_t seed) {
  const float fx0 = std::floor(p.x), fy0 = std::floor(p.y), fx = p.x - fx0, fy = p.y - fy0;
  const int ix = int(fx0), iy = int(fy0);
  // The quintic fade has zero slope and curvature at 0 and 1, so neighbouring cells join without a
  // crease. At 0.5 it gives 0.125 * 4 = 0.5.
  const float ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10), uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
  auto corner = [&](int ox, int oy) {
    // Each corner gets a unit vector at a random angle, dotted with the offset from that corner.
    // The noise is therefore signed, and 0 on the lattice points.
    const float a = unit(cell_word(ix + ox, iy + oy, period, seed)) * kTau;
    return std::cos(a) * (fx - ox) + std::sin(a) * (fy - oy);
  };
  const float a = corner(0, 0), b = corner(1, 0), c = corner(0, 1), d = corner(1, 1);
  const float top = a + (b - a) * ux, bottom = c + (d - c) * ux;
  return top + (bottom - top) * uy;
}

inline float value(V2 p, int px, int py, std::uint32_t seed) {
  const float fx0 = std::floor(p.x), fy0 = std::floor(p.y), fx = p.x - fx0, fy = p.y - fy0;
  const int ix = int(fx0), iy = int(fy0);
  const float ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  auto at = [&](int ox, int oy) {
    // x is wrapped by px here, then cell_word wraps both axes by py. That leaves x alone as long
    // as px is no larger than py and p.x is not negative, as with 8 and 48 in fibres().
    return unit(cell_word((ix + ox) % px, iy + oy, py, seed));
  };
  const float a = at(0, 0), b = at(1, 0), c = at(0, 1), d = at(1, 1);
  const float top = a + (b - a) * ux, bottom = c + (d - c) * ux;
  return top + (bottom - top) * uy;
}

// `fn` of every pixel centre, an RGBA pixel each, rows on all cores.
template <class F>
void BM_ColourLoop(benchmark::State& state, F fn) {
  std::vector<float> out(std::size_t{kSide} * kSide * 4);
  for (auto _ : state) {
    // A task writes to its own row and nowhere else, so the rows need no locking. The buffer is
    // allocated once, outside the timing.
    tbb::parallel_for(std::uint32_t{0}, kSide, [&](std::uint32_t y) {
      float* row = out.data() + std::size_t{y} * kSide * 4;
      const float v = (float(y) + 0.5f) / kSide;
      for (std::uint32_t x = 0; x < kSide; ++x) {
        const std::array<float, 3> c = fn({(float(x) + 0.5f) / kSide, v}, x, y);
        row[4 * x] = c[0];
        row[4 * x + 1] = c[1];
        row[4 * x + 2] = c[2];
        row[4 * x + 3] = 1.0f;
      }
    });
    benchmark::DoNotOptimize(out.data());
  }
}

float voronoi_f1(V2 uv) {
  const V2 p{uv.x * 8, uv.y * 8};
  const float fx0 = std::floor(p.x), fy0 = std::floor(p.y), fx = p.x - fx0, fy = p.y - fy0;
  // Above any squared distance the search can meet: each axis offset stays within 2 cells, so the
  // square stays within 8.
  float best = 64;
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const V2 h = unit2(cell_word(int(fx0) + ox, int(fy0) + oy, 8, 1));
      const float vx = ox + h.x - fx, vy = oy + h.y - fy;
      // Squares are enough to find the nearest point, which leaves one square root for the whole
      // pixel.
      best = std::min(best, vx * vx + vy * vy);
    }
  return clamp01(std::sqrt(best) * 1.1f);
}

float gabor(V2 uv) {
  const V2 p{uv.x * 8, uv.y * 8};
  const float fx0 = std::floor(p.x), fy0 = std::floor(p.y), fx = p.x - fx0, fy = p.y - fy0;
  const float k = 3 * kTau, dx = k * std::cos(0.125f * kTau), dy = k * std::sin(0.125f * kTau);
  float sum = 0;
  for (std::uint32_t layer = 0; layer < 2; ++layer)
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const std::uint32_t w = cell_word(int(fx0) + ox, int(fy0) + oy, 8, layer);
        const V2 h = unit2(w);
        const float vx = ox + h.x - fx, vy = oy + h.y - fy;
        // h has used up the bits of w, so an odd multiplication stirs them for a third value,
        // mapped to [-1, 1).
        const float weight = 2 * unit(w * 0x9e3779b9u) - 1;
        // The bell has fallen to about 0.002 at a distance of one cell. Points outside the 3 by 3
        // cells are at least that far away, so leaving them out hardly shows.
        sum += weight * std::exp((vx * vx + vy * vy) * -kTau) * std::cos(vx * dx + vy * dy);
      }
  return clamp01(0.5f + 0.55f * sum);
}

std::array<float, 3> colour_per_pixel(V2, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t h = cell_word(int(x), int(y), int(kSide), 7);
  const V2 rg = unit2(h);
  return {rg.x, rg.y, unit(h * 0x9e3779b9u)};
}

std::array<float, 3> magic(V2 uv) {
  const float ux = uv.x * 2 * kTau, uy = uv.y * 2 * kTau;
  float a = std::sin(ux + uy), b = std::cos(uy - ux), c = -std::cos(ux + uy);
  // This reads the first a and b, and the next line reads the new b with the first a; swapping the
  // two lines changes the picture.
  b = -std::cos(a - b + c);
  a = std::cos(a - b - c);
  return {clamp01(0.5f - a * 0.5f), clamp01(0.5f - b * 0.5f), clamp01(0.5f - c * 0.5f)};
}

// The octaves of the multifractals at their defaults: scale 4, six
// octaves, dimension 1 and lacunarity 2 (each octave half as strong).
template <class Step>
void octaves(V2 uv, Step step) {
  int freq = 4;
  float pwr = 1;
  for (std::uint32_t k = 0; k < 6; ++k) {
    // The frequency is also the period, so each octave from 4 to 128 tiles. The factor 1.4
    // stretches the noise, which reaches about 0.7, to roughly [-1, 1]. Steps keep running state,
    // so they must be called from coarse to fine.
    step(k, 1.4f * gradient({uv.x * freq, uv.y * freq}, freq, k), pwr);
    freq *= 2;
    pwr *= 0.5f;
  }
}

float multifractal(V2 uv) {
  float v = 1;
  octaves(uv, [&](std::uint32_t, float n, float pwr) { v *= 1 + pwr * n * 0.6f; });
  // The logarithm turns the product into a sum around mid grey: noise of 0 throughout leaves v at
  // 1 and gives 0.5. The lower limit keeps it defined if a factor reaches 0 or less.
  return clamp01(0.5f + std::log(std::max(v, 0.00001f)) * 0.95f);
}

float hetero_terrain(V2 uv) {
  float v = 0;
  // The first octave sets the height, since a v of 0 would cancel each later term. The rest add in
  // proportion to the height so far, which keeps low ground smooth.
  octaves(uv, [&](std::uint32_t k, float n, float pwr) { v = k == 0 ? 1 + n : v + (n + 1) * pwr * v; });
  return clamp01((v - 1) * 0.24f + 0.2f);
}

float hybrid_multifractal(V2 uv) {
  float v = 0, weight = 1;
  octaves(uv, [&](std::uint32_t, float n, float pwr) {
    // Capped before use, so strong octaves cannot amplify later ones without limit. With n = 0 the
    // first three octaves add 1, 0.5 and 0.125.
    weight = std::min(weight, 1.0f);
    const float signal = (n + 1) * pwr;
    v += weight * signal;
    weight *= signal;
  });
  return clamp01((v - 1) * 0.49f + 0.22f);
}

float ridged_multifractal(V2 uv) {
  float v = 0, norm = 0, signal = 0;
  octaves(uv, [&](std::uint32_t k, float n, float pwr) {
    // Taken from the previous octave's signal, so it must be read before signal is overwritten
    // below. Ridges lie where n crosses 0, and detail gathers on them.
    const float weight = k == 0 ? 1 : clamp01(signal);
    const float s = 1 - std::fabs(n);
    signal = s * s * weight;
    v += signal * pwr;
    norm += pwr;
  });
  return clamp01(v / norm * 1.2f);
}

float fibres(V2 uv) {
  float v = 0;
  // One pixel's size in the units of across: 48 rows over 2048 pixels, doubled, about 0.047.
  const float pixel = 48 * 2.0f / kSide;
  for (std::uint32_t layer = 0; layer < 3; ++layer) {
    // The wander noise is 2 cells across and 3 + layer down.
    const int down = 3 + int(layer);
    const float wx = uv.x * 2, wy = uv.y * down;
    const float fx0 = std::floor(wx), fy0 = std::floor(wy), fx = wx - fx0, fy = wy - fy0;
    const float ux = fx * fx * fx * (fx * (fx * 6 - 15) + 10), uy = fy * fy * fy * (fy * (fy * 6 - 15) + 10);
    auto corner = [&](int ox, int oy) {
      // The two axes have different periods and are wrapped here, so cell_word gets a period too
      // large to wrap them again. Seeds 3 * layer, + 1 and + 2 keep the draws of the layers apart.
      const float a = unit(cell_word((int(fx0) + ox) % 2, (int(fy0) + oy) % down, 1 << 20, 3 * layer)) * kTau;
      return std::cos(a) * (fx - ox) + std::sin(a) * (fy - oy);
    };
    const float a = corner(0, 0), b = corner(1, 0), c = corner(0, 1), d = corner(1, 1);
    const float top = a + (b - a) * ux, bottom = c + (d - c) * ux;
    const float y = uv.y * 48 + 0.5f * 6 * (top + (bottom - top) * uy);
    const float row = std::floor(y);
    const V2 h = unit2(cell_word(int(row), 0, 48, 3 * layer + 1));
    const float across = std::fabs(y - row - 0.25f - 0.5f * h.x) * 2;
    const float profile = clamp01((0.35f * 0.5f - across) / pixel + 0.5f);
    // Sampling at row + 0.5 makes the value depend on x and the row alone, so a fibre breaks
    // squarely across its width.
    const float along = value({uv.x * 8, row + 0.5f}, 8, 48, 3 * layer + 2);
    v = std::max(v, profile * clamp01((along - 0.6f + 0.35f) * 6) * (0.35f + 0.65f * h.y));
  }
  return v;
}

// d is a signed distance in image widths, negative inside. The edge becomes a ramp one pixel wide:
// 0.5 at d = 0, and 0 from half a pixel outside.
inline float shape_height(float d) { return clamp01((0.5f / kSide - d) * kSide); }
inline V2 centred(V2 uv) { return {uv.x - 0.5f, uv.y - 0.5f}; }

float ellipse(V2 uv) {
  const V2 p = centred(uv);
  const float rx = 0.4f, ry = 0.25f;
  const float qx = p.x / rx, qy = p.y / ry, k1 = std::sqrt(qx * qx + qy * qy);
  const float sx = p.x / (rx * rx), sy = p.y / (ry * ry), k2 = std::sqrt(sx * sx + sy * sy);
  // The implicit function divided by its gradient's length approximates the distance near the
  // outline without solving for the nearest point. The lower limit avoids dividing by 0 at the
  // exact centre.
  return shape_height(k1 * (k1 - 1) / std::max(k2, 0.000001f));
}

inline float box(V2 p, float hx, float hy, float r) {
  // The box is shrunk by r here and the final - r grows it back, so rounding leaves the outer size
  // at hx by hy. r should not exceed the smaller of the two.
  const float qx = std::fabs(p.x) - hx + r, qy = std::fabs(p.y) - hy + r;
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float rounded_polygon(V2 uv) {
  // Six sides, 0.8 across, roundness 0.2.
  const V2 c = centred(uv);
  const float px = c.x / 0.4f, py = c.y / 0.4f;
  const float an = 3.1415927f / 6;
  const float t = (std::atan2(px, -py) + an) / (2 * an);
  // Folds the plane into half of one 60 degree sector: 0 is the middle of a side and 30 degrees a
  // corner, so a single edge stands for all six.
  const float folded = std::fabs(t - std::floor(t + 0.5f)) * 2 * an;
  const float rad = std::sqrt(px * px + py * py);
  const float qx = rad * std::cos(folded), qy = rad * std::sin(folded);
  // The inner polygon is smaller by the rounding radius, which is subtracted again from the
  // distance, so the sides stay where they were.
  const float round = 0.2f * std::cos(an), apothem = std::cos(an) - round, half = apothem * std::tan(an);
  const float dx = qx - apothem, dy = qy - std::min(std::max(qy, 0.0f), half);
  const float d = std::sqrt(dx * dx + dy * dy) * (dx > 0 ? 1.0f : -1.0f) - round;
  // The work above is in units of the 0.4 radius; shape_height expects image widths.
  return shape_height(d * 0.4f);
}

float truchet(V2 uv) {
  const float px = uv.x * 8, py = uv.y * 8, ix = std::floor(px), iy = std::floor(py);
  const std::uint32_t h = cell_word(int(ix), int(iy), 8, 0);
  float fx = px - ix, fy = py - iy;
  // The arcs circle two opposite corners, so flipping one axis moves them to the other pair and
  // flipping both changes nothing. They meet the cell edges at the midpoints, so lines connect
  // whichever way neighbours turn.
  if (h & 1u) fx = 1 - fx;
  if (h & 2u) fy = 1 - fy;
  const float r0 = std::fabs(std::sqrt(fx * fx + fy * fy) - 0.5f);
  const float r1 = std::fabs(std::sqrt((fx - 1) * (fx - 1) + (fy - 1) * (fy - 1)) - 0.5f);
  return clamp01((0.1f - std::min(r0, r1)) * (kSide / 8.0f) + 0.5f);
}

float weave(V2 uv) {
  // Plain weave of 16 threads, gap 0.15, roundness 0.5.
  const float px = uv.x * 16, py = uv.y * 16, ix = std::floor(px), iy = std::floor(py);
  const float fx = px - ix, fy = py - iy;
  // Cells alternate like a chessboard between the vertical and the horizontal thread on top.
  const bool down = ((int(ix) + int(iy)) & 1) != 0;
  const float across = down ? fx : fy, along = down ? fy : fx;
  const float half = 0.5f - 0.075f, c = std::fabs(across - 0.5f) / half;
  // In the gap c exceeds 1, so the clamp must come before the square root. The second factor
  // softens the thread's edge over one pixel.
  const float profile = std::sqrt(clamp01(1 - c * c)) * clamp01((half - std::fabs(across - 0.5f)) * (kSide / 16.0f) + 0.5f);
  // Full height mid-cell, falling to 70% at both ends, where the thread dips under its neighbours.
  return profile * (1 - 0.3f * (1 - std::sin(along * 3.1415927f)));
}

void add_graph(const std::string& folder, const std::string& name) {
  // The strings are captured by value because the benchmark runs after this call has returned.
  // Real time is reported since the cooking may spread over threads whose CPU time the main thread
  // does not see.
  benchmark::RegisterBenchmark(("BM_Graph/" + name).c_str(),
                               [folder, name](benchmark::State& s) { BM_Graph(s, folder, name); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
template <class Loop>
void add(const std::string& folder, const std::string& name, Loop loop) {
  add_graph(folder, name);
  benchmark::RegisterBenchmark(("BM_Loop/" + name).c_str(), [loop](benchmark::State& s) {
    // Tested when the benchmark runs, before the loop is entered; without AVX2 this row reports an
    // error and the graph's row still runs.
    if (!__builtin_cpu_supports("avx2")) {
      s.SkipWithError("the loops need AVX2");
      return;
    }
    loop(s);
  })->Unit(benchmark::kMillisecond)->UseRealTime();
}
template <class F>
auto grey(F fn) {
  return [fn](benchmark::State& s) { BM_Loop(s, fn); };
}
template <class F>
auto colour(F fn) {
  return [fn](benchmark::State& s) { BM_ColourLoop(s, fn); };
}

void register_all() {
  add("noises", "voronoi", grey(voronoi_f1));
  add("noises", "gabor_noise", grey(gabor));
  add("noises", "colour_noise", colour(colour_per_pixel));
  add("noises", "magic", colour([](V2 uv, std::uint32_t, std::uint32_t) { return magic(uv); }));
  add("noises", "multifractal", grey(multifractal));
  add("noises", "hetero_terrain", grey(hetero_terrain));
  add("noises", "hybrid_multifractal", grey(hybrid_multifractal));
  add("noises", "ridged_multifractal", grey(ridged_multifractal));
  add("noises", "fibres", grey(fibres));
  add("patterns", "gradient", grey([](V2 uv) { return 1 - std::fabs(2 * uv.x - 1); }));
  add("patterns", "wave", grey([](V2 uv) { return 0.5f - 0.5f * std::cos(uv.x * 6 * kTau); }));
  add("patterns", "ellipse", grey(ellipse));
  add("patterns", "rectangle", grey([](V2 uv) { return shape_height(box(centred(uv), 0.4f, 0.25f, 0)); }));
  // The radius is 0.3 of the smaller half side, 0.075, so it fits within the box.
  add("patterns", "rounded_rectangle",
      grey([](V2 uv) { return shape_height(box(centred(uv), 0.4f, 0.25f, 0.3f * 0.25f)); }));
  add("patterns", "rounded_polygon", grey(rounded_polygon));
  add("patterns", "truchet", grey(truchet));
  add("patterns", "weave", grey(weave));
}

#pragma GCC pop_options

// Initialising this constant is what registers the benchmarks, before main() selects which to run.
// The packages are not read here; BM_Graph does that on its first run.
const bool registered = [] {
  register_all();
  return true;
}();

}  // namespace
}  // namespace olv
