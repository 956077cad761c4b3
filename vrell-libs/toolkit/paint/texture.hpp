#pragma once
// Textures the renderer holds: named, created or replaced in place, with
// their filtering and wrapping, freed on request. The context records every
// change as a delta that the renderer applies before drawing the frame.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk {

// An image of premultiplied colours, row-major, top row first.
struct ImageData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Color32> pixels;

  // From straight-alpha RGBA bytes (4 per pixel), premultiplied here; none
  // when the buffer does not hold width × height pixels.
  static std::optional<ImageData> from_unmultiplied_rgba(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> rgba);
  static ImageData filled(std::uint32_t width, std::uint32_t height, Color32 c) {
    return {width, height, std::vector<Color32>(static_cast<std::size_t>(width) * height, c)};
  }
};

enum class TextureFilter : std::uint8_t { Nearest, Linear };
enum class TextureWrap : std::uint8_t { Clamp, Repeat, MirroredRepeat };

struct TextureOptions {
  TextureFilter magnification = TextureFilter::Linear;
  TextureFilter minification = TextureFilter::Linear;
  TextureWrap wrap = TextureWrap::Clamp;
  bool mipmaps = false;
  static constexpr TextureOptions nearest_repeat() {
    return {TextureFilter::Nearest, TextureFilter::Nearest, TextureWrap::Repeat, false};
  }
  // The font atlas: its glyphs are drawn texel for pixel (the tessellator
  // puts text on whole physical pixels), where nearest sampling gives what
  // linear would, at a fraction of the cost in a software renderer.
  static constexpr TextureOptions font_atlas() {
    return {TextureFilter::Nearest, TextureFilter::Nearest, TextureWrap::Clamp, false};
  }
  constexpr bool operator==(const TextureOptions&) const = default;
};

struct TextureUpload {
  TextureId id;
  std::string name;
  ImageData image;
  TextureOptions options;
  // A patch: `image` goes at this texel (x, y) of the texture as it is,
  // which keeps its size and options. None: `image` is the whole texture.
  std::optional<std::array<std::uint32_t, 2>> offset{};
};

// What the renderer must do before drawing: uploads first, then frees.
struct TexturesDelta {
  std::vector<TextureUpload> set;
  std::vector<TextureId> free;
  bool is_empty() const { return set.empty() && free.empty(); }
};

struct TextureMeta {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureOptions options;
};

class TextureManager {
 public:
  // Id 0 is the font atlas, owned by the text backend.
  static constexpr TextureId kFontAtlas{0};

  // Creates the texture `name`, or replaces the image and options of the
  // existing texture of that name in place (same id). Fails for an empty
  // image, a pixel buffer of the wrong size, or a side above the limit.
  std::expected<TextureId, std::string> load(std::string_view name, ImageData image, TextureOptions options);
  // Replaces the image of an existing texture.
  std::expected<void, std::string> set(TextureId id, ImageData image, TextureOptions options);
  void free(TextureId id);
  std::optional<TextureId> find(std::string_view name) const;
  const TextureMeta* meta(TextureId id) const;
  std::size_t size() const { return meta_.size(); }

  // The largest width or height the renderer accepts (the shell sets it).
  std::uint32_t max_texture_side() const { return max_side_; }
  void set_max_texture_side(std::uint32_t side) { max_side_ = side > 0 ? side : max_side_; }

  // Records the font atlas's new image.
  void set_font_atlas(ImageData image);
  // The changes since the last call.
  TexturesDelta take_delta();

 private:
  std::expected<void, std::string> check(std::string_view name, const ImageData& image) const;
  std::uint64_t next_ = 1;
  std::uint32_t max_side_ = 8192;
  std::unordered_map<std::uint64_t, TextureMeta> meta_;
  std::unordered_map<std::string, std::uint64_t> by_name_;
  TexturesDelta delta_;
};

}  // namespace vrell::tk
