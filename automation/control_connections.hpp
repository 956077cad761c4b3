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
#include <cstdint>
#include <deque>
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
// Body of the deadline thread: waits until the delay has passed or the
// sender is dropped; on time-out shuts the socket down both ways. Closes its
// duplicate when done.
void rpc_auth_deadline_wait(std::shared_ptr<AuthDeadline::Channel> channel, std::chrono::milliseconds delay,
                            Fd socket);

// Connections that have not authenticated yet wait in a small pool of their
// own, apart from the active connections: when the pool is full, the oldest
// waiting connection is shut down to make room for the newest. Silent
// connections therefore never keep a client with the token out; they only
// push one another out.
class PendingPool {
 public:
  explicit PendingPool(unsigned capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  // Enters the connection on `socket`, shutting the oldest waiting one down
  // when the pool is full. The ticket names the entry.
  std::uint64_t enter(int socket);
  // Takes the entry out; false when it had been pushed out before.
  bool leave(std::uint64_t ticket);

 private:
  unsigned capacity_;
  std::mutex mutex_;
  std::deque<std::pair<std::uint64_t, int>> waiting_;  // oldest first
  std::uint64_t next_ = 0;
};

// The shared state of one server's connections: the active (authenticated)
// connections counted against their limit, and the pool of those waiting to
// authenticate.
struct ConnectionGate {
  ConnectionGate(unsigned max_active, unsigned max_pending)
      : count(std::make_shared<ConnectionCount>(0)), max_active(max_active), pending(max_pending) {}
  std::shared_ptr<ConnectionCount> count;
  unsigned max_active;
  PendingPool pending;
};

// A connection waiting in the pending pool: admitting it (after a
// successful "auth") takes it out of the pool and gives it an active slot;
// dropping it takes it out of the pool. It must be dropped before its socket
// is closed, so that the pool never shuts a reused descriptor down.
class PendingConnection {
 public:
  PendingConnection(std::shared_ptr<ConnectionGate> gate, std::uint64_t ticket) noexcept
      : gate_(std::move(gate)), ticket_(ticket) {}
  PendingConnection(PendingConnection&& o) noexcept : gate_(std::move(o.gate_)), ticket_(o.ticket_) {}
  PendingConnection& operator=(PendingConnection&&) = delete;
  ~PendingConnection() { leave(); }
  // The active slot, or nothing when the connection was pushed out of the
  // pool or every active slot is taken.
  std::optional<ConnectionSlot> admit();
  // Takes the connection out of the pool (once); whether it was still there.
  bool leave() noexcept;

 private:
  std::shared_ptr<ConnectionGate> gate_;
  std::uint64_t ticket_;
};

// Serves one accepted connection to its end, on the connection's thread.
using ConnectionHandler = std::function<void(PendingConnection pending, Fd stream)>;

struct AcceptOptions {
  unsigned max_connections = 16;
  // Connections waiting to authenticate, apart from the active ones.
  unsigned max_pending = 8;
  const char* thread_name = "olvenic-rpc-client";
  // Reported when a connection thread cannot start; receives the system's
  // error text.
  std::function<void(const std::string&)> on_thread_failure;
  // Reported once when accepting starts failing persistently (too many open
  // files, no memory, ...), with the system's error text; again only after
  // an accept has succeeded in between. Default: a line on stderr.
  std::function<void(const std::string&)> on_accept_failure;
  // Waits between failing accepts: from 10 ms, doubling up to 1 s.
  // Default: sleeping the thread.
  std::function<void(std::chrono::milliseconds)> pause;
  // Ends the loop when set after an accept returns (tests shut the listener
  // down to wake it); the programs never set it.
  const std::atomic<bool>* stop = nullptr;
};

// Accepts connections on the listener: a transient accept failure (an
// aborted connection, a signal) is retried at once, a persistent one after a
// growing pause; at the connection limit the refusal line is written and the
// stream closed; otherwise the connection enters the pending pool and a
// thread runs handler with it and the stream.
void accept_connections(int listener, const AcceptOptions& options, const ConnectionHandler& handler);

}  // namespace olv
