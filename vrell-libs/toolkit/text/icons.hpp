#pragma once
// The toolkit's drawn icons: vector pictures keyed by private-use code
// point, rasterised at any pixel size like glyphs of a font. They fill a
// square of one em whose centre sits at the height of the middle of a
// capital letter, and advance by one em. Code point 0 is the replacement
// box drawn for characters no font has.
#include <cstdint>
#include <vector>

namespace vrell::tk::text {

inline constexpr char32_t kReplacementBox = 0;

// Antialiased coverage (0-255), row-major; `left` is the offset of the
// first column from the pen, `top` the distance of the first row above the
// baseline.
struct CoverageBitmap {
  int width = 0;
  int height = 0;
  int left = 0;
  int top = 0;
  std::vector<std::uint8_t> coverage;
};

bool has_icon(char32_t c);
// Advance in ems (1 for icons, 0.6 for the replacement box).
float icon_advance(char32_t c);
// Rasterises the icon (or the box, for 0) for an em of `px` pixels.
CoverageBitmap rasterize_icon(char32_t c, float px);

}  // namespace vrell::tk::text
