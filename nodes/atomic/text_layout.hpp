#pragma once
// Layout of the text node: text preparation (typed "\n" breaks, the
// character cap, line splitting) and the stroke segments of the laid-out
// glyphs in pixel space.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/raster/capsule_raster.hpp"

namespace olv {

// At most this many characters (code points, line feeds included) are drawn.
inline constexpr std::size_t kTextMaxCharacters = 10000;

struct TextLayoutParams {
  float fontsize = 0.0f;                   // one 8-unit em as a fraction of the output height
  float position_x = 0.0f;                 // anchor in units of the output size, 0 = centre
  float position_y = 0.0f;
  std::array<float, 4> matrix{};           // [[m0, m1], [m2, m3]]
  std::int32_t alignment = 1;              // 0 left, 1 centre, other values right
};

// Replaces each typed backslash-n by a line feed, keeps the first 10000
// code points and splits at line feeds (always at least one line; a trailing
// line feed adds an empty last line). Bytes that are not valid UTF-8 become
// U+FFFD, one per byte.
std::vector<std::u32string> split_text_lines(std::string_view text);

// The stroke segments of all glyphs of all lines, in reading order.
std::vector<StrokeSegment> layout_text(const std::vector<std::u32string>& lines,
                                       const TextLayoutParams& params, std::uint32_t width,
                                       std::uint32_t height);

// Stroke radius in pixels: 0.35 grid units; 0 when not finite.
float text_stroke_radius(float fontsize, std::uint32_t height);

}  // namespace olv
