#include "gui/olvenic_app/autosave.hpp"

#include <cstdio>
#include <exception>
#include <span>
#include <system_error>
#include <utility>

#include "core/child_process.hpp"
#include "engine/session.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"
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

std::filesystem::path autosave_target(const std::filesystem::path& folder, std::string_view package_name) {
  return folder / (sanitize_file_name(package_name) + ".olvx");
}

std::optional<std::string> write_autosave(const AutosaveJob& job) {
  std::error_code ec;
  std::filesystem::create_directories(job.folder, ec);
  if (ec) return job.folder.string() + ": " + ec.message();
  auto files = collect_package_files(job.document, kArchiveName, true);
  if (!files) return files.error().display();
  auto bytes = write_package_archive(*files);
  if (!bytes) return bytes.error().display();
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

bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const std::filesystem::path& folder) {
  const double interval = static_cast<double>(minutes) * 60.0;
  if (!(interval > 0.0 && session.package_open && session.package.modified)) {
    state.next_autosave_at = now + interval;
    return false;
  }
  if (state.next_autosave_at > now) return false;
  state.next_autosave_at = now + interval;

  AutosaveJob job{folder, session.package.document, autosave_target(folder, session.package.document.name)};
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

bool autosave_timer(OlvenicApp& app, double now) {
  return autosave_timer(app.autosave, app.session, app.ui_state.prefs.autosave_minutes, now,
                        documents_folder("autosave"));
}

}  // namespace olv::gui
