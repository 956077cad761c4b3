#pragma once
// The connection side of a control-protocol server on TCP, shared by the
// command-line server and the application's control server: the count of
// active connections with its slots, the accept loop that hands each accepted
// connection to a thread of its own, and the authentication deadline that
// shuts a connection down when it has not authenticated in time. What a
// connection does with its lines is the caller's: the accept loop takes the
// connection handler as a parameter.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "automation/socket_io.hpp"

namespace olv {

// The line written to a connection refused because the server is full.
inline constexpr std::string_view kTooManyConnectionsLine =
    "{\"error\":\"too many connections\",\"id\":null,\"ok\":false}\n";

using ConnectionCount = std::atomic<unsigned>;

// One active connection's share of the count: taking a slot raises the count
// (never past the maximum), dropping the slot lowers it again, so every way a
// connection ends gives its slot back.
class ConnectionSlot {
 public:
  // A slot when fewer than `max` connections are active, else nothing.
  static std::optional<ConnectionSlot> try_take(std::shared_ptr<ConnectionCount> count, unsigned max);

  ConnectionSlot(ConnectionSlot&& o) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&& o) noexcept;
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot() { release(); }

 private:
  explicit ConnectionSlot(std::shared_ptr<ConnectionCount> count) noexcept : count_(std::move(count)) {}
  void release() noexcept;
  std::shared_ptr<ConnectionCount> count_;
};

// The sending end of an authentication deadline: while it is held, the
// deadline thread shuts the socket down when the delay runs out; dropping it
// (or calling cancel) calls the deadline off.
class AuthDeadline {
 public:
  struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    bool dropped = false;
  };

  AuthDeadline() = default;
  explicit AuthDeadline(std::shared_ptr<Channel> channel) noexcept : channel_(std::move(channel)) {}
  AuthDeadline(AuthDeadline&&) noexcept = default;
  AuthDeadline& operator=(AuthDeadline&& o) noexcept {
    if (this != &o) {
      cancel();
      channel_ = std::move(o.channel_);
    }
    return *this;
  }
  ~AuthDeadline() { cancel(); }
  void cancel() noexcept;
  bool armed() const noexcept { return channel_ != nullptr; }

 private:
  std::shared_ptr<Channel> channel_;
};

// Starts the detached deadline thread (named thread_name) on a duplicate of
// the socket; the errno text when the duplicate or the thread cannot be made.
std::expected<AuthDeadline, std::string> spawn_auth_deadline(int socket, std::chrono::milliseconds delay,
                                                             const char* thread_name);
// The command-line server's deadline thread, "olvenic-auth-deadline".
std::expected<AuthDeadline, std::string> spawn_rpc_auth_deadline(int socket, std::chrono::milliseconds delay);
// Body of the deadline thread: waits until the delay has passed or the
// sender is dropped; on time-out shuts the socket down both ways. Closes its
// duplicate when done.
void rpc_auth_deadline_wait(std::shared_ptr<AuthDeadline::Channel> channel, std::chrono::milliseconds delay,
                            Fd socket);

// Serves one accepted connection to its end, on the connection's thread.
using ConnectionHandler = std::function<void(ConnectionSlot slot, Fd stream)>;

struct AcceptOptions {
  unsigned max_connections = 16;
  const char* thread_name = "olvenic-rpc-client";
  // Reported when a connection thread cannot start; receives the system's
  // error text.
  std::function<void(const std::string&)> on_thread_failure;
  // Ends the loop when set after an accept returns (tests shut the listener
  // down to wake it); the programs never set it.
  const std::atomic<bool>* stop = nullptr;
};

// Accepts connections on the listener: a failed accept is ignored; at the
// connection limit the refusal line is written and the stream closed;
// otherwise a thread runs handler with the slot and the stream.
void accept_connections(int listener, const AcceptOptions& options, const ConnectionHandler& handler);

}  // namespace olv
