#pragma once
// Process-wide docking values (floating-tree ids, display server, close
// diagnostics switch) and small helpers of the dock layout and windows.
#include <cstdint>
#include <vector>

namespace vrell {
namespace tk {
class Context;
}

// The next floating-tree id: a random start below 2^63 per process, then
// one higher per call. Thread safe, lock free after the first call.
std::uint64_t next_floating_tree_id();

enum class DisplayServer : std::uint8_t { Wayland, Unknown, X11 };
// Read once per process from WAYLAND_DISPLAY, WAYLAND_SOCKET and DISPLAY.
DisplayServer display_server_kind();
// Read once per process: on only when VRELL_DOCK_DEBUG_CLOSE is exactly "1".
// While on, native panel windows outline their close diagnostics in red.
bool read_dock_debug_close();

// The docking library's step of the application's per-frame logic, called
// once a frame right after the application's own update. It changes no
// docking or toolkit state: a close request of the root window stays
// pending for the application to answer (the native panel windows answer
// their own close requests while they draw).
void dock_logic_hook(tk::Context& ctx);

// The same decisions from given variable values (null: unset); the
// process-wide values call these once.
DisplayServer display_server_from(const char* wayland_display, const char* wayland_socket, const char* display);
bool dock_debug_close_from(const char* value);

// Largest first under the IEEE total order; stable.
void sort_sizes_descending(std::vector<float>& sizes);
// By ascending distance to the nearest anchor; stable; no anchors: unchanged.
void sort_by_anchor_distance(std::vector<std::size_t>& indices, const std::vector<std::size_t>& anchors);

// Input events of a panel window, as far as the docking code looks at them.
struct DockInputEvent {
  enum class Kind : std::uint8_t { Focus, ImeResetDone, Key, Text, Pointer, Wheel, Touch, Zoom, Clipboard, ImeText };
  Kind kind = Kind::Key;
  std::uint64_t data = 0;  // the focus flag, or the reset request's identification
  bool operator==(const DockInputEvent&) const = default;
};
// Keeps only focus changes and completed input-method resets, in order.
void keep_focus_events(std::vector<DockInputEvent>& events);

}  // namespace vrell
