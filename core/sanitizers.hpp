#pragma once
// OLV_ADDRESS_SANITIZER is 1 in a build checked by AddressSanitizer, else 0.
// g++ says so with __SANITIZE_ADDRESS__, clang only by
// __has_feature(address_sanitizer); test this macro rather than either.
#if defined(__SANITIZE_ADDRESS__)
#define OLV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OLV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef OLV_ADDRESS_SANITIZER
#define OLV_ADDRESS_SANITIZER 0
#endif

// Units whose loops run over whole arrays can be built without the checks
// at every access, which keep such loops from running on vectors; the build
// then defines OLV_RANGES_CHECKED_ONCE, and before a loop the unit checks
// each range it reads or writes once with `check_range`, so that the same
// faults are reported (a null or misaligned start, memory out of bounds or
// freed). Elsewhere check_range comes to nothing.
#include <cstddef>
#if defined(OLV_RANGES_CHECKED_ONCE)
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>
namespace olv {
[[gnu::noinline]] inline void check_range(const void* p, std::size_t bytes, std::size_t align, bool write) {
  if (bytes == 0) return;
  if (p == nullptr || reinterpret_cast<std::uintptr_t>(p) % align != 0) {
    std::fprintf(stderr, "%s of %zu bytes at %p: a null or misaligned address\n", write ? "write" : "read", bytes, p);
    std::abort();
  }
  // Memory is addressable where its shadow bytes are zero: a look at them,
  // then the runtime's own search for the first bad byte where one is not.
  static const auto [scale, offset] = [] {
    std::size_t sc = 0, off = 0;
    __asan_get_shadow_mapping(&sc, &off);
    return std::pair{sc, off};
  }();
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const auto* shadow = reinterpret_cast<const unsigned char*>((begin >> scale) + offset);
  const std::size_t count = ((begin + bytes - 1) >> scale) - (begin >> scale) + 1;
  unsigned char any = 0;
  for (std::size_t i = 0; i < count; ++i) any |= shadow[i];
  if (any == 0) return;
  if (void* bad = __asan_region_is_poisoned(const_cast<void*>(p), bytes))
    __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                        write ? 1 : 0, bytes);
}
}  // namespace olv
#else
namespace olv {
inline void check_range(const void*, std::size_t, std::size_t, bool) {}
}  // namespace olv
#endif
