#pragma once
// What the Explorer does with an item: its context-menu entries, double
// clicks and shortcuts all end in `run_explorer_action` (item, action id).
//
// "graph.resource.add" runs at once with the item's arguments plus its
// "document" (after the pending attribute edit is committed) and clears the
// inspected item and graph on success. Every other action first makes the
// item's package active (nothing more when that fails) and needs the item's
// folder (nothing more without one); then:
//   file.save/.saveAs/.saveCopyAs/.exportMaterial/.sendToDunmere  the file action
//   file.reload, package.close    the guarded close of the item's package
//   ui.newGraph, ui.newFunctionGraph   "file.new" {"folder", "kind", "name":
//       "Untitled_Graph_1" or "Untitled_Function_Graph_1", "template": "empty"};
//       the new (active) graph becomes the selection
//   folder.create   {"parent": folder, "name": "Untitled_Folder_1"}; the
//       reply's "folder" becomes the selection and the inspected item
//   graph.rename, folder.rename   the Rename window, prefilled with the label
//   explorer.paste   {"folder": the item's folder}
//   file.importBitmap/.importVector   the import dialog into the item's folder
//       when it lies in the resources tree, else into "Resources"
//   ui.explorer.viewOutputs   (graphs) "view.3d.outputs"; the 3D view shows
//   ui.explorer.exportOutputs/.exportMaterial   (graphs) "graph.open" unless
//       active, then the export window on its outputs or material page
//   ui.explorer.computeOutputs   `compute_explorer_outputs`
//   ui.explorer.showInFolder   `reveal_active_package_file`
//   ui.explorer.openDependencies   every dependency reference that is not
//       empty, "sbs://" or "unsaved:" opened as a file (relative ones against
//       the package's folder), then the package made active again
//   any other id   that command with the item's arguments.
// Failed commands are reported by `run_document_command`; they leave the
// selection, the rename and the inspected item and graph as they were.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "gui/explorer/explorer_items.hpp"

namespace olv::gui {

class OlvenicApp;

// True when the package is (now) the active one; else runs
// "package.activate" {"document": id} and gives whether it succeeded.
bool ensure_package_active(AppShell& app, std::uint64_t document);

void run_explorer_action(OlvenicApp& app, const ExplorerItem& item, std::string_view action);

// How a path is shown in the file manager (tests replace it).
using RevealFn = std::function<std::expected<void, std::string>(std::string_view)>;
RevealFn& explorer_reveal_function();

// "Show in folder...": the active package's file shown in the file
// manager; nothing without a file; a failure is the important toast
// "Could not show the package file: {reason}".
void reveal_active_package_file(OlvenicApp& app);

// "Compute outputs": "graph.cook" {"graph": g, "full": true} for the graph
// item's graph, or every graph of the active package that is no function
// graph; the first failure ends it without a summary. Then the toast
// `explorer_cook_summary` (important when a node failed).
void compute_explorer_outputs(OlvenicApp& app, ExplorerItem::Kind kind, std::size_t graph);

// "Computed {count} graph(s) in {ms} ms" (ms to whole milliseconds), and
// with failed nodes "; {count} node(s) failed: see the graph" after it.
std::string explorer_cook_summary(std::size_t graphs, double ms, std::size_t failed_nodes);

}  // namespace olv::gui
