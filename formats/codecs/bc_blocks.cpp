/*
 * Turns one compressed block at a time into pixels, using no state beyond constant tables. BC1 to
 * BC4 build a small palette from two endpoints and look up an index per pixel; BC2 and BC3 run the
 * BC1 decoder on their second half and then overwrite its alpha. BC6H and BC7 first read a mode
 * that fixes every field width, then move one running bit position through endpoints and indices,
 * so the fields must be consumed in stream order. The partition and anchor tables tell them which
 * endpoint pair a pixel uses and which indices are one bit shorter.
 */
#include "formats/codecs/bc_blocks.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace olv::codecs {

namespace {

// ------------------------------------------------------------ BC1 to BC5

void unpack_565(unsigned v, std::uint8_t* c) {
  // The top bits are repeated in the freed low bits so that full scale stays full scale: red 31
  // gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132.
  const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
  c[0] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
  c[1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
  c[2] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
  c[3] = 255;
}

// Palette of an interpolated 8-bit channel (BC3 alpha, BC4 unsigned).
void channel_palette_u8(std::uint8_t e0, std::uint8_t e1, std::uint8_t* p) {
  p[0] = e0;
  p[1] = e1;
  // The order of the endpoints selects the palette. 200 and 60 give six steps between them, the
  // first (6 * 200 + 60) / 7 = 180; equal or ascending endpoints give four steps plus fixed 0 and
  // 255.
  if (e0 > e1) {
    for (int i = 1; i < 7; ++i) p[1 + i] = static_cast<std::uint8_t>(((7 - i) * e0 + i * e1) / 7);
  } else {
    for (int i = 1; i < 5; ++i) p[1 + i] = static_cast<std::uint8_t>(((5 - i) * e0 + i * e1) / 5);
    p[6] = 0;
    p[7] = 255;
  }
}

// The 48 index bits of an interpolated channel block, 3 bits per pixel.
std::uint64_t channel_indices(const std::uint8_t* block) {
  // Assembled byte by byte because an index can straddle two bytes: pixel 2 takes bits 6 to 8.
  // Pixel i sits at bit 3 * i, and the top 16 bits stay zero.
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= std::uint64_t{block[2 + i]} << (8 * i);
  return bits;
}

}  // namespace

// Builds four RGBA entries in `codes`, the two endpoints first, then copies one per pixel. All
// four bytes are written, alpha included, which is why the BC2 and BC3 decoders must add their
// alpha afterwards.
void decode_bc1_block(const std::uint8_t* block, std::uint8_t* rgba, bool punch_through) {
  const unsigned a = block[0] | (unsigned{block[1]} << 8), b = block[2] | (unsigned{block[3]} << 8);
  std::uint8_t codes[16];
  unpack_565(a, codes);
  unpack_565(b, codes + 4);
  // The packed 16-bit values are compared, not the expanded colours. Equal endpoints count as
  // three-colour mode.
  const bool three = punch_through && a <= b;
  for (int i = 0; i < 3; ++i) {
    const int c = codes[i], d = codes[4 + i];
    if (three) {
      codes[8 + i] = static_cast<std::uint8_t>((c + d) / 2);
      codes[12 + i] = 0;
    } else {
      // Thirds, truncated: 255 and 0 give 170 here and 85 for the last entry.
      codes[8 + i] = static_cast<std::uint8_t>((2 * c + d) / 3);
      codes[12 + i] = static_cast<std::uint8_t>((c + 2 * d) / 3);
    }
  }
  // Bytes 11 and 15 are the alphas of entries 2 and 3. Only entry 3 can be transparent, and its
  // colour is then black.
  codes[11] = 255;
  codes[15] = three ? 0 : 255;
  for (int i = 0; i < 16; ++i) {
    // Each row has one byte, with its leftmost pixel in the lowest two bits: pixel 6 reads bits 4
    // and 5 of `block[5]`.
    const unsigned index = (block[4 + i / 4] >> (2 * (i % 4))) & 3;
    std::memcpy(rgba + 4 * i, codes + 4 * index, 4);
  }
}

void decode_bc2_block(const std::uint8_t* block, std::uint8_t* rgba) {
  // The colour half goes first, as it sets every alpha to 255; the loop below then replaces that.
  decode_bc1_block(block + 8, rgba, false);
  for (int i = 0; i < 16; ++i) {
    // Two pixels per byte, the even one in the low nibble. Multiplying by 17 spreads 0 to 15 over
    // 0 to 255, so 8 gives 136 and 15 gives 255.
    const unsigned nibble = (block[i / 2] >> (4 * (i % 2))) & 15;
    rgba[4 * i + 3] = static_cast<std::uint8_t>(nibble * 17);
  }
}

void decode_bc3_block(const std::uint8_t* block, std::uint8_t* rgba) {
  // As in BC2, the colour decoder has to run before the alpha is written.
  decode_bc1_block(block + 8, rgba, false);
  std::uint8_t palette[8];
  channel_palette_u8(block[0], block[1], palette);
  const std::uint64_t bits = channel_indices(block);
  for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = palette[(bits >> (3 * i)) & 7];
}

// Produces normalised floats, 0 to 1 unsigned or -1 to 1 signed. Only `out[0]`, `out[4]` and so on
// up to `out[60]` are written; the floats between them are left as they were.
void decode_bc4_block(const std::uint8_t* block, bool is_signed, float* out) {
  float values[8];
  if (!is_signed) {
    std::uint8_t p[8];
    channel_palette_u8(block[0], block[1], p);
    // The unsigned palette is already truncated to whole 8-bit steps before this division, whereas
    // the signed branch keeps the fractions.
    for (int i = 0; i < 8; ++i) values[i] = static_cast<float>(p[i]) / 255.0f;
  } else {
    // Signed endpoints: -128 reads as -127, so that the range is ±127.
    const int e0 = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[0])));
    const int e1 = std::max(-127, static_cast<int>(static_cast<std::int8_t>(block[1])));
    values[0] = static_cast<float>(e0);
    values[1] = static_cast<float>(e1);
    // The same endpoint-order rule as `channel_palette_u8`, with the two fixed entries at the ends
    // of the signed range.
    if (e0 > e1) {
      for (int i = 1; i < 7; ++i) values[1 + i] = static_cast<float>((7 - i) * e0 + i * e1) / 7.0f;
    } else {
      for (int i = 1; i < 5; ++i) values[1 + i] = static_cast<float>((5 - i) * e0 + i * e1) / 5.0f;
      values[6] = -127.0f;
      values[7] = 127.0f;
    }
    // Scaling comes last, so both palette shapes above work in units of 1/127.
    for (float& v : values) v /= 127.0f;
  }
  const std::uint64_t bits = channel_indices(block);
  for (int i = 0; i < 16; ++i) out[4 * i] = values[(bits >> (3 * i)) & 7];
}

// ------------------------------------------------------------ BC6H and BC7

namespace {

// Random access to the 128 bits of a block. On a little-endian host, position 0 is the lowest bit
// of byte 0 and position 127 the highest bit of byte 15; positions must stay below 128.
class BitReader {
 public:
  explicit BitReader(const std::uint8_t* block) {
    std::memcpy(&lo_, block, 8);
    std::memcpy(&hi_, block + 8, 8);
  }
  unsigned bit(unsigned pos) const { return pos < 64 ? (lo_ >> pos) & 1 : (hi_ >> (pos - 64)) & 1; }
  // n ≤ 32 bits from `pos`, the first bit read the lowest.
  unsigned bits(unsigned pos, unsigned n) const {
    // A width of 0 yields 0, which lets the BC7 decoder read fields that its mode lacks without a
    // branch.
    unsigned v = 0;
    for (unsigned i = 0; i < n; ++i) v |= bit(pos + i) << i;
    return v;
  }

 private:
  std::uint64_t lo_ = 0, hi_ = 0;
};

// Subset of each pixel in the 64 two-subset partitions: bit i of the mask is
// pixel i's subset.
constexpr std::array<std::uint16_t, 64> kPartitions2 = {
    0xcccc, 0x8888, 0xeeee, 0xecc8, 0xc880, 0xfeec, 0xfec8, 0xec80, 0xc800, 0xffec, 0xfe80, 0xe800, 0xffe8,
    0xff00, 0xfff0, 0xf000, 0xf710, 0x008e, 0x7100, 0x08ce, 0x008c, 0x7310, 0x3100, 0x8cce, 0x088c, 0x3110,
    0x6666, 0x366c, 0x17e8, 0x0ff0, 0x718e, 0x399c, 0xaaaa, 0xf0f0, 0x5a5a, 0x33cc, 0x3c3c, 0x55aa, 0x9696,
    0xa55a, 0x73ce, 0x13c8, 0x324c, 0x3bdc, 0x6996, 0xc33c, 0x9966, 0x0660, 0x0272, 0x04e4, 0x4e40, 0x2720,
    0xc936, 0x936c, 0x39c6, 0x639c, 0x9336, 0x9cc6, 0x817e, 0xe718, 0xccf0, 0x0fcc, 0x7744, 0xee22};

// Subset of each pixel in the 64 three-subset partitions, one row of 16 each.
constexpr std::string_view kPartitions3 =
    "0011001102212222" "0001001122112221" "0000200122112211" "0222002200110111"
    "0000000011221122" "0011001100220022" "0022002211111111" "0011001122112211"
    "0000000011112222" "0000111111112222" "0000111122222222" "0012001200120012"
    "0112011201120112" "0122012201220122" "0011011211221222" "0011200122002220"
    "0001001101121122" "0111001120012200" "0000112211221122" "0022002200221111"
    "0111011102220222" "0001000122212221" "0000001101220122" "0000110022102210"
    "0122012200110000" "0012001211222222" "0110122112210110" "0000011012211221"
    "0022110211020022" "0110011020022222" "0011012201220011" "0000200022112221"
    "0000000211221222" "0222002200120011" "0011001200220222" "0120012001200120"
    "0000111122220000" "0120120120120120" "0120201212010120" "0011220011220011"
    "0011112222000011" "0101010122222222" "0000000021212121" "0022112200221122"
    "0022001100220011" "0220122102201221" "0101222222220101" "0000212121212121"
    "0101010101012222" "0222011102220111" "0002111200021112" "0000211221122112"
    "0222011101110222" "0002111211120002" "0110011001102222" "0000000021122112"
    "0110011022222222" "0022001100110022" "0022112211220022" "0000000000002112"
    "0002000100020001" "0222122202221222" "0101222222222222" "0111201122012220";

// Anchor pixel of the second subset (two subsets), and of the second and
// third subsets (three subsets).
constexpr std::array<std::uint8_t, 64> kAnchor2 = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,  8,  15, 2,  8,  2,  2,
    8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,  2,  15, 15, 6, 6,  2, 6,  8,  15, 15, 2,  2,
    15, 15, 15, 15, 15, 2,  2,  15};
// The pixel given here lies in subset 1 and the one in `kAnchor3b` in subset 2. For partition 0
// these are pixels 3 and 15, matching the digits of its row in `kPartitions3`.
constexpr std::array<std::uint8_t, 64> kAnchor3a = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5, 3, 3, 3, 3,  8,  15, 3,  3,  6, 10, 5,  8,  8,  6,  8,  5,
    15, 15, 8, 15, 3, 5,  6,  10, 8,  15, 15, 3,  15, 5, 15, 15, 15, 15, 3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13,
    15, 12, 3, 3};
constexpr std::array<std::uint8_t, 64> kAnchor3b = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,  15, 8,  3,  15, 6,  10,
    15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15, 3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 3,  15, 15, 8};

// Interpolation weights in 64ths for 2-, 3- and 4-bit indices. The first and last entries, 0 and
// 64, reproduce the endpoints exactly.
constexpr std::array<int, 4> kWeights2 = {0, 21, 43, 64};
constexpr std::array<int, 8> kWeights3 = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr std::array<int, 16> kWeights4 = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Partition 0 with two subsets puts pixel 2 in subset 1, since bit 2 of 0xcccc is set. With one
// subset the partition is ignored.
int subset_of(int subsets, int partition, int pixel) {
  if (subsets == 2) return (kPartitions2[static_cast<std::size_t>(partition)] >> pixel) & 1;
  if (subsets == 3) return kPartitions3[static_cast<std::size_t>(partition * 16 + pixel)] - '0';
  return 0;
}

// An anchor's index is stored without its top bit, which is taken as 0. A wrong answer here would
// shift every later index in the block, not just this pixel's.
bool is_anchor(int subsets, int partition, int pixel) {
  if (pixel == 0) return true;
  if (subsets == 2) return pixel == kAnchor2[static_cast<std::size_t>(partition)];
  if (subsets == 3)
    return pixel == kAnchor3a[static_cast<std::size_t>(partition)] ||
           pixel == kAnchor3b[static_cast<std::size_t>(partition)];
  return false;
}

// -------------------------------------------------------------- BC6H

// Endpoint fields of the header: w (first endpoint of subset 0), x (second
// of subset 0), y and z (subset 1); r, g, b each.
enum Field : std::uint8_t { RW, GW, BW, RX, GX, BX, RY, GY, BY, RZ, GZ, BZ, D };

// Describes one BC6H header. A default-constructed value has `valid` false, which is how
// unassigned mode numbers are recognised.
struct Bc6Mode {
  bool valid = false;
  bool transformed = false;
  int regions = 1;
  int endpoint_bits = 0;
  int delta_bits[3] = {0, 0, 0};
  // Number of mode bits, 2 or 5, and so the position of the first bit described by `layout`.
  unsigned header_start = 0;
  // (field, bit) in stream order after the mode bits.
  std::array<std::pair<std::uint8_t, std::uint8_t>, 82> layout{};
  // Entries used in `layout`. Added to `header_start` it gives where the indices begin: bit 82
  // with two regions, bit 65 with one.
  unsigned layout_size = 0;
};

// Layout text: tokens "<field><hi>:<lo>" read from bit lo up to hi (a
// reversed range "10:15" reads from 15 down to 10), or "<field><bit>".
Bc6Mode make_mode(bool transformed, int regions, int endpoint_bits, int dr, int dg, int db, unsigned mode_bits,
                  std::string_view layout) {
  Bc6Mode m;
  m.valid = true;
  m.transformed = transformed;
  m.regions = regions;
  m.endpoint_bits = endpoint_bits;
  m.delta_bits[0] = dr;
  m.delta_bits[1] = dg;
  m.delta_bits[2] = db;
  m.header_start = mode_bits;
  // The names must stay in the order of `Field`, because the position found here is used as the
  // field number.
  auto field_of = [](std::string_view name) -> std::uint8_t {
    constexpr std::string_view names[] = {"rw", "gw", "bw", "rx", "gx", "bx", "ry", "gy", "by", "rz", "gz", "bz", "d"};
    for (std::uint8_t i = 0; i < 13; ++i)
      if (names[i] == name) return i;
    return 255;
  };
  while (!layout.empty()) {
    const std::size_t space = layout.find(' ');
    std::string_view tok = layout.substr(0, space);
    // The last token has no space after it; the remainder then becomes empty and ends the loop.
    layout = space == std::string_view::npos ? std::string_view{} : layout.substr(space + 1);
    const std::size_t digit = tok.find_first_of("0123456789");
    const std::uint8_t f = field_of(tok.substr(0, digit));
    const std::string_view range = tok.substr(digit);
    const std::size_t colon = range.find(':');
    auto num = [](std::string_view s) {
      int v = 0;
      for (char c : s) v = v * 10 + (c - '0');
      return v;
    };
    int first = 0, last = 0;
    if (colon == std::string_view::npos) {
      first = last = num(range);
    } else {
      // The number after the colon is read first: "4:0" runs from bit 0 up to 4, and "10:15" from
      // bit 15 down to 10.
      last = num(range.substr(0, colon));
      first = num(range.substr(colon + 1));
    }
    const int step = first <= last ? 1 : -1;
    // The end test sits inside the loop so that the last bit is included in either direction and a
    // single bit gives one entry.
    for (int b = first;; b += step) {
      m.layout[m.layout_size++] = {f, static_cast<std::uint8_t>(b)};
      if (b == last) break;
    }
  }
  return m;
}

// Modes by their 5-bit number (two-bit modes 0 and 1 appear at every number
// whose low bits are 00 or 01).
const std::array<Bc6Mode, 32>& bc6_modes() {
  // Built from the layout texts on the first call and shared by all later ones; initialisation of
  // a local static is thread-safe.
  static const std::array<Bc6Mode, 32> modes = [] {
    std::array<Bc6Mode, 32> t{};
    const Bc6Mode m0 = make_mode(true, 2, 10, 5, 5, 5, 2,
                                 "gy4 by4 bz4 rw9:0 gw9:0 bw9:0 rx4:0 gz4 gy3:0 gx4:0 bz0 gz3:0 bx4:0 bz1 by3:0 "
                                 "ry4:0 bz2 rz4:0 bz3 d4:0");
    const Bc6Mode m1 = make_mode(true, 2, 7, 6, 6, 6, 2,
                                 "gy5 gz4 gz5 rw6:0 bz0 bz1 by4 gw6:0 by5 bz2 gy4 bw6:0 bz3 bz5 bz4 rx5:0 gy3:0 "
                                 "gx5:0 gz3:0 bx5:0 by3:0 ry5:0 rz5:0 d4:0");
    for (unsigned i = 0; i < 32; i += 4) {
      t[i] = m0;
      t[i + 1] = m1;
    }
    // Numbers 0x13, 0x17, 0x1b and 0x1f are assigned nowhere in this table and so stay invalid.
    t[0x02] = make_mode(true, 2, 11, 5, 4, 4, 5,
                        "rw9:0 gw9:0 bw9:0 rx4:0 rw10 gy3:0 gx3:0 gw10 bz0 gz3:0 bx3:0 bw10 bz1 by3:0 ry4:0 bz2 "
                        "rz4:0 bz3 d4:0");
    t[0x06] = make_mode(true, 2, 11, 4, 5, 4, 5,
                        "rw9:0 gw9:0 bw9:0 rx3:0 rw10 gz4 gy3:0 gx4:0 gw10 gz3:0 bx3:0 bw10 bz1 by3:0 ry3:0 bz0 "
                        "bz2 rz3:0 gy4 bz3 d4:0");
    t[0x0a] = make_mode(true, 2, 11, 4, 4, 5, 5,
                        "rw9:0 gw9:0 bw9:0 rx3:0 rw10 by4 gy3:0 gx3:0 gw10 bz0 gz3:0 bx4:0 bw10 by3:0 ry3:0 bz1 "
                        "bz2 rz3:0 bz4 bz3 d4:0");
    t[0x0e] = make_mode(true, 2, 9, 5, 5, 5, 5,
                        "rw8:0 by4 gw8:0 gy4 bw8:0 bz4 rx4:0 gz4 gy3:0 gx4:0 bz0 gz3:0 bx4:0 bz1 by3:0 ry4:0 bz2 "
                        "rz4:0 bz3 d4:0");
    t[0x12] = make_mode(true, 2, 8, 6, 5, 5, 5,
                        "rw7:0 gz4 by4 gw7:0 bz2 gy4 bw7:0 bz3 bz4 rx5:0 gy3:0 gx4:0 bz0 gz3:0 bx4:0 bz1 by3:0 "
                        "ry5:0 rz5:0 d4:0");
    t[0x16] = make_mode(true, 2, 8, 5, 6, 5, 5,
                        "rw7:0 bz0 by4 gw7:0 gy5 gy4 bw7:0 gz5 bz4 rx4:0 gz4 gy3:0 gx5:0 gz3:0 bx4:0 bz1 by3:0 "
                        "ry4:0 bz2 rz4:0 bz3 d4:0");
    t[0x1a] = make_mode(true, 2, 8, 5, 5, 6, 5,
                        "rw7:0 bz1 by4 gw7:0 by5 gy4 bw7:0 bz5 bz4 rx4:0 gz4 gy3:0 gx4:0 bz0 gz3:0 bx5:0 by3:0 "
                        "ry4:0 bz2 rz4:0 bz3 d4:0");
    t[0x1e] = make_mode(false, 2, 6, 6, 6, 6, 5,
                        "rw5:0 gz4 bz0 bz1 by4 gw5:0 gy5 by5 bz2 gy4 bw5:0 gz5 bz3 bz5 bz4 rx5:0 gy3:0 gx5:0 "
                        "gz3:0 bx5:0 by3:0 ry5:0 rz5:0 d4:0");
    // The only one-region mode without deltas: both endpoints are stored in full, hence four equal
    // widths.
    t[0x03] = make_mode(false, 1, 10, 10, 10, 10, 5, "rw9:0 gw9:0 bw9:0 rx9:0 gx9:0 bx9:0");
    t[0x07] = make_mode(true, 1, 11, 9, 9, 9, 5, "rw9:0 gw9:0 bw9:0 rx8:0 rw10 gx8:0 gw10 bx8:0 bw10");
    t[0x0b] = make_mode(true, 1, 12, 8, 8, 8, 5, "rw9:0 gw9:0 bw9:0 rx7:0 rw10:11 gx7:0 gw10:11 bx7:0 bw10:11");
    t[0x0f] = make_mode(true, 1, 16, 4, 4, 4, 5, "rw9:0 gw9:0 bw9:0 rx3:0 rw10:15 gx3:0 gw10:15 bx3:0 bw10:15");
    return t;
  }();
  return modes;
}

// Drops anything above `bits`, then moves the sign: with 5 bits, 31 becomes (31 ^ 16) - 16 = -1.
int sign_extend(int v, int bits) {
  const int sign = 1 << (bits - 1);
  v &= (1 << bits) - 1;
  return (v ^ sign) - sign;
}

// Widens an endpoint to the 16-bit working range, treating the signed format as a magnitude plus
// sign. Zero and the largest code are handled apart so that they land exactly on the ends of the
// range.
int bc6_unquantize(int x, int bits, bool is_signed) {
  if (!is_signed) {
    if (bits >= 15) return x;
    if (x == 0) return 0;
    if (x == (1 << bits) - 1) return 0xffff;
    // Rounds to the middle of the step: with 10 bits, 512 becomes 33587200 >> 10 = 32800.
    return ((x << 16) + 0x8000) >> bits;
  }
  if (bits >= 16) return x;
  const bool negative = x < 0;
  if (negative) x = -x;
  int q;
  if (x == 0) q = 0;
  else if (x >= (1 << (bits - 1)) - 1) q = 0x7fff;
  else q = ((x << 15) + 0x4000) >> (bits - 1);
  return negative ? -q : q;
}

// Scales the interpolated integer so that it can serve directly as a half-float bit pattern:
// unsigned 0xffff gives 0x7bff, the largest finite half. Negative values are scaled by magnitude,
// since halves store sign and magnitude rather than two's complement.
std::uint16_t bc6_finish(int x, bool is_signed) {
  if (!is_signed) return static_cast<std::uint16_t>((x * 31) >> 6);
  const int v = x < 0 ? -(((-x) * 31) >> 5) : (x * 31) >> 5;
  return static_cast<std::uint16_t>(v < 0 ? 0x8000 | -v : v);
}

}  // namespace

void decode_bc6h_block(const std::uint8_t* block, bool is_signed, std::uint16_t* rgb) {
  const BitReader in(block);
  unsigned number = in.bits(0, 2);
  // Low bits 00 and 01 are complete modes; 10 and 11 take three more bits. Low bits 10 followed by
  // a field value of 1 give 2 | 1 << 2 = 6.
  if (number >= 2) number |= in.bits(2, 3) << 2;
  const Bc6Mode& mode = bc6_modes()[number];
  if (!mode.valid) {
    // Reserved modes give 16 texels of zeros.
    std::fill(rgb, rgb + 48, std::uint16_t{0});
    return;
  }
  int f[13] = {};
  unsigned pos = mode.header_start;
  // Endpoint bits are scattered over the header, so each is put in place through the layout.
  // Afterwards `pos` is at the first index bit and must not be reset.
  for (unsigned i = 0; i < mode.layout_size; ++i, ++pos) {
    const auto [field, bit] = mode.layout[i];
    f[field] |= static_cast<int>(in.bit(pos)) << bit;
  }
  const int eb = mode.endpoint_bits;
  // Endpoints [subset][end][channel].
  int e[2][2][3];
  for (int c = 0; c < 3; ++c) {
    // Relies on `Field` listing r, g, b together for each endpoint. In one-region modes y and z
    // remain 0 and no pixel uses them.
    int w = f[RW + c], x = f[RX + c], y = f[RY + c], z = f[RZ + c];
    if (is_signed) w = sign_extend(w, eb);
    // Deltas are signed even in the unsigned format; endpoints stored in full need the sign only
    // in the signed one.
    if (mode.transformed || is_signed) {
      const int db = mode.transformed ? mode.delta_bits[c] : eb;
      x = sign_extend(x, db);
      y = sign_extend(y, db);
      z = sign_extend(z, db);
    }
    if (mode.transformed) {
      // The sum wraps at the endpoint width: with 10 bits, 1020 + 10 becomes 6. Masking also loses
      // the sign, so the signed format extends it again below.
      const int mask = (1 << eb) - 1;
      x = (w + x) & mask;
      y = (w + y) & mask;
      z = (w + z) & mask;
      if (is_signed) {
        x = sign_extend(x, eb);
        y = sign_extend(y, eb);
        z = sign_extend(z, eb);
      }
    }
    e[0][0][c] = bc6_unquantize(w, eb, is_signed);
    e[0][1][c] = bc6_unquantize(x, eb, is_signed);
    e[1][0][c] = bc6_unquantize(y, eb, is_signed);
    e[1][1][c] = bc6_unquantize(z, eb, is_signed);
  }
  const int partition = f[D];
  const unsigned index_bits = mode.regions == 2 ? 3 : 4;
  for (int p = 0; p < 16; ++p) {
    const int subset = subset_of(mode.regions, partition, p);
    // Indices have no fixed stride, as anchors take one bit less. The shortened read leaves the
    // missing top bit 0.
    const unsigned n = index_bits - (is_anchor(mode.regions, partition, p) ? 1 : 0);
    const unsigned index = in.bits(pos, n);
    pos += n;
    const int w = mode.regions == 2 ? kWeights3[index] : kWeights4[index];
    for (int c = 0; c < 3; ++c) {
      // Blends the widened endpoints, with 32 added to round to nearest before dividing by 64;
      // only the result is turned into a half.
      const int v = ((64 - w) * e[subset][0][c] + w * e[subset][1][c] + 32) >> 6;
      rgb[3 * p + c] = bc6_finish(v, is_signed);
    }
  }
}

// -------------------------------------------------------------- BC7

namespace {

// Widths are in bits and follow the stream order. `endpoint_pbits` and `shared_pbits` are flags
// instead: one extra bit per endpoint, or one per subset.
struct Bc7Mode {
  int subsets, partition_bits, rotation_bits, selector_bits, colour_bits, alpha_bits, endpoint_pbits, shared_pbits,
      index_bits, index2_bits;
};
constexpr Bc7Mode kBc7Modes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0}};

// Any width other than 2 or 3 is taken as 4, the only other one in `kBc7Modes`.
int weight(unsigned bits, unsigned index) {
  return bits == 2 ? kWeights2[index] : bits == 3 ? kWeights3[index] : kWeights4[index];
}

}  // namespace

void decode_bc7_block(const std::uint8_t* block, std::uint8_t* rgba) {
  // The mode is the count of zero bits below the first set bit: a first byte of 0x40 means mode 6.
  // A zero byte has no mode.
  int mode_number = 0;
  while (mode_number < 8 && ((block[0] >> mode_number) & 1) == 0) ++mode_number;
  if (mode_number == 8) {
    std::fill(rgba, rgba + 64, std::uint8_t{0});
    return;
  }
  const Bc7Mode& m = kBc7Modes[mode_number];
  const BitReader in(block);
  // Skips the mode's zeros and the set bit that ends them.
  unsigned pos = static_cast<unsigned>(mode_number) + 1;
  const int partition = static_cast<int>(in.bits(pos, static_cast<unsigned>(m.partition_bits)));
  pos += static_cast<unsigned>(m.partition_bits);
  const unsigned rotation = in.bits(pos, static_cast<unsigned>(m.rotation_bits));
  pos += static_cast<unsigned>(m.rotation_bits);
  const unsigned selector = in.bits(pos, static_cast<unsigned>(m.selector_bits));
  pos += static_cast<unsigned>(m.selector_bits);

  // Endpoints [subset · 2 + end][channel], each channel's values in order.
  const int ends = 2 * m.subsets;
  // The stream holds red for every endpoint, then green, then blue, then alpha, so the channel
  // loop has to be the outer one.
  int ep[6][4] = {};
  for (int c = 0; c < 4; ++c) {
    const int bits = c < 3 ? m.colour_bits : m.alpha_bits;
    for (int e = 0; e < ends; ++e) {
      ep[e][c] = bits > 0 ? static_cast<int>(in.bits(pos, static_cast<unsigned>(bits))) : 255;
      pos += static_cast<unsigned>(bits);
    }
  }
  int pbit[6] = {};
  bool has_pbit = false;
  if (m.endpoint_pbits) {
    for (int e = 0; e < ends; ++e) pbit[e] = static_cast<int>(in.bit(pos++));
    has_pbit = true;
  } else if (m.shared_pbits) {
    // Both ends of a subset get the same bit, while the branch above reads one for each end.
    for (int s = 0; s < m.subsets; ++s) pbit[2 * s] = pbit[2 * s + 1] = static_cast<int>(in.bit(pos++));
    has_pbit = true;
  }
  for (int e = 0; e < ends; ++e) {
    for (int c = 0; c < 4; ++c) {
      int bits = c < 3 ? m.colour_bits : m.alpha_bits;
      if (bits == 0) continue;  // no alpha in this mode: opaque
      int v = ep[e][c];
      // The extra bit becomes the lowest bit of every channel of its endpoint, which makes the
      // value one bit wider.
      if (has_pbit) {
        v = (v << 1) | pbit[e];
        ++bits;
      }
      // Expands to 8 bits by repeating the top bits. In mode 1, a stored 32 with extra bit 1 is
      // the 7-bit value 65, giving 130 | 1 = 131. Values already 8 bits wide pass unchanged.
      v <<= 8 - bits;
      ep[e][c] = v | (v >> bits);
    }
  }

  unsigned index1[16], index2[16] = {};
  for (int p = 0; p < 16; ++p) {
    // The whole first index set precedes the second, so `pos` has to pass all 16 pixels before
    // `index2` is read.
    const unsigned n = static_cast<unsigned>(m.index_bits) - (is_anchor(m.subsets, partition, p) ? 1 : 0);
    index1[p] = in.bits(pos, n);
    pos += n;
  }
  if (m.index2_bits) {
    for (int p = 0; p < 16; ++p) {
      // Only single-subset modes have a second set, so pixel 0 is its only anchor.
      const unsigned n = static_cast<unsigned>(m.index2_bits) - (p == 0 ? 1 : 0);
      index2[p] = in.bits(pos, n);
      pos += n;
    }
  }
  for (int p = 0; p < 16; ++p) {
    const int s = subset_of(m.subsets, partition, p);
    const int* e0 = ep[2 * s];
    const int* e1 = ep[2 * s + 1];
    int colour_w, alpha_w;
    // With one index set, colour and alpha share a weight. With two, `selector` decides which set
    // drives colour; in mode 4, a 1 gives colour the 3-bit indices and alpha the 2-bit ones.
    if (m.index2_bits == 0) {
      colour_w = alpha_w = weight(static_cast<unsigned>(m.index_bits), index1[p]);
    } else if (selector == 0) {
      colour_w = weight(static_cast<unsigned>(m.index_bits), index1[p]);
      alpha_w = weight(static_cast<unsigned>(m.index2_bits), index2[p]);
    } else {
      colour_w = weight(static_cast<unsigned>(m.index2_bits), index2[p]);
      alpha_w = weight(static_cast<unsigned>(m.index_bits), index1[p]);
    }
    int out[4];
    for (int c = 0; c < 4; ++c) {
      const int w = c < 3 ? colour_w : alpha_w;
      out[c] = ((64 - w) * e0[c] + w * e1[c] + 32) >> 6;
    }
    // Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It must follow the blend,
    // because the weights belong to the channels as stored.
    if (rotation != 0) std::swap(out[3], out[rotation - 1]);
    for (int c = 0; c < 4; ++c) rgba[4 * p + c] = static_cast<std::uint8_t>(out[c]);
  }
}

}  // namespace olv::codecs
