#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/tests/loopback_server.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace vrell::update {
namespace download_test {

namespace fs = std::filesystem;
using update_test::LoopbackServer;
using update_test::Reply;
using update_test::SeenRequest;
using Phase = DownloadProgress::Phase;

std::string sha256_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < len; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[md[i] >> 4];
    hex += kHex[md[i] & 15];
  }
  return hex;
}

using Ok = std::expected<void, std::string>;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, std::string_view data) { std::ofstream(p, std::ios::binary) << data; }

// A download folder, a plain loopback server, the waits and the log.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("olvenic-download-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (int i = 0; i < 5000; ++i) data_ += static_cast<char>('a' + i % 23);
    digest_ = sha256_hex(data_);
    download_seams().sleep = [this](std::chrono::milliseconds d) { waits_.push_back(d.count() / 1000); };
  }
  void TearDown() override {
    download_seams() = {};
    fs::remove_all(dir_);
  }

  std::expected<void, std::string> run(LoopbackServer& server, std::uint64_t size, std::string_view digest) {
    return download_file(http_, server.origin() + "/releases/download/v1/a.tar.gz", dest(), size, digest,
                         [this](const DownloadProgress& p) { progress_.push_back(p); });
  }
  fs::path dest() const { return dir_ / "downloads" / "a.tar.gz"; }
  fs::path partial(std::uint64_t size) const { return partial_download_path(dest(), size); }

  fs::path dir_;
  std::string data_, digest_;
  UpdateHttp http_{"Olvenic/Update"};
  std::vector<long long> waits_;
  std::vector<DownloadProgress> progress_;
  LogCapture log_;
  // The messages of the warnings logged so far.
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const LoggedRecord& r : log_.records())
      if (r.level == LogLevel::Warning) out.push_back(r.message);
    return out;
  }
};

TEST_F(Download, NamesAndDigests) {
  EXPECT_EQ(partial_download_path("/c/d/A.tar.gz", 1234), fs::path("/c/d/A.tar.gz.1234.part"));
  write_file(dir_ / "x", "abc");
  EXPECT_EQ(sha256_file_hex(dir_ / "x"), std::string("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_FALSE(sha256_file_hex(dir_ / "missing"));
}

TEST_F(Download, AFreshDownloadIsVerifiedAndMovedInPlace) {
  LoopbackServer server([&](const SeenRequest&) { return Reply{200, {}, data_}; });
  ASSERT_EQ(run(server, 5000, digest_), Ok());
  EXPECT_EQ(read_file(dest()), data_);
  EXPECT_FALSE(fs::exists(partial(5000)));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Accept-Encoding"), std::optional<std::string>("identity"));
  EXPECT_EQ(server.requests()[0].header("Range"), std::nullopt);
  EXPECT_EQ(progress_.front(), (DownloadProgress{Phase::Receiving, 0, 5000}));
  EXPECT_EQ(progress_.back(), (DownloadProgress{Phase::Receiving, 5000, 5000}));

  // Already there with the right bytes: no request; an upper-case digest
  // matches too.
  progress_.clear();
  std::string upper = digest_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_EQ(run(server, 5000, upper), Ok());
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(progress_, (std::vector<DownloadProgress>{{Phase::Receiving, 5000, 5000}}));
}

TEST_F(Download, APartialFileIsResumedOrStartedOver) {
  fs::create_directories(dest().parent_path());
  write_file(partial(5000), data_.substr(0, 1000));
  LoopbackServer server([&](const SeenRequest& r) {
    EXPECT_EQ(r.header("Range"), std::optional<std::string>("bytes=1000-"));
    return Reply{206, {{"Content-Range", "bytes 1000-4999/5000"}}, data_.substr(1000)};
  });
  ASSERT_EQ(run(server, 5000, digest_), Ok());
  EXPECT_EQ(read_file(dest()), data_);

  // A 200 answer (or a range from 0) writes the file from its start.
  fs::remove(dest());
  write_file(partial(5000), "zzzz");
  server.set_script([&](const SeenRequest&) { return Reply{206, {{"Content-Range", "bytes 0-4999/*"}}, data_}; });
  ASSERT_EQ(run(server, 5000, digest_), Ok());
  EXPECT_EQ(read_file(dest()), data_);
}

TEST_F(Download, ACutBodyIsResumedAndARefusedRangeVerifiesWhatIsThere) {
  int n = 0;
  LoopbackServer server([&](const SeenRequest& r) {
    switch (n++) {
      case 0: return Reply{200, {}, data_.substr(0, 3000), 5000};
      case 1:
        EXPECT_EQ(r.header("Range"), std::optional<std::string>("bytes=3000-"));
        return Reply{416, {}, ""};
      default: EXPECT_EQ(r.header("Range"), std::nullopt); return Reply{200, {}, std::string(5000, 'x')};
    }
  });
  // The server then refuses the range: what is there is verified, and the
  // wrong digest starts it over once (from the start), then gives up.
  EXPECT_EQ(run(server, 5000, digest_),
            std::unexpected(std::string("the download doesn't match its published checksum, so it wasn't installed")));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(waits_.front(), 1);  // the cut attempt made progress: the counter is 1
  EXPECT_FALSE(fs::exists(partial(5000)));
  ASSERT_FALSE(warnings().empty());
  EXPECT_TRUE(warnings()[0].starts_with("checksum mismatch for 127.0.0.1:")) << warnings()[0];
}

TEST_F(Download, APartialAsLongAsTheFileIsVerifiedWithoutARequest) {
  fs::create_directories(dest().parent_path());
  write_file(partial(5000), data_);
  LoopbackServer server([&](const SeenRequest&) { return Reply{500, {}, ""}; });
  ASSERT_EQ(run(server, 5000, digest_), Ok());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(Download, FinalAnswers) {
  const struct {
    const char* name;
    Reply reply;
    std::uint64_t size;
    std::string message;
  } cases[] = {
      {"gone", {404, {}, ""}, 5000, "the file is no longer on the release page"},
      {"encoded", {200, {{"Content-Encoding", "gzip"}}, std::string(5000, 'x')}, 5000,
       "unexpected Content-Encoding 'gzip' on binary artifact download"},
      {"bigger", {200, {}, std::string(6000, 'x')}, 5000, "the server offered 6000 bytes, but the release lists 5000"},
  };
  for (const auto& c : cases) {
    LoopbackServer server([&](const SeenRequest&) { return c.reply; });
    const auto got = run(server, c.size, digest_);
    EXPECT_EQ(got, std::unexpected(c.message)) << c.name << ": " << (got ? "ok" : got.error());
    ASSERT_FALSE(warnings().empty()) << c.name;
    EXPECT_TRUE(warnings().back().ends_with("failed: " + c.message)) << warnings().back();
  }
  // "identity" in capitals is fine; without a listed size the offered one
  // is the total.
  LoopbackServer server([&](const SeenRequest&) { return Reply{200, {{"Content-Encoding", "IDENTITY"}}, data_}; });
  EXPECT_EQ(run(server, 0, digest_), Ok());
  fs::remove(dest());
  LoopbackServer none([](const SeenRequest&) { return Reply{200, {}, ""}; });
  EXPECT_EQ(run(none, 5000, std::string(63, 'a')),
            std::unexpected(std::string("the release publishes no valid checksum for this file, so it wasn't downloaded")));
  EXPECT_TRUE(none.requests().empty());
}

TEST_F(Download, RetriesWithoutProgressPause) {
  fs::create_directories(dest().parent_path());
  write_file(partial(5000), data_.substr(0, 10));
  LoopbackServer server([](const SeenRequest&) { return Reply{503, {}, ""}; });
  EXPECT_EQ(run(server, 5000, digest_), std::unexpected(std::string("paused")));
  EXPECT_EQ(waits_, (std::vector<long long>{1, 2, 4, 8, 16, 30, 30}));
  EXPECT_EQ(server.requests().size(), 8u);
  EXPECT_TRUE(fs::exists(partial(5000)));  // kept for a later call
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_TRUE(warnings()[0].ends_with(": no progress after 8 attempts; pausing")) << warnings()[0];
  EXPECT_EQ(progress_[0], (DownloadProgress{Phase::Waiting, 10, 5000}));
}

}  // namespace download_test
}  // namespace vrell::update
