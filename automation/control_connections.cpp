#include "automation/control_connections.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace olv {

std::optional<ConnectionSlot> ConnectionSlot::try_take(std::shared_ptr<ConnectionCount> count, unsigned max) {
  unsigned current = count->load();
  do {
    if (current >= max) return std::nullopt;
  } while (!count->compare_exchange_weak(current, current + 1));
  return ConnectionSlot(std::move(count));
}

ConnectionSlot& ConnectionSlot::operator=(ConnectionSlot&& o) noexcept {
  if (this != &o) {
    release();
    count_ = std::move(o.count_);
  }
  return *this;
}

void ConnectionSlot::release() noexcept {
  if (count_) count_->fetch_sub(1);
  count_.reset();
}

void AuthDeadline::cancel() noexcept {
  if (!channel_) return;
  {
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
    std::thread([channel, delay, thread_name, fd = std::move(*copy)]() mutable {
      set_thread_name(thread_name);
      rpc_auth_deadline_wait(std::move(channel), delay, std::move(fd));
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(errno_text(e.code().value()));
  }
  return AuthDeadline(std::move(channel));
}

std::expected<AuthDeadline, std::string> spawn_rpc_auth_deadline(int socket, std::chrono::milliseconds delay) {
  return spawn_auth_deadline(socket, delay, "olvenic-auth-deadline");
}

void accept_connections(int listener, const AcceptOptions& options, const ConnectionHandler& handler) {
  auto count = std::make_shared<ConnectionCount>(0);
  for (;;) {
    Fd stream(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    if (options.stop != nullptr && options.stop->load()) return;
    if (!stream.valid()) continue;
    auto slot = ConnectionSlot::try_take(count, options.max_connections);
    if (!slot) {
      write_all(stream.get(), kTooManyConnectionsLine);
      continue;
    }
    try {
      std::thread([handler, name = options.thread_name, slot = std::move(*slot),
                   stream = std::move(stream)]() mutable {
        set_thread_name(name);
        handler(std::move(slot), std::move(stream));
      }).detach();
    } catch (const std::system_error& e) {
      if (options.on_thread_failure) options.on_thread_failure(errno_text(e.code().value()));
    }
  }
}

}  // namespace olv
