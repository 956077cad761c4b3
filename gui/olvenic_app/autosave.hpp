#pragma once
// The autosave: while the active package has unsaved changes, a copy of it
// is written every `autosaveMinutes` minutes (0: never) as a package
// archive "{sanitised package name}.olvx" in the folder "autosave" of the
// documents folder. The timer runs once per frame on the GUI thread; the
// writing happens on a detached thread "olvenic-autosav" (the name cut to
// the 15 bytes Linux keeps) over a copy of the document. Nothing in the
// session changes: the package stays modified and the user is not told;
// the outcome goes to log records under "olvenic_gui::olvenic_app":
// warnings "could not start autosave: {}" and "autosave to {} failed: {}",
// info "autosaved {}".
//
// The timer, with interval = minutes × 60 s: while the interval is positive
// and the package is modified, an autosave starts once `now` has reached
// the deadline, which then moves one interval on; otherwise the deadline
// follows `now` + interval. So the first autosave comes one interval after
// the package became modified, and switching autosave on for a modified
// package starts one in the next frame. A new autosave is skipped while an
// earlier one for the same target still writes (two writers would race on
// one temporary file); the next attempt comes an interval later.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/package.hpp"

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

inline constexpr std::string_view kAppLogTarget = "olvenic_gui::olvenic_app";

struct AppLogRecord {
  enum class Level : unsigned char { Info, Warning };
  Level level = Level::Warning;
  std::string_view target = kAppLogTarget;
  std::string message;
};
// Log records of the application: shared with worker threads, so a sink
// must be safe to call from any thread. Empty: standard error.
using AppLogSink = std::function<void(const AppLogRecord&)>;
void write_app_log(const AppLogSink& sink, AppLogRecord record);

// One write, moved whole into the worker.
struct AutosaveJob {
  std::filesystem::path folder;
  PackageDocument document;
  std::filesystem::path target;
};

// The targets whose autosave is still writing, shared with the workers.
struct AutosaveTargets {
  std::mutex mutex;
  std::set<std::string> writing;
};

struct AutosaveState {
  // The earliest frame time (seconds) at which the next autosave may start.
  double next_autosave_at = 0.0;
  std::shared_ptr<AutosaveTargets> targets = std::make_shared<AutosaveTargets>();
  AppLogSink log;
  // Starts a detached named thread; false when the system refused one.
  // Empty: `start_detached_thread`.
  std::function<bool(std::string_view name, std::move_only_function<void()>& body)> start_thread;
};

// `folder` / (sanitize_file_name(package name) + ".olvx").
std::filesystem::path autosave_target(const std::filesystem::path& folder, std::string_view package_name);

// The write itself: the folder and its parents created (0777 before the
// umask), the file set of the document in the archive layout, its ZIP bytes
// written through a temporary sibling renamed over the target. The failure
// text ("{folder}: {system error}", or the package error's display text),
// or nothing on success.
std::optional<std::string> write_autosave(const AutosaveJob& job);

// The worker body: the write, then its one log record. Never throws.
void autosave_worker(AutosaveJob job, const AppLogSink& log);

// The timer at frame time `now` (see above); true when it started an
// autosave.
bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const std::filesystem::path& folder);
// On the application: its session, its preference and `documents_folder`.
bool autosave_timer(OlvenicApp& app, double now);

}  // namespace olv::gui
