#pragma once
// The real text backend: shapes text with the fonts of its definitions
// (fallback per character, bidirectional runs in visual order inside a
// left-to-right row), rasterises the glyphs into the font atlas at the
// frame's pixel size, and keeps laid-out galleys in a cache keyed by the
// whole layout job, so that a label seen every frame is shaped once.
//
// One backend per toolkit context: each context uploads its own font
// atlas. A context opened later (another window) starts from the main
// backend's definitions, `FontText(main.definitions())`, so it has the
// same fonts, the Arabic fallback included.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/toolkit/paint/text.hpp"
#include "vrell-libs/toolkit/text/fonts.hpp"

namespace vrell::tk::text {

class FontText final : public TextBackend {
 public:
  explicit FontText(FontDefinitions defs = FontDefinitions::defaults(), LogFn log = {});
  ~FontText() override;
  FontText(const FontText&) = delete;
  FontText& operator=(const FontText&) = delete;

  std::shared_ptr<const Galley> layout(LayoutJob job) override;
  float row_height(FontId font) override;
  float text_width(std::string_view text, FontId font) override;
  void begin_frame(float pixels_per_point) override;
  TextureId atlas() const override { return {}; }
  bool take_atlas_update(ImageData& out) override;
  // Only the rectangles of glyphs rasterised since the last upload, one per
  // shelf row, unless the atlas is new, rebuilt or grown.
  bool take_atlas_changes(std::vector<TextureUpload>& out) override;
  std::uint64_t generation() const override;

  // New definitions take effect at the next frame.
  void set_definitions(FontDefinitions defs);
  const FontDefinitions& definitions() const;

 private:
  // The tests look inside: which font and glyph drew each piece of a text.
  friend struct FontTextProbe;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrell::tk::text
