#pragma once
// The replay program's table: each harness's name (its corpus folder) and
// entry point, which is the harness's LLVMFuzzerTestOneInput under a name of
// its own.
#include <cstddef>
#include <cstdint>
#include <span>

namespace olv::fuzz {

struct ReplayHarness {
  const char* name;
  int (*entry)(const std::uint8_t* data, std::size_t size);
};

std::span<const ReplayHarness> replay_harnesses();

}  // namespace olv::fuzz
