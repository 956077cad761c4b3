/*
 * Turns resource bytes into the text held in a package and back again. Encoding puts a four-byte
 * length in front of a zlib stream and writes both as Base64. Decoding undoes this in reverse
 * order: white space goes first, then Base64, then the length is held against the caller's limit,
 * and only then is the stream inflated. Failures, running out of memory included, come back from
 * the embedded-data functions as error texts.
 */
#include "formats/sbs/embedded_data.hpp"

#include <zlib.h>

#include "core/json.hpp"
#include "core/text.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace olv {

// Whole groups of three bytes become four symbols; one or two bytes left over are padded with `=`.
// The single byte 0x4D gives n = 0x4D0000, whose top two sextets are 19 and 16, hence `TQ==`.
// Empty input appends nothing.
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

// The length header has 32 bits, so a size above 4294967295 is refused before anything is
// allocated.
std::expected<std::string, std::string> encode_embedded_data(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected("resource too large");
  try {
    const uLong bound = compressBound(static_cast<uLong>(bytes.size()));
    // compressBound gives the worst case for the stream, so compress2 has room even for bytes that
    // do not shrink; the extra four hold the header.
    std::vector<std::uint8_t> packed(4 + bound);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // Most significant byte first: a size of 258 is stored as 0, 0, 1, 2.
    packed[0] = static_cast<std::uint8_t>(n >> 24);
    packed[1] = static_cast<std::uint8_t>(n >> 16);
    packed[2] = static_cast<std::uint8_t>(n >> 8);
    packed[3] = static_cast<std::uint8_t>(n);
    // Goes in as the room available and comes out as the bytes really written, which the resize
    // below relies on.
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

namespace {

// Gives -1 for anything outside the alphabet, `=` too, so the caller has to deal with padding
// before it asks.
int base64_value(unsigned char c) noexcept {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string at_offset(std::string_view what, std::size_t offset) {
  std::string m(what);
  m += " at offset ";
  append_u64(m, offset);
  return m;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
  // Whole quads only, which also keeps every `text[i + k]` below in range. Empty text passes and
  // decodes to no bytes.
  if (text.size() % 4 != 0) return std::unexpected("invalid length " + std::to_string(text.size()));
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    std::size_t pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      // Padding counts only as the third or fourth symbol of the last quad; elsewhere `=` falls
      // through and is reported as an error.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      // Once a `=` was seen, the rest of the quad must be `=` as well.
      if (pad) return std::unexpected(at_offset("invalid padding", i + k));
      v[k] = base64_value(c);
      if (v[k] < 0) return std::unexpected(at_offset("invalid symbol", i + k));
    }
    if (pad == 1 && text[i + 2] == '=') return std::unexpected(at_offset("invalid padding", i + 2));
    const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) | (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    // Bits that no output byte takes up must be zero, so the same bytes have just one accepted
    // spelling. `TQ==` decodes to 0x4D, while `TR==` gives n = 0x4D1000 and is refused, with the
    // offset of the `R`.
    if ((pad == 1 && (n & 0xFF)) || (pad == 2 && (n & 0xFFFF)))
      return std::unexpected(at_offset("trailing bits are not zero", i + 3 - pad));
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> decode_embedded_data(std::string_view strdata,
                                                                           std::uint64_t limit) {
  try {
    std::string compact;
    compact.reserve(strdata.size());
    for (std::size_t i = 0; i < strdata.size();) {
      const unsigned char c = static_cast<unsigned char>(strdata[i]);
      if (c < 0x80) {
        if (!is_unicode_white_space(c)) compact += static_cast<char>(c);
        ++i;
        continue;
      }
      // White space outside ASCII is dropped too. A malformed byte is kept, one at a time, so that
      // decode_base64 rejects the text rather than having it vanish here.
      const Utf8Char u = decode_utf8(strdata, i);
      const std::size_t len = u.length ? u.length : 1;
      if (!u.length || !is_unicode_white_space(u.code)) compact.append(strdata.substr(i, len));
      i += len;
    }
    // Offsets in these errors count in the compacted text, not in `strdata`.
    auto packed = decode_base64(compact);
    if (!packed) return std::unexpected("bad base64: " + packed.error());
    if (packed->size() < 4) return std::unexpected("too short");
    const std::uint64_t declared = (std::uint64_t((*packed)[0]) << 24) | (std::uint64_t((*packed)[1]) << 16) |
                                   (std::uint64_t((*packed)[2]) << 8) | std::uint64_t((*packed)[3]);
    // Checked before the output buffer exists, so a huge declared length costs no memory.
    if (declared > limit) {
      std::string m;
      append_u64(m, declared);
      m += " bytes declared, more than the ";
      append_u64(m, limit);
      m += " bytes allowed";
      return std::unexpected(m);
    }
    // Room for one byte more than declared, so that a longer stream shows;
    // the buffer grows with what the stream really gives, never past that.
    const std::size_t room = static_cast<std::size_t>(declared) + 1;
    // Starts at 64 KiB at most and doubles on demand: with 100000 declared, room is 100001 and the
    // buffer goes from 65536 straight to 100001.
    std::vector<std::uint8_t> out(std::min<std::size_t>(room, 65536));
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::unexpected("bad compressed data: cannot start inflating");
    z.next_in = packed->data() + 4;
    z.avail_in = static_cast<uInt>(packed->size() - 4);  // below 4 GiB: the text was below that
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
      if (z.avail_out == 0) {
        // The stream gave more than was declared. Leaving with rc still Z_OK lets the length
        // comparison further down report it.
        if (out.size() == room) break;
        const std::size_t done = out.size();
        out.resize(std::min(room, done * 2));
        // The resize may have moved the buffer, so the output pointer is set anew, just past the
        // bytes already written.
        z.next_out = out.data() + done;
        z.avail_out = static_cast<uInt>(out.size() - done);
      }
      rc = inflate(&z, Z_NO_FLUSH);
    }
    // Cuts off the part of the buffer that inflate did not fill.
    out.resize(out.size() - z.avail_out);
    const std::size_t produced = out.size();
    std::string zmsg = z.msg ? z.msg : "";
    inflateEnd(&z);
    if (rc != Z_STREAM_END && !(rc == Z_OK && produced == room)) {
      // Z_BUF_ERROR means inflate could make no progress: output room is renewed before each call,
      // so the input ran out before the stream ended.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && zmsg.empty())) zmsg = "unexpected end of stream";
      if (zmsg.empty()) zmsg = zError(rc);
      return std::unexpected("bad compressed data: " + zmsg);
    }
    // A stream that ends properly may still be shorter than its header says; that counts as damage
    // too.
    if (produced != declared) {
      std::string m;
      append_u64(m, produced);
      m += " bytes where ";
      append_u64(m, declared);
      m += " were declared";
      return std::unexpected(m);
    }
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected("out of memory");
  }
}

}  // namespace olv
