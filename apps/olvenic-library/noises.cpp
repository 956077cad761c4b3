// Texture generators / Noises: greyscale noises, each a graph of its own.
// Every noise tiles (its lattice frequencies are whole numbers) and takes its
// randomness from the graph's random seed.
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/pieces.hpp"
#include "core/pattern_graph.hpp"

namespace olv::library {

namespace {

constexpr const char* kNoises = "Texture generators/Noises";

FloatInput scale_input(float value, float max = 64.0f, float min = 1.0f) {
  return {"scale", "Scale", value, min, max, "Lattice cells across the image (a whole number, so the noise tiles).",
          true};
}

// The lattice of a noise that draws a random value per cell: two cells
// across at least, as a single cell wraps onto itself and gives every pixel
// the same value.
std::string two_cells_at_least(Expr& e) { return both(e, e.let("max(" + whole(e, "scale") + ", 2)")); }
FloatInput contrast_input(float value = 1.0f) {
  return {"contrast", "Contrast", value, 0.0f, 4.0f, "Spreads the values away from mid-grey."};
}
FloatInput disorder_input() {
  return {"disorder", "Disorder", 1.0f, 0.0f, 1.0f, "How far each feature point strays from its cell centre."};
}

// 0.5 + (v - 0.5) * contrast, clamped.
std::string contrasted(Expr& e, const std::string& v) { return clamp01(e, "(" + v + " - 0.5) * contrast + 0.5"); }

// Octaves of gradient noise summed with falling weights: each octave
// `lacunarity` times finer (made whole, so every octave tiles) and
// `roughness` times weaker; a fractional `octaves` fades the last one in.
// `shape` turns one octave's noise into the value summed. The arguments are
// expressions (input identifiers or numbers). Octave k is seeded by offset
// `first_seed` + k of the graph's seed (see fractal_octave): the fractal
// noises each start from their own, so that at one seed they draw shapes of
// their own, not the same blobs folded or shaded another way. Returns the
// weighted mean.
template <class Shape>
std::string octaves_of(Expr& e, const std::string& base, Shape shape, int first_seed = 0,
                       const std::string& octaves = "octaves", const std::string& roughness = "roughness",
                       const std::string& lacunarity = "lacunarity", int max_octaves = 8) {
  const std::string lac = whole(e, lacunarity);
  std::string freq = base, amp = "1", sum = "0", norm = "0";
  for (int k = 0; k < max_octaves; ++k) {
    const std::string w = e.let(amp + " * min(max(" + octaves + " - " + std::to_string(k) + ", 0), 1)");
    const std::string period = both(e, freq);
    const std::string n = fractal_octave(e, "$pos", period, first_seed + k);
    sum = e.let(sum + " + " + w + " * " + shape(n));
    norm = e.let(norm + " + " + w);
    freq = e.let(freq + " * " + lac);
    amp = e.let(amp + " * " + roughness);
  }
  return e.let(sum + " / max(" + norm + ", 0.0001)");
}

// Thin straight segments, one per lattice cell in two layers (the second
// half a cell off), each turned from `angle` (turns) by up to `spread`,
// `length` long (cells) and `width` wide (cells); the brightest wins.
//
// A segment's section is a tent, bright along its middle and fading to 0
// `width` to either side, and a pixel is its mean over the pixel's width
// across it: a segment narrower than a pixel is a continuous faint line, as
// a larger image averaged down shows it, not a dotted one bright where it
// meets a pixel's centre.
std::string scratch_lines(Expr& e, const std::string& period, const std::string& length, const std::string& angle,
                          const std::string& spread, const std::string& width, int first_seed) {
  const std::string pixel = e.let(period + ".x / $size.x");
  const std::string half_pixel = e.let("0.5 * " + pixel);
  const std::string per_pixel = e.let("1 / " + pixel);
  const std::string fall = e.let("0.5 / " + width);
  // The tent's integral from the middle to `t`, t clamped to the tent (and
  // known to be 0 or more when `positive`).
  auto integral = [&](const std::string& t, bool positive) {
    const std::string c = positive ? e.let("min(" + t + ", " + width + ")")
                                   : e.let("min(max(" + t + ", -" + width + "), " + width + ")");
    return e.let(c + " - " + c + " * " + (positive ? c : e.let("abs(" + c + ")")) + " * " + fall);
  };
  std::string v = "0";
  for (int layer = 0; layer < 2; ++layer) {
    const std::string seed = seed_offset(e, first_seed + layer);
    const std::string p = e.let("$pos * " + period + " + f2(" + (layer ? "0.5" : "0") + ")");
    const std::string i = e.let("floor(" + p + ")");
    const std::string f = e.let(p + " - " + i);
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const std::string o = "f2(" + std::to_string(ox) + ", " + std::to_string(oy) + ")";
        const std::string h = cell_hash2(e, i + " + " + o, period, seed);
        const std::string h2 = fract(e, h + ".x * 7.13 + " + h + ".y * 3.71");
        const std::string dir = e.let("cartesian(1, (" + angle + " + (" + h2 + " - 0.5) * " + spread + ") * 6.2831855)");
        // From the pixel to the segment's centre, then to its nearest point.
        const std::string rel = e.let(o + " + " + h + " - " + f);
        const std::string half = e.let(length + " * (0.5 + 0.5 * " + h + ".x) * 0.5");
        const std::string t = e.let("min(max(-dot(" + rel + ", " + dir + "), -" + half + "), " + half + ")");
        const std::string off = e.let(rel + " + scale(" + dir + ", " + t + ")");
        const std::string d = e.let("sqrt(dot(" + off + ", " + off + "))");
        const std::string line = clamp01(e, "(" + integral(e.let(d + " + " + half_pixel), true) + " - " +
                                                integral(e.let(d + " - " + half_pixel), false) + ") * " + per_pixel);
        v = e.let("max(" + v + ", " + line + " * (0.3 + 0.7 * " + h2 + "))");
      }
  }
  return v;
}

// Value noise on the lattice `period` (cells across and down), each pixel
// its mean over the pixel's height: streaks as thin as a pixel or thinner
// are what a larger image averaged down shows, not the noise read at the
// pixels' centres, which jumps from streak to streak (cells 0.75 of a
// pixel tall at 128 pixels). Along the rows the cells are many pixels wide
// and read at the centre.
//
// Down a column the noise joins the rows' values r_j with the smoothstep
// s(t) = 3t^2 - 2t^3, whose integral from 0 to t is t^3 - t^4 / 2: the
// mean is exact over a pixel up to three cells tall (the finest octave's
// at 128 pixels).
std::string streaks(Expr& e, const std::string& period, const std::string& seed) {
  constexpr int kCells = 3;
  const std::string x = e.let("$pos.x * " + period + ".x");
  const std::string ix = e.let("floor(" + x + ")");
  const std::string fx = e.let(x + " - " + ix);
  const std::string ux = e.let(fx + " * " + fx + " * (3 - 2 * " + fx + ")");
  const std::string tall = e.let(period + ".y / $size.y");  // a pixel's height in cells
  const std::string h = e.let("min(" + tall + ", " + std::to_string(kCells) + ")");
  // The window averaged: the pixel, or the cells in its middle.
  const std::string y0 = e.let("$pos.y * " + period + ".y - 0.5 * " + h);
  const std::string j0 = e.let("floor(" + y0 + ")");
  const std::string t0 = e.let(y0 + " - " + j0);
  std::vector<std::string> rows;
  // A window kCells tall from t0 into its first cell reaches into
  // kCells + 1 cells: their rows and the one after.
  for (int k = 0; k <= kCells + 1; ++k) {
    const std::string j = e.let(j0 + " + " + std::to_string(k));
    const std::string a = cell_hash(e, "vec2(" + ix + ", " + j + ")", period, seed);
    const std::string b = cell_hash(e, "vec2(" + ix + " + 1, " + j + ")", period, seed);
    rows.push_back(e.let(a + " + (" + b + " - " + a + ") * " + ux));
  }
  std::string sum = "0";
  for (int k = 0; k <= kCells; ++k) {
    const std::string r = rows[k], step = e.let(rows[k + 1] + " - " + r);
    auto integral = [&](const std::string& t) {
      return e.let(r + " * " + t + " + " + step + " * " + t + " * " + t + " * " + t + " * (1 - 0.5 * " + t + ")");
    };
    const std::string lo = clamp01(e, t0 + " - " + std::to_string(k));
    const std::string hi = clamp01(e, t0 + " + " + h + " - " + std::to_string(k));
    sum = e.let(sum + " + " + integral(hi) + " - " + integral(lo));
  }
  // A pixel taller than that takes the mean of the cells in its middle,
  // drawn towards 0.5 as the mean of more cells is: their values are
  // independent, and the spread of a mean of n of them falls as 1 / sqrt(n).
  const std::string mean = e.let(sum + " / " + h);
  return e.let("0.5 + (" + mean + " - 0.5) * sqrt(" + h + " / " + tall + ")");
}

void fractal_inputs(GraphBuilder& g, float scale) {
  g.input(scale_input(scale, 32.0f));
  g.input({"octaves", "Octaves", 6.0f, 1.0f, 8.0f, "Layers of detail, each finer than the last."});
  g.input({"roughness", "Roughness", 0.5f, 0.0f, 1.0f, "Weight of each octave relative to the one before."});
  g.input({"lacunarity", "Lacunarity", 2.0f, 2.0f, 4.0f, "How much finer each octave is (a whole number).", true});
  g.input(contrast_input());
}

std::expected<LibraryGraph, std::string> white_noise() {
  GraphBuilder g("noises/white_noise.sbs", "white_noise", "White noise", kNoises,
                 "An independent random grey value at every pixel.", "white noise, random, static, grain, pixel");
  g.input(contrast_input());
  Expr e;
  const std::string cell = e.let("floor($pos * $size)");
  const std::string h = cell_hash(e, cell, "$size", seed_offset(e, 0));
  g.output(g.pixels(e.body(contrasted(e, h))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> value_noise_graph() {
  GraphBuilder g("noises/value_noise.sbs", "value_noise", "Value noise", kNoises,
                 "Random grey values on a square lattice, blended smoothly between the cells.",
                 "value noise, smooth, blurry, lattice");
  g.input(scale_input(8.0f, 64.0f, 2.0f));
  g.input(contrast_input());
  Expr e;
  const std::string period = two_cells_at_least(e);
  const std::string n = smooth_value_noise(e, "$pos * " + period, period, seed_offset(e, 0));
  g.output(g.pixels(e.body(contrasted(e, n))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> perlin_noise() {
  GraphBuilder g("noises/perlin_noise.sbs", "perlin_noise", "Perlin noise", kNoises,
                 "Gradient noise: random slopes on a square lattice, joined with a smooth fade.",
                 "perlin, gradient noise, smooth, noise");
  g.input(scale_input(8.0f));
  g.input(contrast_input());
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  const std::string n = gradient_noise(e, "$pos * " + period, period, seed_offset(e, 0));
  g.output(g.pixels(e.body(contrasted(e, e.let("0.5 + " + n)))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> fractal_sum() {
  GraphBuilder g("noises/fractal_sum.sbs", "fractal_sum", "Fractal sum", kNoises,
                 "Octaves of gradient noise summed: large soft shapes with finer detail on top.",
                 "fractal, fbm, perlin, octaves, clouds, noise");
  fractal_inputs(g, 4.0f);
  Expr e;
  const std::string v = octaves_of(e, whole(e, "scale"), [](const std::string& n) { return n; }, kFractalSumSeeds);
  g.output(g.pixels(e.body(contrasted(e, e.let("0.5 + 1.6 * " + v)))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> ridged_fractal() {
  GraphBuilder g("noises/ridged_fractal.sbs", "ridged_fractal", "Ridged fractal", kNoises,
                 "Octaves of folded gradient noise: sharp bright ridges like mountain crests or veins.",
                 "ridged, ridges, mountains, veins, fractal, noise");
  fractal_inputs(g, 4.0f);
  Expr e;
  const std::string v =
      octaves_of(e, whole(e, "scale"), [](const std::string& n) { return "(1 - abs(" + n + ") * 1.8) * (1 - abs(" + n + ") * 1.8)"; },
                 kRidgedFractalSeeds);
  // From the lowest valleys at black to the crests at white: at every seed
  // about a thousandth of the pixels lies beyond either end.
  g.output(g.pixels(e.body(contrasted(e, e.let("(" + v + " - 0.45) * 1.28 + 0.432")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> turbulence() {
  GraphBuilder g("noises/turbulence.sbs", "turbulence", "Turbulence", kNoises,
                 "Octaves of the absolute value of gradient noise: billowing shapes creased by dark seams.",
                 "turbulence, billow, smoke, fire, fractal, noise");
  fractal_inputs(g, 4.0f);
  Expr e;
  const std::string v = octaves_of(e, whole(e, "scale"), [](const std::string& n) { return "abs(" + n + ")"; }, kTurbulenceSeeds);
  // The seams, where the octaves come near 0 together, at black; the
  // billows' tops at white: at every seed a pixel in fifty or fewer lies
  // beyond either end (most seeds a few in a thousand).
  g.output(g.pixels(e.body(contrasted(e, e.let(v + " * 2.72 - 0.08")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> cells() {
  GraphBuilder g("noises/cells.sbs", "cells", "Cells", kNoises,
                 "Distance to the nearest of randomly placed points: dark cell centres, bright borders.",
                 "cells, worley, voronoi, distance, cellular, noise");
  g.input(scale_input(8.0f));
  g.input(disorder_input());
  g.input(contrast_input());
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  const CellDistances c = cell_distances(e, "$pos * " + period, period, seed_offset(e, 0), "disorder");
  g.output(g.pixels(e.body(contrasted(e, e.let(c.f1 + " * 1.1")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> voronoi_edges() {
  GraphBuilder g("noises/voronoi_edges.sbs", "voronoi_edges", "Voronoi edges", kNoises,
                 "The second nearest point's distance minus the nearest's: dark lines along the cell borders.",
                 "voronoi, edges, cells, cracks, borders, noise");
  g.input(scale_input(8.0f));
  g.input(disorder_input());
  g.input({"width", "Edge width", 0.35f, 0.05f, 1.0f, "How far the dark borders spread into the cells."});
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  const CellDistances c = cell_distances(e, "$pos * " + period, period, seed_offset(e, 0), "disorder");
  // The ramp (f2 - f1) / width averaged over the pixel: f2 - f1 grows by 2
  // per cell away from a border, so a pixel spans 2 * its side (in cells)
  // of it, and the pixel on a border spans it folded, from 0 up either way.
  // An edge thinner than a pixel is then a continuous faint line, not the
  // dotted one of the ramp read at the pixels' centres. R is the ramp's
  // integral from 0: the mean over [lo, hi] of the folded ramp is
  // (R(hi) - R(lo)) / (hi - lo) for lo >= 0, and (R(hi) + R(-lo)) / (hi - lo)
  // for a pixel across the border.
  const std::string x = e.let(c.f2 + " - " + c.f1);
  const std::string a = e.let("2 * " + period + ".x / $size.x");
  auto integral = [&](const std::string& u) {
    const std::string m = e.let("min(" + u + ", width)");
    return e.let(m + " * " + m + " / (2 * width) + max(" + u + " - width, 0)");
  };
  const std::string lo = e.let(x + " - 0.5 * " + a);
  const std::string hi = e.let(x + " + 0.5 * " + a);
  const std::string below = e.let(integral(e.let("max(" + lo + ", 0)")) + " - " + integral(e.let("max(-" + lo + ", 0)")));
  g.output(g.pixels(e.body(clamp01(e, "(" + integral(hi) + " - " + below + ") / " + a))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> crystal() {
  GraphBuilder g("noises/crystal.sbs", "crystal", "Crystal", kNoises,
                 "Faceted crystal: the cells of randomly placed points, each a flat facet tilted its own way, so "
                 "it is shaded from one side to the other and meets its neighbours in sharp edges.",
                 "crystal, facets, faceted, mosaic, voronoi, cells, shards, gem, noise");
  g.input(scale_input(8.0f, 64.0f, 2.0f));
  g.input(disorder_input());
  g.input(contrast_input());
  g.input({"facets", "Facet tilt", 0.6f, 0.0f, 1.0f,
           "How steeply each facet is tilted, shading it across: 0 fills every cell with one flat grey."});
  Expr e;
  const std::string period = two_cells_at_least(e);
  const std::string seed = seed_offset(e, 0);
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  // Every point's facet is a plane through the pixel: a random grey at the
  // point, rising towards a random direction. The pixel takes the nearest
  // point's plane, and near a border the second nearest's (the points are
  // the Voronoi and Cells noises' at the same seed, so their borders are
  // the facets' edges).
  std::string f1 = "8", f2 = "8", own = "0.5", other = "0.5";
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const auto [v, h] = feature_point(e, i, f, ox, oy, period, seed, "disorder");
      const std::string d = e.let("sqrt(dot(" + v + ", " + v + "))");
      const std::string grey = fract(e, h + ".x * 7.31 + " + h + ".y * 3.17");
      const std::string turn = fract(e, h + ".x * 3.91 + " + h + ".y * 8.53");
      const std::string steep = e.let("facets * (0.55 + 0.45 * " + fract(e, grey + " * 11.3") + ")");
      // From the point to the pixel is -v: a cell away, the facet is its
      // steepness lighter or darker than at its point.
      const std::string plane = e.let("0.5 + (" + grey + " - 0.5) * (1 - 0.5 * facets) - " + steep + " * dot(" + v +
                                      ", cartesian(1, " + turn + " * 6.2831855))");
      const std::string nearer = clamp01(e, "(" + f1 + " - " + d + ") * 10000000");
      const std::string second = clamp01(e, "(" + f2 + " - " + d + ") * 10000000");
      other = e.let("lerp(lerp(" + other + ", " + plane + ", " + second + "), " + own + ", " + nearer + ")");
      f2 = e.let("min(" + f2 + ", max(" + f1 + ", " + d + "))");
      own = e.let("lerp(" + own + ", " + plane + ", " + nearer + ")");
      f1 = e.let("min(" + f1 + ", " + d + ")");
    }
  // A facet's edge crossing a pixel gives it each facet's share of it, not
  // a staircase of whole pixels (the edge about (f2 - f1) * 0.6 away, as
  // cell_distances has it).
  const std::string share = clamp01(e, "0.5 + (" + f2 + " - " + f1 + ") * 0.6 * $size.x / " + period + ".x");
  g.output(g.pixels(e.body(e.let("lerp(" + contrasted(e, other) + ", " + contrasted(e, own) + ", " + share + ")"))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> gaussian_spots() {
  GraphBuilder g("noises/gaussian_spots.sbs", "gaussian_spots", "Gaussian spots", kNoises,
                 "Soft round spots of random brightness scattered over the image.",
                 "gaussian, spots, dots, blobs, splats, noise");
  g.input(scale_input(10.0f));
  g.input({"size", "Spot size", 0.25f, 0.05f, 0.6f, "Spot radius, relative to a cell."});
  g.input(disorder_input());
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  const std::string seed = seed_offset(e, 0);
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  const std::string k = e.let("-0.5 / (size * size)");
  // A spot's centre may lie anywhere in its cell, so the cells around the
  // pixel's hold every spot within one cell of it: each bell fades to zero
  // by then, as (1 - d^2)^2, or a large spot would end in a seam on the
  // lattice. Spots are laid over each other as a screen, 1 - (1 - a)(1 - b),
  // which rounds their overlaps off below white.
  std::string dark = "1";
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const auto [v, h] = feature_point(e, i, f, ox, oy, period, seed, "disorder");
      const std::string bright = fract(e, h + ".x * 5.37 + " + h + ".y * 2.91");
      const std::string d2 = e.let("dot(" + v + ", " + v + ")");
      const std::string fade = e.let("max(1 - " + d2 + ", 0)");
      const std::string spot = e.let("(0.35 + 0.65 * " + bright + ") * exp(" + d2 + " * " + k + ") * " + fade + " * " + fade);
      dark = e.let(dark + " * (1 - " + spot + ")");
    }
  g.output(g.pixels(e.body(clamp01(e, "1 - " + dark))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> anisotropic_noise() {
  GraphBuilder g("noises/anisotropic_noise.sbs", "anisotropic_noise", "Anisotropic noise", kNoises,
                 "Streaks: value noise stretched along the horizontal, as brushed metal or wood fibres.",
                 "anisotropic, directional, streaks, brushed, fibres, lines, noise");
  g.input(scale_input(4.0f, 32.0f));
  g.input({"stretch", "Stretch", 24.0f, 1.0f, 64.0f, "How many streaks across for one cell along (a whole number).",
           true});
  g.input({"roughness", "Roughness", 0.5f, 0.0f, 1.0f, "Weight of the finer streaks."});
  g.input(contrast_input());
  Expr e;
  const std::string along = whole(e, "scale");
  const std::string across = e.let(along + " * " + whole(e, "stretch"));
  std::string sum = "0", norm = "0", amp = "1";
  for (int k = 0; k < 3; ++k) {
    const std::string m = std::to_string(1 << k);
    const std::string period = e.let("vec2(" + along + " * " + m + ", " + across + " * " + m + ")");
    const std::string n = streaks(e, period, seed_offset(e, k));
    sum = e.let(sum + " + " + amp + " * " + n);
    norm = e.let(norm + " + " + amp);
    amp = e.let(amp + " * roughness");
  }
  g.output(g.pixels(e.body(contrasted(e, e.let("(" + sum + " / " + norm + " - 0.5) * 1.6 + 0.5")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> scratches() {
  GraphBuilder g("noises/scratches.sbs", "scratches", "Scratches", kNoises,
                 "Thin straight bright scratches of random length and brightness, mostly along one direction.",
                 "scratches, scrapes, lines, wear, damage, noise");
  g.input(scale_input(10.0f, 32.0f));
  g.input({"length", "Length", 0.8f, 0.1f, 1.0f, "Scratch length, relative to a cell."});
  g.input({"angle", "Angle", 0.1f, 0.0f, 1.0f, "Main direction, in turns."});
  g.input({"spread", "Angle variation", 0.08f, 0.0f, 1.0f, "How far each scratch turns from the main direction."});
  g.input({"width", "Width", 0.02f, 0.005f, 0.1f, "Scratch width, relative to a cell."});
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  g.output(g.pixels(e.body(scratch_lines(e, period, "length", "angle", "spread", "width", 0))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> clouds() {
  GraphBuilder g("noises/clouds.sbs", "clouds", "Clouds", kNoises,
                 "Soft billowing clouds: an FX-map quadtree laying a soft spot of random brightness on every "
                 "quadrant, each level's spots four times as many and weaker.",
                 "clouds, plasma, fractal, fxmap, quadtree, smoke, sky, noise");
  g.input({"detail", "Detail", 7.0f, 1.0f, 7.0f, "Quadtree levels; each splits the spots above it into four."});
  g.input({"roughness", "Roughness", 0.65f, 0.0f, 1.0f, "Strength of each level relative to the one above."});
  g.input(contrast_input());
  constexpr int kLevels = 7;  // 4^7 spots at the finest: within the walk's visit budget
  // The functions of a quadrant, run once per quadrant: $pos is its centre
  // and $depthpow2 its side, so pos / side names its cell at its level.
  //
  // Brightness: a signed value, weighted by roughness^level over the
  // sum of the weights of the levels drawn, faded in at a fractional detail.
  // Each spot's value is set against its siblings' (the four quadrants of its
  // parent): every level adds as much as it takes, so the picture keeps
  // mid-grey at every seed.
  Expr lum;
  const std::string cell = lum.let("floor($pos / vec2($depthpow2, $depthpow2))");
  const std::string seed = lum.let("seed + vec2($depth * 131, $depth * 71)");
  // The four siblings' values are two pairs of random values of the parent;
  // the quadrant's own is the one at its place among them.
  const std::string parent = lum.let("floor(scale(" + cell + ", 0.5))");
  const std::string place = lum.let(cell + " - scale(" + parent + ", 2)");
  const std::string upper = cell_hash2(lum, parent, "f2(1048576)", seed);
  const std::string lower = cell_hash2(lum, parent, "f2(1048576)", lum.let(seed + " + f2(37, 59)"));
  const std::string own = lum.let("lerp(lerp(" + upper + ".x, " + upper + ".y, " + place + ".x), lerp(" + lower +
                                  ".x, " + lower + ".y, " + place + ".x), " + place + ".y)");
  // Its difference from their mean, scaled so that the four differences'
  // mean square is always 1.25 (as that of the ranks -1.5, -0.5, 0.5 and
  // 1.5): the four add up to nothing, and every parent's spots are as
  // strong, so no seed is much flatter than another. Ranks themselves made
  // the four quadrants of the image one of only 24 arrangements, and two
  // seeds often drew the same large clouds.
  const std::string mean = lum.let("(" + upper + ".x + " + upper + ".y + " + lower + ".x + " + lower + ".y) * 0.25");
  std::string squares = "0";
  for (const std::string& sibling : {upper + ".x", upper + ".y", lower + ".x", lower + ".y"})
    squares = lum.let(squares + " + (" + sibling + " - " + mean + ") * (" + sibling + " - " + mean + ")");
  const std::string rank =
      lum.let("(" + own + " - " + mean + ") * sqrt(1.25 / max(" + squares + " * 0.25, 0.000000000001))");
  std::string norm = "0";
  for (int k = 0; k < kLevels; ++k)
    norm = lum.let(norm + " + pow(roughness, " + std::to_string(k) + ") * min(max(detail - " + std::to_string(k) + ", 0), 1)");
  // The root quadrant draws nothing (one spot over the whole image would
  // only shift its mean): spot levels start at depth 1. Its level is held
  // at 0 all the same: roughness^-1 is infinite at a roughness of 0, and an
  // infinite opacity on the empty root fills the image with NaN.
  const std::string level = lum.let("max($depth - 1, 0)");
  const std::string weight =
      lum.let("pow(roughness, " + level + ") * min(max(detail - " + level + ", 0), 1) / max(" + norm + ", 0.0001)");
  const Value luminosity = g.pattern_function(lum.body(rank + " * 0.65 * contrast * " + weight));
  // Each spot strays from its quadrant's centre, so the levels do not line
  // up, and the whole quadtree is moved across the image by the seed (the
  // spots wrap around its edges): the quadrants' centres are not the same
  // places at every seed. The offset is in units of the quadrant's side.
  Expr jitter;
  const std::string jcell = jitter.let("floor($pos / vec2($depthpow2, $depthpow2))");
  const std::string jseed = jitter.let("seed + vec2($depth * 53 + 17, $depth * 89 + 29)");
  const std::string j = cell_hash2(jitter, jcell, "f2(1048576)", jseed);
  const std::string shift = cell_hash2(jitter, "f2(0)", "f2(1048576)", jitter.let("seed + f2(7, 13)"));
  const Value offset = g.pattern_function(
      jitter.body(jitter.let("scale(" + j + " - f2(0.5), 0.5) + scale(" + shift + ", 1 / $depthpow2)")));

  PatternGraph quadtree;
  for (int level = 0; level <= kLevels; ++level) {
    auto id = quadtree.add_node(PatternNodeKind::Paramset);
    if (!id) return std::unexpected(id.error());
    PatternNode& q = quadtree.nodes.back();
    q.position = {0.0f, 160.0f * static_cast<float>(level)};
    q.parameters.insert_or_assign("patterntype", Value::of_int(level == 0 ? 0 : 6));  // none, then a Gaussian bell
    q.parameters.insert_or_assign("patternsize", Value::of_float2({2.0f, 2.0f}));
    q.parameters.insert_or_assign("blendingmode", Value::of_int(0));  // added
    q.parameters.insert_or_assign("opacity", luminosity);
    q.parameters.insert_or_assign("frameoffset", offset);
    if (level < kLevels) q.children.assign(4, *id + 1);
  }
  // The spots add signed brightness to mid-grey.
  const NodeId grey = g.node("uniform", {{"color_mode", Value::of_bool(false)},
                                         {"color", Value::of_color({0.5f, 0.5f, 0.5f, 1.0f})}});
  const NodeId fx = g.fx_map(std::move(quadtree), {{grey, "background"}});
  // A high contrast adds up past black and white.
  Expr clamp;
  g.output(g.pixels(clamp.body(clamp01(clamp, "samplelum0($pos)")), {{fx, "input0"}}));
  return g.finish();
}

std::expected<LibraryGraph, std::string> grunge() {
  GraphBuilder g("noises/grunge.sbs", "grunge", "Grunge", kNoises,
                 "Worn dirt: warped fractal blotches darkened by specks and crossed by faint scratches.",
                 "grunge, dirt, wear, stains, dust, scratches, noise");
  g.input(scale_input(3.0f, 16.0f));
  g.input({"warp", "Warp", 1.0f, 0.0f, 8.0f, "How far the blotches are pushed around by a finer noise."});
  g.input({"specks", "Specks", 0.7f, 0.0f, 1.0f, "Strength of the dark specks."});
  g.input({"scratches", "Scratches", 0.5f, 0.0f, 1.0f, "Strength of the scratches."});
  g.input(contrast_input(1.2f));

  Expr blotch_fn;
  const std::string blotch = octaves_of(blotch_fn, whole(blotch_fn, "scale"), [](const std::string& n) { return n; },
                                        kGrungeSeeds, "7", "0.55", "2");
  const NodeId blotches = g.pixels(blotch_fn.body(contrasted(blotch_fn, blotch_fn.let("0.5 + 1.6 * " + blotch))));

  // The blotches flow along the slopes of a finer value noise. The warp
  // node moves by its intensity times the map's slope per pixel, which is
  // smaller the larger the image: the map's relief grows with the image, so
  // the blotches move as far across it at every size, as they do at 512
  // pixels with the noise itself and an intensity of 0.3 times the warp
  // input (the map a quarter of the noise there, the intensity 1.2 times
  // the input, within the node's range of 32). Pushed much further, the
  // flow folds the blotches over each other around every bump of the noise,
  // into creased rings as regular as its lattice: bubbles, not dirt. The
  // default warp stays short of that.
  Expr flow_fn;
  const std::string fp = both(flow_fn, flow_fn.let(whole(flow_fn, "scale") + " * 4"));
  const NodeId flow = g.pixels(flow_fn.body(flow_fn.let(
      "0.5 + " + gradient_noise(flow_fn, "$pos * " + fp, fp, seed_offset(flow_fn, 11)) + " * ($size.x / 2048)")));
  const NodeId warped = g.node("warp", {{"intensity", f1(1.0f)}}, {{blotches, "input"}, {flow, "gradient"}});
  g.drive(warped, "intensity", "warp * 1.2");

  // Specks: dark round dots of random size on some cells of a fine lattice.
  Expr speck_fn;
  const std::string sp = both(speck_fn, "48");
  const CellDistances dots = cell_distances(speck_fn, "$pos * " + sp, sp, seed_offset(speck_fn, 12), "0.8");
  const std::string radius = speck_fn.let("max(" + dots.id + " - 0.6, 0) * 0.6");
  const NodeId specks = g.pixels(speck_fn.body(clamp01(speck_fn, "(" + dots.f1 + " - " + radius + ") * 14")));
  const NodeId specked = g.node("blend", {{"mode", Value::of_enum(3)}, {"opacity", f1(0.7f)}},  // multiply
                                {{specks, "foreground"}, {warped, "background"}});
  g.bind(specked, "opacity", "specks");

  Expr scratch_fn;
  const std::string scp = both(scratch_fn, "8");
  const NodeId lines = g.pixels(scratch_fn.body(scratch_lines(scratch_fn, scp, "0.9", "0.12", "0.1", "0.015", 13)));
  const NodeId scratched = g.node("blend", {{"mode", Value::of_enum(10)}, {"opacity", f1(0.5f)}},  // screen
                                  {{lines, "foreground"}, {specked, "background"}});
  g.bind(scratched, "opacity", "scratches");

  g.output(scratched);
  return g.finish();
}

}  // namespace

// Listed in library_files.cpp.
std::vector<GraphMaker> noise_graphs() {
  return {white_noise,   value_noise_graph, perlin_noise,   fractal_sum,       ridged_fractal, turbulence,
          cells,         voronoi_edges,     crystal,        gaussian_spots,    anisotropic_noise, scratches,
          clouds,        grunge};
}

}  // namespace olv::library
