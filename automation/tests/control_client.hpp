#pragma once
// A TCP client of a control server under test, reading its reply lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "automation/socket_io.hpp"

namespace olv::test {

class ControlClient {
 public:
  explicit ControlClient(std::uint16_t port)
      : fd_(connect_loopback(port, std::chrono::seconds(5)).value()), reader_(fd_.get()) {}
  void send(std::string_view bytes) { ASSERT_EQ(write_all(fd_.get(), bytes).status, IoStatus::Ok); }
  // The next line without its line feed; "<end>" at end of stream, "<error>"
  // when reading fails, "<timeout>" when none comes within `wait`.
  std::string line(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    std::string l;
    const auto status = reader_.read_line(l, 16 << 20, false, std::chrono::steady_clock::now() + wait);
    if (status == LineReader::Status::End) return "<end>";
    if (status == LineReader::Status::Error) return "<error>";
    if (status != LineReader::Status::Line) return "<timeout>";
    if (!l.empty() && l.back() == '\n') l.pop_back();
    return l;
  }
  // Sends "auth" with the token; the reply line.
  std::string auth(std::string_view token, int id = 1) {
    send(R"({"id":)" + std::to_string(id) + R"(,"method":"auth","params":{"token":")" + std::string(token) + "\"}}\n");
    return line();
  }

 private:
  Fd fd_;
  LineReader reader_;
};

}  // namespace olv::test
