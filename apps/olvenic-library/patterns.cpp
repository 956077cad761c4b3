// Texture generators / Patterns: gradients, waves, shapes and tiles, each a
// graph of its own. Every pattern tiles: counts are whole numbers (and even
// where alternate rows or columns are offset), shapes wrap around the image
// edges, and the lattices of the random values wrap with them. Patterns with
// random variation take it from the graph's random seed.
//
// Shapes are drawn from signed distances (negative inside), so that their
// edges are antialiased over one pixel, softened and bevelled by one ramp:
// ramp() below.
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/pieces.hpp"
#include "core/pattern_graph.hpp"

namespace olv::library {

namespace {

constexpr const char* kPatterns = "Texture generators/Patterns";

// ---- Pieces of the pattern functions ---------------------------------------

// min(max(1 - |k - i|, 0), 1): 1 when the whole number `k` is `i`, else 0, so
// that a choice among variants needs no branch.
std::string pick(Expr& e, const std::string& k, int i) {
  return clamp01(e, "1 - abs(" + k + " - " + std::to_string(i) + ")");
}

// The nearest whole number.
std::string rounded(Expr& e, const std::string& x) { return e.let("floor(" + x + " + 0.5)"); }

// A whole number of at least 2, made even (floor(x / 2 + 0.5) * 2): the
// count of a lattice whose alternate lines differ, so that it tiles.
std::string even(Expr& e, const std::string& x) { return e.let("max(floor(" + x + " / 2 + 0.5) * 2, 2)"); }

// 1 on odd whole numbers, 0 on even ones.
std::string odd(Expr& e, const std::string& k) { return e.let(k + " - floor(" + k + " / 2) * 2"); }

// The float2 `p` turned by -`turns` (so the shape drawn at it turns by +turns).
std::string turned(Expr& e, const std::string& p, const std::string& turns) {
  const std::string a = e.let(turns + " * 6.2831855");
  const std::string c = e.let("cos(" + a + ")");
  const std::string s = e.let("sin(" + a + ")");
  return e.let("vec2(" + c + " * " + p + ".x + " + s + " * " + p + ".y, " + c + " * " + p + ".y - " + s + " * " + p +
               ".x)");
}

// One of eight directions (a whole number of eighths of a turn) as a float2
// of whole numbers, so that a wave along it tiles: (1, 0), (1, 1), (0, 1) ...
std::string direction(Expr& e, const std::string& eighths) {
  const std::string a = e.let(rounded(e, eighths) + " * 0.7853982");
  return e.let("vec2(floor(cos(" + a + ") + 0.5), floor(sin(" + a + ") + 0.5))");
}

// Height of a shape from its signed distance `d`: 0 outside, 1 inside past
// the bevel. The bevel is a slope `bevel` wide inside the outline, seen
// through a pixel `aa` wide: the pixel the outline crosses takes its share
// of the shape, and a bevel narrower than a pixel darkens the pixels along
// the edge by its share of them, as a larger image averaged down shows it.
// All three in the same units.
std::string ramp(Expr& e, const std::string& d, const std::string& aa, const std::string& bevel) {
  return pixel_ramp(e, e.let("-" + d), aa, bevel);
}

// The same with a soft edge: the slope is the bevel plus half the softness
// `soft` wide, and reaches out past the outline by the other half of the
// softness as far as `room` allows: the slope may begin at most `room`
// outside the outline (where a neighbour's or the frame's edge lies), and
// what the softness would spread past it goes inside instead. Without
// softness it is ramp(d, aa, bevel), to the bit.
std::string soft_ramp(Expr& e, const std::string& d, const std::string& aa, const std::string& soft,
                      const std::string& bevel, const std::string& room) {
  const std::string out = e.let("min(0.5 * " + soft + ", max(" + room + ", 0))");
  return pixel_ramp(e, e.let(out + " - " + d), aa, e.let("0.5 * " + soft + " + " + bevel + " + " + out));
}

// Shape kinds of the shape inputs, in slider order.
constexpr const char* kShapeKinds = "0 disc, 1 square, 2 rounded square, 3 polygon, 4 star, 5 ring";

// Signed distance to a shape of radius 1 centred at the origin, at the float2
// `p` (radius units); `kind` as kShapeKinds, `sides` the corners of a polygon
// or star (3 to 12), `variation` in [0, 1] the corner roundness of a rounded
// square, the inner radius of a star, the thickness of a ring.
//
// Two families give every kind: a rounded box (corner radius 1 is a disc, 0
// a square; a ring is a disc's distance folded about its middle), and a star
// folded into one sector, whose inner corner on the polygon's edge makes a
// polygon. The box family is exact; the star's distance is to its edge's
// line, exact inside.
//
// How far out a distance reaches, when `reach` is given: a point of distance
// d > 0 lies at most extent + d * slope from the centre. The extent is the
// outline's farthest point (a square's corner); the slope is 1 for the exact
// box family, more for the star, whose line distance grows slower than the
// true one past a point.
//
// How deep the shape is, `depth`: the distance from its deepest point to
// its outline (1 for the box family, half the thickness of a ring, the
// centre's distance to the edge of a polygon or star). A soft edge and a
// bevel are widths relative to it, so that a thin star or ring rises to
// white as a disc does instead of staying a dim glow.
//
// A box's corner radius, `corner`, and `square`, 1 for the square and the
// rounded square (their distances across and down are |p.x| - 1 and
// |p.y| - 1 but at the corners), else 0.
struct ShapeReach {
  std::string extent, slope, depth, corner, square;
};
std::string shape_distance(Expr& e, const std::string& p, const std::string& kind, const std::string& sides,
                           const std::string& variation, ShapeReach* reach = nullptr) {
  const std::string k = e.let("min(max(" + rounded(e, kind) + ", 0), 5)");
  // Rounded box.
  const std::string rc = e.let(clamp01(e, "1 - " + k) + " + " + clamp01(e, k + " - 4") + " + " + pick(e, k, 2) +
                               " * (0.05 + 0.9 * " + variation + ")");
  const std::string q = e.let("abs(" + p + ") - " + both(e, "1 - " + rc));
  const std::string qo = e.let("max(" + q + ", f2(0))");
  const std::string box = e.let("sqrt(dot(" + qo + ", " + qo + ")) + min(max(" + q + ".x, " + q + ".y), 0) - " + rc);
  const std::string half = e.let("0.04 + 0.46 * " + variation);
  const std::string ring = e.let("abs(" + box + " + " + half + ") - " + half);
  const std::string round_kind = e.let("lerp(" + box + ", " + ring + ", " + clamp01(e, k + " - 4") + ")");
  // Star: the angle folded into [0, s], s half a sector.
  const std::string n = e.let("min(max(" + rounded(e, sides) + ", 3), 12)");
  const std::string s = e.let("3.1415927 / " + n);
  // Measured from the top, so the first corner or point is up.
  const std::string t = e.let("atan2(vec2(-" + p + ".y, " + p + ".x)) / (2 * " + s + ")");
  const std::string folded = e.let("abs(" + t + " - floor(" + t + " + 0.5)) * 2 * " + s);
  const std::string fp = e.let("cartesian(sqrt(dot(" + p + ", " + p + ")), " + folded + ")");
  const std::string inner = e.let("cos(" + s + ") * lerp(1, 0.2 + 0.7 * " + variation + ", " + pick(e, k, 4) + ")");
  const std::string corner = e.let("cartesian(" + inner + ", " + s + ")");
  // The edge from the tip (1, 0) to the inner corner, and its outward normal.
  const std::string edge = e.let(corner + " - f2(1, 0)");
  const std::string normal = e.let("scale(vec2(" + edge + ".y, -" + edge + ".x), 1 / sqrt(dot(" + edge + ", " + edge + ")))");
  const std::string star = e.let("dot(" + fp + " - f2(1, 0), " + normal + ")");
  const std::string is_star = clamp01(e, "2 - 2 * abs(" + k + " - 3.5)");
  if (reach != nullptr) {
    reach->extent = e.let("lerp(1 + 0.41421357 * (1 - " + rc + "), 1, " + is_star + ")");
    reach->slope = e.let("lerp(1, 1 / max(" + normal + ".x, 0.05), " + is_star + ")");
    reach->depth =
        e.let("lerp(lerp(1, " + half + ", " + clamp01(e, k + " - 4") + "), " + normal + ".x, " + is_star + ")");
    reach->corner = rc;
    reach->square = e.let(pick(e, k, 1) + " + " + pick(e, k, 2));
  }
  return e.let("lerp(" + round_kind + ", " + star + ", " + is_star + ")");
}

// The four inputs every shape of a shape input has.
void shape_kind_inputs(GraphBuilder& g, float kind) {
  g.input({"shape", "Shape", kind, 0.0f, 5.0f, std::string("The shape: ") + kShapeKinds + ".", true});
  g.input({"sides", "Sides", 5.0f, 3.0f, 12.0f, "Corners of a polygon or points of a star.", true});
  g.input({"variation", "Variation", 0.4f, 0.0f, 1.0f,
           "Corner roundness of a rounded square, inner radius of a star, thickness of a ring."});
  g.input({"bevel", "Bevel", 0.2f, 0.0f, 1.0f,
           "Width of the slope from the edge up to the top, relative to the shape's depth (the radius of a "
           "disc, half a ring's thickness)."});
}

// Inputs of tiled patterns: joints between the tiles (`gap` says of what
// the width is relative to), bevel, and random height per tile.
void tile_inputs(GraphBuilder& g, float gap, const std::string& gap_unit, float bevel) {
  g.input({"gap", "Gap", gap, 0.0f, 0.5f, "Width of the joints between the tiles, relative to " + gap_unit + "."});
  g.input({"bevel", "Bevel", bevel, 0.0f, 1.0f, "Width of the slope from a joint up to the tile's top."});
  g.input({"luminance_random", "Random luminance", 0.3f, 0.0f, 1.0f, "How much lower each tile may be, at random."});
}

// The two outputs of a tiled pattern from the distance `d` of the pixel to
// its tile's edge (positive inside, the joint's half width taken off), the
// random value `id` of its tile and a pixel's width `aa`, both lengths in the
// unit of the gap: "height", the bevelled tiles at random heights, and
// "random", each tile's random grey (0 in the joints) for colouring. One
// pixel processor computes both, as the red and green of a colour image.
//
// Rectangular tiles may give their distances across and down, `across`
// (each with the joint's half width taken off; `d` is the smaller). Where a
// joint and its bevel are narrower than a pixel, a ramp of `d` alone leaves
// every pixel as far from an edge when the tiles are a whole, even number
// of pixels high: every pixel takes the same share of the horizontal
// joints and the vertical joints vanish. The ramps across and down are
// then multiplied instead, as the shares of a pixel a box-filtered
// rectangle covers, so that a joint finer than a pixel still darkens the
// pixels beside it by about its share of them. The product is weighed in as
// the joint and bevel fall from a pixel to half a pixel: wider joints keep
// the ramp of `d`, to the bit.
void tile_outputs(GraphBuilder& g, Expr& e, const std::string& d, const std::string& id, const std::string& aa,
                  const std::pair<std::string, std::string>& across = {}) {
  const std::string split =
      across.first.empty() ? "" : clamp01(e, "2 - (gap + bevel * 0.5) * 2 / " + aa);
  auto profile = [&](const std::string& bevel) {
    if (split.empty()) return ramp(e, e.let("-" + d), aa, bevel);
    // `d` is the smaller of the two, and the ramp rises with the distance:
    // its ramp is the smaller of theirs.
    const std::string x = ramp(e, e.let("-" + across.first), aa, bevel);
    const std::string y = ramp(e, e.let("-" + across.second), aa, bevel);
    const std::string sharp = e.let("min(" + x + ", " + y + ")");
    return e.let("if(" + split + " == 0, " + sharp + ", lerp(" + sharp + ", " + x + " * " + y + ", " + split + "))");
  };
  const std::string h = profile("bevel * 0.5");
  const std::string height = e.let(h + " * (1 - luminance_random * " + id + ")");
  const std::string random = e.let(profile("0") + " * (0.02 + 0.98 * " + id + ")");
  const NodeId both = g.pixels(e.body("vec2(" + height + ", " + random + ")"), {}, true);
  auto channel = [&](float red, float green) {
    return g.node("grayscale_conversion", {{"red", f1(red)}, {"green", f1(green)}, {"blue", f1(0)}, {"alpha", f1(0)}},
                  {{both, "input"}});
  };
  g.output(channel(1, 0), "height");
  g.output(channel(0, 1), "random");
}

// The inner distance of `p` in the box [lo, hi] (float2 corners): positive
// inside, the distance to its nearest side.
std::string box_inside(Expr& e, const std::string& p, const std::string& lo, const std::string& hi) {
  const std::string a = e.let("min(" + p + " - " + lo + ", " + hi + " - " + p + ")");
  return e.let("min(" + a + ".x, " + a + ".y)");
}

// Keeps the larger of (best, best_cell) and (d, cell) without a branch: the
// weight is 1 once d is above best by more than a ten-millionth.
void keep_larger(Expr& e, std::string& best, std::string& best_cell, const std::string& d, const std::string& cell) {
  const std::string larger = clamp01(e, "(" + d + " - " + best + ") * 10000000");
  best_cell = e.let("lerp(" + best_cell + ", " + cell + ", " + larger + ")");
  best = e.let("max(" + best + ", " + d + ")");
}

// Octaves of gradient noise at `base` cells across (a whole number), each
// twice as fine and `roughness` times weaker, `octaves` of them (a fraction
// fades the last in): about [-0.5, 0.5].
std::string fractal(Expr& e, const std::string& base, const std::string& octaves, const std::string& roughness,
                    int first_seed, int max_octaves = 6) {
  std::string freq = base, amp = "1", sum = "0", norm = "0";
  for (int k = 0; k < max_octaves; ++k) {
    const std::string w = e.let(amp + " * " + clamp01(e, octaves + " - " + std::to_string(k)));
    const std::string period = both(e, freq);
    const std::string n = fractal_octave(e, "$pos", period, first_seed + k);
    sum = e.let(sum + " + " + w + " * " + n);
    norm = e.let(norm + " + " + w);
    freq = e.let(freq + " * 2");
    amp = e.let(amp + " * " + roughness);
  }
  return e.let(sum + " / max(" + norm + ", 0.0001)");
}

// ---- FX-map patterns ------------------------------------------------------------

// The values of one splat of an FX-map: its centre (normalized image
// coordinates), size (image units), rotation (turns) and brightness, each an
// expression text (a function body) over kPatternVariables and the inputs.
// A text that does not compile is the graph builder's failure.
struct Splat {
  std::string centre, size, rotation, brightness;
};

// An Iterate of `count` splats of the first image input, each drawn by Max
// over the ones before: the FX-map pattern graph of the scattered patterns.
// The Quadrant is the walk's first level (scale 1, centred at (0.5, 0.5)), so
// its pattern offset is the centre less (0.5, 0.5).
std::expected<PatternGraph, std::string> splats(GraphBuilder& g, const std::string& count, const Splat& splat) {
  auto fn = [&](const std::string& text) { return g.pattern_function(text); };
  PatternGraph graph;
  auto iterate = graph.add_node(PatternNodeKind::Addnode);
  auto quadrant = graph.add_node(PatternNodeKind::Paramset);
  if (!iterate || !quadrant) return std::unexpected(std::string("cannot build the splats' pattern graph"));
  PatternNode& it = graph.nodes[0];
  it.parameters.insert_or_assign("numberadded", fn(count));
  it.children = {std::nullopt, *quadrant};
  PatternNode& q = graph.nodes[1];
  q.position = {0.0f, 160.0f};
  q.parameters.insert_or_assign("patterntype", Value::of_int(1));    // the image input
  q.parameters.insert_or_assign("imageindex", Value::of_int(1));
  q.parameters.insert_or_assign("blendingmode", Value::of_int(2));  // Max
  q.parameters.insert_or_assign("frameoffset", fn(splat.centre + " - f2(0.5)"));
  q.parameters.insert_or_assign("patternsize", fn(splat.size));
  q.parameters.insert_or_assign("patternrotation", fn(splat.rotation));
  q.parameters.insert_or_assign("opacity", fn(splat.brightness));
  return graph;
}

// Random values of a splat in a function of its Quadrant: from the cell (a
// float2 of whole numbers) wrapped by `period`, the FX-map's `seed` and the
// stream `k`.
//
// The lattice hash's values of neighbouring cells are in step along a row or
// column when a few of them are compared (a gap every so many tiles lines
// up), so the cell is hashed twice: into a cell of a large lattice first.
std::string splat_random2(Expr& e, const std::string& cell, const std::string& period, int k) {
  const std::string scattered = e.let("floor(scale(" + cell_hash2(e, cell, period, seed_offset(e, k)) + ", 4096))");
  return cell_hash2(e, scattered, "f2(4096)", "f2(0)");
}

// The shape image an FX-map splats: one shape filling the frame but for a
// margin of kSplatMargin (radius units) on every side, drawn with the shape
// inputs at half the output's size (splats are smaller than the image).
// `pixels` is the expression of the shape's width in output pixels ($size
// being the shape image's), so that the edge, minified into the splat,
// stays one pixel wide. The margin holds the outer half of that pixel: cut
// off by the splat's square, a tile with straight sides would lose it and
// draw half a pixel smaller all round, darker than it is at small sizes. A
// splat is (1 + kSplatMargin) times the shape's size.
constexpr const char* kSplatMargin = "0.25";
NodeId shape_image(GraphBuilder& g, const std::string& pixels, const std::string& softness,
                   const std::string& variation, const std::string& stretch = "0") {
  Expr e;
  const std::string frame = std::string("2 * (1 + ") + kSplatMargin + ")";
  const std::string p = e.let("vec2(($pos.x - 0.5) * " + frame + ", ($pos.y - 0.5) * " + frame + " / max(1 - " +
                              stretch + ", 0.05))");
  // Six corners for a polygon, five points for a star.
  ShapeReach reach;
  const std::string d =
      shape_distance(e, p, "shape", e.let("6 - " + pick(e, rounded(e, "shape"), 4)), variation, &reach);
  const std::string aa = e.let("2 / max(" + pixels + ", 1)");
  // The shape fills the frame: a soft edge spreads inwards only, or the
  // splat's square would cut it off.
  const std::string soft = e.let("(" + softness + ") * " + reach.depth);
  const std::string bevel = e.let("bevel * " + reach.depth);
  // soft_ramp with no room outside: the slope ends at the outline.
  const std::string slope = e.let("0.5 * " + soft + " + " + bevel);
  const std::string sharp = pixel_ramp(e, e.let("-" + d), aa, slope);
  // A square's corner pixel is covered across and down, the product of
  // its shares: the ramp of the distance, the smaller of the two, would
  // draw it as bright as its edge's. Where the corner's rounding, the
  // bevel and the softness are narrower than a pixel (tiles of a few
  // pixels), the product is weighed in as they fall from a pixel to half
  // a pixel; wider, the ramp of the distance stays, to the bit.
  const std::string split = e.let(reach.square + " * " + clamp01(e, "2 - 2 * (" + reach.corner + " + " + slope + ") / " + aa));
  const std::string box = e.let(pixel_ramp(e, e.let("1 - abs(" + p + ".x)"), aa, slope) + " * " +
                                pixel_ramp(e, e.let("1 - abs(" + p + ".y)"), aa, slope));
  const NodeId image = g.pixels(
      e.body(e.let("if(" + split + " == 0, " + sharp + ", lerp(" + sharp + ", " + box + ", " + split + "))")));
  g.relative_size(image, -1);
  return image;
}

// ---- The graphs -------------------------------------------------------------------

FloatInput repeat_input(float max = 16.0f) {
  return {"repeat", "Repeat", 1.0f, 1.0f, max, "How many times the gradient repeats.", true};
}
FloatInput mirror_input(float value) {
  return {"mirror", "Mirror", value, 0.0f, 1.0f,
          "0: each repeat ramps up and starts again; 1: it ramps up and back down, without an edge."};
}

std::expected<LibraryGraph, std::string> linear_gradient() {
  GraphBuilder g("patterns/linear_gradient.sbs", "linear_gradient", "Linear gradient", kPatterns,
                 "A ramp from black to white along one of eight directions, repeated a whole number of times; "
                 "mirrored, it rises and falls without an edge, so it tiles.",
                 "gradient, linear, ramp, mask, fade");
  g.input({"direction", "Direction", 0.0f, 0.0f, 7.0f,
           "Eighths of a turn: 0 across, 2 down, the odd ones along the diagonals.", true});
  g.input(repeat_input());
  g.input(mirror_input(1.0f));
  g.input({"phase", "Phase", 0.0f, 0.0f, 1.0f, "Shifts the ramps along the direction, in repeats."});
  Expr e;
  const std::string k = direction(e, "direction");
  const std::string s = e.let(rounded(e, "repeat") + " * dot($pos, " + k + ") + phase");
  g.output(g.pixels(e.body(ramps(e, s))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> radial_gradient() {
  GraphBuilder g("patterns/radial_gradient.sbs", "radial_gradient", "Radial gradient", kPatterns,
                 "White at a centre falling to black at a radius, as rings when repeated. Black beyond the "
                 "radius, wrapped around the image edges, so it tiles.",
                 "gradient, radial, circular, rings, spot, vignette, mask");
  g.input({"radius", "Radius", 0.5f, 0.05f, 0.5f, "Where the gradient reaches black, relative to the image."});
  g.input(repeat_input());
  g.input(mirror_input(0.0f));
  g.input({"centre_x", "Centre X", 0.5f, 0.0f, 1.0f, "Horizontal position of the centre."});
  g.input({"centre_y", "Centre Y", 0.5f, 0.0f, 1.0f, "Vertical position of the centre."});
  Expr e;
  // The offset to the nearest copy of the centre: the image wraps.
  const std::string v = e.let(fract(e, "$pos - vec2(centre_x, centre_y) + f2(0.5)") + " - f2(0.5)");
  const std::string t = clamp01(e, "1 - sqrt(dot(" + v + ", " + v + ")) / radius");
  g.output(g.pixels(e.body(ramps(e, e.let(t + " * " + rounded(e, "repeat"))))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> angular_gradient() {
  GraphBuilder g("patterns/angular_gradient.sbs", "angular_gradient", "Angular gradient", kPatterns,
                 "A ramp that turns around the centre, from black to white once a turn or more, filling the "
                 "frame or inside a disc of the given radius (black outside, so it tiles).",
                 "gradient, angular, conical, sweep, radar, clock, mask");
  g.input({"rotation", "Rotation", 0.0f, 0.0f, 1.0f, "Where the ramp starts, in turns."});
  g.input(repeat_input(12.0f));
  g.input(mirror_input(0.0f));
  g.input({"radius", "Radius", 0.5f, 0.05f, 0.5f, "Radius of the disc, relative to the image."});
  // A sweep over the whole frame has an edge where the copies meet: the
  // disc is the default, as it tiles.
  g.input({"disc", "Disc", 1.0f, 0.0f, 1.0f,
           "0: the ramp fills the frame; 1: it is masked to the disc; between, the outside is dimmed."});
  Expr e;
  const std::string v = e.let("$pos - f2(0.5)");
  // Clockwise from the top.
  const std::string turn = e.let("atan2(" + v + ") / 6.2831855 + 1.25 - rotation");
  // The rim's pixel is its share of the disc. At the largest radii the rim
  // is drawn a pixel inside the frame, so that the image edges stay black
  // and the copies do not meet.
  const std::string rim = e.let("min(radius, 0.5 - 1 / $size.x)");
  const std::string inside = clamp01(e, "(" + rim + " - sqrt(dot(" + v + ", " + v + "))) * $size.x + 0.5");
  const std::string mask = e.let("lerp(1, " + inside + ", disc)");
  g.output(g.pixels(e.body(e.let(ramps(e, e.let(turn + " * " + rounded(e, "repeat"))) + " * " + mask))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> waves() {
  GraphBuilder g("patterns/waves.sbs", "waves", "Waves", kPatterns,
                 "Several wave trains crossing each other from different directions and interfering, like ripples "
                 "on water: crests reinforce where they meet and cancel between. Each train is a sine, square, "
                 "triangle or sawtooth, a whole number of waves across so it tiles. For one clean wave, see Wave.",
                 "waves, ripples, interference, water, caustics, moire, crossing waves, sine, square, triangle, "
                 "sawtooth");
  g.input({"shape", "Wave", 0.0f, 0.0f, 3.0f, "Profile of every train: 0 sine, 1 square, 2 triangle, 3 sawtooth.",
           true});
  g.input({"count", "Count", 4.0f, 1.0f, 64.0f, "Waves across the image of the first train; the others are "
           "about as fine.", true});
  g.input({"phase", "Phase", 0.0f, 0.0f, 1.0f, "Shifts the waves of every train, in waves."});
  g.input({"direction", "Direction", 0.0f, 0.0f, 7.0f,
           "Eighths of a turn of the first train: 0 waves across, 2 down, the odd ones diagonal; the others "
           "turn with it.", true});
  g.input({"trains", "Trains", 3.0f, 2.0f, 4.0f, "Wave trains that cross.", true});
  Expr e;
  const std::string n = whole(e, "count");
  const std::string nt = e.let("min(max(" + rounded(e, "trains") + ", 2), 4)");
  const std::string base = e.let(rounded(e, "direction") + " * 0.7853982");
  // Train j runs at the first's direction turned by j golden angles, so no
  // two are parallel or square to each other and their crossings do not
  // line up in a grid, with a little more or fewer waves; its wave vector
  // is rounded to whole steps, so that it tiles. Each is weaker than the
  // one before.
  const float turns[] = {0.0f, 2.3999632f, 4.7999264f, 7.1998896f};
  const float counts[] = {1.0f, 0.87f, 1.19f, 0.73f};
  const float weights[] = {1.0f, 0.85f, 0.7f, 0.55f};
  std::string sum = "0", norm = "0";
  for (int j = 0; j < 4; ++j) {
    const std::string a = e.let(base + " + " + std::to_string(turns[j]));
    const std::string m = e.let("max(" + n + " * " + std::to_string(counts[j]) + ", 1)");
    const std::string k = e.let("vec2(floor(cos(" + a + ") * " + m + " + 0.5), floor(sin(" + a + ") * " + m + " + 0.5))");
    // The second and later trains start a little along, so that the crests
    // do not all meet at the image's corner.
    const std::string s = e.let("dot($pos, " + k + ") + phase + " + std::to_string(0.31f * float(j)));
    // How far s moves in one pixel: the square's and sawtooth's edges are
    // drawn over one pixel.
    const std::string step = e.let("max(abs(" + k + ".x) + abs(" + k + ".y), 1) / $size.x");
    const std::string sine = e.let("0.5 - 0.5 * cos(" + s + " * 6.2831855)");
    const std::string f = fract(e, s);
    const std::string triangle = e.let("1 - abs(2 * " + f + " - 1)");
    const std::string square = clamp01(e, "(" + triangle + " - 0.5) / (2 * " + step + ") + 0.5");
    const std::string saw = e.let(f + " * " + clamp01(e, "(1 - " + f + ") / " + step));
    const std::string profile = choice(e, rounded(e, "shape"), {sine, square, triangle, saw});
    const std::string w = e.let("if(" + nt + " > " + std::to_string(j) + ", " + std::to_string(weights[j]) + ", 0)");
    sum = e.let(sum + " + " + w + " * (" + profile + " - 0.5)");
    norm = e.let(norm + " + " + w + " * " + w);
  }
  // The sum of the trains about their middle grey, over its typical swing
  // (the root of the summed squared weights), so that two trains or four
  // have the same contrast.
  g.output(g.pixels(e.body(clamp01(e, "0.5 + " + sum + " * 0.85 / sqrt(" + norm + ")"))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> checker() {
  GraphBuilder g("patterns/checker.sbs", "checker", "Checker", kPatterns,
                 "A checkerboard of two values, an even number of squares across so it tiles.",
                 "checker, checkerboard, chess, squares, grid, tiles");
  g.input({"count", "Squares", 8.0f, 2.0f, 64.0f, "Squares across the image (made even).", true});
  g.input({"value_a", "Value A", 1.0f, 0.0f, 1.0f, "Grey of the first squares."});
  g.input({"value_b", "Value B", 0.0f, 0.0f, 1.0f, "Grey of the others."});
  Expr e;
  const std::string n = even(e, "count");
  // A square wave along each axis in [-1, 1], antialiased over one pixel;
  // their product is the checkerboard.
  // The edges at whole squares: a quarter period into the triangle wave.
  const std::string u = e.let("scale($pos, " + n + " / 2) + f2(0.25)");
  const std::string edge = e.let(n + " / (2 * $size.x)");
  // Both axes at once, as a float2: the triangle waves, then the squares.
  const std::string t = e.let("f2(1) - abs(scale(" + fract(e, u) + ", 2) - f2(1))");
  const std::string s = e.let("min(max((" + t + " - f2(0.5)) / " + both(e, edge) + ", f2(-1)), f2(1))");
  g.output(g.pixels(e.body(e.let("lerp(value_b, value_a, 0.5 + 0.5 * " + s + ".x * " + s + ".y)"))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> shape() {
  GraphBuilder g("patterns/shape.sbs", "shape", "Shape", kPatterns,
                 "One shape in the middle of the image: disc, square, rounded square, polygon, star or ring, "
                 "with its size, rotation, soft edge and bevel. A shape larger than the image wraps around it.",
                 "shape, disc, circle, square, rounded, polygon, hexagon, star, ring, mask, bevel");
  shape_kind_inputs(g, 4.0f);
  g.input({"size", "Size", 0.8f, 0.0f, 1.0f, "Width of the shape, relative to the image."});
  g.input({"rotation", "Rotation", 0.0f, -0.5f, 0.5f, "Turns."});
  g.input({"softness", "Softness", 0.0f, 0.0f, 1.0f,
           "Blur of the edge, relative to the shape's depth (the radius of a disc, half a ring's thickness)."});
  Expr e;
  const std::string radius = e.let("max(size * 0.5, 0.0001)");
  // The offset from the nearest copy of the centre, in radius units.
  const std::string v = e.let(fract(e, "$pos") + " - f2(0.5)");
  const std::string p = turned(e, e.let("scale(" + v + ", 1 / " + radius + ")"), "rotation");
  ShapeReach reach;
  const std::string d = shape_distance(e, p, "shape", "sides", "variation", &reach);
  const std::string aa = e.let("1 / ($size.x * " + radius + ")");
  // A soft edge ends half a pixel inside the circle the frame holds (half
  // the image across, 0.5 / radius in radius units), whichever way the
  // shape turns:
  // past it the nearest copy of the centre changes, and the glow would end
  // in a crease, a seam where the shape is not symmetric.
  const std::string room =
      e.let("(0.5 / " + radius + " - " + reach.extent + ") / " + reach.slope + " - " + aa);
  g.output(g.pixels(
      e.body(soft_ramp(e, d, aa, e.let("softness * " + reach.depth), e.let("bevel * " + reach.depth), room))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> tile_generator() {
  GraphBuilder g("patterns/tile_generator.sbs", "tile_generator", "Tile generator", kPatterns,
                 "A grid of shapes splatted by an FX-map: counts across and down, row and column offsets, and "
                 "at random per tile a smaller size, a turn, a darker grey, a shift off the grid and gaps. "
                 "Tiles may overlap: the brighter wins.",
                 "tile, tiles, grid, generator, pattern, scatter, random, fxmap, floor, mosaic");
  g.input({"count_x", "Count X", 8.0f, 1.0f, 64.0f, "Tiles across (made even when columns are offset).", true});
  g.input({"count_y", "Count Y", 8.0f, 1.0f, 64.0f, "Tiles down (made even when rows are offset).", true});
  g.input({"row_offset", "Row offset", 0.0f, 0.0f, 1.0f, "Shift of every other row, in tiles."});
  g.input({"column_offset", "Column offset", 0.0f, 0.0f, 1.0f, "Shift of every other column, in tiles."});
  g.input({"size", "Size", 0.9f, 0.0f, 2.0f, "Width of a tile's shape, relative to its cell."});
  g.input({"size_random", "Random size", 0.0f, 0.0f, 1.0f, "How much smaller each tile may be, at random."});
  g.input({"rotation", "Rotation", 0.0f, -0.25f, 0.25f, "Turn of every tile (a quarter turn either way)."});
  g.input({"rotation_random", "Random rotation", 0.0f, 0.0f, 1.0f, "How far each tile may turn, at random (turns)."});
  // Some tiles darker than others at the defaults: a new seed gives a new
  // picture, as the user who changes it expects.
  g.input({"luminance_random", "Random luminance", 0.3f, 0.0f, 1.0f, "How much darker each tile may be, at random."});
  g.input({"jitter", "Position jitter", 0.0f, 0.0f, 1.0f, "How far each tile may move off its cell's centre."});
  g.input({"gaps", "Gaps", 0.0f, 0.0f, 1.0f, "Share of the tiles left out, at random."});
  g.input({"shape", "Shape", 2.0f, 0.0f, 5.0f,
          std::string("The tiles' shape: ") + kShapeKinds + " (a hexagon, a five-pointed star).", true});
  g.input({"variation", "Variation", 0.1f, 0.0f, 1.0f,
          "Corner roundness of a rounded square, inner radius of a star, thickness of a ring."});
  g.input({"bevel", "Bevel", 0.1f, 0.0f, 1.0f, "Width of the slope from a tile's edge up to its top."});

  // The shape, drawn once; a tile is about size / count_x of the output wide.
  const NodeId image = shape_image(g, "$size.x * 2 * size / max(floor(count_x + 0.5), 1)", "0", "variation");

  // The tile of iteration $number: its column and row, and the random values
  // of its cell.
  auto tile = [](Expr& e) {
    // Every other row shifted needs an even number of rows to tile, every
    // other column an even number of columns.
    const std::string nx = e.let("lerp(" + whole(e, "count_x") + ", " + even(e, "count_x") + ", " +
                                 clamp01(e, "column_offset * 1000000") + ")");
    const std::string ny = e.let("lerp(" + whole(e, "count_y") + ", " + even(e, "count_y") + ", " +
                                 clamp01(e, "row_offset * 1000000") + ")");
    const std::string row = e.let("floor($number / " + nx + ")");
    const std::string col = e.let("$number - " + row + " * " + nx);
    return std::array<std::string, 4>{nx, ny, col, row};
  };
  Splat s;
  {
    Expr e;
    const auto [nx, ny, col, row] = tile(e);
    const std::string cell = e.let("vec2(" + col + ", " + row + ")");
    const std::string period = e.let("vec2(" + nx + ", " + ny + ")");
    const std::string j = splat_random2(e, cell, period, 0);
    const std::string at = e.let(cell + " + f2(0.5) + vec2(row_offset * " + odd(e, row) + ", column_offset * " +
                                 odd(e, col) + ") + scale(" + j + " - f2(0.5), jitter)");
    s.centre = e.body(e.let(at + " / " + period));
  }
  {
    Expr e;
    const auto [nx, ny, col, row] = tile(e);
    const std::string h = splat_random2(e, e.let("vec2(" + col + ", " + row + ")"), e.let("vec2(" + nx + ", " + ny + ")"), 1);
    // A gap is a tile of no size (the FX-map skips it).
    const std::string kept = clamp01(e, "(" + h + ".y - gaps) * 1000000");
    const std::string k = e.let("size * (1 - size_random * " + h + ".x) * " + kept);
    const std::string framed = e.let(k + " * (1 + " + kSplatMargin + ")");
    s.size = e.body(e.let("vec2(" + framed + " / " + nx + ", " + framed + " / " + ny + ")"));
  }
  {
    Expr e;
    const auto [nx, ny, col, row] = tile(e);
    const std::string h = splat_random2(e, e.let("vec2(" + col + ", " + row + ")"), e.let("vec2(" + nx + ", " + ny + ")"), 2);
    s.rotation = e.body(e.let("rotation + (" + h + ".x - 0.5) * rotation_random"));
    Expr b;
    const auto [bx, by, bcol, brow] = tile(b);
    const std::string hb = splat_random2(b, b.let("vec2(" + bcol + ", " + brow + ")"), b.let("vec2(" + bx + ", " + by + ")"), 2);
    s.brightness = b.body(b.let("1 - luminance_random * " + hb + ".y"));
  }
  std::string count;
  {
    Expr e;
    const auto [nx, ny, col, row] = tile(e);
    count = e.body(e.let(nx + " * " + ny));
  }
  auto graph = splats(g, count, s);
  if (!graph) return std::unexpected(graph.error());
  g.output(g.fx_map(std::move(*graph), {{image, "pattern0"}}));
  return g.finish();
}

std::expected<LibraryGraph, std::string> bricks() {
  GraphBuilder g("patterns/bricks.sbs", "bricks", "Bricks", kPatterns,
                 "A brick wall: rows of bricks, every other row shifted, with mortar joints and bevelled edges. "
                 "Outputs the height, and a random grey per brick for colouring.",
                 "bricks, brick wall, masonry, stone, wall, running bond, tiles");
  g.input({"bricks_x", "Bricks per row", 4.0f, 1.0f, 32.0f, "Bricks across the image.", true});
  g.input({"rows", "Rows", 8.0f, 2.0f, 64.0f, "Rows down the image (made even, so the offset rows tile).", true});
  g.input({"offset", "Row offset", 0.5f, 0.0f, 1.0f, "Shift of every other row, in bricks."});
  tile_inputs(g, 0.08f, "a brick's height", 0.15f);
  Expr e;
  const std::string nx = whole(e, "bricks_x");
  const std::string ny = even(e, "rows");
  const std::string row = e.let("floor($pos.y * " + ny + ")");
  const std::string x = e.let("$pos.x * " + nx + " - offset * " + odd(e, row));
  const std::string cell = e.let("vec2(floor(" + x + "), " + row + ")");
  const std::string f = e.let("vec2(" + x + ", $pos.y * " + ny + ") - " + cell);
  // Lengths in brick heights: a brick is ny / nx of them long.
  const std::string along = e.let("(0.5 - abs(" + f + ".x - 0.5)) * " + ny + " / " + nx);
  const std::string down = e.let("0.5 - abs(" + f + ".y - 0.5)");
  const std::string d = e.let("min(" + along + ", " + down + ") - gap * 0.5");
  const std::string id = cell_hash(e, cell, e.let("vec2(" + nx + ", " + ny + ")"), seed_offset(e, 0));
  tile_outputs(g, e, d, id, e.let(ny + " / $size.y"),
               {e.let(along + " - gap * 0.5"), e.let(down + " - gap * 0.5")});
  return g.finish();
}

std::expected<LibraryGraph, std::string> hex_tiles() {
  GraphBuilder g("patterns/hex_tiles.sbs", "hex_tiles", "Hex tiles", kPatterns,
                 "Hexagonal tiles in offset rows, with joints and bevelled edges; the rows are an even number, "
                 "so the hexagons are very slightly stretched to tile. Outputs the height, and a random grey "
                 "per tile for colouring.",
                 "hex, hexagon, hexagonal, honeycomb, tiles, cells, floor");
  g.input({"count", "Count", 7.0f, 2.0f, 32.0f,
           "Hexagons across the image. With 7, 14 or 21 the hexagons are almost exactly regular.", true});
  tile_inputs(g, 0.06f, "a hexagon's width", 0.15f);
  Expr e;
  const std::string nx = whole(e, "count");
  // Rows of regular hexagons are sqrt(3) / 2 of a column apart.
  const std::string ny = even(e, nx + " * 1.1547005");
  const std::string q = e.let("vec2($pos.x * " + nx + ", $pos.y * " + ny + ")");
  const std::string period = e.let("vec2(" + nx + ", " + ny + ")");
  const std::string seed = seed_offset(e, 0);
  // The rows above and below the pixel's half row, two hexagons of each.
  const std::string r0 = e.let("floor(" + q + ".y - 0.5)");
  // The cell of the hexagon holding the pixel, hashed once it is known.
  std::string best = "-8", best_cell = "f2(0)";
  for (int dr = 0; dr <= 1; ++dr) {
    const std::string r = e.let(r0 + " + " + std::to_string(dr));
    const std::string shift = e.let("0.5 * " + odd(e, r));
    const std::string c0 = e.let("floor(" + q + ".x - " + shift + ")");
    for (int dc = 0; dc <= 1; ++dc) {
      const std::string c = e.let(c0 + " + " + std::to_string(dc));
      const std::string v = e.let("abs(" + q + " - vec2(" + c + " + 0.5 + " + shift + ", " + r + " + 0.5))");
      // In units of the hexagons' width rows are sqrt(3) / 2 apart (the
      // image stretches that a little to fit its even number of rows).
      const std::string vy = e.let(v + ".y * 0.8660254");
      // Distance to the edge of a pointy-topped hexagon half a unit across.
      const std::string inside = e.let("0.5 - max(" + v + ".x, " + v + ".x * 0.5 + " + vy + " * 0.8660254)");
      keep_larger(e, best, best_cell, inside, e.let("vec2(" + c + ", " + r + ")"));
    }
  }
  const std::string id = cell_hash(e, best_cell, period, seed);
  tile_outputs(g, e, e.let(best + " - gap * 0.5"), id, e.let(nx + " / $size.x"));
  return g.finish();
}

std::expected<LibraryGraph, std::string> herringbone() {
  GraphBuilder g("patterns/herringbone.sbs", "herringbone", "Herringbone", kPatterns,
                 "Parquet planks laid in a herringbone: rows of planks turned alternately across and down, "
                 "stepping along the diagonal. Outputs the height, and a random grey per plank for colouring.",
                 "herringbone, parquet, planks, floor, wood floor, chevron, bricks, paving");
  g.input({"count", "Count", 2.0f, 1.0f, 8.0f, "Repeats of the pattern across the image.", true});
  g.input({"length", "Plank length", 3.0f, 2.0f, 6.0f, "Plank length in plank widths.", true});
  tile_inputs(g, 0.08f, "a plank's width", 0.2f);
  Expr e;
  const std::string m = whole(e, "count");
  const std::string L = e.let("min(max(" + rounded(e, "length") + ", 2), 6)");
  // In plank widths. The planks across sit at (i + jL, i - jL), the planks
  // down at (i + jL + L, i - jL + 1 - L): a lattice of (1, 1) and (L, -L),
  // whose image width of 2Lm plank widths is a whole number of steps.
  const std::string n = e.let("2 * " + L + " * " + m);
  const std::string p = e.let("scale($pos, " + n + ")");
  // Staircase j covers p.x - p.y in [2jL - 1, 2(j + 1)L]: two of them meet
  // at any pixel, and in each one plank of each kind may hold it.
  const std::string j0 = e.let("floor((" + p + ".x - " + p + ".y) / (2 * " + L + "))");
  // The plank holding the pixel, hashed once it is known.
  std::string best = "-8", best_cell = "f2(0)";
  const std::string seed = seed_offset(e, 0);
  for (int dj = 0; dj <= 1; ++dj) {
    const std::string j = e.let(j0 + " + " + std::to_string(dj));
    const std::string jl = e.let(j + " * " + L);
    // The plank's identity in one image: the steps (Lm, m) and (2Lm, 0) wrap.
    const std::string wraps = e.let("floor(" + j + " / " + m + ")");
    const std::string jw = e.let(j + " - " + wraps + " * " + m);
    for (int down = 0; down <= 1; ++down) {
      const std::string i = down ? e.let("floor(" + p + ".x - " + jl + " - " + L + ")")
                                 : e.let("floor(" + p + ".y + " + jl + ")");
      const std::string lo = down ? e.let("vec2(" + i + " + " + jl + " + " + L + ", " + i + " - " + jl + " + 1 - " + L + ")")
                                  : e.let("vec2(" + i + " + " + jl + ", " + i + " - " + jl + ")");
      const std::string hi = down ? e.let(lo + " + vec2(1, " + L + ")") : e.let(lo + " + vec2(" + L + ", 1)");
      const std::string iw = e.let(i + " - " + wraps + " * " + L + " * " + m);
      keep_larger(e, best, best_cell, box_inside(e, p, lo, hi),
                  e.let("vec2(" + iw + " * 2 + " + std::to_string(down) + ", " + jw + ")"));
    }
  }
  const std::string id = cell_hash(e, best_cell, e.let("vec2(4 * " + L + " * " + m + ", " + m + ")"), seed);
  tile_outputs(g, e, e.let(best + " - gap * 0.5"), id, e.let(n + " / $size.x"));
  return g.finish();
}

std::expected<LibraryGraph, std::string> basket_weave() {
  GraphBuilder g("patterns/basket_weave.sbs", "basket_weave", "Basket weave", kPatterns,
                 "Square blocks of parallel strips, the strips of each block across and of its neighbours down, "
                 "as woven cane or a basket-weave parquet. Outputs the height, and a random grey per strip.",
                 "basket weave, weave, woven, parquet, planks, wicker, cane, floor");
  g.input({"count", "Blocks", 4.0f, 2.0f, 32.0f, "Blocks across the image (made even).", true});
  g.input({"strips", "Strips", 3.0f, 1.0f, 8.0f, "Strips in a block.", true});
  tile_inputs(g, 0.06f, "a strip's width", 0.3f);
  Expr e;
  const std::string n = even(e, "count");
  const std::string s = whole(e, "strips");
  const std::string q = e.let("scale($pos, " + n + ")");
  const std::string cell = e.let("floor(" + q + ")");
  const std::string f = e.let(q + " - " + cell);
  const std::string turn = odd(e, e.let(cell + ".x + " + cell + ".y"));
  // Along the strips and across them (in strips).
  const std::string along = e.let("lerp(" + f + ".x, " + f + ".y, " + turn + ")");
  const std::string across = e.let("lerp(" + f + ".y, " + f + ".x, " + turn + ") * " + s);
  const std::string strip = e.let("floor(" + across + ")");
  // Lengths in strip widths: a strip is s of them long.
  const std::string d = e.let("min((0.5 - abs(" + along + " - 0.5)) * " + s + ", 0.5 - abs(" + across + " - " + strip +
                              " - 0.5)) - gap * 0.5");
  const std::string id = cell_hash(e, e.let("vec2(" + cell + ".x * " + s + " + " + strip + ", " + cell + ".y)"),
                                   e.let("vec2(" + n + " * " + s + ", " + n + ")"), seed_offset(e, 0));
  tile_outputs(g, e, d, id, e.let(n + " * " + s + " / $size.x"));
  return g.finish();
}

std::expected<LibraryGraph, std::string> polka_dots() {
  GraphBuilder g("patterns/polka_dots.sbs", "polka_dots", "Polka dots", kPatterns,
                 "Round dots in rows, every other row shifted: a regular grid of discs with soft or bevelled edges.",
                 "polka dots, dots, spots, circles, grid, halftone, perforated");
  g.input({"count", "Count", 8.0f, 2.0f, 64.0f, "Dots across the image (made even).", true});
  g.input({"offset", "Row offset", 0.5f, 0.0f, 1.0f, "Shift of every other row, in dots."});
  g.input({"size", "Size", 0.6f, 0.0f, 1.0f, "Dot width, relative to the space between dots."});
  g.input({"softness", "Softness", 0.0f, 0.0f, 1.0f, "Blur of the edge, relative to the radius."});
  g.input({"bevel", "Bevel", 0.0f, 0.0f, 1.0f, "Width of the slope from the edge up to the top, relative to the radius."});
  Expr e;
  const std::string n = even(e, "count");
  const std::string q = e.let("scale($pos, " + n + ")");
  const std::string row = e.let("floor(" + q + ".y)");
  const std::string x = e.let(q + ".x - offset * " + odd(e, row));
  const std::string v = e.let("vec2(" + x + " - floor(" + x + "), " + q + ".y - " + row + ") - f2(0.5)");
  const std::string r = e.let("size * 0.5");
  const std::string d = e.let("sqrt(dot(" + v + ", " + v + ")) - " + r);
  // A soft edge ends within the dot's cell, where the next dot's begins.
  const std::string aa = e.let(n + " / $size.x");
  const std::string room = e.let("0.5 - " + r + " - " + aa);
  g.output(g.pixels(e.body(soft_ramp(e, d, aa, e.let("softness * " + r), e.let("bevel * " + r), room))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> splatter() {
  GraphBuilder g("patterns/splatter.sbs", "splatter", "Splatter", kPatterns,
                 "Shapes scattered at random by an FX-map, of random size, turn and grey; a shape crossing an "
                 "edge of the image comes back on the other side, so it tiles. Overlaps keep the brighter.",
                 "splatter, scatter, random, spots, drops, confetti, dots, fxmap, stains");
  g.input({"count", "Count", 150.0f, 1.0f, 2000.0f, "Shapes scattered.", true});
  g.input({"size", "Size", 0.1f, 0.0f, 0.5f, "Width of a shape, relative to the image."});
  g.input({"size_random", "Random size", 0.6f, 0.0f, 1.0f, "How much smaller each shape may be, at random."});
  g.input({"stretch", "Stretch", 0.3f, 0.0f, 0.9f, "How much narrower than long each shape is."});
  g.input({"rotation_random", "Random rotation", 1.0f, 0.0f, 1.0f, "How far each shape may turn, at random (turns)."});
  g.input({"luminance_random", "Random luminance", 0.6f, 0.0f, 1.0f, "How much darker each shape may be, at random."});
  g.input({"shape", "Shape", 0.0f, 0.0f, 5.0f,
          std::string("The shapes: ") + kShapeKinds + " (a hexagon, a five-pointed star).", true});
  g.input({"bevel", "Bevel", 0.15f, 0.0f, 1.0f, "Width of the slope from a shape's edge up to its top."});
  g.input({"softness", "Softness", 0.0f, 0.0f, 1.0f, "Blur of the edges, relative to the shape's depth."});
  const NodeId image = shape_image(g, "$size.x * 2 * size * (1 - size_random * 0.5)", "softness", "0.3", "stretch");
  // Splat $number's random values: its cell in one long row.
  auto random = [](Expr& e, int k) { return splat_random2(e, "vec2($number, 0)", "f2(65536, 1)", k); };
  Splat s;
  {
    Expr e;
    s.centre = e.body(random(e, 0));
  }
  {
    Expr e;
    const std::string h = random(e, 1);
    const std::string k = e.let("size * (1 - size_random * " + h + ".x) * (1 + " + kSplatMargin + ")");
    s.size = e.body(e.let("vec2(" + k + ", " + k + ")"));
    Expr r;
    s.rotation = r.body(r.let("(" + random(r, 2) + ".x - 0.5) * rotation_random"));
    Expr b;
    s.brightness = b.body(b.let("1 - luminance_random * " + random(b, 2) + ".y"));
  }
  auto graph = splats(g, "floor(count + 0.5)", s);
  if (!graph) return std::unexpected(graph.error());
  g.output(g.fx_map(std::move(*graph), {{image, "pattern0"}}));
  return g.finish();
}

std::expected<LibraryGraph, std::string> wood() {
  GraphBuilder g("patterns/wood.sbs", "wood", "Wood", kPatterns,
                 "Wood grain: growth rings around the heart of the log, drawn out along the board and warped by "
                 "noise, with fine fibres along them. Each ring darkens towards its latewood edge.",
                 "wood, grain, rings, growth rings, timber, planks, oak, pine, fibres");
  g.input({"rings", "Rings", 8.0f, 1.0f, 32.0f, "Rings from the heart to the image's side edges.", true});
  g.input({"stretch", "Stretch", 4.0f, 1.0f, 16.0f, "How much longer down the board than across the rings are."});
  g.input({"warp", "Warp", 0.4f, 0.0f, 1.0f, "How much noise bends the rings."});
  g.input({"warp_scale", "Warp scale", 3.0f, 1.0f, 16.0f, "Noise cells across the image (a whole number).", true});
  g.input({"latewood", "Latewood", 0.6f, 0.0f, 1.0f, "Sharpness of each ring's dark edge."});
  g.input({"grain", "Grain", 0.5f, 0.0f, 1.0f, "Strength of the fine fibres."});
  g.input({"grain_density", "Grain density", 64.0f, 8.0f, 128.0f, "Fibres across the image (a whole number).", true});
  g.input({"knots", "Knots", 2.0f, 0.0f, 8.0f, "Knots on the board, placed at random.", true});
  g.input({"knot_size", "Knot size", 0.6f, 0.0f, 1.0f,
           "Radius of the knots, from 1 % of the image (0) to 12 % (1), each up to a quarter larger or smaller at "
           "random; the rings bend round them."});
  Expr e;
  const std::string ws = whole(e, "warp_scale");
  const std::string wx = fractal(e, ws, "3", "0.5", 0, 3);
  const std::string wy = fractal(e, ws, "3", "0.5", 4, 3);
  // The heart of the log, somewhere else for every seed.
  const std::string heart = cell_hash2(e, "f2(0)", "f2(1)", seed_offset(e, 9));
  const std::string p = e.let("$pos - " + heart + " + scale(vec2(" + wx + ", " + wy + "), warp * 0.25)");
  // The offset to the nearest copy of the heart, in rings, each axis
  // rounded off where two copies meet (half an image away), so that the
  // rings turn there within half a ring instead of meeting at a crease: the
  // distance to that border, b rings, becomes sqrt(b^2 + 1/4) - 1/2, and
  // the offset is its value at the heart less its value here.
  const std::string across = whole(e, "rings");
  const std::string down = e.let("max(floor(" + across + " / stretch + 0.5), 1)");
  //
  // The rounding reaches a quarter of the way in from the border (c rings,
  // at least a half), and the offset is scaled so that it is n + 1/2 rings
  // at the border: where two copies meet, halfway along a side, the rings
  // turn back in the middle of a ring's light earlywood, and the growth
  // lines round them bend smoothly. Rounded within half a ring and meeting
  // at a ring's edge, they ran straight along the border and turned at
  // once, squares and diamonds where copies meet, and at one or two rings
  // the whole board was that turn, a hard-edged blob.
  // `slope`, when given, receives how fast the offset grows along its axis,
  // in rings per image width.
  auto rings_off = [&](const std::string& x, const std::string& n, std::string* slope = nullptr) {
    const std::string b = e.let("(0.5 - abs(" + x + " - floor(" + x + " + 0.5))) * 2 * " + n);
    const std::string c2 = e.let("max(0.25, 0.0625 * " + n + " * " + n + ")");
    const std::string top = e.let("sqrt(" + n + " * " + n + " + " + c2 + ")");
    const std::string gain = e.let("(" + n + " + 0.5) / (" + top + " - sqrt(" + c2 + "))");
    const std::string root = e.let("sqrt(" + b + " * " + b + " + " + c2 + ")");
    if (slope != nullptr) *slope = e.let(gain + " * 2 * " + n + " * " + b + " / " + root);
    return e.let(gain + " * (" + top + " - " + root + ")");
  };
  std::string slope_x, slope_y;
  const std::string sx = rings_off(p + ".x", across, &slope_x);
  const std::string sy = rings_off(p + ".y", down, &slope_y);
  const std::string r = e.let("sqrt(" + sx + " * " + sx + " + " + sy + " * " + sy + ")");
  // Knots: where a branch grew out of the trunk the rings rise round it
  // into closed rings of their own, an eye drawn out along the board, with
  // a dark core. Each knot lifts the ring count by a bump of a few rings
  // over its radius (its slope kept for the rings' antialiasing below), at
  // a random place for every seed, wrapped round the image's edges.
  const std::string radius = e.let("0.01 + 0.11 * knot_size");
  const std::string nk = e.let("min(max(" + rounded(e, "knots") + ", 0), 8)");
  std::string bump = "f3(0)", core = "0";
  for (int k = 0; k < 8; ++k) {
    const std::string h = cell_hash2(e, "f2(0)", "f2(1)", seed_offset(e, 10 + k));
    const std::string h2 = cell_hash2(e, "f2(1, 0)", "f2(2, 1)", seed_offset(e, 10 + k));
    const std::string d = e.let(fract(e, p + " - " + h + " + f2(0.5)") + " - f2(0.5)");
    // Drawn out 1.6 times along the board, each knot a little larger or smaller.
    const std::string rk = e.let(radius + " * (0.75 + 0.5 * " + h2 + ".x)");
    const std::string dq = e.let("scale(vec2(" + d + ".x, " + d + ".y * 0.390625), 1 / (" + rk + " * " + rk + "))");
    const std::string q = e.let("dot(" + d + ", " + dq + ")");
    const std::string fall = e.let("max(1 - " + q + ", 0)");
    const std::string lift = e.let("2.5 + 1.5 * " + h2 + ".y");
    // The bump lift * fall^2 and its slope, -lift * 4 * fall * dq.
    const std::string term = e.let("vec3(" + lift + " * " + fall + " * " + fall + ", scale(" + dq + ", -4 * " + lift +
                                   " * " + fall + "))");
    const std::string on = e.let(nk + " > " + std::to_string(k));
    bump = e.let(bump + " + if(" + on + ", " + term + ", f3(0))");
    // The core: nearly half the radius, its edge a soft slope a fifth of
    // the radius wide, spread over a pixel where it is narrower.
    const std::string dist = e.let("sqrt(" + q + ") * " + rk);
    const std::string dark = pixel_ramp(e, e.let("0.45 * " + rk + " - " + dist), e.let("1 / $size.x"), e.let("0.2 * " + rk));
    core = e.let("max(" + core + ", if(" + on + ", " + dark + ", 0))");
  }
  const std::string t = fract(e, e.let(r + " + " + bump + ".x"));
  // A ring darkens towards its latewood over at most a sixteenth of the
  // image (a ring's width at the default 8 rings): a wider ring keeps its
  // light earlywood and ends in a dark growth line as fine, where the
  // profile stretched over it drew a few rings as broad dark shadows round
  // light islands.
  const std::string wide = e.let("max(8 / " + across + ", 1)");
  const std::string late = e.let("max(1 - (1 - " + t + ") * " + wide + ", 0)");
  const std::string ring = e.let("1 - pow(" + late + ", 1 + 7 * latewood)");
  // Where a ring's dark latewood meets the next ring's light wood the value
  // jumps from 0 to 1: the jump is spread over the pixel it falls in (the
  // share of the pixel on either side of it), or the rings' edges are
  // jagged at small sizes, a staircase of whole pixels. `px` is how far the
  // rings move in one pixel (the warp's own stretch left out).
  const std::string gx = e.let(sx + " * " + slope_x), gy = e.let(sy + " * " + slope_y);
  const std::string slope = e.let("scale(vec2(" + gx + ", " + gy + "), 1 / max(" + r + ", 0.000001)) + " + bump + ".yz");
  const std::string px = e.let("sqrt(dot(" + slope + ", " + slope + ")) / $size.x");
  const std::string wrap_lit = clamp01(e, "(" + t + " - 1) / max(" + px + ", 0.000001) + 0.5");
  const std::string wrap_dark = clamp01(e, "0.5 - " + t + " / max(" + px + ", 0.000001)");
  const std::string edge = e.let(ring + " + (1 - " + ring + ") * " + wrap_lit + " - " + ring + " * " + wrap_dark);
  // Fibres: value noise, fine across and long down the board, bent with the rings.
  const std::string gd = whole(e, "grain_density");
  const std::string fibre_period = e.let("vec2(" + gd + ", max(floor(" + gd + " / 16), 1))");
  const std::string fibre = value_noise(e, p + " * " + fibre_period, fibre_period, seed_offset(e, 8));
  const std::string fibres = clamp01(e, "(" + fibre + " - 0.35) * 2");
  g.output(g.pixels(e.body(clamp01(e, edge + " * (1 - grain * 0.5 * " + fibres + ") * (0.9 + 0.3 * " + wy + ") * (1 - 0.8 * " +
                                          core + ")"))));
  return g.finish();
}

std::expected<LibraryGraph, std::string> marble() {
  GraphBuilder g("patterns/marble.sbs", "marble", "Marble", kPatterns,
                 "Marble veins: dark veins with a soft grey halo winding through light stone, bands warped by a "
                 "fractal noise, fading and darkening along their length, with finer veins crossing them.",
                 "marble, veins, stone, onyx, turbulence, fractal, wave");
  g.input({"veins", "Veins", 3.0f, 1.0f, 16.0f, "Bands across the image.", true});
  g.input({"direction", "Direction", 1.0f, 0.0f, 7.0f, "Eighths of a turn: the bands' direction.", true});
  g.input({"warp", "Warp", 1.5f, 0.0f, 4.0f, "How far the fractal bends the bands."});
  g.input({"scale", "Scale", 3.0f, 1.0f, 16.0f, "Noise cells across the image (a whole number).", true});
  g.input({"detail", "Detail", 5.0f, 1.0f, 6.0f, "Octaves of the fractal."});
  g.input({"roughness", "Roughness", 0.5f, 0.0f, 1.0f, "Weight of each finer octave."});
  g.input({"sharpness", "Sharpness", 0.7f, 0.0f, 1.0f, "Thinness of the dark veins."});
  g.input({"darkness", "Vein darkness", 0.85f, 0.0f, 1.0f, "How dark the veins are against the stone."});
  g.input({"secondary", "Fine veins", 0.5f, 0.0f, 1.0f, "Strength of the thinner veins crossing the main ones."});
  Expr e;
  const std::string k = direction(e, "direction");
  const std::string sc = whole(e, "scale");
  const std::string n = fractal(e, sc, "detail", "roughness", 0);
  // A second, calmer noise: where the veins fade and the stone clouds.
  const std::string m = fractal(e, e.let(sc + " * 2"), "3", "0.5", 6, 3);
  const std::string nv = rounded(e, "veins");
  const std::string s = e.let(nv + " * dot($pos, " + k + ") + warp * " + n);
  // The fine veins run across the main ones (three eighths of a turn
  // away), twice as many and one more, bent twice as far by the same noise.
  const std::string k2 = direction(e, "direction + 3");
  const std::string s2 = e.let("(2 * " + nv + " + 1) * dot($pos, " + k2 + ") + warp * 2 * " + n);
  // How far s moves across a pixel, about: the bands' own slope and the
  // noise's, each octave's slope its weight times its frequency (half a
  // unit per cell on the whole, where the small and large images agree
  // best: a larger guess blurs the veins at every size).
  std::string slope = "0", norm = "0", freq = sc, amp = "1";
  for (int o = 0; o < 6; ++o) {
    const std::string w = e.let(amp + " * " + clamp01(e, "detail - " + std::to_string(o)));
    slope = e.let(slope + " + " + w + " * " + freq);
    norm = e.let(norm + " + " + w);
    freq = e.let(freq + " * 2");
    amp = e.let(amp + " * roughness");
  }
  const std::string px = e.let("(" + nv + " * sqrt(dot(" + k + ", " + k + ")) + warp * 0.5 * " + slope + " / max(" + norm +
                               ", 0.0001)) / $size.x");
  // A vein: a tent of half width `w` (in bands) about each whole s. One
  // narrower than a pixel is drawn a pixel wide and as much fainter, as a
  // larger image seen small shows it, not as a broken line of whole pixels.
  auto vein = [&](const std::string& at, const std::string& w, const std::string& pixel) {
    const std::string delta = e.let("abs(" + at + " - floor(" + at + " + 0.5))");
    const std::string wide = e.let("sqrt(" + w + " * " + w + " + 0.5 * " + pixel + " * " + pixel + ")");
    return e.let(clamp01(e, "1 - " + delta + " / " + wide) + " * " + w + " / " + wide);
  };
  const std::string w = e.let("0.16 - 0.14 * sharpness");
  const std::string core = vein(s, w, px);
  const std::string halo = vein(s, e.let("0.2 + 2 * " + w), px);
  const std::string fine = vein(s2, e.let("0.6 * " + w), e.let(px + " * 2"));
  // Veins fade in and out along their length; the stone is a milky white.
  const std::string along = clamp01(e, "0.75 + 2.5 * " + m);
  const std::string fine_along = clamp01(e, "0.2 - 3 * " + m);
  const std::string stone = e.let("0.9 + 0.12 * " + m);
  const std::string dark = e.let("darkness * (" + along + " * (" + core + " + 0.3 * " + halo + " * " + halo +
                                 ") + secondary * 0.9 * " + fine_along + " * " + fine + ")");
  g.output(g.pixels(e.body(clamp01(e, stone + " * (1 - " + dark + ")"))));
  return g.finish();
}

}  // namespace

// Listed in library_files.cpp.
std::vector<GraphMaker> pattern_graphs() {
  return {linear_gradient, radial_gradient, angular_gradient, waves,     checker,      shape,      tile_generator,
          bricks,          hex_tiles,       herringbone,      basket_weave, polka_dots, splatter, wood, marble};
}

}  // namespace olv::library
