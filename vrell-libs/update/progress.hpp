#pragma once
// Notices for the install job's progress observer.
#include <cstdint>

namespace vrell::update {

struct ProgressStatus {
  enum class Code : std::uint8_t {
    Receiving = 0,   // bytes received so far, bytes expected (0: unknown)
    RetryWait = 1,   // waiting before the next download attempt; the same counts
    Downloaded = 2,  // downloaded and its SHA-256 verified
    Waiting = 3,     // waiting for another installation to finish
    Installing = 4,  // the installation is under way
  };
  Code code = Code::Receiving;
  std::uint64_t done = 0, total = 0;
  bool operator==(const ProgressStatus&) const = default;
};

}  // namespace vrell::update
