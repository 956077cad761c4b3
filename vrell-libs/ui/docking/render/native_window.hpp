#pragma once
// Floating dock trees in OS windows of their own: the window's content
// (title strip, close button, tree, blocked state), its moves by the title
// strip, the keeping in step of the OS window and the layout, and the
// per-frame driver that decides which trees get such a window.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vrell-libs/toolkit/core/viewport_id.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/ui/docking/process.hpp"
#include "vrell-libs/ui/docking/render.hpp"

namespace vrell {

// ---------------------------------------------------------------------------
// Window content

// 2: an OS window of its own; 3: drawn inside the main window instead.
enum class NativeWindowClass : std::uint8_t { Own = 2, Embedded = 3 };

// One window's content for one frame. `window` is the OS window's frame
// (none when embedded); the start lengths are those of the context's
// target, column and drawn-tree lists before the window was drawn.
struct NativeWindowRequest {
  DockRenderCtx& ctx;
  const FloatingTree& tree;
  tk::ViewportId viewport;
  tk::Frame* window = nullptr;
  std::size_t targets_start = 0, columns_start = 0, trees_start = 0;
};

// Title strip geometry: its height, and the close button and its icon for a
// strip whose right end is `x1` and top `y0`.
inline constexpr float kNativeStripHeight = 18.0f;
ScreenRect native_close_button_rect(float x1, float y0);
ScreenRect native_close_icon_rect(float x1, float y0);

NativeWindowReport show_native_panel_window(const NativeWindowRequest& request, tk::Ui& ui, NativeWindowClass cls);

// ---------------------------------------------------------------------------
// Window moves

tk::Id native_drag_report_key(std::uint64_t dock_id);
tk::Id dock_cancel_flag_key(std::uint64_t dock_id);

// The OS window's inner top-left corner and its frame offset (inner corner
// minus outer corner); none unless both rectangles are known with finite
// corners.
struct WindowCorners {
  Point inner;
  Point offset;
};
std::optional<WindowCorners> window_corners(const tk::ViewportInfo& info);

// Starts moving the window of `tree` (origin 0 title strip, 1 a tab drag);
// without a pointer position or window rectangles the OS moves it.
void begin_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window, std::uint64_t tree,
                       std::uint8_t origin);
// A drag of the window's only tab (or of its group) becomes a window move.
void convert_tab_drag_to_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window, const FloatingTree& tree);
// One frame of the stored move of this tree; answers the position given to
// the drag report.
std::optional<Point> advance_window_move(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window,
                                         const FloatingTree& tree);
// The drag report of a dock drag of a panel of this window.
void report_window_panel_drag(DockRenderCtx& ctx, tk::Context& tkc, tk::Frame& window, const FloatingTree& tree);
// Fills and stores `DockRenderCtx::native_drag`.
NativeDragReport publish_drag_report(DockRenderCtx& ctx, tk::Context& tkc, std::optional<std::uint64_t> source,
                                     std::optional<Point> position, const WindowDrag* target);
// The render context's drawn records of the main window exchanged with
// those of one native window for as long as this lives: targets, column
// records and drawn trees swapped in, the window's area as the floating
// bounds, and the main tree's group slots, iconic columns and edge queries
// set aside (they are in the main window's coordinates).
class WindowRecordsSwap {
 public:
  WindowRecordsSwap(DockRenderCtx& ctx, NativeWindowReport& report);
  ~WindowRecordsSwap();
  WindowRecordsSwap(const WindowRecordsSwap&) = delete;
  WindowRecordsSwap& operator=(const WindowRecordsSwap&) = delete;

 private:
  void exchange();
  DockRenderCtx& ctx_;
  NativeWindowReport& report_;
  std::vector<GroupSlotZone> slots_;
  std::vector<ScreenRect> iconic_;
  std::optional<std::array<NodeRectQuery, 4>> queries_;
  ScreenRect bounds_;
};
// A native window's tree as a dragged source (a floating window, kind 0).
DragSource native_window_source(const FloatingTree& tree, const std::vector<Panel>& panels);

// The drop preview of a dock drag or a window move whose pointer is over
// this window (not blocked): drawn against the window's own drawn records
// (`report`'s lists), with the window's area as the floating bounds.
void preview_drop_in_native_window(DockRenderCtx& ctx, tk::Ui& ui, const FloatingTree& tree,
                                   NativeWindowReport& report);
// Escape in a window cancels a drag that belongs elsewhere.
void cancel_foreign_drag_on_escape(DockRenderCtx& ctx, tk::Context& tkc, bool in_native_window, std::uint64_t tree);

// ---------------------------------------------------------------------------
// One native window

struct NativeWindowEntry {
  const FloatingTree* tree = nullptr;
  Rect rect;  // the inner rectangle to open the window with
  tk::ViewportId viewport;
};

struct NativeWindowRecord {
  enum class State : std::uint8_t { Idle, Applying };
  State state = State::Idle;
  double deadline = 0;
  bool minimized_applied = false;
  float collapsed_height_applied = 0;
  Rect builder_rect;
  Rect seen_rect;
  bool corrected = false;
};
tk::Id native_window_record_key(std::uint64_t dock_id, tk::ViewportId viewport);

// Shows one native window this frame; answers the id of its record (0 for
// a tree without panels).
std::uint64_t show_native_window(DockRenderCtx& ctx, tk::Context& tkc, const NativeWindowEntry& entry, bool active);

// ---------------------------------------------------------------------------
// The driver

// Whether the automatic mode must leave native windows off: on Wayland
// (and an unknown display with a known scale) until the main window's
// outer rectangle was known once. The kind is `display_server_kind()`'s.
bool native_windows_unavailable(DockRenderCtx& ctx, tk::Context& tkc, DisplayServer kind);

// Shows the floating trees that go native in OS windows and answers the
// indices (into the layout's floating trees) to draw inside the main window.
std::vector<std::size_t> show_native_viewports(DockRenderCtx& ctx, tk::Context& tkc);
// A native window whose move ended over the main window's dock area docks
// there when it was moved by its only tab or the style docks floating
// windows on release (one operation at most).
void resolve_native_window_drop(DockRenderCtx& ctx);
// Whether one of the dock's native windows had the keyboard focus last frame.
bool native_window_has_focus(tk::Context& tkc, std::uint64_t dock_id);

}  // namespace vrell
