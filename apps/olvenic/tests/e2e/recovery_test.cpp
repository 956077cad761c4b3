// What survives damage and crashes in a real window: stored settings with
// one bad field, and the autosave of a run that was killed.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "engine/graph_templates.hpp"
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
  olv::gui::AutosaveJob job{folder, doc, olv::gui::autosave_target(folder, doc.name, "untitled 1 1"), std::nullopt};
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

#endif

}  // namespace recovery_e2e_test
