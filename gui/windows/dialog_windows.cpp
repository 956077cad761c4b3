// The shell's floating windows: frames, order, close rules and what their
// buttons ask for.
#include "gui/windows/dialog_windows.hpp"

#include <string>
#include <utility>
#include <variant>

#include "gui/graph/panel_lookups.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/guarded.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/widgets/widgets.hpp"
#include "gui/windows/window_bodies.hpp"
#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/windows.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace dialog_windows_detail {

// A window of the table: fixed identity, centred, fixed size.
tk::Window main_window(std::string_view title, std::string_view key, tk::Vec2 size) {
  tk::Window w;
  w.title = std::string(title);
  w.id = tk::Id::of(key);
  w.default_size = size;
  w.resizable = false;
  return w;
}

void new_graph_window(OlvenicApp& app, tk::Context& ctx) {
  UiState& s = app.ui_state;
  // Escape cancels also while the name field has the keyboard (counted
  // before the field can take the key); an open list of the window takes
  // it first.
  bool open = !(escape_presses(ctx) > 0 && !ctx.any_popup_open());
  bool create = false;
  main_window(tr("New graph"), "window-new-graph", {440.f, 290.f}).show(ctx, open, [&](tk::Ui& ui) {
    new_graph_window_body(ui, app.session.package.document.name, s.windows.new_graph, s.new_graph_kind,
                          s.new_graph_template, s.new_graph_name, s.new_graph_size, create);
  });
  if (create) {
    JsonObject args;
    args.insert_or_assign("kind", Json(s.new_graph_kind == GraphKind::Function ? "function" : "material"));
    args.insert_or_assign("name", Json(s.new_graph_name));
    args.insert_or_assign("size", Json(static_cast<std::uint64_t>(s.new_graph_size)));
    args.insert_or_assign("template", Json(s.new_graph_template));
    if (run_document_command(app.shell, "file.new", Json(std::move(args)))) {
      app.ui_state.transient.frame_whole_graph = true;
      open = false;
    }
  }
  if (!open) s.windows.new_graph = false;
}

// Every graph of the active package but the Function Graphs, in package order.
std::vector<std::size_t> batch_export_indices(const PackageDocument& doc) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < doc.graphs.size(); ++i)
    if (!doc.graphs[i].function) out.push_back(i);
  return out;
}

void export_window_step(OlvenicApp& app, tk::Context& ctx) {
  UiState& s = app.ui_state;
  ExportSettings working = app.shell.export_working_copy ? std::move(*app.shell.export_working_copy) : s.export_settings;
  app.shell.export_working_copy.reset();
  bool open = true;
  std::optional<ExportWindowAction> action;
  main_window(tr("Export"), "window-export", {640.f, 560.f}).show(ctx, open, [&](tk::Ui& ui) {
    if (app.dialog_hooks.export_body) app.dialog_hooks.export_body(app, ui, working, action);
  });
  bool closes = !open;
  if (action == ExportWindowAction::Export) {
    s.export_settings = working;
    bool done = false;
    const auto run = [&](const std::vector<std::size_t>& indices, const Json& size_override) {
      return app.dialog_hooks.run_export && app.dialog_hooks.run_export(app, working, indices, size_override);
    };
    switch (s.export_tab) {
      case ExportTab::FromGraph:
        done = run({app.session.package.active_graph}, Json());
        break;
      case ExportTab::Batch: {
        const BatchExportSettings& b = working.batch;
        Json size_override;
        if (b.width != 0 && b.height != 0)
          size_override = Json(JsonArray{Json(static_cast<std::uint64_t>(b.width)), Json(static_cast<std::uint64_t>(b.height))});
        done = run(batch_export_indices(app.session.package.document), size_override);
        break;
      }
      case ExportTab::MaterialX:
        push_toast_str(app.messages, app.session, tr("MaterialX export isn't available yet (#190)"), true);
        break;
      case ExportTab::Olvmat:
        push_toast_str(app.messages, app.session, tr(".olvmat export isn't available yet (#190)"), true);
        break;
    }
    if (done) closes = true;
  } else if (action == ExportWindowAction::SaveSettings) {
    s.export_settings = working;
    push_toast_str(app.messages, app.session, tr("Export settings saved"), false);
  } else if (action == ExportWindowAction::Close) {
    closes = true;
  }
  // Closing drops the working copy: the next opening starts from the stored settings.
  if (closes) s.windows.export_window = false;
  else app.shell.export_working_copy = std::move(working);
}

// Preferences, About and Shortcuts: closed by their close button or Escape.
// A window that fits its content is as tall as its rows up to the screen.
// About and Shortcuts have nothing to confirm: their close button has the
// keyboard as they open, so Enter or Space closes them and Tab goes on to
// the links. Preferences applies every change as it is made: its close
// button is its default one, so Enter that none of its controls took
// (from a field, a check box, a closed list) closes it.
enum class PlainWindow : std::uint8_t { Form, FitsContent, ToRead };
template <class Body>
void plain_window(tk::Context& ctx, bool& flag, std::string_view title, std::string_view key, tk::Vec2 size,
                  Body&& body, PlainWindow kind = PlainWindow::Form) {
  bool open = true;
  tk::Window w = main_window(title, key, size);
  w.fit_content = kind == PlainWindow::FitsContent;
  w.close_takes_keyboard = kind == PlainWindow::ToRead;
  w.show(ctx, open, [&](tk::Ui& ui) {
    body(ui);
    if (kind != PlainWindow::ToRead && take_default_enter(ui.ctx())) open = false;
  });
  if (!open) flag = false;
}

void home_window(OlvenicApp& app, tk::Context& ctx) {
  const std::uint8_t gate = action_gate(app.shell, ctx);
  std::optional<PickedTemplate> picked;
  bool open = true;
  tk::Window window = main_window(tr("Home"), "window-home", {760.f, 470.f});
  // The recovery offers come on top of the usual content: the window grows.
  window.fit_content = !app.autosave.offers.empty();
  window.show(ctx, open, [&](tk::Ui& ui) { home_window_body(ui, gate == 255, app, gate, picked); });
  if (picked && picked->id == "atomics") {
    // A sample opens as a package of its own, never inside the user's.
    if (run_document_command(app.shell, "file.newAtomicSample", Json(JsonObject{})))
      app.ui_state.transient.frame_whole_graph = true;
    app.ui_state.windows.home = false;
  } else if (picked) {
    std::string name = picked->label;
    for (char& c : name)
      if (c == ' ') c = '_';
    JsonObject args;
    args.insert_or_assign("name", Json(std::move(name)));
    args.insert_or_assign("size", Json(std::uint64_t{1024}));
    args.insert_or_assign("template", Json(picked->id));
    if (run_document_command(app.shell, "file.new", Json(std::move(args)))) app.ui_state.transient.frame_whole_graph = true;
    app.ui_state.windows.home = false;
  } else if (!open) {
    app.ui_state.windows.home = false;
  }
}

// Makes the item's package the active one (unless it is): false when that failed.
bool ensure_item_package_active(OlvenicApp& app, std::uint64_t document) {
  if (app.session.package_open && app.session.package.document_id == document) return true;
  JsonObject args;
  args.insert_or_assign("document", Json(document));
  return run_document_command(app.shell, "package.activate", Json(std::move(args))).has_value();
}

void rename_window(OlvenicApp& app, tk::Context& ctx) {
  RenameDialog edited = *app.shell.rename_dialog;
  bool open = true;
  bool commit = false;
  // Escape anywhere cancels, also while the name field has the keyboard
  // (counted before the field can take the key).
  bool cancel = escape_presses(ctx) > 0;
  tk::Window w;
  w.title = std::string(tr("Rename"));
  w.id = tk::Id::of("window-rename");
  w.default_size = {320.f, 110.f};
  w.anchor_center = ctx.screen_rect().center();
  w.show(ctx, open, [&](tk::Ui& ui) { rename_dialog_body(ui, edited.name, commit, cancel); });

  if (cancel || !open) app.shell.rename_dialog.reset();
  else app.shell.rename_dialog = edited;
  if (!commit) return;
  const ExplorerSelection& item = edited.item;
  if (!ensure_item_package_active(app, item.document)) return;
  const bool folder = item.kind == ExplorerSelection::Kind::Folder;
  JsonObject args;
  if (folder) args.insert_or_assign("folder", Json(item.folder));
  else args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(item.graph)));
  args.insert_or_assign("name", Json(edited.name));
  std::optional<Json> result = run_document_command(app.shell, folder ? "folder.rename" : "graph.rename", Json(std::move(args)));
  if (!result) return;
  app.shell.rename_dialog.reset();
  ExplorerSelection selected = item;
  if (std::optional<std::string> path = reply_folder(*result)) {
    selected = ExplorerSelection{};
    selected.kind = ExplorerSelection::Kind::Folder;
    selected.document = item.document;
    selected.folder = std::move(*path);
  }
  app.shell.selected_explorer_item = std::move(selected);
}

void expose_dialog(OlvenicApp& app, tk::Context& ctx) {
  ExposeDialog dialog = std::move(*app.shell.expose_dialog);
  app.shell.expose_dialog.reset();
  Session& s = app.session;
  // Another package or graph came in (a control request can switch them
  // under the modal): the dialog goes without a word.
  if (!s.package_open || dialog.document != s.package.document_id || dialog.graph != s.package.active_graph ||
      !s.find_package(dialog.document, dialog.graph))
    return;
  bool confirm = false;
  // Escape cancels also while a field has the keyboard (counted before the
  // field can take the key); an open list of the dialog takes it first.
  bool cancel = escape_presses(ctx) > 0 && !ctx.any_popup_open();
  tk::Modal modal;
  modal.id = tk::Id::of("modal-expose-parameter");
  const tk::ModalOutput out = modal.show(ctx, [&](tk::Ui& ui) {
    if (app.dialog_hooks.expose_body) app.dialog_hooks.expose_body(app, ui, dialog.proposed, confirm, cancel);
  });
  if (cancel || out.should_close) return;
  if (confirm) {
    if (run_document_command(app.shell, "graph.exposed.add",
                             exposed_add_arguments(dialog.proposed, dialog.node, dialog.parameter)))
      return;
  }
  app.shell.expose_dialog = std::move(dialog);
}

// In place of a file dialog that could not be shown: the path is typed.
void path_window(OlvenicApp& app, tk::Context& ctx) {
  PathDialog& dialog = *app.path_dialog;
  bool open = true;
  bool commit = false;
  // Escape anywhere cancels, also while the field has the keyboard.
  bool cancel = escape_presses(ctx) > 0;
  tk::Window w;
  w.title = dialog.title;
  w.id = tk::Id::of("window-typed-path");
  w.default_size = {560.f, 150.f};
  w.anchor_center = ctx.screen_rect().center();
  w.modal = true;
  w.fit_content = true;
  w.show(ctx, open, [&](tk::Ui& ui) { path_dialog_body(ui, dialog, commit, cancel); });
  finish_path_dialog(app, commit, cancel || !open);
}

}  // namespace dialog_windows_detail

using namespace dialog_windows_detail;

std::size_t escape_presses(const tk::Context& ctx) {
  std::size_t n = 0;
  for (const tk::Event& e : ctx.input().events())
    if (const auto* k = std::get_if<tk::ev::Key>(&e); k != nullptr && k->key == tk::Key::Escape && k->pressed) ++n;
  return n;
}

void draw_dialog_windows(OlvenicApp& app, tk::Context& ctx) {
  DialogHooks& hooks = app.dialog_hooks;
  Windows& w = app.ui_state.windows;
  if (hooks.texture_upkeep) hooks.texture_upkeep(app, ctx);
  if (w.new_graph) new_graph_window(app, ctx);
  if (w.export_window) export_window_step(app, ctx);
  if (w.preferences)
    plain_window(ctx, w.preferences, tr("Preferences"), "window-preferences", {380.f, 340.f},
                 [&](tk::Ui& ui) {
                   // The ten rows size the window; where the screen is
                   // shorter, they scroll.
                   tk::ScrollArea area;
                   area.id_salt = "preferences-rows";
                   area.name = "Preferences";
                   area.auto_height = false;
                   area.show(ui, [&](tk::Ui& rows) { preferences_window_body(rows, app.ui_state.prefs); });
                 },
                 PlainWindow::FitsContent);
  if (w.about)
    plain_window(ctx, w.about, tr("About Olvenic"), "window-about", {400.f, 260.f}, about_window_body,
                 PlainWindow::ToRead);
  if (w.shortcuts)
    plain_window(ctx, w.shortcuts, tr("Shortcuts"), "window-shortcuts", {420.f, 420.f},
                 [&](tk::Ui& ui) { shortcuts_window_body(ui, app.shell.key_bindings.kind); }, PlainWindow::ToRead);
  if (w.home) home_window(app, ctx);
  unsaved_changes_window(app, ctx);
  if (app.shell.rename_dialog) rename_window(app, ctx);
  if (app.shell.expose_dialog) expose_dialog(app, ctx);
  if (app.path_dialog) path_window(app, ctx);
  if (hooks.updater_windows) hooks.updater_windows(app, ctx);
}

}  // namespace olv::gui
