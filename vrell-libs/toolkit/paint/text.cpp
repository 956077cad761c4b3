/*
 * Lays text out as boxes of one fixed advance and wraps atlas images as texture uploads. Text is
 * first split into characters held as byte ranges, their indices are then grouped into rows, and
 * the rows become glyph boxes whose byte offsets point back into the galley's text. Measuring
 * follows the same sequence rule and advance as layout, but ignores rows and counts newlines too.
 * Between calls, only the flag that the atlas was handed out is kept.
 */
#include "vrell-libs/toolkit/paint/text.hpp"

#include <cmath>

#include "vrell-libs/toolkit/paint/texture.hpp"

namespace vrell::tk {

// No offset is given, so the upload counts as the whole texture. Asking consumes the change, and
// `out` stays untouched when there is none.
bool TextBackend::take_atlas_changes(std::vector<TextureUpload>& out) {
  ImageData image;
  if (!take_atlas_update(image)) return false;
  out.push_back({TextureId{0}, "font atlas", std::move(image), TextureOptions::font_atlas(), std::nullopt});
  return true;
}
namespace {

// Length in bytes of the UTF-8 sequence starting with `lead`.
std::size_t seq_len(unsigned char lead) {
  // The leading bits decide: 0xC3 >> 5 is 6, so two bytes. A stray continuation byte such as 0x80
  // matches no test and counts as 1, so callers always advance.
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}

struct Char {
  std::uint32_t offset;
  std::uint32_t len;
  bool space;
  bool newline;
};

std::vector<Char> split_chars(std::string_view text) {
  std::vector<Char> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = seq_len(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text becomes single bytes, keeping every range inside
    // it.
    if (i + n > text.size()) n = 1;
    out.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(n), text[i] == ' ', text[i] == '\n'});
    i += n;
  }
  return out;
}

constexpr std::string_view kEllipsis = "\u2026";

}  // namespace

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) {
    const std::size_t l = seq_len(static_cast<unsigned char>(text[i]));
    // Same rule as split_chars, so both agree on the number of characters.
    i += i + l > text.size() ? 1 : l;
  }
  return n;
}

bool FixedAdvanceText::take_atlas_update(ImageData& out) {
  if (atlas_sent_) return false;
  atlas_sent_ = true;
  out = ImageData::filled(1, 1, Color32::white());
  return true;
}

float FixedAdvanceText::text_width(std::string_view text, FontId font) {
  return static_cast<float>(utf8_length(text)) * advance(font);
}

std::shared_ptr<const Galley> FixedAdvanceText::layout(LayoutJob job) {
  auto g = std::make_shared<Galley>();
  const float adv = advance(job.font);
  const float row_h = row_height(job.font);
  // An infinite, zero or negative width turns off both wrapping and eliding.
  const bool wrap = std::isfinite(job.wrap_width) && job.wrap_width > 0.f;

  std::vector<Char> chars = split_chars(job.text);
  if (job.elide && wrap) {
    // One row: keep as many characters as fit together with the ellipsis.
    const auto fit = static_cast<std::size_t>(std::floor(job.wrap_width / adv));
    if (chars.size() > fit) {
      // With advance 6 and width 33, five characters fit, so eight become four plus the ellipsis.
      // When none fits, the ellipsis stands alone.
      const std::size_t keep = fit == 0 ? 0 : fit - 1;
      std::string text = job.text.substr(0, keep < chars.size() ? chars[keep].offset : job.text.size());
      text += kEllipsis;
      job.text = std::move(text);
      // Split again, since glyph offsets must refer to the shortened text.
      chars = split_chars(job.text);
      g->elided = true;
    }
  }

  // Break into rows: at newlines, and (when wrapping) before a word that
  // would cross the wrap width; a word longer than a row is cut.
  std::vector<std::pair<std::size_t, std::size_t>> rows;  // [begin, end) into chars, newline excluded
  std::vector<bool> newline_end;
  std::size_t begin = 0;
  // At least one character per row, or the wrapping loop below would never advance.
  const std::size_t per_row = wrap && !job.elide ? std::max<std::size_t>(1, static_cast<std::size_t>(job.wrap_width / adv)) : SIZE_MAX;
  // The extra step at i == size closes the last segment, so empty text gives one row and a final
  // newline adds an empty one.
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i == chars.size() || chars[i].newline) {
      // Wrap the segment [begin, i).
      std::size_t s = begin;
      while (i - s > per_row) {
        std::size_t cut = s + per_row;
        // With five per row, "abc defgh" has its cut at 'e'; the search goes back to the space and
        // the rows are "abc " and "defgh".
        std::size_t brk = cut;
        while (brk > s && !chars[brk].space) --brk;
        if (brk > s) cut = brk + 1;  // the space stays at the end of the row
        rows.emplace_back(s, cut);
        newline_end.push_back(false);
        s = cut;
      }
      rows.emplace_back(s, i);
      newline_end.push_back(i < chars.size());
      begin = i + 1;
    }
  }

  float width = 0.f;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto [b, e] = rows[r];
    GalleyRow row;
    const float y = static_cast<float>(r) * row_h;
    row.first_glyph = static_cast<std::uint32_t>(g->glyphs.size());
    for (std::size_t c = b; c < e; ++c) {
      // Spaces get no glyph but still take up a column, because x comes from the character index.
      if (chars[c].space) continue;
      const float x = static_cast<float>(c - b) * adv;
      const float box_w = job.font.size * 0.5f, box_h = job.font.size * 0.7f;
      const Vec2 min{x + (adv - box_w) * 0.5f, y + (row_h - box_h) * 0.5f};
      g->glyphs.push_back({Rect::from_min_size(min, {box_w, box_h}), Rect{}, chars[c].offset});
    }
    row.glyph_count = static_cast<std::uint32_t>(g->glyphs.size()) - row.first_glyph;
    // As with real fonts, spaces at the end of a wrapped row take no room.
    std::size_t shown = e;
    if (!newline_end[r] && r + 1 < rows.size())
      while (shown > b && chars[shown - 1].space) --shown;
    row.rect = Rect::from_min_size({0.f, y}, {static_cast<float>(shown - b) * adv, row_h});
    row.ends_with_newline = newline_end[r];
    width = std::max(width, row.rect.width());
    g->rows.push_back(row);
  }
  g->size = {width, static_cast<float>(rows.size()) * row_h};
  // Moved last, as the loop above still reads the job's font.
  g->job = std::move(job);
  return g;
}

}  // namespace vrell::tk
