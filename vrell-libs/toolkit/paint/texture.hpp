#pragma once
// Textures the renderer holds: named, created or replaced in place, with
// their filtering and wrapping, freed on request. The context records every
// change as a delta that the renderer applies before drawing the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vrell-libs/toolkit/paint/color.hpp"
#include "vrell-libs/toolkit/paint/text.hpp"

namespace vrell::tk {

// Asks the system to back a large new allocation with huge pages, so that
// writing it first takes a few hundred page faults rather than thousands
// (nothing for small ones or where the system declines).
void advise_large_allocation(void* p, std::size_t bytes) noexcept;

// Allocates pixels without clearing them: resizing to a size leaves the new
// pixels unspecified (a value given to resize or the constructor is still
// written), so that a large image written whole, often from several threads,
// is not first cleared on one.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  T* allocate(std::size_t n) {
    T* p = std::allocator<T>::allocate(n);
    advise_large_allocation(p, n * sizeof(T));
    return p;
  }
  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using PixelVector = std::vector<Color32, UnclearedAllocator<Color32>>;

// An image of premultiplied colours, row-major, top row first.
struct ImageData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelVector pixels;

  // From straight-alpha RGBA bytes (4 per pixel), premultiplied here; none
  // when the buffer does not hold width × height pixels.
  static std::optional<ImageData> from_unmultiplied_rgba(std::uint32_t width, std::uint32_t height,
                                                         std::span<const std::uint8_t> rgba);
  static ImageData filled(std::uint32_t width, std::uint32_t height, Color32 c) {
    return {width, height, PixelVector(static_cast<std::size_t>(width) * height, c)};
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
  // Without pixels (and without an offset): the texture gets this size
  // with its texels unspecified, to be filled by patches.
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
  // Creates the texture `name` of width × height texels, or gives the
  // existing texture of that name this size and options in place, its
  // texels unspecified until patches write them: a large image can go up
  // in pieces over several frames, each frame's upload a part of it. Fails
  // for an empty size or a side above the limit.
  std::expected<TextureId, std::string> allocate(std::string_view name, std::uint32_t width, std::uint32_t height,
                                                 TextureOptions options);
  // Writes `image` at texel (x, y) of texture `id`, which keeps its size
  // and options. Fails for an unknown texture, an image without its
  // pixels, or one that does not lie inside the texture.
  std::expected<void, std::string> patch(TextureId id, std::uint32_t x, std::uint32_t y, ImageData image);
  // Gives texture `id` the name `name`, without an upload; a texture that
  // had that name is freed.
  std::expected<void, std::string> rename(TextureId id, std::string_view name);
  // Swaps the names of two textures, without an upload: a texture filled
  // in the background takes the place of the one shown, which becomes the
  // one to fill next.
  std::expected<void, std::string> swap_names(TextureId a, TextureId b);
  void free(TextureId id);
  std::optional<TextureId> find(std::string_view name) const;
  const TextureMeta* meta(TextureId id) const;
  std::size_t size() const { return meta_.size(); }

  // The largest width or height the renderer accepts (the shell sets it).
  std::uint32_t max_texture_side() const { return max_side_; }
  void set_max_texture_side(std::uint32_t side) { max_side_ = side > 0 ? side : max_side_; }

  // The changes since the last call.
  TexturesDelta take_delta();

  // `count` uncleared pixels to write the next image of texture `id` into:
  // the pixels of its last whole upload once the renderer is done with them
  // (take_back) when they are that many, else new ones. Touching fresh
  // memory of an image's size costs more than filling it, so a caller that
  // replaces a large texture often asks here; from then on the texture keeps
  // its last uploaded pixels (one buffer, dropped with the texture).
  PixelVector spare_pixels(TextureId id, std::size_t count);
  // Takes the pixels of the applied uploads of textures that keep theirs
  // (a patch's too, for the texture's next patch of that many pixels).
  void take_back(TexturesDelta& applied);

 private:
  // Refuses a size without pixels or over the side limit.
  std::expected<void, std::string> check_size(std::string_view name, std::uint32_t width, std::uint32_t height) const;
  // Records the texture under `name` (a new id, or the one the name has)
  // and queues its upload in place of any not yet taken.
  TextureId queue(std::string_view name, ImageData image, TextureOptions options);
  std::uint64_t next_ = 1;
  std::uint32_t max_side_ = 8192;
  std::unordered_map<std::uint64_t, TextureMeta> meta_;
  std::unordered_map<std::string, std::uint64_t> by_name_;
  TexturesDelta delta_;
  // Textures that keep their last uploaded pixels, and those pixels.
  std::unordered_map<std::uint64_t, PixelVector> spare_;
};

}  // namespace vrell::tk
