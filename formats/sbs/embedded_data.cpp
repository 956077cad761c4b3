#include "formats/sbs/embedded_data.hpp"

#include <zlib.h>

#include <limits>
#include <new>
#include <vector>

namespace olv {

void append_base64(std::string& out, std::span<const std::uint8_t> bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    const char quad[4] = {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
    out.append(quad, 4);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  std::uint32_t n = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
  out += alphabet[n >> 18];
  out += alphabet[(n >> 12) & 63];
  out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
  out += '=';
}

std::expected<std::string, std::string> encode_embedded_data(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("resource too large");
  try {
    const uLong bound = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> packed(4 + bound);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    packed[0] = static_cast<std::uint8_t>(n >> 24);
    packed[1] = static_cast<std::uint8_t>(n >> 16);
    packed[2] = static_cast<std::uint8_t>(n >> 8);
    packed[3] = static_cast<std::uint8_t>(n);
    uLongf packed_size = bound;
    const int rc = compress2(packed.data() + 4, &packed_size, bytes.data(), static_cast<uLong>(bytes.size()), 6);
    if (rc != Z_OK) return std::unexpected(std::string("compression failed: ") + zError(rc));
    packed.resize(4 + packed_size);
    std::string out;
    append_base64(out, packed);
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected("out of memory");
  }
}

}  // namespace olv
