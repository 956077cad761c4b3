// Screenshots handed to the MCP client: decoded within limits, scaled down
// by area averaging when too large, and encoded again with libpng.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "automation/server/tool_handlers.hpp"
#include "formats/codecs/bitmap_codecs.hpp"

namespace olv {

namespace {

// Channels after the decoder's expansion (palette to RGB, transparency to
// alpha), taking transparency as present since the header cannot tell.
std::uint64_t decoded_bytes_per_pixel(std::span<const std::uint8_t> png) {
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
  return channels * (bits == 16 ? 2 : 1);
}

struct PngWriteState {
  std::vector<std::uint8_t>* out;
  char message[256];
};

void png_write_error(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngWriteState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg != nullptr ? msg : "PNG error");
  png_longjmp(png, 1);
}

void png_write_warning(png_structp, png_const_charp) {}

void png_write_bytes(png_structp png, png_bytep data, png_size_t n) {
  auto* st = static_cast<PngWriteState*>(png_get_io_ptr(png));
  st->out->insert(st->out->end(), data, data + n);
}

void png_flush_nothing(png_structp) {}

// Holds no object with a destructor: libpng leaves it by a long jump.
bool png_write_rows(png_structp png, png_infop info, PngWriteState* st, std::uint32_t w, std::uint32_t h,
                    int colour, int depth, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, st, png_write_bytes, png_flush_nothing);
  png_set_IHDR(png, info, w, h, depth, colour, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (depth == 16) png_set_swap(png);  // samples are held in native (little-endian) order
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const codecs::RawBitmap& b) {
  static constexpr int kColour[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                    PNG_COLOR_TYPE_RGB_ALPHA};
  const bool wide = b.depth == codecs::SampleDepth::U16;
  const std::size_t stride = std::size_t{b.width} * b.channels * (wide ? 2 : 1);
  auto* base = wide ? reinterpret_cast<png_bytep>(const_cast<std::uint16_t*>(b.u16.data()))
                    : const_cast<png_bytep>(b.u8.data());
  std::vector<png_bytep> rows(b.height);
  for (std::uint32_t y = 0; y < b.height; ++y) rows[y] = base + stride * y;
  std::vector<std::uint8_t> out;
  PngWriteState st{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, png_write_error, png_write_warning);
  if (png == nullptr) return std::unexpected(std::string("PNG writer could not start"));
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return std::unexpected(std::string("PNG writer could not start"));
  }
  const bool ok =
      png_write_rows(png, info, &st, b.width, b.height, kColour[b.channels], wide ? 16 : 8, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) return std::unexpected(std::string(st.message));
  return out;
}

// Every source pixel goes into the one target pixel its position falls in;
// a target pixel is the rounded mean of its source pixels.
template <class S>
std::vector<S> area_average(const std::vector<S>& src, std::uint32_t w, std::uint32_t h, std::uint32_t c,
                            std::uint32_t nw, std::uint32_t nh) {
  std::vector<std::uint64_t> sums(std::size_t{nw} * nh * c, 0);
  std::vector<std::uint32_t> counts(std::size_t{nw} * nh, 0);
  std::vector<std::uint32_t> tx(w);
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
    const double ratio = std::min(double(largest_side) / b.width, double(largest_side) / b.height);
    const auto side = [&](std::uint32_t v) {
      return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * ratio)));
    };
    const std::uint32_t nw = side(b.width), nh = side(b.height);
    if (b.depth == codecs::SampleDepth::U16) b.u16 = area_average(b.u16, b.width, b.height, b.channels, nw, nh);
    else b.u8 = area_average(b.u8, b.width, b.height, b.channels, nw, nh);
    b.width = nw;
    b.height = nh;
    auto encoded = encode_png(b);
    if (!encoded) return std::unexpected(AutomationError::internal("could not encode the screenshot: " + encoded.error()));
    out = std::move(*encoded);
  } else {
    out.assign(png.begin(), png.end());
  }
  if (out.size() > kMaxToolPngBytes)
    return std::unexpected(AutomationError::request("PNG is " + std::to_string(out.size()) + " bytes, over the " +
                                                    std::to_string(kMaxToolPngBytes) +
                                                    "-byte limit; render smaller"));
  return out;
}

}  // namespace olv
