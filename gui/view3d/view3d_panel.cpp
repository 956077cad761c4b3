/*
 * Lays out the 3D view from top to bottom as menu row, picture and status strip, and holds the
 * camera arithmetic behind its gestures. Within a frame, view3d_panel first handles drops, then
 * gestures, then calls update_view3d_render, and paints last, so the render step already sees the
 * camera as this frame's drag or scroll left it. Drags and scrolling write the session's
 * View3dState directly, while buttons, drops and the double click go through engine commands. The
 * picture painted is whatever texture the panel state holds, which may have been made for another
 * view size.
 */
#include "gui/view3d/view3d_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "engine/material_outputs.hpp"
#include "engine/session.hpp"
#include "geom/camera.hpp"
#include "gui/explorer/explorer_panel.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/view3d/view3d_menus.hpp"
#include "gui/widgets/widgets.hpp"
#include "render/preview_mesh.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace view3d_panel_detail {

constexpr float kPi = 3.14159265358979323846f;
constexpr tk::Color32 kViewFill = tk::Color32::rgb(27, 28, 30);

// `v` wrapped into [0, 360).
float wrap_degrees(float v) {
  float r = std::fmod(v, 360.f);
  // fmod keeps the sign of its input: 725 gives 5, but -30 stays -30 and needs the extra turn to
  // become 330.
  if (r < 0.f) r += 360.f;
  return r;
}

}  // namespace view3d_panel_detail

using namespace view3d_panel_detail;

// Preset shapes come first, with translated labels, then the loaded file's own name. An unknown
// scene, or "custom" without a mesh, falls through to the raw scene id.
std::string mesh_display_name(const Session& session) {
  const std::string& scene = session.package.view_3d.scene;
  for (const PreviewMeshChoice& mesh : PREVIEW_MESHES)
    if (scene == mesh.id) return std::string(tr(mesh.label));
  if (scene == "custom" && session.preview_mesh) return session.preview_mesh->name;
  return scene;
}

// A point of drag turns the view 0.4 degrees: from yaw 30, a drag of 100 to the right gives -10,
// wrapped to 350. Yaw goes round without end, while pitch stops short of the poles, where the
// view's up direction would be undefined.
void orbit_view3d(View3dState& view, float dx, float dy) {
  view.yaw = wrap_degrees(view.yaw - dx * 0.4f);
  view.pitch = std::clamp(view.pitch + dy * 0.4f, -89.f, 89.f);
}

// Half a degree per point, so a drag of 200 turns the lighting by 100 degrees.
void rotate_view3d_environment(View3dState& view, float dx) {
  view.envRotation = wrap_degrees(view.envRotation + dx * 0.5f);
}

bool zoom_view3d(View3dState& view, float scroll) {
  if (scroll == 0.f) return false;
  // The exponential makes equal scrolls scale by equal factors, so scrolling back undoes a zoom
  // unless a limit was hit. A scroll of 100 at distance 3.2 gives 3.2 * exp(-0.2), about 2.62. The
  // function returns true even when the distance is already at its limit.
  view.distance = std::clamp(view.distance * std::exp(-0.002f * scroll), 1.2f, 20.f);
  return true;
}

// The stored target is relative to the mesh, in radii from its centre. It is turned into a world
// position, moved by the orbit camera, and turned back: with centre x 1 and radius 2, a target of
// 0.5 is world x 2, and a pan to world x 3 stores 1.
void pan_view3d(View3dState& view, const PreviewMesh& mesh, float dx, float dy, float view_height, float pan_speed,
                float pan_limit) {
  const Vec3 c = mesh.centre;
  const float r = mesh.radius;
  OrbitCamera camera;
  const Vec3 world{c.x + r * view.target[0], c.y + r * view.target[1], c.z + r * view.target[2]};
  camera.target = std::isfinite(world.x) && std::isfinite(world.y) && std::isfinite(world.z) ? world : c;
  camera.yaw = view.yaw * kPi / 180.f;
  camera.pitch = std::clamp(view.pitch, -89.f, 89.f) * kPi / 180.f;
  // Wider than the range of zoom_view3d, so a distance set by scrolling passes unchanged and only
  // values from elsewhere are limited.
  camera.distance = std::clamp(view.distance, 1.05f, 50.f) * r;
  camera.fov_degrees = 35.f;
  camera.scene_radius = r;
  // Makes the pan relative to the view's height: at height 500 and speed 1, a drag of 50 points
  // moves by 0.1. The height must not be 0.
  const float s = pan_speed / view_height;
  pan_orbit_camera(camera, dx * s, dy * s);
  // A negative or non-finite limit is replaced by 5, since std::clamp needs its lower bound not to
  // exceed the upper.
  const float limit = std::isfinite(pan_limit) && pan_limit >= 0.f ? pan_limit : 5.f;
  // Keeps the division below from dividing by zero when the mesh has no extent.
  const float scale = std::max(r, 1.1920929e-7f);
  for (int i = 0; i < 3; ++i) {
    float t = (camera.target[i] - c[i]) / scale;
    // std::clamp would let a NaN through into the stored target.
    if (!std::isfinite(t)) t = 0.f;
    view.target[static_cast<std::size_t>(i)] = std::clamp(t, -limit, limit);
  }
}

std::string_view render_time_text(float ms, std::span<char> room) {
  const std::string_view label = tr("Render time");
  // The label's length is passed along because a string_view need not end in a zero byte.
  const int n = std::snprintf(room.data(), room.size(), "%.*s: %.0f ms", static_cast<int>(label.size()), label.data(),
                              static_cast<double>(ms));
  // snprintf returns the length the full text needs, so a result equal to the room's size already
  // means a cut text. The empty result tells the caller to use the allocating overload; otherwise
  // the view points into `room` and lasts no longer than it.
  if (n < 0 || static_cast<std::size_t>(n) >= room.size()) return {};
  return {room.data(), static_cast<std::size_t>(n)};
}

std::string render_time_text(float ms) {
  char buf[32];
  // Only the number passes through the fixed buffer, so a long translated label is not cut.
  std::snprintf(buf, sizeof buf, ": %.0f ms", static_cast<double>(ms));
  return std::string(tr("Render time")) + buf;
}

void view3d_status_strip(AppShell& app, tk::Ui& ui, tk::Color32 muted) {
  const View3dState& view = app.session.package.view_3d;
  ui.add_space(6.f);
  tk::label(ui, "\uEE66", tk::TextStyle::body(), muted);
  const tk::Response combo =
      tk::ComboBox{.label = {},
                   .selected_text = mesh_display_name(app.session),
                   .width = 110.f,
                   .id = std::nullopt,
                   .id_salt = "scene3d",
                   .accessible_name = std::nullopt}
          .show(ui, [&](tk::Ui& list) { scene_mesh_list(app, list); });
  set_accessible_label(ui.ctx(), combo, AccessRole::ComboBox, "Scene");
  const tk::FontId note_font{11.f, tk::FontFamily::Proportional};
  auto note = ui.ctx().layout("\uE472  sRGB / ACES", note_font, muted);
  const tk::Response note_r = ui.allocate_response_with_id(note->size, ui.make_id("color-note"), tk::Sense::hover());
  ui.painter().galley(note_r.rect.min, note);
  // Read once, so the button's look and the opposite value a click sends come from the same state.
  const bool alpha = view.alphaView;
  if (gui::icon_button(ui, "\uE8C4", tr("Show alpha channel"), 20.f, alpha).primary_clicked()) {
    JsonObject args;
    args.insert_or_assign("alphaView", Json(!alpha));
    (void)run_document_command(app, "view.3d", Json(std::move(args)));
  }
}

void view3d_panel(OlvenicApp& app, tk::Ui& ui) {
  tk::Context& ctx = ui.ctx();
  const ThemeColors theme = theme_colors(ctx);
  const tk::Color32 bar = theme.colors[slot::surface];
  const tk::Color32 muted = tk::Color32::rgb(150, 150, 150);

  // 1. The menu row, taller when a narrow view wraps its menus; the fill
  // goes under them once their height is known.
  const tk::Rect avail = ui.available_rect();
  const float row_h = ui.style().spacing.interact_size.y + 2.f;
  const std::size_t fill = ui.painter().reserve();
  tk::Ui menu = ui.child_in(tk::Rect{{avail.min.x + 4.f, avail.min.y + 1.f}, {avail.max.x - 4.f, avail.max.y}},
                            tk::Layout::left_to_right(tk::Align::Center));
  view3d_menu_bar(app, menu, app.view3d.inputs.environment_background);
  // At least one plain row high: with the top at 0 and row_h 20, menus that wrap and end at 41
  // make the row 42 high.
  const tk::Rect row{avail.min, {avail.max.x, std::max(avail.min.y + row_h, menu.min_rect().max.y + 1.f)}};
  tk::RectShape row_fill;
  row_fill.rect = row;
  row_fill.fill = bar;
  ui.painter().set(fill, row_fill);
  ui.advance_past(row);

  // 2. The view and 3. the strip below it.
  const tk::Rect rest = ui.available_rect();
  // In a very short panel the view keeps its least height, and the strip then reaches below the
  // space available.
  const float view_h = std::max(rest.height() - kView3dStripHeight, kView3dMinViewHeight);
  const tk::Rect view_rect = tk::Rect::from_min_size(rest.min, {rest.width(), view_h});
  const tk::Response r = ui.interact(view_rect, ui.make_id("view3d-view"), tk::Sense::click_and_drag());
  set_accessible_label(ctx, r, AccessRole::Image, "3D view");
  const tk::Rect strip{{view_rect.min.x, view_rect.max.y}, {view_rect.max.x, view_rect.max.y + kView3dStripHeight}};
  ui.painter().rect_filled(strip, tk::CornerRadius{}, bar);
  {
    tk::Ui row_ui = ui.child_in(strip, tk::Layout::left_to_right(tk::Align::Center));
    view3d_status_strip(app.shell, row_ui, muted);
  }
  ui.advance_past(view_rect.union_with(strip));

  // Graphs dropped from the Explorer.
  const bool drop_hint = tk::drag_hover_payload<GraphDragPayload>(ctx, r) != nullptr;
  if (std::optional<GraphDragPayload> dropped = tk::drag_release_payload<GraphDragPayload>(ctx, r)) {
    bool go_on = true;
    // The path belongs to the package the graph was dragged from, so that one is made active
    // first. If that fails, the outputs command is not sent, as it would act on the wrong package.
    if (dropped->document != app.session.package.document_id) {
      JsonObject args;
      args.insert_or_assign("document", Json(dropped->document));
      go_on = run_document_command(app.shell, "package.activate", Json(std::move(args))).has_value();
    }
    if (go_on) {
      JsonObject args;
      args.insert_or_assign("graph", Json(dropped->path));
      (void)run_document_command(app.shell, "view.3d.outputs", Json(std::move(args)));
    }
  }

  // Camera gestures.
  View3dState& view = app.session.package.view_3d;
  if (r.dragged) {
    const float dx = r.drag_delta.x, dy = r.drag_delta.y;
    const tk::Modifiers mods = ctx.input().modifiers();
    // Alt or the middle button wins over Shift. Panning needs the mesh's centre and radius, so it
    // does nothing until a prepared mesh is in the caches.
    if (mods.alt || ctx.input().pointer().button_down(tk::PointerButton::Middle)) {
      if (const std::shared_ptr<const PreviewMesh>& mesh = app.view3d.inputs.mesh)
        pan_view3d(view, *mesh, dx, dy, view_rect.height(), app.ui_state.prefs.camera.pan_speed,
                   app.ui_state.prefs.camera.pan_limit);
    } else if (mods.shift) {
      rotate_view3d_environment(view, dx);
    } else {
      orbit_view3d(view, dx, dy);
    }
  }
  // The hover test comes first, so a scroll over another part of the window leaves the distance
  // alone.
  const bool zoomed = r.hovered && zoom_view3d(view, ctx.input().scroll_delta().y);
  if (r.double_clicked_by(tk::PointerButton::Primary))
    (void)run_document_command(app.shell, "view.3d", camera_preset_arguments(CAMERA_PRESETS[0]));

  // The last argument is also true while the button is held without moving.
  update_view3d_render(app, ctx, view_rect, r.dragged || zoomed || r.is_pointer_button_down_on);

  // Painting.
  const tk::Painter painter = ui.painter().with_clip_rect(view_rect);
  painter.rect_filled(view_rect, tk::CornerRadius{}, kViewFill);
  const View3dPanelState& state = app.view3d;
  if (state.texture && state.shown_view_size) {
    const std::array<std::uint32_t, 2> now = view3d_view_size(view_rect.width(), view_rect.height());
    const std::array<std::uint32_t, 2> shown = *state.shown_view_size;
    tk::Rect at = view_rect;
    // A texture made for another size is fitted to the view's height and centred, keeping its
    // proportions. One of 400 by 200 in a view 300 by 100 is drawn 200 wide, with the fill visible
    // at both sides; a wider one is cut by the clip rectangle.
    if (shown != now && shown[1] > 0) {
      const float w = static_cast<float>(shown[0]) * view_rect.height() / static_cast<float>(shown[1]);
      const float cx = view_rect.center().x;
      at = tk::Rect{{cx - w * 0.5f, view_rect.min.y}, {cx + w * 0.5f, view_rect.max.y}};
    }
    painter.image(*state.texture, at, tk::Rect{{0.f, 0.f}, {1.f, 1.f}}, tk::Color32::white());
  }
  const tk::FontId small{11.f, tk::FontFamily::Proportional};
  if (app.session.package.view_3d.alphaView)
    painter.text(view_rect.min + tk::Vec2{8.f, 6.f}, tk::Align2::left_top(), tr("Alpha channel"), small, muted);
  if (!state.material_shown) {
    // Wrapped to the view: in a narrow view one centred row would lose both ends.
    auto hint = painter.layout(tr("Assign an image with View in 3D view, or connect Output nodes with material usages"),
                               small, tk::Color32::white(), std::max(view_rect.width() - 16.f, 0.f));
    const tk::Vec2 at{view_rect.center().x - hint->size.x * 0.5f, view_rect.min.y + 18.f};
    painter.galley(at, std::move(hint), muted);
  }
  // Formatted on the stack (the text changes with each render).
  std::array<char, 256> room;
  std::string_view render_time = render_time_text(state.render_ms, room);
  // Declared outside the fallback because render_time only views its characters and is still read
  // when the text is painted.
  std::string render_time_long;
  if (render_time.empty()) render_time = render_time_long = render_time_text(state.render_ms);
  painter.text(view_rect.max - tk::Vec2{8.f, 6.f}, {tk::Align::Max, tk::Align::Max}, render_time,
               tk::FontId{10.5f, tk::FontFamily::Proportional}, muted);
  if (drop_hint) {
    painter.rect_stroke(view_rect.shrink(2.f), tk::CornerRadius::same(4.f), tk::Stroke{2.f, theme.colors[slot::accent]});
    painter.text({view_rect.center().x, view_rect.min.y + 38.f}, {tk::Align::Center, tk::Align::Min},
                 tr("Drop to apply graph outputs"), tk::FontId{13.f, tk::FontFamily::Proportional}, muted);
  }
}

}  // namespace olv::gui
