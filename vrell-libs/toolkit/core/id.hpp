#pragma once
// Widget ids: 64-bit hashes of a text or of a parent id with a salt. Ids
// stay the same from frame to frame as long as they are built from the same
// parts, which is what keys per-widget memory and interaction state.
#include <cstdint>
#include <functional>
#include <string_view>

namespace vrell::tk {

class Id {
 public:
  constexpr Id() = default;
  // The id of a text, such as "curve-3-amount".
  static constexpr Id of(std::string_view text) { return Id{finish(hash_bytes(kSeed, text))}; }
  // The id with this value (0 is the null id).
  static constexpr Id from_raw(std::uint64_t v) {
    Id id;
    id.value_ = v;
    return id;
  }
  // A child id: this id combined with a text or a number.
  constexpr Id with(std::string_view salt) const { return Id{finish(hash_bytes(value_ ^ kSeed, salt) + 1)}; }
  constexpr Id with(std::uint64_t salt) const { return Id{finish(value_ ^ (salt * 0x9e3779b97f4a7c15ull) ^ 0x51a7)}; }

  constexpr std::uint64_t value() const { return value_; }
  // The null id belongs to no widget.
  constexpr bool is_null() const { return value_ == 0; }
  constexpr bool operator==(const Id&) const = default;
  constexpr auto operator<=>(const Id&) const = default;

 private:
  // Hashes never give the null id.
  constexpr explicit Id(std::uint64_t v) : value_(v == 0 ? 1 : v) {}
  static constexpr std::uint64_t kSeed = 0xcbf29ce484222325ull;
  static constexpr std::uint64_t hash_bytes(std::uint64_t h, std::string_view s) {
    for (char c : s) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ull;
    }
    return h;
  }
  // A final avalanche so that nearby inputs spread over all bits.
  static constexpr std::uint64_t finish(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::uint64_t value_ = 0;
};

}  // namespace vrell::tk

template <>
struct std::hash<vrell::tk::Id> {
  std::size_t operator()(vrell::tk::Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};
