// A real self-update: the program is copied into a folder of its own (an
// unpacked copy, which updates itself from the release archive), the Help
// menu's check finds 1.5.0 on a feed served on 127.0.0.1, and "UPDATE AND
// RESTART" downloads, verifies and signs off the archive, puts its program
// over the copy, closes the window and starts the new program, a stand-in
// that leaves a marker. A tampered archive is refused and changes nothing.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "apps/olvenic/tests/e2e/window_scenario.hpp"
#include "core/tests/wait_in_folder.hpp"
#include "vrell-libs/update/tests/loopback_server.hpp"

namespace self_update_e2e {

using namespace olv::e2e;
using olv::Json;
using olv::JsonArray;
using update_test::LoopbackServer;
using FeedReply = update_test::Reply;
using update_test::SeenRequest;
namespace fs = std::filesystem;

#ifdef OLVENIC_PATH

constexpr std::string_view kFile = "olvenic-1.5.0-linux-x86_64.tar.gz";
constexpr std::string_view kListTarget = "/repos/orrisk/olvenic/releases?per_page=30";
// The offer card's primary button, as the offer golden places it.
constexpr Point kUpdateButton{929, 527};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string hex(const unsigned char* d, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += {kHex[d[i] >> 4], kHex[d[i] & 15]};
  return out;
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string sha256(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  return hex(md, len);
}

// The release: its archive, signed by a key made for the test, listed by a
// feed that also serves its files.
class Release {
 public:
  explicit Release(const fs::path& dir) : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    // The new program: a stand-in that says it was started.
    const fs::path tree = dir / "tree";
    fs::create_directories(tree / "bin");
    stub_ = "#!/bin/sh\necho started > \"$OLVENIC_E2E_MARKER\"\n";
    std::ofstream(tree / "bin" / "olvenic", std::ios::binary) << stub_;
    fs::permissions(tree / "bin" / "olvenic", fs::perms(0755));
    const fs::path archive = dir / kFile;
    const std::string tar = "tar -czf '" + archive.string() + "' -C '" + tree.string() + "' bin";
    EXPECT_EQ(std::system(tar.c_str()), 0);
    archive_ = read_file(archive);
    served_ = archive_;
    const std::string line = sha256(archive_) + "  " + std::string(kFile) + "\n";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    unsigned char sig[64];
    std::size_t len = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    signature_ = base64(std::string_view(reinterpret_cast<char*>(sig), len));
    unsigned char pub[32];
    std::size_t pub_len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key_.get(), pub, &pub_len);
    public_key_ = base64(std::string_view(reinterpret_cast<char*>(pub), pub_len));
    feed_ = std::make_unique<LoopbackServer>([this](const SeenRequest& r) { return serve(r); });
  }

  const LoopbackServer& feed() const { return *feed_; }
  const std::string& public_key() const { return public_key_; }
  const std::string& stub() const { return stub_; }
  // Bytes of the same length with one changed: the digest no longer holds.
  void tamper() {
    served_ = archive_;
    served_[served_.size() / 2] = static_cast<char>(served_[served_.size() / 2] ^ 0x55);
  }

 private:
  FeedReply serve(const SeenRequest& r) {
    const std::string base = feed_->origin() + "/orrisk/olvenic/releases/download/v1.5.0/";
    if (r.target == kListTarget) {
      const std::string file(kFile);
      const std::string list =
          R"([{"tag_name":"v1.5.0","name":"Olvenic 1.5.0","draft":false,"prerelease":false,"html_url":")" +
          feed_->origin() + R"(/orrisk/olvenic/releases/tag/v1.5.0","body":"notes",)" +
          R"("published_at":"2026-12-01T00:00:00Z","assets":[{"name":")" + file + R"(","browser_download_url":")" +
          base + file + R"(","size":)" + std::to_string(archive_.size()) + R"(,"digest":"sha256:)" +
          sha256(archive_) + R"("},{"name":")" + file + R"(.sig","browser_download_url":")" + base + file +
          R"(.sig","size":)" + std::to_string(signature_.size()) + "}]}]";
      return FeedReply{200, {{"Content-Type", "application/json"}}, list};
    }
    if (r.target.ends_with(std::string(kFile) + ".sig")) return FeedReply{200, {}, signature_};
    if (r.target.ends_with(kFile)) return FeedReply{200, {}, served_};
    return FeedReply{404, {}, ""};
  }

  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
  std::string stub_, archive_, served_, signature_, public_key_;
  std::unique_ptr<LoopbackServer> feed_;
};

// The program copied to P/bin/olvenic with the options that point it at the
// release and keep its folders in the test's own.
struct Copy {
  TempDir dir{"self-update"};
  fs::path exe = dir.path() / "P" / "bin" / "olvenic";
  fs::path marker = dir.path() / "started";
  AppOptions options;

  explicit Copy(const Release& release) {
    fs::create_directories(exe.parent_path());
    fs::copy_file(OLVENIC_PATH, exe);
    fs::permissions(exe, fs::perms(0755));
    const std::string origin = release.feed().origin();
    options.env["VRELL_UPDATE_TEST_ORIGINS"] = origin + " " + origin;
    options.env["VRELL_UPDATE_TEST_KEY"] = release.public_key();
    options.env["VRELL_VERSIONS_FILE"] = (dir.path() / "versions.json").string();
    options.env["XDG_DATA_HOME"] = (dir.path() / "data").string();
    options.env["XDG_CACHE_HOME"] = (dir.path() / "cache").string();
    options.env["OLVENIC_E2E_MARKER"] = marker.string();
    // The offer is found by the Open it holds back: until then each Open's
    // file dialog is cancelled at once (without one, a window would ask for
    // a typed path and hold the menu back itself).
    options.helpers["zenity"] = "#!/bin/sh\nexit 1\n";
  }
  // The copy started, its Home window closed.
  std::unique_ptr<App> launch() const {
    auto launched = App::launch(exe, options);
    if (!launched) {
      ADD_FAILURE() << launched.error();
      return nullptr;
    }
    (*launched)->ok("ui.set", parse_or_null(R"({"windows":{"home":false}})"));
    (*launched)->settle();
    return std::move(*launched);
  }
};

// Help > Check for updates, then the offer's primary button.
void accept_offer(App& app, const LoopbackServer& feed) {
  app.input(JsonArray{json_object({{"type", Json("move")}, {"pos", Json(JsonArray{Json(5.0), Json(950.0)})}})});
  app.ok("ui.menu.invoke", parse_or_null(R"({"id":"ui.help.checkForUpdates"})"));
  // The offer is up once it holds the menu back.
  bool offered = false;
  for (int round = 0; round < 400 && !offered; ++round) {
    offered = !app.call("ui.menu.invoke", parse_or_null(R"({"id":"file.open"})")).ok;
    if (!offered) app.ok("ui.set", parse_or_null(R"({"windows":{"open":false}})"));
    app.settle();
  }
  ASSERT_TRUE(offered) << "no offer; the feed was asked " << feed.requests().size() << " times";
  app.settle();
  keep(app.screenshot(), "self_update_offer");
  app.input(JsonArray{click_at(kUpdateButton.x, kUpdateButton.y)});
}

TEST(OlvenicSelfUpdate, UpdateAndRestartReplacesTheCopyAndStartsTheNewProgram) {
  SKIP_WITHOUT_WINDOW();
  TempDir work("self-update-release");
  Release release(work.path());
  Copy copy(release);
  std::unique_ptr<App> app = copy.launch();
  ASSERT_NE(app, nullptr);
  accept_offer(*app, release.feed());

  // Installed: the window closes by itself at the first frame without
  // unsaved work, and the restart starts the new program.
  std::optional<ExitStatus> status = app->process().wait(Clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(status) << "the program did not close after the update";
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(read_file(copy.exe), release.stub());
  EXPECT_TRUE(olv::test::wait_for_file(copy.marker, Clock::now() + std::chrono::seconds(30)))
      << "the restart did not start the new program";
}

TEST(OlvenicSelfUpdate, ATamperedArchiveIsRefusedAndChangesNothing) {
  SKIP_WITHOUT_WINDOW();
  TempDir work("self-update-tampered");
  Release release(work.path());
  release.tamper();
  Copy copy(release);
  const std::string before = read_file(copy.exe);
  std::unique_ptr<App> app = copy.launch();
  ASSERT_NE(app, nullptr);
  accept_offer(*app, release.feed());

  // The offer shows the failure in place of the buttons' work; the copy is
  // as it was and the program still runs.
  const std::string notice = "the download doesn't match its published checksum, so it wasn't installed";
  bool shown = false;
  for (int round = 0; round < 600 && !shown; ++round) {
    const Json report = app->ok("ui.inspect");
    const Json* update = report.get("update");
    const Json* said = update != nullptr ? update->get("notice") : nullptr;
    shown = said != nullptr && *said == Json(notice);
    if (!shown) app->settle();
  }
  keep(app->screenshot(), "self_update_tampered");
  EXPECT_TRUE(shown);
  EXPECT_EQ(read_file(copy.exe), before);
  EXPECT_FALSE(fs::exists(copy.marker));
  EXPECT_FALSE(app->process().reaped());
}

#endif

}  // namespace self_update_e2e
