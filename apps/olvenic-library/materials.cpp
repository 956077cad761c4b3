// Material filters, which take and give the maps of a PBR material, and
// PBR materials, each a package of its own with base colour, normal,
// roughness, metallic, height and ambient occlusion outputs (and emissive
// for one that glows).
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/filter_pieces.hpp"
#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

namespace {

// The maps of a material, in output order, with their usages.
struct MapSlot {
  const char* id;
  const char* label;
  bool color;
  std::uint32_t usage;
};
constexpr MapSlot kMaps[6] = {{"basecolor", "Base colour", true, 0}, {"normal", "Normal", true, 1},
                              {"roughness", "Roughness", false, 2},  {"metallic", "Metallic", false, 3},
                              {"height", "Height", false, 4},        {"ambient_occlusion", "Ambient occlusion", false, 5}};

// The six maps of a material as graph inputs; `suffix` names a second set.
std::vector<NodeId> material_inputs(GraphBuilder& g, const std::string& suffix = "", const std::string& which = "") {
  std::vector<NodeId> maps;
  for (const MapSlot& m : kMaps)
    maps.push_back(g.image_input(m.id + suffix, which + m.label, m.color));
  return maps;
}

void material_outputs(GraphBuilder& g, const std::vector<NodeId>& maps) {
  for (std::size_t k = 0; k < 6; ++k) g.output(maps[k], kMaps[k].id, kMaps[k].usage);
}

// Normal and ambient occlusion from a height, OpenGL normals.
NodeId normal_of(GraphBuilder& g, NodeId height, float intensity) {
  return g.node("normal", {{"intensity", f1(intensity)}, {"opengl", Value::of_bool(true)}}, {{height, "input"}});
}

std::expected<LibraryGraph, std::string> height_to_material() {
  GraphBuilder g("material_filters/height_to_material.sbs", "height_to_material", "Height to material",
                 "Material filters/1-click",
                 "Makes a whole material from a height and a colour: normal, ambient occlusion and curvature "
                 "computed from the height, roughness and metallic as given.",
                 "height to material, 1-click, normal, ambient occlusion, curvature, material");
  g.input({"normal_intensity", "Normal intensity", 4.0f, 0.0f, 10.0f, "Steepness of the normal map's slopes."});
  g.input({"ao_intensity", "Occlusion intensity", 4.0f, 0.0f, 16.0f, "How dark the hollows get."});
  g.input({"roughness", "Roughness", 0.6f, 0.0f, 1.0f, "Roughness of the whole surface."});
  g.input({"metallic", "Metallic", 0.0f, 0.0f, 1.0f, "0 for a dielectric, 1 for a bare metal."});
  const NodeId height = g.image_input("height", "Height", false);
  const NodeId colour = g.image_input("basecolor", "Base colour", true);
  const NodeId normal = g.node("normal", {{"opengl", Value::of_bool(true)}}, {{height, "input"}});
  g.bind(normal, "intensity", "normal_intensity");
  const NodeId ao = occlusion(g, height, "16", "ao_intensity");
  const NodeId rough = g.pixels("roughness");
  const NodeId metal = g.pixels("metallic");
  Expr c;
  const NodeId curv = g.pixels(c.body(curvature_of(c, 0, "4")), {{normal, "input0"}});
  material_outputs(g, {colour, normal, rough, metal, height, ao});
  g.output(curv, "curvature", 9);
  g.thumbnail({{"height", "hollows"}, {"basecolor", "photo"}, {"output", "normal"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> material_blend() {
  GraphBuilder g("material_filters/material_blend.sbs", "material_blend", "Material blend", "Material filters/Blending",
                 "Blends two materials by a mask: white shows the top material, black the bottom one, map by map.",
                 "material blend, mix, layer, mask, material");
  g.input({"opacity", "Opacity", 1.0f, 0.0f, 1.0f, "Strength of the top material over the mask."});
  const std::vector<NodeId> top = material_inputs(g, "_top", "Top ");
  const std::vector<NodeId> bottom = material_inputs(g, "_bottom", "Bottom ");
  const NodeId mask = g.image_input("mask", "Mask", false);
  std::vector<NodeId> out;
  for (std::size_t k = 0; k < 6; ++k) {
    Expr e;
    const std::string w = e.let(lum(2, "$pos") + " * opacity");
    if (k == 1) {
      // Normals blend as directions: the mix of two is brought back to
      // unit length, where a blend of the encoded colours comes out short
      // (flatter) wherever the mask is between them.
      const std::string a = e.let(col(0, "$pos")), b = e.let(col(1, "$pos"));
      const std::string na = e.let("scale(" + a + ".xyz, 2) - f3(1)"), nb = e.let("scale(" + b + ".xyz, 2) - f3(1)");
      const std::string m = e.let(nb + " + scale(" + na + " - " + nb + ", " + w + ")");
      const std::string u = e.let("scale(" + m + ", 1 / max(sqrt(dot(" + m + ", " + m + ")), 1e-6))");
      out.push_back(g.color_pixels(e.body("vec4(" + u + ".x * 0.5 + 0.5, " + u + ".y * 0.5 + 0.5, " + u +
                                          ".z * 0.5 + 0.5, lerp(" + b + ".w, " + a + ".w, " + w + "))"),
                                   {{top[k], "input0"}, {bottom[k], "input1"}, {mask, "input2"}}));
    } else if (kMaps[k].color) {
      const std::string a = e.let(col(0, "$pos")), b = e.let(col(1, "$pos"));
      out.push_back(g.color_pixels(e.body(b + " + scale(" + a + " - " + b + ", " + w + ")"),
                                   {{top[k], "input0"}, {bottom[k], "input1"}, {mask, "input2"}}));
    } else {
      out.push_back(g.pixels(e.body("lerp(" + lum(1, "$pos") + ", " + lum(0, "$pos") + ", " + w + ")"),
                             {{top[k], "input0"}, {bottom[k], "input1"}, {mask, "input2"}}));
    }
  }
  material_outputs(g, out);
  g.thumbnail({{"basecolor_top", "patches"}, {"basecolor_bottom", "photo"}, {"mask", "shapes"}});
  return g.finish();
}

std::expected<LibraryGraph, std::string> material_color_adjust() {
  GraphBuilder g("material_filters/material_color_adjust.sbs", "material_color_adjust", "Material colour adjust",
                 "Material filters/Effects",
                 "Shifts the hue, saturation and lightness of a material's base colour and raises or "
                 "lowers its roughness; the other maps pass through.",
                 "material color, colour adjust, hue, saturation, roughness, material");
  g.input({"hue", "Hue", 0.5f, 0.0f, 1.0f, "Turns the colours round the colour wheel (0.5 unchanged)."});
  g.input({"saturation", "Saturation", 0.5f, 0.0f, 1.0f, "0.5 unchanged, 0 grey, 1 vivid."});
  g.input({"lightness", "Lightness", 0.5f, 0.0f, 1.0f, "0.5 unchanged."});
  g.input({"roughness", "Roughness", 0.0f, -1.0f, 1.0f, "Added to the roughness (0 unchanged)."});
  std::vector<NodeId> maps = material_inputs(g);
  const NodeId hsl = g.node("hsl", {}, {{maps[0], "input"}});
  g.bind(hsl, "hue", "hue");
  g.bind(hsl, "saturation", "saturation");
  g.bind(hsl, "lightness", "lightness");
  Expr e;
  maps[2] = g.pixels(e.body(clamp01(e, lum(0, "$pos") + " + roughness")), {{maps[2], "input0"}});
  maps[0] = hsl;
  material_outputs(g, maps);
  g.thumbnail({{"basecolor", "photo"}, {"hue", "0.75"}, {"saturation", "0.85"}});
  return g.finish();
}

// The sRGB encoding of the linear value `v` and its inverse.
std::string to_srgb(Expr& e, const std::string& v) {
  const std::string x = e.let("max(" + v + ", 0)");
  return e.let("if(" + x + " <= 0.0031308, " + x + " * 12.92, 1.055 * pow(" + x + ", 1 / 2.4) - 0.055)");
}
std::string from_srgb(Expr& e, const std::string& v) {
  const std::string x = e.let("max(" + v + ", 0)");
  return e.let("if(" + x + " <= 0.04045, " + x + " / 12.92, pow((" + x + " + 0.055) / 1.055, 2.4))");
}

std::expected<LibraryGraph, std::string> pbr_validate() {
  GraphBuilder g("material_filters/pbr_validate.sbs", "pbr_validate", "PBR validate", "Material filters/PBR utilities",
                 "Keeps base colour and metallic physically plausible: dielectric colours between 30 and 240 "
                 "(sRGB), metal colours bright, metallic pushed to 0 or 1; a mask shows what was corrected.",
                 "pbr validate, check, clamp, physically based, albedo, metallic, utility");
  g.input({"strength", "Correction", 1.0f, 0.0f, 1.0f, "How much of the correction is applied."});
  g.input({"snap", "Metallic snap", 0.5f, 0.0f, 1.0f, "Pushes metallic towards 0 or 1 (1 fully)."});
  std::vector<NodeId> maps = material_inputs(g);
  Expr m;
  const std::string v = m.let(lum(0, "$pos"));
  const std::string snapped = clamp01(m, "(" + v + " - 0.5) / max(1 - snap, 0.001) + 0.5");
  const NodeId metallic_out = g.pixels(m.body("lerp(" + v + ", " + snapped + ", strength)"), {{maps[3], "input0"}});
  // The limits are sRGB values (dielectrics 30..240 of 255, a metal's
  // brightest channel at least 180), so the colour is judged and corrected
  // in sRGB and turned back into linear values, by the metallic given out:
  // a pixel snapped to dielectric gets a dielectric's colour.
  Expr c;
  const std::string colour = c.let(col(0, "$pos"));
  const std::string metal = c.let(lum(1, "$pos"));
  std::string srgb[3], fixed[3];
  const char* xyz[3] = {".x", ".y", ".z"};
  for (int k = 0; k < 3; ++k) srgb[k] = to_srgb(c, colour + xyz[k]);
  // Metals keep their tint: every channel moves up by what the brightest
  // lacks, so a black metal becomes a grey one.
  const std::string peak = c.let("max(max(" + srgb[0] + ", " + srgb[1] + "), " + srgb[2] + ")");
  const std::string lift = c.let("max(0.7059 - " + peak + ", 0)");
  for (int k = 0; k < 3; ++k) {
    const std::string dielectric = c.let("min(max(" + srgb[k] + ", 0.1176), 0.9412)");
    const std::string metallic = c.let("min(" + srgb[k] + " + " + lift + ", 1)");
    fixed[k] = from_srgb(c, c.let("lerp(" + dielectric + ", " + metallic + ", " + metal + ")"));
  }
  const std::string out =
      c.let(colour + ".xyz + scale(vec3(" + fixed[0] + ", " + fixed[1] + ", " + fixed[2] + ") - " + colour + ".xyz, strength)");
  const NodeId base = g.color_pixels(c.body("vec4(" + out + ".x, " + out + ".y, " + out + ".z, " + colour + ".w)"),
                                     {{maps[0], "input0"}, {metallic_out, "input1"}});
  Expr k;
  const std::string d = k.let(col(0, "$pos") + ".xyz - " + col(1, "$pos") + ".xyz");
  const std::string dm = k.let(lum(2, "$pos") + " - " + lum(3, "$pos"));
  const NodeId check = g.pixels(k.body(clamp01(k, "(sqrt(dot(" + d + ", " + d + ")) + abs(" + dm + ")) * 20")),
                                {{maps[0], "input0"}, {base, "input1"}, {maps[3], "input2"}, {metallic_out, "input3"}});
  maps[0] = base;
  maps[3] = metallic_out;
  material_outputs(g, maps);
  g.output(check, "corrected", 9);
  g.thumbnail({{"basecolor", "patches"}, {"metallic", "shapes"}, {"output", "corrected"}});
  return g.finish();
}

// ---------------------------------------------------------------- materials

// Octaves of gradient noise at the float2 `pos` (image units), the first
// `freq` cells across (a whole number, so it tiles), each twice as fine and
// `gain` times weaker; about [-0.5, 0.5].
std::string fbm(Expr& e, const std::string& pos, const std::string& freq, int octaves, int seed,
                const std::string& gain = "0.5") {
  std::string f = e.let(freq), amp = "1", sum = "0", norm = "0";
  for (int k = 0; k < octaves; ++k) {
    const std::string period = both(e, f);
    const std::string n = fractal_octave(e, pos, period, seed + k);
    sum = e.let(sum + " + " + amp + " * " + n);
    norm = e.let(norm + " + " + amp);
    f = e.let(f + " * 2");
    amp = e.let(amp + " * " + gain);
  }
  return e.let(sum + " / " + norm + " * 1.5");
}

// a + (b - a) t of float3 texts.
std::string mix3(Expr& e, const std::string& a, const std::string& b, const std::string& t) {
  return e.let(a + " + scale(" + b + " - " + a + ", " + t + ")");
}
// The base colour as RGBA. Colours are written as linear albedos, as the
// map holds them: the preview and the exports encode them to sRGB.
std::string rgb(Expr& e, const std::string& c) { return e.let("vec4(" + c + ".x, " + c + ".y, " + c + ".z, 1)"); }

// The cell along a row of cells one unit long whose joints move: `joint(k)`
// is how far the joint at the start of cell k moves (under half a cell). A
// pixel before its cell's moved joint belongs to the cell before, one past
// the next joint to the cell after. Gives the cell's number and where it
// starts and ends.
struct MovedCell {
  std::string k, start, end;
};
template <class Joint>
MovedCell moved_cell(Expr& e, const std::string& x, Joint&& joint) {
  const std::string k0 = e.let("floor(" + x + ")");
  const std::string u = e.let(x + " - " + k0);
  const std::string before = clamp01(e, "(" + joint(k0) + " - " + u + ") * 10000000");
  const std::string after = clamp01(e, "(" + u + " - 1 - " + joint(e.let(k0 + " + 1")) + ") * 10000000");
  const std::string k = e.let(k0 + " - " + before + " + " + after);
  return {k, e.let(k + " + " + joint(k)), e.let(k + " + 1 + " + joint(e.let(k + " + 1")))};
}

// Ragged round holes: one per lattice cell of `period` (float2 of whole
// numbers) around the float2 `q` (lattice units), each of a random radius
// below `radius` (most below it by far) or none when its random value is
// above `share`. 0 outside the holes rising to 1 inside. Every neighbour's
// hole is measured, not just the nearest point's, so two holes meet in a
// round notch instead of a straight cut.
std::string holes(Expr& e, const std::string& q, const std::string& period, const std::string& seed,
                  const std::string& share, const std::string& radius) {
  const std::string i = e.let("floor(" + q + ")");
  const std::string f = e.let(q + " - " + i);
  std::string inside = "0";
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const auto [v, h] = feature_point(e, i, f, ox, oy, period, seed, "0.8");
      const std::string d = e.let("sqrt(dot(" + v + ", " + v + "))");
      const std::string k = fract(e, h + ".x * 7.31 + " + h + ".y * 3.17");
      const std::string r = e.let("max(" + share + " - " + k + ", 0) / max(" + share + ", 0.001) * " + radius);
      inside = e.let("max(" + inside + ", " + clamp01(e, "(" + r + " - " + d + ") / max(" + r + ", 0.001) * 2.5") + ")");
    }
  return inside;
}

void colour_inputs(GraphBuilder& g) {
  g.input({"hue", "Colour hue", 0.5f, 0.0f, 1.0f, "Turns the base colour round the colour wheel (0.5 as made)."});
  g.input({"lightness", "Colour lightness", 0.5f, 0.0f, 1.0f, "Lightens or darkens the base colour (0.5 as made)."});
}

// The height the normal map is made from. The normal node takes its slopes
// from neighbouring pixels: a joint, a pore or a fibre finer than a pixel of
// a small image is a step of a whole pixel there, and its normal is steeper
// and covers more of the image than the same detail, resolved, averaged down
// from a large one. Below 1024 pixels the relief is flattened towards
// mid-grey by (side / 1024)^`fine`, so that a preview of 128 or 256 pixels
// is as rough as the 1024-pixel maps seen at its size; at 1024 and above the
// height is taken as it is (h * 1 + 0.5 * 0 is h, bit for bit). The factor
// is computed from the image's own side, so a preview cooked smaller than
// the graph's size is flattened as much as a graph of that size.
NodeId relief_for_normal(GraphBuilder& g, NodeId height, float fine) {
  if (fine <= 0.0f) return height;
  Expr e;
  const std::string k = e.let("min(pow($size.x / 1024, " + std::to_string(fine) + "), 1)");
  return g.pixels(e.body(e.let(lum(0, "$pos") + " * " + k + " + 0.5 * (1 - " + k + ")")), {{height, "input0"}});
}

// Below `side` pixels (at most 1024), each pixel the mean of the four
// pixels it covers of image `fine`, twice its size there: greyscale, or
// (`normal`) the unit mean of an OpenGL normal map's normals. From `side`
// pixels up, image `plain` as it is (`fine` is not drawn from 1024 pixels
// up; see GraphBuilder::twice_below).
NodeId averaged_down(GraphBuilder& g, NodeId fine, NodeId plain, bool normal, int side = 1024) {
  Expr e;
  const std::string small = e.let(GraphBuilder::small_size(side));
  std::string sum = normal ? "f3(0)" : "0";
  for (const char* dy : {"-0.25", "0.25"})
    for (const char* dx : {"-0.25", "0.25"}) {
      const std::string at = e.let("$pos + vec2(" + std::string(dx) + " / $size.x, " + dy + " / $size.y)");
      sum = e.let(sum + " + " + (normal ? "(scale(" + col(0, at) + ".xyz, 2) - f3(1))" : lum(0, at)));
    }
  NodeId n = 0;
  if (normal) {
    const std::string u = e.let("scale(" + sum + ", 1 / max(sqrt(dot(" + sum + ", " + sum + ")), 0.000001))");
    const std::string p = e.let(col(1, "$pos"));
    const std::string mean = e.let("vec4(" + u + ".x * 0.5 + 0.5, " + u + ".y * 0.5 + 0.5, " + u + ".z * 0.5 + 0.5, 1)");
    n = g.color_pixels(e.body(p + " + scale(" + mean + " - " + p + ", " + small + ")"),
                       {{fine, "input0"}, {plain, "input1"}});
  } else {
    const std::string p = e.let(lum(1, "$pos"));
    n = g.pixels(e.body(e.let(p + " + (" + sum + " * 0.25 - " + p + ") * " + small)),
                 {{fine, "input0"}, {plain, "input1"}});
  }
  g.relative_size(n, 0);
  return n;
}

// The six outputs of a material: the base colour through the colour
// inputs, the normal (from the height flattened at small sizes by `fine`,
// see relief_for_normal) and ambient occlusion from the height; then an
// emissive output if `emissive` is a node. With `double_height`, the same
// height at twice the graph's size below 1024 pixels, the normal and the
// occlusion at those sizes are made from it and averaged down: for relief of
// a few pixels across, whose slopes the pixels alone miss; below 512 pixels
// the height output too, whose pixels would miss the narrow hollows (and
// show the relief lighter than the large map seen small).
std::expected<LibraryGraph, std::string> finish_material(GraphBuilder& g, NodeId colour, NodeId height, NodeId rough,
                                                         NodeId metal, float normal_intensity, const char* ao_radius,
                                                         const char* ao_intensity, float fine, NodeId emissive = 0,
                                                         NodeId double_height = 0) {
  const NodeId tinted = g.node("hsl", {}, {{colour, "input"}});
  g.bind(tinted, "hue", "hue");
  // The lightness node turns any colour black at 0 and white at 1: the
  // slider's ends stop short of them, so the material keeps its pattern.
  g.drive(tinted, "lightness", "0.5 + (lightness - 0.5) * 0.6");
  NodeId normal = normal_of(g, relief_for_normal(g, height, fine), normal_intensity);
  NodeId ao = occlusion(g, height, ao_radius, ao_intensity);
  if (double_height != 0) {
    normal = averaged_down(g, normal_of(g, relief_for_normal(g, double_height, fine), normal_intensity), normal, true);
    ao = averaged_down(g, occlusion(g, double_height, ao_radius, ao_intensity), ao, false);
  }
  const NodeId height_out = double_height != 0 ? averaged_down(g, double_height, height, false, 512) : height;
  material_outputs(g, {tinted, normal, rough, metal, height_out, ao});
  if (emissive != 0) g.output(emissive, "emissive", 6);
  return g.finish();
}

std::expected<LibraryGraph, std::string> brick_wall() {
  GraphBuilder g("materials/brick_wall.sbs", "brick_wall", "Brick wall", "PBR materials",
                 "Red clay bricks of uneven lengths in running bond, each of its own shade with a few burnt "
                 "dark and a few pale, chipped at the edges, set in grey mortar and stained by rain and soot.",
                 "brick, wall, masonry, mortar, clay, material");
  g.input({"scale", "Bricks across", 5.0f, 2.0f, 16.0f, "Bricks in a row (a whole number).", true});
  g.input({"mortar", "Mortar width", 0.14f, 0.02f, 0.3f, "Width of the joints, relative to a brick's height."});
  g.input({"wear", "Wear", 0.5f, 0.0f, 1.0f, "How chipped the brick edges are."});
  g.input({"dirt", "Brick dirt", 0.5f, 0.0f, 1.0f, "Rain streaks and soot on the wall."});
  colour_inputs(g);
  // Layout: red the height, green the brick mask, blue the brick's random
  // value, alpha the chips.
  Expr e;
  const std::string C = whole(e, "scale");
  const std::string R = e.let(C + " * 2");
  const std::string period = e.let("vec2(" + C + ", " + R + ")");
  // Moved off the joints by half a brick, so that no joint runs along the image's edge.
  const std::string p = e.let("$pos * " + period + " + f2(0.25, 0.5)");
  const std::string row = e.let("floor(" + p + ".y)");
  const std::string x = e.let(p + ".x + (" + row + " - 2 * floor(" + row + " / 2)) * 0.5");
  // Uneven lengths: the joint at the start of brick k of a row moves by up
  // to a sixth of a brick.
  auto joint = [&](const std::string& k) {
    return e.let("(" + cell_hash(e, "vec2(" + k + ", " + row + ")", period, seed_offset(e, 3)) + " - 0.5) * 0.34");
  };
  const auto [k, left, right] = moved_cell(e, x, joint);
  const std::string cell = e.let("vec2(" + k + ", " + row + ")");
  const std::string fy = e.let(p + ".y - " + row);
  const std::string id = cell_hash(e, cell, period, seed_offset(e, 0));
  const std::string chip = fbm(e, "$pos", R + " * 3", 4, 1);
  // Distance to the joints in brick heights (a brick is two heights long).
  const std::string d0 = e.let("min(min(" + x + " - " + left + ", " + right + " - " + x + ") * 2, min(" + fy + ", 1 - " + fy + "))");
  const std::string d = e.let(d0 + " + " + chip + " * wear * 0.12");
  const std::string mask = clamp01(e, "(" + d + " - mortar * 0.5) / 0.05");
  const std::string bevel = e.let("1 - (1 - " + mask + ") * (1 - " + mask + ")");
  // Chips: bites out of the edges and corners where a fine noise says so.
  const std::string bite = e.let(clamp01(e, "(" + fbm(e, "$pos", R + " * 6", 3, 14) + " + wear * 0.6 - 0.3) * 6") + " * " +
                                 clamp01(e, "1 - (" + d0 + " - mortar * 0.5) / 0.25") + " * " + mask);
  // A pressed brick's face is smooth but for a slow swell and a few shallow
  // dents; the mortar is sandier.
  const std::string surface = fbm(e, "$pos", R, 3, 6, "0.4");
  const std::string sand = fbm(e, "$pos", R + " * 8", 2, 12);
  const std::string h = clamp01(e, "lerp(0.2 + 0.04 * " + sand + ", 0.6 + 0.06 * (" + id + " - 0.5) + 0.035 * " +
                                       surface + ", " + bevel + ") - " + bite + " * 0.12");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", " + bite + ")"));
  // Dirt: red rain streaks running down the wall, green the soot.
  Expr s;
  // Streaks of two widths, long down the wall and narrow across it, where
  // a broad noise says the water ran.
  const std::string SC = whole(s, "scale");
  const std::string sp = s.let("vec2(" + SC + " * 14, 3)");
  const std::string sq = s.let("vec2(" + SC + " * 36, 5)");
  const std::string streak = s.let(value_noise(s, "$pos * " + sp, sp, seed_offset(s, 40)) + " * 0.65 + " +
                                   value_noise(s, "$pos * " + sq, sq, seed_offset(s, 41)) + " * 0.35");
  const std::string runs = s.let(clamp01(s, "(" + streak + " - 0.47) * 4") + " * " +
                                 clamp01(s, "0.55 + " + fbm(s, "$pos", "3", 3, 44) + " * 2.5"));
  const std::string soot = clamp01(s, "0.5 + " + fbm(s, "$pos", "2", 4, 20) + " * 1.8");
  const NodeId dirt = g.color_pixels(s.body("vec4(" + runs + ", " + soot + ", 0, 1)"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string D = c.let(col(1, "$pos"));
  const std::string kind = fract(c, L + ".z * 13.7");
  const std::string speck = c.let(fbm(c, "$pos", "48", 2, 30) + " + 0.6 * " + fbm(c, "$pos", "192", 2, 34));
  std::string brick = mix3(c, "f3(0.25, 0.075, 0.04)", "f3(0.40, 0.16, 0.085)", L + ".z");
  // About one brick in seven burnt dark in the kiln, one in ten pale.
  brick = mix3(c, brick, "f3(0.10, 0.045, 0.035)", clamp01(c, "(0.14 - " + kind + ") * 10000000") + " * 0.8");
  brick = mix3(c, brick, "f3(0.46, 0.26, 0.15)", clamp01(c, "(" + kind + " - 0.9) * 10000000") + " * 0.7");
  brick = c.let("scale(" + brick + ", 0.95 + 0.35 * " + speck + ")");
  // The clay inside a chip is fresher and paler.
  brick = mix3(c, brick, "f3(0.42, 0.20, 0.11)", L + ".w * 0.5");
  const std::string mortar = c.let("scale(f3(0.36, 0.345, 0.32), 0.9 + 0.4 * " + speck + ")");
  std::string colour = mix3(c, mortar, brick, L + ".y");
  colour = c.let("scale(" + colour + ", (1 - min(1.1 * dirt * " + D + ".x, 0.8)) * (1 - 0.75 * dirt * " + D + ".y))");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}, {dirt, "input1"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(0.95, 0.8, " + RL + ".y) + 0.06 * " + fbm(r, "$pos", "48", 2, 40))),
                                {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "12", "1.2", 0.4f);
}

// Value noise of lattice `period` (cells across and down, far more down:
// streaks along the rows), seeded by offset `k`, averaged over the
// pixel's height by four samples: where its cells are finer than the
// pixels, as the large map's pixels averaged down, not aliased to noise.
std::string streaks_over_pixel(Expr& e, const std::string& period, int k) {
  std::string sum = "0";
  for (const char* dy : {"-0.375", "-0.125", "0.125", "0.375"})
    sum = e.let(sum + " + " + value_noise(e, "($pos + vec2(0, " + std::string(dy) + " / $size.y)) * " + period, period,
                                          seed_offset(e, k)));
  return e.let(sum + " * 0.25");
}

std::expected<LibraryGraph, std::string> wood_planks() {
  GraphBuilder g("materials/wood_planks.sbs", "wood_planks", "Wood planks", "PBR materials",
                 "Varnished floorboards of brown wood in three widths and random lengths, each with its own tone "
                 "and grain, laid in staggered rows with dark gaps.",
                 "wood, planks, floor, boards, grain, timber, material");
  g.input({"scale", "Planks down", 8.0f, 2.0f, 16.0f, "Rows of planks down the image (a whole number).", true});
  g.input({"wear", "Wear", 0.4f, 0.0f, 1.0f, "Worn, dirty plank ends and edges and a duller varnish."});
  colour_inputs(g);
  // Layout: red the height, green the plank mask, blue the plank's random
  // value, alpha the grain and the dirt in it (0 light, 1 dark).
  Expr e;
  const std::string R = whole(e, "scale");
  const std::string rp = e.let("vec2(1, " + R + ")");
  // Boards milled to three widths: the joint between two rows moves by
  // three twentieths of a row up or down, so a row is 0.7, 1 or 1.3 rows
  // wide and the rows still fill the image.
  const std::string y = e.let("$pos.y * " + R + " + 0.5");  // the edges cross planks, not gaps
  auto edge_of = [&](const std::string& k) {
    const std::string up = clamp01(e, "(" + cell_hash(e, "vec2(0, " + k + ")", rp, seed_offset(e, 9)) + " - 0.5) * 10000000");
    return e.let("(" + up + " - 0.5) * 0.3");
  };
  const auto [row, top, bottom] = moved_cell(e, y, edge_of);
  const std::string across = e.let(bottom + " - " + top);
  // Long boards of random lengths: a row holds one board the image long
  // or, in half the rows, two whose ends move by up to three twentieths of
  // their length, their ends nowhere in line with the next row's.
  const std::string n = e.let("1 + " + clamp01(e, "(" + cell_hash(e, "vec2(0, " + row + ")", rp, seed_offset(e, 10)) +
                                                        " - 0.5) * 10000000"));
  const std::string pp = e.let("vec2(" + n + ", " + R + ")");
  auto end_of = [&](const std::string& k) {
    return e.let("(" + cell_hash(e, "vec2(" + k + ", " + row + ")", pp, seed_offset(e, 5)) + " - 0.5) * 0.3");
  };
  // The row's first end at `first` across the image, the second (in a row
  // of two) 0.35 to 0.65 of the image further: both at least a twenty-fifth
  // of the image from its sides, so that the image's edges cross boards, not
  // gaps.
  const std::string first = e.let("0.04 + " + cell_hash(e, "vec2(0, " + row + ")", rp, seed_offset(e, 0)) + " * (1.58 - 0.66 * " +
                                  n + ")");
  const std::string x = e.let("$pos.x * " + n + " + " + end_of("0") + " - " + n + " * " + first);
  const auto [k, left, right] = moved_cell(e, x, end_of);
  const std::string plank = e.let("vec2(" + k + ", " + row + ")");
  // Along the plank from its start and across it from its edge, and its
  // length, in rows.
  const std::string length = e.let("(" + right + " - " + left + ") * " + R + " / " + n);
  const std::string f = e.let("vec2((" + x + " - " + left + ") * " + R + " / " + n + ", " + y + " - " + top + ")");
  const std::string id = cell_hash(e, plank, pp, seed_offset(e, 1));
  // The distance to the plank's nearest side or end.
  const std::string d =
      e.let("min(min(" + f + ".x, " + length + " - " + f + ".x), min(" + f + ".y, " + across + " - " + f + ".y))");
  // The gap's edge is a ramp at least a pixel wide (`px`, in plank
  // heights), its middle moved so that the gap stays as dark in all: at
  // small sizes the gap is narrower than a pixel, and a sharper edge would
  // draw it where it meets the pixels' centres and leave it out between
  // them, a dashed line or a row without its gap.
  const std::string px = e.let(R + " / $size.x");
  const std::string mw = e.let("max(0.014, " + px + ")");
  const std::string mask = clamp01(e, "(" + d + " - 0.008 + 0.5 * (" + mw + " - 0.014)) / " + mw);
  // Grain of a flat-sawn board: the saw cuts the growth rings of the log at
  // a slant, so the rings' distance from the heart grows along the plank and
  // they open into arches. A noise stretched along the plank bends them.
  const std::string sp = e.let("vec2(2, " + R + " * 6)");
  const std::string bend = gradient_noise(e, "$pos * " + sp, sp, seed_offset(e, 2));
  const std::string sp2 = e.let("vec2(4, " + R + " * 24)");
  const std::string fibre = streaks_over_pixel(e, sp2, 3);
  const std::string centre = e.let("(0.3 + 0.4 * " + fract(e, id + " * 5.3") + ") * " + across);
  const std::string count = e.let("9 + 6 * " + id);
  const std::string facing = e.let("floor(" + fract(e, id + " * 13.1") + " * 2) * 2 - 1");
  // A knot in about two planks of five: the rings swell round it into
  // closed eyes, and its core is dark. Where it sits along and across the
  // plank, in rows, and how large it is.
  const std::string kh = cell_hash2(e, plank, pp, seed_offset(e, 7));
  const std::string has_knot = clamp01(e, "(0.4 - " + fract(e, id + " * 11.3") + ") * 10000000");
  const std::string knot_at =
      e.let("vec2((0.15 + 0.7 * " + kh + ".x) * " + length + ", (0.25 + 0.5 * " + kh + ".y) * " + across + ")");
  const std::string knot_size = e.let("0.1 + 0.1 * " + fract(e, kh + ".x * 7.7 + " + kh + ".y * 3.1"));
  // The rings' distance from the heart at a pixel `dx`, `dy` pixels off
  // this one: the log's rings widen and narrow from year to year (a slow
  // noise of the distance, which never turns the rings back), and a knot
  // pushes them out round it.
  auto rings_at = [&](const std::string& dx, const std::string& dy) {
    const std::string fy = e.let(f + ".y + " + dy + " * " + R + " / $size.y");
    const std::string fx = e.let(f + ".x + " + dx + " * " + R + " / $size.x");
    const std::string b = dx == "0" && dy == "0"
                              ? bend
                              : gradient_noise(e, "($pos + vec2(" + dx + " / $size.x, " + dy + " / $size.y)) * " + sp, sp,
                                               seed_offset(e, 2));
    const std::string heart = e.let("(" + fy + " - " + centre + ") * 1.6 + " + b + " * 0.25");
    // Past the arches' crown, in the plank's own direction, the rings
    // open into nested arches; before it they run on straight, as the
    // board's edges show them.
    const std::string along = e.let("(" + fx + " - " + fract(e, id + " * 3.7") + " * " + length + ") * " + facing);
    const std::string opened = e.let("(" + along + " + sqrt(" + along + " * " + along + " + 0.25)) * 0.5");
    const std::string root = e.let("sqrt(" + heart + " * " + heart + " + " + opened + " * 0.07 + 0.02)");
    const std::string kd = e.let("vec2(" + fx + ", " + fy + ") - " + knot_at);
    const std::string kr2 = e.let("dot(" + kd + ", " + kd + ") / (" + knot_size + " * " + knot_size + ")");
    const std::string swell = e.let(has_knot + " * 0.35 / (1 + " + kr2 + " * 0.35)");
    const std::string yearly = gradient_noise(e, "vec2(" + root + " * " + count + " * 0.45, " + id + " * 37)", "f2(1000)", seed_offset(e, 8));
    return std::pair{e.let("(" + root + " + " + swell + ") * " + count + " + " + yearly + " * 1.1"), kr2};
  };
  const auto [rings, kr2] = rings_at("0", "0");
  // Each ring's latewood its own darkness: a thin dark band at the ring's
  // end, after the earlywood darkens a little across the year. In a ring,
  // a fraction t of the way through it, the grain is
  //   depth * clamp((t - 0.8) / 0.125, 0, 1) + 0.15 * t,
  // and from a ring's dark end to the next ring's light start it jumps.
  const std::string dark = cell_hash(e, "vec2(floor(" + rings + "), " + id + " * 97)", "f2(1000)", seed_offset(e, 4));
  const std::string depth = e.let("0.6 + 0.4 * " + dark);
  // Each pixel is the grain's mean over the rings it spans, or the bands
  // and the jumps are jagged dashes at small sizes and the close rings a
  // moire: the difference of the grain's integral from where the pixel
  // starts to where it ends, across the rings, over their span. How far the
  // rings move in a pixel: from the rings a pixel further down and a pixel
  // further along.
  const std::string step_down = e.let("(" + rings_at("0", "0.5").first + " - " + rings_at("0", "-0.5").first + ")");
  const std::string step_along = e.let(rings_at("1", "0").first + " - " + rings);
  const std::string ring_px = e.let("max(sqrt(" + step_down + " * " + step_down + " + " + step_along + " * " + step_along +
                               "), 0.000001)");
  const std::string mean = e.let(depth + " * 0.1375 + 0.075");
  auto integral = [&](const std::string& at) {
    const std::string u = e.let(at);
    const std::string s = fract(e, u);
    const std::string rise = e.let("min(max(" + s + " - 0.8, 0), 0.125)");
    return e.let("floor(" + u + ") * " + mean + " + " + depth + " * (" + rise + " * " + rise + " * 4 + max(" + s +
                 " - 0.925, 0)) + 0.075 * " + s + " * " + s);
  };
  const std::string ring_shade =
      e.let("(" + integral(rings + " + 0.5 * " + ring_px) + " - " + integral(rings + " - 0.5 * " + ring_px) + ") / " + ring_px);
  // The knot's core, dark and a little sunken.
  const std::string knot = e.let(has_knot + " * " + clamp01(e, "(0.5 - " + kr2 + ") * 4"));
  const std::string grain = clamp01(e, "max(" + ring_shade + " * 0.95 + " + fibre + " * 0.15, " + knot + ")");
  const std::string h = clamp01(e, "lerp(0.15, 0.65 + 0.06 * (" + id + " - 0.5) - 0.03 * " + grain + " - 0.01 * " + knot + ", " + mask + ")");
  // Dirt worked into the wood along each plank's ends and edges, where the
  // varnish wears through first: a band from a twelfth of a row wide to
  // near two fifths as the wear grows, patchy along its length. It darkens the
  // wood as the latewood does and dulls the varnish with it.
  const std::string grime = e.let("wear * " + clamp01(e, "1 - " + d + " / (0.08 + 0.3 * wear)") + " * " +
                                  clamp01(e, "0.7 + " + bend + " * 1.5"));
  const NodeId layout =
      g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", max(" + grain + ", " + grime + "))"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  // Linear albedos of an oiled mid-brown wood: earlywood and latewood.
  const std::string tone = fract(c, L + ".z * 7.1");
  std::string light = mix3(c, "f3(0.15, 0.07, 0.028)", "f3(0.25, 0.13, 0.055)", tone);
  const std::string streak = streaks_over_pixel(c, "f2(12, 640)", 6);
  light = c.let("scale(" + light + ", (0.62 + 0.76 * " + L + ".z) * (0.85 + 0.3 * " + streak + "))");
  // Boards from different trees: some redder, some more golden.
  const std::string warmth = fract(c, L + ".z * 3.3");
  light = c.let("vec3(" + light + ".x * (0.94 + 0.12 * " + warmth + "), " + light + ".y, " + light + ".z * (1.1 - 0.2 * " + warmth + "))");
  std::string wood = mix3(c, light, "f3(0.07, 0.028, 0.011)", L + ".w");
  const std::string dirt = clamp01(c, "(1 - " + L + ".y) * 2 + " + fbm(c, "$pos", "6", 3, 10) + " * wear");
  wood = mix3(c, wood, "f3(0.06, 0.035, 0.02)", dirt + " * wear * 0.6");
  // The gaps are as dark as a dielectric gets (sRGB 30 in the red).
  const std::string colour = mix3(c, "f3(0.014, 0.0093, 0.0058)", wood, L + ".y");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  // A satin varnish, a little duller in the open grain and where it is worn.
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "lerp(0.9, 0.3 + 0.2 * wear + 0.12 * " + RL + ".w + 0.1 * " + fbm(r, "$pos", "8", 3, 20) +
                            ", " + RL + ".y)")),
      {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 1.5f, "8", "1.2", 0.4f);
}

// Stone tiles are laid by hand: each sits a little off its place in the
// grid, a little turned and cut a little larger or smaller, so the joints
// vary in width along the floor. The distance (in tiles) from the point
// `f` of cell `cell` to its tile's nearest edge, beyond which the grout
// begins half a joint on; each tile keeps at least three tenths of the
// joint between it and its neighbours.
std::string laid_tile_distance(Expr& e, const std::string& cell, const std::string& f, const std::string& period) {
  const std::string jitter = cell_hash2(e, cell, period, seed_offset(e, 2));
  const std::string cut = cell_hash2(e, cell, period, seed_offset(e, 3));
  const std::string o = e.let("scale(" + jitter + " - f2(0.5), 0.9 * grout)");
  const std::string turn = e.let("(" + cut + ".x - 0.5) * 0.8 * grout");
  const std::string grow = e.let("(" + cut + ".y - 0.5) * 0.5 * grout");
  const std::string r = e.let(f + " - f2(0.5) - " + o);
  const std::string rx = e.let("abs(" + r + ".x + " + turn + " * " + r + ".y)");
  const std::string ry = e.let("abs(" + r + ".y - " + turn + " * " + r + ".x)");
  const std::string laid = e.let("0.5 + " + grow + " - max(" + rx + ", " + ry + ")");
  const std::string in_cell = e.let("min(min(" + f + ".x, 1 - " + f + ".x), min(" + f + ".y, 1 - " + f + ".y))");
  return e.let("min(" + laid + ", " + in_cell + " + 0.35 * grout)");
}

// Scratches on a floor: thin straight strokes of many lengths and ways, one
// or none in each cell of a lattice `cells` across (a float2 of whole
// numbers), tapering to their ends, a share `share` of the cells holding
// one. Each stroke's middle lies in the middle half of its cell and it
// reaches at most half a cell from there, so only the four cells nearest a
// pixel hold strokes that reach it. A stroke narrower than a pixel is drawn
// a pixel wide and dimmed by its share of it, so a small image shows it
// faint all along, not in dashes.
std::string floor_scratches(Expr& k, const std::string& cells, const std::string& share) {
  const std::string q = k.let("$pos * " + cells);
  const std::string qi = k.let("floor(" + q + ")");
  const std::string qf = k.let(q + " - " + qi);
  // The neighbours on the pixel's side of its cell: -1 or 1 each way.
  const std::string side = k.let("scale(floor(scale(" + qf + ", 2)), 2) - f2(1)");
  const std::string px = k.let(cells + ".x / $size.x");
  const std::string width = k.let("0.008");
  const std::string drawn = k.let("max(" + width + ", " + px + ")");
  std::string strokes = "0";
  for (int oy = 0; oy <= 1; ++oy)
    for (int ox = 0; ox <= 1; ++ox) {
      const std::string o = k.let("vec2(" + side + ".x * " + std::to_string(ox) + ", " + side + ".y * " + std::to_string(oy) + ")");
      const std::string at = k.let(qi + " + " + o);
      const std::string h = cell_hash2(k, at, cells, seed_offset(k, 20));
      const std::string h2 = cell_hash2(k, at, cells, seed_offset(k, 21));
      const std::string angle = k.let(h2 + ".x * 3.14159");
      const std::string dir = k.let("vec2(cos(" + angle + "), sin(" + angle + "))");
      // Half lengths from a twentieth of a cell to a half, most short.
      const std::string half = k.let("0.05 + 0.45 * " + h2 + ".y * " + h2 + ".y");
      const std::string v = k.let(qf + " - " + o + " - f2(0.25) - scale(" + h + ", 0.5)");
      const std::string t = k.let("min(max(dot(" + v + ", " + dir + "), -" + half + "), " + half + ")");
      const std::string off = k.let(v + " - scale(" + dir + ", " + t + ")");
      const std::string taper = k.let("1 - (" + t + " / " + half + ") * (" + t + " / " + half + ")");
      const std::string shown = clamp01(k, "(" + share + " - " + fract(k, h + ".y * 5.3 + " + h2 + ".x * 2.7") + ") * 10000000");
      const std::string strength = k.let("0.45 + 0.55 * " + fract(k, h + ".x * 7.1 + " + h2 + ".y * 3.3"));
      const std::string dist = k.let("sqrt(dot(" + off + ", " + off + "))");
      const std::string line = k.let(clamp01(k, "1 - " + dist + " / " + drawn) + " * " + taper + " * " + shown + " * " + strength);
      strokes = k.let("max(" + strokes + ", " + line + ")");
    }
  return k.let(strokes + " * min(" + width + " / " + drawn + " * 2, 1)");
}

std::expected<LibraryGraph, std::string> stone_tiles() {
  GraphBuilder g("materials/stone_tiles.sbs", "stone_tiles", "Stone tiles", "PBR materials",
                 "Square tiles of grey-beige stone with flat sawn faces, each cut from a different part of the "
                 "block and laid by hand a little off true, narrowly chamfered and chipped at the edges, "
                 "lightly scratched, in dark grout.",
                 "stone, tiles, floor, slabs, grout, flagstone, material");
  g.input({"scale", "Tiles across", 6.0f, 1.0f, 16.0f, "Tiles in a row (a whole number).", true});
  g.input({"grout", "Grout width", 0.04f, 0.01f, 0.15f, "Width of the joints, relative to a tile."});
  g.input({"wear", "Wear", 0.5f, 0.0f, 1.0f, "How chipped the tile edges are."});
  colour_inputs(g);
  // Layout: red the height, green the tile mask, blue the tile's random
  // value, alpha the chips.
  Expr e;
  const std::string N = whole(e, "scale");
  const std::string period = both(e, N);
  const std::string p = e.let("$pos * " + period + " + f2(0.5)");  // the edges cross tiles, not joints
  const std::string cell = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + cell);
  const std::string id = cell_hash(e, cell, period, seed_offset(e, 0));
  const std::string tilt = cell_hash2(e, cell, period, seed_offset(e, 1));
  const std::string rim = fbm(e, "$pos", N + " * 8", 3, 2);
  const std::string d = e.let(laid_tile_distance(e, cell, f, period) + " + " + rim + " * 0.01");
  const std::string edge = e.let(d + " - grout * 0.5");
  // The grout's edge and the chamfer are ramps at least a pixel wide (`px`,
  // in tiles), their middles moved so that the grout stays as dark and as
  // deep in all: at small sizes the grout is narrower than a pixel, and a
  // sharper edge would draw it where it meets the pixels' centres and leave
  // it out between them, a dashed line.
  const std::string px = e.let(N + " / $size.x");
  const std::string mw = e.let("max(0.006, " + px + ")");
  const std::string mask = clamp01(e, "(" + edge + " + 0.5 * (" + mw + " - 0.006)) / " + mw);
  // A narrow flat chamfer, not a rounded top: the face is sawn flat to
  // within a hundredth of a tile of its edge (or a pixel), then drops a
  // little way to the chamfer's foot and straight down to grout set just
  // below the faces.
  const std::string cw = e.let("max(0.01, " + px + ")");
  const std::string chamfer = clamp01(e, "(" + edge + " + 0.5 * (" + cw + " - 0.01)) / " + cw);
  // Chips bite into the edges where a rugged noise says so, ragged but
  // sharp-rimmed, reaching further in as the wear grows; a fresh fracture is
  // rough at its floor.
  const std::string chipn = fbm(e, "$pos", N + " * 8", 4, 6, "0.6");
  // Their rims are softer in a small image, whose pixels cover the noise's
  // finest octaves: as the large map's crisp rims look averaged down.
  const std::string rim_sharpness = e.let("min(14, max(4, $size.x / 48))");
  const std::string chip =
      e.let(clamp01(e, "(" + chipn + " + wear * 0.7 - 0.38 - " + edge + " * 4) * " + rim_sharpness) + " * " + mask);
  const std::string slope = e.let("dot(" + tilt + " - f2(0.5), " + f + " - f2(0.5)) * 0.05");
  const std::string grain = fbm(e, "$pos", N + " * 24", 2, 9);
  const std::string h = clamp01(e, "lerp(0.36, lerp(0.5, 0.62 + " + slope + " + 0.006 * " + grain + ", " + chamfer +
                                       "), " + mask + ") - " + chip + " * (0.06 + 0.03 * " + grain + ")");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", " + chip + ")"));

  // Veins: red the dark veins' cores, green their soft grey veil, blue the
  // hairlines that cross them, alpha the clouding of the stone.
  Expr v;
  const std::string VL = v.let(col(0, "$pos"));
  // Each tile shows its own part of the block: the pattern is read in the
  // tile's own coordinates, a sixth of the block to a tile whatever their
  // number (so that a tile carries its one or two veins at any count), at an
  // offset of the tile's own.
  const std::string vp = v.let("$pos * " + both(v, whole(v, "scale")) + " + f2(0.5)");
  const std::string q = v.let("scale(" + vp + " - floor(" + vp + ") - f2(0.5), 1.0 / 6) + vec2(" +
                              fract(v, VL + ".z * 13.7") + ", " + fract(v, VL + ".z * 7.3") + ")");
  const std::string clouds = fbm(v, q, "6", 4, 8);
  // Lines across the tile, one or two to a tile, bent by a slow noise that
  // never turns them faster than they are apart (a faster bend curls them
  // into loops). Each tile's run one of four ways.
  const std::string way = v.let("floor(" + fract(v, VL + ".z * 5.7") + " * 4)");
  std::string past[3];
  for (int k = 0; k < 3; ++k) past[k] = clamp01(v, "(" + way + " - " + std::to_string(k) + " - 0.5) * 10000000");
  const std::string lines = v.let("vec2(6 - 4 * " + past[0] + " + 4 * " + past[1] + " - 3 * " + past[2] + ", 2 + 4 * " +
                                  past[0] + " - 8 * " + past[1] + " - 3 * " + past[2] + ")");
  // A vein `w` of a line spacing wide at `t` (in line spacings), drawn at
  // least `px` wide and dimmed by its share of that, so that a small image
  // shows it all along as a faint line rather than in dashes.
  auto drawn_vein = [&](const std::string& t, const std::string& w, const std::string& px) {
    const std::string d = v.let("abs(" + fract(v, t) + " - 0.5)");
    const std::string dw = v.let("max(" + w + ", " + px + ")");
    return v.let(clamp01(v, "1 - " + d + " / " + dw) + " * " + w + " / " + dw);
  };
  const std::string vpx = v.let("sqrt(dot(" + lines + ", " + lines + ")) * 0.75 * " + whole(v, "scale") + " / (6 * $size.x)");
  const std::string bend = fbm(v, q, "2", 3, 12, "0.45");
  const std::string vt = v.let("dot(" + q + ", " + lines + ") + " + bend + " * 0.6");
  // Each vein swells and thins a little along its length as it bends and
  // fades out where the stone is clear, though never for long: a mineral
  // seam, evenly wide, not a stroke that tapers to a point.
  const std::string swell = clamp01(v, "0.5 + " + bend + " * 2.5");
  const std::string shown = clamp01(v, "0.65 + " + clouds + " * 3");
  const std::string core = v.let(drawn_vein(vt, v.let("0.03 + 0.012 * " + swell), vpx) + " * " + shown);
  const std::string veil = clamp01(v, "1 - abs(" + fract(v, vt) + " - 0.5) / 0.16");
  const std::string halo = v.let(veil + " * " + veil + " * " + shown);
  // Hairlines: a finer set across the veins, two to a line spacing, shown
  // where the stone's clouding fades the veins.
  const std::string across = v.let("scale(vec2(0 - " + lines + ".y, " + lines + ".x), 2)");
  const std::string ht = v.let("dot(" + q + ", " + across + ") + " + bend + " * 1.5");
  const std::string hair_at = clamp01(v, "(0.1 - " + clouds + ") * 4");
  const std::string hair = v.let(drawn_vein(ht, "0.012", v.let(vpx + " * 2")) + " * " + hair_at);
  const NodeId veins = g.color_pixels(
      v.body("vec4(" + core + ", " + halo + ", " + hair + ", " + clamp01(v, "0.5 + " + clouds) + ")"), {{layout, "input0"}});

  // Scratches from grit underfoot, more of them as the wear grows: two
  // lattice cells to a tile, so the longest is half a tile long.
  Expr sc;
  const NodeId scratches = g.pixels(sc.body(floor_scratches(sc, both(sc, whole(sc, "scale") + " * 2"),
                                                            sc.let("0.05 + 0.6 * wear"))));
  // The veins lie a hair lower, where the softer mineral has weathered.
  Expr hv;
  const std::string HV = hv.let(col(1, "$pos"));
  const NodeId height = g.pixels(hv.body(clamp01(hv, lum(0, "$pos") + " - 0.004 * " + HV + ".x - 0.0015 * " + HV + ".z")),
                                 {{layout, "input0"}, {veins, "input1"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string V = c.let(col(1, "$pos"));
  const std::string clouds_at = c.let("(" + V + ".w - 0.5)");
  const std::string speck = fbm(c, "$pos", "160", 2, 16);
  std::string stone = mix3(c, "f3(0.20, 0.19, 0.175)", "f3(0.33, 0.29, 0.23)", L + ".z");
  stone = c.let("scale(" + stone + ", 0.85 + 0.25 * " + fract(c, L + ".z * 5.1") + " + 0.5 * " + clouds_at + " + 0.25 * " +
                speck + ")");
  // A grey veil either side of each vein, its darker seam, and the fainter
  // hairlines: a shade or two darker than the stone, not ink.
  stone = mix3(c, stone, "f3(0.14, 0.135, 0.125)", V + ".y * 0.35");
  stone = mix3(c, stone, "f3(0.11, 0.105, 0.1)", V + ".x * 0.55");
  stone = mix3(c, stone, "f3(0.13, 0.125, 0.115)", V + ".z * 0.3");
  // Scratches show paler, the stone's powder in them catching the light.
  const std::string scratch = c.let(lum(2, "$pos"));
  stone = c.let("scale(" + stone + ", 1 + 0.8 * " + scratch + ")");
  // Dirt trodden into the stone along the tile edges, in patches.
  const std::string cp = c.let("$pos * " + both(c, whole(c, "scale")) + " + f2(0.5)");
  const std::string ccell = c.let("floor(" + cp + ")");
  const std::string cf = c.let(cp + " - " + ccell);
  const std::string cd = c.let(laid_tile_distance(c, ccell, cf, both(c, whole(c, "scale"))) + " - grout * 0.5");
  const std::string grime = clamp01(c, "0.5 + " + fbm(c, "$pos", c.let(whole(c, "scale") + " * 4"), 2, 44) + " * 2.5");
  // It reaches a twelfth of a tile in, or less where the tiles are few
  // and large: a band along the edges, not a grey frame round each.
  const std::string reach = c.let("min(0.08, " + whole(c, "scale") + " * 0.02)");
  const std::string dirt = c.let(clamp01(c, "1 - " + cd + " / " + reach) + " * " + grime + " * wear * 1.4");
  stone = mix3(c, stone, "f3(0.07, 0.062, 0.05)", clamp01(c, dirt + " * 0.85"));
  // Fresh stone shows a little paler in the chips, dusted with dirt at
  // their floors.
  stone = mix3(c, stone, mix3(c, "f3(0.34, 0.32, 0.29)", "f3(0.25, 0.23, 0.2)", grime + " * 0.6"), L + ".w * 0.7");
  // The grout: dark and gritty, caked with lighter dust and darker grime
  // in patches as the wear builds up.
  std::string grout = c.let("scale(f3(0.07, 0.066, 0.062), 0.9 + 0.4 * " + speck + ")");
  grout = mix3(c, grout, "f3(0.15, 0.135, 0.11)", clamp01(c, "(0.45 - " + grime + ") * 2.5") + " * wear");
  grout = mix3(c, grout, "f3(0.035, 0.03, 0.025)", clamp01(c, "(" + grime + " - 0.55) * 2.5") + " * wear");
  const std::string colour = mix3(c, grout, stone, L + ".y");
  const NodeId base =
      g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}, {veins, "input1"}, {scratches, "input2"}});
  // Sawn stone, honed smoother in patches where it is walked on, the veins'
  // harder mineral a little glossier, the chips' fresh fractures rough.
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const std::string RV = r.let(col(1, "$pos"));
  const std::string trodden = clamp01(r, "(" + RV + ".w - 0.4) * 3");
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "lerp(0.92, 0.6 + 0.08 * " + fbm(r, "$pos", "12", 3, 20) + " + 0.3 * " + RL + ".w - 0.12 * wear * " +
                            trodden + " - 0.06 * " + RV + ".x + 0.12 * " + lum(2, "$pos") + ", " + RL + ".y)")),
      {{layout, "input0"}, {veins, "input1"}, {scratches, "input2"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 2.0f, "10", "1.2", 0.3f);
}

std::expected<LibraryGraph, std::string> rusty_metal() {
  GraphBuilder g("materials/rusty_metal.sbs", "rusty_metal", "Rusty metal", "PBR materials",
                 "Brushed steel eaten by patches of flaking brown-orange rust, pitted where it is thickest and "
                 "along its ragged edges, where dark tarnish fades into the bare metal.",
                 "rust, metal, steel, iron, corrosion, oxidised, material");
  g.input({"scale", "Patch scale", 3.0f, 1.0f, 12.0f, "Rust patches across the image (a whole number).", true});
  g.input({"wear", "Rust", 0.5f, 0.0f, 1.0f, "How much of the surface has rusted."});
  colour_inputs(g);
  // Layout: red the rust, green the brushing, blue the tarnish round the
  // rust, alpha the pits.
  Expr e;
  // Patches of the scale, and islands and specks of rust three times
  // smaller among them, so the steel between is broken into shapes of
  // every size rather than a few large blanks.
  const std::string m = e.let("0.7 * " + fbm(e, "$pos", whole(e, "scale"), 7, 0, "0.62") + " + 0.45 * " +
                              fbm(e, "$pos", e.let(whole(e, "scale") + " * 3"), 3, 50));
  // Some parts of the sheet have rusted more than others: a broad noise,
  // two cells across the image, moves the rust's threshold, so the patches
  // differ in size and spacing over the image instead of the same few
  // blobs of steel and rust repeating wherever it is tiled.
  const std::string broad = fbm(e, "$pos", "2", 2, 40);
  // Rust grows from the high ground of the noise; the tarnish spreads further
  // and fades out, so no edge is hard.
  const std::string grow = e.let(m + " + wear - 0.5 + 0.2 * " + broad);
  const std::string rust = clamp01(e, grow + " * 4 + 0.3");
  const std::string tarnish = clamp01(e, grow + " * 4 + 0.8");
  const std::string bp = e.let("vec2(3, 160)");
  const std::string brush = value_noise(e, "$pos * " + bp, bp, seed_offset(e, 10));
  const std::string pp = e.let("f2(64)");
  const std::string thick = clamp01(e, grow + " * 3 - 0.4");
  const std::string pits = holes(e, "$pos * " + pp, pp, seed_offset(e, 15), e.let("0.45 * " + thick), "0.4");
  const NodeId patches = g.color_pixels(e.body("vec4(" + rust + ", " + brush + ", " + tarnish + ", " + pits + ")"));
  // Flakes and tones of the rust itself: red the tone, green the flakes,
  // blue a broad noise that turns the rust from orange to umber; alpha
  // where the steel was wetted, stained and dulled there (see below).
  Expr t;
  const std::string tone = clamp01(t, "0.5 + " + fbm(t, "$pos", "12", 4, 11) + " * 1.6");
  const std::string flake = clamp01(t, "0.5 + " + fbm(t, "$pos", "48", 4, 18) + " * 1.4");
  const std::string hue = clamp01(t, "0.5 + " + fbm(t, "$pos", "2", 3, 44) + " * 2");
  const std::string wetted = clamp01(t, fbm(t, "$pos", "6", 3, 48) + " * 2.5 + 0.35");
  const NodeId tones = g.color_pixels(t.body("vec4(" + tone + ", " + flake + ", " + hue + ", " + wetted + ")"));

  // Fine pits eat into the steel along the rust's edge, where it is
  // spreading (tarnished, not yet rust): the edge is ragged with them, not
  // a clean line. And the bare steel is not clean between the patches: it
  // is stained duller in broad clouds where it was wetted, so no large
  // blank of bright steel stands out.
  Expr q;
  const std::string QL = q.let(col(0, "$pos"));
  const std::string QT = q.let(col(1, "$pos"));
  const std::string ep = q.let("f2(160)");
  const std::string front = clamp01(q, QL + ".z * (1 - " + QL + ".x) * 1.6 - 0.3");
  const std::string edge_pits = holes(q, "$pos * " + ep, ep, seed_offset(q, 16), q.let("0.55 * " + front), "0.45");
  const std::string stain = q.let("0.3 * " + QT + ".w");
  const NodeId layout = g.color_pixels(
      q.body("vec4(" + QL + ".x, " + QL + ".y, " + q.let("max(" + QL + ".z, " + stain + ")") + ", " +
             q.let("max(" + QL + ".w, " + edge_pits + ")") + ")"),
      {{patches, "input0"}, {tones, "input1"}});

  Expr h;
  const std::string HL = h.let(col(0, "$pos"));
  const std::string HT = h.let(col(1, "$pos"));
  const NodeId height = g.pixels(
      h.body(clamp01(h, "0.45 + " + HL + ".x * (0.05 + 0.06 * " + HT + ".y) - " + HL + ".w * 0.12 + 0.008 * " + HL + ".y")),
      {{layout, "input0"}, {tones, "input1"}});
  // Runs: rust washed down the steel from the patches above, in streaks.
  Expr u;
  std::string run = "0";
  for (int k = 1; k <= 8; ++k)
    run = u.let("max(" + run + ", " + col(0, "$pos - f2(0, " + std::to_string(0.025 * k) + ")") + ".x * " +
                std::to_string(1.0 - k / 9.0) + ")");
  const std::string up = u.let("f2(48, 3)");
  const std::string streaks = value_noise(u, "$pos * " + up, up, seed_offset(u, 30));
  const NodeId runs = g.pixels(u.body(clamp01(u, run + " * (" + streaks + " - 0.3) * 3")), {{layout, "input0"}});

  // How quickly the steel turns to oxide as the tarnish comes on, in the
  // colour and the metallic alike.
  const std::string kTarnishTurn = "15";
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string T = c.let(col(1, "$pos"));
  const std::string steel = mix3(c, c.let("scale(f3(0.56, 0.56, 0.57), 0.82 + 0.22 * " + L + ".y)"), "f3(0.5, 0.475, 0.44)",
                                c.let(T + ".w * 0.6"));
  // Linear albedos of rust, browner than it is orange: dark umber, a
  // middle brown and a dull orange by the tone, some of it a greyer brown
  // over broad areas; the flakes lift a lighter ochre, and it darkens where
  // it is only beginning, at its edge, so the patch fades into its tarnish
  // instead of standing in a lighter rim.
  std::string oxide = mix3(c, "f3(0.055, 0.034, 0.022)", "f3(0.15, 0.082, 0.045)", clamp01(c, "(" + T + ".x - 0.2) * 1.8"));
  oxide = mix3(c, oxide, "f3(0.24, 0.11, 0.045)", clamp01(c, "(" + T + ".x - 0.62) * 2.5") + " * " + T + ".z");
  oxide = mix3(c, oxide, "f3(0.11, 0.085, 0.065)", clamp01(c, "(0.45 - " + T + ".z) * 2.2") + " * 0.7");
  oxide = mix3(c, oxide, "f3(0.25, 0.15, 0.08)", clamp01(c, "(" + T + ".y - 0.68) * 3") + " * 0.8");
  oxide = mix3(c, oxide, "f3(0.035, 0.022, 0.015)", clamp01(c, "(0.33 - " + T + ".y) * 2.5"));
  oxide = mix3(c, oxide, "f3(0.05, 0.032, 0.022)", clamp01(c, "(0.55 - " + L + ".x) * 2") + " * 0.7");
  // Over broad areas the rust is darker or lighter as well as browner or
  // more orange: weathered more in some parts of the sheet than in others.
  oxide = c.let("scale(" + oxide + ", 0.62 + 0.7 * " + T + ".z)");
  oxide = mix3(c, oxide, "f3(0.03, 0.02, 0.014)", L + ".w");
  // The steel stays bright while it is metal (a metal reflects at least
  // sRGB 180), only warmer and a little duller as the tarnish comes on; it
  // turns to the dark tarnish and the runs' rust where the metallic leaves
  // it, so the colour follows the metallic below.
  const std::string runs_at = c.let(lum(2, "$pos") + " * 0.75");
  const std::string bright = mix3(c, steel, "f3(0.47, 0.45, 0.42)", clamp01(c, L + ".z * 2.2"));
  const std::string dull = mix3(c, "f3(0.07, 0.055, 0.045)", "f3(0.13, 0.075, 0.045)", clamp01(c, runs_at + " * 2"));
  const std::string still_metal = c.let(clamp01(c, "(0.42 - " + L + ".z) * " + kTarnishTurn) + " * " + clamp01(c, "(0.35 - " + runs_at + ") * 6") + " * (1 - " + L + ".w)");
  std::string colour = mix3(c, dull, bright, still_metal);
  colour = mix3(c, colour, oxide, L + ".x");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}, {tones, "input1"}, {runs, "input2"}});
  // Polished steel dulled where it was wetted, a little duller as it
  // tarnishes (not so much that the tarnish shows as a pale ring), rough
  // rust.
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const std::string RT = r.let(col(1, "$pos"));
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "lerp(lerp(0.26 + 0.13 * " + RL + ".y + 0.2 * " + RT + ".w, 0.42, " + RL + ".z), 0.9, max(" + RL + ".x, " + RL + ".w))")),
      {{layout, "input0"}, {tones, "input1"}});
  // The steel is metal until the tarnish is well on; the dark tarnish, the
  // rust it rings, its pits and the thick of the runs are oxide. The change
  // is quick, so only a narrow seam is partly metallic, and the colour
  // above changes with it.
  Expr mt;
  const std::string ML = mt.let(col(0, "$pos"));
  const std::string run_at = mt.let(lum(1, "$pos") + " * 0.75");
  const NodeId metal = g.pixels(mt.body(clamp01(mt, "(0.42 - " + ML + ".z) * " + kTarnishTurn + " * (1 - " + ML + ".x)") + " * " +
                                        clamp01(mt, "(0.35 - " + run_at + ") * 6") + " * (1 - " + ML + ".w)"),
                                {{layout, "input0"}, {runs, "input1"}});
  return finish_material(g, base, height, rough, metal, 2.5f, "8", "2", 0.0f);
}

// The secondary veining of polished marble and the drifts in its stone:
// red a web of fine grey veins, green a fainter, finer web, blue grey
// drifts. Each web is the borders of warped cells, longer along the main
// veins than across them (their lattice on the veins' diagonals, a whole
// number of cells each way, so it tiles) and swept by the same bend and
// turbulence, so the fine veins run with the main ones, branch off them
// and cross between them; some borders are left out and others fade along
// their length, so it reads as fractures healed, not as a net of cells.
// They are wider in the main veins' veils (the blue of `layout`), where
// they branch off them.
NodeId marble_web(GraphBuilder& g, NodeId warp, NodeId vein_noise, NodeId layout) {
  // Each web on its own: the borders of the cells are many steps.
  auto web = [&](int across, int along, float width, int k) {
    Expr s;
    const std::string S = s.let("max(floor(sqrt(" + whole(s, "scale") + " * 2) + 0.5), 1)");
    const std::string W = s.let(col(0, "$pos"));
    const std::string V = s.let(col(1, "$pos"));
    const std::string finer = s.let("sqrt(" + S + " / " + whole(s, "scale") + ")");
    const std::string n = s.let(S + " * " + std::to_string(across)), m = s.let(S + " * " + std::to_string(along));
    const std::string period = s.let("vec2(" + n + ", " + m + ")");
    const std::string wobble = fbm(s, "$pos", s.let(S + " * 2"), 3, 80 + 4 * k);
    const std::string q = s.let("vec2(($pos.x + $pos.y) * " + n + " + (" + W + ".x + " + V + ".x * 0.15) * " + n + " / " + S +
                                ", ($pos.x - $pos.y) * " + m + " + " + wobble + " * 1.2)");
    const CellDistances cd = cell_distances(s, q, period, seed_offset(s, 90 + k), "0.9");
    const std::string px = s.let("(" + n + " + " + m + ") * 1.2 / $size.x");
    const std::string kept = clamp01(s, "(0.62 - " + fract(s, "(" + cd.id + " + " + cd.id2 + ") * 13.7") + ") * 6");
    const std::string on = clamp01(s, "0.5 + " + fbm(s, "$pos", s.let(S + " * 3"), 3, 100 + 4 * k) + " * 2.2");
    const std::string wd = s.let(std::to_string(width) + " * " + finer + " * (0.4 + 0.6 * " + on + ") * (1 + 0.5 * " +
                                 col(2, "$pos") + ".z)");
    const std::string drawn = s.let("max(" + wd + ", " + px + ")");
    return g.pixels(
        s.body(s.let(clamp01(s, "1 - " + cd.edge + " / " + drawn) + " * " + wd + " / " + drawn + " * " + kept + " * " + on)),
        {{warp, "input0"}, {vein_noise, "input1"}, {layout, "input2"}});
  };
  const NodeId main_web = web(3, 2, 0.05f, 0);
  const NodeId fine_web = web(7, 4, 0.035f, 1);
  Expr s;
  const std::string S = s.let("max(floor(sqrt(" + whole(s, "scale") + " * 2) + 0.5), 1)");
  const std::string W = s.let(col(0, "$pos"));
  const std::string V = s.let(col(1, "$pos"));
  const std::string drift =
      clamp01(s, "(" + fbm(s, "$pos + scale(vec2(" + V + ".x, " + W + ".y), 0.15)", s.let(S + " * 2"), 5, 110) + " + 0.05) * 2");
  return g.color_pixels(s.body("vec4(" + lum(2, "$pos") + ", " + lum(3, "$pos") + ", " + drift + ", 1)"),
                        {{warp, "input0"}, {vein_noise, "input1"}, {main_web, "input2"}, {fine_web, "input3"}});
}

std::expected<LibraryGraph, std::string> polished_marble() {
  GraphBuilder g("materials/polished_marble.sbs", "polished_marble", "Polished marble", "PBR materials",
                 "White marble polished to a gloss, clouded with soft grey and crossed by long dark veins that "
                 "run on the diagonal, split and join again, with a web of fine grey veins between them.",
                 "marble, stone, polished, veins, white, material");
  g.input({"scale", "Vein scale", 2.0f, 1.0f, 8.0f,
           "How far off the slab is seen: more and finer veins as it grows (a whole number).", true});
  g.input({"veins", "Veins", 0.6f, 0.0f, 1.0f, "Darkness and width of the veins."});
  g.input({"wear", "Wear", 0.2f, 0.0f, 1.0f, "Dulls the polish in patches."});
  colour_inputs(g);
  // The veins' lines across the image: as many as the scale at 1 and 2,
  // then growing as its square root, while the clouding and each vein's
  // width shrink with the scale itself. A slab seen from further off shows
  // more veins, but a marble's veins are few and far apart: as many lines
  // as the scale would pack the image with parallel streaks, a scribble.
  auto lines_across = [](Expr& x) { return x.let("max(floor(sqrt(" + whole(x, "scale") + " * 2) + 0.5), 1)"); };
  // Layout of the warp: red the bend of the veins, green how the second
  // set leaves the first, blue the clouding, alpha the worn patches. A line
  // of the veins folds back on itself wherever its bend turns faster than
  // the lines are apart, a hook or a loop: so most of the bend is a noise of
  // the distance along the veins only (x - y), which sweeps every line in
  // long curves and can never fold one, and what varies from vein to vein
  // is a slow noise turning slower than the lines are apart.
  Expr w;
  const std::string WS = lines_across(w);
  const std::string along = w.let("vec2($pos.x - $pos.y, 0.5)");
  const std::string sweep_along = fractal_octave(w, along, "vec2(2, 1)", 0);
  const std::string sweep_across = fbm(w, "$pos", "1", 3, 2, "0.4");
  const std::string bend = w.let("(" + sweep_along + " * 0.22 + " + sweep_across + " * 0.5) * " + WS);
  const std::string wb = fbm(w, "$pos", "1", 2, 4, "0.35");
  // The clouds drift with the veins: twice as long along them as across,
  // and swept by their bend.
  const std::string cloud_at = w.let("vec2(($pos.x + $pos.y + " + bend + " / " + WS + ") * 2, $pos.x - $pos.y)");
  const std::string cloud = clamp01(w, "0.5 + " + fbm(w, cloud_at, w.let(whole(w, "scale") + " + 1"), 5, 18) + " * 1.2");
  const std::string dull = clamp01(w, "(" + fbm(w, "$pos", "4", 4, 24) + " + wear - 0.6) * 4");
  const NodeId warp = g.color_pixels(w.body("vec4(" + bend + ", " + wb + ", " + cloud + ", " + dull + ")"));
  // Veins: lines along the diagonal (x + y, a whole number of times across,
  // so they tile), swept by the bend and roughened by a turbulence (a sum
  // of folded noises), which gives them the kinks of a crack healed with
  // another mineral. A second set leaves the first and joins it again
  // where the two agree: the veins branch. A third, fine and faint, crosses
  // them at another angle in patches. Each vein swells and thins along its
  // length and, where it ends, tapers to a hairline as it fades out, with a
  // broad soft veil of grey either side of it.
  // Noises of the veins: red the turbulence, green how a vein swells and
  // thins, blue and alpha where the first and the second set show (the
  // third reads the second's elsewhere, as each set reads the swelling).
  Expr n;
  const std::string NS = lines_across(n);
  std::string turb = "0";
  double amp = 0.5;
  for (int k = 0; k < 4; ++k, amp *= 0.4) {
    const std::string f = n.let(NS + " * " + std::to_string(2 << k));
    turb = n.let(turb + " + abs(" + fractal_octave(n, "$pos", both(n, f), 40 + k) + ") * " + std::to_string(amp));
  }
  const std::string swell = clamp01(n, "0.5 + " + fbm(n, "$pos", NS + " * 2", 3, 30) + " * 1.8");
  const std::string on_a = clamp01(n, "0.5 + " + fbm(n, "$pos", NS, 3, 50) + " * 2");
  const std::string on_b = clamp01(n, "0.5 + " + fbm(n, "$pos", NS, 3, 54) + " * 2");
  const NodeId vein_noise = g.color_pixels(n.body("vec4(" + turb + ", " + swell + ", " + on_a + ", " + on_b + ")"));
  Expr e;
  const std::string S = lines_across(e);
  const std::string finer = e.let("sqrt(" + S + " / " + whole(e, "scale") + ")");
  const std::string W = e.let(col(0, "$pos"));
  const std::string V = e.let(col(1, "$pos"));
  const std::string turbulence = e.let(V + ".x");
  // A line's distance from a vein's middle, in line spacings, and the
  // pixel's size in the same units: a vein is drawn at least a pixel and a
  // half wide, dimmed by its share of that.
  // `steep` is how many line spacings a set's lines advance per image
  // unit across them at a scale of 1: x + y advances 1.41, (2x - y) * 2
  // 4.47, so its pixel is that many times larger in line spacings.
  auto vein = [&](const std::string& lines, const std::string& bend, float width, int k, const std::string& shown,
                  float gate, float steep) {
    const std::string px = e.let(S + " * " + std::to_string(1.7f * steep) + " / $size.x");
    const std::string t = fract(e, lines + " + " + bend + " + " + std::to_string(0.37 * k));
    const std::string d = e.let("abs(" + t + " - 0.5)");
    const std::string thick = k == 0 ? V + ".y" : col(1, "$pos + f2(" + std::to_string(0.31 * k) + ", " + std::to_string(0.17 * k) + ")") + ".y";
    // Shown over long stretches, fading slowly where the noise says so.
    const std::string on = clamp01(e, "(" + shown + " - 0.5 + " + std::to_string(gate) + ") * 2.5");
    const std::string wd =
        e.let(std::to_string(width) + " * " + finer + " * (0.35 + 0.65 * veins) * (0.3 + 0.7 * " + thick + ") * (0.25 + 0.75 * " + on + ")");
    const std::string drawn = e.let("max(" + wd + ", " + px + ")");
    const std::string core = e.let(clamp01(e, "1 - " + d + " / " + drawn) + " * " + wd + " / " + drawn + " * " + on);
    const std::string reach = clamp01(e, "1 - " + d + " / (" + drawn + " * 6 + 0.12)");
    const std::string halo = e.let(reach + " * " + reach + " * " + on);
    return std::pair{core, halo};
  };
  const std::string diag = e.let("($pos.x + $pos.y) * " + S);
  const std::string sweep = e.let(W + ".x + " + turbulence + " * 0.22");
  const auto [main, main_halo] = vein(diag, sweep, 0.055f, 0, V + ".z", 0.45f, 1.414f);
  const auto [split, split_halo] = vein(diag, e.let(sweep + " + " + W + ".y * 0.6"), 0.025f, 1, V + ".w", 0.15f, 1.414f);
  const std::string cross = e.let("($pos.x * 2 - $pos.y) * " + S + " * 2");
  const std::string fine_shown = e.let(col(1, "$pos + f2(0.5, 0.25)") + ".w");
  const auto [fine, fine_halo] =
      vein(cross, e.let(W + ".y * 0.8 * " + S + " + " + turbulence + " * 0.3"), 0.014f, 2, fine_shown, 0.0f, 4.472f);
  const std::string veins_at = e.let("max(" + main + ", " + split + " * 0.85)");
  const std::string halo_at = e.let("max(" + main_halo + ", " + split_halo + " * 0.7)");
  const NodeId layout = g.color_pixels(
      e.body("vec4(" + veins_at + ", " + e.let("max(" + fine + ", " + fine_halo + " * 0.25)") + ", " + halo_at + ", " + W +
             ".w)"),
      {{warp, "input0"}, {vein_noise, "input1"}});
  const NodeId web = marble_web(g, warp, vein_noise, layout);

  // Polished flat: a slow swell of the slab, and the veins a little lower
  // where the softer mineral in them wore faster than the calcite round
  // them, the fine web a little less: a faint relief the polish catches.
  Expr h;
  const std::string HW = h.let(col(1, "$pos"));
  const std::string HL = h.let(col(0, "$pos"));
  const std::string HS = h.let(col(2, "$pos"));
  const NodeId height = g.pixels(
      h.body(clamp01(h, "0.5 + 0.08 * (" + HW + ".z - 0.5) - 0.03 * " + HL + ".x - 0.055 * " + HL + ".z - 0.012 * " + HL +
                            ".y - 0.008 * " + HS + ".x - 0.004 * " + HS + ".y")),
      {{layout, "input0"}, {warp, "input1"}, {web, "input2"}});
  // Linear albedos of a white marble: a warm off-white (sRGB about 205;
  // a whiter stone is a flat glare under a bright light, the clouds lost
  // in it) in soft clouds of a cool grey that ease in where the cloud
  // noise is low, greyer drifts, grey washes beside the veins, the fine
  // web of grey veins and the dark grey main veins.
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string CW = c.let(col(1, "$pos"));
  const std::string CS = c.let(col(2, "$pos"));
  const std::string clouded = clamp01(c, "(0.6 - " + CW + ".z) * 1.8");
  std::string colour = mix3(c, "f3(0.62, 0.61, 0.59)", "f3(0.26, 0.265, 0.275)", clouded + " * " + clouded + " * (3 - 2 * " + clouded + ")");
  colour = mix3(c, colour, "f3(0.26, 0.265, 0.275)", CS + ".z * 0.5");
  colour = mix3(c, colour, "f3(0.42, 0.42, 0.43)", L + ".z * (0.25 + 0.3 * veins) * (0.6 + 0.8 * " + CW + ".z)");
  // The fine veins darker where they leave the main veins, in their veils.
  const std::string branching = c.let("(1 + 0.6 * " + L + ".z)");
  colour = mix3(c, colour, "f3(0.20, 0.205, 0.215)", clamp01(c, CS + ".x * (0.45 + 0.45 * veins) * " + branching));
  colour = mix3(c, colour, "f3(0.30, 0.305, 0.315)", clamp01(c, CS + ".y * (0.25 + 0.35 * veins) * " + branching));
  colour = mix3(c, colour, "f3(0.22, 0.225, 0.235)", L + ".y * 0.7 * veins");
  colour = mix3(c, colour, "f3(0.045, 0.05, 0.06)", L + ".x * (0.55 + 0.45 * veins)");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}, {warp, "input1"}, {web, "input2"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const std::string RS = r.let(col(1, "$pos"));
  // A polish is never even: a faint haze in broad smudges, the softer
  // mineral of the veins a little duller, and the worn patches dull.
  const std::string haze = fbm(r, "$pos", "5", 3, 60);
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "0.05 + 0.05 * " + haze + " + 0.05 * " + RL + ".x + 0.025 * " + RS + ".x + 0.015 * " + RL +
                            ".z + 0.3 * " + RL + ".w")),
      {{layout, "input0"}, {web, "input1"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 1.6f, "8", "0.5", 0.0f);
}

// The fuzz of spun cotton: loose fibre ends standing off the threads, a
// fine noise of two octaves, two and four cells a thread, about 0 and within
// [-0.7, 0.7]. Each octave fades to 0 as its cells shrink from two pixels to
// one, as it would seen averaged down, so a small image shows no pixel noise.
std::string fabric_fuzz(Expr& e, const std::string& threads) {
  std::string sum = "0";
  int k = 16;
  for (const auto& [per, amount] : {std::pair{"2", "0.6"}, std::pair{"4", "0.4"}}) {
    const std::string cells = e.let(threads + " * " + per);
    const std::string on = clamp01(e, "$size.x / " + cells + " - 1");
    const std::string n = gradient_noise(e, "$pos * " + both(e, cells), both(e, cells), seed_offset(e, k++));
    sum = e.let(sum + " + " + n + " * " + amount + " * " + on);
  }
  return sum;
}

std::expected<LibraryGraph, std::string> woven_fabric() {
  GraphBuilder g("materials/woven_fabric.sbs", "woven_fabric", "Woven fabric", "PBR materials",
                 "Indigo denim in a three-over-one twill: blue warp threads float over three pale weft threads "
                 "and under one, stepping along to make flat diagonal ribs with the weft showing between them in "
                 "fine lines, each soft, uneven thread twisted from fuzzy fibres and rubbed paler on its crests.",
                 "fabric, cloth, woven, textile, weave, threads, denim, twill, material");
  // A heavy cloth: 80 threads across, so that a 1024-pixel map shows each
  // thread round and twisted, thirteen pixels wide, and a 512-pixel preview
  // still draws a thread over six pixels, its twill a clean diagonal rather
  // than a moire of the pixels.
  g.input({"scale", "Threads across", 80.0f, 16.0f, 256.0f, "Threads across the image (a whole number of fours).", true});
  g.input({"wear", "Wear", 0.3f, 0.0f, 1.0f, "Faded, rubbed patches where the cloth is worn."});
  colour_inputs(g);
  // Layout: red the height, green the warp on top (1) or the weft (0),
  // blue a thread's random value, alpha the fibres and the twist.
  Expr e;
  // Four threads make one step of the twill, so the count is a multiple of four.
  const std::string N = e.let("max(floor(scale / 4 + 0.5), 1) * 4");
  const std::string period = both(e, N);
  const std::string p = e.let("$pos * " + period);
  const std::string cell = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + cell);
  // The warp (running down) goes under the weft on the cells where row
  // minus column is a multiple of four, a line down the twill's diagonal.
  // Its floats are not cut square at their ends but run on along that
  // diagonal, the weft showing between them as a fine line: `s`, across
  // the diagonal in cells (down a warp thread), is 0 on the line through
  // those cells' centres and within [-2, 2).
  const std::string t = e.let(p + ".y - " + p + ".x");
  const std::string s = e.let("abs(" + t + " - 4 * floor((" + t + " + 2) / 4))");
  const std::string ux = e.let("(" + f + ".x - 0.5) * 1.85");
  const std::string uy = e.let("(" + f + ".y - 0.5) * 2.1");
  // Spun yarn is soft and squashed where it presses on its neighbours: a
  // rounded cross-section whose sides roll smoothly into the valley between
  // two threads (a half cosine, level at its foot), without a crease there,
  // the warp threads packed close, meeting over half way up: the twill's
  // lines, not the furrows between the warp threads, make the cloth's relief.
  const std::string px = e.let("0.55 + 0.225 + 0.225 * cos(3.1415927 * min(abs(" + ux + "), 1))");
  const std::string py = e.let("0.5 + 0.5 * cos(3.1415927 * min(abs(" + uy + "), 1))");
  // A float lies flat, pulled taut over three wefts, and only near the
  // line of the weft does it bend down under it: a short half-cosine
  // within 0.32 of a cell of the weft line's edge (0.2 from its middle),
  // not a cap rounded off along the float's length.
  const std::string bend = e.let("0.5 - 0.5 * cos(3.1415927 * " + clamp01(e, "(" + s + " - 0.2) / 0.32") + ")");
  const std::string warp_h = e.let(px + " * (0.42 + 0.58 * " + bend + ")");
  // The weft lies lower, under the floats, rising to show along the line
  // between them: flatter across its thread than the warp, so that the line
  // runs on from cell to cell rather than breaking into a row of knobs.
  const std::string rise = e.let("0.5 + 0.5 * cos(3.1415927 * min(" + s + " / 0.45, 1))");
  const std::string weft_h = e.let("0.22 + 0.04 * " + py + " + 0.34 * " + rise);
  // Which thread is on top, without a branch (a branch makes the pixel
  // processor run pixel by pixel): a short ramp where the two meet, as the
  // fibres of one lie over the other's, not a step from pixel to pixel.
  const std::string warp_top = clamp01(e, "(" + warp_h + " - " + weft_h + ") * 4 + 0.5");
  const std::string col_id = cell_hash(e, "vec2(" + cell + ".x, 0)", "vec2(" + N + ", 1)", seed_offset(e, 0));
  const std::string row_id = cell_hash(e, "vec2(0, " + cell + ".y)", "vec2(1, " + N + ")", seed_offset(e, 1));
  const std::string id = e.let("lerp(" + row_id + ", " + col_id + ", " + warp_top + ")");
  // Detail finer than the pixels fades to its mean, or it aliases into
  // pixel noise (four pixels a thread and fewer): each from its own size in
  // pixels, `thread` pixels a thread, all there where it is drawn sharply.
  const std::string thread = e.let("$size.x / " + N);
  auto faded = [&](const std::string& x, const std::string& on) {
    return e.let("if(" + on + " >= 1, " + x + ", lerp(0.5, " + x + ", " + on + "))");
  };
  // The twist of the yarn: slanting grooves along each thread, sqrt(10)
  // grooves a thread across them; a groove of two pixels is drawn whole.
  const std::string along = e.let("lerp(" + f + ".x * 3 + " + f + ".y, " + f + ".y * 3 + " + f + ".x, " + warp_top + ")");
  const std::string twist = faded(e.let("0.5 + 0.5 * cos(6.2831853 * (" + along + " + " + id + " * 5))"),
                                  clamp01(e, thread + " / 3.1622777 - 1"));
  // Fibres run along each thread, six value-noise cells along a thread; a
  // cell of a pixel is drawn whole.
  const std::string fp = e.let("vec2(" + N + " * 6, " + N + ")");
  const std::string fa = value_noise(e, "$pos * " + fp, fp, seed_offset(e, 2));
  const std::string fb = value_noise(e, "$pos * vec2(" + fp + ".y, " + fp + ".x)", "vec2(" + fp + ".y, " + fp + ".x)", seed_offset(e, 3));
  const std::string fibre = faded(e.let("lerp(" + fb + ", " + fa + ", " + warp_top + ")"), clamp01(e, thread + " / 3 - 1"));
  const std::string h = clamp01(e, "max(" + warp_h + ", " + weft_h + ") * (0.86 + 0.08 * " + fibre + " + 0.05 * " +
                                       twist + ") * 0.8 + 0.05");
  const std::string layout_text =
      e.body("vec4(" + h + ", " + warp_top + ", " + id + ", " + fibre + " * 0.6 + " + twist + " * 0.4)");
  const NodeId layout = g.color_pixels(layout_text);

  // The cloth's relief is shallow, 0.4 of the layout's: threads pressed
  // together in a weave, not ropes laid side by side.
  const NodeId height = g.pixels("0.35 + 0.4 * " + lum(0, "$pos"), {{layout, "input0"}});
  // At 128 pixels a thread is under two pixels wide, and the slopes between
  // pixels cross whole threads and cancel: below 1024 pixels the normal and
  // the occlusion come from the layout drawn at twice the size. Its fibres
  // and twist, finer than its pixels there, are faded out, and the slopes
  // across a thread are read over a third of it: below a 512-pixel map
  // (where it is drawn at under 1024) its relief is steepened about the
  // cloth's mean height, by nearly half at 128 pixels, so the preview's
  // normals are about as rough as the large map's seen small.
  const NodeId double_layout = g.color_pixels(layout_text);
  g.twice_below(double_layout, 1024);
  Expr dh;
  const std::string steeper = dh.let("1 + max(0, 1 - $size.x / 1024) * 0.6");
  const NodeId double_height =
      g.pixels(dh.body("0.35 + 0.4 * " + clamp01(dh, "0.53 + (" + lum(0, "$pos") + " - 0.53) * " + steeper)),
               {{double_layout, "input0"}});
  // The colour too is made from the layout seen at twice the size and
  // averaged down below 1024 pixels: at 256 a thread is under two pixels,
  // and the weft showing through, read at the pixels' centres, falls into
  // a grid of dots instead of the twill's diagonal.
  Expr a;
  std::string sum = "f4(0)";
  for (const char* dy : {"-0.25", "0.25"})
    for (const char* dx : {"-0.25", "0.25"})
      sum = a.let(sum + " + " + col(0, "$pos + vec2(" + std::string(dx) + " / $size.x, " + dy + " / $size.y)"));
  const std::string plain = a.let(col(1, "$pos"));
  const NodeId seen_layout = g.color_pixels(
      a.body(plain + " + scale(scale(" + sum + ", 0.25) - " + plain + ", " + a.let(GraphBuilder::small_size(1024)) + ")"),
      {{double_layout, "input0"}, {layout, "input1"}});
  g.relative_size(seen_layout, 0);
  // Worn patches: the dye fades there, and the cotton is fuzzier.
  Expr wn;
  const NodeId worn = g.pixels(wn.body(clamp01(wn, "(" + fbm(wn, "$pos", "3", 4, 10) + " + wear - 0.45) * 2")));
  // The fuzz, about 0.5, for the colour and the roughness.
  Expr fz;
  const NodeId fuzzy = g.pixels(fz.body("0.5 + 0.5 * " + fabric_fuzz(fz, fz.let("max(floor(scale / 4 + 0.5), 1) * 4"))));
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string fade = c.let(lum(1, "$pos"));
  // Slubs: the yarn takes the dye unevenly along its length.
  const std::string slub = gradient_noise(c, "$pos * f2(24, 4)", "f2(24, 4)", seed_offset(c, 14));
  // And each thread along its own length, thicker and thinner and dyed
  // deeper and paler where it is: a value noise read on the thread's own
  // column (row, for the weft) of the lattice, so it changes only along
  // the thread, a slub every few floats.
  const std::string CN = c.let("max(floor(scale / 4 + 0.5), 1) * 4");
  const std::string sp = c.let("vec2(" + CN + ", 16)");
  const std::string own = value_noise(c, "vec2(floor($pos.x * " + CN + "), $pos.y * 16)", sp, seed_offset(c, 15));
  const std::string wsp = c.let("vec2(16, " + CN + ")");
  const std::string weft_own = value_noise(c, "vec2($pos.x * 16, floor($pos.y * " + CN + "))", wsp, seed_offset(c, 18));
  std::string warp = c.let("scale(f3(0.022, 0.034, 0.082), 0.5 + 0.3 * " + L + ".z + 0.45 * " + L + ".w + 0.45 * " + slub +
                           " + 0.4 * " + own + ")");
  // Rubbed crests: the dye wears off the tops of the floats first.
  const std::string crest = clamp01(c, "(" + L + ".x - 0.7) * 8");
  // Faded patches: the indigo washes out to a pale greyish blue.
  warp = mix3(c, warp, "f3(0.12, 0.165, 0.28)", clamp01(c, crest + " * (0.1 + 0.5 * " + fade + ") + " + fade + " * 0.45"));
  // The undyed weft, seen only down in the lines between the floats, in
  // their shade and under the warp's loose blue fibres: a dim, faintly blue
  // grey there, hidden and shown again along the line by the fuzz.
  const std::string weft = c.let("scale(f3(0.1, 0.106, 0.117), 0.35 + 0.15 * " + L + ".z + 0.15 * " + L + ".w + 0.2 * " +
                                 weft_own + " + 0.5 * (" + lum(2, "$pos") + " - 0.5))");
  std::string colour = mix3(c, weft, warp, L + ".y");
  colour = c.let("scale(" + colour + ", 0.5 + 0.5 * min(" + L + ".x * 1.5, 1))");
  // A pale haze of fuzz over it all, thicker in the worn patches.
  const std::string fuzz = c.let("(" + lum(2, "$pos") + " - 0.5) * 2 * (1 + " + fade + ")");
  colour = mix3(c, colour, "f3(0.19, 0.2, 0.23)", clamp01(c, "0.06 + " + fuzz + " * 0.3"));
  const NodeId base =
      g.color_pixels(c.body(rgb(c, colour)), {{seen_layout, "input0"}, {worn, "input1"}, {fuzzy, "input2"}});
  Expr r;
  // Cotton is matt all over; the worn patches are fuzzier still.
  const NodeId rough = g.pixels(r.body(clamp01(r, "0.86 + 0.1 * " + col(0, "$pos") + ".w + 0.15 * " + lum(1, "$pos") +
                                                      " + 0.16 * (" + lum(2, "$pos") + " - 0.5)")),
                                {{layout, "input0"}, {worn, "input1"}, {fuzzy, "input2"}});
  const NodeId metal = g.pixels("0");
  // The occlusion reaches four 1024ths of the width (a third of a
  // thread), but at least a pixel and a half, and hides less of the sky
  // in the relief steepened for a small map: so a preview is about as dark
  // as the large map seen small.
  return finish_material(g, base, height, rough, metal, 0.2f, "max(4, 1536 / $size.x)",
                         "min(0.5, 0.35 + 0.15 * $size.x / 1024)", 0.0f, 0, double_height);
}

// Lava rock's cracks: the width of their profile in f2 - f1 (cells of a
// lattice twice the scale), at least two pixels, and the share of it the
// crack's own width (0.06) fills.
std::string crack_width(Expr& e) {
  return e.let("max(0.06, 4 * " + whole(e, "scale") + " / $size.x)");
}
std::string crack_share(Expr& e) { return e.let("0.06 / " + crack_width(e)); }

std::expected<LibraryGraph, std::string> lava_rock() {
  GraphBuilder g("materials/lava_rock.sbs", "lava_rock", "Lava rock", "PBR materials",
                 "Near-black porous basalt full of ragged gas bubbles, rusty brown where it has weathered, "
                 "split by cracks that glow with the lava beneath.",
                 "lava, rock, stone, volcanic, basalt, porous, pumice, magma, glow, material");
  g.input({"scale", "Scale", 4.0f, 1.0f, 16.0f, "Large lumps across the image (a whole number).", true});
  g.input({"pores", "Pores", 0.6f, 0.0f, 1.0f, "How many and how large the bubble holes are."});
  g.input({"glow", "Lava glow", 0.5f, 0.0f, 1.0f, "How many cracks glow, and how brightly."});
  g.input({"wear", "Weathering", 0.3f, 0.0f, 1.0f, "Brown oxidised patches."});
  colour_inputs(g);
  // Lumps in red, the oxidised patches in green.
  Expr a;
  const std::string AS = whole(a, "scale");
  const std::string lumps = fbm(a, "$pos", AS, 6, 0, "0.45");
  const std::string ox = clamp01(a, "(" + fbm(a, "$pos", AS + " * 2", 5, 20) + " + wear - 0.42) * 3");
  const NodeId lumps_node = g.color_pixels(a.body("vec4(" + clamp01(a, "0.5 + " + lumps) + ", " + ox + ", 0, 1)"));
  // Three sizes of bubbles, their lattices bent by a noise so that no row of
  // them lines up.
  Expr b;
  const std::string BS = whole(b, "scale");
  const std::string bx = fbm(b, "$pos", BS + " * 4", 3, 40), by = fbm(b, "$pos", BS + " * 4", 3, 44);
  const std::string rim = fbm(b, "$pos", BS + " * 48", 2, 48);
  const NodeId bends = g.color_pixels(b.body("vec4(" + bx + ", " + by + ", " + rim + ", 1)"));
  std::vector<NodeId> sizes;
  const char* cells[3] = {"5", "12", "28"};
  for (int k = 0; k < 3; ++k) {
    Expr s;
    const std::string B = s.let(col(0, "$pos"));
    const std::string cp = both(s, s.let(whole(s, "scale") + " * " + cells[k]));
    const std::string q = s.let("$pos * " + cp + " + scale(" + B + ".xy, " + std::to_string(2.5 - 0.6 * k) +
                                ") + scale(f2(1), " + B + ".z * 0.5)");
    sizes.push_back(g.pixels(s.body(holes(s, q, cp, seed_offset(s, 10 + k), "pores * 0.8", "0.5")), {{bends, "input0"}}));
  }
  // Cracks: the edges between large cells, bent, open where a noise lets them.
  Expr k;
  const std::string KS = whole(k, "scale");
  const std::string kp = both(k, k.let(KS + " * 2"));
  const std::string kq = k.let("$pos * " + kp + " + scale(vec2(" + fbm(k, "$pos", KS + " * 4", 4, 60) + ", " +
                               fbm(k, "$pos", KS + " * 4", 4, 64) + "), 0.6)");
  const CellDistances cd = cell_distances(k, kq, kp, seed_offset(k, 70), "0.9");
  const std::string open = clamp01(k, "(" + fbm(k, "$pos", KS, 3, 80) + " + glow - 0.3) * 3");
  // A crack narrower than two pixels (f2 - f1 grows by up to two cells per
  // cell across it) would glow in dots where it meets the pixels' centres:
  // it is drawn two pixels wide instead, dimmed by its share of them.
  const std::string crack = k.let(clamp01(k, "1 - (" + cd.f2 + " - " + cd.f1 + ") / " + crack_width(k)) + " * " +
                                  crack_share(k) + " * " + open);
  const NodeId cracks = g.pixels(k.body(crack));
  // Layout: red the height, green 1 in the holes, blue the oxidised
  // patches, alpha the cracks.
  Expr e;
  const std::string A = e.let(col(0, "$pos"));
  const std::string holes_at = e.let("max(max(" + lum(1, "$pos") + ", " + lum(2, "$pos") + "), " + lum(3, "$pos") + ")");
  const std::string cr = e.let(lum(4, "$pos"));
  const std::string h = clamp01(e, "0.6 + (" + A + ".x - 0.5) * 0.6 - " + holes_at + " * 0.12 - " + cr + " * 0.12");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + holes_at + ", " + A + ".y, " + cr + ")"),
                                       {{lumps_node, "input0"}, {sizes[0], "input1"}, {sizes[1], "input2"}, {sizes[2], "input3"}, {cracks, "input4"}});

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string grain = fbm(c, "$pos", "128", 2, 30);
  // Near-black, but no darker than a dielectric gets (sRGB 30): the pores
  // and cracks are darker still only by their occlusion, which the
  // ambient occlusion map and the renderer's shading give them, not by a
  // blacker albedo.
  std::string rock = c.let("scale(f3(0.03, 0.029, 0.027), max(0.6 + 0.8 * " + L + ".x + 0.5 * " + grain + ", 0.5))");
  rock = mix3(c, rock, "f3(0.11, 0.055, 0.03)", L + ".z * 0.8");
  rock = mix3(c, rock, "f3(0.015, 0.0145, 0.014)", L + ".y * 0.9");
  rock = mix3(c, rock, "f3(0.02, 0.014, 0.012)", L + ".w");
  const NodeId base = g.color_pixels(c.body(rgb(c, rock)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "0.84 + 0.06 * " + RL + ".z + 0.1 * " + RL + ".y")), {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  // The glow: orange-yellow, hotter in the middle of a crack (linear, above 1).
  Expr m;
  const std::string ML = m.let(col(0, "$pos"));
  // A crack dimmed to be drawn wider glows as it would undimmed, by its
  // share: the glow's colour is not a straight function of the crack.
  const std::string share = crack_share(m);
  const std::string full = m.let(ML + ".w / " + share);
  const std::string heat = m.let(full + " * " + full + " * glow * 2");
  const NodeId emissive = g.color_pixels(
      m.body("vec4(" + heat + " * 3 * " + share + ", (" + heat + " * " + heat + " * 0.9 + " + heat + " * 0.25) * " + share +
             ", " + heat + " * " + heat + " * 0.08 * " + share + ", 1)"),
      {{layout, "input0"}});
  return finish_material(g, base, height, rough, metal, 1.2f, "8", "2", 0.0f, emissive);
}

// Where mossy ground's bare earth is damp, 0 to 1, from its layout `L`
// (red the height, green the moss, blue the pebbles) and its noises `N`
// (green the moss's cover): in a fringe round the moss, where the cover
// falls just short of it, and more in the hollows; not under moss or on a
// pebble.
std::string damp(Expr& e, const std::string& L, const std::string& N) {
  return e.let(clamp01(e, "((" + N + ".y + moss - 1) * 4 + 1.2) * 2 + (0.3 - " + L + ".x) * 8") + " * (1 - " + L +
               ".y) * (1 - " + L + ".z)");
}

std::expected<LibraryGraph, std::string> mossy_ground() {
  GraphBuilder g("materials/mossy_ground.sbs", "mossy_ground", "Mossy ground", "PBR materials",
                 "Forest floor: dark earth strewn with pebbles, overgrown by cushions of green moss.",
                 "ground, moss, soil, dirt, forest floor, pebbles, material");
  g.input({"scale", "Scale", 4.0f, 1.0f, 16.0f, "Moss patches across the image (a whole number).", true});
  g.input({"moss", "Moss", 0.55f, 0.0f, 1.0f, "How much of the ground the moss covers."});
  g.input({"stones", "Pebbles", 0.3f, 0.0f, 1.0f, "How many pebbles there are."});
  colour_inputs(g);
  // Noises: red the soil, green the moss's cover.
  Expr a;
  const std::string AS = whole(a, "scale");
  const std::string soil = fbm(a, "$pos", AS + " * 4", 6, 0);
  const std::string cover = fbm(a, "$pos", AS, 6, 12, "0.55");
  const NodeId noises = g.color_pixels(
      a.body("vec4(" + clamp01(a, "0.5 + " + soil) + ", " + clamp01(a, "0.5 + " + cover) + ", 0, 1)"));
  // Pebbles: red the pebble's dome, green its random value (its kind and
  // how deep it sits), blue the grain of its surface.
  Expr b;
  const std::string BS = whole(b, "scale");
  const std::string cp = both(b, b.let(BS + " * 5"));
  const std::string jig = b.let("vec2(" + fbm(b, "$pos", BS + " * 10", 2, 50) + ", " + fbm(b, "$pos", BS + " * 10", 2, 54) + ")");
  const CellDistances d = cell_distances(b, "$pos * " + cp + " + scale(" + jig + ", 0.3)", cp, seed_offset(b, 8), "0.8");
  const std::string radius = b.let("(0.14 + 0.22 * " + fract(b, d.id + " * 17.3") + ") * " + clamp01(b, "(stones - " + d.id + ") * 10000000"));
  const std::string t = b.let(d.f1 + " / max(" + radius + ", 0.001)");
  const std::string pebble = b.let("sqrt(" + clamp01(b, "1 - " + t + " * " + t) + ")");
  const std::string grain = clamp01(b, "0.5 + " + fbm(b, "$pos", BS + " * 40", 3, 60, "0.6") + " * 1.5");
  const NodeId pebbles = g.color_pixels(b.body("vec4(" + pebble + ", " + d.id + ", " + grain + ", 1)"));
  // Moss grows in cushions of every size: broad clumps, smaller ones on
  // and between them and single tufts, each dome as high as its own random
  // value says, and over them all the fine grain of its fibres. Red the
  // relief, green the fibres, blue the broad clumps alone.
  Expr k;
  const std::string KS = whole(k, "scale");
  auto domes = [&](const std::string& cells, int seed, const std::string& fall) {
    const std::string p = both(k, k.let(KS + " * " + cells));
    const CellDistances m = cell_distances(k, "$pos * " + p, p, seed_offset(k, seed), "0.9");
    return k.let(clamp01(k, "1 - " + m.f1 + " * " + m.f1 + " * " + fall) + " * (0.45 + 0.55 * " + m.id + ")");
  };
  const std::string broad = domes("5", 20, "1.3");
  const std::string middle = domes("12", 21, "1.5");
  const std::string tufts = domes("30", 22, "1.6");
  const std::string relief = k.let("0.5 * sqrt(" + broad + ") + 0.3 * " + middle + " + 0.2 * " + tufts);
  const std::string fibres = clamp01(k, "0.5 + " + fbm(k, "$pos", KS + " * 48", 2, 26, "0.7") + " * 1.8");
  const NodeId clumps = g.color_pixels(k.body("vec4(" + relief + ", " + fibres + ", " + broad + ", 1)"));
  // Layout: red the height, green the moss, blue the pebbles, alpha a soil noise.
  Expr e;
  const std::string A = e.let(col(0, "$pos"));
  const std::string B = e.let(col(1, "$pos"));
  const std::string K = e.let(col(2, "$pos"));
  const std::string cov = e.let(A + ".y - 0.5");
  const std::string moss = clamp01(e, "(" + cov + " + moss - 0.5) * 4 + 0.5");
  // Where the cover thins the moss breaks into its clumps and the fibres
  // fray its edge: its share of a pixel fades from full to none over the
  // fringe, not at one line.
  const std::string share = clamp01(e, "(" + moss + " - 0.5) * 1.8 + 0.5 + (" + K + ".x - 0.45) * 1.3 + (" + K + ".y - 0.5) * 0.5");
  const std::string ground = e.let("0.3 + 0.12 * (" + A + ".x - 0.5)");
  // A pebble sits half buried, some deeper than others, its surface grained.
  const std::string rise = e.let("0.2 + " + B + ".x * (0.22 + 0.2 * " + fract(e, B + ".y * 5.1") + " + 0.03 * " + B + ".z)");
  const std::string floor_h = e.let("max(" + ground + ", " + rise + " * " + clamp01(e, B + ".x * 40") + ")");
  const std::string cushion = e.let("0.36 + 0.1 * " + cov + " + 0.28 * " + K + ".x + 0.02 * " + K + ".y");
  // The moss lies on the earth as thick as its share; a pebble higher than
  // the cushions shows through.
  const std::string over = e.let(share + " * " + clamp01(e, "(" + cushion + " - " + floor_h + ") * 10 + 0.5"));
  const std::string h = clamp01(e, floor_h + " + max(" + cushion + " - " + floor_h + ", 0) * " + share);
  const std::string peb = clamp01(e, "(" + rise + " - " + ground + ") * 16 * " + clamp01(e, B + ".x * 40"));
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + over + ", " + peb + ", " + A + ".x)"),
                                       {{noises, "input0"}, {pebbles, "input1"}, {clumps, "input2"}});

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string P = c.let(col(1, "$pos"));
  const std::string M = c.let(col(3, "$pos"));
  const std::string fine = fbm(c, "$pos", "128", 2, 30);
  const std::string tint = fbm(c, "$pos", "8", 3, 40);
  std::string earth = c.let("scale(f3(0.045, 0.032, 0.022), 0.6 + 0.8 * " + L + ".w + 0.4 * " + fine + ")");
  // Pebbles of grey, sandy, dark and rusty stone and every shade between,
  // each lighter or darker than the next, speckled by their grain, lit on
  // the crown and dirty where they sink into the earth.
  const std::string kind = fract(c, P + ".y * 31.7");
  std::string stone = mix3(c, "f3(0.20, 0.19, 0.18)", "f3(0.27, 0.22, 0.16)", clamp01(c, "(" + kind + " - 0.15) * 3"));
  stone = mix3(c, stone, "f3(0.07, 0.07, 0.07)", clamp01(c, "(" + kind + " - 0.5) * 4"));
  stone = mix3(c, stone, "f3(0.22, 0.11, 0.06)", clamp01(c, "(" + kind + " - 0.82) * 6"));
  stone = c.let("scale(" + stone + ", (0.7 + 0.35 * " + fract(c, P + ".y * 47.3") + ") * (0.8 + 0.3 * " + tint + " + 0.3 * " + fine +
                ") * (0.55 + 0.6 * " + P + ".z) * (0.5 + 0.6 * " + P + ".x))");
  // Bare earth lies damp round the moss and in its hollows: darker there
  // (no darker than a dielectric gets), and smoother (see the roughness).
  earth = mix3(c, earth, "f3(0.022, 0.015, 0.01)", damp(c, L, col(2, "$pos")) + " * 0.5");
  earth = mix3(c, earth, stone, L + ".z");
  // Linear albedos of moss: deep green in the shade of the cushions, olive
  // over most of them, and patches that have dried a yellow-brown.
  const std::string patch = fbm(c, "$pos", "4", 4, 46);
  std::string green = mix3(c, "f3(0.022, 0.045, 0.012)", "f3(0.058, 0.075, 0.02)", clamp01(c, "0.5 + " + tint + " * 2"));
  green = mix3(c, green, "f3(0.085, 0.075, 0.03)", clamp01(c, "(" + patch + " - 0.15) * 3"));
  // The tops of the cushions catch the light and grow fresher; the fibres'
  // tips are lighter than the shade between them.
  green = mix3(c, green, "f3(0.075, 0.11, 0.025)", c.let(M + ".x * " + M + ".x * 0.45"));
  green = c.let("scale(" + green + ", 0.5 + 0.6 * " + M + ".x + 0.3 * " + M + ".y + 0.3 * " + fine + ")");
  const std::string colour = mix3(c, earth, green, L + ".y");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)),
                                     {{layout, "input0"}, {pebbles, "input1"}, {noises, "input2"}, {clumps, "input3"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const std::string wet = damp(r, RL, r.let(col(1, "$pos")));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(lerp(lerp(0.92, 0.6, " + wet + "), 0.7, " + RL + ".z), 0.95, " + RL + ".y)")),
                                {{layout, "input0"}, {noises, "input1"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "10", "1.5", 0.0f);
}

// Painted metal plates' streaks of dirt, 0 to 1: long thin runs down the
// plates, only in the parts of the image a broad noise picks.
std::string plate_streaks(Expr& e) {
  const std::string sp = e.let("vec2(48, 3)");
  const std::string runs = value_noise(e, "$pos * " + sp, sp, seed_offset(e, 62));
  return e.let(clamp01(e, "(" + runs + " - 0.55) * 3") + " * " + clamp01(e, "0.3 + " + fbm(e, "$pos", "4", 2, 64) + " * 2.5"));
}

std::expected<LibraryGraph, std::string> painted_metal_plates() {
  GraphBuilder g("materials/painted_metal_plates.sbs", "painted_metal_plates", "Painted metal plates", "PBR materials",
                 "Steel plates painted blue-grey and riveted along their edges; the paint is chipped at the "
                 "seams and round the rivets down to bare steel, rusting where it is open longest, and "
                 "scratched across.",
                 "metal, plates, painted, paint, rivets, panels, hull, chipped, scratches, material");
  g.input({"scale", "Plates across", 2.0f, 1.0f, 8.0f, "Plates in a row (a whole number).", true});
  g.input({"wear", "Plates wear", 0.5f, 0.0f, 1.0f, "How much paint is chipped off and scratched."});
  g.input({"rust", "Plates rust", 0.3f, 0.0f, 1.0f, "How much of the bare steel has rusted."});
  colour_inputs(g);
  // Layout: red the height, green the paint (1) or bare metal (0), blue the
  // rims of the chips, alpha the rust.
  Expr e;
  const std::string N = whole(e, "scale");
  const std::string period = e.let("vec2(" + N + ", " + N + " * 2)");
  // Rows of plates half as tall as wide, every other row shifted by half a plate.
  const std::string p = e.let("$pos * " + period + " + f2(0.25, 0.5)");
  const std::string row = e.let("floor(" + p + ".y)");
  const std::string x = e.let(p + ".x + (" + row + " - 2 * floor(" + row + " / 2)) * 0.5");
  const std::string cell = e.let("vec2(floor(" + x + "), " + row + ")");
  const std::string f = e.let("vec2(" + x + " - floor(" + x + "), " + p + ".y - " + row + ")");
  const std::string id = cell_hash(e, cell, period, seed_offset(e, 0));
  // Distances to the plate's edges in plate heights (a plate is two high).
  const std::string ax = e.let("min(" + f + ".x, 1 - " + f + ".x) * 2");
  const std::string ay = e.let("min(" + f + ".y, 1 - " + f + ".y)");
  const std::string edge = e.let("min(" + ax + ", " + ay + ")");
  const std::string plate = clamp01(e, "(" + edge + " - 0.012) / 0.012");
  // Rivets: a row a little in from each edge, eight to a plate's height.
  const std::string ry = e.let("(" + fract(e, f + ".y * 6") + " - 0.5) / 6");
  const std::string rx = e.let("(" + fract(e, f + ".x * 12") + " - 0.5) / 6");
  const std::string d1 = e.let("sqrt((" + ax + " - 0.07) * (" + ax + " - 0.07) + " + ry + " * " + ry + ")");
  const std::string d2 = e.let("sqrt((" + ay + " - 0.07) * (" + ay + " - 0.07) + " + rx + " * " + rx + ")");
  const std::string rd = e.let("min(" + d1 + ", " + d2 + ") / 0.028");
  const std::string rivet = e.let("sqrt(" + clamp01(e, "1 - " + rd + " * " + rd) + ")");
  // Scratches: straight strokes, one or none in each cell of a lattice,
  // each of its own direction and length and tapering to its ends (under a
  // cell from its middle, so the cells round a pixel hold every stroke that
  // reaches it), where a broad noise says the plates were knocked about.
  // The scratches' image holds the stroke in red and a wide falloff round
  // it in green, where the paint beside the stroke flakes.
  const std::string where = clamp01(e, "(" + fbm(e, "$pos", "6", 3, 8) + " + wear - 0.55) * 4");
  const std::string S = e.let(col(0, "$pos"));
  const std::string scratch = e.let(S + ".x * " + where);
  // The paint flakes off where it was knocked: along the seams, round the
  // rivets and beside the scratches, in ragged flakes whose outline a
  // noise draws; the open plate keeps its paint but at the fullest wear.
  // Along a seam the chips gather in clusters, a noise of a few to a plate
  // saying how far in from the seam they reach (hardly at all in places),
  // and the corners, knocked from two sides, are chipped furthest.
  const std::string cluster = clamp01(e, "0.5 + " + fbm(e, "$pos", N + " * 5", 3, 40) + " * 2.4");
  const std::string corner = clamp01(e, "1 - max(" + ax + ", " + ay + ") / 0.4");
  const std::string reach = e.let("0.02 + 0.16 * " + cluster + " * " + cluster + " + 0.06 * " + corner);
  const std::string near = e.let("max(max(" + clamp01(e, "1 - " + edge + " / " + reach) + " * (0.45 + 0.55 * " + cluster + "), " +
                                 clamp01(e, "(1.8 - " + rd + ") / 0.8") + " * (0.45 + 0.35 * " + cluster + ")), " + S + ".y * " + where + " * 0.6)");
  // The flakes' outline (the scratches' blue): read at the pixel and its
  // four neighbours, whose differences say how fast it changes across a
  // pixel. The paint's edge is a ramp of at least a pixel and a half, so a
  // chip's outline is smooth at any size, not a staircase of whole pixels.
  const std::string chipn = e.let(S + ".z");
  const std::string dx = e.let("vec2(1 / $size.x, 0)"), dy = e.let("vec2(0, 1 / $size.y)");
  const std::string gx = e.let("(" + col(0, "$pos + " + dx) + ".z - " + col(0, "$pos - " + dx) + ".z) * 0.5");
  const std::string gy = e.let("(" + col(0, "$pos + " + dy) + ".z - " + col(0, "$pos - " + dy) + ".z) * 0.5");
  const std::string ramp = e.let("max(0.0833, 1.65 * sqrt(" + gx + " * " + gx + " + " + gy + " * " + gy + "))");
  const std::string chip_at = e.let(near + " * 0.6 + " + chipn + " * 1.1 + wear * 0.45 - 0.68");
  const std::string paint = e.let(clamp01(e, "0.5 - " + chip_at + " / " + ramp) + " * (1 - " + scratch + ")");
  const std::string rust = e.let("(1 - " + paint + ") * " + clamp01(e, "(" + fbm(e, "$pos", N + " * 6", 4, 12) + " + rust - 0.35) * 4"));
  // A plate bows a little between its rivets, each by its own amount. The
  // sprayed paint has a faint orange peel (the scratches' alpha).
  const std::string bow = e.let("sqrt(" + clamp01(e, edge + " * 6") + ") * (0.015 + 0.03 * " + id + ")");
  const std::string h = clamp01(e, "lerp(0.3, 0.55 + " + bow + " + (0.02 + 0.01 * " + S + ".w) * " + paint + " + 0.06 * " + rivet + " + 0.01 * " + rust + ", " + plate + ")");
  // The rims of a chip: on the paint, where its edge lifted and caught
  // dirt; on the steel, a band where the flake tore away, scuffed darker
  // and rougher than the chip's middle. Each is read where the paint is or
  // is not.
  const std::string rim = e.let(clamp01(e, "1 - abs(" + chip_at + " + 0.04) * 14") + " * " + paint + " + " +
                                clamp01(e, "1 - (" + chip_at + " - 0.042) * 9") + " * (1 - " + paint + ")");
  Expr k;
  const std::string sp = k.let("f2(14)");
  const std::string q = k.let("$pos * " + sp);
  const std::string qi = k.let("floor(" + q + ")");
  const std::string qf = k.let(q + " - " + qi);
  // A stroke is a 512-pixel map's half pixel wide; a stroke narrower than
  // a pixel is drawn a pixel wide and dimmed by its share of it.
  const std::string px = k.let("14 / $size.x");
  const std::string width = k.let("0.012");
  const std::string drawn = k.let("max(" + width + ", " + px + ")");
  std::string strokes = "0", flaking = "0";
  for (int oy = -1; oy <= 1; ++oy)
    for (int ox = -1; ox <= 1; ++ox) {
      const std::string o = "f2(" + std::to_string(ox) + ", " + std::to_string(oy) + ")";
      const std::string at = k.let(qi + " + " + o);
      const std::string h = cell_hash2(k, at, sp, seed_offset(k, 5));
      const std::string h2 = cell_hash2(k, at, sp, seed_offset(k, 6));
      // Most strokes run near one way, as a tool drags them, some across.
      const std::string angle = k.let("(" + h2 + ".x - 0.5) * 0.9 + " + clamp01(k, "(" + h + ".x - 0.7) * 10000000") + " * 1.5708");
      const std::string dir = k.let("vec2(cos(" + angle + "), sin(" + angle + "))");
      const std::string half = k.let("0.25 + 0.7 * " + h2 + ".y");
      const std::string v = k.let(qf + " - " + o + " - " + h);
      const std::string t = k.let("min(max(dot(" + v + ", " + dir + "), -" + half + "), " + half + ")");
      const std::string off = k.let(v + " - scale(" + dir + ", " + t + ")");
      const std::string taper = k.let("1 - (" + t + " / " + half + ") * (" + t + " / " + half + ")");
      const std::string shown = clamp01(k, "(0.6 - " + fract(k, h + ".y * 5.3 + " + h2 + ".x * 2.7") + ") * 10000000");
      const std::string dist = k.let("sqrt(dot(" + off + ", " + off + "))");
      const std::string line = k.let(clamp01(k, "1 - " + dist + " / " + drawn) + " * " + taper + " * " + shown);
      strokes = k.let("max(" + strokes + ", " + line + ")");
      const std::string beside = k.let(clamp01(k, "1 - " + dist + " / 0.1") + " * " + taper + " * " + shown);
      flaking = k.let("max(" + flaking + ", " + beside + ")");
    }
  // Blue: the noise whose outline the paint's flakes follow, fine flakes
  // over larger ones. Alpha: the paint's orange peel, a fine even bumpiness.
  const std::string KN = whole(k, "scale");
  const std::string flakes = k.let("0.75 * " + fbm(k, "$pos", KN + " * 16", 4, 2, "0.6") + " + 0.4 * " + fbm(k, "$pos", KN + " * 6", 2, 44));
  const std::string peel = k.let(fbm(k, "$pos", KN + " * 40", 2, 50, "0.7"));
  const NodeId scratches = g.color_pixels(
      k.body("vec4(" + k.let(strokes + " * min(" + width + " / " + drawn + " * 2, 1)") + ", " + flaking + ", " + flakes + ", " + peel + ")"));
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + paint + ", " + rim + ", " + rust + ")"), {{scratches, "input0"}});

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string mottle = fbm(c, "$pos", "24", 3, 20);
  const std::string grime = clamp01(c, "0.5 + " + fbm(c, "$pos", "3", 4, 26) + " * 1.5");
  // Faint smudges, a paint faded in broad patches and streaks of dirt that
  // rain washed down keep the open faces from one flat colour.
  const std::string smudge = fbm(c, "$pos", "5", 3, 60);
  const std::string streaks = plate_streaks(c);
  const std::string coat = c.let("scale(f3(0.085, 0.12, 0.16), (0.95 + 0.35 * " + mottle + " - 0.25 * " + grime + " + 0.14 * " + smudge +
                                 " - 0.12 * " + streaks + ") * (1 - 0.5 * " + L + ".z * " + L + ".y))");
  // Bare steel: a grey metal, about sRGB 188 (a metal's colour is never
  // dark: sRGB 180 at the least), darker in the scuffed band at a chip's
  // rim, down to about 180.
  const std::string steel = c.let("scale(f3(0.50, 0.50, 0.51), (0.985 + 0.03 * " + mottle + ") * (1 - 0.085 * " + L + ".z))");
  const std::string oxide = mix3(c, "f3(0.20, 0.07, 0.025)", "f3(0.07, 0.03, 0.015)", clamp01(c, "0.5 + " + mottle + " * 2"));
  std::string colour = mix3(c, steel, oxide, L + ".w");
  colour = mix3(c, colour, coat, L + ".y");
  // Grime settles in the seams, over the bare steel too, where it is dirt
  // and no longer metal (see the metallic below).
  colour = c.let("scale(" + colour + ", 1 - 0.7 * " + clamp01(c, "(0.5 - " + L + ".x) * 5") + ")");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "lerp(lerp(0.32 + 0.28 * " + RL + ".z, 0.85, " + RL + ".w), 0.44 + 0.1 * " + fbm(r, "$pos", "16", 3, 30) + " + 0.2 * " +
                            fbm(r, "$pos", "5", 3, 60) + " + 0.1 * " + plate_streaks(r) + ", " + RL + ".y)")),
      {{layout, "input0"}});
  Expr mt;
  const std::string ML = mt.let(col(0, "$pos"));
  const std::string grimy = clamp01(mt, "(0.5 - " + ML + ".x) * 5");
  const NodeId metal = g.pixels(mt.body(clamp01(mt, "(1 - " + ML + ".y) * (1 - " + ML + ".w) * (1 - " + grimy + ")")),
                                {{layout, "input0"}});
  return finish_material(g, base, height, rough, metal, 3.0f, "8", "1.5", 0.3f);
}

std::expected<LibraryGraph, std::string> wicker_weave() {
  GraphBuilder g("materials/wicker_weave.sbs", "wicker_weave", "Wicker weave", "PBR materials",
                 "Flat golden rattan strips woven over and under one another, their fibres running along "
                 "them, with dark gaps between.",
                 "wicker, rattan, cane, weave, basket, woven, strips, material");
  g.input({"scale", "Strips across", 8.0f, 2.0f, 32.0f, "Strips across the image (a whole number of twos).", true});
  g.input({"gaps", "Wicker gaps", 0.4f, 0.0f, 1.0f, "Width of the gaps between the strips."});
  colour_inputs(g);
  // Layout: red the height, green the across strip on top (1) or the down
  // strip (0), blue a strip's random value, alpha 1 on a strip and 0 in a gap.
  Expr e;
  const std::string N = e.let("max(floor(scale / 2 + 0.5), 1) * 2");
  const std::string period = both(e, N);
  const std::string p = e.let("$pos * " + period);
  const std::string cell = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + cell);
  const std::string parity = e.let("(" + cell + ".x + " + cell + ".y) - 2 * floor((" + cell + ".x + " + cell + ".y) / 2)");
  const std::string half = e.let("0.5 - gaps * 0.2");
  // A strip is flat with rounded edges, and arches over the strip it crosses.
  const std::string across = clamp01(e, "(" + half + " - abs(" + f + ".y - 0.5)) * 14");
  const std::string down = clamp01(e, "(" + half + " - abs(" + f + ".x - 0.5)) * 14");
  const std::string arch_x = e.let("1 - (" + f + ".x - 0.5) * (" + f + ".x - 0.5) * 1.6");
  const std::string arch_y = e.let("1 - (" + f + ".y - 0.5) * (" + f + ".y - 0.5) * 1.6");
  // Under the crossing strip a strip dips to 0.45; both meet at 0.6 at the
  // cell's edges, where the strip goes from over to under, so the relief
  // has no step there.
  const std::string across_h = e.let("sqrt(" + across + ") * lerp(0.825 - 0.375 * " + arch_x + ", " + arch_x + ", " + parity + ")");
  const std::string down_h = e.let("sqrt(" + down + ") * lerp(" + arch_y + ", 0.825 - 0.375 * " + arch_y + ", " + parity + ")");
  const std::string across_top = clamp01(e, "(" + across_h + " - " + down_h + ") * 10000000");
  const std::string row_id = cell_hash(e, "vec2(0, " + cell + ".y)", "vec2(1, " + N + ")", seed_offset(e, 0));
  const std::string col_id = cell_hash(e, "vec2(" + cell + ".x, 0)", "vec2(" + N + ", 1)", seed_offset(e, 1));
  const std::string id = e.let("lerp(" + col_id + ", " + row_id + ", " + across_top + ")");
  // Fibres along each strip, as the colour's streaks run: `fa` changes
  // quickly down the image (ridges running across it) for the across
  // strips, `fb` quickly across it for the down strips. A smooth noise:
  // the smoothstep's flats at its lattice cut the fibres into blocks
  // in the normal map.
  const std::string fp = e.let("vec2(" + N + " * 3, " + N + " * 24)");
  const std::string fa = smooth_value_noise(e, "$pos * vec2(" + fp + ".x, " + fp + ".y)", fp, seed_offset(e, 2));
  const std::string fq = e.let("vec2(" + fp + ".y, " + fp + ".x)");
  const std::string fb = smooth_value_noise(e, "$pos * " + fq, fq, seed_offset(e, 3));
  // Where one strip dips under the other the fibres of the one give way to
  // the other's over a short blend, not at once: a jump in them would be a
  // step in the relief, a hard line across the strip in the normal map.
  const std::string fibre_top = clamp01(e, "(" + across_h + " - " + down_h + ") * 12 + 0.5");
  const std::string fibre = e.let("lerp(" + fb + ", " + fa + ", " + fibre_top + ")");
  const std::string on = e.let("max(" + across + ", " + down + ")");
  const std::string h = clamp01(e, "max(" + across_h + ", " + down_h + ") * (0.9 + 0.1 * " + fibre + ") * 0.8 + 0.05");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + across_top + ", " + id + ", " + on + ")"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  // Fibres: fine streaks along each strip, sharpened. The finer streaks
  // are drawn only where a cell of theirs is at least two pixels across,
  // fading to their mean from there down to one pixel: a noise of a pixel a
  // cell is no fibre but pixel noise. 256 cells across show from 512
  // pixels, 512 from 1024.
  const std::string on_256 = clamp01(c, "$size.x / 256 - 1");
  const std::string on_512 = clamp01(c, "$size.x / 512 - 1");
  auto fibres = [&](const char* coarse, const char* fine, const char* finest, int k) {
    const std::string a = value_noise(c, std::string("$pos * ") + coarse, coarse, seed_offset(c, k));
    const std::string b = value_noise(c, std::string("$pos * ") + fine, fine, seed_offset(c, k + 1));
    const std::string d = value_noise(c, std::string("$pos * ") + finest, finest, seed_offset(c, k + 2));
    const std::string b_on = c.let("lerp(0.5, " + b + ", " + on_256 + ")");
    const std::string d_on = c.let("lerp(0.5, " + d + ", " + on_512 + ")");
    return clamp01(c, "(" + a + " * 0.55 + " + b_on + " * 0.3 + " + d_on + " * 0.15 - 0.5) * 2.5 + 0.5");
  };
  const std::string streak = c.let("lerp(" + fibres("f2(160, 4)", "f2(256, 6)", "f2(512, 8)", 4) + ", " +
                                   fibres("f2(4, 160)", "f2(6, 256)", "f2(8, 512)", 7) + ", " + L + ".y)");
  std::string cane = mix3(c, "f3(0.25, 0.13, 0.035)", "f3(0.42, 0.25, 0.075)", L + ".z");
  cane = c.let("scale(" + cane + ", 0.65 + 0.55 * " + streak + ")");
  cane = c.let("scale(" + cane + ", 0.35 + 0.65 * " + clamp01(c, L + ".x * 1.6") + ")");
  // The gaps are as dark as a dielectric gets (sRGB 30 in the red).
  const std::string colour = mix3(c, "f3(0.014, 0.0093, 0.0058)", cane, L + ".w");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(0.95, 0.5 + 0.15 * " + RL + ".z, " + RL + ".w)")), {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 2.0f, "6", "1.5", 0.15f);
}

}  // namespace

std::vector<GraphMaker> material_filter_graphs() {
  return {height_to_material, material_blend, material_color_adjust, pbr_validate};
}

std::vector<GraphMaker> material_graphs() {
  return {brick_wall,   wood_planks, stone_tiles, rusty_metal,          polished_marble,
          woven_fabric, lava_rock,   mossy_ground, painted_metal_plates, wicker_weave};
}

}  // namespace olv::library
