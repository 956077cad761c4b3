#pragma once
// The application object: owns the engine session and every piece of GUI
// state, lives on the GUI thread, and is run by the toolkit's shell through
// its operations: per frame the raw-input hook (one batch of synthetic
// input), logic (the frame update) and ui (the frame drawing); every 30
// seconds and at exit save (the GUI state under the settings key "ui").
#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/control/control_request.hpp"
#include "gui/cook/background_cook.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/canvas/canvas_helpers.hpp"
#include "gui/graph/canvas_state.hpp"
#include "gui/shell/app_frame.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/bars.hpp"
#include "gui/shell/panels.hpp"
#include "gui/thumbs/thumbnails.hpp"
#include "gui/view2d/view2d.hpp"
#include "gui/view3d/render_driver.hpp"
#include "gui/control/input.hpp"
#include "gui/control/popup_report.hpp"
#include "gui/control/screenshot.hpp"
#include "gui/function/function_edits.hpp"
#include "gui/graph/node_search_popup.hpp"
#include "gui/graph/pattern_edits.hpp"
#include "gui/i18n/fonts.hpp"
#include "gui/messages/messages.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/style/theme.hpp"
#include "gui/state/ui_state.hpp"
#include "gui/windows/dialog_windows.hpp"
#include "gui/shell/updates.hpp"
#include "vrell-libs/update/updater.hpp"
#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace olv::gui {

class OlvenicApp final : public vrell::tk::App {
 public:
  // A new object around the session and the GUI state (the build step of
  // `create`, which tests call directly): every window closed,
  // the held action dropped, the graph view due to frame its content.
  OlvenicApp(Session session, UiState state);
  // Waits for the cook and 3D view workers still running.
  ~OlvenicApp() override;
  // The object the shell runs: the state stored under "ui" when the shell
  // has a settings store and the text decodes, else the default state.
  static std::unique_ptr<OlvenicApp> create(vrell::tk::CreationContext& cc, Session session);

  // ---- shell operations
  void raw_input_hook(vrell::tk::Context& ctx, vrell::tk::RawInput& raw) override;
  void viewport_input_hook(vrell::tk::ViewportId viewport, vrell::tk::Context& ctx, vrell::tk::RawInput& raw) override;
  void logic(vrell::tk::Context& ctx, vrell::tk::Frame& frame) override;
  void ui(vrell::tk::Context& ctx, vrell::tk::Frame& frame) override;
  void save(vrell::tk::SettingsStore& store) override;
  // The X server went away: every modified package is autosaved at once,
  // for the next start to offer back.
  void on_display_lost() override;
  // Keeps what the main window drew for "ui.inspect".
  void frame_output(vrell::tk::ViewportId viewport, const vrell::tk::FullOutput& out) override;

  // Every engine command the object runs goes through here: as an undo step
  // of its own (`own_step`), or inside the open undo group.
  std::expected<Json, EngineError> run_engine_command(std::string_view id, const Json& args, bool own_step);
  // Sees each command before it runs (tests record them).
  std::function<void(std::string_view id, const Json& args)> on_engine_command;

  // After a document command succeeded: resets what refers to documents
  // that a command replaced or reloaded.
  void after_document_command(std::string_view id);

  // ---- state, in destruction order
  Session session;
  UiState ui_state;
  // Dispatch, actions, menus and shortcuts, and their frame state.
  AppShell shell{session, ui_state};
  ShellFrameState shell_frame;
  // The autosave deadline, the targets still being written, the log sink.
  AutosaveState autosave;
  // The packages that were active at least once (their stored view is
  // brought back the first time only).
  std::set<std::uint64_t> shown_documents;
  // The node-graph camera a complete stored state left on a graph of a
  // package file, until the first package after the start is shown (the
  // untouched start-up package, which has no file, aside): that graph
  // takes the camera back when it is the one, any other is framed.
  struct StoredGraphCamera {
    CameraGraph graph;
    GraphCamera camera;
    std::optional<std::uint64_t> startup_document;
  };
  std::optional<StoredGraphCamera> stored_graph_camera;
  // Present only with --control (also when the server failed to start).
  std::optional<Receiver<ControlRequest>> control_requests;
  // The status line and the toasts (the console is the session's log).
  MessageBoard messages;
  // Synthetic input from "ui.input", one frame of it per GUI frame.
  SyntheticInput injected_input;
  // What the dock area's drawing reads of the application, filled in again
  // every frame.
  DockAppState dock_area;
  // Keys typed in native panel windows that nothing there took, for the
  // next frame of the main window.
  std::vector<vrell::tk::Event> native_keys;
  // Files dropped on native panel windows, for the next frame's drop handling.
  std::vector<vrell::tk::DroppedFile> native_drops;
  // "ui.screenshot" requests waiting for a drawn frame.
  PendingScreenshots parked_screenshots;
  // Native file dialogs: at most one in flight, answers applied next frame.
  std::shared_ptr<DialogWake> dialog_wake = std::make_shared<DialogWake>();
  FileDialogRunner file_dialog = make_file_dialog_runner(dialog_wake);
  FileDialogHooks file_dialog_hooks;
  // Open while a path is typed in place of a dialog that could not be shown.
  std::optional<PathDialog> path_dialog;
  // The 2D view's last displayed image (its full-size display pixels).
  std::optional<ViewImage> view2d_image;
  // The 2D view's texture, its key and the histogram.
  View2dCache view2d;
  // The 3D view's render driver; its `last_image` is the view's screenshot.
  View3dPanelState view3d;
  // The pieces of the dialog windows built elsewhere.
  DialogHooks dialog_hooks;
  // Present when the application draws its own title bar.
  std::optional<vrell::ButtonLayout> window_buttons;
  bool check_updates_at_start = false;
  double frame_time = 0.0;
  float frames_per_second = 0.0f;
  float ui_draw_time_ms = 0.0f;
  // The main window's last accessibility tree, kept only while control
  // requests are taken ("ui.inspect" reports its popups and, asked for
  // them, widgets by label).
  vrell::tk::AccessTree drawn_access;
  // Brightness and accent last applied; none before the first frame.
  std::optional<AppliedTheme> applied_theme;
  // The Arabic fallback font, found and installed when first needed.
  FontState font_state;
  bool ready = false;
  // Node and library pictures.
  ThumbnailCaches thumbnails;
  // The status bar: a cook is running, how long the last one took, and
  // the statistics line's remembered parts.
  bool cooking = false;
  float last_cook_ms = 0.f;
  // The running background cook job, if any.
  BackgroundCook cook;
  StatsLineState stats_line;
  // The editors' node selections that the Properties title names.
  EditorSelections editor_selections;
  // What the Explorer, Library and Properties panels draw inside the
  // shell's panel bodies; empty until their owners install them.
  PanelBodies panel_bodies;
  // The node-graph canvas's hit lists, gesture and wire selection.
  GraphCanvasState graph_canvas;
  // Its node search popup; the FX-map and function editors while open.
  std::optional<NodeSearchPopup> node_search;
  std::optional<PatternEditorState> pattern_editor;
  std::optional<FunctionEditorState> function_editor;
  // What the FX-map or function canvas drew last.
  SubgraphCanvasCache subgraph_canvas;
  // The self-updater: the product's record, then the updater borrowing it
  // (destroyed first: a finished installation restarts the program, one
  // under way is waited for).
  vrell::update::AppIdentity update_identity = olvenic_update_identity();
  vrell::update::Updater updater{update_identity, "0.4.1", update_text_fn};
};

// The frame update (the logic operation): screenshots delivered by the
// shell are answered, the frame clock and frame rate move on and expired
// toasts go, the theme is applied when its preferences changed, the waiting
// control requests run, and another frame is asked for while synthetic
// input waits.
// Web addresses asked for in this frame while no `xdg-open` is on PATH
// (`found` says whether a program is there): a toast and a console line
// for each, naming what to install.
bool program_on_path(std::string_view program);
void report_unopenable_urls(OlvenicApp& app, const vrell::tk::Context& ctx,
                            const std::function<bool(std::string_view)>& found = program_on_path);

// Start-up, when stored settings were reset field by field: the old
// settings file copied beside it as "{file}.before-reset", and one message
// naming what was reset on standard error and in the console.
void report_reset_settings(OlvenicApp& app, const vrell::tk::SettingsStore* store, const std::vector<std::string>& reset);

void app_update(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);
// The frame drawing (the ui operation): the window in the theme's
// background, then the parked screenshot requests turned into a screenshot
// of this frame; the time it took is kept smoothed.
void app_ui(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);

}  // namespace olv::gui
