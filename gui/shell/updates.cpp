/*
 * Connects the updater to the shell: it starts and polls update checks, shows the offer and status
 * windows, and carries out what they answer. Requests travel as flags: the menu hook and the
 * "check again" answer only set check_requested, and the next update_step starts the check. Both
 * steps end by copying the updater's busy state into the shell, where action_gate reads it.
 */
#include "gui/shell/updates.hpp"

#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/guarded.hpp"
#include "gui/windows/window_bodies.hpp"
#include "vrell-libs/update/update_windows.hpp"

namespace olv::gui {

namespace tk = vrell::tk;
namespace upd = vrell::update;

upd::AppIdentity olvenic_update_identity(std::span<const std::uint8_t> icon) {
  upd::AppIdentity id{.id = "olvenic",
                      .display_name = "Olvenic",
                      .tagline = "Procedural material design",
                      .repository = "orrisk/olvenic",
                      .developer = "Tamsel",
                      .accent = upd::Rgb{23, 138, 156}};
  if (!icon.empty()) id.icon = icon;
  return id;
}

std::string update_text_fn(std::string_view templ, const upd::TextPairs& pairs) {
  // Translation comes first because the template with its placeholders is the lookup key; a filled
  // text would no longer match.
  return upd::fill_update_placeholders(tr(templ), pairs);
}

namespace {

// The shell's action gate reads these.
void mirror_busy(OlvenicApp& app) {
  // An open offer or a running installation makes action_gate return 2.
  app.shell.update_offer_open = app.updater.offer.has_value();
  app.shell.updater_installing = app.updater.install_job.has_value();
}

}  // namespace

void update_step(OlvenicApp& app, tk::Context& ctx) {
  upd::Updater& u = app.updater;
  u.repaint_context = ctx.repaint_handle();
  if (u.check_requested) {
    // Cleared before the check starts, so one request gives one check. A requested check also
    // takes the place of the start-up one in this step.
    u.check_requested = false;
    u.startup_done = true;
    u.start_check(ctx, true);
  } else if (u.check_at_start) {
    u.on_startup(ctx);
  }
  u.poll(ctx);
  mirror_busy(app);
}

void draw_update_windows(OlvenicApp& app, tk::Context& ctx) {
  upd::Updater& u = app.updater;
  // Listing the packages allocates: only asked while the answer matters
  // (an offer is shown or a finished installation waits for a clean frame).
  const bool no_unsaved_work =
      (u.offer || u.pending_restart) && !first_modified_package(app.session).has_value();
  const upd::UpdateRequest request = u.start_install(ctx, no_unsaved_work);
  if (request.kind == upd::UpdateRequest::Kind::OpenPage) ctx.open_url(request.link);
  // Closing goes through the same hook as "ui.quit".
  if (request.kind == upd::UpdateRequest::Kind::CloseApp && app.shell.hooks.close_window)
    app.shell.hooks.close_window(app.shell);
  // An offer takes precedence over the status window.
  if (!u.offer && u.status.kind != upd::UpdateStatus::Kind::Idle) {
    switch (upd::update_status_window(app.update_identity, kProductVersion, u.text_fn, ctx, u.status)) {
      case upd::StatusWindowAnswer::None: break;
      case upd::StatusWindowAnswer::Close:
        u.status_requested = false;
        u.status = {};
        break;
      case upd::StatusWindowAnswer::CheckAgain: u.check_requested = true; break;
      case upd::StatusWindowAnswer::RestartToUpdate: u.restart_requested = true; break;
    }
  }
  // The calls above can change the offer or the installation, so the copy is renewed.
  mirror_busy(app);
}

void install_updater_hooks(OlvenicApp& app) {
  // The hook keeps a reference to app, which must outlive it and stay at its address.
  app.shell.hooks.request_update_check = [&app](AppShell&) {
    app.updater.check_requested = true;
    // Empty until the first update_step; the flag alone is enough then.
    if (app.updater.repaint_context) app.updater.repaint_context->request_repaint();
  };
  app.dialog_hooks.updater_windows = [](OlvenicApp& a, tk::Context& ctx) { draw_update_windows(a, ctx); };
}

}  // namespace olv::gui
