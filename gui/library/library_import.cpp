/*
 * Imports an image, from a path or from bytes in memory, as a node at the centre of the graph
 * view. Both entry points read the position and snap setting first, run the import inside an undo
 * step, and show the outcome as a toast.
 */
#include "gui/library/library_import.hpp"

#include <utility>

#include "gui/i18n/i18n.hpp"
#include "gui/messages/messages.hpp"
#include "gui/property/image_node.hpp"
#include "gui/shell/app.hpp"

namespace olv::gui {

namespace library_import_detail {

// The centre of the graph view: pan + canvas size / 2 / zoom.
std::pair<float, float> graph_view_centre_of(const OlvenicApp& app) {
  // With pan 100, width 800 and zoom 2 the x is 100 + 400 / 2 = 300. Zoom must not be zero.
  const GraphCamera& camera = app.ui_state.graph_camera;
  const vrell::tk::Rect& rect = app.graph_canvas.canvas_rect;
  return {camera.pan[0] + rect.width() * 0.5f / camera.zoom, camera.pan[1] + rect.height() * 0.5f / camera.zoom};
}

void report_import(OlvenicApp& app, const std::expected<std::string, EngineError>& imported) {
  if (imported)
    push_toast(app.messages, app.session, std::string(tr("Imported")) + " " + *imported, false);
  else
    push_toast(app.messages, app.session, imported.error().text(), true);
}

}  // namespace library_import_detail

std::expected<std::string, EngineError> run_import_bitmap_edit(
    Session& session, const std::function<std::expected<std::string, EngineError>()>& step) {
  if (!session.package_open) return step();  // fails with the engine's own error
  if (!session.compound_step) {
    session.open_compound_step("Import bitmap");
    auto result = step();
    if (result)
      session.close_compound_step();
    else
      session.abandon_compound_step();
    return result;
  }
  // The compound step already open belongs to a caller, so it is neither closed nor abandoned
  // here. The state is captured before the import runs, so a failure takes back this import alone.
  UndoStep local = session.capture_step("Import bitmap");
  const bool changed = session.compound_changed;
  auto result = step();
  if (!result) {
    session.restore_step(std::move(local));
    // Restored as well, so a failed import leaves the outer step's changed flag as it was.
    session.compound_changed = changed;
  }
  return result;
}

void import_bitmap_file(OlvenicApp& app, const std::string& path) {
  using namespace library_import_detail;
  const auto [x, y] = graph_view_centre_of(app);
  const bool snap = app.ui_state.prefs.snap_to_grid;
  auto imported =
      run_import_bitmap_edit(app.session, [&] { return import_image_node(app.session, path, x, y, snap); });
  report_import(app, imported);
}

void import_bitmap_bytes(OlvenicApp& app, const std::string& name, std::vector<std::uint8_t> bytes) {
  using namespace library_import_detail;
  const auto [x, y] = graph_view_centre_of(app);
  const bool snap = app.ui_state.prefs.snap_to_grid;
  // The bytes are moved out on the first call, which is sound because run_import_bitmap_edit calls
  // the step exactly once on every path.
  auto imported = run_import_bitmap_edit(
      app.session, [&] { return import_image_as_node(app.session, name, std::move(bytes), x, y, snap); });
  report_import(app, imported);
}

}  // namespace olv::gui
