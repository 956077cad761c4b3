#pragma once
// A look inside the text engine for its tests: which font and glyph draws
// each piece of a text, and how often the layout cache was used.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/text/font_text_impl.hpp"

namespace vrell::tk::text {

struct FontTextProbe {
  // Layouts computed (each shapes its text) and layouts served from the cache.
  static LayoutStats stats(const FontText& t) { return t.impl_->stats; }

  // The font (by name) that draws a character of the family; empty when no
  // font has it (a replacement box is drawn).
  static std::string font_for(const FontText& t, char32_t c, FontFamily family) {
    FontText::Impl& s = *t.impl_;
    const int f = s.face_for(c, s.family(family));
    return f == kBoxFace ? std::string() : s.faces[static_cast<std::size_t>(f)].data.name;
  }

  // One row of text as shaped, in visual order (left to right): which font
  // and glyph draws each piece, and where.
  struct PlacedGlyph {
    std::string font;  // empty for a replacement box
    std::uint32_t glyph_index = 0;
    std::uint32_t byte_offset = 0;
    float x = 0.f;  // pen position in points
  };
  static std::vector<PlacedGlyph> glyph_run(FontText& t, std::string_view text, FontId font) {
    using Impl = FontText::Impl;
    Impl& s = *t.impl_;
    Impl::Shaped sh = s.shape(text, s.family(font.family), s.px_of(font.size));
    const std::vector<std::size_t> order = Impl::visual_order(sh, 0, sh.units.size());
    std::vector<PlacedGlyph> out;
    float pen = 0.f;
    for (std::size_t k : order) {
      const Impl::Unit& u = sh.units[k];
      for (std::uint32_t gi = u.first; gi < u.first + u.count; ++gi) {
        const Impl::ShapedGlyph& g = sh.glyphs[gi];
        PlacedGlyph p;
        if (g.face != kBoxFace) p.font = s.faces[static_cast<std::size_t>(g.face)].data.name;
        p.glyph_index = g.face == kBoxFace ? 0 : g.gid;
        p.byte_offset = u.byte;
        p.x = pen / s.ppp;
        out.push_back(std::move(p));
        pen += g.advance;
      }
    }
    return out;
  }

  // The glyph a font maps a character to before shaping (0 when none).
  static std::uint32_t nominal_glyph(const FontText& t, std::string_view font_name, char32_t c) {
    for (const FontText::Impl::Face& f : t.impl_->faces)
      if (f.data.name == font_name) return f.data.icons ? (has_icon(c) ? c : 0) : FT_Get_Char_Index(f.ft, c);
    return 0;
  }
};

}  // namespace vrell::tk::text
