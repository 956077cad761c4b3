/*
 * Decides at run time which kernel widths may run, combining processor checks, made once and kept
 * in function statics, with width_limit, which is read again on each query on a capable processor.
 */
#include "nodes/atomic/lanes.hpp"

#include <atomic>

namespace olv::lanes {

std::atomic<std::size_t> width_limit{16};

namespace {

bool cpu_has_avx2_fma() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has =
      (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
  return has;
#else
  return false;
#endif
}

bool cpu_has_avx512() noexcept {
#if defined(__x86_64__)
  // cpu_has_avx2_fma comes first: it runs __builtin_cpu_init before the further feature queries.
  static const bool has = cpu_has_avx2_fma() && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

}  // namespace

bool wide_lanes() noexcept { return cpu_has_avx2_fma() && width_limit.load(std::memory_order_relaxed) >= 8; }

bool widest_lanes() noexcept { return cpu_has_avx512() && width_limit.load(std::memory_order_relaxed) >= 16; }

}  // namespace olv::lanes
