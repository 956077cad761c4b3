/*
 * Lays out the FX-map canvas's context menu and carries out the clicked row in the same call. New
 * nodes and annotations go to the point kept in the editor state, while the root, edit and link
 * rows work on the current selections. Changes leave as pattern edits, document commands or shell
 * actions.
 */
#include "gui/pattern/fxmap_menu.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/session.hpp"
#include "gui/graph/add_node_lists.hpp"
#include "gui/graph/menu_entries.hpp"
#include "gui/graph/wire_actions.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/pattern/fxmap_actions.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/ui_actions.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace fxmap_menu_detail {

// Means that no kind was picked, so no real node kind may have the value 255.
constexpr std::uint8_t kNoKind = 0xFF;

// JSON has no NaN or infinity, so a non-finite coordinate becomes null: (12.5, NaN) gives [12.5,
// null].
Json menu_point(const std::array<float, 2>& p) {
  JsonArray a;
  for (float v : p) a.push_back(std::isfinite(v) ? Json(static_cast<double>(v)) : Json());
  return Json(std::move(a));
}

void add_annotation(AppShell& app, PatternEditorState& st, std::string_view entry) {
  JsonObject args;
  args.insert_or_assign("entry", Json(entry));
  args.insert_or_assign("at", menu_point(st.menu_position));
  run_document_command(app, "library.add", Json(std::move(args)));
  st.selection.clear();
}

}  // namespace fxmap_menu_detail

void fxmap_context_menu(OlvenicApp& app, PatternEditorState& st, tk::Ui& menu) {
  using namespace fxmap_menu_detail;
  AppShell& shell = app.shell;
  tk::Context& ctx = menu.ctx();

  std::uint8_t chosen = kNoKind;
  tk::submenu_button(menu, tr("Add node"), [&](tk::Ui& sub) { fxmap_add_node_list(shell, sub, chosen); });
  if (tk::menu_item(menu, tr("Add Comment")).primary_clicked()) add_annotation(shell, st, "item:comment");
  if (tk::menu_item(menu, tr("Add Frame")).primary_clicked()) add_annotation(shell, st, "item:frame");
  if (tk::menu_item(menu, tr("Add Navigation pin")).primary_clicked()) add_annotation(shell, st, "item:pin");
  if (tk::menu_item(menu, tr("Add Dot node")).primary_clicked()) chosen = kPatternKindPassthrough;
  // The submenu and the Dot row both only set `chosen`, so either pick is added here with the same
  // position and snapping.
  if (chosen != kNoKind) {
    PatternEdit::Add add{static_cast<PatternNodeKind>(chosen), {st.menu_position[0], st.menu_position[1]},
                         app.ui_state.prefs.snap_to_grid};
    run_pattern_edit(st, shell, PatternEdit{add}, false);
  }
  // The emptiness test comes first because back() needs an element; with nodes 4 and 9 selected in
  // that order, 9 becomes the root.
  if (!st.selection.empty() && tk::menu_item(menu, tr("Set as root")).primary_clicked())
    run_pattern_edit(st, shell, PatternEdit{PatternEdit::Root{st.selection.back()}}, false);
  tk::menu_separator(menu);

  if (menu_action_item(menu, "Save package", "file.save", action_enabled(shell, "file.save")))
    run_ui_action(shell, ctx, "file.save");
  // The click is held until the loop ends, so an action that changes the selection cannot alter
  // the availability of rows still to be laid out.
  std::optional<std::string_view> clicked;
  for (const ActionMenuEntry& row : kCanvasEditMenuEntries) {
    if (row.id == "edit.copy") tk::menu_separator(menu);
    if (menu_action_item(menu, row.label, row.id, fxmap_action_available(shell, st, row.id) == 1)) clicked = row.id;
  }
  if (clicked) run_fxmap_action(shell, st, *clicked);

  const WireCanvas canvas{std::nullopt, st.node};
  if (swap_links_menu_item(shell, menu, st.selected_links, canvas)) {
    apply_wire_action(shell, st.selected_links, canvas, "graph.wire.swap");
    tk::close_menus(ctx);
  }
  tk::menu_separator(menu);
  // Only asks for a fit; the canvas computes the camera itself, as that needs its size.
  if (tk::menu_item(menu, tr("Frame all")).primary_clicked()) st.camera_ready = false;
}

}  // namespace olv::gui
