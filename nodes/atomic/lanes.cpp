#include "nodes/atomic/lanes.hpp"

#include <atomic>

namespace olv::lanes {
namespace {

std::atomic<bool> wide_enabled{true};

bool cpu_has_avx2_fma() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
  return has;
#else
  return false;
#endif
}

}  // namespace

bool wide_lanes() noexcept { return cpu_has_avx2_fma() && wide_enabled.load(std::memory_order_relaxed); }

void set_wide_lanes_enabled(bool enabled) noexcept {
  wide_enabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace olv::lanes
