/*
 * Checks image export by encoding small images and reading the bytes back with stb_image, libwebp
 * and OpenEXR. The pixel helpers build an Image, encoded() turns it into file bytes, and the
 * readers flatten those into sample vectors that the tests compare with worked values. Integer
 * formats are expected to clamp and round, float formats to keep the range they can hold. The last
 * test skips Image and hands raw sample buffers to encode_png_samples.
 */
#include "formats/codecs/export_image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <Iex.h>
#include <stb_image.h>
#include <webp/decode.h>

namespace olv {
namespace export_image_tests {

using Bytes = std::vector<std::uint8_t>;

// ASSERT macros need a void function, so a failed encode is recorded with EXPECT_TRUE and an empty
// buffer goes back to the caller. The error text is evaluated only on failure.
Bytes encoded(const Image& img, std::string_view ext, bool sixteen = false, bool to_srgb = false) {
  auto r = encode_export_image(img, ext, sixteen, to_srgb);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? *r : Bytes{};
}

Image colour_pixels(std::vector<Rgba> px) {
  return Image::from_pixel_fn(static_cast<std::uint32_t>(px.size()), 1, true,
                              [&](std::uint32_t x, std::uint32_t) { return px[x]; });
}
// Only the first member of each Rgba carries the sample. The zeros beside it, alpha included, must
// not show up in a file.
Image grey_pixels(std::vector<float> px) {
  return Image::from_pixel_fn(static_cast<std::uint32_t>(px.size()), 1, false,
                              [&](std::uint32_t x, std::uint32_t) { return Rgba{px[x], 0, 0, 0}; });
}

// Decoded by stb_image: samples and channel count as stored.
struct Stb {
  int w = 0, h = 0, comp = 0;
  std::vector<int> samples;
};
// The flag must match the stored depth: the 8-bit loader would reduce 16-bit PNG samples to 8
// bits. Asking for 0 channels turns off stb's channel conversion, so comp also gives the stride of
// the samples.
Stb read_stb(const Bytes& b, bool sixteen = false) {
  Stb s;
  const int len = static_cast<int>(b.size());
  if (sixteen) {
    std::unique_ptr<stbi_us, void (*)(void*)> p(stbi_load_16_from_memory(b.data(), len, &s.w, &s.h, &s.comp, 0),
                                                stbi_image_free);
    // A failed load returns null and leaves samples empty, so the caller's comparison fails
    // instead of reading through null.
    if (p) s.samples.assign(p.get(), p.get() + s.w * s.h * s.comp);
  } else {
    std::unique_ptr<stbi_uc, void (*)(void*)> p(stbi_load_from_memory(b.data(), len, &s.w, &s.h, &s.comp, 0),
                                                stbi_image_free);
    if (p) s.samples.assign(p.get(), p.get() + s.w * s.h * s.comp);
  }
  return s;
}

std::vector<float> read_hdr(const Bytes& b, int* comp) {
  int w = 0, h = 0;
  std::unique_ptr<float, void (*)(void*)> p(
      stbi_loadf_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, comp, 0), stbi_image_free);
  return p ? std::vector<float>(p.get(), p.get() + w * h * *comp) : std::vector<float>{};
}

// Feeds OpenEXR from memory. It holds a reference, so the byte vector must outlive the stream.
class ExrIn final : public Imf::IStream {
 public:
  explicit ExrIn(const Bytes& b) : Imf::IStream("test"), b_(b) {}
  bool read(char c[], int n) override {
    // The stream contract is to throw when fewer than n bytes remain and to return false once the
    // end is reached. With 10 bytes and pos_ at 6, reading 4 succeeds and returns false, while
    // reading 5 throws.
    if (pos_ + static_cast<std::size_t>(n) > b_.size()) throw IEX_NAMESPACE::InputExc("short");
    std::memcpy(c, b_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::size_t>(n);
    return pos_ < b_.size();
  }
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t p) override { pos_ = p; }

 private:
  const Bytes& b_;
  std::size_t pos_ = 0;
};

// R, G, B per pixel and whether the file has an alpha channel.
std::vector<float> read_exr(const Bytes& b, bool* has_alpha) {
  // The stream is declared before the file so that it is destroyed after it; InputFile reads
  // through it until then.
  ExrIn in(b);
  Imf::InputFile file(in);
  const Imath::Box2i dw = file.header().dataWindow();
  // The data window is inclusive at both ends: 0 to 1 is two pixels wide.
  const int w = dw.max.x - dw.min.x + 1, h = dw.max.y - dw.min.y + 1;
  *has_alpha = file.header().channels().findChannel("A") != nullptr;
  std::vector<float> rgb(static_cast<std::size_t>(w * h * 3));
  Imf::FrameBuffer fb;
  // Interleaves the planes: channel c starts c floats in, pixels are 12 bytes (three floats) apart
  // and rows 12 * w. OpenEXR fills a channel missing from the file with 0, so a grey export passes
  // only if it writes R, G and B.
  for (int c = 0; c < 3; ++c)
    fb.insert(std::string(1, "RGB"[c]),
              Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgb.data() + c), 12, 12 * static_cast<std::size_t>(w)));
  file.setFrameBuffer(fb);
  file.readPixels(dw.min.y, dw.max.y);
  return rgb;
}

TEST(ExportImage, ExtensionChoosesTheFormat) {
  const Image img = colour_pixels({{0.5f, 0.5f, 0.5f, 1.f}});
  const Bytes png = encoded(img, "..PNG");
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), "\x89PNG", 4), 0);
  EXPECT_EQ(encoded(img, ".jpeg")[0], 0xff);
  for (const char* tif : {"tif", ".TIF"}) EXPECT_EQ(std::memcmp(encoded(img, tif).data(), "II*\0", 4), 0) << tif;
  // The empty string and "." both end up as an empty name in the message. "tiff" is refused
  // although "tif" is accepted.
  for (const char* bad : {"psd", "", ".", "gif", "tiff"}) {
    auto r = encode_export_image(img, bad, false, false);
    ASSERT_FALSE(r);
    std::string_view e(bad);
    while (!e.empty() && e.front() == '.') e.remove_prefix(1);
    EXPECT_EQ(r.error(), "unsupported export format `" + std::string(e) + "`");
  }
  // The trimmed extension is shown lower-cased.
  EXPECT_EQ(encode_export_image(img, ".TIFF", false, false).error(), "unsupported export format `tiff`");
}

TEST(ExportImage, IntegerSamplesRoundAfterClampingWithOptionalTransfer) {
  const Image img = colour_pixels({{0.5f, 0.5f, 0.5f, 0.25f}, {-0.2f, 1.7f, NAN, 1.f}});
  const Stb plain = read_stb(encoded(img, "png"));
  ASSERT_EQ(plain.comp, 4);
  // 0.5 * 255 = 127.5 rounds up to 128 and 0.25 * 255 = 63.75 to 64. NaN is stored as 0.
  EXPECT_EQ(plain.samples, (std::vector<int>{128, 128, 128, 64, 0, 255, 0, 255}));
  const Stb srgb = read_stb(encoded(img, "png", false, true));
  // The sRGB curve takes 0.5 to about 0.7354, which is 187.5 and a little more in bytes, hence
  // 188. Alpha stays at 64.
  EXPECT_EQ(srgb.samples, (std::vector<int>{188, 188, 188, 64, 0, 255, 0, 255}));
  const Stb wide = read_stb(encoded(img, "png", true, false), true);
  EXPECT_EQ(wide.samples, (std::vector<int>{32768, 32768, 32768, 16384, 0, 65535, 0, 65535}));

  // Grey with the transfer asked is stored unchanged, 8 or 16 bits.
  const Image grey = grey_pixels({0.5f, 1.7f});
  const Stb g = read_stb(encoded(grey, "png", false, true));
  EXPECT_EQ(g.comp, 1);
  EXPECT_EQ(g.samples, (std::vector<int>{128, 255}));
  EXPECT_EQ(read_stb(encoded(grey, "png", true, true), true).samples, (std::vector<int>{32768, 65535}));
}

// Every 8-bit format read back by an independent decoder: alpha kept except
// by jpg.
TEST(ExportImage, EightBitFormatsDecodeToTheWrittenSamples) {
  // x / 15 lands on the exact byte 17 * x, and different ramps in red and green expose swapped
  // axes or channels. The alternating half alpha would reveal premultiplied colour.
  const Image img = Image::from_pixel_fn(16, 16, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{x / 15.f, y / 15.f, 0.5f, (x + y) % 2 ? 1.f : 0.5f};
  });
  // quantize_byte is the reference here, so this test covers channel order and layout; the literal
  // values in the test above pin the rounding itself.
  const Bytes expect_bytes = [&] {
    Bytes b;
    for (std::size_t i = 0; i < img.float_count(); ++i) b.push_back(quantize_byte(img.data()[i]));
    return b;
  }();
  for (const char* ext : {"png", "tga", "bmp"}) {
    SCOPED_TRACE(ext);
    const Stb s = read_stb(encoded(img, ext));
    ASSERT_EQ(s.comp, 4);
    ASSERT_EQ(s.w, 16);
    for (std::size_t i = 0; i < expect_bytes.size(); ++i) ASSERT_EQ(s.samples[i], expect_bytes[i]) << i;
  }
  {
    const Bytes webp = encoded(img, "webp");
    int w = 0, h = 0;
    std::uint8_t* px = WebPDecodeRGBA(webp.data(), webp.size(), &w, &h);
    ASSERT_NE(px, nullptr);
    // Exact equality demands lossless WebP.
    EXPECT_EQ(Bytes(px, px + w * h * 4), expect_bytes);
    WebPFree(px);
  }
  const Stb jpg = read_stb(encoded(img, "jpg"));
  ASSERT_EQ(jpg.comp, 3);
  // JPEG is lossy, hence the tolerance of 20. The strides differ because the file has three
  // channels and the source four.
  for (std::size_t i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(jpg.samples[3 * i + c], expect_bytes[4 * i + c], 20) << i;
  // Grey stays one channel where the format allows it.
  EXPECT_EQ(read_stb(encoded(grey_pixels({0.2f, 0.8f}), "jpg")).comp, 1);
  EXPECT_EQ(read_stb(encoded(grey_pixels({0.2f, 0.8f}), "tga")).comp, 1);
}

TEST(ExportImage, FloatFormatsKeepValuesAndDropAlpha) {
  // The second pixel has zero alpha but bright colour, which must survive although alpha is
  // dropped.
  const Image img = colour_pixels({{-0.2f, 1.7f, 0.5f, 0.25f}, {2.0f, 0.25f, 0.125f, 0.f}});
  bool alpha = true;
  const std::vector<float> exr = read_exr(encoded(img, "exr"), &alpha);
  EXPECT_FALSE(alpha);
  // Exact equality needs 32-bit storage: -0.2f and 1.7f would change if stored as half floats.
  EXPECT_EQ(exr, (std::vector<float>{-0.2f, 1.7f, 0.5f, 2.0f, 0.25f, 0.125f}));
  // The transfer on colour channels; float storage keeps values above 1.
  const std::vector<float> exr_srgb = read_exr(encoded(img, "exr", false, true), &alpha);
  // Negative input falls on the linear segment of the sRGB curve, so it is scaled by 12.92 and not
  // clamped.
  EXPECT_FLOAT_EQ(exr_srgb[0], 12.92f * -0.2f);
  EXPECT_FLOAT_EQ(exr_srgb[1], 1.055f * std::pow(1.7f, 0.41666666f) - 0.055f);

  // RGBE holds neither negatives nor alpha: -0.2 is written as 0.
  int comp = 0;
  const std::vector<float> hdr = read_hdr(encoded(img, "hdr"), &comp);
  EXPECT_EQ(comp, 3);
  // RGBE shares one exponent per pixel. With a maximum of 1.7 the step is 1/128, so 0.5 is exact
  // but 1.7 is not; hdr[1] is therefore compared with itself here and by tolerance below.
  EXPECT_EQ(hdr, (std::vector<float>{0.0f, hdr[1], 0.5f, 2.0f, 0.25f, 0.125f}));
  EXPECT_NEAR(hdr[1], 1.7f, 0.01f);

  // Grey goes to all three channels.
  const std::vector<float> g = read_exr(encoded(grey_pixels({0.3f, -1.f}), "exr"), &alpha);
  EXPECT_EQ(g, (std::vector<float>{0.3f, 0.3f, 0.3f, -1.f, -1.f, -1.f}));
}

TEST(ExportImage, SixteenBitOnlyChangesPng) {
  // Whole files are compared, so these encoders must also give the same bytes on each run. tif is
  // not in the list, since its samples do follow the requested depth.
  const Image img = colour_pixels({{0.1f, 0.6f, 0.9f, 0.5f}});
  for (const char* ext : {"jpg", "webp", "tga", "bmp", "hdr", "exr"})
    EXPECT_EQ(encoded(img, ext, true, false), encoded(img, ext, false, false)) << ext;
}

// Samples that cannot make an image of the asked size are refused before
// the PNG writer reads past them.
TEST(ExportImage, PngSamplesTooFewOrOverflowingAreABadBuffer) {
  const Bytes samples(24, 0x80);
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height, channels;
    bool sixteen, ok;
  };
  // A 2 × 2 RGB image needs 12 bytes, or 24 at 16 bits. One byte less fails and surplus bytes are
  // accepted. In the last case the needed size exceeds 64 bits and must be refused, not measured
  // by a wrapped product.
  for (const Case& c : {Case{11, 2, 2, 3, false, false}, Case{12, 2, 2, 3, false, true},
                        Case{24, 2, 2, 3, false, true}, Case{23, 2, 2, 3, true, false},
                        Case{24, 2, 2, 3, true, true}, Case{24, 0xFFFFFFFFu, 0xFFFFFFFFu, 4, true, false}}) {
    const auto png = encode_png_samples({std::span(samples).first(c.bytes), c.width, c.height, c.channels, c.sixteen,
                                         false}, true);
    EXPECT_EQ(png.has_value(), c.ok) << c.bytes << " bytes, " << c.width << " wide";
    if (!c.ok && !png) {
      EXPECT_EQ(png.error(), "bad buffer");
    }
  }
  EXPECT_EQ(bad_buffer_failure(), "bad buffer");
}

}  // namespace export_image_tests
}  // namespace olv
