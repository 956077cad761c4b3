/*
 * Checks how the title bar's button layout is parsed, fetched from a gsettings program and
 * combined with a Wayland probe that asks whether the compositor draws decorations. Each test runs
 * in a temporary folder that serves as both the head of PATH and the runtime folder, so fake shell
 * scripts and fake compositor sockets stand in for the real desktop. An empty optional from the
 * detection means that the system's decorations stay, while a layout means that the application
 * draws its own bar. The tests change process-wide environment variables, so they can't run in
 * parallel within one process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-core.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/child_process.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace vrell {
namespace chrome_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using B = WindowButton;

// A temporary folder put first on PATH, holding fake programs; also the
// runtime folder of the fake compositors.
class ChromeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/vrell-chrome-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("WAYLAND_SOCKET");
    ::unsetenv("OLVENIC_TITLEBAR");
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    // The fake programs, sockets and marker files all live in this folder and go with it.
    fs::remove_all(dir_);
  }
  void fake_gsettings(const std::string& body) {
    const fs::path p = dir_ / "gsettings";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  ChromeOptions fast() const {
    ChromeOptions o;
    o.gsettings_wait = 2s;  // generous: an answering fake is never waited for
    o.probe_wait = 2s;
    return o;
  }
  fs::path dir_;
  std::string old_path_;
};

TEST_F(ChromeTest, ParsesTheDesktopSetting) {
  // Names match by exact case and unknown ones are dropped. In "'close:close,minimize'" the second
  // close is a duplicate, which leaves only minimize on the right. Without a colon, everything
  // belongs to the left side.
  const struct {
    const char* text;
    ButtonLayout layout;
  } cases[] = {
      {"'appmenu:minimize,maximize,close'\n", {{}, {B::Minimize, B::Maximize, B::Close}}},
      {"'close,minimize,maximize:'", {{B::Close, B::Minimize, B::Maximize}, {}}},
      {"'appmenu:close'", {{}, {B::Close}}},
      {"'close:close,minimize'", {{B::Close}, {B::Minimize}}},
      {"'minimize, maximize'", {{B::Minimize, B::Maximize}, {}}},
      {"'appmenu:'", {}},
      {"'Close:Maximize'", {}},
      {"\"'\"", {}},
      {"close:minimize:maximize", {{B::Close}, {}}},  // further colons belong to the right side
  };
  for (const auto& c : cases) EXPECT_EQ(parse_button_layout(c.text), c.layout) << c.text;
}

TEST_F(ChromeTest, QueryReadsGsettingsOrFallsBack) {
  // Absent from PATH (only our folder and a PATH without gsettings).
  ::setenv("PATH", dir_.c_str(), 1);
  EXPECT_EQ(query_button_layout(fast()), default_button_layout());
  ::setenv("PATH", (dir_.string() + ":" + old_path_).c_str(), 1);

  // What was printed matters more than the exit status: "'close:'" with exit 3 still counts, while
  // exit 1 with no output falls back. Blank, non-UTF-8 and oversized output fall back too.
  const struct {
    const char* script;
    ButtonLayout layout;
  } cases[] = {
      {"echo \"'close:close,minimize'\"", {{B::Close}, {B::Minimize}}},
      {"echo \"'appmenu:minimize,maximize,close'\"", default_button_layout()},
      {"echo \"  ''  \"", default_button_layout()},
      {"printf \"'close:\\377minimize'\"", default_button_layout()},  // not UTF-8
      {"head -c 10485760 /dev/zero | tr '\\0' c", default_button_layout()},  // 10 MiB
      {"echo \"'close:'\"; exit 3", {{B::Close}, {}}},
      {"exit 1", default_button_layout()},
  };
  for (const auto& c : cases) {
    fake_gsettings(c.script);
    EXPECT_EQ(query_button_layout(fast()), c.layout) << c.script;
  }
}

TEST_F(ChromeTest, SleepingGsettingsIsKilledAtTheDeadline) {
  const fs::path pid_file = dir_ / "pid";
  // exec makes sleep take over the shell's process, so the pid written to the file is that of the
  // process that must be killed.
  fake_gsettings("echo $$ > '" + pid_file.string() + "'; exec sleep 30");
  ChromeOptions o;
  o.gsettings_wait = 200ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(query_button_layout(o), default_button_layout());
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the full wait was granted; the upper one, far below the 30 s sleep,
  // shows that the child wasn't waited out.
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
  pid_t pid = 0;
  std::ifstream(pid_file) >> pid;
  // A pid of 0 would make the kill below address the test's own process group, so the test stops
  // here if the file gave none.
  ASSERT_GT(pid, 0);
  // Reaped, not left as a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  // A zombie still has a process entry and kill would succeed on it, so ESRCH proves that the
  // child was collected.
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ChromeTest, TitlebarVariableDecidesFirst) {
  // The script leaves the file "ran" behind, which shows whether gsettings was run at all.
  fake_gsettings("touch '" + (dir_ / "ran").string() + "'; echo \"'close:'\"");
  int threads = 0;
  ChromeOptions o = fast();
  // Counts each requested thread and then really starts it, so the detection works as usual.
  o.start_thread = [&](std::string_view name, std::move_only_function<void()>& body) {
    ++threads;
    return olv::start_detached_thread(name, body);
  };
  ::setenv("OLVENIC_TITLEBAR", "desktop", 1);
  EXPECT_EQ(detect_title_bar("OLVENIC", o), std::nullopt);
  ::setenv("OLVENIC_TITLEBAR", "system", 1);
  EXPECT_EQ(detect_title_bar("OLVENIC", o), std::nullopt);
  EXPECT_EQ(threads, 0);
  EXPECT_FALSE(fs::exists(dir_ / "ran"));

  ::setenv("OLVENIC_TITLEBAR", " app ", 1);
  // The spaces around "app" are ignored, and the layout comes from the script, since the variable
  // already settles the question without a probe.
  EXPECT_EQ(detect_title_bar("OLVENIC", o), (ButtonLayout{{B::Close}, {}}));
  EXPECT_TRUE(fs::exists(dir_ / "ran"));
  EXPECT_EQ(threads, 1);  // the gsettings reader only

  // Other letter case: the probe decides; without a Wayland display it fails.
  for (const char* v : {"App", "SYSTEM", ""}) {
    ::setenv("OLVENIC_TITLEBAR", v, 1);
    EXPECT_EQ(detect_title_bar("OLVENIC", o), std::nullopt) << v;
  }
  EXPECT_EQ(probe_decorations(), DecorationProbeAnswer::Failed);

  // A probe thread that cannot start keeps the system's decorations.
  ::unsetenv("OLVENIC_TITLEBAR");
  o.start_thread = [](std::string_view, std::move_only_function<void()>&) { return false; };
  EXPECT_EQ(detect_title_bar("OLVENIC", o), std::nullopt);
}

// A compositor on its own thread offering the given globals.
class FakeCompositor {
 public:
  explicit FakeCompositor(const char* socket, std::vector<const char*> globals) {
    display_ = wl_display_create();
    EXPECT_EQ(wl_display_add_socket(display_, socket), 0);
    // wl_global_create keeps the pointer to the interface, so the vector must never reallocate
    // while globals are added.
    interfaces_.reserve(globals.size());
    for (const char* g : globals) {
      interfaces_.push_back(wl_interface{g, 1, 0, nullptr, 0, nullptr});
      wl_global_create(display_, &interfaces_.back(), 1, nullptr, &bind);
    }
    thread_ = std::thread([this] {
      wl_event_loop* loop = wl_display_get_event_loop(display_);
      while (!stop_) {
        // The 10 ms limit lets the loop notice `stop_` soon even when no client sends anything.
        wl_event_loop_dispatch(loop, 10);
        wl_display_flush_clients(display_);
      }
    });
  }
  ~FakeCompositor() {
    stop_ = true;
    // The display isn't thread-safe, so the loop must have ended before the clients and the
    // display are destroyed.
    thread_.join();
    // A probe whose hang-up the loop has not seen yet is still a client here.
    wl_display_destroy_clients(display_);
    wl_display_destroy(display_);
  }

 private:
  static void bind(wl_client*, void*, std::uint32_t, std::uint32_t) {}
  wl_display* display_;
  std::vector<wl_interface> interfaces_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(ChromeTest, CompositorDecides) {
  // This layout differs from the default, so getting it back below proves that it was read from
  // gsettings and isn't a fallback.
  fake_gsettings("echo \"'close,minimize:maximize'\"");
  ::setenv("WAYLAND_DISPLAY", "offering", 1);
  {
    FakeCompositor c("offering", {"wl_compositor", "zxdg_decoration_manager_v1"});
    EXPECT_EQ(probe_decorations(), DecorationProbeAnswer::Offered);
    EXPECT_EQ(detect_title_bar("OLVENIC", fast()), std::nullopt);
  }
  ::setenv("WAYLAND_DISPLAY", "lacking", 1);
  {
    // A longer name that only begins like the manager's is not it.
    FakeCompositor c("lacking", {"wl_compositor", "zxdg_decoration_manager_v1x"});
    EXPECT_EQ(probe_decorations(), DecorationProbeAnswer::Missing);
    EXPECT_EQ(detect_title_bar("OLVENIC", fast()), (ButtonLayout{{B::Close, B::Minimize}, {B::Maximize}}));
  }
  ::setenv("WAYLAND_DISPLAY", "nobody", 1);
  // No socket of this name exists in the runtime folder, so connecting fails at once.
  EXPECT_EQ(probe_decorations(), DecorationProbeAnswer::Failed);
}

TEST_F(ChromeTest, SilentCompositorTimesOut) {
  // A socket that accepts connections and never answers.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = (dir_ / "silent").string();
  // The structure is zeroed and one byte is held back, so the path stays null-terminated.
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections from the backlog without an accept call, so the probe
  // connects and then waits for a reply that never comes.
  ASSERT_EQ(::listen(fd, 4), 0);
  ::setenv("WAYLAND_DISPLAY", "silent", 1);
  ChromeOptions o;
  o.probe_wait = 150ms;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(detect_title_bar("OLVENIC", o), std::nullopt);
  const auto took = std::chrono::steady_clock::now() - start;
  // Having waited at least 150 ms shows that the probe hung until its deadline and didn't fail
  // early on the connection.
  EXPECT_GE(took, 150ms);
  EXPECT_LT(took, 2s);
  ::close(fd);  // the blocked probe thread sees the connection end and finishes
}

}  // namespace chrome_test
}  // namespace vrell
