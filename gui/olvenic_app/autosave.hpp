#pragma once
// The autosave: while an open package has unsaved changes, a copy of it is
// written every `autosaveMinutes` minutes (0: never) as a package archive in
// the folder "autosave" of the documents folder, one file per open package:
// "{sanitised package name, at most 48 bytes}-{16 hex digits}.olvx", the
// digits a hash of the package's file (or, for a package without one, of
// this process and the package's document id), so two packages never share
// a file. Beside it "{same}.json" names the package: {"name", "path" (null
// without a file), "pid" of the writer}. The autosave of a package goes once
// the package is saved or closed without its changes; one left behind by a
// process that is gone (killed, or ended with the package still modified)
// is offered back at the next start (`find_left_autosaves`,
// `restore_autosave`).
//
// The timer runs once per frame on the GUI thread; the writing happens on a
// detached thread "olvenic-autosav" (the name cut to the 15 bytes Linux
// keeps) over a copy of each document. Nothing in the session changes: the
// package stays modified and the user is not told; the outcome goes to log
// records under "olvenic_gui::olvenic_app": warnings "could not start
// autosave: {}" and "autosave to {} failed: {}", info "autosaved {}".
//
// The timer, with interval = minutes × 60 s: while the interval is positive
// and a package is modified, autosaves of every modified package start once
// `now` has reached the deadline, which then moves one interval on;
// otherwise the deadline follows `now` + interval. So the first autosave
// comes one interval after a package became modified, and switching
// autosave on for a modified package starts one in the next frame. A new
// autosave is skipped while an earlier one for the same target still writes
// (two writers would race on one temporary file); the next attempt comes an
// interval later.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>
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
  // The package's own file, for the note beside the archive.
  std::optional<std::string> package_path;
};

// An autosave left by an earlier run, newer than its package's file.
struct AutosaveOffer {
  std::filesystem::path file;  // the archive
  std::string name;            // the package name it was written for
  std::optional<std::string> package_path;
  bool operator==(const AutosaveOffer&) const = default;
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
  // The autosave file of each open package that has one (by document id).
  std::map<std::uint64_t, std::filesystem::path> files;
  // Left by earlier runs and not yet restored or discarded.
  std::vector<AutosaveOffer> offers;
};

// `folder` / "{name}-{hash of key}.olvx" (see above).
std::filesystem::path autosave_target(const std::filesystem::path& folder, std::string_view package_name,
                                      std::string_view key);
// The key of a package: its file, else this process and its document id.
std::string autosave_key(std::uint64_t document_id, const std::string* path);
// The note beside an autosave archive.
std::filesystem::path autosave_note_path(const std::filesystem::path& archive);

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

// Removes the autosave (and its note) of every package that is no longer
// open or no longer modified, unless its write is still running.
void remove_stale_autosaves(AutosaveState& state, const Session& session);

// The autosaves in `folder` worth offering: a note that reads, a writer
// process that is gone (not `own_pid`, not alive), and an archive newer than
// the package's file (or no file), newest first.
std::vector<AutosaveOffer> find_left_autosaves(const std::filesystem::path& folder, int own_pid);

// Opens the autosave as a package of its own that stands for its file, with
// unsaved changes (the file itself untouched); the autosave then serves
// that package. When its file is already open, the restored copy has no
// file. The failure text.
std::expected<void, std::string> restore_autosave(AutosaveState& state, Session& session, const AutosaveOffer& offer);
// Deletes an offered autosave and its note.
void discard_autosave(AutosaveState& state, const AutosaveOffer& offer);

}  // namespace olv::gui
