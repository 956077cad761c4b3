// The autosave timer and its worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "formats/archive/archive_reader.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_frame.hpp"

namespace olv::gui {
namespace autosave_test {

namespace fs = std::filesystem;

Session named_session(std::string name) {
  PackageDocument doc(std::move(name));
  doc.graphs.push_back(Graph("a"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// A timer whose threads are held (run on demand) and whose records are kept.
struct Timer {
  AutosaveState state;
  std::vector<std::move_only_function<void()>> held;
  std::vector<AppLogRecord> records;
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  bool refuse = false;
  Timer() {
    state.start_thread = [this](std::string_view name, std::move_only_function<void()>& body) {
      EXPECT_EQ(name, "olvenic-autosave");
      if (refuse) return false;
      held.push_back(std::move(body));
      return true;
    };
    state.log = [this](const AppLogRecord& r) {
      const std::scoped_lock lock(*mutex);
      records.push_back(r);
    };
  }
  void run_held() {
    for (auto& body : held) body();
    held.clear();
  }
};

fs::path scratch(std::string_view what) {
  return fs::temp_directory_path() / ("olvenic-autosave-" + std::string(what) + "-" + std::to_string(::getpid()));
}

TEST(AutosaveTimer, DeadlineFollowsTheFrameUntilThereIsSomethingToSave) {
  Timer t;
  Session s = named_session("p");
  const fs::path folder = scratch("timer");
  // Off: nothing ever starts, the deadline follows the frame time.
  EXPECT_FALSE(autosave_timer(t.state, s, 0, 10.0, folder));
  EXPECT_EQ(t.state.next_autosave_at, 10.0);
  s.package.mark_changed();
  EXPECT_FALSE(autosave_timer(t.state, s, 0, 20.0, folder));
  EXPECT_EQ(t.state.next_autosave_at, 20.0);
  // Switched on while modified: the next frame starts one.
  EXPECT_TRUE(autosave_timer(t.state, s, 5, 21.0, folder));
  EXPECT_EQ(t.state.next_autosave_at, 321.0);
  t.run_held();
  // A changed interval leaves the pending deadline.
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 100.0, folder));
  EXPECT_EQ(t.state.next_autosave_at, 321.0);
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 321.0, folder));
  EXPECT_EQ(t.state.next_autosave_at, 381.0);
  t.run_held();
  // Saved: the count starts again.
  s.package.mark_saved();
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 400.0, folder));
  s.package.mark_changed();
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 459.0, folder));
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 460.0, folder));
  t.run_held();
  EXPECT_TRUE(s.package.modified);  // an autosave changes nothing
  fs::remove_all(folder);
}

TEST(AutosaveTimer, SkipsATargetStillBeingWrittenAndNamesEmptyNamesResource) {
  Timer t;
  Session s = named_session("..");
  s.package.mark_changed();
  const fs::path folder = scratch("skip");
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 0.0, folder));
  ASSERT_EQ(t.held.size(), 1u);
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 60.0, folder)) << "the first still writes";
  EXPECT_EQ(t.held.size(), 1u);
  t.run_held();
  EXPECT_TRUE(fs::is_regular_file(folder / "resource.olvx"));
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 120.0, folder));
  t.run_held();
  ASSERT_EQ(t.records.size(), 2u);
  EXPECT_EQ(t.records[0].level, AppLogRecord::Level::Info);
  EXPECT_EQ(t.records[0].target, "olvenic_gui::olvenic_app");
  EXPECT_EQ(t.records[0].message, "autosaved " + (folder / "resource.olvx").string());

  // A refused thread: one warning, the next attempt an interval later.
  t.refuse = true;
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 180.0, folder));
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records[2].level, AppLogRecord::Level::Warning);
  EXPECT_TRUE(t.records[2].message.starts_with("could not start autosave: ")) << t.records[2].message;
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 200.0, folder));
  t.refuse = false;
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 240.0, folder)) << "the refused target was let go";
  t.run_held();
  fs::remove_all(folder);
}

TEST(AutosaveTimer, AnUnwritableFolderWarnsOncePerInterval) {
  Timer t;
  Session s = named_session("p");
  s.package.mark_changed();
  const fs::path file = scratch("blocked");
  { std::ofstream(file) << "x"; }
  const fs::path folder = file / "autosave";
  for (const double now : {0.0, 30.0, 60.0}) {
    (void)autosave_timer(t.state, s, 1, now, folder);
    t.run_held();
  }
  ASSERT_EQ(t.records.size(), 2u);
  for (const AppLogRecord& r : t.records) {
    EXPECT_EQ(r.level, AppLogRecord::Level::Warning);
    EXPECT_TRUE(r.message.starts_with("autosave to " + (folder / "p.olvx").string() + " failed: " + folder.string() + ": "))
        << r.message;
  }
  EXPECT_TRUE(s.package.modified);
  fs::remove(file);
}

TEST(AutosaveTimer, TheApplicationWritesAnArchiveUnderHome) {
  const fs::path home = scratch("home");
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::unsetenv("USERPROFILE");
  OlvenicApp app(named_session("My pack"), UiState{});
  std::vector<AppLogRecord> records;
  std::mutex mutex;
  app.autosave.log = [&](const AppLogRecord& r) {
    const std::scoped_lock lock(mutex);
    records.push_back(r);
  };
  app.ui_state.prefs.autosave_minutes = 5;
  app.session.package.mark_changed();
  app.autosave.next_autosave_at = 0.0;
  ASSERT_TRUE(autosave_timer(app, 1.0));
  // The worker runs on its own thread: wait for its word.
  for (;;) {
    {
      const std::scoped_lock lock(mutex);
      if (!records.empty()) break;
    }
    std::this_thread::yield();
  }
  const fs::path target = home / "Documents" / "Olvenic" / "autosave" / "My pack.olvx";
  EXPECT_EQ(records[0].message, "autosaved " + target.string());
  std::ifstream in(target, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto entries = read_archive_entries(bytes);
  ASSERT_TRUE(entries) << entries.error().display();
  EXPECT_TRUE(entries->contains("package.sbs"));
  auto read = read_package_archive(bytes, target.string());
  ASSERT_TRUE(read) << read.error().display();
  EXPECT_EQ(read->document.graphs.size(), 1u);
  fs::remove_all(home);
}

}  // namespace autosave_test
}  // namespace olv::gui
