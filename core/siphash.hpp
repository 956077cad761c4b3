#pragma once
// SipHash-1-3 (one compression round, three finalization rounds) with a
// 128-bit key, zero by default. Used for resource content hashes, graph
// fingerprints and cook-cache keys; the streaming form hashes pieces exactly
// as their concatenation.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace olv {

// SipHash-c-d; the system uses c = 1, d = 3.
template <int C, int D>
class SipHasher {
 public:
  explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0) noexcept;
  void write(const void* data, std::size_t size) noexcept;
  void write(std::string_view s) noexcept { write(s.data(), s.size()); }
  // Integers as their little-endian bytes.
  void write_u32(std::uint32_t v) noexcept {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 4);
  }
  void write_u64(std::uint64_t v) noexcept {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    write(b, 8);
  }
  std::uint64_t finish() const noexcept;

 private:
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;  // pending bytes, little-endian
  std::size_t ntail_ = 0;
  std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;
extern template class SipHasher<1, 3>;
extern template class SipHasher<2, 4>;

std::uint64_t siphash13(const void* data, std::size_t size, std::uint64_t k0 = 0,
                        std::uint64_t k1 = 0) noexcept;
inline std::uint64_t siphash13(std::string_view s) noexcept { return siphash13(s.data(), s.size()); }

}  // namespace olv
