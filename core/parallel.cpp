#include "core/parallel.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace olv::par {

std::size_t worker_slots() noexcept {
  return static_cast<std::size_t>(std::max(tbb::this_task_arena::max_concurrency(), 1));
}

std::size_t worker_slot() noexcept {
  // A thread outside any arena (which never runs a loop body) reads 0.
  const int index = tbb::this_task_arena::current_thread_index();
  return index < 0 ? 0 : static_cast<std::size_t>(index);
}

}  // namespace olv::par

namespace olv::par::detail {

void run_ranges(std::size_t n, RangeFn run, void* context) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      run(context, r.begin(), r.end());
                    });
}

std::optional<std::string> try_run(std::size_t n, StepFn step, void* context,
                                   const std::atomic<bool>* cancel, const char* cancelled_text) {
  if (n == 0) return std::nullopt;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::size_t first_index = n;
  std::optional<std::string> first_error;
  auto should_stop = [&] {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
      std::lock_guard lock(mutex);
      if (!first_error) {
        first_error = cancelled_text;
        first_index = n;
      }
      stop.store(true, std::memory_order_relaxed);
    }
    return stop.load(std::memory_order_relaxed);
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      if (should_stop()) return;
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        if (std::optional<std::string> err = step(context, i)) {
                          std::lock_guard lock(mutex);
                          if (!first_error || i < first_index) {
                            first_error = std::move(err);
                            first_index = i;
                          }
                          stop.store(true, std::memory_order_relaxed);
                          return;
                        }
                        if (should_stop()) return;
                      }
                    });
  return first_error;
}

namespace {

// The part of one runner of for_each_stretch: [next, end) in one word (next
// in its low half), so that taking an index and cutting the end off are
// each one exchange; on a cache line of its own.
struct alignas(64) Part {
  std::atomic<std::uint64_t> word{0};
  std::atomic<bool> started{false};
};

std::uint64_t pack(std::uint32_t next, std::uint32_t end) { return std::uint64_t{end} << 32 | next; }
std::uint32_t next_of(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
std::uint32_t end_of(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }

// The parts of the runners of for_each_stretch.
class StretchParts {
 public:
  StretchParts(std::size_t n, std::size_t runners) : n_(n), parts_(runners) {
    for (std::size_t i = 0; i < runners; ++i)
      parts_[i].word.store(pack(static_cast<std::uint32_t>(n * i / runners),
                                static_cast<std::uint32_t>(n * (i + 1) / runners)),
                           std::memory_order_relaxed);
  }
  void start(std::size_t i) { parts_[i].started.store(true, std::memory_order_relaxed); }

  // The next index of part i, or n.
  std::size_t take(std::size_t i) {
    std::atomic<std::uint64_t>& w = parts_[i].word;
    std::uint64_t v = w.load(std::memory_order_relaxed);
    while (next_of(v) < end_of(v))
      if (w.compare_exchange_weak(v, pack(next_of(v) + 1, end_of(v)), std::memory_order_relaxed)) return next_of(v);
    return n_;
  }

  // Moves the upper half of what is left of the largest other part to part
  // i, which is empty; false when no part has any to give.
  bool steal(std::size_t i) {
    for (;;) {
      std::size_t victim = i;
      std::uint64_t seen = 0;
      std::uint32_t most = 0;
      for (std::size_t j = 0; j < parts_.size(); ++j) {
        if (j == i) continue;
        const std::uint64_t v = parts_[j].word.load(std::memory_order_relaxed);
        const std::uint32_t left = end_of(v) - std::min(next_of(v), end_of(v));
        const std::uint32_t half = parts_[j].started.load(std::memory_order_relaxed) ? left / 2 : (left + 1) / 2;
        if (half > most) victim = j, seen = v, most = half;
      }
      if (most == 0) return false;
      const std::uint32_t end = end_of(seen);
      if (parts_[victim].word.compare_exchange_strong(seen, pack(next_of(seen), end - most),
                                                      std::memory_order_relaxed)) {
        parts_[i].word.store(pack(end - most, end), std::memory_order_relaxed);
        return true;
      }
    }
  }

 private:
  std::size_t n_;
  std::vector<Part> parts_;
};

struct NextContext {
  StretchParts* parts;
  std::size_t runner;
};
}  // namespace

std::size_t next_index(void* next_context) {
  auto* c = static_cast<NextContext*>(next_context);
  return c->parts->take(c->runner);
}

void run_stretches(std::size_t n, std::size_t runners, StretchFn stretch, void* context) {
  if (n > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("for_each_stretch: too many indices");
  runners = std::clamp<std::size_t>(runners, 1, n);
  StretchParts parts(n, runners);
  // The indices themselves are handed out by the parts: which thread runs
  // which runner, and when, changes only who computes what.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, runners, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      parts.start(i);
      NextContext next{&parts, i};
      for (;;) {
        const std::size_t first = parts.take(i);
        if (first < n) {
          stretch(context, first, &next);
        } else if (!parts.steal(i)) {
          break;
        }
      }
    }
  });
}

}  // namespace olv::par::detail
