/*
 * Encodes an Image into the bytes of a picture file, held in memory throughout.
 * encode_export_image picks the format from the extension, settles whether the sRGB transfer
 * applies and calls the encoder for that format. The encoders first have layout_samples pack the
 * pixels in the channel count and sample type they need, then pass them to the format's library.
 * Where a library reports errors by longjmp, the main write sequence sits in a helper of its own,
 * and the caller keeps the buffers and the guard that frees them.
 */
#include "formats/codecs/export_image.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "formats/codecs/bitmap_codecs.hpp"

namespace olv {

namespace {

enum class ExportFormat { Png, Jpeg, WebP, Tga, Bmp, Hdr, Exr, Tiff };

using Bytes = std::vector<std::uint8_t>;
using Encoded = std::expected<Bytes, std::string>;

// Linear to sRGB: 12.92 x up to 0.0031308, else 1.055 x^(1/2.4) − 0.055, not
// clamped (negative values take the linear branch; NaN stays NaN).
float srgb_transfer(float x) {
  // NaN fails this comparison and so reaches pow, which hands it on.
  if (x <= 0.0031308f) return 12.92f * x;
  // The exponent is 1/2.4. An input of 0.5 gives 1.055 * 0.749 - 0.055, about 0.735.
  return 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

// Clamps before the cast, because converting a float outside the target's range is undefined.
// Adding 0.5 rounds to nearest: 1.0 becomes 65535.5 and is cut to 65535.
std::uint16_t quantize_u16(float s) { return static_cast<std::uint16_t>(fclamp_num(s, 0.f, 1.f) * 65535.f + 0.5f); }

// The samples as `channels` values per pixel: the colour channels of a colour
// image through the transfer when asked; grey copied to RGB when a grey image
// must be stored with three channels. `Store` turns a float into the sample.
template <class T, class Store>
std::vector<T> layout_samples(const Image& image, std::uint32_t channels, bool to_srgb, Store store) {
  const std::uint32_t w = image.width(), h = image.height();
  // Starting from std::size_t keeps the product from wrapping at 32 bits for large images.
  std::vector<T> out(std::size_t{w} * h * channels);
  const bool colour = image.color();
  // Every row fills its own stretch of `out`, sized in advance, so rows can run in any order.
  // `store` is called from all of them and must not change shared state.
  par::for_each_index(h, [&](std::size_t y) {
    const float* src = image.row(static_cast<std::uint32_t>(y));
    T* dst = out.data() + y * w * channels;
    for (std::uint32_t x = 0; x < w; ++x, dst += channels) {
      if (colour) {
        const float* p = src + 4 * std::size_t{x};
        // With three channels, alpha is dropped without blending, so the colour of transparent
        // pixels is written as it is.
        for (std::uint32_t c = 0; c < channels && c < 3; ++c) dst[c] = store(to_srgb ? srgb_transfer(p[c]) : p[c]);
        // Alpha skips the transfer: it is coverage, not light.
        if (channels == 4) dst[3] = store(p[3]);
      } else {
        // A grey image has one float per pixel, and it is stored without the transfer whatever
        // `to_srgb` says.
        const T v = store(src[x]);
        for (std::uint32_t c = 0; c < channels; ++c) dst[c] = c == 3 ? store(1.0f) : v;
      }
    }
  });
  return out;
}

// ------------------------------------------------------------------ PNG

struct PngWrite {
  Bytes out;
  // A fixed array, so that the error handler can keep the text without allocating just before it
  // jumps.
  char message[256];
  png_structp png;
  png_infop info;
};

// libpng requires that its error handler does not return. The text is copied first, cut to fit if
// need be, and the jump then lands in png_write_all, which returns false.
void png_write_error(png_structp png, png_const_charp msg) {
  auto* st = static_cast<PngWrite*>(png_get_error_ptr(png));
  std::snprintf(st->message, sizeof st->message, "%s", msg != nullptr ? msg : "PNG error");
  png_longjmp(png, 1);
}
void png_write_warning(png_structp, png_const_charp) {}
// Called by libpng with each piece of output. A C++ exception must not pass through the library's
// C frames, so a failed insert is turned into a libpng error.
void png_write_data(png_structp png, png_bytep data, png_size_t n) {
  auto* st = static_cast<PngWrite*>(png_get_io_ptr(png));
  try {
    st->out.insert(st->out.end(), data, data + n);
  } catch (...) {
    png_error(png, "out of memory while writing PNG");
  }
}
// Nothing to flush, as png_write_data has already put the bytes in memory.
void png_flush_data(png_structp) {}

bool png_write_all(PngWrite* st, const PngSamples& samples, bool fast, png_bytep* rows) {
  // Errors from the calls below come back here. A longjmp runs no destructors, so this function
  // must not hold locals that need one; the rows and the output belong to encode_png_samples.
  if (setjmp(png_jmpbuf(st->png))) return false;
  png_set_write_fn(st->png, st, png_write_data, png_flush_data);
  // The lowest compression level trades file size for speed, while libpng may still choose among
  // all filters for each row.
  if (fast) {
    png_set_compression_level(st->png, 1);
    png_set_filter(st->png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  }
  // Indexed by the channel count, which must be 1 to 4; entry 0 only fills the gap.
  static constexpr int kColourType[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                        PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(st->png, st->info, samples.width, samples.height, samples.sixteen ? 16 : 8,
               kColourType[samples.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(st->png, st->info);
  // Swaps the two bytes of each sample. encode_png passes native_order as false because it has
  // already put the high byte first, and swapping again would undo that.
  if (samples.sixteen && samples.native_order) png_set_swap(st->png);  // the file holds big-endian samples
  png_write_image(st->png, rows);
  png_write_end(st->png, nullptr);
  return true;
}

// Grey images become one channel and colour images RGBA, so transparency is kept.
Encoded encode_png(const Image& image, bool sixteen, bool to_srgb) {
  const std::uint32_t channels = image.color() ? 4 : 1;
  std::vector<std::uint8_t> samples;
  if (sixteen) {
    // Big-endian 16-bit samples, as the file stores them.
    const std::vector<std::uint16_t> v = layout_samples<std::uint16_t>(image, channels, to_srgb, quantize_u16);
    samples.resize(v.size() * 2);
    for (std::size_t i = 0; i < v.size(); ++i) {
      // High byte first: 0x1234 is stored as 12 34 on any host.
      samples[2 * i] = static_cast<std::uint8_t>(v[i] >> 8);
      samples[2 * i + 1] = static_cast<std::uint8_t>(v[i]);
    }
  } else {
    samples = layout_samples<std::uint8_t>(image, channels, to_srgb, quantize_byte);
  }
  return encode_png_samples({samples, image.width(), image.height(), channels, sixteen, false}, true);
}

// ------------------------------------------------------------------ TIFF

// A growing file in memory that libtiff writes, seeks and reads back.
struct TiffSink {
  // `out` is the file so far and `pos` the place of the next read or write, which may lie past the
  // end. `message` holds the first error that libtiff reported.
  Bytes out;
  std::size_t pos = 0;
  std::string message;
};

// Reads stop at the end of the data: a request that crosses it gets the bytes that are left, and
// one that starts there gets 0.
tsize_t tiff_sink_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  if (n <= 0 || s->pos >= s->out.size()) return 0;
  const std::size_t take = std::min(static_cast<std::size_t>(n), s->out.size() - s->pos);
  std::memcpy(buf, s->out.data() + s->pos, take);
  s->pos += take;
  return static_cast<tsize_t>(take);
}
tsize_t tiff_sink_write(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffSink*>(h);
  if (n <= 0) return 0;
  try {
    // Grows only when the write passes the current end, so going back to patch earlier bytes
    // leaves the rest alone. If a seek went past the end, resize fills the gap with zeros.
    if (s->out.size() < s->pos + static_cast<std::size_t>(n)) s->out.resize(s->pos + static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    // Zero bytes written tells libtiff that the write failed, without an exception crossing its C
    // code.
    return 0;
  }
  std::memcpy(s->out.data() + s->pos, buf, static_cast<std::size_t>(n));
  s->pos += static_cast<std::size_t>(n);
  return n;
}
toff_t tiff_sink_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSink*>(h);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<std::int64_t>(s->pos);
  else if (whence == SEEK_END) base = static_cast<std::int64_t>(s->out.size());
  // The offset type is unsigned, so a backward seek arrives as a huge value that the cast turns
  // negative again. From position 10, an offset of -4 leads to 6. A target before the start is
  // refused and the position stays as it was.
  const std::int64_t next = base + static_cast<std::int64_t>(off);
  if (next < 0) return static_cast<toff_t>(-1);
  s->pos = static_cast<std::size_t>(next);
  return s->pos;
}
// The bytes belong to the sink in encode_tiff, so closing has nothing to release.
int tiff_sink_close(thandle_t) { return 0; }
toff_t tiff_sink_size(thandle_t h) { return static_cast<TiffSink*>(h)->out.size(); }
// Returning 0 says that the file cannot be mapped, so libtiff uses the read callback instead.
int tiff_sink_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_sink_unmap(thandle_t, tdata_t, toff_t) {}

int tiff_sink_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSink*>(user);
  // Keeps the first error only, since later ones are often consequences of it. Returning 1 marks
  // the error as handled, which keeps libtiff from calling its global handler.
  if (s->message.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    s->message = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}
// Warnings are dropped; the return value of 1 stops libtiff from printing them.
int tiff_sink_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Grey images as one channel, colour images as RGBA with unassociated
// alpha; deflate-compressed strips of about 64 KiB, little-endian.
Encoded encode_tiff(const Image& image, ExportSampleBits bits, bool to_srgb) {
  const std::uint32_t w = image.width(), h = image.height();
  const std::uint32_t channels = image.color() ? 4 : 1;
  Bytes samples;
  std::uint16_t sample_bits = 8, sample_format = SAMPLEFORMAT_UINT;
  if (bits == ExportSampleBits::Eight) {
    samples = layout_samples<std::uint8_t>(image, channels, to_srgb, quantize_byte);
  } else if (bits == ExportSampleBits::Sixteen) {
    const std::vector<std::uint16_t> v = layout_samples<std::uint16_t>(image, channels, to_srgb, quantize_u16);
    samples.resize(v.size() * 2);
    // Samples stay in the host's byte order here, unlike in encode_png: libtiff expects that and
    // converts to the order of the file itself.
    std::memcpy(samples.data(), v.data(), samples.size());
    sample_bits = 16;
  } else {
    // Floats are kept without clamping, so values outside 0 .. 1 survive.
    const std::vector<float> v = layout_samples<float>(image, channels, to_srgb, [](float x) { return x; });
    samples.resize(v.size() * 4);
    std::memcpy(samples.data(), v.data(), samples.size());
    sample_bits = 32;
    sample_format = SAMPLEFORMAT_IEEEFP;
  }
  const std::size_t row_bytes = std::size_t{w} * channels * (sample_bits / 8);

  // Declared before `tif` so that it outlives it: closing the TIFF still writes through the sink.
  TiffSink sink;
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  if (!options) return std::unexpected(std::string("TIFF writer could not start"));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_sink_error, &sink);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_sink_warning, &sink);
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
      TIFFClientOpenExt("export", "wl", &sink, tiff_sink_read, tiff_sink_write, tiff_sink_seek, tiff_sink_close,
                        tiff_sink_size, tiff_sink_map, tiff_sink_unmap, options.get()),
      TIFFClose);
  // Prefers libtiff's own message and uses the fallback only when none was recorded.
  auto failed = [&](const char* fallback) {
    return std::unexpected(sink.message.empty() ? std::string(fallback) : sink.message);
  };
  if (!tif) return failed("TIFF writer could not start");
  const std::uint32_t rows_per_strip =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(65536 / std::max<std::size_t>(row_bytes, 1), 1, h));
  TIFF* t = tif.get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(channels));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, sample_bits);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sample_format);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, channels == 4 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  // Without this tag a reader could not tell what the fourth sample is; it declares alpha that is
  // not multiplied into the colour.
  if (channels == 4) {
    const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows_per_strip);
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  for (std::uint32_t y = 0, strip = 0; y < h; y += rows_per_strip, ++strip) {
    // The last strip holds only the rows that remain: with 8 rows per strip and a height of 20,
    // the strips have 8, 8 and 4.
    const std::uint32_t rows = std::min(rows_per_strip, h - y);
    if (TIFFWriteEncodedStrip(t, strip, samples.data() + std::size_t{y} * row_bytes,
                              static_cast<tmsize_t>(std::size_t{rows} * row_bytes)) < 0)
      return failed("TIFF encoding failed");
  }
  if (TIFFWriteDirectory(t) == 0) return failed("TIFF encoding failed");
  // Closing flushes what libtiff still holds, so it has to happen before the bytes are taken.
  // TIFFClose returns nothing, which is why an error during the close shows only in the sink's
  // message, checked next.
  tif.reset();
  if (!sink.message.empty()) return std::unexpected(std::move(sink.message));
  return std::move(sink.out);
}

}  // namespace

std::string bad_buffer_failure() { return "bad buffer"; }

std::expected<std::vector<std::uint8_t>, std::string> encode_png_samples(const PngSamples& samples, bool fast) {
  const std::size_t sample_bytes = samples.sixteen ? 2 : 1;
  std::size_t row_bytes = 0, total = 0;
  // Both products are checked for overflow, as a wrapped total would pass the size test below and
  // let rows point outside the data.
  if (__builtin_mul_overflow(std::size_t{samples.width}, std::size_t{samples.channels} * sample_bytes, &row_bytes) ||
      __builtin_mul_overflow(row_bytes, std::size_t{samples.height}, &total))
    return std::unexpected(bad_buffer_failure());
  // Data longer than needed is accepted and its tail ignored. An empty image passes here and is
  // refused by libpng when the header is set.
  if (total != 0 && samples.data.size() < total) return std::unexpected(bad_buffer_failure());
  // libpng takes one pointer per row. The cast drops const only to fit its interface; the rows are
  // read, not changed.
  std::vector<png_bytep> rows(samples.height);
  for (std::uint32_t y = 0; y < samples.height; ++y)
    rows[y] = const_cast<png_bytep>(samples.data.data() + row_bytes * y);
  PngWrite st{};
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, png_write_error, png_write_warning);
  if (st.png == nullptr) return std::unexpected(std::string("PNG writer could not start"));
  st.info = png_create_info_struct(st.png);
  // Frees the libpng structures on every return from here on. It is set up before the check of
  // `info`, so a failure there still releases `png`.
  struct Guard {
    PngWrite* st;
    ~Guard() { png_destroy_write_struct(&st->png, &st->info); }
  } guard{&st};
  if (st.info == nullptr) return std::unexpected(std::string("PNG writer could not start"));
  if (!png_write_all(&st, samples, fast, rows.data())) return std::unexpected(std::string(st.message));
  return std::move(st.out);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_rgba8_png(std::span<const std::uint8_t> rgba,
                                                                       std::uint32_t width, std::uint32_t height) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  // The size must match exactly, which is stricter than encode_png_samples, where extra bytes are
  // allowed.
  if (width == 0 || height == 0 || rgba.size() != row_bytes * height)
    return std::unexpected(std::string("the pixels do not match the image size"));
  return encode_png_samples({rgba, width, height, 4, false, false}, true);
}

namespace {

// ------------------------------------------------------------------ JPEG

struct JpegWriteError {
  // Must stay the first member: libjpeg knows only this part, and the error handler casts its
  // address back to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg expects this handler not to return. The message is formatted while the compressor still
// holds the details, then control goes back to the setjmp in jpeg_write_all.
void jpeg_write_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegWriteError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}
// Replaces the default, which prints messages to stderr.
void jpeg_write_message(j_common_ptr) {}

bool jpeg_write_all(jpeg_compress_struct* cinfo, JpegWriteError* err, unsigned char** out, unsigned long* size,
                    const std::uint8_t* samples, std::uint32_t w, std::uint32_t h, int comps) {
  // A libjpeg error in the calls below lands here. The compressor and the output pointer live in
  // encode_jpeg, whose guard frees them after a failure too.
  if (setjmp(err->jump)) return false;
  // libjpeg allocates and grows the buffer itself, since *out starts as null. The pointer and size
  // are final only after jpeg_finish_compress.
  jpeg_mem_dest(cinfo, out, size);
  cinfo->image_width = w;
  cinfo->image_height = h;
  cinfo->input_components = comps;
  cinfo->in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Derives its settings from in_color_space, so that must be set first, and it would overwrite a
  // quality chosen earlier.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, 75, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  const std::size_t stride = std::size_t{w} * static_cast<std::size_t>(comps);
  // libjpeg advances next_scanline itself as it takes each row, so the loop has no counter of its
  // own.
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples + stride * cinfo->next_scanline);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

Encoded encode_jpeg(const Image& image, bool to_srgb) {
  // JPEG has no alpha, so colour images are stored as RGB with the alpha left out.
  const int comps = image.color() ? 3 : 1;
  const std::vector<std::uint8_t> samples =
      layout_samples<std::uint8_t>(image, static_cast<std::uint32_t>(comps), to_srgb, quantize_byte);
  jpeg_compress_struct cinfo{};
  JpegWriteError err{};
  // Fills in all the default handlers, so the two replacements have to come after it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_write_error_exit;
  err.mgr.output_message = jpeg_write_message;
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  struct Guard {
    jpeg_compress_struct* cinfo;
    unsigned char** out;
    ~Guard() {
      jpeg_destroy_compress(cinfo);
      // The buffer comes from libjpeg's malloc, hence free. If no buffer was ever allocated the
      // pointer is null, which free accepts.
      std::free(*out);
    }
  } guard{&cinfo, &out};
  if (!jpeg_write_all(&cinfo, &err, &out, &size, samples.data(), image.width(), image.height(), comps))
    return std::unexpected(std::string(err.message));
  // Copies the bytes out before the guard frees the buffer.
  return Bytes(out, out + size);
}

// ------------------------------------------------------------------ WebP, stb

int append_webp(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
  // libwebp calls this with successive pieces of the file; returning 1 tells it to go on.
  auto* out = static_cast<Bytes*>(picture->custom_ptr);
  out->insert(out->end(), data, data + size);
  return 1;
}

// Lossless, keeping the colour under fully transparent pixels as written.
Encoded encode_webp(const Image& image, bool to_srgb) {
  // The import functions used here take RGB or RGBA, so a grey image is spread over three
  // channels.
  const std::uint32_t channels = image.color() ? 4 : 3;
  const std::vector<std::uint8_t> samples = layout_samples<std::uint8_t>(image, channels, to_srgb, quantize_byte);
  WebPConfig config;
  if (!WebPConfigInit(&config)) return std::unexpected(std::string("WebP encoder could not start"));
  config.lossless = 1;
  config.exact = 1;
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return std::unexpected(std::string("WebP encoder could not start"));
  // Set before the import so that the pixels are kept as ARGB. Otherwise they would be converted
  // to YUV, which loses precision and would defeat lossless mode.
  picture.use_argb = 1;
  picture.width = static_cast<int>(image.width());
  picture.height = static_cast<int>(image.height());
  // The import allocates memory inside the picture, which this releases on success and on failure
  // alike.
  struct Guard {
    WebPPicture* p;
    ~Guard() { WebPPictureFree(p); }
  } guard{&picture};
  const int stride = picture.width * static_cast<int>(channels);
  const int imported = channels == 4 ? WebPPictureImportRGBA(&picture, samples.data(), stride)
                                     : WebPPictureImportRGB(&picture, samples.data(), stride);
  if (!imported) return std::unexpected(std::string("WebP encoding ran out of memory"));
  Bytes out;
  picture.writer = append_webp;
  picture.custom_ptr = &out;
  if (!WebPEncode(&config, &picture))
    return std::unexpected("WebP encoding failed (error " + std::to_string(static_cast<int>(picture.error_code)) + ")");
  return out;
}

// Output callback for the stb writers. They call it many times for one file, so it appends and the
// order of calls gives the order of bytes.
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<Bytes*>(context);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

Encoded encode_stb_bytes(const Image& image, ExportFormat format, bool to_srgb) {
  // Grey stays one channel and colour keeps its alpha. Samples are eight bits here whatever depth
  // the caller asked for.
  const std::uint32_t channels = image.color() ? 4 : 1;
  const std::vector<std::uint8_t> samples = layout_samples<std::uint8_t>(image, channels, to_srgb, quantize_byte);
  Bytes out;
  const int w = static_cast<int>(image.width()), h = static_cast<int>(image.height()), c = static_cast<int>(channels);
  const int ok = format == ExportFormat::Tga ? stbi_write_tga_to_func(append_bytes, &out, w, h, c, samples.data())
                                             : stbi_write_bmp_to_func(append_bytes, &out, w, h, c, samples.data());
  if (ok == 0) return std::unexpected(std::string(format == ExportFormat::Tga ? "TGA encoding failed" : "BMP encoding failed"));
  return out;
}

// RGBE stores neither negative nor non-finite values, nor magnitudes beyond
// its largest exponent: those are written as 0, or as the largest value.
float rgbe_storable(float v) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values.
  // NaN, -0.2 and infinity all give 0, while 2e38 gives 1e38.
  if (!(v > 0.0f) || std::isinf(v)) return 0.0f;
  return v > 1.0e38f ? 1.0e38f : v;
}

Encoded encode_float_rgb(const Image& image, ExportFormat format, bool to_srgb) {
  const bool hdr = format == ExportFormat::Hdr;
  // Three channels in both formats: alpha is dropped and a grey value is repeated. The samples
  // stay floats, without clamping.
  std::vector<float> rgb = layout_samples<float>(image, 3, to_srgb, [](float v) { return v; });
  if (hdr) {
    // Only HDR needs this step; the EXR path below passes its values on unchanged, negative ones
    // included.
    for (float& v : rgb) v = rgbe_storable(v);
    Bytes out;
    if (!stbi_write_hdr_to_func(append_bytes, &out, static_cast<int>(image.width()), static_cast<int>(image.height()),
                                3, rgb.data()))
      return std::unexpected(std::string("HDR encoding failed"));
    return out;
  }
  return codecs::encode_exr_rgb(rgb.data(), image.width(), image.height());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_export_image(const Image& image,
                                                                          std::string_view extension,
                                                                          bool sixteen_bit, bool to_srgb) {
  // This overload reaches only 8 and 16 bits. Float TIFF samples need the overload that takes
  // ExportSampleBits.
  return encode_export_image(image, extension, sixteen_bit ? ExportSampleBits::Sixteen : ExportSampleBits::Eight,
                             to_srgb);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_export_image(const Image& image,
                                                                          std::string_view extension,
                                                                          ExportSampleBits bits, bool to_srgb) {
  // Matters for PNG, where any depth above eight means 16 bits. TIFF gets `bits` itself, and the
  // other encoders take no depth.
  const bool sixteen_bit = bits != ExportSampleBits::Eight;
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  // Works on a copy and lowers ASCII letters only, independent of the locale, so ".PNG" and "png"
  // pick the same format.
  std::string ext(extension);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  ExportFormat format;
  if (ext == "png") format = ExportFormat::Png;
  else if (ext == "jpg" || ext == "jpeg") format = ExportFormat::Jpeg;
  else if (ext == "webp") format = ExportFormat::WebP;
  else if (ext == "tga") format = ExportFormat::Tga;
  else if (ext == "bmp") format = ExportFormat::Bmp;
  else if (ext == "hdr") format = ExportFormat::Hdr;
  else if (ext == "exr") format = ExportFormat::Exr;
  else if (ext == "tif") format = ExportFormat::Tiff;
  else return std::unexpected("unsupported export format `" + ext + "`");

  // The transfer applies to colour images only.
  const bool transfer = to_srgb && image.color();
  // The sample vectors can be large, so running out of memory is reported as an ordinary error.
  // Other exceptions are not caught here.
  try {
    switch (format) {
      case ExportFormat::Png: return encode_png(image, sixteen_bit, transfer);
      case ExportFormat::Jpeg: return encode_jpeg(image, transfer);
      case ExportFormat::WebP: return encode_webp(image, transfer);
      case ExportFormat::Tga:
      case ExportFormat::Bmp: return encode_stb_bytes(image, format, transfer);
      case ExportFormat::Hdr:
      case ExportFormat::Exr: return encode_float_rgb(image, format, transfer);
      case ExportFormat::Tiff: return encode_tiff(image, bits, transfer);
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory while encoding the image"));
  }
  return std::unexpected("unsupported export format `" + ext + "`");
}

}  // namespace olv
