// The unsaved-changes prompt on a close asked for by the system (SIGTERM),
// and files dropped on the window from a drag source of the X
// drag-and-drop protocol.
#include <signal.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "apps/olvenic/tests/e2e/xdnd_source.hpp"

namespace unsaved_drop_test {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;

TEST(OlvenicDrop, UriListOfPaths) {
  const std::vector<std::filesystem::path> files = {"/tmp/a b/scene.GLB", "/x/%y"};
  EXPECT_EQ(uri_list(files), "file:///tmp/a%20b/scene.GLB\r\nfile:///x/%25y\r\n");
}

#ifdef OLVENIC_PATH

// The prompt's state as `ui.inspect` reports it (null while none is held).
Json unsaved_of(App& app) {
  const Json report = app.inspect();
  const Json* state = report.get("state");
  const Json* windows = state != nullptr ? state->get("windows") : nullptr;
  const Json* unsaved = windows != nullptr ? windows->get("unsaved") : nullptr;
  return unsaved != nullptr ? *unsaved : Json();
}

// Reports until the close request has reached the prompt (each report is
// answered in a frame of its own).
Json wait_for_prompt(App& app) {
  const auto deadline = Clock::now() + kPatience;
  Json unsaved;
  while (Clock::now() < deadline && (unsaved = unsaved_of(app)).is_null()) {
  }
  return unsaved;
}

// The texts of the toasts shown now.
std::vector<std::string> toast_texts(App& app) {
  std::vector<std::string> out;
  const Json report = app.inspect();
  if (const Json* toasts = report.get("toasts"); toasts != nullptr && toasts->is_array())
    for (const Json& t : *toasts->if_array())
      if (const Json* text = t.get("text"); text != nullptr && text->is_string())
        out.emplace_back(text->if_string()->view());
  return out;
}

// A binary glTF of one triangle.
std::vector<char> triangle_glb() {
  std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
  while (json.size() % 4 != 0) json += ' ';
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<char> out;
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + sizeof positions));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);  // JSON
  out.insert(out.end(), json.begin(), json.end());
  u32(sizeof positions);
  u32(0x004E4942);  // BIN
  const auto* p = reinterpret_cast<const char*>(positions);
  out.insert(out.end(), p, p + sizeof positions);
  return out;
}

TEST(OlvenicWindow, ClosingWithUnsavedChangesAsksFirst) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const Goldens goldens(OLVENIC_E2E_GOLDENS, OLVENIC_E2E_OUT);
  app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"uniform"}})"));
  app->settle();

  app->process().send_signal(SIGTERM);
  EXPECT_EQ(wait_for_prompt(*app), parse_or_null(R"({"kind":"quit"})"));
  app->settle();
  GoldenOptions options;
  options.tolerance = 6;
  options.allowed_off = 0.002;
  // The prompt alone (420 by 131 points, centred): what the dock area draws
  // around it is not its matter.
  options.region = PixelRect{588, 412, 424, 136};
  // The Discard button, in points (the window is 1600 by 960 points).
  options.points["Discard"] = Point{674, 525};
  GoldenResult prompt = goldens.match("unsaved_prompt", keep(app->screenshot(), "prompt"), options);
  EXPECT_TRUE(prompt.matched);

  // Escape cancels: the prompt goes, the window stays.
  app->input(JsonArray{key_event("Escape")});
  app->settle();
  EXPECT_TRUE(unsaved_of(*app).is_null());
  EXPECT_EQ(app->ok("ping"), Json("pong"));

  // Asked again, Discard lets the window close.
  app->process().send_signal(SIGTERM);
  EXPECT_EQ(wait_for_prompt(*app), parse_or_null(R"({"kind":"quit"})"));
  app->settle();
  keep(app->screenshot(), "asked-again");
  std::optional<Point> discard = prompt.point("Discard");
  ASSERT_TRUE(discard);
  // The program may end before the reply is written.
  (void)app->call("ui.input", json_object({{"events", Json(JsonArray{click_at(discard->x, discard->y)})}}));
  EXPECT_EQ(app->wait_exit(), exited_with(0)) << app->process().err();
}

TEST(OlvenicWindow, ADroppedMeshIsShown) {
  SKIP_WITHOUT_WINDOW();
  auto app = launch();
  ASSERT_NE(app, nullptr);
  const std::filesystem::path glb = app->tmpdir() / "scene.GLB";
  {
    const std::vector<char> bytes = triangle_glb();
    std::ofstream(glb, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  app->settle();
  const std::vector<std::filesystem::path> files = {glb};
  auto dropped = xdnd_drop_files(app->pid(), files, Clock::now() + kPatience);
  ASSERT_TRUE(dropped) << dropped.error();
  // The window said it finished once it took the list; the next frame
  // handles the drop.
  std::vector<std::string> toasts;
  const auto deadline = Clock::now() + kPatience;
  while (Clock::now() < deadline && (toasts = toast_texts(*app)).empty()) {
  }
  EXPECT_EQ(toasts, std::vector<std::string>{"Showing scene.GLB"});
  keep(app->screenshot(), "dropped");
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
}
#endif

}  // namespace unsaved_drop_test
