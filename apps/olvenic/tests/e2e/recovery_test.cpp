// What survives damage and crashes in a real window: stored settings with
// one bad field or cut short, settings that are not a file, the autosave of
// a run that was killed, two programs on one file, the close asked for by an
// interrupt or a hang-up, and the token file a killed run left.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/graph_templates.hpp"
#include "engine/package_paths.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace recovery_e2e_test {

using namespace olv::e2e;
using olv::Json;
namespace fs = std::filesystem;

#ifdef OLVENIC_PATH

const Json* path_in(const Json& v, std::initializer_list<std::string_view> keys) {
  const Json* at = &v;
  for (std::string_view k : keys) {
    at = at->is_object() ? at->get(k) : nullptr;
    if (at == nullptr) return nullptr;
  }
  return at;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(OlvenicSettings, OneBadFieldKeepsTheOthersAndTheOldFile) {
  SKIP_WITHOUT_WINDOW();
  TempDir data("settings-e2e");
  const fs::path file = data.path() / "Olvenic" / "app.ron";
  fs::create_directories(file.parent_path());
  std::map<std::string, std::string, std::less<>> entries;
  entries["ui"] = R"((prefs:(previewSize:"big",brightness:light,accent:copper),recent:["/nowhere/a.sbs"]))";
  { std::ofstream(file) << vrell::tk::SettingsStore::serialize(entries); }
  AppOptions options;
  options.env["OLVENIC_NO_PREFS"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = data.path().string();
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  const Json report = app->inspect();
  const Json* prefs = path_in(report, {"state", "prefs"});
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(*prefs->get("brightness"), Json("light"));
  EXPECT_EQ(*prefs->get("accent"), Json("copper"));
  EXPECT_EQ(*prefs->get("previewSize"), Json(512));
  const Json* recent = path_in(report, {"state", "recent"});
  ASSERT_TRUE(recent != nullptr && recent->is_array());
  EXPECT_EQ(recent->if_array()->size(), 1u);
  const auto said = app->process().wait_for_err_line("olvenic: Some settings could not be read",
                                                     Clock::now() + kPatience);
  ASSERT_TRUE(said.has_value()) << app->process().err();
  EXPECT_NE(said->find("previewSize: "), std::string::npos) << *said;
  const fs::path kept = fs::path(file).concat(".before-reset");
  ASSERT_TRUE(fs::is_regular_file(kept));
  EXPECT_NE(read_text(kept).find("previewSize:\\\"big\\\""), std::string::npos) << read_text(kept);
  const std::string session = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(session.find("Some settings could not be read"), std::string::npos) << session.substr(0, 400);
}

TEST(OlvenicSettings, AFileCutShortKeepsWhatCameBeforeTheCut) {
  SKIP_WITHOUT_WINDOW();
  TempDir data("settings-cut-e2e");
  const fs::path file = data.path() / "Olvenic" / "app.ron";
  fs::create_directories(file.parent_path());
  std::map<std::string, std::string, std::less<>> entries;
  entries["ui"] = R"((prefs:(brightness:light,accent:copper,previewSize:1024),recent:["/nowhere/a.sbs"]))";
  std::string text = vrell::tk::SettingsStore::serialize(entries);
  text.resize(text.find("previewSize"));
  { std::ofstream(file, std::ios::binary) << text; }
  AppOptions options;
  options.env["OLVENIC_NO_PREFS"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = data.path().string();
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  const Json report = app->inspect();
  const Json* prefs = path_in(report, {"state", "prefs"});
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(*prefs->get("brightness"), Json("light"));
  EXPECT_EQ(*prefs->get("accent"), Json("copper"));
  const auto said = app->process().wait_for_err_line("olvenic: Some settings could not be read",
                                                     Clock::now() + kPatience);
  ASSERT_TRUE(said.has_value()) << app->process().err();
  EXPECT_NE(said->find("\"ui\": cut short"), std::string::npos) << *said;
  EXPECT_EQ(read_text(fs::path(file).concat(".before-reset")), text);
  EXPECT_FALSE(fs::exists(fs::path(file).concat(".broken")));
  const std::string session = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(session.find("cut short"), std::string::npos) << session.substr(0, 400);
}

TEST(OlvenicSettings, AFifoInTheSettingsPlaceIsLeftAlone) {
  SKIP_WITHOUT_WINDOW();
  TempDir data("settings-fifo-e2e");
  const fs::path file = data.path() / "Olvenic" / "app.ron";
  fs::create_directories(file.parent_path());
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  AppOptions options;
  options.env["OLVENIC_NO_PREFS"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = data.path().string();
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->ok("ping"), Json("pong"));
  const std::string session = olv::json_text(app->ok("session.inspect"));
  EXPECT_NE(session.find("The settings file is not used in this run"), std::string::npos) << session.substr(0, 400);
  app->ok("ui.set", parse_or_null(R"({"prefs":{"brightness":"light"}})"));
  EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
  EXPECT_TRUE(fs::is_fifo(file));
}

// An interrupt and a hang-up close the window as SIGTERM does, and the token
// file goes with it; a program started with them ignored (nohup) keeps
// running when they come.
TEST(OlvenicSignals, InterruptAndHangUpCloseTheWindowUnlessStartedIgnored) {
  SKIP_WITHOUT_WINDOW();
  for (int sig : {SIGINT, SIGHUP}) {
    for (bool ignored : {false, true}) {
      SCOPED_TRACE(std::to_string(sig) + (ignored ? " ignored" : " default"));
      // Inherited across the start of the program.
      const auto old = std::signal(sig, ignored ? SIG_IGN : SIG_DFL);
      auto app = launch_with_home();
      std::signal(sig, old);
      ASSERT_NE(app, nullptr);
      const fs::path token = app->tmpdir() / ("olvenic-control-" + std::to_string(app->port()) + ".token");
      EXPECT_TRUE(fs::exists(token));
      app->settle();
      app->process().send_signal(sig);
      if (ignored) {
        // A signal the process ignores is dropped when it is sent; one that
        // closes the window does so at the next frame, and each ping is
        // answered in a frame of its own.
        for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(app->ok("ping"), Json("pong"));
        EXPECT_EQ(app->terminate(), exited_with(0)) << app->process().err();
      } else {
        EXPECT_EQ(app->wait_exit(), exited_with(0)) << app->process().err();
      }
      EXPECT_FALSE(fs::exists(token));
    }
  }
}

TEST(OlvenicSignals, AStartRemovesTheTokenFileOfARunKilledOutright) {
  SKIP_WITHOUT_WINDOW();
  auto killed = launch_with_home();
  ASSERT_NE(killed, nullptr);
  const fs::path token = killed->tmpdir() / ("olvenic-control-" + std::to_string(killed->port()) + ".token");
  killed->process().send_signal(SIGKILL);
  ASSERT_TRUE(killed->wait_exit().has_value());
  ASSERT_TRUE(fs::exists(token));
  AppOptions options;
  options.env["TMPDIR"] = killed->tmpdir().string();
  options.token = std::string(32, 't');
  auto next = launch_with_home(options);
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(fs::exists(token));
}

TEST(OlvenicAutosave, AKilledRunIsOfferedItsAutosaveAtTheNextStart) {
  SKIP_WITHOUT_WINDOW();
  TempDir home("recovery-e2e");
  AppOptions options;
  options.env["HOME"] = home.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  const fs::path folder = home.path() / "Documents" / "Olvenic" / "autosave";
  // What a killed run leaves: its autosave and the note naming it.
  olv::PackageDocument doc("Wall pack");
  doc.graphs.push_back(*olv::build_template_graph("pbr", "Wall", 4));
  olv::gui::AutosaveJob job{folder, doc, olv::gui::autosave_target(folder, doc.name, "untitled 1 1"), std::nullopt, {}};
  ASSERT_FALSE(olv::gui::write_autosave(job).has_value());
  {
    auto killed = launch_with_home(options);
    ASSERT_NE(killed, nullptr);
    Json none = killed->inspect();
    // Its own autosave is never offered to the program that writes it.
    std::ofstream(olv::gui::autosave_note_path(job.target))
        << R"({"name":"Wall pack","path":null,"pid":)" << killed->pid() << "}";
    killed->process().send_signal(SIGKILL);
    ASSERT_TRUE(killed->wait_exit().has_value());
    const Json* offers = none.get("autosaveOffers");
    ASSERT_TRUE(offers != nullptr && offers->is_array());
    EXPECT_TRUE(offers->if_array()->empty());
  }
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  const Json report = app->inspect();
  const Json* offers = report.get("autosaveOffers");
  ASSERT_TRUE(offers != nullptr && offers->is_array() && offers->if_array()->size() == 1u) << olv::json_text(report).substr(0, 300);
  EXPECT_EQ(*(*offers->if_array())[0].get("name"), Json("Wall pack"));
  EXPECT_EQ(*(*offers->if_array())[0].get("file"), Json(job.target.string()));
  EXPECT_EQ(*path_in(report, {"state", "windows", "home"}), Json(true));
  // A program still running keeps its autosave to itself.
  std::ofstream(olv::gui::autosave_note_path(job.target))
      << R"({"name":"Wall pack","path":null,"pid":)" << app->pid() << "}";
  auto other = launch_with_home(options);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->inspect().get("autosaveOffers")->if_array()->empty());
}

// The autosaves in `folder`.
std::set<fs::path> autosave_archives(const fs::path& folder) {
  std::set<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".olvx") out.insert(e.path());
  return out;
}

// A package "wall" with a graph "Wall" from the PBR template saved at
// `file`: the graph's node count, -1 when it did not save.
long saved_wall(const fs::path& file) {
  olv::PackageDocument doc("wall");
  doc.graphs.push_back(*olv::build_template_graph("pbr", "Wall", 4));
  const auto nodes = static_cast<long>(doc.graphs[0].nodes.size());
  olv::Session s(std::move(doc), std::make_shared<olv::SbsLibrary>());
  return olv::save_package_to_path(s, file.string()) ? nodes : -1;
}

// The nodes of the graph "Wall" of a package file (an archive or SBS text);
// -1 when it does not read.
long wall_nodes(const fs::path& file) {
  const std::string bytes = read_text(file);
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto read = olv::read_package_bytes(data, file.string(), olv::resolve_package_path(file.string()),
                                      olv::host_reference_loader());
  if (!read) return -1;
  for (const olv::Graph& g : read->document.graphs)
    if (g.name == "Wall") return static_cast<long>(g.nodes.size());
  return -1;
}

// Frames until the program has written an autosave: the timer runs in
// frames, so while the line has not come a frame is asked for after each
// second of waiting for it.
bool wait_for_autosave(App& app) {
  const auto until = Clock::now() + kPatience;
  while (Clock::now() < until) {
    if (app.process().wait_for_err_line("olvenic: info [olvenic_gui::olvenic_app]: autosaved ",
                                        Clock::now() + std::chrono::seconds(1)))
      return true;
    app.settle();
  }
  return false;
}

void add_nodes(App& app, int n) {
  for (int i = 0; i < n; ++i)
    app.ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"blur"}})"));
}

// Two programs with one HOME and one package file: each writes its own
// autosave, a save in one removes only its own, and the other's work is
// offered back after it was killed.
TEST(OlvenicAutosave, TwoProgramsOnOneFileEachKeepTheirOwnWork) {
  SKIP_WITHOUT_WINDOW();
  TempDir home("recovery-two-e2e");
  const fs::path folder = home.path() / "Documents" / "Olvenic" / "autosave";
  const fs::path wall = home.path() / "wall.sbs";
  const long base = saved_wall(wall);
  ASSERT_GT(base, 0);
  ASSERT_EQ(wall_nodes(wall), base);
  AppOptions options;
  options.env["HOME"] = home.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  options.args = {"--control", "0", wall.string()};
  auto a = launch_with_home(options);
  auto b = launch_with_home(options);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  for (App* app : {a.get(), b.get()}) {
    // A minute, counted from the first change.
    app->ok("ui.set", parse_or_null(R"({"prefs":{"autosaveMinutes":1}})"));
    app->settle();
  }
  add_nodes(*a, 1);
  add_nodes(*b, 5);
  ASSERT_TRUE(wait_for_autosave(*a)) << a->process().err();
  ASSERT_TRUE(wait_for_autosave(*b)) << b->process().err();
  const std::set<fs::path> both = autosave_archives(folder);
  ASSERT_EQ(both.size(), 2u) << "one autosave per program";
  std::map<long, fs::path> by_nodes;
  for (const fs::path& f : both) by_nodes[wall_nodes(f)] = f;
  ASSERT_TRUE(by_nodes.contains(base + 1) && by_nodes.contains(base + 5));

  // Saved in A: A's autosave goes, B's (B still running) stays.
  a->ok("ui.menu.invoke", parse_or_null(R"({"id":"file.save"})"));
  a->settle();
  EXPECT_EQ(wall_nodes(wall), base + 1);
  EXPECT_EQ(autosave_archives(folder), std::set<fs::path>{by_nodes[base + 5]});
  // B is killed, A ends without a word (its package is saved).
  b->process().send_signal(SIGKILL);
  ASSERT_TRUE(b->wait_exit().has_value());
  a->process().send_signal(SIGKILL);
  ASSERT_TRUE(a->wait_exit().has_value());

  options.args = {"--control", "0"};
  auto next = launch_with_home(options);
  ASSERT_NE(next, nullptr);
  const Json report = next->inspect();
  const Json* offers = report.get("autosaveOffers");
  ASSERT_TRUE(offers != nullptr && offers->is_array() && offers->if_array()->size() == 1u)
      << olv::json_text(report).substr(0, 400);
  const Json& offer = (*offers->if_array())[0];
  EXPECT_EQ(*offer.get("file"), Json(by_nodes[base + 5].string()));
  EXPECT_EQ(*offer.get("path"), Json(wall.string()));
  EXPECT_EQ(*offer.get("graphs"), Json(olv::JsonArray{Json("Wall")}));
  EXPECT_EQ(wall_nodes(by_nodes[base + 5]), base + 5);
}

// The X server going away ends the program without a frame more (the
// desktop session ended, the server crashed): the unsaved change is
// autosaved on the way out and offered at the next start.
TEST(OlvenicAutosave, TheDisplayGoingAwayLeavesAnAutosave) {
  SKIP_WITHOUT_WINDOW();
  TempDir home("recovery-display-e2e");
  const fs::path wall = home.path() / "wall.sbs";
  const long base = saved_wall(wall);
  ASSERT_GT(base, 0);
  // An X server of the scenario's own, on the number it picks.
  auto server = Process::start(
      {{"/bin/sh", "-c", "exec Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>&2 2>/dev/null"}});
  ASSERT_TRUE(server) << server.error();
  const auto number = (*server)->wait_for_err_line("", Clock::now() + kPatience);
  ASSERT_TRUE(number && !number->empty()) << "Xvfb did not start";
  AppOptions options;
  options.env["HOME"] = home.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  options.env["DISPLAY"] = ":" + *number;
  options.env["XAUTHORITY"] = std::nullopt;
  options.args = {"--control", "0", wall.string()};
  auto app = launch(options);
  ASSERT_NE(app, nullptr);
  add_nodes(*app, 1);
  // Once the cook and the views are done: the loss is seen between frames.
  (void)app->inspect_settled();
  (*server)->send_signal(SIGKILL);
  const auto ended = app->wait_exit();
  ASSERT_TRUE(ended.has_value());
  EXPECT_FALSE(*ended == exited_with(0)) << "the program cannot end as asked";
  EXPECT_NE(app->process().err().find("olvenic: info [olvenic_gui::olvenic_app]: autosaved "), std::string::npos)
      << app->process().err();
  EXPECT_EQ(wall_nodes(wall), base) << "the package file stays as it was";

  options.env["DISPLAY"] = std::getenv("DISPLAY");
  options.env.erase("XAUTHORITY");
  options.args = {"--control", "0"};
  auto next = launch_with_home(options);
  ASSERT_NE(next, nullptr);
  const Json report = next->inspect();
  const Json* offers = report.get("autosaveOffers");
  ASSERT_TRUE(offers != nullptr && offers->is_array() && offers->if_array()->size() == 1u)
      << olv::json_text(report).substr(0, 400);
  const Json& offer = (*offers->if_array())[0];
  EXPECT_EQ(*offer.get("path"), Json(wall.string()));
  EXPECT_EQ(wall_nodes(fs::path(std::string(*offer.get("file")->if_string()))), base + 1);
}

// A request to end from outside (the session logging out, the terminal
// closed, an interrupt) asks about the unsaved change in the window and
// autosaves it at once: whoever asked may end the program outright a moment
// later, and the next start offers the change back.
TEST(OlvenicAutosave, ASignalToEndAutosavesWhileThePromptWaits) {
  SKIP_WITHOUT_WINDOW();
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(sig);
    TempDir home("recovery-signal-e2e");
    const fs::path wall = home.path() / "wall.sbs";
    const long base = saved_wall(wall);
    ASSERT_GT(base, 0);
    AppOptions options;
    options.env["HOME"] = home.path().string();
    options.env["USERPROFILE"] = std::nullopt;
    options.args = {"--control", "0", wall.string()};
    auto app = launch_with_home(options);
    ASSERT_NE(app, nullptr);
    add_nodes(*app, 2);
    app->settle();
    app->process().send_signal(sig);
    ASSERT_TRUE(wait_for_autosave(*app)) << app->process().err();
    EXPECT_EQ(*path_in(app->inspect(), {"state", "windows", "unsaved"}), parse_or_null(R"({"kind":"quit"})"));
    app->process().send_signal(SIGKILL);
    ASSERT_TRUE(app->wait_exit().has_value());
    EXPECT_EQ(wall_nodes(wall), base) << "the package file stays as it was";

    options.args = {"--control", "0"};
    auto next = launch_with_home(options);
    ASSERT_NE(next, nullptr);
    const Json report = next->inspect();
    const Json* offers = report.get("autosaveOffers");
    ASSERT_TRUE(offers != nullptr && offers->is_array() && offers->if_array()->size() == 1u)
        << olv::json_text(report).substr(0, 400);
    const Json& offer = (*offers->if_array())[0];
    EXPECT_EQ(*offer.get("path"), Json(wall.string()));
    EXPECT_EQ(wall_nodes(fs::path(std::string(*offer.get("file")->if_string()))), base + 2);
  }
}

// The id of a process that has ended.
long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// The rectangles of the widgets of `role` whose label (or text, for a
// label) is `label` ("text*": begins with "text"), in publishing order.
std::vector<std::array<double, 4>> widget_rects(App& app, std::string_view label, const std::string& role) {
  const Json report = app.ok("ui.inspect", json_object({{"widgets", Json(olv::JsonArray{Json("role:" + role)})}}));
  const auto matches = [&](const Json* text) {
    if (text == nullptr || !text->is_string()) return false;
    const std::string_view t = text->if_string()->view();
    return label.ends_with('*') ? t.starts_with(label.substr(0, label.size() - 1)) : t == label;
  };
  std::vector<std::array<double, 4>> out;
  const Json* list = report.get("widgets");
  if (list == nullptr || list->if_array() == nullptr) return out;
  for (const Json& w : *list->if_array()) {
    if (!matches(w.get("label")) && !matches(w.get("value"))) continue;
    const olv::JsonArray& a = *w.get("rect")->if_array();
    out.push_back({*a[0].as_f64(), *a[1].as_f64(), *a[2].as_f64(), *a[3].as_f64()});
  }
  return out;
}

// The colours in a rectangle of a capture.
std::size_t colours_in(const Capture& shot, const std::array<double, 4>& r) {
  std::set<std::uint32_t> seen;
  for (auto y = static_cast<std::uint32_t>(r[1]); y < static_cast<std::uint32_t>(r[1] + r[3]) && y < shot.height; ++y)
    for (auto x = static_cast<std::uint32_t>(r[0]); x < static_cast<std::uint32_t>(r[0] + r[2]) && x < shot.width; ++x) {
      const Rgb c = shot.at(x, y);
      seen.insert((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
    }
  return seen.size();
}

// Waits until the two offers' pictures have arrived from their worker
// (until then each is a placeholder, a flat disc of a handful of colours):
// where they are, and the screenshot that shows them.
void wait_for_two_pictures(App& app, std::vector<std::array<double, 4>>& pictures, Capture& shot) {
  const auto until = Clock::now() + kPatience;
  for (;;) {
    pictures = widget_rects(app, "Picture", "image");
    ASSERT_EQ(pictures.size(), 2u);
    shot = app.screenshot();
    if (colours_in(shot, pictures[0]) > 200 && colours_in(shot, pictures[1]) > 200) return;
    ASSERT_LT(Clock::now(), until) << "the pictures never arrived";
    app.settle();
  }
}

// Two untitled packages left by killed runs: Home tells them apart (time,
// graphs, picture), stays until both are answered, and the quit prompt
// then names the file state and graphs of each.
TEST(OlvenicAutosave, TwoOffersAreToldApartAndHomeStaysUntilBothAreAnswered) {
  SKIP_WITHOUT_WINDOW();
  TempDir home("recovery-offers-e2e");
  const fs::path folder = home.path() / "Documents" / "Olvenic" / "autosave";
  struct Left {
    const char* file;
    const char* template_id;
    const char* graph;
    std::chrono::hours age;
  };
  const Left left[] = {{"Untitled_package-1.olvx", "pbr", "Bricks", std::chrono::hours(0)},
                       {"Untitled_package-2.olvx", "atomics", "Moss", std::chrono::hours(26)}};
  for (const Left& l : left) {
    olv::PackageDocument doc("Untitled package");
    doc.graphs.push_back(*olv::build_template_graph(l.template_id, l.graph, 7));
    olv::gui::AutosaveJob job{folder, doc, folder / l.file, std::nullopt, {}};
    ASSERT_FALSE(olv::gui::write_autosave(job).has_value());
    std::ofstream(olv::gui::autosave_note_path(job.target))
        << R"({"name":"Untitled package","path":null,"graphs":[")" << l.graph << R"("],"pid":)" << ended_pid() << "}";
    fs::last_write_time(job.target, fs::last_write_time(job.target) - l.age);
  }
  AppOptions options;
  options.env["HOME"] = home.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  app->settle();
  const Json report = app->inspect();
  const Json* offers = report.get("autosaveOffers");
  ASSERT_TRUE(offers != nullptr && offers->is_array() && offers->if_array()->size() == 2u);
  // Newest first.
  EXPECT_EQ(*(*offers->if_array())[0].get("graphs"), Json(olv::JsonArray{Json("Bricks")}));
  EXPECT_EQ(*(*offers->if_array())[1].get("graphs"), Json(olv::JsonArray{Json("Moss")}));

  std::vector<std::array<double, 4>> pictures;
  Capture shot;
  ASSERT_NO_FATAL_FAILURE(wait_for_two_pictures(*app, pictures, shot));
  keep(shot, "home_two_offers");
  const auto details = widget_rects(*app, "Last changed *", "label");
  ASSERT_EQ(details.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pictures[i][2], 96.0);
    EXPECT_EQ(pictures[i][3], 96.0);
    EXPECT_GT(details[i][0], pictures[i][0] + 96.0) << "the text stands right of its picture";
    EXPECT_LT(details[i][1], pictures[i][1] + 96.0);
  }
  EXPECT_GE(pictures[1][1], pictures[0][1] + 96.0) << "one offer under the other";

  // Restore the first with the real pointer; the second is still offered.
  const auto restore = widget_rects(*app, "Restore", "button");
  ASSERT_EQ(restore.size(), 2u);
  const double x = restore[0][0] + restore[0][2] / 2, y = restore[0][1] + restore[0][3] / 2;
  if (have_xdotool()) {
    // The main window on the X screen (window points are screen pixels at scale 1).
    std::istringstream ids(shell_output("xdotool search --all --pid " + std::to_string(app->pid()) + " 2>/dev/null"));
    double left = -1, top = -1;
    for (std::string id; std::getline(ids, id) && left < 0;) {
      std::istringstream geometry(shell_output("xdotool getwindowgeometry --shell " + id));
      std::map<std::string, double> g;
      for (std::string line; std::getline(geometry, line);)
        if (const auto eq = line.find('='); eq != std::string::npos) g[line.substr(0, eq)] = std::atof(line.c_str() + eq + 1);
      if (g["WIDTH"] > 800) left = g["X"], top = g["Y"];
    }
    ASSERT_GE(left, 0.0) << "no main window";
    xdotool("mousemove --sync " + std::to_string(std::lround(left + x)) + " " + std::to_string(std::lround(top + y)) +
            " click 1");
  } else {
    app->input(olv::JsonArray{click_at(x, y)});
  }
  const auto restored = Clock::now() + kPatience;
  Json after = app->inspect();
  while (after.get("autosaveOffers")->if_array()->size() == 2u && Clock::now() < restored) {
    app->settle();
    after = app->inspect();
  }
  ASSERT_EQ(after.get("autosaveOffers")->if_array()->size(), 1u);
  EXPECT_EQ(*path_in(after, {"state", "windows", "home"}), Json(true)) << "Home stays for the other offer";
  app->settle();
  keep(app->screenshot(), "home_one_offer");
  const auto second = widget_rects(*app, "Restore", "button");
  ASSERT_EQ(second.size(), 1u);
  app->input(olv::JsonArray{click_at(second[0][0] + second[0][2] / 2, second[0][1] + second[0][3] / 2)});
  app->settle();
  after = app->inspect();
  EXPECT_TRUE(after.get("autosaveOffers")->if_array()->empty());
  EXPECT_EQ(*path_in(after, {"state", "windows", "home"}), Json(false));

  // Quitting asks about the active one and names the other.
  app->ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.quit"})"));
  app->settle();
  app->settle();
  keep(app->screenshot(), "quit_prompt");
  EXPECT_EQ(widget_rects(*app, "never saved \u00b7 Graphs: Moss", "label").size(), 1u);
  EXPECT_EQ(widget_rects(*app, "Also unsaved:", "label").size(), 1u);
  EXPECT_EQ(widget_rects(*app, "Untitled package (never saved \u00b7 Graphs: Bricks)", "label").size(), 1u);
  const auto windows = widget_rects(*app, "Unsaved changes", "window");
  const auto discard = widget_rects(*app, "Discard", "button");
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_EQ(discard.size(), 1u);
  EXPECT_LE(discard[0][1] + discard[0][3], windows[0][1] + windows[0][3]) << "the buttons lie inside the prompt";
}


// How far two pictures of a capture lie apart: the mean difference per
// channel.
double pictures_apart(const Capture& shot, const std::array<double, 4>& a, const std::array<double, 4>& b) {
  double sum = 0, n = 0;
  for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(a[3]); ++y)
    for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(a[2]); ++x) {
      const Rgb p = shot.at(static_cast<std::uint32_t>(a[0]) + x, static_cast<std::uint32_t>(a[1]) + y);
      const Rgb q = shot.at(static_cast<std::uint32_t>(b[0]) + x, static_cast<std::uint32_t>(b[1]) + y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      n += 3;
    }
  return n == 0 ? 0 : sum / n;
}

// Two packages left unsaved by killed runs, each with a graph added to the
// start-up one that feeds a library graph of its own into its base colour
// (one never saved, one saved to a file): each offer's picture shows the
// material its package showed, not the untouched first graph's.
TEST(OlvenicAutosave, EachOfferShowsItsOwnPackagesMaterial) {
  SKIP_WITHOUT_WINDOW();
  TempDir home("recovery-materials-e2e");
  AppOptions options;
  options.env["HOME"] = home.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  const std::pair<std::string, std::string> made[] = {{"", "sbs://noises/clouds.sbs#clouds"},
                                                      {"bricks.olvx", "sbs://patterns/bricks.sbs#bricks"}};
  for (const auto& [file, entry] : made) {
    SCOPED_TRACE(entry);
    options.args = {"--control", "0"};
    // A new file in an existing folder: the package is saved there at once.
    if (!file.empty()) options.args.push_back((home.path() / file).string());
    auto app = launch_with_home(options);
    ASSERT_NE(app, nullptr);
    app->ok("command.run", parse_or_null(R"({"id":"file.new","params":{"template":"empty","name":"Mine"}})"));
    app->ok("command.run", parse_or_null(R"({"id":"library.add","params":{"entry":")" + entry + R"(","at":[0,0]}})"));
    app->ok("command.run", parse_or_null(R"({"id":"graph.node.add","params":{"def":"output","at":[300,0]}})"));
    app->ok("command.run", parse_or_null(R"({"id":"graph.connect","params":{"from":1,"to":2}})"));
    app->settle();
    app->process().send_signal(SIGTERM);
    ASSERT_TRUE(wait_for_autosave(*app)) << app->process().err();
    app->process().send_signal(SIGKILL);
    ASSERT_TRUE(app->wait_exit().has_value());
  }
  options.args = {"--control", "0"};
  auto app = launch_with_home(options);
  ASSERT_NE(app, nullptr);
  app->settle();
  ASSERT_EQ(app->inspect().get("autosaveOffers")->if_array()->size(), 2u);
  std::vector<std::array<double, 4>> pictures;
  Capture shot;
  ASSERT_NO_FATAL_FAILURE(wait_for_two_pictures(*app, pictures, shot));
  keep(shot, "home_two_materials");
  EXPECT_GT(pictures_apart(shot, pictures[0], pictures[1]), 4.0) << "two materials, two pictures";
}

// The node-graph camera a run ends with comes back when the next run shows
// the same graph first (here from the command line); another package shown
// first is framed.
TEST(OlvenicSettings, TheGraphCameraComesBackToTheGraphItWasLeftOn) {
  SKIP_WITHOUT_WINDOW();
  TempDir data("camera-e2e");
  const fs::path a = data.path() / "a.sbs", b = data.path() / "b.sbs";
  ASSERT_GT(saved_wall(a), 0);
  {
    olv::PackageDocument doc("far");
    olv::Graph g("Far");
    ASSERT_TRUE(g.add_node("uniform", {3000.0f, 2000.0f}));
    doc.graphs.push_back(std::move(g));
    olv::Session s(std::move(doc), std::make_shared<olv::SbsLibrary>());
    ASSERT_TRUE(olv::save_package_to_path(s, b.string()));
  }
  AppOptions options;
  options.env["OLVENIC_NO_PREFS"] = std::nullopt;
  options.env["XDG_DATA_HOME"] = data.path().string();
  options.env["HOME"] = data.path().string();
  options.env["USERPROFILE"] = std::nullopt;
  const auto camera_of = [](App& app) {
    app.settle();
    const Json report = app.inspect();
    const Json* camera = path_in(report, {"state", "graphCamera"});
    return camera != nullptr ? olv::json_text(*camera) : std::string();
  };
  const auto run = [&](const fs::path& file, const std::function<void(App&)>& body) {
    options.args = {"--control", "0", file.string()};
    auto app = launch_with_home(options);
    ASSERT_NE(app, nullptr);
    body(*app);
    ASSERT_EQ(app->terminate(), exited_with(0)) << app->process().err();
  };
  const std::string moved = R"({"pan":[120.0,-30.0],"zoom":1.75})";
  std::string b_framed, a_framed;
  run(b, [&](App& app) { b_framed = camera_of(app); });
  run(a, [&](App& app) {
    a_framed = camera_of(app);
    app.ok("ui.set", parse_or_null(R"({"graphCamera":)" + moved + "}"));
    EXPECT_EQ(camera_of(app), moved);
  });
  EXPECT_NE(a_framed, b_framed);
  EXPECT_NE(a_framed, moved);
  run(a, [&](App& app) { EXPECT_EQ(camera_of(app), moved) << "the camera a was left with"; });
  run(b, [&](App& app) { EXPECT_EQ(camera_of(app), b_framed) << "b was not shown at the end: framed"; });
  run(a, [&](App& app) { EXPECT_EQ(camera_of(app), a_framed) << "nor was a the last time"; });
}

#endif

}  // namespace recovery_e2e_test
