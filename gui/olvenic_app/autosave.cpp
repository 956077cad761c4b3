#include "gui/olvenic_app/autosave.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <span>
#include <system_error>
#include <utility>

#include "core/child_process.hpp"
#include "core/json.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/package_dependencies.hpp"
#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/file_names.hpp"
#include "formats/sbs/package_references.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_frame.hpp"

namespace olv::gui {

namespace autosave_detail {

constexpr std::string_view kThreadName = "olvenic-autosave";
constexpr std::string_view kArchiveName = "autosave.olvx";

// Takes the target off the writing set when the worker ends, however it ends.
struct WritingMark {
  std::shared_ptr<AutosaveTargets> targets;
  std::string key;
  ~WritingMark() {
    if (!targets) return;
    {
      const std::scoped_lock lock(targets->mutex);
      targets->writing.erase(key);
    }
    targets->ended.notify_all();
  }
};

constexpr std::size_t kNameBytes = 48;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// This process, told apart from an earlier one with the same id; a forked
// child is a program of its own and gets a token of its own.
std::string process_token() {
  static std::mutex mutex;
  static pid_t owner = 0;
  static std::string token;
  const std::scoped_lock lock(mutex);
  if (const pid_t pid = ::getpid(); pid != owner) {
    owner = pid;
    token = std::to_string(pid) + "." + std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  }
  return token;
}

// What /proc/{pid}/stat says of a process: its state letter (field 3) and
// when it started, in clock ticks since the boot (field 22); none when the
// system does not say.
struct ProcessStat {
  char state = '?';
  std::optional<std::uint64_t> start_ticks;
};

std::optional<ProcessStat> process_stat(long pid) {
  auto bytes = read_regular_file("/proc/" + std::to_string(pid) + "/stat");
  if (!bytes) return std::nullopt;
  // The command name, in parentheses, may hold spaces and parentheses.
  const std::size_t close = bytes->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ProcessStat out;
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; ++field) {
    at = bytes->find_first_not_of(' ', at);
    if (at == std::string::npos) return out;
    const std::size_t end = std::min(bytes->find(' ', at), bytes->size());
    if (field == 3) out.state = (*bytes)[at];
    if (field == 22) {
      std::uint64_t ticks = 0;
      for (std::size_t i = at; i < end; ++i) {
        if ((*bytes)[i] < '0' || (*bytes)[i] > '9') return out;
        ticks = ticks * 10 + static_cast<std::uint64_t>((*bytes)[i] - '0');
      }
      out.start_ticks = ticks;
      return out;
    }
    at = end;
  }
  return out;
}

std::optional<std::uint64_t> process_start_ticks(long pid) {
  const std::optional<ProcessStat> stat = process_stat(pid);
  return stat ? stat->start_ticks : std::nullopt;
}

// The writer of a note still runs: its process exists, is not a dead one
// waiting for its parent to collect it (a program killed a moment ago whose
// parent has not yet looked), and, when the note says when the writer
// started, started then (a reused id is another program, and the autosave it
// names is left work).
bool writer_alive(long pid, std::optional<std::uint64_t> started) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  const std::optional<ProcessStat> now = process_stat(pid);
  if (!now) return true;
  if (now->state == 'Z' || now->state == 'X' || now->state == 'x') return false;
  return !started || !now->start_ticks || *now->start_ticks == *started;
}

void remove_autosave_files(const std::filesystem::path& archive) {
  std::error_code ec;
  std::filesystem::remove(archive, ec);
  std::filesystem::remove(autosave_note_path(archive), ec);
}

// The name of the graph whose material the 3D view shows for the open
// package `document_id`: the material's graph, else the graph shown; empty
// for a Function Graph or none.
std::string shown_graph(const Session& session, std::uint64_t document_id) {
  const PackageState* p = nullptr;
  if (session.package_open && session.package.document_id == document_id) p = &session.package;
  else if (auto it = session.parked.find(document_id); it != session.parked.end()) p = &it->second;
  if (p == nullptr) return {};
  const std::size_t graph = p->material_assignment.graph ? static_cast<std::size_t>(*p->material_assignment.graph)
                                                         : p->active_graph;
  if (graph >= p->document.graphs.size() || p->document.graphs[graph].function) return {};
  return p->document.graphs[graph].name;
}

std::string note_text(std::string_view name, const std::optional<std::string>& package_path,
                      const std::vector<std::string>& graphs, const std::map<std::string, std::string>& dependencies,
                      const std::optional<FileStamp>& stamp, std::string_view shown_graph) {
  JsonObject o;
  o.insert_or_assign("name", Json(std::string(name)));
  o.insert_or_assign("path", package_path ? Json(*package_path) : Json());
  o.insert_or_assign("pid", Json(static_cast<std::uint64_t>(::getpid())));
  if (const auto started = process_start_ticks(::getpid())) o.insert_or_assign("started", Json(*started));
  JsonArray names;
  for (const std::string& g : graphs) names.push_back(Json(g));
  o.insert_or_assign("graphs", Json(std::move(names)));
  if (!shown_graph.empty()) o.insert_or_assign("shownGraph", Json(std::string(shown_graph)));
  JsonObject carried;
  for (const auto& [entry, reference] : dependencies) carried.insert_or_assign(entry, Json(reference));
  o.insert_or_assign("dependencies", Json(std::move(carried)));
  if (stamp) {
    JsonObject st;
    st.insert_or_assign("device", Json(stamp->device));
    st.insert_or_assign("inode", Json(stamp->inode));
    st.insert_or_assign("size", Json(stamp->size));
    st.insert_or_assign("modifiedNs", Json(static_cast<long long>(stamp->modified_ns)));
    o.insert_or_assign("stamp", Json(std::move(st)));
  }
  return json_text(Json(std::move(o)));
}

std::optional<FileStamp> note_stamp(const Json* stamp) {
  if (stamp == nullptr || !stamp->is_object()) return std::nullopt;
  const Json* device = stamp->get("device");
  const Json* inode = stamp->get("inode");
  const Json* size = stamp->get("size");
  const Json* modified = stamp->get("modifiedNs");
  if (device == nullptr || inode == nullptr || size == nullptr || modified == nullptr) return std::nullopt;
  const auto d = device->as_u64();
  const auto i = inode->as_u64();
  const auto n = size->as_u64();
  const auto m = modified->as_i64();
  if (!d || !i || !n || !m) return std::nullopt;
  return FileStamp{*d, *i, *n, *m};
}

// The archive carries a copy of every package the document instances; the
// note keeps what each copy stood for, so that a restored package links to
// its packages again instead of to the copies.
std::map<std::string, std::string> carried_dependencies(const PackageFiles& files) {
  std::map<std::string, std::string> out;
  for (const auto& [reference, entry] : files.dependency_entries) out.insert_or_assign(entry, reference);
  return out;
}

// The restored document's instances of the archive's copies go back to the
// packages they stood for, where those still read; the copies stay for the
// rest. The references that still use a copy.
std::vector<std::string> relink_carried_dependencies(PackageDocument& document, std::string_view archive_name,
                                                     const std::map<std::string, std::string>& carried) {
  const std::string base = "olvx://" + std::string(archive_name) + "!/";
  DependencyNameMap back;
  for (const std::string& reference : collect_package_references(document.graphs)) {
    if (!reference.starts_with(base)) continue;
    const auto it = carried.find(reference.substr(base.size()));
    // A package that came from inside an archive has no file of its own to
    // link to: the autosave's copy is as good as the one it stood for.
    if (it != carried.end() && !it->second.empty() && !it->second.starts_with("olvx://"))
      back.emplace(reference, it->second);
  }
  if (back.empty()) return {};
  PackageDocument relinked = document;
  rewrite_package_references(relinked.graphs, back);
  (void)load_package_dependencies(relinked, host_reference_loader());
  DependencyNameMap unread;
  std::vector<std::string> kept;
  for (const auto& [copy, original] : back) {
    const auto it = relinked.dependencies.find(original);
    if (it != relinked.dependencies.end() && it->second) continue;
    unread.emplace(original, copy);
    kept.push_back(original);
  }
  rewrite_package_references(relinked.graphs, unread);
  document = std::move(relinked);
  return kept;
}

}  // namespace autosave_detail

using namespace autosave_detail;

std::vector<std::string> graph_names(const PackageDocument& document) {
  std::vector<std::string> names;
  for (const Graph& g : document.graphs)
    if (!g.function) names.push_back(g.name);
  return names;
}

std::string graphs_text(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = std::string(tr("Graphs:")) + " ";
  constexpr std::size_t kMaxBytes = 160;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string next = (i == 0 ? "" : ", ") + names[i];
    if (text.size() + next.size() > kMaxBytes) {
      text += ", \u2026";
      break;
    }
    text += next;
  }
  return text;
}

void write_app_log(const AppLogSink& sink, AppLogRecord record) {
  if (sink) {
    sink(record);
    return;
  }
  std::fprintf(stderr, "olvenic: %s [%.*s]: %s\n", record.level == AppLogRecord::Level::Info ? "info" : "warning",
               static_cast<int>(record.target.size()), record.target.data(), record.message.c_str());
}

std::filesystem::path autosave_target(const std::filesystem::path& folder, std::string_view package_name,
                                      std::string_view key) {
  std::string name = sanitize_file_name(package_name);
  if (name.size() > kNameBytes) {
    std::size_t cut = kNameBytes;
    // Never inside a character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a(key)));
  return folder / (name + "-" + hex + ".olvx");
}

std::string autosave_key(std::uint64_t document_id, const std::string* path) {
  // Two programs with one file open each keep their own autosave of it.
  if (path != nullptr) return "file " + process_token() + " " + *path;
  return "untitled " + process_token() + " " + std::to_string(document_id);
}

std::filesystem::path autosave_note_path(const std::filesystem::path& archive) {
  return std::filesystem::path(archive).replace_extension(".json");
}

std::optional<std::string> write_autosave(const AutosaveJob& job) {
  std::error_code ec;
  std::filesystem::create_directories(job.folder, ec);
  if (ec) return job.folder.string() + ": " + ec.message();
  auto files = collect_package_files(job.document, kArchiveName, true);
  if (!files) return files.error().display();
  auto bytes = write_package_archive(*files);
  if (!bytes) return bytes.error().display();
  remove_orphan_temporaries(job.target);
  // The note first: an archive is never left without one.
  const std::filesystem::path note = autosave_note_path(job.target);
  if (auto w = write_file_atomically(note, note_text(job.document.name, job.package_path, graph_names(job.document),
                                                     carried_dependencies(*files), job.file_stamp, job.shown_graph));
      !w)
    return "I/O: " + w.error();
  if (auto w = write_file_atomically(job.target, std::span<const std::uint8_t>(*bytes)); !w) {
    // Nor a note without its archive (a first write on a full disk); an
    // earlier archive keeps the note, which still names it rightly.
    if (!std::filesystem::is_regular_file(job.target, ec)) std::filesystem::remove(note, ec);
    return "I/O: " + w.error();
  }
  return std::nullopt;
}

std::optional<std::string> autosave_worker(AutosaveJob job, const AppLogSink& log, AutosaveTargets* targets) {
  const std::string target = job.target.string();
  std::unique_lock<std::mutex> in_turn;
  if (targets != nullptr) {
    in_turn = std::unique_lock(targets->write_mutex);
    auto [last, first] = targets->written.try_emplace(target, job.order);
    if (!first) {
      if (last->second > job.order) return std::nullopt;
      last->second = job.order;
    }
  }
  std::optional<std::string> failure;
  try {
    failure = write_autosave(job);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown panic payload";
  }
  try {
    if (failure)
      write_app_log(log, {AppLogRecord::Level::Warning, kAppLogTarget, "autosave to " + target + " failed: " + *failure});
    else
      write_app_log(log, {AppLogRecord::Level::Info, kAppLogTarget, "autosaved " + target});
  } catch (...) {
    // A sink that throws has nowhere to report to.
  }
  return failure;
}

namespace {

bool start_autosave(AutosaveState& state, AutosaveJob job) {
  std::string key = job.target.string();
  {
    const std::scoped_lock lock(state.targets->mutex);
    if (!state.targets->writing.insert(key).second) return false;
  }
  std::move_only_function<void()> body = [job = std::move(job), log = state.log, wake = state.wake,
                                          mark = std::make_shared<WritingMark>(state.targets, key)]() mutable {
    std::optional<std::string> failure = autosave_worker(std::move(job), log, mark->targets.get());
    {
      const std::scoped_lock lock(mark->targets->mutex);
      mark->targets->outcomes.push_back(std::move(failure));
    }
    // The outcome is said in a frame: one is asked for.
    if (wake) wake();
  };
  const bool started = state.start_thread ? state.start_thread(kThreadName, body) : start_detached_thread(kThreadName, body);
  if (started) return true;
  // The body came back unrun: dropping it clears the mark.
  body = nullptr;
  const std::string why = std::generic_category().message(EAGAIN);
  write_app_log(state.log, {AppLogRecord::Level::Warning, kAppLogTarget, "could not start autosave: " + why});
  // Told like a failed write.
  const std::scoped_lock lock(state.targets->mutex);
  state.targets->outcomes.push_back("could not start a thread: " + why);
  return false;
}

bool still_writing(const AutosaveState& state, const std::filesystem::path& target) {
  const std::scoped_lock lock(state.targets->mutex);
  return state.targets->writing.contains(target.string());
}

}  // namespace

namespace {

// Whether the open package with this document id has unsaved changes; false
// when none is open under it.
bool package_modified(const Session& session, std::uint64_t document_id) {
  if (session.package_open && session.package.document_id == document_id) return session.package.modified;
  const auto it = session.parked.find(document_id);
  return it != session.parked.end() && it->second.modified;
}

std::optional<FileStamp> package_stamp(const Session& session, std::uint64_t document_id) {
  if (session.package_open && session.package.document_id == document_id) return session.package.file_stamp;
  const auto it = session.parked.find(document_id);
  return it != session.parked.end() ? it->second.file_stamp : std::nullopt;
}

bool any_package_modified(const Session& session) {
  if (session.package_open && session.package.modified) return true;
  return std::ranges::any_of(session.parked, [](const auto& entry) { return entry.second.modified; });
}

}  // namespace

namespace {

// A job for each modified package (with `only`, for those whose file it
// holds).
std::vector<AutosaveJob> autosave_jobs(AutosaveState& state, const Session& session, const std::filesystem::path& folder,
                                       const std::set<std::filesystem::path>* only = nullptr) {
  std::vector<AutosaveJob> jobs;
  for (const OpenPackage& p : session.open_packages()) {
    if (!p.modified) continue;
    auto [file, added] = state.files.try_emplace(p.document_id);
    // A package keeps its file (one restored from an autosave keeps that one).
    if (added) file->second = autosave_target(folder, p.document->name, autosave_key(p.document_id, p.path));
    if (only != nullptr && !only->contains(file->second)) continue;
    std::uint64_t order = 0;
    {
      const std::scoped_lock lock(state.targets->mutex);
      order = ++state.targets->made;
    }
    jobs.push_back({folder, *p.document, file->second,
                    p.path != nullptr ? std::optional<std::string>(*p.path) : std::nullopt,
                    package_stamp(session, p.document_id), order, shown_graph(session, p.document_id)});
  }
  return jobs;
}

}  // namespace

void remove_stale_autosaves(AutosaveState& state, const Session& session) {
  for (auto it = state.files.begin(); it != state.files.end();) {
    if (package_modified(session, it->first) || still_writing(state, it->second)) {
      ++it;
      continue;
    }
    remove_autosave_files(it->second);
    it = state.files.erase(it);
  }
}

void finish_autosaves(AutosaveState& state, const Session& session, std::chrono::milliseconds limit) {
  {
    std::unique_lock lock(state.targets->mutex);
    state.targets->ended.wait_for(lock, limit, [&] { return state.targets->writing.empty(); });
  }
  remove_stale_autosaves(state, session);
}

bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const std::function<std::filesystem::path()>& folder_of) {
  remove_stale_autosaves(state, session);
  const double interval = static_cast<double>(minutes) * 60.0;
  if (!(interval > 0.0 && any_package_modified(session))) {
    state.next_autosave_at = now + interval;
    state.owed.clear();
    return false;
  }
  const bool due = state.next_autosave_at <= now;
  if (!due && std::ranges::all_of(state.owed, [&](const auto& t) { return still_writing(state, t); })) return false;
  if (due) state.next_autosave_at = now + interval;

  // A package whose previous write still runs is written as soon as that
  // ends, not an interval later: the autosave asked for on a request to quit
  // holds the last changes even when a timed one was being written.
  std::set<std::filesystem::path> owed;
  bool started = false;
  for (AutosaveJob& job : autosave_jobs(state, session, folder_of(), due ? nullptr : &state.owed)) {
    if (still_writing(state, job.target)) {
      owed.insert(job.target);
      continue;
    }
    started = start_autosave(state, std::move(job)) || started;
  }
  state.owed = std::move(owed);
  return started;
}

std::size_t autosave_now(AutosaveState& state, const Session& session, const std::filesystem::path& folder) {
  std::size_t written = 0;
  for (AutosaveJob& job : autosave_jobs(state, session, folder))
    if (!autosave_worker(std::move(job), state.log, state.targets.get())) ++written;
  return written;
}

std::vector<AutosaveNotice> take_autosave_notices(AutosaveState& state) {
  std::vector<std::optional<std::string>> outcomes;
  {
    const std::scoped_lock lock(state.targets->mutex);
    outcomes.swap(state.targets->outcomes);
  }
  std::vector<AutosaveNotice> out;
  for (std::optional<std::string>& failure : outcomes) {
    if (!failure) {
      if (std::exchange(state.failing, std::nullopt))
        out.push_back({"Autosave works again, so unsaved changes are protected again", false});
      continue;
    }
    // The cause is what the system said, whichever file it was said of.
    const std::size_t colon = failure->rfind(": ");
    std::string cause = colon == std::string::npos ? *failure : failure->substr(colon + 2);
    if (state.failing == cause) continue;
    state.failing = std::move(cause);
    out.push_back({"Autosave failed, so unsaved changes are not protected: " + *failure, true});
  }
  return out;
}

bool autosave_timer(OlvenicApp& app, double now) {
  for (AutosaveNotice& n : take_autosave_notices(app.autosave))
    push_toast(app.messages, app.session, std::move(n.text), n.error);
  return autosave_timer(app.autosave, app.session, app.ui_state.prefs.autosave_minutes, now,
                        [] { return documents_folder("autosave"); });
}

namespace {

// A package read from its bytes and archived the way an autosave is, under
// one name; none when it does not read or archive.
std::optional<std::vector<std::uint8_t>> archived_anew(const std::filesystem::path& file, std::string_view name) {
  auto bytes = read_regular_file(file);
  if (!bytes) return std::nullopt;
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  const std::string path = path_text(file);
  auto read = read_package_bytes(data, path, resolve_package_path(path), host_reference_loader());
  if (!read) return std::nullopt;
  read->document.name = std::string(name);
  auto files = collect_package_files(read->document, kArchiveName, true);
  if (!files) return std::nullopt;
  auto archive = write_package_archive(*files);
  if (!archive) return std::nullopt;
  return std::move(*archive);
}

// The package was saved after the autosave was written: the autosave holds
// nothing of its own when both archive to the same bytes.
bool same_content(const std::filesystem::path& autosave, const std::filesystem::path& package, std::string_view name) {
  const auto saved = archived_anew(package, name);
  if (!saved) return false;
  const auto kept = archived_anew(autosave, name);
  return kept && *kept == *saved;
}

}  // namespace

std::vector<AutosaveOffer> find_left_autosaves(const std::filesystem::path& folder, int own_pid) {
  std::vector<AutosaveOffer> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  constexpr std::size_t kMaxNoteBytes = 1 << 20;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path archive = it->path();
    if (archive.extension() != ".olvx" || !it->is_regular_file(ec)) continue;
    const std::filesystem::path note_path = autosave_note_path(archive);
    if (std::filesystem::file_size(note_path, ec) > kMaxNoteBytes || ec) continue;
    auto bytes = read_regular_file(note_path);
    if (!bytes) continue;
    auto note = parse_json(*bytes);
    if (!note || !note->is_object()) continue;
    const Json* name = note->get("name");
    const Json* path = note->get("path");
    const Json* pid = note->get("pid");
    const Json* started = note->get("started");
    const Json* graphs = note->get("graphs");
    if (name == nullptr || !name->is_string()) continue;
    const std::optional<std::uint64_t> writer = pid != nullptr ? pid->as_u64() : std::nullopt;
    const std::optional<std::uint64_t> writer_started = started != nullptr ? started->as_u64() : std::nullopt;
    // A running program's autosave is its own: neither offered nor removed.
    if (writer && (static_cast<long>(*writer) == own_pid || writer_alive(static_cast<long>(*writer), writer_started)))
      continue;
    AutosaveOffer offer{archive, *name->if_string(), std::nullopt, {}, {}, {}, note_stamp(note->get("stamp"))};
    offer.written = std::filesystem::last_write_time(archive, ec);
    if (ec) continue;
    if (graphs != nullptr && graphs->is_array())
      for (const Json& g : *graphs->if_array())
        if (g.is_string()) offer.graphs.push_back(*g.if_string());
    if (const Json* shown = note->get("shownGraph"); shown != nullptr && shown->is_string())
      offer.shown_graph = *shown->if_string();
    if (const Json* carried = note->get("dependencies"); carried != nullptr && carried->is_object())
      for (const auto& [entry, reference] : *carried->if_object())
        if (reference.is_string()) offer.dependencies.insert_or_assign(std::string(entry), *reference.if_string());
    if (path != nullptr && path->is_string()) {
      offer.package_path = *path->if_string();
      // Saved after the autosave: offered only when the two differ, else
      // the autosave has served its purpose.
      const auto saved = std::filesystem::last_write_time(*offer.package_path, ec);
      if (!ec && saved >= offer.written && same_content(archive, *offer.package_path, offer.name)) {
        remove_autosave_files(archive);
        continue;
      }
      ec.clear();
    }
    found.push_back(std::move(offer));
  }
  std::ranges::stable_sort(found, [](const AutosaveOffer& a, const AutosaveOffer& b) { return a.written > b.written; });
  return found;
}

std::expected<void, std::string> restore_autosave(AutosaveState& state, Session& session, const AutosaveOffer& offer) {
  auto bytes = read_regular_file(offer.file);
  if (!bytes) return std::unexpected(display_path(offer.file) + ": " + os_error_text(bytes.error()));
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  if (auto opened = open_package_bytes_named(session, data, offer.name); !opened)
    return std::unexpected(opened.error().text());
  bool file_free = offer.package_path.has_value();
  if (file_free)
    for (const OpenPackage& p : session.open_packages())
      if (p.document_id != session.package.document_id && p.path != nullptr && *p.path == *offer.package_path)
        file_free = false;
  session.package.path = file_free ? offer.package_path : std::nullopt;
  if (file_free) session.package.file_stamp = offer.file_stamp;
  for (const std::string& unread : relink_carried_dependencies(session.package.document, offer.name, offer.dependencies))
    session.log_message("Warning: " + unread + " could not be read; the copy kept in the autosave stands in for it");
  session.package.document.name = offer.name;
  // It opens on the graph its picture showed.
  const auto& graphs = std::as_const(session.package.document).graphs;
  if (const auto shown = std::ranges::find(graphs, offer.shown_graph, &Graph::name);
      !offer.shown_graph.empty() && shown != graphs.end() && !shown->function) {
    JsonObject args;
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(shown - graphs.begin())));
    (void)session.execute_command("graph.open", Json(std::move(args)));
  }
  session.package.mark_changed();
  // Other open packages may instance its file, and it may instance theirs.
  session.refresh_package_links();
  state.files.insert_or_assign(session.package.document_id, offer.file);
  // Its note names this program from now on, so that no other one offers or
  // removes it before the next write does the same.
  std::error_code ec;
  if (std::filesystem::is_regular_file(autosave_note_path(offer.file), ec))
    (void)write_file_atomically(autosave_note_path(offer.file),
                                note_text(offer.name, session.package.path, graph_names(session.package.document),
                                          offer.dependencies, session.package.file_stamp,
                                          shown_graph(session, session.package.document_id)));
  std::erase(state.offers, offer);
  session.log_message("Restored the unsaved changes of " + offer.name + " from " + display_path(offer.file));
  return {};
}

void discard_autosave(AutosaveState& state, const AutosaveOffer& offer) {
  remove_autosave_files(offer.file);
  std::erase(state.offers, offer);
}

}  // namespace olv::gui
