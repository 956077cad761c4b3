// Filters: graphs that take images and give images. Every filter keeps a
// tileable input tileable (its samples wrap around the edges), and those
// with a strength or a radius give their input back at zero.
#include <cmath>

#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/filter_pieces.hpp"
#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

namespace {

const std::string kAdjustments = "Filters/Adjustments";
const std::string kBlurs = "Filters/Blurs";
const std::string kEffects = "Filters/Effects";
const std::string kNormal = "Filters/Normal map";
const std::string kBlending = "Filters/Blending";
const std::string kChannels = "Filters/Channels";
const std::string kTiling = "Filters/Tiling";
const std::string kTransforms = "Filters/Transforms";


// The neighbour `dx`, `dy` pixels away.
std::string near(Expr& e, int dx, int dy) {
  return e.let("$pos + vec2(" + std::to_string(dx) + " / $size.x, " + std::to_string(dy) + " / $size.y)");
}

FloatInput strength_input(float value = 1.0f) {
  return {"strength", "Strength", value, 0.0f, 1.0f, "How much of the effect is applied: 0 gives the input back."};
}

std::expected<LibraryGraph, std::string> invert() {
  GraphBuilder g("filters/invert.sbs", "invert", "Invert", kAdjustments,
                 "Turns dark into light and colours into their complements; alpha is kept.",
                 "invert, negative, complement, flip");
  g.input(strength_input());
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  const std::string c = e.let(col(0, "$pos"));
  const std::string inv = e.let("vec4(1 - " + c + ".x, 1 - " + c + ".y, 1 - " + c + ".z, " + c + ".w)");
  g.output(g.color_pixels(e.body(c + " + scale(" + inv + " - " + c + ", strength)"), {{in, "input0"}}), "output", 9);
  return g.finish();
}

// The lowest value of the input in red and the highest in green, each pixel
// over the block of 8 by 8 input pixels it stands for (nearest samples, so
// every input pixel is read once); three such steps and a last one of 16 by
// 16 reach one pixel from inputs up to 8192 pixels across.
NodeId value_range(GraphBuilder& g, NodeId image) {
  auto block = [&](NodeId from, bool first, int side, bool last) {
    Expr e;
    const std::string step = last ? e.let("f2(" + std::to_string(1.0 / side) + ")")
                                  : e.let("f2(1) / scale($size, " + std::to_string(side) + ")");
    const std::string corner = last ? e.let("scale(" + step + ", 0.5)")
                                    : e.let("$pos - scale(" + step + ", " + std::to_string(side / 2 - 0.5) + ")");
    std::string lo = "8", hi = "-8";
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::string p = e.let(corner + " + " + step + " * f2(" + std::to_string(x) + ", " + std::to_string(y) + ")");
        const std::string v = first ? e.let("samplelum0n(" + p + ")") : e.let("samplecol0n(" + p + ")");
        lo = e.let("min(" + lo + ", " + (first ? v : v + ".x") + ")");
        hi = e.let("max(" + hi + ", " + (first ? v : v + ".y") + ")");
      }
    const NodeId n = g.color_pixels(e.body("vec4(" + lo + ", " + hi + ", 0, 1)"), {{from, "input0"}});
    if (last)
      g.size(n, 0, true);
    else
      g.size(n, -3);
    return n;
  };
  NodeId n = block(image, true, 8, false);
  n = block(n, false, 8, false);
  n = block(n, false, 8, false);
  return block(n, false, 16, true);
}

std::expected<LibraryGraph, std::string> auto_levels() {
  GraphBuilder g("filters/auto_levels.sbs", "auto_levels", "Auto levels", kAdjustments,
                 "Stretches the input's own range of values to the full range from black to white.",
                 "auto levels, normalize, stretch, range, histogram");
  g.input(strength_input());
  const NodeId in = g.image_input("input", "Input", false);
  const NodeId range = value_range(g, in);
  Expr e;
  const std::string v = e.let(lum(0, "$pos"));
  const std::string r = e.let(col(1, "f2(0.5)"));
  const std::string span = e.let(r + ".y - " + r + ".x");
  const std::string s = e.let("(" + v + " - " + r + ".x) / max(" + span + ", 0.00001)");
  // A flat input has no range to stretch: it comes back as it is, not black.
  const std::string on = e.let(clamp01(e, span + " * 100000000"));
  g.output(g.pixels(e.body("lerp(" + v + ", " + s + ", strength * " + on + ")"), {{in, "input0"}, {range, "input1"}}));
  g.thumbnail({{"input", "faint"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> histogram_scan() {
  GraphBuilder g("filters/histogram_scan.sbs", "histogram_scan", "Histogram scan", kAdjustments,
                 "Moves a window over the values: what lies above it turns white, below it black; contrast "
                 "narrows the window.",
                 "histogram scan, threshold, levels, mask, contrast");
  g.input({"position", "Position", 0.5f, 0.0f, 1.0f,
           "Where the window of values kept lies: 0 below every value (all white), 1 above them (all black)."});
  g.input({"contrast", "Contrast", 0.5f, 0.0f, 1.0f, "Narrows the window: 1 gives a hard threshold."});
  const NodeId in = g.image_input("input", "Input", false);
  Expr e;
  const std::string v = e.let(lum(0, "$pos"));
  // The window's centre sweeps from half its width below 0 to half its
  // width above 1, so the ends of the slider give all white and all black
  // at any contrast; in the middle it is at 0.5.
  const std::string w = e.let("max(1 - contrast, 0.001)");
  const std::string centre = e.let("position * (1 + " + w + ") - " + w + " * 0.5");
  g.output(g.pixels(e.body(clamp01(e, "(" + v + " - " + centre + ") / " + w + " + 0.5")), {{in, "input0"}}));
  return g.finish();
}

std::expected<LibraryGraph, std::string> contrast_luminosity() {
  GraphBuilder g("filters/contrast_luminosity.sbs", "contrast_luminosity", "Contrast / luminosity", kAdjustments,
                 "Spreads the colours away from mid-grey (contrast) and lifts or lowers them (luminosity).",
                 "contrast, luminosity, brightness, adjust");
  g.input({"contrast", "Contrast", 0.0f, -1.0f, 1.0f, "Above 0 spreads values from mid-grey, below 0 gathers them."});
  g.input({"luminosity", "Luminosity", 0.0f, -1.0f, 1.0f, "Added to every value."});
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  const std::string c = e.let(col(0, "$pos"));
  // 1 / (1 - c) above 0, 1 + c below, chosen without a branch (a branch
  // makes the pixel processor run pixel by pixel).
  const std::string k = e.let("lerp(1 + contrast, 1 / max(1 - contrast, 0.01), " + clamp01(e, "contrast * 10000000") + ")");
  const std::string lift = e.let("0.5 + luminosity");
  const std::string rgb = e.let("scale(" + c + ".xyz - f3(0.5), " + k + ") + vec3(" + lift + ", " + lift + ", " + lift + ")");
  const std::string out = e.let("min(max(" + rgb + ", f3(0)), f3(1))");
  g.output(g.color_pixels(e.body("vec4(" + out + ".x, " + out + ".y, " + out + ".z, " + c + ".w)"), {{in, "input0"}}),
           "output", 9);
  g.thumbnail({{"input", "photo"}, {"contrast", "0.3"}, {"luminosity", "0.1"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> threshold() {
  GraphBuilder g("filters/threshold.sbs", "threshold", "Threshold", kAdjustments,
                 "White where the input is above the threshold, black below, with a soft step between. The "
                 "step stays within black and white: a threshold of 0 turns everything above 0 white and 0 "
                 "itself black, one of 1 keeps only 1 white, so a mask comes out as it went in.",
                 "threshold, mask, binary, cut off");
  g.input({"threshold", "Threshold", 0.5f, 0.0f, 1.0f, "The value that divides black from white."});
  g.input({"softness", "Softness", 0.02f, 0.0f, 0.5f, "Width of the soft step around the threshold."});
  const NodeId in = g.image_input("input", "Input", false);
  Expr e;
  const std::string v = e.let(lum(0, "$pos"));
  // The step is `w` wide, and the threshold t divides it as it divides 0
  // to 1: it lies in the middle of the step at 0.5, at the step's foot at 0
  // and at its top at 1, so a value on the threshold gives t (exactly, as
  // written: 0 at 0, 1 at 1). A step centred on the threshold reached past
  // 0 or 1 at the ends and drew a mask's black, or its white, half grey.
  const std::string w = e.let("max(softness, 0.0001)");
  g.output(g.pixels(e.body(clamp01(e, "(" + v + " - threshold) / " + w + " + threshold")), {{in, "input0"}}));
  return g.finish();
}

std::expected<LibraryGraph, std::string> clamp_filter() {
  GraphBuilder g("filters/clamp.sbs", "clamp", "Clamp", kAdjustments,
                 "Holds every colour value between a low and a high bound; a low above the high holds them "
                 "between the same two values, the lower one as the low bound.",
                 "clamp, limit, range, min, max");
  g.input({"low", "Low", 0.0f, 0.0f, 1.0f, "Values below become this."});
  g.input({"high", "High", 1.0f, 0.0f, 1.0f, "Values above become this."});
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  const std::string c = e.let(col(0, "$pos"));
  // Bounds the wrong way round are taken the right way round, not left to
  // give a flat image of the high bound.
  const std::string lo = e.let("min(low, high)"), hi = e.let("max(low, high)");
  const std::string out = e.let("min(max(" + c + ".xyz, vec3(" + lo + ", " + lo + ", " + lo + ")), vec3(" + hi + ", " + hi +
                                ", " + hi + "))");
  g.output(g.color_pixels(e.body("vec4(" + out + ".x, " + out + ".y, " + out + ".z, " + c + ".w)"), {{in, "input0"}}),
           "output", 9);
  g.thumbnail({{"input", "patches"}, {"low", "0.25"}, {"high", "0.6"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> hq_blur() {
  GraphBuilder g("filters/blur_hq.sbs", "blur_hq", "Blur HQ", kBlurs,
                 "An isotropic Gaussian blur: round, without the square artefacts of box blurs.",
                 "blur, gaussian, soft, smooth, hq, high quality");
  g.input({"radius", "Radius", 4.0f, 0.0f, 32.0f, "Deviation of the blur, in 1/512 of the image width."});
  const NodeId in = g.image_input("input", "Input", true);
  const NodeId b = g.node("blur", {{"intensity", f1(4.0f)}}, {{in, "input"}});
  g.bind(b, "intensity", "radius");
  g.output(b, "output", 9);
  g.thumbnail({{"input", "patches"}, {"radius", "20"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> non_uniform_blur() {
  GraphBuilder g("filters/non_uniform_blur.sbs", "non_uniform_blur", "Non-uniform blur", kBlurs,
                 "Blurs each pixel by its own radius, read from a second (greyscale) input: white blurs by the "
                 "radius, mid-grey by half of it, black not at all.",
                 "blur, non uniform, variable, depth of field, mask");
  g.input({"radius", "Radius", 8.0f, 0.0f, 32.0f, "The blur where the radius map is white, in 1/512 of the width."});
  const NodeId in = g.image_input("input", "Input", true);
  const NodeId map = g.image_input("radius_map", "Radius map", false);
  // Four blurs a factor of two apart, mixed by the radius map: its grey
  // is the share of the radius, each pair of neighbouring blurs mixed so
  // that their spread (the root of the mean squared distance) is that share.
  NodeId blurs[4];
  const double fractions[4] = {0.125, 0.25, 0.5, 1};
  for (int k = 0; k < 4; ++k) {
    blurs[k] = g.node("blur", {}, {{in, "input"}});
    g.drive(blurs[k], "intensity", "radius * " + std::to_string(fractions[k]));
  }
  Expr e;
  const std::string r = e.let("min(max(" + lum(5, "$pos") + ", 0), 1)");
  const std::string r2 = e.let(r + " * " + r);
  std::string c = e.let(col(0, "$pos"));
  double below = 0;
  for (int k = 0; k < 4; ++k) {
    const double f = fractions[k];
    const std::string w = clamp01(e, "(" + r2 + " - " + std::to_string(below * below) + ") / " + std::to_string(f * f - below * below));
    c = e.let(c + " + scale(" + col(k + 1, "$pos") + " - " + c + ", " + w + ")");
    below = f;
  }
  g.output(g.color_pixels(e.body(c), {{in, "input0"},
                                      {blurs[0], "input1"},
                                      {blurs[1], "input2"},
                                      {blurs[2], "input3"},
                                      {blurs[3], "input4"},
                                      {map, "input5"}}),
           "output", 9);
  g.thumbnail({{"input", "patches"}, {"radius_map", "wave"}, {"radius", "32"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> slope_blur() {
  GraphBuilder g("filters/slope_blur.sbs", "slope_blur", "Slope blur", kBlurs,
                 "Smears the input along the slopes of a second (greyscale) input, downhill: flowing, "
                 "eroded or melted looks.",
                 "slope blur, smear, flow, erosion, directional, blur");
  g.input({"intensity", "Intensity", 16.0f, 0.0f, 64.0f, "Length of the smear, in 1/1024 of the width, on the steepest slope."});
  const NodeId in = g.image_input("input", "Input", true);
  const NodeId slope = g.image_input("slope", "Slope", false);
  // The image smeared along the slope line through each pixel: the mean
  // of samples at `offsets` steps along it, on both sides of the pixel (a
  // smear in place; samples on one side only would move the picture
  // downhill).
  auto smear = [&](NodeId image, const std::vector<double>& offsets) {
    Expr e;
    // The slope map's gradient, in heights per pixel, and the step along it.
    const std::string gx = e.let(lum(1, near(e, 1, 0)) + " - " + lum(1, near(e, -1, 0)));
    const std::string gy = e.let(lum(1, near(e, 0, 1)) + " - " + lum(1, near(e, 0, -1)));
    const std::string dir = e.let("vec2(-" + gx + ", -" + gy + ")");
    const std::string len = e.let("sqrt(dot(" + dir + ", " + dir + "))");
    // Steepness saturates at a slope of 8 heights per image width (a rise of
    // 1/32 across the two pixels of the gradient in a 512-pixel image); the
    // direction has unit length beyond it. Measured per width, not per
    // pixel, the same slope smears as far at every size.
    const std::string step =
        e.let("scale(" + dir + ", min($size.x / 16, 1 / max(" + len + ", 0.000001)) * intensity / 1024 / 8)");
    std::string sum;
    for (const double o : offsets) {
      const std::string pos =
          o == 0 ? "$pos" : "$pos " + std::string(o < 0 ? "-" : "+") + " scale(" + step + ", " + std::to_string(std::fabs(o)) + ")";
      const std::string at = e.let(col(0, pos));
      sum = sum.empty() ? at : e.let(sum + " + " + at);
    }
    return g.color_pixels(e.body("scale(" + sum + ", 1 / " + std::to_string(offsets.size()) + ")"),
                          {{image, "input0"}, {slope, "input1"}});
  };
  // Nine samples a step apart, each the mean of four a quarter step apart:
  // 36 even samples along the line, so that a long smear of a hard edge is
  // an even ramp, not nine copies of the edge.
  const NodeId fine = smear(in, {-0.375, -0.125, 0.125, 0.375});
  g.output(smear(fine, {-4, -3, -2, -1, 0, 1, 2, 3, 4}), "output", 9);
  g.thumbnail({{"input", "plaid"}, {"slope", "ripples"}, {"intensity", "64"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> edge_detect() {
  GraphBuilder g("filters/edge_detect.sbs", "edge_detect", "Edge detect", kEffects,
                 "White lines where the input changes sharply (a Sobel gradient), black where it is flat; "
                 "the lines are as wide as the width, relative to the image.",
                 "edge detect, edges, outline, sobel, contour");
  g.input({"intensity", "Intensity", 4.0f, 0.0f, 16.0f, "How bright a given change of value draws."});
  g.input({"width", "Width", 1.0f, 1.0f, 16.0f, "Width of the lines, in 1/512 of the image width."});
  const NodeId in = g.image_input("input", "Input", false);
  // The gradient at the pixels' own scale, in values per pixel: across a
  // step its pixels add up to the step's height whatever the image size.
  Expr e;
  auto at = [&](int x, int y) { return e.let(lum(0, near(e, x, y))); };
  const std::string a = at(-1, -1), b = at(0, -1), c = at(1, -1), l = at(-1, 0), r = at(1, 0), f = at(-1, 1),
                    h = at(0, 1), i = at(1, 1);
  const std::string gx = e.let("(" + c + " + 2 * " + r + " + " + i + ") - (" + a + " + 2 * " + l + " + " + f + ")");
  const std::string gy = e.let("(" + f + " + 2 * " + h + " + " + i + ") - (" + a + " + 2 * " + b + " + " + c + ")");
  const NodeId gradient = g.pixels(e.body("sqrt(" + gx + " * " + gx + " + " + gy + " * " + gy + ") / 8"), {{in, "input0"}});
  // Spread into lines by a Gaussian of deviation half the width: every
  // edge, however close to the next, adds to a line of its own, round in
  // every direction and as wide at every image size. Scaled back by the
  // deviation, a step of height h draws a line of peak h times the
  // intensity at any width; a steady slope draws its rise over 1.25 widths
  // times the intensity.
  const NodeId lines = g.node("blur", {}, {{gradient, "input"}});
  g.drive(lines, "intensity", "width * 0.5");
  Expr o;
  // The deviation in pixels, with that of the gradient's own spread across
  // a step (half a pixel) added, so that narrow lines are not dimmed.
  const std::string deviation = o.let("sqrt(pow(width * 0.5 * $size.x / 512, 2) + 0.25)");
  g.output(g.pixels(o.body(clamp01(o, lum(0, "$pos") + " * " + deviation + " * 2.5066283 * intensity")),
                    {{lines, "input0"}}));
  g.thumbnail({{"input", "shapes"}, {"width", "2"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> high_pass() {
  GraphBuilder g("filters/high_pass.sbs", "high_pass", "High pass", kEffects,
                 "Keeps the fine detail and drops the large shapes: the input minus its blur, around mid-grey.",
                 "high pass, detail, sharpen, frequency, flatten");
  g.input({"radius", "Radius", 8.0f, 0.0f, 32.0f, "Shapes larger than this are dropped, in 1/512 of the width."});
  g.input({"contrast", "Contrast", 1.0f, 0.0f, 8.0f, "Strength of the detail kept."});
  const NodeId in = g.image_input("input", "Input", false);
  const NodeId blurred = g.node("blur", {}, {{in, "input"}});
  g.bind(blurred, "intensity", "radius");
  Expr e;
  g.output(g.pixels(e.body(clamp01(e, "(" + lum(0, "$pos") + " - " + lum(1, "$pos") + ") * contrast + 0.5")),
                    {{in, "input0"}, {blurred, "input1"}}));
  g.thumbnail({{"input", "shapes"}, {"radius", "16"}});
  return g.finish();
}

// How many deviations from the edge of a straight step a Gaussian blur of
// it takes the value `b` (0.5 on the edge): the inverse of the normal
// distribution, through the inverse error function (Giles' single-precision
// polynomial, good to 1e-6 for b up to 0.95, past which it is held).
std::string deviations_from_edge(Expr& e, const std::string& b) {
  const std::string x = e.let("min(max(2 * " + b + " - 1, 0), 0.9)");
  const std::string w = e.let("-log((1 - " + x + ") * (1 + " + x + ")) - 2.5");
  std::string p = "0.0000000281022636";
  for (const char* c : {"0.000000343273939", "-0.0000035233877", "-0.00000439150654", "0.00021858087", "-0.00125372503",
                        "-0.00417768164", "0.246640727", "1.50140941"})
    p = e.let(std::string(c) + " + " + p + " * " + w);
  return e.let(p + " * " + x + " * 1.4142135");
}

std::expected<LibraryGraph, std::string> bevel() {
  GraphBuilder g("filters/bevel.sbs", "bevel", "Bevel", kEffects,
                 "Turns a mask into a height with sloped edges: flat tops inside, and a ramp of the given width "
                 "down to the outline, straight (a chamfer) or rounded.",
                 "bevel, chamfer, round edges, mask to height, emboss");
  g.input({"width", "Width", 8.0f, 0.0f, 32.0f, "Width of the ramp, in 1/1024 of the image width."});
  g.input({"roundness", "Roundness", 0.5f, 0.0f, 1.0f, "0 gives a straight chamfer, 1 a rounded edge."});
  const NodeId in = g.image_input("mask", "Mask", false);
  // The mask blurred by a deviation of the width: on a straight edge its
  // value tells the distance from the outline, in widths.
  const NodeId blurred = g.node("blur", {}, {{in, "input"}});
  g.drive(blurred, "intensity", "width * 0.5");
  Expr e;
  const std::string m = e.let(lum(0, "$pos"));
  const std::string ramp = e.let(clamp01(e, deviations_from_edge(e, lum(1, "$pos"))) + " * " + m);
  const std::string round = e.let("1 - (1 - " + ramp + ") * (1 - " + ramp + ")");
  g.output(g.pixels(e.body("lerp(" + ramp + ", " + round + ", roundness)"), {{in, "input0"}, {blurred, "input1"}}));
  g.thumbnail({{"mask", "shapes"}, {"width", "32"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> ambient_occlusion() {
  GraphBuilder g("filters/ambient_occlusion.sbs", "ambient_occlusion", "Ambient occlusion", kEffects,
                 "Darkens the hollows of a height map, where light from the sky reaches less.",
                 "ambient occlusion, ao, cavity, shadow, height");
  g.input({"radius", "Radius", 16.0f, 0.0f, 64.0f, "Size of the hollows that darken, in 1/1024 of the width."});
  g.input({"intensity", "Intensity", 4.0f, 0.0f, 16.0f, "How dark the hollows get."});
  const NodeId in = g.image_input("height", "Height", false);
  g.output(occlusion(g, in, "radius", "intensity"), "ambient_occlusion", 5);
  g.thumbnail({{"height", "hollows"}, {"radius", "64"}, {"intensity", "16"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> curvature() {
  GraphBuilder g("filters/curvature.sbs", "curvature", "Curvature", kEffects,
                 "From a normal map (OpenGL): bright on convex edges and ridges, dark in creases, mid-grey on "
                 "flat areas.",
                 "curvature, edges, convexity, cavity, wear mask, normal");
  g.input({"intensity", "Intensity", 4.0f, 0.0f, 32.0f, "How bright or dark a given bend draws."});
  const NodeId in = g.image_input("normal", "Normal", true);
  Expr e;
  g.output(g.pixels(e.body(curvature_of(e, 0, "intensity")), {{in, "input0"}}), "curvature", 9);
  g.thumbnail({{"normal", "relief"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> normal_combine() {
  GraphBuilder g("filters/normal_combine.sbs", "normal_combine", "Normal combine", kNormal,
                 "Adds the detail of a second normal map to a base normal map: the slopes of both add up.",
                 "normal combine, blend normals, detail normal, normal map");
  g.input({"strength", "Detail strength", 1.0f, 0.0f, 2.0f, "How much of the detail's slopes is added."});
  const NodeId base = g.image_input("base", "Base normal", true);
  const NodeId detail = g.image_input("detail", "Detail normal", true);
  Expr e;
  const std::string a = e.let("scale(" + col(0, "$pos") + ".xyz, 2) - f3(1)");
  const std::string b = e.let("scale(" + col(1, "$pos") + ".xyz, 2) - f3(1)");
  // Slopes x/z add; the detail's slopes are scaled by the strength.
  const std::string sa = e.let("scale(" + a + ".xy, 1 / max(" + a + ".z, 0.001))");
  const std::string sb = e.let("scale(" + b + ".xy, strength / max(" + b + ".z, 0.001))");
  const std::string s2 = e.let(sa + " + " + sb);
  const std::string n = e.let("vec3(" + s2 + ".x, " + s2 + ".y, 1)");
  const std::string u = e.let("scale(" + n + ", 1 / sqrt(dot(" + n + ", " + n + ")))");
  g.output(g.color_pixels(e.body("vec4(" + u + ".x * 0.5 + 0.5, " + u + ".y * 0.5 + 0.5, " + u + ".z * 0.5 + 0.5, 1)"),
                          {{base, "input0"}, {detail, "input1"}}),
           "normal", 1);
  g.thumbnail({{"base", "relief"}, {"detail", "swell"}, {"strength", "0.5"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> normal_invert() {
  GraphBuilder g("filters/normal_invert.sbs", "normal_invert", "Normal invert", kNormal,
                 "Flips the green channel of a normal map, between the OpenGL and DirectX conventions, and the "
                 "red one if asked.",
                 "normal invert, flip green, opengl, directx, normal map");
  g.input({"green", "Flip green", 1.0f, 0.0f, 1.0f, "1 flips the green channel (OpenGL to DirectX and back).", true});
  g.input({"red", "Flip red", 0.0f, 0.0f, 1.0f, "1 flips the red channel too.", true});
  const NodeId in = g.image_input("normal", "Normal", true);
  Expr e;
  const std::string c = e.let(col(0, "$pos"));
  g.output(g.color_pixels(e.body("vec4(lerp(" + c + ".x, 1 - " + c + ".x, red), lerp(" + c + ".y, 1 - " + c +
                                 ".y, green), " + c + ".z, " + c + ".w)"),
                          {{in, "input0"}}),
           "normal", 1);
  g.thumbnail({{"normal", "swell"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> height_blend() {
  GraphBuilder g("filters/height_blend.sbs", "height_blend", "Height blend", kBlending,
                 "Blends two heights and their colours by height: the higher surface shows, with a sharp or "
                 "soft transition.",
                 "height blend, blend, mix, layers, heightmap");
  g.input({"offset", "Height offset", 0.5f, 0.0f, 1.0f, "Lifts the top height (above 0.5) or sinks it."});
  g.input({"contrast", "Contrast", 0.9f, 0.0f, 1.0f, "Sharpness of the transition: 1 is a hard edge."});
  const NodeId top = g.image_input("height_top", "Top height", false);
  const NodeId bottom = g.image_input("height_bottom", "Bottom height", false);
  const NodeId top_colour = g.image_input("color_top", "Top colour", true);
  const NodeId bottom_colour = g.image_input("color_bottom", "Bottom colour", true);
  // The top shows where it lies above the bottom; the mask ramps over a
  // height difference that narrows with the contrast.
  Expr e;
  const std::string lifted = e.let(lum(0, "$pos") + " + (offset - 0.5) * 2");
  const std::string d = e.let(lifted + " - " + lum(1, "$pos"));
  const NodeId blend_mask = g.pixels(e.body(clamp01(e, d + " / max(1 - contrast, 0.001) * 0.5 + 0.5")),
                                     {{top, "input0"}, {bottom, "input1"}});
  Expr h;
  const std::string top_h = h.let(clamp01(h, lum(0, "$pos") + " + (offset - 0.5) * 2"));
  const NodeId height = g.pixels(h.body("lerp(" + lum(1, "$pos") + ", " + top_h + ", " + lum(2, "$pos") + ")"),
                                 {{top, "input0"}, {bottom, "input1"}, {blend_mask, "input2"}});
  Expr c;
  const std::string a = c.let(col(0, "$pos")), b = c.let(col(1, "$pos"));
  const NodeId colour =
      g.color_pixels(c.body(b + " + scale(" + a + " - " + b + ", " + lum(2, "$pos") + ")"),
                     {{top_colour, "input0"}, {bottom_colour, "input1"}, {blend_mask, "input2"}});
  g.output(colour, "color", 0);
  g.output(height, "height", 4);
  g.output(blend_mask, "mask", 9);
  g.thumbnail({{"height_top", "hollows"}, {"height_bottom", "ripples"}, {"color_top", "patches"}, {"color_bottom", "photo"}, {"offset", "0.42"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> rgba_split() {
  GraphBuilder g("filters/rgba_split.sbs", "rgba_split", "RGBA split", kChannels,
                 "Splits a colour image into its red, green, blue and alpha channels, each a greyscale image.",
                 "rgba split, channels, separate, red, green, blue, alpha");
  const NodeId in = g.image_input("input", "Input", true);
  const char* names[4] = {"red", "green", "blue", "alpha"};
  const char* swizzles[4] = {".x", ".y", ".z", ".w"};
  for (int k = 0; k < 4; ++k) {
    Expr e;
    g.output(g.pixels(e.body(col(0, "$pos") + swizzles[k]), {{in, "input0"}}), names[k], 9);
  }
  g.thumbnail({{"input", "patches"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> rgba_merge() {
  GraphBuilder g("filters/rgba_merge.sbs", "rgba_merge", "RGBA merge", kChannels,
                 "Builds a colour image from four greyscale images: red, green, blue and alpha.",
                 "rgba merge, channels, combine, pack, red, green, blue, alpha");
  const NodeId r = g.image_input("red", "Red", false);
  const NodeId gr = g.image_input("green", "Green", false);
  const NodeId b = g.image_input("blue", "Blue", false);
  // An alpha left unwired is opaque.
  const NodeId a = g.image_input("alpha", "Alpha", false, 1.0f);
  Expr e;
  g.output(g.color_pixels(e.body("vec4(" + lum(0, "$pos") + ", " + lum(1, "$pos") + ", " + lum(2, "$pos") + ", " +
                                 lum(3, "$pos") + ")"),
                          {{r, "input0"}, {gr, "input1"}, {b, "input2"}, {a, "input3"}}),
           "output", 9);
  g.thumbnail({{"red", "shapes"}, {"green", "hollows"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> color_to_mask() {
  GraphBuilder g("filters/color_to_mask.sbs", "color_to_mask", "Colour to mask", kChannels,
                 "White where the input is near a chosen colour, black elsewhere.",
                 "color to mask, colour key, select color, mask, id map");
  g.input({"red", "Red", 1.0f, 0.0f, 1.0f, "Red of the colour picked."});
  g.input({"green", "Green", 0.0f, 0.0f, 1.0f, "Green of the colour picked."});
  g.input({"blue", "Blue", 0.0f, 0.0f, 1.0f, "Blue of the colour picked."});
  g.input({"range", "Range", 0.3f, 0.0f, 1.0f, "How far a colour may be from it and still be white."});
  g.input({"softness", "Softness", 0.1f, 0.0f, 1.0f, "Width of the fade to black beyond the range."});
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  const std::string d = e.let(col(0, "$pos") + ".xyz - vec3(red, green, blue)");
  const std::string dist = e.let("sqrt(dot(" + d + ", " + d + "))");
  g.output(g.pixels(e.body(clamp01(e, "1 - (" + dist + " - range) / max(softness, 0.0001)")), {{in, "input0"}}),
           "mask", 9);
  g.thumbnail({{"input", "patches"}});
  return g.finish();
}

// Make it tile shows, near the two edges across `axis` (0 for x, 1 for y),
// the image moved by half along it, whose edges join, and the original
// further in. Its pieces, each a pass over the image:

// The image moved by half along `axis`, at the position `p`.
std::string moved_by_half(Expr& e, const std::string& p, int axis) {
  return e.let(fract(e, p + (axis == 0 ? " + vec2(0.5, 0)" : " + vec2(0, 0.5)")));
}

// How much the detail of the moved copy and of the original (each less its
// broad blur, `broad`) differ at each pixel, summed over the channels: in
// red their distance, in green their difference. In blue, how sharply the
// original changes from there to 3/256 of the image further in, and the
// copy to as far out: a joint of the original just inside a cut there,
// or of the copy just outside it, which the cut can run along, so that the
// joints of the other image end at a joint, not in the middle of a brick.
NodeId detail_difference(GraphBuilder& g, NodeId image, NodeId broad, int axis) {
  Expr e;
  const std::string p = e.let("$pos");
  const std::string m = moved_by_half(e, p, axis);
  const std::string d =
      e.let("(" + col(0, p) + " - " + col(1, p) + ") - (" + col(0, m) + " - " + col(1, m) + ")");
  const std::string a = axis == 0 ? ".x" : ".y";
  // Towards the middle of the image, from the nearer edge.
  const std::string inward = e.let("(1 - 2 * floor(" + p + a + " + 0.5)) * 3 / 256");
  const std::string step = e.let(axis == 0 ? "vec2(" + inward + ", 0)" : "vec2(0, " + inward + ")");
  const std::string further_in = e.let(col(0, p + " + " + step));
  const std::string further_out = e.let(col(0, fract(e, m + " - " + step)));
  const std::string edges = e.let("dot(abs(" + further_in + " - " + col(0, p) + "), f4(1)) + dot(abs(" + further_out +
                                  " - " + col(0, m) + "), f4(1))");
  return g.color_pixels(e.body("vec4(dot(abs(" + d + "), f4(1)), dot(" + d + ", f4(1)), " + edges + ", 1)"),
                        {{image, "input0"}, {broad, "input1"}});
}

// The cut is chosen on images of this many pixels across, whatever the
// size of the graph: it lies at the same places at every size, and the
// search costs the same.
constexpr int kCutSearchLog2 = 8;

// What a cut costs at each place: the detail difference `difference`'s
// distance made the largest within a few pixels along the cut (`axis` the
// direction across it) and one pixel across it, of 1/256 of the image each,
// so a place next to a joint is as dear as the joint and the cut keeps off
// it by more than its blend; less a share of the joints there are to run
// along.
NodeId spread_along_cut(GraphBuilder& g, NodeId difference, int axis) {
  Expr e;
  const std::string p = e.let("$pos");
  std::string most;
  for (int across = -1; across <= 1; ++across)
    for (int along = -2; along <= 2; ++along) {
      const int dx = axis == 0 ? across : along, dy = axis == 0 ? along : across;
      const std::string s =
          e.let(col(0, p + " + vec2(" + std::to_string(dx / 256.0) + ", " + std::to_string(dy / 256.0) + ")") + ".x");
      most = most.empty() ? s : e.let("max(" + most + ", " + s + ")");
    }
  const NodeId n = g.pixels(e.body(most + " - 0.4 * " + col(0, p) + ".z"), {{difference, "input0"}});
  g.size(n, kCutSearchLog2, true);
  return n;
}

// How sharply the detail difference `difference` changes at each pixel: its
// departure from the mean of its four neighbours 1/256 of the image away,
// high at a joint or an edge that only one image has, low in shading.
NodeId difference_sharpness(GraphBuilder& g, NodeId difference) {
  Expr e;
  const std::string p = e.let("$pos");
  const std::string d = std::to_string(1 / 256.0);
  const std::string around = e.let(col(0, p + " + vec2(" + d + ", 0)") + ".y + " + col(0, p + " - vec2(" + d + ", 0)") +
                                   ".y + " + col(0, p + " + vec2(0, " + d + ")") + ".y + " +
                                   col(0, p + " - vec2(0, " + d + ")") + ".y");
  const NodeId n = g.pixels(e.body("abs(" + col(0, p) + ".y - " + around + " * 0.25)"), {{difference, "input0"}});
  g.size(n, kCutSearchLog2, true);
  return n;
}

// The number of places in each border where the cut may cross a row (or a
// column, down): it goes through the one where the two images differ
// least, which is found among them all at every pixel.
constexpr int kCutPlaces = 16;

// How deep into the border (from the nearer edge across `axis`) the cut
// crosses each row (or column, down): at the place where `difference`, the
// detail difference spread along the cut, is least. The places lie
// between `spread` either side of the border's middle (a share of the
// border); the farther from the middle, the slightly dearer, so an even
// difference keeps the cut there.
NodeId cut_depth(GraphBuilder& g, NodeId difference, int axis) {
  Expr e;
  const std::string p = e.let("$pos");
  const std::string along = e.let(p + (axis == 0 ? ".x" : ".y"));
  const std::string across = e.let(p + (axis == 0 ? ".y" : ".x"));
  // 0 in the first half, 1 in the second, and the way in from that edge.
  const std::string from = e.let("floor(" + along + " + 0.5)");
  const std::string inward = e.let("1 - 2 * " + from);
  const std::string spread = e.let("width * (0.04 + 0.31 * roughness)");
  std::string best, cut;
  for (int k = 0; k < kCutPlaces; ++k) {
    const double t = 2.0 * k / (kCutPlaces - 1) - 1.0;
    const std::string depth = e.let("width * 0.5 + " + spread + " * " + std::to_string(t));
    const std::string at = e.let(from + " + " + inward + " * " + depth);
    const std::string pos = e.let(axis == 0 ? "vec2(" + at + ", " + across + ")" : "vec2(" + across + ", " + at + ")");
    const std::string cost = e.let(lum(0, pos) + " + " + std::to_string(0.03 * t * t));
    if (k == 0) {
      best = cost;
      cut = depth;
    } else {
      cut = e.let("if(" + cost + " < " + best + ", " + depth + ", " + cut + ")");
      best = e.let("min(" + cost + ", " + best + ")");
    }
  }
  const NodeId n = g.pixels(e.body(cut), {{difference, "input0"}});
  g.size(n, kCutSearchLog2, true);
  return n;
}

// 1 on the edge's side of the cut through the border, where the moved copy
// shows, 0 on the other side. The cut's depth, `depth`, is first taken as
// the median of five rows (columns) 2/256 of the image apart: a place
// chosen by a few rows alone, by a hair's difference, would show as a
// sliver of the other image.
NodeId copy_side(GraphBuilder& g, NodeId depth, int axis) {
  Expr e;
  const std::string p = e.let("$pos");
  const std::string a = axis == 0 ? ".x" : ".y";
  std::string v[5];
  for (int k = 0; k < 5; ++k) {
    const double o = (k - 2) * 2 / 256.0;
    v[k] = e.let(lum(0, p + (axis == 0 ? " + vec2(0, " + std::to_string(o) + ")" : " + vec2(" + std::to_string(o) + ", 0)")));
  }
  // A sorting network; v[2] ends as the median.
  const int pairs[][2] = {{0, 1}, {3, 4}, {0, 3}, {1, 4}, {1, 2}, {2, 3}, {1, 2}};
  for (const auto& [i, j] : pairs) {
    const std::string lo = e.let("min(" + v[i] + ", " + v[j] + ")");
    const std::string hi = e.let("max(" + v[i] + ", " + v[j] + ")");
    v[i] = lo;
    v[j] = hi;
  }
  const std::string pixel = e.let(axis == 0 ? "1 / $size.x" : "1 / $size.y");
  const std::string edge = e.let("min(" + p + a + ", 1 - " + p + a + ")");
  const std::string on = e.let(clamp01(e, "width * 10000000"));
  const NodeId n = g.pixels(e.body(clamp01(e, "(" + v[2] + " - " + edge + ") / " + pixel + " + 0.5") + " * " + on),
                            {{depth, "input0"}});
  g.relative_size(n, 0);
  return n;
}

// One direction of Make it tile. The broad shading (the image's broad
// blur) fades from the copy into the original over the whole border, so a
// photo's light fall-off shows no step; the rest, the detail, is one image
// or the other on either side of a cut through the border that runs where
// they differ least, blended over a few pixels across it wherever either
// image has sharp detail nearby: what disagrees (a brick and a joint) is
// never shown through each other. The moved copy's own seam lies in the
// middle of the image, where the original shows.
NodeId tile_across(GraphBuilder& g, NodeId image, int axis) {
  const NodeId broad = g.node("blur", {{"intensity", f1(24.0f)}}, {{image, "input"}});
  const NodeId difference = detail_difference(g, image, broad, axis);
  // Averaged along the cut over 1/16 of the image, so neighbouring rows
  // (columns) choose alike and the cut runs on instead of jumping about.
  const NodeId along = g.node("directional_blur", {{"intensity", f1(16.0f)}, {"angle", f1(axis == 0 ? 0.25f : 0.0f)}},
                              {{spread_along_cut(g, difference, axis), "input"}});
  const NodeId cut = copy_side(g, cut_depth(g, along, axis), axis);
  // Two blends across the cut: a narrow one, narrower than the border's
  // outer and inner parts that the cut never reaches, and a wide one,
  // about 1/40 of the image, where neither image has sharp detail the other
  // lacks within its reach (`sharp`: the difference's sharpness spread as
  // far), so a smooth photo shows no step where the cut crosses shading
  // the two do not share.
  const NodeId narrow = g.node("blur", {}, {{cut, "input"}});
  g.drive(narrow, "intensity", "min(1.5, width * 25)");
  const NodeId wide_blend = g.node("blur", {{"intensity", f1(12.0f)}}, {{cut, "input"}});
  const NodeId sharp = g.node("blur", {{"intensity", f1(12.0f)}}, {{difference_sharpness(g, difference), "input"}});
  Expr e;
  const std::string p = e.let("$pos");
  const std::string a = axis == 0 ? ".x" : ".y";
  const std::string moved = moved_by_half(e, p, axis);
  const std::string original = e.let(col(0, p));
  const std::string copy = e.let(col(0, moved));
  const std::string edge = e.let("min(" + p + a + ", 1 - " + p + a + ")");
  const std::string on = e.let(clamp01(e, "width * 10000000"));
  const std::string t = e.let(clamp01(e, "(width - " + edge + ") / max(width, 0.0001)"));
  const std::string fade = e.let(t + " * " + t + " * (3 - 2 * " + t + ") * " + on);
  const std::string low = e.let("scale(" + col(1, moved) + " - " + col(1, p) + ", " + fade + ")");
  // The wide blend is held to the copy alone over the border's outer fifth
  // and to the original at its inner edge, wherever the cut lies.
  const std::string outer = e.let(clamp01(e, "1 - " + edge + " / max(width * 0.2, 0.0001)"));
  const std::string inner = e.let(clamp01(e, "(" + edge + " - width * 0.8) / max(width * 0.2, 0.0001)"));
  const std::string wide = e.let("max(" + lum(3, p) + ", " + outer + ") * (1 - " + inner + ") * " + on);
  const std::string smooth = e.let(clamp01(e, "1.5 - 50 * " + lum(4, p)));
  const std::string side = e.let(lum(2, p) + " + (" + wide + " - " + lum(2, p) + ") * " + smooth);
  const std::string detail = e.let("scale((" + copy + " - " + col(1, moved) + ") - (" + original + " - " + col(1, p) +
                                   "), " + side + ")");
  // The broad shading moved under the detail can carry it past what
  // either image holds (a dark joint below black): it is held within black
  // and white, or within the two images' own values where those lie beyond.
  const std::string sum = e.let(original + " + " + low + " + " + detail);
  const std::string lowest = e.let("min(min(" + original + ", " + copy + "), f4(0))");
  const std::string highest = e.let("max(max(" + original + ", " + copy + "), f4(1))");
  return g.color_pixels(e.body("min(max(" + sum + ", " + lowest + "), " + highest + ")"),
                        {{image, "input0"}, {broad, "input1"}, {narrow, "input2"}, {wide_blend, "input3"},
                         {sharp, "input4"}});
}

std::expected<LibraryGraph, std::string> make_it_tile() {
  GraphBuilder g("filters/make_it_tile.sbs", "make_it_tile", "Make it tile", kTiling,
                 "Makes an image that does not tile seamless: near the edges it shows the image moved by half, "
                 "whose edges join. Its detail switches to the original along a cut through the border where "
                 "the two differ least, blended over a few pixels only, so nothing shows through another as a "
                 "ghost; the broad shading, a photo's light fall-off, fades over the whole border.",
                 "make it tile, seamless, tileable, photo, wrap, edges");
  g.input({"width", "Border width", 0.25f, 0.0f, 0.45f, "Width of the border shown moved, relative to the image."});
  g.input({"roughness", "Border roughness", 0.8f, 0.0f, 1.0f,
           "How far from the middle of the border the cut may wander to pass where the two images agree."});
  const NodeId in = g.image_input("input", "Input", true);
  // Across first, then down the result, which already tiles across.
  g.output(tile_across(g, tile_across(g, in, 0), 1), "output", 9);
  g.thumbnail({{"input", "photo"}, {"width", "0.45"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> mirror() {
  GraphBuilder g("filters/mirror.sbs", "mirror", "Mirror", kTransforms,
                 "Reflects one half of the image onto the other: the left onto the right, the top onto the "
                 "bottom, or both.",
                 "mirror, symmetry, reflect, flip");
  g.input({"horizontal", "Left onto right", 1.0f, 0.0f, 1.0f, "1 reflects the left half onto the right.", true});
  g.input({"vertical", "Top onto bottom", 0.0f, 0.0f, 1.0f, "1 reflects the top half onto the bottom.", true});
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  const std::string x = e.let("lerp($pos.x, 0.5 - abs($pos.x - 0.5), horizontal)");
  const std::string y = e.let("lerp($pos.y, 0.5 - abs($pos.y - 0.5), vertical)");
  g.output(g.color_pixels(e.body(col(0, "vec2(" + x + ", " + y + ")")), {{in, "input0"}}), "output", 9);
  g.thumbnail({{"input", "photo"}, {"vertical", "1"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> kaleidoscope() {
  GraphBuilder g("filters/kaleidoscope.sbs", "kaleidoscope", "Kaleidoscope", kTransforms,
                 "Repeats one wedge of the image around its centre with mirror symmetry: four mirrored "
                 "quarters, or eight wedges folded along the diagonals too.",
                 "kaleidoscope, symmetry, mirror, mandala, radial");
  g.input({"diagonal", "Eight wedges", 1.0f, 0.0f, 1.0f, "1 folds along the diagonals too: eight wedges.", true});
  g.input({"offset_x", "Centre x", 0.0f, -0.5f, 0.5f, "Moves the part of the image repeated, across."});
  g.input({"offset_y", "Centre y", 0.0f, -0.5f, 0.5f, "Moves the part of the image repeated, down."});
  const NodeId in = g.image_input("input", "Input", true);
  Expr e;
  // Folded into the top-left quarter, then across its diagonal.
  const std::string q = e.let("vec2(0.5 - abs($pos.x - 0.5), 0.5 - abs($pos.y - 0.5))");
  const std::string swap = e.let("diagonal * " + clamp01(e, "(" + q + ".y - " + q + ".x) * 10000000"));
  const std::string f = e.let("vec2(lerp(" + q + ".x, " + q + ".y, " + swap + "), lerp(" + q + ".y, " + q + ".x, " + swap + "))");
  g.output(g.color_pixels(e.body(col(0, f + " + vec2(offset_x, offset_y)")), {{in, "input0"}}), "output", 9);
  g.thumbnail({{"input", "patches"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> safe_transform() {
  GraphBuilder g("filters/safe_transform.sbs", "safe_transform", "Safe transform", kTransforms,
                 "Offsets, repeats and turns a tiling image so that it still tiles: the turn is rounded to the "
                 "nearest angle whose repeats meet the edges.",
                 "safe transform, tile, offset, rotate, scale, repeat, tiling");
  g.input({"tiles", "Tiles", 1.0f, 1.0f, 16.0f, "Repeats across the image (a whole number).", true});
  g.input({"rotation", "Rotation", 0.0f, 0.0f, 1.0f, "Turn, in turns; rounded to an angle that keeps tiling."});
  g.input({"offset_x", "Offset x", 0.0f, -1.0f, 1.0f, "Moves the image across, in image widths."});
  g.input({"offset_y", "Offset y", 0.0f, -1.0f, 1.0f, "Moves the image down, in image heights."});
  const NodeId in = g.image_input("input", "Input", true);
  // A whole-number lattice vector (a, b): the map p -> (a x - b y, b x + a y)
  // sends the image's edges to whole repeats, so it tiles.
  auto lattice = [](Expr& e) {
    const std::string t = whole(e, "tiles");
    const std::string v = e.let("cartesian(" + t + ", rotation * 6.2831855)");
    return std::pair{e.let("floor(" + v + ".x + 0.5)"), e.let("floor(" + v + ".y + 0.5)")};
  };
  // Each pixel of the result spans |(a, b)| pixels of the input across: the
  // input is blurred first by half a pixel of the result (less the half
  // pixel of its own that a single repeat reads), so that detail finer than
  // the result's pixels averages out instead of aliasing (thin joints
  // dropped or doubled, the more so the smaller the image). One repeat
  // reads the input as it is.
  Expr m;
  const auto [ma, mb] = lattice(m);
  const NodeId smooth = g.node("blur", {}, {{in, "input"}});
  g.drive(smooth, "intensity",
          m.body("sqrt(max(" + ma + " * " + ma + " + " + mb + " * " + mb + " - 1, 0)) * 0.5 * 512 / $size.x"));
  Expr e;
  const auto [a, b] = lattice(e);
  // The longer component of a vector at least 1 long rounds to at least 1:
  // (a, b) is never (0, 0).
  const std::string ab = e.let("vec2(" + a + ", " + b + ")");
  const std::string p = e.let("$pos - vec2(offset_x, offset_y)");
  const std::string q = e.let("vec2(" + ab + ".x * " + p + ".x - " + ab + ".y * " + p + ".y, " + ab + ".y * " + p +
                              ".x + " + ab + ".x * " + p + ".y)");
  g.output(g.color_pixels(e.body(col(0, q)), {{smooth, "input0"}}), "output", 9);
  g.thumbnail({{"input", "patches"}, {"tiles", "2"}, {"rotation", "0.1"}});
  return g.finish();
}

}  // namespace

NodeId occlusion(GraphBuilder& g, NodeId height, const std::string& radius, const std::string& intensity) {
  // The far samples read a blurred height, so that small bumps far away do
  // not each cast a hard shadow.
  const NodeId smooth = g.node("blur", {}, {{height, "input"}});
  g.drive(smooth, "intensity", radius + " / 8");
  Expr e;
  const std::string h = e.let(lum(0, "$pos"));
  // Heights are `intensity` times 1/128 of the width per unit; a sample's
  // elevation is its height above this pixel over its distance.
  const std::string rise = e.let("(" + intensity + ") * 8 / max(" + radius + ", 0.0001)");
  const std::string reach = e.let(radius + " / 1024");
  constexpr int kDirections = 8, kSteps = 4;
  std::string dirs[kDirections], nearest[kDirections];
  for (int d = 0; d < kDirections; ++d) {
    const double angle = 2.0 * 3.14159265358979 * (d + 0.5) / kDirections;
    dirs[d] = e.let("scale(vec2(" + std::to_string(std::cos(angle)) + ", " + std::to_string(std::sin(angle)) + "), " +
                    reach + ")");
    nearest[d] = e.let(lum(0, "$pos + scale(" + dirs[d] + ", " + std::to_string(1.0 / kSteps) + ")"));
  }
  // Only what rises above the surface's own tangent plane occludes, so that
  // a slope is lit like a flat: the tangent's elevation in a direction comes
  // from the nearest samples ahead and behind.
  std::string sum = "0";
  for (int d = 0; d < kDirections; ++d) {
    const std::string tangent =
        e.let("(" + nearest[d] + " - " + nearest[(d + kDirections / 2) % kDirections] + ") * 0.5 * " + rise + " * " +
              std::to_string(double(kSteps)));
    std::string horizon = tangent;
    for (int k = 2; k <= kSteps; ++k) {
      const double at = double(k) / kSteps;
      const std::string sample = e.let(lum(1, "$pos + scale(" + dirs[d] + ", " + std::to_string(at) + ")"));
      horizon = e.let("max(" + horizon + ", (" + sample + " - " + h + ") * " + rise + " / " + std::to_string(at) + ")");
    }
    // Sines of the horizon's and the tangent's angles: their difference is
    // the share of that direction's sky the surroundings hide.
    sum = e.let(sum + " + " + horizon + " / sqrt(1 + " + horizon + " * " + horizon + ") - " + tangent + " / sqrt(1 + " +
                tangent + " * " + tangent + ")");
  }
  return g.pixels(e.body(clamp01(e, "1 - " + sum + " / " + std::to_string(kDirections))),
                  {{height, "input0"}, {smooth, "input1"}});
}

std::string curvature_of(Expr& e, int image, const std::string& intensity) {
  const std::string dx = e.let(col(image, near(e, 1, 0)) + ".x - " + col(image, near(e, -1, 0)) + ".x");
  const std::string dy = e.let(col(image, near(e, 0, 1)) + ".y - " + col(image, near(e, 0, -1)) + ".y");
  // OpenGL normals point up the image for a height rising downwards in y.
  // The normals' step between neighbours shrinks as the image grows: per
  // pixel of a 512-pixel image (the graphs' size), a bend draws alike at
  // every size.
  return clamp01(e, "0.5 + (" + dx + " - " + dy + ") * " + intensity + " * $size.x / 512");
}

std::vector<GraphMaker> filter_graphs() {
  return {invert,         auto_levels,    histogram_scan, contrast_luminosity, threshold,    clamp_filter,
          hq_blur,        non_uniform_blur, slope_blur,   edge_detect,         high_pass,    bevel,
          ambient_occlusion, curvature,   normal_combine, normal_invert,       height_blend, rgba_split,
          rgba_merge,     color_to_mask,  make_it_tile,   mirror,              kaleidoscope, safe_transform};
}

}  // namespace olv::library
