#pragma once
// The platform's file dialogs: the desktop's file-chooser portal over D-Bus
// (libdbus is loaded at run time), else the `zenity` program.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/child_process.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"

namespace vrell {

// How long a portal method call may take before `zenity` is tried instead.
inline constexpr std::chrono::milliseconds kPortalCallTimeout{25'000};
// How long a `zenity` dialog may stay open before it is killed.
inline constexpr std::chrono::minutes kZenityLimit{30};

// The portal's answer, or nothing when no portal could be reached (no
// library, no session bus, the call failed or timed out).
std::optional<DialogAnswer> portal_dialog(FileDialogKind kind, const PlatformDialogOptions& options);

// The local path of a "file://" URI, percent-decoded; nothing for other
// schemes, other hosts and malformed escapes.
std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

// The argument vector of `zenity` for one dialog (one entry per value).
std::vector<std::string> zenity_arguments(FileDialogKind kind, const PlatformDialogOptions& options);
// Why no dialog was shown when neither the portal nor `zenity` could be run.
inline constexpr std::string_view kNoDialogProgram =
    "neither the desktop's file-chooser portal nor zenity is available; install the package zenity (or "
    "xdg-desktop-portal with a back end such as xdg-desktop-portal-gtk)";
// What a finished `zenity` run means: its chosen paths, None, or the error
// kNoDialogProgram when the program could not be run.
DialogAnswer zenity_answer(FileDialogKind kind, const olv::ChildRun& run);
DialogAnswer zenity_dialog(FileDialogKind kind, const PlatformDialogOptions& options,
                           std::chrono::steady_clock::duration limit = kZenityLimit);

// How long the dialog's window is looked for to give it the focus.
inline constexpr std::chrono::seconds kFocusSearchLimit{10};
// On an X display without a window manager (nothing there gives a new
// window the keyboard), the first viewable top-level window of process
// `pid` is raised and given the input focus, as the X protocol lets any
// client do. Returns once that is done, when `stop` is set, after
// kFocusSearchLimit, or at once without a display or with a window manager.
void focus_dialog_window(pid_t pid, const std::atomic<bool>& stop);

}  // namespace vrell
