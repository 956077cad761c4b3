#pragma once
// The 3D view's menu bar: "Material", "Scene", "Camera", "Environment",
// "Display" and "Renderer". The menus keep nothing between frames: each
// frame they show the session's 3D view settings, and every change is one
// engine command run at once ("view.3d" with just the changed keys,
// "view.3d.clear", "view.3d.reset", "view.previewSize", and
// "view.3d.loadMesh" once the file dialog answered). The one exception is
// "Environment background", a flag of the view's own GUI state that no
// command carries and "Reset scene" leaves alone.
//
// Buttons and selectable entries close the open menu after their action;
// checkboxes, sliders and the preview size combo leave it open.
//
// GUI thread only.
#include <array>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

struct CameraPreset {
  std::string_view label;
  float yaw;
  float pitch;
};
// Pitch 89, not 90: the engine keeps pitch within -89..89.
inline constexpr std::array<CameraPreset, 4> CAMERA_PRESETS{{
    {"Default", 35.f, 25.f},
    {"Front", 0.f, 0.f},
    {"Top", 0.f, 89.f},
    {"Side", 90.f, 0.f},
}};

struct EnvironmentPreset {
  std::string_view id;
  std::string_view label;
};
inline constexpr std::array<EnvironmentPreset, 4> ENVIRONMENT_PRESETS{{
    {"studio", "Studio"},
    {"sunset", "Sunset"},
    {"overcast", "Overcast"},
    {"night", "Night"},
}};

// The "view.3d" arguments of a camera preset: its angles, distance 3.2 and
// the target at the mesh centre.
Json camera_preset_arguments(const CameraPreset& preset);

// The Material menu's eight lines, slot order: "{slot}: {graph} / {node}",
// or "{slot}: Unassigned" when the slot has no output or its graph or node
// is gone. Slot labels and "Unassigned" are translated, names are not.
std::array<std::string, 8> material_slot_lines(const Session& session);
// Whether any of those lines names an output: "Clear material assignments"
// is greyed out while all eight read "Unassigned", as it would clear
// nothing the 3D view shows.
bool material_slots_assigned(const Session& session);

// The bar: six menu buttons, titles translated.
void view3d_menu_bar(OlvenicApp& app, vrell::tk::Ui& ui, bool& environment_background);

// The contents of each menu, drawn while it is open.
void view3d_material_menu(OlvenicApp& app, vrell::tk::Ui& ui);
void view3d_scene_menu(OlvenicApp& app, vrell::tk::Ui& ui);
void view3d_camera_menu(OlvenicApp& app, vrell::tk::Ui& ui);
void view3d_environment_menu(OlvenicApp& app, vrell::tk::Ui& ui);
void view3d_display_menu(OlvenicApp& app, vrell::tk::Ui& ui, bool& environment_background);
void view3d_renderer_menu(OlvenicApp& app, vrell::tk::Ui& ui);

// "Load mesh...": asks for an .obj, .glb or .gltf file; the answer loads it
// while the same package is still active.
void request_view3d_mesh(OlvenicApp& app);

}  // namespace olv::gui
