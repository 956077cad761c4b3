#include "core/parallel.hpp"

#include <algorithm>
#include <mutex>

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

}  // namespace olv::par::detail
