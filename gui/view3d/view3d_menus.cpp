/*
 * Draws the contents of the 3D view's menus from the session's current settings and turns clicks
 * and drags into engine commands, mostly through run_view3d, which sends a single changed key. The
 * widgets work on copies of the settings, so a new value shows once the engine holds it.
 * view3d_menu_bar ties the menu bodies to the app and hands them on to be drawn. The Material
 * menu's lines and the enabled state of its clear entry come from the same resolved list of slot
 * outputs, so the two agree.
 */
#include "gui/view3d/view3d_menus.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/view2d/view2d.hpp"
#include "gui/view3d/view_in_3d_menu.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace view3d_menus_detail {

// The command's result is not looked at: the menus read the settings afresh each frame and so show
// whatever the engine kept.
void run_view3d(OlvenicApp& app, std::string_view key, Json value) {
  JsonObject args;
  args.insert_or_assign(std::string(key), std::move(value));
  (void)run_document_command(app.shell, "view.3d", Json(std::move(args)));
}

Json number(float v) { return Json(static_cast<double>(v)); }

// The shared preview size combo. Its list opens as a child of the open
// menu, which would otherwise close as the list opens.
void view3d_preview_size_combo(OlvenicApp& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  // A copy, because drawing the combo below can change which popups are open.
  const std::vector<tk::Id> menus = ctx.open_popups();
  preview_size_menu(app, ui);
  const std::vector<tk::Id>& now = ctx.open_popups();
  // There is nothing to restore when no menu was open before, when nothing is open now, or when
  // the innermost menu is still open.
  if (menus.empty() || now.empty() || ctx.is_popup_open(menus.back())) return;
  // Copied before the popups are closed, since `now` may refer to the list that closing empties.
  const tk::Id list = now.back();
  ctx.close_all_popups();
  ctx.open_popup(menus.front());
  // Rebuilt from the outermost inward, because each popup names its parent. With menus A and B
  // open and the list C, this opens B under A, and the line after the loop opens C under B.
  for (std::size_t i = 1; i < menus.size(); ++i) ctx.open_sub_popup(menus[i - 1], menus[i]);
  ctx.open_sub_popup(menus.back(), list);
}

// A checkbox showing the engine's `value`; a toggle sends the new state.
void view3d_checkbox(OlvenicApp& app, tk::Ui& ui, std::string_view label, bool value, std::string_view key) {
  // The checkbox flips this copy; the session's value changes only through the command.
  bool shown = value;
  if (tk::checkbox(ui, shown, tr(label)).changed && shown != value) run_view3d(app, key, Json(shown));
}

// A slider row showing `value`; each frame's change sends the new value over `divisor`.
void view3d_slider(OlvenicApp& app, tk::Ui& ui, std::string_view label, float value, unsigned decimals, float lo,
                   float hi, std::string_view key, double divisor = 1.0) {
  // The row edits the number as displayed, and the division, done in double, turns it back into
  // the engine's unit. With the default divisor of 1 the number shown is the number sent.
  float shown = value;
  if (drag_value_row(ui, tr(label), shown, decimals, lo, hi, nullptr).changed)
    run_view3d(app, key, Json(static_cast<double>(shown) / divisor));
}

}  // namespace view3d_menus_detail

using namespace view3d_menus_detail;

// Sends the whole pose in one command, so a preset also undoes any earlier pan and zoom, not just
// the angles.
Json camera_preset_arguments(const CameraPreset& preset) {
  JsonObject o;
  // In mesh radii, the unit in which pan_view3d reads the distance.
  o.insert_or_assign("distance", Json(3.2));
  o.insert_or_assign("pitch", number(preset.pitch));
  JsonArray target;
  for (int i = 0; i < 3; ++i) target.push_back(Json(0.0));
  o.insert_or_assign("target", Json(std::move(target)));
  o.insert_or_assign("yaw", number(preset.yaw));
  return Json(std::move(o));
}

namespace view3d_menus_detail {

// Per slot, "{graph} / {node}" of its output, or nothing.
std::array<std::optional<std::string>, 8> material_slot_outputs(const Session& session) {
  const PackageDocument& document = session.package.document;
  const std::map<PreviewSlot, NodePortRef> slots = outputs_by_usage(session.package.material_assignment, document);
  std::array<std::optional<std::string>, 8> out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // The array index is the slot's enum value, so the eight entries follow the order of
    // PreviewSlot.
    const auto it = slots.find(static_cast<PreviewSlot>(i));
    // The graph index is checked against the document before use; a slot that fails stays none and
    // later reads "Unassigned".
    if (it == slots.end() || it->second.graph >= document.graphs.size()) continue;
    const Graph& graph = std::as_const(document).graphs[it->second.graph];
    // A null node leaves the entry empty in the same way as a missing graph.
    if (const Node* node = graph.find_node(it->second.node)) out[i] = graph.name + " / " + node_title(document, *node);
  }
  return out;
}

}  // namespace view3d_menus_detail

std::array<std::string, 8> material_slot_lines(const Session& session) {
  const std::array<std::optional<std::string>, 8> outputs = material_slot_outputs(session);
  std::array<std::string, 8> lines;
  // PREVIEW_CHANNELS is read at the same index as the outputs, so its entries have to stand in
  // PreviewSlot order; otherwise a label would sit beside another slot's node.
  for (std::size_t i = 0; i < lines.size(); ++i)
    lines[i] = std::string(tr(PREVIEW_CHANNELS[i].label)) + ": " +
               (outputs[i] ? *outputs[i] : std::string(tr("Unassigned")));
  return lines;
}

bool material_slots_assigned(const Session& session) {
  return std::ranges::any_of(material_slot_outputs(session), [](const auto& o) { return o.has_value(); });
}

void request_view3d_mesh(OlvenicApp& app) {
  vrell::FileDialogRequest options =
      file_dialog_add_filter(vrell::FileDialogRequest(vrell::FileDialogKind::OpenFile), "Meshes", {"obj", "glb", "gltf"});
  // The request carries the id of the package active now, because the answer comes later, when
  // another one may be active.
  request_file_dialog(app, std::move(options), {FileDialogPurpose::LoadMesh{app.session.package.document_id}});
}

void view3d_material_menu(OlvenicApp& app, tk::Ui& ui) {
  for (const std::string& line : material_slot_lines(app.session)) tk::label(ui, line);
  tk::menu_separator(ui);
  if (tk::menu_item(ui, tr("Clear material assignments"), {}, material_slots_assigned(app.session)).primary_clicked()) {
    (void)run_document_command(app.shell, "view.3d.clear", Json(JsonObject{}));
    tk::close_menus(ui.ctx());
  }
}

void view3d_scene_menu(OlvenicApp& app, tk::Ui& ui) {
  // A reference, not a copy: after choose has run, entries drawn later in the same frame compare
  // against the id the session holds by then.
  const std::string& scene = app.session.package.view_3d.scene;
  const auto choose = [&](std::string_view id) {
    run_view3d(app, "scene", Json(std::string(id)));
    tk::close_menus(ui.ctx());
  };
  for (const PreviewMeshChoice& mesh : PREVIEW_MESHES) {
    // Scoped by the mesh id, which stays the same when the label is translated.
    const tk::Response r =
        ui.with_id(mesh.id, [&](tk::Ui& u) { return tk::selectable_label(u, scene == mesh.id, tr(mesh.label)); });
    if (r.primary_clicked()) choose(mesh.id);
  }
  tk::menu_separator(ui);
  if (tk::menu_item(ui, tr("Load mesh...")).primary_clicked()) {
    request_view3d_mesh(app);
    tk::close_menus(ui.ctx());
  }
  // Offered whenever a mesh is loaded, whatever scene is shown, so the user can return to it
  // without opening the file again.
  if (app.session.preview_mesh) {
    // The file's name as it is: a mesh name is never translated.
    const tk::Response r = ui.with_id("custom", [&](tk::Ui& u) {
      return tk::selectable_label(u, scene == "custom", app.session.preview_mesh->name);
    });
    if (r.primary_clicked()) choose("custom");
  }
  tk::menu_separator(ui);
  if (tk::menu_item(ui, tr("Reset scene")).primary_clicked()) {
    (void)run_document_command(app.shell, "view.3d.reset", Json(JsonObject{}));
    tk::close_menus(ui.ctx());
  }
}

void view3d_camera_menu(OlvenicApp& app, tk::Ui& ui) {
  // The view is not compared with the presets, so no entry is marked as the current one.
  for (const CameraPreset& preset : CAMERA_PRESETS) {
    if (tk::menu_item(ui, tr(preset.label)).primary_clicked()) {
      (void)run_document_command(app.shell, "view.3d", camera_preset_arguments(preset));
      tk::close_menus(ui.ctx());
    }
  }
}

void view3d_environment_menu(OlvenicApp& app, tk::Ui& ui) {
  const View3dState& view = app.session.package.view_3d;
  for (const EnvironmentPreset& env : ENVIRONMENT_PRESETS) {
    const tk::Response r = ui.with_id(env.id, [&](tk::Ui& u) {
      return tk::selectable_label(u, view.environment == env.id, tr(env.label));
    });
    if (r.primary_clicked()) {
      run_view3d(app, "environment", Json(std::string(env.id)));
      tk::close_menus(ui.ctx());
    }
  }
  tk::menu_separator(ui);
  view3d_slider(app, ui, "Rotation", view.envRotation, 0, 0.f, 360.f, "envRotation");
  view3d_slider(app, ui, "Exposure", view.exposure, 2, -4.f, 4.f, "exposure");
}

void view3d_display_menu(OlvenicApp& app, tk::Ui& ui, bool& environment_background) {
  const View3dState& view = app.session.package.view_3d;
  view3d_preview_size_combo(app, ui);
  tk::menu_separator(ui);
  view3d_checkbox(app, ui, "Flip normal map Y (DirectX)", view.normalYFlip, "normalYFlip");
  tk::menu_separator(ui);
  // Writes straight into the caller's flag without a command. The panel passes the flag kept in
  // View3dInputCaches, which compute_render_key hashes, so a toggle changes the picture's key.
  tk::checkbox(ui, environment_background, tr("Environment background"));
  tk::menu_separator(ui);
  view3d_checkbox(app, ui, "Transparency (alpha)", view.transparency, "transparency");
  view3d_checkbox(app, ui, "Show alpha channel", view.alphaView, "alphaView");
}

void view3d_renderer_menu(OlvenicApp& app, tk::Ui& ui) {
  const View3dState& view = app.session.package.view_3d;
  // Stored as a fraction and shown as a percentage: 0.05 reads 5.0, and dragging to 7.5 sends 7.5
  // / 100 = 0.075. At 0 compute_relief_key gives none, and the plain mesh is drawn.
  view3d_slider(app, ui, "Height depth (% of the mesh size)", view.heightScale * 100.f, 1, 0.f, 20.f, "heightScale",
                100.0);
  view3d_slider(app, ui, "Height level (0 = rises out of the surface)", view.heightLevel, 2, 0.f, 1.f, "heightLevel");
  view3d_slider(app, ui, "Tiling", view.tiling, 2, 0.25f, 8.f, "tiling");
}

void view3d_menu_bar(OlvenicApp& app, tk::Ui& ui, bool& environment_background) {
  // Each body holds two references at most, which the function objects
  // keep without allocating.
  const View3dMenuBodies bodies{
      [&app](AppShell&, tk::Ui& menu) { view3d_material_menu(app, menu); },
      [&app](AppShell&, tk::Ui& menu) { view3d_scene_menu(app, menu); },
      [&app](AppShell&, tk::Ui& menu) { view3d_camera_menu(app, menu); },
      [&app](AppShell&, tk::Ui& menu) { view3d_environment_menu(app, menu); },
      [&app, &environment_background](AppShell&, tk::Ui& menu) {
        view3d_display_menu(app, menu, environment_background);
      },
      [&app](AppShell&, tk::Ui& menu) { view3d_renderer_menu(app, menu); },
  };
  // Not a recursion: this is the overload that takes the Ui and a function to fill the bar. The
  // bodies refer to app and to the caller's flag.
  view3d_menu_bar(ui, [&](tk::Ui& bar) { view3d_menu_bar_buttons(app.shell, bar, bodies); });
}

}  // namespace olv::gui
