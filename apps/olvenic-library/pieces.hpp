#pragma once
// Pieces of per-pixel functions shared by the library's graphs. Each takes
// the function being written and expression texts (names bound with
// Expr::let, or small expressions), appends its steps and returns the name
// of its result.
//
// Lattices tile: cell coordinates are wrapped by the period before they are
// hashed, so a noise whose period divides its frequency repeats exactly
// across the image's edges.
#include <string>
#include <vector>

#include "apps/olvenic-library/library_graph.hpp"

namespace olv::library {

// x - floor(x), of a float or a vector.
std::string fract(Expr& e, const std::string& x);
// Clamped to [0, 1].
std::string clamp01(Expr& e, const std::string& x);
// A whole number of at least 1: a frequency that tiles.
std::string whole(Expr& e, const std::string& x);

// The graph's random seed (the function's `seed`, see GraphBuilder::seed) as
// a lattice offset, a float2 of whole numbers: `k` picks one of several
// independent offsets of the same seed.
std::string seed_offset(Expr& e, int k);

// The float `x` as a float2 (x, x).
std::string both(Expr& e, const std::string& x);

// The float `w` times the float `x`, 0 where `w` is 0 without
// computing `x`: a term of a mode the inputs do not choose costs a pixel
// nothing (the pixel processor settles the choice once per cook).
std::string weighted(Expr& e, const std::string& w, const std::string& x);

// The one of `xs` whose position is the whole number `k`, 0 when `k` is
// none of them: a mode chosen by an input, its pixels computing only that
// mode's term (the pixel processor settles the choice once per cook).
std::string choice(Expr& e, const std::string& k, const std::vector<std::string>& xs);

// The ramp clamp(x / w, 0, 1), rising from 0 at x = 0 to 1 at x = w (w may
// be 0: a step), averaged over a pixel `a` wide centred on x: what a larger
// image of it shows averaged down. A pixel wholly on the ramp's foot or top
// gives 0 or 1 exactly. All three in the same units.
std::string pixel_ramp(Expr& e, const std::string& x, const std::string& a, const std::string& w);

// The sawtooth (fract) and the mirrored (triangle) ramp of `s`, mixed by the
// graph's input `mirror`.
std::string ramps(Expr& e, const std::string& s);
// The same of a fraction `f` already in [0, 1).
std::string ramps_of_fraction(Expr& e, const std::string& f);

// Periods are float2 of whole numbers: the lattice cells across and down.

// A random value in [0, 1) of the float2 cell `cell` (whole numbers),
// wrapped by `period` and moved by the float2 `seed`.
std::string cell_hash(Expr& e, const std::string& cell, const std::string& period, const std::string& seed);
// Two independent random values in [0, 1) of a cell, as a float2.
std::string cell_hash2(Expr& e, const std::string& cell, const std::string& period, const std::string& seed);
// The offset from the pixel at `f` (in its cell `i`) to the feature point
// of the cell `ox`, `oy` cells away, one random point per cell moved off
// its centre by up to `randomness` (0..1), and the point's two random
// values (cell_hash2 of its cell).
struct Feature {
  std::string v, h;
};
Feature feature_point(Expr& e, const std::string& i, const std::string& f, int ox, int oy, const std::string& period,
                      const std::string& seed, const std::string& randomness);

// Value noise at the float2 `p` in lattice units, period `period`: in [0, 1].
std::string value_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed);
// Value noise at `p` joined by the Catmull-Rom spline of the 4 x 4 lattice
// values around it: it passes through the values with a continuous slope,
// which is not 0 on the lattice lines as the smoothstep's is, so they do not
// show as creases, and its spread is made the same everywhere in a cell.
// About 0.5, spread by 0.22; a few pixels in a hundred lie past 0 or 1
// (clamp it).
std::string smooth_value_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed);
// Gradient noise at `p` in lattice units: about [-0.7, 0.7], 0 on lattice points.
std::string gradient_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed);

// One octave of a fractal noise: gradient noise at the float2 `pos` (image
// units) on a lattice `period` cells across (a float2 of whole numbers),
// seeded by offset `k` of the graph's seed (see seed_offset). The octaves of
// a fractal noise are on lattices each a multiple of the last, and gradient
// noise is 0 on its lattice's points: all would be 0 on the coarsest one's
// points, the same grid of crests, pits or flat grey at every seed. So the
// lattice is shifted by its seed (by less than a cell), and each octave is
// 0 elsewhere and moves with the seed. It still tiles.
std::string fractal_octave(Expr& e, const std::string& pos, const std::string& period, int k);

// The seed offset of the first octave of each fractal noise of the library
// (eight octaves each, offsets k to k + 7): at one seed every fractal noise
// draws shapes of its own. Sharing one set of octaves, the ridged fractal was
// the fractal sum's zero line drawn bright, the turbulence its folds, and
// the multifractals the fractal sum's blobs shaded another way.
constexpr int kFractalSumSeeds = 0, kRidgedFractalSeeds = 8, kTurbulenceSeeds = 16, kMultifractalSeeds = 24,
              kHeteroTerrainSeeds = 32, kHybridMultifractalSeeds = 40, kRidgedMultifractalSeeds = 48,
              kGrungeSeeds = 56;

// The nearest feature points around `p` (lattice units): one random point
// per cell, moved off the cell centre by up to `disorder` (0..1).
struct CellDistances {
  std::string f1;    // distance to the nearest point
  std::string f2;    // distance to the second nearest
  std::string id;    // a random value in [0, 1) of the nearest point's cell
  std::string id2;   // the same of the second nearest point's cell
  std::string edge;  // about the distance to the border between the two
};
CellDistances cell_distances(Expr& e, const std::string& p, const std::string& period, const std::string& seed,
                             const std::string& disorder);

}  // namespace olv::library
