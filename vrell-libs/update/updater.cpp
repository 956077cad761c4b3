#include "vrell-libs/update/updater.hpp"

#include <system_error>

#include "core/child_process.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/update_windows.hpp"

namespace vrell::update {

namespace updater_detail {

constexpr std::string_view kTarget = "vrell_update::updater";
constexpr std::string_view kInstalledNotice = "The update is installed. Close {app} to finish; it restarts by itself.";
constexpr std::string_view kInstallFailed = "The update could not be installed: {reason}";
constexpr std::string_view kSaveFirst = "Save or close your open work first; the update restarts the app.";
constexpr std::string_view kCannotSelfUpdate = "Cannot auto-update this installation type. Please download manually.";
constexpr std::string_view kCouldNotStart = "Couldn't start the update ({error})";
constexpr std::string_view kStoppedUnexpectedly = "The update stopped unexpectedly.";
constexpr std::string_view kFailedUnexpectedly = "The update failed unexpectedly.";
constexpr double kPollDelay = 0.1;

std::string app_name(const AppIdentity& identity) { return std::string(identity.display_name); }

void info(const AppIdentity& identity, std::string_view rest) {
  update_log(LogLevel::Info, kTarget, app_name(identity) + std::string(rest));
}
void warn(const AppIdentity& identity, std::string_view rest) {
  update_log(LogLevel::Warning, kTarget, app_name(identity) + std::string(rest));
}

std::string user_agent(const AppIdentity& identity) { return app_name(identity) + "/Update"; }

// The pin's form in log lines: Stable, Managed(Nightly), Unknown, ...
std::string pin_text(const LauncherPin& pin) {
  if (std::holds_alternative<LauncherPin::Stable>(pin.value)) return "Stable";
  if (const auto* m = std::get_if<LauncherPin::Managed>(&pin.value)) return "Managed(" + to_string(m->channel) + ")";
  return "Unknown";
}

}  // namespace updater_detail

std::string UpdateText::translate(const UpdateTextFn& text_fn) const {
  if (const auto* t = std::get_if<Template>(&value)) return text_fn ? text_fn(t->templ, t->pairs) : filled();
  return std::get<std::string>(value);
}

std::string UpdateText::filled() const {
  if (const auto* t = std::get_if<Template>(&value)) return fill_update_placeholders(t->templ, t->pairs);
  return std::get<std::string>(value);
}

void UpdateOffer::set_notice(UpdateText text) {
  if (text.is_template()) {
    template_notice = std::move(text);
    plain_notice.reset();
  } else {
    plain_notice = std::get<std::string>(std::move(text.value));
    template_notice.reset();
  }
}

SelfUpdateBackend& self_update_backend() {
  static SelfUpdateBackend backend;
  return backend;
}

void record_update_failure(const AppIdentity& identity, const std::optional<std::filesystem::path>& data,
                           std::string_view text) {
  namespace fs = std::filesystem;
  updater_detail::warn(identity, " self-update failed: " + std::string(text));
  if (!data) return;
  std::error_code ec;
  fs::remove(*data / "self-update.txt", ec);
  fs::remove(*data / "self-update-done.txt", ec);
  const fs::path logs = *data / "logs";
  fs::create_directories(logs, ec);
  (void)write_file_durably(logs / "self-update-error.txt", text);
}

void run_check_job(olv::Sender<CheckOutcome> sender, std::string running_version, const AppIdentity& identity,
                   tk::RepaintHandle repaint, std::shared_ptr<const std::atomic<bool>> cancel) {
  CheckOutcome outcome;
  try {
    UpdateHttp http(updater_detail::user_agent(identity));
    http.set_abort_flag(std::move(cancel));
    auto found = fetch_releases(identity, http, running_version);
    if (!found) {
      outcome = CheckOutcome::failed(std::move(found.error()));
    } else if (!*found) {
      outcome = CheckOutcome::up_to_date();
    } else {
      const auto& can = self_update_backend().can_self_update;
      outcome = CheckOutcome::available(std::move(**found), can && can(identity));
    }
  } catch (...) {
    outcome = CheckOutcome::failed("the update check failed unexpectedly");
  }
  (void)sender.send(std::move(outcome));
  repaint.request_repaint();
}

void run_install_job(Release release, olv::Sender<std::shared_ptr<InstallOutcome>> sender,
                     std::string running_version, std::optional<AppFolders> recorded, const AppIdentity& identity,
                     std::shared_ptr<AppClosing> app_closing, tk::RepaintHandle repaint) {
  auto outcome = std::make_shared<InstallOutcome>();
  const auto fail = [&](UpdateText text) {
    outcome->installed = false;
    outcome->action = RestartAction();
    outcome->failure = std::move(text);
  };
  try {
    const SelfUpdateBackend& backend = self_update_backend();
    UpdateHttp http(updater_detail::user_agent(identity));
    std::optional<InstallKind> kind =
        backend.running_install_kind ? backend.running_install_kind(identity) : std::nullopt;
    outcome->can_self_update = kind.has_value();
    std::optional<std::expected<AppFolders, std::string>> folders;
    if (!kind) {
      fail(UpdateText::of(updater_detail::kCannotSelfUpdate));
    } else {
      bool go = true;
      if (release.assets.empty()) {
        auto again = fetch_releases(identity, http, running_version);
        if (!again) {
          fail(UpdateText::plain("could not fetch release assets: " + again.error()));
          go = false;
        } else if (*again) {
          release = std::move(**again);
        }
      }
      if (go) {
        folders = app_folders(identity);
        if (!*folders) {
          fail(UpdateText::plain("could not find paths: " + folders->error()));
        } else if (!backend.run_self_update) {
          fail(UpdateText::of(updater_detail::kCannotSelfUpdate));
        } else {
          auto ran = backend.run_self_update(
              SelfUpdateRun{identity, *kind, release, http, **folders, running_version});
          if (ran) {
            outcome->installed = true;
            outcome->action = std::move(*ran);
          } else {
            fail(UpdateText::plain(std::move(ran.error())));
          }
        }
      }
    }
  } catch (...) {
    fail(UpdateText::of(updater_detail::kFailedUnexpectedly));
  }

  std::shared_ptr<InstallOutcome> kept;
  {
    std::lock_guard lock(app_closing->mutex);
    if (app_closing->closing || !sender.send(outcome)) kept = outcome;
  }
  if (kept) {
    // Nobody else will see this outcome.
    const std::optional<std::filesystem::path> data =
        recorded ? std::optional<std::filesystem::path>(recorded->data) : std::nullopt;
    if (kept->installed) {
      if (auto r = kept->action.run(); !r) record_update_failure(identity, data, r.error());
    } else {
      record_update_failure(identity, data, kept->failure.filled());
    }
  }
  repaint.request_repaint();
}

Updater::Updater(const AppIdentity& id, std::string_view built_in_version, UpdateTextFn fn)
    : identity(&id), text_fn(std::move(fn)) {
  const std::optional<SemanticVersion> v = launcher_pinned_version(id, built_in_version);
  current_version = v ? to_string(*v) : std::string(built_in_version);
}

Updater::~Updater() {
  {
    std::lock_guard lock(app_closing->mutex);
    app_closing->closing = true;
    const std::optional<AppFolders> f = install_job || pending_restart ? folders() : std::nullopt;
    const std::optional<std::filesystem::path> data = f ? std::optional<std::filesystem::path>(f->data) : std::nullopt;
    if (install_job) {
      olv::Received<std::shared_ptr<InstallOutcome>> got = install_job->receiver.try_recv();
      if (got.status == olv::RecvStatus::Value) {
        InstallOutcome& o = **got.value;
        if (o.installed) {
          pending_restart = PendingRestart{std::move(o.action), install_job->release};
          restart_pending = true;
        } else {
          record_update_failure(*identity, data, o.failure.filled());
        }
      } else if (got.status == olv::RecvStatus::Closed) {
        record_update_failure(*identity, data, updater_detail::kStoppedUnexpectedly);
      }
      install_job.reset();
    }
    if (pending_restart) {
      PendingRestart p = std::move(*pending_restart);
      pending_restart.reset();
      if (auto r = p.action.run(); !r) record_update_failure(*identity, data, r.error());
    }
  }
  // An installation under way finishes (its time limits bound it) and
  // settles its outcome itself; a check is cancelled.
  if (install_thread_.joinable()) install_thread_.join();
  if (check_cancel_) check_cancel_->store(true);
  if (check_thread_.joinable()) check_thread_.join();
}

std::optional<AppFolders> Updater::folders() const {
  auto f = app_folders(*identity);
  if (!f) return std::nullopt;
  return std::move(*f);
}

bool Updater::refresh_launcher_pin() {
  const std::optional<std::filesystem::path> path = versions_file_path();
  const VersionPins pins = path ? read_version_pins(*path) : VersionPins{};
  LauncherPin pin = launcher_pin_for(pins, identity->id);
  if (std::holds_alternative<LauncherPin::Stable>(pin.value)) {
    launcher_pin.reset();
    return false;
  }
  updater_detail::info(*identity, " follows the launcher's choice (" + updater_detail::pin_text(pin) +
                                      "); no update offered here");
  launcher_pin = std::move(pin);
  if (!install_job && !restart_pending) offer.reset();
  return true;
}

void Updater::on_startup(tk::Context& ctx) {
  if (startup_done) return;
  startup_done = true;
  const SelfUpdateBackend& backend = self_update_backend();
  if (const std::optional<AppFolders> f = folders(); f && backend.startup_update_outcome) {
    if (std::optional<FinishedUpdate> done = backend.startup_update_outcome(f->data, current_version)) {
      if (const auto* u = std::get_if<FinishedUpdate::Updated>(&done->value)) {
        status = {UpdateStatus::Kind::Updated, to_string(u->version)};
      } else {
        const std::string& reason = std::get<FinishedUpdate::Failed>(done->value).reason;
        updater_detail::warn(*identity, " self-update failed: " + reason);
        install_error = reason;
        status = {UpdateStatus::Kind::InstallFailed, reason};
      }
    }
  }
  start_check(ctx, false);
}

void Updater::start_check(tk::Context& ctx, bool user_requested) {
  if (install_job || restart_pending) {
    if (user_requested) status = busy_status();
    return;
  }
  if (user_requested) {
    status_requested = true;
    status = {UpdateStatus::Kind::Checking, {}};
  }
  if (check_receiver) return;
  if (refresh_launcher_pin()) {
    apply_check_outcome(CheckOutcome::up_to_date());
    return;
  }
  auto [sender, receiver] = olv::make_channel<CheckOutcome>();
  // The previous check has answered; its thread is ending.
  if (check_thread_.joinable()) check_thread_.join();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  try {
    check_thread_ = std::thread(
        [sender = std::move(sender), version = current_version, id = identity, repaint = ctx.repaint_handle(),
         cancel]() mutable {
          olv::set_current_thread_name("update-check");
          run_check_job(std::move(sender), std::move(version), *id, std::move(repaint), std::move(cancel));
        });
  } catch (const std::system_error& e) {
    apply_check_outcome(CheckOutcome::failed("couldn't start the update check (" + std::string(e.what()) + ")"));
    return;
  }
  check_cancel_ = std::move(cancel);
  check_receiver = std::move(receiver);
}

void Updater::make_offer(Release release, bool can_self_update) {
  UpdateOffer o;
  o.release = std::move(release);
  o.from_version = current_version;
  o.identity = identity;
  o.text_fn = text_fn;
  o.can_self_update = can_self_update;
  offer = std::move(o);
}

void Updater::apply_check_outcome(CheckOutcome outcome) {
  using Kind = CheckOutcome::Kind;
  const bool was_user = status_requested;
  status_requested = false;
  if (install_job || restart_pending) {
    switch (outcome.kind) {
      case Kind::Failed:
        updater_detail::warn(*identity, " update check failed while an update installs: " + outcome.error);
        break;
      case Kind::UpToDate: updater_detail::info(*identity, " update check found nothing newer while an update installs"); break;
      case Kind::Available:
        updater_detail::info(*identity, " update check found " + outcome.release->tag_name + " while an update installs");
        break;
    }
    if (was_user) status = busy_status();
    return;
  }
  if (refresh_launcher_pin()) {
    if (outcome.kind == Kind::Failed)
      updater_detail::info(*identity, " update check failed (" + outcome.error + "), but the launcher manages its version");
    if (was_user) status = {UpdateStatus::Kind::LauncherManaged, {}};
    return;
  }
  switch (outcome.kind) {
    case Kind::Failed:
      updater_detail::warn(*identity, " update check failed: " + outcome.error);
      if (was_user) status = {UpdateStatus::Kind::CheckFailed, std::move(outcome.error)};
      return;
    case Kind::UpToDate:
      if (was_user) status = {UpdateStatus::Kind::UpToDate, {}};
      return;
    case Kind::Available:
      if (!offer) make_offer(std::move(*outcome.release), outcome.can_self_update);
      if (install_error) {
        offer->set_notice(UpdateText::of(updater_detail::kInstallFailed, {{"reason", std::move(*install_error)}}));
        install_error.reset();
      }
      status = {};
      return;
  }
}

UpdateStatus Updater::busy_status() {
  if (install_job) return {UpdateStatus::Kind::Installing, {}};
  if (pending_restart) return {UpdateStatus::Kind::Installed, {}};
  std::optional<std::string> error;
  const auto& take = self_update_backend().take_update_error;
  if (const std::optional<AppFolders> f = take ? folders() : std::nullopt) error = take(f->data);
  if (!error) return {UpdateStatus::Kind::Installed, {}};
  updater_detail::warn(*identity, " self-update failed: " + *error);
  restart_pending = false;
  restart_requested = false;
  if (!offer) {
    install_error = *error;
  } else {
    offer->installing = false;
    offer->installed = false;
    offer->set_notice(UpdateText::of(updater_detail::kInstallFailed, {{"reason", *error}}));
  }
  return {UpdateStatus::Kind::InstallFailed, std::move(*error)};
}

void Updater::poll(tk::Context& ctx) {
  if (check_receiver) {
    olv::Received<CheckOutcome> got = check_receiver->try_recv();
    if (got.status == olv::RecvStatus::Value) {
      check_receiver.reset();
      apply_check_outcome(std::move(*got.value));
    } else if (got.status == olv::RecvStatus::Empty) {
      ctx.request_repaint_after(updater_detail::kPollDelay);
    } else {
      check_receiver.reset();
      apply_check_outcome(CheckOutcome::failed("the update check stopped unexpectedly"));
    }
  }
  if (!install_job) return;
  olv::Received<std::shared_ptr<InstallOutcome>> got = install_job->receiver.try_recv();
  if (got.status == olv::RecvStatus::Empty) {
    ctx.request_repaint_after(updater_detail::kPollDelay);
    return;
  }
  InstallOutcome stopped{false, {}, UpdateText::of(updater_detail::kStoppedUnexpectedly), false};
  InstallOutcome& o = got.status == olv::RecvStatus::Value ? **got.value : stopped;
  InstallJob job = std::move(*install_job);
  install_job.reset();
  if (o.installed) {
    restart_pending = true;
    pending_restart = PendingRestart{std::move(o.action), job.release};
    restart_requested = true;
    if (offer) {
      offer->installing = false;
      offer->installed = true;
      offer->set_notice(UpdateText::of(updater_detail::kInstalledNotice, {{"app", std::string(identity->display_name)}}));
    }
    if (status.kind == UpdateStatus::Kind::Installing) status = {UpdateStatus::Kind::Installed, {}};
    return;
  }
  updater_detail::warn(*identity, " self-update failed: " + o.failure.filled());
  if (status.kind == UpdateStatus::Kind::Installing) status = {};
  if (!offer) make_offer(std::move(job.release), o.can_self_update);
  offer->installing = false;
  offer->set_notice(std::move(o.failure));
}

UpdateRequest Updater::start_install(tk::Context& ctx, bool no_unsaved_work) {
  if (no_unsaved_work && pending_restart && restart_requested) {
    restart_requested = false;
    return {UpdateRequest::Kind::CloseApp, {}};
  }
  if (!offer) return {};
  switch (update_offer_window(*offer, ctx)) {
    case OfferWindowAnswer::None: return {};
    case OfferWindowAnswer::Close: offer.reset(); return {};
    case OfferWindowAnswer::Download: {
      std::optional<std::string> link;
      if (is_safe_web_link(offer->release.html_url)) {
        link = offer->release.html_url;
      } else if (std::string list = release_list_page(identity->repository); is_safe_web_link(list)) {
        link = std::move(list);
      }
      offer.reset();
      if (!link) return {};
      return {UpdateRequest::Kind::OpenPage, std::move(*link)};
    }
    case OfferWindowAnswer::Update: accept_offer(ctx, no_unsaved_work); return {};
  }
  return {};
}

void Updater::accept_offer(tk::Context& ctx, bool no_unsaved_work) {
  if (!offer) return;
  if (!no_unsaved_work) {
    offer->set_notice(UpdateText::of(updater_detail::kSaveFirst));
    return;
  }
  if (!install_job && !restart_pending && refresh_launcher_pin()) return;
  if (restart_pending) {
    offer->set_notice(UpdateText::of(updater_detail::kInstalledNotice, {{"app", std::string(identity->display_name)}}));
    if (pending_restart) restart_requested = true;
    return;
  }
  if (install_job) return;  // one installation at a time
  // The install kind is asked on the job's thread (package-manager queries
  // may take seconds); none there fails with the manual-download notice.
  offer->installing = true;
  offer->clear_notices();
  install_error.reset();
  if (app_closing->closing) app_closing = std::make_shared<AppClosing>();
  auto [sender, receiver] = olv::make_channel<std::shared_ptr<InstallOutcome>>();
  if (install_thread_.joinable()) install_thread_.join();
  try {
    install_thread_ = std::thread([release = offer->release, sender = std::move(sender), version = current_version,
                                   recorded = folders(), id = identity, closing = app_closing,
                                   repaint = ctx.repaint_handle()]() mutable {
      olv::set_current_thread_name("self-update");
      run_install_job(std::move(release), std::move(sender), std::move(version), std::move(recorded), *id,
                      std::move(closing), std::move(repaint));
    });
  } catch (const std::system_error& e) {
    offer->installing = false;
    offer->set_notice(UpdateText::of(updater_detail::kCouldNotStart, {{"error", e.what()}}));
    return;
  }
  install_job = InstallJob{std::move(receiver), offer->release};
}

}  // namespace vrell::update
