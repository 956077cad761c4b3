#pragma once
// The small rows of the shell that strips and panels embed: the left parts
// of the status bar and the main toolbar, the toolbar's action button, the
// enabled-scope button bodies, the Explorer header, the product label, the
// 3D view's menu bar and Scene list, and the engine statistics line.
//
// Each routine draws into the `Ui` its owner hands over, every frame the
// owner is drawn, reads the application state afresh and keeps nothing
// between frames of its own (the statistics line's thread count and text
// are remembered in `StatsLineState` only to spare idle frames the work).
// A disabled scope is drawn faded and never reports a click.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "gui/shell/app_shell.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv {
class CookCache;
}

namespace olv::gui {

// ---- status bar and main toolbar

// While `cooking`: a 12-point spinner and "Computing..." at 11 points in
// `muted`; otherwise the status line at 11 points in `muted`, nothing when
// it is empty. A status line wider than `max_width` shows as one row cut
// with "…"; its accessible label is the whole line.
void status_bar_left(vrell::tk::Ui& ui, bool cooking, std::string_view status_line, vrell::tk::Color32 muted,
                     float max_width = std::numeric_limits<float>::infinity());

// What every main-toolbar button of one frame shares.
struct ToolbarContext {
  std::uint8_t gate = 255;  // `action_gate`, read once per frame
  AppShell& app;
  vrell::tk::Context& ctx;
};

// One main-toolbar button: usable when `enabled` and the gate allows `action`
// (the gate is not asked when `enabled` is false); a click runs the action
// through `run_ui_action`.
void toolbar_action_button(const ToolbarContext& toolbar, vrell::tk::Ui& ui, std::string_view icon,
                           std::string_view label, std::string_view action, bool enabled);

// New graph, Open, Save, a 6-point gap, Undo, Redo, a gap, Export outputs.
void main_toolbar_left(vrell::tk::Ui& ui, const ToolbarContext& toolbar, bool undo_enabled, bool redo_enabled);

// "Olvenic", strong, in `accent`, in every language.
void toolbar_product_label(vrell::tk::Ui& ui, vrell::tk::Color32 accent);

// ---- enabled-scope bodies: the one widget, disabled (faded) unless `enabled`

vrell::tk::Response main_toolbar_button_body(vrell::tk::Ui& ui, bool enabled, std::string_view glyph,
                                             std::string_view hover_text);
// The favourites star (U+E46A) at 22 points, selected while the entry is a favourite.
vrell::tk::Response favorite_button_body(vrell::tk::Ui& ui, bool enabled, std::string_view hover_text, bool selected);
// Runs `widget` in the scope and hands back what it returns (the graph and
// function toolbars' icon buttons, the base parameter editor).
template <class W>
decltype(auto) enabled_scope_body(vrell::tk::Ui& ui, bool enabled, W&& widget) {
  return ui.add_enabled(enabled, std::forward<W>(widget));
}

// ---- Explorer header

// "New graph..." and "Open package..." (always enabled), then the package
// buttons in the same row.
void explorer_header_row(AppShell& app, vrell::tk::Context& ctx, vrell::tk::Ui& ui);
// "Save package", "Export outputs..." and "Import bitmap...", greyed while
// no package is active. Export outputs makes the change "ui.export" makes.
void explorer_package_buttons(AppShell& app, vrell::tk::Context& ctx, vrell::tk::Ui& ui, bool package_active);

// ---- 3D view

struct PreviewMeshChoice {
  std::string_view id;
  std::string_view label;
};
inline constexpr std::array<PreviewMeshChoice, 7> PREVIEW_MESHES{{
    {"cube", "Cube"},
    {"cylinder", "Cylinder"},
    {"plane", "Plane"},
    {"sphere", "Sphere"},
    {"material_ball", "Mat ball"},
    {"rounded_cube", "Rounded cube"},
    {"torus", "Torus"},
}};

// One selectable entry per preview mesh, the stored scene's marked; a click
// runs "view.3d" {"scene": id}.
void scene_mesh_list(AppShell& app, vrell::tk::Ui& ui);

// The six menus of the 3D view, in bar order.
enum class View3dMenu : std::uint8_t { Material, Scene, Camera, Environment, Display, Renderer };
inline constexpr std::array<std::string_view, 6> kView3dMenuTitles{"Material", "Scene",   "Camera",
                                                                   "Environment", "Display", "Renderer"};
// The popup bodies of the six menus, drawn by the 3D view.
using View3dMenuBodies = std::array<std::function<void(AppShell&, vrell::tk::Ui&)>, 6>;

// A bar-tagged row as wide as the strip and one interaction height tall,
// holding `contents` (the menu buttons).
void view3d_menu_bar(vrell::tk::Ui& ui, const std::function<void(vrell::tk::Ui&)>& contents);
// The six menu buttons, each opening its body.
void view3d_menu_bar_buttons(AppShell& app, vrell::tk::Ui& ui, const View3dMenuBodies& bodies);
// The body of one menu; nothing when the 3D view gave none.
void view3d_menu_body(View3dMenu menu, AppShell& app, vrell::tk::Ui& ui, const View3dMenuBodies& bodies);

// ---- engine statistics

// "Engine: CPU ({n} threads)  |  Last compute: {ms:.0} ms  |  Preview: {p}  |
// Cache: {MiB} MB  |  Version {v}" with translated captions; the preview is
// "{n} px" or the translation of "full size".
std::string engine_stats_text(std::uint32_t threads, float last_cook_ms, std::optional<std::uint32_t> preview_limit,
                              std::uint64_t cache_bytes, std::string_view version);

// The threads available to the process: its CPU affinity, capped by a
// cgroup CPU quota; 1 when neither can be read.
std::uint32_t available_threads();

// Kept by the status bar between frames.
struct StatsLineState {
  // The thread count is asked of the system at most once a second.
  double threads_checked_at = -1.0;
  std::uint32_t threads = 1;
  // The last line and what it was made of.
  std::string text;
  std::array<std::uint64_t, 5> made_of{~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
  // Set by tests: the thread count to report instead of the system's.
  std::function<std::uint32_t()> read_threads;
};

struct EngineStats {
  std::optional<std::uint32_t> preview_limit;
  float last_cook_ms = 0.f;
  const CookCache* cache = nullptr;  // none: 0 MB
};

// The statistics at 11 points in `muted`, one label.
void engine_stats_line(vrell::tk::Ui& ui, const EngineStats& stats, StatsLineState& state, vrell::tk::Color32 muted);

}  // namespace olv::gui
