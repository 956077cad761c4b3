#pragma once
// A drag source for the window scenarios: drops files on a program's window
// the way a file manager does, over the X drag-and-drop protocol (version
// 5): enter with the type "text/uri-list", a position over the window's
// centre, the drop once the window accepted, the file list handed over on
// the window's request, and the window's word that it finished. Test only.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <string>

namespace olv::e2e {

// "file://" URIs of `files`, one per line, each line ending in CR LF;
// bytes other than unreserved characters and "/" are percent-encoded.
std::string uri_list(std::span<const std::filesystem::path> files);

// Drops `files` on the top-level window of process `pid` on the display of
// $DISPLAY. Fails with the reason when no such window accepts drops, when
// the window refuses this drop, or when a step does not come by `deadline`.
std::expected<void, std::string> xdnd_drop_files(pid_t pid, std::span<const std::filesystem::path> files,
                                                 std::chrono::steady_clock::time_point deadline);

// Where the inside of X window `window` (its client area, without the
// frame a window manager puts around it) begins on the screen of $DISPLAY;
// nothing when there is no display or no such window. xdotool's geometry
// counts a window manager's frame twice, so the scenarios take the origin
// from the server itself.
std::optional<std::pair<int, int>> window_origin_on_screen(unsigned long window);

}  // namespace olv::e2e
