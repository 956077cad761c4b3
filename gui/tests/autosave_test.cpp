// The autosave timer and its worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/tests/ended_pid.hpp"
#include "core/json.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/graph_templates.hpp"
#include "engine/package_dependencies.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "formats/archive/archive_reader.hpp"
#include "formats/files/file_read.hpp"
#include "formats/sbs/package_references.hpp"
#include "formats/sbs/package_writer.hpp"
#include "gui/olvenic_app/autosave.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/app_frame.hpp"
#include "gui/messages/messages.hpp"

namespace olv::gui {
namespace autosave_test {

namespace fs = std::filesystem;

// The timer over a fixed folder.
bool autosave_timer(AutosaveState& state, const Session& session, std::uint32_t minutes, double now,
                    const fs::path& folder) {
  return gui::autosave_timer(state, session, minutes, now, std::function<fs::path()>([&folder] { return folder; }));
}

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

// The graphs of the package an autosave archive holds; none when it does not
// read.
std::optional<std::size_t> archived_graphs(const fs::path& target) {
  std::ifstream in(target, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  auto read = read_package_archive(bytes, target.string());
  if (!read) {
    ADD_FAILURE() << read.error().display();
    return std::nullopt;
  }
  return read->document.graphs.size();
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

// The documents folder is asked for only in the frame that starts
// autosaves, of the active package and of parked ones alike; the frames
// between build nothing.
TEST(AutosaveTimer, TheFolderIsMadeOnlyWhenAnAutosaveStarts) {
  Timer t;
  Session s = named_session("p");
  const fs::path folder = scratch("asked");
  int asked = 0;
  const auto folder_of = [&] {
    ++asked;
    return folder;
  };
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 0.0, folder_of));
  ASSERT_TRUE(s.execute_command("file.newPackage", Json(JsonObject{})));
  s.parked.begin()->second.mark_changed();  // the first package, parked with changes
  for (const double now : {10.0, 30.0, 59.5}) EXPECT_FALSE(autosave_timer(t.state, s, 1, now, folder_of)) << now;
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 60.0, folder_of));
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(t.held.size(), 1u);
  t.run_held();
  EXPECT_TRUE(fs::is_regular_file(t.state.files.begin()->second));
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 90.0, folder_of));
  EXPECT_EQ(asked, 1);
  // Saved, its autosave goes without the folder being asked for.
  s.parked.begin()->second.mark_saved();
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 200.0, folder_of));
  EXPECT_TRUE(t.state.files.empty());
  EXPECT_EQ(asked, 1);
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
  const fs::path target = autosave_target(folder, "..", autosave_key(s.package.document_id, nullptr));
  EXPECT_TRUE(target.filename().string().starts_with("resource-")) << target;
  EXPECT_TRUE(fs::is_regular_file(target));
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 120.0, folder));
  t.run_held();
  ASSERT_EQ(t.records.size(), 2u);
  EXPECT_EQ(t.records[0].level, AppLogRecord::Level::Info);
  EXPECT_EQ(t.records[0].target, "olvenic_gui::olvenic_app");
  EXPECT_EQ(t.records[0].message, "autosaved " + target.string());

  // A refused thread: one warning, the next attempt an interval later.
  t.refuse = true;
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 180.0, folder));
  ASSERT_EQ(t.records.size(), 3u);
  EXPECT_EQ(t.records[2].level, AppLogRecord::Level::Warning);
  EXPECT_TRUE(t.records[2].message.starts_with("could not start autosave: ")) << t.records[2].message;
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 200.0, folder));
  const std::vector<AutosaveNotice> told = take_autosave_notices(t.state);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].text.starts_with("Autosave failed, so unsaved changes are not protected: could not start a thread: "))
      << told[0].text;
  t.refuse = false;
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 240.0, folder)) << "the refused target was let go";
  t.run_held();
  fs::remove_all(folder);
}

// The autosave asked for at once (a request to quit) while a timed one
// still writes: it follows in the first frame after that write ends, not an
// interval later, and holds the changes made meanwhile.
TEST(AutosaveTimer, AWriteSkippedForOneStillRunningFollowsWhenItEnds) {
  Timer t;
  Session s = named_session("p");
  s.package.mark_changed();
  const fs::path folder = scratch("owed");
  EXPECT_TRUE(autosave_timer(t.state, s, 5, 0.0, folder));
  ASSERT_EQ(t.held.size(), 1u);
  s.package.document.graphs.push_back(Graph("b"));
  s.package.mark_changed();
  t.state.next_autosave_at = -std::numeric_limits<double>::infinity();
  for (const double now : {1.0, 2.0}) EXPECT_FALSE(autosave_timer(t.state, s, 5, now, folder)) << now;
  EXPECT_EQ(t.held.size(), 1u);
  EXPECT_EQ(t.state.next_autosave_at, 301.0);
  t.run_held();
  EXPECT_TRUE(autosave_timer(t.state, s, 5, 3.0, folder));
  ASSERT_EQ(t.held.size(), 1u);
  t.run_held();
  EXPECT_EQ(archived_graphs(t.state.files.begin()->second), 2u);
  // Nothing is owed any more: the next one is an interval after the last.
  EXPECT_FALSE(autosave_timer(t.state, s, 5, 4.0, folder));
  EXPECT_TRUE(t.held.empty());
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
    const fs::path target = autosave_target(folder, "p", autosave_key(s.package.document_id, nullptr));
    EXPECT_TRUE(r.message.starts_with("autosave to " + target.string() + " failed: " + folder.string() + ": "))
        << r.message;
  }
  EXPECT_TRUE(s.package.modified);
  fs::remove(file);
}

// A failing autosave is told once per cause and once when it works again;
// a failed first write leaves no note without an archive.
TEST(AutosaveTimer, AFailureIsToldOncePerCauseAndAgainWhenItWorks) {
  Timer t;
  Session s = named_session("p");
  s.package.mark_changed();
  const fs::path base = scratch("notices");
  fs::remove_all(base);
  fs::create_directories(base);
  const fs::path folder = base / "autosave";
  std::ofstream(folder) << "a file where the folder goes";
  double now = 0.0;
  const auto attempt = [&] {
    EXPECT_TRUE(autosave_timer(t.state, s, 1, now, folder));
    now += 60.0;
    t.run_held();
    return take_autosave_notices(t.state);
  };
  const std::string failed = "Autosave failed, so unsaved changes are not protected: ";
  std::vector<AutosaveNotice> told = attempt();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].error);
  EXPECT_TRUE(told[0].text.starts_with(failed + folder.string() + ": ")) << told[0].text;
  EXPECT_TRUE(attempt().empty()) << "the same cause again";
  fs::remove(folder);
  // The archive cannot replace what holds its place: a new cause, and the
  // note it wrote first is gone again.
  const fs::path target = autosave_target(folder, "p", autosave_key(s.package.document_id, nullptr));
  fs::create_directories(target / "in the way");
  told = attempt();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].text.starts_with(failed + "I/O: ")) << told[0].text;
  EXPECT_FALSE(fs::exists(autosave_note_path(target)));
  fs::remove_all(target);
  told = attempt();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], (AutosaveNotice{"Autosave works again, so unsaved changes are protected again", false}));
  EXPECT_TRUE(attempt().empty());
  EXPECT_TRUE(fs::is_regular_file(target));
  // The application tells it in a toast and the console.
  OlvenicApp app(named_session("q"), UiState{});
  app.ui_state.prefs.autosave_minutes = 0;
  app.autosave.targets->outcomes.push_back("I/O: /x/q.olvx: No space left on device (os error 28)");
  (void)autosave_timer(app, 1.0);
  ASSERT_EQ(app.messages.toasts.size(), 1u);
  EXPECT_EQ(app.messages.toasts[0].text, failed + "I/O: /x/q.olvx: No space left on device (os error 28)");
  EXPECT_TRUE(app.messages.toasts[0].error);
  ASSERT_FALSE(app.session.log.empty());
  EXPECT_EQ(app.session.log.back(), app.messages.toasts[0].text);
  fs::remove_all(base);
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
  const fs::path target = autosave_target(home / "Documents" / "Olvenic" / "autosave", "My pack",
                                          autosave_key(app.session.package.document_id, nullptr));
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

// Two untitled packages of the same name keep two autosaves; each goes when
// its package is saved or closed.
TEST(AutosaveFiles, OnePerOpenPackageUntilSavedOrClosed) {
  Timer t;
  Session s = named_session("Untitled package");
  s.package.mark_changed();
  const std::uint64_t first = s.package.document_id;
  PackageDocument second("Untitled package");
  second.graphs.push_back(Graph("b"));
  ASSERT_TRUE(s.add_package(std::move(second), std::nullopt));
  s.package.mark_changed();
  const fs::path folder = scratch("two");
  fs::remove_all(folder);
  EXPECT_TRUE(autosave_timer(t.state, s, 1, 0.0, folder));
  ASSERT_EQ(t.held.size(), 2u);
  t.run_held();
  ASSERT_EQ(t.state.files.size(), 2u);
  const fs::path a = t.state.files.at(first);
  const fs::path b = t.state.files.at(s.package.document_id);
  EXPECT_NE(a, b);
  for (const fs::path& f : {a, b}) {
    EXPECT_TRUE(fs::is_regular_file(f)) << f;
    EXPECT_TRUE(fs::is_regular_file(autosave_note_path(f))) << f;
  }
  // The active one saved: its autosave goes, the other stays.
  s.package.mark_saved();
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 10.0, folder));
  EXPECT_FALSE(fs::exists(b));
  EXPECT_FALSE(fs::exists(autosave_note_path(b)));
  EXPECT_TRUE(fs::exists(a));
  // The other closed without saving: gone too.
  s.clear_parked_packages();
  EXPECT_FALSE(autosave_timer(t.state, s, 1, 20.0, folder));
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(t.state.files.empty());
  fs::remove_all(folder);
}

// The end of the program keeps the autosave of a package still modified
// (nobody said to let its changes go) and removes that of a saved one.
TEST(AutosaveFiles, TheEndKeepsTheAutosaveOfAModifiedPackage) {
  const fs::path folder = scratch("end");
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const bool modified : {true, false}) {
    const fs::path file = folder / (modified ? "kept-1.olvx" : "gone-2.olvx");
    std::ofstream(file) << "x";
    {
      OlvenicApp app(named_session("p"), UiState{});
      if (modified) app.session.package.mark_changed();
      app.autosave.files[app.session.package.document_id] = file;
    }
    EXPECT_EQ(fs::exists(file), modified) << file;
  }
  fs::remove_all(folder);
}

// The end of the program waits for a write still running: a package
// discarded (or saved) while its autosave was being written leaves nothing
// behind to be offered back at the next start as if it were lost work.
TEST(AutosaveFiles, TheEndWaitsForAWriteStillRunning) {
  Timer t;
  Session s = named_session("p");
  s.package.mark_changed();
  const fs::path folder = scratch("end-write");
  fs::remove_all(folder);
  ASSERT_TRUE(autosave_timer(t.state, s, 1, 0.0, folder));
  ASSERT_EQ(t.held.size(), 1u);
  const fs::path target = t.state.files.at(s.package.document_id);
  // Quit, then Discard: the package is no longer modified.
  s.package.mark_saved();
  std::thread writer([&t] { t.run_held(); });
  finish_autosaves(t.state, s, std::chrono::seconds(30));
  writer.join();
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(autosave_note_path(target)));
  fs::remove_all(folder);
}

// The window system went away while a timed autosave was being written: the
// copy written at once holds the last change, and the timed write, made
// before it, does not replace it when it ends.
TEST(AutosaveFiles, AWriteAtOnceIsNotUndoneByATimedOneEndingLater) {
  Timer t;
  Session s = named_session("p");
  s.package.mark_changed();
  const fs::path folder = scratch("at-once");
  fs::remove_all(folder);
  ASSERT_TRUE(autosave_timer(t.state, s, 1, 0.0, folder));
  ASSERT_EQ(t.held.size(), 1u);
  s.package.document.graphs.push_back(Graph("b"));
  s.package.mark_changed();
  EXPECT_EQ(autosave_now(t.state, s, folder), 1u);
  t.run_held();
  EXPECT_EQ(archived_graphs(t.state.files.at(s.package.document_id)), 2u);
  fs::remove_all(folder);
}

void write_note(const fs::path& archive, std::string_view name, const std::optional<std::string>& path, long pid) {
  std::ofstream(autosave_note_path(archive))
      << "{\"name\":\"" << name << "\",\"path\":" << (path ? "\"" + *path + "\"" : std::string("null"))
      << ",\"pid\":" << pid << "}";
}

// What a run that ended without cleaning up leaves is offered back; the
// work of running programs, stale copies and stray files are not.
TEST(AutosaveOffers, LeftWorkIsOfferedAndRestoredAsUnsavedChanges) {
  const fs::path folder = scratch("offers");
  fs::remove_all(folder);
  fs::create_directories(folder);
  // A real autosave of a package with a file.
  Session s = named_session("Wall");
  const fs::path package_file = folder / "wall.sbs";
  std::ofstream(package_file) << "old";
  AutosaveJob job{folder, s.package.document, folder / "Wall-1.olvx", package_file.string(), {}};
  ASSERT_FALSE(write_autosave(job).has_value());
  write_note(job.target, "Wall", package_file.string(), test::ended_pid());
  fs::last_write_time(package_file, fs::last_write_time(job.target) - std::chrono::seconds(10));
  // An untitled one of an ended run.
  job.target = folder / "Untitled-2.olvx";
  ASSERT_FALSE(write_autosave(job).has_value());
  write_note(job.target, "Untitled package", std::nullopt, test::ended_pid());
  // Not offered: a running writer, this process, no note, a bad note.
  struct Skipped {
    std::string file;
    long pid;
    std::optional<std::string> path;
  };
  const Skipped skipped[] = {
      {"running-3.olvx", static_cast<long>(::getppid()), std::nullopt},
      {"own-4.olvx", static_cast<long>(::getpid()), std::nullopt},
  };
  for (const Skipped& k : skipped) {
    job.target = folder / k.file;
    ASSERT_FALSE(write_autosave(job).has_value());
    write_note(job.target, "x", k.path, k.pid);
  }
  std::ofstream(folder / "lonely-6.olvx") << "no note";
  std::ofstream(folder / "broken-7.olvx") << "x";
  std::ofstream(folder / "broken-7.json") << "{\"name\":";

  std::vector<AutosaveOffer> offers = find_left_autosaves(folder, static_cast<int>(::getpid()));
  ASSERT_EQ(offers.size(), 2u);
  std::ranges::sort(offers, {}, &AutosaveOffer::name);
  EXPECT_EQ(offers[0].name, "Untitled package");
  EXPECT_EQ(offers[0].package_path, std::nullopt);
  EXPECT_EQ(offers[1].name, "Wall");
  EXPECT_EQ(offers[1].package_path, package_file.string());

  // Restored: a package of its own for its file, with unsaved changes,
  // served by the same autosave from now on.
  AutosaveState state;
  state.offers = offers;
  Session running = named_session("Untitled package");
  ASSERT_TRUE(restore_autosave(state, running, offers[1]));
  EXPECT_EQ(running.package.document.name, "Wall");
  EXPECT_EQ(running.package.path, package_file.string());
  EXPECT_TRUE(running.package.modified);
  EXPECT_EQ(running.package.document.graphs.size(), 1u);
  EXPECT_EQ(running.open_packages().size(), 2u);
  EXPECT_EQ(state.files.at(running.package.document_id), offers[1].file);
  EXPECT_EQ(state.offers.size(), 1u);
  EXPECT_EQ(read_regular_file(package_file).value_or(""), "old");
  // Discarded: the files go.
  discard_autosave(state, offers[0]);
  EXPECT_TRUE(state.offers.empty());
  EXPECT_FALSE(fs::exists(offers[0].file));
  EXPECT_FALSE(fs::exists(autosave_note_path(offers[0].file)));
  // A damaged archive is refused in words.
  std::ofstream(folder / "bad-8.olvx") << "PK not a zip";
  EXPECT_FALSE(restore_autosave(state, running, AutosaveOffer{folder / "bad-8.olvx", "Bad", std::nullopt, {}, {}, {}, {}}));
  fs::remove_all(folder);
}

// The note of an autosave written here, made to name a program that is gone.
void note_from_ended_run(const fs::path& archive) {
  auto note = parse_json(read_regular_file(autosave_note_path(archive)).value_or(""));
  ASSERT_TRUE(note && note->is_object());
  note->if_object()->insert_or_assign("pid", Json(static_cast<std::uint64_t>(test::ended_pid())));
  std::ofstream(autosave_note_path(archive)) << json_text(*note);
}

// The archive carries copies of the packages a package instances; restored,
// the package links to the packages themselves again (a file beside it, a
// library alias), so that saving it keeps its links instead of freezing
// copies into its resources. Only a package that no longer reads is served
// by its copy, and the log says so.
TEST(AutosaveOffers, ARestoredPackageLinksToItsPackagesAgain) {
  const fs::path folder = scratch("links");
  fs::remove_all(folder);
  fs::create_directories(folder / "lib");
  const char* library_before = std::getenv("OLVENIC_SBS_DIR");
  const std::optional<std::string> library_saved =
      library_before ? std::optional<std::string>(library_before) : std::nullopt;
  ::setenv("OLVENIC_SBS_DIR", (folder / "lib").c_str(), 1);
  PackageDocument dep("Dep");
  dep.graphs.push_back(Graph("d"));
  auto dep_text = write_sbs_package(dep);
  ASSERT_TRUE(dep_text);
  const std::string beside = (folder / "dep.sbs").string();
  const std::string gone = (folder / "gone.sbs").string();
  for (const fs::path& file : {fs::path(beside), fs::path(gone), folder / "lib" / "lib.sbs"})
    std::ofstream(file) << *dep_text;

  PackageDocument wall("Wall");
  Graph g("a");
  // One more came from inside another archive, which has no file to link to.
  const std::string archived = "olvx://" + (folder / "other.olvx").string() + "!/d.sbs";
  for (const std::string& reference : {beside, std::string("sbs://lib.sbs"), gone, archived}) {
    (void)g.add_node("graph_instance", {0, 0});
    g.nodes.back().instance = GraphInstance{reference, "d", {}, {}, {}, {}};
  }
  wall.graphs.push_back(std::move(g));
  wall.dependencies.insert_or_assign(archived, std::make_shared<const PackageDocument>(dep));
  ASSERT_EQ(load_package_dependencies(wall), std::vector<std::string>{});
  const std::string wall_file = (folder / "wall.sbs").string();
  AutosaveJob job{folder / "autosave", wall, folder / "autosave" / "Wall-1.olvx", wall_file, {}};
  ASSERT_FALSE(write_autosave(job).has_value());
  note_from_ended_run(job.target);
  fs::remove(gone);

  std::vector<AutosaveOffer> offers = find_left_autosaves(folder / "autosave", static_cast<int>(::getpid()));
  ASSERT_EQ(offers.size(), 1u);
  AutosaveState state;
  state.offers = offers;
  Session running = named_session("Untitled package");
  ASSERT_TRUE(restore_autosave(state, running, offers[0]));
  std::vector<std::string> references = collect_package_references(running.package.document.graphs);
  std::ranges::sort(references);
  ASSERT_EQ(references.size(), 4u);
  EXPECT_EQ(references[0], beside);
  EXPECT_TRUE(references[1].starts_with("olvx://Wall!/")) << references[1];
  EXPECT_TRUE(references[2].starts_with("olvx://Wall!/")) << references[2];
  EXPECT_EQ(references[3], "sbs://lib.sbs");
  std::vector<std::string> warned;
  for (const std::string& line : running.log)
    if (line.find("could not be read") != std::string::npos) warned.push_back(line);
  EXPECT_EQ(warned, std::vector<std::string>{"Warning: " + gone +
                                             " could not be read; the copy kept in the autosave stands in for it"});

  // Saved: the file and the alias stay links; only the lost package is kept
  // as a copy beside it.
  JsonObject none;
  ASSERT_TRUE(running.execute_command("file.save", Json(std::move(none))));
  const std::string saved = read_regular_file(wall_file).value_or("");
  EXPECT_NE(saved.find("<filename v=\"dep.sbs\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<filename v=\"sbs://lib.sbs\"/>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("gone.sbs"), std::string::npos);
  EXPECT_NE(saved.find("<filename v=\"resources/packages/"), std::string::npos);
  if (library_saved) ::setenv("OLVENIC_SBS_DIR", library_saved->c_str(), 1);
  else ::unsetenv("OLVENIC_SBS_DIR");
  fs::remove_all(folder);
}

// A package restored from its autosave knows its file as the program that
// wrote the autosave last read or wrote it: saving it goes ahead over the
// file as that program left it, and is refused over a file another program
// wrote since, which stays as that program wrote it.
TEST(AutosaveOffers, ARestoredPackageRefusesToOverwriteAnotherProgramsLaterSave) {
  const fs::path folder = scratch("stamp");
  const std::string file = (folder / "wall.sbs").string();
  PackageDocument theirs("Wall");
  theirs.graphs.push_back(Graph("theirs"));
  const std::string their_text = write_sbs_package(theirs).value_or("");
  for (const bool other_wrote : {false, true}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    Session s = named_session("Untitled package");
    JsonObject save_args;
    save_args.insert_or_assign("path", Json(file));
    ASSERT_TRUE(s.execute_command("file.save", Json(std::move(save_args))));
    s.package.mark_changed();
    Timer t;
    ASSERT_TRUE(autosave_timer(t.state, s, 1, 60.0, folder / "autosave"));
    t.run_held();
    note_from_ended_run(t.state.files.at(s.package.document_id));
    if (other_wrote) std::ofstream(file, std::ios::trunc) << their_text;

    std::vector<AutosaveOffer> offers = find_left_autosaves(folder / "autosave", static_cast<int>(::getpid()));
    ASSERT_EQ(offers.size(), 1u) << other_wrote;
    AutosaveState state;
    Session running = named_session("Untitled package");
    ASSERT_TRUE(restore_autosave(state, running, offers[0]));
    auto saved = running.execute_command("file.save", Json(JsonObject{}));
    if (!other_wrote) {
      EXPECT_TRUE(saved) << saved.error().text();
      continue;
    }
    ASSERT_FALSE(saved);
    EXPECT_NE(saved.error().text().find("was changed by another program since it was opened or saved here"),
              std::string::npos)
        << saved.error().text();
    EXPECT_EQ(read_regular_file(file).value_or(""), their_text);
    EXPECT_TRUE(running.package.modified);
  }
  fs::remove_all(folder);
}

// Every running program has its own autosave of a file: a forked child (a
// program of its own) names it apart, a save removes only the saver's own,
// and another program's is offered only once that program is gone.
TEST(AutosaveFiles, TwoProgramsWithOneFileKeepTheirOwnAutosaves) {
  const std::string path = "/packages/wall.sbs";
  const std::string own_key = autosave_key(7, &path);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string key = autosave_key(7, &path);
    (void)!::write(pipe_ends[1], key.data(), key.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string child_key;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) child_key.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_NE(child_key, own_key);
  EXPECT_NE(autosave_target("/a", "Wall", child_key), autosave_target("/a", "Wall", own_key));
  EXPECT_EQ(autosave_key(7, &path), own_key) << "steady within one program";

  const fs::path folder = scratch("two-programs");
  fs::remove_all(folder);
  Timer t;
  Session s = named_session("Wall");
  s.package.path = path;
  s.package.mark_changed();
  // The other program's autosave of the same file, its writer running.
  const fs::path other = autosave_target(folder, "Wall", child_key);
  AutosaveJob job{folder, s.package.document, other, path, {}};
  ASSERT_FALSE(write_autosave(job).has_value());
  write_note(other, "Wall", path, static_cast<long>(::getppid()));
  ASSERT_TRUE(autosave_timer(t.state, s, 1, 0.0, folder));
  t.run_held();
  const fs::path mine = t.state.files.at(s.package.document_id);
  EXPECT_NE(mine, other);
  EXPECT_TRUE(fs::is_regular_file(mine));
  EXPECT_TRUE(find_left_autosaves(folder, static_cast<int>(::getpid())).empty());
  s.package.mark_saved();
  (void)autosave_timer(t.state, s, 1, 10.0, folder);
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(fs::is_regular_file(other));
  EXPECT_TRUE(fs::is_regular_file(autosave_note_path(other)));
  // Gone: offered. So is one whose id a later process took (it started at
  // another time than the note says).
  for (const bool reused : {false, true}) {
    if (reused)
      std::ofstream(autosave_note_path(other)) << R"({"name":"Wall","path":")" << path << R"(","pid":)" << ::getppid()
                                               << R"(,"started":1})";
    else
      write_note(other, "Wall", path, test::ended_pid());
    const std::vector<AutosaveOffer> offers = find_left_autosaves(folder, static_cast<int>(::getpid()));
    ASSERT_EQ(offers.size(), 1u) << reused;
    EXPECT_EQ(offers[0].file, other);
  }
  fs::remove_all(folder);
}

// An autosave older than its package's file is offered when the two hold
// different work, and goes (with its note) when they hold the same.
TEST(AutosaveOffers, AnAutosaveOlderThanItsPackageIsOfferedOnlyWhenItDiffers) {
  const fs::path folder = scratch("older");
  fs::remove_all(folder);
  fs::create_directories(folder);
  Session s = named_session("Wall");
  auto graph = build_template_graph("pbr", "Wall", 4);
  ASSERT_TRUE(graph);
  s.package.document.graphs.push_back(std::move(*graph));
  const fs::path package = folder / "wall.sbs";
  ASSERT_TRUE(save_package_to_path(s, package.string()));
  const fs::path same = folder / "same-1.olvx";
  const fs::path differs = folder / "differs-2.olvx";
  ASSERT_FALSE(write_autosave({folder, s.package.document, same, package.string(), {}}).has_value());
  PackageDocument changed = s.package.document;
  changed.graphs.push_back(Graph("added"));
  ASSERT_FALSE(write_autosave({folder, changed, differs, package.string(), {}}).has_value());
  for (const fs::path& f : {same, differs}) {
    write_note(f, "Wall", package.string(), test::ended_pid());
    fs::last_write_time(f, fs::last_write_time(package) - std::chrono::seconds(10));
  }
  const std::vector<AutosaveOffer> offers = find_left_autosaves(folder, static_cast<int>(::getpid()));
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].file, differs);
  EXPECT_FALSE(fs::exists(same));
  EXPECT_FALSE(fs::exists(autosave_note_path(same)));
  EXPECT_TRUE(fs::exists(differs));
  fs::remove_all(folder);
}

// A program killed a moment ago lingers as a dead process until its parent
// collects it: its autosave is offered all the same.
TEST(AutosaveOffers, AWriterThatDiedIsGoneBeforeItsParentCollectsIt) {
  const fs::path folder = scratch("zombie");
  fs::remove_all(folder);
  Session s = named_session("Wall");
  AutosaveJob job{folder, s.package.document, folder / "Wall-1.olvx", std::nullopt, {}};
  ASSERT_FALSE(write_autosave(job).has_value());
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  // Ended, and left uncollected.
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  write_note(job.target, "Wall", std::nullopt, child);
  const std::vector<AutosaveOffer> offers = find_left_autosaves(folder, static_cast<int>(::getpid()));
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].file, job.target);
  fs::remove_all(folder);
}

}  // namespace autosave_test
}  // namespace olv::gui
