#include "gui/shell/app.hpp"

#include <any>
#include <chrono>

#include "formats/codecs/export_image.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "gui/control/control_methods.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/paint/painter.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

std::array<std::uint8_t, 3> theme_background(Brightness brightness) {
  switch (brightness) {
    case Brightness::Dark: return {0x0b, 0x0d, 0x12};
    case Brightness::MediumLight: return {0xc4, 0xca, 0xd4};
    case Brightness::Light: return {0xe6, 0xe9, 0xee};
    case Brightness::MediumDark: break;
  }
  return {0x1b, 0x1f, 0x27};
}

App::App(Session s, UiState state) : session(std::move(s)), ui_state(std::move(state)) {
  // Windows never reopen after a restart, nor does the held action.
  Windows& w = ui_state.windows;
  w.unsaved.reset();
  w.new_graph = w.export_window = w.about = w.preferences = w.shortcuts = w.home = false;
  ui_state.transient.frame_whole_graph = true;
}

std::unique_ptr<App> App::create(tk::CreationContext& cc, Session session) {
  std::optional<std::string> stored = cc.storage != nullptr ? cc.storage->get("ui") : std::nullopt;
  UiState state = load_ui_state(stored ? std::optional<std::string_view>(*stored) : std::nullopt);
  auto app = std::make_unique<App>(std::move(session), std::move(state));
  shell_start(*app);
  app->ready = true;
  return app;
}

void App::after_document_command(std::string_view id) { gui::after_document_command(shell, id); }

void App::raw_input_hook(tk::Context&, tk::RawInput& raw) {
  if (injected_input.empty()) return;
  InputBatch batch = std::move(injected_input.front());
  injected_input.pop_front();
  for (tk::Event& e : batch) raw.events.push_back(std::move(e));
}

void App::logic(tk::Context& ctx, tk::Frame& frame) { update(ctx, frame); }

void App::ui(tk::Context& ctx, tk::Frame& frame) { draw(ctx, frame); }

void App::save(tk::SettingsStore& store) {
  // A state that cannot be written keeps the stored text.
  if (auto text = ui_state_settings_text(ui_state)) store.set("ui", std::move(*text));
}

void App::update(tk::Context& ctx, tk::Frame& frame) {
  deliver_control_screenshots(ctx, frame);

  // Frame clock and the smoothed frame rate.
  const double t = ctx.input().time();
  if (t - frame_time > 0.0) {
    const float rate = static_cast<float>(1.0 / (t - frame_time));
    frames_per_second = 0.1f * rate + 0.9f * frames_per_second;
  }
  frame_time = t;

  // Theme, whenever either preference changed (always in the first frame).
  const std::array<std::uint8_t, 2> wanted{static_cast<std::uint8_t>(ui_state.prefs.brightness),
                                           static_cast<std::uint8_t>(ui_state.prefs.accent)};
  if (wanted != applied_theme) {
    background_ = theme_background(ui_state.prefs.brightness);
    applied_theme = wanted;
  }

  shell_update_input(*this, ctx);

  // Control requests run now, on this thread.
  drain_control_requests(*this, ctx, frame);

  shell_update(*this, ctx, frame);

  // Another frame as long as synthetic input waits.
  if (!injected_input.empty()) ctx.request_repaint();
}

void App::draw(tk::Context& ctx, tk::Frame& frame) {
  const auto started = std::chrono::steady_clock::now();
  const auto [r, g, b] = background_;
  tk::Painter(ctx, tk::LayerId::background()).rect_filled(ctx.screen_rect(), tk::CornerRadius{}, tk::Color32::rgb(r, g, b));
  shell_draw(*this, ctx, frame);

  request_control_screenshots(ctx, frame);

  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - started).count();
  ui_draw_time_ms = ui_draw_time_ms == 0.0f ? ms : 0.1f * ms + 0.9f * ui_draw_time_ms;
}

namespace {

// The user data of a window screenshot: where its answers go. Dropped
// without an answer when the screenshot never comes, which closes the
// reply channels (the connections then answer "timeout").
struct ScreenshotReplies {
  std::vector<PendingScreenshot> waiting;
};

Json window_screenshot_reply(const tk::ImageData& image) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(image.pixels.size() * 4);
  for (const tk::Color32& c : image.pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  auto png = encode_rgba8_png(rgba, image.width, image.height);
  if (!png) return control_error_reply_str("could not encode the screenshot");
  std::string text;
  append_base64(text, *png);
  return control_ok_reply(Json(JsonObject::from_sorted_entries(
      {{"height", Json(image.height)}, {"png", Json(std::move(text))}, {"width", Json(image.width)}})));
}

}  // namespace

void App::request_control_screenshots(tk::Context& ctx, tk::Frame& frame) {
  if (parked_screenshots.empty()) return;
  auto replies = std::make_shared<ScreenshotReplies>();
  replies->waiting = std::move(parked_screenshots);
  parked_screenshots.clear();
  frame.send(tk::vc::Screenshot{tk::ScreenshotRequest{std::any(std::move(replies))}});
  frame.send(tk::vc::KeepPaintingWhileHidden{true});
  ctx.request_repaint();
}

void App::deliver_control_screenshots(tk::Context& ctx, tk::Frame& frame) {
  for (tk::Screenshot& shot : frame.take_screenshots()) {
    auto* replies = std::any_cast<std::shared_ptr<ScreenshotReplies>>(&shot.user_data);
    if (replies == nullptr || !*replies || !shot.image) continue;
    const Json reply = window_screenshot_reply(*shot.image);
    for (PendingScreenshot& p : (*replies)->waiting) (void)p.reply.send(Json(reply));
    ctx.request_repaint();
  }
}

}  // namespace olv::gui
