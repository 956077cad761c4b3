/*
 * Tests the updater from the first check to the restart, against a release feed on loopback and a
 * self-update backend made of lambdas. start_check starts a job, poll turns its answer into an
 * offer or a status, and accept_offer starts the installation; a successful one leaves a restart
 * that runs when the updater is destroyed. Jobs run beside the test, so it polls with a deadline,
 * and variables captured by a backend have to outlive the updater. Environment, origins, pins and
 * backend are process-wide, so the fixture sets them up and puts them back around each test.
 */
#include "vrell-libs/update/updater.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <random>

#include "loopback_server.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/origins.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace updater_test {

namespace fs = std::filesystem;
using namespace vrell::update;
using update_test::LoopbackServer;
using update_test::Reply;
using update_test::SeenRequest;
using vrell::tk::Context;
using vrell::tk::testing::Harness;
using Kind = UpdateStatus::Kind;

const AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic",
                            .developer = "Tamsel"};

std::string fill(std::string_view templ, const TextPairs& pairs) { return fill_update_placeholders(templ, pairs); }

// Taken out of the environment before each test and put back afterwards, so that folders,
// pretended versions or proxies set on the machine cannot change a result.
constexpr const char* kVars[] = {"VRELL_VERSIONS_FILE", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOST_XDG_DATA_HOME",
                                 "HOME", "OLVENIC_PRETEND_VERSION", "TAMSEL_LAUNCHER_PRETEND_VERSION",
                                 "ALL_PROXY", "HTTPS_PROXY", "HTTP_PROXY"};

// Temporary folders and pins, a loopback release feed standing in for
// GitHub, a replaceable backend and the updater's log.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : kVars) {
      // Only variables that were set are saved; TearDown relies on this to leave the others unset.
      if (const char* old = std::getenv(v)) saved_[v] = old;
      ::unsetenv(v);
    }
    // On Linux this folder lives in memory, which keeps the many small file operations quick.
    // Without it the usual temporary folder serves.
    const char* shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::temp_directory_path();
    dir_ = base / ("updater_test." + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ::setenv("VRELL_VERSIONS_FILE", (dir_ / "versions.json").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    ::setenv("HOME", dir_.c_str(), 1);
    pins_seams() = PinsSeams{};
    // Neither path exists in the new folder, so what the machine really has in these places does
    // not enter into the tests.
    pins_seams().flatpak_info = (dir_ / "no-flatpak-info").string();
    pins_seams().self_exe = (dir_ / "no-exe").string();
    saved_backend_ = self_update_backend();
    // With an empty backend no copy can update itself, so offers have can_self_update false until
    // a test sets the hooks.
    self_update_backend() = SelfUpdateBackend{};
    server_ = std::make_unique<LoopbackServer>(list({"v1.5.0"}));
    // Only the first origin leads to the loopback server. The second stays the real web address,
    // which the release page's link is compared with later.
    set_test_origins(server_->origin(), "https://github.com");
  }
  void TearDown() override {
    // The origin is dropped before the server behind it goes away.
    set_test_origins({}, {});
    server_.reset();
    self_update_backend() = saved_backend_;
    pins_seams() = PinsSeams{};
    // Clearing comes before restoring. Otherwise a variable that SetUp set, but the machine did
    // not have, would stay behind.
    for (const char* v : kVars) ::unsetenv(v);
    for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
    fs::remove_all(dir_);
  }

  static LoopbackServer::Script list(std::vector<std::string> tags) {
    const std::string body = update_test::release_list_json(tags);
    // The body is captured by value because the server calls the script long after list has
    // returned.
    return [body](const SeenRequest&) { return Reply{200, {}, body}; };
  }
  static LoopbackServer::Script status(int code) {
    return [code](const SeenRequest&) { return Reply{code, {}, ""}; };
  }

  std::unique_ptr<Updater> make() { return std::make_unique<Updater>(kIdentity, "0.4.1", fill); }

  // Polls (as the frames do) until the running check, or installation,
  // has answered.
  void poll_until_answered(Updater& u, bool install) {
    // A filled optional is the sign of a running job; poll empties it once the answer has been
    // applied. The deadline of 20 seconds makes a lost answer fail the test where it would
    // otherwise hang.
    const auto running = [&] { return install ? u.install_job.has_value() : u.check_receiver.has_value(); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running() && std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
      u.poll(h_.ctx());
    }
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_FALSE(running()) << "the job did not answer";
  }
  void finish_check(Updater& u) { poll_until_answered(u, false); }
  void finish_install(Updater& u) { poll_until_answered(u, true); }
  // An offer of 1.5.0 from a user's check.
  void offer(Updater& u) {
    u.start_check(h_.ctx(), true);
    finish_check(u);
    ASSERT_TRUE(u.offer);
  }
  // Sets the three hooks an installation goes through. Without an install kind the job would end
  // with the manual-download notice and run would not be called.
  void tarball_backend(std::function<std::expected<RestartAction, std::string>(const SelfUpdateRun&)> run) {
    self_update_backend().can_self_update = [](const AppIdentity&) { return true; };
    self_update_backend().running_install_kind = [](const AppIdentity&) -> std::optional<InstallKind> {
      return InstallKind{InstallKind::Tarball{"/opt/olvenic/bin/olvenic"}};
    };
    self_update_backend().run_self_update = std::move(run);
  }
  // Compares whole messages and gives a count, so tests can also catch a line that is logged
  // twice.
  std::size_t logged(std::string_view line) {
    std::size_t n = 0;
    for (const LoggedRecord& r : log_.records()) n += r.message == line;
    return n;
  }
  // A file that cannot be opened reads as empty text, so a missing error file shows up as a failed
  // comparison.
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path error_file() const { return dir_ / "data" / "olvenic" / "logs" / "self-update-error.txt"; }

  Harness h_;
  fs::path dir_;
  std::map<std::string, std::string> saved_;
  SelfUpdateBackend saved_backend_;
  std::unique_ptr<LoopbackServer> server_;
  LogCapture log_;
};

TEST_F(UpdaterTest, UserChecksShowTheirOutcome) {
  auto u = make();
  EXPECT_EQ(u->current_version, "0.4.1");
  u->start_check(h_.ctx(), true);
  EXPECT_EQ(u->status.kind, Kind::Checking);
  // A second request during the check starts no second one.
  u->start_check(h_.ctx(), true);
  finish_check(*u);
  // Two calls to start_check made one request, since the second came while the first was still
  // running.
  ASSERT_EQ(server_->requests().size(), 1u);
  EXPECT_EQ(server_->requests()[0].header("User-Agent"), "Olvenic/Update");
  ASSERT_TRUE(u->offer);
  EXPECT_EQ(u->offer->release.tag_name, "v1.5.0");
  EXPECT_EQ(u->offer->from_version, "0.4.1");
  EXPECT_FALSE(u->offer->can_self_update);
  EXPECT_TRUE(u->offer->open);
  // The offer takes the place of the status, which returns to Idle. An offer alone is enough to
  // make the updater busy.
  EXPECT_EQ(u->status.kind, Kind::Idle);
  EXPECT_TRUE(u->busy());

  // A second Available keeps the offer the user has not dealt with.
  server_->set_script(list({"v1.6.0"}));
  u->start_check(h_.ctx(), true);
  finish_check(*u);
  EXPECT_EQ(u->offer->release.tag_name, "v1.5.0");

  // A new updater is needed because u still holds its offer.
  auto fresh = make();
  server_->set_script(list({"v0.4.1"}));
  fresh->start_check(h_.ctx(), true);
  finish_check(*fresh);
  EXPECT_EQ(fresh->status.kind, Kind::UpToDate);

  server_->set_script(status(500));
  fresh->start_check(h_.ctx(), true);
  finish_check(*fresh);
  EXPECT_EQ(fresh->status, (UpdateStatus{Kind::CheckFailed, "GitHub answered HTTP 500"}));
  EXPECT_EQ(logged("Olvenic update check failed: GitHub answered HTTP 500"), 1u);
}

// Checks made without a user's request stay quiet: a failure is logged, but neither it nor an
// up-to-date answer changes the status.
TEST_F(UpdaterTest, ChecksNobodyAskedForChangeOnlyOffers) {
  auto u = make();
  server_->set_script(status(500));
  u->start_check(h_.ctx(), false);
  finish_check(*u);
  EXPECT_EQ(u->status.kind, Kind::Idle);
  EXPECT_EQ(logged("Olvenic update check failed: GitHub answered HTTP 500"), 1u);
  server_->set_script(list({"v0.4.1"}));
  u->start_check(h_.ctx(), false);
  finish_check(*u);
  EXPECT_EQ(u->status.kind, Kind::Idle);
  // Set after the updater was made, yet the offer below reflects it, so the backend is asked later
  // than at construction.
  self_update_backend().can_self_update = [](const AppIdentity&) { return true; };
  server_->set_script(list({"v1.5.0"}));
  u->start_check(h_.ctx(), false);
  finish_check(*u);
  ASSERT_TRUE(u->offer);
  EXPECT_TRUE(u->offer->can_self_update);
}

TEST_F(UpdaterTest, LauncherPinnedAppsMakeNoRequest) {
  auto u = make();
  offer(*u);
  // The temporary stream closes at the end of this statement, so the pin is on disk before
  // start_check looks for it.
  std::ofstream(dir_ / "versions.json") << R"({"apps":{"olvenic":"Nightly"}})";
  const std::size_t before = server_->requests().size();
  u->start_check(h_.ctx(), true);
  EXPECT_EQ(u->status.kind, Kind::LauncherManaged);
  EXPECT_FALSE(u->check_receiver);
  // The pin also withdraws the offer that was made before it existed.
  EXPECT_FALSE(u->offer);
  EXPECT_EQ(server_->requests().size(), before);
  // Read when the check starts and again when its outcome is applied.
  EXPECT_EQ(logged("Olvenic follows the launcher's choice (Managed(Nightly)); no update offered here"), 2u);
}

TEST_F(UpdaterTest, InstallingNeedsSavedWorkAndAnInstallKind) {
  auto u = make();
  offer(*u);
  // The second argument says whether the open work is saved. With false no job starts and only the
  // notice changes.
  u->accept_offer(h_.ctx(), false);
  ASSERT_TRUE(u->offer->template_notice);
  EXPECT_EQ(u->offer->template_notice->filled(), "Save or close your open work first; the update restarts the app.");
  EXPECT_FALSE(u->offer->installing);
  EXPECT_FALSE(u->install_job);

  // No install kind: the job answers with the manual-download notice.
  u->accept_offer(h_.ctx(), true);
  EXPECT_TRUE(u->offer->installing);
  EXPECT_FALSE(u->offer->template_notice);
  EXPECT_TRUE(u->busy());
  finish_install(*u);
  EXPECT_FALSE(u->offer->installing);
  ASSERT_TRUE(u->offer->template_notice);
  EXPECT_EQ(u->offer->template_notice->filled(), "Cannot auto-update this installation type. Please download manually.");

  // A failed run: its plain text, and the offer stays for another try.
  tarball_backend([](const SelfUpdateRun& run) -> std::expected<RestartAction, std::string> {
    EXPECT_EQ(run.release.tag_name, "v1.5.0");
    EXPECT_EQ(run.current_version, "0.4.1");
    EXPECT_EQ(run.folders.data, fs::path(std::getenv("XDG_DATA_HOME")) / "olvenic");
    return std::unexpected(std::string("the download doesn't match its published checksum"));
  });
  u->accept_offer(h_.ctx(), true);
  finish_install(*u);
  // The backend's own error goes to plain_notice as it stands, while sentences the updater words
  // itself go to template_notice. Each new notice empties the other field.
  EXPECT_EQ(u->offer->plain_notice, "the download doesn't match its published checksum");
  EXPECT_FALSE(u->offer->template_notice);
  EXPECT_EQ(logged("Olvenic self-update failed: the download doesn't match its published checksum"), 1u);

  // A panic inside the run.
  self_update_backend().run_self_update = [](const SelfUpdateRun&) -> std::expected<RestartAction, std::string> {
    // The exception must not leave the job. It becomes a general notice, and its own text is kept
    // from the user.
    throw std::runtime_error("boom");
  };
  u->accept_offer(h_.ctx(), true);
  finish_install(*u);
  EXPECT_EQ(u->offer->template_notice->filled(), "The update failed unexpectedly.");
}

TEST_F(UpdaterTest, AnOfferClosedDuringTheInstallComesBackWithItsFailure) {
  tarball_backend([](const SelfUpdateRun&) -> std::expected<RestartAction, std::string> {
    return std::unexpected(std::string("the disk is full"));
  });
  auto u = make();
  offer(*u);
  u->accept_offer(h_.ctx(), true);
  u->offer.reset();  // the window was closed
  // The backend fails at once, but the outcome is applied only in poll. Installing is therefore
  // certain here, however fast the job was.
  u->start_check(h_.ctx(), true);
  EXPECT_EQ(u->status.kind, Kind::Installing);
  finish_install(*u);
  EXPECT_EQ(u->status.kind, Kind::Idle);
  // The offer was gone, so the outcome has to bring back a whole one, can_self_update included,
  // for the failure to be seen.
  ASSERT_TRUE(u->offer);
  EXPECT_EQ(u->offer->plain_notice, "the disk is full");
  EXPECT_TRUE(u->offer->can_self_update);
  EXPECT_FALSE(u->offer->installing);
}

TEST_F(UpdaterTest, FinishedInstallClosesAtTheFirstCleanFrameAndRestartsOnce) {
  // Lives outside the inner block because the restart runs when u is destroyed at that block's end
  // and still counts here.
  int restarts = 0;
  tarball_backend([&](const SelfUpdateRun&) -> std::expected<RestartAction, std::string> {
    return RestartAction([&]() -> std::expected<void, std::string> {
      ++restarts;
      return {};
    });
  });
  {
    auto u = make();
    offer(*u);
    u->accept_offer(h_.ctx(), true);
    finish_install(*u);
    EXPECT_TRUE(u->restart_pending);
    EXPECT_TRUE(u->restart_requested);
    EXPECT_TRUE(u->offer->installed);
    EXPECT_EQ(u->offer->template_notice->filled(),
              "The update is installed. Close Olvenic to finish; it restarts by itself.");
    // A check now only reports the pending restart.
    u->start_check(h_.ctx(), true);
    EXPECT_EQ(u->status.kind, Kind::Installed);
    EXPECT_FALSE(u->check_receiver);

    std::vector<UpdateRequest> answers;
    // The frames report unsaved work twice and then saved work three times. CloseApp comes in the
    // third frame and in no other, so the program is not asked again while it is closing.
    for (bool clean : {false, false, true, true, true})
      h_.step([&](Context& ctx) { answers.push_back(u->start_install(ctx, clean)); });
    EXPECT_EQ(std::count(answers.begin(), answers.end(), UpdateRequest{UpdateRequest::Kind::CloseApp, {}}), 1);
    EXPECT_EQ(answers[2].kind, UpdateRequest::Kind::CloseApp);
    EXPECT_EQ(restarts, 0);
  }
  EXPECT_EQ(restarts, 1);
}

TEST_F(UpdaterTest, ClosingDuringAnInstallLetsTheJobSettleIt) {
  for (bool succeeds : {true, false}) {
    int restarts = 0;
    std::promise<void> go;
    std::shared_future<void> ready = go.get_future().share();
    tarball_backend([&, ready](const SelfUpdateRun&) -> std::expected<RestartAction, std::string> {
      // Holds the job inside the backend until go is set. Its outcome then arrives when the
      // updater is already closing and no further poll can apply it.
      ready.wait();
      if (!succeeds) return std::unexpected(std::string("the disk is full"));
      return RestartAction([&]() -> std::expected<void, std::string> {
        ++restarts;
        return std::unexpected(std::string("the new program did not start"));
      });
    });
    auto u = make();
    offer(*u);
    u->accept_offer(h_.ctx(), true);
    // The job finishes only once the program is ending.
    std::thread release([closing = u->app_closing, &go] {
      // The thread has its own handle to the shared flag, so it can read it even after u is gone.
      // It has to run before u.reset(), which sets the flag; nothing else lets the waiting job go
      // on.
      while (true) {
        {
          std::lock_guard lock(closing->mutex);
          if (closing->closing) break;
        }
        std::this_thread::yield();
      }
      go.set_value();
    });
    u.reset();
    release.join();
    EXPECT_EQ(restarts, succeeds ? 1 : 0);
    // One file takes both kinds of failure: the restart's error if the installation worked, else
    // the installation's. With the window gone, the file keeps the reason.
    EXPECT_EQ(read(error_file()), succeeds ? "the new program did not start" : "the disk is full");
    // Removed so that the second pass cannot read the first one's text.
    fs::remove(error_file());
  }
}

TEST_F(UpdaterTest, EveryOutcomeIsHandledOnceWhateverTheOrder) {
  // Both outcomes may be reached on the job's thread as well as on the test's, hence the atomic
  // counters.
  std::atomic<int> restarts{0};
  std::atomic<int> failures{0};
  tarball_backend([&](const SelfUpdateRun& run) -> std::expected<RestartAction, std::string> {
    // The random name decides the delay: its hash modulo 64, times 50, gives 0 to 3150 turns. The
    // test's side waits within the same range, so either can be first. The empty asm keeps the
    // compiler from dropping the loop.
    const auto spin = static_cast<int>(std::hash<std::string_view>{}(run.release.name) % 64);
    for (int i = 0; i < spin * 50; ++i) asm volatile("");
    if (run.release.body == "fail") return std::unexpected(std::string("failed"));
    return RestartAction([&]() -> std::expected<void, std::string> {
      ++restarts;
      return {};
    });
  });
  // The failures logged since the last look.
  const auto count_failures = [&] {
    for (const LoggedRecord& r : log_.more()) failures += r.message == "Olvenic self-update failed: failed";
  };
  // The fixed seed repeats the names and choices from run to run; how the threads interleave still
  // varies.
  std::mt19937 random(85);
  Release release;
  release.tag_name = "v1.5.0";
  release.version = parse_version("1.5.0");
  release.assets.push_back({"olvenic-1.5.0-linux-x86_64.tar.gz", "https://x", std::nullopt, 1});
  constexpr int kRounds = 10000;
  for (int round = 0; round < kRounds; ++round) {
    auto u = make();
    release.name = std::to_string(random());
    release.body = random() % 2 ? "fail" : "";
    // The offer is built by hand, so the 10,000 rounds need no request to the feed.
    UpdateOffer o;
    o.release = release;
    o.identity = &kIdentity;
    o.text_fn = fill;
    u->offer = std::move(o);
    u->accept_offer(h_.ctx(), true);
    const int spin = static_cast<int>(random() % 64);
    for (int i = 0; i < spin * 50; ++i) asm volatile("");
    // About one round in four polls once, so an outcome may be applied there or be left to the
    // destruction below.
    if (random() % 4 == 0) u->poll(h_.ctx());
    u.reset();
    count_failures();
    // Each round adds exactly one, so round 0 must leave 1 and round 41 must leave 42. A lost
    // outcome makes the sum too small, one handled twice makes it too large. It also means the
    // outcome is settled by the time reset returns.
    ASSERT_EQ(restarts + failures, round + 1) << "round " << round;
  }
}

TEST_F(UpdaterTest, StartUpReportsTheLastRunsSelfUpdate) {
  self_update_backend().startup_update_outcome =
      [](const fs::path& data, std::string_view version) -> std::optional<FinishedUpdate> {
    EXPECT_EQ(data.filename(), "olvenic");
    EXPECT_EQ(version, "0.4.1");
    return FinishedUpdate{FinishedUpdate::Failed{"the disk is full"}};
  };
  auto u = make();
  u->on_startup(h_.ctx());
  EXPECT_EQ(u->status, (UpdateStatus{Kind::InstallFailed, "the disk is full"}));
  EXPECT_TRUE(u->startup_done);
  // on_startup has also started a check. The failure waits in install_error until that check
  // brings an offer, which takes it over as its notice.
  finish_check(*u);
  ASSERT_TRUE(u->offer);
  EXPECT_EQ(u->offer->template_notice->filled(), "The update could not be installed: the disk is full");
  EXPECT_FALSE(u->install_error);

  // Once per updater; a user's check before it marks it done.
  self_update_backend().startup_update_outcome = [](const fs::path&, std::string_view) -> std::optional<FinishedUpdate> {
    return FinishedUpdate{FinishedUpdate::Updated{*parse_version("1.5.0")}};
  };
  auto later = make();
  // With the flag already set, on_startup must not even report the finished update, so the status
  // stays Idle.
  later->startup_done = true;
  later->on_startup(h_.ctx());
  EXPECT_EQ(later->status.kind, Kind::Idle);
  auto fresh = make();
  fresh->on_startup(h_.ctx());
  EXPECT_EQ(fresh->status, (UpdateStatus{Kind::Updated, "1.5.0"}));
  finish_check(*fresh);
}

TEST_F(UpdaterTest, DownloadOpensTheReleasePage) {
  auto u = make();
  offer(*u);
  EXPECT_EQ(u->offer->release.html_url, "https://github.com/orrisk/olvenic/releases/tag/v1.5.0");
  // "DOWNLOAD" (the copy cannot update itself) at the right of the button row.
  UpdateRequest got;
  const auto frame = [&](Context& ctx) {
    // Keeps the last real request, as other frames of the script may return None.
    if (UpdateRequest r = u->start_install(ctx, true); r.kind != UpdateRequest::Kind::None) got = r;
  };
  h_.step(frame);
  h_.step(frame);  // the card is placed by its size of the frame before
  const vrell::tk::AccessNode* download = h_.access().find_by_label("DOWNLOAD");
  ASSERT_NE(download, nullptr);
  h_.run(vrell::tk::testing::script::click(download->rect.center()), frame);
  EXPECT_EQ(got, (UpdateRequest{UpdateRequest::Kind::OpenPage, "https://github.com/orrisk/olvenic/releases/tag/v1.5.0"}));
  // Opening the page settles the offer, so it is dropped.
  EXPECT_FALSE(u->offer);
}

TEST(UpdateTexts, TemplatesAndPlainTexts) {
  // Values are filled in once: a reason that itself contains {version} comes out as written and is
  // not filled a second time.
  const UpdateText t = UpdateText::of("The update could not be installed: {reason}", {{"reason", "{version}"}});
  EXPECT_EQ(t.filled(), "The update could not be installed: {version}");
  EXPECT_EQ(t.translate([](std::string_view, const TextPairs&) { return std::string("translated"); }), "translated");
  const UpdateText p = UpdateText::plain("as {is}");
  // A plain text ignores the translator and keeps its braces.
  EXPECT_EQ(p.translate([](std::string_view, const TextPairs&) { return std::string("x"); }), "as {is}");
  RestartAction a([]() -> std::expected<void, std::string> { return std::unexpected(std::string("no")); });
  // The action would fail on each call, so the success of the second run shows that it was not
  // called again.
  EXPECT_EQ(a.run().error(), "no");
  EXPECT_TRUE(a.run().has_value());  // at most once
}

}  // namespace updater_test
