#pragma once
// The shell's parts of the frame update and the frame drawing, on the
// application object: interface scale, undo groups closed at a new press
// and when a pointer gesture ends, preferences mirrored into the session,
// the autosave timer (gui/olvenic_app/autosave.hpp), stale references,
// keyboard shortcuts, the clipboard; the bars with the main menu, the
// central dock area and the resize grips.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>


namespace vrell::tk {
class Context;
class Frame;
}  // namespace vrell::tk

namespace olv::gui {

class OlvenicApp;

struct ShellFrameState {
  bool pointer_gesture_open = false;
  // Floating panels may open OS windows of their own (tests of the
  // in-window floating panels turn this off).
  bool native_windows = true;
  bool close_requested = false;  // "ui.quit": the window is asked to close
  // Every modified package was saved or discarded: the window closes.
  bool quit_confirmed = false;
  // The main window's title as last sent.
  std::string window_title = "Olvenic";
  // Where each frame makes the title it compares with the one sent.
  std::string title_scratch;
};

// The main window's title: "Olvenic" without a package, else the active
// package's name and " - Olvenic", marked with a leading "*" while the
// package has unsaved changes. A name longer than kMaxTitleNameBytes shows
// its beginning up to a character boundary and "…".
inline constexpr std::size_t kMaxTitleNameBytes = 256;
void append_main_window_title(std::string& out, bool package_open, std::string_view package_name, bool modified);

// USERPROFILE, else HOME, else ".", joined with "Documents",
// "Olvenic" and `sub`.
std::filesystem::path documents_folder(std::string_view sub);

// Building the object: the autosave count starts, the shell's hooks are
// tied to the application and the preferences reach the session.
void shell_build(OlvenicApp& app);
// Start-up: the Home window follows `showHome`.
void shell_start(OlvenicApp& app);

// Frame update steps 4 and 5 (before the control requests), then 10, 12,
// 14, 15 and 16.
void shell_update_input(OlvenicApp& app, vrell::tk::Context& ctx);
void shell_update(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);
// The title follows the active package: sent when it changed.
void update_window_title(OlvenicApp& app, vrell::tk::Frame& frame);
// Frame drawing steps 4 to 10: bars, central dock area, grips, gestures,
// the clipboard and a requested close.
void shell_draw(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);

}  // namespace olv::gui
