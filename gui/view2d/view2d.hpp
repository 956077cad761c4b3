#pragma once
// The 2D view: one cooked image of the active graph (one output port of one
// node, as the background cook left it in the session), zoomed and panned
// through the persisted image camera, optionally tiled 3 x 3, one channel
// isolated, a histogram overlaid, and a status strip with the size, bit
// depth, zoom and the pixel under the pointer. The float image becomes 8-bit
// display pixels and one toolkit texture "view2d", rebuilt only when its key
// changes; the pixels of a large image are made on a worker
// "olvenic-view2d" while the view goes on drawing, and its texture goes up
// in pieces over a few frames while the previous picture stays. Also here:
// the toolbar above the image, the tab title, the "View output in 2D view"
// submenu items and the square node thumbnail.
//
// GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base_parameters.hpp"
#include "image/image.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"

namespace vrell::tk {
class Context;
class Ui;
}

namespace olv::gui {

class OlvenicApp;
struct ImageCamera;

// 64 bins per channel; one channel (grey or an isolated channel) or three.
struct View2dHistogram {
  std::uint64_t key = 0;
  std::uint32_t channels = 1;
  std::array<std::array<std::uint32_t, 64>, 3> bins{};
};

// What the 2D view keeps between frames (never persisted). The kept
// display pixels live in the application's `view2d_image`, which the
// view's screenshot returns; a frame that shows no image empties it.
// An image of more pixels than this has its display pixels, texture and
// histogram made off the GUI thread (a 4096 x 4096 image takes a frame of a
// quarter second and more); the view shows its previous picture meanwhile.
inline constexpr std::size_t kView2dInlinePixels = std::size_t{1} << 20;

// What one rebuild starts from (the image is a shared handle).
struct View2dRebuildInputs {
  std::uint64_t key = 0;
  Image image;
  std::string channel;
  std::uint32_t max_side = 1;
  bool histogram = false;
};
// The rebuild running on the worker (view2d.cpp).
struct View2dRebuildJob;
// A new picture going up to the renderer in pieces (view2d.cpp).
struct View2dStagedUpload;
// The histogram being counted on the worker (view2d.cpp).
struct View2dHistogramJob;
// A texture of more pixels than this goes up in pieces of about as many,
// one a frame (a 4096 x 4096 picture in one frame holds it up by tens of
// milliseconds in a software renderer).
inline constexpr std::size_t kView2dPiecePixels = std::size_t{1} << 21;

struct View2dCache {
  std::uint64_t texture_key = 0;
  std::optional<vrell::tk::TextureId> texture;
  std::optional<View2dHistogram> histogram;
  // What the view last asked for while its texture shows something else,
  // and the rebuild on the worker (at most one; one of a key no longer
  // wanted is cancelled and its result dropped).
  std::optional<View2dRebuildInputs> wanted;
  std::shared_ptr<View2dRebuildJob> job;
  // The worker's picture of the wanted key going up into the back texture
  // "view2d-next" while the texture shows the previous one; the two swap
  // places when the last piece is up, so that the next picture of the same
  // size goes into the storage of this one. And the pixels a piece holds at
  // most.
  std::shared_ptr<View2dStagedUpload> staged;
  std::optional<vrell::tk::TextureId> back;
  std::size_t piece_pixels = kView2dPiecePixels;
  // The histogram of a large picture switched on after it was made, counted
  // on a worker (at most one; one of a picture no longer shown is
  // cancelled).
  std::shared_ptr<View2dHistogramJob> histogram_job;
  // Starts a detached named thread: 0, or the system's error number (with
  // `body` untouched) when it refuses one, and the rebuild is made in the
  // frame. By default `start_detached_thread_or_error`.
  std::function<int(std::string_view name, std::move_only_function<void()>& body)> start_thread;
  // The checkerboard's 2 x 2 tile and the backdrop colour it was made with.
  std::optional<vrell::tk::TextureId> checker;
  vrell::tk::Color32 checker_backdrop;
  // The status line, rebuilt in place each frame.
  std::string status;
};

// The display pixels of an image: sRGB bytes of colour channels, grey as
// (v, v, v, 255); a colour image with channel "r", "g", "b" or "a" shows
// that byte as opaque grey.
DisplayBytes view2d_display_pixels(const Image& image, std::string_view channel);

// The texture key over the image size, channel, port, the largest texture
// side and the node result's cache key.
std::uint64_t view2d_texture_key(std::uint32_t width, std::uint32_t height, std::string_view channel,
                                 std::uint32_t port, std::uint32_t max_texture_side, std::uint64_t result_key);

// The texture of a display-pixel buffer of `width` x `height`, downscaled
// to fit `max_side` (from the float image, channel isolated again).
struct View2dTextureImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  vrell::tk::ImageData image;
};
View2dTextureImage view2d_texture_image(const Image& image, std::string_view channel, const DisplayBytes& full,
                                        std::uint32_t max_side);

// The histogram of kept display pixels: byte 0 only (`single`) or bytes
// 0, 1 and 2; bin = byte / 4.
View2dHistogram view2d_histogram(std::span<const std::uint8_t> rgba, bool single, std::uint64_t key);

// Camera steps, in the order the view runs them each frame.
void sanitize_image_camera(ImageCamera& camera);
// `tiles` is 3 when tiled, else 1.
void fit_image_camera(ImageCamera& camera, vrell::tk::Vec2 canvas_size, float tiles, std::uint32_t width,
                      std::uint32_t height);
// Wheel zoom about the hover position `pointer` (when known) of a canvas
// centred at `centre`.
void wheel_zoom_image_camera(ImageCamera& camera, float scroll, std::optional<vrell::tk::Vec2> pointer,
                             vrell::tk::Vec2 centre);

// "{W} x {H} ({RGBA|L}, {depth}bpc)   {zoom}%" and, with a pointer
// position in image pixels, the readout of that (wrapped) pixel.
void view2d_status_text(std::string& out, const Image& image, OutputFormat format, bool has_result, float zoom,
                        std::optional<std::array<double, 2>> image_pos);
// The bit-depth label of an output format.
std::string_view bit_depth_label(OutputFormat format);

// The panel body of the `View2d` panel.
void view2d_panel(OlvenicApp& app, vrell::tk::Ui& ui);
// Brings the kept pixels and the texture up to what the view last asked
// for, waiting for the worker's rebuild (the "view.screenshot" of the view
// is of the picture it shows, not of one still being made).
void settle_view2d(OlvenicApp& app, vrell::tk::Context& ctx);
// Cancels a running rebuild or histogram count and waits for its word, so
// that no worker outlives the application object.
void finish_view2d_rebuild(View2dCache& cache);
// The toolbar above the image: preview size, channel chips, tiled and
// histogram toggles, Fit, 1:1 and "Save image...".
void view2d_toolbar(OlvenicApp& app, vrell::tk::Ui& ui);
// The combo box "Preview resolution" (hover text "Preview size while
// editing"), 85 points wide, showing the session's preview size ("{n} px",
// "Full size" for none or 0); a choice that differs runs "view.previewSize"
// {"size"}.
void preview_size_menu(OlvenicApp& app, vrell::tk::Ui& ui);
// Its list: true when a click chose another size (and ran the command).
bool preview_size_popup(OlvenicApp& app, vrell::tk::Ui& popup, std::uint32_t shown);

// The shown node's title, or empty text when no image is shown.
std::string view2d_node_title(OlvenicApp& app);
// "{node title} - 2D View", appended to `out`.
void view2d_tab_title(std::string& out, OlvenicApp& app);

// A square side x side thumbnail of an image (wrapping resample).
vrell::tk::ImageData node_thumbnail_image(const Image& image, std::uint32_t side);

}  // namespace olv::gui
