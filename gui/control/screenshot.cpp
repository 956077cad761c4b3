#include "gui/control/screenshot.hpp"

#include <cstring>
#include <limits>
#include <utility>

#include "formats/codecs/export_image.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::expected<EncodedPng, std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                       std::span<const std::uint8_t> rgba) {
  const std::uint64_t pixels = std::uint64_t{width} * height;  // cannot overflow 64 bits
  if (pixels > std::numeric_limits<std::size_t>::max() / 4)
    return std::unexpected(std::string("the image is too large"));
  if (pixels * 4 > rgba.size()) return std::unexpected(std::string("the pixels do not match the image size"));
  if (width == 0 || height == 0) return std::unexpected(std::string("the image is empty"));
  auto bytes = encode_png_samples({rgba, width, height, 4, false, false}, true);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return EncodedPng{width, height, std::move(*bytes)};
}

Json screenshot_result(const EncodedPng& png) {
  std::string base64;
  append_base64(base64, png.bytes);
  return Json(JsonObject::from_sorted_entries({{"height", Json(png.height)},
                                               {"png", Json(std::move(base64))},
                                               {"width", Json(png.width)}}));
}

Json screenshot_ok_reply(Json result) {
  return Json(JsonObject::from_sorted_entries({{"ok", Json(true)}, {"result", std::move(result)}}));
}

Json screenshot_error_reply(std::string_view text) {
  return Json(JsonObject::from_sorted_entries({{"error", Json(text)}, {"ok", Json(false)}}));
}

bool screenshot_wants_2d_view(const Json& params) {
  const Json* v = params.get("view");
  const JsonString* s = v != nullptr ? v->if_string() : nullptr;
  return s != nullptr && *s == "2d";
}

std::expected<Json, std::string> view_screenshot_result(std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> rgba) {
  auto png = encode_png_rgba(width, height, rgba);
  if (!png) return std::unexpected(std::string(kViewNotDrawn));
  return screenshot_result(*png);
}

ScreenshotCallback PendingScreenshots::take(tk::RepaintHandle repaint) {
  ScreenshotCallback cb{std::move(senders_), std::move(repaint)};
  senders_.clear();
  return cb;
}

void request_control_screenshots(PendingScreenshots& pending, tk::Frame& frame, tk::Context& ctx) {
  if (pending.empty()) return;
  ScreenshotCallback cb = pending.take(ctx.repaint_handle());
  frame.send_to(tk::ViewportId::root(), tk::vc::Screenshot{tk::ScreenshotRequest{std::move(cb)}});
  frame.send_to(tk::ViewportId::root(), tk::vc::KeepPaintingWhileHidden{true});
  ctx.request_repaint();
}

void reply_control_screenshots(ScreenshotCallback callback, const tk::ImageData& image) {
  static_assert(sizeof(tk::Color32) == 4);
  std::vector<std::uint8_t> rgba(image.pixels.size() * 4);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const tk::Color32 c = image.pixels[i];
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = c.a;
  }
  auto png = encode_png_rgba(image.width, image.height, rgba);
  const Json reply = png ? screenshot_ok_reply(screenshot_result(*png)) : screenshot_error_reply(kScreenshotEncodeFailed);
  for (const ScreenshotReplySender& send : callback.senders)
    if (send) (void)send(reply);  // a connection that gave up is no concern here
  callback.repaint.request_repaint();
}

std::size_t deliver_control_screenshots(std::vector<tk::Screenshot>& shots) {
  std::size_t handed = 0;
  for (tk::Screenshot& shot : shots) {
    auto* cb = std::any_cast<ScreenshotCallback>(&shot.user_data);
    if (cb == nullptr) continue;
    ScreenshotCallback taken = std::move(*cb);
    shot.user_data.reset();  // called at most once
    if (shot.image) reply_control_screenshots(std::move(taken), *shot.image);
    ++handed;
  }
  return handed;
}

}  // namespace olv::gui
