#include "image/buffer_pool.hpp"

#include "core/parallel.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace olv {
namespace {

// Buffers start on a cache line: rows whose length is a multiple of 64 bytes
// then do too, and the widest vector loads and stores never straddle two
// lines.
constexpr std::align_val_t kAlignment{64};

// Buffers of two huge pages and more start on one, and their whole huge
// pages are asked of the system as such: a sweep over an image then misses
// the address translation cache once every 2 MiB instead of every 4 KiB,
// and a new buffer faults in 2 MiB at a time.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::align_val_t alignment_of(std::size_t bytes) {
  return bytes >= 2 * kHugePage ? std::align_val_t{kHugePage} : kAlignment;
}

float* allocate_floats(std::size_t n) {
  if (n > SIZE_MAX / sizeof(float)) throw std::bad_alloc();
  const std::size_t bytes = n * sizeof(float);
  void* p = ::operator new[](bytes, alignment_of(bytes));
#if defined(__linux__)
  // Advice only: where the system has no huge pages to give, the buffer
  // simply keeps small ones.
  if (bytes >= 2 * kHugePage) (void)madvise(p, bytes & ~(kHugePage - 1), MADV_HUGEPAGE);
#endif
  return static_cast<float*>(p);
}
void free_floats(float* p, std::size_t n) noexcept { ::operator delete[](p, alignment_of(n * sizeof(float))); }

constexpr std::size_t kExactClasses = 16;  // counts below 16 floats are classes of their own
constexpr std::size_t kPerDoubling = 8;
constexpr std::size_t kClassCount = kExactClasses + kPerDoubling * 61;

struct SizeClass {
  std::size_t index;
  std::size_t floats;  // the size every buffer of the class has
};

// Counts from 16 up: 2^e · m / 8 for m in 8 .. 15, rounding up.
SizeClass size_class(std::size_t n) noexcept {
  if (n < kExactClasses) return {n, n};
  unsigned e = static_cast<unsigned>(std::bit_width(n)) - 1;  // 2^e <= n < 2^(e+1)
  const std::size_t step = std::size_t{1} << (e - 3);
  std::size_t m = (n + step - 1) / step;  // 8 .. 16
  if (m == 16) {
    ++e;
    m = 8;
  }
  return {kExactClasses + (e - 4) * kPerDoubling + (m - 8), m << (e - 3)};
}

// Brings the pages of a newly allocated large buffer in, in parallel, one
// task per 2 MiB of address space. The system locks the page table of each
// such span while it maps a page into it; a writer that sweeps the buffer by
// columns would have every thread fault pages of the same spans at once and
// wait on those locks, while here each thread keeps to spans of its own.
void fault_in(float* buffer, std::size_t bytes) {
  constexpr std::size_t kPage = 4096, kSpan = std::size_t{2} << 20;
  if (bytes < 2 * kSpan) return;
  char* const first = reinterpret_cast<char*>(buffer);
  const auto at = reinterpret_cast<std::uintptr_t>(first);
  const std::uintptr_t span0 = at & ~(kSpan - 1);
  const std::size_t spans = (at + bytes - span0 + kSpan - 1) / kSpan;
  par::for_each_index(spans, [&](std::size_t i) {
    const std::uintptr_t from = std::max(at, span0 + i * kSpan);
    const std::uintptr_t to = std::min(at + bytes, span0 + (i + 1) * kSpan);
    // One byte a page: the buffer's contents are unspecified until written.
    for (std::uintptr_t a = from; a < to; a = (a | (kPage - 1)) + 1)
      *reinterpret_cast<volatile char*>(first + (a - at)) = 0;
  });
}

// The most bytes kept while cooking, and what is kept once an evaluation has
// ended.
constexpr std::size_t kLimitBytes = std::size_t{1} << 30;
constexpr std::size_t kIdleBytes = std::size_t{256} << 20;

class BufferPool {
 public:
  float* acquire(std::size_t n) {
    const SizeClass c = size_class(n);
    if (c.floats < n) throw std::bad_alloc();  // beyond every class (and any memory)
    List& list = lists_[c.index];
    {
      std::lock_guard lock(list.mutex);
      if (!list.free.empty()) {
        float* p = list.free.back().p;
        list.free.pop_back();
        bytes_.fetch_sub(c.floats * sizeof(float), std::memory_order_relaxed);
        return p;
      }
    }
    float* p = allocate_floats(c.floats);
    fault_in(p, c.floats * sizeof(float));
    return p;
  }

  void release(float* p, std::size_t n) noexcept {
    const SizeClass c = size_class(n);
    const std::size_t b = c.floats * sizeof(float);
    constexpr std::size_t limit = kLimitBytes;
    if (b <= limit / 2) {
      // Count the buffer in first, so that concurrent returns cannot
      // together pass the limit.
      if (bytes_.fetch_add(b, std::memory_order_relaxed) + b <= limit) {
        List& list = lists_[c.index];
        try {
          std::lock_guard lock(list.mutex);
          list.free.push_back({p, stamp_.fetch_add(1, std::memory_order_relaxed)});
          return;
        } catch (...) {
          // No room for the bookkeeping: free the buffer instead.
        }
      }
      bytes_.fetch_sub(b, std::memory_order_relaxed);
    }
    free_floats(p, c.floats);
  }

  void trim(std::size_t keep) {
    // Take everything out, then put back the most recently returned buffers
    // that fit in `keep`. Buffers returned meanwhile simply stay.
    struct Held {
      float* p;
      std::uint64_t stamp;
      std::size_t index;
      std::size_t bytes;
    };
    std::lock_guard trimming(trim_mutex_);
    std::vector<Held> held;
    for (std::size_t i = 0; i < kClassCount; ++i) {
      List& list = lists_[i];
      std::lock_guard lock(list.mutex);
      if (list.free.empty()) continue;
      const std::size_t b = class_floats_[i] * sizeof(float);
      for (const Entry& e : list.free) held.push_back({e.p, e.stamp, i, b});
      bytes_.fetch_sub(b * list.free.size(), std::memory_order_relaxed);
      list.free.clear();
    }
    // Newest first: those are kept while they fit.
    std::sort(held.begin(), held.end(),
              [](const Held& a, const Held& b) { return a.stamp > b.stamp; });
    std::size_t kept = 0;
    std::size_t first_dropped = held.size();
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (kept + held[i].bytes > keep) {
        first_dropped = i;
        break;
      }
      kept += held[i].bytes;
    }
    for (std::size_t i = first_dropped; i < held.size(); ++i) free_floats(held[i].p, held[i].bytes / sizeof(float));
    // Back in the order they were returned, oldest first.
    for (std::size_t i = first_dropped; i-- > 0;) {
      List& list = lists_[held[i].index];
      std::lock_guard lock(list.mutex);
      // The list held this entry a moment ago, so its capacity is there.
      list.free.push_back({held[i].p, held[i].stamp});
      bytes_.fetch_add(held[i].bytes, std::memory_order_relaxed);
    }
  }

  BufferPool() {
    for (std::size_t i = 0; i < kClassCount; ++i) class_floats_[i] = 0;
    for (std::size_t i = 0; i < kExactClasses; ++i) class_floats_[i] = i;
    for (std::size_t e = 4; e < 64; ++e)
      for (std::size_t m = 8; m < 16; ++m) {
        const std::size_t i = kExactClasses + (e - 4) * kPerDoubling + (m - 8);
        if (i < kClassCount) class_floats_[i] = m << (e - 3);
      }
  }

 private:
  struct Entry {
    float* p;
    std::uint64_t stamp;  // when it was returned
  };
  struct List {
    std::mutex mutex;
    std::vector<Entry> free;  // oldest first
  };
  std::array<List, kClassCount> lists_;
  std::array<std::size_t, kClassCount> class_floats_;
  std::mutex trim_mutex_;
  std::atomic<std::size_t> bytes_{0};
  std::atomic<std::uint64_t> stamp_{0};
};

// Never destroyed: images in static storage may let go of their buffers
// during exit, after any pool object would have been destroyed.
BufferPool& pool() {
  static BufferPool* p = new BufferPool;
  return *p;
}

}  // namespace

void trim_image_buffer_pool_idle() { pool().trim(kIdleBytes); }
void release_image_buffer_pool() { pool().trim(0); }

namespace detail {
float* acquire_pixel_buffer(std::size_t floats) { return pool().acquire(floats); }
void release_pixel_buffer(float* buffer, std::size_t floats) noexcept {
  pool().release(buffer, floats);
}
}  // namespace detail

}  // namespace olv
