/*
 * Turns UTF-8 text into line segments in pixels. The text is first cut into lines of code points;
 * each glyph's strokes are then placed on the font grid, aligned, scaled, passed through the
 * matrix and moved to the anchor. The stroke radius is computed separately but from the same font
 * size and height, so thickness follows glyph size.
 */
#include "nodes/atomic/text_layout.hpp"

#include <cmath>

#include "core/numeric.hpp"
#include "core/text.hpp"
#include "nodes/raster/stroke_font.hpp"

namespace olv {

std::vector<std::u32string> split_text_lines(std::string_view text) {
  // Starting with one line keeps back() valid below and gives layout_text the non-empty list it
  // needs.
  std::vector<std::u32string> lines(1);
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < kTextMaxCharacters) {
    char32_t c;
    // Two bytes are consumed but one character is counted. A lone backslash at the end is decoded
    // as an ordinary character.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      c = U'\n';
      i += 2;
    } else {
      const Utf8Char u = decode_utf8(text, i);
      // Stepping one byte past an undecodable position guarantees that the loop advances.
      if (u.length == 0) {
        c = U'\uFFFD';
        i += 1;
      } else {
        c = u.code;
        i += u.length;
      }
    }
    ++count;
    if (c == U'\n')
      lines.emplace_back();
    else
      lines.back().push_back(c);
  }
  return lines;
}

std::vector<StrokeSegment> layout_text(const std::vector<std::u32string>& lines,
                                       const TextLayoutParams& p, std::uint32_t width,
                                       std::uint32_t height) {
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);
  // Pixels per font grid unit: font size 0.25 at height 512 gives 16. Width is left out, so a wide
  // output doesn't stretch the glyphs.
  const float unit = fmax_num(p.fontsize, 0.0f) * H * 0.125f;
  const float px = (p.position_x + 0.5f) * W;
  const float py = (p.position_y + 0.5f) * H;
  const auto [m0, m1, m2, m3] = p.matrix;
  // Needs at least one line, since size() − 1 would wrap around for none.
  const float half_height =
      (static_cast<float>(lines.size() - 1) * kStrokeFontLineHeight + kStrokeFontCapHeight) * 0.5f;

  std::vector<StrokeSegment> segments;
  std::size_t estimate = 0;
  // Six segments per character is only a reservation; the vector grows if more are needed.
  for (const std::u32string& line : lines) estimate += line.size() * 6;
  segments.reserve(estimate);

  for (std::size_t j = 0; j < lines.size(); ++j) {
    const std::u32string& line = lines[j];
    const float ly = static_cast<float>(j) * kStrokeFontLineHeight - half_height;
    const std::size_t n = line.size();
    // The last glyph counts with its own width, not the full advance, so no trailing gap shifts
    // the alignment.
    const float w = n > 0 ? static_cast<float>(n - 1) * kStrokeFontAdvance + kStrokeFontGlyphWidth
                          : 0.0f;
    const float a = p.alignment == 0 ? 0.0f : p.alignment == 1 ? -0.5f * w : -w;
    for (std::size_t i = 0; i < n; ++i) {
      const float cx = static_cast<float>(i) * kStrokeFontAdvance + a;
      const StrokeGlyph& glyph = stroke_glyph(line[i]);
      std::uint32_t begin = 0;
      // Each entry is the exclusive end of a stroke in the shared point list: ends 3 and 5 mean
      // points 0–2 and 3–4.
      for (const std::uint32_t end : glyph.stroke_ends) {
        auto to_pixel = [&](const GlyphPoint& g, float& X, float& Y) {
          const float u = (static_cast<float>(g.x) + cx) * unit;
          const float v = (static_cast<float>(g.y) + ly) * unit;
          // The anchor is added after the matrix, so the text turns and scales about the anchor.
          X = m0 * u + m1 * v + px;
          Y = m2 * u + m3 * v + py;
        };
        float x0, y0;
        to_pixel(glyph.points[begin], x0, y0);
        // A single-point stroke becomes a zero-length segment, so that dots are not lost.
        if (end - begin == 1) {
          segments.push_back({x0, y0, x0, y0, 1.0f});
        } else {
          for (std::uint32_t k = begin + 1; k < end; ++k) {
            float x1, y1;
            to_pixel(glyph.points[k], x1, y1);
            segments.push_back({x0, y0, x1, y1, 1.0f});
            x0 = x1;
            y0 = y1;
          }
        }
        begin = end;
      }
    }
  }
  return segments;
}

float text_stroke_radius(float fontsize, std::uint32_t height) {
  // Equals 0.35 · unit: font size 0.25 at height 512 gives 5.6 pixels. The matrix has no influence
  // on it.
  const float r = fmax_num(fontsize, 0.0f) * 0.7f * static_cast<float>(height) * 0.0625f;
  return std::isfinite(r) ? r : 0.0f;
}

}  // namespace olv
