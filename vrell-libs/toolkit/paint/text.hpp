#pragma once
// The text interface the painter calls: a text backend lays text out into a
// galley (rows of positioned glyphs with texture coordinates into the font
// atlas) and measures it. The real backend (font files, shaping, atlas) is a
// library of its own; `FixedAdvanceText` is the stand-in every headless test
// and benchmark uses: each character is one box of a fixed advance.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/paint/color.hpp"

namespace vrell::tk {

struct ImageData;
struct TextureUpload;

// Strong is the bold face of the proportional family (its fallbacks are the
// proportional family's).
enum class FontFamily : std::uint8_t { Proportional, Monospace, Strong };

struct FontId {
  float size = 12.f;
  FontFamily family = FontFamily::Proportional;
  constexpr bool operator==(const FontId&) const = default;
};

// A texture known to the renderer. 0 is the font atlas, whose texel at uv
// (0, 0) is opaque white, so untextured shapes sample it too.
struct TextureId {
  std::uint64_t value = 0;
  constexpr bool operator==(const TextureId&) const = default;
};

// Text that cannot be seen whole costs no more than what can be shown:
// before a text is laid out, each of its lines longer than
// kMaxLaidOutLineBytes is cut there (between characters) and ends in "…",
// and the whole is cut at kMaxLaidOutBytes. A line of 4096 characters is
// tens of thousands of points wide, far past any screen.
inline constexpr std::size_t kMaxLaidOutLineBytes = 4096;
inline constexpr std::size_t kMaxLaidOutBytes = 1 << 20;
// The text as it is laid out: `text` itself when nothing is cut, else the
// cut copy written into `scratch`.
std::string_view text_to_lay_out(std::string_view text, std::string& scratch);

// What to lay out: a text, its font and colour, and a wrap width (infinite
// for one row). `elide` replaces the end of a too-long single row by "…".
struct LayoutJob {
  std::string text;
  FontId font;
  Color32 color = Color32::white();
  float wrap_width = std::numeric_limits<float>::infinity();
  bool elide = false;
};

struct Glyph {
  // Top-left corner and size of the glyph's box relative to the galley's
  // origin, in points.
  Rect rect;
  // Texture coordinates into the font atlas, normalised.
  Rect uv;
  // Byte offset of the character in the galley's text.
  std::uint32_t byte_offset = 0;
};

struct GalleyRow {
  Rect rect;  // relative to the galley's origin
  std::uint32_t first_glyph = 0;
  std::uint32_t glyph_count = 0;
  bool ends_with_newline = false;
};

struct Galley {
  LayoutJob job;
  std::vector<GalleyRow> rows;
  std::vector<Glyph> glyphs;
  // The laid-out size; also when the text is empty (one empty row).
  Vec2 size;
  // Whether the text had to be elided.
  bool elided = false;
};

class TextBackend {
 public:
  virtual ~TextBackend() = default;
  virtual std::shared_ptr<const Galley> layout(LayoutJob job) = 0;
  // The height of one row of text in this font.
  virtual float row_height(FontId font) = 0;
  // The advance of one row of `text` without wrapping.
  virtual float text_width(std::string_view text, FontId font) { return layout({std::string(text), font})->size.x; }
  // Called once per frame; a caching backend drops what went unused.
  virtual void begin_frame(float pixels_per_point) { (void)pixels_per_point; }
  virtual TextureId atlas() const { return {}; }
  // The atlas's new image when it changed since the last call (the first
  // call gives the initial image); false when unchanged. The texel at uv
  // (0, 0) must stay opaque white.
  virtual bool take_atlas_update(ImageData& out) { (void)out; return false; }
  // The atlas's changes since the last call, appended to `out` as uploads
  // of the font atlas: the whole image when it is new (rebuilt, grown), or
  // else only the rectangles that changed, each with its texel offset.
  // False when unchanged. The default gives the whole image.
  virtual bool take_atlas_changes(std::vector<TextureUpload>& out);
  // Changes whenever galleys laid out earlier may no longer be drawn as they
  // are (new fonts, another pixel size, an atlas that was rebuilt); whoever
  // keeps galleys across frames drops them then.
  virtual std::uint64_t generation() const { return 0; }
};

// Every code point advances 0.6 × size; rows are 1.25 × size high. Glyph
// boxes span 0.5 × size by 0.7 × size and sample the atlas's white texel,
// so painted text shows as boxes. Spaces have no box. Wraps at spaces when a
// wrap width is given, and elides with "…" when asked.
class FixedAdvanceText final : public TextBackend {
 public:
  std::shared_ptr<const Galley> layout(LayoutJob job) override;
  float row_height(FontId font) override { return font.size * 1.25f; }
  float text_width(std::string_view text, FontId font) override;
  // A single white texel.
  bool take_atlas_update(ImageData& out) override;

  static float advance(FontId font) { return font.size * 0.6f; }

 private:
  bool atlas_sent_ = false;
};

// Number of code points of UTF-8 text (invalid bytes count as one each).
std::size_t utf8_length(std::string_view text);

}  // namespace vrell::tk
