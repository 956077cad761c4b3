/*
 * Absorbs bytes into four state words that start from the 128-bit key: each full little-endian
 * word costs C rounds, and finish adds the length and D more rounds. Bytes short of a word wait in
 * tail_ between writes.
 */
#include "core/siphash.hpp"

#include <bit>
#include <cstring>

namespace olv {
namespace {

inline void sip_round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
                      std::uint64_t& v3) noexcept {
  v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
  v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
}

inline std::uint64_t load_le64(const unsigned char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

}  // namespace

template <int C, int D>
SipHasher<C, D>::SipHasher(std::uint64_t k0, std::uint64_t k1) noexcept
    : v0_(k0 ^ 0x736f6d6570736575ULL),
      v1_(k1 ^ 0x646f72616e646f6dULL),
      v2_(k0 ^ 0x6c7967656e657261ULL),
      v3_(k1 ^ 0x7465646279746573ULL) {}

template <int C, int D>
void SipHasher<C, D>::write(const void* data, std::size_t size) noexcept {
  auto* p = static_cast<const unsigned char*>(data);
  length_ += size;
  // Tops up a word left partial by an earlier write: with ntail_ = 3 the next byte lands at bit
  // 24. Afterwards either the input is used up or ntail_ is 0, so whole words can be read
  // directly.
  while (size > 0 && ntail_ != 0) {
    tail_ |= std::uint64_t(*p++) << (8 * ntail_);
    --size;
    if (++ntail_ == 8) {
      v3_ ^= tail_;
      for (int r = 0; r < C; ++r) sip_round(v0_, v1_, v2_, v3_);
      v0_ ^= tail_;
      tail_ = 0;
      ntail_ = 0;
    }
  }
  while (size >= 8) {
    const std::uint64_t m = load_le64(p);
    v3_ ^= m;
    for (int r = 0; r < C; ++r) sip_round(v0_, v1_, v2_, v3_);
    v0_ ^= m;
    p += 8;
    size -= 8;
  }
  for (; size > 0; --size) tail_ |= std::uint64_t(*p++) << (8 * ntail_++);
}

template <int C, int D>
std::uint64_t SipHasher<C, D>::finish() const noexcept {
  // Rounds run on copies, so more data may be written after a finish.
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The tail holds at most seven bytes, leaving the top byte for the length modulo 256: 258 bytes
  // put 2 there.
  const std::uint64_t b = (length_ << 56) | tail_;
  v3 ^= b;
  for (int r = 0; r < C; ++r) sip_round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < D; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

template class SipHasher<1, 3>;
template class SipHasher<2, 4>;

std::uint64_t siphash13(const void* data, std::size_t size, std::uint64_t k0,
                        std::uint64_t k1) noexcept {
  SipHasher13 h(k0, k1);
  h.write(data, size);
  return h.finish();
}

}  // namespace olv
