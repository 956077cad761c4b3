// Texture generators / Noises, the second set: the noises users know from
// other node libraries by their common names (Voronoi with its features and
// distance metrics, Gabor, colour noise, magic, the multifractals, fibres).
// Like the first set, every one tiles (whole lattice frequencies, wrapped
// cells) and takes its randomness from the graph's random seed.
//
// A mode is a whole-number input: its weights are the same at every pixel,
// so the pixel processor computes them once per cook, and the terms of the
// modes not chosen (see weighted) cost the pixels nothing.
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

namespace {

constexpr const char* kNoises = "Texture generators/Noises";

// 1 when the whole-number input `k` (rounded) is `i`, else 0.
std::string is_mode(Expr& e, const std::string& k, int i) {
  return clamp01(e, "1 - abs(floor(" + k + " + 0.5) - " + std::to_string(i) + ")");
}

std::string contrasted(Expr& e, const std::string& v) { return clamp01(e, "(" + v + " - 0.5) * contrast + 0.5"); }

FloatInput scale_input(float value, float max = 64.0f) {
  return {"scale", "Scale", value, 1.0f, max, "Lattice cells across the image (a whole number, so the noise tiles).",
          true};
}
FloatInput contrast_input(float value = 1.0f) {
  return {"contrast", "Contrast", value, 0.0f, 4.0f, "Spreads the values away from mid-grey."};
}
FloatInput randomness_input() {
  return {"randomness", "Randomness", 1.0f, 0.0f, 1.0f, "How far each point strays from its cell centre."};
}

std::expected<LibraryGraph, std::string> voronoi() {
  GraphBuilder g("noises/voronoi.sbs", "voronoi", "Voronoi", kNoises,
                 "Randomly placed points, one per cell, and the cells around them: by default the distance to "
                 "the cell's edge (dark borders, the cells rising to their middles); or the distance to the "
                 "nearest point (F1) or the second nearest (F2), a smooth F1, or a random grey per cell; "
                 "measured Euclidean, Manhattan, Chebyshev or Minkowski (the distance to the edge Euclidean "
                 "always).",
                 "voronoi, worley, cells, cellular, f1, f2, smooth f1, distance to edge, edges, cell colour, "
                 "cell value, euclidean, manhattan, chebyshev, minkowski, crackle, noise");
  g.input(scale_input(8.0f));
  g.input(randomness_input());
  // The cells' borders by default: F1 alone is the Cells noise, and a grey
  // per cell the Crystal.
  g.input({"feature", "Feature", 3.0f, 0.0f, 4.0f,
           "0 F1 (to the nearest point), 1 F2 (to the second nearest), 2 smooth F1, 3 distance to the edge "
           "(Euclidean, of the Euclidean cells, in every metric), 4 cell value (a random grey per cell).",
           true});
  g.input({"metric", "Distance metric", 0.0f, 0.0f, 3.0f,
           "0 Euclidean, 1 Manhattan, 2 Chebyshev, 3 Minkowski: the distances and cells of F1, F2, smooth F1 and "
           "the cell value; the distance to the edge is Euclidean in every metric.",
           true});
  g.input({"exponent", "Minkowski exponent", 3.0f, 0.5f, 8.0f,
           "The Minkowski distance's exponent: 1 is Manhattan, 2 Euclidean, large ones near Chebyshev."});
  g.input({"smoothness", "Smoothness", 0.3f, 0.05f, 1.0f, "How far smooth F1 rounds the cell borders."});
  Expr e;
  // The metric as weights of four exact norms: exponent 1/2, 1, 2 and
  // infinity. A Minkowski exponent between two of them blends those two.
  // Each norm is scaled to spread the distances as the Euclidean's do.
  const std::string mink = is_mode(e, "metric", 3);
  const std::string wh = e.let(mink + " * 0.45 * " + clamp01(e, "(1 - exponent) * 2"));
  const std::string w1 = e.let("0.75 * (" + is_mode(e, "metric", 1) + " + " + mink + " * " +
                               clamp01(e, "min((exponent - 0.5) * 2, 2 - exponent)") + ")");
  const std::string w2 = e.let(is_mode(e, "metric", 0) + " + " + mink + " * " +
                               clamp01(e, "min(exponent - 1, 2 / exponent)"));
  const std::string wi = e.let("1.2 * (" + is_mode(e, "metric", 2) + " + " + mink + " * " + clamp01(e, "1 - 2 / exponent") + ")");

  // The length of the float2 `v` in the metric.
  auto distance = [&](const std::string& v) {
    const std::string a = e.let("abs(" + v + ")");
    const std::string sh = e.let("sqrt(" + a + ".x) + sqrt(" + a + ".y)");
    return e.let(weighted(e, w2, "sqrt(dot(" + a + ", " + a + "))") + " + " +
                 weighted(e, w1, "(" + a + ".x + " + a + ".y)") + " + " +
                 weighted(e, wi, "max(" + a + ".x, " + a + ".y)") + " + " + weighted(e, wh, "(" + sh + " * " + sh + ")"));
  };

  const std::string period = both(e, whole(e, "scale"));
  const std::string seed = seed_offset(e, 0);
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  // The nearest point in the metric (its offset m) and, for the distance
  // to the edge, the Euclidean nearest (me).
  std::string f1 = "8", f2 = "8", id = "0", m = "f2(4)", e1 = "8", me = "f2(4)";
  std::vector<std::string> vs, ds, ids;
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const Feature pt = feature_point(e, i, f, ox, oy, period, seed, "randomness");
      const std::string d = distance(pt.v);
      f2 = e.let("min(" + f2 + ", max(" + f1 + ", " + d + "))");
      // The nearer point's values without a branch: the weight is 1 once d
      // is below f1 by more than a ten-millionth.
      const std::string nearer = clamp01(e, "(" + f1 + " - " + d + ") * 10000000");
      ids.push_back(fract(e, pt.h + ".x * 7.31 + " + pt.h + ".y * 3.17"));
      id = e.let("lerp(" + id + ", " + ids.back() + ", " + nearer + ")");
      m = e.let(m + " + scale(" + pt.v + " - " + m + ", " + nearer + ")");
      f1 = e.let("min(" + f1 + ", " + d + ")");
      const std::string de = e.let("sqrt(dot(" + pt.v + ", " + pt.v + "))");
      me = e.let(me + " + scale(" + pt.v + " - " + me + ", " + clamp01(e, "(" + e1 + " - " + de + ") * 10000000") + ")");
      e1 = e.let("min(" + e1 + ", " + de + ")");
      vs.push_back(pt.v);
      ds.push_back(d);
    }
  // Smooth F1: a soft minimum, -s log(sum of exp(-d / s)), taken relative
  // to F1 so that no term underflows.
  const std::string s = e.let("smoothness * 0.25");
  std::string sum = "0";
  for (const std::string& d : ds) sum = e.let(sum + " + exp((" + f1 + " - " + d + ") / " + s + ")");
  const std::string smooth = e.let(f1 + " - " + s + " * log(" + sum + ")");
  // Distance to the edge: to the nearest bisector between the Euclidean
  // nearest point and another one (the nearest itself, w = 0, is pushed
  // out of the way), measured Euclidean whatever the metric. A metric's
  // own borders bend, and the distance to the Euclidean bisector from a
  // cell chosen by another metric went below 0 wherever the two nearest
  // points differed: flat black blocks once clamped.
  std::string edge = "8";
  for (const std::string& v : vs) {
    const std::string w = e.let(v + " - " + me);
    const std::string l2 = e.let("dot(" + w + ", " + w + ")");
    const std::string b = e.let("dot(scale(" + me + " + " + v + ", 0.5), " + w + ") / sqrt(" + l2 + " + 0.000000000001)");
    edge = e.let("min(" + edge + ", " + b + " + 8 * " + clamp01(e, "1 - " + l2 + " * 1000000") + ")");
  }
  // A cell's grey: a border crossing a pixel gives it each cell's share of
  // it, not a staircase of whole pixels. The cell is the metric's, and so
  // is its border, where the difference g = d - f1 of the distances to the
  // nearest point and another is 0. Its distance in pixels is g over g's
  // change from one pixel to the next: the distance itself near the border,
  // where the share is decided, 0 on the border only, and far wherever g
  // does not change (in the Manhattan and Chebyshev metrics g is flat where
  // both points lie to one side), the pixel wholly the cell's. (The
  // distance to the Euclidean bisector went below 0 where the metric's
  // nearest point was not the Euclidean one, and there gave the pixels
  // half of another cell's grey, wedges along the borders.) The cell
  // across the border is `beyond`.
  const std::string step_x = e.let("vec2(" + period + ".x / $size.x, 0)");
  const std::string step_y = e.let("vec2(0, " + period + ".y / $size.y)");
  const std::string f1_x = distance(e.let(m + " - " + step_x));
  const std::string f1_y = distance(e.let(m + " - " + step_y));
  std::string border = "8", beyond = "0";
  for (std::size_t k = 0; k < vs.size(); ++k) {
    const std::string& v = vs[k];
    const std::string w = e.let(v + " - " + m);
    const std::string gap = e.let(ds[k] + " - " + f1);
    const std::string gx = e.let(distance(e.let(v + " - " + step_x)) + " - " + f1_x + " - " + gap);
    const std::string gy = e.let(distance(e.let(v + " - " + step_y)) + " - " + f1_y + " - " + gap);
    const std::string to = e.let(gap + " / sqrt(" + gx + " * " + gx + " + " + gy + " * " + gy + " + 0.00000000000000000001) + 8 * " +
                                 clamp01(e, "1 - dot(" + w + ", " + w + ") * 1000000"));
    beyond = e.let("lerp(" + beyond + ", " + ids[k] + ", " + clamp01(e, "(" + border + " - " + to + ") * 10000000") + ")");
    border = e.let("min(" + border + ", " + to + ")");
  }
  const std::string cell_grey = e.let("lerp(" + beyond + ", " + id + ", " + clamp01(e, "0.5 + " + border) + ")");
  const std::string out = e.let(weighted(e, is_mode(e, "feature", 0), f1 + " * 1.1") + " + " +
                                weighted(e, is_mode(e, "feature", 1), f2 + " * 0.9") + " + " +
                                weighted(e, is_mode(e, "feature", 2), "(" + smooth + " + 0.15)") + " + " +
                                weighted(e, is_mode(e, "feature", 3), "max(" + edge + ", 0) * 2.2") + " + " +
                                weighted(e, is_mode(e, "feature", 4), cell_grey));
  g.output(g.pixels(e.body(clamp01(e, out))));
  return g.finish();
}

constexpr int kGaborLayers = 2;

std::expected<LibraryGraph, std::string> gabor_noise() {
  GraphBuilder g("noises/gabor_noise.sbs", "gabor_noise", "Gabor noise", kNoises,
                 "Random impulses of a Gabor kernel (a wave under a Gaussian bell), overlapping everywhere: oriented, "
                 "continuous banded noise of one frequency, as brushed or combed surfaces.",
                 "gabor, gabor noise, oriented, anisotropic, banded, waves, noise");
  g.input(scale_input(8.0f, 32.0f));
  g.input({"frequency", "Frequency", 3.0f, 0.5f, 8.0f, "Waves of each kernel across one cell."});
  g.input({"orientation", "Orientation", 0.125f, 0.0f, 1.0f, "Direction of the waves, in turns."});
  g.input({"isotropy", "Isotropy", 0.0f, 0.0f, 1.0f, "0: every kernel along the orientation; 1: random directions."});
  g.input(contrast_input());
  Expr e;
  const std::string period = both(e, whole(e, "scale"));
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  const std::string k = e.let("frequency * 6.2831855");
  std::string sum = "f2(0)";
  // Two impulses per cell, each a kernel of unit strength with a random
  // phase: about three kernels are strong at any point. The kernel's bell
  // is (1 - d^2)^4, near the Gaussian exp(-4 d^2) and 0 from one cell on: the 3 x 3 cells around a pixel hold every impulse that
  // reaches it, and one leaving them leaves no step.
  //
  // Each kernel is added as its wave and the wave a quarter turn on (cosine
  // and sine): their sum's length is the local strength of the waves, and
  // the cosine's sum is drawn over that strength to the power 3/4. The
  // waves then run on at about one contrast everywhere, a continuous band
  // of one frequency, where the plain sum (of kernels of random strength
  // under a narrower bell, as before) left flat grey gaps between strong
  // kernels. The squared strength is raised by 0.3 (about half its usual
  // value) first: where two kernels of opposite phase are as strong their
  // waves cancel, and over the bare strength to the 3/4 the waves kept
  // their contrast up to that line and broke across it, a crease seam.
  // Now they fade to grey and back as smoothly as they run.
  for (int layer = 0; layer < kGaborLayers; ++layer) {
    const std::string seed = seed_offset(e, layer);
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox) {
        const Feature pt = feature_point(e, i, f, ox, oy, period, seed, "1");
        const std::string h = fract(e, pt.h + ".x * 5.37 + " + pt.h + ".y * 2.91");
        const std::string angle = e.let("(orientation + isotropy * (" + fract(e, h + " * 13.7") + " - 0.5)) * 6.2831855");
        const std::string d2 = e.let("dot(" + pt.v + ", " + pt.v + ")");
        const std::string fade = e.let("max(1 - " + d2 + ", 0)");
        const std::string square = e.let(fade + " * " + fade);
        const std::string bell = e.let(square + " * " + square);
        const std::string phase = e.let("dot(" + pt.v + ", cartesian(" + k + ", " + angle + ")) + " + h + " * 6.2831855");
        sum = e.let(sum + " + cartesian(" + bell + ", " + phase + ")");
      }
  }
  const std::string strength = e.let("dot(" + sum + ", " + sum + ")");
  g.output(g.pixels(e.body(contrasted(e, e.let("0.5 + 0.46 * " + sum + ".x / pow(" + strength + " + 0.3, 0.375)")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> colour_noise() {
  GraphBuilder g("noises/colour_noise.sbs", "colour_noise", "Colour noise", kNoises,
                 "A random colour per pixel, per square cell or per Voronoi cell.",
                 "colour noise, color noise, random colour, random color, rgb noise, cell colour, voronoi colour, "
                 "mosaic, confetti, noise");
  g.input({"mode", "Cells", 0.0f, 0.0f, 2.0f, "0 one colour per pixel, 1 per square cell, 2 per Voronoi cell.", true});
  g.input(scale_input(16.0f, 128.0f));
  g.input({"saturation", "Saturation", 1.0f, 0.0f, 1.0f, "0 greys only; 1 fully random colours."});
  // The random colour of a cell (whole numbers) of the lattice `period`.
  auto colour = [](Expr& e, const std::string& cell, const std::string& period) {
    const std::string rg = cell_hash2(e, cell, period, seed_offset(e, 1));
    const std::string b = cell_hash(e, cell, period, seed_offset(e, 2));
    const std::string rgb = e.let("vec3(" + rg + ".x, " + rg + ".y, " + b + ")");
    const std::string grey = e.let("(" + rg + ".x + " + rg + ".y + " + b + ") / 3");
    const std::string c = e.let("vec3(" + grey + ", " + grey + ", " + grey + ") + scale(" + rgb + " - vec3(" + grey +
                                ", " + grey + ", " + grey + "), saturation)");
    return "vec4(" + c + ".x, " + c + ".y, " + c + ".z, 1)";
  };
  // Per pixel, the lattice is the image's pixels; per square cell, `scale`
  // cells across.
  Expr e;
  const std::string per_pixel = is_mode(e, "mode", 0);
  const std::string sq_period =
      e.let("$size + scale(" + both(e, whole(e, "scale")) + " - $size, 1 - " + per_pixel + ")");
  const std::string squares = colour(e, e.let("floor($pos * " + sq_period + ")"), sq_period);
  // Per Voronoi cell: the cell of the nearest of the points.
  const std::string period = both(e, whole(e, "scale"));
  const std::string seed = seed_offset(e, 0);
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  std::string f1 = "8", nearest = i, m = "f2(4)";
  std::vector<std::string> vs, cs;
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const Feature pt = feature_point(e, i, f, ox, oy, period, seed, "1");
      const std::string d = e.let("dot(" + pt.v + ", " + pt.v + ")");
      const std::string nearer = clamp01(e, "(" + f1 + " - " + d + ") * 10000000");
      const std::string c = e.let(i + " + f2(" + std::to_string(ox) + ", " + std::to_string(oy) + ")");
      nearest = e.let(nearest + " + scale(" + c + " - " + nearest + ", " + nearer + ")");
      m = e.let(m + " + scale(" + pt.v + " - " + m + ", " + nearer + ")");
      f1 = e.let("min(" + f1 + ", " + d + ")");
      vs.push_back(pt.v);
      cs.push_back(c);
    }
  // The nearest border, to the bisector between the nearest point and
  // another (the nearest itself, w = 0, is pushed out of the way), and the
  // cell across it: a border crossing a pixel gives it each cell's share of
  // its colour, not a staircase of whole pixels.
  std::string edge = "8", beyond = nearest;
  for (std::size_t k = 0; k < vs.size(); ++k) {
    const std::string w = e.let(vs[k] + " - " + m);
    const std::string l2 = e.let("dot(" + w + ", " + w + ")");
    const std::string b = e.let("dot(scale(" + m + " + " + vs[k] + ", 0.5), " + w + ") / sqrt(" + l2 + " + 0.000000000001)");
    const std::string to = e.let(b + " + 8 * " + clamp01(e, "1 - " + l2 + " * 1000000"));
    beyond = e.let(beyond + " + scale(" + cs[k] + " - " + beyond + ", " + clamp01(e, "(" + edge + " - " + to + ") * 10000000") + ")");
    edge = e.let("min(" + edge + ", " + to + ")");
  }
  const std::string share = clamp01(e, "0.5 + max(" + edge + ", 0) * $size.x / " + period + ".x");
  const std::string across = e.let(colour(e, beyond, period));
  const std::string own = e.let(colour(e, nearest, period));
  const std::string cells = e.let(across + " + scale(" + own + " - " + across + ", " + share + ")");
  // The mode is the same at every pixel: the pixel processor keeps only the
  // branch it takes.
  g.output(g.color_pixels(e.body("if(" + is_mode(e, "mode", 2) + " > 0.5, " + cells + ", " + squares + ")")));
  return g.finish();
}

std::expected<LibraryGraph, std::string> magic() {
  GraphBuilder g("noises/magic.sbs", "magic", "Magic", kNoises,
                 "An interference pattern of nested sines and cosines: psychedelic colour swirls, more tangled "
                 "with each step of depth.",
                 "magic, interference, psychedelic, swirl, trippy, sine, colour, noise");
  g.input({"scale", "Scale", 2.0f, 1.0f, 16.0f, "Repeats of the pattern across the image (a whole number).", true});
  g.input({"depth", "Depth", 2.0f, 0.0f, 6.0f, "Nesting steps: each folds the pattern once more.", true});
  g.input({"distortion", "Distortion", 1.0f, 0.0f, 4.0f, "How strongly each step folds the pattern."});
  Expr e;
  const std::string u = e.let("$pos * " + both(e, e.let(whole(e, "scale") + " * 6.2831855")));
  // Whole multiples of a turn across the image: every term tiles.
  std::string a = e.let("sin(" + u + ".x + " + u + ".y)");
  std::string b = e.let("cos(" + u + ".y - " + u + ".x)");
  std::string c = e.let("-cos(" + u + ".x + " + u + ".y)");
  // Each step changes one of the three; steps beyond the depth keep it.
  // From a distortion of 1 up a step folds by the distortion; below 1 it
  // blends that fold in, from none at 0: the plain sines, not a flat grey
  // (a fold of a pattern shrunk towards 0 is a constant).
  const std::string strength = e.let("max(distortion, 1)");
  const std::string blend = e.let("min(max(distortion, 0), 1)");
  auto step = [&](std::string& x, int k, const std::string& folded) {
    const std::string on = clamp01(e, "depth - " + std::to_string(k));
    x = e.let(x + " + (" + folded + " * " + strength + " - " + x + ") * " + on + " * " + blend);
  };
  const std::string on0 = clamp01(e, "depth");
  const std::string d0 = e.let("1 + (" + strength + " - 1) * " + on0);
  a = e.let(a + " * " + d0);
  b = e.let(b + " * " + d0);
  c = e.let(c + " * " + d0);
  step(b, 0, "-cos(" + a + " - " + b + " + " + c + ")");
  step(a, 1, "cos(" + a + " - " + b + " - " + c + ")");
  step(c, 2, "sin(-" + a + " - " + b + " - " + c + ")");
  step(a, 3, "-cos(-" + a + " + " + b + " - " + c + ")");
  step(b, 4, "-sin(-" + a + " + " + b + " + " + c + ")");
  step(c, 5, "-cos(" + a + " + " + b + " + " + c + ")");
  const std::string n = e.let("1 / " + strength);
  auto channel = [&](const std::string& x) { return clamp01(e, "0.5 - " + x + " * " + n + " * 0.5"); };
  g.output(g.color_pixels(e.body("vec4(" + channel(a) + ", " + channel(b) + ", " + channel(c) + ", 1)")));
  return g.finish();
}

// ---- Multifractals ----------------------------------------------------------

// The inputs of every multifractal; `offset` and `gain` only where used.
void multifractal_inputs(GraphBuilder& g, bool offset, bool gain, float dimension = 1.0f, float offset_value = 1.0f) {
  g.input(scale_input(4.0f, 32.0f));
  g.input({"octaves", "Octaves", 6.0f, 1.0f, 8.0f, "Layers of detail, each finer than the last."});
  g.input({"dimension", "Dimension", dimension, 0.0f, 2.0f,
           "How fast finer octaves fade: each is lacunarity^-dimension times the one before."});
  g.input({"lacunarity", "Lacunarity", 2.0f, 2.0f, 4.0f, "How much finer each octave is (a whole number).", true});
  if (offset) g.input({"offset", "Offset", offset_value, 0.0f, 2.0f, "Raises the noise before the octaves are combined."});
  if (gain) g.input({"gain", "Gain", 1.0f, 0.0f, 4.0f, "How much an octave's height drives the octaves above it."});
  g.input(contrast_input());
}

// One octave's signed noise (about -1 to 1) and the state the octaves share:
// the frequency and the octave's weight (lacunarity^-dimension^k).
struct Octaves {
  std::string lac, fade;
  std::string freq, pwr;
  std::string last;  // the cells across of the octave made last
  int first_seed = 0;  // octave k is seeded by offset first_seed + k
};
Octaves start_octaves(Expr& e, int first_seed) {
  Octaves o;
  o.first_seed = first_seed;
  o.lac = whole(e, "lacunarity");
  o.fade = e.let("pow(" + o.lac + ", -dimension)");
  o.freq = whole(e, "scale");
  o.pwr = "1";
  return o;
}
std::string octave_noise(Expr& e, Octaves& o, int k) {
  const std::string period = both(e, o.freq);
  const std::string n = e.let("1.4 * " + fractal_octave(e, "$pos", period, o.first_seed + k));
  o.last = o.freq;
  o.freq = e.let(o.freq + " * " + o.lac);
  return n;
}
// How much of octave k is drawn: 1 up to the octave count, a fraction for
// the last one, 0 beyond.
std::string octave_counted(Expr& e, int k) { return clamp01(e, "octaves - " + std::to_string(k)); }
// The same of octave k, the one made last, faded out as its cells shrink
// from a pixel to half a pixel: finer, its samples are noise from pixel to
// pixel (a lacunarity of 3 at 128 pixels, say). A lacunarity of 2 leaves an
// octave of cells finer than a pixel on its lattice's points, where the
// noise is 0, and draws as before. (The ridged multifractal keeps its fine
// octaves: its folds' mean would shift without them.)
std::string octave_on(Expr& e, const Octaves& o, int k) {
  return e.let(octave_counted(e, k) + " * " + clamp01(e, "$size.x * 2 / " + o.last + " - 1"));
}

constexpr int kOctaves = 8;

std::expected<LibraryGraph, std::string> multifractal() {
  GraphBuilder g("noises/multifractal.sbs", "multifractal", "Multifractal", kNoises,
                 "Octaves of gradient noise multiplied rather than added, each scaling the value by 1 + its "
                 "noise: rough and grainy where it is high, calm where it is low, as eroded ground.",
                 "multifractal, musgrave, fractal, terrain, octaves, noise");
  // Its octaves fade slower than a fractal sum's: the product's grain, the
  // finer octaves scaling the value up and down, is what tells it apart.
  multifractal_inputs(g, false, false, 0.5f);
  Expr e;
  Octaves o = start_octaves(e, kMultifractalSeeds);
  std::string v = "1";
  for (int k = 0; k < kOctaves; ++k) {
    const std::string n = octave_noise(e, o, k);
    v = e.let(v + " * (1 + " + octave_on(e, o, k) + " * " + o.pwr + " * " + n + ")");
    o.pwr = e.let(o.pwr + " * " + o.fade);
  }
  // Drawn as it is, not as its logarithm: the logarithm of a product is a
  // sum, and drew a fractal sum. The product lies about 1 (its factors' mean)
  // and mostly below 2.3; its detail is as large as the value, so the highs
  // are rough and the lows calm.
  g.output(g.pixels(e.body(contrasted(e, e.let(v + " * 0.42 - 0.02")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> hetero_terrain() {
  GraphBuilder g("noises/hetero_terrain.sbs", "hetero_terrain", "Hetero terrain", kNoises,
                 "A multifractal whose octaves are scaled by the height so far: smooth dark valleys, rough bright "
                 "peaks whose detail grows with their height.",
                 "hetero terrain, heterogeneous, multifractal, musgrave, terrain, mountains, fractal, noise");
  multifractal_inputs(g, true, false);
  Expr e;
  Octaves o = start_octaves(e, kHeteroTerrainSeeds);
  // The land: the first octave, twice as strong as a fractal sum's, lifted
  // by the offset (the sea level). Every octave after it adds its noise
  // times the height so far, and nothing below the sea: the valleys keep
  // the land's smooth slopes and the detail grows with the height, so the
  // peaks are the roughest. (Weighted by the height plus the offset, as
  // before, the valleys were a little calmer than the peaks and the picture
  // read as a fractal sum.)
  const std::string sea = e.let("offset - 0.1");
  std::string v = e.let(sea + " + 2 * " + octave_noise(e, o, 0));
  // Each octave also lifts the height by offset * weight of itself: the
  // height's mean is the sea times their product (`growth`), and its spread
  // grows with it. The height over that product, less the sea, is a signed
  // noise about 0 at every offset and dimension.
  std::string growth = "1";
  for (int k = 1; k < kOctaves; ++k) {
    const std::string n = octave_noise(e, o, k);
    o.pwr = e.let(o.pwr + " * " + o.fade);
    v = e.let(v + " + " + octave_on(e, o, k) + " * (" + n + " + offset) * " + o.pwr + " * max(" + v + ", 0)");
    growth = e.let(growth + " * (1 + " + octave_on(e, o, k) + " * offset * " + o.pwr + ")");
  }
  const std::string h = e.let(v + " / " + growth + " - " + sea);
  g.output(g.pixels(e.body(contrasted(e, e.let(h + " * 0.37 + 0.45")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> hybrid_multifractal() {
  GraphBuilder g("noises/hybrid_multifractal.sbs", "hybrid_multifractal", "Hybrid multifractal", kNoises,
                 "Octaves added with a weight that follows the octaves below them: calm smooth lowlands, and "
                 "highs rough in patches where the octaves pile up.",
                 "hybrid multifractal, hybrid, multifractal, musgrave, terrain, fractal, noise");
  // Its octaves fade slowly and sit on a lower offset: the weights, each
  // octave's share of the one below it, then run from nothing in the lows
  // to whole in the highs, where a fast fade leaves every octave past the
  // second too weak to see and draws a plain fractal sum.
  multifractal_inputs(g, true, true, 0.25f, 0.7f);
  Expr e;
  Octaves o = start_octaves(e, kHybridMultifractalSeeds);
  // The same sum with every noise at 0, computed once per cook: the sum's
  // level at these inputs, which the picture is drawn about. The sum is
  // drawn over the octaves' reach, their strengths weighted as a signal
  // half a noise above the offset would weight them: a gain of 0 leaves the
  // first octave alone, and an offset of 0 lets the finer ones in only
  // where the octaves below are high. (Over all the octaves' strengths, as
  // before, both drew a faint grey: the first octave at half its contrast.)
  std::string v = "0", weight = "1", flat = "0", flat_weight = "1", total = "0", reach = "1";
  for (int k = 0; k < kOctaves; ++k) {
    const std::string n = octave_noise(e, o, k);
    const std::string on = octave_on(e, o, k);
    weight = clamp01(e, weight);
    flat_weight = clamp01(e, flat_weight);
    const std::string signal = e.let("(" + n + " + offset) * " + o.pwr);
    const std::string flat_signal = e.let("offset * " + o.pwr);
    v = e.let(v + " + " + on + " * " + weight + " * " + signal);
    flat = e.let(flat + " + " + on + " * " + flat_weight + " * " + flat_signal);
    total = e.let(total + " + " + on + " * " + o.pwr + " * " + reach);
    weight = e.let(weight + " * gain * " + signal);
    flat_weight = e.let(flat_weight + " * gain * " + flat_signal);
    reach = clamp01(e, reach + " * gain * (offset + 0.5) * " + o.pwr);
    o.pwr = e.let(o.pwr + " * " + o.fade);
  }
  // 0.5575: the defaults' contrast as before.
  const std::string h = e.let("(" + v + " - " + flat + ") / sqrt(" + total + ")");
  g.output(g.pixels(e.body(contrasted(e, e.let(h + " * 0.5575 + 0.42")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> ridged_multifractal() {
  GraphBuilder g("noises/ridged_multifractal.sbs", "ridged_multifractal", "Ridged multifractal", kNoises,
                 "Folded octaves, each weighted by the ridges below it: sharp crests with detail along them, as "
                 "mountain ranges.",
                 "ridged multifractal, ridged, ridges, multifractal, musgrave, mountains, terrain, fractal, noise");
  multifractal_inputs(g, true, true);
  Expr e;
  Octaves o = start_octaves(e, kRidgedMultifractalSeeds);
  // A fold (offset - |noise|)^2 spread over [0, 1]: it lies between its
  // values at a noise of 0 and of 1 (about the noise's largest), or between
  // 0 and the larger of them where the offset lies between. Unspread, a high
  // offset draws a grey near white and a low one blows out to white; spread,
  // the offset shapes the crests and every octave's weight, from the fold
  // below it, means the same.
  const std::string top = e.let("max(max(offset * offset, (0.7 - offset) * (0.7 - offset)), 0.05)");
  const std::string bottom = e.let("max(offset - 1, 0) * max(offset - 1, 0)");
  auto fold = [&](const std::string& n) {
    const std::string s = e.let("offset - abs(" + n + ")");
    return e.let("(" + s + " * " + s + " - " + bottom + ") / (" + top + " - " + bottom + ")");
  };
  std::string signal = fold(octave_noise(e, o, 0));
  // The sum is drawn over its reach along the first octave's crests (its
  // fold at 1): there each finer octave's weight is gain times the signal
  // below it, and its fold is taken as 0.785 of its top (the share at which
  // the defaults draw as before). A gain of 0 leaves the first octave alone and
  // a dimension of 0 keeps every octave as strong as the first: over the
  // sum of the octaves' strengths, as before, both drew a dim grey.
  std::string v = signal, norm = "1", reach = "1";
  for (int k = 1; k < kOctaves; ++k) {
    const std::string n = octave_noise(e, o, k);
    o.pwr = e.let(o.pwr + " * " + o.fade);
    const std::string weight = clamp01(e, signal + " * gain");
    signal = e.let(fold(n) + " * " + weight);
    const std::string w = e.let(octave_counted(e, k) + " * " + o.pwr);
    v = e.let(v + " + " + signal + " * " + w);
    reach = e.let("0.785 * " + clamp01(e, reach + " * gain"));
    norm = e.let(norm + " + " + w + " * " + reach);
  }
  // The folds' mean rises with the offset (about 0.1 at an offset of 0 and
  // 0.25, 0.42 at 1, 0.54 at 2) and their spread shrinks below an offset of
  // a half: the image is drawn around a mean that follows the offset, as
  // before at an offset of 1, and a low offset is spread further, so that
  // every offset gives crests over mid-grey valleys instead of a dark image.
  const std::string below = e.let("max(min(offset - 1, 0), -0.5)");
  const std::string above = e.let("max(offset - 1, 0)");
  const std::string lift = e.let("0.96 * " + below + " * (1 + " + below + ") + 0.24 * " + above + " - 0.06 * " +
                                 above + " * " + above);
  const std::string spread = e.let("1 + 0.8 * max(0.5 - offset, 0)");
  g.output(g.pixels(e.body(contrasted(e, e.let("(" + v + " / " + norm + " - " + lift + ") * " + spread)))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> fibres() {
  GraphBuilder g("noises/fibres.sbs", "fibres", "Fibres", kNoises,
                 "Thin wavy strands of random brightness and length running across the image, in three layers: "
                 "hair, grass, paper or fabric fibres.",
                 "fibres, fibers, strands, hair, threads, fur, grass, paper, lines, noise");
  g.input({"density", "Density", 48.0f, 4.0f, 256.0f, "Strands down the image, per layer (a whole number).", true});
  g.input({"waviness", "Waviness", 0.5f, 0.0f, 2.0f, "How far the strands wander up and down."});
  g.input({"width", "Width", 0.35f, 0.05f, 1.0f, "Strand width, relative to the spacing between strands."});
  g.input({"length", "Length", 0.5f, 0.0f, 1.0f, "0: strands broken into short pieces; 1: across the image."});
  Expr e;
  const std::string n = whole(e, "density");
  // A pixel's height across the strands, in the units of `across` below.
  const std::string pixel = e.let(n + " * 2 / $size.y");
  // Each layer's strand nearest the pixel, as the span of the pixel it
  // covers ([lo, hi] from the pixel's centre, empty when hi < lo) and its
  // brightness.
  std::vector<std::string> lo, hi, bright;
  for (int layer = 0; layer < 3; ++layer) {
    // The strands wander with a soft noise; each strand (a whole row of the
    // lattice of `n` rows) has its own offset, brightness and breaks.
    const std::string wp = e.let("f2(2, " + std::to_string(3 + layer) + ")");
    const std::string wander = gradient_noise(e, "$pos * " + wp, wp, seed_offset(e, 3 * layer));
    const std::string y = e.let("$pos.y * " + n + " + waviness * 6 * " + wander);
    const std::string row = e.let("floor(" + y + ")");
    const std::string h = cell_hash2(e, "vec2(" + row + ", 0)", e.let("vec2(" + n + ", 1)"), seed_offset(e, 3 * layer + 1));
    // From the strand's centre to the pixel's.
    const std::string off = e.let("(" + y + " - " + row + " - 0.25 - 0.5 * " + h + ".x) * 2");
    lo.push_back(e.let("max(-" + off + " - width * 0.5, -0.5 * " + pixel + ")"));
    hi.push_back(e.let("min(width * 0.5 - " + off + ", 0.5 * " + pixel + ")"));
    // Breaks: a value noise along the strand, 8 pieces across, cut at a
    // level set by the length.
    const std::string lp = e.let("vec2(8, " + n + ")");
    const std::string along = value_noise(e, "vec2($pos.x * 8, " + row + " + 0.5)", lp, seed_offset(e, 3 * layer + 2));
    const std::string kept = clamp01(e, "(" + along + " - 0.6 + 0.7 * length) * 6");
    bright.push_back(e.let(kept + " * (0.35 + 0.65 * " + h + ".y)"));
  }
  // Where strands cross the brighter shows: the pixel is the mean of the
  // brightest strand at each point of it, so that a strand finer than a
  // pixel is a faint continuous line and strands side by side in a pixel
  // each add their share, as a larger image averaged down shows them. The
  // largest of three is their sum, less the smaller of each pair, plus the
  // smallest of all, and a span's mean of it is that of the spans' lengths.
  auto length = [&](const std::vector<int>& of) {
    std::string l = lo[of[0]], h = hi[of[0]];
    for (std::size_t k = 1; k < of.size(); ++k) {
      l = e.let("max(" + l + ", " + lo[of[k]] + ")");
      h = e.let("min(" + h + ", " + hi[of[k]] + ")");
    }
    return e.let("max(" + h + " - " + l + ", 0)");
  };
  auto least = [&](int a, int b) { return e.let("min(" + bright[a] + ", " + bright[b] + ")"); };
  const std::string covered = e.let(
      bright[0] + " * " + length({0}) + " + " + bright[1] + " * " + length({1}) + " + " + bright[2] + " * " +
      length({2}) + " - " + least(0, 1) + " * " + length({0, 1}) + " - " + least(0, 2) + " * " + length({0, 2}) +
      " - " + least(1, 2) + " * " + length({1, 2}) + " + min(" + least(0, 1) + ", " + bright[2] + ") * " +
      length({0, 1, 2}));
  const std::string v = clamp01(e, covered + " / " + pixel);
  g.output(g.pixels(e.body(v)));
  return g.finish();
}

}  // namespace

// Listed in library_files.cpp.
std::vector<GraphMaker> noise_counterpart_graphs() {
  return {voronoi, gabor_noise, colour_noise, magic, multifractal, hetero_terrain, hybrid_multifractal,
          ridged_multifractal, fibres};
}

}  // namespace olv::library
