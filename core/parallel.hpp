#pragma once
// Data-parallel loops over the process-wide pool. The unit of work is one
// index (an image row, a line of a separable pass); each index is handled by
// exactly one task, so results never depend on the number of threads.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace olv::par {

// Calls body(i) for every i in [0, n), in parallel.
template <class Body>
void for_each_index(std::size_t n, Body&& body) {
  if (n == 0) return;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) body(i);
                    });
}

// Maps every index to an owned result and returns them in index order.
template <class T, class Fn>
std::vector<T> collect(std::size_t n, Fn&& fn) {
  std::vector<T> out(n);
  for_each_index(n, [&](std::size_t i) { out[i] = fn(i); });
  return out;
}

// The fallible form: body(i) returns an empty optional on success or an
// error text. The first failure raises a stop flag shared by all tasks; a
// task checks it (and the optional external cancel flag) when it starts and
// after each index, so indices not yet begun are skipped. Of the failures
// seen, the one at the lowest index is returned. A raised cancel flag ends
// the loop with `cancelled_text`.
template <class Body>
std::optional<std::string> try_for_each_index(std::size_t n, Body&& body,
                                              const std::atomic<bool>* cancel = nullptr,
                                              const char* cancelled_text = "cancelled") {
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
                        if (std::optional<std::string> err = body(i)) {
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

}  // namespace olv::par
