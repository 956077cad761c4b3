#pragma once
// A GLES 3 context without a window (Mesa's surfaceless platform, else the
// default display), drawing into an off-screen framebuffer of a given size,
// for the renderer's tests and benchmarks; current on the creating thread.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace vrell::tk {

class OffscreenGl {
 public:
  static std::expected<std::unique_ptr<OffscreenGl>, std::string> create(std::uint32_t width_px,
                                                                        std::uint32_t height_px);
  ~OffscreenGl();
  // Binds the off-screen framebuffer (again) and makes the context current.
  void bind() const;

 private:
  struct Impl;
  explicit OffscreenGl(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrell::tk
