#pragma once
// Draws the toolkit's tessellated meshes with OpenGL ES 3 into the bound
// framebuffer: one vertex and one index upload per frame into buffers kept
// from frame to frame, one draw per run of neighbouring primitives with the
// same texture and clip rectangle (in whole pixels, as the scissor). Colours and textures
// are premultiplied sRGB-encoded bytes blended with "one, one minus source
// alpha" on all four channels, as the toolkit's colour model says.
//
// Needs a current GLES 3 context on the calling thread for its whole life;
// every window of one GUI shares that context.
#include <array>
#include <cstdint>
#include <optional>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "vrell-libs/toolkit/paint/tessellator.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"

namespace vrell::tk {

struct RenderTarget {
  // Size of the framebuffer in physical pixels.
  std::uint32_t width_px = 0;
  std::uint32_t height_px = 0;
  float pixels_per_point = 1.f;
};

// Textures: every window of one GUI shares the GL context and one texture
// registry (the application context's `TextureManager`), so a texture id
// names the same image in every window. Only the font atlas (id 0) lives
// per space: each window's text backend has an atlas of its own. The main
// window's space is 0.
using TextureSpace = std::uint32_t;

class GlesRenderer {
 public:
  // Compiles the program and creates each space's font atlas as 1 x 1
  // opaque white until the text engine uploads one. Fails with a text when
  // no GLES 3 context is current or the shaders do not build.
  static std::expected<std::unique_ptr<GlesRenderer>, std::string> create();
  ~GlesRenderer();

  // Applies a context's texture changes: uploads (create, or replace in
  // place) first, then frees. The font atlas goes to `space`, every other
  // texture to the shared registry; a patch is written into the texture
  // there is; a whole upload without pixels gives the texture its size
  // with the texels unspecified, for patches to fill. Uploads whose image
  // does not fit the limit or whose pixel count does not match its size,
  // and patches outside their texture, are skipped.
  void update_textures(TextureSpace space, const TexturesDelta& delta);
  // Frees the font atlas of a space (a window that closed); the shared
  // textures stay.
  void drop_space(TextureSpace space);
  // Clears to `clear` (premultiplied, 0..1) and draws `primitives` with the
  // font atlas of `space` and the shared textures; an unknown texture draws
  // transparent. Given rectangles (points), only the pixels they touch are
  // cleared and drawn, the same pixels a whole paint gives them, and every
  // other pixel keeps what the framebuffer held; the primitives need only
  // hold what paints there.
  void paint(TextureSpace space, std::span<const ClippedPrimitive> primitives, RenderTarget target,
             std::array<float, 4> clear, std::span<const Rect> only = {});
  // The bound framebuffer's pixels (after `paint`, before a buffer swap)
  // as top-down premultiplied RGBA.
  ImageData read_pixels(std::uint32_t width_px, std::uint32_t height_px) const;

  std::uint32_t max_texture_side() const;
  // Asks that the current window surface keep its picture across buffer
  // swaps, so that a frame may paint only what changed; false when the
  // surface cannot (its next frame must then be painted whole).
  static bool keep_window_pictures();

 private:
  struct Impl;
  explicit GlesRenderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrell::tk
