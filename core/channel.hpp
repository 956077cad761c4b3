#pragma once
// Unbounded multi-producer, single-consumer channel between threads.
//
// Sending never blocks and fails only when the receiver is gone. The receiver
// tells an empty channel whose senders are still alive from one whose
// senders are all gone (`RecvStatus::Closed`).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace olv {

namespace channel_detail {
template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver = true;
};
}  // namespace channel_detail

enum class RecvStatus : unsigned char { Value, Empty, Closed };

template <class T>
struct Received {
  RecvStatus status = RecvStatus::Empty;
  std::optional<T> value;
};

template <class T>
class Sender {
 public:
  Sender() = default;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {}
  Sender(const Sender& o) : state_(o.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& o) noexcept = default;
  Sender& operator=(Sender o) noexcept {
    std::swap(state_, o.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False when the receiver is gone (the value is dropped).
  bool send(T value) {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver) return false;
      state_->items.push_back(std::move(value));
    }
    state_->ready.notify_one();
    return true;
  }
  void reset() noexcept {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      --state_->senders;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  explicit operator bool() const noexcept { return state_ != nullptr; }

 private:
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver() = default;
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> s) : state_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      reset();
      state_ = std::move(o.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { reset(); }

  // Never blocks.
  Received<T> try_recv() {
    std::lock_guard lock(state_->mutex);
    return take_locked();
  }
  // Waits until a value arrives or every sender is gone.
  std::optional<T> recv() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return !state_->items.empty() || state_->senders == 0; });
    return take_locked().value;
  }
  // Waits until a value arrives, every sender is gone or the deadline passes
  // (status Empty).
  Received<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait_until(lock, deadline,
                             [&] { return !state_->items.empty() || state_->senders == 0; });
    return take_locked();
  }
  void reset() noexcept {
    if (!state_) return;
    std::deque<T> dropped;  // released outside the lock
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver = false;
      dropped.swap(state_->items);
    }
    state_.reset();
  }
  explicit operator bool() const noexcept { return state_ != nullptr; }

 private:
  Received<T> take_locked() {
    Received<T> r;
    if (!state_->items.empty()) {
      r.status = RecvStatus::Value;
      r.value.emplace(std::move(state_->items.front()));
      state_->items.pop_front();
    } else {
      r.status = state_->senders == 0 ? RecvStatus::Closed : RecvStatus::Empty;
    }
    return r;
  }
  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace olv
