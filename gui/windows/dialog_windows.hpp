#pragma once
// The floating windows of the shell, drawn once per frame after the dock
// area and before the toasts, in this order: New graph (440 × 290), Export
// (640 × 560), Preferences (380 × 340), About (400 × 260), Shortcuts
// (420 × 420), Home (760 × 470; taller with recovery offers), the
// unsaved-changes prompt (sized to its content), Rename, the
// expose-parameter modal, the path window (in place of a file dialog that
// could not be shown; see file_dialogs.hpp), and the updater's windows.
//
// Each of the first six is shown while its flag in `UiState.windows` is
// set, centred, neither resizable nor collapsible, with a fixed identity.
// It is drawn with a copy of its flag made for this frame: the close
// button clears the copy only, and the flag is cleared after the contents
// ran, so what they asked for in that frame is still carried out.
//
// After drawing:
// - New graph: "Create" runs "file.new" {"kind", "name", "size",
//   "template"}; success closes the window and asks the graph canvases to
//   reset their view; a failure (already toasted) keeps window and values.
// - Export: edits a working copy (from `UiState.export` on opening); the
//   close button drops it. Export stores it and exports (from the graph:
//   the active graph; batch: every graph of the active package but the
//   Function Graphs, in package order, at [width, height] when both are
//   non-zero, else null); MaterialX and olvmat toast "MaterialX export
//   isn't available yet (#190)" / ".olvmat export isn't available yet
//   (#190)". "Save settings" stores it and toasts "Export settings saved".
// - Home: a picked sample runs "file.new" {"name": label with "_" for
//   spaces, "size": 1024, "template": id}; Home closes whatever the outcome.
// - Rename: Escape anywhere, "Cancel" or the close button cancel; a commit
//   activates the item's package, then runs "folder.rename" or
//   "graph.rename" with "name"; success closes it and selects the renamed
//   item (a folder at the path the command returns).
// - Expose: dropped silently once its package or graph is no longer the
//   active one; a confirm runs "graph.exposed.add" and closes on success.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "gui/state/ui_state.hpp"

namespace vrell::tk {
class Context;
class Ui;
}  // namespace vrell::tk

namespace olv {
struct ExposedParameter;
}

namespace olv::gui {

class OlvenicApp;

enum class ExportWindowAction : std::uint8_t { Export, SaveSettings, Close };

// The pieces of the windows that are built elsewhere. An empty hook draws
// nothing and does nothing.
struct DialogHooks {
  // The texture caches' upkeep, once per frame before any window.
  std::function<void(OlvenicApp&, vrell::tk::Context&)> texture_upkeep;
  // The Export window's contents: edit the working copy, maybe answer an action.
  std::function<void(OlvenicApp&, vrell::tk::Ui&, ExportSettings&, std::optional<ExportWindowAction>&)> export_body;
  // Exports the graphs at `indices` of the active package with `settings`
  // and the size override ([width, height] or null); true when it was
  // carried out.
  std::function<bool(OlvenicApp&, const ExportSettings&, const std::vector<std::size_t>& indices,
                     const Json& size_override)>
      run_export;
  // The expose dialog's contents: edit the proposal, maybe confirm or cancel.
  std::function<void(OlvenicApp&, vrell::tk::Ui&, ExposedParameter&, bool& confirm, bool& cancel)> expose_body;
  // The updater's offer and status windows.
  std::function<void(OlvenicApp&, vrell::tk::Context&)> updater_windows;
};

void draw_dialog_windows(OlvenicApp& app, vrell::tk::Context& ctx);

// Key presses of Escape in this frame's input.
std::size_t escape_presses(const vrell::tk::Context& ctx);

}  // namespace olv::gui
