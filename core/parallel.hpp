#pragma once
// Data-parallel loops over the process-wide pool. The unit of work is one
// index (an image row, a line of a separable pass); each index is handled by
// exactly one task, so results never depend on the number of threads.
//
// The pool itself stays behind core/parallel.cpp: this header is included by
// every pixel loop and pulls in no threading library.
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace olv::par {

namespace detail {
// Runs run(context, begin, end) over disjoint ranges that cover [0, n), in
// parallel.
using RangeFn = void (*)(void* context, std::size_t begin, std::size_t end);
void run_ranges(std::size_t n, RangeFn run, void* context);

// The fallible loop behind try_for_each_index; step(context, i) returns an
// error text or nothing.
using StepFn = std::optional<std::string> (*)(void* context, std::size_t i);
std::optional<std::string> try_run(std::size_t n, StepFn step, void* context,
                                   const std::atomic<bool>* cancel, const char* cancelled_text);

// The loop behind for_each_stretch: stretch(context, first, next_context)
// runs one stretch, whose following indices next_index(next_context) gives.
using StretchFn = void (*)(void* context, std::size_t first, void* next_context);
void run_stretches(std::size_t n, std::size_t runners, StretchFn stretch, void* context);
std::size_t next_index(void* next_context);

template <class Body>
void* erase(Body& body) noexcept {
  return const_cast<void*>(static_cast<const volatile void*>(std::addressof(body)));
}
}  // namespace detail

// The pool thread running the caller, as a slot in 0 .. worker_slots() − 1:
// inside a loop body, no two bodies running at once share a slot, so per-
// thread scratch (kept over the indices one thread runs) can live in a
// vector of worker_slots() entries.
std::size_t worker_slots() noexcept;
std::size_t worker_slot() noexcept;

// Calls body(i) for every i in [0, n), in parallel.
template <class Body>
void for_each_index(std::size_t n, Body&& body) {
  using B = std::remove_reference_t<Body>;
  if (n == 0) return;
  detail::run_ranges(
      n,
      [](void* context, std::size_t begin, std::size_t end) {
        B& f = *static_cast<B*>(context);
        for (std::size_t i = begin; i != end; ++i) f(i);
      },
      detail::erase(body));
}

// Shares the indices [0, n) out among `runners` loop bodies (at most as many
// run at once as the pool has threads) that go through stretches of
// consecutive indices, for work whose every fresh start costs, such as a
// pipeline down the rows of an image. Runner i starts on the i-th of
// `runners` equal parts, taking one index after the other; a runner whose
// part is done takes over the upper half of what is left of the largest
// other part (rounded down, or up while that part's runner has not started),
// so that a thread held up by other work leaves its indices to the rest.
// body(first, next) runs one stretch from index `first`: next() gives the
// stretch's following index, or n once the stretch has ended (a stretch can
// end sooner than its part did when it started). Every index is given out
// exactly once. n must be below 2^32 (std::length_error otherwise).
template <class Body>
void for_each_stretch(std::size_t n, std::size_t runners, Body&& body) {
  using B = std::remove_reference_t<Body>;
  if (n == 0) return;
  detail::run_stretches(
      n, runners,
      [](void* context, std::size_t first, void* next_context) {
        (*static_cast<B*>(context))(first, [next_context] { return detail::next_index(next_context); });
      },
      detail::erase(body));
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
  using B = std::remove_reference_t<Body>;
  return detail::try_run(
      n,
      [](void* context, std::size_t i) -> std::optional<std::string> {
        return (*static_cast<B*>(context))(i);
      },
      detail::erase(body), cancel, cancelled_text);
}

}  // namespace olv::par
