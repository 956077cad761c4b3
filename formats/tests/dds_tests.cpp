#include <gtest/gtest.h>
#include <squish.h>

#include <Imath/half.h>

#include "formats/codecs/resource_image.hpp"
#include "formats/tests/codec_fixtures.hpp"

namespace olv {
namespace dds_tests {

using test::Bytes;
using test::BlockBits;

Image decoded(const Bytes& b, bool linear) {
  auto r = decode_resource_image(b, linear);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? *r : Image();
}

const test::DdsPixelFormat kRgba8Masks{0x41, 0, 32, {0xff, 0xff00, 0xff0000, 0xff000000}};

TEST(DdsHeader, ShortOrOversizedInputFailsWithTheReadersMessage) {
  Bytes short_file = test::bytes_of("DDS ");
  short_file.resize(100, 0);
  auto a = decode_resource_image(short_file, false);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "DDS header is truncated");

  auto b = decode_resource_image(test::dds_file(8193, 1, kRgba8Masks, Bytes(8193 * 4)), false);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), "DDS dimensions must be 1..=8192");

  Bytes dx10 = test::dds_file(4, 4, {}, Bytes(64), 28);
  dx10.resize(140);
  auto c = decode_resource_image(dx10, false);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "DDS extended header is truncated");

  auto d = decode_resource_image(test::dds_file(4, 4, {}, Bytes(60), 28), false);
  ASSERT_FALSE(d);
  EXPECT_EQ(d.error(), "DDS surface data is truncated");

  auto e = decode_resource_image(test::dds_file(4, 4, {0x4, test::fourcc_of("ETC1")}, Bytes(64)), false);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "unsupported DDS pixel format `ETC1`");
}

TEST(DdsUncompressed, MaskedLayoutsAndDx10EightBit) {
  // B8G8R8A8 by masks, R5G6B5 by masks, luminance, and DX10 RGBA8.
  const Bytes bgra_px = {0, 128, 255, 64};
  const Image bgra = decoded(test::dds_file(1, 1, {0x41, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}}, bgra_px), true);
  EXPECT_EQ(bgra.data()[0], 1.0f);
  EXPECT_FLOAT_EQ(bgra.data()[1], 128.0f / 255.0f);
  EXPECT_EQ(bgra.data()[2], 0.0f);
  EXPECT_FLOAT_EQ(bgra.data()[3], 64.0f / 255.0f);

  const std::uint16_t px565 = (31 << 11) | (32 << 5) | 0;
  const Image r565 = decoded(
      test::dds_file(1, 1, {0x40, 0, 16, {0xf800, 0x07e0, 0x001f, 0}}, Bytes{std::uint8_t(px565), std::uint8_t(px565 >> 8)}),
      true);
  EXPECT_EQ(r565.data()[0], 1.0f);
  EXPECT_FLOAT_EQ(r565.data()[1], 32.0f / 63.0f);
  EXPECT_EQ(r565.data()[3], 1.0f);

  const Image lum = decoded(test::dds_file(1, 1, {0x20000, 0, 8, {0xff, 0, 0, 0}}, Bytes{51}), true);
  EXPECT_FLOAT_EQ(lum.data()[0], 0.2f);
  EXPECT_FLOAT_EQ(lum.data()[2], 0.2f);
  // A luminance layout without luminance bits reads as black (found by
  // fuzzing: the empty mask was shifted by 32 bits).
  const Image no_bits = decoded(test::dds_file(1, 1, {0x20000, 0, 8, {0, 0, 0, 0}}, Bytes{51}), true);
  EXPECT_EQ(no_bits.data()[0], 0.0f);
  EXPECT_EQ(no_bits.data()[3], 1.0f);

  // sRGB decoding applies to integer surfaces when not linear, never to alpha.
  const Image rgba = decoded(test::dds_file(1, 1, {}, Bytes{128, 0, 255, 128}, 28), false);
  EXPECT_NEAR(rgba.data()[0], 0.2158605f, 1e-7f);
  EXPECT_FLOAT_EQ(rgba.data()[3], 128.0f / 255.0f);
}

TEST(DdsUncompressed, FloatSurfacesStayUnconverted) {
  const float values[4] = {0.5f, -0.25f, 3.0f, 0.75f};
  Bytes f32(16);
  std::memcpy(f32.data(), values, 16);
  Bytes f16(8);
  for (int c = 0; c < 4; ++c) {
    const std::uint16_t bits = Imath::half(values[c]).bits();
    f16[2 * c] = static_cast<std::uint8_t>(bits);
    f16[2 * c + 1] = static_cast<std::uint8_t>(bits >> 8);
  }
  for (const Bytes& file : {test::dds_file(1, 1, {}, f32, 2), test::dds_file(1, 1, {}, f16, 10),
                            test::dds_file(1, 1, {0x4, 116}, f32), test::dds_file(1, 1, {0x4, 113}, f16)}) {
    const Image img = decoded(file, false);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(img.data()[c], values[c]);
  }
}

// BC1 to BC3 texels equal those of an independent decoder on random blocks
// (both BC1 colour modes occur among them).
TEST(DdsBlocks, Bc1ToBc3MatchTheReferenceDecoder) {
  struct Case {
    const char* fourcc;
    int block_bytes;
    int flags;
  };
  for (const Case c : {Case{"DXT1", 8, squish::kDxt1}, Case{"DXT3", 16, squish::kDxt3}, Case{"DXT5", 16, squish::kDxt5}}) {
    SCOPED_TRACE(c.fourcc);
    const std::uint32_t w = 32, h = 12;  // 8 × 3 blocks
    Bytes blocks(static_cast<std::size_t>(8 * 3 * c.block_bytes));
    std::uint32_t s = 12345;
    for (auto& b : blocks) b = static_cast<std::uint8_t>((s = s * 1103515245u + 12345u) >> 16);
    const Image img = decoded(test::dds_file(w, h, {0x4, test::fourcc_of(c.fourcc)}, blocks), true);
    for (std::uint32_t by = 0; by < 3; ++by)
      for (std::uint32_t bx = 0; bx < 8; ++bx) {
        std::uint8_t ref[64];
        squish::Decompress(ref, blocks.data() + (by * 8 + bx) * c.block_bytes, c.flags);
        for (int p = 0; p < 16; ++p)
          for (int ch = 0; ch < 4; ++ch) {
            const std::uint32_t x = bx * 4 + p % 4, y = by * 4 + p / 4;
            ASSERT_EQ(img.data()[4 * (y * w + x) + ch], ref[4 * p + ch] / 255.0f)
                << "block " << bx << "," << by << " pixel " << p << " channel " << ch;
          }
      }
  }
}

// A block of interpolated channel values: endpoints, then 3-bit indices.
Bytes channel_block(std::uint8_t e0, std::uint8_t e1, const int (&idx)[16]) {
  BlockBits b;
  b.put(e0, 8).put(e1, 8);
  for (int i : idx) b.put(static_cast<unsigned>(i), 3);
  Bytes out = b.bytes();
  out.resize(8);
  return out;
}

TEST(DdsBlocks, Bc4AndBc5HandBuilt) {
  const int idx[16] = {0, 1, 2, 7, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Unsigned, eight values: (6·200 + 100) / 7 = 185, (200 + 6·100) / 7 = 114.
  const Image u = decoded(test::dds_file(4, 4, {0x4, test::fourcc_of("ATI1")}, channel_block(200, 100, idx)), true);
  const float expect_u[5] = {200, 100, 185, 114, 128};
  for (int p = 0; p < 5; ++p) {
    EXPECT_EQ(u.data()[4 * p], expect_u[p] / 255.0f) << p;
    EXPECT_EQ(u.data()[4 * p + 2], u.data()[4 * p]);
    EXPECT_EQ(u.data()[4 * p + 3], 1.0f);
  }
  // Unsigned, six values with 0 and 255 at the ends: index 6 is 0, 7 is 255.
  const Image u6 = decoded(test::dds_file(4, 4, {0x4, test::fourcc_of("BC4U")}, channel_block(50, 100, idx)), true);
  EXPECT_EQ(u6.data()[4 * 2], 60.0f / 255.0f);  // (4·50 + 100) / 5
  EXPECT_EQ(u6.data()[4 * 3], 1.0f);
  EXPECT_EQ(u6.data()[4 * 4], 0.0f);

  // Signed: 127 and -128 (read as -127); values -1 .. 1 stored as 0 .. 1.
  const Image s = decoded(test::dds_file(4, 4, {}, channel_block(127, 0x80, idx), 81), true);
  EXPECT_FLOAT_EQ(s.data()[0], 1.0f);
  EXPECT_FLOAT_EQ(s.data()[4], 0.0f);
  EXPECT_FLOAT_EQ(s.data()[8], ((5.0f * 127.0f / 7.0f) / 127.0f + 1.0f) * 0.5f);  // (6·127 − 127) / 7

  // BC5: red and green from two channel blocks, blue 0.
  Bytes two = channel_block(255, 0, idx);
  const Bytes green = channel_block(0, 255, idx);
  two.insert(two.end(), green.begin(), green.end());
  const Image g = decoded(test::dds_file(4, 4, {0x4, test::fourcc_of("ATI2")}, two), true);
  EXPECT_EQ(g.data()[0], 1.0f);
  EXPECT_EQ(g.data()[1], 0.0f);
  EXPECT_EQ(g.data()[2], 0.0f);
  EXPECT_EQ(g.data()[4 * 2], 218.0f / 255.0f);      // (6·255) / 7
  EXPECT_EQ(g.data()[4 * 2 + 1], 51.0f / 255.0f);   // six values: 255 / 5
}

// Single-region BC6H blocks (10-bit endpoints, no transform): index 0, 15
// and 8 of the 4-bit weights 0, 64 and 34.
TEST(DdsBlocks, Bc6hHandBuilt) {
  auto block = [](unsigned w, unsigned x) {
    BlockBits b;
    b.put(0x03, 5);
    for (int c = 0; c < 3; ++c) b.put(w, 10);
    for (int c = 0; c < 3; ++c) b.put(x, 10);
    b.put(0, 3).put(15, 4).put(8, 4);
    return b.bytes();
  };
  // Unsigned: endpoints 0 and 1023 unquantize to 0 and 0xffff; index 15
  // finishes at 0x7bff (65504); weight 34 gives 34815 and 0x41df (2.9355...).
  const Image u = decoded(test::dds_file(4, 4, {}, block(0, 1023), 95), false);
  EXPECT_EQ(u.data()[0], 0.0f);
  EXPECT_EQ(u.data()[4], 65504.0f);
  EXPECT_EQ(u.data()[8], 2.935546875f);
  EXPECT_EQ(u.data()[9], 2.935546875f);
  EXPECT_EQ(u.data()[11], 1.0f);
  // Signed: 511 is the largest positive endpoint, 0x201 sign-extends to -511.
  const Image s = decoded(test::dds_file(4, 4, {}, block(0, 511), 96), false);
  EXPECT_EQ(s.data()[4], 65504.0f);
  const Image n = decoded(test::dds_file(4, 4, {}, block(0, 0x201), 96), false);
  EXPECT_EQ(n.data()[4], -65504.0f);
  EXPECT_EQ(n.data()[0], 0.0f);
}

int interpolate(int e0, int e1, int w) { return ((64 - w) * e0 + w * e1 + 32) >> 6; }

TEST(DdsBlocks, Bc7HandBuilt) {
  // Mode 6: one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit indices.
  {
    BlockBits b;
    b.put(1u << 6, 7);
    for (int c = 0; c < 4; ++c) b.put(127, 7).put(0, 7);  // e0 = 127, e1 = 0 per channel
    b.put(1, 1).put(0, 1);                                 // p-bits: e0 255, e1 0
    b.put(0, 3).put(15, 4).put(8, 4);
    const Image img = decoded(test::dds_file(4, 4, {}, b.bytes(), 98), true);
    EXPECT_EQ(img.data()[0], 1.0f);
    EXPECT_EQ(img.data()[3], 1.0f);
    EXPECT_EQ(img.data()[4], 0.0f);
    EXPECT_EQ(img.data()[8], interpolate(255, 0, 34) / 255.0f);  // 120
    EXPECT_EQ(img.data()[11], 120.0f / 255.0f);
  }
  // Mode 1, partition 0 (columns 2 and 3 form subset 1, anchor pixel 15):
  // 6-bit endpoints with a shared p-bit per subset, 3-bit indices.
  {
    BlockBits b;
    b.put(2, 2).put(0, 6);
    const unsigned ends[4] = {63, 0, 10, 40};  // subset 0: 63 → 0; subset 1: 10 → 40
    for (int c = 0; c < 3; ++c)
      for (unsigned e : ends) b.put(e, 6);
    b.put(1, 1).put(0, 1);  // p-bits: subset 0 one, subset 1 zero
    int idx[16];
    for (int p = 0; p < 16; ++p) idx[p] = (p * 5) % 8;
    idx[0] &= 3;
    idx[15] &= 3;
    for (int p = 0; p < 16; ++p) b.put(static_cast<unsigned>(idx[p]), p == 0 || p == 15 ? 2 : 3);
    ASSERT_EQ(b.position(), 128u);
    const Image img = decoded(test::dds_file(4, 4, {}, b.bytes(), 98), true);
    constexpr int w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    auto expand = [](unsigned v, unsigned p) {
      const int x = static_cast<int>((v << 1) | p) << 1;
      return x | (x >> 7);
    };
    for (int p = 0; p < 16; ++p) {
      const bool second = p % 4 >= 2;
      const int e0 = second ? expand(10, 0) : expand(63, 1), e1 = second ? expand(40, 0) : expand(0, 1);
      EXPECT_EQ(img.data()[4 * p], interpolate(e0, e1, w3[idx[p]]) / 255.0f) << p;
      EXPECT_EQ(img.data()[4 * p + 3], 1.0f);
    }
  }
  // Mode 5 with rotation 1 (alpha and red swapped): 7-bit colour, 8-bit
  // alpha, separate 2-bit colour and alpha indices.
  {
    BlockBits b;
    b.put(1u << 5, 6).put(1, 2);
    b.put(100, 7).put(100, 7).put(0, 7).put(0, 7).put(0, 7).put(0, 7);  // red 100 → 100
    b.put(30, 8).put(30, 8);                                          // alpha 30
    b.put(0, 31).put(0, 31);
    const Image img = decoded(test::dds_file(4, 4, {}, b.bytes(), 98), true);
    EXPECT_EQ(img.data()[0], 30.0f / 255.0f);
    EXPECT_EQ(img.data()[3], ((100 << 1) | (100 >> 6)) / 255.0f);
  }
  // Mode 2, partition 0 of three subsets (anchors at pixels 0, 3 and 15):
  // 5-bit endpoints, 2-bit indices.
  {
    constexpr char kSubsets[] = "0011001102212222";
    BlockBits b;
    b.put(4, 3).put(0, 6);
    const unsigned ends[6] = {31, 0, 5, 25, 12, 18};
    for (int c = 0; c < 3; ++c)
      for (unsigned e : ends) b.put(e, 5);
    int idx[16];
    for (int p = 0; p < 16; ++p) {
      idx[p] = (p * 3 + 1) % 4;
      const bool anchor = p == 0 || p == 3 || p == 15;
      if (anchor) idx[p] &= 1;
      b.put(static_cast<unsigned>(idx[p]), anchor ? 1 : 2);
    }
    ASSERT_EQ(b.position(), 128u);
    const Image img = decoded(test::dds_file(4, 4, {}, b.bytes(), 98), true);
    constexpr int w2[4] = {0, 21, 43, 64};
    auto expand = [](unsigned v) { return static_cast<int>((v << 3) | (v >> 2)); };
    for (int p = 0; p < 16; ++p) {
      const int s = kSubsets[p] - '0';
      EXPECT_EQ(img.data()[4 * p + 1], interpolate(expand(ends[2 * s]), expand(ends[2 * s + 1]), w2[idx[p]]) / 255.0f)
          << p;
    }
  }
  // Byte 0 of zero is no mode: transparent black.
  const Image none = decoded(test::dds_file(4, 4, {}, Bytes(16, 0), 98), true);
  EXPECT_EQ(none.data()[3], 0.0f);
}

TEST(DdsBlocks, PartialBlocksAtTheEdgesAreCropped) {
  // A 5 × 3 BC1 surface is 2 × 1 blocks; every texel comes from its block.
  Bytes blocks(16, 0);
  blocks[0] = 0x00; blocks[1] = 0xf8;  // block 0: red
  blocks[8] = 0x1f; blocks[9] = 0x00;  // block 1: blue
  const Image img = decoded(test::dds_file(5, 3, {0x4, test::fourcc_of("DXT1")}, blocks), true);
  ASSERT_EQ(img.width(), 5u);
  ASSERT_EQ(img.height(), 3u);
  EXPECT_EQ(img.data()[4 * (2 * 5 + 3)], 1.0f);
  EXPECT_EQ(img.data()[4 * (2 * 5 + 4) + 2], 1.0f);
}

}  // namespace dds_tests
}  // namespace olv
