#include "gui/shell/app.hpp"

#include <algorithm>

#include <any>
#include <chrono>

#include "gui/control/control_methods.hpp"
#include "gui/export/export_window.hpp"
#include "gui/windows/window_bodies.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/drops.hpp"
#include "gui/property/edit_target.hpp"
#include "gui/property/properties_panel.hpp"
#include "gui/shell/guarded.hpp"
#include "vrell-libs/ui/docking/render/native_input.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

OlvenicApp::~OlvenicApp() {
  // A worker left running would use the engine's thread pool while the
  // program's static objects go away.
  finish_view3d_jobs(view3d);
  finish_background_cook(cook);
  finish_template_preview_workers();
}

OlvenicApp::OlvenicApp(Session s, UiState state) : session(std::move(s)), ui_state(std::move(state)) {
  // Windows never reopen after a restart, nor does the held action.
  Windows& w = ui_state.windows;
  w.unsaved.reset();
  w.new_graph = w.export_window = w.about = w.preferences = w.shortcuts = w.home = false;
  ui_state.transient.frame_whole_graph = true;
  shell_build(*this);
  install_properties_panel(*this);
  install_export_window(*this);
}

std::unique_ptr<OlvenicApp> OlvenicApp::create(tk::CreationContext& cc, Session session) {
  std::optional<std::string> stored = cc.storage != nullptr ? cc.storage->get("ui") : std::nullopt;
  UiState state = load_ui_state(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  auto app = std::make_unique<OlvenicApp>(std::move(session), std::move(state));
  shell_start(*app);
  // The template previews render on a worker of their own (tests leave the
  // starter unset, so no cards are rendered there).
  set_template_preview_starter([](Sender<TemplatePreviewBatch> batch, tk::Context& ctx) {
    std::vector<std::string> ids;
    for (const GraphTemplate& t : GRAPH_TEMPLATES) ids.emplace_back(t.id);
    return start_template_preview_worker(std::move(ids), std::move(batch),
                                         [repaint = ctx.repaint_handle()]() mutable { repaint.request_repaint(); });
  });
  app->ready = true;
  return app;
}

std::expected<Json, EngineError> OlvenicApp::run_engine_command(std::string_view id, const Json& args, bool own_step) {
  if (on_engine_command) on_engine_command(id, args);
  return own_step ? session.execute_command(id, args) : session.dispatch_command(id, args);
}

void OlvenicApp::after_document_command(std::string_view id) { gui::after_document_command(shell, id); }

void OlvenicApp::raw_input_hook(tk::Context& ctx, tk::RawInput& raw) {
  (void)injected_input.feed_next(raw.events);
  for (tk::Event& e : native_keys) raw.events.push_back(std::move(e));
  native_keys.clear();
  // Input crossing the dock's OS windows (body drags, redirected shortcuts).
  vrell::native_input_hook(ctx, tk::ViewportId::root(), raw);
}

void OlvenicApp::viewport_input_hook(tk::ViewportId viewport, tk::Context& ctx, tk::RawInput& raw) {
  vrell::native_input_hook(ctx, viewport, raw);
}

void OlvenicApp::logic(tk::Context& ctx, tk::Frame& frame) { app_update(*this, ctx, frame); }

void OlvenicApp::ui(tk::Context& ctx, tk::Frame& frame) { app_ui(*this, ctx, frame); }

void OlvenicApp::frame_output(tk::ViewportId viewport, const tk::FullOutput& out) {
  if (viewport == tk::ViewportId::root() && control_requests) {
    // Assigned in place: the nodes' memory is reused from frame to frame.
    drawn_access.nodes.resize(out.access.nodes.size());
    std::copy(out.access.nodes.begin(), out.access.nodes.end(), drawn_access.nodes.begin());
    drawn_access.focus = out.access.focus;
  }
}

void OlvenicApp::save(tk::SettingsStore& store) {
  // A state that cannot be written keeps the stored text.
  if (auto text = ui_state_settings_text(ui_state)) store.set("ui", std::move(*text));
}

void app_update(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  // Language and fonts before anything else.
  update_language_and_fonts(app.font_state, ctx, app.ui_state.prefs.language, app.ui_state.windows.preferences);

  // Screenshots of an earlier frame come back now.
  std::vector<tk::Screenshot> shots = frame.take_screenshots();
  if (!shots.empty()) deliver_control_screenshots(shots);

  // Frame clock and the smoothed frame rate; toasts past it go.
  const double t = ctx.input().time();
  const auto dt = static_cast<float>(t - app.frame_time);
  if (dt > 0.0f) app.frames_per_second = 0.1f * (1.0f / dt) + 0.9f * app.frames_per_second;
  app.frame_time = t;
  begin_frame(app.messages, app.frame_time);

  // Theme, whenever either preference changed (always in the first frame).
  (void)update_theme(ctx, app.applied_theme, app.ui_state.prefs);

  shell_update_input(app, ctx);
  handle_close_request(app, ctx, frame);

  // Control requests run now, on this thread.
  drain_control_requests(app, ctx, frame);

  // Answers of native file dialogs, against the state as it is now.
  update_file_dialogs(app, ctx);

  handle_dropped_files(app, ctx, frame);

  shell_update(app, ctx, frame);

  // Another frame as long as synthetic input waits.
  if (!app.injected_input.empty()) ctx.request_repaint();
}

void app_ui(OlvenicApp& app, tk::Context& ctx, tk::Frame& frame) {
  const auto started = std::chrono::steady_clock::now();
  tk::Painter(ctx, tk::LayerId::background())
      .rect_filled(ctx.screen_rect(), tk::CornerRadius{}, theme_colors(ctx).colors[slot::background]);
  refresh_edit_target(app.shell);
  shell_draw(app, ctx, frame);

  request_control_screenshots(app.parked_screenshots, frame, ctx);
  // Last: a queued file dialog starts once the frame is drawn.
  start_queued_file_dialog(app);

  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  app.ui_draw_time_ms = app.ui_draw_time_ms == 0.0f ? ms : 0.1f * ms + 0.9f * app.ui_draw_time_ms;
}

}  // namespace olv::gui
