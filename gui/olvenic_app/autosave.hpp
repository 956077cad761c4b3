#pragma once
// The autosave: while an open package has unsaved changes, a copy of it is
// written every `autosaveMinutes` minutes (0: never) as a package archive in
// the folder "autosave" of the documents folder, one file per open package
// and running program: "{sanitised package name, at most 48 bytes}-{16 hex
// digits}.olvx", the digits a hash of `autosave_key` (this program and the
// package's file, or its document id for a package without one), so two
// packages never share a file, nor do two programs with one file open.
// Beside it "{same}.json" names the package: {"name", "path" (null without a
// file), "pid" of the writer, "started" (when the writer started, in clock
// ticks since the boot, when the system says), "graphs" (the names of its
// graphs), "dependencies" (each package it instances, carried in the archive:
// {entry: the reference the package held}), "stamp" (the package's file as the
// writer last read or wrote it: {"device", "inode", "size", "modifiedNs"};
// absent when not known)}. A program removes only its own
// autosaves: that of a package goes
// once the package is saved or closed without its changes; one left behind
// by a program that is gone (killed, or ended with the package still
// modified) is offered back at the next start (`find_left_autosaves`,
// `restore_autosave`), never while its writer still runs.
//
// The timer runs once per frame on the GUI thread; the writing happens on a
// detached thread "olvenic-autosav" (the name cut to the 15 bytes Linux
// keeps) over a copy of each document. Nothing in the session changes: the
// package stays modified. Each write ends in a log record under
// "olvenic_gui::olvenic_app": warnings "could not start autosave: {}" and
// "autosave to {} failed: {}", info "autosaved {}"; a failure is also told to
// the user, once per cause (`take_autosave_notices`; a thread that could not
// start counts as the failure "could not start a thread: {}").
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
#include <chrono>
#include <condition_variable>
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
#include "engine/file_stamp.hpp"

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
  // That file as the program last read or wrote it, for the note too.
  std::optional<FileStamp> file_stamp;
  // When the job was made (AutosaveTargets::made); a write made earlier than
  // the last one written to the same target is skipped.
  std::uint64_t order = 0;
  // The graph whose material the 3D view showed (empty: none), for the note:
  // the offer's picture shows that graph.
  std::string shown_graph{};
};

// An autosave left by an earlier run.
struct AutosaveOffer {
  std::filesystem::path file;  // the archive
  std::string name;            // the package name it was written for
  std::optional<std::string> package_path;
  std::filesystem::file_time_type written{};  // when the archive was last written
  std::vector<std::string> graphs;            // the names its note gives
  // Each dependency the archive carries: its entry -> the reference the
  // package held (a file or a library alias), as the note gives them.
  std::map<std::string, std::string> dependencies;
  // The package's file as the writer last read or wrote it, when the note
  // says.
  std::optional<FileStamp> file_stamp;
  // The graph the writer's 3D view showed, when the note says (else empty).
  std::string shown_graph{};
  bool operator==(const AutosaveOffer&) const = default;
};

// The targets whose autosave is still writing, and the outcomes of the
// writes that ended (the failure text, or none), shared with the workers.
struct AutosaveTargets {
  std::mutex mutex;
  // Told each time a write ends.
  std::condition_variable ended;
  std::set<std::string> writing;
  std::vector<std::optional<std::string>> outcomes;
  // The jobs made so far; each takes the next number as its order.
  std::uint64_t made = 0;
  // Held while a job writes, so that two writes of one target never cross;
  // under it, the order of the job last written to each target.
  std::mutex write_mutex;
  std::map<std::string, std::uint64_t> written;
};

// What the user is told of the autosave: a toast and a console line.
struct AutosaveNotice {
  std::string text;
  bool error = true;
  bool operator==(const AutosaveNotice&) const = default;
};

struct AutosaveState {
  // The earliest frame time (seconds) at which the next autosave may start.
  double next_autosave_at = 0.0;
  std::shared_ptr<AutosaveTargets> targets = std::make_shared<AutosaveTargets>();
  AppLogSink log;
  // Starts a detached named thread; false when the system refused one.
  // Empty: `start_detached_thread`.
  std::function<bool(std::string_view name, std::move_only_function<void()>& body)> start_thread;
  // Asks the GUI for a frame once a write has ended (any thread); may be empty.
  std::function<void()> wake;
  // The cause of the failure last told, until a write works again.
  std::optional<std::string> failing;
  // The autosave files skipped because their previous write still ran: they
  // are written in the first frame after it ends.
  std::set<std::filesystem::path> owed;
  // The autosave file of each open package that has one (by document id).
  std::map<std::uint64_t, std::filesystem::path> files;
  // Left by earlier runs and not yet restored or discarded.
  std::vector<AutosaveOffer> offers;
};

// The names of the graphs of a package (not its function graphs), in order.
std::vector<std::string> graph_names(const PackageDocument& document);
// "Graphs: {names, comma-separated}", cut with ", …" before 160 bytes;
// empty without names.
std::string graphs_text(const std::vector<std::string>& names);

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

// The worker body: the write, then its one log record; the failure text.
// Never throws. With `targets`, writes one at a time and skips (as a
// success, without a record) a job made before the last one written to the
// same target: a timed write still running when one is asked for at once
// must not put its older copy over the newer.
std::optional<std::string> autosave_worker(AutosaveJob job, const AppLogSink& log, AutosaveTargets* targets = nullptr);

// The ended writes, taken on the GUI thread, as what to tell: "Autosave
// failed, so unsaved changes are not protected: {failure}" (an error) for a
// failure whose cause (the text after its last ": ", what the system said)
// differs from the one told last; "Autosave works again, so unsaved changes
// are protected again" for the first write that works after a failure was
// told. The log records stay as they are, one per write.
std::vector<AutosaveNotice> take_autosave_notices(AutosaveState& state);

// The timer at frame time `now` (see above); true when it started an
// autosave. The folder is made by `folder` only in a frame that starts
// autosaves; the other frames build no path and list no packages.
bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const std::function<std::filesystem::path()>& folder);
// On the application: its session, its preference and `documents_folder`;
// first the notices of ended writes become toasts.
bool autosave_timer(OlvenicApp& app, double now);

// Writes the autosave of every modified package at once, on this thread,
// with a log record each (the window system went away and the program ends
// without another frame); the number written.
std::size_t autosave_now(AutosaveState& state, const Session& session, const std::filesystem::path& folder);

// Removes the autosave (and its note) of every package that is no longer
// open or no longer modified, unless its write is still running.
void remove_stale_autosaves(AutosaveState& state, const Session& session);
// The program's end: waits (at most `limit`) for the writes still running,
// which the end of the process would otherwise cut off or leave behind, then
// removes the autosaves as above. A package saved or discarded while its
// autosave was being written so leaves nothing to be offered back, and one
// still modified keeps the whole of its last write.
void finish_autosaves(AutosaveState& state, const Session& session, std::chrono::milliseconds limit);

// The autosaves in `folder` worth offering, newest first: a note that reads
// and a writer that is gone (not `own_pid`; not alive, or its id now used by
// a process that started at another time than the note says). One whose
// package's file was written at or after it is offered only when the two,
// each read and archived anew under the note's name, differ; when they are
// byte-identical the archive and its note are removed.
std::vector<AutosaveOffer> find_left_autosaves(const std::filesystem::path& folder, int own_pid);

// Opens the autosave as a package of its own that stands for its file, with
// unsaved changes (the file itself untouched); the autosave then serves
// that package. When its file is already open, the restored copy has no
// file. It knows its file as the writer last read or wrote it (the note's
// stamp), so that saving it over a file another program wrote since is
// refused as it would have been in the writer. Its instances link again to the packages they linked to (files,
// library aliases) as the note names them; the archive's copy stands in only
// for one that no longer reads, with a warning in the log. It opens on the
// graph the note names as shown, when there is one. The failure text.
std::expected<void, std::string> restore_autosave(AutosaveState& state, Session& session, const AutosaveOffer& offer);
// Deletes an offered autosave and its note.
void discard_autosave(AutosaveState& state, const AutosaveOffer& offer);

}  // namespace olv::gui
