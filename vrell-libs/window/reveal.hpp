#pragma once
// Showing a file in the desktop's file manager: the folder that holds it is
// handed to the desktop opener, started from an argument vector (no shell
// ever reads the path) and reaped in the background.
//
// Inside a Flatpak sandbox the opener runs on the host:
//   flatpak-spawn --host xdg-open <folder>
// outside it:
//   xdg-open <folder>
// When the program itself was started from an AppImage (APPIMAGE set, even
// empty), the child does not inherit LD_LIBRARY_PATH, LD_PRELOAD, APPDIR,
// APPIMAGE, ARGV0, OWD, GDK_PIXBUF_MODULE_FILE, GIO_MODULE_DIR, GTK_PATH,
// PYTHONHOME and QT_PLUGIN_PATH.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vrell {

// True when FLATPAK_ID is set (any value), else when "/.flatpak-info" exists.
bool in_flatpak();

// The folder that holds `path`: its parent, or the path itself when it has
// none ("/" and a bare name stay as they are). A trailing "/" is not a part.
std::string containing_folder(std::string_view path);

// The opener's argument vector for `path`; a path that begins with "-" is
// written "./-..." so that the opener cannot take it for an option.
std::vector<std::string> opener_argv(std::string_view path, bool sandboxed);

// The environment a child gets: `env` ("NAME=value" entries) without the
// variables listed above when `env` has APPIMAGE, else `env` unchanged.
std::vector<std::string> sanitized_child_env(const std::vector<std::string>& env);

// Starts `argv` (argv[0] looked up on PATH) with standard input, output and
// error on the null device and the sanitised environment, and reaps it on a
// detached "reap-child" thread. Fails with "couldn't start it ({})" when the
// program cannot be started, or "couldn't start a thread to wait for it
// ({})" (the child is then reaped before returning).
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// Opens the folder that holds `path` with the desktop opener.
std::expected<void, std::string> reveal_in_file_manager(std::string_view path);

}  // namespace vrell
