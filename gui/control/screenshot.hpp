#pragma once
// Screenshots for the control methods "ui.screenshot" and "view.screenshot":
// PNG encoding of RGBA pixels and the parking of "ui.screenshot" requests
// until a frame has been drawn.
//
// A parked request is only its reply sender. After a frame is drawn the
// shell calls `request_control_screenshots`: when anything is parked, the
// whole list goes into one ScreenshotCallback that travels as the user data
// of the toolkit's screenshot command, so every request parked before the
// frame ended shares that frame's capture and gets a byte-identical reply;
// a request parked later waits for the next capture. When the toolkit hands
// the capture back, `reply_control_screenshots` encodes it once and sends a
// copy of the reply on each sender (a sender whose connection gave up is
// ignored). A callback the toolkit never delivers is dropped with its
// senders, whose connections then time out.
//
// Results: {"height": pixels, "png": standard Base64 with padding, "width":
// pixels}. Failures: "could not encode the screenshot" (ui.screenshot),
// "that view has not drawn anything yet" (view.screenshot).
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"

namespace vrell::tk {
class Frame;
struct Screenshot;
}  // namespace vrell::tk

namespace olv::gui {

// The image a view displayed last: RGBA bytes, rows from the top.
struct ViewImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

inline constexpr std::string_view kScreenshotEncodeFailed = "could not encode the screenshot";
inline constexpr std::string_view kViewNotDrawn = "that view has not drawn anything yet";

struct EncodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> bytes;  // a complete PNG file
};

// The first width × height × 4 bytes of `rgba` as a PNG of colour type RGBA
// with 8 bits per channel, compressed at the fast level with adaptive row
// filtering. Fails when the size overflows, when `rgba` holds fewer bytes,
// or when the encoder fails.
std::expected<EncodedPng, std::string> encode_png_rgba(std::uint32_t width, std::uint32_t height,
                                                       std::span<const std::uint8_t> rgba);

// {"height", "png", "width"} of an encoded image.
Json screenshot_result(const EncodedPng& png);
// Reply objects as the GUI thread sends them (the connection thread adds
// the request's "id"): {"ok": true, "result": value}, {"error": text,
// "ok": false}.
Json screenshot_ok_reply(Json result);
Json screenshot_error_reply(std::string_view text);

// "view.screenshot": the 2D view exactly for "view": "2d", else the 3D view.
bool screenshot_wants_2d_view(const Json& params);
// The result for a view's last displayed image (8-bit RGBA rows from the
// top); kViewNotDrawn when there is none or it cannot be encoded.
std::expected<Json, std::string> view_screenshot_result(std::uint32_t width, std::uint32_t height,
                                                        std::span<const std::uint8_t> rgba);

// Sends one reply object to a waiting connection; false when it no longer
// waits.
using ScreenshotReplySender = std::function<bool(const Json& reply)>;

// The user data of one screenshot command: the requests it answers and a
// handle to ask for a repaint when done.
struct ScreenshotCallback {
  std::vector<ScreenshotReplySender> senders;
  vrell::tk::RepaintHandle repaint;
};

// The parked "ui.screenshot" requests of the application object, in arrival
// order.
class PendingScreenshots {
 public:
  void park(ScreenshotReplySender reply) { senders_.push_back(std::move(reply)); }
  bool empty() const noexcept { return senders_.empty(); }
  std::size_t size() const noexcept { return senders_.size(); }
  // Empties the list into a callback.
  ScreenshotCallback take(vrell::tk::RepaintHandle repaint);

 private:
  std::vector<ScreenshotReplySender> senders_;
};

// After a frame is drawn: nothing when nothing is parked; else takes the
// whole list, sends the main viewport the screenshot command carrying it,
// then the command to keep painting while hidden, and asks for a repaint.
void request_control_screenshots(PendingScreenshots& pending, vrell::tk::Frame& frame, vrell::tk::Context& ctx);

// The callback's body: encodes the captured image (its bytes as stored, 4
// per pixel) once and sends every sender a copy of the reply, in order;
// then asks for a repaint.
void reply_control_screenshots(ScreenshotCallback callback, const vrell::tk::ImageData& image);

// Hands every delivered screenshot whose user data is a ScreenshotCallback
// to reply_control_screenshots; the number handed on.
std::size_t deliver_control_screenshots(std::vector<vrell::tk::Screenshot>& shots);

}  // namespace olv::gui
