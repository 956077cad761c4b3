/*
 * Carries out the graph editor's action ids by turning them into document commands, preference
 * switches or flags on the canvas state. The installed hook tries this code first and hands an id
 * it does not know to the hook that was there before. Clearing the node pictures takes two steps:
 * the action raises flags, and a later call that has the toolkit context frees the textures.
 */
#include "gui/graph/graph_actions.hpp"

#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/graph/canvas_camera.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "gui/thumbs/thumbnails.hpp"

namespace olv::gui {

namespace graph_actions_detail {

void view_outputs_in_3d(AppShell& app, bool reset) {
  (void)run_document_command(app, "view.3d.outputs", Json(JsonObject::from_sorted_entries({{"reset", Json(reset)}})));
}

}  // namespace graph_actions_detail

bool handle_graph_action(OlvenicApp& app, std::string_view id) {
  using namespace graph_actions_detail;
  AppShell& shell = app.shell;
  if (id == "graph.wire.swap" || id == "graph.wire.delete") {
    // A wire action that is not enabled does nothing but still counts as handled, so the earlier
    // hook is not asked.
    if (action_enabled(shell, id)) run_wire_action(app, id);
  } else if (id == "ui.graph.nextPin" || id == "ui.graph.previousPin") {
    goto_navigation_pin(app, id == "ui.graph.nextPin");
  } else if (id == "ui.graph.snapToGrid") {
    app.ui_state.prefs.snap_to_grid = !app.ui_state.prefs.snap_to_grid;
    if (shell.hooks.sync_prefs) shell.hooks.sync_prefs(shell);
    else sync_prefs_to_session(shell);
  } else if (id == "ui.graph.clearThumbnails") {
    // The textures go on the canvas's next frame, which has the context.
    app.graph_canvas.thumbnails_clear_pending = true;
    app.graph_canvas.thumbnails_cleared = true;
  } else if (id == "ui.graph.computeThumbnails") {
    app.graph_canvas.thumbnails_cleared = false;
    // If the preference was off, this also changes the canvas's layout key, so the next drawing
    // rebuilds the node layouts.
    app.ui_state.prefs.thumbnails = true;
    app.session.cook_pending = true;
  } else if (id == "ui.graph.viewOutputs" || id == "ui.graph.resetViewOutputs") {
    view_outputs_in_3d(shell, id == "ui.graph.resetViewOutputs");
  } else {
    return false;
  }
  return true;
}

void release_cleared_thumbnails(OlvenicApp& app, vrell::tk::Context& ctx) {
  // Reads and lowers the flag in one step, so one request frees the textures once.
  if (!std::exchange(app.graph_canvas.thumbnails_clear_pending, false)) return;
  clear_node_thumbnails(app.thumbnails, ctx);
}

void install_graph_actions(OlvenicApp& app) {
  // The earlier hook is moved into the capture before the assignment replaces it. `app` is held by
  // reference and must outlive the hook.
  app.shell.hooks.graph_action = [&app, before = std::move(app.shell.hooks.graph_action)](AppShell& shell,
                                                                                          std::string_view id) {
    if (handle_graph_action(app, id)) return true;
    return before ? before(shell, id) : false;
  };
}

}  // namespace olv::gui
