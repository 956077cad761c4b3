#pragma once
// Window chrome decided at start-up: the system's decorations, or the
// application's own title bar with the desktop's window-button layout.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "core/channel.hpp"

namespace vrell {

enum class WindowButton : std::uint8_t { Minimize, Maximize, Close };

// Buttons at the two ends of the title bar, each list from left to right; a
// button occurs at most once in the whole layout.
struct ButtonLayout {
  std::vector<WindowButton> left;
  std::vector<WindowButton> right;
  bool operator==(const ButtonLayout&) const = default;
};

// Minimize, Maximize and Close at the right.
ButtonLayout default_button_layout();

// The buttons of one side ("minimize,maximize"); names are exact and
// case-sensitive, others are skipped, as is a button already in `placed`.
std::vector<WindowButton> parse_button_group(std::string_view side, std::vector<WindowButton>& placed);
// The desktop's setting as `gsettings` prints it ("'appmenu:minimize,close'").
ButtonLayout parse_button_layout(std::string_view text);

// Starts a detached named thread; false (and `body` untouched) when it can't.
using ThreadStarter = std::function<bool(std::string_view name, std::move_only_function<void()>& body)>;

struct ChromeOptions {
  // How long start-up waits for `gsettings` and for the compositor.
  std::chrono::nanoseconds gsettings_wait = std::chrono::milliseconds(500);
  std::chrono::nanoseconds probe_wait = std::chrono::milliseconds(500);
  ThreadStarter start_thread;  // empty: real threads
};

// Reads the desktop's window-button layout by running `gsettings` (found on
// PATH) for at most `gsettings_wait`; any failure gives the default layout.
// The child is always killed and reaped before this returns.
ButtonLayout query_button_layout(const ChromeOptions& options = {});

enum class DecorationProbeAnswer : std::uint8_t {
  Offered,  // the compositor offers server-side decorations
  Missing,  // connected, and it does not
  Failed,   // no Wayland compositor, or its registry could not be read
};

// One look at the Wayland compositor's registry (libwayland-client is loaded
// at run time). Without WAYLAND_SOCKET and WAYLAND_DISPLAY it answers Failed
// without trying a default display.
DecorationProbeAnswer probe_decorations();
// Body of the "vrell-window-probe" thread: sends one answer.
void decoration_probe(olv::Sender<DecorationProbeAnswer> answer);

// The start-up choice: absent keeps the system's decorations; present means
// the application draws its own title bar with these buttons.
// `{prefix}_TITLEBAR` ("desktop"/"system", "app", else the compositor decides).
std::optional<ButtonLayout> detect_title_bar(std::string_view prefix, const ChromeOptions& options = {});

}  // namespace vrell
