#pragma once
// What the window shell offers the application each frame, beside the
// toolkit context: the viewport it draws (its state, commands to the OS
// window, screenshots), extra OS windows, monitors, dropped files, the
// texture registry and the settings store. No windowing headers here, so
// headless tests can offer a frame of their own.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"
#include "vrell-libs/toolkit/core/viewport_id.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"

namespace vrell::tk {

class SettingsStore;


enum class ResizeDirection : std::uint8_t { North, South, East, West, NorthEast, NorthWest, SouthEast, SouthWest };
enum class WindowLevel : std::uint8_t { Normal, AlwaysOnTop };

// A request to take a screenshot of the viewport's next drawn frame; the
// user data comes back with the image.
struct ScreenshotRequest {
  std::any user_data;
};

namespace vc {
struct Close {};
// Sent in the frame that reports a close request: the window stays open.
struct CancelClose {};
struct Title { std::string title; };
struct Visible { bool visible = true; };
struct Focus {};
struct Minimized { bool minimized = true; };
struct Maximized { bool maximized = true; };
struct Fullscreen { bool fullscreen = true; };
struct Decorations { bool decorated = true; };
// Let the window manager move the window with the pointer (the button must
// be held).
struct StartDrag {};
struct BeginResize { ResizeDirection direction = ResizeDirection::SouthEast; };
struct InnerSize { Vec2 size; };
struct MinInnerSize { Vec2 size; };
struct MaxInnerSize { Vec2 size; };
struct OuterPosition { Vec2 pos; };
struct Level { WindowLevel level = WindowLevel::Normal; };
struct Screenshot { ScreenshotRequest request; };
// Keep drawing frames (and answering screenshots) while the window is
// hidden or minimised.
struct KeepPaintingWhileHidden { bool keep = true; };
}  // namespace vc

using ViewportCommand =
    std::variant<vc::Close, vc::CancelClose, vc::Title, vc::Visible, vc::Focus, vc::Minimized, vc::Maximized,
                 vc::Fullscreen, vc::Decorations, vc::StartDrag, vc::BeginResize, vc::InnerSize, vc::MinInnerSize,
                 vc::MaxInnerSize, vc::OuterPosition, vc::Level, vc::Screenshot, vc::KeepPaintingWhileHidden>;

// Everything about a new OS window; fields left empty keep the defaults.
struct ViewportBuilder {
  std::string title;
  std::string app_id;
  std::optional<Vec2> inner_size;
  std::optional<Vec2> min_inner_size;
  std::optional<Vec2> max_inner_size;
  std::optional<Vec2> position;
  bool decorations = true;
  bool resizable = true;
  // Shown in the taskbar (off for tool windows).
  bool taskbar = true;
  WindowLevel level = WindowLevel::Normal;
  bool visible = true;
};

// A viewport's state as of the start of the frame. Rectangles are in points
// on the desktop.
struct ViewportInfo {
  ViewportId id;
  std::string title;
  std::optional<Rect> inner_rect;
  std::optional<Rect> outer_rect;
  bool focused = false;
  bool minimized = false;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  // The user (or the window manager) asked to close the window this frame;
  // it closes after the frame unless the frame sends `CancelClose`.
  bool close_requested = false;
  float native_pixels_per_point = 1.f;
  // Name of the monitor the window is on, when known.
  std::string monitor;
};

struct MonitorInfo {
  std::string name;
  Rect rect;          // points on the desktop
  Rect usable_rect;   // without panels and docks
  float scale = 1.f;  // physical pixels per point
};

struct DroppedFile {
  std::string path;
};

// A finished screenshot: the composed frame of a viewport as premultiplied
// RGBA bytes in physical pixels, with the request's user data.
struct Screenshot {
  ViewportId viewport;
  std::shared_ptr<const ImageData> image;
  std::any user_data;
};

// (No enumerator is named `None`: Xlib defines that name as a macro.)
enum class DisplayServer : std::uint8_t { Headless, X11, Wayland, Other };

class Frame;
using ViewportUiFn = std::function<void(Context&, Frame&)>;

class Frame {
 public:
  virtual ~Frame() = default;
  virtual ViewportId viewport() const = 0;
  virtual const ViewportInfo& info() const = 0;
  // Files dropped on this viewport since the previous frame, in order.
  virtual const std::vector<DroppedFile>& dropped_files() const = 0;
  // Screenshots delivered this frame (once each), in request order.
  virtual std::vector<Screenshot> take_screenshots() = 0;
  // Commands run after the frame, in order.
  virtual void send(ViewportCommand command) = 0;
  virtual void send_to(ViewportId viewport, ViewportCommand command) = 0;
  // Shows (creating on first use) the OS window `id` and draws it now with
  // `ui`, on its own input. A viewport not shown in a frame is closed.
  // When native windows are not available, `ui` is not called and false is
  // returned; the caller draws the content embedded in its own window.
  virtual bool show_viewport_immediate(ViewportId id, const ViewportBuilder& builder, const ViewportUiFn& ui) = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual DisplayServer display_server() const = 0;
  // None when the shell keeps no settings.
  virtual SettingsStore* storage() = 0;
};

}  // namespace vrell::tk
