// Screenshots handed to the MCP client: decoded within limits, scaled down
// by area averaging when too large, and encoded again.
#include <algorithm>
#include <cmath>

#include "automation/server/tool_handlers.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/export_image.hpp"

namespace olv {

namespace {

// Channels after the decoder's expansion (palette to RGB, transparency to
// alpha), taking transparency as present since the header cannot tell.
std::uint64_t decoded_bytes_per_pixel(std::span<const std::uint8_t> png) {
  // A PNG keeps its bit depth at offset 24 and its colour type at offset 25. Data too short for
  // them counts as the largest case, 4 channels of 2 bytes.
  if (png.size() < 26) return 8;
  const std::uint8_t bits = png[24];
  const std::uint8_t colour = png[25];
  std::uint64_t channels = 4;
  switch (colour) {
    case 0: channels = 2; break;  // grey (+ transparency)
    case 4: channels = 2; break;  // grey, alpha
    case 2:
    case 3:
    case 6: channels = 4; break;  // RGB or palette (+ transparency), RGBA
    default: break;
  }
  // Depths below 8 count as a whole byte per sample: a 1-bit palette image gives 4 × 1 = 4, a
  // 16-bit grey one 2 × 2 = 4.
  return channels * (bits == 16 ? 2 : 1);
}

// Every source pixel goes into the one target pixel its position falls in;
// a target pixel is the rounded mean of its source pixels.
template <class S>
std::vector<S> area_average(const std::vector<S>& src, std::uint32_t w, std::uint32_t h, std::uint32_t c,
                            std::uint32_t nw, std::uint32_t nh) {
  // 64 bits wide, since one target pixel can gather many 16-bit samples; 32 bits could overflow
  // after about 65,000 of them.
  std::vector<std::uint64_t> sums(std::size_t{nw} * nh * c, 0);
  std::vector<std::uint32_t> counts(std::size_t{nw} * nh, 0);
  std::vector<std::uint32_t> tx(w);
  // x < w keeps the result below nw, and the 64-bit product cannot overflow. With w = 5 and nw =
  // 2, columns 0 to 2 go to 0, columns 3 and 4 to 1.
  for (std::uint32_t x = 0; x < w; ++x) tx[x] = static_cast<std::uint32_t>(std::uint64_t{x} * nw / w);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::size_t ty = static_cast<std::size_t>(std::uint64_t{y} * nh / h);
    const S* row = src.data() + std::size_t{y} * w * c;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t t = ty * nw + tx[x];
      ++counts[t];
      for (std::uint32_t k = 0; k < c; ++k) sums[t * c + k] += row[std::size_t{x} * c + k];
    }
  }
  std::vector<S> out(sums.size());
  for (std::size_t t = 0; t < counts.size(); ++t)
    for (std::uint32_t k = 0; k < c; ++k) {
      // Adding n / 2 rounds to nearest: a sum of 7 over 2 pixels gives 8 / 2 = 4. n is 0 only
      // where the target is larger than the source on an axis.
      const std::uint64_t n = counts[t];
      out[t * c + k] = static_cast<S>(n == 0 ? 0 : (sums[t * c + k] + n / 2) / n);
    }
  return out;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, AutomationError> check_screenshot_png(std::span<const std::uint8_t> png,
                                                                               std::uint32_t largest_side) {
  auto invalid = [](const std::string& why) {
    return std::unexpected(AutomationError::request("screenshot is not a valid PNG: " + why));
  };
  const std::uint64_t per_pixel = decoded_bytes_per_pixel(png);
  codecs::SizeCheck limits = [per_pixel](std::uint64_t w, std::uint64_t h) -> std::expected<void, std::string> {
    if (w > kScreenshotMaxDecodeSide || h > kScreenshotMaxDecodeSide)
      return std::unexpected("the image is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, over the " +
                             std::to_string(kScreenshotMaxDecodeSide) + "-pixel limit");
    // The side check comes first, so this product is at most 16384 × 16384 × 8 and cannot
    // overflow. A full-size image passes at 4 bytes per pixel, exactly 1073741824, and is refused
    // at 8.
    if (w * h * per_pixel > kScreenshotMaxDecodeBytes)
      return std::unexpected("the image needs " + std::to_string(w * h * per_pixel) +
                             " bytes of pixel data, over the " + std::to_string(kScreenshotMaxDecodeBytes) +
                             "-byte limit");
    return {};
  };
  std::expected<codecs::RawBitmap, std::string> decoded;
  try {
    decoded = codecs::decode_png(png, limits);
  } catch (const std::bad_alloc&) {
    return invalid("out of memory");
  }
  if (!decoded) return invalid(decoded.error());
  codecs::RawBitmap& b = *decoded;

  std::vector<std::uint8_t> out;
  if (std::max(b.width, b.height) > largest_side) {
    // The smaller ratio makes both sides fit: 4096x1024 with a limit of 2048 gives 0.5 and so
    // 2048x512.
    const double ratio = std::min(double(largest_side) / b.width, double(largest_side) / b.height);
    // A side must not vanish: 10000x1 with a limit of 2048 gives 0.2048, and the height would
    // round to 0 without the lower bound of 1.
    const auto side = [&](std::uint32_t v) {
      return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * ratio)));
    };
    const std::uint32_t nw = side(b.width), nh = side(b.height);
    if (b.depth == codecs::SampleDepth::U16) b.u16 = area_average(b.u16, b.width, b.height, b.channels, nw, nh);
    else b.u8 = area_average(b.u8, b.width, b.height, b.channels, nw, nh);
    b.width = nw;
    b.height = nh;
    const bool wide = b.depth == codecs::SampleDepth::U16;
    // A view of b's own samples, measured in bytes, so b must stay unchanged until the encoding is
    // done.
    const std::span<const std::uint8_t> samples =
        wide ? std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(b.u16.data()), b.u16.size() * 2)
             : std::span<const std::uint8_t>(b.u8);
    auto encoded = encode_png_samples({samples, b.width, b.height, b.channels, wide, true}, false);
    if (!encoded) return std::unexpected(AutomationError::internal("could not encode the screenshot: " + encoded.error()));
    out = std::move(*encoded);
  } else {
    // The client gets the original bytes; here the decoding above served only to check them.
    out.assign(png.begin(), png.end());
  }
  if (out.size() > kMaxToolPngBytes)
    return std::unexpected(AutomationError::request("PNG is " + std::to_string(out.size()) + " bytes, over the " +
                                                    std::to_string(kMaxToolPngBytes) +
                                                    "-byte limit; render smaller"));
  return out;
}

}  // namespace olv
