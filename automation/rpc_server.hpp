#pragma once
// Serving the control protocol: answering one request line, serving
// standard input and output, and serving TCP connections on 127.0.0.1 with
// the control token.
//
// Every request line that reaches `handle_rpc_request` gets exactly one
// reply; a method that fails or throws leaves the server serving. On TCP
// the first line that is not blank must be a valid "auth" request, else the
// authenticate-first reply is written and the connection closed; lines over
// the size limit are answered "request too large" and close the connection.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "automation/automation_error.hpp"
#include "automation/control_connections.hpp"
#include "automation/socket_io.hpp"
#include "core/json.hpp"

namespace olv {

// Runs one method: the result or the failure that becomes the reply.
using RpcDispatch = std::function<std::expected<Json, AutomationError>(std::string_view method, const Json& params)>;
// Answers one request line (not blank, UTF-8, within the size limit) with a
// reply object.
using RpcLineHandler = std::function<Json(std::string_view line)>;

// The reply to one request line: "bad JSON: {}" (id null), "`method` is
// required", the method's result or failure, or "internal error in
// `{method}`" when the method throws.
Json handle_rpc_request(const RpcDispatch& dispatch, std::string_view line);

// Serves request lines from in_fd, replies to out_fd, until end of input.
// Over-limit lines are answered "request exceeds 8388608 bytes" and serving
// goes on. The failure is the text of a read or write error.
std::expected<void, std::string> serve_stdio(const RpcDispatch& dispatch, int in_fd, int out_fd);

// A listener on 127.0.0.1:port; "cannot listen on 127.0.0.1:{port}: {}" (Io).
std::expected<Fd, AutomationError> bind_loopback_listener(std::uint16_t port);

struct RpcServerLimits {
  unsigned max_connections = 16;  // authenticated
  unsigned max_pending = 8;       // waiting to authenticate; the oldest goes when full
  std::chrono::milliseconds auth_deadline{10000};     // from acceptance to a successful "auth"
  std::chrono::milliseconds receive_timeout{600000};  // per wait for incoming data
};

// How serve_control_connection runs one connection.
struct ControlConnectionOptions {
  std::chrono::milliseconds auth_deadline{10000};
  std::chrono::milliseconds receive_timeout{600000};
  const char* deadline_thread_name = "olvenic-auth-deadline";
  // The application's control server answers a first line that is not JSON
  // with "bad JSON: {}" before closing; the command-line server counts it as
  // a failed attempt (the authenticate-first reply).
  bool bad_json_reply_before_auth = false;
};

// Serves one TCP control connection to its end: the "auth" exchange, then
// every request line through `answer`. The socket gets the receive time-out,
// the deadline thread shuts it down when "auth" does not come in time. A
// pending connection is admitted on a successful "auth" (no active slot
// left: the "too many connections" line, and the end) and leaves the pool
// whenever the connection ends.
void serve_control_connection(Fd stream, std::string_view token, const ControlConnectionOptions& options,
                              const RpcLineHandler& answer, PendingConnection* pending = nullptr);

// The TCP server of `olvenic-cli serve --port`.
class RpcServer {
 public:
  RpcServer(RpcDispatch dispatch, std::string token, RpcServerLimits limits = {});

  // Accepts connections, each served on a thread "olvenic-rpc-client".
  // Returns only when *stop is set (tests).
  void accept_loop(int listener, const std::atomic<bool>* stop = nullptr) const;
  void serve_connection(PendingConnection pending, Fd stream) const;

 private:
  struct Shared {
    RpcDispatch dispatch;
    std::string token;
    RpcServerLimits limits;
  };
  std::shared_ptr<const Shared> shared_;
};

}  // namespace olv
