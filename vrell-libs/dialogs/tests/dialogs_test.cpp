/*
 * Checks the dialog library from the inside out: filter expansion, the reply object that wakes the
 * GUI, the runner that queues dialogs, the worker threads, file URI decoding and the zenity
 * fallback. Two helpers carry the threaded tests: WakeCount counts wakes and lets a test sleep
 * until another comes, and FakePlatform hands out jobs that block until the test calls finish(). A
 * runner test pushes entries, calls start_next, polls after wakes and then takes the answers. The
 * zenity tests run a shell script placed first on PATH in place of the real program.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "vrell-libs/dialogs/dialog_runner.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"

namespace vrell {
namespace dialogs_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The expected lists run lower case, upper case, then a glob that matches mixed case, and the
// comparison covers that order. ".TAR.GZ" loses its leading dot and gives tar.gz, TAR.GZ and a
// pattern with one bracket pair per letter; digits, as in 3ds, stay bare. Repeats collapse, so
// png, PNG and .png count as one extension. No bracket pattern is expected for "*" and "jp?", nor
// for the sharp s, whose upper case is two letters.
TEST(FileDialogFilters, ExpandEachExtension) {
  const struct {
    Strings extensions;
    Strings entries;
  } cases[] = {
      {{"png"}, {"png", "PNG", "[pP][nN][gG]"}},
      {{".TAR.GZ"}, {"tar.gz", "TAR.GZ", "[tT][aA][rR].[gG][zZ]"}},
      {{"3ds"}, {"3ds", "3DS", "3[dD][sS]"}},
      {{"png", "PNG", ".png"}, {"png", "PNG", "[pP][nN][gG]"}},
      {{"*"}, {"*"}},
      {{"jp?"}, {"jp?", "JP?"}},
      {{"\u00DF"}, {"\u00DF", "SS"}},
      {{"", "...", "."}, {}},
      {{"\u00E9xr"}, {"\u00E9xr", "\u00C9XR", "[\u00E9\u00C9][xX][rR]"}},
      {{"\xFFx"}, {"\uFFFDx", "\uFFFDX", "\uFFFD[xX]"}},  // invalid UTF-8 is replaced, never a crash
  };
  for (const auto& c : cases) EXPECT_EQ(dialog_file_filters(FileFilter{"f", c.extensions}), c.entries);

  FileDialogRequest r = file_dialog_add_filter(FileDialogRequest(FileDialogKind::SaveFile), "Images", {"png"});
  // An empty extension yields no entries, yet the filter itself has to stay in the request.
  r = file_dialog_add_filter(std::move(r), "Empty", {""});
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[1].name, "Empty");
  // A filter whose entries all vanish is still passed, with its label.
  const PlatformDialogOptions o = platform_dialog_options(r, std::nullopt);
  ASSERT_EQ(o.filters.size(), 2u);
  EXPECT_TRUE(o.filters[1].entries.empty());
}

// The count lives as long as the last waker: a detached dialog thread may
// release its reply, and wake, after the test that counted has returned.
struct WakeCount {
  struct Shared {
    std::atomic<int> calls = 0;
    std::mutex mutex;
    std::condition_variable woken;
  };
  // Must be declared before calls, since members are initialised in declaration order and calls
  // refers into this object.
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::atomic<int>& calls = shared->calls;
  // The returned function holds its own shared_ptr to the counter, so it can still be called once
  // the WakeCount is gone.
  RepaintWaker waker() {
    return std::make_shared<const std::function<void()>>([s = shared] {
      {
        // The count is atomic, but it is raised under the mutex so that a wake cannot fall between
        // a waiter's check of the count and its going to sleep, which would lose the notification.
        std::lock_guard lock(s->mutex);
        ++s->calls;
      }
      s->woken.notify_all();
    });
  }
  // Waits until more than `seen` wakes have come (10 s at most); whether
  // they did.
  bool wait_past(int seen) {
    std::unique_lock lock(shared->mutex);
    return shared->woken.wait_for(lock, 10s, [&] { return shared->calls > seen; });
  }
};

// Three ways a reply can end, with one wake expected for each: answered, released unanswered, and
// answered after the receiver is gone. In the first and last the temporary reply is also destroyed
// after send, so a count of 1 shows that destruction adds no second wake.
TEST(DialogReplies, WakeOnceAfterTheAnswer) {
  {
    WakeCount wakes;
    auto [tx, rx] = olv::make_channel<DialogAnswer>();
    olv::RecvStatus seen = olv::RecvStatus::Empty;
    // This waker reads the channel from inside the wake itself, so it records whether the answer
    // had been sent by then. Waking first would leave Empty here.
    auto waker = std::make_shared<const std::function<void()>>([&, r = &rx] {
      ++wakes.calls;
      seen = r->try_recv().status;
    });
    DialogReply(std::move(tx), waker).send(DialogAnswer::none());
    EXPECT_EQ(wakes.calls, 1);
    EXPECT_EQ(seen, olv::RecvStatus::Value);  // the answer was there when the GUI woke
  }
  {
    WakeCount wakes;
    auto [tx, rx] = olv::make_channel<DialogAnswer>();
    { DialogReply released(std::move(tx), wakes.waker()); }
    EXPECT_EQ(wakes.calls, 1);
    // Closed rather than Empty is how the receiving side tells an abandoned dialog from one still
    // open.
    EXPECT_EQ(rx.try_recv().status, olv::RecvStatus::Closed);
  }
  {
    WakeCount wakes;
    auto [tx, rx] = olv::make_channel<DialogAnswer>();
    rx.reset();  // the runner went away
    DialogReply(std::move(tx), wakes.waker()).send(DialogAnswer::none());
    EXPECT_EQ(wakes.calls, 1);
  }
}

// A platform whose jobs the test controls.
class FakePlatform : public DialogPlatform {
 public:
  std::mutex mutex;
  std::condition_variable cv;
  bool release = false;
  std::vector<PlatformDialogOptions> seen;
  // Runs before the options are recorded, so an entry it fails does not appear in seen.
  std::function<void(const PlatformDialogOptions&)> fault;  // throws to fail an entry
  // How many coming start_thread calls to refuse; each refusal uses one up.
  std::atomic<int> refuse_threads{0};

  DialogJob make_job(FileDialogKind kind, PlatformDialogOptions options) override {
    if (fault) fault(options);
    {
      std::lock_guard lock(mutex);
      seen.push_back(options);
    }
    // The title comes back as the file name, so an answer can be matched to its request: title "a"
    // gives /picked/a. An OpenFiles job answers none instead.
    return [this, kind, title = options.title.value_or("")]() -> DialogAnswer {
      std::unique_lock lock(mutex);
      cv.wait(lock, [&] { return release; });
      if (kind == FileDialogKind::OpenFiles) return DialogAnswer::none();
      return DialogAnswer::chosen({fs::path("/picked") / title});
    };
  }
  // A refusal returns before body is touched, so the caller still owns it and whatever it
  // captured.
  bool start_thread(std::string_view name, std::move_only_function<void()>& body) override {
    if (refuse_threads > 0) {
      --refuse_threads;
      return false;
    }
    return DialogPlatform::start_thread(name, body);
  }
  // The release is permanent: jobs made after this call answer without waiting.
  void finish() {
    {
      std::lock_guard lock(mutex);
      release = true;
    }
    cv.notify_all();
  }
};

FileDialogRequest titled(const char* title, FileDialogKind kind = FileDialogKind::OpenFile) {
  FileDialogRequest r(kind);
  r.title = title;
  return r;
}

// Polls until `done()`: the worker thread runs on its own and wakes the GUI
// once it has sent its answer, so each wake is followed by a poll.
template <class R, class Done>
void poll_until(R& runner, WakeCount& wakes, Done&& done) {
  for (;;) {
    // The count is read before polling. A wake that arrives after the poll then already exceeds
    // seen, so wait_past returns at once instead of sleeping through it. If no wake comes within
    // the time limit the loop just ends, and the caller's own expectations have to catch that.
    const int seen = wakes.calls;
    runner.poll();
    if (done() || !wakes.wait_past(seen)) return;
  }
}

// Until the open dialog has answered.
template <class R>
void wait_idle(R& runner, WakeCount& wakes) {
  poll_until(runner, wakes, [&] { return !runner.is_busy(); });
}

TEST(DialogRunner, ShowsOneDialogAtATime) {
  auto platform = std::make_shared<FakePlatform>();
  WakeCount wakes;
  DialogRunner<int> runner(wakes.waker(), platform);
  runner.push(titled("a"), 1);
  runner.push(titled("b"), 2);
  EXPECT_EQ(wakes.calls, 2);
  // One start_next opens one dialog at most here: the second call below finds "a" still open and
  // makes no job for "b".
  runner.start_next({});
  EXPECT_TRUE(runner.is_busy());
  runner.poll();  // still open: nothing changes
  runner.start_next({});
  EXPECT_TRUE(runner.take_answers().empty());
  ASSERT_EQ(platform->seen.size(), 1u);

  platform->finish();
  std::vector<std::pair<int, DialogAnswer>> first;
  poll_until(runner, wakes, [&] {
    // Taking the answers empties the runner's list, so the result is kept in first rather than
    // fetched again after the loop.
    first = runner.take_answers();
    return !first.empty();
  });
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].first, 1);
  EXPECT_EQ(first[0].second, DialogAnswer::chosen({"/picked/a"}));
  // The second entry waits for the next start_next.
  EXPECT_TRUE(runner.is_busy());
  EXPECT_EQ(platform->seen.size(), 1u);
  runner.start_next({});
  EXPECT_EQ(platform->seen.size(), 2u);
  // The runner counts as idle with an answer still untaken, which is why the answer can be
  // collected after this wait.
  wait_idle(runner, wakes);
  const auto answers = runner.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, 2);
  EXPECT_TRUE(runner.take_answers().empty());
  EXPECT_FALSE(runner.is_busy());
}

// A single start_next has to get past three entries that fail in different ways and leave the
// fourth open. The failed ones still give answers, in the order they were pushed.
TEST(DialogRunner, FailuresEndTheirEntryAndTheNextStarts) {
  auto platform = std::make_shared<FakePlatform>();
  WakeCount wakes;
  DialogRunner<std::string> runner(wakes.waker(), platform);
  platform->fault = [](const PlatformDialogOptions& o) {
    if (o.title == "boom") throw std::runtime_error("no display");
    // Throws something that is not a std::exception, so there is no message to quote and the
    // generic text is expected after the prefix.
    if (o.title == "silent") throw 42;
  };
  platform->refuse_threads = 1;
  runner.push(titled("no thread"), "no thread");
  runner.push(titled("boom"), "boom");
  runner.push(titled("silent"), "silent");
  runner.push(titled("ok"), "ok");
  // Taken after the four pushes, which wake the GUI themselves.
  const int before = wakes.calls;
  runner.start_next({});
  EXPECT_TRUE(runner.is_busy());  // "ok" is open
  auto answers = runner.take_answers();
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], (std::pair<std::string, DialogAnswer>{"no thread", DialogAnswer::failed("the dialog stopped without an answer")}));
  EXPECT_EQ(answers[1], (std::pair<std::string, DialogAnswer>{"boom", DialogAnswer::failed("the dialog couldn't be shown: no display")}));
  EXPECT_EQ(answers[2].second, DialogAnswer::failed("the dialog couldn't be shown: the dialog stopped without an answer"));
  // The thread that never started woke the GUI once as its reply was released.
  EXPECT_GE(wakes.calls, before + 1);
  platform->finish();
  wait_idle(runner, wakes);
  answers = runner.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, DialogAnswer::chosen({"/picked/ok"}));
}

TEST(DialogRunner, ParentNeedsBothHandles) {
  auto platform = std::make_shared<FakePlatform>();
  // Released up front, so the three dialogs below answer without further help.
  platform->finish();
  WakeCount wakes;
  DialogRunner<int> runner(wakes.waker(), platform);
  const NativeWindowHandle window{WindowSystem::X11, 0x2a, {}};
  const NativeDisplayHandle display{WindowSystem::X11};
  // Window only, display only, then both; just the last may produce a parent. Waiting for idle in
  // the loop matters, because start_next would not open the next dialog while one is still open.
  for (const MainWindowHandles& h : {MainWindowHandles{window, std::nullopt}, MainWindowHandles{std::nullopt, display},
                                     MainWindowHandles{window, display}}) {
    runner.push(titled("x"), 0);
    runner.start_next(h);
    wait_idle(runner, wakes);
  }
  ASSERT_EQ(platform->seen.size(), 3u);
  EXPECT_FALSE(platform->seen[0].parent);
  EXPECT_FALSE(platform->seen[1].parent);
  ASSERT_TRUE(platform->seen[2].parent);
  EXPECT_EQ(platform->seen[2].parent->window.x11_window, 0x2au);
}

TEST(DialogWorkers, ClosedJobChannelEndsTheWorker) {
  WakeCount wakes;
  FakePlatform platform;
  auto [tx, rx] = olv::make_channel<DialogAnswer>();
  auto job_tx = DialogWorker::spawn(DialogReply(std::move(tx), wakes.waker()), platform);
  ASSERT_TRUE(job_tx);
  // Dropping the sender without handing over a job is what ends the worker, and its unanswered
  // reply closes the answer channel.
  job_tx.reset();
  EXPECT_FALSE(rx.recv().has_value());  // closed without an answer
  // The channel can be seen closed slightly before the wake is counted, so the test waits for the
  // first wake before checking the total.
  wakes.wait_past(0);
  EXPECT_EQ(wakes.calls, 1);

  // A thread that cannot start: woken once, channel closed and empty.
  WakeCount wakes2;
  platform.refuse_threads = 1;
  auto [tx2, rx2] = olv::make_channel<DialogAnswer>();
  EXPECT_FALSE(DialogWorker::spawn(DialogReply(std::move(tx2), wakes2.waker()), platform));
  EXPECT_EQ(wakes2.calls, 1);
  EXPECT_EQ(rx2.try_recv().status, olv::RecvStatus::Closed);
}

// The scheme matches in any case, and the host must be empty or localhost. Escapes are decoded as
// bytes, so %C3%A9 becomes one accented letter, and a query or fragment is cut off. A cut-short
// escape (%2), a non-hex one (%zz), an encoded NUL or a missing path gives nullopt.
TEST(FileUris, OnlyLocalFilesDecoded) {
  const struct {
    const char* uri;
    std::optional<fs::path> path;
  } cases[] = {
      {"file:///home/a%20b/c.png", fs::path("/home/a b/c.png")},
      {"FILE://localhost/x", fs::path("/x")},
      {"file:///caf%C3%A9", fs::path("/caf\u00E9")},
      {"file:///x?query#frag", fs::path("/x")},
      {"file://server/share/x", std::nullopt},
      {"https://example.com/x", std::nullopt},
      {"file:///bad%2", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///nul%00byte", std::nullopt},
      {"file://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
}

// Fake programs first on PATH; no session bus, so no portal.
class ZenityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/vrell-zenity-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // Writes a script that first saves its arguments, one per line, to the args file and then runs
  // body, whose exit status becomes the program's. A later call replaces the script.
  void fake_zenity(const std::string& body) {
    const fs::path p = dir_ / "zenity";
    std::ofstream(p) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args").string() << "'\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  // Reads back what the latest run was given. An argument containing a newline would show up as
  // two entries.
  Strings args() const {
    Strings out;
    std::ifstream in(dir_ / "args");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  fs::path dir_;
  std::string old_path_;
};

// The exit status outranks the output: a path printed before exit 5 still counts as no answer. A
// lone blank line is no path either, the byte 0xFF in a name must come through unchanged, and 10
// MiB without a line break yields none.
TEST_F(ZenityTest, AnswersFromTheProgram) {
  PlatformDialogOptions o;
  const struct {
    FileDialogKind kind;
    const char* script;
    DialogAnswer answer;
  } cases[] = {
      {FileDialogKind::OpenFile, "echo /tmp/a.png", DialogAnswer::chosen({"/tmp/a.png"})},
      {FileDialogKind::OpenFile, "exit 1", DialogAnswer::none()},
      {FileDialogKind::OpenFile, "echo /tmp/a.png; exit 5", DialogAnswer::none()},
      {FileDialogKind::OpenFiles, "printf '/a\\n/b c\\n'", DialogAnswer::chosen({"/a", "/b c"})},
      {FileDialogKind::OpenFiles, "echo", DialogAnswer::none()},
      {FileDialogKind::SaveFile, "printf '/x\\377y\\n'", DialogAnswer::chosen({"/x\xFFy"})},
      {FileDialogKind::PickFolder, "head -c 10485760 /dev/zero | tr '\\0' a", DialogAnswer::none()},
  };
  for (const auto& c : cases) {
    fake_zenity(c.script);
    EXPECT_EQ(zenity_dialog(c.kind, o), c.answer) << c.script;
  }
  // PATH is narrowed to the test folder as well, or a zenity installed on the machine would be
  // found instead.
  fs::remove(dir_ / "zenity");
  ::setenv("PATH", dir_.c_str(), 1);
  // Not installed: an error naming what to install.
  EXPECT_EQ(zenity_dialog(FileDialogKind::OpenFile, o), DialogAnswer::failed(std::string(kNoDialogProgram)));
}

// The title holds quotes, a semicolon and a variable, and must arrive as one unchanged argument,
// which shows no shell interprets it. Folder and file name are joined into one --filename, and the
// filter without entries is left out.
TEST_F(ZenityTest, OneArgumentPerValueAndAKilledDialog) {
  fake_zenity("exit 1");
  PlatformDialogOptions o;
  o.title = "Save \"it\"; rm -rf $HOME";
  o.directory = "/tmp/my dir";
  o.file_name = "a b.png";
  o.filters = {{"Images", {"png", "PNG"}}, {"Nothing", {}}};
  zenity_dialog(FileDialogKind::SaveFile, o);
  EXPECT_EQ(args(), (Strings{"--file-selection", "--save", "--confirm-overwrite", "--title=Save \"it\"; rm -rf $HOME",
                             "--filename=/tmp/my dir/a b.png", "--file-filter=Images | *.png *.PNG"}));

  // exec turns the script's shell into the sleep, so killing the spawned process ends the sleep
  // itself. With a limit of 100 ms, finishing within 2 s shows the call did not sit out the 30 s.
  fake_zenity("exec sleep 30");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zenity_dialog(FileDialogKind::OpenFile, {}, 100ms), DialogAnswer::none());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(ZenityTest, NativeRunnerFallsBackToZenity) {
  fake_zenity("echo /chosen/file.sbs");
  WakeCount wakes;
  // No platform is passed, so the library's own one runs: the portal attempt fails on the missing
  // bus socket and the script is asked instead.
  DialogRunner<int> runner(wakes.waker());
  runner.push(titled("Open"), 7);
  runner.start_next({});
  wait_idle(runner, wakes);
  const auto answers = runner.take_answers();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, DialogAnswer::chosen({"/chosen/file.sbs"}));
  // The push and the answer (the worker wakes the GUI just after sending).
  wakes.wait_past(1);
  EXPECT_EQ(wakes.calls, 2);
}

}  // namespace dialogs_test
}  // namespace vrell
