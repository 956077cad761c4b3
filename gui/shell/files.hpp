#pragma once
// Opening, saving and importing files: the file actions of the menus turned
// into native file dialogs and engine commands, the answers of those
// dialogs, the list of recently opened packages and the documents folder.
//
// File actions (`run_file_action`, true for each of these ids, also when it
// does nothing because no package is open; false for any other id):
//   "file.open"            an open dialog (`package_dialog_options(true, false)`)
//   "file.save"            with a usable path (the package has one and it
//                          holds no "://"): "file.save" {} in place, the
//                          result's path to the front of the recent list
//                          and "Saved {path}"; without one: as "file.saveAs"
//   "file.saveAs"          a save dialog (`save_dialog_options`)
//   "file.saveCopyAs"      the same, saving a copy
//   "file.importBitmap"    an open dialog for a bitmap into the active graph
//   "file.importVector"    `start_import` of a vector file into "Resources"
//   "file.exportMaterial"  the Export window on its olvmat tab
//   "file.sendToDunmere"   the command with {}; on success the toast
//                          "Sent to Dunmere: find it on the shelf under My
//                          smart materials"
// Every action but "file.open", "file.exportMaterial" and
// "file.sendToDunmere" needs an open package. Failing commands are reported
// by the dispatcher; no success toast or recent entry follows them.
//
// Answers of the dialogs asked for here:
// - open: `open_recent_package`.
// - save as {document, copy, continue}: the package is activated when it is
//   not the active one, the chosen path gets ".sbs" unless it ends in
//   ".sbs" (any case) or ".olvx", "file.saveCopyAs" (copy) or "file.save"
//   runs with {"path"}; on success the path goes to the front of the recent
//   list (not for a copy) and "Saved {path}" shows. With continue set the
//   prompt's hook learns whether the save was written.
// - bitmap into a graph: imported with `import_bitmap_file` (gui/library)
//   while the same package, graph index and graph path are active, else the
//   important toast "Not applied: the active graph or package changed while the file
//   dialog was open".
// - resource {folder, document, vector}: "package.activate", then
//   "file.importVector" or "file.importBitmap" with {"folder", "path"}.
//
// Opening (`open_recent_package`): "file.open" {"path"}; on success the path
// goes to the front of the recent list, the graph canvases frame their
// content, "Opened {path}" shows and `report_open_warnings` follows: with n
// load warnings the Console panel is shown and "Opened with n warnings: see
// the Console" follows.
//
// The recent list is kept by `remember_recent` (gui/state): a path moves to
// the front once, compared as exact text, and at most 12 stay.
//
// GUI thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/shell/file_dialogs.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"

namespace olv::gui {

class OlvenicApp;

// One row of an import dialog's filters.
struct ImageFormatRow {
  std::string_view name;
  std::vector<std::string_view> extensions;
};
// The rows of the bitmap import dialog and of the vector import dialog.
const std::vector<ImageFormatRow>& BITMAP_FORMATS();
const std::vector<ImageFormatRow>& VECTOR_FORMATS();

// The file actions; false for an id that is not one of them.
bool run_file_action(OlvenicApp& app, std::string_view id);

// Applies the chosen path of an `OpenPackage`, `SaveAs`,
// `ImportBitmapToGraph` or `ImportResource` dialog (others are ignored).
void apply_file_answer(OlvenicApp& app, const FileDialogPurpose& purpose, const std::string& path);

// Opens the package file at `path` and announces it (see above).
void open_recent_package(OlvenicApp& app, const std::string& path);
// Shows the Console and a toast when the active package's load warned.
void report_open_warnings(OlvenicApp& app);

// The package filters: "SBS XML Package (*.sbs)" and "Olvenic Project
// (*.olvx)" (the other way round with `archive_first`), after "All formats
// (*.sbs *.olvx)" for an open dialog; a save dialog otherwise.
vrell::FileDialogRequest package_dialog_options(bool open, bool archive_first);
// The Save As dialog of the active package: archive filter first and the
// proposed name "{sanitised name}.olvx" when its path is an archive, else
// "{sanitised name}.sbs".
vrell::FileDialogRequest save_dialog_options(const OlvenicApp& app);
// An open dialog with one filter per row of the vector or bitmap formats,
// labelled "{name} (*.{ext} ...)".
vrell::FileDialogRequest image_dialog_options(bool vector);

enum class ImportKind : std::uint8_t { Bitmap, Vector };
// Asks for a file to import into `folder` of the active package (nothing
// when no package is open).
void start_import(OlvenicApp& app, ImportKind kind, std::string_view folder);

// Ties the file actions and the Recent packages menu to the shell's hooks.
void install_file_hooks(OlvenicApp& app);

}  // namespace olv::gui
