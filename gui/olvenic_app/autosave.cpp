#include "gui/olvenic_app/autosave.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <system_error>
#include <utility>

#include "core/child_process.hpp"
#include "core/json.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/session.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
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
    const std::scoped_lock lock(targets->mutex);
    targets->writing.erase(key);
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

// This process, told apart from an earlier one with the same id.
const std::string& process_token() {
  static const std::string token =
      std::to_string(::getpid()) + "." +
      std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  return token;
}

bool process_alive(long pid) {
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void remove_autosave_files(const std::filesystem::path& archive) {
  std::error_code ec;
  std::filesystem::remove(archive, ec);
  std::filesystem::remove(autosave_note_path(archive), ec);
}

std::string note_text(const AutosaveJob& job) {
  JsonObject o;
  o.insert_or_assign("name", Json(job.document.name));
  o.insert_or_assign("path", job.package_path ? Json(*job.package_path) : Json());
  o.insert_or_assign("pid", Json(static_cast<std::uint64_t>(::getpid())));
  return json_text(Json(std::move(o)));
}

}  // namespace autosave_detail

using namespace autosave_detail;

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
  if (path != nullptr) return "file " + *path;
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
  if (auto w = write_file_atomically(autosave_note_path(job.target), note_text(job)); !w) return "I/O: " + w.error();
  if (auto w = write_file_atomically(job.target, std::span<const std::uint8_t>(*bytes)); !w) return "I/O: " + w.error();
  return std::nullopt;
}

void autosave_worker(AutosaveJob job, const AppLogSink& log) {
  const std::string target = job.target.string();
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
}

namespace {

bool start_autosave(AutosaveState& state, AutosaveJob job) {
  std::string key = job.target.string();
  {
    const std::scoped_lock lock(state.targets->mutex);
    if (!state.targets->writing.insert(key).second) return false;
  }
  std::move_only_function<void()> body = [job = std::move(job), log = state.log,
                                          mark = std::make_shared<WritingMark>(state.targets, key)]() mutable {
    autosave_worker(std::move(job), log);
  };
  const bool started = state.start_thread ? state.start_thread(kThreadName, body) : start_detached_thread(kThreadName, body);
  if (started) return true;
  // The body came back unrun: dropping it clears the mark.
  body = nullptr;
  write_app_log(state.log, {AppLogRecord::Level::Warning, kAppLogTarget,
                            "could not start autosave: " + std::generic_category().message(EAGAIN)});
  return false;
}

bool still_writing(const AutosaveState& state, const std::filesystem::path& target) {
  const std::scoped_lock lock(state.targets->mutex);
  return state.targets->writing.contains(target.string());
}

}  // namespace

void remove_stale_autosaves(AutosaveState& state, const Session& session) {
  if (state.files.empty()) return;
  std::set<std::uint64_t> keep;
  for (const OpenPackage& p : session.open_packages())
    if (p.modified) keep.insert(p.document_id);
  for (auto it = state.files.begin(); it != state.files.end();) {
    if (keep.contains(it->first) || still_writing(state, it->second)) {
      ++it;
      continue;
    }
    remove_autosave_files(it->second);
    it = state.files.erase(it);
  }
}

bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const std::filesystem::path& folder) {
  remove_stale_autosaves(state, session);
  const double interval = static_cast<double>(minutes) * 60.0;
  const std::vector<OpenPackage> open = session.open_packages();
  const bool any_modified = std::ranges::any_of(open, [](const OpenPackage& p) { return p.modified; });
  if (!(interval > 0.0 && any_modified)) {
    state.next_autosave_at = now + interval;
    return false;
  }
  if (state.next_autosave_at > now) return false;
  state.next_autosave_at = now + interval;

  bool started = false;
  for (const OpenPackage& p : open) {
    if (!p.modified) continue;
    auto [file, added] = state.files.try_emplace(p.document_id);
    // A package keeps its file (one restored from an autosave keeps that one).
    if (added) file->second = autosave_target(folder, p.document->name, autosave_key(p.document_id, p.path));
    AutosaveJob job{folder, *p.document, file->second,
                    p.path != nullptr ? std::optional<std::string>(*p.path) : std::nullopt};
    started = start_autosave(state, std::move(job)) || started;
  }
  return started;
}

bool autosave_timer(OlvenicApp& app, double now) {
  return autosave_timer(app.autosave, app.session, app.ui_state.prefs.autosave_minutes, now,
                        documents_folder("autosave"));
}

std::vector<AutosaveOffer> find_left_autosaves(const std::filesystem::path& folder, int own_pid) {
  std::vector<std::pair<std::filesystem::file_time_type, AutosaveOffer>> found;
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
    if (name == nullptr || !name->is_string()) continue;
    const std::optional<std::uint64_t> writer = pid != nullptr ? pid->as_u64() : std::nullopt;
    if (writer && (static_cast<long>(*writer) == own_pid || process_alive(static_cast<long>(*writer)))) continue;
    AutosaveOffer offer{archive, *name->if_string(), std::nullopt};
    const auto written = std::filesystem::last_write_time(archive, ec);
    if (ec) continue;
    if (path != nullptr && path->is_string()) {
      offer.package_path = *path->if_string();
      // Saved after the autosave: nothing to restore.
      const auto saved = std::filesystem::last_write_time(*offer.package_path, ec);
      if (!ec && saved >= written) continue;
      ec.clear();
    }
    found.emplace_back(written, std::move(offer));
  }
  std::ranges::stable_sort(found, [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<AutosaveOffer> out;
  for (auto& [t, o] : found) out.push_back(std::move(o));
  return out;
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
  session.package.document.name = offer.name;
  session.package.mark_changed();
  if (file_free) session.refresh_package_links();
  state.files.insert_or_assign(session.package.document_id, offer.file);
  std::erase(state.offers, offer);
  session.log_message("Restored the unsaved changes of " + offer.name + " from " + display_path(offer.file));
  return {};
}

void discard_autosave(AutosaveState& state, const AutosaveOffer& offer) {
  remove_autosave_files(offer.file);
  std::erase(state.offers, offer);
}

}  // namespace olv::gui
