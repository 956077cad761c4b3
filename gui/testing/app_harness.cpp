#include "gui/testing/app_harness.hpp"

namespace olv::gui::testing {

namespace tk = vrell::tk;

AppHarness::AppHarness(UiState state, tk::Vec2 size) : AppHarness(Session::new_untitled(), std::move(state), size) {}

AppHarness::AppHarness(Session session, UiState state, tk::Vec2 size) : toolkit_(size), frame_(size) {
  app_ = std::make_unique<OlvenicApp>(std::move(session), std::move(state));
  app_->ready = true;
  // The headless frame opens no OS windows: floating panels stay in the
  // main window as they are drawn there.
  app_->shell_frame.native_windows = false;
  // Cook jobs run to the end as they start: their message is seen in the
  // next frame, so frames stay deterministic.
  app_->cook.start_thread = [](std::string_view, std::move_only_function<void()>& body) {
    body();
    return 0;
  };
  // 3D view renders are held, never run: no worker outlives the test, and
  // tests that want pictures install their own starter.
  app_->view3d.start_thread = [this](std::string_view, std::move_only_function<void()>& body) {
    held_view3d_jobs_.push_back(std::move(body));
    return 0;
  };
  auto [sender, receiver] = make_channel<ControlRequest>();
  requests_ = std::move(sender);
  app_->control_requests = std::move(receiver);
  app_->on_engine_command = [this](std::string_view id, const Json& args) {
    commands_.push_back({std::string(id), args});
  };
}

const tk::FullOutput& AppHarness::step() {
  tk::RawInput raw;
  app_->raw_input_hook(toolkit_.ctx(), raw);
  for (tk::Event& e : raw.events) toolkit_.push(std::move(e));
  return tk::testing::run_frame(toolkit_, frame_, [this](tk::Context& ctx, tk::Frame& frame) {
    app_->logic(ctx, frame);
    app_->ui(ctx, frame);
  });
}

void AppHarness::run(int frames) {
  for (int i = 0; i < frames; ++i) step();
}

std::optional<vrell::tk::Vec2> AppHarness::open_menu(std::string_view title) {
  const vrell::tk::AccessNode* node = toolkit_.access().find_by_label(title);
  if (node == nullptr) return std::nullopt;
  const vrell::tk::Vec2 at = node->rect.center();
  toolkit_.move(at);
  step();
  toolkit_.press(at);
  step();
  toolkit_.release(at);
  run(3);
  if (!ctx().any_popup_open()) return std::nullopt;
  return at;
}

Receiver<Json> AppHarness::send(std::string method, Json params) {
  auto [request, reply] = ControlRequest::make(std::move(method), std::move(params));
  (void)requests_.send(std::move(request));
  return std::move(reply);
}

std::optional<Json> AppHarness::call(std::string method, Json params, int max_frames) {
  Receiver<Json> reply = send(std::move(method), std::move(params));
  for (int i = 0; i < max_frames; ++i) {
    step();
    Received<Json> r = reply.try_recv();
    if (r.status == RecvStatus::Value) return std::move(r.value);
  }
  return std::nullopt;
}

}  // namespace olv::gui::testing
