#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

std::string fract(Expr& e, const std::string& x) { return e.let(x + " - floor(" + x + ")"); }

std::string clamp01(Expr& e, const std::string& x) { return e.let("min(max(" + x + ", 0), 1)"); }

std::string whole(Expr& e, const std::string& x) { return e.let("max(floor(" + x + " + 0.5), 1)"); }

std::string both(Expr& e, const std::string& x) { return e.let("vec2(" + x + ", " + x + ")"); }

std::string weighted(Expr& e, const std::string& w, const std::string& x) {
  const std::string k = e.let(w);
  return e.let("if(" + k + " == 0, 0, " + k + " * " + x + ")");
}

std::string choice(Expr& e, const std::string& k, const std::vector<std::string>& xs) {
  if (xs.empty()) return "0";
  // Every test is made up front, in `any`: a run then knows them all
  // whichever term it takes, and the choice is settled before the pixels.
  std::vector<std::string> is;
  std::string any;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    is.push_back(e.let(k + " == " + std::to_string(i)));
    any += (i == 0 ? "" : " || ") + is.back();
  }
  std::string chosen = xs.back();
  for (std::size_t i = xs.size() - 1; i-- > 0;) chosen = e.let("if(" + is[i] + ", " + xs[i] + ", " + chosen + ")");
  return e.let("if(" + any + ", " + chosen + ", 0)");
}

std::string pixel_ramp(Expr& e, const std::string& x, const std::string& a, const std::string& w) {
  // A step: the share of the pixel past it.
  if (w == "0") return clamp01(e, x + " / " + a + " + 0.5");
  // The pixel spans [lo, hi]. Its share on the slope is the integral of
  // t / w over the slope's part of it; its share on the top is measured as
  // a less what lies below the top, so that a pixel wholly on the top
  // gives a / a, not the difference of two rounded ends.
  const std::string lo = e.let(x + " - 0.5 * " + a);
  const std::string hi = e.let(x + " + 0.5 * " + a);
  const std::string u = e.let("min(max(" + hi + ", 0), " + w + ")");
  const std::string v = e.let("min(max(" + lo + ", 0), " + w + ")");
  const std::string slope = e.let("(" + u + " - " + v + ") * (" + u + " + " + v + ") / max(2 * " + w + ", 0.0000001)");
  const std::string top = e.let(a + " - min(max(" + w + " - " + lo + ", 0), " + a + ")");
  return clamp01(e, "(" + slope + " + " + top + ") / " + a);
}

std::string ramps(Expr& e, const std::string& s) { return ramps_of_fraction(e, fract(e, s)); }

std::string ramps_of_fraction(Expr& e, const std::string& f) {
  const std::string triangle = e.let("1 - abs(2 * " + f + " - 1)");
  // At either end of `mirror` the mix is exactly the one ramp (for every
  // fraction in [0, 1]): the ends take it alone. Both ends are tested up
  // front, so that a run knows either test whichever branch it takes.
  const std::string at_saw = e.let("mirror == 0");
  const std::string at_triangle = e.let("mirror == 1");
  return e.let("if(" + at_saw + " || " + at_triangle + ", if(" + at_saw + ", " + f + ", " + triangle + "), lerp(" +
               f + ", " + triangle + ", mirror))");
}

std::string seed_offset(Expr& e, int k) {
  const std::string shift = "f2(" + std::to_string(157 * k) + ", " + std::to_string(311 * k) + ")";
  return e.let("seed + " + shift);
}

namespace {

// The cell wrapped into [0, period) (both float2) and moved by the seed. Division rather
// than a multiplication by 1 / period: period / period is exactly 1, so the
// cell at the period wraps to 0.
std::string wrapped(Expr& e, const std::string& cell, const std::string& period, const std::string& seed) {
  const std::string c = e.let(cell);
  return e.let(c + " - floor(" + c + " / " + period + ") * " + period + " + " + seed);
}

}  // namespace

// A hash of additions, multiplications and fractional parts only: the same
// in every program that computes it with IEEE floats, and cheap.
std::string cell_hash(Expr& e, const std::string& cell, const std::string& period, const std::string& seed) {
  const std::string c = wrapped(e, cell, period, seed);
  std::string p3 = fract(e, "vec3(" + c + ".x, " + c + ".y, " + c + ".x) * f3(0.1031)");
  const std::string d = e.let("dot(" + p3 + ", " + p3 + ".yzx + f3(33.33))");
  p3 = e.let(p3 + " + vec3(" + d + ", " + d + ", " + d + ")");
  return fract(e, "(" + p3 + ".x + " + p3 + ".y) * " + p3 + ".z");
}

std::string cell_hash2(Expr& e, const std::string& cell, const std::string& period, const std::string& seed) {
  const std::string c = wrapped(e, cell, period, seed);
  std::string p3 = fract(e, "vec3(" + c + ".x, " + c + ".y, " + c + ".x) * f3(0.1031, 0.1030, 0.0973)");
  const std::string d = e.let("dot(" + p3 + ", " + p3 + ".yzx + f3(33.33))");
  p3 = e.let(p3 + " + vec3(" + d + ", " + d + ", " + d + ")");
  return fract(e, "(" + p3 + ".xx + " + p3 + ".yz) * " + p3 + ".zy");
}

Feature feature_point(Expr& e, const std::string& i, const std::string& f, int ox, int oy, const std::string& period,
                      const std::string& seed, const std::string& randomness) {
  const std::string o = "f2(" + std::to_string(ox) + ", " + std::to_string(oy) + ")";
  const std::string h = cell_hash2(e, i + " + " + o, period, seed);
  return {e.let(o + " + f2(0.5) + scale(" + h + " - f2(0.5), " + randomness + ") - " + f), h};
}

std::string value_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed) {
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  const std::string u = e.let(f + " * " + f + " * (f2(3) - scale(" + f + ", 2))");
  const std::string a = cell_hash(e, i, period, seed);
  const std::string b = cell_hash(e, i + " + f2(1, 0)", period, seed);
  const std::string c = cell_hash(e, i + " + f2(0, 1)", period, seed);
  const std::string d = cell_hash(e, i + " + f2(1, 1)", period, seed);
  return e.let("lerp(lerp(" + a + ", " + b + ", " + u + ".x), lerp(" + c + ", " + d + ", " + u + ".x), " + u + ".y)");
}

std::string smooth_value_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed) {
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  // The Catmull-Rom spline's weights of the lattice values at -1, 0, 1 and
  // 2 cells (across and down at once), cubics of f that add up to 1: it
  // passes through the values with the slope of their neighbours'
  // difference, where the smoothstep's is 0.
  auto cubic = [&](const char* c0, const char* c1, const char* c2, const char* c3) {
    return e.let("f2(" + std::string(c0) + ") + " + f + " * (f2(" + c1 + ") + " + f + " * (f2(" + c2 + ") + scale(" +
                 f + ", " + c3 + ")))");
  };
  const std::string w0 = cubic("0", "-0.5", "1", "-0.5");
  const std::string w1 = cubic("1", "0", "-2.5", "1.5");
  const std::string w3 = cubic("0", "0", "-0.5", "0.5");
  const std::string w2 = e.let("f2(1) - " + w0 + " - " + w1 + " - " + w3);
  const std::string w[] = {w0, w1, w2, w3};
  // cell_hash of the 16 cells, its parts that depend on the column alone or
  // the row alone made once for the 4 columns and the 4 rows: the wrapped
  // coordinate's fraction x (or y), x + 33.33 and x (x + 33.33).
  struct Line {
    std::string a, a33, aa;
  };
  auto line = [&](const char* c, int o) {
    const std::string at = e.let(i + "." + c + " + " + std::to_string(o - 1));
    const std::string wrapped = e.let(at + " - floor(" + at + " / " + period + "." + c + ") * " + period + "." + c +
                                      " + " + seed + "." + c);
    const std::string a = fract(e, wrapped + " * 0.1031");
    const std::string a33 = e.let(a + " + 33.33");
    return Line{a, a33, e.let(a + " * " + a33)};
  };
  Line cols[4], rows[4];
  for (int o = 0; o < 4; ++o) {
    cols[o] = line("x", o);
    rows[o] = line("y", o);
  }
  std::string sum = "0";
  for (int oy = 0; oy < 4; ++oy) {
    std::string row = "0";
    for (int ox = 0; ox < 4; ++ox) {
      const Line& x = cols[ox];
      const Line& y = rows[oy];
      const std::string d = e.let(x.a + " * " + y.a33 + " + " + y.a + " * " + x.a33 + " + " + x.aa);
      const std::string h = fract(e, "(" + x.a + " + " + y.a + " + 2 * " + d + ") * (" + x.a + " + " + d + ")");
      row = e.let(row + " + " + w[ox] + ".x * " + h);
    }
    sum = e.let(sum + " + " + w[oy] + ".y * " + row);
  }
  // The lattice values are independent, so the sum's spread about 0.5 is
  // sqrt(sum of the squared weights) of theirs: all of it at a lattice
  // point, 0.64 of it mid-cell. Divided by that, the contrast does not
  // follow the lattice; drawn at 0.75 of a single value's spread.
  const std::string squares = e.let(w0 + " * " + w0 + " + " + w1 + " * " + w1 + " + " + w2 + " * " + w2 + " + " + w3 +
                                    " * " + w3);
  return e.let("0.5 + (" + sum + " - 0.5) * 0.75 / sqrt(" + squares + ".x * " + squares + ".y)");
}

std::string gradient_noise(Expr& e, const std::string& p, const std::string& period, const std::string& seed) {
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  // Quintic fade: the noise's slope is continuous across cells.
  const std::string u = e.let(f + " * " + f + " * " + f + " * (" + f + " * (scale(" + f + ", 6) - f2(15)) + f2(10))");
  auto corner = [&](const char* offset) {
    const std::string h = cell_hash(e, i + " + f2(" + offset + ")", period, seed);
    return e.let("dot(cartesian(1, " + h + " * 6.2831855), " + f + " - f2(" + offset + "))");
  };
  const std::string a = corner("0, 0");
  const std::string b = corner("1, 0");
  const std::string c = corner("0, 1");
  const std::string d = corner("1, 1");
  return e.let("lerp(lerp(" + a + ", " + b + ", " + u + ".x), lerp(" + c + ", " + d + ", " + u + ".x), " + u + ".y)");
}

std::string fractal_octave(Expr& e, const std::string& pos, const std::string& period, int k) {
  const std::string seed = seed_offset(e, k);
  const std::string shift = fract(e, "(" + seed + ") * f2(0.618034, 0.4142136)");
  return gradient_noise(e, pos + " * " + period + " + " + shift, period, seed);
}

CellDistances cell_distances(Expr& e, const std::string& p, const std::string& period, const std::string& seed,
                             const std::string& disorder) {
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  std::string f1 = "8", f2 = "8", id = "0", id2 = "0";
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const auto [v, h] = feature_point(e, i, f, ox, oy, period, seed, disorder);
      const std::string d = e.let("sqrt(dot(" + v + ", " + v + "))");
      const std::string cell_id = fract(e, h + ".x * 7.31 + " + h + ".y * 3.17");
      // The nearer point's value without a branch (branches make every
      // pixel of a pixel processor run on its own): the weight is 1 once d
      // is below f1 by more than a ten-millionth, 0 when it is not below;
      // the same of the second nearest, whose place the nearest takes
      // when a nearer one comes.
      const std::string nearer = clamp01(e, "(" + f1 + " - " + d + ") * 10000000");
      const std::string second = clamp01(e, "(" + f2 + " - " + d + ") * 10000000");
      id2 = e.let("lerp(lerp(" + id2 + ", " + cell_id + ", " + second + "), " + id + ", " + nearer + ")");
      f2 = e.let("min(" + f2 + ", max(" + f1 + ", " + d + "))");
      id = e.let("lerp(" + id + ", " + cell_id + ", " + nearer + ")");
      f1 = e.let("min(" + f1 + ", " + d + ")");
    }
  // The border is (f2^2 - f1^2) / 2 away from the pixel in units of the
  // two points' distance, at least half of f2 - f1 and near the border
  // mostly a little more: what tracking the two points would cost every
  // cell, a share of the difference gives about as well.
  const std::string edge = e.let("(" + f2 + " - " + f1 + ") * 0.6");
  return {f1, f2, id, id2, edge};
}

}  // namespace olv::library
