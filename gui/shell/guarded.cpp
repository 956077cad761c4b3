#include "gui/shell/guarded.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "formats/files/atomic_write.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/shell/files.hpp"
#include "gui/style/theme.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace {

Json guarded_document_args(std::uint64_t document) {
  JsonObject args;
  args.insert_or_assign("document", Json(document));
  return Json(std::move(args));
}

Json guarded_discard_args() {
  JsonObject args;
  args.insert_or_assign("discard", Json(true));
  return Json(std::move(args));
}

bool guarded_activate(OlvenicApp& app, std::uint64_t document) {
  return run_document_command(app.shell, "package.activate", guarded_document_args(document)).has_value();
}

bool guard_active_modified(const Session& s) { return s.package_open && s.package.modified; }

// A path the package can be written back to: a library alias ("sbs://…")
// cannot.
bool guard_has_writable_path(const Session& s) {
  return s.package_open && s.package.path && s.package.path->find("://") == std::string::npos;
}

}  // namespace

void install_guard_hooks(OlvenicApp& app) {
  app.shell.hooks.guarded_menu_action = [&app](AppShell&, std::string_view id) {
    request_guarded_action(app, Guarded{Guarded::Menu{std::string(id)}});
  };
  app.file_dialog_hooks.finish_guarded_save = [](OlvenicApp& a, bool saved) { finish_guarded_save(a, saved); };
  app.file_dialog_hooks.drop_pending_guard = [](OlvenicApp& a) { drop_guarded_save(a); };
}

std::optional<std::uint64_t> first_modified_package(const Session& session) {
  if (guard_active_modified(session)) return session.package.document_id;
  for (const OpenPackage& p : session.open_packages())
    if (p.modified) return p.document_id;
  return std::nullopt;
}

void handle_close_request(OlvenicApp& app, tk::Context&, tk::Frame& frame) {
  ShellFrameState& sf = app.shell_frame;
  const tk::ViewportInfo& info = frame.info();
  // "ui.quit" asks like the window manager does; only the toolkit's own
  // request closes the window without a command from here.
  const bool from_action = std::exchange(sf.close_requested, false);
  if (sf.quit_confirmed) {
    frame.send(tk::vc::Close{});
    return;
  }
  if (!info.close_requested && !from_action) return;
  commit_attribute_edit(app.shell);
  if (!app.shell.pending_guard && !first_modified_package(app.session)) {
    if (from_action) frame.send(tk::vc::Close{});
    return;
  }
  if (info.close_requested) frame.send(tk::vc::CancelClose{});
  if (info.minimized) {
    frame.send(tk::vc::Minimized{false});
    frame.send(tk::vc::Focus{});
  }
  request_guarded_action(app, Guarded{Guarded::Quit{}});
  // Whoever asked to end the program (a desktop session logging out, say)
  // may end it outright if it stays: the unsaved work is autosaved in this
  // frame rather than at the next interval.
  app.autosave.next_autosave_at = -std::numeric_limits<double>::infinity();
}

void request_guarded_action(OlvenicApp& app, Guarded action) {
  if (app.ui_state.windows.unsaved || app.shell.pending_guard) return;
  commit_attribute_edit(app.shell);
  if (const auto* package = std::get_if<Guarded::Package>(&action.action)) {
    if (!guarded_activate(app, package->document)) return;
    if (guard_active_modified(app.session)) app.ui_state.windows.unsaved = std::move(action);
    else perform_guarded_action(app, std::move(action));
    return;
  }
  const std::optional<std::uint64_t> modified = first_modified_package(app.session);
  if (!modified) {
    perform_guarded_action(app, std::move(action));
    return;
  }
  // Activating the package already active would only throw the editors'
  // targets away.
  if (!guard_active_modified(app.session)) (void)guarded_activate(app, *modified);
  app.ui_state.windows.unsaved = std::move(action);
}

void perform_guarded_action(OlvenicApp& app, Guarded action) {
  if (const auto* package = std::get_if<Guarded::Package>(&action.action)) {
    if (!guarded_activate(app, package->document)) return;
    (void)run_document_command(app.shell, package->reload ? "file.reload" : "package.close", guarded_discard_args());
    return;
  }
  if (const auto* open = std::get_if<Guarded::OpenPath>(&action.action)) {
    open_recent_package(app, open->path);
    return;
  }
  if (std::holds_alternative<Guarded::LoadBytes>(action.action)) return;
  // `menu` and `quit`: the package asked about is closed without saving,
  // then the next modified package is asked about, or the action runs.
  if (guard_active_modified(app.session) &&
      !run_document_command(app.shell, "package.close", guarded_discard_args()))
    return;
  if (first_modified_package(app.session)) {
    request_guarded_action(app, std::move(action));
    return;
  }
  if (std::holds_alternative<Guarded::Quit>(action.action)) app.shell_frame.quit_confirmed = true;
  else (void)run_document_command(app.shell, "package.closeAll", Json(nullptr));
}

void continue_after_save(OlvenicApp& app, Guarded action) {
  // Still modified: the save failed and said so; nothing closes.
  if (guard_active_modified(app.session)) return;
  perform_guarded_action(app, std::move(action));
}

void finish_guarded_save(OlvenicApp& app, bool saved) {
  std::optional<Guarded> action = std::exchange(app.shell.pending_guard, std::nullopt);
  if (action && saved) continue_after_save(app, std::move(*action));
}

void drop_guarded_save(OlvenicApp& app) { app.shell.pending_guard.reset(); }

// "{file, or "never saved"} · Graphs: {names}".
std::string unsaved_package_summary(const std::string* path, const PackageDocument& document) {
  std::string text = path != nullptr ? display_path(*path) : std::string(tr("never saved"));
  if (const std::string graphs = graphs_text(graph_names(document)); !graphs.empty()) text += " \u00b7 " + graphs;
  return text;
}

void unsaved_changes_body(tk::Ui& ui, const OlvenicApp& app, std::optional<UnsavedChoice>& answer) {
  const Session& s = app.session;
  const std::string question = std::string(tr("Save changes to")) + " \"" +
                               (s.package_open ? s.package.document.name : std::string()) + "\"?";
  const ThemeColors colors = theme_colors(ui.ctx());
  // Strong text: the theme's strongest text colour.
  tk::label(ui, question, tk::TextStyle::body(), colors.colors[slot::text_strong]);
  // Packages of one name are told apart by their file and graphs.
  if (s.package_open)
    tk::label(ui, unsaved_package_summary(s.package.path ? &*s.package.path : nullptr, s.package.document),
              tk::TextStyle::body(), colors.colors[slot::text_muted]);
  tk::label(ui, tr("Your changes will be lost if you don't save them."));
  // Quitting or closing everything asks about each in turn: the others are named.
  const std::optional<Guarded>& held = app.ui_state.windows.unsaved;
  if (held && !std::holds_alternative<Guarded::Package>(held->action)) {
    std::vector<const OpenPackage*> others;
    const std::vector<OpenPackage> open = s.open_packages();
    for (const OpenPackage& p : open)
      if (p.modified && !(s.package_open && p.document_id == s.package.document_id)) others.push_back(&p);
    if (!others.empty()) {
      ui.add_space(4.f);
      tk::label(ui, tr("Also unsaved:"));
      // More than the screen has room for scroll, so that the buttons
      // below stay inside the window (it is at most the screen's height).
      const tk::Style& st = ui.style();
      const float above = ui.available_rect().min.y - ui.max_rect().min.y;
      const float below = 8.f + st.spacing.interact_size.y + 2.f * st.spacing.button_padding.y +
                          2.f * st.spacing.item_spacing.y;
      const tk::Margin m = st.spacing.window_margin;
      tk::ScrollArea list{.id_salt = "also-unsaved", .name = "Other unsaved packages"};
      list.max_height = std::max(40.f, ui.ctx().screen_rect().height() - tk::kWindowTitleHeight - m.top - m.bottom -
                                           above - below);
      list.show(ui, [&](tk::Ui& rows) {
        for (const OpenPackage* p : others)
          tk::label(rows, p->document->name + " (" + unsaved_package_summary(p->path, *p->document) + ")",
                    tk::TextStyle::body(), colors.colors[slot::text_muted]);
      });
    }
  }
  ui.add_space(8.f);
  ui.horizontal([&](tk::Ui& row) { unsaved_changes_buttons(row, answer); });
}

void unsaved_changes_window(OlvenicApp& app, tk::Context& ctx) {
  std::optional<Guarded>& held = app.ui_state.windows.unsaved;
  if (!held) return;
  if (const auto* package = std::get_if<Guarded::Package>(&held->action)) {
    // Another package became active meanwhile: the one asked about comes
    // back; when it is gone, so is the question.
    const Session& s = app.session;
    const bool active = s.package_open && s.package.document_id == package->document;
    if (!active && !guarded_activate(app, package->document)) {
      held.reset();
      return;
    }
  }
  std::optional<UnsavedChoice> answer;
  tk::Window window{.title = std::string(tr("Unsaved changes")),
                    .id = tk::Id::of("unsaved-changes-window"),
                    .default_size = {420.f, 114.f},
                    .resizable = false,
                    .closable = false,
                    .anchor_center = ctx.screen_rect().center(),
                    .fit_content = true};
  window.show(ctx, [&](tk::Ui& body) { unsaved_changes_body(body, app, answer); });
  unsaved_changes_escape(ctx, answer);
  if (!answer) return;

  Guarded action = std::move(*held);
  held.reset();
  switch (*answer) {
    case UnsavedChoice::Save:
      if (guard_has_writable_path(app.session)) {
        (void)run_file_action(app, "file.save");
        continue_after_save(app, std::move(action));
      } else {
        app.shell.pending_guard = std::move(action);
        // Straight onto the queue: the prompt's own Save As is never refused.
        queue_file_dialog(app, save_dialog_options(app),
                          FileDialogPurpose{FileDialogPurpose::SaveAs{app.session.package.document_id, false, true}});
        ctx.request_repaint();
      }
      break;
    case UnsavedChoice::Discard: perform_guarded_action(app, std::move(action)); break;
    case UnsavedChoice::Cancel: break;
  }
}

}  // namespace olv::gui
