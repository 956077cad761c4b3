#pragma once
// The bitmap codecs behind resource decoding: each reads its header first,
// lets the caller check the size, and only then decodes the samples.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace olv::codecs {

enum class BitmapFormat { Png, Jpeg, Gif, WebP, Tiff, Exr, Hdr, Bmp, Pnm };

// The format whose signature starts the bytes, if any.
std::expected<BitmapFormat, std::string> sniff_bitmap(std::span<const std::uint8_t> bytes);

enum class SampleDepth { U8, U16, F32 };

// Decoded samples, rows top first without gaps: 1 (grey), 2 (grey, alpha),
// 3 (RGB) or 4 (RGBA) channels, of one depth. Only the vector of that depth
// is filled.
struct RawBitmap {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;
  SampleDepth depth = SampleDepth::U8;
  std::vector<std::uint8_t> u8;
  std::vector<std::uint16_t> u16;
  std::vector<float> f32;
};

// Called with the header's size before any sample is decoded; an error text
// stops the decoder and is returned as it stands.
using SizeCheck = std::function<std::expected<void, std::string>(std::uint64_t width, std::uint64_t height)>;

std::expected<RawBitmap, std::string> decode_png(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_gif(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_webp(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_tiff(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_exr(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_hdr(std::span<const std::uint8_t> bytes, const SizeCheck& check);
// Binary PNM: P5 (grey) and P6 (RGB), 8 or 16 bits.
std::expected<RawBitmap, std::string> decode_pnm(std::span<const std::uint8_t> bytes, const SizeCheck& check);
std::expected<RawBitmap, std::string> decode_bmp(std::span<const std::uint8_t> bytes, const SizeCheck& check);

}  // namespace olv::codecs

namespace olv::codecs {

// OpenEXR bytes of 32-bit float R, G, B channels (width × height × 3 floats).
std::expected<std::vector<std::uint8_t>, std::string> encode_exr_rgb(const float* rgb, std::uint32_t width,
                                                                     std::uint32_t height);

}  // namespace olv::codecs
