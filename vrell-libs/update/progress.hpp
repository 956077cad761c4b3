#pragma once
// What an installation tells its progress observer: the download's bytes,
// the wait before a retry, the verified file, the wait for another
// installer, and the install itself.
#include <cstdint>
#include <functional>

namespace vrell::update {

struct ProgressStatus {
  enum class Code : std::uint8_t {
    Receiving = 0,   // done and total: bytes so far and expected (0: unknown)
    RetryWait = 1,   // the same two counts, before the next attempt
    Downloaded = 2,  // downloaded and its SHA-256 verified
    Waiting = 3,     // another installation runs
    Installing = 4,
  };
  Code code = Code::Receiving;
  std::uint64_t done = 0;
  std::uint64_t total = 0;

  static const ProgressStatus Downloaded;
  static const ProgressStatus Waiting;
  static const ProgressStatus Installing;
  static constexpr ProgressStatus receiving(std::uint64_t done, std::uint64_t total) {
    return {Code::Receiving, done, total};
  }
  static constexpr ProgressStatus retry_wait(std::uint64_t done, std::uint64_t total) {
    return {Code::RetryWait, done, total};
  }
  bool operator==(const ProgressStatus&) const = default;
};

inline constexpr ProgressStatus ProgressStatus::Downloaded{ProgressStatus::Code::Downloaded};
inline constexpr ProgressStatus ProgressStatus::Waiting{ProgressStatus::Code::Waiting};
inline constexpr ProgressStatus ProgressStatus::Installing{ProgressStatus::Code::Installing};

// Called on the installing thread; an empty one ignores every notice.
using ProgressObserver = std::function<void(const ProgressStatus&)>;

inline void report(const ProgressObserver& observer, const ProgressStatus& status) {
  if (observer) observer(status);
}

}  // namespace vrell::update
