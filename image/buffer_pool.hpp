#pragma once
// The pool of freed pixel buffers. Cooks make many images of one size one
// after another; reusing their memory spares the system the cost of mapping
// and faulting in fresh pages for every pass.
//
// Buffers are sized in classes (eight per doubling, so a buffer is at most
// an eighth larger than asked for) and each class keeps its own list under
// its own lock: taking or returning a buffer touches one short list. While
// work goes on the pool keeps up to 1 GiB (a buffer larger than half of
// that, or one that does not fit, is freed at once); when an evaluation
// ends, trim_image_buffer_pool_idle lets go of all but the most recently
// returned 256 MiB, which the next evaluation of the same document will
// likely take again. With no document left open nothing will: then
// release_image_buffer_pool lets go of them all.
#include <cstddef>

namespace olv {

// Frees retained buffers, least recently returned first, until at most
// 256 MiB are left: what the end of an evaluation calls.
void trim_image_buffer_pool_idle();
// Frees every retained buffer: what closing the last open package calls.
void release_image_buffer_pool();

namespace detail {
// A buffer of at least `floats` floats (its class size), from the pool when
// one is free, else newly allocated (std::bad_alloc reaches the caller).
float* acquire_pixel_buffer(std::size_t floats);
// Returns a buffer taken with acquire_pixel_buffer(floats).
void release_pixel_buffer(float* buffer, std::size_t floats) noexcept;
}  // namespace detail

}  // namespace olv
