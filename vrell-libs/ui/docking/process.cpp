/*
 * Holds per-process docking values and small list helpers. Floating-tree ids come from one atomic
 * counter seeded at random on first use. The display server and the debug switch are decided by
 * functions of plain strings, whose first result is kept in a static, so later environment changes
 * have no effect. The sorting and event helpers edit the caller's vector in place.
 */
#include "vrell-libs/ui/docking/process.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>

#include "core/siphash.hpp"

namespace vrell {

namespace {
std::uint64_t random_start() {
  std::random_device rd;
  auto draw = [&] { return (static_cast<std::uint64_t>(rd()) << 32) ^ rd(); };
  olv::SipHasher13 h(draw(), draw());
  // Dropping the top bit leaves at least 2^63 ids before the counter could wrap.
  return h.finish() >> 1;
}
std::atomic<std::uint64_t>& id_counter() {
  static std::atomic<std::uint64_t> counter{random_start()};
  return counter;
}

bool set_and_not_empty(const char* v) { return v != nullptr && v[0] != '\0'; }

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // Sequence length from the lead byte: 0xE2 >> 4 is 14, so 3; a stray continuation byte such as
    // 0x80 gives 0 and fails.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}
}  // namespace

std::uint64_t next_floating_tree_id() { return id_counter().fetch_add(1, std::memory_order_relaxed); }

DisplayServer display_server_from(const char* wayland_display, const char* wayland_socket, const char* display) {
  // Tested first, so Wayland wins when DISPLAY is set too.
  if (set_and_not_empty(wayland_display) || set_and_not_empty(wayland_socket)) return DisplayServer::Wayland;
  if (set_and_not_empty(display)) return DisplayServer::X11;
  return DisplayServer::Unknown;
}

bool dock_debug_close_from(const char* value) {
  if (value == nullptr) return false;
  std::string_view v(value);
  return valid_utf8(v) && v == "1";
}

DisplayServer display_server_kind() {
  static const DisplayServer ds =
      display_server_from(std::getenv("WAYLAND_DISPLAY"), std::getenv("WAYLAND_SOCKET"), std::getenv("DISPLAY"));
  return ds;
}

bool read_dock_debug_close() {
  static const bool on = dock_debug_close_from(std::getenv("VRELL_DOCK_DEBUG_CLOSE"));
  return on;
}

void dock_logic_hook(tk::Context&) {}

void sort_sizes_descending(std::vector<float>& sizes) {
  // IEEE total order on the bit patterns.
  auto key = [](float f) {
    auto b = std::bit_cast<std::int32_t>(f);
    // Flipping the low 31 bits reverses the negatives, whose raw bits grow with magnitude: -0.0f
    // becomes -1, just below +0.0f at 0. NaNs get a fixed place too, which keeps the comparison a
    // valid ordering.
    return b < 0 ? b ^ 0x7fffffff : b;
  };
  std::stable_sort(sizes.begin(), sizes.end(), [&](float a, float b) { return key(a) > key(b); });
}

void sort_by_anchor_distance(std::vector<std::size_t>& indices, const std::vector<std::size_t>& anchors) {
  if (anchors.empty()) return;
  auto key = [&](std::size_t i) {
    std::size_t best = static_cast<std::size_t>(-1);
    // Subtracts the smaller from the larger, as unsigned values would wrap: index 5 with anchors 2
    // and 7 gives 2.
    for (std::size_t a : anchors) best = std::min(best, i > a ? i - a : a - i);
    return best;
  };
  std::stable_sort(indices.begin(), indices.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
}

void keep_focus_events(std::vector<tk::Event>& events) {
  std::erase_if(events, [](const tk::Event& e) {
    return !std::holds_alternative<tk::ev::WindowFocused>(e) && !std::holds_alternative<tk::ev::ImeResetCompleted>(e);
  });
}

}  // namespace vrell
