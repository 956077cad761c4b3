#include <SDL2/SDL.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#if VRELL_SHELL_ACCESSIBILITY
#include "vrell-libs/toolkit/a11y/atk/atspi_publisher.hpp"
#endif
#include "vrell-libs/toolkit/paint/damage.hpp"
#include "vrell-libs/toolkit/paint/tessellator.hpp"
#include "vrell-libs/toolkit/render_gles/gles_renderer.hpp"
#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/open_url.hpp"
#include "vrell-libs/toolkit/shell_sdl/sdl_input.hpp"
#include "vrell-libs/toolkit/shell_sdl/window_system.hpp"

// Xlib's handler of a broken connection, declared here so that its header's
// macros (None, Status, Window...) stay out of this file.
extern "C" {
struct _XDisplay;
using XIOErrorHandlerFn = int (*)(_XDisplay*);
XIOErrorHandlerFn XSetIOErrorHandler(XIOErrorHandlerFn handler);
}

namespace vrell::tk {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A hang-up ends the program as SIGTERM does: SDL's handler of that turns
// it into a quit request (the application's own close, which may ask
// about unsaved work).
extern "C" void hang_up_as_termination(int) {
  const int saved = errno;
  ::raise(SIGTERM);
  errno = saved;
}

// The application told when the X server goes away, and the thread that
// runs its frames (the only one that may touch its state).
std::atomic<App*> display_lost_app{nullptr};
std::thread::id display_lost_thread;
std::atomic<bool> display_lost_told{false};
std::atomic<bool> display_lost_done{false};

// The connection to the X server broke (the server ended, the session was
// logged out): Xlib ends the program once this returns, without another
// frame. The application keeps its work first, on its own thread; a loss
// seen first on another thread waits there a while for that to happen.
int display_connection_lost(_XDisplay*) {
  if (std::this_thread::get_id() != display_lost_thread) {
    for (int i = 0; i < 300 && display_lost_app.load() != nullptr && !display_lost_done.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
  }
  if (App* app = display_lost_app.load(); app != nullptr && !display_lost_told.exchange(true)) {
    try {
      app->on_display_lost();
    } catch (...) {
      // Xlib ends the program all the same.
    }
  }
  display_lost_done.store(true);
  std::fflush(stderr);
  return 0;
}

// Whether the program was started with a signal ignored (nohup, or a shell
// that starts a job in the background): such a signal stays ignored. Asked
// before SDL starts, which hooks only signals at their default disposition.
bool started_ignoring(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// After SDL started: a hang-up goes the way of SIGTERM, unless the program
// was started to ignore it.
void hang_up_closes(bool hang_up_ignored) {
  if (hang_up_ignored) return;
  struct sigaction term {};
  if (::sigaction(SIGTERM, nullptr, &term) != 0 || term.sa_handler == SIG_DFL || term.sa_handler == SIG_IGN) return;
  struct sigaction hup {};
  hup.sa_handler = hang_up_as_termination;
  sigemptyset(&hup.sa_mask);
  ::sigaction(SIGHUP, &hup, nullptr);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

struct Viewport {
  ViewportId id;
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  TextureSpace space = 0;
  ViewportInfo info;
  std::vector<Event> pending_events;
  std::vector<DroppedFile> pending_drops;
  std::vector<DroppedFile> drops;
  bool close_pending = false;
  bool cancel_close = false;
  bool close = false;
  std::vector<ViewportCommand> commands;
  std::vector<ScreenshotRequest> screenshot_requests;
  std::vector<Screenshot> ready_screenshots;
  bool keep_painting_while_hidden = false;
  bool shown_this_frame = false;
  // The last frame's output and meshes, handed back so that their memory
  // is reused (fresh megabytes each frame cost page faults).
  FullOutput recycled;
  // The last painted frame's output: a frame paints only where its shapes
  // differ from it (nothing when they are the same). `must_paint` is set
  // when the window's pixels were lost or never drawn (exposed, resized,
  // shown); then, and while the window's surface does not keep its picture
  // between swaps, every frame is painted whole.
  FullOutput painted;
  std::array<float, 4> painted_clear{};
  bool must_paint = true;
  bool keeps_picture = false;
  bool asked_to_keep_picture = false;
  // Textures changed since this window was last painted (any window's
  // frame may bring a change of a texture that this one shows); a new font
  // atlas changes every text.
  std::vector<TextureId> changed_textures;
  bool atlas_replaced = false;
  std::vector<ClippedShape> to_paint;
  std::vector<ClippedPrimitive> prims;
  // Wayland: the hit-test answer for the next press (a move or resize the
  // application asked for).
  SDL_HitTestResult pending_hit = SDL_HITTEST_NORMAL;
  // The buttons pressed in this window and not yet released (bit per SDL
  // button): the pointer is followed outside the window while one is held.
  Uint32 held_buttons = 0;
  // Where the held pointer was last seen outside the window (points), if it is.
  std::optional<Vec2> held_outside;
  // A press came while the window did not have the keyboard focus.
  bool pressed_unfocused = false;
  // The pointer left as a button was released: gone in the next frame.
  bool gone_next_frame = false;
  // The buttons down after the events the last frame took (see
  // sdl::drag_release_cut).
  unsigned delivered_buttons = 0;
};

SDL_HitTestResult SDLCALL hit_test(SDL_Window*, const SDL_Point*, void* data) {
  auto* vp = static_cast<Viewport*>(data);
  const SDL_HitTestResult r = vp->pending_hit;
  vp->pending_hit = SDL_HITTEST_NORMAL;
  return r;
}

int moveresize_action(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::NorthWest: return 0;
    case ResizeDirection::North: return 1;
    case ResizeDirection::NorthEast: return 2;
    case ResizeDirection::East: return 3;
    case ResizeDirection::SouthEast: return 4;
    case ResizeDirection::South: return 5;
    case ResizeDirection::SouthWest: return 6;
    case ResizeDirection::West: return 7;
  }
  return 4;
}

SDL_HitTestResult hit_for(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::NorthWest: return SDL_HITTEST_RESIZE_TOPLEFT;
    case ResizeDirection::North: return SDL_HITTEST_RESIZE_TOP;
    case ResizeDirection::NorthEast: return SDL_HITTEST_RESIZE_TOPRIGHT;
    case ResizeDirection::East: return SDL_HITTEST_RESIZE_RIGHT;
    case ResizeDirection::SouthEast: return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    case ResizeDirection::South: return SDL_HITTEST_RESIZE_BOTTOM;
    case ResizeDirection::SouthWest: return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    case ResizeDirection::West: return SDL_HITTEST_RESIZE_LEFT;
  }
  return SDL_HITTEST_NORMAL;
}

SDL_SystemCursor system_cursor(CursorIcon icon) {
  switch (icon) {
    case CursorIcon::PointingHand: return SDL_SYSTEM_CURSOR_HAND;
    case CursorIcon::Text: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorIcon::Grab:
    case CursorIcon::Grabbing:
    case CursorIcon::Move: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorIcon::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorIcon::NotAllowed: return SDL_SYSTEM_CURSOR_NO;
    case CursorIcon::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case CursorIcon::ResizeHorizontal:
    case CursorIcon::ResizeEast:
    case CursorIcon::ResizeWest: return SDL_SYSTEM_CURSOR_SIZEWE;
    case CursorIcon::ResizeVertical:
    case CursorIcon::ResizeNorth:
    case CursorIcon::ResizeSouth: return SDL_SYSTEM_CURSOR_SIZENS;
    case CursorIcon::ResizeNorthEast:
    case CursorIcon::ResizeSouthWest: return SDL_SYSTEM_CURSOR_SIZENESW;
    case CursorIcon::ResizeNorthWest:
    case CursorIcon::ResizeSouthEast: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case CursorIcon::Default: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

Uint32 window_flags(const ViewportBuilder& b) {
  Uint32 f = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (!b.decorations) f |= SDL_WINDOW_BORDERLESS;
  if (b.resizable) f |= SDL_WINDOW_RESIZABLE;
  if (!b.taskbar) f |= SDL_WINDOW_SKIP_TASKBAR;
  if (b.level == WindowLevel::AlwaysOnTop) f |= SDL_WINDOW_ALWAYS_ON_TOP;
  f |= SDL_WINDOW_HIDDEN;  // shown once configured
  return f;
}

}  // namespace

// Repaint requests from other threads: when the next frame is due, and the
// event that interrupts the loop's wait. Shared with the context's waker,
// which may outlive the shell.
struct WakeState {
  std::mutex mutex;
  Clock::time_point start = Clock::now();
  double due = std::numeric_limits<double>::infinity();
  Uint32 event = 0;
  // Pushed when accessibility-bus messages wait to be dispatched.
  Uint32 bus_event = 0;
  bool alive = true;
};

struct Shell::Impl {
  NativeOptions options;
  std::shared_ptr<WakeState> wake = std::make_shared<WakeState>();
  bool sdl_up = false;
  SDL_GLContext gl = nullptr;
  DisplayServer server = DisplayServer::Other;
  std::unique_ptr<Context> ctx = std::make_unique<Context>();
  std::unique_ptr<GlesRenderer> renderer;
  std::optional<SettingsStore> store;
  std::unique_ptr<App> app;
  std::map<ViewportId, std::unique_ptr<Viewport>> viewports;
  Viewport* root = nullptr;
  TessellationScratch scratch;
  bool closed = false;
  bool shut = false;
  Clock::time_point start = wake->start;
  Clock::time_point last_save = Clock::now();
  // When the next frame is due (seconds since `start`); infinity: on input.
  double next_frame_due = 0.0;
  std::map<CursorIcon, SDL_Cursor*> cursors;
  CursorIcon cursor = CursorIcon::Default;
#if VRELL_SHELL_ACCESSIBILITY
  std::unique_ptr<AtspiPublisher> publisher;
#endif

  ~Impl() {
    {
      std::lock_guard lock(wake->mutex);
      wake->alive = false;
    }
#if VRELL_SHELL_ACCESSIBILITY
    publisher.reset();
#endif
    ctx->set_repaint_waker({});
    for (auto& [icon, c] : cursors) SDL_FreeCursor(c);
    if (gl) {
      if (root) SDL_GL_MakeCurrent(root->window, gl);
      renderer.reset();
      SDL_GL_DeleteContext(gl);
    }
    for (auto& [id, vp] : viewports)
      if (vp->window) SDL_DestroyWindow(vp->window);
    if (sdl_up) SDL_Quit();
  }

  double now() const { return seconds_since(start); }

  Viewport* by_window(Uint32 window_id) {
    for (auto& [id, vp] : viewports)
      if (vp->window_id == window_id) return vp.get();
    return nullptr;
  }

  // Every window draws through the one context.
  Context& ctx_of(Viewport&) { return *ctx; }

  // Window units to points, and the window's physical pixels per unit.
  float native_ppp(const Viewport& vp) const {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(vp.window, &w, &h);
    SDL_GL_GetDrawableSize(vp.window, &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.f;
  }
  float points_per_unit(Viewport& vp) {
    const float ppp = ctx_of(vp).pixels_per_point();
    return ppp > 0.f ? native_ppp(vp) / ppp : 1.f;
  }

  std::expected<Viewport*, std::string> open_window(ViewportId id, const ViewportBuilder& b) {
    auto vp = std::make_unique<Viewport>();
    vp->id = id;
    const Vec2 size = b.inner_size.value_or(Vec2{800.f, 600.f});
    const int x = b.position ? static_cast<int>(b.position->x) : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = b.position ? static_cast<int>(b.position->y) : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const std::string title = sdl::window_system_text(b.title);
    vp->window = SDL_CreateWindow(title.c_str(), x, y, std::max(1, static_cast<int>(std::lround(size.x))),
                                  std::max(1, static_cast<int>(std::lround(size.y))), window_flags(b));
    if (!vp->window) return std::unexpected(std::string("could not open a window: ") + SDL_GetError());
    vp->window_id = SDL_GetWindowID(vp->window);
    if (b.min_inner_size)
      SDL_SetWindowMinimumSize(vp->window, static_cast<int>(b.min_inner_size->x), static_cast<int>(b.min_inner_size->y));
    if (b.max_inner_size)
      SDL_SetWindowMaximumSize(vp->window, static_cast<int>(b.max_inner_size->x), static_cast<int>(b.max_inner_size->y));
    vp->info.id = id;
    vp->info.title = title;
    vp->info.decorated = b.decorations;
    if (server == DisplayServer::Wayland) SDL_SetWindowHitTest(vp->window, hit_test, vp.get());
    if (b.visible) SDL_ShowWindow(vp->window);
    Viewport* raw = vp.get();
    viewports[id] = std::move(vp);
    return raw;
  }

  void close_window(ViewportId id) {
    auto it = viewports.find(id);
    if (it == viewports.end() || it->second.get() == root) return;
    SDL_GL_MakeCurrent(root->window, gl);
    // A window with a texture space of its own takes its font atlas along.
    if (it->second->space != root->space) renderer->drop_space(it->second->space);
#if VRELL_SHELL_ACCESSIBILITY
    if (publisher) publisher->remove_window(id.value);
#endif
    SDL_DestroyWindow(it->second->window);
    viewports.erase(it);
  }

  void dispatch(const SDL_Event& e) {
    if (e.type == wake->event || e.type == wake->bus_event) return;
    if (e.type == SDL_QUIT) {
      root->close_pending = true;
      return;
    }
    Uint32 wid = 0;
    switch (e.type) {
      case SDL_WINDOWEVENT: wid = e.window.windowID; break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: wid = e.key.windowID; break;
      case SDL_TEXTINPUT: wid = e.text.windowID; break;
      case SDL_MOUSEMOTION: wid = e.motion.windowID; break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: wid = e.button.windowID; break;
      case SDL_MOUSEWHEEL: wid = e.wheel.windowID; break;
      case SDL_DROPFILE:
      case SDL_DROPTEXT:
      case SDL_DROPBEGIN:
      case SDL_DROPCOMPLETE: wid = e.drop.windowID; break;
      default: return;
    }
    Viewport* vp = by_window(wid);
    if (vp != nullptr)
      if (Viewport* holder = holder_of(*vp, e)) {
        dispatch(moved_to(*holder, *vp, e));
        return;
      }
    if (!vp) {
      // Events of a window closed meanwhile are dropped.
      if (wid != 0) return;
      // Keyboard events may come without a window: give them to the focused one.
      SDL_Window* focus = SDL_GetKeyboardFocus();
      vp = focus ? by_window(SDL_GetWindowID(focus)) : nullptr;
      if (!vp) vp = root;
    }
    if (e.type == SDL_DROPFILE) {
      if (e.drop.file) {
        vp->pending_drops.push_back({e.drop.file});
        SDL_free(e.drop.file);
      }
      return;
    }
    if (e.type == SDL_DROPTEXT) {
      SDL_free(e.drop.file);
      return;
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      vp->close_pending = true;
      return;
    }
    if (e.type == SDL_WINDOWEVENT) {
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED: vp->must_paint = true; break;
        default: break;
      }
    }
    sdl::Translation how{points_per_unit(*vp), [] {
                           std::string out;
                           if (char* t = SDL_GetClipboardText()) {
                             out = t;
                             SDL_free(t);
                           }
                           return out;
                         }};
    // The pointer leaving the window just as a held button is released
    // outside it: the release is taken where it was made, and the pointer
    // counts as gone from the next frame on.
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE &&
        std::ranges::any_of(vp->pending_events, [](const Event& p) {
          const auto* b = std::get_if<ev::PointerButton>(&p);
          return b != nullptr && !b->pressed;
        })) {
      vp->gone_next_frame = true;
      return;
    }
    const std::size_t before = vp->pending_events.size();
    sdl::translate(e, how, vp->pending_events);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
      vp->held_buttons |= SDL_BUTTON(e.button.button);
      // A press in the main window while it does not have the keyboard
      // focus gives it the focus (without a window manager nothing else
      // would: the window an undocked panel opened kept it, and the canvas
      // took no clicks), and the window counts as focused in this frame.
      if (vp == root && (SDL_GetWindowFlags(vp->window) & SDL_WINDOW_INPUT_FOCUS) == 0) {
        SDL_SetWindowInputFocus(vp->window);
        vp->pressed_unfocused = true;
      }
    } else if (e.type == SDL_MOUSEBUTTONUP) {
      vp->held_buttons &= ~SDL_BUTTON(e.button.button);
      // Released outside the window: where it was released, not the
      // window's edge SDL reports.
      if (vp->held_outside && vp->pending_events.size() > before)
        if (auto* b = std::get_if<ev::PointerButton>(&vp->pending_events.back())) b->pos = *vp->held_outside;
      if (vp->held_buttons == 0) vp->held_outside.reset();
    }
    // While an in-app drag carries a payload, the window under the pointer
    // sees the pointer too (the window the drag began in keeps it captured).
    const bool held_motion = e.type == SDL_MOUSEMOTION && e.motion.state != 0;
    if (options.forward_payload_drags && (held_motion || e.type == SDL_MOUSEBUTTONUP) && ctx->has_drag_payload())
      forward_drag(*vp, e);
  }

  // The window that holds the button of a release, or any button of a held
  // motion, that was reported for another window (without a window manager
  // the pointer's grab can end while a button is held); none when `vp`
  // holds it itself.
  Viewport* holder_of(const Viewport& vp, const SDL_Event& e) {
    Uint32 buttons = 0;
    if (e.type == SDL_MOUSEBUTTONUP) buttons = SDL_BUTTON(e.button.button);
    if (e.type == SDL_MOUSEMOTION) buttons = e.motion.state;
    if (buttons == 0 || (vp.held_buttons & buttons) != 0) return nullptr;
    for (auto& [id, other] : viewports)
      if (other.get() != &vp && (other->held_buttons & buttons) != 0) return other.get();
    return nullptr;
  }

  // A pointer event of `from` as `to` would see it: in its coordinates.
  static SDL_Event moved_to(const Viewport& to, const Viewport& from, const SDL_Event& e) {
    int fx = 0, fy = 0, tx = 0, ty = 0;
    SDL_GetWindowPosition(from.window, &fx, &fy);
    SDL_GetWindowPosition(to.window, &tx, &ty);
    SDL_Event copy = e;
    if (e.type == SDL_MOUSEMOTION) {
      copy.motion.windowID = to.window_id;
      copy.motion.x = e.motion.x + fx - tx;
      copy.motion.y = e.motion.y + fy - ty;
    } else {
      copy.button.windowID = to.window_id;
      copy.button.x = e.button.x + fx - tx;
      copy.button.y = e.button.y + fy - ty;
    }
    return copy;
  }

  // Hands a pointer event of `from` to the other viewport under it, in that
  // window's coordinates.
  void forward_drag(Viewport& from, const SDL_Event& e) {
    int fx = 0, fy = 0;
    SDL_GetWindowPosition(from.window, &fx, &fy);
    const bool motion = e.type == SDL_MOUSEMOTION;
    const int gx = fx + (motion ? e.motion.x : e.button.x), gy = fy + (motion ? e.motion.y : e.button.y);
    for (auto& [id, other] : viewports) {
      if (other.get() == &from) continue;
      int x = 0, y = 0, w = 0, h = 0;
      SDL_GetWindowPosition(other->window, &x, &y);
      SDL_GetWindowSize(other->window, &w, &h);
      if (gx < x || gy < y || gx >= x + w || gy >= y + h) continue;
      SDL_Event copy = e;
      if (motion) {
        copy.motion.windowID = other->window_id;
        copy.motion.x = gx - x;
        copy.motion.y = gy - y;
      } else {
        copy.button.windowID = other->window_id;
        copy.button.x = gx - x;
        copy.button.y = gy - y;
      }
      sdl::translate(copy, sdl::Translation{points_per_unit(*other), [] { return std::string(); }}, other->pending_events);
      return;
    }
  }

  void pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) dispatch(e);
  }

  void update_info(Viewport& vp) {
    ViewportInfo& in = vp.info;
    const Uint32 flags = SDL_GetWindowFlags(vp.window);
    in.focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
    in.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    in.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    in.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    in.decorated = (flags & SDL_WINDOW_BORDERLESS) == 0;
    in.native_pixels_per_point = native_ppp(vp);
    const float s = points_per_unit(vp);
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(vp.window, &x, &y);
    SDL_GetWindowSize(vp.window, &w, &h);
    in.inner_rect = Rect::from_min_size(Vec2{float(x), float(y)} * s, Vec2{float(w), float(h)} * s);
    if (SDL_GetWindowBordersSize(vp.window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    in.outer_rect = Rect::from_min_size(Vec2{float(x - left), float(y - top)} * s,
                                        Vec2{float(w + left + right), float(h + top + bottom)} * s);
    const int display = SDL_GetWindowDisplayIndex(vp.window);
    const char* name = display >= 0 ? SDL_GetDisplayName(display) : nullptr;
    in.monitor = name ? name : "";
    in.close_requested = vp.close_pending;
    vp.close_pending = false;
    vp.cancel_close = false;
  }

  // While a button pressed in `vp` is held, the pointer is followed beyond
  // the window's edges (SDL stops its positions there): a drag that leaves
  // the window, such as a tab torn off, sees where the pointer is.
  void follow_held_pointer(Viewport& vp) {
    if (vp.held_buttons == 0) return;
    int gx = 0, gy = 0, x = 0, y = 0, w = 0, h = 0;
    const Uint32 state = SDL_GetGlobalMouseState(&gx, &gy);
    // Elsewhere SDL captures the pointer itself.
    const bool on_x11 = sdl::x11_pointer_in_window(vp.window, x, y);
    if (const Uint32 released = vp.held_buttons & ~state; released != 0) {
      // Released where no window saw it (without a window manager, the
      // focus given to the main window at the press can end the pointer's
      // grab): the release is made where the pointer is now, so that a
      // drag ends there and gives its drop.
      const float s = points_per_unit(vp);
      if (!on_x11 && !vp.held_outside) {
        vp.held_buttons = 0;
        return;
      }
      const int ux = on_x11 ? x : static_cast<int>(std::lround(vp.held_outside->x / s));
      const int uy = on_x11 ? y : static_cast<int>(std::lround(vp.held_outside->y / s));
      if (on_x11) vp.held_outside = Vec2{static_cast<float>(x) * s, static_cast<float>(y) * s};
      for (Uint8 b = 1; b <= 32 && (vp.held_buttons & released) != 0; ++b) {
        if ((released & SDL_BUTTON(b)) == 0) continue;
        SDL_Event up{};
        up.type = SDL_MOUSEBUTTONUP;
        up.button.windowID = vp.window_id;
        up.button.button = b;
        up.button.state = SDL_RELEASED;
        up.button.x = ux;
        up.button.y = uy;
        dispatch(up);
      }
      return;
    }
    if (!on_x11) return;
    SDL_GetWindowSize(vp.window, &w, &h);
    if (x >= 0 && y >= 0 && x < w && y < h) {
      vp.held_outside.reset();
      return;
    }
    const float s = points_per_unit(vp);
    const Vec2 p{static_cast<float>(x) * s, static_cast<float>(y) * s};
    if (!vp.held_outside || *vp.held_outside != p) vp.pending_events.push_back(ev::PointerMoved{p});
    vp.held_outside = p;
  }

  bool any_held_outside() const {
    for (const auto& [id, vp] : viewports)
      if (vp->held_buttons != 0 && vp->held_outside) return true;
    return false;
  }

  RawInput take_input(Viewport& vp) {
    follow_held_pointer(vp);
    RawInput raw;
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(vp.window, &pw, &ph);
    const float ppp = vp.info.native_pixels_per_point * ctx_of(vp).zoom_factor();
    raw.screen_rect = Rect::from_min_size({}, Vec2{float(pw), float(ph)} / (ppp > 0.f ? ppp : 1.f));
    raw.native_pixels_per_point = vp.info.native_pixels_per_point;
    raw.modifiers = sdl::modifiers_from(SDL_GetModState());
    raw.focused = vp.info.focused || vp.pressed_unfocused;
    vp.pressed_unfocused = false;
    raw.events = std::move(vp.pending_events);
    vp.pending_events.clear();
    if (const std::size_t cut = sdl::drag_release_cut(raw.events, vp.delivered_buttons); cut < raw.events.size()) {
      vp.pending_events.assign(std::make_move_iterator(raw.events.begin() + static_cast<std::ptrdiff_t>(cut)),
                               std::make_move_iterator(raw.events.end()));
      raw.events.erase(raw.events.begin() + static_cast<std::ptrdiff_t>(cut), raw.events.end());
      next_frame_due = std::min(next_frame_due, now());
    }
    if (vp.gone_next_frame) {
      vp.pending_events.push_back(ev::PointerGone{});
      vp.gone_next_frame = false;
      next_frame_due = std::min(next_frame_due, now());
    }
    vp.drops = std::move(vp.pending_drops);
    vp.pending_drops.clear();
    return raw;
  }

  void platform_output(const PlatformOutput& out) {
    if (!out.copied_text.empty()) {
      if (out.copied_text.size() > sdl::kMaxClipboardBytes) {
        std::fprintf(stderr, "copied text of %zu bytes cut to its first %zu bytes for the clipboard\n",
                     out.copied_text.size(), sdl::kMaxClipboardBytes);
        SDL_SetClipboardText(sdl::window_system_text(out.copied_text, sdl::kMaxClipboardBytes).c_str());
      } else {
        SDL_SetClipboardText(out.copied_text.c_str());
      }
    }
    for (const OpenUrl& u : out.open_urls) open_url(u.url);
    if (out.cursor != cursor) {
      cursor = out.cursor;
      SDL_Cursor*& c = cursors[cursor];
      if (!c) c = SDL_CreateSystemCursor(system_cursor(cursor));
      if (c) SDL_SetCursor(c);
    }
  }

  // Applies a frame's texture changes, and notes them for every window.
  void apply_textures(Viewport& vp, const TexturesDelta& delta) {
    if (delta.is_empty()) return;
    SDL_GL_MakeCurrent(vp.window, gl);
    renderer->update_textures(vp.space, delta);
    for (auto& [id, other] : viewports) {
      for (const TextureUpload& u : delta.set) {
        if (u.id == TextureManager::kFontAtlas) {
          // New glyphs go where no glyph was; a new image moves them all.
          if (!u.offset) other->atlas_replaced = true;
        } else {
          other->changed_textures.push_back(u.id);
        }
      }
      other->changed_textures.insert(other->changed_textures.end(), delta.free.begin(), delta.free.end());
      // A window whose frame is over shows the change with its next one.
      if (other.get() != &vp && !other->changed_textures.empty()) next_frame_due = std::min(next_frame_due, now());
    }
  }

  // What of the window a frame must paint again.
  Damage damage_of(Viewport& vp, const FullOutput& out) {
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(vp.window, &pw, &ph);
    const float ppp = out.pixels_per_point > 0.f ? out.pixels_per_point : 1.f;
    const bool whole = vp.must_paint || !vp.keeps_picture || vp.atlas_replaced ||
                       !(ppp == vp.painted.pixels_per_point) || app->clear_color() != vp.painted_clear;
    Damage damage = whole ? Damage{.whole = true, .rects = {}}
                          : frame_damage(vp.painted.shapes, out.shapes, ppp,
                                         Rect{{0.f, 0.f}, Vec2{float(pw), float(ph)} / ppp}, vp.changed_textures);
    // The changes are in the damage now; textures no shape draws change nothing.
    vp.changed_textures.clear();
    vp.atlas_replaced = false;
    // A screenshot is of a frame painted whole.
    if (damage.is_empty() && !vp.screenshot_requests.empty()) damage.whole = true;
    return damage;
  }

  // Paints the damage of a frame; false when the window is hidden and
  // nothing was painted.
  bool draw(Viewport& vp, const FullOutput& out, const Damage& damage) {
    SDL_GL_MakeCurrent(vp.window, gl);
    if (!vp.asked_to_keep_picture) {
      vp.asked_to_keep_picture = true;
      vp.keeps_picture = GlesRenderer::keep_window_pictures();
    }
    const bool hidden = vp.info.minimized || (SDL_GetWindowFlags(vp.window) & SDL_WINDOW_HIDDEN) != 0;
    if (hidden && !vp.keep_painting_while_hidden && vp.screenshot_requests.empty()) return false;
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(vp.window, &pw, &ph);
    // Only the shapes that paint in the damage are tessellated. At the
    // window's own scale: an extra window's frame has ended, and the
    // context is back on the main window's, by the time it is drawn.
    const std::vector<ClippedShape>* shapes = &out.shapes;
    if (!damage.whole) {
      vp.to_paint.clear();
      shapes_within(out.shapes, damage, out.pixels_per_point, vp.to_paint);
      shapes = &vp.to_paint;
    }
    tessellate_into(*shapes, out.pixels_per_point, vp.prims, scratch);
    vp.to_paint.clear();
    const auto& prims = vp.prims;
    vp.painted_clear = app->clear_color();
    renderer->paint(vp.space, prims, {static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph), out.pixels_per_point},
                    vp.painted_clear, damage.rects);
    if (!vp.screenshot_requests.empty()) {
      auto image = std::make_shared<const ImageData>(
          renderer->read_pixels(static_cast<std::uint32_t>(pw), static_cast<std::uint32_t>(ph)));
      for (ScreenshotRequest& r : vp.screenshot_requests)
        vp.ready_screenshots.push_back({vp.id, image, std::move(r.user_data)});
      // The next frame delivers them: it is due at once.
      next_frame_due = now();
      vp.screenshot_requests.clear();
    }
    SDL_GL_SwapWindow(vp.window);
    return true;
  }

  void run_commands(Viewport& vp) {
    const float s = points_per_unit(vp);
    const auto units = [&](Vec2 v) { return Vec2{v.x / s, v.y / s}; };
    std::vector<ViewportCommand> commands = std::move(vp.commands);
    vp.commands.clear();
    for (ViewportCommand& c : commands) {
      std::visit(Overloaded{
                     [&](vc::Close) { vp.close = true; },
                     [&](vc::CancelClose) { vp.cancel_close = true; },
                     [&](vc::Title& t) {
                       std::string title = sdl::window_system_text(t.title);
                       SDL_SetWindowTitle(vp.window, title.c_str());
                       vp.info.title = std::move(title);
                     },
                     [&](vc::Visible v) { v.visible ? SDL_ShowWindow(vp.window) : SDL_HideWindow(vp.window); },
                     [&](vc::Focus) { SDL_RaiseWindow(vp.window); },
                     [&](vc::Minimized m) { m.minimized ? SDL_MinimizeWindow(vp.window) : SDL_RestoreWindow(vp.window); },
                     [&](vc::Maximized m) {
                       if (m.maximized) {
                         SDL_MaximizeWindow(vp.window);
                       } else if (SDL_GetWindowFlags(vp.window) & SDL_WINDOW_MAXIMIZED) {
                         SDL_RestoreWindow(vp.window);
                       }
                     },
                     [&](vc::Fullscreen f) {
                       SDL_SetWindowFullscreen(vp.window, f.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                     },
                     [&](vc::Decorations d) { SDL_SetWindowBordered(vp.window, d.decorated ? SDL_TRUE : SDL_FALSE); },
                     [&](vc::StartDrag) { start_move_resize(vp, sdl::kMoveResizeMove, SDL_HITTEST_DRAGGABLE); },
                     [&](vc::BeginResize r) {
                       start_move_resize(vp, moveresize_action(r.direction), hit_for(r.direction));
                     },
                     [&](vc::InnerSize sz) {
                       const Vec2 u = units(sz.size);
                       SDL_SetWindowSize(vp.window, std::max(1, int(std::lround(u.x))), std::max(1, int(std::lround(u.y))));
                     },
                     [&](vc::MinInnerSize sz) {
                       const Vec2 u = units(sz.size);
                       SDL_SetWindowMinimumSize(vp.window, int(std::lround(u.x)), int(std::lround(u.y)));
                     },
                     [&](vc::MaxInnerSize sz) {
                       const Vec2 u = units(sz.size);
                       SDL_SetWindowMaximumSize(vp.window, int(std::lround(u.x)), int(std::lround(u.y)));
                     },
                     [&](vc::OuterPosition p) {
                       const Vec2 u = units(p.pos);
                       SDL_SetWindowPosition(vp.window, int(std::lround(u.x)), int(std::lround(u.y)));
                     },
                     [&](vc::Level l) {
                       SDL_SetWindowAlwaysOnTop(vp.window, l.level == WindowLevel::AlwaysOnTop ? SDL_TRUE : SDL_FALSE);
                     },
                     [&](vc::Screenshot& r) { vp.screenshot_requests.push_back(std::move(r.request)); },
                     [&](vc::KeepPaintingWhileHidden k) { vp.keep_painting_while_hidden = k.keep; },
                 },
                 c);
    }
  }

  void start_move_resize(Viewport& vp, int action, SDL_HitTestResult hit) {
    if (server == DisplayServer::X11) {
      sdl::x11_start_move_resize(vp.window, action);
    } else if (server == DisplayServer::Wayland) {
      // Only the compositor can move a Wayland window, and only from the
      // press that started it: the next press does it.
      vp.pending_hit = hit;
    }
  }

  void frame_of(Viewport& vp, const std::function<void(Context&, Frame&)>& body);

  // Accessibility: the tree of every OS window is published on the bus
  // after its frame, under a frame object of its own (the main window's
  // first). What assistive tools ask for (a click, new text, a value)
  // arrives as input of the window whose tree holds the target; bus
  // messages wake the loop (`Shell::wait`), so they are answered without
  // waiting for other input.
  void start_accessibility(const std::string& title) {
#if VRELL_SHELL_ACCESSIBILITY
    const auto set = [](const char* name) {
      const char* v = std::getenv(name);
      return v != nullptr && *v != '\0';
    };
    // Only with a session bus to find the accessibility bus on (else the
    // bus library may try to launch one), and not when turned off the
    // desktop's way.
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (!options.accessibility || (off && std::string_view(off) == "1")) return;
    if (!set("DBUS_SESSION_BUS_ADDRESS") && !set("AT_SPI_BUS_ADDRESS")) return;
    AtspiPublisher::Options o;
    o.app_name = options.app_name;
    o.frame_name = title;
    auto started = AtspiPublisher::start(std::move(o), [this](std::uint64_t window, ev::AccessRequest r) {
      for (auto& [id, vp] : viewports)
        if (id.value == window) {
          vp->pending_events.push_back(std::move(r));
          return;
        }
    });
    if (!started) {
      std::fprintf(stderr, "accessibility is off: %s\n", started.error().c_str());
      return;
    }
    publisher = std::move(*started);
    publisher->set_waker([wake = wake] {
      std::lock_guard lock(wake->mutex);
      if (!wake->alive) return;
      SDL_Event e{};
      e.type = wake->bus_event;
      SDL_PushEvent(&e);
    });
#else
    (void)title;
#endif
  }

  // Dispatches the accessibility bus's messages; true when requests for a
  // frame arrived.
  bool pump_accessibility() {
#if VRELL_SHELL_ACCESSIBILITY
    if (!publisher) return false;
    std::size_t before = 0;
    for (auto& [id, vp] : viewports) before += vp->pending_events.size();
    publisher->pump();
    std::size_t after = 0;
    for (auto& [id, vp] : viewports) after += vp->pending_events.size();
    return after != before;
#else
    return false;
#endif
  }

  void publish_accessibility(Viewport& vp, const FullOutput& out) {
#if VRELL_SHELL_ACCESSIBILITY
    if (!publisher) return;
    const Rect r = vp.info.inner_rect.value_or(Rect{});
    if (&vp == root) {
      publisher->publish(out.access, r);
    } else {
      publisher->publish_window(vp.id.value, vp.info.title, out.access, r);
    }
#else
    (void)vp, (void)out;
#endif
  }

  void save_now() {
    if (!store) return;
    app->save(*store);
    if (app->persist_toolkit_memory()) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "zoom=%.9g", static_cast<double>(ctx->zoom_factor()));
      store->set("toolkit", buf);
    }
    if (auto r = store->flush(); !r) std::fprintf(stderr, "settings could not be saved: %s\n", r.error().c_str());
    last_save = Clock::now();
  }
};

// The per-viewport frame the application sees.
class ShellFrame final : public Frame {
 public:
  ShellFrame(Shell::Impl& shell, Viewport& vp) : shell_(shell), vp_(vp) {}
  ViewportId viewport() const override { return vp_.id; }
  const ViewportInfo& info() const override { return vp_.info; }
  const std::vector<DroppedFile>& dropped_files() const override { return vp_.drops; }
  std::vector<Screenshot> take_screenshots() override {
    std::vector<Screenshot> out = std::move(vp_.ready_screenshots);
    vp_.ready_screenshots.clear();
    return out;
  }
  void send(ViewportCommand command) override { send_to(vp_.id, std::move(command)); }
  void send_to(ViewportId id, ViewportCommand command) override {
    auto it = shell_.viewports.find(id);
    if (it == shell_.viewports.end()) return;
    Viewport& target = *it->second;
    // A screenshot is of the frame being built now, so it is taken when
    // that frame is drawn.
    if (auto* s = std::get_if<vc::Screenshot>(&command)) {
      target.screenshot_requests.push_back(std::move(s->request));
      return;
    }
    if (std::holds_alternative<vc::CancelClose>(command)) target.cancel_close = true;
    target.commands.push_back(std::move(command));
  }
  bool show_viewport_immediate(ViewportId id, const ViewportBuilder& builder, const ViewportUiFn& ui) override {
    if (!shell_.options.native_viewports || id == ViewportId::root()) return false;
    Viewport* vp = nullptr;
    if (auto it = shell_.viewports.find(id); it != shell_.viewports.end()) {
      vp = it->second.get();
    } else {
      auto opened = shell_.open_window(id, builder);
      if (!opened) return false;
      vp = *opened;
      // The windows share one GL context and the context's one texture
      // registry and font atlas, so they share the root's texture space too.
      vp->space = shell_.root->space;
    }
    vp->shown_this_frame = true;
    shell_.frame_of(*vp, ui);
    return true;
  }
  std::vector<MonitorInfo> monitors() const override {
    std::vector<MonitorInfo> out;
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect b{}, u{};
      SDL_GetDisplayBounds(i, &b);
      if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
      const char* name = SDL_GetDisplayName(i);
      const auto rect = [](const SDL_Rect& r) {
        return Rect::from_min_size({float(r.x), float(r.y)}, {float(r.w), float(r.h)});
      };
      out.push_back({name ? name : "", rect(b), rect(u), shell_.root->info.native_pixels_per_point});
    }
    return out;
  }
  DisplayServer display_server() const override { return shell_.server; }
  SettingsStore* storage() override { return shell_.store ? &*shell_.store : nullptr; }

 private:
  Shell::Impl& shell_;
  Viewport& vp_;
};

void Shell::Impl::frame_of(Viewport& vp, const std::function<void(Context&, Frame&)>& body) {
  update_info(vp);
  RawInput raw = take_input(vp);
  Context& c = ctx_of(vp);
  if (&vp == root) {
    app->raw_input_hook(c, raw);
    c.begin_frame(raw, std::move(vp.recycled));
  } else {
    // An extra window's frame runs nested in the main window's.
    app->viewport_input_hook(vp.id, c, raw);
    c.begin_viewport(vp.id, raw, std::move(vp.recycled));
  }
  ShellFrame frame(*this, vp);
  body(c, frame);
  FullOutput out = &vp == root ? c.end_frame() : c.end_viewport();
  app->frame_output(vp.id, out);
  publish_accessibility(vp, out);
  platform_output(out.platform);
  apply_textures(vp, out.textures_delta);
  if (const Damage damage = damage_of(vp, out); !damage.is_empty()) {
    if (draw(vp, out, damage)) {
      vp.must_paint = false;
      app->frame_painted(vp.id, damage);
    } else {
      vp.must_paint = true;
    }
  }
  if (out.repaint_after) {
    next_frame_due = std::min(next_frame_due, now() + *out.repaint_after);
  }
  // The output two frames back gives its memory to the next frame.
  vp.recycled = std::move(vp.painted);
  vp.painted = std::move(out);
}

Shell::Shell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Shell::~Shell() { shut_down(); }

std::expected<std::unique_ptr<Shell>, std::string> Shell::start(NativeOptions options, const AppCreator& creator) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  const NativeOptions& o = impl->options;
  // Without a display server SDL would fall back to the console's
  // framebuffer; a desktop program refuses instead.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  if (!(driver && *driver) && !set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("WAYLAND_SOCKET"))
    return std::unexpected("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
  // Only desktop display servers, unless the user names a driver.
  if (!(driver && *driver)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  const std::string app_name = sdl::window_system_text(o.app_name);
  SDL_SetHint("SDL_APP_NAME", app_name.c_str());
  SDL_SetHint("SDL_VIDEO_X11_WMCLASS", app_name.c_str());
  SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", app_name.c_str());
  const bool hang_up_ignored = started_ignoring(SIGHUP);
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return std::unexpected(std::string("could not start the window system: ") + SDL_GetError());
  impl->sdl_up = true;
  hang_up_closes(hang_up_ignored);
  const std::string_view video = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  impl->server = video == "x11" ? DisplayServer::X11 : video == "wayland" ? DisplayServer::Wayland : DisplayServer::Other;
  if (impl->server == DisplayServer::X11) sdl::x11_survive_requests_to_gone_windows();
  impl->wake->event = SDL_RegisterEvents(2);
  impl->wake->bus_event = impl->wake->event + 1;

  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);

  ViewportBuilder b = o.viewport;
  if (b.title.empty()) b.title = o.app_name;
  auto root = impl->open_window(ViewportId::root(), b);
  if (!root) return std::unexpected(root.error());
  impl->root = *root;
  if (o.icon && o.icon->width > 0 && o.icon->height > 0 &&
      o.icon->rgba.size() == static_cast<std::size_t>(o.icon->width) * o.icon->height * 4) {
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint8_t*>(o.icon->rgba.data()), static_cast<int>(o.icon->width),
            static_cast<int>(o.icon->height), 32, static_cast<int>(o.icon->width * 4), SDL_PIXELFORMAT_RGBA32)) {
      SDL_SetWindowIcon(impl->root->window, s);
      SDL_FreeSurface(s);
    }
  }
  impl->gl = SDL_GL_CreateContext(impl->root->window);
  if (!impl->gl) return std::unexpected(std::string("could not create an OpenGL ES 3 context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(impl->root->window, impl->gl);
  SDL_GL_SetSwapInterval(o.vsync ? 1 : 0);
  auto renderer = GlesRenderer::create();
  if (!renderer) return std::unexpected(renderer.error());
  impl->renderer = std::move(*renderer);
  impl->ctx->textures().set_max_texture_side(impl->renderer->max_texture_side());

  const std::filesystem::path path = o.settings_path.value_or(default_settings_path(o.app_name));
  // What the file lost, or why it is left alone, is the application's to
  // tell (SettingsStore::problems, refused).
  if (o.persistence) impl->store = SettingsStore::load(path);
  if (auto t = impl->store ? impl->store->get("toolkit") : std::nullopt; t && t->starts_with("zoom=")) {
    const float z = std::strtof(t->c_str() + 5, nullptr);
    if (z >= 0.2f && z <= 5.f) impl->ctx->set_zoom_factor(z);
  }

  impl->ctx->set_repaint_waker([wake = impl->wake](double seconds) {
    std::lock_guard lock(wake->mutex);
    if (!wake->alive) return;
    wake->due = std::min(wake->due, seconds_since(wake->start) + seconds);
    SDL_Event e{};
    e.type = wake->event;
    SDL_PushEvent(&e);
  });
  impl->start_accessibility(impl->root->info.title);
  CreationContext cc{*impl->ctx, impl->store ? &*impl->store : nullptr, impl->ctx->repaint_handle()};
  impl->app = creator(cc);
  if (!impl->app) return std::unexpected("the application could not be created");
  if (impl->server == DisplayServer::X11) {
    display_lost_thread = std::this_thread::get_id();
    display_lost_app.store(impl->app.get());
    XSetIOErrorHandler(display_connection_lost);
  }
  return std::unique_ptr<Shell>(new Shell(std::move(impl)));
}

void Shell::run_frame() {
  Impl& s = *impl_;
  if (s.closed) return;
  s.pump_accessibility();
  s.pump();
  s.next_frame_due = std::numeric_limits<double>::infinity();
  {
    std::lock_guard lock(s.wake->mutex);
    s.wake->due = std::numeric_limits<double>::infinity();
  }
  for (auto& [id, vp] : s.viewports) vp->shown_this_frame = false;
  s.frame_of(*s.root, [&](Context& c, Frame& f) {
    s.app->logic(c, f);
    s.app->ui(c, f);
  });
  // Extra windows not shown in this frame close.
  std::vector<ViewportId> gone;
  for (auto& [id, vp] : s.viewports)
    if (vp.get() != s.root && !vp->shown_this_frame) gone.push_back(id);
  for (ViewportId id : gone) s.close_window(id);
  for (auto& [id, vp] : s.viewports) {
    s.run_commands(*vp);
    if (vp->info.close_requested && !vp->cancel_close) vp->close = true;
  }
  std::vector<ViewportId> closing;
  for (auto& [id, vp] : s.viewports)
    if (vp->close) closing.push_back(id);
  for (ViewportId id : closing) {
    if (id == ViewportId::root()) {
      s.closed = true;
    } else {
      s.close_window(id);
    }
  }
  if (seconds_since(s.last_save) >= s.app->auto_save_interval()) s.save_now();
  // While a button is held the pointer is looked at every frame (outside
  // the window no events come).
  if (s.any_held_outside()) s.next_frame_due = std::min(s.next_frame_due, s.now() + 1.0 / 60.0);
  // Sends what publishing announced, and watches the bus again. Requests
  // dispatched here came after this frame took its input: the next frame
  // is due at once.
  if (s.pump_accessibility()) s.next_frame_due = s.now();
}

bool Shell::wait(double max_seconds) {
  Impl& s = *impl_;
  const auto due = [&] {
    std::lock_guard lock(s.wake->mutex);
    const double save_due =
        std::chrono::duration<double>(s.last_save - s.start).count() + s.app->auto_save_interval();
    return std::min({s.next_frame_due, s.wake->due, save_due});
  };
  const double until = s.now() + std::max(max_seconds, 0.0);
  // Accessibility-bus messages are dispatched here; only the requests
  // among them (not questions the published tree answers) make a frame due.
  const auto bus_messages = [&] {
    SDL_Event e;
    bool any = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, s.wake->bus_event, s.wake->bus_event) > 0) any = true;
    return any;
  };
  const auto other_events = [&] {
    return SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  };
  while (true) {
    if (bus_messages() && s.pump_accessibility()) return true;
    if (other_events()) return true;
    const double first = due();
    const double now = s.now();
    if (first <= now) return true;
    if (now >= until) return false;
    const double left = std::min(first, until) - now;
    // SDL_WaitEventTimeout leaves the event queued when given no event.
    const int ms = static_cast<int>(std::min(left * 1000.0, 1.0e6));
    if (ms <= 0) return s.now() >= due();
    if (SDL_WaitEventTimeout(nullptr, ms) != 1) return s.now() >= due();
  }
}

void Shell::run() {
  while (!impl_->closed) {
    run_frame();
    if (impl_->closed) break;
    while (!wait(3600.0)) {
    }
  }
  shut_down();
}

void Shell::shut_down() {
  Impl& s = *impl_;
  if (s.shut) return;
  s.shut = true;
  s.save_now();
  s.app->on_exit();
  if (s.gl && s.root) SDL_GL_MakeCurrent(s.root->window, s.gl);
  App* mine = s.app.get();
  display_lost_app.compare_exchange_strong(mine, nullptr);
  s.app.reset();
}


std::expected<void, std::string> run_native(NativeOptions options, const AppCreator& creator) {
  auto shell = Shell::start(std::move(options), creator);
  if (!shell) return std::unexpected(shell.error());
  (*shell)->run();
  return {};
}

}  // namespace vrell::tk
