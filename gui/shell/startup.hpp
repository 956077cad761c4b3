#pragma once
// The GUI program's start: its command line, the start-up state handed to
// the app creator, the app creator with the control server, and the report
// of a window that could not start.
//
//   olvenic [package.sbs] [--control <port>] [--empty]
//
// Read left to right: -V/--version and -h/--help print and end (status 0)
// the moment they are met; --control takes the next argument as the port
// ("+" and leading zeros allowed, at most 65535); --empty does nothing; any
// other argument beginning with "-" is "unknown option `{}`"; anything else,
// the empty text too, is the package path (the last one counts). Argument
// errors print "olvenic: {}" on standard error and end with status 2:
// "--control needs a port", "invalid port `{}`", "unknown option `{}`".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/session.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace olv::gui {

// Fixed when the program is built.
struct BuildInfo {
  std::string_view version;   // "0.4.1"
  std::string_view revision;  // hexadecimal; its first 7 characters are shown
  std::string_view date;      // YYYY-MM-DD
};

// "Olvenic {version} ({revision:7} {date})".
std::string version_line(const BuildInfo& build);
// The version line, an empty line, the usage line; newline-terminated.
std::string help_text(const BuildInfo& build);

struct StartOptions {
  std::optional<std::string> package_path;
  std::optional<std::uint16_t> control_port;
};
// The end of the program before any window: what to print and where, and
// the exit status.
struct StartExit {
  int status = 0;
  std::string out;  // standard output
  std::string err;  // standard error
};
std::variant<StartOptions, StartExit> parse_start_options(std::span<const std::string_view> args,
                                                          const BuildInfo& build);
// The port of --control, or none for a text that is not one.
std::optional<std::uint16_t> parse_control_port(std::string_view text);

// What the app creator consumes once.
struct StartupState {
  Session session;
  // Present when the application draws its own title bar.
  std::optional<vrell::ButtonLayout> title_bar;
  std::optional<std::uint16_t> control_port;
  bool check_updates_at_start = false;
  // The encoded 128 x 128 product icon of the update windows.
  std::span<const std::uint8_t> update_icon;
  // A package from the command line is open: the Home window stays closed.
  bool package_given = false;
  // Its path, first in Recent packages from now on.
  std::optional<std::string> recent{};
  // What the start-up has to say about it, in a toast and the console.
  std::optional<std::string> notice{};
  bool notice_error = false;
};

// Builds the application object from the start-up state (its path first in
// Recent packages, its notice a toast and a console line) and starts the
// control server when a port was given (its lines go to `notices`).
std::unique_ptr<OlvenicApp> create_app(StartupState state, vrell::tk::CreationContext& cc, std::FILE* notices = stderr);

// The start-up session: the untitled one, with the package at `path` opened
// into it when given. The path is made absolute (from the working folder)
// and canonical first. A package path (".sbs" or ".olvx", any case) naming
// nothing in an existing folder is where the untitled package is saved at
// once, with the notice "{path} does not exist yet: the new package is
// saved there" (a save that fails is said as a failure to open). Any other failure leaves the untitled package, prints
// "olvenic: could not open {path}: {}" on `err` and gives the error notice
// "Could not open {path}: {}".
struct StartupSession {
  Session session;
  // A package of the path is open (or was saved there).
  bool package_given = false;
  // The path the Recent packages list takes.
  std::optional<std::string> recent{};
  std::optional<std::string> notice{};
  bool notice_error = false;
};
StartupSession startup_session(const std::optional<std::string>& path, std::FILE* err = stderr);

// The window options: "Olvenic" as name and title, 1600 x 960 points (at
// least 960 x 600), decorations unless the application draws its title bar,
// the icon when its PNG decodes, and the settings at `settings`.
vrell::tk::NativeOptions window_options(bool own_title_bar, std::span<const std::uint8_t> icon_png,
                                        std::filesystem::path settings);
// The icon as RGBA pixels; none when the PNG does not decode.
std::shared_ptr<const vrell::tk::IconData> decode_icon(std::span<const std::uint8_t> png);

// "Olvenic's window could not start or stopped with an error: {}", an empty
// line, then the advice on the graphics driver.
std::string start_failure_message(std::string_view error);
// Shows the message in a native dialog titled "Olvenic" (error level, one
// OK button), without the toolkit; nothing else when none can be shown.
void report_start_failure(std::string_view error);

// The whole program: returns the exit status.
int gui_main(std::span<const std::string_view> args, const BuildInfo& build,
             std::span<const std::uint8_t> icon_png, std::span<const std::uint8_t> update_icon_png = {});

}  // namespace olv::gui
