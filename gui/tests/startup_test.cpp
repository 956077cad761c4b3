// The GUI program's command line, start-up session, app creation with the
// control server, and the start failure report.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "automation/socket_io.hpp"
#include "formats/codecs/export_image.hpp"
#include "engine/sbs_library.hpp"
#include "gui/shell/files.hpp"
#include "gui/shell/startup.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/toolkit/text/tests/font_text_probe.hpp"

namespace olv::gui {
namespace startup_test {

namespace fs = std::filesystem;
namespace tk = vrell::tk;

const BuildInfo kBuild{"0.4.1", "0123456789abcdef0123456789abcdef01234567", "2026-01-02"};

struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  EnvGuard(const char* n, const char* value) : name(n) {
    if (const char* v = std::getenv(n)) old = v;
    value ? ::setenv(n, value, 1) : ::unsetenv(n);
  }
  ~EnvGuard() { old ? ::setenv(name.c_str(), old->c_str(), 1) : ::unsetenv(name.c_str()); }
};

std::string read_all(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  return out;
}

TEST(StartOptions, CommandLineTable) {
  const std::string help = "Olvenic 0.4.1 (0123456 2026-01-02)\n\nUsage: olvenic [package.sbs] [--control <port>] [--empty]\n";
  struct Case {
    std::vector<std::string_view> args;
    int status;  // -1: the program starts
    std::string out, err;
    std::optional<std::string> path = std::nullopt;
    std::optional<std::uint16_t> port = std::nullopt;
  };
  const std::vector<Case> cases = {
      {{"--bogus", "--help"}, 2, "", "olvenic: unknown option `--bogus`\n"},
      {{"--help", "--bogus"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"-V", "--control"}, 0, "Olvenic 0.4.1 (0123456 2026-01-02)\n", ""},
      {{"--control"}, 2, "", "olvenic: --control needs a port\n"},
      {{"--control", "--empty"}, 2, "", "olvenic: invalid port `--empty`\n"},
      {{"--control", "65536"}, 2, "", "olvenic: invalid port `65536`\n"},
      {{"--control", "-1"}, 2, "", "olvenic: invalid port `-1`\n"},
      {{"--control", ""}, 2, "", "olvenic: invalid port ``\n"},
      {{"--control", "80x"}, 2, "", "olvenic: invalid port `80x`\n"},
      {{"--control", " 80"}, 2, "", "olvenic: invalid port ` 80`\n"},
      {{"--control=9000"}, 2, "", "olvenic: unknown option `--control=9000`\n"},
      {{"-"}, 2, "", "olvenic: unknown option `-`\n"},
      {{"--"}, 2, "", "olvenic: unknown option `--`\n"},
      {{"-v"}, 2, "", "olvenic: unknown option `-v`\n"},
      {{"--control", "65535"}, -1, "", "", std::nullopt, 65535},
      {{"--control", "+80"}, -1, "", "", std::nullopt, 80},
      {{"--control", "00080", "--control", "0"}, -1, "", "", std::nullopt, 0},
      {{"a.sbs", "b.sbs"}, -1, "", "", "b.sbs"},
      {{"--empty", "a.sbs"}, -1, "", "", "a.sbs"},
      {{""}, -1, "", "", ""},
      {{}, -1, "", ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (auto a : c.args) joined += "[" + std::string(a) + "]";
    SCOPED_TRACE(joined);
    auto parsed = parse_start_options(c.args, kBuild);
    if (c.status < 0) {
      ASSERT_TRUE(std::holds_alternative<StartOptions>(parsed));
      const auto& o = std::get<StartOptions>(parsed);
      EXPECT_EQ(o.package_path, c.path);
      EXPECT_EQ(o.control_port, c.port);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<StartExit>(parsed));
    const auto& e = std::get<StartExit>(parsed);
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(e.err, c.err);
  }
}

// Paths that name no package: a new package file in an existing folder is
// where the untitled package is saved; anything else leaves the untitled
// package and says why on stderr and in a notice.
TEST(Startup, APathThatDoesNotOpenSaysWhyOrStartsANewPackageThere) {
  const fs::path folder = fs::temp_directory_path() / ("olvenic-startup-missing-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path fresh = folder / "fresh.sbs";
  const fs::path nowhere = folder / "no-folder" / "x.sbs";
  const fs::path not_package = folder / "notes";
  struct Case {
    std::string path;
    std::string err;      // the start of what stderr says
    std::string notice;   // the start of the notice
    bool error;
    bool saved;
  };
  const Case cases[] = {
      {"", "olvenic: could not open : ", "Could not open : ", true, false},
      {nowhere.string(), "olvenic: could not open " + nowhere.string() + ": ",
       "Could not open " + nowhere.string() + ": ", true, false},
      // A name that is no package file is not made into one.
      {not_package.string(), "olvenic: could not open " + not_package.string() + ": ",
       "Could not open " + not_package.string() + ": ", true, false},
      {fresh.string(), "", fresh.string() + " does not exist yet: the new package is saved there", false, true},
      // A folder where nothing can be saved, not even by root.
      {"/proc/olvenic-new.sbs", "olvenic: could not open /proc/olvenic-new.sbs: ",
       "Could not open /proc/olvenic-new.sbs: ", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::FILE* err = std::tmpfile();
    StartupSession s = startup_session(c.path, err);
    const std::string printed = read_all(err);
    std::fclose(err);
    EXPECT_EQ(printed.rfind(c.err, 0), 0u) << printed;
    if (!c.err.empty()) {
      EXPECT_EQ(printed.back(), '\n');
    }
    ASSERT_TRUE(s.notice.has_value());
    EXPECT_EQ(s.notice->rfind(c.notice, 0), 0u) << *s.notice;
    EXPECT_EQ(s.notice_error, c.error);
    EXPECT_EQ(s.package_given, c.saved);
    EXPECT_EQ(s.session.package.document.name, "Untitled package");
    ASSERT_EQ(s.session.open_packages().size(), 1u);
    if (c.saved) {
      EXPECT_TRUE(fs::is_regular_file(c.path));
      EXPECT_EQ(s.session.package.path, c.path);
      EXPECT_FALSE(s.session.package.modified);
      EXPECT_EQ(s.recent, c.path);
    } else {
      EXPECT_FALSE(s.session.package.path.has_value());
      EXPECT_FALSE(s.recent.has_value());
    }
  }
  EXPECT_FALSE(fs::exists(not_package));
  fs::remove_all(folder);
}

// A file given on the command line takes the untouched start-up package's
// place, by its absolute path, which goes first into Recent packages; the
// Home window stays closed.
TEST(Startup, APackageOnTheCommandLineReplacesTheUntitledOne) {
  const fs::path folder = fs::temp_directory_path() / ("olvenic-startup-given-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "given.sbs";
  {
    Session maker = Session::new_untitled();
    JsonObject args;
    args.insert_or_assign("path", Json(file.string()));
    ASSERT_TRUE(maker.execute_command("file.save", Json(std::move(args))));
  }
  const fs::path canonical = fs::canonical(file);
  // Given relative to the working folder.
  const fs::path was = fs::current_path();
  fs::current_path(folder);
  std::FILE* err = std::tmpfile();
  StartupSession started = startup_session(std::string("./given.sbs"), err);
  fs::current_path(was);
  EXPECT_EQ(read_all(err), "");
  std::fclose(err);
  Session& s = started.session;
  ASSERT_EQ(s.open_packages().size(), 1u);
  EXPECT_EQ(s.package.path, canonical.string());
  EXPECT_NE(s.package.document_id, 0u);
  EXPECT_TRUE(started.package_given);
  EXPECT_EQ(started.recent, canonical.string());
  EXPECT_FALSE(started.notice.has_value());

  tk::Context ctx;
  tk::CreationContext cc{ctx, nullptr, ctx.repaint_handle()};
  // Work left by an earlier run of this user's would open Home; the
  // documents folder is this test's own.
  const EnvGuard home("HOME", folder.c_str()), profile("USERPROFILE", nullptr);
  for (const bool given : {false, true}) {
    std::FILE* notices = std::tmpfile();
    StartupState state{Session::new_untitled(), std::nullopt, std::nullopt, false, {}};
    state.package_given = given;
    if (given) state.recent = canonical.string();
    auto app = create_app(std::move(state), cc, notices);
    std::fclose(notices);
    EXPECT_EQ(app->ui_state.windows.home, !given && app->ui_state.prefs.show_home) << given;
    if (given) {
      ASSERT_FALSE(app->ui_state.recent.empty());
      EXPECT_EQ(app->ui_state.recent.front(), canonical.string());
    }
  }
  // A notice of the start-up is a toast and a console line.
  std::FILE* notices = std::tmpfile();
  StartupState state{Session::new_untitled(), std::nullopt, std::nullopt, false, {}};
  state.notice = "Could not open /x.sbs: gone";
  state.notice_error = true;
  auto app = create_app(std::move(state), cc, notices);
  std::fclose(notices);
  ASSERT_EQ(app->messages.toasts.size(), 1u);
  EXPECT_EQ(app->messages.toasts[0].text, "Could not open /x.sbs: gone");
  EXPECT_TRUE(app->messages.toasts[0].error);
  ASSERT_FALSE(app->session.log.empty());
  EXPECT_EQ(app->session.log.back(), "Could not open /x.sbs: gone");
  fs::remove_all(folder);
}

TEST(Startup, WindowOptionsAndTheIcon) {
  std::vector<std::uint8_t> rgba(4 * 3 * 2, 0);
  rgba[0] = 200, rgba[3] = 255;
  auto png = encode_rgba8_png(rgba, 3, 2);
  ASSERT_TRUE(png);
  tk::NativeOptions o = window_options(true, *png, "/tmp/x.ron");
  EXPECT_EQ(o.app_name, "Olvenic");
  EXPECT_EQ(o.viewport.title, "Olvenic");
  EXPECT_EQ(o.viewport.inner_size, (std::optional<tk::Vec2>{tk::Vec2{1600.f, 960.f}}));
  EXPECT_EQ(o.viewport.min_inner_size, (std::optional<tk::Vec2>{tk::Vec2{960.f, 600.f}}));
  EXPECT_FALSE(o.viewport.decorations);
  ASSERT_NE(o.icon, nullptr);
  EXPECT_EQ(o.icon->width, 3u);
  EXPECT_EQ(o.icon->rgba.size(), 24u);
  EXPECT_EQ(o.icon->rgba[0], 200);
  EXPECT_TRUE(window_options(false, {}, "/tmp/x.ron").viewport.decorations);
  const std::uint8_t junk[] = {1, 2, 3};
  EXPECT_EQ(window_options(false, junk, "/tmp/x.ron").icon, nullptr);
}

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("olvenic-startup-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

// A package file of two graphs, each with a node somewhere of its own, so
// that framing either gives a camera of its own.
void save_two_graph_package(const fs::path& file, float x) {
  PackageDocument doc("p");
  for (const char* name : {"first", "second"}) doc.graphs.push_back(Graph(name));
  Session s(std::move(doc), std::make_shared<SbsLibrary>());
  for (std::uint64_t g : {0u, 1u}) {
    JsonObject open;
    open.insert_or_assign("graph", Json(g));
    ASSERT_TRUE(s.execute_command("graph.open", Json(std::move(open))));
    const std::string add = R"({"def":"uniform","at":[)" + std::to_string(x + 700.0f * static_cast<float>(g)) +
                            "," + std::to_string(300.0f * static_cast<float>(g)) + "]}";
    ASSERT_TRUE(s.execute_command("graph.node.add", *parse_json(add)));
  }
  JsonObject args;
  args.insert_or_assign("path", Json(file.string()));
  ASSERT_TRUE(s.execute_command("file.save", Json(std::move(args))));
}

// The node-graph camera written at the end of a run comes back only to the
// graph it was left on, when that graph is the first one shown after the
// start (from the command line or from Recent packages); any other graph,
// the untitled start-up one included, is framed. The image camera always
// comes back.
TEST(Startup, TheGraphCameraComesBackToTheGraphItWasLeftOn) {
  TempDir dir;
  const fs::path a = dir.path / "a.sbs", b = dir.path / "b.sbs";
  save_two_graph_package(a, 100.0f);
  save_two_graph_package(b, -900.0f);
  const EnvGuard home("HOME", dir.path.c_str()), profile("USERPROFILE", nullptr);
  tk::testing::Harness h({1280, 800});
  tk::testing::TestFrame frame({1280, 800});
  tk::SettingsStore store;  // no file: never written
  const auto frames = [&](OlvenicApp& app, int n) {
    for (int i = 0; i < n; ++i)
      tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
        app.logic(ctx, f);
        app.ui(ctx, f);
      });
  };
  // Started with the package at `given` (none: the untitled one), a few frames drawn.
  const auto start = [&](tk::SettingsStore* storage, const std::optional<fs::path>& given) {
    tk::CreationContext cc{h.ctx(), storage, h.ctx().repaint_handle()};
    std::FILE* notices = std::tmpfile();
    StartupSession started = startup_session(given ? std::optional(given->string()) : std::nullopt, notices);
    EXPECT_EQ(started.package_given, given.has_value());
    StartupState state{std::move(started.session), std::nullopt, std::nullopt, false, {}};
    state.package_given = started.package_given;
    auto app = create_app(std::move(state), cc, notices);
    std::fclose(notices);
    frames(*app, 3);
    return app;
  };
  const GraphCamera untitled_framed{{-60.0f, -60.0f}, 0.8f};  // the empty start-up graph
  const GraphCamera moved{{120.0f, -30.0f}, 1.75f};
  const ImageCamera image{2.5f, {10.0f, 20.0f}, false};
  GraphCamera a_framed, b_framed;
  {
    // The first run leaves the camera moved on the second graph of a.
    auto first = start(&store, a);
    ASSERT_TRUE(first->run_engine_command("graph.open", *parse_json(R"({"graph":1})"), true));
    frames(*first, 2);
    a_framed = first->ui_state.graph_camera;
    EXPECT_NE(a_framed, untitled_framed);
    first->ui_state.graph_camera = moved;
    first->ui_state.image_camera = image;
    first->save(store);
  }
  {
    // The same graph again: its package opens on it, with the camera left.
    auto second = start(&store, a);
    EXPECT_EQ(second->session.package.active_graph, 1u);
    EXPECT_EQ(second->ui_state.graph_camera, moved);
    EXPECT_EQ(second->ui_state.image_camera, image);
    // "Frame all" still frames it.
    second->ui_state.transient.frame_whole_graph = true;
    frames(*second, 1);
    EXPECT_EQ(second->ui_state.graph_camera, a_framed);
    second->ui_state.graph_camera = moved;
    second->save(store);
  }
  {
    // Another package first: framed; its graph is the one shown at the end.
    auto third = start(&store, b);
    b_framed = third->ui_state.graph_camera;
    EXPECT_NE(b_framed, moved);
    EXPECT_NE(b_framed, a_framed);
    EXPECT_EQ(third->ui_state.image_camera, image);
    third->save(store);
  }
  {
    // a was not shown at the end of the last run: framed.
    auto fourth = start(&store, a);
    EXPECT_EQ(fourth->ui_state.graph_camera, a_framed);
    fourth->ui_state.graph_camera = moved;
    fourth->save(store);
  }
  {
    // From Recent packages: the untitled start-up graph is framed, and a
    // opened afterwards takes its camera back; opening b afterwards frames b.
    auto fifth = start(&store, std::nullopt);
    EXPECT_EQ(fifth->ui_state.graph_camera, untitled_framed);
    open_recent_package(*fifth, a.string());
    frames(*fifth, 2);
    EXPECT_EQ(fifth->session.package.active_graph, 1u);
    EXPECT_EQ(fifth->ui_state.graph_camera, moved);
    open_recent_package(*fifth, b.string());
    frames(*fifth, 2);
    EXPECT_EQ(fifth->ui_state.graph_camera, b_framed);
    open_recent_package(*fifth, a.string());
    frames(*fifth, 2);
    EXPECT_EQ(fifth->ui_state.graph_camera, a_framed);
    fifth->ui_state.graph_camera = moved;
    fifth->save(store);
  }
  {
    // A run that shows no package keeps the camera waiting for its graph.
    auto sixth = start(&store, std::nullopt);
    EXPECT_EQ(sixth->ui_state.graph_camera, untitled_framed);
    sixth->save(store);
    EXPECT_EQ(start(&store, a)->ui_state.graph_camera, moved);
  }
  EXPECT_NE(start(nullptr, a)->ui_state.graph_camera, moved);  // nothing stored
  // A stored camera that does not read is not one to come back to.
  std::string text = *store.get("ui");
  const auto at = text.find("graphCamera:(");
  ASSERT_NE(at, std::string::npos) << text;
  text.insert(at + 13, "pan:\"no\",");
  store.set("ui", text);
  EXPECT_EQ(start(&store, a)->ui_state.graph_camera, a_framed);
}

TEST(Startup, CreateAppStartsTheControlServerAndSaysWhere) {
  TempDir dir;
  const EnvGuard tmp("TMPDIR", dir.path.c_str()), token("OLVENIC_CONTROL_TOKEN", nullptr);
  tk::Context ctx;
  tk::CreationContext cc{ctx, nullptr, ctx.repaint_handle()};
  {
    // Without a port: nothing printed, no receiver.
    std::FILE* notices = std::tmpfile();
    auto app = create_app({Session::new_untitled(), vrell::default_button_layout(), std::nullopt, true, {}}, cc, notices);
    EXPECT_EQ(read_all(notices), "");
    EXPECT_FALSE(app->control_requests.has_value());
    EXPECT_TRUE(app->check_updates_at_start);
    // Normal runs let the updater report the last self-update at start.
    EXPECT_TRUE(app->updater.check_at_start);
    EXPECT_EQ(app->window_buttons, vrell::default_button_layout());
    std::fclose(notices);
  }
  std::FILE* notices = std::tmpfile();
  auto app = create_app({Session::new_untitled(), std::nullopt, 0, false, {}}, cc, notices);
  const std::string printed = read_all(notices);
  std::fclose(notices);
  const std::string listening = "olvenic: control server listening on 127.0.0.1:";
  const auto at = printed.find(listening);
  ASSERT_NE(at, std::string::npos) << printed;
  const std::string port = printed.substr(at + listening.size(), printed.size() - at - listening.size() - 1);
  EXPECT_NE(port, "0");
  const std::string file = (dir.path / ("olvenic-control-" + port + ".token")).string();
  EXPECT_EQ(printed.substr(0, at), "olvenic: control token written to " + file + "\n");
  ASSERT_TRUE(app->control_requests.has_value());

  // The same port again: in use, the GUI goes on without control.
  std::FILE* again = std::tmpfile();
  auto second = create_app({Session::new_untitled(), std::nullopt,
                            static_cast<std::uint16_t>(std::stoi(port)), false, {}}, cc, again);
  EXPECT_EQ(read_all(again), "olvenic: control server failed to bind 127.0.0.1:" + port + ": " + errno_text(EADDRINUSE) + "\n");
  std::fclose(again);
  ASSERT_TRUE(second->control_requests.has_value());
  EXPECT_EQ(second->control_requests->try_recv().status, RecvStatus::Closed);

  // A token of the environment that is not one: disabled, nothing listens.
  const EnvGuard bad("OLVENIC_CONTROL_TOKEN", "short");
  std::FILE* disabled = std::tmpfile();
  auto third = create_app({Session::new_untitled(), std::nullopt, 0, false, {}}, cc, disabled);
  EXPECT_EQ(read_all(disabled),
            "olvenic: control server disabled: control token must be 16 to 1024 printable ASCII characters\n");
  std::fclose(disabled);
  EXPECT_EQ(third->control_requests->try_recv().status, RecvStatus::Closed);
}

TEST(Startup, CreateAppInstallsTheToolkitFontsSoTextIsNotPlaceholderBoxes) {
  tk::Context ctx;
  tk::CreationContext cc{ctx, nullptr, ctx.repaint_handle()};
  // The context's own text is boxes of one fixed advance.
  EXPECT_EQ(ctx.fonts().text_width("iiii", tk::FontId{}), ctx.fonts().text_width("WWWW", tk::FontId{}));
  std::FILE* notices = std::tmpfile();
  auto app = create_app({Session::new_untitled(), std::nullopt, std::nullopt, false, {}}, cc, notices);
  EXPECT_EQ(read_all(notices), "");
  std::fclose(notices);
  const float narrow = ctx.fonts().text_width("iiii", tk::FontId{});
  EXPECT_GT(narrow, 0.f);
  EXPECT_LT(narrow, ctx.fonts().text_width("WWWW", tk::FontId{}));
  // The icon glyphs come from the icon font, second in the proportional
  // family; Arabic waits for its fallback font.
  const auto* text = dynamic_cast<const tk::text::FontText*>(&ctx.fonts());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->definitions().proportional.at(1), "icons");
  for (char32_t undo_redo : {U'\uE08A', U'\uE08C'})
    EXPECT_EQ(tk::text::FontTextProbe::font_for(*text, undo_redo, tk::FontFamily::Proportional), "icons");
  EXPECT_EQ(tk::text::FontTextProbe::font_for(*text, U'\u062A', tk::FontFamily::Proportional), "");
}

TEST(StartFailure, TheDialogShowsTheMessageWithPlainArguments) {
  EXPECT_EQ(start_failure_message("no GPU"),
            "Olvenic's window could not start or stopped with an error: no GPU\n\n"
            "If this keeps happening, updating the graphics driver often fixes it.");
  TempDir dir;
  fs::create_directories(dir.path / "bin");
  const fs::path log = dir.path / "args";
  {
    std::ofstream script(dir.path / "bin" / "zenity");
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > '" << log.string() << "'\n";
  }
  ::chmod((dir.path / "bin" / "zenity").c_str(), 0755);
  const EnvGuard path("PATH", (dir.path / "bin").c_str()), display("DISPLAY", ":99999");
  report_start_failure("it's `bad` $(x)");
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "--error|--title|Olvenic|--text|" + start_failure_message("it's `bad` $(x)") +
                          "|--no-markup|--ok-label|OK|");
}

}  // namespace startup_test
}  // namespace olv::gui
