/*
 * Turns the raw bytes of an image resource into a float Image, choosing the decoder from the
 * content alone. DDS magic is tested first, then text that looks like SVG, and whatever remains
 * goes to the bitmap sniffer. Bitmap decoders share one size check and yield a RawBitmap of 8-bit,
 * 16-bit or float samples, which a template for that depth converts row by row to one grey channel
 * or to RGBA. Failures come back as error strings, and exceptions thrown inside a decoder path are
 * turned into such strings as well.
 */
#include "formats/codecs/resource_image.hpp"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/dds.hpp"
#include "formats/codecs/srgb_decode.hpp"
#include "formats/codecs/svg_decode.hpp"

namespace olv {

namespace {

using codecs::RawBitmap;
using codecs::SampleDepth;

// Text of the first 4096 bytes (all when fewer) that is valid UTF-8 and
// contains "<svg".
bool looks_like_svg(std::span<const std::uint8_t> bytes) {
  const std::size_t n = std::min<std::size_t>(bytes.size(), 4096);
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()), n);
  // The UTF-8 test keeps binary data that merely happens to contain "<svg" off the SVG path. Empty
  // input has no match and gives false.
  return is_valid_utf8(head) && head.find("<svg") != std::string_view::npos;
}

// Reads samples as floats: integers divided by their largest value, or
// through the sRGB table for colour channels when `srgb`.
template <SampleDepth D>
struct SampleReader {
  // Held by reference, so the bitmap must outlive the reader.
  const RawBitmap& b;
  const float* table;  // sRGB decoding, or null

  SampleReader(const RawBitmap& bitmap, bool srgb) : b(bitmap), table(nullptr) {
    if constexpr (D == SampleDepth::U8) table = srgb ? codecs::srgb8_table() : nullptr;
    if constexpr (D == SampleDepth::U16) table = srgb ? codecs::srgb16_table() : nullptr;
  }
  // Full scale maps to exactly 1: 255 in U8 and 65535 in U16 both give 1.0. Float samples pass
  // unscaled, so they may lie outside 0 to 1.
  float plain(std::size_t i) const {
    if constexpr (D == SampleDepth::U8) return static_cast<float>(b.u8[i]) / 255.0f;
    else if constexpr (D == SampleDepth::U16) return static_cast<float>(b.u16[i]) / 65535.0f;
    else return b.f32[i];
  }
  // The sample value itself is the table index, so no division comes before the lookup.
  float colour(std::size_t i) const {
    if constexpr (D == SampleDepth::U8) return table ? table[b.u8[i]] : plain(i);
    else if constexpr (D == SampleDepth::U16) return table ? table[b.u16[i]] : plain(i);
    else return b.f32[i];
  }
};

template <SampleDepth D>
Image to_image(const RawBitmap& b, bool linear) {
  const std::uint32_t c = b.channels, w = b.width;
  if (c <= 2) {
    // Grey keeps its one channel, never converted; alpha is dropped.
    const SampleReader<D> in(b, false);
    return Image::from_row_fn(w, b.height, false, [&](std::uint32_t y, std::span<float> row) {
      const std::size_t base = std::size_t{y} * w * c;
      // With alpha present the step is 2: for w = 3, row 1 starts at sample 6 and pixel 2 reads
      // sample 10, passing over its alpha at 11.
      for (std::uint32_t x = 0; x < w; ++x) row[x] = in.plain(base + std::size_t{x} * c);
    });
  }
  // Float samples are taken as linear already, whatever the caller's flag says.
  const SampleReader<D> in(b, !linear && D != SampleDepth::F32);
  return Image::from_row_fn(w, b.height, true, [&](std::uint32_t y, std::span<float> row) {
    const std::size_t base = std::size_t{y} * w * c;
    for (std::uint32_t x = 0; x < w; ++x) {
      // Source and output steps differ: with w = 5 and c = 3, pixel 4 of row 2 reads from sample
      // 30 + 12 = 42 but writes from float 16 of its row.
      const std::size_t i = base + std::size_t{x} * c;
      float* out = row.data() + 4 * std::size_t{x};
      out[0] = in.colour(i);
      out[1] = in.colour(i + 1);
      out[2] = in.colour(i + 2);
      // Alpha is coverage, not colour, so it skips the sRGB table; three-channel images become
      // opaque.
      out[3] = c == 4 ? in.plain(i + 3) : 1.0f;
    }
  });
}

std::expected<Image, std::string> decode_bitmap(std::span<const std::uint8_t> bytes, bool linear) {
  using codecs::BitmapFormat;
  auto format = codecs::sniff_bitmap(bytes);
  if (!format) return std::unexpected(format.error());
  // Handed to the decoders so that they can refuse a size read from the header before allocating
  // pixels for it.
  const codecs::SizeCheck check = [](std::uint64_t w, std::uint64_t h) -> std::expected<void, std::string> {
    if (w < 1 || h < 1 || w > kMaxImageSide || h > kMaxImageSide)
      return std::unexpected(std::to_string(w) + "x" + std::to_string(h) + " is outside 1..=" +
                             std::to_string(kMaxImageSide) + " pixels");
    return {};
  };
  // Starts as a default bitmap, not an error, so a format without a case below would carry on as
  // if it had decoded.
  std::expected<RawBitmap, std::string> raw;
  switch (*format) {
    case BitmapFormat::Png: raw = codecs::decode_png(bytes, check); break;
    case BitmapFormat::Jpeg: raw = codecs::decode_jpeg(bytes, check); break;
    case BitmapFormat::Gif: raw = codecs::decode_gif(bytes, check); break;
    case BitmapFormat::WebP: raw = codecs::decode_webp(bytes, check); break;
    case BitmapFormat::Tiff: raw = codecs::decode_tiff(bytes, check); break;
    case BitmapFormat::Exr: raw = codecs::decode_exr(bytes, check); break;
    case BitmapFormat::Hdr: raw = codecs::decode_hdr(bytes, check); break;
    case BitmapFormat::Bmp: raw = codecs::decode_bmp(bytes, check); break;
    case BitmapFormat::Pnm: raw = codecs::decode_pnm(bytes, check); break;
  }
  if (!raw) return std::unexpected(raw.error());
  switch (raw->depth) {
    case SampleDepth::U8: return to_image<SampleDepth::U8>(*raw, linear);
    case SampleDepth::U16: return to_image<SampleDepth::U16>(*raw, linear);
    case SampleDepth::F32: return to_image<SampleDepth::F32>(*raw, linear);
  }
  return std::unexpected(std::string("the decoder failed on this file"));
}

// Runs one decoder path; any exception it lets out becomes `crash_text`.
template <class F>
std::expected<Image, std::string> guarded(const char* crash_text, F&& f) {
  // Errors that f returns pass through unchanged; only a throw, such as a failed allocation, is
  // replaced by the fixed text.
  try {
    return f();
  } catch (...) {
    return std::unexpected(std::string(crash_text));
  }
}

}  // namespace

std::expected<Image, std::string> decode_resource_image(std::span<const std::uint8_t> bytes, bool linear) {
  // The length test must come first, as memcmp reads four bytes.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0)
    return guarded("DDS decoder failed", [&] { return codecs::decode_dds(bytes, linear); });
  // The linear flag has no effect on SVG input.
  if (looks_like_svg(bytes)) return guarded("SVG decoder failed", [&] { return codecs::decode_svg(bytes); });
  return guarded("the decoder failed on this file", [&] { return decode_bitmap(bytes, linear); });
}

}  // namespace olv
