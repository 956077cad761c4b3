// Radiance HDR and binary PNM (P5 grey, P6 colour) readers.
#include <cmath>
#include <cstring>
#include <string_view>

#include "formats/codecs/bitmap_codecs.hpp"

namespace olv::codecs {

namespace {

// Both decoders walk the input once, front to back, through a position that the header parsing and
// the pixel reading share. The header gives the size, `check` accepts or refuses it, and the bytes
// left are compared with the least the size needs before the pixel vector is allocated. HDR rows
// are gathered as four-byte pixels in a row buffer and then turned into three floats per pixel,
// while PNM samples go straight into the 8- or 16-bit vector. Failures come back as text in the
// `std::unexpected` value.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> b) : b_(b) {}
  bool at_end() const { return pos_ >= b_.size(); }
  std::size_t left() const { return b_.size() - pos_; }
  // Past the end this gives 0 instead of reading, so a caller can test several bytes ahead without
  // a length check of its own.
  std::uint8_t peek(std::size_t ahead = 0) const { return pos_ + ahead < b_.size() ? b_[pos_ + ahead] : 0; }
  // Has no bounds test: the caller must have made sure through `at_end`, `left` or `peek` that a
  // byte remains.
  std::uint8_t next() { return b_[pos_++]; }
  // One line without its "\n" (the whole rest when there is none).
  std::string_view line() {
    const std::size_t start = pos_;
    while (pos_ < b_.size() && b_[pos_] != '\n') ++pos_;
    // The view points into the input bytes and copies nothing, so it is valid only as long as they
    // are.
    const std::string_view l(reinterpret_cast<const char*>(b_.data()) + start, pos_ - start);
    if (pos_ < b_.size()) ++pos_;
    return l;
  }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

// A decimal number of at most 9 digits after optional spaces.
bool parse_uint(std::string_view& s, std::uint64_t& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  std::size_t n = 0;
  out = 0;
  while (n < s.size() && n < 10 && s[n] >= '0' && s[n] <= '9') out = out * 10 + static_cast<unsigned>(s[n++] - '0');
  // Reaching a tenth digit is a failure, so results stay at or below 999999999 and the later casts
  // to 32 bits lose nothing.
  if (n == 0 || n == 10) return false;
  s.remove_prefix(n);
  return true;
}

// On success the word is cut from the front of `s`, which lets calls be chained along one line; on
// a mismatch only the leading blanks are gone.
bool take_word(std::string_view& s, std::string_view word) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (s.substr(0, word.size()) != word) return false;
  s.remove_prefix(word.size());
  return true;
}

// Shared exponent: mantissa × 2^(e − 136); exponent 0 is black.
void rgbe_to_float(const std::uint8_t* rgbe, float* out) {
  if (rgbe[3] == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  // 136 is the exponent bias 128 plus 8 for the mantissa's bits. The bytes 128, 64, 0 with
  // exponent 129 get the factor 2^-7 and become 1.0, 0.5 and 0.0.
  const float f = std::ldexp(1.0f, static_cast<int>(rgbe[3]) - 136);
  for (int c = 0; c < 3; ++c) out[c] = static_cast<float>(rgbe[c]) * f;
}

}  // namespace

std::expected<RawBitmap, std::string> decode_hdr(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  Cursor in(bytes);
  in.line();  // the "#?RADIANCE" or "#?RGBE" signature
  for (;;) {
    if (in.at_end()) return std::unexpected(std::string("HDR header is truncated"));
    const std::string_view l = in.line();
    // An empty line ends the header; the resolution line follows it directly.
    if (l.empty()) break;
    if (l.substr(0, 7) == "FORMAT=" && l != "FORMAT=32-bit_rle_rgbe")
      return std::unexpected(std::string("unsupported HDR pixel format ") + std::string(l.substr(7)));
  }
  std::string_view res = in.line();
  std::uint64_t height = 0, width = 0;
  if (!take_word(res, "-Y") || !parse_uint(res, height) || !take_word(res, "+X") || !parse_uint(res, width))
    return std::unexpected(std::string("unsupported HDR resolution line (only -Y height +X width)"));
  if (auto ok = check(width, height); !ok) return std::unexpected(ok.error());
  // Every row takes at least its run-length form at the longest runs (a
  // 4-byte mark, then per component a count and a value for each 127
  // pixels), or 4 bytes a pixel where rows cannot be run-length coded.
  const bool rle_width = width >= 8 && width < 32768;
  // The added 126 rounds the division up: 1000 pixels need 8 runs per component, so a row takes at
  // least 4 + 4 × 2 × 8 = 68 bytes.
  const std::uint64_t min_row = rle_width ? 4 + 4 * 2 * ((width + 126) / 127) : 4 * width;
  const std::string truncated = "HDR pixel data is truncated";
  // Dividing the bytes left, instead of multiplying the row size by the height, cannot overflow.
  if (in.left() / min_row < height) return std::unexpected(truncated);

  RawBitmap out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.channels = 3;
  out.depth = SampleDepth::F32;
  out.f32.resize(std::size_t{out.width} * out.height * 3);
  std::vector<std::uint8_t> line(std::size_t{out.width} * 4);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // A run-length row opens with 2, 2 and the width in two bytes, high byte first. A row without
    // this mark is read as plain pixels, so the two kinds can be mixed in one file.
    const bool rle = rle_width && in.peek() == 2 && in.peek(1) == 2 &&
                     ((std::uint32_t{in.peek(2)} << 8) | in.peek(3)) == width;
    if (rle) {
      for (int i = 0; i < 4; ++i) in.next();
      // Each component's run-length stream in turn.
      for (int c = 0; c < 4; ++c) {
        std::uint32_t x = 0;
        while (x < out.width) {
          if (in.at_end()) return std::unexpected(truncated);
          std::uint32_t count = in.next();
          // Counts above 128 repeat one value, others copy that many bytes: 131 followed by 7
          // writes three sevens, while 3 takes the next three bytes as they are.
          const bool run = count > 128;
          if (run) count -= 128;
          // A run may not cross the end of its row; without this test the writes below would leave
          // `line`.
          if (count == 0 || count > out.width - x) return std::unexpected(std::string("HDR run-length data is corrupt"));
          if (run) {
            if (in.at_end()) return std::unexpected(truncated);
            const std::uint8_t v = in.next();
            // Components are stored one after another in the file but interleaved in `line`, hence
            // the step of 4 and the offset `c`.
            for (; count > 0; --count) line[4 * std::size_t{x++} + c] = v;
          } else {
            if (in.left() < count) return std::unexpected(truncated);
            for (; count > 0; --count) line[4 * std::size_t{x++} + c] = in.next();
          }
        }
      }
    } else {
      if (in.left() < line.size()) return std::unexpected(truncated);
      for (std::uint8_t& v : line) v = in.next();
    }
    float* dst = out.f32.data() + std::size_t{y} * out.width * 3;
    for (std::uint32_t x = 0; x < out.width; ++x) rgbe_to_float(line.data() + 4 * std::size_t{x}, dst + 3 * std::size_t{x});
  }
  return out;
}

std::expected<RawBitmap, std::string> decode_pnm(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  // The signature is checked here too: the bytes may come unsniffed.
  if (bytes.size() < 2) return std::unexpected(std::string("PNM header is truncated"));
  if (bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
    return std::unexpected(std::string("not a binary PNM file (P5 or P6)"));
  Cursor in(bytes);
  // Both calls run because the first byte is already known to be 'P', which leaves the cursor just
  // behind the signature.
  const bool colour = in.next() == 'P' && in.next() == '6';
  // Width, height and largest value, separated by white space and comments.
  std::uint64_t fields[3] = {0, 0, 0};
  for (std::uint64_t& field : fields) {
    for (;;) {
      if (in.at_end()) return std::unexpected(std::string("PNM header is truncated"));
      const std::uint8_t c = in.peek();
      if (c == '#') {
        in.line();
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        in.next();
      } else {
        break;
      }
    }
    std::size_t digits = 0;
    while (!in.at_end() && in.peek() >= '0' && in.peek() <= '9' && digits < 10) {
      field = field * 10 + (in.next() - '0');
      ++digits;
    }
    if (digits == 0 || digits == 10) return std::unexpected(std::string("PNM header holds an invalid number"));
  }
  if (in.at_end() || !(in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n' || in.peek() == '\r'))
    return std::unexpected(std::string("PNM header is truncated"));
  // Exactly one white-space byte is skipped: the next one is already a sample, even if its value
  // looks like a blank.
  in.next();
  if (auto ok = check(fields[0], fields[1]); !ok) return std::unexpected(ok.error());
  const std::uint64_t maxval = fields[2];
  if (maxval < 1 || maxval > 65535) return std::unexpected(std::string("PNM maximum value must be 1..=65535"));

  RawBitmap out;
  out.width = static_cast<std::uint32_t>(fields[0]);
  out.height = static_cast<std::uint32_t>(fields[1]);
  out.channels = colour ? 3 : 1;
  // Each side is below 10^9, so even three 2-byte samples per pixel stay near 6 × 10^18 and fit in
  // 64 bits.
  const std::size_t count = std::size_t{out.width} * out.height * out.channels;
  const bool wide = maxval > 255;
  if (in.left() < count * (wide ? 2 : 1)) return std::unexpected(std::string("PNM pixel data is truncated"));
  // Samples are scaled from 0 .. maxval to the full 8- or 16-bit range.
  if (wide) {
    out.depth = SampleDepth::U16;
    out.u16.resize(count);
    for (std::uint16_t& s : out.u16) {
      const std::uint32_t v = (std::uint32_t{in.next()} << 8) | in.next();
      // Values above `maxval` are clamped, and adding half of it rounds to nearest: with a maximum
      // of 1023, 512 becomes 33554431 / 1023 = 32800.
      s = static_cast<std::uint16_t>((std::min<std::uint64_t>(v, maxval) * 65535 + maxval / 2) / maxval);
    }
  } else {
    out.depth = SampleDepth::U8;
    out.u8.resize(count);
    for (std::uint8_t& s : out.u8)
      s = static_cast<std::uint8_t>((std::min<std::uint64_t>(in.next(), maxval) * 255 + maxval / 2) / maxval);
  }
  return out;
}

}  // namespace olv::codecs
