#pragma once
// Encoding of cooked images into bitmap file bytes, the format chosen by the
// output's extension. Nothing is written to disk here.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.hpp"

namespace olv {

// Extensions (leading dots ignored, ASCII case-insensitive): png (8-bit, or
// 16-bit with `sixteen_bit`), jpg/jpeg (quality 75, no alpha), webp
// (lossless), tga (run-length), bmp, hdr and exr (32-bit float RGB, no
// alpha). `to_srgb` applies the sRGB transfer to the colour channels of a
// colour image before storing; alpha and grey images are never transformed.
// Integer samples are clamped to 0 .. 1 and rounded half up (NaN stores 0);
// float samples are stored as they are. Any other extension fails with
// "unsupported export format `{ext}`".
std::expected<std::vector<std::uint8_t>, std::string> encode_export_image(const Image& image,
                                                                          std::string_view extension,
                                                                          bool sixteen_bit, bool to_srgb);

// The sample type an export asks for. PNG stores a float request as 16-bit;
// tif (deflate-compressed, grey or RGBA) stores all three: 8-bit and
// 16-bit integers, or 32-bit IEEE floats as they are.
enum class ExportSampleBits : std::uint8_t { Eight, Sixteen, Float };
std::expected<std::vector<std::uint8_t>, std::string> encode_export_image(const Image& image,
                                                                          std::string_view extension,
                                                                          ExportSampleBits bits, bool to_srgb);

// Samples for a PNG file: rows top first with no padding, `channels` per
// pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA), of 8 or 16 bits; 16-bit
// samples big-endian as the file holds them, or in this machine's order.
// `data` may hold more bytes than the image needs; the rest is not read.
struct PngSamples {
  std::span<const std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 4;
  bool sixteen = false;
  bool native_order = false;
};
// The failure of an export encoder that cannot form an image of the asked
// size from the samples it was given: "bad buffer".
std::string bad_buffer_failure();

// The samples as a PNG file: `fast` compresses at level 1 trying every row
// filter (exported images), otherwise with the library's default settings.
// Samples too few for a non-empty image of the size, or a size whose byte
// count does not fit in memory, fail with `bad_buffer_failure`.
std::expected<std::vector<std::uint8_t>, std::string> encode_png_samples(const PngSamples& samples, bool fast);

// 8-bit RGBA pixels (4 bytes each, rows top first, no padding) as a PNG
// file; `rgba` must hold width × height pixels.
std::expected<std::vector<std::uint8_t>, std::string> encode_rgba8_png(std::span<const std::uint8_t> rgba,
                                                                       std::uint32_t width, std::uint32_t height);

}  // namespace olv
