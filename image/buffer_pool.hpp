#pragma once
// The pool of freed pixel buffers. Cooks make many images of one size one
// after another; reusing their memory spares the system the cost of mapping
// and faulting in fresh pages for every pass.
//
// Buffers are sized in classes (eight per doubling, so a buffer is at most
// an eighth larger than asked for) and each class keeps its own list under
// its own lock: taking or returning a buffer touches one short list. While
// work goes on the pool keeps up to `limit_bytes` (a buffer that does not
// fit is freed at once); when an evaluation ends, trim_image_buffer_pool_idle
// lets go of all but the most recently returned `idle_bytes`, which the next
// evaluation of the same document will likely take again.
#include <cstddef>
#include <cstdint>

namespace olv {

struct ImageBufferPoolSettings {
  // The most bytes kept while cooking; buffers larger than half of it are
  // never kept. 0 keeps nothing.
  std::size_t limit_bytes = std::size_t{1} << 30;
  // What the pool keeps once an evaluation has ended.
  std::size_t idle_bytes = std::size_t{256} << 20;
};

// Replaces the settings; the pool is trimmed to the new limit at once.
void set_image_buffer_pool_settings(const ImageBufferPoolSettings& settings);
ImageBufferPoolSettings image_buffer_pool_settings();

// Frees retained buffers, least recently returned first, until at most
// `keep` bytes are left.
void trim_image_buffer_pool(std::size_t keep = 0);
// trim_image_buffer_pool(idle_bytes): what the end of an evaluation calls.
void trim_image_buffer_pool_idle();

// Bytes of the buffers retained now.
std::size_t image_buffer_pool_bytes();

// Buffers taken from the pool (hits) and newly allocated (misses) since the
// process started.
struct ImageBufferPoolCounts {
  std::uint64_t hits = 0;
  std::uint64_t misses = 0;
};
ImageBufferPoolCounts image_buffer_pool_counts();

namespace detail {
// A buffer of at least `floats` floats (its class size), from the pool when
// one is free, else newly allocated (std::bad_alloc reaches the caller).
float* acquire_pixel_buffer(std::size_t floats);
// Returns a buffer taken with acquire_pixel_buffer(floats).
void release_pixel_buffer(float* buffer, std::size_t floats) noexcept;
}  // namespace detail

}  // namespace olv
