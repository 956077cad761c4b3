/*
 * Feeds encoded images to decode_resource_image and checks the size, the samples and the wording
 * of errors. Inputs come from fixture writers, the export encoder or bytes laid out by hand, and
 * go through `decode`, or through `decoded` where success is expected. The results are floats,
 * four to a pixel for colour and one for grey, which is what the index arithmetic in the tests
 * rests on. SVG tests build their text with `svg` and embed drawings through `base64`. The last
 * test damages one fixture after another with a seeded generator, so its run can be repeated.
 */
#include "formats/codecs/resource_image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/tests/codec_fixtures.hpp"

namespace olv {
namespace resource_image_tests {

using test::Bytes;

// Keeps the error as a value, for tests that expect a refusal and compare its text.
std::expected<Image, std::string> decode(const Bytes& b, bool linear) { return decode_resource_image(b, linear); }

// For inputs that must decode. The streamed r.error() is evaluated only when the check fails, so
// it is not called on a result that holds an image. After a failure the caller gets a default
// Image, so tests check the size or kind before reading samples where that matters.
Image decoded(const Bytes& b, bool linear) {
  auto r = decode(b, linear);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? *r : Image();
}

// A PNG chunk with its length and CRC.
void put_chunk(Bytes& out, std::string_view type, const Bytes& body) {
  // PNG numbers are big-endian, so the high byte goes first. The length counts the body alone,
  // without type or CRC.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(body.size() >> s));
  // The CRC covers the type and the body but not the length, so those two are joined first and
  // then used for both the output and the checksum.
  Bytes crc_input(type.begin(), type.end());
  crc_input.insert(crc_input.end(), body.begin(), body.end());
  out.insert(out.end(), crc_input.begin(), crc_input.end());
  const uLong crc = crc32(0, crc_input.data(), static_cast<uInt>(crc_input.size()));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
}

TEST(ResourceImageBitmap, SizeIsCheckedFromTheHeaderBeforeAnyPixel) {
  // Signature and header only: decoding any pixel would fail differently.
  Bytes png = test::bytes_of("\x89PNG\r\n\x1a\n");
  Bytes ihdr = {0, 0, 0x20, 0x01, 0, 0, 0, 1, 8, 6, 0, 0, 0};  // 8193 × 1, RGBA 8-bit
  put_chunk(png, "IHDR", ihdr);
  auto r = decode(png, false);
  ASSERT_FALSE(r);
  // 0x2001 is 8192 + 1, the first width past the limit. The file has no pixel data, so this
  // message can only appear if the size is checked before the decoder asks for any.
  EXPECT_EQ(r.error(), "8193x1 is outside 1..=8192 pixels");
}

TEST(ResourceImageBitmap, BytesWithoutSignatureFailWithTheCodecMessage) {
  // An uncompressed 1 × 1 TGA, and plain text: neither has a signature.
  const Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 10, 20, 30};
  const Bytes text = test::bytes_of("just some text, no drawing here\n");
  for (const Bytes& b : {tga, text}) {
    auto r = decode(b, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "the image format could not be recognised from its leading bytes");
  }
}

TEST(ResourceImageBitmap, EachDecoderRefusesBytesTooShortForItsSignature) {
  // The decoders are also called on bytes nobody sniffed (found by fuzzing:
  // the PNM reader read its signature past the end of a one-byte input).
  using Decoder = std::expected<codecs::RawBitmap, std::string> (*)(std::span<const std::uint8_t>,
                                                                    const codecs::SizeCheck&);
  // The decoders share one signature, so one table can run the same short inputs through all of
  // them; a failure is reported by its index here.
  const Decoder decoders[] = {codecs::decode_png, codecs::decode_jpeg, codecs::decode_gif,
                              codecs::decode_webp, codecs::decode_tiff, codecs::decode_exr,
                              codecs::decode_hdr, codecs::decode_pnm, codecs::decode_bmp};
  // Accepts any size, so that a refusal must come from the decoder itself.
  const codecs::SizeCheck any = [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> { return {}; };
  // From nothing at all to signatures that are cut off: P6 is a whole PNM signature with no header
  // after it, and GIF8 is four of the six bytes a GIF begins with.
  for (const Bytes& b : {Bytes{}, test::bytes_of("P"), test::bytes_of("P6"), test::bytes_of("GIF8")}) {
    // Exactly as long as the bytes, so that reading past them is caught.
    const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[b.size()]);
    // The heap block ends where the input ends, so a memory checker reports a read one byte
    // further. A vector may have spare capacity that hides it. For the empty input, new with size
    // 0 still gives a pointer that is not null.
    std::copy(b.begin(), b.end(), exact.get());
    for (std::size_t k = 0; k < std::size(decoders); ++k)
      EXPECT_FALSE(decoders[k](std::span<const std::uint8_t>(exact.get(), b.size()), any))
          << "decoder " << k << " on " << b.size() << " bytes";
  }
  auto pnm = codecs::decode_pnm(test::bytes_of("P"), any);
  ASSERT_FALSE(pnm);
  EXPECT_EQ(pnm.error(), "PNM header is truncated");
  // P4 is a real PNM kind, a bitmap of single bits, but not one this decoder takes. The header is
  // complete, so the message must be about the kind and not about truncation.
  pnm = codecs::decode_pnm(test::bytes_of("P4\n1 1\n"), any);
  ASSERT_FALSE(pnm);
  EXPECT_EQ(pnm.error(), "not a binary PNM file (P5 or P6)");
}

TEST(ResourceImageBitmap, EightBitColourIsDecodedFromSrgbUnlessLinear) {
  const std::uint8_t px[4] = {128, 0, 255, 128};
  const Bytes png = test::png_fixture(1, 1, PNG_FORMAT_RGBA, px);
  const Image srgb = decoded(png, false), lin = decoded(png, true);
  ASSERT_TRUE(srgb.color());
  // 128 / 255 is 0.50196, and the sRGB curve takes that to ((0.50196 + 0.055) / 1.055) ^ 2.4,
  // about 0.21586. The ends 0 and 255 map to exactly 0 and 1, so they are compared without a
  // tolerance.
  EXPECT_NEAR(srgb.data()[0], 0.2158605f, 1e-7f);
  EXPECT_EQ(srgb.data()[1], 0.0f);
  EXPECT_EQ(srgb.data()[2], 1.0f);
  EXPECT_FLOAT_EQ(srgb.data()[3], 128.0f / 255.0f);  // alpha never converted
  EXPECT_NEAR(lin.data()[0], 0.5019608f, 1e-7f);
  EXPECT_FLOAT_EQ(lin.data()[3], 128.0f / 255.0f);
}

TEST(ResourceImageBitmap, GreyIsNeverConvertedAndLosesItsAlpha) {
  // Two pixels of grey and alpha: 128 with alpha 10, and 64 with alpha 255. The first must come
  // back as 128 / 255, so the alpha is dropped and not multiplied in. With one float per pixel,
  // data()[1] is already the second pixel.
  const std::uint8_t ga[4] = {128, 10, 64, 255};
  const Bytes png = test::png_fixture(2, 1, PNG_FORMAT_GA, ga);
  for (bool linear : {false, true}) {
    const Image img = decoded(png, linear);
    ASSERT_FALSE(img.color());
    EXPECT_FLOAT_EQ(img.data()[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(img.data()[1], 64.0f / 255.0f);
  }
}

TEST(ResourceImageBitmap, SixteenBitSamplesDivideBy65535) {
  const std::uint16_t grey[2] = {32768, 65535};
  // Here PNG_FORMAT_FLAG_LINEAR is what selects 16-bit samples in libpng's simplified interface.
  // The conversion is chosen by the last argument of `decoded`, and grey is not converted even
  // though it is false.
  const Image g = decoded(test::png_fixture(2, 1, PNG_FORMAT_GRAY | PNG_FORMAT_FLAG_LINEAR, grey), false);
  ASSERT_FALSE(g.color());
  EXPECT_FLOAT_EQ(g.data()[0], 32768.0f / 65535.0f);
  EXPECT_EQ(g.data()[1], 1.0f);

  const std::uint16_t rgb[3] = {32768, 1000, 0};
  const Bytes png = test::png_fixture(1, 1, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_LINEAR, rgb);
  const Image lin = decoded(png, true), srgb = decoded(png, false);
  EXPECT_FLOAT_EQ(lin.data()[0], 32768.0f / 65535.0f);
  EXPECT_FLOAT_EQ(lin.data()[1], 1000.0f / 65535.0f);
  // RGB without alpha gets an alpha of 1.
  EXPECT_EQ(lin.data()[3], 1.0f);
  const float v = 32768.0f / 65535.0f;
  // The two channels fall on either side of the sRGB curve's break at 0.04045. 32768 / 65535 is
  // about 0.5 and takes the power, while 1000 / 65535 is about 0.015 and is divided by 12.92.
  EXPECT_FLOAT_EQ(srgb.data()[0], std::pow((v + 0.055f) / 1.055f, 2.4f));
  EXPECT_FLOAT_EQ(srgb.data()[1], (1000.0f / 65535.0f) / 12.92f);
}

// Float sources: written with libraries, read back unconverted whatever
// `linear` says.
TEST(ResourceImageBitmap, FloatFormatsAreNeverConverted) {
  // Radiance HDR: values that RGBE holds exactly.
  const float rgb[6] = {0.5f, 2.0f, 0.25f, 1.0f, 4.0f, 0.125f};
  // RGBE gives the three channels one exponent and 8 bits each. In the first pixel the 2.0 sets
  // the scale to 1/64, so the channels are 32, 128 and 16 and nothing is rounded. Exact comparison
  // is possible for that reason.
  const Bytes hdr = test::hdr_fixture(2, 1, rgb);
  // Float TIFF with alpha.
  const float rgba[4] = {0.3f, -0.2f, 7.5f, 0.5f};
  // A value below 0 and one above 1 must come back unchanged, which rules out clamping as well as
  // conversion.
  const Bytes tif = test::tiff_fixture(1, 1, 4, 32, SAMPLEFORMAT_IEEEFP, rgba);
  // EXR written by OpenEXR's own writer.
  const Image src = Image::from_pixel_fn(3, 2, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{0.3f * static_cast<float>(x), -0.2f, 1.7f + static_cast<float>(y), 1.f};
  });
  // The source must come back exactly. A value such as 0.3f would be rounded in a 16-bit float, so
  // the comparison at the end also needs the encoder to write 32-bit channels.
  auto exr = encode_export_image(src, "exr", false, false);
  ASSERT_TRUE(exr);

  const Image h = decoded(hdr, false);
  EXPECT_EQ(h.data()[0], 0.5f);
  EXPECT_EQ(h.data()[1], 2.0f);
  // Index 5 is the green of the second pixel, the 4.0 in `rgb`; the file has three values to a
  // pixel and the image four.
  EXPECT_EQ(h.data()[5], 4.0f);
  EXPECT_EQ(h.data()[3], 1.0f);
  const Image t = decoded(tif, false);
  ASSERT_TRUE(t.color());
  for (int c = 0; c < 4; ++c) EXPECT_EQ(t.data()[c], rgba[c]);
  const Image e = decoded(*exr, false);
  ASSERT_EQ(e.width(), 3u);
  ASSERT_EQ(e.height(), 2u);
  for (std::size_t i = 0; i < 6; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(e.data()[4 * i + c], src.data()[4 * i + c]);
}

// Each format the codecs recognise, made by the libraries, decodes to its samples.
TEST(ResourceImageBitmap, FixturesOfEveryFormatDecode) {
  // Four pixels with different alphas. The colours must come back as given even beside an alpha of
  // 128 or 20, so no format may return them multiplied by it.
  const std::uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 64, 128, 192, 20};
  struct Case {
    const char* name;
    Bytes bytes;
    bool colour;
    // The largest difference allowed in a colour sample. Zero means lossless, and the alpha is
    // then compared exactly too.
    float tolerance;
  };
  std::vector<Case> cases;
  cases.push_back({"png", test::png_fixture(2, 2, PNG_FORMAT_RGBA, rgba), true, 0});
  cases.push_back({"webp", test::webp_fixture(2, 2, rgba), true, 0});
  cases.push_back({"bmp", test::bmp_fixture(2, 2, 4, rgba), true, 0});
  cases.push_back({"tiff", test::tiff_fixture(2, 2, 4, 8, SAMPLEFORMAT_UINT, rgba), true, 0});
  {
    // 40 by 20 pixels filled by repeating the 16 sample bytes, so the expected value of sample i
    // is rgba[i % 16].
    std::vector<std::uint8_t> tiled(40 * 20 * 4);
    for (std::size_t i = 0; i < tiled.size(); ++i) tiled[i] = rgba[i % 16];
    Case c{"tiled tiff", test::tiff_fixture(40, 20, 4, 8, SAMPLEFORMAT_UINT, tiled.data(), {.tiled = true}), true, 0};
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image img = decoded(c.bytes, true);
    // `name` is a const char*, so one side is made a std::string; comparing two pointers would
    // compare addresses and not text.
    if (c.name == std::string("tiled tiff")) {
      ASSERT_EQ(img.width(), 40u);
      ASSERT_EQ(img.height(), 20u);
      for (std::size_t i = 0; i < 40 * 20 * 4; ++i)
        ASSERT_EQ(img.data()[i], rgba[i % 16] / 255.0f) << i;
      continue;
    }
    ASSERT_EQ(img.width(), 2u);
    ASSERT_EQ(img.height(), 2u);
    ASSERT_TRUE(img.color());
    for (int i = 0; i < 4; ++i)
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(img.data()[4 * i + ch], rgba[4 * i + ch] / 255.0f, c.tolerance);
    if (c.tolerance == 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(img.data()[4 * i + 3], rgba[4 * i + 3] / 255.0f);
    }
  }

  // JPEG (lossy): a flat colour comes back within a step or two.
  auto jpg = encode_export_image(new_filled_image(16, 16, true, {200 / 255.f, 100 / 255.f, 50 / 255.f, 1.f}), "jpg",
                                 false, false);
  ASSERT_TRUE(jpg);
  const Image j = decoded(*jpg, true);
  ASSERT_TRUE(j.color());
  // Pixel 77 is column 13 of row 4 in the 16 by 16 image. All pixels are alike, so any one would
  // do.
  EXPECT_NEAR(j.data()[4 * 77], 200 / 255.f, 3 / 255.f);
  EXPECT_NEAR(j.data()[4 * 77 + 1], 100 / 255.f, 3 / 255.f);
  EXPECT_NEAR(j.data()[4 * 77 + 2], 50 / 255.f, 3 / 255.f);

  // GIF: palette colours, the transparent index clear.
  const GifColorType palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  // The indices 0 to 3 go to the four pixels in order, and 3 is the transparent one. So index 5 is
  // the green of pixel 1, index 10 the blue of pixel 2, and index 15 the alpha of the clear pixel
  // 3.
  const Image gif = decoded(test::gif_fixture(2, 2, {0, 1, 2, 3}, palette, 3), true);
  ASSERT_TRUE(gif.color());
  EXPECT_EQ(gif.data()[0], 1.0f);
  EXPECT_EQ(gif.data()[5], 1.0f);
  EXPECT_EQ(gif.data()[10], 1.0f);
  EXPECT_EQ(gif.data()[3], 1.0f);
  EXPECT_EQ(gif.data()[15], 0.0f);
  // Interlaced rows land where they belong.
  std::vector<std::uint8_t> rows(3 * 11);
  // Three indices to a row, so i / 3 is the row, and the row number modulo 4 picks its colour. A
  // row in the wrong place then has the wrong colour in most cases.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>((i / 3) % 4);
  // GIF stores interlaced rows in passes; for 11 rows the file order is 0, 8, 4, 2, 6, 10, 1, 3,
  // 5, 7, 9. Read straight through, the second stored row would put row 8's colour 0 where row 1
  // needs colour 1.
  const Image inter = decoded(test::gif_fixture(3, 11, rows, palette, -1, true), true);
  for (std::uint32_t y = 0; y < 11; ++y) {
    const GifColorType& want = palette[y % 4];
    // The middle pixel of the row: three to a row, plus one.
    const float* p = inter.data() + 4 * (3 * y + 1);
    EXPECT_EQ(p[0], want.Red / 255.f) << y;
    EXPECT_EQ(p[1], want.Green / 255.f) << y;
    EXPECT_EQ(p[2], want.Blue / 255.f) << y;
  }

  // Binary PGM, 8 and 16 bits: grey.
  const Image pgm8 = decoded(test::pgm_fixture(2, 1, {0, 200}, false), false);
  ASSERT_FALSE(pgm8.color());
  EXPECT_FLOAT_EQ(pgm8.data()[1], 200.0f / 255.0f);
  const Image pgm16 = decoded(test::pgm_fixture(2, 1, {1, 40000}, true), false);
  ASSERT_FALSE(pgm16.color());
  // The high and low bytes of 40000 differ, so reading the 16-bit sample in the wrong byte order
  // would give another value.
  EXPECT_FLOAT_EQ(pgm16.data()[1], 40000.0f / 65535.0f);

  // Grey TIFF at 16 bits.
  const std::uint16_t grey16[2] = {300, 65535};
  const Image tg = decoded(test::tiff_fixture(2, 1, 1, 16, SAMPLEFORMAT_UINT, grey16), false);
  ASSERT_FALSE(tg.color());
  EXPECT_FLOAT_EQ(tg.data()[0], 300.0f / 65535.0f);
}

// However a TIFF lays out its samples (planes, tiles, associated alpha, an
// orientation other than top-left, more extra samples than alpha), they
// decode to the same straight RGBA, top row first.
TEST(ResourceImageBitmap, TiffLayoutsDecodeToStraightSamplesTopRowFirst) {
  constexpr std::uint32_t W = 3, H = 2;
  // The image each layout must decode to, top row first with straight alpha. The pixel with alpha
  // 0 is black on purpose: multiplying by that alpha wipes out the colour, so the associated
  // layout could not give any other back.
  const std::uint8_t want[W * H * 4] = {200, 100, 50, 128, 10, 20, 30, 255, 0,   0, 0, 0,
                                        0,   0,   255, 255, 0, 255, 0,  64, 255, 0, 0, 255};
  // Lays out the samples in the order a file would store them. `at` gives, for each stored
  // position, the index of the wanted pixel that belongs there.
  auto stored = [&](auto&& at) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) {
        const std::uint8_t* p = want + 4 * at(x, y);
        v.insert(v.end(), p, p + 4);
      }
    return v;
  };
  // With two rows, stored row 0 is wanted row 1. Mirrored does the same for columns: stored column
  // 0 is wanted column 2.
  const auto bottom_up = stored([&](std::uint32_t x, std::uint32_t y) { return (H - 1 - y) * W + x; });
  const auto mirrored = stored([&](std::uint32_t x, std::uint32_t y) { return y * W + (W - 1 - x); });
  std::vector<std::uint8_t> premultiplied(want, want + sizeof want), with_extra;
  for (std::size_t i = 0; i < W * H; ++i) {
    // Multiplies the colour by alpha with rounding, leaving alpha itself alone. 200 at alpha 128
    // becomes (25600 + 127) / 255 = 100, and dividing back gives 100 / 128 = 0.781 against the
    // wanted 200 / 255 = 0.784. That loss is why this case is allowed a tolerance of 1 / 255.
    for (int c = 0; c < 3; ++c)
      premultiplied[4 * i + c] = static_cast<std::uint8_t>((want[4 * i + c] * want[4 * i + 3] + 127) / 255);
    with_extra.insert(with_extra.end(), want + 4 * i, want + 4 * i + 4);
    // A fifth sample that must not show up in the result; taking it for a colour or an alpha would
    // shift all that follows.
    with_extra.push_back(77);
  }
  struct Case {
    const char* name;
    Bytes bytes;
    float tolerance;
  };
  using test::TiffLayout;
  const Case cases[] = {
      {"planes in strips", test::tiff_fixture(W, H, 4, 8, SAMPLEFORMAT_UINT, want, {.separate = true}), 0},
      {"planes in tiles",
       test::tiff_fixture(W, H, 4, 8, SAMPLEFORMAT_UINT, want, {.tiled = true, .separate = true}), 0},
      {"bottom-up rows",
       test::tiff_fixture(W, H, 4, 8, SAMPLEFORMAT_UINT, bottom_up.data(), {.orientation = ORIENTATION_BOTLEFT}), 0},
      {"right-to-left columns",
       test::tiff_fixture(W, H, 4, 8, SAMPLEFORMAT_UINT, mirrored.data(), {.orientation = ORIENTATION_TOPRIGHT}), 0},
      {"associated alpha",
       test::tiff_fixture(W, H, 4, 8, SAMPLEFORMAT_UINT, premultiplied.data(), {.alpha = EXTRASAMPLE_ASSOCALPHA}),
       1.0f / 255},
      // Beyond what is read directly: through the library's RGBA reader.
      {"an extra sample past alpha", test::tiff_fixture(W, H, 5, 8, SAMPLEFORMAT_UINT, with_extra.data()), 1.0f / 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image img = decoded(c.bytes, true);
    ASSERT_EQ(img.width(), W);
    ASSERT_EQ(img.height(), H);
    ASSERT_TRUE(img.color());
    for (std::size_t i = 0; i < W * H * 4; ++i) EXPECT_NEAR(img.data()[i], want[i] / 255.0f, c.tolerance) << i;
  }

  // Planes of 16 bits keep every bit, and associated float alpha divides out.
  const std::uint16_t wide[8] = {1000, 40000, 65535, 32768, 3, 2, 1, 65535};
  const Image w16 = decoded(test::tiff_fixture(2, 1, 4, 16, SAMPLEFORMAT_UINT, wide, {.separate = true}), true);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w16.data()[i], wide[i] / 65535.0f) << i;
  // Dividing by the alpha of 0.5 doubles each colour, giving 0.5, 6 and -1. These are exact in
  // binary, and the last two show that nothing is clamped to 0..1.
  const float floats[4] = {0.25f, 3.0f, -0.5f, 0.5f};
  const Image f = decoded(
      test::tiff_fixture(1, 1, 4, 32, SAMPLEFORMAT_IEEEFP, floats, {.alpha = EXTRASAMPLE_ASSOCALPHA}), true);
  EXPECT_EQ(f.data()[0], 0.5f);
  EXPECT_EQ(f.data()[1], 6.0f);
  EXPECT_EQ(f.data()[2], -1.0f);
  EXPECT_EQ(f.data()[3], 0.5f);
}

// A BMP whose header gives a negative height stores its rows top first: it
// decodes to the same image as the usual bottom-up file.
TEST(ResourceImageBitmap, TopDownBmpDecodesLikeBottomUp) {
  constexpr std::uint32_t W = 3, H = 2;
  const std::uint8_t rgba[W * H * 4] = {200, 100, 50, 128, 10, 20, 30, 255, 0,   0, 0, 0,
                                        0,   0,   255, 255, 0, 255, 0,  64, 255, 0, 0, 255};
  // Three samples make a 24-bit file and four a 32-bit one.
  for (const int comps : {3, 4}) {
    SCOPED_TRACE(comps);
    std::vector<std::uint8_t> samples;
    // Takes the first `comps` samples of each pixel, so with 3 the alpha is left out.
    for (std::size_t i = 0; i < W * H; ++i) samples.insert(samples.end(), rgba + 4 * i, rgba + 4 * i + comps);
    const Bytes bottom_up = test::bmp_fixture(W, H, comps, samples.data());
    // The same file with its rows reversed and its height negated.
    Bytes top_down = bottom_up;
    // Bytes 10 to 13 of a BMP give the position of the pixel data, low byte first. Reading it
    // keeps the test independent of how long the fixture's header is.
    const std::uint32_t offset = top_down[10] | (top_down[11] << 8) | (top_down[12] << 16) | (top_down[13] << 24);
    // BMP rows are padded to a multiple of 4 bytes. Three pixels take 9 bytes at 24 bits and are
    // padded to 12; at 32 bits they take 12 as they are. Whole rows are moved, padding included.
    const std::size_t stride = (W * comps + 3) / 4 * 4;
    for (std::uint32_t y = 0; y < H; ++y)
      std::copy_n(bottom_up.begin() + offset + (H - 1 - y) * stride, stride, top_down.begin() + offset + y * stride);
    // Negation in two's complement: for 2 this gives 0xFFFFFFFE, which reads as -2 when signed.
    // The height sits at byte 22, low byte first.
    const std::uint32_t negated = ~H + 1;
    for (int b = 0; b < 4; ++b) top_down[22 + b] = static_cast<std::uint8_t>(negated >> (8 * b));

    const Image want = decoded(bottom_up, true), got = decoded(top_down, true);
    ASSERT_EQ(got.width(), W);
    ASSERT_EQ(got.height(), H);
    for (std::size_t i = 0; i < W * H * 4; ++i) {
      EXPECT_EQ(got.data()[i], want.data()[i]) << i;
      // For three samples the alpha has no counterpart in the file, so it is only compared between
      // the two decoded images.
      if (i % 4 < static_cast<std::size_t>(comps)) {
        EXPECT_EQ(got.data()[i], rgba[i] / 255.0f) << i;
      }
    }
  }
}

// A JPEG's Exif orientation turns its pixels the way they are meant to be
// seen. The fixture stores blocks A B C over D E F (16 pixels each).
TEST(ResourceImageBitmap, JpegExifOrientationTurnsThePixels) {
  // A to F in order: red, green, blue, yellow, cyan and white. They differ by a full step in at
  // least one channel, so JPEG loss cannot make one look like another.
  const Rgba colours[6] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
  const Image stored = Image::from_pixel_fn(48, 32, true, [&](std::uint32_t x, std::uint32_t y) {
    // The block row times 3 plus the block column: pixel (20, 20) lies in block 1 * 3 + 1 = 4,
    // which is E.
    return colours[y / 16 * 3 + x / 16];
  });
  auto jpg = encode_export_image(stored, "jpg", false, false);
  ASSERT_TRUE(jpg);
  // An APP1 segment right after the start of image: "Exif", a TIFF header
  // and one IFD entry, the orientation as a SHORT.
  auto with_orientation = [&](int orientation, bool big_endian) {
    // The byte-order mark, the number 42 and the offset 8 of the first directory, then the
    // directory itself: one entry, tag 0x0112, type 3 (SHORT), count 1. The value follows
    // separately because its layout depends on the byte order.
    Bytes tiff = big_endian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1}
                            : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0};
    const std::uint8_t v = static_cast<std::uint8_t>(orientation);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so the
    // big-endian value is 0, v and not the last byte of the field.
    const Bytes value = big_endian ? Bytes{0, v, 0, 0} : Bytes{v, 0, 0, 0};
    tiff.insert(tiff.end(), value.begin(), value.end());
    // The offset of the next directory; zero ends the chain.
    tiff.insert(tiff.end(), {0, 0, 0, 0});
    Bytes app1 = test::bytes_of("Exif");
    app1.insert(app1.end(), {0, 0});
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // The segment length counts its own two bytes but not the marker. Here that is 6 for the Exif
    // prefix, 26 for the TIFF part and 2 for the length: 34.
    const std::size_t length = app1.size() + 2;
    // The first two bytes are the start-of-image marker, which must stay first. The new segment
    // goes between it and the rest of the file.
    Bytes out(jpg->begin(), jpg->begin() + 2);
    out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpg->begin() + 2, jpg->end());
    return out;
  };
  struct Case {
    int orientation;
    bool big_endian;
    const char* blocks;  // the blocks as seen, rows top first
  };
  // 5 to 8 swap width and height, so their rows are two blocks wide and three high. 9 is outside
  // the defined range of 1 to 8 and must leave the pixels as stored, as 1 does. 6 is tried in both
  // byte orders.
  const Case cases[] = {{1, true, "ABC/DEF"}, {2, true, "CBA/FED"}, {3, false, "FED/CBA"}, {4, true, "DEF/ABC"},
                        {5, false, "AD/BE/CF"}, {6, true, "DA/EB/FC"},  {6, false, "DA/EB/FC"}, {7, true, "FC/EB/DA"},
                        {8, false, "CF/BE/AD"}, {9, true, "ABC/DEF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.orientation) + (c.big_endian ? " big-endian" : " little-endian"));
    const Image img = decoded(with_orientation(c.orientation, c.big_endian), true);
    const std::string_view blocks = c.blocks;
    // The first slash gives the blocks in a row. Adding 1 for the slash that the last row lacks
    // makes the rest divide evenly: DA/EB/FC has 8 characters, and (8 + 1) / (2 + 1) = 3 rows.
    const std::uint32_t across = static_cast<std::uint32_t>(blocks.find('/'));
    const std::uint32_t down = static_cast<std::uint32_t>((blocks.size() + 1) / (across + 1));
    ASSERT_EQ(img.width(), 16 * across);
    ASSERT_EQ(img.height(), 16 * down);
    for (std::uint32_t by = 0; by < down; ++by)
      for (std::uint32_t bx = 0; bx < across; ++bx) {
        const Rgba& want = colours[blocks[by * (across + 1) + bx] - 'A'];
        // Samples the centre of the block, 8 pixels in from its edges, because JPEG blurs and
        // rings where colours meet.
        const float* p = img.data() + 4 * ((16 * std::size_t{by} + 8) * img.width() + 16 * bx + 8);
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p[ch], want[ch], 0.05f) << bx << "," << by << " " << ch;
      }
  }
}

TEST(ResourceImageBitmap, DataIsCheckedAgainstTheLargestCompression) {
  // A flat HDR is written with the longest runs: exactly the least data
  // its size needs. One byte less is refused before any row is read.
  std::vector<float> flat(300 * 4 * 3, 0.5f);
  Bytes hdr = test::hdr_fixture(300, 4, flat.data());
  const Image img = decoded(hdr, true);
  // Pixel 1199 is the last of 300 by 4, so the whole file was read.
  EXPECT_EQ(img.data()[4 * 1199], 0.5f);
  // The missing byte makes the data shorter than even the longest runs could fill, which can be
  // told from the length alone.
  hdr.pop_back();
  auto r = decode(hdr, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "HDR pixel data is truncated");

  // A GIF frame partly off its screen: only the part on it is drawn, the
  // rest of the screen stays clear.
  const GifColorType palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  // A frame of 3 by 2 placed at column 2, row 2 of a 4 by 3 screen. Only the first two pixels of
  // its first row fit; the third falls off the right side and the second row lies below the
  // screen.
  const Image gif = decoded(test::gif_fixture(3, 2, {0, 1, 2, 3, 0, 1}, palette, -1, false, 2, 2, 4, 3), true);
  ASSERT_EQ(gif.width(), 4u);
  ASSERT_EQ(gif.height(), 3u);
  for (std::uint32_t i = 0; i < 12; ++i) {
    const float* p = gif.data() + 4 * i;
    // Row 2, columns 2 and 3: 2 * 4 + 2 = 10 and 11. They show the frame's indices 0 and 1, hence
    // palette[i - 10].
    if (i == 10 || i == 11) {
      const GifColorType& want = palette[i - 10];
      EXPECT_EQ(p[0], want.Red / 255.f) << i;
      EXPECT_EQ(p[1], want.Green / 255.f) << i;
      EXPECT_EQ(p[3], 1.0f) << i;
    } else {
      EXPECT_EQ(p[3], 0.0f) << i;
    }
  }
}

// ------------------------------------------------------------------ SVG

std::string svg(std::string_view attrs, std::string_view body) {
  // Declares the xlink prefix on the root, because a body that uses xlink:href without it would
  // fail to parse as XML.
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
         std::string(attrs) + ">" + std::string(body) + "</svg>";
}

std::string base64(const Bytes& in) {
  static constexpr char d[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Packs three bytes into 24 bits and writes them as four groups of 6. Bytes past the end count
  // as zero and their digits are written as =, so the single byte M (0x4D) gives TQ==.
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::uint32_t v = (in[i] << 16) | ((i + 1 < in.size() ? in[i + 1] : 0) << 8) | (i + 2 < in.size() ? in[i + 2] : 0);
    out += d[v >> 18];
    out += d[(v >> 12) & 63];
    out += i + 1 < in.size() ? d[(v >> 6) & 63] : '=';
    out += i + 2 < in.size() ? d[v & 63] : '=';
  }
  return out;
}

// Zero means that nothing at all was drawn. It reads every fourth float, so it is meant for colour
// images, which is what the SVG tests get.
float max_alpha(const Image& img) {
  float m = 0;
  for (std::size_t i = 0; i < img.pixel_count(); ++i) m = std::max(m, img.data()[4 * i + 3]);
  return m;
}

TEST(ResourceImageSvg, PixelSizeIsTheDrawingsOwnRounded) {
  // 10.5 is rounded up to 11. 0.2 would round to 0 but gives 1, so a drawing has at least one
  // pixel in each direction.
  const Image img = decoded(test::bytes_of(svg("width=\"10.5\" height=\"0.2\"", "")), false);
  EXPECT_EQ(img.width(), 11u);
  EXPECT_EQ(img.height(), 1u);
  EXPECT_TRUE(img.color());
  // Without width and height the size comes from the viewBox.
  const Image box = decoded(test::bytes_of(svg("viewBox=\"0 0 30 20\"", "")), false);
  EXPECT_EQ(box.width(), 30u);
  EXPECT_EQ(box.height(), 20u);
}

TEST(ResourceImageSvg, LimitsAndParseErrors) {
  struct Case {
    std::string text;
    std::string message;
  };
  std::string big = svg("width=\"10\" height=\"10\"", "");
  // Pads with spaces after the closing tag to one byte past 16 MiB. The drawing itself is small
  // and valid, so just the length can be the reason for the refusal.
  big.resize(16 * 1024 * 1024 + 1, ' ');
  const std::vector<Case> cases = {
      {svg("width=\"9000\" height=\"10\"", ""), "SVG exceeds 8192 pixels"},
      {big, "SVG exceeds the 16 MiB limit"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><rect></svg>",
       "SVG data parsing failed cause "},
      // Invalid UTF-8 after the first 4096 bytes (before, it would not be taken for SVG).
      {svg("width=\"10\" height=\"10\"", "<!--" + std::string(5000, '-') + "\xff-->"), "provided data has not an UTF-8 encoding"},
      {"<html><svg width=\"10\" height=\"10\"/></html>", "SVG data parsing failed cause the root element is not svg"},
      {svg("width=\"50%\" height=\"50%\"", ""), "SVG has an invalid size"},
  };
  for (const Case& c : cases) {
    auto r = decode(test::bytes_of(c.text), false);
    ASSERT_FALSE(r) << c.message;
    // Compares only as much as the expected message has, so the parser's own details after "cause
    // " are left open.
    EXPECT_EQ(r.error().substr(0, c.message.size()), c.message);
  }
}

TEST(ResourceImageSvg, ElementsNestAtMost128Levels) {
  // The root, `groups` groups and a rectangle.
  auto nested = [](std::size_t groups) {
    std::string body;
    for (std::size_t i = 0; i < groups; ++i) body += "<g>";
    body += "<rect width=\"2\" height=\"2\" fill=\"red\"/>";
    for (std::size_t i = 0; i < groups; ++i) body += "</g>";
    return body;
  };
  // 126 groups make exactly 128 levels. The opaque pixel shows that the innermost rectangle was
  // really drawn; 127 groups make 129 levels and are refused.
  const Image img = decoded(test::bytes_of(svg("width=\"2\" height=\"2\"", nested(126))), false);
  EXPECT_EQ(img.data()[3], 1.0f);
  auto r = decode(test::bytes_of(svg("width=\"2\" height=\"2\"", nested(127))), false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "SVG exceeds the 128-level nesting limit");
  // Inside an embedded drawing, where the limit counts afresh, too deep a
  // drawing is not drawn; the outer one is.
  const std::string deep = svg("width=\"2\" height=\"2\"", nested(127));
  // Wraps the drawing that was refused above. Decoding the outer one must succeed, which `decoded`
  // checks, and the too deep inner one leaves it empty.
  const Image outer = decoded(test::bytes_of(svg("width=\"2\" height=\"2\"",
                                                 "<image width=\"2\" height=\"2\" href=\"data:image/svg+xml;base64," +
                                                     base64(test::bytes_of(deep)) + "\"/>")),
                              false);
  EXPECT_EQ(max_alpha(outer), 0.0f);
}

TEST(ResourceImageSvg, SemiTransparentRedIsUnpremultiplied) {
  const Image img = decoded(
      test::bytes_of(svg("width=\"4\" height=\"4\"", "<rect width=\"4\" height=\"4\" fill=\"#ff0000\" opacity=\"0.5\"/>")),
      true);
  // Half-transparent red is 0.5 in premultiplied form. The expected 1.0 shows that the colour was
  // divided by its alpha again.
  EXPECT_NEAR(img.data()[0], 1.0f, 0.01f);
  EXPECT_EQ(img.data()[1], 0.0f);
  EXPECT_NEAR(img.data()[3], 0.5f, 0.01f);
}

TEST(ResourceImageSvg, OnlyEmbeddedDrawingsAreDrawn) {
  // logo.png exists beside the process, yet is never read.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  // A white opaque pixel: if it were drawn by any of the routes below, the alpha would no longer
  // be 0.
  const Bytes png = test::png_fixture(1, 1, PNG_FORMAT_RGBA, white);
  const std::string dir = ::testing::TempDir();
  {
    FILE* f = std::fopen((dir + "/logo.png").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  const std::string inner = svg("width=\"8\" height=\"8\"", "<rect width=\"8\" height=\"8\" fill=\"#00ff00\"/>");
  const std::string png_url = "data:image/png;base64," + base64(png);
  struct Case {
    std::string body;
    bool drawn;
  };
  // Links to files, embedded bitmaps and text are left out without an error, so each case decodes
  // and differs only in whether anything shows. The embedded SVG is the one that must appear;
  // without it, a decoder that drew no images at all would pass.
  const std::vector<Case> cases = {
      {"<image width=\"8\" height=\"8\" xlink:href=\"logo.png\"/>", false},
      {"<image width=\"8\" height=\"8\" href=\"file://" + dir + "/logo.png\"/>", false},
      {"<image width=\"8\" height=\"8\" href=\"" + png_url + "\"/>", false},
      {"<text x=\"0\" y=\"8\" font-size=\"8\">Hi</text>", false},
      {"<image width=\"8\" height=\"8\" href=\"data:image/svg+xml;base64," + base64(test::bytes_of(inner)) + "\"/>", true},
      // A drawing inside a drawing is filtered the same way.
      {"<image width=\"8\" height=\"8\" href=\"data:image/svg+xml;base64," +
           base64(test::bytes_of(svg("width=\"8\" height=\"8\"",
                                     "<image width=\"8\" height=\"8\" href=\"" + png_url + "\"/>"))) +
           "\"/>",
       false},
  };
  for (const Case& c : cases) {
    // Cut to 80 characters, since the embedded data makes some bodies long.
    SCOPED_TRACE(c.body.substr(0, 80));
    const Image img = decoded(test::bytes_of(svg("width=\"8\" height=\"8\"", c.body)), false);
    ASSERT_EQ(img.width(), 8u);
    if (c.drawn) {
      // Pixel 27 is column 3 of row 3 in the 8 by 8 image, inside the green rectangle.
      EXPECT_EQ(img.data()[4 * 27 + 1], 1.0f);
      EXPECT_EQ(img.data()[4 * 27 + 3], 1.0f);
    } else {
      EXPECT_EQ(max_alpha(img), 0.0f);
    }
  }
}

// ------------------------------------------------------------ malformed input

std::uint64_t next_random(std::uint64_t& s) {
  // A xorshift generator: each call changes the caller's state and returns it. The state must not
  // be zero, because every step would then leave it at zero.
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

TEST(ResourceImageMalformed, MutatedFixturesNeverCrashAndAlwaysExplain) {
  std::vector<std::uint8_t> rgba(24 * 20 * 4);
  // Wraps at 256, giving varied bytes that are the same in each run.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const Image src = Image::from_pixel_fn(24, 20, true, [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = rgba.data() + 4 * (y * 24 + x);
    return Rgba{p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
  });
  std::vector<float> rgb(24 * 20 * 3, 0.75f);
  const GifColorType palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
  std::vector<std::uint8_t> indices(24 * 20);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
  std::vector<std::uint16_t> grey(24 * 20, 1234);
  test::DdsPixelFormat bgra{0x41, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000}};
  // 24 by 20 pixels are 6 by 5 blocks of 4 by 4, at 16 bytes each: 480 bytes. BC1 uses 8 bytes to
  // a block, so its fixture takes the first 240.
  Bytes blocks(6 * 5 * 16);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i * 91 + 7);

  std::vector<std::pair<std::string, Bytes>> fixtures = {
      {"png", test::png_fixture(24, 20, PNG_FORMAT_RGBA, rgba.data())},
      {"jpg", *encode_export_image(src, "jpg", false, false)},
      {"gif", test::gif_fixture(24, 20, indices, palette, 1)},
      {"webp", test::webp_fixture(24, 20, rgba.data())},
      {"tiff", test::tiff_fixture(24, 20, 4, 8, SAMPLEFORMAT_UINT, rgba.data())},
      {"tiled tiff", test::tiff_fixture(24, 20, 4, 8, SAMPLEFORMAT_UINT, rgba.data(), {.tiled = true})},
      {"exr", *encode_export_image(src, "exr", false, false)},
      {"hdr", test::hdr_fixture(24, 20, rgb.data())},
      {"bmp", test::bmp_fixture(24, 20, 4, rgba.data())},
      {"pgm", test::pgm_fixture(24, 20, grey, true)},
      {"dds masks", test::dds_file(24, 20, bgra, Bytes(rgba.begin(), rgba.end()))},
      {"dds bc7", test::dds_file(24, 20, {}, blocks, 98)},
      {"dds bc6h", test::dds_file(24, 20, {}, blocks, 96)},
      {"dds bc1", test::dds_file(24, 20, {0x4, test::fourcc_of("DXT1")}, Bytes(blocks.begin(), blocks.begin() + 240))},
      {"svg", test::bytes_of(svg("width=\"24\" height=\"20\"",
                                 "<rect width=\"10\" height=\"10\" fill=\"red\"/><circle cx=\"5\" cy=\"5\" r=\"3\"/>"))},
  };
  // A fixed seed, so a failure comes back in the next run. The state runs on from one fixture to
  // the next, so adding or moving a fixture changes the damage done to those after it.
  std::uint64_t seed = 0x9e3779b97f4a7c15ull;
  for (const auto& [name, original] : fixtures) {
    SCOPED_TRACE(name);
    // An empty fixture would make the modulo below divide by zero.
    ASSERT_FALSE(original.empty());
    // Each fixture must decode before it is damaged; otherwise the trials would be testing a file
    // that was never valid.
    ASSERT_TRUE(decode(original, false).has_value()) << decode(original, false).error();
    for (int trial = 0; trial < 150; ++trial) {
      Bytes b = original;
      // The trials take turns at three kinds of damage: 0 cuts the file short, 1 changes bytes
      // near the start and 2 changes bytes anywhere. With 150 trials each kind gets 50.
      if (trial % 3 == 0) {
        // The new length runs from 0 to one less than the old one, so the file is shortened each
        // time and may end up empty.
        b.resize(next_random(seed) % b.size());
      } else {
        // One to eight writes. A position may come up twice, and a new byte may equal the old one,
        // so a trial can leave the file as it was.
        const int flips = 1 + static_cast<int>(next_random(seed) % 8);
        for (int f = 0; f < flips; ++f) {
          // Mostly the header, where sizes and layouts live.
          const std::size_t span = (trial % 3 == 1) ? std::min<std::size_t>(b.size(), 160) : b.size();
          // The right side of an assignment is evaluated first since C++17, so the value is drawn
          // before the position. That keeps the sequence the same across compilers.
          b[next_random(seed) % span] = static_cast<std::uint8_t>(next_random(seed));
        }
      }
      auto r = decode(b, false);
      // Damage may go unnoticed, so both results are allowed: an error must carry a text, and an
      // image must be at least one pixel wide.
      if (!r) EXPECT_FALSE(r.error().empty()) << trial;
      else EXPECT_GE(r->width(), 1u);
    }
  }
}

}  // namespace resource_image_tests
}  // namespace olv
