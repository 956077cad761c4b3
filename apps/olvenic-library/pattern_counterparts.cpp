// Texture generators / Patterns, the second set: gradients and waves with
// the profiles users know by name, shapes with their own width and height,
// Truchet tiles and weaves. Every one tiles: counts are whole numbers and
// shapes are measured to the nearest copy of the image's centre.
//
// Shapes are drawn from signed distances (negative inside) in image units:
// an edge antialiased over one pixel, then a bevel up to the top.
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

namespace {

constexpr const char* kPatterns = "Texture generators/Patterns";

// 1 when the whole-number input `k` (rounded) is `i`, else 0.
std::string is_mode(Expr& e, const std::string& k, int i) {
  return clamp01(e, "1 - abs(floor(" + k + " + 0.5) - " + std::to_string(i) + ")");
}

// The offset from the image's centre, wrapped: the nearest copy of it.
std::string centred(Expr& e) { return e.let(fract(e, "$pos") + " - f2(0.5)"); }

// Height from the signed distance `d` (image units): 0 outside, rising
// over `bevel` inside the outline to 1, each pixel the average of that
// over its width. The bevel is at most the shape's `depth`, the distance
// from its outline to its middle: a wider one would stop short of the top
// everywhere, a dim glow where the user asked for a steeper slope, and
// instead it makes the shape a cone or pyramid that rises to white.
std::string shape_height(Expr& e, const std::string& d, const std::string& bevel, const std::string& depth) {
  return pixel_ramp(e, e.let("-" + d), e.let("1 / $size.x"), e.let("min(" + bevel + ", " + depth + ")"));
}

// Signed distance to the box of half sides `half` (float2) with corners
// rounded by `r`, at `p`.
std::string box_distance(Expr& e, const std::string& p, const std::string& half, const std::string& r) {
  const std::string q = e.let("abs(" + p + ") - " + half + " + " + both(e, r));
  const std::string qo = e.let("max(" + q + ", f2(0))");
  return e.let("sqrt(dot(" + qo + ", " + qo + ")) + min(max(" + q + ".x, " + q + ".y), 0) - " + r);
}

void size_inputs(GraphBuilder& g, float width, float height) {
  g.input({"width", "Width", width, 0.02f, 1.0f, "Width, relative to the image."});
  g.input({"height", "Height", height, 0.02f, 1.0f, "Height, relative to the image."});
}
FloatInput bevel_input() {
  return {"bevel", "Bevel", 0.0f, 0.0f, 0.5f,
          "Width of the slope from the edge up to the top, relative to the image; at most the shape's half width, "
          "where it rises to a ridge or a point."};
}

std::expected<LibraryGraph, std::string> gradient() {
  GraphBuilder g("patterns/gradient.sbs", "gradient", "Gradient", kPatterns,
                 "The gradient of many kinds in one node. Ramps: linear, quadratic or easing across or down the "
                 "image, repeated a whole number of times, which tile when mirrored (up and back down) and "
                 "otherwise restart at an edge; or diagonal, from the top-left corner to the bottom-right, which "
                 "tiles only at an even repeat. Falloffs from white at the centre to black at a radius: "
                 "spherical (a cone, falling evenly with the distance), a sphere's dome, the cone squared "
                 "(quadratic sphere), a diamond or a square; they tile, and past half the image they meet their "
                 "neighbours' copies smoothly. A dome by default.",
                 "gradient, linear, quadratic, easing, ease, smoothstep, diagonal, spherical, sphere, dome, "
                 "hemisphere, cone, quadratic sphere, diamond, square, box, ramp, falloff, mask");
  // A dome by default: the plain ramp is the linear gradient's. The numbers
  // are those saved graphs hold: the dome is 4, which was named spherical
  // before the cone took that name as a mode of its own.
  g.input({"type", "Type", 4.0f, 0.0f, 8.0f,
           "0 linear, 1 quadratic, 2 easing, 3 diagonal (corner to corner; tiles at an even repeat), 4 dome "
           "(a sphere's height), 5 quadratic sphere, 6 diamond, 7 square, 8 spherical (1 at the centre falling "
           "evenly to 0 at the radius).",
           true});
  g.input({"repeat", "Repeat", 1.0f, 1.0f, 16.0f,
           "How many times a ramp repeats across the image (the diagonal: along the diagonal).", true});
  g.input({"mirror", "Mirror", 1.0f, 0.0f, 1.0f,
           "0: each repeat ramps up and starts again; 1: it ramps up and back down, without an edge."});
  g.input({"vertical", "Vertical", 0.0f, 0.0f, 1.0f, "0: a ramp across the image; 1: down it.", true});
  g.input({"radius", "Radius", 0.5f, 0.05f, 0.71f,
           "Where a falloff (types 4 to 8) reaches black, relative to the image."});
  Expr e;
  const std::string n = whole(e, "repeat");
  // Linear ramps: across or down a whole number of times, so the ends
  // meet; or along the diagonal, the whole diagonal once per repeat, from
  // (0, 0) to (1, 1): x + y rises by 2 over it. Its ends meet across the
  // image's edges at an even repeat only (each edge moves x + y by 1).
  const std::string dir = e.let("vec2(1 - vertical, vertical) + scale(f2(0.5) - vec2(1 - vertical, vertical), " +
                                is_mode(e, "type", 3) + ")");
  // One ramp across or down (the defaults) is the pixel's own coordinate,
  // already in [0, 1): the product by one and the wrap would give it back
  // unchanged, so the pixels skip them.
  // The test of the inner choice is part of the outer one, so that a run
  // knows it whichever way it goes.
  const std::string down = e.let("vertical == 1");
  const std::string plain = e.let(n + " == 1 && (vertical == 0 || " + down + ") && " + is_mode(e, "type", 3) + " == 0");
  const std::string f = e.let("if(" + plain + ", if(" + down + ", $pos.y, $pos.x), " +
                              fract(e, n + " * dot($pos, " + dir + ")") + ")");
  const std::string t = ramps_of_fraction(e, f);
  // Falloffs: around the nearest copy of the centre, the distance to it
  // round (Euclidean), along the axes (a diamond) or the larger of the two
  // (a square), relative to the radius.
  //
  // Past a radius of a half the falloff reaches over the cell's edge, where
  // it meets its neighbour's mirror image: the values join but the slopes
  // meet at a crease, a ridge or a valley along the join. Each axis'
  // distance is then eased to a standstill at the edge, over a band that
  // widens with the overreach: past c = 1/2 - w it grows by (a - c)^2 /
  // (2 w) less, a slope that falls from 1 to 0 at the edge. Within a half,
  // w is 0 and the distances are the plain ones, to the bit.
  const std::string v = centred(e);
  const std::string w = e.let("min(max(radius - 0.5, 0), 0.25)");
  const std::string over = e.let("max(abs(" + v + ") - " + both(e, "0.5 - " + w) + ", f2(0))");
  const std::string a = e.let("abs(" + v + ") - scale(" + over + " * " + over + ", 1 / max(2 * " + w + ", 0.000001))");
  auto falloff = [&](const std::string& distance) { return clamp01(e, "1 - " + distance + " / radius"); };
  // Spherical: falling evenly with the round distance, a cone.
  const std::string r = falloff(e.let("sqrt(dot(" + a + ", " + a + "))"));
  // A sphere's dome: its height over the disc, sqrt(1 - x^2) at x = 1 - r.
  const std::string dome = e.let("sqrt(max(" + r + " * (2 - " + r + "), 0))");
  const std::string diamond = falloff(e.let(a + ".x + " + a + ".y"));
  const std::string square = falloff(e.let("max(" + a + ".x, " + a + ".y)"));
  const std::string quadratic = e.let(t + " * " + t);
  const std::string easing = e.let(t + " * " + t + " * (3 - 2 * " + t + ")");
  g.output(g.pixels(e.body(choice(e, e.let("floor(type + 0.5)"),
                                  {t, quadratic, easing, t, dome, e.let(r + " * " + r), diamond, square, r}))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> wave() {
  GraphBuilder g("patterns/wave.sbs", "wave", "Wave", kPatterns,
                 "One clean wave repeated a whole number of times: straight bands or rings around the centre, "
                 "of a sine, saw, triangle or square profile, optionally pushed about by a noise. For several "
                 "waves crossing each other, see Waves.",
                 "wave, bands, rings, sine, saw, sawtooth, triangle, square, pulse, stripes, concentric, profile");
  g.input({"type", "Type", 0.0f, 0.0f, 1.0f, "0 bands, 1 rings around the centre.", true});
  g.input({"profile", "Profile", 0.0f, 0.0f, 3.0f, "0 sine, 1 saw, 2 triangle, 3 square.", true});
  g.input({"count", "Count", 6.0f, 1.0f, 64.0f, "Bands across the image, or rings from the centre to an edge.", true});
  g.input({"direction", "Direction", 0.0f, 0.0f, 7.0f,
           "Eighths of a turn the bands run at: 0 across (vertical bands), 2 down, the odd ones diagonal.", true});
  g.input({"phase", "Phase", 0.0f, 0.0f, 1.0f, "Shifts the waves, in waves."});
  g.input({"distortion", "Distortion", 0.0f, 0.0f, 4.0f, "How far a noise pushes the waves, in waves."});
  g.input({"detail", "Distortion scale", 4.0f, 1.0f, 16.0f, "Cells of the distorting noise across the image.", true});
  // The distorting noise, drawn only when it distorts, at half the size (it
  // is smooth), stored as 0.5 + n / 2.
  Expr ne;
  const std::string period = both(ne, whole(ne, "detail"));
  const std::string n0 = gradient_noise(ne, "$pos * " + period, period, seed_offset(ne, 0));
  const NodeId noise = g.pixels(ne.body(ne.let("0.5 + 0.5 * " + n0)));
  g.only_when(noise, "min(ceil(distortion), 1)", -1);
  Expr e;
  const std::string n = whole(e, "count");
  // Bands: along one of eight directions of whole steps, so they tile.
  const std::string a = e.let("floor(direction + 0.5) * 0.7853982");
  const std::string k = e.let("vec2(floor(cos(" + a + ") + 0.5), floor(sin(" + a + ") + 0.5))");
  const std::string bands = e.let("dot($pos, " + k + ")");
  const std::string v = centred(e);
  const std::string rings = e.let("sqrt(dot(" + v + ", " + v + ")) * 2");
  const std::string ring = clamp01(e, "type");
  const std::string s = e.let("(" + bands + " + " + weighted(e, ring, "(" + rings + " - " + bands + ")") + ") * " + n +
                              " + phase + " + weighted(e, "distortion * 2", "(samplelum0($pos) - 0.5)"));
  const std::string f = fract(e, s);
  const std::string sine = e.let("0.5 - 0.5 * cos(" + s + " * 6.2831855)");
  // How far s moves in one pixel, along the bands' steps or out from the
  // centre: the saw's drop and the square's edges are drawn over one pixel.
  const std::string step = e.let(n + " * lerp(abs(" + k + ".x) + abs(" + k + ".y), 2, " + ring + ") / $size.x");
  const std::string saw = e.let(f + " * " + clamp01(e, "(1 - " + f + ") / " + step));
  const std::string triangle = e.let("1 - abs(2 * " + f + " - 1)");
  const std::string square = clamp01(e, "(" + triangle + " - 0.5) / (2 * " + step + ") + 0.5");
  const NodeId waves = g.pixels(e.body(e.let(weighted(e, is_mode(e, "profile", 0), sine) + " + " +
                                             weighted(e, is_mode(e, "profile", 1), saw) + " + " +
                                             weighted(e, is_mode(e, "profile", 2), triangle) + " + " +
                                             weighted(e, is_mode(e, "profile", 3), square))),
                                {{noise, "input0"}});
  g.relative_size(waves, 0);
  g.output(waves);
  return g.finish();
}

std::expected<LibraryGraph, std::string> ellipse() {
  GraphBuilder g("patterns/ellipse.sbs", "ellipse", "Ellipse", kPatterns,
                 "A white ellipse of its own width and height in the centre, with an optional bevel.",
                 "ellipse, oval, circle, disc, shape, mask");
  size_inputs(g, 0.8f, 0.5f);
  g.input(bevel_input());
  Expr e;
  const std::string p = centred(e);
  const std::string r = e.let("vec2(max(width, 0.02), max(height, 0.02)) * f2(0.5)");
  // The distance to the ellipse, in the quarter the pixel is in: its
  // nearest point (a cos t, b sin t), as (cos t, sin t), improved three
  // times by the circle of curvature at the last guess (its centre, the
  // evolute's point, is `ev`), which reaches a pixel's accuracy from any
  // start. A first-order distance, the implicit function over its
  // gradient, is exact on the curve only: inside it runs far out along the
  // long axis, and a wide bevel drew two bright lobes there.
  const std::string ap = e.let("abs(" + p + ")");
  const std::string ab = e.let("vec2(" + r + ".x * " + r + ".x - " + r + ".y * " + r + ".y, " + r + ".y * " + r +
                               ".y - " + r + ".x * " + r + ".x) / " + r);
  std::string t = "f2(0.70710677)";
  for (int i = 0; i < 3; ++i) {
    const std::string on = e.let(r + " * " + t);
    const std::string ev = e.let(ab + " * " + t + " * " + t + " * " + t);
    const std::string to_on = e.let(on + " - " + ev);
    const std::string to_p = e.let(ap + " - " + ev);
    const std::string ratio = e.let("sqrt(dot(" + to_on + ", " + to_on + ")) / max(sqrt(dot(" + to_p + ", " + to_p +
                                    ")), 0.0000001)");
    const std::string next = e.let("min(max((scale(" + to_p + ", " + ratio + ") + " + ev + ") / " + r +
                                   ", f2(0)), f2(1))");
    t = e.let("scale(" + next + ", 1 / max(sqrt(dot(" + next + ", " + next + ")), 0.0000001))");
  }
  const std::string near = e.let(ap + " - " + r + " * " + t);
  const std::string inside = e.let("dot(" + ap + " / " + r + ", " + ap + " / " + r + ") < 1");
  const std::string d = e.let("sqrt(dot(" + near + ", " + near + ")) * if(" + inside + ", -1, 1)");
  g.output(g.pixels(e.body(shape_height(e, d, "bevel", e.let("min(" + r + ".x, " + r + ".y)")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> rectangle() {
  GraphBuilder g("patterns/rectangle.sbs", "rectangle", "Rectangle", kPatterns,
                 "A white rectangle of its own width and height in the centre, with an optional bevel.",
                 "rectangle, box, square, shape, mask");
  size_inputs(g, 0.8f, 0.5f);
  g.input(bevel_input());
  Expr e;
  const std::string d = box_distance(e, centred(e), "vec2(width, height) * f2(0.5)", "0");
  g.output(g.pixels(e.body(shape_height(e, d, "bevel", "min(width, height) * 0.5"))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> rounded_rectangle() {
  GraphBuilder g("patterns/rounded_rectangle.sbs", "rounded_rectangle", "Rounded rectangle", kPatterns,
                 "A white rectangle of its own width and height with rounded corners, in the centre, with an "
                 "optional bevel.",
                 "rounded rectangle, rounded box, rounded square, pill, capsule, button, shape, mask");
  size_inputs(g, 0.8f, 0.5f);
  g.input({"roundness", "Corner roundness", 0.3f, 0.0f, 1.0f, "0 square corners; 1 the shorter sides a half circle."});
  g.input(bevel_input());
  Expr e;
  const std::string half = e.let("vec2(width, height) * f2(0.5)");
  const std::string r = e.let("roundness * min(" + half + ".x, " + half + ".y)");
  g.output(g.pixels(e.body(
      shape_height(e, box_distance(e, centred(e), half, r), "bevel", e.let("min(" + half + ".x, " + half + ".y)")))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> rounded_polygon() {
  GraphBuilder g("patterns/rounded_polygon.sbs", "rounded_polygon", "Rounded polygon", kPatterns,
                 "A white regular polygon with rounded corners, stretched to its own width and height, in the "
                 "centre, with an optional bevel.",
                 "rounded polygon, polygon, triangle, pentagon, hexagon, octagon, shape, mask");
  g.input({"sides", "Sides", 6.0f, 3.0f, 12.0f, "Corners of the polygon.", true});
  size_inputs(g, 0.8f, 0.8f);
  g.input({"roundness", "Corner roundness", 0.2f, 0.0f, 1.0f, "0 sharp corners; 1 a circle."});
  g.input({"rotation", "Rotation", 0.0f, 0.0f, 1.0f, "Turns of the polygon, in turns."});
  g.input(bevel_input());
  Expr e;
  // In the polygon's own units: circumradius 1, first corner up.
  const std::string half = e.let("vec2(max(width, 0.02), max(height, 0.02)) * f2(0.5)");
  const std::string p = e.let(centred(e) + " / " + half);
  const std::string nsides = e.let("min(max(floor(sides + 0.5), 3), 12)");
  const std::string an = e.let("3.1415927 / " + nsides);
  const std::string angle = e.let("atan2(vec2(-" + p + ".y, " + p + ".x)) - rotation * 6.2831855");
  // Folded into half a sector, [0, an]: 0 towards an edge's middle, an
  // towards a corner.
  const std::string t = e.let("(" + angle + " + " + an + ") / (2 * " + an + ")");
  const std::string folded = e.let("abs(" + t + " - floor(" + t + " + 0.5)) * 2 * " + an);
  const std::string rad = e.let("sqrt(dot(" + p + ", " + p + "))");
  const std::string q = e.let("cartesian(" + rad + ", " + folded + ")");
  // The rounded polygon is the polygon shrunk by the rounding radius and
  // grown back: the distance to the shrunk edge segment, less the radius.
  const std::string round = e.let("roundness * cos(" + an + ")");
  const std::string apothem = e.let("cos(" + an + ") - " + round);
  const std::string edge_half = e.let(apothem + " * sin(" + an + ") / cos(" + an + ")");
  const std::string c = e.let(q + " - vec2(" + apothem + ", min(max(" + q + ".y, 0), " + edge_half + "))");
  const std::string sd = e.let("sqrt(dot(" + c + ", " + c + ")) * (" + clamp01(e, "(" + q + ".x - " + apothem +
                               ") * 100000000") + " * 2 - 1) - " + round);
  const std::string d = e.let(sd + " * min(" + half + ".x, " + half + ".y)");
  // Its depth: the apothem, cos(an) in its own units (rounding keeps it).
  const std::string depth = e.let("cos(" + an + ") * min(" + half + ".x, " + half + ".y)");
  g.output(g.pixels(e.body(shape_height(e, d, "bevel", depth))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> truchet() {
  GraphBuilder g("patterns/truchet.sbs", "truchet", "Truchet tiles", kPatterns,
                 "Square tiles turned at random: quarter-circle arcs that join into winding paths, or "
                 "half-square triangles.",
                 "truchet, truchet tiles, arcs, maze, paths, triangles, tiles, random tiles");
  g.input({"scale", "Scale", 8.0f, 1.0f, 64.0f, "Tiles across the image (a whole number).", true});
  g.input({"style", "Style", 0.0f, 0.0f, 1.0f, "0 quarter-circle arcs, 1 half-square triangles.", true});
  g.input({"width", "Line width", 0.2f, 0.02f, 0.5f, "Width of the arcs, relative to a tile."});
  Expr e;
  const std::string n = whole(e, "scale");
  const std::string period = both(e, n);
  const std::string p = e.let("$pos * " + period);
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  const std::string h = cell_hash2(e, i, period, seed_offset(e, 0));
  // The tile mirrored across, and down, by its two random values.
  const std::string flip = e.let("floor(" + h + " + f2(0.5))");
  const std::string m = e.let(f + " + (f2(1) - scale(" + f + ", 2)) * " + flip);
  const std::string px = e.let(n + " / $size.x");
  const std::string r0 = e.let("abs(sqrt(dot(" + m + ", " + m + ")) - 0.5)");
  const std::string m1 = e.let(m + " - f2(1)");
  const std::string r1 = e.let("abs(sqrt(dot(" + m1 + ", " + m1 + ")) - 0.5)");
  const std::string arcs = clamp01(e, "(width * 0.5 - min(" + r0 + ", " + r1 + ")) / " + px + " + 0.5");
  const std::string triangles = clamp01(e, "(1 - " + m + ".x - " + m + ".y) / (2 * " + px + ") + 0.5");
  const std::string tri = clamp01(e, "style");
  g.output(g.pixels(e.body(e.let(arcs + " + (" + triangles + " - " + arcs + ") * " + tri))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> weave() {
  GraphBuilder g("patterns/weave.sbs", "weave", "Weave", kPatterns,
                 "Threads woven over and under each other, a height map: plain weave, twill (diagonal ribs) or "
                 "basket weave (pairs of threads).",
                 "weave, woven, fabric, cloth, textile, plain weave, twill, basket weave, threads, canvas");
  g.input({"count", "Threads", 16.0f, 4.0f, 64.0f, "Threads across the image (made a multiple of 4, so it tiles).",
           true});
  g.input({"style", "Weave", 0.0f, 0.0f, 2.0f, "0 plain, 1 twill, 2 basket.", true});
  g.input({"gap", "Gap", 0.15f, 0.0f, 0.5f, "Space between the threads, relative to a thread."});
  g.input({"roundness", "Roundness", 0.5f, 0.0f, 1.0f, "How deep a thread dips where it goes under another."});
  Expr e;
  const std::string n = e.let("max(floor(count / 4 + 0.5) * 4, 4)");
  const std::string p = e.let("$pos * " + both(e, n));
  const std::string i = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + i);
  // Which thread is on top of the crossing `dx`, `dy` cells away: the one
  // running down (1) or across (0). Every weave is one rule over blocks of
  // `b` threads (2 for a basket, else 1): the block's diagonal u, counted
  // modulo `m` (4 for a twill, else 2), is on top in its first half.
  const std::string b = e.let("1 + " + is_mode(e, "style", 2));
  const std::string m = e.let("2 + 2 * " + is_mode(e, "style", 1));
  auto down_at = [&](int dx, int dy) {
    const std::string c = e.let(i + " + f2(" + std::to_string(dx) + ", " + std::to_string(dy) + ")");
    const std::string u = e.let("floor(" + c + ".x / " + b + ") + floor(" + c + ".y / " + b + ")");
    return clamp01(e, m + " * 0.5 - (" + u + " - floor(" + u + " / " + m + ") * " + m + ")");
  };
  const std::string down = down_at(0, 0);
  // A thread's round cross-section, and its dip towards a crossing's edge
  // where, past it, the thread goes under: `before` and `after` are 1 where
  // it stays on top in the cells before and after along it.
  const std::string half = e.let("max(0.5 - gap * 0.5, 0.01)");
  const std::string px = e.let(n + " / $size.x");
  // The cross-section is averaged over the pixel, not read at its centre:
  // it is steep at the thread's sides, and a small image's pixels, a few
  // to a thread, would read it as much darker there than the thread seen
  // small. The mean of sqrt(1 - u^2) from u0 to u1 is (F(u1) - F(u0)) / (2
  // (u1 - u0)), F(u) = u sqrt(1 - u^2) + asin u; the pixel's share outside
  // the thread is the gap.
  auto profile = [&](const std::string& x) {
    const std::string s = e.let(x + " - 0.5");
    auto f = [&](const char* side) {
      const std::string u = e.let("min(max((" + s + " " + side + " 0.5 * " + px + ") / " + half + ", -1), 1)");
      const std::string root = e.let("sqrt(max(1 - " + u + " * " + u + ", 0))");
      return e.let(u + " * " + root + " + atan2(vec2(" + root + ", " + u + "))");
    };
    const std::string f0 = f("-"), f1 = f("+");
    return clamp01(e, "(" + f1 + " - " + f0 + ") * " + half + " / (2 * " + px + ")");
  };
  auto dip = [&](const std::string& x, const std::string& before, const std::string& after) {
    const std::string under = e.let("lerp(1 - " + before + ", 1 - " + after + ", " + clamp01(e, "(" + x + " - 0.5) * 10000000") + ")");
    return e.let("1 - roundness * 0.6 * (1 - sin(" + x + " * 3.1415927)) * " + under);
  };
  // Only the thread on top shows: the one running down (its cross-section
  // across x, its length along y) where `down` is 1, else the one across.
  auto top = [&](const std::string& across, const std::string& down_one) {
    return e.let("lerp(" + across + ", " + down_one + ", " + down + ")");
  };
  const std::string before = top(e.let("1 - " + down_at(-1, 0)), down_at(0, -1));
  const std::string after = top(e.let("1 - " + down_at(1, 0)), down_at(0, 1));
  g.output(g.pixels(e.body(e.let(profile(top(f + ".y", f + ".x")) + " * " + dip(top(f + ".x", f + ".y"), before, after)))));
  return g.finish();
}

}  // namespace

// Listed in library_files.cpp.
std::vector<GraphMaker> pattern_counterpart_graphs() {
  return {gradient, wave, ellipse, rectangle, rounded_rectangle, rounded_polygon, truchet, weave};
}

}  // namespace olv::library
