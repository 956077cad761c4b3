// Material filters, which take and give the maps of a PBR material, and
// PBR materials, each a package of its own with base colour, normal,
// roughness, metallic, height and ambient occlusion outputs.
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
    if (kMaps[k].color) {
      const std::string a = e.let(col(0, "$pos")), b = e.let(col(1, "$pos"));
      out.push_back(g.color_pixels(e.body(b + " + scale(" + a + " - " + b + ", " + w + ")"),
                                   {{top[k], "input0"}, {bottom[k], "input1"}, {mask, "input2"}}));
    } else {
      out.push_back(g.pixels(e.body("lerp(" + lum(1, "$pos") + ", " + lum(0, "$pos") + ", " + w + ")"),
                             {{top[k], "input0"}, {bottom[k], "input1"}, {mask, "input2"}}));
    }
  }
  material_outputs(g, out);
  return g.finish();
}

std::expected<LibraryGraph, std::string> material_color_adjust() {
  GraphBuilder g("material_filters/material_color_adjust.sbs", "material_color_adjust", "Material colour adjust",
                 "Material filters/Effects",
                 "Shifts the hue, saturation and lightness of a material's base colour and scales its "
                 "roughness; the other maps pass through.",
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
  // The limits are sRGB values (dielectrics 30..240 of 255, a metal's
  // brightest channel at least 180), so the colour is judged and corrected
  // in sRGB and turned back into linear values.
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
                                     {{maps[0], "input0"}, {maps[3], "input1"}});
  Expr m;
  const std::string v = m.let(lum(0, "$pos"));
  const std::string snapped = clamp01(m, "(" + v + " - 0.5) / max(1 - snap, 0.001) + 0.5");
  const NodeId metallic_out = g.pixels(m.body("lerp(" + v + ", " + snapped + ", strength)"), {{maps[3], "input0"}});
  Expr k;
  const std::string d = k.let(col(0, "$pos") + ".xyz - " + col(1, "$pos") + ".xyz");
  const std::string dm = k.let(lum(2, "$pos") + " - " + lum(3, "$pos"));
  const NodeId check = g.pixels(k.body(clamp01(k, "(sqrt(dot(" + d + ", " + d + ")) + abs(" + dm + ")) * 20")),
                                {{maps[0], "input0"}, {base, "input1"}, {maps[3], "input2"}, {metallic_out, "input3"}});
  maps[0] = base;
  maps[3] = metallic_out;
  material_outputs(g, maps);
  g.output(check, "corrected", 9);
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
    const std::string n = gradient_noise(e, pos + " * " + period, period, seed_offset(e, seed + k));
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
// The base colour as RGBA; the colours above are written as they look in a
// photograph in daylight, the map holds them a quarter darker, as an albedo.
std::string rgb(Expr& e, const std::string& c) {
  const std::string a = e.let("scale(" + c + ", 0.75)");
  return e.let("vec4(" + a + ".x, " + a + ".y, " + a + ".z, 1)");
}

void colour_inputs(GraphBuilder& g) {
  g.input({"hue", "Colour hue", 0.5f, 0.0f, 1.0f, "Turns the base colour round the colour wheel (0.5 as made)."});
  g.input({"lightness", "Colour lightness", 0.5f, 0.0f, 1.0f, "Lightens or darkens the base colour (0.5 as made)."});
}

// The six outputs of a material: the base colour through the colour
// inputs, the normal and ambient occlusion from the height.
std::expected<LibraryGraph, std::string> finish_material(GraphBuilder& g, NodeId colour, NodeId height, NodeId rough,
                                                         NodeId metal, float normal_intensity, const char* ao_radius,
                                                         const char* ao_intensity) {
  const NodeId tinted = g.node("hsl", {}, {{colour, "input"}});
  g.bind(tinted, "hue", "hue");
  g.bind(tinted, "lightness", "lightness");
  const NodeId normal = normal_of(g, height, normal_intensity);
  const NodeId ao = occlusion(g, height, ao_radius, ao_intensity);
  material_outputs(g, {tinted, normal, rough, metal, height, ao});
  return g.finish();
}

std::expected<LibraryGraph, std::string> brick_wall() {
  GraphBuilder g("materials/brick_wall.sbs", "brick_wall", "Brick wall", "PBR materials",
                 "Red clay bricks in running bond, each of its own shade, with chipped edges set in grey mortar.",
                 "brick, wall, masonry, mortar, clay, material");
  g.input({"scale", "Bricks across", 5.0f, 2.0f, 16.0f, "Bricks in a row (a whole number).", true});
  g.input({"mortar", "Mortar width", 0.14f, 0.02f, 0.3f, "Width of the joints, relative to a brick's height."});
  g.input({"wear", "Wear", 0.5f, 0.0f, 1.0f, "How chipped the brick edges are."});
  colour_inputs(g);
  // Layout: red the height, green the brick mask, blue the brick's random
  // value, alpha a large grime noise.
  Expr e;
  const std::string C = whole(e, "scale");
  const std::string R = e.let(C + " * 2");
  const std::string period = e.let("vec2(" + C + ", " + R + ")");
  // Moved off the joints by half a brick, so that no joint runs along the image's edge.
  const std::string p = e.let("$pos * " + period + " + f2(0.25, 0.5)");
  const std::string row = e.let("floor(" + p + ".y)");
  const std::string x = e.let(p + ".x + (" + row + " - 2 * floor(" + row + " / 2)) * 0.5");
  const std::string cell = e.let("vec2(floor(" + x + "), " + row + ")");
  const std::string f = e.let("vec2(" + x + " - floor(" + x + "), " + p + ".y - " + row + ")");
  const std::string id = cell_hash(e, cell, period, seed_offset(e, 0));
  const std::string chip = fbm(e, "$pos", R + " * 3", 4, 1);
  const std::string d = e.let("min(min(" + f + ".x, 1 - " + f + ".x) * 2, min(" + f + ".y, 1 - " + f + ".y)) + " +
                              chip + " * wear * 0.12");
  const std::string mask = clamp01(e, "(" + d + " - mortar * 0.5) / 0.05");
  const std::string bevel = e.let("1 - (1 - " + mask + ") * (1 - " + mask + ")");
  const std::string surface = fbm(e, "$pos", R + " * 2", 5, 6);
  const std::string sand = fbm(e, "$pos", R + " * 8", 2, 12);
  const std::string h = clamp01(e, "lerp(0.2 + 0.06 * " + sand + ", 0.6 + 0.08 * (" + id + " - 0.5) + 0.08 * " +
                                       surface + ", " + bevel + ")");
  const std::string grime = clamp01(e, "0.5 + " + fbm(e, "$pos", "2", 4, 20) + " * 1.5");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", " + grime + ")"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string second = fract(c, L + ".z * 13.7");
  const std::string speck = c.let(fbm(c, "$pos", "48", 2, 30) + " + 0.6 * " + fbm(c, "$pos", "192", 2, 34));
  std::string brick = mix3(c, "f3(0.42, 0.14, 0.08)", "f3(0.62, 0.27, 0.15)", L + ".z");
  brick = mix3(c, brick, "f3(0.24, 0.12, 0.09)", clamp01(c, "(0.12 - " + second + ") * 10000000") + " * 0.7");
  brick = c.let("scale(" + brick + ", 0.95 + 0.35 * " + speck + ")");
  const std::string mortar = c.let("scale(f3(0.56, 0.54, 0.50), 0.9 + 0.4 * " + speck + ")");
  std::string colour = mix3(c, mortar, brick, L + ".y");
  colour = c.let("scale(" + colour + ", 1 - 0.3 * " + L + ".w)");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(0.95, 0.8, " + RL + ".y) + 0.06 * " + fbm(r, "$pos", "48", 2, 40))),
                                {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "12", "1.2");
}

std::expected<LibraryGraph, std::string> wood_planks() {
  GraphBuilder g("materials/wood_planks.sbs", "wood_planks", "Wood planks", "PBR materials",
                 "Varnished floor planks of brown wood, each with its own tone and grain, laid in staggered rows "
                 "with dark gaps.",
                 "wood, planks, floor, boards, grain, timber, material");
  g.input({"scale", "Planks down", 6.0f, 2.0f, 16.0f, "Rows of planks down the image (a whole number).", true});
  g.input({"wear", "Wear", 0.4f, 0.0f, 1.0f, "Worn, dirty plank ends and edges and a duller varnish."});
  colour_inputs(g);
  // Layout: red the height, green the plank mask, blue the plank's random
  // value, alpha the grain (0 light, 1 dark).
  Expr e;
  const std::string R = whole(e, "scale");
  const std::string rp = e.let("vec2(1, " + R + ")");
  const std::string y = e.let("$pos.y * " + R + " + 0.5");  // the edges cross planks, not gaps
  const std::string row = e.let("floor(" + y + ")");
  const std::string shift = cell_hash(e, "vec2(0, " + row + ")", rp, seed_offset(e, 0));
  const std::string x = e.let("$pos.x * 2 + " + shift);
  const std::string plank = e.let("vec2(floor(" + x + "), " + row + ")");
  const std::string f = e.let("vec2(" + x + " - floor(" + x + "), " + y + " - " + row + ")");
  const std::string id = cell_hash(e, plank, "vec2(2, " + R + ")", seed_offset(e, 1));
  // Plank ends in plank heights: a plank is half the image long.
  const std::string d = e.let("min(min(" + f + ".x, 1 - " + f + ".x) * " + R + " * 0.5, min(" + f + ".y, 1 - " + f + ".y))");
  const std::string mask = clamp01(e, "(" + d + " - 0.012) / 0.02");
  // Grain: rings cut along the board, bent by a noise stretched along it.
  const std::string sp = e.let("vec2(2, " + R + " * 6)");
  const std::string bend = gradient_noise(e, "$pos * " + sp, sp, seed_offset(e, 2));
  const std::string sp2 = e.let("vec2(4, " + R + " * 40)");
  const std::string fibre = value_noise(e, "$pos * " + sp2, sp2, seed_offset(e, 3));
  const std::string t = fract(e, f + ".y * (1.5 + 2 * " + id + ") + " + id + " * 11 + " + bend + " * 1.6");
  const std::string ring = e.let("pow(abs(" + t + " - 0.5) * 2, 3)");
  const std::string grain = clamp01(e, ring + " * 0.7 + " + fibre + " * 0.35");
  const std::string h = clamp01(e, "lerp(0.15, 0.65 + 0.06 * (" + id + " - 0.5) - 0.04 * " + grain + ", " + mask + ")");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", " + grain + ")"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  std::string wood = mix3(c, "f3(0.58, 0.36, 0.19)", "f3(0.30, 0.16, 0.07)", L + ".w");
  wood = c.let("scale(" + wood + ", 0.6 + 0.6 * " + L + ".z)");
  const std::string dirt = clamp01(c, "(1 - " + L + ".y) * 2 + " + fbm(c, "$pos", "6", 3, 10) + " * wear");
  wood = mix3(c, wood, "f3(0.16, 0.10, 0.06)", dirt + " * wear * 0.6");
  const std::string colour = mix3(c, "f3(0.07, 0.045, 0.03)", wood, L + ".y");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(
      r.body(clamp01(r, "lerp(0.9, 0.32 + 0.25 * wear + 0.15 * " + RL + ".w + 0.1 * " + fbm(r, "$pos", "8", 3, 20) +
                            ", " + RL + ".y)")),
      {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 1.5f, "8", "1.2");
}

std::expected<LibraryGraph, std::string> stone_tiles() {
  GraphBuilder g("materials/stone_tiles.sbs", "stone_tiles", "Stone tiles", "PBR materials",
                 "Square tiles of grey-beige stone, each cut from a different part of the block, slightly "
                 "uneven and chipped, in dark grout.",
                 "stone, tiles, floor, slabs, grout, flagstone, material");
  g.input({"scale", "Tiles across", 6.0f, 1.0f, 16.0f, "Tiles in a row (a whole number).", true});
  g.input({"grout", "Grout width", 0.04f, 0.01f, 0.15f, "Width of the joints, relative to a tile."});
  g.input({"wear", "Wear", 0.5f, 0.0f, 1.0f, "How chipped the tile edges are."});
  colour_inputs(g);
  Expr e;
  const std::string N = whole(e, "scale");
  const std::string period = both(e, N);
  const std::string p = e.let("$pos * " + period + " + f2(0.5)");  // the edges cross tiles, not joints
  const std::string cell = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + cell);
  const std::string id = cell_hash(e, cell, period, seed_offset(e, 0));
  const std::string tilt = cell_hash2(e, cell, period, seed_offset(e, 1));
  const std::string chip = fbm(e, "$pos", N + " * 6", 4, 2);
  const std::string d = e.let("min(min(" + f + ".x, 1 - " + f + ".x), min(" + f + ".y, 1 - " + f + ".y)) + " + chip +
                              " * wear * 0.05");
  const std::string mask = clamp01(e, "(" + d + " - grout * 0.5) / 0.015");
  const std::string bevel = clamp01(e, "(" + d + " - grout * 0.5) / 0.05");
  const std::string round = e.let("1 - (1 - " + bevel + ") * (1 - " + bevel + ")");
  const std::string surface = fbm(e, "$pos", N + " * 2", 6, 4);
  const std::string slope = e.let("dot(" + tilt + " - f2(0.5), " + f + " - f2(0.5)) * 0.08");
  const std::string h = clamp01(e, "lerp(0.15, 0.6 + 0.1 * " + surface + " + " + slope + ", " + round + ")");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + mask + ", " + id + ", 0.5 + " + surface + ")"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string veins = fbm(c, "$pos", "8", 5, 8);
  const std::string speck = fbm(c, "$pos", "160", 2, 16);
  std::string stone = mix3(c, "f3(0.36, 0.35, 0.33)", "f3(0.58, 0.52, 0.43)", L + ".z");
  stone = c.let("scale(" + stone + ", 0.75 + 0.4 * " + fract(c, L + ".z * 7.3") + " + 0.5 * " + veins + " + 0.3 * " + speck + ")");
  const std::string grout = c.let("scale(f3(0.22, 0.21, 0.20), 0.9 + 0.4 * " + speck + ")");
  const std::string colour = mix3(c, grout, stone, L + ".y");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(0.92, 0.55 + 0.3 * (" + RL + ".w - 0.5), " + RL + ".y)")),
                                {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "10", "1.2");
}

std::expected<LibraryGraph, std::string> rusty_metal() {
  GraphBuilder g("materials/rusty_metal.sbs", "rusty_metal", "Rusty metal", "PBR materials",
                 "Brushed steel eaten by patches of flaking orange-brown rust, pitted where it is thickest.",
                 "rust, metal, steel, iron, corrosion, oxidised, material");
  g.input({"scale", "Patch scale", 3.0f, 1.0f, 12.0f, "Rust patches across the image (a whole number).", true});
  g.input({"wear", "Rust", 0.5f, 0.0f, 1.0f, "How much of the surface has rusted."});
  colour_inputs(g);
  // Layout: red the rust mask, green the brushing, blue a rust tone, alpha pitting.
  Expr e;
  const std::string m = fbm(e, "$pos", whole(e, "scale"), 7, 0, "0.55");
  const std::string rust = clamp01(e, "(" + m + " + 0.5 - (1 - wear)) * 6 + 0.5");
  const std::string bp = e.let("vec2(3, 160)");
  const std::string brush = value_noise(e, "$pos * " + bp, bp, seed_offset(e, 10));
  const std::string tone = clamp01(e, "0.5 + " + fbm(e, "$pos", "16", 4, 11) + " * 1.5");
  const std::string pits = clamp01(e, "0.5 + " + fbm(e, "$pos", "48", 3, 15) + " * 2");
  const NodeId layout = g.color_pixels(e.body("vec4(" + rust + ", " + brush + ", " + tone + ", " + pits + ")"));

  Expr h;
  const std::string HL = h.let(col(0, "$pos"));
  const NodeId height = g.pixels(h.body(clamp01(h, "0.45 + " + HL + ".x * (0.12 + 0.12 * (" + HL + ".w - 0.5)) + 0.01 * " + HL + ".y")),
                                 {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string steel = c.let("scale(f3(0.56, 0.56, 0.57), 0.8 + 0.25 * " + L + ".y)");
  std::string oxide = mix3(c, "f3(0.22, 0.10, 0.05)", "f3(0.38, 0.20, 0.10)", L + ".z");
  oxide = mix3(c, oxide, "f3(0.10, 0.045, 0.025)", clamp01(c, "(" + L + ".w - 0.55) * 3"));
  // A darker stain spreading round the rust.
  const std::string stain = clamp01(c, L + ".x * 3");
  std::string colour = mix3(c, steel, "f3(0.20, 0.13, 0.09)", stain);
  colour = mix3(c, colour, oxide, L + ".x");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(0.3 + 0.2 * " + RL + ".y, 0.85 + 0.1 * " + RL + ".w, min(" + RL + ".x * 3, 1))")),
                                {{layout, "input0"}});
  Expr mt;
  const NodeId metal = g.pixels(mt.body(clamp01(mt, "1 - " + col(0, "$pos") + ".x * 3")), {{layout, "input0"}});
  return finish_material(g, base, height, rough, metal, 2.0f, "8", "2");
}

std::expected<LibraryGraph, std::string> polished_marble() {
  GraphBuilder g("materials/polished_marble.sbs", "polished_marble", "Polished marble", "PBR materials",
                 "White marble polished to a gloss, clouded with soft grey and crossed by dark, branching veins.",
                 "marble, stone, polished, veins, white, material");
  g.input({"scale", "Vein scale", 2.0f, 1.0f, 8.0f, "Size of the vein network (a whole number).", true});
  g.input({"veins", "Veins", 0.6f, 0.0f, 1.0f, "Darkness and width of the veins."});
  g.input({"wear", "Wear", 0.2f, 0.0f, 1.0f, "Dulls the polish in patches."});
  colour_inputs(g);
  // Layout: red the main veins, green the fine veins, blue the clouding,
  // alpha the worn patches.
  Expr w;
  const std::string WS = whole(w, "scale");
  const std::string wx = fbm(w, "$pos", WS + " * 2", 4, 0);
  const std::string wy = fbm(w, "$pos", WS + " * 2", 4, 4);
  const std::string cloud = clamp01(w, "0.5 + " + fbm(w, "$pos", WS + " * 3", 5, 18) + " * 1.2");
  const std::string dull = clamp01(w, "(" + fbm(w, "$pos", "4", 4, 24) + " + wear - 0.6) * 4");
  const NodeId warp = g.color_pixels(w.body("vec4(0.5 + " + wx + ", 0.5 + " + wy + ", " + cloud + ", " + dull + ")"));
  // The veins follow the zero line of a noise seen through the warp.
  Expr e;
  const std::string S = whole(e, "scale");
  const std::string W = e.let(col(0, "$pos"));
  const std::string q = e.let("$pos + scale(" + W + ".xy - f2(0.5), 0.25)");
  const std::string n = fbm(e, q, S, 5, 8, "0.55");
  const std::string main = clamp01(e, "1 - abs(" + n + ") * 14");
  const std::string n2 = fbm(e, q, S + " * 4", 3, 14);
  const std::string fine = clamp01(e, "1 - abs(" + n2 + ") * 24");
  const NodeId layout = g.color_pixels(
      e.body("vec4(" + main + " * " + main + ", " + fine + " * " + fine + ", " + W + ".z, " + W + ".w)"), {{warp, "input0"}});

  Expr h;
  const std::string HL = h.let(col(0, "$pos"));
  const NodeId height = g.pixels(h.body(clamp01(h, "0.5 - 0.02 * " + HL + ".x - 0.01 * " + HL + ".y + 0.01 * " + HL + ".z")),
                                 {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  std::string colour = mix3(c, "f3(0.78, 0.77, 0.75)", "f3(0.92, 0.91, 0.88)", L + ".z");
  colour = mix3(c, colour, "f3(0.62, 0.62, 0.63)", L + ".y * 0.5");
  colour = mix3(c, colour, "f3(0.28, 0.29, 0.31)", L + ".x * veins");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "0.06 + 0.06 * " + RL + ".x + 0.3 * " + RL + ".w")), {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 1.0f, "8", "1");
}

std::expected<LibraryGraph, std::string> woven_fabric() {
  GraphBuilder g("materials/woven_fabric.sbs", "woven_fabric", "Woven fabric", "PBR materials",
                 "Cotton cloth in a plain weave: blue warp threads over and under pale weft threads, each "
                 "twisted from fibres.",
                 "fabric, cloth, woven, textile, weave, threads, material");
  g.input({"scale", "Threads across", 96.0f, 16.0f, 256.0f, "Threads across the image (a whole number).", true});
  g.input({"wear", "Wear", 0.3f, 0.0f, 1.0f, "Faded, fuzzy patches where the cloth is worn."});
  colour_inputs(g);
  // Layout: red the height, green the warp on top (1) or the weft (0),
  // blue a thread's random value, alpha the fibres.
  Expr e;
  const std::string N = e.let("max(floor(scale / 2 + 0.5), 1) * 2");
  const std::string period = both(e, N);
  const std::string p = e.let("$pos * " + period);
  const std::string cell = e.let("floor(" + p + ")");
  const std::string f = e.let(p + " - " + cell);
  const std::string parity = e.let("(" + cell + ".x + " + cell + ".y) - 2 * floor((" + cell + ".x + " + cell + ".y) / 2)");
  // A thread's cross-section is round; where it passes under the other it sinks.
  const std::string ux = e.let("(" + f + ".x - 0.5) * 2.2");
  const std::string uy = e.let("(" + f + ".y - 0.5) * 2.2");
  const std::string px = e.let("sqrt(max(1 - " + ux + " * " + ux + ", 0))");
  const std::string py = e.let("sqrt(max(1 - " + uy + " * " + uy + ", 0))");
  const std::string arch_y = e.let("sqrt(max(1 - (" + f + ".y - 0.5) * (" + f + ".y - 0.5) * 2.5, 0))");
  const std::string arch_x = e.let("sqrt(max(1 - (" + f + ".x - 0.5) * (" + f + ".x - 0.5) * 2.5, 0))");
  const std::string warp_h = e.let(px + " * lerp(0.55, 1, " + arch_y + ") * lerp(1, 0.55, " + parity + ")");
  const std::string weft_h = e.let(py + " * lerp(0.55, 1, " + arch_x + ") * lerp(0.55, 1, " + parity + ")");
  // Which thread is on top, without a branch (a branch makes the pixel
  // processor run pixel by pixel).
  const std::string warp_top = clamp01(e, "(" + warp_h + " - " + weft_h + ") * 10000000");
  const std::string col_id = cell_hash(e, "vec2(" + cell + ".x, 0)", "vec2(" + N + ", 1)", seed_offset(e, 0));
  const std::string row_id = cell_hash(e, "vec2(0, " + cell + ".y)", "vec2(1, " + N + ")", seed_offset(e, 1));
  const std::string id = e.let("lerp(" + row_id + ", " + col_id + ", " + warp_top + ")");
  // Fibres run along each thread, twisted slightly.
  const std::string fp = e.let("vec2(" + N + " * 8, " + N + ")");
  const std::string fa = value_noise(e, "$pos * " + fp, fp, seed_offset(e, 2));
  const std::string fb = value_noise(e, "$pos * vec2(" + fp + ".y, " + fp + ".x)", "vec2(" + fp + ".y, " + fp + ".x)", seed_offset(e, 3));
  const std::string fibre = e.let("lerp(" + fa + ", " + fb + ", " + warp_top + ")");
  const std::string h = clamp01(e, "max(" + warp_h + ", " + weft_h + ") * (0.85 + 0.15 * " + fibre + ") * 0.8 + 0.05");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + warp_top + ", " + id + ", " + fibre + ")"));

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string fade = clamp01(c, "(" + fbm(c, "$pos", "3", 4, 10) + " + wear - 0.5) * 2");
  std::string warp = c.let("scale(f3(0.12, 0.20, 0.38), 0.8 + 0.4 * " + L + ".z + 0.3 * " + L + ".w)");
  warp = mix3(c, warp, "f3(0.36, 0.45, 0.60)", fade + " * 0.7");
  const std::string weft = c.let("scale(f3(0.46, 0.45, 0.41), 0.88 + 0.12 * " + L + ".z + 0.1 * " + L + ".w)");
  std::string colour = mix3(c, weft, warp, L + ".y");
  colour = c.let("scale(" + colour + ", 0.45 + 0.55 * min(" + L + ".x * 1.6, 1))");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const NodeId rough = g.pixels(r.body(clamp01(r, "0.82 + 0.12 * " + col(0, "$pos") + ".w")), {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "2", "1.5");
}

std::expected<LibraryGraph, std::string> lava_rock() {
  GraphBuilder g("materials/lava_rock.sbs", "lava_rock", "Lava rock", "PBR materials",
                 "Dark porous volcanic rock: rough black-grey stone full of gas bubbles, rusty brown where it "
                 "has weathered.",
                 "lava, rock, stone, volcanic, basalt, porous, pumice, material");
  g.input({"scale", "Scale", 4.0f, 1.0f, 16.0f, "Large lumps across the image (a whole number).", true});
  g.input({"pores", "Pores", 0.6f, 0.0f, 1.0f, "How many and how large the bubble holes are."});
  g.input({"wear", "Weathering", 0.4f, 0.0f, 1.0f, "Brown oxidised patches."});
  colour_inputs(g);
  Expr a;
  const std::string AS = whole(a, "scale");
  const std::string lumps = fbm(a, "$pos", AS, 7, 0, "0.55");
  const std::string ox = clamp01(a, "(" + fbm(a, "$pos", AS + " * 2", 5, 20) + " + wear - 0.55) * 3");
  const NodeId lumps_node = g.color_pixels(a.body("vec4(" + clamp01(a, "0.5 + " + lumps) + ", " + ox + ", 0, 1)"));
  // Two sizes of bubbles: cells whose feature points get a random radius.
  Expr b;
  const std::string BS = whole(b, "scale");
  std::string holes = "1";
  for (int k = 0; k < 2; ++k) {
    const std::string cp = both(b, b.let(BS + " * " + std::to_string(k == 0 ? 6 : 16)));
    const CellDistances d = cell_distances(b, "$pos * " + cp, cp, seed_offset(b, 10 + k), "0.9");
    const std::string r = b.let("max(" + d.id + " - (1 - pores * 0.8), 0) * 0.9");
    holes = b.let("min(" + holes + ", " + clamp01(b, "(" + d.f1 + " - " + r + ") * 8") + ")");
  }
  const NodeId bubbles = g.pixels(b.body(holes));
  // Layout: red the height, green 0 in the holes, blue the oxidised
  // patches, alpha the lumps.
  Expr e;
  const std::string A = e.let(col(0, "$pos"));
  const std::string holes_at = e.let(lum(1, "$pos"));
  const std::string h = clamp01(e, "0.55 + (" + A + ".x - 0.5) * 0.5 - (1 - " + holes_at + ") * 0.35");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + holes_at + ", " + A + ".y, " + A + ".x)"),
                                       {{lumps_node, "input0"}, {bubbles, "input1"}});

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string grain = fbm(c, "$pos", "128", 2, 30);
  std::string rock = c.let("scale(f3(0.11, 0.105, 0.10), 0.8 + 0.8 * " + L + ".w + 0.6 * " + grain + ")");
  rock = mix3(c, rock, "f3(0.30, 0.16, 0.09)", L + ".z * 0.8");
  const std::string colour = c.let("scale(" + rock + ", 0.35 + 0.65 * " + L + ".y)");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const NodeId rough = g.pixels(r.body(clamp01(r, "0.78 + 0.18 * " + col(0, "$pos") + ".y")), {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 4.0f, "8", "2");
}

std::expected<LibraryGraph, std::string> mossy_ground() {
  GraphBuilder g("materials/mossy_ground.sbs", "mossy_ground", "Mossy ground", "PBR materials",
                 "Forest floor: dark earth strewn with pebbles, overgrown by cushions of green moss.",
                 "ground, moss, soil, dirt, forest floor, pebbles, material");
  g.input({"scale", "Scale", 4.0f, 1.0f, 16.0f, "Moss patches across the image (a whole number).", true});
  g.input({"moss", "Moss", 0.55f, 0.0f, 1.0f, "How much of the ground the moss covers."});
  g.input({"stones", "Pebbles", 0.3f, 0.0f, 1.0f, "How many pebbles there are."});
  colour_inputs(g);
  // Layout: red the height, green the moss, blue the pebbles, alpha a soil noise.
  Expr a;
  const std::string AS = whole(a, "scale");
  const std::string soil = fbm(a, "$pos", AS + " * 4", 6, 0);
  const std::string cover = fbm(a, "$pos", AS, 6, 12, "0.55");
  const NodeId noises = g.color_pixels(
      a.body("vec4(" + clamp01(a, "0.5 + " + soil) + ", " + clamp01(a, "0.5 + " + cover) + ", 0, 1)"));
  Expr b;
  const std::string BS = whole(b, "scale");
  const std::string cp = both(b, b.let(BS + " * 5"));
  const CellDistances d = cell_distances(b, "$pos * " + cp, cp, seed_offset(b, 8), "0.8");
  const std::string radius = b.let("(0.15 + 0.2 * " + fract(b, d.id + " * 17.3") + ") * " + clamp01(b, "(stones - " + d.id + ") * 10000000"));
  const std::string t = b.let(d.f1 + " / max(" + radius + ", 0.001)");
  const std::string pebble = b.let("sqrt(" + clamp01(b, "1 - " + t + " * " + t) + ")");
  const std::string fuzz = fbm(b, "$pos", BS + " * 32", 3, 20);
  const NodeId pebbles = g.color_pixels(b.body("vec4(" + pebble + ", " + clamp01(b, "0.5 + " + fuzz) + ", 0, 1)"));
  // Layout: red the height, green the moss, blue the pebbles, alpha a soil noise.
  Expr e;
  const std::string A = e.let(col(0, "$pos"));
  const std::string B = e.let(col(1, "$pos"));
  const std::string cov = e.let(A + ".y - 0.5");
  const std::string moss = clamp01(e, "(" + cov + " + moss - 0.5) * 5 + 0.5");
  const std::string ground = e.let("0.3 + 0.1 * (" + A + ".x - 0.5) + 0.3 * " + B + ".x");
  const std::string cushion = e.let(moss + " * (0.55 + 0.15 * " + cov + " + 0.1 * (" + B + ".y - 0.5))");
  const std::string h = clamp01(e, "max(" + ground + ", " + cushion + ")");
  const std::string on_top = clamp01(e, "(" + cushion + " - " + ground + ") * 30");
  const NodeId layout = g.color_pixels(e.body("vec4(" + h + ", " + on_top + ", " + B + ".x, " + A + ".x)"),
                                       {{noises, "input0"}, {pebbles, "input1"}});

  const NodeId height = g.pixels(lum(0, "$pos"), {{layout, "input0"}});
  Expr c;
  const std::string L = c.let(col(0, "$pos"));
  const std::string fine = fbm(c, "$pos", "128", 2, 30);
  const std::string tint = fbm(c, "$pos", "8", 3, 40);
  std::string earth = c.let("scale(f3(0.12, 0.085, 0.06), 0.6 + 0.8 * " + L + ".w + 0.4 * " + fine + ")");
  const std::string stone = c.let("scale(f3(0.15, 0.14, 0.12), 0.8 + 0.4 * " + tint + " + 0.3 * " + fine + ")");
  earth = mix3(c, earth, stone, clamp01(c, L + ".z * 3"));
  std::string green = mix3(c, "f3(0.06, 0.11, 0.02)", "f3(0.17, 0.23, 0.05)", clamp01(c, "0.5 + " + tint + " * 2"));
  green = c.let("scale(" + green + ", 0.75 + 0.6 * " + fine + ")");
  const std::string colour = mix3(c, earth, green, L + ".y");
  const NodeId base = g.color_pixels(c.body(rgb(c, colour)), {{layout, "input0"}});
  Expr r;
  const std::string RL = r.let(col(0, "$pos"));
  const NodeId rough = g.pixels(r.body(clamp01(r, "lerp(lerp(0.92, 0.75, min(" + RL + ".z * 3, 1)), 0.95, " + RL + ".y)")),
                                {{layout, "input0"}});
  const NodeId metal = g.pixels("0");
  return finish_material(g, base, height, rough, metal, 3.0f, "10", "1.5");
}

}  // namespace

std::vector<GraphMaker> material_filter_graphs() {
  return {height_to_material, material_blend, material_color_adjust, pbr_validate};
}

std::vector<GraphMaker> material_graphs() {
  return {brick_wall, wood_planks, stone_tiles, rusty_metal, polished_marble, woven_fabric, lava_rock, mossy_ground};
}

}  // namespace olv::library
