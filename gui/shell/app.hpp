#pragma once
// The application object: owns the engine session and every piece of GUI
// state, lives on the GUI thread, and is run by the toolkit's shell through
// its operations: per frame the raw-input hook (one batch of synthetic
// input), logic (the frame update) and ui (the frame drawing); every 30
// seconds and at exit save (the GUI state under the settings key "ui").
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.hpp"
#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/control/control_request.hpp"
#include "gui/shell/app_frame.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/state/ui_state.hpp"
#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace olv::gui {

// The input events of one GUI frame of synthetic input.
using InputBatch = std::vector<vrell::tk::Event>;

// A parked "ui.screenshot" request: only where its answer goes.
struct PendingScreenshot {
  Sender<Json> reply;
};

// The image a view displayed last: RGBA bytes, rows from the top.
struct ViewImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

class App final : public vrell::tk::App {
 public:
  // A new object around the session and the GUI state: every window closed,
  // the held action dropped, the graph view due to frame its content.
  App(Session session, UiState state);
  // The object the shell runs: the state stored under "ui" when the shell
  // has a settings store and the text decodes, else the default state.
  static std::unique_ptr<App> create(vrell::tk::CreationContext& cc, Session session);

  // ---- shell operations
  void raw_input_hook(vrell::tk::Context& ctx, vrell::tk::RawInput& raw) override;
  void logic(vrell::tk::Context& ctx, vrell::tk::Frame& frame) override;
  void ui(vrell::tk::Context& ctx, vrell::tk::Frame& frame) override;
  void save(vrell::tk::SettingsStore& store) override;

  // The frame update and the frame drawing (the operations above run them).
  void update(vrell::tk::Context& ctx, vrell::tk::Frame& frame);
  void draw(vrell::tk::Context& ctx, vrell::tk::Frame& frame);

  // Turns the parked screenshot requests into one screenshot of this frame
  // (after it has been drawn), and answers those the shell delivered.
  void request_control_screenshots(vrell::tk::Context& ctx, vrell::tk::Frame& frame);
  void deliver_control_screenshots(vrell::tk::Context& ctx, vrell::tk::Frame& frame);

  // After a document command succeeded: resets what refers to documents
  // that a command replaced or reloaded.
  void after_document_command(std::string_view id);

  // The background of the window: slot 0 of the current theme.
  std::array<std::uint8_t, 3> background() const { return background_; }

  // ---- state, in destruction order
  Session session;
  UiState ui_state;
  // Dispatch, actions, menus and shortcuts, and their frame state.
  AppShell shell{session, ui_state};
  ShellFrameState shell_frame;
  // Present only with --control (also when the server failed to start).
  std::optional<Receiver<ControlRequest>> control_requests;
  std::string status_text;
  // Synthetic input from "ui.input", one batch per frame.
  std::deque<InputBatch> injected_input;
  std::vector<PendingScreenshot> parked_screenshots;
  // The 2D and 3D views' last displayed images.
  std::optional<ViewImage> view2d_image;
  std::optional<ViewImage> view3d_image;
  // Present when the application draws its own title bar.
  std::optional<vrell::ButtonLayout> window_buttons;
  bool check_updates_at_start = false;
  double frame_time = 0.0;
  float frames_per_second = 0.0f;
  float ui_draw_time_ms = 0.0f;
  // Brightness and accent last applied; 255: none yet.
  std::array<std::uint8_t, 2> applied_theme{255, 255};
  bool ready = false;

 private:
  std::array<std::uint8_t, 3> background_{0x1b, 0x1f, 0x27};
};

// Applies the theme of the two preferences: the window background for now.
std::array<std::uint8_t, 3> theme_background(Brightness brightness);

}  // namespace olv::gui
