#pragma once
// The 3D view panel: its menu row, the view with the render driver's
// picture, and the scene bar below. Pointer gestures over the view change
// the session's 3D view settings directly (no command, no undo step): a
// drag orbits, with Shift turns the environment, with Alt or the middle
// button pans; the wheel zooms; a double click resets the camera through
// "view.3d". A graph dropped from the Explorer assigns its outputs
// ("package.activate" first when it is another package's).
//
// The panel keeps nothing between frames; it never renders itself but
// draws the texture the driver last uploaded.
//
// GUI thread only.
#include <span>
#include <string>
#include <string_view>

#include "vrell-libs/toolkit/paint/color.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv {
class Session;
struct View3dState;
struct PreviewMesh;
}  // namespace olv

namespace olv::gui {

class OlvenicApp;
struct AppShell;

inline constexpr float kView3dStripHeight = 22.f;
inline constexpr float kView3dMinViewHeight = 40.f;

// The shown name of the scene: the built-in mesh's label, the custom
// mesh's file name for "custom" while one is loaded, else the id itself.
std::string mesh_display_name(const Session& session);

// ---- gestures, in points of this frame

// yaw -= dx × 0.4 wrapped into [0, 360); pitch += dy × 0.4 within ±89.
void orbit_view3d(View3dState& view, float dx, float dy);
// envRotation += dx × 0.5 wrapped into [0, 360).
void rotate_view3d_environment(View3dState& view, float dx);
// distance × e^(-0.002 × scroll) within [1.2, 20]; false for no scroll.
bool zoom_view3d(View3dState& view, float scroll);
// Moves the orbit target so the mesh follows the pointer: (dx, dy) scaled
// by `pan_speed` / `view_height`; the target is kept in mesh radii within
// ±`pan_limit` (5 when it is negative or not finite).
void pan_view3d(View3dState& view, const PreviewMesh& mesh, float dx, float dy, float view_height, float pan_speed,
                float pan_limit);

// The scene bar: the scene picker, the colour-pipeline note and the alpha
// toggle.
void view3d_status_strip(AppShell& app, vrell::tk::Ui& ui, vrell::tk::Color32 muted);

// "{Render time}: {ms:.0} ms".
std::string render_time_text(float ms);
// The same written into `room`; empty when it does not fit there.
std::string_view render_time_text(float ms, std::span<char> room);

void view3d_panel(OlvenicApp& app, vrell::tk::Ui& ui);

}  // namespace olv::gui
