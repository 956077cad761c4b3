#pragma once
// A scripted stand-in for the application's control server, for the tests of
// the bridge and of the MCP tools routed through it.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/socket_io.hpp"
#include "core/json.hpp"

namespace olv::test {

// What the application does with one request line.
struct Answer {
  std::string lines;   // written as they are (each with its line feed)
  bool close = false;  // close the connection after writing them
};
using Script = std::function<Answer(const Json& request)>;

// A control server that serves one connection at a time by its script and
// records every request line with the connection it came on.
class FakeApp {
 public:
  explicit FakeApp(Script script) : script_(std::move(script)) {
    auto listener = listen_loopback(0);
    EXPECT_TRUE(listener);
    listener_ = std::move(*listener);
    port_ = local_port(listener_.get()).value();
    thread_ = std::thread([this] { run(); });
  }
  ~FakeApp() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      if (current_ >= 0) ::shutdown(current_, SHUT_RDWR);
    }
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  struct Received {
    int connection;
    Json request;
  };
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  void run() {
    for (int connection = 0;; ++connection) {
      Fd stream(::accept(listener_.get(), nullptr, nullptr));
      if (!stream.valid()) return;
      {
        std::lock_guard lock(mutex_);
        current_ = stream.get();
      }
      LineReader reader(stream.get());
      std::string line;
      while (reader.read_line(line, 1 << 26) == LineReader::Status::Line) {
        Json request = parse_json(line).value();
        {
          std::lock_guard lock(mutex_);
          received_.push_back({connection, request});
        }
        Answer answer = script_(request);
        write_all(stream.get(), answer.lines);
        if (answer.close) break;
      }
      std::lock_guard lock(mutex_);
      current_ = -1;
    }
  }

  Script script_;
  Fd listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  int current_ = -1;
  std::vector<Received> received_;
};

}  // namespace olv::test
