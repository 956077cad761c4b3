// The shell on a real X display (run inside Xvfb by CTest): windows and
// their pixels, input from the X server, viewport commands, screenshots,
// the operation order and the settings file.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vrell-libs/toolkit/shell_sdl/app.hpp"
#include "vrell-libs/toolkit/shell_sdl/lsan_suppressions.hpp"
#include "vrell-libs/toolkit/testing/raster.hpp"
#include "vrell-libs/toolkit/shell_sdl/tests/display/read_back.hpp"

// Last: Xlib defines macros that clash with ordinary names.
#include <X11/Xlib.h>

namespace vrell::tk {
namespace display_test {

namespace fs = std::filesystem;

const ViewportId kSecond = ViewportId::of("second");

// Draws a fixed scene per viewport and records what the shell hands it.
class TestApp final : public App {
 public:
  std::vector<std::string>* calls = nullptr;
  std::vector<std::vector<Event>> frames;  // raw events per main-window frame
  std::vector<std::function<void(Frame&)>> script;  // one step per frame
  std::vector<Screenshot> screenshots;
  std::vector<std::uint64_t> screenshot_frames;
  std::uint64_t frame_nr = 0;
  bool second_window = false;
  bool cancel_close = false;
  std::vector<bool> close_requests;
  std::vector<std::string> drops;
  std::vector<MonitorInfo> monitors;
  std::vector<Vec2> second_moves;
  std::vector<ViewportId> hooked;
  int second_hooked_texts = 0;
  Context* second_ctx = nullptr;
  // The main window's context and state, as of the last frame.
  Context* main_ctx = nullptr;
  ViewportInfo root_info;
  // Read-backs of the windows' next drawn frames (screenshots without user
  // data), asked for by the tests.
  ReadBack main_shot, second_shot;
  DisplayServer server = DisplayServer::Headless;
  // The main window's frames painted so far, and what the last one painted.
  std::uint64_t painted_frames = 0;
  Damage last_painted;

  void frame_painted(ViewportId id, const Damage& painted) override {
    if (id != ViewportId::root()) return;
    ++painted_frames;
    last_painted = painted;
  }
  void raw_input_hook(Context&, RawInput& raw) override {
    if (calls) calls->push_back("hook");
    frames.push_back(raw.events);
  }
  void viewport_input_hook(ViewportId id, Context&, RawInput& raw) override {
    hooked.push_back(id);
    // A forwarded event: the window's frame sees it.
    raw.events.push_back(ev::Text{"hooked"});
  }
  void logic(Context&, Frame& frame) override {
    if (calls) calls->push_back("logic");
    for (Screenshot& s : frame.take_screenshots()) {
      if (!s.user_data.has_value()) {
        main_shot.image = s.image;
        continue;
      }
      screenshots.push_back(std::move(s));
      screenshot_frames.push_back(frame_nr);
    }
    if (main_shot.asked) {
      frame.send(vc::Screenshot{});
      main_shot.asked = false;
    }
    close_requests.push_back(frame.info().close_requested);
    if (monitors.empty()) monitors = frame.monitors();
    server = frame.display_server();
    for (const DroppedFile& d : frame.dropped_files()) drops.push_back(std::to_string(frame_nr) + " " + d.path);
    if (frame.info().close_requested && cancel_close) frame.send(vc::CancelClose{});
  }
  void ui(Context& ctx, Frame& frame) override {
    if (calls) calls->push_back("ui");
    main_ctx = &ctx;
    root_info = frame.info();
    // A texture loaded through the context reaches the window's renderer.
    if (!probe) probe = ctx.load_texture("probe", ImageData::filled(2, 2, kProbe), TextureOptions::nearest_repeat()).value();
    paint_scene(ctx, fill, *probe);
    if (frame_nr < script.size() && script[frame_nr]) script[frame_nr](frame);
    if (second_window) {
      ViewportBuilder b;
      b.title = "second";
      b.inner_size = Vec2{320.f, 200.f};
      b.position = Vec2{1620.f, 40.f};
      b.decorations = false;
      b.taskbar = false;
      frame.show_viewport_immediate(kSecond, b, [this](Context& c, Frame& f) {
        second_ctx = &c;
        second_shot.on_frame(f);
        for (const Event& e : c.input().events()) {
          if (auto* m = std::get_if<ev::PointerMoved>(&e)) second_moves.push_back(m->pos);
          if (auto* t = std::get_if<ev::Text>(&e); t && t->text == "hooked") ++second_hooked_texts;
        }
        paint_scene(c, Color32::rgb(30, 90, 220));
      });
    }
    ++frame_nr;
  }
  void save(SettingsStore& store) override {
    if (calls) calls->push_back("save");
    store.set("ui", "(frames: " + std::to_string(frame_nr) + ")");
  }
  void on_exit() override {
    if (calls) calls->push_back("on_exit");
  }

  std::optional<TextureId> probe;
  Color32 fill = Color32::rgb(200, 60, 30);
  static constexpr Color32 kProbe = Color32::rgb(255, 0, 255);

  static void paint_scene(Context& ctx, Color32 fill, std::optional<TextureId> texture = std::nullopt) {
    Painter p = ctx.layer_painter(LayerId::background());
    if (texture) p.image(*texture, {{300, 10}, {340, 50}}, {{0, 0}, {1, 1}}, Color32::white());
    p.rect({{10, 10}, {150, 90}}, CornerRadius::same(8), fill, {2.f, Color32::white()});
    p.circle_filled({200, 60}, 30.f, Color32::premultiplied(0, 100, 0, 160));
    p.line_segment({5, 150}, {300, 120}, {3.f, Color32::rgb(250, 250, 0)});
  }
};

NativeOptions main_options(const fs::path& settings) {
  NativeOptions o;
  o.app_name = "Olvenic";
  o.viewport.title = "Olvenic";
  o.viewport.inner_size = Vec2{1600.f, 960.f};
  o.viewport.min_inner_size = Vec2{960.f, 600.f};
  o.viewport.position = Vec2{0.f, 0.f};
  o.settings_path = settings;
  o.vsync = false;
  auto icon = std::make_shared<IconData>();
  icon->width = icon->height = 256;
  icon->rgba.assign(256 * 256 * 4, 0x80);
  o.icon = icon;
  return o;
}

struct Running {
  std::unique_ptr<Shell> shell;
  TestApp* app = nullptr;
  explicit Running(NativeOptions o, std::function<void(TestApp&)> setup = {}) {
    auto s = Shell::start(std::move(o), [&](CreationContext&) {
      auto a = std::make_unique<TestApp>();
      app = a.get();
      if (setup) setup(*a);
      return a;
    });
    if (!s) throw std::runtime_error(s.error());
    shell = std::move(*s);
  }
  // Frames until `done` holds (at most ~3 s).
  bool frames_until(const std::function<bool()>& done) {
    for (int i = 0; i < 300; ++i) {
      shell->run_frame();
      if (done()) return true;
      SDL_Delay(10);
    }
    return false;
  }
};

fs::path temp_settings(const char* name) {
  return fs::temp_directory_path() / ("vrell-display-" + std::to_string(::getpid()) + "-" + name + ".ron");
}

int max_diff(Color32 a, Color32 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The window's read-back against the reference rasteriser's picture of
// the same frame: colour channels (the window may have no alpha channel).
void expect_matches_golden(const ImageData& got, const std::vector<ClippedShape>& shapes, Color32 clear) {
  const auto sampler = [](TextureId id, Vec2) { return id.value == 0 ? Color32::white() : TestApp::kProbe; };
  const auto want = testing::rasterize(testing::tessellate(shapes, 1.f), got.width, got.height, 1.f, clear, sampler);
  int bad = 0;
  for (std::uint32_t y = 0; y < got.height; ++y)
    for (std::uint32_t x = 0; x < got.width; ++x)
      if (max_diff(got.pixels[static_cast<std::size_t>(y) * got.width + x], want.at(x, y)) > 3) ++bad;
  EXPECT_LE(bad, 40) << "pixels off the golden";
}

std::vector<ClippedShape> scene_shapes(Color32 fill, std::optional<TextureId> texture = std::nullopt) {
  Context ctx;
  RawInput raw;
  raw.screen_rect = Rect{{0, 0}, {400, 300}};
  ctx.begin_frame(raw);
  TestApp::paint_scene(ctx, fill, texture);
  return ctx.end_frame().shapes;
}

TEST(ShellDisplay, MainAndBorderlessWindowsDrawTheirScenes) {
  NativeOptions options = main_options(temp_settings("windows"));
  Running r(options, [](TestApp& a) { a.second_window = true; });
  ASSERT_TRUE(r.frames_until([&] { return r.app->second_ctx && r.app->frame_nr >= 3; }));
  r.app->main_shot.ask();
  r.app->second_shot.ask();
  ASSERT_TRUE(r.frames_until([&] { return r.app->main_shot.image && r.app->second_shot.image; }));
  const auto main = r.app->main_shot.image;
  const auto second = r.app->second_shot.image;
  EXPECT_EQ(main->width, 1600u);
  EXPECT_EQ(main->height, 960u);
  EXPECT_EQ(second->width, 320u);
  // Both windows draw through the one context.
  EXPECT_EQ(r.app->second_ctx, r.app->main_ctx);
  // The extra window's input hook ran before each of its frames.
  ASSERT_FALSE(r.app->hooked.empty());
  EXPECT_EQ(r.app->hooked.back(), kSecond);
  EXPECT_EQ(r.app->second_hooked_texts, static_cast<int>(r.app->hooked.size()));
  EXPECT_EQ(second->height, 200u);
  const Color32 clear = Color32::premultiplied(8, 8, 8, 180);
  expect_matches_golden(*main, scene_shapes(Color32::rgb(200, 60, 30), r.app->probe), clear);
  EXPECT_EQ(main->pixels[30 * main->width + 320], TestApp::kProbe);
  expect_matches_golden(*second, scene_shapes(Color32::rgb(30, 90, 220)), clear);
  EXPECT_EQ(r.app->root_info.title, "Olvenic");
  // Xvfb's one screen, named, and the window on it.
  EXPECT_EQ(r.app->server, DisplayServer::X11);
  ASSERT_EQ(r.app->monitors.size(), 1u);
  EXPECT_FALSE(r.app->monitors[0].name.empty());
  EXPECT_EQ(r.app->monitors[0].rect, (Rect{{0, 0}, {1920, 1080}}));
  EXPECT_EQ(r.app->root_info.monitor, r.app->monitors[0].name);
  EXPECT_EQ(r.app->main_ctx->screen_rect().size(), (Vec2{1600.f, 960.f}));

  // Pointer motion over the second window goes to its own input, in its
  // own points.
  ASSERT_EQ(std::system("xdotool mousemove 1650 70"), 0);
  ASSERT_TRUE(r.frames_until([&] { return !r.app->second_moves.empty(); }));
  EXPECT_EQ(r.app->second_moves.back(), (Vec2{30.f, 30.f}));

  // Not shown in a frame: the extra window closes.
  ASSERT_EQ(std::system("xdotool search --name '^second$' >/dev/null"), 0);
  r.app->second_window = false;
  r.shell->run_frame();
  EXPECT_NE(std::system("xdotool search --name '^second$' >/dev/null"), 0);
  fs::remove(temp_settings("windows"));
}

// One texture registry for every window: a texture loaded by the main
// window draws the same pixels in an extra window, even after that window
// loaded a texture of its own (which a registry per window would number
// like the main window's).
class TextureApp final : public App {
 public:
  std::optional<TextureId> main_tex, own_tex;
  int frames = 0;
  ReadBack main_shot, second_shot;
  void ui(Context& ctx, Frame& frame) override {
    main_shot.on_frame(frame);
    if (!main_tex) {
      ImageData checker{4, 4, {}};
      for (std::uint8_t i = 0; i < 16; ++i)
        checker.pixels.push_back(Color32::rgb(static_cast<std::uint8_t>(16 * i), static_cast<std::uint8_t>(255 - 12 * i),
                                              static_cast<std::uint8_t>((i % 3) * 100)));
      main_tex = ctx.load_texture("checker", std::move(checker), TextureOptions::nearest_repeat()).value();
    }
    draw(ctx, *main_tex);
    ViewportBuilder b;
    b.title = "second";
    b.inner_size = Vec2{200.f, 120.f};
    b.position = Vec2{1620.f, 40.f};
    b.decorations = false;
    frame.show_viewport_immediate(kSecond, b, [this](Context& c, Frame& f) {
      second_shot.on_frame(f);
      if (!own_tex) own_tex = c.load_texture("own", ImageData::filled(1, 1, Color32::rgb(0, 255, 0)), {}).value();
      draw(c, *main_tex);
    });
    ++frames;
    ctx.request_repaint();
  }
  static void draw(Context& ctx, TextureId tex) {
    ctx.layer_painter(LayerId::background()).image(tex, {{20, 20}, {84, 84}}, {{0, 0}, {2, 2}}, Color32::white());
  }
};

TEST(ShellDisplay, ATextureDrawsTheSameImageInEveryWindow) {
  NativeOptions o = main_options(temp_settings("textures"));
  o.persistence = false;
  TextureApp* app = nullptr;
  auto shell = Shell::start(o, [&](CreationContext&) {
    auto a = std::make_unique<TextureApp>();
    app = a.get();
    return a;
  });
  ASSERT_TRUE(shell) << shell.error();
  for (int i = 0; i < 300 && !(app->frames >= 3 && app->own_tex); ++i) (*shell)->run_frame();
  app->main_shot.ask();
  app->second_shot.ask();
  for (int i = 0; i < 300 && !(app->main_shot.image && app->second_shot.image); ++i) (*shell)->run_frame();
  const auto main = app->main_shot.image;
  const auto second = app->second_shot.image;
  ASSERT_TRUE(main && second);
  ASSERT_TRUE(app->own_tex);
  EXPECT_NE(*app->own_tex, *app->main_tex);
  int differ = 0;
  for (std::uint32_t y = 20; y < 84; ++y)
    for (std::uint32_t x = 20; x < 84; ++x)
      differ += main->pixels[y * main->width + x] != second->pixels[y * second->width + x];
  EXPECT_EQ(differ, 0);
  // And it is the checker, repeated twice across the square (texel 5 at
  // 8 points a texel, two tiles).
  EXPECT_EQ(second->pixels[(20 + 8 + 4) * second->width + 20 + 8 + 4], Color32::rgb(80, 195, 200));
  EXPECT_EQ(second->pixels[(20 + 40 + 4) * second->width + 20 + 40 + 4], Color32::rgb(80, 195, 200));
}

TEST(ShellDisplay, XServerInputArrivesInOrderWithinOneFrame) {
  Running r(main_options(temp_settings("input")));
  ASSERT_TRUE(r.frames_until([&] { return r.app->root_info.focused || r.app->frame_nr > 20; }));
  r.app->frames.clear();
  // Everything below is queued at the X server before the next frame.
  ASSERT_EQ(std::system("xdotool mousemove 300 200 click 1 key a key b"), 0);
  std::vector<Event> all;
  std::size_t frames_with_keys = 0;
  r.frames_until([&] {
    bool keys = false;
    for (auto& f : r.app->frames) {
      for (auto& e : f) {
        keys = keys || std::holds_alternative<ev::Key>(e);
        all.push_back(e);
      }
      if (keys) ++frames_with_keys;
      keys = false;
    }
    r.app->frames.clear();
    int key_events = 0;
    for (auto& e : all) key_events += std::holds_alternative<ev::Key>(e);
    return key_events >= 4;
  });
  std::vector<std::string> seen;
  for (const Event& e : all) {
    if (auto* m = std::get_if<ev::PointerMoved>(&e)) {
      if (seen.empty() || seen.back() != "move") seen.push_back("move");
      if (m->pos == (Vec2{300.f, 200.f})) seen.back() = "move@300,200";
    } else if (auto* b = std::get_if<ev::PointerButton>(&e)) {
      seen.push_back(std::string(b->pressed ? "press" : "release") + "@" + std::to_string(int(b->pos.x)) + "," +
                     std::to_string(int(b->pos.y)));
    } else if (auto* k = std::get_if<ev::Key>(&e)) {
      seen.push_back(std::string(key_name(k->key)) + (k->pressed ? " down" : " up") +
                     (k->physical_key == k->key ? "" : " (physical differs)"));
    } else if (auto* t = std::get_if<ev::Text>(&e)) {
      seen.push_back("text " + t->text);
    }
  }
  const std::vector<std::string> want = {"move@300,200", "press@300,200", "release@300,200", "A down", "text a",
                                         "A up",         "B down",        "text b",          "B up"};
  EXPECT_EQ(seen, want);
  // Both taps came in one frame.
  EXPECT_EQ(frames_with_keys, 1u);
  fs::remove(temp_settings("input"));
}

TEST(ShellDisplay, PointerMotionThatChangesNothingPaintsNoFrameAndAChangePaintsOnlyItsPlace) {
  Running r(main_options(temp_settings("motion")));
  ASSERT_TRUE(r.frames_until([&] { return r.app->root_info.focused || r.app->frame_nr > 20; }));
  r.frames_until([&] { return r.app->frame_nr > 25; });
  const std::uint64_t painted = r.app->painted_frames;
  const std::uint64_t built = r.app->frame_nr;
  ASSERT_GT(painted, 0u);
  r.app->frames.clear();
  ASSERT_EQ(std::system("xdotool mousemove 500 400 sleep 0.02 mousemove 520 410 sleep 0.02 mousemove 540 420"), 0);
  int moves = 0;
  ASSERT_TRUE(r.frames_until([&] {
    for (auto& f : r.app->frames)
      for (auto& e : f)
        if (auto* m = std::get_if<ev::PointerMoved>(&e); m && m->pos == (Vec2{540.f, 420.f})) ++moves;
    r.app->frames.clear();
    return moves > 0;
  }));
  // The frames ran (the app saw the pointer), but none was painted.
  EXPECT_GT(r.app->frame_nr, built);
  EXPECT_EQ(r.app->painted_frames, painted);
  // A change of what is drawn is painted, only around the changed shape
  // (the window kept the rest), and the window then shows the new scene.
  r.app->main_shot.ask();
  r.app->fill = Color32::rgb(20, 160, 30);
  r.shell->run_frame();
  EXPECT_EQ(r.app->painted_frames, painted + 1);
  const Damage& damage = r.app->last_painted;
  ASSERT_FALSE(damage.whole);
  ASSERT_FALSE(damage.rects.empty());
  Rect covered = Rect::nothing();
  for (const Rect& d : damage.rects) covered = covered.union_with(d);
  const Rect changed{{9, 9}, {151, 91}}, near{{0, 0}, {160, 100}};
  EXPECT_TRUE(covered.contains_rect(changed));
  EXPECT_TRUE(near.contains_rect(covered));
  // The read-back arrives with the next frame, which paints nothing new.
  r.shell->run_frame();
  EXPECT_EQ(r.app->painted_frames, painted + 1);
  ASSERT_TRUE(r.app->main_shot.image);
  expect_matches_golden(*r.app->main_shot.image, scene_shapes(r.app->fill, r.app->probe),
                        Color32::premultiplied(8, 8, 8, 180));
  r.shell->run_frame();
  EXPECT_EQ(r.app->painted_frames, painted + 1);
  fs::remove(temp_settings("motion"));
}

TEST(ShellDisplay, ResizeScreenshotAndCloseCommands) {
  Running r(main_options(temp_settings("commands")), [](TestApp& a) {
    a.script.resize(3);
    a.script[2] = [](Frame& f) {
      f.send(vc::Maximized{false});
      f.send(vc::InnerSize{{1000.f, 700.f}});
      f.send(vc::Screenshot{{std::string("request-7")}});
      f.send(vc::KeepPaintingWhileHidden{});
    };
  });
  ASSERT_TRUE(r.frames_until([&] { return r.app->frame_nr >= 3; }));
  // Its delivery makes the next frame due at once, even without input.
  EXPECT_TRUE(r.shell->wait(0.0));
  // The screenshot of frame 2 comes back once, in the next frame, with its data.
  ASSERT_TRUE(r.frames_until([&] { return r.app->frame_nr >= 6; }));
  ASSERT_EQ(r.app->screenshots.size(), 1u);
  EXPECT_EQ(r.app->screenshot_frames[0], 3u);
  EXPECT_EQ(std::any_cast<std::string>(r.app->screenshots[0].user_data), "request-7");
  const ImageData& shot = *r.app->screenshots[0].image;
  EXPECT_EQ(shot.width, 1600u);
  EXPECT_EQ(shot.height, 960u);
  expect_matches_golden(shot, scene_shapes(Color32::rgb(200, 60, 30), r.app->probe),
                        Color32::premultiplied(8, 8, 8, 180));

  // A hidden window still answers a screenshot.
  r.app->script.resize(r.app->frame_nr + 2);
  r.app->script[r.app->frame_nr] = [](Frame& f) { f.send(vc::Visible{false}); };
  r.app->script[r.app->frame_nr + 1] = [](Frame& f) { f.send(vc::Screenshot{{7}}); };
  ASSERT_TRUE(r.frames_until([&] { return r.app->screenshots.size() == 2; }));
  EXPECT_EQ(std::any_cast<int>(r.app->screenshots[1].user_data), 7);
  r.app->script.resize(r.app->frame_nr + 1);
  r.app->script[r.app->frame_nr] = [](Frame& f) { f.send(vc::Visible{true}); };

  // The resize is answered by the window's new size.
  ASSERT_TRUE(r.frames_until([&] { return r.app->main_ctx->screen_rect().size() == Vec2{1000.f, 700.f}; }));
  ASSERT_TRUE(r.app->root_info.inner_rect);
  EXPECT_EQ(r.app->root_info.inner_rect->size(), (Vec2{1000.f, 700.f}));

  // Files dropped together arrive together, in order.
  for (const char* path : {"/tmp/a b.sbs", "/tmp/c.png"}) {
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup(path);
    drop.drop.windowID = 1;
    SDL_PushEvent(&drop);
  }
  const std::uint64_t drop_frame = r.app->frame_nr;
  r.shell->run_frame();
  r.shell->run_frame();
  EXPECT_EQ(r.app->drops, (std::vector<std::string>{std::to_string(drop_frame) + " /tmp/a b.sbs",
                                                    std::to_string(drop_frame) + " /tmp/c.png"}));

  // A close request the app cancels keeps the window; the next one closes it.
  r.app->cancel_close = true;
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = 1;
  SDL_PushEvent(&close);
  r.shell->run_frame();
  EXPECT_TRUE(r.app->close_requests.back());
  const std::uint64_t built = r.app->frame_nr;
  r.shell->run_frame();
  EXPECT_EQ(r.app->frame_nr, built + 1) << "the window stays and draws on";
  EXPECT_FALSE(r.app->close_requests.back());
  r.app->cancel_close = false;
  SDL_PushEvent(&close);
  r.shell->run_frame();
  // Closed: no frame is built any more.
  const std::uint64_t last = r.app->frame_nr;
  r.shell->run_frame();
  EXPECT_EQ(r.app->frame_nr, last);
  fs::remove(temp_settings("commands"));
}

TEST(ShellDisplay, OperationsRunInOrderAndSettingsGoToTheChosenFile) {
  const fs::path settings = temp_settings("order");
  fs::remove(settings);
  std::vector<std::string> calls;
  {
    Running r(main_options(settings), [&](TestApp& a) { a.calls = &calls; });
    r.shell->run_frame();
    r.shell->run_frame();
    // A repaint asked for from another thread wakes the loop.
    std::thread([h = r.app->main_ctx->repaint_handle()] { h.request_repaint(); }).join();
    EXPECT_TRUE(r.shell->wait(5.0));
  }
  const std::vector<std::string> want = {"hook", "logic", "ui", "hook", "logic", "ui", "save", "on_exit"};
  EXPECT_EQ(calls, want);
  const SettingsStore store = SettingsStore::load(settings);
  ASSERT_TRUE(store.problems().empty() && !store.refused());
  EXPECT_EQ(store.get("ui"), "(frames: 2)");
  EXPECT_TRUE(store.get("toolkit"));
  fs::remove(settings);
}

TEST(ShellDisplay, MoveAndResizeAreAskedOfTheWindowManager) {
  Running r(main_options(temp_settings("moveresize")));
  ASSERT_TRUE(r.frames_until([&] { return r.app->frame_nr >= 2; }));
  // Play the window manager: requests sent to the root window come here.
  ::Display* wm = XOpenDisplay(nullptr);
  ASSERT_NE(wm, nullptr);
  XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(wm, False);
  const Atom moveresize = XInternAtom(wm, "_NET_WM_MOVERESIZE", False);
  const auto next_request = [&]() -> long {
    for (int i = 0; i < 300; ++i) {
      XEvent e;
      while (XPending(wm)) {
        XNextEvent(wm, &e);
        if (e.type == ClientMessage && e.xclient.message_type == moveresize) return e.xclient.data.l[2];
      }
      SDL_Delay(10);
    }
    return -1;
  };
  r.app->script.resize(r.app->frame_nr + 2);
  r.app->script[r.app->frame_nr] = [](Frame& f) { f.send(vc::StartDrag{}); };
  r.app->script[r.app->frame_nr + 1] = [](Frame& f) { f.send(vc::BeginResize{ResizeDirection::SouthEast}); };
  r.shell->run_frame();
  EXPECT_EQ(next_request(), 8);  // move
  r.shell->run_frame();
  EXPECT_EQ(next_request(), 4);  // bottom-right corner
  XCloseDisplay(wm);
  fs::remove(temp_settings("moveresize"));
}

// Other threads wake the loop with a message to one of the program's windows,
// which may have just closed; a clipboard answer writes to a window of the
// asking program, which may have quit. The server's BadWindow must not end
// the program (Xlib's own answer to an error is exit).
TEST(ShellDisplay, ARequestAboutAWindowAlreadyGoneEndsNothing) {
  Running r(main_options(temp_settings("gonewindow")));
  ASSERT_TRUE(r.frames_until([&] { return r.app->frame_nr >= 1; }));
  ::Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  const ::Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 8, 8, 0, 0, 0);
  XDestroyWindow(d, w);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.format = 32;
  XSendEvent(d, w, False, NoEventMask, &e);
  const unsigned char text[] = "text";
  XChangeProperty(d, w, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  text, 4);
  XSync(d, False);
  XCloseDisplay(d);
  const std::uint64_t before = r.app->frame_nr;
  std::thread([h = r.app->main_ctx->repaint_handle()] { h.request_repaint(); }).join();
  EXPECT_TRUE(r.frames_until([&] { return r.app->frame_nr > before; }));
  fs::remove(temp_settings("gonewindow"));
}

}  // namespace display_test
}  // namespace vrell::tk
