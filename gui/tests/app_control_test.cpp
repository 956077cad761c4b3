// The control methods and their intake on the application object, driven
// through the headless app harness.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/sbs_library.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "gui/control/control_methods.hpp"
#include "gui/control/control_server.hpp"
#include "gui/control/panic_guard.hpp"
#include "gui/shell/app.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace olv::gui {
namespace app_control_test {

namespace tk = vrell::tk;
using testing::AppHarness;

Json parse(std::string_view text) {
  auto v = parse_json(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : Json();
}

std::string text(const Json& v) { return json_text(v); }

std::optional<Json> take(Receiver<Json>& r) {
  Received<Json> got = r.try_recv();
  return got.status == RecvStatus::Value ? std::move(got.value) : std::nullopt;
}

std::string error_of(const std::optional<Json>& reply) {
  if (!reply) return "(no reply)";
  const Json* e = reply->get("error");
  return e != nullptr && e->is_string() ? std::string(e->if_string()->view()) : "(no error) " + text(*reply);
}

TEST(ControlMethods, PingAndUnknownMethods) {
  AppHarness h;
  EXPECT_EQ(text(*h.call("ping")), R"({"ok":true,"result":"pong"})");
  // Byte for byte: capitals and the empty name are unknown.
  for (const char* name : {"PING", "ui.Set", "", "ui.screenshot "})
    EXPECT_EQ(error_of(h.call(name)), "unknown method `" + std::string(name) + "`");
}

TEST(ControlMethods, RequestsOfOneFrameRunInOrderAndScreenshotsWaitForADrawnFrame) {
  AppHarness h;
  Receiver<Json> shot1 = h.send("ui.screenshot");
  Receiver<Json> ping = h.send("ping");
  Receiver<Json> shot2 = h.send("ui.screenshot");
  Receiver<Json> set = h.send("ui.set", parse(R"({"graphCamera":{"zoom":2}})"));
  h.step();
  // Everything but the screenshots is answered in the frame it was taken.
  EXPECT_TRUE(take(ping).has_value());
  EXPECT_TRUE(take(set).has_value());
  EXPECT_FALSE(take(shot1).has_value());
  // One capture, asked for once, after the frame was drawn.
  EXPECT_EQ(h.frame().sent_of<tk::vc::Screenshot>().size(), 1u);
  EXPECT_EQ(h.frame().sent_of<tk::vc::KeepPaintingWhileHidden>().size(), 1u);
  h.step();
  std::optional<Json> a = take(shot1), b = take(shot2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(text(*a), text(*b));
  const Json* result = a->get("result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(text(*result->get("width")), "1600");
  EXPECT_EQ(text(*result->get("height")), "960");
  auto png = decode_base64(result->get("png")->if_string()->view());
  ASSERT_TRUE(png && png->size() > 33);
  const std::uint8_t* p = png->data();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p) + 1, 3), "PNG");
  EXPECT_EQ((p[16] << 24) | (p[17] << 16) | (p[18] << 8) | p[19], 1600);
  EXPECT_EQ((p[20] << 24) | (p[21] << 16) | (p[22] << 8) | p[23], 960);
  EXPECT_EQ(p[24], 8);  // bit depth
  EXPECT_EQ(p[25], 6);  // RGBA
}

TEST(ControlMethods, AScreenshotNeverDeliveredClosesItsReplyChannel) {
  AppHarness h;
  h.frame().set_capture([] { return std::shared_ptr<const tk::ImageData>(); });
  Receiver<Json> shot = h.send("ui.screenshot");
  h.run(2);
  EXPECT_EQ(shot.try_recv().status, RecvStatus::Closed);
}

TEST(ControlMethods, AnExceptionIsAnsweredAsAnInternalErrorAndClearsThePendingCook) {
  AppHarness h;
  h.step();
  h.app().on_engine_command = [](std::string_view, const Json&) { throw std::runtime_error("boom"); };
  // Through the menu: the shell's command guard catches it and reports it.
  EXPECT_EQ(text(*h.call("ui.menu.invoke", parse(R"({"id":"file.new"})"))), R"({"ok":true,"result":null})");
  EXPECT_EQ(h.app().messages.status, "internal error in command `file.new`: boom");
  // An engine command has a guard of its own.
  h.app().session.cook_pending = true;
  EXPECT_EQ(error_of(h.call("command.run", parse(R"({"id":"file.new"})"))),
            "internal error in command request: boom");
  EXPECT_FALSE(h.app().session.cook_pending);
  h.app().on_engine_command = [](std::string_view, const Json&) { throw 42; };
  EXPECT_EQ(error_of(h.call("command.run", parse(R"({"id":"file.new"})"))),
            "internal error in command request: unknown panic payload");
  // The next request is served normally.
  EXPECT_EQ(text(*h.call("ping")), R"({"ok":true,"result":"pong"})");
}

// What the frames sent to the window, the title (which follows the
// package) left out.
std::vector<tk::testing::TestFrame::Sent> sent_but_title(AppHarness& h) {
  std::vector<tk::testing::TestFrame::Sent> out;
  for (const auto& s : h.frame().sent())
    if (!std::holds_alternative<tk::vc::Title>(s.command)) out.push_back(s);
  return out;
}

TEST(ControlMethods, ResizeClampsToPointsAndLeavesTheMaximisedState) {
  struct Case {
    const char* params;
    float width, height;  // 0: refused
  };
  const Case cases[] = {
      {R"({"width":100,"height":10000})", 640.f, 7680.f},
      {R"({"width":-5,"height":700.5})", 640.f, 700.5f},
      {R"({"width":1200,"height":700})", 1200.f, 700.f},
      {R"({"width":"800","height":600})", 0.f, 0.f},
      {R"({"width":800})", 0.f, 0.f},
      {R"([800,600])", 0.f, 0.f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    AppHarness h;
    std::optional<Json> reply = h.call("ui.resize", parse(c.params));
    if (c.width == 0.f) {
      EXPECT_EQ(error_of(reply), "`width` and `height` (points, 640..7680) are required");
      EXPECT_TRUE(sent_but_title(h).empty());
      continue;
    }
    EXPECT_EQ(text(*reply), R"({"ok":true,"result":null})");
    const auto sent = sent_but_title(h);
    ASSERT_EQ(sent.size(), 2u);
    const auto* leave = std::get_if<tk::vc::Maximized>(&sent[0].command);
    const auto* size = std::get_if<tk::vc::InnerSize>(&sent[1].command);
    ASSERT_TRUE(leave && size);
    EXPECT_FALSE(leave->maximized);
    EXPECT_EQ(size->size.x, c.width);
    EXPECT_EQ(size->size.y, c.height);
  }
}

TEST(ControlMethods, CommandRunRecordsTheCommandAndKeepsPreferencesInLine) {
  AppHarness h;
  EXPECT_EQ(error_of(h.call("command.run", parse(R"({"id":5})"))), "`id` is required");
  EXPECT_EQ(error_of(h.call("command.run", parse(R"({"id":"graph.nope"})"))), "unknown command `graph.nope`");
  h.clear_commands();
  std::optional<Json> done = h.call("command.run", parse(R"({"id":"session.history","params":{"undoLimit":7}})"));
  EXPECT_EQ(error_of(done).substr(0, 10), "(no error)");
  EXPECT_EQ(h.app().session.undo_limit(), 7u);
  EXPECT_EQ(h.app().ui_state.prefs.history.undo_limit, 7u);
  ASSERT_EQ(h.commands().size(), 1u);
  EXPECT_EQ(h.commands()[0].id, "session.history");
  EXPECT_EQ(text(h.commands()[0].args), R"({"undoLimit":7})");
  // A failing one changes neither.
  (void)h.call("command.run", parse(R"({"id":"session.history","params":{"undoLimit":"x"}})"));
  EXPECT_EQ(h.app().ui_state.prefs.history.undo_limit, 7u);

  std::optional<Json> list = h.call("command.list", parse(R"({"filter":"session.hist"})"));
  ASSERT_TRUE(list);
  EXPECT_NE(text(*list).find("session.history"), std::string::npos);
  std::optional<Json> report = h.call("session.inspect");
  ASSERT_TRUE(report);
  EXPECT_EQ(text(*report->get("ok")), "true");
  EXPECT_FALSE(h.app().session.cook_pending);
}

// A package without graphs is reported like the command reports it.
TEST(ControlMethods, SessionInspectOfAPackageWithoutGraphs) {
  AppHarness h(Session(PackageDocument("e"), std::make_shared<SbsLibrary>()), UiState{});
  h.step();
  const std::optional<Json> report = h.call("session.inspect");
  ASSERT_TRUE(report);
  EXPECT_EQ(text(*report->get("ok")), "true") << text(*report);
  const std::expected<Json, EngineError> direct = h.app().session.execute_command("session.inspect", Json(JsonObject{}));
  ASSERT_TRUE(direct);
  EXPECT_EQ(*report->get("result"), *direct);
}

TEST(ControlMethods, MenuInvokeChecksTheIdBeforeRunning) {
  AppHarness h;
  EXPECT_EQ(error_of(h.call("ui.menu.invoke", parse("{}"))), "`id` is required");
  EXPECT_EQ(error_of(h.call("ui.menu.invoke", parse(R"({"id":"graph.nope"})"))),
            "menu item `graph.nope` is not implemented");
  const std::optional<Json> list = h.call("ui.menu.list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->get("result")->if_array()->size(), 58u);
}

TEST(ControlMethods, UiSetPatchesTheStateAndRepairsCameras) {
  AppHarness h;
  EXPECT_EQ(text(*h.call("ui.set", parse(R"({"graphCamera":{"zoom":1e39}})"))), R"({"ok":true,"result":null})");
  EXPECT_EQ(h.app().ui_state.graph_camera.zoom, 0.8f);
  const UiState before = h.app().ui_state;
  EXPECT_EQ(error_of(h.call("ui.set", parse(R"({"prefs":5})"))).substr(0, 18), "invalid UI state: ");
  EXPECT_EQ(h.app().ui_state, before);
}

TEST(ControlMethods, ViewScreenshotsNeedADrawnView) {
  // The 2D view draws the output node's 2 x 1 cooked image.
  PackageDocument doc("p");
  Graph g("g");
  (void)g.add_node("output", {0.f, 0.f});
  doc.graphs.push_back(std::move(g));
  Session session(std::move(doc), std::make_shared<SbsLibrary>());
  session.cook_pending = false;
  NodeResult cooked;
  cooked.outputs = std::make_shared<const std::vector<NodeOutput>>(std::vector<NodeOutput>{
      Image::from_pixel_fn(2, 1, true, [](std::uint32_t x, std::uint32_t) { return Rgba{1.f, 0.f, 0.f, 1.f - x}; })});
  cooked.key = 7;
  session.cook_result.nodes.insert_or_assign(NodeId{1}, std::move(cooked));
  AppHarness h(std::move(session), UiState{});
  EXPECT_EQ(error_of(h.call("view.screenshot")), "that view has not drawn anything yet");
  ASSERT_TRUE(h.app().view2d_image);
  // Only "2d" exactly names the 2D view.
  EXPECT_EQ(error_of(h.call("view.screenshot", parse(R"({"view":"2D"})"))), "that view has not drawn anything yet");
  std::optional<Json> shot = h.call("view.screenshot", parse(R"({"view":"2d"})"));
  ASSERT_TRUE(shot && shot->get("result"));
  EXPECT_EQ(text(*shot->get("result")->get("width")), "2");
}

TEST(AppFrame, SyntheticInputIsMergedOneBatchPerFrame) {
  AppHarness h;
  h.step();
  std::optional<Json> queued = h.call("ui.input", parse(R"({"events":[{"type":"move","pos":[10,20]},{"type":"move","pos":[30,40]}]})"), 1);
  EXPECT_EQ(text(*queued), R"({"ok":true,"result":{"frames":2}})");
  // The reply came in the frame the request was taken; the frames follow.
  h.step();
  EXPECT_EQ(h.ctx().input().pointer().hover_pos(), (std::optional<tk::Vec2>{tk::Vec2{10.f, 20.f}}));
  // Another frame is asked for while batches wait.
  EXPECT_EQ(h.toolkit().output().repaint_after, std::optional<double>(0.0));
  h.step();
  EXPECT_EQ(h.ctx().input().pointer().hover_pos(), (std::optional<tk::Vec2>{tk::Vec2{30.f, 40.f}}));
  EXPECT_TRUE(h.app().injected_input.empty());
}

// A "ui.input" click on a menu-bar title opens the menu as a user's click
// does, and it stays open in the frames after it until something closes it.
TEST(AppFrame, AScriptedClickOnAMenuTitleLeavesItsMenuOpen) {
  AppHarness h;
  h.run(2);
  const tk::AccessNode* file = h.toolkit().access().find_by_label("File");
  ASSERT_NE(file, nullptr);
  const tk::Vec2 at = file->rect.center();
  const std::string click = R"({"events":[{"type":"click","pos":[)" + std::to_string(at.x) + "," +
                            std::to_string(at.y) + "]}]}";
  ASSERT_TRUE(h.call("ui.input", parse(click), 1));
  h.run(3);  // moved, pressed, released
  for (int frame = 0; frame < 6; ++frame) {
    EXPECT_TRUE(h.ctx().any_popup_open()) << "closed " << frame << " frames after the click";
    h.step();
  }
  ASSERT_TRUE(h.call("ui.inspect"));
  h.run(2);
  EXPECT_TRUE(h.ctx().any_popup_open()) << "closed by an inspection";
  const tk::AccessNode* item = h.toolkit().access().find_by_label("Export outputs...");
  ASSERT_NE(item, nullptr);
  const std::string choose = R"({"events":[{"type":"click","pos":[)" + std::to_string(item->rect.center().x) + "," +
                             std::to_string(item->rect.center().y) + "]}]}";
  ASSERT_TRUE(h.call("ui.input", parse(choose), 1));
  h.run(4);
  EXPECT_TRUE(h.app().ui_state.windows.export_window);
  EXPECT_FALSE(h.ctx().any_popup_open());
}

TEST(AppFrame, FillsTheWindowWithTheThemeBackground) {
  AppHarness h({}, {64.f, 48.f});
  h.step();
  tk::testing::RgbaImage img = h.toolkit().render(tk::Color32::black());
  EXPECT_EQ(img.at(63, 0), tk::Color32::rgb(0x1b, 0x1f, 0x27));
  ASSERT_TRUE(h.call("ui.set", parse(R"({"prefs":{"brightness":"light"}})")));
  h.step();
  img = h.toolkit().render(tk::Color32::black());
  // Beside the menu bar: the toolbar and status bar strips fill the rest of so small a window.
  EXPECT_EQ(img.at(2, 20), tk::Color32::rgb(0xe6, 0xe9, 0xee));
}

TEST(AppFrame, TheStateIsSavedUnderUiAndReadBackWithWindowsClosed) {
  UiState state;
  state.prefs.brightness = Brightness::Light;
  state.windows.about = true;
  AppHarness h(state);
  EXPECT_FALSE(h.app().ui_state.windows.about);
  h.app().ui_state.windows.preferences = true;
  tk::SettingsStore store;  // no file: never written
  h.app().save(store);
  ASSERT_TRUE(store.get("ui").has_value());
  tk::Context ctx;
  tk::CreationContext cc{ctx, &store, ctx.repaint_handle()};
  std::unique_ptr<OlvenicApp> again = OlvenicApp::create(cc, Session::new_untitled());
  EXPECT_TRUE(again->ready);
  EXPECT_EQ(again->ui_state.prefs.brightness, Brightness::Light);
  EXPECT_FALSE(again->ui_state.windows.preferences);
  // No store, or a text that does not decode: the default state.
  store.set("ui", "(broken");
  EXPECT_EQ(OlvenicApp::create(cc, Session::new_untitled())->ui_state.prefs, UiState().prefs);
  tk::CreationContext none{ctx, nullptr, ctx.repaint_handle()};
  EXPECT_EQ(OlvenicApp::create(none, Session::new_untitled())->ui_state.prefs, UiState().prefs);
}

// A damaged "ui" text before the complete one (a file edited by hand, or
// two programs' saves mixed) gives way to it: nothing is reset.
TEST(AppFrame, ADamagedUiTextGivesWayToTheCompleteOneGivenAgain) {
  UiState state;
  state.prefs.brightness = Brightness::Light;
  AppHarness h(state);
  tk::SettingsStore saved;
  h.app().save(saved);
  std::string text = tk::SettingsStore::serialize({{"ui", *saved.get("ui")}});
  text.insert(text.find('\n') + 1, "    \"ui\": \"(prefs:(brightness:lig\",\n");
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("olvenic-repeated-ui-" + std::to_string(::getpid()) + ".ron");
  { std::ofstream(file, std::ios::binary) << text; }
  tk::SettingsStore store = tk::SettingsStore::load(file);
  std::filesystem::remove(file);
  tk::Context ctx;
  tk::CreationContext cc{ctx, &store, ctx.repaint_handle()};
  std::unique_ptr<OlvenicApp> again = OlvenicApp::create(cc, Session::new_untitled());
  EXPECT_EQ(again->ui_state.prefs.brightness, Brightness::Light);
  ASSERT_EQ(store.problems().size(), 1u);
  EXPECT_EQ(store.problems()[0], "\"ui\" at line 2: damaged; the one given again at line 3 is used");
}

TEST(ControlMethods, EveryMethodAnswersMangledParamsWithAReply) {
  const char* params[] = {
      "{}", "null", "[]", "7", "\"x\"", R"({"events":[{"type":"click","pos":[1,"a"]}]})",
      R"({"events":[{"type":"drag","from":[0,0],"to":[1e39,5],"steps":500}]})", R"({"events":{}})",
      R"({"width":1e308,"height":-1e308})", R"({"width":null,"height":[1]})", R"({"id":"","params":[]})",
      R"({"id":"edit.undo","params":{"merge":"yes"}})", R"({"id":"ui.","view":"2d"})", R"({"filter":5})",
      R"({"prefs":{"uiScale":"big"}})", R"({"graphCamera":{"pan":[1e300,-1e300],"zoom":-0}})",
      R"({"windows":{"unsaved":{"quit":null}}})", R"({"prefs":[1,2,3]})", R"({"recent":[[[[[]]]]]})"};
  std::mt19937 rng(67);
  AppHarness h({}, {64.f, 48.f});
  std::vector<std::string_view> names;
  for (const ControlMethod& m : control_methods()) names.push_back(m.name);
  names.push_back("ui.screenshot");
  for (int i = 0; i < 300; ++i) {
    const std::string_view method = names[rng() % names.size()];
    const char* p = params[rng() % std::size(params)];
    SCOPED_TRACE(std::string(method) + " " + p);
    Receiver<Json> reply = h.send(std::string(method), parse(p));
    h.run(method == "ui.screenshot" ? 2 : 1);
    std::optional<Json> got = take(reply);
    ASSERT_TRUE(got.has_value());
    ASSERT_NE(got->get("ok"), nullptr);
  }
}

// ---- the connection side of a request

TEST(ControlConnection, RequestsReachTheGuiThreadWithTheirIdsAndDefaults) {
  auto [sender, receiver] = make_channel<ControlRequest>();
  tk::Context ctx;
  std::thread gui([&receiver] {
    for (int i = 0; i < 2; ++i) {
      std::optional<ControlRequest> r = receiver.recv();
      if (!r) return;
      (void)r->reply.send(control_ok_reply(Json(JsonObject::from_sorted_entries(
          {{"method", Json(r->method)}, {"params", std::move(r->params)}}))));
    }
  });
  EXPECT_EQ(text(answer_control_line(R"({"id":[1,"a"],"method":"ping"})", sender, ctx.repaint_handle())),
            R"({"id":[1,"a"],"ok":true,"result":{"method":"ping","params":{}}})");
  // A method that is not a string is the empty one.
  EXPECT_EQ(text(answer_control_line(R"({"method":7,"params":[1,2]})", sender, ctx.repaint_handle())),
            R"({"id":null,"ok":true,"result":{"method":"","params":[1,2]}})");
  gui.join();
  EXPECT_EQ(text(answer_control_line("x\n", sender, ctx.repaint_handle())),
            R"({"error":"bad JSON: expected value at line 1 column 1","id":null,"ok":false})");
  // Nobody answers in time.
  EXPECT_EQ(text(answer_control_line(R"({"id":3,"method":"ping"})", sender, ctx.repaint_handle(),
                                     std::chrono::milliseconds(1))),
            R"({"error":"timeout","id":3,"ok":false})");
  // A request dropped unanswered, and a GUI that takes no more requests.
  // (The request that timed out is still queued; it goes first.)
  std::thread dropper([&receiver] {
    (void)receiver.recv();
    (void)receiver.recv();
  });
  EXPECT_EQ(text(answer_control_line(R"({"id":4})", sender, ctx.repaint_handle())),
            R"({"error":"timeout","id":4,"ok":false})");
  dropper.join();
  receiver.reset();
  EXPECT_EQ(text(answer_control_line(R"({"id":5})", sender, ctx.repaint_handle())),
            R"({"error":"timeout","id":5,"ok":false})");
}

TEST(ControlConnection, RepliesTakeTheRequestsId) {
  EXPECT_EQ(text(insert_reply_id(parse(R"({"id":1,"ok":true})"), Json("x"))), R"({"id":"x","ok":true})");
  EXPECT_EQ(text(insert_reply_id(Json(3), Json("x"))), "3");
  EXPECT_EQ(text(control_error_reply("")), R"({"error":"","ok":false})");
}

TEST(PanicGuard, MessagesOfWhatWasThrown) {
  const auto message = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return panic_message(std::current_exception());
    }
  };
  EXPECT_EQ(message(std::logic_error("a")), "a");
  EXPECT_EQ(message("b"), "b");
  EXPECT_EQ(message(std::string("c")), "c");
  EXPECT_EQ(message(1.5), "unknown panic payload");
  std::FILE* out = std::tmpfile();
  print_internal_error("x y", out);
  std::rewind(out);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, out), nullptr);
  EXPECT_STREQ(buf, "olvenic: internal error: x y\n");
  std::fclose(out);
}

}  // namespace app_control_test
}  // namespace olv::gui
