#pragma once
// The float image of the cooking pipeline: an immutable, atomically shared
// buffer of 32-bit floats, one grey channel or four RGBA channels per pixel,
// rows top first without gaps. Sides are clamped to 1 .. 8192.
//
// Pixel buffers are allocated with the ordinary allocator: a failed
// allocation throws std::bad_alloc out of the operation that needed it
// (nothing here catches it), so the caller that started the work decides
// what the failure means.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/numeric.hpp"
#include "core/parallel.hpp"

namespace olv {

// Four floats R, G, B, A: the view every pixel read returns.
using Rgba = std::array<float, 4>;

inline constexpr std::uint32_t kMaxImageSide = 8192;

// 0 becomes 1, anything above 8192 becomes 8192.
constexpr std::uint32_t clamp_image_side(std::uint32_t side) noexcept {
  return side == 0 ? 1u : (side > kMaxImageSide ? kMaxImageSide : side);
}

// Grey value of a colour: (0.2126 R + 0.7152 G) + 0.0722 B in 32-bit floats.
constexpr float luma(float r, float g, float b) noexcept {
  return (0.2126f * r + 0.7152f * g) + 0.0722f * b;
}
constexpr float luma(const Rgba& c) noexcept { return luma(c[0], c[1], c[2]); }

// sRGB transfer curve applied to a linear value (display only). NaN gives
// -0.055, which quantizes to byte 0.
float linear_to_srgb(float c) noexcept;

class Image;

// A uniquely owned, writable pixel buffer of a clamped size, taken from the
// pool of freed buffers when it has one (image/buffer_pool.hpp). Fill it (rows
// may be written from several threads, each row by one), then publish it as
// an Image; the buffer is never written again after that.
class ImageBuffer {
 public:
  // The buffer's contents are unspecified until written unless `zeroed`.
  // Throws std::bad_alloc when the pixels cannot be allocated.
  ImageBuffer(std::uint32_t width, std::uint32_t height, bool color, bool zeroed = false);

  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  bool color() const noexcept { return color_; }
  std::uint32_t channels() const noexcept { return color_ ? 4u : 1u; }
  // Floats per row: width × channels.
  std::size_t row_floats() const noexcept { return std::size_t{width_} * channels(); }
  std::size_t float_count() const noexcept { return row_floats() * height_; }

  float* data() noexcept { return pixels_.get(); }
  float* row(std::uint32_t y) noexcept { return pixels_.get() + row_floats() * y; }
  std::span<float> row_span(std::uint32_t y) noexcept { return {row(y), row_floats()}; }

  // Turns the buffer into an image; the ImageBuffer is left empty.
  Image publish() &&;

 private:
  std::shared_ptr<float[]> pixels_;
  std::uint32_t width_;
  std::uint32_t height_;
  bool color_;
};

class Image {
 public:
  // A 1 × 1 grey image holding 0 (all share one buffer, allocated on first use).
  Image();

  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  bool color() const noexcept { return color_; }
  std::uint32_t channels() const noexcept { return color_ ? 4u : 1u; }
  std::size_t pixel_count() const noexcept { return std::size_t{width_} * height_; }
  std::size_t float_count() const noexcept { return pixel_count() * channels(); }
  std::size_t row_floats() const noexcept { return std::size_t{width_} * channels(); }

  const float* data() const noexcept { return pixels_.get(); }
  const float* row(std::uint32_t y) const noexcept { return pixels_.get() + row_floats() * y; }
  std::span<const float> pixels() const noexcept { return {pixels_.get(), float_count()}; }
  // The shared buffer handle itself (for holders that outlive the image).
  const std::shared_ptr<const float[]>& buffer() const noexcept { return pixels_; }
  // True when both images hold the very same buffer (no copy was made).
  bool shares_buffer_with(const Image& other) const noexcept {
    return pixels_.get() == other.pixels_.get();
  }

  // Column and row after the edge mode: modulo the size with a non-negative
  // remainder with `wrap`, clamped to 0 .. size − 1 without.
  static std::int64_t edge_coord(std::int64_t c, std::uint32_t size, bool wrap) noexcept {
    const std::int64_t n = size;
    // Inside the image either mode leaves the coordinate (and most reads are
    // inside: the remainder's division is the dearest part of a read).
    if (c >= 0 && c < n) return c;
    if (wrap) {
      std::int64_t m = c % n;
      return m < 0 ? m + n : m;
    }
    return c < 0 ? 0 : (c >= n ? n - 1 : c);
  }

  // RGBA view of the pixel with flat index i (x + width · y): a grey value v
  // reads (v, v, v, 1); an index outside the image reads (0, 0, 0, 1).
  Rgba pixel_rgba(std::size_t i) const noexcept {
    if (i >= pixel_count()) return {0.f, 0.f, 0.f, 1.f};
    if (color_) {
      const float* p = pixels_.get() + 4 * i;
      return {p[0], p[1], p[2], p[3]};
    }
    const float v = pixels_[i];
    return {v, v, v, 1.f};
  }

  // The pixel at (x, y) after the edge mode.
  Rgba texel(std::int64_t x, std::int64_t y, bool wrap) const noexcept {
    const std::int64_t cx = edge_coord(x, width_, wrap);
    const std::int64_t cy = edge_coord(y, height_, wrap);
    return pixel_rgba(static_cast<std::size_t>(cx) + std::size_t{width_} * static_cast<std::size_t>(cy));
  }
  // Same read under the name the function samplers use.
  Rgba pixel_at(std::int64_t x, std::int64_t y, bool wrap) const noexcept { return texel(x, y, wrap); }

  // Bilinear read at normalized (u, v); pixel i is centred at (i + 0.5) / size.
  // A non-finite position reads (0, 0, 0, 1).
  Rgba sample_bilinear(float u, float v, bool wrap) const noexcept;

  // Grey image of luma values; a grey image is returned shared.
  Image to_grayscale() const;
  // Colour image with grey v as (v, v, v, 1); a colour image is returned shared.
  Image to_color() const;

  // The parallel pixel loop: pixel (x, y) of the new image holds the first
  // `channels` floats of f(x, y), which returns four floats (Rgba). Rows run
  // in parallel, each written by one task, x in increasing order.
  template <class F>
  static Image from_pixel_fn(std::uint32_t width, std::uint32_t height, bool color, F&& f);

  // Row form of the loop: f(y, row) fills row y (width × channels floats).
  template <class F>
  static Image from_row_fn(std::uint32_t width, std::uint32_t height, bool color, F&& f);

 private:
  friend class ImageBuffer;
  Image(std::shared_ptr<const float[]> pixels, std::uint32_t width, std::uint32_t height,
        bool color) noexcept
      : pixels_(std::move(pixels)), width_(width), height_(height), color_(color) {}

  std::shared_ptr<const float[]> pixels_;
  std::uint32_t width_;
  std::uint32_t height_;
  bool color_;
};

// An image of the clamped size whose colour pixels all equal `fill`, or whose
// grey pixels all equal fill[0].
Image new_filled_image(std::uint32_t width, std::uint32_t height, bool color, const Rgba& fill);

// Resamples to the clamped size W × H, keeping the colour mode. The same size
// returns the image shared; an exact integer reduction averages blocks; every
// other case samples bilinearly at the output pixel centres.
Image resample_image(const Image& image, std::uint32_t width, std::uint32_t height, bool wrap);

// Central differences of the height (grey value, or luma of a colour pixel):
// ((h(x+1, y) − h(x−1, y)) · 0.5, (h(x, y+1) − h(x, y−1)) · 0.5).
std::pair<float, float> height_slope(const Image& image, std::int64_t x, std::int64_t y, bool wrap);

// An allocator whose default construction leaves the element uninitialised,
// so that a large buffer about to be overwritten is not first zeroed (and
// faulted in) on one thread.
template <class T>
struct DefaultInitAllocator : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Display bytes as returned by image_to_rgba8.
using DisplayBytes = std::vector<std::uint8_t, DefaultInitAllocator<std::uint8_t>>;

// Display bytes: R, G, B, A per pixel, rows top first. Colour channels pass
// through the sRGB curve (alpha does not); grey v gives (b, b, b, 255).
DisplayBytes image_to_rgba8(const Image& image);
// The same for the `count` pixels from pixel `first` on, written to `dst`
// (4 × count bytes), on the calling thread: for callers that fuse more work
// into one pass over blocks of an image.
void image_to_rgba8_range(const Image& image, std::size_t first, std::size_t count, std::uint8_t* dst);
// The vectors the colour conversion works in: the widest the processor has
// (eight lanes with AVX2), or four. Both give the same bytes.
enum class DisplayLanes : std::uint8_t { widest, four };
void image_to_rgba8_range(const Image& image, std::size_t first, std::size_t count, std::uint8_t* dst,
                          DisplayLanes lanes);

// clamp(s, 0, 1) · 255 + 0.5, truncated; NaN gives 0.
inline std::uint8_t quantize_byte(float s) noexcept {
  return static_cast<std::uint8_t>(fclamp_num(s, 0.f, 1.f) * 255.f + 0.5f);
}


// ---------------------------------------------------------------------------

template <class F>
Image Image::from_row_fn(std::uint32_t width, std::uint32_t height, bool color, F&& f) {
  ImageBuffer buf(width, height, color);
  par::for_each_index(buf.height(), [&](std::size_t y) {
    f(static_cast<std::uint32_t>(y), buf.row_span(static_cast<std::uint32_t>(y)));
  });
  return std::move(buf).publish();
}

template <class F>
Image Image::from_pixel_fn(std::uint32_t width, std::uint32_t height, bool color, F&& f) {
  ImageBuffer buf(width, height, color);
  const std::uint32_t w = buf.width();
  if (color) {
    par::for_each_index(buf.height(), [&](std::size_t yi) {
      const auto y = static_cast<std::uint32_t>(yi);
      float* out = buf.row(y);
      for (std::uint32_t x = 0; x < w; ++x) {
        const Rgba p = f(x, y);
        out[4 * std::size_t{x} + 0] = p[0];
        out[4 * std::size_t{x} + 1] = p[1];
        out[4 * std::size_t{x} + 2] = p[2];
        out[4 * std::size_t{x} + 3] = p[3];
      }
    });
  } else {
    par::for_each_index(buf.height(), [&](std::size_t yi) {
      const auto y = static_cast<std::uint32_t>(yi);
      float* out = buf.row(y);
      for (std::uint32_t x = 0; x < w; ++x) out[x] = f(x, y)[0];
    });
  }
  return std::move(buf).publish();
}

}  // namespace olv
