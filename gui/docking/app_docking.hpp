#pragma once
// The application's side of docking: its panels' titles, rules and sizes
// (the tab viewer), the default workspace and the graph panel's rules, the
// show/hide/toggle operations of the view actions, the per-frame dock area,
// and reading a stored workspace.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/ui/docking/geometry.hpp"
#include "vrell-libs/ui/docking/tab_viewer.hpp"

namespace vrell::tk {
class Frame;
}
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv::gui {

using vrell::Panel;

// What the docking code reads of the application object. The shell fills it
// in, in the same record every frame (its texts keep their room); until the
// shell exists, tests do.
struct DockAppState {
  std::vector<std::string> graph_names;  // of the active package
  std::size_t active_graph = 0;
  std::string mesh_name = "Sphere";
  std::string view2d_title = "2D View";
  std::string properties_title = "Properties";
  std::uint8_t action_gate = 255;  // 255: every action is allowed
  vrell::WorkspaceState dock;
  std::vector<vrell::Monitor> monitors;  // the current monitors, from the platform
  // The main window's frame, through which floating panels open OS windows
  // of their own; none keeps them inside the main window.
  vrell::tk::Frame* frame = nullptr;
  // Keys typed in native panel windows that nothing there took: they reach
  // the main window's input in the next frame (its shortcuts).
  std::vector<vrell::tk::Event> forwarded_keys;
  // Files dropped on native panel windows, handled as drops on the main one.
  std::vector<std::string> dropped_paths;
  // The translation of a fixed UI text (identity unless the language has
  // one), in text that lives as long as the program.
  std::string_view (*tr)(std::string_view) = [](std::string_view s) { return s; };
  // Where the tab viewer makes each panel's title (`tab_title`).
  std::array<std::string, vrell::kPanelCount> titles;
  // Panel bodies: the graph editor, the 3D and 2D views and the shell's
  // panel dispatch for the others. Each may change the application state.
  std::function<void(DockAppState&, vrell::tk::Ui&, Panel)> draw_panel;
};

// The application's tab viewer: content, title, rules, size limits, floating
// size and tab label; library defaults for the rest.
class AppTabViewer final : public vrell::TabViewer {
 public:
  explicit AppTabViewer(DockAppState& app) : app_(app) {}
  void tab_content(vrell::tk::Ui& ui, Panel p) override;
  std::string_view tab_title(Panel p) override;
  vrell::PanelRules tab_rules(Panel p) override;
  vrell::SizeLimits tab_size_limits(Panel p) override;
  std::optional<std::array<float, 2>> tab_floating_size(Panel p) override;
  // The title panel's title; when blank, the first non-blank one of the
  // tree's tab groups.
  std::string native_window_title(const vrell::DockNode& root, std::optional<Panel> title_panel) override;
  vrell::WidgetText tab_label_text(vrell::tk::Ui& ui, Panel p, std::string text, const vrell::FontId& font,
                                   vrell::Color32 color) override;

 private:
  DockAppState& app_;
};

// The workspace a new user sees; a new value on every call.
vrell::Workspace default_workspace();
vrell::DockNode layout_node_split(vrell::SplitAxis axis, vrell::DockNode first, vrell::DockNode second, float ratio);
// None when the graph panel keeps its rules, else the first broken rule's text.
std::optional<std::string> check_graph_rules(const vrell::Workspace& ws);
std::optional<Panel> panel_for_view_action(std::string_view action_id);

// Visibility with the graph rules; refusals are logged.
void show_panel(vrell::WorkspaceState& state, Panel p);
void toggle_panel(vrell::WorkspaceState& state, Panel p);
// "ui.resetLayout".
void reset_layout(vrell::WorkspaceState& state);

// Reads the `dock` value of the stored GUI state; never fails.
vrell::WorkspaceState read_workspace(const Json& value);

// The dock style of the application: the toolkit's default with the
// application's font size, sizes, theme colours and switches.
vrell::DockStyle app_dock_style(vrell::tk::Context& ctx);
// Draws the docked panels into the ui's area for one frame and commits the
// user's docking operations under the application's rules. The layout is
// drawn from a copy kept in the toolkit's memory, renewed only when the
// workspace's layout changed; when a panel changes the workspace while
// drawing, the frame's operations are dropped.
inline constexpr std::uint64_t kDockAreaId = 0x6f6c76646f636b31;  // fixed across frames and runs
void show_dock_area(DockAppState& app, vrell::tk::Ui& ui);

// Docking diagnostics, target "olvenic_gui::docking", level warning. The
// program installs no sink; without one the records are dropped.
struct DockLogRecord {
  std::string target;
  std::string message;
};
using DockLogSink = std::function<void(const DockLogRecord&)>;
void set_dock_log_sink(DockLogSink sink);
void dock_log(std::string message);

}  // namespace olv::gui
