/*
 * Trims the heap through glibc, and compiles to an empty call elsewhere.
 */
#include "core/heap.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace olv {

// A pad of 0 keeps the least slack at the heap's top.
void release_free_heap() noexcept {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

}  // namespace olv
