#include "gui/shell/app.hpp"

#include <any>
#include <chrono>

#include "gui/control/control_methods.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

App::App(Session s, UiState state) : session(std::move(s)), ui_state(std::move(state)) {
  // Windows never reopen after a restart, nor does the held action.
  Windows& w = ui_state.windows;
  w.unsaved.reset();
  w.new_graph = w.export_window = w.about = w.preferences = w.shortcuts = w.home = false;
  ui_state.transient.frame_whole_graph = true;
  shell_build(*this);
}

std::unique_ptr<App> App::create(tk::CreationContext& cc, Session session) {
  std::optional<std::string> stored = cc.storage != nullptr ? cc.storage->get("ui") : std::nullopt;
  UiState state = load_ui_state(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  auto app = std::make_unique<App>(std::move(session), std::move(state));
  shell_start(*app);
  app->ready = true;
  return app;
}

std::expected<Json, EngineError> App::run_engine_command(std::string_view id, const Json& args, bool own_step) {
  if (on_engine_command) on_engine_command(id, args);
  return own_step ? session.execute_command(id, args) : session.dispatch_command(id, args);
}

void App::after_document_command(std::string_view id) { gui::after_document_command(shell, id); }

void App::raw_input_hook(tk::Context&, tk::RawInput& raw) { (void)injected_input.feed_next(raw.events); }

void App::logic(tk::Context& ctx, tk::Frame& frame) { update(ctx, frame); }

void App::ui(tk::Context& ctx, tk::Frame& frame) { draw(ctx, frame); }

void App::save(tk::SettingsStore& store) {
  // A state that cannot be written keeps the stored text.
  if (auto text = ui_state_settings_text(ui_state)) store.set("ui", std::move(*text));
}

void App::update(tk::Context& ctx, tk::Frame& frame) {
  // Screenshots of an earlier frame come back now.
  std::vector<tk::Screenshot> shots = frame.take_screenshots();
  if (!shots.empty()) deliver_control_screenshots(shots);

  // Frame clock and the smoothed frame rate; toasts past it go.
  const double t = ctx.input().time();
  if (t - frame_time > 0.0) {
    const float rate = static_cast<float>(1.0 / (t - frame_time));
    frames_per_second = 0.1f * rate + 0.9f * frames_per_second;
  }
  frame_time = t;
  begin_frame(messages, frame_time);

  // Theme, whenever either preference changed (always in the first frame).
  (void)update_theme(ctx, applied_theme, ui_state.prefs);

  shell_update_input(*this, ctx);

  // Control requests run now, on this thread.
  drain_control_requests(*this, ctx, frame);

  shell_update(*this, ctx, frame);

  // Another frame as long as synthetic input waits.
  if (!injected_input.empty()) ctx.request_repaint();
}

void App::draw(tk::Context& ctx, tk::Frame& frame) {
  const auto started = std::chrono::steady_clock::now();
  tk::Painter(ctx, tk::LayerId::background())
      .rect_filled(ctx.screen_rect(), tk::CornerRadius{}, theme_colors(ctx).colors[slot::background]);
  shell_draw(*this, ctx, frame);

  request_control_screenshots(parked_screenshots, frame, ctx);

  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  ui_draw_time_ms = ui_draw_time_ms == 0.0f ? ms : 0.1f * ms + 0.9f * ui_draw_time_ms;
}

}  // namespace olv::gui
