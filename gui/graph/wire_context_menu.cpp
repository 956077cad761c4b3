/*
 * Draws the context menu of a right-clicked wire, or the general canvas menu when no wire is
 * recorded. Inserting a dot acts on the clicked wire, while swapping and deleting go through the
 * shared selection in the canvas state.
 */
#include "gui/graph/wire_context_menu.hpp"

#include <cmath>
#include <string>

#include "core/json.hpp"
#include "gui/graph/canvas_context_menu.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace wire_context_menu_detail {

// JSON has no number for NaN or infinity, so such a coordinate is sent as a default Json value.
Json wire_menu_coordinate(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

}  // namespace wire_context_menu_detail

void graph_wire_context_menu(OlvenicApp& app, float x, float y, tk::Ui& ui) {
  using namespace wire_context_menu_detail;
  GraphCanvasState& canvas = app.graph_canvas;
  if (!canvas.context_wire) {
    canvas_context_menu(app, ui, MenuTarget::canvas(), x, y);
    return;
  }
  // Copied, since the actions below change the canvas state.
  const WireRef wire = *canvas.context_wire;
  const std::size_t count = canvas.selected_wires.size();

  if (tk::menu_item(ui, std::string("\uECE0  ") + std::string(tr("Insert reroute dot"))).primary_clicked()) {
    (void)run_document_command(
        app.shell, "graph.wire.insertDot",
        Json(JsonObject::from_sorted_entries({
            {"at", Json(JsonArray{wire_menu_coordinate(x), wire_menu_coordinate(y)})},
            {"to", Json(static_cast<std::uint64_t>(wire.node))},
            {"toPort", Json(wire.port)},
        })));
    // Cleared whatever the command returned, as its result is not looked at.
    canvas.selected_wires.clear();
    tk::close_menus(ui.ctx());
  }
  if (swap_links_menu_item(app.shell, ui, canvas.selected_wires, {})) {
    run_wire_action(app, "graph.wire.swap");
    tk::close_menus(ui.ctx());
  }
  const std::string_view label = count < 2 ? "Delete link" : "Delete selected links";
  if (tk::menu_item(ui, std::string("\uE4A6  ") + std::string(tr(label))).primary_clicked()) {
    // run_wire_action sees only the selection, so the clicked wire must be put there first. With
    // none or one selected, the clicked wire alone is deleted; with three selected, all three are.
    if (count < 2) canvas.selected_wires.assign(1, wire);
    run_wire_action(app, "graph.wire.delete");
    tk::close_menus(ui.ctx());
  }
}

}  // namespace olv::gui
