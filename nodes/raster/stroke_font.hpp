#pragma once
// The built-in single-stroke font of the text node. Glyphs are polylines on
// a small integer grid: x runs 0..4 left to right, y runs 0..8 top to bottom;
// capitals and digits span rows 0..6 (row 6 is the baseline), rows 7 and 8
// hold descenders. One character advances 6 units; lines are 10 units apart.
#include <cstdint>
#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace olv {

inline constexpr float kStrokeFontAdvance = 6.0f;
inline constexpr float kStrokeFontLineHeight = 10.0f;
inline constexpr float kStrokeFontCapHeight = 6.0f;
inline constexpr float kStrokeFontGlyphWidth = 4.0f;

// One entry of the font table: a code point and its glyph text. The glyph
// text lists strokes separated by single spaces; each stroke is a run of
// digit pairs, one (x, y) point per pair.
struct StrokeFontEntry {
  char32_t character;
  const char* strokes;
};

// The 86 entries of the font, in lookup order.
extern const std::array<StrokeFontEntry, 86> kStrokeFontTable;

struct GlyphPoint {
  int x;
  int y;
};

// A parsed glyph: the points of all strokes back to back, and where each
// stroke ends in that list. A stroke of one point is a dot.
struct StrokeGlyph {
  std::vector<GlyphPoint> points;
  std::vector<std::uint32_t> stroke_ends;  // exclusive end index of each stroke
};

// Parses a glyph text: empty runs between spaces are skipped, a trailing
// unpaired character is ignored, and a character code below '0' counts as 0.
StrokeGlyph parse_stroke_glyph(std::string_view text);

// The parsed glyph of a character; a character the font lacks gets the
// question-mark glyph. The glyphs are parsed once per process.
const StrokeGlyph& stroke_glyph(char32_t c);

}  // namespace olv
