#pragma once
// The toolkit context: one per GUI. Each frame runs
//   ctx.begin_frame(raw_input); ...widgets...; FullOutput out = ctx.end_frame();
// on the GUI thread. Between the two, widgets call `interact` for their
// responses, paint through painters, keep state in the typed memory and
// publish accessibility nodes. Only `RepaintHandle` may be used from other
// threads.
#include <any>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vrell-libs/toolkit/a11y/access.hpp"
#include "vrell-libs/toolkit/core/clock.hpp"
#include "vrell-libs/toolkit/core/input_state.hpp"
#include "vrell-libs/toolkit/core/response.hpp"
#include "vrell-libs/toolkit/core/type_memory.hpp"
#include "vrell-libs/toolkit/core/viewport_id.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/paint/tessellator.hpp"
#include "vrell-libs/toolkit/paint/texture.hpp"
#include "vrell-libs/toolkit/style/style.hpp"

namespace vrell::tk {

enum class CursorIcon : std::uint8_t {
  Default, PointingHand, Text, Grab, Grabbing, Move, Crosshair, NotAllowed, Wait,
  ResizeHorizontal, ResizeVertical, ResizeNorth, ResizeSouth, ResizeEast, ResizeWest,
  ResizeNorthEast, ResizeNorthWest, ResizeSouthEast, ResizeSouthWest,
};

// The operating system the toolkit reports to applications (key chord
// conventions depend on it).
enum class OperatingSystem : std::uint8_t { Unknown, Linux, Mac, Windows, Android, Ios, Bsd };

// A request to show a web address in the user's browser; the shell runs
// `xdg-open` with the address as its only argument (no shell involved).
struct OpenUrl {
  std::string url;
};

struct PlatformOutput {
  CursorIcon cursor = CursorIcon::Default;
  // Text to put on the system clipboard; empty for none.
  std::string copied_text;
  // Addresses to open, in the order asked for.
  std::vector<OpenUrl> open_urls;
};

struct FullOutput {
  PlatformOutput platform;
  // All shapes of the frame in painting order (layers bottom to top).
  std::vector<ClippedShape> shapes;
  float pixels_per_point = 1.f;
  // Seconds until the next frame is wanted; none: wait for input.
  std::optional<double> repaint_after;
  AccessTree access;
  // Texture uploads and frees to apply before drawing `shapes`.
  TexturesDelta textures_delta;
};

// Asks for frames from any thread. The shell installs a waker with
// `Context::set_repaint_waker` to leave its wait for events.
class RepaintHandle {
 public:
  void request_repaint() const { request_repaint_after(0.0); }
  void request_repaint_after(double seconds) const;

 private:
  friend class Context;
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

class Context {
 public:
  explicit Context(std::unique_ptr<FrameClock> clock = make_system_clock());
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void begin_frame(RawInput input);
  // The same, reusing memory: `previous` is the last frame's output handed
  // back (its lists are refilled by `end_frame`), and `input.events` comes
  // back empty, holding an earlier frame's event memory. A steady frame
  // run this way allocates nothing.
  void begin_frame(RawInput& input, FullOutput&& previous);
  FullOutput end_frame();
  std::uint64_t frame_nr() const;

  // ---- viewports ----
  // An extra OS window's frame, nested in the main window's frame (between
  // `begin_frame` and `end_frame`): from `begin_viewport` to `end_viewport`
  // input, hit tests, layers, paint and the accessibility tree are those of
  // viewport `id`; memory, ids, focus, popups, modal bookkeeping, drag
  // payloads, textures and fonts stay shared. The output holds that
  // window's shapes, tree and platform requests, and the texture changes
  // made so far. A viewport's state is forgotten when it misses a frame.
  // Memory is reused as `begin_frame(input, previous)` does: `previous` is
  // this viewport's last output handed back (or an empty one).
  void begin_viewport(ViewportId id, RawInput& input, FullOutput&& previous);
  FullOutput end_viewport();
  // A viewport already running is not begun again; its `end_viewport`
  // then ends nothing.
  // The viewport whose frame is running (the root outside nested ones).
  ViewportId viewport() const;

  // ---- ids ----
  // `base` the first time it is asked for in this frame, then `base`
  // salted with the count of earlier requests: widgets that derive their
  // id from a label stay apart when the label repeats in one scope.
  Id unique_id(Id base);

  // ---- input ----
  const InputState& input() const;
  InputState& input_mut();
  Rect screen_rect() const;
  // Pointer requests of the accessibility bridge and scripts: delivered as
  // events at the start of the next frame.
  void queue_access_request(ev::AccessRequest request);

  // ---- zoom ----
  float zoom_factor() const;
  // Takes effect at the next frame.
  void set_zoom_factor(float zoom);
  float pixels_per_point() const;

  // ---- style and text ----
  const Style& style() const;
  void set_style(Style style);
  TextBackend& fonts() const;
  // Lays text out through the backend, reusing the galley of an identical
  // job from this frame or the previous one.
  std::shared_ptr<const Galley> layout(LayoutJob job);
  // The same for a job of this text and settings (defaults as a job's); the
  // text is copied only when no cached galley has it, so that a steady
  // frame's labels allocate nothing.
  std::shared_ptr<const Galley> layout(std::string_view text, FontId font, Color32 color = Color32::white(),
                                       float wrap_width = std::numeric_limits<float>::infinity(), bool elide = false);
  void set_text_backend(std::shared_ptr<TextBackend> backend);

  // ---- textures ----
  TextureManager& textures();
  // Creates the named texture or replaces it in place.
  std::expected<TextureId, std::string> load_texture(std::string_view name, ImageData image,
                                                     TextureOptions options = {});


  // ---- drag and drop ----
  // The payload of an in-app drag, of any type; it is dropped at the start
  // of the frame after the pointer button is released, so that the widgets
  // of the release frame can take it.
  template <class T>
  void set_drag_payload(T payload) {
    drag_payload_ = std::move(payload);
  }
  template <class T>
  const T* drag_payload() const {
    return std::any_cast<T>(&drag_payload_);
  }
  template <class T>
  std::optional<T> take_drag_payload() {
    T* p = std::any_cast<T>(&drag_payload_);
    if (!p) return std::nullopt;
    std::optional<T> out(std::move(*p));
    drag_payload_.reset();
    return out;
  }
  bool has_drag_payload() const { return drag_payload_.has_value(); }
  void clear_drag_payload() { drag_payload_.reset(); }

  // ---- tooltips ----
  // Whether the tooltip of a hovered widget is due: the pointer has moved
  // since the last press or release and then rested for the tooltip delay,
  // no button is held, and, while popups are open, the widget is in one of
  // them. While it waits, a frame is requested for when the delay is over.
  bool tooltip_due(const Response& response);

  // ---- memory ----
  // Typed temporary memory per id.
  IdTypeMap& data();

  // ---- interaction ----
  // The response of the widget `id` covering `rect` on `layer` in this
  // frame. Call once per widget per frame, in painting order (later widgets
  // lie on top). `clip` limits where the widget can be hit.
  Response interact(Rect rect, Id id, Sense sense, LayerId layer, bool enabled = true,
                    Rect clip = Rect::everything());
  // The rectangle of a widget in this frame, or else in the previous one.
  std::optional<Rect> widget_rect(Id id) const;
  // The widget being dragged, if any.
  Id dragged_id() const;
  void stop_dragging();
  // Records that the widget changed its value (for accessibility events).
  void widget_changed(Id id);

  // ---- focus ----
  Id focused() const;
  // How often the focused widget has been drawn (its `interact`), counted
  // over the whole run, and its rectangle when it last was: a container
  // that compares the count before and after its content knows whether
  // the keyboard is on a widget inside it, and where.
  std::uint64_t focused_draws() const;
  Rect focused_rect() const;
  bool has_focus(Id id) const;
  void request_focus(Id id);
  void surrender_focus(Id id);
  // Tab and Shift+Tab stay among the focusable widgets drawn between these
  // two calls while one of them has the keyboard (a window's contents):
  // Tab past the last comes back to the first, Shift+Tab before the first
  // goes to the last. Tab from outside still walks into them. Scopes nest.
  void begin_focus_scope();
  void end_focus_scope();

  // ---- layers ----
  void move_to_top(LayerId layer);
  // The layers of one order from the bottom up, as they paint now; a layer
  // that painted nothing and covered nothing last frame is not in it.
  const std::vector<Id>& layer_order(Order order) const;
  // The topmost layer at `pos` that takes pointer input (from the areas
  // of the previous frame), if any.
  std::optional<LayerId> layer_id_at(Vec2 pos) const;
  // Declares the area a layer covers this frame (windows, popups). A layer
  // also covers its widgets' rectangles.
  void set_layer_area(LayerId layer, Rect area);
  Painter layer_painter(LayerId layer);

  // ---- modal and popups ----
  // Declares `layer` modal for this frame: layers below it get no input.
  void set_modal_layer(LayerId layer);
  // The modal layer in effect (declared this frame or the previous one).
  std::optional<LayerId> modal_layer() const;
  bool is_modal_open() const { return modal_layer().has_value(); }
  // Whether a modal is up in any viewport (this frame or the last).
  bool any_modal_open() const;

  // Popups form a stack (a menu and its submenus): opening one that is not
  // a child closes the others.
  void open_popup(Id id);
  void open_sub_popup(Id parent, Id id);
  void toggle_popup(Id id);
  bool is_popup_open(Id id) const;
  bool any_popup_open() const;
  // Closes `id` and the popups opened from it.
  void close_popup(Id id);
  void close_innermost_popup();
  void close_all_popups();
  const std::vector<Id>& open_popups() const;

  // ---- accessibility ----
  // The node of `id` in this frame's tree (created if needed).
  AccessNode& access_node(Id id);
  // Publishes role and label of a widget; a Label publishes its text as the
  // value. A later call for the same widget in the frame replaces it. The
  // text is copied into the node's kept strings: a widget described with
  // the same text every frame allocates nothing for it.
  void describe_widget(const Response& response, AccessRole role, std::string_view label);
  void push_access_parent(Id id);
  void pop_access_parent();

  // ---- output ----
  // An empty point list for a path shape, holding the memory of a path of
  // an earlier frame when there is one (a steady frame's small polygons
  // allocate nothing).
  std::vector<Vec2> path_points();
  void add_shape(LayerId layer, ClippedShape shape);
  // A place among `layer`'s shapes kept for a shape known only later (a
  // background sized by what is painted over it); it paints nothing until
  // `set_shape` fills it in this frame.
  std::size_t reserve_shape(LayerId layer);
  void set_shape(LayerId layer, std::size_t index, ClippedShape shape);
  void set_cursor(CursorIcon icon);
  void copy_text(std::string text);
  // Asks the shell to open `url` in the browser (see `OpenUrl`).
  void open_url(std::string url);
  // The addresses asked for so far in this frame.
  const std::vector<OpenUrl>& urls_to_open() const;
  void request_repaint();
  void request_repaint_after(double seconds);
  RepaintHandle repaint_handle() const;
  // Called (from the requesting thread, outside any lock of the context)
  // with the delay of every repaint request made through a handle.
  void set_repaint_waker(std::function<void(double)> waker);

  // ---- platform ----
  OperatingSystem os() const;

 private:
  struct Impl;
  // The per-window halves of begin_frame and end_frame.
  void begin_view(RawInput raw);
  void end_view(FullOutput& out);
  // Makes `id` the running viewport; false for one running already.
  bool enter_viewport(ViewportId id);
  std::unique_ptr<Impl> impl_;
  std::any drag_payload_;
};

}  // namespace vrell::tk
