#pragma once
// A scripted HTTP server on 127.0.0.1 for the updater's tests, plain or
// over TLS with a certificate authority and a 127.0.0.1 certificate made
// when the test starts. Each connection carries one request; the script
// answers it.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace update_test {

// A CA and a server certificate for "127.0.0.1" signed by it, as PEM files
// in a folder of their own.
struct TestCertificates {
  std::filesystem::path folder;
  std::filesystem::path ca_file;
  std::filesystem::path cert_file;
  std::filesystem::path key_file;
};
// Made once per process (each call with another `name` makes another CA).
const TestCertificates& test_certificates(const std::string& name = "main");

struct SeenRequest {
  std::string method;
  std::string target;  // path and query
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The length announced instead of the body's own (a body cut short).
  std::optional<std::uint64_t> content_length{};
};

class LoopbackServer {
 public:
  using Script = std::function<Reply(const SeenRequest&)>;
  // Plain HTTP, or TLS with `certs`.
  explicit LoopbackServer(Script script, const TestCertificates* certs = nullptr);
  ~LoopbackServer();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:{port}" or "https://127.0.0.1:{port}".
  std::string origin() const;
  std::vector<SeenRequest> requests() const;
  void set_script(Script script);

 private:
  void serve();
  void handle(int fd);
  struct Tls;
  std::unique_ptr<Tls> tls_;
  Script script_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
  std::thread thread_;
};

// A GitHub release-list answer listing the given tags (with one asset each).
std::string release_list_json(const std::vector<std::string>& tags, std::string_view repository = "orrisk/olvenic",
                              std::string_view web_origin = "https://github.com");

}  // namespace update_test
