#pragma once
// Process-wide docking values (floating-tree ids, display server, close
// diagnostics switch) and small helpers of the dock layout and windows.
#include <cstdint>
#include <vector>

#include "vrell-libs/toolkit/core/events.hpp"

namespace vrell {
namespace tk {
class Context;
}  // namespace tk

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

// Keeps, in order, only the focus changes and the completed input-method
// resets of a window's input; every other event is released. A blocked
// panel window resets its input with it.
void keep_focus_events(std::vector<tk::Event>& events);

}  // namespace vrell
