// The self-updater's file digest against OpenSSL over the same bytes in
// memory, and a download of a large release file over loopback.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/http.hpp"

namespace {

namespace fs = std::filesystem;
namespace upd = vrell::update;

// Must stay a multiple of 8, because `payload()` writes whole 8-byte words and would otherwise run
// past the end of the string.
constexpr std::size_t kSize = std::size_t{1} << 30;

// Built on the first call and kept in memory until the program exits, so callers may hold views
// into it. The fixed start value gives the same bytes on every run.
const std::string& payload() {
  static const std::string bytes = [] {
    std::string b(kSize, '\0');
    // Must not be zero: the shift and xor steps turn zero into zero, and the whole payload would
    // be zero bytes.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::size_t i = 0; i < b.size(); i += 8) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::memcpy(b.data() + i, &x, 8);
    }
    return b;
  }();
  return bytes;
}

// Lower-case hex of the SHA-256, two digits per byte, so 64 characters for the 32-byte digest.
std::string evp_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The high half of the byte comes first: 0xA7 gives `kHex[10]` and `kHex[7]`, that is "a7".
  for (unsigned i = 0; i < len; ++i) out += {kHex[md[i] >> 4], kHex[md[i] & 15]};
  return out;
}

// The process id in the name keeps concurrent runs apart. The temporary stream is destroyed at the
// end of its statement, so the file is flushed and closed before anyone gets the path.
const fs::path& payload_file() {
  static const fs::path p = [] {
    fs::path f = fs::temp_directory_path() / ("olvenic-bench-digest-" + std::to_string(::getpid()));
    std::ofstream(f, std::ios::binary).write(payload().data(), static_cast<std::streamsize>(payload().size()));
    return f;
  }();
  return p;
}

void BM_Sha256OpenSslInMemory(benchmark::State& state) {
  const std::string& data = payload();
  for (auto _ : state) benchmark::DoNotOptimize(evp_hex(data));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Sha256OpenSslInMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256FileHex(benchmark::State& state) {
  // Fetched before the loop, so creating the payload and writing the file are not timed.
  const fs::path& file = payload_file();
  for (auto _ : state) benchmark::DoNotOptimize(upd::sha256_file_hex(file));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
BENCHMARK(BM_Sha256FileHex)->Unit(benchmark::kMillisecond)->Iterations(3);

// Serves the payload to each connection as one 200 answer.
class Server {
 public:
  // The zeroed address leaves the port at 0, which lets the system pick a free one; `getsockname`
  // then reads it back for `url()`. The socket already listens when the thread starts, so a client
  // may connect as soon as the constructor returns.
  Server() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // `stop_` is set first, so a thread busy with a connection leaves its loop afterwards. On Linux
  // the shutdown also wakes a blocked `accept`, which fails and ends `serve()`. The join is
  // required: destroying a joinable `std::thread` terminates the program.
  ~Server() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/release.tar.gz"; }

 private:
  void serve() {
    while (!stop_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string head;
      // The request head may arrive in several reads, so they are collected until the blank line
      // that ends it.
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\nConnection: close\r\n\r\n";
      std::string_view out = answer;
      // Part 0 sends the header and part 1 the payload, which `out` is switched to after the first
      // round. A single `write` may take only some of the bytes, hence the inner loop.
      for (int part = 0; part < 2; ++part) {
        while (!out.empty()) {
          const ssize_t n = ::write(c, out.data(), out.size());
          if (n <= 0) break;
          out.remove_prefix(static_cast<std::size_t>(n));
        }
        out = payload();
      }
      ::close(c);
    }
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_DownloadOverLoopback(benchmark::State& state) {
  // Computed before the timed loop, which also builds the payload before the server thread first
  // needs it.
  static const std::string digest = evp_hex(payload());
  Server server;
  upd::UpdateHttp http("Olvenic/Update");
  const fs::path dest = fs::temp_directory_path() / ("olvenic-bench-download-" + std::to_string(::getpid())) / "r.tar.gz";
  for (auto _ : state) {
    auto r = upd::download_file(http, server.url(), dest, kSize, digest, nullptr);
    if (!r) state.SkipWithError(r.error().c_str());
    state.PauseTiming();
    upd::remove_download(dest, kSize);
    state.ResumeTiming();
  }
  // The parent folder carries this process's id and belongs to this benchmark alone, so removing
  // it whole leaves the rest of the temporary folder untouched.
  fs::remove_all(dest.parent_path());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}
// Wall time counts here, because the sending runs on the server's thread and the client's CPU time
// would leave out its waits.
BENCHMARK(BM_DownloadOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
