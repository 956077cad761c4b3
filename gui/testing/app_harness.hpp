#pragma once
// The application object on the toolkit's headless harness: frames run as
// the shell runs them (raw-input hook, logic, ui) with a headless frame
// that records viewport commands and delivers screenshots; control
// requests go in as a connection thread sends them; every engine command
// the object runs is recorded.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "gui/shell/app.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace olv::gui::testing {

struct RecordedCommand {
  std::string id;
  Json args;
};

class AppHarness {
 public:
  explicit AppHarness(UiState state = {}, vrell::tk::Vec2 size = {1600.f, 960.f});
  AppHarness(Session session, UiState state, vrell::tk::Vec2 size = {1600.f, 960.f});

  OlvenicApp& app() { return *app_; }
  vrell::tk::testing::Harness& toolkit() { return toolkit_; }
  vrell::tk::Context& ctx() { return toolkit_.ctx(); }
  vrell::tk::testing::TestFrame& frame() { return frame_; }

  // One frame: the app's raw-input hook, then logic and ui.
  const vrell::tk::FullOutput& step();
  void run(int frames);
  // Opens the menu-bar menu titled `title` with a click on its title and
  // leaves the pointer resting there; where it rests, or none when there is
  // no such title or no menu opened.
  std::optional<vrell::tk::Vec2> open_menu(std::string_view title);

  // Sends a control request as a connection thread does (it runs in the
  // next frame); the receiver gets the reply.
  Receiver<Json> send(std::string method, Json params = Json(JsonObject()));
  // Sends a request and runs frames until its reply came (at most
  // `max_frames`); none when it never came.
  std::optional<Json> call(std::string method, Json params = Json(JsonObject()), int max_frames = 4);

  // Engine commands run so far, in order.
  const std::vector<RecordedCommand>& commands() const { return commands_; }
  void clear_commands() { commands_.clear(); }

 private:
  vrell::tk::testing::Harness toolkit_;
  vrell::tk::testing::TestFrame frame_;
  std::unique_ptr<OlvenicApp> app_;
  Sender<ControlRequest> requests_;
  std::vector<RecordedCommand> commands_;
  std::vector<std::move_only_function<void()>> held_view3d_jobs_;
};

}  // namespace olv::gui::testing
