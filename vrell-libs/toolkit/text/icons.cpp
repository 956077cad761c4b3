/*
 * Draws the toolkit's icons by interpreting short text programs and rasterising them with FreeType
 * into 8-bit coverage bitmaps. A code point is looked up in a sorted table, its program is parsed
 * into shapes, and strokes and circles are reduced to plain polygons before they reach the canvas.
 * The canvas merges the polygons into one bitmap, which is moved out once the program has run.
 * Canvases on the same thread share one FreeType library handle.
 */
#include "vrell-libs/toolkit/text/icons.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <string_view>

namespace vrell::tk::text {
namespace {

// Icons are drawn on a 24 × 24 grid (y down) covering the em square.
// Commands, separated by ";":
//   M x y L x y ... Z          filled polygon
//   S w x y x y ...            polyline stroked w wide, round joins and ends
//   R x y w h                  filled rectangle
//   B x y w h sw               rectangle outline, stroke sw
//   C cx cy r                  disc
//   O cx cy r w                ring of stroke w
//   A cx cy r a0 a1 w          arc stroked w, angles in degrees clockwise from +x
//   P cx cy r a0 a1            filled sector
struct IconDef {
  char32_t code;
  std::string_view program;
};

// Must stay in ascending code order, because find does a binary search. Keep the array size equal
// to the number of entries: a larger size would add zero codes at the end and break the order.
// Tokens inside a program, the ";" included, need spaces around them, since run splits on
// whitespace.
constexpr std::array<IconDef, 107> kIcons{{
    {0xE024, "S 2 20 19 9 19 9 6 ; M 3 9 L 9 3 L 15 9 Z"},
    {0xE05C, "S 2 4 8 12 16 20 8"},
    {0xE066, "S 2 4 16 12 8 20 16"},
    {0xE08A, "A 12 14 7 180 360 2 ; M 1 13 L 9 13 L 5 18 Z"},
    {0xE08C, "A 12 14 7 180 360 2 ; M 15 13 L 23 13 L 19 18 Z"},
    {0xE094, "A 12 12 8 -60 240 2 ; M 14 1 L 22 5 L 15 10 Z"},
    {0xE098, "B 3 3 18 18 2 ; S 2 6 18 18 6"},
    {0xE136, "M 6 9 L 18 9 L 12 16 Z"},
    {0xE13A, "M 9 6 L 16 12 L 9 18 Z"},
    {0xE150, "R 3 14 3 7 ; R 8 8 3 13 ; R 13 11 3 10 ; R 18 5 3 16"},
    {0xE154, "S 2 3 20 7 17 10 12 14 7 17 5 21 4"},
    {0xE17A, "B 3 4 18 12 2 ; M 7 15 L 13 15 L 7 21 Z"},
    {0xE18A, "O 12 12 8 2"},
    {0xE18C, "O 12 12 8 2 ; P 12 12 8 90 270"},
    {0xE18E, "O 12 12 8 2 ; P 12 12 8 135 315"},
    {0xE19A, "B 3 5 18 14 2 ; M 5 17 L 10 10 L 14 15 L 16 13 L 19 17 Z"},
    {0xE1AA, "C 8 14 4 ; C 13 11 5 ; C 17 15 4 ; R 8 14 9 5"},
    {0xE1B4, "C 8 9 3.5 ; C 12 7 4.5 ; C 16 10 3.5 ; R 8 9 8 4.5 ; S 2 8 17 6 21 ; S 2 13 17 11 21 ; S 2 18 17 16 21"},
    {0xE1BC, "R 4 4 7 7 ; R 13 4 7 7 ; R 4 13 7 7 ; B 13 13 7 7 2"},
    {0xE1C8, "O 12 12 9 2 ; M 12 5 L 15 12 L 12 19 L 9 12 Z"},
    {0xE1D0, "S 2 3 8 3 3 8 3 ; S 2 16 3 21 3 21 8 ; S 2 3 16 3 21 8 21 ; S 2 21 16 21 21 16 21"},
    {0xE1DA, "O 12 12 8 2 ; S 2 12 12 18 6"},
    {0xE1EC, "M 12 3 L 21 20 L 3 20 Z"},
    {0xE1EE, "B 3 3 18 18 2 ; C 8 8 1.8 ; C 16 8 1.8 ; C 12 12 1.8 ; C 8 16 1.8 ; C 16 16 1.8"},
    {0xE1FE, "B 4 4 16 16 2 ; S 2 8 12 16 12 ; S 2 12 8 12 16"},
    {0xE20C, "B 4 4 16 16 2 ; R 8 4 8 5 ; R 8 14 8 6"},
    {0xE210, "O 12 12 8 1.2 ; O 12 12 5 1.5 ; C 12 12 2.5"},
    {0xE21C, "S 2 7 4 7 20 ; S 2 17 4 17 20"},
    {0xE228, "S 2 6 3 6 21 ; S 2 12 3 12 21 ; S 2 18 3 18 21 ; R 4 13 4 3 ; R 10 7 4 3 ; R 16 15 4 3"},
    {0xE236, "S 2 6 3 14 3 19 8 19 21 6 21 6 3 ; S 2 9 14 15 14 ; S 2 12 11 12 17"},
    {0xE248, "B 4 4 16 16 2 ; R 8 4 8 5 ; B 8 14 8 6 1.5"},
    {0xE24A, "S 2 6 3 14 3 19 8 19 21 6 21 6 3 ; S 2 14 3 14 8 19 8"},
    {0xE256, "S 2 3 6 9 6 11 8 21 8 21 19 3 19 3 6"},
    {0xE25A, "M 3 6 L 9 6 L 11 8 L 21 8 L 21 19 L 3 19 Z"},
    {0xE266, "M 3 4 L 21 4 L 14 12 L 14 20 L 10 18 L 10 12 Z"},
    {0xE278, "S 2 12 20 12 12 6 5 ; S 2 12 12 18 5 ; C 12 20 2"},
    {0xE288, "O 12 12 9 2 ; S 1.5 3 12 21 12 ; S 1.5 12 3 12 21"},
    {0xE28C, "O 12 12 9 2 ; P 12 12 9 180 360"},
    {0xE296, "B 3 3 18 18 1.5 ; S 1.5 9 3 9 21 ; S 1.5 15 3 15 21 ; S 1.5 3 9 21 9 ; S 1.5 3 15 21 15"},
    {0xE2A2, "B 3 7 18 10 2 ; S 2 7 12 11 12"},
    {0xE2B8, "M 6 3 L 18 3 L 12 12 Z ; M 12 12 L 18 21 L 6 21 Z"},
    {0xE2CA, "S 2 6 3 14 3 19 8 19 21 6 21 6 3 ; S 2 12 8 12 14 ; M 8 13 L 16 13 L 12 18 Z"},
    {0xE2D2, "O 9 12 6 2 ; O 15 12 6 2"},
    {0xE2E2, "O 8.5 12 4.5 2 ; O 15.5 12 4.5 2"},
    {0xE2E4, "O 7 12 4 2 ; O 17 12 4 2 ; S 2 4 20 20 4"},
    {0xE2F0, "S 2 8 6 21 6 ; S 2 8 12 21 12 ; S 2 8 18 21 18 ; C 4 6 1.5 ; C 4 12 1.5 ; C 4 18 1.5"},
    {0xE2F6, "S 2 3 6 10 6 ; S 2 8 12 16 12 ; S 2 13 18 21 18"},
    {0xE30C, "O 10 10 6 2 ; S 2.5 14.5 14.5 21 21"},
    {0xE316, "C 12 9 6 ; M 7 12 L 17 12 L 12 22 Z"},
    {0xE31E, "S 2 4 7 10 7 ; S 2 7 4 7 10 ; S 2 14 7 20 7 ; S 2 4 17 10 17 ; S 2 14 15 20 15 ; S 2 14 19 20 19"},
    {0xE32A, "S 2 5 12 19 12"},
    {0xE348, "B 3 4 18 12 2 ; M 7 15 L 13 15 L 7 21 Z ; S 1.5 12 7 12 13 ; S 1.5 9 10 15 10"},
    {0xE390, "B 4 8 16 13 2 ; S 2 4 8 8 3 16 3 20 8 ; S 2 12 3 12 8"},
    {0xE392, "O 12 12 8 2 ; C 12 12 4"},
    {0xE39C, "S 2 4 20 8 10 16 14 20 4 ; C 4 20 2 ; C 20 4 2"},
    {0xE3E2, "C 12 10 5 ; M 8 12 L 16 12 L 12 20 Z"},
    {0xE422, "S 2 3 7 9 7 15 17 21 17 ; S 2 3 17 9 17 15 7 21 7"},
    {0xE428, "B 3 7 18 10 2 ; R 3 7 9 10"},
    {0xE42A, "S 2 3 12 15 12 ; M 13 7 L 19 12 L 13 17 Z ; S 2 21 4 21 20"},
    {0xE434, "S 2 3 17 21 17 ; M 4 21 L 7 18 L 10 21 Z ; M 14 21 L 17 18 L 20 21 Z ; S 2 5 13 10 7 14 11 19 5"},
    {0xE45E, "B 5 5 14 14 2"},
    {0xE464, "R 4 4 7 7 ; R 13 4 7 7 ; R 4 13 7 7 ; R 13 13 7 7"},
    {0xE466, "O 9 12 6 2 ; C 15 12 6"},
    {0xE46A, "M 12 2 L 14.9 8.6 L 22 9.3 L 16.6 14 L 18.2 21 L 12 17.3 L 5.8 21 L 7.4 14 L 2 9.3 L 9.1 8.6 Z"},
    {0xE472, "O 12 12 8 2 ; C 9 9 1.6 ; C 15 9 1.6 ; C 9 15 1.6"},
    {0xE48A, "S 2.5 5 5 19 5 ; S 2.5 12 5 12 20"},
    {0xE4A6, "S 2 4 6 20 6 ; S 2 9 6 9 3 15 3 15 6 ; S 2 6 6 7 21 17 21 18 6"},
    {0xE4E0, "S 2 12 3 22 21 2 21 12 3 ; S 2 12 9 12 14 ; C 12 17.5 1.3"},
    {0xE4F6, "S 2.5 5 5 19 19 ; S 2.5 19 5 5 19"},
    {0xE50A, "S 2 12 2 12 22 ; R 6 5 12 5 ; R 8 14 8 5"},
    {0xE50C, "S 2 2 12 22 12 ; R 5 6 5 12 ; R 14 8 5 8"},
    {0xE50E, "S 2 3 2 3 22 ; R 6 5 14 5 ; R 6 14 9 5"},
    {0xE512, "S 2 2 3 22 3 ; R 5 6 5 14 ; R 14 6 5 9"},
    {0xE534, "S 2 3 9 8 5 14 9 20 5 ; S 2 3 17 8 13 14 17 20 13"},
    {0xE546, "S 2 3 3 3 21 ; S 2 21 3 21 21 ; R 9 6 6 12"},
    {0xE568, "S 3 4 20 14 10 ; O 17 7 3.5 2"},
    {0xE5A2, "S 2 3 3 21 3 ; S 2 3 21 21 21 ; R 6 9 12 6"},
    {0xE5B8, "O 12 12 8 2 ; P 12 12 8 0 120"},
    {0xE5D2, "S 2 3 8 15 8 ; S 2 3 12 18 12 ; S 2 3 16 15 16 ; C 19 12 2.5"},
    {0xE5D4, "S 3 5 19 13 11 ; O 16 8 4 2.5"},
    {0xE5DE, "S 2 11 5 5 5 5 19 19 19 19 13 ; S 2 12 12 20 4 ; S 2 14 4 20 4 20 10"},
    {0xE626, "B 3 5 18 15 2 ; R 3 5 18 4"},
    {0xE67C, "C 5 12 2.5 ; C 19 6 2.5 ; C 19 18 2.5 ; S 1.5 5 12 19 6 ; S 1.5 5 12 19 18"},
    {0xE69A, "B 2 4 20 16 1.5 ; R 7 9 4 4 ; R 13 11 4 4"},
    {0xE6A2, "M 12 2 L 14 10 L 22 12 L 14 14 L 12 22 L 10 14 L 2 12 L 10 10 Z"},
    {0xE6B6, "S 2.5 4 20 15 9 ; M 18 2 L 19 5 L 22 6 L 19 7 L 18 10 L 17 7 L 14 6 L 17 5 Z"},
    {0xE6B8, "S 2 3 12 21 12 ; S 2 3 7 3 17 ; S 2 21 7 21 17"},
    {0xE6C8, "R 4 4 16 16"},
    {0xE6CE, "B 5 5 14 14 1.5 ; R 3 3 4 4 ; R 17 3 4 4 ; R 3 17 4 4 ; R 17 17 4 4"},
    {0xE6D0, "S 2 12 3 21 10 17 21 7 21 3 10 12 3"},
    {0xE6DE, "S 2 3 6 8 9 16 3 21 6 ; S 2 3 12 8 15 16 9 21 12 ; S 2 3 18 8 21 16 15 21 18"},
    {0xE6EC, "S 2.5 4 20 16 8 ; M 15 5 L 19 9 L 21 7 L 17 3 Z ; M 3 21 L 4 17 L 7 20 Z"},
    {0xE79E, "S 2 4 4 4 20 20 20 ; S 2 8 16 19 5 ; S 2 12 5 19 5 19 12"},
    {0xE7AE, "S 2 3 19 12 5 21 19 3 19 ; S 2 8 19 12 12"},
    {0xE7C8, "M 6 4 L 18 14 L 12 15 L 15 21 L 13 22 L 10 16 L 6 20 Z"},
    {0xE8C4, "O 12 12 3.5 2 ; S 2 2 12 7 7 12 5.5 17 7 22 12 17 17 12 18.5 7 17 2 12"},
    {0xEA9A, "S 2 2 12 3.5 8 5.5 6.2 7.5 8 9 12 10.5 16 12.5 17.8 14.5 16 16 12 17.5 8 19.5 6.2 21.5 8 22 10"},
    {0xEAC4, "S 3 4 20 14 10 ; C 17 7 4 ; C 5 19 2"},
    {0xEAF0, "S 2 12 15 12 4 ; M 7 8 L 12 2 L 17 8 Z ; S 2 4 13 4 21 20 21 20 13"},
    {0xEB00, "S 2 4 18 12 4 20 18 ; C 4 18 2 ; C 12 4 2 ; C 20 18 2"},
    {0xEB42, "B 3 7 18 10 1.5 ; R 3 7 5 10 ; R 8 9 4 6"},
    {0xEBB6, "S 2 3 8 3 3 8 3 ; S 2 16 3 21 3 21 8 ; S 2 3 16 3 21 8 21 ; S 2 21 16 21 21 16 21 ; S 2 5 12 19 12"},
    {0xEBE4, "S 2.5 16 4 13 4 11 6 11 20 ; S 2.5 6 10 16 10"},
    {0xEC7C, "B 3 8 12 12 1.5 ; B 9 3 12 12 1.5 ; S 1.5 3 8 9 3 ; S 1.5 15 8 21 3 ; S 1.5 3 20 9 15 ; S 1.5 15 20 21 15"},
    {0xECA0, "B 3 9 18 11 2 ; S 2 9 9 9 5 15 5 15 9 ; S 2 3 13 21 13"},
    {0xECE0, "C 12 12 5"},
    {0xEE66, "O 12 12 9 2 ; S 2 12 11 12 17 ; C 12 7.5 1.3"},
}};

// With its stroke the box reaches from x = 1.25 to 13.25 on the grid, which fits the 0.6 em
// advance (14.4 units) that icon_advance gives it.
constexpr std::string_view kBoxProgram = "B 2 3.5 10.5 17 1.5";

// The icon square's top lies this many ems above the baseline.
constexpr float kTopEm = 0.865f;

struct Pt {
  float x, y;
};

// Accumulates the union of filled polygons (max of coverages) on a square
// bitmap; polygon points are in grid units.
class Canvas {
 public:
  // unit_ is pixels per grid unit, for example 16 / 24 = 0.667 at 16 px. It comes from px and not
  // from side, so a fractional size keeps its exact scale. The library is created by the first
  // canvas on a thread; while it is null, fill draws nothing and the bitmap stays blank.
  Canvas(int side, float px) : side_(side), unit_(px / 24.f), cov_(static_cast<std::size_t>(side) * side, 0) {
    if (!lib_.lib) FT_Init_FreeType(&lib_.lib);
  }

  // Renders all contours as one outline, so they interact through the fill rule; shapes from
  // separate calls are merged by maximum instead. Contours are closed implicitly, and those with
  // fewer than three points are dropped.
  void fill(const std::vector<std::vector<Pt>>& contours, bool even_odd = false) {
    if (!lib_.lib) return;
    std::vector<FT_Vector> pts;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const auto& c : contours) {
      if (c.size() < 3) continue;
      for (const Pt& p : c) {
        // FreeType wants 26.6 fixed point with y up, while the grid has y down. At 16 px the point
        // (3, 9) becomes (2, 6) in pixels and then (128, 640), since (16 - 6) * 64 = 640. Flipping
        // about side_ keeps the grid's top edge on the bitmap's top row even when px is
        // fractional.
        pts.push_back({std::lround(p.x * unit_ * 64.f), std::lround((static_cast<float>(side_) - p.y * unit_) * 64.f)});
        tags.push_back(FT_CURVE_TAG_ON);
      }
      // Each entry is the index of the contour's last point, not a count: two contours of 37
      // points give 36 and 73.
      ends.push_back(static_cast<short>(pts.size() - 1));
    }
    if (ends.empty()) return;
    FT_Outline o{};
    o.n_points = static_cast<short>(pts.size());
    o.n_contours = static_cast<short>(ends.size());
    o.points = pts.data();
    o.tags = tags.data();
    o.contours = ends.data();
    // Both circles of a ring run in the same direction, so the nonzero rule would fill the hole;
    // even-odd leaves it open.
    o.flags = even_odd ? FT_OUTLINE_EVEN_ODD_FILL : FT_OUTLINE_NONE;
    FT_Raster_Params params{};
    // Direct mode hands spans to the callback instead of writing a bitmap, which is what lets
    // overlapping shapes be merged. The clip flag makes clip_box, given in whole pixels, take
    // effect.
    params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
    params.gray_spans = &Canvas::spans;
    params.user = this;
    params.clip_box = {0, 0, side_, side_};
    FT_Outline_Render(lib_.lib, &o, &params);
  }

  // Must be the last call on a canvas: it moves the buffer out, and spans would then have nothing
  // to write into.
  std::vector<std::uint8_t> take() { return std::move(cov_); }

 private:
  static void spans(int y, int count, const FT_Span* s, void* user) {
    auto* c = static_cast<Canvas*>(user);
    // FreeType counts rows from the bottom and the bitmap from the top, so with a side of 16, y =
    // 15 is row 0.
    const int row = c->side_ - 1 - y;
    if (row < 0 || row >= c->side_) return;
    for (int i = 0; i < count; ++i) {
      for (int x = s[i].x; x < s[i].x + s[i].len; ++x) {
        if (x < 0 || x >= c->side_) continue;
        auto& v = c->cov_[static_cast<std::size_t>(row) * static_cast<std::size_t>(c->side_) + static_cast<std::size_t>(x)];
        // Taking the maximum keeps overlaps from adding up: coverages of 200 and 120 give 200,
        // where a sum would wrap past 255.
        v = std::max(v, s[i].coverage);
      }
    }
  }

  // The rasteriser's library, one per thread, released with the thread.
  struct Library {
    FT_Library lib = nullptr;
    ~Library() {
      if (lib) FT_Done_FreeType(lib);
    }
  };
  static thread_local Library lib_;
  int side_;
  float unit_;
  std::vector<std::uint8_t> cov_;
};

thread_local Canvas::Library Canvas::lib_;

// Points along an arc in steps of at most 10 degrees, with at least four steps. A sweep of 120
// degrees gives 12 steps and 13 points; a full circle gives 37, the last falling on the first.
// Angles run clockwise on screen because y points down.
std::vector<Pt> circle(Pt c, float r, float a0 = 0.f, float a1 = 360.f) {
  std::vector<Pt> out;
  const int n = std::max(4, static_cast<int>(std::ceil(std::abs(a1 - a0) / 10.f)));
  for (int i = 0; i <= n; ++i) {
    const float a = (a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n)) * std::numbers::pi_v<float> / 180.f;
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Draws one rectangle per segment and one disc per point; the discs form the round joins and ends.
// For "S 2 5 12 19 12" the half width is 1 and the normal is (0, 1), so the rectangle spans x 5 to
// 19 and y 11 to 13.
void stroke(Canvas& cv, const std::vector<Pt>& pts, float w) {
  const float h = w * 0.5f;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
    const Pt a = pts[i], b = pts[i + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    // Repeated points would divide by zero here; their discs are still drawn below.
    if (len <= 0.f) continue;
    const float nx = -dy / len * h, ny = dx / len * h;
    cv.fill({{{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}}});
  }
  for (const Pt& p : pts) cv.fill({circle(p, h)});
}

// Reads a command letter, then pulls its numbers from the same stream. The braces around the num()
// calls matter: initialiser lists are evaluated left to right, whereas the order of function
// arguments is not fixed.
void run(Canvas& cv, std::string_view program) {
  std::istringstream in{std::string(program)};
  std::string cmd;
  auto num = [&] {
    // A missing or malformed number reads as 0 and leaves the stream failed, which ends the main
    // loop after the current shape.
    float v = 0.f;
    in >> v;
    return v;
  };
  while (in >> cmd) {
    if (cmd == ";") continue;
    if (cmd == "M") {
      std::vector<Pt> poly;
      poly.push_back({num(), num()});
      // The token that ends this loop, normally "Z", is consumed with it.
      std::string t;
      while (in >> t && t == "L") poly.push_back({num(), num()});
      cv.fill({poly});
    } else if (cmd == "S") {
      const float w = num();
      std::vector<Pt> pts;
      std::string t;
      // The point count is open, so x is read as text to spot the ";". The list must hold complete
      // x y pairs, as stof throws on a token that is not a number.
      while (in >> t && t != ";") {
        const float x = std::stof(t);
        pts.push_back({x, num()});
      }
      stroke(cv, pts, w);
    } else if (cmd == "R") {
      const float x = num(), y = num(), w = num(), h = num();
      cv.fill({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}});
    } else if (cmd == "B") {
      const float x = num(), y = num(), w = num(), h = num(), s = num();
      // The first corner is repeated to close the outline. The stroke is centred on the edge, so
      // "B 3 5 18 14 2" covers x from 2 to 22.
      stroke(cv, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, s);
    } else if (cmd == "C") {
      const float x = num(), y = num(), r = num();
      cv.fill({circle({x, y}, r)});
    } else if (cmd == "O") {
      const float x = num(), y = num(), r = num(), w = num();
      // r is the middle of the stroke: radius 8 and width 2 give circles of 9 and 7. The clamp
      // matters when the width exceeds twice the radius, as a negative radius would still trace a
      // circle and cut a hole.
      cv.fill({circle({x, y}, r + w * 0.5f), circle({x, y}, std::max(0.f, r - w * 0.5f))}, true);
    } else if (cmd == "A") {
      const float x = num(), y = num(), r = num(), a0 = num(), a1 = num(), w = num();
      stroke(cv, circle({x, y}, r, a0, a1), w);
    } else if (cmd == "P") {
      const float x = num(), y = num(), r = num(), a0 = num(), a1 = num();
      auto pts = circle({x, y}, r, a0, a1);
      // The centre closes the arc into a sector; without it the shape would be cut off along the
      // chord.
      pts.push_back({x, y});
      cv.fill({pts});
    }
  }
}

// lower_bound gives the first code not below c, so the equality test is needed: 0xE18B lands on
// 0xE18C and yields null.
const IconDef* find(char32_t c) {
  auto it = std::lower_bound(kIcons.begin(), kIcons.end(), c, [](const IconDef& d, char32_t v) { return d.code < v; });
  return it != kIcons.end() && it->code == c ? &*it : nullptr;
}

}  // namespace

bool has_icon(char32_t c) { return c != kReplacementBox && find(c) != nullptr; }

float icon_advance(char32_t c) { return c == kReplacementBox ? 0.6f : 1.f; }

CoverageBitmap rasterize_icon(char32_t c, float px) {
  CoverageBitmap bm;
  const IconDef* def = c == kReplacementBox ? nullptr : find(c);
  const std::string_view program = def ? def->program : kBoxProgram;
  // Written as a negation so that NaN is rejected too. The caller then gets the default bitmap.
  if (!(px > 0.f) || !std::isfinite(px)) return bm;
  // Rounding up keeps the last partial pixel: 16.5 px gives a side of 17, with the drawing still
  // scaled to 16.5.
  const int side = std::max(1, static_cast<int>(std::ceil(px)));
  Canvas cv(side, px);
  run(cv, program);
  bm.width = side;
  bm.height = side;
  bm.left = 0;
  // Rows from the baseline up to the bitmap's top: at 16 px, 13.84 rounds to 14.
  bm.top = static_cast<int>(std::lround(kTopEm * px));
  bm.coverage = cv.take();
  return bm;
}

}  // namespace vrell::tk::text
