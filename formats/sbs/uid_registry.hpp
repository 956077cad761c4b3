#pragma once
// The uid state of one SBS write: the package-wide counter and the uids given
// to referenced package files.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "formats/sbs/fragments.hpp"

namespace olv {

// The uid of the package's own "?himself" dependency, where the counter starts.
inline constexpr std::uint64_t kSbsSelfUid = 1000000001;

struct KeyedUidRegistry {
  std::uint64_t counter = kSbsSelfUid;
  std::map<std::string, std::uint64_t, std::less<>> uids;  // package file name -> uid

  // The next uid (the counter stays at the largest value once there).
  std::uint64_t take() noexcept { return take_uid(counter); }
};

// The uid recorded for `key`, taking and recording a new one at its first use.
inline std::uint64_t uid_for_key(KeyedUidRegistry& registry, std::string_view key) {
  const auto it = registry.uids.find(key);
  if (it != registry.uids.end()) return it->second;
  const std::uint64_t uid = registry.take();
  registry.uids.emplace(std::string(key), uid);
  return uid;
}

}  // namespace olv
