// Filters of masks: dilate / erode, a signed amount over two exact distance
// transforms (of the white areas, to grow them, and of the black ones, to
// shrink the white).
#include "apps/olvenic-library/categories.hpp"
#include "apps/olvenic-library/filter_pieces.hpp"
#include "apps/olvenic-library/pieces.hpp"

namespace olv::library {

namespace {

std::expected<LibraryGraph, std::string> dilate_erode() {
  GraphBuilder g("filters/dilate_erode.sbs", "dilate_erode", "Dilate / erode", "Filters/Effects",
                 "Grows the white areas of a mask by a distance (dilate), or shrinks them (erode, a negative "
                 "amount), measured exactly and wrapped around the image edges.",
                 "dilate, erode, grow, shrink, expand, contract, morphology, offset, mask");
  g.input({"amount", "Amount", 4.0f, -32.0f, 32.0f,
           "Pixels of a 256-pixel image the white areas grow by; negative values shrink them."});
  const NodeId in = g.image_input("input", "Mask", false);
  // Falloffs 1 - distance / kReach (in 256-pixel units) from the white
  // pixels and from the black ones. They must reach a pixel beyond the
  // largest amount, also on small images, where a pixel is several units.
  constexpr float kReach = 48.0f;
  const NodeId from_white = g.node("distance", {{"distance", f1(kReach)}}, {{in, "mask"}});
  Expr inv;
  const NodeId black = g.pixels(inv.body("1 - " + lum(0, "$pos")), {{in, "input0"}});
  const NodeId from_black = g.node("distance", {{"distance", f1(kReach)}}, {{black, "mask"}});
  Expr e;
  const std::string reach = e.let("$size.x * " + std::to_string(kReach / 256.0f));  // in pixels
  const std::string a = e.let("abs(amount) / " + std::to_string(kReach));
  // A pixel within the amount of a white one turns white, over one pixel; a
  // white one within the amount of a black one turns black.
  const std::string grown = clamp01(e, "(" + lum(0, "$pos") + " - 1 + " + a + ") * " + reach + " + 1");
  const std::string shrunk = e.let("1 - " + clamp01(e, "(" + lum(1, "$pos") + " - 1 + " + a + ") * " + reach + " + 1"));
  const std::string dilate = clamp01(e, "amount * 100000000 + 1");
  g.output(g.pixels(e.body(e.let(shrunk + " + (" + grown + " - " + shrunk + ") * " + dilate)),
                    {{from_white, "input0"}, {from_black, "input1"}}));
  g.thumbnail({{"input", "shapes"}, {"amount", "16"}});
  return g.finish();
}

}  // namespace

// Listed in library_files.cpp.
std::vector<GraphMaker> mask_filter_graphs() { return {dilate_erode}; }

}  // namespace olv::library
