// The file actions, the answers of their dialogs and the recent list.
#include "gui/shell/files.hpp"

#include <algorithm>

#include "engine/commands/file_commands.hpp"
#include "formats/file_names.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/library/library_import.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/recent_menu.hpp"
#include "gui/widgets/shared_helpers.hpp"

namespace olv::gui {

namespace {

// The active package has a path that can be written back: library URLs
// ("sbs://...") cannot.
bool has_usable_path(const OlvenicApp& app) {
  // A package never saved has no path, so Save falls back to the Save As dialog for it as it does
  // for a library URL.
  const std::optional<std::string>& path = app.session.package.path;
  return app.session.package_open && path && path->find("://") == std::string::npos;
}

// Empty when no package is open or the active index is past the last graph. The import dialog
// stores this text with its request and the answer compares against it, so the way it is built
// must stay the same for both.
std::string files_active_graph_path(const OlvenicApp& app) {
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return {};
  return p.document.graphs[p.active_graph].path();
}

Json path_args(const std::string& path) { return Json(JsonObject::from_sorted_entries({{"path", Json(path)}})); }

// Shared by the answers that first bring their own package to the front with "package.activate".
Json document_args(std::uint64_t document) {
  return Json(JsonObject::from_sorted_entries({{"document", Json(document)}}));
}

// The file commands log their own "Saved …" / "Opened …" line.
void toast_verb_path(OlvenicApp& app, std::string_view verb, const std::string& path) {
  // Only the verb is translated; the path is shown as it is.
  push_logged_toast(app.messages, std::string(tr(verb)) + " " + path, false);
}

// The command gets no path and reports in its reply the one it wrote, which feeds the recent list
// and the toast. A reply without a text path skips both, though the save itself has succeeded.
void save_in_place(OlvenicApp& app) {
  std::optional<Json> saved = run_document_command(app.shell, "file.save", Json(JsonObject{}));
  if (!saved) return;
  const Json* path = saved->get("path");
  if (path == nullptr || !path->is_string()) return;
  const std::string text(*path->if_string());
  remember_recent(app.ui_state, text);
  toast_verb_path(app, "Saved", text);
}

// The document id is taken now because the user may switch packages while the dialog is up. The
// last flag is false, so no guarded action waits for this save.
void ask_save_as(OlvenicApp& app, bool copy) {
  request_file_dialog(app, save_dialog_options(app),
                      {FileDialogPurpose::SaveAs{app.session.package.document_id, copy, false}});
}

// Activates the package the dialog was opened for, saves it, then reports the outcome to a waiting
// guarded action. A failed step clears `saved` instead of returning, because the hook at the end
// has to be told about failures too.
void apply_save_as(OlvenicApp& app, const FileDialogPurpose::SaveAs& p, const std::string& chosen) {
  bool saved = true;
  // The save commands take no document id here, so the right package must be active before they
  // run.
  if (!app.session.package_open || app.session.package.document_id != p.document)
    saved = run_document_command(app.shell, "package.activate", document_args(p.document)).has_value();
  if (saved) {
    // A path the save refuses goes to the command as chosen, which says why.
    const std::string target = sbs_save_target(chosen).value_or(chosen);
    Json args = path_args(target);
    // The dialog asked before replacing a file, this package's own included.
    if (!p.copy) args.if_object()->insert_or_assign("overwrite", Json(true));
    const std::optional<Json> reply = run_document_command(app.shell, p.copy ? "file.saveCopyAs" : "file.save", args);
    saved = reply.has_value();
    // A device, FIFO or socket took a copy: the package is not saved by it,
    // nor is the target a package to come back to.
    const Json* through = reply ? reply->get("copy") : nullptr;
    // True for a requested copy and also for a plain save whose reply carries "copy": true.
    // `through` points into `reply`, which must therefore outlive this test.
    const bool copied = p.copy || (through != nullptr && *through == Json(true));
    if (saved) {
      // A copy leaves the package at its old path, so it stays out of the recent list.
      if (!copied) remember_recent(app.ui_state, target);
      toast_verb_path(app, copied && !p.copy ? "Saved a copy as" : "Saved", target);
    }
    // The guarded action must not take this for a written package and go on to discard its
    // changes. It comes after the toast, which still reports the copy.
    if (copied && !p.copy) saved = false;
  }
  // Runs for success and failure alike, but only for a save the unsaved-changes prompt asked for.
  if (p.cont && app.file_dialog_hooks.finish_guarded_save) app.file_dialog_hooks.finish_guarded_save(app, saved);
}

// Unlike a resource import, this does not switch back to the package it was asked for: a changed
// target is refused with a toast.
void apply_import_to_graph(OlvenicApp& app, const FileDialogPurpose::ImportBitmapToGraph& p,
                           const std::string& path) {
  // The index alone is not enough: if graph 1 is deleted and another moves into its place, index 1
  // still matches but the path differs. The id is compared before the index, which means something
  // only within one package.
  if (!app.session.package_open || app.session.package.document_id != p.document ||
      app.session.package.active_graph != p.graph || files_active_graph_path(app) != p.graph_path) {
    push_toast_str(app.messages, app.session,
                   tr("Not applied: the active graph or package changed while the file dialog was open"), true);
    return;
  }
  import_bitmap_file(app, path);
}

void apply_import_resource(OlvenicApp& app, const FileDialogPurpose::ImportResource& p, const std::string& path) {
  // Activated even when it is the active one: the answer names its package.
  if (!run_document_command(app.shell, "package.activate", document_args(p.document))) return;
  // The entries must be given in key order, "folder" before "path".
  Json args(JsonObject::from_sorted_entries({{"folder", Json(p.folder)}, {"path", Json(path)}}));
  (void)run_document_command(app.shell, p.vector ? "file.importVector" : "file.importBitmap", std::move(args));
}

vrell::FileDialogRequest filters_of(vrell::FileDialogRequest request, const std::vector<ImageFormatRow>& rows) {
  // Filters are added in row order, so the first row becomes the first filter.
  for (const ImageFormatRow& row : rows) {
    std::vector<std::string> extensions(row.extensions.begin(), row.extensions.end());
    request = file_dialog_add_filter(std::move(request), file_filter_label(row.name, extensions), extensions);
  }
  return request;
}

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference.
// Extensions may repeat between rows: "dds" and "pgm" each have two named formats besides the
// combined row.
const std::vector<ImageFormatRow>& BITMAP_FORMATS() {
  static const std::vector<ImageFormatRow> rows{
      {"All formats",
       {"dds", "webp", "gif", "hdr", "exr", "jpg", "jif", "jpeg", "jpe", "pgm", "png", "tif", "tiff", "tga", "targa",
        "bmp"}},
      {"DirectDraw Surface", {"dds"}},
      {"DirectX Surface", {"dds"}},
      {"Google WebP image format", {"webp"}},
      {"Graphics Interchange Format", {"gif"}},
      {"High Dynamic Range Image", {"hdr"}},
      {"ILM OpenEXR", {"exr"}},
      {"JPEG - JFIF Compliant", {"jpg", "jif", "jpeg", "jpe"}},
      {"Portable Greymap (ASCII)", {"pgm"}},
      {"Portable Greymap (RAW)", {"pgm"}},
      {"Portable Network Graphics", {"png"}},
      {"Tagged Image File Format", {"tif", "tiff"}},
      {"Truevision Targa", {"tga", "targa"}},
      {"Windows or OS/2 Bitmap", {"bmp"}},
  };
  return rows;
}

const std::vector<ImageFormatRow>& VECTOR_FORMATS() {
  static const std::vector<ImageFormatRow> rows{{"All formats", {"svg"}}, {"Scalable Vector Graphics", {"svg"}}};
  return rows;
}

// True means the id belongs to this function, even when nothing could be done, such as saving with
// no package open. False is left for ids it does not know.
bool run_file_action(OlvenicApp& app, std::string_view id) {
  const bool open = app.session.package_open;
  if (id == "file.open") {
    request_file_dialog(app, package_dialog_options(true, false), {FileDialogPurpose::OpenPackage{}});
  } else if (id == "file.save") {
    if (!open) return true;
    if (has_usable_path(app)) save_in_place(app);
    else ask_save_as(app, false);
  } else if (id == "file.saveAs" || id == "file.saveCopyAs") {
    if (open) ask_save_as(app, id == "file.saveCopyAs");
  } else if (id == "file.importBitmap") {
    if (!open) return true;
    request_file_dialog(app, image_dialog_options(false),
                        {FileDialogPurpose::ImportBitmapToGraph{files_active_graph_path(app),
                                                                app.session.package.document_id,
                                                                app.session.package.active_graph}});
  } else if (id == "file.importVector") {
    // No check for an open package is needed here, since `start_import` makes it.
    start_import(app, ImportKind::Vector, "Resources");
  } else if (id == "file.exportMaterial") {
    app.ui_state.windows.export_window = true;
    app.ui_state.export_tab = ExportTab::Olvmat;
  } else if (id == "file.sendToDunmere") {
    if (run_document_command(app.shell, "file.sendToDunmere", Json(JsonObject{})))
      push_toast_str(app.messages, app.session,
                     tr("Sent to Dunmere: find it on the shelf under My smart materials"), false);
  } else {
    return false;
  }
  return true;
}

// Handles four of the purposes; the others pass through without effect. A purpose added to the
// variant still compiles here and is silently ignored until it gets a branch.
void apply_file_answer(OlvenicApp& app, const FileDialogPurpose& purpose, const std::string& path) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, FileDialogPurpose::OpenPackage>) open_recent_package(app, path);
        else if constexpr (std::is_same_v<P, FileDialogPurpose::SaveAs>) apply_save_as(app, p, path);
        else if constexpr (std::is_same_v<P, FileDialogPurpose::ImportBitmapToGraph>)
          apply_import_to_graph(app, p, path);
        else if constexpr (std::is_same_v<P, FileDialogPurpose::ImportResource>)
          apply_import_resource(app, p, path);
      },
      purpose.kind);
}

// A failed open returns before the recent list is touched. The warnings come last because they are
// read from the session's package, which has to be the newly opened one.
void open_recent_package(OlvenicApp& app, const std::string& path) {
  if (!run_document_command(app.shell, "file.open", path_args(path))) return;
  remember_recent(app.ui_state, path);
  app.ui_state.transient.frame_whole_graph = true;
  toast_verb_path(app, "Opened", path);
  report_open_warnings(app);
}

void report_open_warnings(OlvenicApp& app) {
  const std::vector<std::string>& warnings = app.session.package.warnings;
  if (!app.session.package_open || warnings.empty()) return;
  show_panel(app.ui_state.dock, Panel::Console);
  // With three warnings this reads "Opened with 3 warnings: see the Console".
  push_toast(app.messages, app.session,
             std::string(tr("Opened with")) + " " + std::to_string(warnings.size()) + " " +
                 std::string(tr("warnings: see the Console")),
             false);
}

// Only an open dialog gets the combined filter, placed first; a save dialog has to offer one
// format per filter.
vrell::FileDialogRequest package_dialog_options(bool open, bool archive_first) {
  vrell::FileDialogRequest request(open ? vrell::FileDialogKind::OpenFile : vrell::FileDialogKind::SaveFile);
  if (open) request = file_dialog_add_filter(std::move(request), "All formats (*.sbs *.olvx)", {"sbs", "olvx"});
  const auto sbs = [](vrell::FileDialogRequest r) {
    return file_dialog_add_filter(std::move(r), "SBS XML Package (*.sbs)", {"sbs"});
  };
  const auto olvx = [](vrell::FileDialogRequest r) {
    return file_dialog_add_filter(std::move(r), "Olvenic Project (*.olvx)", {"olvx"});
  };
  // The inner call adds its filter first, so `sbs(olvx(...))` lists "*.olvx" ahead of "*.sbs".
  return archive_first ? sbs(olvx(std::move(request))) : olvx(sbs(std::move(request)));
}

// The proposed name comes from the document's name, not its current file name, while the extension
// follows the current path. A document named "wood" stored as an .olvx file gives "wood.olvx";
// without a path it gives "wood.sbs".
vrell::FileDialogRequest save_dialog_options(const OlvenicApp& app) {
  const std::optional<std::string>& path = app.session.package.path;
  const bool archive = path && has_olvx_extension(*path);
  const std::string_view extension = archive ? "olvx" : "sbs";
  vrell::FileDialogRequest request = package_dialog_options(false, archive);
  request.file_name = sanitize_file_name(app.session.package.document.name) + "." + std::string(extension);
  return request;
}

vrell::FileDialogRequest image_dialog_options(bool vector) {
  return filters_of(vrell::FileDialogRequest(vrell::FileDialogKind::OpenFile),
                    vector ? VECTOR_FORMATS() : BITMAP_FORMATS());
}

// Does nothing without an open package. Folder and document id travel with the request, so the
// answer can reach the same place after a switch of package.
void start_import(OlvenicApp& app, ImportKind kind, std::string_view folder) {
  if (!app.session.package_open) return;
  const bool vector = kind == ImportKind::Vector;
  request_file_dialog(app, image_dialog_options(vector),
                      {FileDialogPurpose::ImportResource{std::string(folder), app.session.package.document_id, vector}});
}

// Both hooks keep a reference to `app`, so it must stay at the same address for as long as they
// can be called.
void install_file_hooks(OlvenicApp& app) {
  app.shell.hooks.file_action = [&app](AppShell&, std::string_view id) { return run_file_action(app, id); };
  app.shell.hooks.recent_packages_menu = [&app](AppShell&, vrell::tk::Ui& ui, bool enabled) {
    recent_packages_submenu(ui, enabled, app);
  };
}

}  // namespace olv::gui
