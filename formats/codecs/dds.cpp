/*
 * Turns the bytes of a DDS texture into a float RGBA image. decode_dds reads the header and gets a
 * Format either from the extended header's code or from the legacy pixel format block. It then
 * checks that the whole surface lies within the input before it allocates the image buffer.
 * Uncompressed layouts are read pixel by pixel and block layouts sixteen texels at a time, with
 * the rows handed to par::for_each_index in both cases. Failures come back as strings from the
 * checks ahead of the loops; the loops themselves report none.
 */
#include "formats/codecs/dds.hpp"

#include <bit>
#include <cstring>
#include <string>

#include <Imath/half.h>

#include "formats/codecs/bc_blocks.hpp"
#include "formats/codecs/srgb_decode.hpp"

namespace olv::codecs {

namespace {

constexpr std::uint32_t kFourCcFlag = 0x4, kRgbFlag = 0x40, kAlphaPixelsFlag = 0x1, kAlphaFlag = 0x2,
                        kLuminanceFlag = 0x20000;

// Builds the value from single bytes, so p needs no alignment and the host's byte order does not
// matter. The caller must have checked that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// The array length of 5 counts the terminator, so a literal that is not exactly four characters
// long does not compile. The result matches what le32 reads from the file, and being constexpr it
// can serve as a case label.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8) |
         (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}

enum class Layout { Masks, Rgba8, Bgra8, Bgrx8, Rgba16, Rgba16F, Rgba32F, Bc1, Bc2, Bc3, Bc4U, Bc4S, Bc5U, Bc5S, Bc6U, Bc6S, Bc7 };

// The result of both format parsers. `bits`, `mask` and `luminance` keep their zero defaults
// unless the layout is Masks.
struct Format {
  Layout layout;
  // Masks only.
  std::uint32_t bits = 0;
  // Red, green, blue and alpha in that order; a luminance layout uses entry 0 for its grey value.
  // A zero mask means that the channel is absent.
  std::uint32_t mask[4] = {0, 0, 0, 0};
  bool luminance = false;
};

// Decides in decode_dds whether the sRGB curve may apply: samples of these layouts are passed on
// as they are, whatever `linear` says.
bool is_float(Layout l) {
  return l == Layout::Rgba16F || l == Layout::Rgba32F || l == Layout::Bc6U || l == Layout::Bc6S;
}

// Bytes per 4x4 block. Zero marks an uncompressed layout, and decode_dds picks its row size and
// its decoding loop by that, so a new block layout must be added here as well.
std::uint32_t block_bytes(Layout l) {
  switch (l) {
    case Layout::Bc1:
    case Layout::Bc4U:
    case Layout::Bc4S: return 8;
    case Layout::Bc2:
    case Layout::Bc3:
    case Layout::Bc5U:
    case Layout::Bc5S:
    case Layout::Bc6U:
    case Layout::Bc6S:
    case Layout::Bc7: return 16;
    default: return 0;
  }
}

// Bytes per pixel for the layouts where block_bytes gives 0. Masks yields 1 to 4, since
// legacy_format lets through only 8, 16, 24 or 32 bits.
std::uint32_t pixel_bytes(const Format& f) {
  switch (f.layout) {
    case Layout::Masks: return f.bits / 8;
    case Layout::Rgba8:
    case Layout::Bgra8:
    case Layout::Bgrx8: return 4;
    case Layout::Rgba16:
    case Layout::Rgba16F: return 8;
    case Layout::Rgba32F: return 16;
    default: return 0;
  }
}

// Takes the lowest byte first, so 0x31545844 reads as "DXT1". Bytes outside printable ASCII become
// '?', which keeps control characters from the file out of error messages.
std::string fourcc_text(std::uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>((code >> (8 * i)) & 0xff);
    s.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  return s;
}

// Codes that differ only in how samples are interpreted share a layout: 27, 28 and 29 all give
// Rgba8. Whether sRGB is decoded therefore depends on the caller's `linear` and the layout, not on
// the code.
std::expected<Format, std::string> dxgi_format(std::uint32_t dxgi) {
  switch (dxgi) {
    case 2: return Format{Layout::Rgba32F};
    case 10: return Format{Layout::Rgba16F};
    case 11: return Format{Layout::Rgba16};
    case 27:
    case 28:
    case 29: return Format{Layout::Rgba8};
    case 87:
    case 90:
    case 91: return Format{Layout::Bgra8};
    case 88:
    case 92:
    case 93: return Format{Layout::Bgrx8};
    case 70:
    case 71:
    case 72: return Format{Layout::Bc1};
    case 73:
    case 74:
    case 75: return Format{Layout::Bc2};
    case 76:
    case 77:
    case 78: return Format{Layout::Bc3};
    case 79:
    case 80: return Format{Layout::Bc4U};
    case 81: return Format{Layout::Bc4S};
    case 82:
    case 83: return Format{Layout::Bc5U};
    case 84: return Format{Layout::Bc5S};
    case 94:
    case 95: return Format{Layout::Bc6U};
    case 96: return Format{Layout::Bc6S};
    case 97:
    case 98:
    case 99: return Format{Layout::Bc7};
    default: return std::unexpected("unsupported DDS DXGI format " + std::to_string(dxgi));
  }
}

// Expects the 32-byte pixel format block at pf. A four-character code takes precedence over the
// mask fields, which are looked at only when its flag is clear.
std::expected<Format, std::string> legacy_format(const std::uint8_t* pf) {
  const std::uint32_t flags = le32(pf + 4), code = le32(pf + 8);
  if (flags & kFourCcFlag) {
    switch (code) {
      case fourcc("DXT1"): return Format{Layout::Bc1};
      case fourcc("DXT2"):
      case fourcc("DXT3"): return Format{Layout::Bc2};
      case fourcc("DXT4"):
      case fourcc("DXT5"): return Format{Layout::Bc3};
      case fourcc("ATI1"):
      case fourcc("BC4U"): return Format{Layout::Bc4U};
      case fourcc("BC4S"): return Format{Layout::Bc4S};
      case fourcc("ATI2"):
      case fourcc("BC5U"): return Format{Layout::Bc5U};
      case fourcc("BC5S"): return Format{Layout::Bc5S};
      case 36: return Format{Layout::Rgba16};
      case 113: return Format{Layout::Rgba16F};
      case 116: return Format{Layout::Rgba32F};
      default:
        // Small codes are plain numbers rather than four characters, so they are printed as
        // digits.
        if (code < 256) return std::unexpected("unsupported DDS pixel format " + std::to_string(code));
        return std::unexpected("unsupported DDS pixel format `" + fourcc_text(code) + "`");
    }
  }
  if (!(flags & (kRgbFlag | kLuminanceFlag | kAlphaFlag)))
    return std::unexpected(std::string("unsupported DDS pixel format (no colour, luminance or alpha layout)"));
  Format f{Layout::Masks};
  f.bits = le32(pf + 12);
  if (f.bits != 8 && f.bits != 16 && f.bits != 24 && f.bits != 32)
    return std::unexpected("unsupported DDS pixel size of " + std::to_string(f.bits) + " bits");
  // Luminance wins if the RGB flag is set too: only the first mask is then read, and green and
  // blue stay empty.
  f.luminance = (flags & kLuminanceFlag) != 0;
  if (flags & (kRgbFlag | kLuminanceFlag)) {
    f.mask[0] = le32(pf + 16);
    f.mask[1] = f.luminance ? 0 : le32(pf + 20);
    f.mask[2] = f.luminance ? 0 : le32(pf + 24);
  }
  // An alpha-only format gets here with empty colour masks, so its pixels decode to black with the
  // stored alpha.
  if (flags & (kAlphaPixelsFlag | kAlphaFlag)) f.mask[3] = le32(pf + 28);
  // Computed in 64 bits because a 32-bit pixel needs a shift by 32. For 16 bits the limit is
  // 65535.
  const std::uint64_t limit = (std::uint64_t{1} << f.bits) - 1;
  for (std::uint32_t m : f.mask) {
    // A channel is one run of bits inside the pixel.
    if (m == 0) continue;
    // With its trailing zeros gone, an unbroken run is one less than a power of two and shares no
    // bit with its successor. Mask 0xF800 gives 0x1F, and 0x1F & 0x20 is 0; mask 0x5 gives 5 & 6 =
    // 4 and is refused. Zero masks were skipped above, so the shift stays below 32.
    const std::uint32_t run = m >> std::countr_zero(m);
    if (m > limit || (run & (run + 1)) != 0)
      return std::unexpected("unsupported DDS channel mask " + std::to_string(m));
  }
  return f;
}

// Value of a masked channel scaled to 0 .. 1; 0 for a channel without bits
// (a luminance layout whose mask is empty).
float masked(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0.0f;
  const int shift = std::countr_zero(mask);
  // Dividing by the shifted mask makes a full channel exactly 1. With mask 0xF800, pixel 0x8000
  // gives 16 / 31, about 0.516.
  return static_cast<float>((pixel & mask) >> shift) / static_cast<float>(mask >> shift);
}

}  // namespace

std::expected<Image, std::string> decode_dds(std::span<const std::uint8_t> bytes, bool linear) {
  if (bytes.size() < 128) return std::unexpected(std::string("DDS header is truncated"));
  const std::uint8_t* h = bytes.data();
  if (le32(h + 4) != 124) return std::unexpected(std::string("DDS header size is not 124"));
  const std::uint32_t height = le32(h + 12), width = le32(h + 16);
  const std::uint8_t* pf = h + 76;
  std::size_t data_offset = 128;
  std::expected<Format, std::string> format;
  // The "DX10" code says that 20 more header bytes follow, so the format code sits at offset 128
  // and the pixels start at 148 instead of 128.
  if ((le32(pf + 4) & kFourCcFlag) && le32(pf + 8) == fourcc("DX10")) {
    if (bytes.size() < 148) return std::unexpected(std::string("DDS extended header is truncated"));
    data_offset = 148;
    format = dxgi_format(le32(h + 128));
  } else {
    format = legacy_format(pf);
  }
  if (!format) return std::unexpected(format.error());
  // This bound comes before the size arithmetic below, keeping the products far within 64 bits and
  // the rounding up to blocks free of wrap-around.
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide)
    return std::unexpected("DDS dimensions must be 1..=" + std::to_string(kMaxImageSide));

  const Format f = *format;
  const std::uint32_t bb = block_bytes(f.layout);
  // Partial blocks at the right and bottom edges are stored whole. A 5x5 Bc1 surface has 2x2
  // blocks, so 16 bytes per block row and 32 in all.
  const std::uint32_t block_cols = (width + 3) / 4, block_rows = (height + 3) / 4;
  const std::uint64_t row_bytes = bb != 0 ? std::uint64_t{block_cols} * bb : std::uint64_t{width} * pixel_bytes(f);
  const std::uint64_t need = row_bytes * (bb != 0 ? block_rows : height);
  // The subtraction cannot wrap, as the header checks ensured at least data_offset bytes. Bytes
  // after the first surface are ignored.
  if (bytes.size() - data_offset < need) return std::unexpected(std::string("DDS surface data is truncated"));
  const std::uint8_t* data = bytes.data() + data_offset;

  const bool srgb = !linear && !is_float(f.layout);
  const float* table = srgb8_table();
  auto colour = [&](float v) { return srgb ? srgb_to_linear(v) : v; };
  // Eight-bit samples are decoded by table lookup, other integer samples by `colour`. Alpha goes
  // through neither, because it is stored linearly.
  auto colour8 = [&](std::uint8_t v) { return srgb ? table[v] : static_cast<float>(v) / 255.0f; };

  ImageBuffer buf(width, height, true);
  if (bb == 0) {
    const std::uint32_t pb = pixel_bytes(f);
    // Each call writes only its own image row, so the order in which rows run does not matter.
    par::for_each_index(height, [&](std::size_t y) {
      const std::uint8_t* src = data + y * row_bytes;
      float* out = buf.row(static_cast<std::uint32_t>(y));
      for (std::uint32_t x = 0; x < width; ++x, src += pb, out += 4) {
        switch (f.layout) {
          case Layout::Masks: {
            std::uint32_t px = 0;
            // Assembles the pixel with its lowest byte first, for 1 to 4 bytes: 11 22 33 in hex
            // becomes 0x332211.
            for (std::uint32_t i = 0; i < pb; ++i) px |= std::uint32_t{src[i]} << (8 * i);
            if (f.luminance) {
              out[0] = out[1] = out[2] = colour(masked(px, f.mask[0]));
            } else {
              for (int c = 0; c < 3; ++c) out[c] = f.mask[c] ? colour(masked(px, f.mask[c])) : 0.0f;
            }
            out[3] = f.mask[3] ? masked(px, f.mask[3]) : 1.0f;
            break;
          }
          case Layout::Rgba8:
          case Layout::Bgra8:
          case Layout::Bgrx8: {
            const bool bgr = f.layout != Layout::Rgba8;
            out[0] = colour8(src[bgr ? 2 : 0]);
            out[1] = colour8(src[1]);
            out[2] = colour8(src[bgr ? 0 : 2]);
            // The fourth byte of Bgrx8 is padding, so the pixel is made opaque.
            out[3] = f.layout == Layout::Bgrx8 ? 1.0f : static_cast<float>(src[3]) / 255.0f;
            break;
          }
          case Layout::Rgba16:
            for (int c = 0; c < 4; ++c) {
              const float v = static_cast<float>(src[2 * c] | (src[2 * c + 1] << 8)) / 65535.0f;
              out[c] = c < 3 ? colour(v) : v;
            }
            break;
          case Layout::Rgba16F:
            for (int c = 0; c < 4; ++c) {
              Imath::half v;
              v.setBits(static_cast<std::uint16_t>(src[2 * c] | (src[2 * c + 1] << 8)));
              out[c] = static_cast<float>(v);
            }
            break;
          case Layout::Rgba32F:
            for (int c = 0; c < 4; ++c) out[c] = std::bit_cast<float>(le32(src + 4 * c));
            break;
          default: break;
        }
      }
    });
    return std::move(buf).publish();
  }

  par::for_each_index(block_rows, [&](std::size_t by) {
    const std::uint8_t* src = data + by * row_bytes;
    for (std::uint32_t bx = 0; bx < block_cols; ++bx, src += bb) {
      // Sixteen texels of four floats, row by row, so texel row r starts at float 16 * r. Each
      // layout case fills the whole array before the copy below.
      float texels[64];
      std::uint8_t bytes8[64];
      switch (f.layout) {
        case Layout::Bc1:
        case Layout::Bc2:
        case Layout::Bc3:
        case Layout::Bc7:
          if (f.layout == Layout::Bc1) decode_bc1_block(src, bytes8);
          else if (f.layout == Layout::Bc2) decode_bc2_block(src, bytes8);
          else if (f.layout == Layout::Bc3) decode_bc3_block(src, bytes8);
          else decode_bc7_block(src, bytes8);
          for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) texels[4 * i + c] = colour8(bytes8[4 * i + c]);
            texels[4 * i + 3] = static_cast<float>(bytes8[4 * i + 3]) / 255.0f;
          }
          break;
        case Layout::Bc4U:
        case Layout::Bc4S:
        case Layout::Bc5U:
        case Layout::Bc5S: {
          const bool is_signed = f.layout == Layout::Bc4S || f.layout == Layout::Bc5S;
          const bool two = f.layout == Layout::Bc5U || f.layout == Layout::Bc5S;
          decode_bc4_block(src, is_signed, texels);
          // The second block's values go in one float further along, which interleaves them with
          // the first as red and green.
          if (two) decode_bc4_block(src + 8, is_signed, texels + 1);
          for (int i = 0; i < 16; ++i) {
            float* t = texels + 4 * i;
            // Signed values -1 .. 1 are stored as 0 .. 1, as unsigned ones.
            if (is_signed) {
              // Maps -1 to 0, 0 to 0.5 and 1 to 1. It has to come before `colour`, which works on
              // the 0 .. 1 range.
              t[0] = (t[0] + 1.0f) * 0.5f;
              if (two) t[1] = (t[1] + 1.0f) * 0.5f;
            }
            t[0] = colour(t[0]);
            if (two) {
              t[1] = colour(t[1]);
              t[2] = 0.0f;
            } else {
              // A single-channel block is shown as grey, while a two-channel one keeps red and
              // green with blue at 0.
              t[1] = t[2] = t[0];
            }
            t[3] = 1.0f;
          }
          break;
        }
        case Layout::Bc6U:
        case Layout::Bc6S: {
          std::uint16_t halves[48];
          decode_bc6h_block(src, f.layout == Layout::Bc6S, halves);
          for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) {
              Imath::half v;
              v.setBits(halves[3 * i + c]);
              texels[4 * i + c] = static_cast<float>(v);
            }
            texels[4 * i + 3] = 1.0f;
          }
          break;
        }
        default: break;
      }
      for (std::uint32_t r = 0; r < 4; ++r) {
        const std::uint32_t y = static_cast<std::uint32_t>(by) * 4 + r;
        // Drops the texel rows that lie below the image in the last block row.
        if (y >= height) break;
        // Clips the last block column: at width 5 the second block has x0 = 4 and copies one
        // pixel.
        const std::uint32_t x0 = bx * 4, cols = std::min<std::uint32_t>(4, width - x0);
        std::memcpy(buf.row(y) + 4 * std::size_t{x0}, texels + 16 * r, cols * 4 * sizeof(float));
      }
    }
  });
  return std::move(buf).publish();
}

}  // namespace olv::codecs
