#pragma once
// The self-updater's state inside the GUI program. The application shell
// builds one `Updater`, drives it on the GUI thread once per frame and drops
// it with the application object. The `Updater` never waits: a release
// check runs on the thread "update-check", an installation on "self-update";
// each job sends exactly one answer over its channel and wakes the GUI.
//
// Per frame the shell, in this order:
//   1. stores `ctx.repaint_handle()` in `repaint_context`; when
//      `check_requested` is set clears it, sets `startup_done` and calls
//      `start_check(ctx, true)`; otherwise, when `check_at_start` is set,
//      calls `on_startup`; then `poll`;
//   2. calls `start_install(ctx, no_unsaved_work)` and opens the page of an
//      `OpenPage` answer or closes the main window on `CloseApp`;
//   3. while no offer exists and `status` is not `Idle`, shows
//      `update_status_window` and applies its answer.
//
// At exit (`~Updater`) a finished installation's restart runs; an
// installation still under way is waited for and settles its own outcome
// (runs the restart or records the failure in the data folder's
// "logs/self-update-error.txt"); a running check is cancelled and joined.
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "core/channel.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

// A user-visible message: a fixed template with its (name, value) pairs,
// or a plain text from a lower layer shown as it is.
struct UpdateText {
  struct Template {
    std::string_view templ;  // a fixed text of the program
    TextPairs pairs;
    bool operator==(const Template&) const = default;
  };
  std::variant<Template, std::string> value;

  static UpdateText of(std::string_view templ, TextPairs pairs = {}) { return {Template{templ, std::move(pairs)}}; }
  static UpdateText plain(std::string text) { return {std::move(text)}; }
  bool is_template() const { return std::holds_alternative<Template>(value); }
  // Through the text function (a template) or as it is.
  std::string translate(const UpdateTextFn& text_fn) const;
  // Filled without translation: the form of log lines and record files.
  std::string filled() const;
  bool operator==(const UpdateText&) const = default;
};

// A prepared restart: runs at most once; nothing on success or a failure
// text. An empty action succeeds.
class RestartAction {
 public:
  using Fn = std::move_only_function<std::expected<void, std::string>()>;
  RestartAction() = default;
  explicit RestartAction(Fn run) : run_(std::move(run)) {}
  std::expected<void, std::string> run() {
    Fn f = std::move(run_);
    run_ = nullptr;
    if (!f) return {};
    return f();
  }
  explicit operator bool() const { return static_cast<bool>(run_); }

 private:
  Fn run_;
};

struct UpdateStatus {
  enum class Kind : std::uint8_t {
    Idle,
    Checking,
    UpToDate,
    CheckFailed,      // text: the detail
    Installing,
    Installed,
    LauncherManaged,
    Updated,          // text: the installed version
    InstallFailed,    // text: the reason
  };
  Kind kind = Kind::Idle;
  std::string text;
  bool operator==(const UpdateStatus&) const = default;
};

struct UpdateOffer {
  Release release;
  std::string from_version;
  // At most one of the two notices is set.
  std::optional<std::string> plain_notice;
  std::optional<UpdateText> template_notice;
  const AppIdentity* identity = nullptr;
  UpdateTextFn text_fn;
  bool can_self_update = false;
  bool open = true;
  bool installing = false;
  bool installed = false;

  void set_notice(UpdateText text);
  void clear_notices() {
    plain_notice.reset();
    template_notice.reset();
  }
};

struct CheckOutcome {
  enum class Kind : std::uint8_t { Failed, UpToDate, Available };
  Kind kind = Kind::UpToDate;
  std::string error;               // Failed
  std::optional<Release> release;  // Available
  // Available: whether the running installation can update itself,
  // asked on the check's thread so that the frame never waits for it.
  bool can_self_update = false;

  static CheckOutcome failed(std::string e) { return {Kind::Failed, std::move(e), {}, false}; }
  static CheckOutcome up_to_date() { return {}; }
  static CheckOutcome available(Release r, bool can) { return {Kind::Available, {}, std::move(r), can}; }
};

struct InstallOutcome {
  bool installed = false;
  RestartAction action;  // installed
  UpdateText failure;    // otherwise
  // The job found an install kind (so an offer made again from a failure
  // keeps "Update and Restart" without asking on the GUI thread).
  bool can_self_update = false;
};

struct UpdateRequest {
  enum class Kind : std::uint8_t { None, OpenPage, CloseApp };
  Kind kind = Kind::None;
  std::string link;  // OpenPage
  bool operator==(const UpdateRequest&) const = default;
};

// The outcome of the previous run's self-update, found at start-up.
struct FinishedUpdate {
  struct Updated {
    SemanticVersion version;
  };
  struct Failed {
    std::string reason;
  };
  std::variant<Updated, Failed> value;
};

// What an installation is given.
struct SelfUpdateRun {
  const AppIdentity& identity;
  const InstallKind& kind;
  const Release& release;
  const UpdateHttp& http;
  const AppFolders& folders;
  std::string_view current_version;
};

// The parts that detect the install kind, install a release and keep the
// self-update records. Set once before the first `Updater` is built (tests
// replace them); each call may run on a job's thread. Unset members: the
// copy cannot update itself and there are no records to read.
struct SelfUpdateBackend {
  std::function<bool(const AppIdentity&)> can_self_update;
  std::function<std::optional<InstallKind>(const AppIdentity&)> running_install_kind;
  std::function<std::expected<RestartAction, std::string>(const SelfUpdateRun&)> run_self_update;
  // Reads and removes "self-update-error.txt" in the data folder's "logs".
  std::function<std::optional<std::string>(const std::filesystem::path& data)> take_update_error;
  std::function<std::optional<FinishedUpdate>(const std::filesystem::path& data, std::string_view version)>
      startup_update_outcome;
};
SelfUpdateBackend& self_update_backend();

// Shared by the `Updater` and its install job: set by `~Updater`, read by
// the job while it holds the mutex to decide whether to send its outcome
// or to act on it itself.
struct AppClosing {
  std::mutex mutex;
  bool closing = false;
};

// Logs "{app} self-update failed: {text}" (warning) and, with a data
// folder, removes "self-update.txt" and "self-update-done.txt" there and
// writes the text to "logs/self-update-error.txt"; failures are ignored.
void record_update_failure(const AppIdentity& identity, const std::optional<std::filesystem::path>& data,
                           std::string_view text);

// The bodies of the two job threads.
void run_check_job(olv::Sender<CheckOutcome> sender, std::string running_version, const AppIdentity& identity,
                   tk::RepaintHandle repaint, std::shared_ptr<const std::atomic<bool>> cancel);
void run_install_job(Release release, olv::Sender<std::shared_ptr<InstallOutcome>> sender,
                     std::string running_version, std::optional<AppFolders> recorded, const AppIdentity& identity,
                     std::shared_ptr<AppClosing> app_closing, tk::RepaintHandle repaint);

class Updater {
 public:
  // The identity lives as long as the program; `built_in_version` is the
  // program's version text ("0.4.1"), replaced by a pretend version.
  Updater(const AppIdentity& identity, std::string_view built_in_version, UpdateTextFn text_fn);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The start-up report, then a check nobody asked for; once.
  void on_startup(tk::Context& ctx);
  void start_check(tk::Context& ctx, bool user_requested);
  // Takes the answers of running jobs; never waits.
  void poll(tk::Context& ctx);
  // Shows the offer window while an offer exists and acts on the answer;
  // `CloseApp` once an installation finished and nothing is unsaved.
  UpdateRequest start_install(tk::Context& ctx, bool no_unsaved_work);
  // The offer window's `Update` answer.
  void accept_offer(tk::Context& ctx, bool no_unsaved_work);

  bool refresh_launcher_pin();
  void apply_check_outcome(CheckOutcome outcome);
  UpdateStatus busy_status();
  std::optional<AppFolders> folders() const;
  // An offer exists or an installation runs (the shell's action gate).
  bool busy() const { return offer.has_value() || install_job.has_value(); }

  struct InstallJob {
    olv::Receiver<std::shared_ptr<InstallOutcome>> receiver;
    Release release;
  };
  struct PendingRestart {
    RestartAction action;
    Release release;
  };

  std::optional<UpdateOffer> offer;
  std::optional<InstallJob> install_job;
  std::optional<PendingRestart> pending_restart;
  std::optional<olv::Receiver<CheckOutcome>> check_receiver;
  UpdateStatus status;
  std::string current_version;
  std::optional<std::string> install_error;
  std::optional<LauncherPin> launcher_pin;  // Managed or Unknown
  const AppIdentity* identity;
  std::shared_ptr<AppClosing> app_closing = std::make_shared<AppClosing>();
  UpdateTextFn text_fn;
  bool status_requested = false;
  bool startup_done = false;
  bool restart_pending = false;
  bool restart_requested = false;
  // Written and read by the shell only.
  std::optional<tk::RepaintHandle> repaint_context;
  bool check_at_start = false;
  bool check_requested = false;

 private:
  void make_offer(Release release, bool can_self_update);
  std::thread check_thread_;
  std::shared_ptr<std::atomic<bool>> check_cancel_;
  std::thread install_thread_;
};

}  // namespace vrell::update
