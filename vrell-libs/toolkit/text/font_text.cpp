/*
 * Implements the public text backend on top of Impl. A frame starts with begin_frame(), which
 * applies new fonts, a new scale or a rebuilt atlas; layout() then serves galleys from the cache
 * or computes them, adding glyphs to the atlas as it goes. The atlas is fetched after the layouts,
 * whole or as changed rectangles, and fetching it clears the record of changes.
 */
#include "vrell-libs/toolkit/text/font_text_impl.hpp"

namespace vrell::tk::text {

FontText::FontText(FontDefinitions defs, LogFn log) : impl_(std::make_unique<Impl>(std::move(defs), std::move(log))) {}
// Defined here because the unique_ptr needs the complete Impl to delete it.
FontText::~FontText() = default;

std::shared_ptr<const Galley> FontText::layout(LayoutJob job) {
  Impl& s = *impl_;
  if (job.text.size() > kMaxLaidOutLineBytes) {
    std::string scratch;
    if (const std::string_view shown = text_to_lay_out(job.text, scratch); shown.size() != job.text.size())
      job.text = std::move(scratch);
  }
  // Taken after a long text has been cut and before the job is moved away, since the insertion
  // below needs it.
  JobKey key = key_of(job);
  if (auto it = s.cache.find(key); it != s.cache.end()) {
    ++s.stats.cache_hits;
    Impl::Cached& c = it->second;
    c.last_used = s.frame;
    for (const auto& g : c.galleys)
      if (g->job.color == job.color) return g;
    // Only the colour differs, so the shaped galley is copied. The copy has to join the cached
    // list, because a growing atlas rescales the texture coordinates of the galleys it finds
    // there.
    auto g = std::make_shared<Galley>(*c.galleys.front());
    g->job.color = job.color;
    c.galleys.push_back(g);
    return g;
  }
  // The galley enters the cache after it is computed. If the atlas grows on the way, the cached
  // galleys are rescaled, while this one takes its coordinates from the final size.
  auto g = s.compute(std::move(job));
  s.cache.emplace(std::move(key), Impl::Cached{{g}, s.frame});
  return g;
}

float FontText::row_height(FontId font) {
  Impl& s = *impl_;
  return s.row_px(s.family(font.family), s.px_of(font.size)) / s.ppp;
}

float FontText::text_width(std::string_view text, FontId font) {
  std::string scratch;
  // Goes through the cache, so drawing the same job afterwards, in whatever colour, shapes nothing
  // again.
  return layout({std::string(text_to_lay_out(text, scratch)), font})->size.x;
}

void FontText::begin_frame(float pixels_per_point) {
  Impl& s = *impl_;
  ++s.frame;
  bool reset = false;
  if (s.pending) {
    // Loading replaces the faces, and glyph keys hold face indices, so the old glyphs have to go
    // as well.
    s.load(std::move(*s.pending));
    s.pending.reset();
    s.reset_atlas();
    reset = true;
  }
  // An unusable scale is ignored and the last one stays. A new scale keeps the atlas, as glyph
  // keys include the pixel size, but drops the galleys, whose boxes were rounded for the old
  // scale.
  if (std::isfinite(pixels_per_point) && pixels_per_point > 0.f && pixels_per_point != s.ppp) {
    s.ppp = pixels_per_point;
    reset = true;
  }
  // A full atlas is rebuilt here rather than when it fills up, as galleys of that frame still
  // point at its texels.
  if (s.atlas_full) {
    s.reset_atlas();
    reset = true;
  }
  if (reset) {
    s.cache.clear();
    ++s.gen;
    return;
  }
  // Galleys unused for a whole frame go, unless someone still holds them.
  std::erase_if(s.cache, [&](const auto& kv) {
    // A galley last used in frame 5 survives frame 6 and may go in frame 7. A use count of one
    // means that the cache alone holds it.
    return kv.second.last_used + 1 < s.frame &&
           std::all_of(kv.second.galleys.begin(), kv.second.galleys.end(),
                       [](const auto& g) { return g.use_count() == 1; });
  });
}

bool FontText::take_atlas_update(ImageData& out) {
  Impl& s = *impl_;
  if (!s.atlas_dirty) return false;
  s.atlas_dirty = false;
  s.atlas_whole = false;
  s.atlas_rects.clear();
  out = s.atlas;
  return true;
}

bool FontText::take_atlas_changes(std::vector<TextureUpload>& out) {
  Impl& s = *impl_;
  if (!s.atlas_dirty) return false;
  if (s.atlas_whole) {
    ImageData whole;
    take_atlas_update(whole);
    out.push_back({TextureManager::kFontAtlas, "font atlas", std::move(whole), TextureOptions::font_atlas(), std::nullopt});
    return true;
  }
  // One rectangle per shelf row: the glyphs added to a shelf lie side by
  // side, so their bounding box is little more than themselves.
  std::sort(s.atlas_rects.begin(), s.atlas_rects.end());
  std::vector<std::array<int, 4>> boxes;  // x0, y0, x1, y1
  for (const auto& [x, y, w, h] : s.atlas_rects) {
    // Glyphs on one shelf share its top, so y identifies the shelf. Rectangles 8 by 9 at (10, 3)
    // and 7 by 11 at (19, 3) merge into the box from (10, 3) to (26, 14).
    auto it = std::find_if(boxes.begin(), boxes.end(), [&](const auto& b) { return b[1] == y; });
    if (it == boxes.end()) {
      boxes.push_back({x, y, x + w, y + h});
    } else {
      (*it)[0] = std::min((*it)[0], x);
      (*it)[2] = std::max((*it)[2], x + w);
      (*it)[3] = std::max((*it)[3], y + h);
    }
  }
  for (const auto& [x0, y0, x1, y1] : boxes) {
    ImageData part{static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0), {}};
    part.pixels.reserve(static_cast<std::size_t>(part.width) * part.height);
    for (int y = y0; y < y1; ++y) {
      // Rows in the atlas lie kAtlasWidth pixels apart, while the part is packed without gaps.
      const auto row = s.atlas.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kAtlasWidth;
      part.pixels.insert(part.pixels.end(), row + x0, row + x1);
    }
    out.push_back({TextureManager::kFontAtlas, "font atlas", std::move(part), TextureOptions::font_atlas(),
                   std::array{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0)}});
  }
  s.atlas_rects.clear();
  s.atlas_dirty = false;
  return true;
}

std::uint64_t FontText::generation() const { return impl_->gen; }

void FontText::set_definitions(FontDefinitions defs) { impl_->pending = std::move(defs); }
const FontDefinitions& FontText::definitions() const {
  // Definitions still waiting for the next frame are returned in preference to the loaded ones, so
  // a caller reads back what it has just set.
  return impl_->pending ? *impl_->pending : impl_->defs;
}

}  // namespace vrell::tk::text
