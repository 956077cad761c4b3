#pragma once
// The bridge: the client that forwards control-protocol methods to a
// running application started with `olvenic --control <port>`.
//
// One authenticated TCP connection to 127.0.0.1:<port> is kept between
// calls. A call sends one request line {"id", "method", "params"} with the
// next id (the "auth" request takes one too), skips lines that do not carry
// that id, and returns the reply's "result" (null when it has none), or the
// application's "error" as an App error. A call whose connection broke is
// sent once more on a new connection; time-outs, failed authentication and
// over-long replies are not retried. Calls run one at a time, in the order
// they arrive.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "automation/automation_error.hpp"
#include "core/json.hpp"

namespace olv {

// One line read from the application, counting its line feed.
inline constexpr std::size_t MAX_BRIDGE_REPLY_BYTES = 67108864;

struct BridgeLimits {
  std::chrono::milliseconds connect_timeout{5000};   // opening the TCP connection
  std::chrono::milliseconds auth_timeout{5000};      // the whole "auth" exchange
  std::chrono::milliseconds call_timeout{150000};    // the whole exchange of one request
  std::size_t max_reply_bytes = MAX_BRIDGE_REPLY_BYTES;
};

class Bridge {
 public:
  Bridge(std::string token, std::uint16_t port, BridgeLimits limits = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Forwards one method; Bridge errors for the connection, authentication,
  // time-outs and reply size, App errors for what the application answered.
  std::expected<Json, AutomationError> call(std::string_view method, const Json& params);

  std::uint16_t port() const noexcept { return port_; }

 private:
  struct Connection;
  struct Exchange;
  std::expected<std::unique_ptr<Connection>, AutomationError> connect();
  Exchange exchange(Connection& connection, std::uint64_t id, std::string_view method, const Json& params,
                    std::chrono::milliseconds timeout);

  std::string token_;
  std::uint16_t port_;
  BridgeLimits limits_;
  std::uint64_t next_id_ = 1;  // advanced only while a call holds the turn

  // Calls take turns in arrival order.
  std::mutex turn_mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;

  std::unique_ptr<Connection> idle_;  // the authenticated connection kept between calls
};

// The bridge of `mcp --bridge <port> [--token <token>]`: the token is found
// once, at start-up (option, OLVENIC_CONTROL_TOKEN, then the app's token
// file); no connection is made before the first call.
std::expected<std::unique_ptr<Bridge>, AutomationError> open_bridge(std::uint16_t port,
                                                                    std::optional<std::string_view> token,
                                                                    BridgeLimits limits = {});

}  // namespace olv
