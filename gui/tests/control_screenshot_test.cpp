/*
 * Follows a screenshot request from being parked to its JSON reply. Parked senders are gathered
 * into one viewport command whose user data carries the callback; the tests play the toolkit by
 * building Screenshot values by hand, and delivery runs the callback, which encodes the image as
 * PNG and answers the senders. RecordingFrame takes the place of the window and Inbox that of a
 * connection, so neither a display nor a socket is needed. The encoder and the small helpers
 * around it are tested on their own, by reading the PNG header and decoding the pixels again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "gui/control/screenshot.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"

namespace olv::gui {
namespace control_screenshot_test {

namespace tk = vrell::tk;

// A frame that records the commands sent to it.
class RecordingFrame : public tk::Frame {
 public:
  // Commands in the order they were given; send and send_to append to the same list, so the
  // viewport addressed is not kept.
  std::vector<tk::ViewportCommand> sent;
  tk::ViewportId viewport() const override { return {}; }
  const tk::ViewportInfo& info() const override { return info_; }
  const std::vector<tk::DroppedFile>& dropped_files() const override { return dropped_; }
  std::vector<tk::Screenshot> take_screenshots() override { return {}; }
  void send(tk::ViewportCommand command) override { sent.push_back(std::move(command)); }
  void send_to(tk::ViewportId, tk::ViewportCommand command) override { sent.push_back(std::move(command)); }
  bool show_viewport_immediate(tk::ViewportId, const tk::ViewportBuilder&, const tk::ViewportUiFn&) override {
    return false;
  }
  std::vector<tk::MonitorInfo> monitors() const override { return {}; }
  tk::DisplayServer display_server() const override { return tk::DisplayServer::Headless; }
  tk::SettingsStore* storage() override { return nullptr; }

 private:
  tk::ViewportInfo info_;
  std::vector<tk::DroppedFile> dropped_;
};

// A reply sender that keeps what it was sent; `alive` false plays a
// connection that gave up.
struct Inbox {
  std::vector<Json> replies;
  bool alive = true;
};
// The lambda holds its own reference to the inbox, so the sender stays usable for as long as it is
// parked. Returning false says that nobody took the reply, and nothing is recorded then.
ScreenshotReplySender sender_to(const std::shared_ptr<Inbox>& inbox) {
  return [inbox](const Json& reply) {
    if (!inbox->alive) return false;
    inbox->replies.push_back(reply);
    return true;
  };
}

// The second pixel is half transparent and the others are opaque, so the test can see whether
// alpha and premultiplied colour survive. The image needs at least two pixels.
tk::ImageData window_image(std::uint32_t w, std::uint32_t h) {
  tk::ImageData img = tk::ImageData::filled(w, h, tk::Color32::rgb(27, 31, 39));
  img.pixels[1] = tk::Color32::premultiplied(10, 20, 30, 128);
  return img;
}

// Gives an empty vector when the result, the "png" text or valid base64 is missing, so the
// caller's decode fails instead of this helper following a null pointer.
std::vector<std::uint8_t> png_bytes(const Json& reply) {
  const Json* result = reply.get("result");
  const Json* png = result != nullptr ? result->get("png") : nullptr;
  if (png == nullptr || !png->is_string()) return {};
  auto bytes = decode_base64(png->if_string()->view());
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

TEST(ControlScreenshot, EncodesRgbaPng) {
  // The image needs 3 * 2 * 4 = 24 bytes; the buffer holds 31.
  std::vector<std::uint8_t> rgba(3 * 2 * 4 + 7);  // extra bytes are ignored
  // Steps of 37, wrapped to a byte, make neighbouring bytes differ (0, 37, 74, ...), so swapped
  // channels or shifted rows would show in the comparison.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37);
  auto png = encode_png_rgba(3, 2, rgba);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 3u);
  EXPECT_EQ(png->height, 2u);
  const std::vector<std::uint8_t>& b = png->bytes;
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 for its length, 4 for its type,
  // 13 of data and 4 of checksum. The fixed offsets read below, up to 25, lie inside that.
  ASSERT_GT(b.size(), 33u);
  const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), b.begin()));
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  EXPECT_EQ(b[19], 3);  // width, big-endian
  EXPECT_EQ(b[23], 2);  // height
  EXPECT_EQ(b[24], 8);  // bit depth
  EXPECT_EQ(b[25], 6);  // colour type RGBA
  // The callback approves whatever sizes it is asked about, so it does not stop the decode.
  auto decoded = codecs::decode_png(b, [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> {
    return {};
  });
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->channels, 4u);
  EXPECT_EQ(decoded->u8, std::vector<std::uint8_t>(rgba.begin(), rgba.begin() + 24));

  struct Bad {
    std::uint32_t w, h;
    std::size_t bytes;
  };
  // One byte short of 24, an empty side, and two sizes that overflow. For 2^31 x 4 at 4 bytes a
  // pixel the need is 2^35 bytes, which wraps to 0 in 32 bits; a check done in 32-bit arithmetic
  // would then accept the 64 bytes given.
  for (const Bad& bad : {Bad{3, 2, 23}, Bad{0, 2, 0}, Bad{0xffffffffu, 0xffffffffu, 16}, Bad{1u << 31, 4, 64}}) {
    std::vector<std::uint8_t> few(bad.bytes);
    EXPECT_FALSE(encode_png_rgba(bad.w, bad.h, few)) << bad.w << "x" << bad.h;
  }
  // A 2 x 2 view needs 16 bytes. One byte less is reported as a view that was not drawn, not as an
  // encoding failure.
  EXPECT_EQ(view_screenshot_result(2, 2, std::vector<std::uint8_t>(15)).error(), kViewNotDrawn);
  auto view = view_screenshot_result(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
  ASSERT_TRUE(view);
  // The first 26 characters reach just into the base64 text; "iVBORw0" is how the PNG signature
  // begins in base64.
  EXPECT_EQ(json_text(*view).substr(0, 26), "{\"height\":1,\"png\":\"iVBORw0");
  EXPECT_TRUE(screenshot_wants_2d_view(*parse_json(R"({"view": "2d"})")));
  for (const char* p : {R"({"view": "2D"})", R"({"view": "3d"})", R"({"view": 2})", "{}", "[\"2d\"]"})
    EXPECT_FALSE(screenshot_wants_2d_view(*parse_json(p))) << p;
}

TEST(ControlScreenshot, ParkedRequestsShareOneCapture) {
  tk::Context ctx;
  RecordingFrame frame;
  PendingScreenshots pending;

  // Nothing parked: no command.
  request_control_screenshots(pending, frame, ctx);
  EXPECT_TRUE(frame.sent.empty());

  auto first = std::make_shared<Inbox>(), second = std::make_shared<Inbox>(), gone = std::make_shared<Inbox>();
  // Parked like the others although its connection is already gone: it must neither receive a
  // reply nor keep the one parked after it from getting its own.
  gone->alive = false;
  pending.park(sender_to(first));
  pending.park(sender_to(gone));
  pending.park(sender_to(second));
  request_control_screenshots(pending, frame, ctx);
  EXPECT_TRUE(pending.empty());
  // Three parked senders lead to a single Screenshot command. The second command keeps a hidden
  // window painting, without which the capture might have no frame to come from.
  ASSERT_EQ(frame.sent.size(), 2u);
  auto* shot = std::get_if<tk::vc::Screenshot>(&frame.sent[0]);
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(std::holds_alternative<tk::vc::KeepPaintingWhileHidden>(frame.sent[1]));

  // A request parked after the command waits for the next capture.
  auto later = std::make_shared<Inbox>();
  pending.park(sender_to(later));

  std::vector<tk::Screenshot> delivered;
  // The command's user data is moved into the result, the way the toolkit hands it back; it is
  // what ties a finished capture to the senders waiting for it.
  delivered.push_back(tk::Screenshot{{}, std::make_shared<tk::ImageData>(window_image(4, 3)),
                                     std::move(shot->request.user_data)});
  // A capture asked for by someone else: its user data is an int and not the callback, so delivery
  // must pass over it and count one.
  delivered.push_back(tk::Screenshot{{}, std::make_shared<tk::ImageData>(window_image(4, 3)), std::any(5)});
  EXPECT_EQ(deliver_control_screenshots(delivered), 1u);
  EXPECT_EQ(deliver_control_screenshots(delivered), 0u);  // delivered once
  ASSERT_EQ(first->replies.size(), 1u);
  ASSERT_EQ(second->replies.size(), 1u);
  EXPECT_TRUE(gone->replies.empty());
  EXPECT_TRUE(later->replies.empty());
  EXPECT_EQ(json_text(first->replies[0]), json_text(second->replies[0]));
  EXPECT_EQ(*first->replies[0].get("ok"), Json(true));
  EXPECT_EQ(*first->replies[0].get("result")->get("width"), Json(4u));
  EXPECT_EQ(*first->replies[0].get("result")->get("height"), Json(3u));

  // The captured bytes are stored as the toolkit keeps them (premultiplied).
  const std::vector<std::uint8_t> png = png_bytes(first->replies[0]);
  auto decoded = codecs::decode_png(png, [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> {
    return {};
  });
  ASSERT_TRUE(decoded);
  // The second pixel must come back as 10, 20, 30, 128. Dividing the alpha out would have turned
  // the 10 into about 20 (10 * 255 / 128).
  EXPECT_EQ(std::vector<std::uint8_t>(decoded->u8.begin(), decoded->u8.begin() + 8),
            (std::vector<std::uint8_t>{27, 31, 39, 255, 10, 20, 30, 128}));

  // An image that cannot be encoded answers every sender with the failure.
  ScreenshotCallback cb = pending.take({});
  // An image of 0 x 0 makes the encoder fail. The only sender still parked is the one added after
  // the command, so it gets the error.
  reply_control_screenshots(std::move(cb), tk::ImageData{0, 0, {}});
  ASSERT_EQ(later->replies.size(), 1u);
  EXPECT_EQ(json_text(later->replies[0]), "{\"error\":\"could not encode the screenshot\",\"ok\":false}");
}

}  // namespace control_screenshot_test
}  // namespace olv::gui
