/*
 * Accepts TCP connections and runs each on a detached thread, tracking it through two stages: an
 * entry in the pending pool, then a counted active slot. The accept loop enters the socket in the
 * pool and hands the handler a PendingConnection, which admit() exchanges for a ConnectionSlot. An
 * AuthDeadline can run beside a connection on a thread of its own. The threads share the gate, the
 * count and the deadline channel through shared pointers, so these last until their final holder
 * is gone.
 */
#include "automation/control_connections.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <thread>

namespace olv {

std::optional<ConnectionSlot> ConnectionSlot::try_take(std::shared_ptr<ConnectionCount> count, unsigned max) {
  unsigned current = count->load();
  do {
    // A failed exchange reloads current, so the limit is tested again on the fresh value. With 15
    // of 16 slots taken and two threads competing, one raises the count to 16 and the other then
    // sees 16 and gets nothing.
    if (current >= max) return std::nullopt;
  } while (!count->compare_exchange_weak(current, current + 1));
  return ConnectionSlot(std::move(count));
}

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& o) noexcept {
  if (this != &o) {
    // The slot already held must be given back first; merely overwriting the pointer would leave
    // the count too high.
    release();
    count_ = std::move(o.count_);
  }
  return *this;
}

void ConnectionSlot::release() noexcept {
  if (count_) count_->fetch_sub(1);
  // Clearing the pointer keeps a second release from lowering the count twice.
  count_.reset();
}

std::uint64_t PendingPool::enter(int socket) {
  std::lock_guard lock(mutex_);
  // The entry is shut down but not closed, as the descriptor belongs to the connection's thread.
  // Holding the mutex throughout makes a concurrent leave() wait, so a thread that leaves before
  // closing cannot have its descriptor number reused in the middle of this.
  while (waiting_.size() >= capacity_) {
    ::shutdown(waiting_.front().second, SHUT_RDWR);
    waiting_.pop_front();
  }
  // Entries are named by ticket because the system reuses descriptor numbers.
  const std::uint64_t ticket = next_++;
  waiting_.emplace_back(ticket, socket);
  return ticket;
}

bool PendingPool::leave(std::uint64_t ticket) {
  std::lock_guard lock(mutex_);
  const auto it = std::ranges::find(waiting_, ticket, &std::pair<std::uint64_t, int>::first);
  if (it == waiting_.end()) return false;
  waiting_.erase(it);
  return true;
}

bool PendingConnection::leave() noexcept {
  if (!gate_) return false;
  bool was_waiting = false;
  // This also runs from the destructor, where an escaping exception from the lock would end the
  // program.
  try {
    was_waiting = gate_->pending.leave(ticket_);
  } catch (...) {
  }
  gate_.reset();
  return was_waiting;
}

std::optional<ConnectionSlot> PendingConnection::admit() {
  if (!gate_) return std::nullopt;
  // leave() clears gate_, so a copy keeps the gate alive for taking the slot.
  std::shared_ptr<ConnectionGate> gate = gate_;
  if (!leave()) return std::nullopt;
  return ConnectionSlot::try_take(gate->count, gate->max_active);
}

void AuthDeadline::cancel() noexcept {
  if (!channel_) return;
  {
    // The flag is set under the mutex so the waiting thread cannot miss the change between testing
    // it and going to sleep.
    std::lock_guard lock(channel_->mutex);
    channel_->dropped = true;
  }
  channel_->changed.notify_all();
  channel_.reset();
}

void rpc_auth_deadline_wait(std::shared_ptr<AuthDeadline::Channel> channel, std::chrono::milliseconds delay,
                            Fd socket) {
  const auto deadline = std::chrono::steady_clock::now() + delay;
  bool dropped = false;
  {
    std::unique_lock lock(channel->mutex);
    // The result is the predicate's value: a cancel made before the wait begins returns at once,
    // and a spurious wake-up does not end the wait.
    dropped = channel->changed.wait_until(lock, deadline, [&] { return channel->dropped; });
  }
  if (!dropped) ::shutdown(socket.get(), SHUT_RDWR);
}

std::expected<AuthDeadline, std::string> spawn_auth_deadline(int socket, std::chrono::milliseconds delay,
                                                             const char* thread_name) {
  auto copy = duplicate_fd(socket);
  if (!copy) return std::unexpected(std::move(copy.error()));
  auto channel = std::make_shared<AuthDeadline::Channel>();
  try {
    // The name is captured as a bare pointer, so its text must still exist when the new thread
    // reads it.
    std::thread([channel, delay, thread_name, fd = std::move(*copy)]() mutable {
      set_thread_name(thread_name);
      rpc_auth_deadline_wait(std::move(channel), delay, std::move(fd));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(errno_text(e.code().value()));
  }
  return AuthDeadline(std::move(channel));
}

namespace {

// Failures of accept that concern one connection only, or a signal: the
// next accept may well succeed.
bool transient_accept_failure(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
      return true;
    default:
      return false;
  }
}

}  // namespace

void accept_connections(int listener, const AcceptOptions& options, const ConnectionHandler& handler) {
  auto gate = std::make_shared<ConnectionGate>(options.max_connections, options.max_pending);
  constexpr std::chrono::milliseconds kFirstPause{10}, kLongestPause{1000};
  std::chrono::milliseconds pause = kFirstPause;
  bool failing = false;
  for (;;) {
    Fd stream(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    // Saved at once, since later calls may overwrite errno.
    const int error = errno;
    // Tested before the stream, so an accept that failed because the listener was shut down also
    // ends the loop.
    if (options.stop != nullptr && options.stop->load()) return;
    if (!stream.valid()) {
      if (transient_accept_failure(error)) continue;
      // Out of descriptors or memory: retrying at once would only spin.
      if (!failing) {
        failing = true;
        const std::string text = errno_text(error);
        if (options.on_accept_failure) options.on_accept_failure(text);
        else std::fprintf(stderr, "olvenic: accepting connections failed: %s; retrying\n", text.c_str());
      }
      if (options.pause) options.pause(pause);
      else std::this_thread::sleep_for(pause);
      // Successive pauses are 10, 20, 40, 80, 160, 320, 640 and then 1000 ms until an accept
      // succeeds.
      pause = std::min(pause * 2, kLongestPause);
      continue;
    }
    failing = false;
    pause = kFirstPause;
    // This reserves nothing: the count can still rise while the connection authenticates, so
    // admit() applies the limit again.
    if (gate->count->load() >= gate->max_active) {
      write_all(stream.get(), kTooManyConnectionsLine);
      continue;
    }
    PendingConnection pending(gate, gate->pending.enter(stream.get()));
    try {
      std::thread([handler, name = options.thread_name, pending = std::move(pending),
                   stream = std::move(stream)]() mutable {
        set_thread_name(name);
        handler(std::move(pending), std::move(stream));
      }).detach();
    } catch (const std::system_error& e) {
      if (options.on_thread_failure) options.on_thread_failure(errno_text(e.code().value()));
    }
  }
}

}  // namespace olv
