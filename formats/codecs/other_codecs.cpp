// GIF, WebP, TIFF and BMP (through stb_image), and the signature sniffing
// that picks among all the bitmap formats.
#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include <gif_lib.h>
#include <stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "formats/codecs/bitmap_codecs.hpp"

namespace olv::codecs {

namespace {

// Recognises a bitmap format from its leading bytes and decodes four of the formats into a
// `RawBitmap`. Each decoder reads the size from the header, passes it to `check`, and allocates
// pixels only after that has agreed; the decoders also test for truncated data, at a point that
// depends on the format. The GIF and TIFF libraries pull their input through callbacks over a
// small source struct holding a position, which must outlive the library's handle. WebP and BMP
// data is handed over as a pointer and a length. Library failures are turned into text for the
// caller.
bool starts_with(std::span<const std::uint8_t> b, std::string_view sig, std::size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  return std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

}  // namespace

// The two-byte signatures are tried last, since they say the least about the content. Only the
// leading bytes are looked at, so a match does not mean that the file will decode.
std::expected<BitmapFormat, std::string> sniff_bitmap(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x89PNG\r\n\x1a\n"sv)) return BitmapFormat::Png;
  if (starts_with(b, "\xff\xd8\xff"sv)) return BitmapFormat::Jpeg;
  if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return BitmapFormat::Gif;
  // Bytes 4 to 7 hold the container's length, so the second half of the signature sits at offset
  // 8.
  if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return BitmapFormat::WebP;
  // The `sv` suffix matters here: it keeps the zero bytes as part of the signature, where a plain
  // C string would end at the first one. `II` marks little-endian files and `MM` big-endian ones;
  // `*` is classic TIFF and `+` is BigTIFF.
  if (starts_with(b, "II*\0"sv) || starts_with(b, "MM\0*"sv) || starts_with(b, "II+\0"sv) ||
      starts_with(b, "MM\0+"sv))
    return BitmapFormat::Tiff;
  if (starts_with(b, "\x76\x2f\x31\x01"sv)) return BitmapFormat::Exr;
  if (starts_with(b, "#?RADIANCE\n"sv) || starts_with(b, "#?RGBE\n"sv)) return BitmapFormat::Hdr;
  if (starts_with(b, "BM"sv)) return BitmapFormat::Bmp;
  if (starts_with(b, "P5"sv) || starts_with(b, "P6"sv)) return BitmapFormat::Pnm;
  return std::unexpected(std::string("the image format could not be recognised from its leading bytes"));
}

// ------------------------------------------------------------------ GIF

namespace {

// A view of the input with a read position; it owns nothing. `pos` stays at or below `size`, which
// the subtraction in `gif_read_fn` relies on.
struct GifSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

int gif_read_fn(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  if (n <= 0) return 0;
  // Near the end fewer bytes than asked are delivered; the library sees the short count and
  // reports a read error.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

// The library returns null for codes it has no text for, and a `std::string` must not be built
// from null.
std::string gif_message(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string(text) : std::string("GIF decoding failed");
}

// Closes the handle on every return path of the decoder. The close result is dropped, as the
// pixels have been copied out or a failure is already being reported.
struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

}  // namespace

// The first frame, drawn onto the logical screen (uncovered pixels transparent).
std::expected<RawBitmap, std::string> decode_gif(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  // Declared before the handle, so that it is destroyed after it: the library keeps a pointer to
  // it as its user data.
  GifSource src{bytes.data(), bytes.size(), 0};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&src, gif_read_fn, &err));
  // When opening fails there is no handle to ask, so the code comes from `err`; later failures are
  // read from `gif->Error`.
  if (!gif) return std::unexpected(gif_message(err));
  // This is the size of the logical screen, which is also the size of the result. The frame's own
  // size is tested separately below.
  if (auto ok = check(static_cast<std::uint64_t>(gif->SWidth), static_cast<std::uint64_t>(gif->SHeight)); !ok)
    return std::unexpected(ok.error());
  const std::uint32_t W = static_cast<std::uint32_t>(gif->SWidth), H = static_cast<std::uint32_t>(gif->SHeight);
  // The initial value is -1, which no colour index equals, so without a graphics control block no
  // pixel is skipped as transparent.
  int transparent = NO_TRANSPARENT_COLOR;
  // Walks the records until the first image, which is decoded and returned from inside the loop.
  // Extensions in front of it are read only for the transparent index.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("GIF holds no image"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      // `ext[0]` is the block's length and the data starts at `ext + 1`. The length test makes
      // sure that the four bytes of a graphics control block are there.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be consumed before the next record type can be read; the
      // library sets `ext` to null at the end of the chain.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    const GifImageDesc& d = gif->Image;
    // A colour table belonging to the frame takes precedence over the one shared by the whole
    // file.
    const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr) return std::unexpected(std::string("GIF image has no colour table"));
    if (d.Width <= 0 || d.Height <= 0 || d.Width > 65535 || d.Height > 65535)
      return std::unexpected(std::string("GIF image has an invalid size"));
    // The part of the frame on the screen, kept as its rows arrive; the
    // screen is drawn once every row has been read, so that a file too short
    // for its sizes costs no more than the rows it holds.
    const long long x0 = std::max<long long>(d.Left, 0), x1 = std::min<long long>(d.Left + d.Width, W);
    // The ranges are half open. A frame with top 90 and height 20 on a screen 100 rows high gives
    // `y0` = 90 and `y1` = 100, so its last ten rows are dropped.
    const long long y0 = std::max<long long>(d.Top, 0), y1 = std::min<long long>(d.Top + d.Height, H);
    // Zero when the frame lies wholly beside the screen; the tests on `cols` below then keep
    // anything from being copied or drawn.
    const std::size_t cols = x1 > x0 ? static_cast<std::size_t>(x1 - x0) : 0;
    std::vector<GifPixelType> kept;
    // Holds a full frame row, including columns off the screen, because the library writes the
    // whole width.
    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    // Interlaced rows arrive in four passes.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      // For a height of 10 the passes deliver rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7
      // and 9, so each row arrives once.
      const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
      for (int row = start; row < d.Height; row += step) {
        if (DGifGetLine(gif.get(), line.data(), d.Width) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
        const long long y = static_cast<long long>(d.Top) + row;
        // Rows off the screen are still decoded before being dropped, since the compressed stream
        // can only be read in sequence.
        if (y < y0 || y >= y1 || cols == 0) continue;
        const std::size_t at = static_cast<std::size_t>(y - y0) * cols;
        // An interlaced row can land beyond the present end: row 8 in second place makes room for
        // rows 1 to 7 as well, which hold zeros until their pass comes.
        if (kept.size() < at + cols) kept.resize(at + cols);
        std::memcpy(kept.data() + at, line.data() + (x0 - d.Left), cols);
      }
    }
    RawBitmap out;
    out.width = W;
    out.height = H;
    out.channels = 4;
    out.depth = SampleDepth::U8;
    // All zeros means transparent black, which is what pixels outside the frame and skipped
    // indexes keep.
    out.u8.assign(std::size_t{W} * H * 4, 0);
    for (long long y = y0; y < y1 && cols > 0; ++y) {
      const GifPixelType* src = kept.data() + static_cast<std::size_t>(y - y0) * cols;
      // With a screen 100 wide, `y` = 2 and `x0` = 5 start at byte (2 × 100 + 5) × 4 = 820.
      std::uint8_t* p = out.u8.data() + (static_cast<std::size_t>(y) * W + static_cast<std::size_t>(x0)) * 4;
      for (std::size_t x = 0; x < cols; ++x, p += 4) {
        const int idx = src[x];
        // An index beyond the colour table would read past its entries, so such a pixel stays
        // transparent like the marked ones.
        if (idx == transparent || idx >= map->ColorCount) continue;
        p[0] = map->Colors[idx].Red;
        p[1] = map->Colors[idx].Green;
        p[2] = map->Colors[idx].Blue;
        p[3] = 255;
      }
    }
    return out;
  }
}

// ------------------------------------------------------------------ WebP

namespace {

// Also used for failures that `decode_webp` finds itself, animation and a short container, so that
// they read the same as the library's own.
std::string webp_message(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "WebP decoding ran out of memory";
    case VP8_STATUS_INVALID_PARAM: return "WebP decoding was given an invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "WebP bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "WebP feature not supported (animation is not read)";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "WebP data is truncated";
    default: return "WebP decoding failed";
  }
}

}  // namespace

std::expected<RawBitmap, std::string> decode_webp(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  WebPBitstreamFeatures features{};
  // Only the headers are parsed here, which gives the size and the alpha and animation flags
  // without decoding pixels.
  if (const VP8StatusCode s = WebPGetFeatures(bytes.data(), bytes.size(), &features); s != VP8_STATUS_OK)
    return std::unexpected(webp_message(s));
  if (auto ok = check(static_cast<std::uint64_t>(features.width), static_cast<std::uint64_t>(features.height)); !ok)
    return std::unexpected(ok.error());
  if (features.has_animation) return std::unexpected(webp_message(VP8_STATUS_UNSUPPORTED_FEATURE));
  // The container's length covers every chunk: a file shorter than that is
  // refused before the pixels are allocated.
  if (bytes.size() >= 8) {
    // The little-endian length counts what follows the first 8 bytes: a stored value of 1000 needs
    // a file of at least 1008 bytes.
    const std::uint64_t riff = std::uint64_t{bytes[4]} | (std::uint64_t{bytes[5]} << 8) |
                               (std::uint64_t{bytes[6]} << 16) | (std::uint64_t{bytes[7]} << 24);
    if (riff + 8 > bytes.size()) return std::unexpected(webp_message(VP8_STATUS_NOT_ENOUGH_DATA));
  }
  RawBitmap out;
  out.width = static_cast<std::uint32_t>(features.width);
  out.height = static_cast<std::uint32_t>(features.height);
  out.channels = features.has_alpha ? 4 : 3;
  out.depth = SampleDepth::U8;
  const std::size_t stride = std::size_t{out.width} * out.channels;
  out.u8.resize(stride * out.height);
  // The library takes the stride as an int. A canvas side has at most 24 bits, so four bytes per
  // pixel still fit.
  const int stride_i = static_cast<int>(stride);
  const std::uint8_t* done =
      features.has_alpha
          ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.u8.data(), out.u8.size(), stride_i)
          : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.u8.data(), out.u8.size(), stride_i);
  // These calls return null on failure and give no status code, hence the general message.
  if (done == nullptr) return std::unexpected(std::string("WebP decoding failed"));
  return out;
}

// ------------------------------------------------------------------ TIFF

namespace {

// Shared by the callbacks and the error handler, which receive it as an untyped pointer. `pos` may
// lie beyond `size` after a seek, and `message` keeps the first error reported.
struct TiffSource {
  const std::uint8_t* data;
  toff_t size;
  toff_t pos;
  std::string message;
};

tsize_t tiff_read(thandle_t h, tdata_t buf, tsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  // The second test has to come before the subtraction below, which would wrap for a position
  // beyond the end.
  if (n <= 0 || s->pos >= s->size) return 0;
  const toff_t take = std::min<toff_t>(static_cast<toff_t>(n), s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, take);
  s->pos += take;
  return static_cast<tsize_t>(take);
}
// The file is opened for reading only; reporting 0 bytes written makes a write count as failed.
tsize_t tiff_write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = s->pos;
  else if (whence == SEEK_END) base = s->size;
  // The offset type is unsigned, so a step backwards arrives as a huge number; the cast restores
  // its sign. Seeking by -8 from the end of 100 bytes gives 92.
  const auto delta = static_cast<std::int64_t>(off);
  const std::int64_t next = static_cast<std::int64_t>(base) + delta;
  // A position before the start is refused and the old one is kept. One past the end is accepted,
  // and `tiff_read` then returns 0 there.
  if (next < 0) return static_cast<toff_t>(-1);
  s->pos = static_cast<toff_t>(next);
  return s->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffSource*>(h)->size; }
// Returning 0 says that the input cannot be mapped, so the library goes through `tiff_read`.
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

int tiff_error_handler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  // Only the first message is stored; later ones do not overwrite it.
  if (s->message.empty()) {
    char text[512];
    // Formatting is bounded by the buffer: longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof text, fmt, ap);
    s->message = module != nullptr && *module != '\0' ? std::string(module) + ": " + text : std::string(text);
  }
  // A non-zero result tells the library that the message has been dealt with, so its global
  // handler is not called as well.
  return 1;
}
int tiff_warning_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

// Prefers what the error handler collected; the fallback serves failures for which the library
// reported nothing.
std::string tiff_failure(const TiffSource& s, const char* fallback) {
  return s.message.empty() ? std::string(fallback) : s.message;
}

// The largest factor by which the compression can shrink data, for those
// whose bound is known; 0 for the others.
std::uint64_t tiff_max_ratio(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // two bytes give at most 128
    case COMPRESSION_LZW: return 4096;     // a code of at least 9 bits gives at most 4096 bytes
    case COMPRESSION_DEFLATE:
    // Deflate's best case is a match of 258 bytes coded in 2 bits, thus 4 × 258 = 1032 bytes from
    // one.
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    default: return 0;
  }
}

// Refuses, before any pixel buffer is allocated, a file whose strips or
// tiles do not lie within it, or are too short for what they decode to.
std::expected<void, std::string> tiff_check_data(TIFF* tif, toff_t file_size, std::uint32_t height) {
  const std::string truncated = "TIFF pixel data is truncated";
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const std::uint64_t ratio = tiff_max_ratio(compression);
  const bool tiled = TIFFIsTiled(tif);
  std::uint32_t rows_per_strip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // An absent tag defaults to the largest 32-bit number, meaning one strip for the whole image;
  // cutting it to the height gives the rows really present.
  if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;
  // Rounds up without a sum that could overflow: 100 rows in strips of 30 give 3 + 1 = 4.
  const std::uint32_t strips_per_plane = height / rows_per_strip + (height % rows_per_strip != 0 ? 1 : 0);
  const std::uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i), stored = TIFFGetStrileByteCount(tif, i);
    // The offset is tested first so that the subtraction cannot wrap, and `offset + stored` is
    // avoided because it could overflow. An entry with no stored bytes is refused too.
    if (stored == 0 || offset > file_size || stored > file_size - offset) return std::unexpected(truncated);
    // With no known bound only the position within the file is tested.
    if (ratio == 0) continue;
    std::uint64_t decoded = 0;
    if (tiled) {
      decoded = TIFFTileSize64(tif);
    } else {
      // With separate planes the strip numbers run on from one plane to the next. With 4 strips of
      // 30 rows per plane, strip 7 is the last of the second plane: it starts at row 90 and holds
      // 10 of 100 rows.
      const std::uint32_t first = (i % strips_per_plane) * rows_per_strip;
      decoded = TIFFVStripSize64(tif, std::min(rows_per_strip, height - first));
    }
    // Ten stored deflate bytes can give at most 10320, so a strip or tile that needs more cannot
    // be complete.
    if (decoded > stored * ratio) return std::unexpected(truncated);
  }
  return {};
}

// Copies every strip or tile of one plane into `dst` (rows of width pixels
// of `pixel_bytes` each): plane 0 holds all the samples of a contiguous
// file, plane `s` sample `s` of a separate one.
std::expected<void, std::string> tiff_read_plane(TIFF* tif, TiffSource& src, std::uint8_t* dst, std::uint32_t width,
                                                 std::uint32_t height, std::size_t pixel_bytes, std::uint16_t plane) {
  const std::size_t row_bytes = std::size_t{width} * pixel_bytes;
  constexpr std::uint64_t kMaxChunk = std::uint64_t{1} << 30;
  if (TIFFIsTiled(tif)) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const std::uint64_t tile_bytes = std::uint64_t{tw} * th * pixel_bytes;
    // Stops a tile size taken from the file from asking for a buffer of more than 1 GiB.
    if (tw == 0 || th == 0 || tile_bytes > kMaxChunk) return std::unexpected(std::string("TIFF tile size is invalid"));
    std::vector<std::uint8_t> tile(tile_bytes);
    for (std::uint32_t ty = 0; ty < height; ty += th) {
      for (std::uint32_t tx = 0; tx < width; tx += tw) {
        const ttile_t index = TIFFComputeTile(tif, tx, ty, 0, plane);
        // A tile is decoded at its full size even at the right and bottom edges, so it needs its
        // own buffer and cannot go straight into `dst`.
        if (TIFFReadEncodedTile(tif, index, tile.data(), static_cast<tmsize_t>(tile.size())) < 0)
          return std::unexpected(tiff_failure(src, "TIFF tile could not be read"));
        // Cuts off the padding of edge tiles: with a width of 100 and tiles of 64, the second
        // column copies 36 pixels per row.
        const std::uint32_t rows = std::min(th, height - ty), cols = std::min(tw, width - tx);
        for (std::uint32_t r = 0; r < rows; ++r)
          std::memcpy(dst + (std::size_t{ty} + r) * row_bytes + std::size_t{tx} * pixel_bytes,
                      tile.data() + std::size_t{r} * tw * pixel_bytes, std::size_t{cols} * pixel_bytes);
      }
    }
    return {};
  }
  std::uint32_t rows_per_strip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;
  for (std::uint32_t y = 0; y < height; y += rows_per_strip) {
    const std::uint32_t rows = std::min(rows_per_strip, height - y);
    const tstrip_t strip = TIFFComputeStrip(tif, y, plane);
    // Strips span whole rows and are decoded in place. The size passed covers only the rows left,
    // which keeps a short last strip within `dst`.
    if (TIFFReadEncodedStrip(tif, strip, dst + std::size_t{y} * row_bytes, static_cast<tmsize_t>(rows * row_bytes)) < 0)
      return std::unexpected(tiff_failure(src, "TIFF strip could not be read"));
  }
  return {};
}

// The samples of every plane, interleaved into `dst` as pixels of `spp`
// samples of `sample_bytes` each.
std::expected<void, std::string> tiff_read_samples(TIFF* tif, TiffSource& src, std::uint8_t* dst, std::uint32_t width,
                                                   std::uint32_t height, std::uint16_t spp, std::size_t sample_bytes,
                                                   bool separate) {
  const std::size_t pixel_bytes = std::size_t{spp} * sample_bytes;
  if (!separate) return tiff_read_plane(tif, src, dst, width, height, pixel_bytes, 0);
  // One plane is held at a time and the buffer is reused, so the extra memory is that of a single
  // sample per pixel.
  std::vector<std::uint8_t> plane(std::size_t{width} * height * sample_bytes);
  for (std::uint16_t s = 0; s < spp; ++s) {
    if (auto ok = tiff_read_plane(tif, src, plane.data(), width, height, sample_bytes, s); !ok) return ok;
    // Spreads the plane over the pixels: for 16-bit RGB, sample 1 of pixel 2 goes to byte 2 × 6 +
    // 1 × 2 = 14.
    for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i)
      std::memcpy(dst + i * pixel_bytes + s * sample_bytes, plane.data() + i * sample_bytes, sample_bytes);
  }
  return {};
}

// Associated alpha: the colour samples are divided by it, so that they are
// stored as they are everywhere else (a clear pixel keeps its zeros).
template <class T>
void tiff_unpremultiply(T* samples, std::size_t pixels, std::uint32_t channels, float one) {
  for (std::size_t i = 0; i < pixels; ++i) {
    T* p = samples + i * channels;
    const float a = static_cast<float>(p[channels - 1]);
    // Written as a negation so that a NaN alpha is skipped along with zero and negative ones;
    // dividing by any of them would spoil the colours.
    if (!(a > 0.0f)) continue;
    for (std::uint32_t c = 0; c + 1 < channels; ++c) {
      // `one` is the value of full opacity in the sample type. An 8-bit colour of 64 under alpha
      // 128 gives 64 × 255 / 128 = 127.5, which is stored as 128.
      const float v = static_cast<float>(p[c]) * one / a;
      // Floats may exceed 1 and are kept. Integers are limited to `one`, because a colour larger
      // than its alpha would not fit: 200 under alpha 100 gives 510.
      if constexpr (std::is_floating_point_v<T>) p[c] = v;
      else p[c] = static_cast<T>(std::min(v, one) + 0.5f);
    }
  }
}

// Rows and pixels reversed as the orientation says, the way the library's
// RGBA reader turns them: the first stored row is the top one for 1, 2, 5
// and 6, the first stored column the left one for 1, 4, 5 and 8.
void tiff_orient(std::uint8_t* dst, std::uint32_t width, std::uint32_t height, std::size_t pixel_bytes,
                 std::uint16_t orientation) {
  // Rows and columns are only mirrored, never exchanged, so width and height hold for every
  // orientation. Bottom right is in both lists and amounts to a half turn.
  const bool flip_rows = orientation == ORIENTATION_BOTLEFT || orientation == ORIENTATION_BOTRIGHT ||
                         orientation == ORIENTATION_LEFTBOT || orientation == ORIENTATION_RIGHTBOT;
  const bool flip_columns = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                            orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
  const std::size_t row_bytes = std::size_t{width} * pixel_bytes;
  // Swapping up to half the height leaves the middle row of an odd count where it is; going
  // further would undo the swaps.
  if (flip_rows)
    for (std::uint32_t y = 0; y < height / 2; ++y)
      std::swap_ranges(dst + y * row_bytes, dst + (y + 1) * row_bytes, dst + (height - 1 - y) * row_bytes);
  // Whole pixels change places, so the order of the samples inside a pixel is kept.
  if (flip_columns)
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width / 2; ++x)
        std::swap_ranges(dst + y * row_bytes + x * pixel_bytes, dst + y * row_bytes + (x + 1) * pixel_bytes,
                         dst + y * row_bytes + (width - 1 - x) * pixel_bytes);
}

}  // namespace

// Common grey and RGB layouts are read at their own depth; other integer layouts go through the
// library's conversion to 8-bit RGBA. Both ways return rows top first, with associated alpha
// divided out.
std::expected<RawBitmap, std::string> decode_tiff(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  TiffSource src{bytes.data(), bytes.size(), 0, {}};
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options(TIFFOpenOptionsAlloc());
  if (!options) return std::unexpected(std::string("TIFF reader could not start"));
  // The handlers are set before opening, so that errors in the first directory are caught in
  // `src.message` as well.
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_error_handler, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_warning_handler, &src);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t{1} << 30);
  // The `m` in the mode turns memory mapping off, in line with `tiff_map`.
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("resource", "rm", &src, tiff_read, tiff_write, tiff_seek,
                                                          tiff_close, tiff_size, tiff_map, tiff_unmap, options.get()));
  if (!tif) return std::unexpected(tiff_failure(src, "not a readable TIFF file"));
  std::uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (auto ok = check(width, height); !ok) return std::unexpected(ok.error());

  std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, photometric = 0;
  // The defaulted getter supplies the standard's value when a tag is absent, such as one sample
  // per pixel.
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
  // This tag has no default in the library, so a file without it is taken as grey with 0 as black.
  if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t extra_count = 0, orientation = ORIENTATION_TOPLEFT;
  std::uint16_t* extra_kinds = nullptr;
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  // Only the first extra sample is considered as alpha. The kind decides below whether colours
  // must be divided by it.
  const std::uint16_t alpha_kind = extra_count > 0 && extra_kinds != nullptr ? extra_kinds[0] : EXTRASAMPLE_UNSPECIFIED;
  // Has to stay ahead of the resizes below, which trust the size in the header.
  if (auto ok = tiff_check_data(tif.get(), src.size, height); !ok) return std::unexpected(ok.error());

  RawBitmap out;
  out.width = width;
  out.height = height;
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4);
  const bool separate = planar == PLANARCONFIG_SEPARATE;
  // Grey with 0 as white does not qualify, as its samples would need inverting; it goes to the
  // library's conversion.
  const bool direct = (planar == PLANARCONFIG_CONTIG || separate) && (grey || rgb) &&
                      ((format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) ||
                       (format == SAMPLEFORMAT_IEEEFP && bits == 32));
  if (direct) {
    out.channels = spp;
    const std::size_t count = std::size_t{width} * height * spp;
    std::uint8_t* dst = nullptr;
    if (bits == 8) {
      out.depth = SampleDepth::U8;
      out.u8.resize(count);
      dst = out.u8.data();
    } else if (bits == 16) {
      out.depth = SampleDepth::U16;
      out.u16.resize(count);
      // The library swaps bytes to the machine's order while decoding, so the samples can be
      // written into the vector as raw bytes.
      dst = reinterpret_cast<std::uint8_t*>(out.u16.data());
    } else {
      out.depth = SampleDepth::F32;
      out.f32.resize(count);
      dst = reinterpret_cast<std::uint8_t*>(out.f32.data());
    }
    if (auto ok = tiff_read_samples(tif.get(), src, dst, width, height, spp, bits / 8, separate); !ok)
      return std::unexpected(ok.error());
    // Two or four samples mean that the last one is alpha. Unassociated or unspecified alpha is
    // left as it is.
    if ((spp == 2 || spp == 4) && alpha_kind == EXTRASAMPLE_ASSOCALPHA) {
      const std::size_t pixels = std::size_t{width} * height;
      if (bits == 8) tiff_unpremultiply(out.u8.data(), pixels, spp, 255.0f);
      else if (bits == 16) tiff_unpremultiply(out.u16.data(), pixels, spp, 65535.0f);
      else tiff_unpremultiply(out.f32.data(), pixels, spp, 1.0f);
    }
    tiff_orient(dst, width, height, std::size_t{spp} * (bits / 8), orientation);
    return out;
  }
  // Reached by float files outside the direct layouts, for example with 16-bit or 64-bit samples.
  if (format == SAMPLEFORMAT_IEEEFP)
    return std::unexpected(std::string("unsupported TIFF float layout (only grey, RGB or RGBA)"));
  // Every other layout (palette, bilevel, CMYK, YCbCr, odd depths)
  // through the library's RGBA reader, 8 bits per sample.
  char why[1024] = {};
  if (!TIFFRGBAImageOK(tif.get(), why)) return std::unexpected(std::string(why));
  std::vector<std::uint32_t> rgba(std::size_t{width} * height);
  // Asking for a top-left origin makes the library do the turning, so `tiff_orient` is not called
  // on this path. The final 0 lets it carry on after a decoding error and deliver what it could
  // read.
  if (!TIFFReadRGBAImageOriented(tif.get(), width, height, rgba.data(), ORIENTATION_TOPLEFT, 0))
    return std::unexpected(tiff_failure(src, "TIFF image could not be read"));
  out.channels = 4;
  out.depth = SampleDepth::U8;
  out.u8.resize(rgba.size() * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    // The macros take the samples out of the packed 32-bit value, so the result does not depend on
    // the machine's byte order.
    out.u8[4 * i] = static_cast<std::uint8_t>(TIFFGetR(rgba[i]));
    out.u8[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(rgba[i]));
    out.u8[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(rgba[i]));
    out.u8[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(rgba[i]));
  }
  // The reader hands associated alpha out as stored, and multiplies RGB
  // samples by unassociated alpha (grey ones it leaves alone).
  if (alpha_kind == EXTRASAMPLE_ASSOCALPHA || (alpha_kind == EXTRASAMPLE_UNASSALPHA && photometric == PHOTOMETRIC_RGB))
    tiff_unpremultiply(out.u8.data(), rgba.size(), 4, 255.0f);
  return out;
}

// ------------------------------------------------------------------ BMP

namespace {

// Where the pixel rows of an uncompressed BMP end (the last row without
// its padding), from the headers; nothing for other layouts.
std::optional<std::uint64_t> bmp_data_end(std::span<const std::uint8_t> b) {
  // Reads `n` bytes at `at` as a little-endian number, from the highest byte down. It does not
  // test the length, so the size checks must come before each use.
  auto le = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
  };
  // 26 bytes cover the 14-byte file header and the smallest, 12-byte, image header.
  if (b.size() < 26) return std::nullopt;
  const std::uint64_t offset = le(10, 4), header = le(14, 4);
  std::uint64_t width = 0, height = 0, bits = 0;
  // The short header stores width and height as unsigned 16-bit numbers, at other offsets than the
  // longer ones.
  if (header == 12) {
    width = le(18, 2);
    height = le(20, 2);
    bits = le(24, 2);
  } else if (header >= 40 && b.size() >= 34) {
    const auto w = static_cast<std::int32_t>(le(18, 4)), h = static_cast<std::int32_t>(le(22, 4));
    const std::uint64_t compression = le(30, 4);
    // 0 is plain pixels, while 3 and 6 add channel masks but leave the rows uncompressed. Other
    // kinds have no row size that could be computed here.
    if (compression != 0 && compression != 3 && compression != 6) return std::nullopt;
    // The sign is removed in 64 bits, because the most negative 32-bit value has no positive
    // counterpart in 32.
    width = static_cast<std::uint64_t>(w < 0 ? -static_cast<std::int64_t>(w) : w);
    height = static_cast<std::uint64_t>(h < 0 ? -static_cast<std::int64_t>(h) : h);
    bits = le(28, 2);
  } else {
    return std::nullopt;
  }
  if (width == 0 || height == 0 || bits == 0 || bits > 32) return std::nullopt;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and a stride of 12. Two such rows
  // at offset 54 end at 54 + 12 + 9 = 75.
  const std::uint64_t stride = (width * bits + 31) / 32 * 4, last = (width * bits + 7) / 8;
  return offset + stride * (height - 1) + last;
}

}  // namespace

std::expected<RawBitmap, std::string> decode_bmp(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  // The library reads other formats too: only a BMP signature is let
  // through (the bytes may come unsniffed).
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return std::unexpected(std::string("not a BMP file"));
  // The library takes the length as an int, and a larger size would not survive the cast.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::unexpected(std::string("image file is too large"));
  const int len = static_cast<int>(bytes.size());
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &comp)) return std::unexpected(std::string(stbi_failure_reason()));
  // The header query gives the height as stored, negative for rows stored
  // top first; the decoder turns those the right way up.
  const std::int64_t height = h < 0 ? -std::int64_t{h} : h;
  if (auto ok = check(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(height)); !ok)
    return std::unexpected(ok.error());
  // From here on `h` is positive, as the comparison with the decoded height needs.
  h = static_cast<int>(height);
  if (comp < 1 || comp > 4) return std::unexpected(std::string("unsupported BMP channel count"));
  // Uncompressed rows (the only kind read) must all be there: the decoder
  // would read zeros past the end.
  if (auto need = bmp_data_end(bytes); need && *need > bytes.size())
    return std::unexpected(std::string("BMP pixel data is truncated"));
  int rw = 0, rh = 0, rc = 0;
  // Passing `comp` as the wanted channel count fixes the layout of the result, so the copy below
  // can be sized by it; `rc` only receives the file's own count.
  std::unique_ptr<stbi_uc, void (*)(void*)> px(stbi_load_from_memory(data, len, &rw, &rh, &rc, comp), stbi_image_free);
  if (!px) return std::unexpected(std::string(stbi_failure_reason()));
  // The copy is sized by `w` and `h`, so the buffer must have exactly that size.
  if (rw != w || rh != h) return std::unexpected(std::string("BMP size changed while decoding"));
  RawBitmap out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.channels = static_cast<std::uint32_t>(comp);
  out.depth = SampleDepth::U8;
  out.u8.assign(px.get(), px.get() + std::size_t(w) * std::size_t(h) * std::size_t(comp));
  return out;
}

}  // namespace olv::codecs
