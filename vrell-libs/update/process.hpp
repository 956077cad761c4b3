#pragma once
// Every program the self-updater starts: the package managers and flatpak,
// the short queries that tell how the running copy was installed, the
// restart after an update, and the desktop opener that shows a folder in the
// file manager. Programs are started from an argument vector, never through
// a shell reading our text (the restart scripts are fixed texts; what they
// wait for and start are separate arguments).
//
// When the program itself was started from an AppImage (APPIMAGE set, even
// empty), a child does not inherit LD_LIBRARY_PATH, LD_PRELOAD, APPDIR,
// APPIMAGE, ARGV0, OWD, GDK_PIXBUF_MODULE_FILE, GIO_MODULE_DIR, GTK_PATH,
// PYTHONHOME and QT_PLUGIN_PATH.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrell::update {

enum class ChildStream : std::uint8_t {
  Inherit,
  Null,  // empty input, or output discarded
  Pipe,
};

struct ChildCommand {
  std::string program;  // a bare name is looked up on PATH
  std::vector<std::string> args{};
  std::vector<std::pair<std::string, std::string>> set_env{};
  std::vector<std::string> remove_env{};
  ChildStream in = ChildStream::Inherit, out = ChildStream::Inherit, err = ChildStream::Inherit;

  ChildCommand& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
};

// Waits for process $1 to end (at most 600 checks 0.1 s apart), then starts
// the rest of the arguments, also when the wait ran out.
inline constexpr std::string_view kShellRestartScript =
    "pid=$1; shift; i=0; while kill -0 \"$pid\" 2>/dev/null && [ $i -lt 600 ]; do sleep 0.1; "
    "i=$((i+1)); done; exec \"$@\"";
// The same for a host process seen from a Flatpak sandbox; gives up (exit
// status 1) instead of starting anything when the wait runs out.
inline constexpr std::string_view kFlatpakProcessWaitScript =
    "pid=$1; shift; i=0; while kill -0 \"$pid\" 2>/dev/null; do [ $i -ge 600 ] && exit 1; sleep 0.1; "
    "i=$((i+1)); done; exec \"$@\"";
// Waits for the Flatpak instance $1 to end; gives up like the one above.
inline constexpr std::string_view kFlatpakInstanceWaitScript =
    "id=$1; shift; i=0; while flatpak ps --columns=instance 2>/dev/null | grep -q \"^$id$\"; do "
    "[ $i -ge 600 ] && exit 1; sleep 0.1; i=$((i+1)); done; exec \"$@\"";

// The most bytes kept of each of a query's standard output and error.
inline constexpr std::size_t kCapturedOutputLimit = 8u << 20;

// True when FLATPAK_ID is set (any value), else when the Flatpak instance
// description (pins_seams().flatpak_info) exists.
bool in_flatpak();

// Marks the AppImage variables above as removed when APPIMAGE is set in this
// program's environment; otherwise leaves the command as it is.
void sanitize_child_env(ChildCommand& command);

// The environment a child of `command` gets, from `parent` ("NAME=value"
// entries): removals first, then the variables set (replacing any of the
// same name).
std::vector<std::string> child_environment(const ChildCommand& command, const std::vector<std::string>& parent);

// "flatpak-spawn --host --env=LC_ALL=C flatpak" inside a sandbox, else
// "flatpak" with LC_ALL=C; sanitised. The caller appends flatpak's arguments.
ChildCommand flatpak_command();

// Runs flatpak (through flatpak-spawn --host inside a sandbox) with
// `args` and returns its standard output; any failure gives nothing.
std::optional<std::string> flatpak_cli_output(const std::vector<std::string>& args, std::chrono::nanoseconds timeout);

// Runs `program` with `args` (standard input empty, both outputs read on two
// "helper-output" threads, at most 8 MiB each) and returns its standard
// output, unchanged, when it exits with status 0. Failures:
//   "couldn't start {program} ({error})"
//   "couldn't read the output of {program} ({error})"   (the child is killed)
//   "{program} didn't finish within {seconds} seconds"   (the child is killed)
//   the trimmed standard error, or when that is blank
//   "{program} failed (exit status: {code})" / "({signal description})"
std::expected<std::string, std::string> run_captured(std::string_view program, const std::vector<std::string>& args,
                                                     std::chrono::nanoseconds timeout);

// "/bin/sh -c <shell restart script> sh <pid> <exe>", sanitised, without
// TAMSEL_LAUNCHER_PRETEND_VERSION and the app's own pretend-version variable.
ChildCommand restart_command(std::string_view app_id, std::uint32_t pid, std::string_view exe);

// Starts the command with all three standard streams empty or discarded and
// returns once it has started; a detached "reap-child" thread waits for it.
// Failures: "couldn't start it ({error})", "couldn't start a thread to wait
// for it ({error})", "couldn't start it (its thread ended before starting
// it)".
std::expected<void, std::string> spawn_detached(ChildCommand command);

// How a command run to its end ended: the wait status and what it wrote to
// the outputs asked for as pipes (at most 8 MiB of each is kept; the rest is
// read and dropped so that the child never blocks on a full pipe).
struct ChildExit {
  int status = 0;
  std::string out, err;
};
// Runs the command as it stands and waits for it; the operating system's
// text when it cannot be started.
std::expected<ChildExit, std::string> run_to_end(const ChildCommand& command);

// The folder that holds `path`: its parent, or the path itself when it has
// none ("/" and a bare name stay as they are). A trailing "/" is not a part.
std::string containing_folder(std::string_view path);

// "xdg-open <path>", or "flatpak-spawn --host xdg-open <path>" inside a
// sandbox; sanitised. A path that begins with "-" is written "./-..." so the
// opener cannot take it for an option.
ChildCommand opener_command(std::string_view path);

// Opens the folder that holds `path` with the desktop opener.
std::expected<void, std::string> reveal_in_file_manager(std::string_view path);

}  // namespace vrell::update
