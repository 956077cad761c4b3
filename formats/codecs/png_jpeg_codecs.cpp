// PNG and JPEG reading. Both libraries report errors by a long jump out of
// their calls, so the calls sit in small functions that hold no object with a
// destructor; the buffers they fill are allocated between those calls.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "formats/codecs/bitmap_codecs.hpp"

namespace olv::codecs {

namespace {

// ------------------------------------------------------------------ PNG

struct PngState {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
  char message[256];
  png_structp png;
  png_infop info;
};

void png_error_fn(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg != nullptr ? msg : "PNG error");
  png_longjmp(png, 1);
}

void png_warning_fn(png_structp, png_const_charp) {}

void png_read_fn(png_structp png, png_bytep out, png_size_t n) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > st->size - st->pos) png_error(png, "PNG data is truncated");
  std::memcpy(out, st->data + st->pos, n);
  st->pos += n;
}

// Reads the header and sets up the transformations to 8- or 16-bit grey,
// grey-alpha, RGB or RGBA samples (16-bit in native byte order).
bool png_read_header(PngState* st, png_uint_32* width, png_uint_32* height, int* channels, int* depth) {
  if (setjmp(png_jmpbuf(st->png))) return false;
  png_set_read_fn(st->png, st, png_read_fn);
  png_read_info(st->png, st->info);
  *width = png_get_image_width(st->png, st->info);
  *height = png_get_image_height(st->png, st->info);
  const int colour_type = png_get_color_type(st->png, st->info);
  const int bits = png_get_bit_depth(st->png, st->info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(st->png);
  if (colour_type == PNG_COLOR_TYPE_GRAY && bits < 8) png_set_expand_gray_1_2_4_to_8(st->png);
  if ((colour_type & PNG_COLOR_MASK_COLOR) != 0 && png_get_valid(st->png, st->info, PNG_INFO_tRNS))
    png_set_tRNS_to_alpha(st->png);
  if (bits == 16) png_set_swap(st->png);
  png_set_interlace_handling(st->png);
  png_read_update_info(st->png, st->info);
  *channels = png_get_channels(st->png, st->info);
  *depth = png_get_bit_depth(st->png, st->info);
  return true;
}

bool png_read_rows(PngState* st, png_bytep* rows) {
  if (setjmp(png_jmpbuf(st->png))) return false;
  png_read_image(st->png, rows);
  png_read_end(st->png, nullptr);
  return true;
}

struct PngGuard {
  PngState* st;
  ~PngGuard() { png_destroy_read_struct(&st->png, &st->info, nullptr); }
};

// ------------------------------------------------------------------ JPEG

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit_fn(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void jpeg_output_message_fn(j_common_ptr) {}

bool jpeg_read_header_c(jpeg_decompress_struct* cinfo, JpegError* err, const std::uint8_t* data,
                        std::size_t size) {
  if (setjmp(err->jump)) return false;
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);  // Exif, for the orientation
  jpeg_read_header(cinfo, TRUE);
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE: cinfo->out_color_space = JCS_GRAYSCALE; break;
    case JCS_CMYK:
    case JCS_YCCK: cinfo->out_color_space = JCS_CMYK; break;
    default: cinfo->out_color_space = JCS_RGB; break;
  }
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

bool jpeg_read_rows_c(jpeg_decompress_struct* cinfo, JpegError* err, std::uint8_t* out, std::size_t stride) {
  if (setjmp(err->jump)) return false;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + stride * cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) break;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct JpegGuard {
  jpeg_decompress_struct* cinfo;
  ~JpegGuard() { jpeg_destroy_decompress(cinfo); }
};

// The orientation tag of the first IFD of an Exif segment (1 .. 8: how the
// stored rows are turned to be seen), or 1 when there is none or it is
// not sound.
int exif_orientation(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
    if (m->marker != JPEG_APP0 + 1 || m->data_length < 14 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
    const std::uint8_t* t = m->data + 6;
    const std::size_t n = m->data_length - 6;
    const bool big = t[0] == 'M' && t[1] == 'M';
    if (!big && !(t[0] == 'I' && t[1] == 'I')) return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
      return big ? (std::uint32_t{t[at]} << 8) | t[at + 1] : (std::uint32_t{t[at + 1]} << 8) | t[at];
    };
    auto u32 = [&](std::size_t at) { return big ? (u16(at) << 16) | u16(at + 2) : (u16(at + 2) << 16) | u16(at); };
    const std::size_t ifd = u32(4);
    if (ifd > n || n - ifd < 2) return 1;
    const std::size_t count = u16(ifd);
    for (std::size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
      const std::size_t e = ifd + 2 + 12 * i;
      if (u16(e) != 0x0112) continue;
      const std::uint32_t v = u16(e + 2) == 3 ? u16(e + 8) : 1;  // a SHORT, held in the entry
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
    return 1;
  }
  return 1;
}

// The pixels turned as the Exif orientation says: mirrored (2), half a turn
// (3), flipped (4), transposed (5), a quarter turn clockwise (6),
// transversed (7) or anticlockwise (8). From 5 on, width and height swap.
void exif_orient(RawBitmap& b, int orientation) {
  if (orientation <= 1) return;
  const std::uint32_t w = b.width, h = b.height, c = b.channels;
  const bool swap = orientation >= 5;
  const std::uint32_t ow = swap ? h : w, oh = swap ? w : h;
  std::vector<std::uint8_t> out(b.u8.size());
  for (std::uint32_t y = 0; y < oh; ++y)
    for (std::uint32_t x = 0; x < ow; ++x) {
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        default: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(out.data() + (std::size_t{y} * ow + x) * c, b.u8.data() + (std::size_t{sy} * w + sx) * c, c);
    }
  b.u8 = std::move(out);
  b.width = ow;
  b.height = oh;
}

}  // namespace

std::expected<RawBitmap, std::string> decode_png(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  // The size stands in the first chunk, the header: checked before libpng
  // reads on (it would look for the first pixel data before reporting it).
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    auto be32 = [&](std::size_t at) {
      return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
             (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    if (auto ok = check(be32(16), be32(20)); !ok) return std::unexpected(ok.error());
  }
  PngState st{};
  st.data = bytes.data();
  st.size = bytes.size();
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, png_error_fn, png_warning_fn);
  if (st.png == nullptr) return std::unexpected(std::string("PNG reader could not start"));
  PngGuard guard{&st};
  st.info = png_create_info_struct(st.png);
  if (st.info == nullptr) return std::unexpected(std::string("PNG reader could not start"));
  png_uint_32 width = 0, height = 0;
  int channels = 0, depth = 0;
  if (!png_read_header(&st, &width, &height, &channels, &depth)) return std::unexpected(std::string(st.message));
  if (auto ok = check(width, height); !ok) return std::unexpected(ok.error());
  // The rows as stored (a filter byte each) are deflated, which shrinks
  // data by at most 1032 to 1: a file too short to hold them is refused
  // before any row is allocated.
  if (bytes.size() >= 29) {
    static constexpr std::uint64_t kStoredChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const std::uint64_t stored_bits = bytes[24], colour_type = bytes[25];
    const std::uint64_t stored_channels = colour_type < 7 ? kStoredChannels[colour_type] : 0;
    const std::uint64_t row_bytes = 1 + (std::uint64_t{width} * stored_channels * stored_bits + 7) / 8;
    if (row_bytes * height > std::uint64_t{bytes.size()} * 1032) return std::unexpected(std::string("PNG data is truncated"));
  }
  if (channels < 1 || channels > 4 || (depth != 8 && depth != 16))
    return std::unexpected(std::string("unsupported PNG sample layout"));

  RawBitmap out;
  out.width = width;
  out.height = height;
  out.channels = static_cast<std::uint32_t>(channels);
  const std::size_t row_samples = std::size_t{width} * static_cast<std::size_t>(channels);
  std::vector<png_bytep> rows(height);
  if (depth == 16) {
    out.depth = SampleDepth::U16;
    out.u16.resize(row_samples * height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(out.u16.data() + row_samples * y);
  } else {
    out.depth = SampleDepth::U8;
    out.u8.resize(row_samples * height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = out.u8.data() + row_samples * y;
  }
  if (!png_read_rows(&st, rows.data())) return std::unexpected(std::string(st.message));
  return out;
}

std::expected<RawBitmap, std::string> decode_jpeg(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_error_exit_fn;
  err.mgr.output_message = jpeg_output_message_fn;
  jpeg_create_decompress(&cinfo);
  JpegGuard guard{&cinfo};
  if (!jpeg_read_header_c(&cinfo, &err, bytes.data(), bytes.size())) return std::unexpected(std::string(err.message));
  // Read now: the saved markers are freed once decompression finishes.
  const int orientation = exif_orientation(cinfo);
  if (auto ok = check(cinfo.image_width, cinfo.image_height); !ok) return std::unexpected(ok.error());
  // Huffman codes are at least a bit long, and every block is coded with
  // at least one: data too short for a bit per MCU is refused before the
  // samples are allocated (the library would fill the missing rows grey).
  if (!cinfo.arith_code) {
    const std::uint64_t mcu_w = std::uint64_t{8} * static_cast<std::uint64_t>(std::max(cinfo.max_h_samp_factor, 1));
    const std::uint64_t mcu_h = std::uint64_t{8} * static_cast<std::uint64_t>(std::max(cinfo.max_v_samp_factor, 1));
    const std::uint64_t mcus = ((cinfo.image_width + mcu_w - 1) / mcu_w) * ((cinfo.image_height + mcu_h - 1) / mcu_h);
    if (std::uint64_t{bytes.size()} * 8 < mcus) return std::unexpected(std::string("JPEG data is truncated"));
  }
  const std::uint32_t width = cinfo.output_width, height = cinfo.output_height;
  const auto comps = static_cast<std::uint32_t>(cinfo.output_components);
  if (comps != 1 && comps != 3 && comps != 4) return std::unexpected(std::string("unsupported JPEG colour layout"));
  const std::size_t stride = std::size_t{width} * comps;
  std::vector<std::uint8_t> samples(stride * height);
  if (!jpeg_read_rows_c(&cinfo, &err, samples.data(), stride)) return std::unexpected(std::string(err.message));

  RawBitmap out;
  out.width = width;
  out.height = height;
  out.depth = SampleDepth::U8;
  if (comps == 4) {
    // CMYK as stored by the common writers (inverted): colour = value × K.
    const bool inverted = cinfo.saw_Adobe_marker;
    out.channels = 3;
    out.u8.resize(std::size_t{width} * height * 3);
    for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i) {
      unsigned c = samples[4 * i], m = samples[4 * i + 1], yv = samples[4 * i + 2], k = samples[4 * i + 3];
      if (!inverted) c = 255 - c, m = 255 - m, yv = 255 - yv, k = 255 - k;
      out.u8[3 * i] = static_cast<std::uint8_t>((c * k + 127) / 255);
      out.u8[3 * i + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      out.u8[3 * i + 2] = static_cast<std::uint8_t>((yv * k + 127) / 255);
    }
  } else {
    out.channels = comps;
    out.u8 = std::move(samples);
  }
  exif_orient(out, orientation);
  return out;
}

}  // namespace olv::codecs
