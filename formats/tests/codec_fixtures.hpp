#pragma once
// Bitmap fixtures for the codec tests, made with the system libraries' own
// encoders (never with the code under test), and a bit writer for
// hand-built texture blocks.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gif_lib.h>
#include <png.h>
#include <stb_image_write.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "formats/tests/bytes_fixture.hpp"

namespace olv::test {

// PNG through libpng's simplified writer. `format` is a PNG_FORMAT_* value;
// 16-bit formats take native 16-bit samples.
inline Bytes png_fixture(std::uint32_t w, std::uint32_t h, std::uint32_t format, const void* samples) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = format;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, samples, 0, nullptr);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, samples, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

inline Bytes webp_fixture(std::uint32_t w, std::uint32_t h, const std::uint8_t* rgba) {
  std::uint8_t* out = nullptr;
  const std::size_t n = WebPEncodeLosslessRGBA(rgba, static_cast<int>(w), static_cast<int>(h),
                                               static_cast<int>(w * 4), &out);
  Bytes bytes(out, out + n);
  WebPFree(out);
  return bytes;
}

inline void append_to(void* ctx, void* data, int size) {
  auto* out = static_cast<Bytes*>(ctx);
  out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
}

inline Bytes bmp_fixture(std::uint32_t w, std::uint32_t h, int comps, const std::uint8_t* samples) {
  Bytes out;
  stbi_write_bmp_to_func(append_to, &out, static_cast<int>(w), static_cast<int>(h), comps, samples);
  return out;
}

inline Bytes hdr_fixture(std::uint32_t w, std::uint32_t h, const float* rgb) {
  Bytes out;
  stbi_write_hdr_to_func(append_to, &out, static_cast<int>(w), static_cast<int>(h), 3, rgb);
  return out;
}

// Binary PGM: "P5", 8-bit or (maxval 65535) big-endian 16-bit samples.
inline Bytes pgm_fixture(std::uint32_t w, std::uint32_t h, const std::vector<std::uint16_t>& samples, bool sixteen) {
  std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n" + (sixteen ? "65535" : "255") + "\n";
  Bytes out(head.begin(), head.end());
  for (std::uint16_t s : samples) {
    if (sixteen) out.push_back(static_cast<std::uint8_t>(s >> 8));
    out.push_back(static_cast<std::uint8_t>(s));
  }
  return out;
}

// A GIF of one frame with a 4-entry palette; `transparent` (or -1) is the
// transparent index. Interlaced rows are written in the four-pass order.
// The frame stands at (left, top) on a screen of its own size, or of
// screen_w × screen_h when those are given.
inline Bytes gif_fixture(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& indices,
                         const GifColorType (&palette)[4], int transparent, bool interlaced = false,
                         int left = 0, int top = 0, std::uint32_t screen_w = 0, std::uint32_t screen_h = 0) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out,
                              [](GifFileType* g, const GifByteType* data, int n) {
                                auto* o = static_cast<Bytes*>(g->UserData);
                                o->insert(o->end(), data, data + n);
                                return n;
                              },
                              &err);
  ColorMapObject* map = GifMakeMapObject(4, palette);
  EGifPutScreenDesc(gif, static_cast<int>(screen_w != 0 ? screen_w : w), static_cast<int>(screen_h != 0 ? screen_h : h),
                    8, 0, map);
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = transparent;
  GifByteType ext[4];
  const size_t n = EGifGCBToExtension(&gcb, ext);
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
  EGifPutImageDesc(gif, left, top, static_cast<int>(w), static_cast<int>(h), interlaced, nullptr);
  std::vector<std::uint32_t> order;
  if (interlaced) {
    const std::uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (std::uint32_t y = start[pass]; y < h; y += step[pass]) order.push_back(y);
  } else {
    for (std::uint32_t y = 0; y < h; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(w);
  for (std::uint32_t y : order) {
    for (std::uint32_t x = 0; x < w; ++x) line[x] = indices[y * w + x];
    EGifPutLine(gif, line.data(), static_cast<int>(w));
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// How a TIFF fixture stores its samples: in 16 × 16 tiles or strips of two
// rows, one plane per sample or all in one, the kind of its first extra
// sample (its alpha) and the orientation tag (the samples are stored as
// given whatever it says).
struct TiffLayout {
  bool tiled = false;
  bool separate = false;
  std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
};

// A TIFF written by libtiff into memory: interleaved samples of `bits` bits
// (`sample_format` SAMPLEFORMAT_UINT or _IEEEFP), grey or RGB, samples past
// those extra (the first of them `layout.alpha`, the others unspecified).
inline Bytes tiff_fixture(std::uint32_t w, std::uint32_t h, std::uint16_t spp, std::uint16_t bits,
                          std::uint16_t sample_format, const void* samples, const TiffLayout& layout = {}) {
  struct Mem {
    Bytes data;
    toff_t pos = 0;
  } mem;
  auto rd = [](thandle_t hd, tdata_t buf, tsize_t n) -> tsize_t {
    auto* m = static_cast<Mem*>(hd);
    const toff_t take = std::min<toff_t>(static_cast<toff_t>(n), m->data.size() > m->pos ? m->data.size() - m->pos : 0);
    std::memcpy(buf, m->data.data() + m->pos, take);
    m->pos += take;
    return static_cast<tsize_t>(take);
  };
  auto wr = [](thandle_t hd, tdata_t buf, tsize_t n) -> tsize_t {
    auto* m = static_cast<Mem*>(hd);
    if (m->pos + static_cast<toff_t>(n) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(n));
    std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(n));
    m->pos += static_cast<toff_t>(n);
    return n;
  };
  auto sk = [](thandle_t hd, toff_t off, int whence) -> toff_t {
    auto* m = static_cast<Mem*>(hd);
    if (whence == SEEK_SET) m->pos = off;
    else if (whence == SEEK_CUR) m->pos += off;
    else m->pos = m->data.size() + off;
    return m->pos;
  };
  auto cl = [](thandle_t) { return 0; };
  auto sz = [](thandle_t hd) -> toff_t { return static_cast<Mem*>(hd)->data.size(); };
  auto mp = [](thandle_t, tdata_t*, toff_t*) { return 0; };
  auto um = [](thandle_t, tdata_t, toff_t) {};
  TIFF* tif = TIFFClientOpen("fixture", "w", &mem, rd, wr, sk, cl, sz, mp, um);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sample_format);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, layout.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, layout.orientation);
  if (const std::uint16_t extras = spp - (spp >= 3 ? 3 : 1); extras > 0) {
    std::vector<std::uint16_t> kinds(extras, EXTRASAMPLE_UNSPECIFIED);
    kinds[0] = layout.alpha;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, extras, kinds.data());
  }
  // One plane holds every sample (`planes` 1), or each sample has its own.
  const std::size_t sample = bits / 8, pixel = spp * sample;
  const std::uint16_t planes = layout.separate ? spp : 1;
  const std::size_t stored = layout.separate ? sample : pixel;
  const auto* src = static_cast<const std::uint8_t*>(samples);
  auto gather = [&](std::uint8_t* out, std::uint32_t x, std::uint32_t y, std::uint16_t plane) {
    std::memcpy(out, src + (std::size_t{y} * w + x) * pixel + plane * sample, stored);
  };
  for (std::uint16_t plane = 0; plane < planes; ++plane) {
    if (layout.tiled) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
      std::vector<std::uint8_t> tile(16 * 16 * stored);
      for (std::uint32_t ty = 0; ty < h; ty += 16)
        for (std::uint32_t tx = 0; tx < w; tx += 16) {
          std::fill(tile.begin(), tile.end(), 0);
          for (std::uint32_t r = 0; r < 16 && ty + r < h; ++r)
            for (std::uint32_t c = 0; c < 16 && tx + c < w; ++c)
              gather(tile.data() + (r * 16 + c) * stored, tx + c, ty + r, plane);
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, plane);
        }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 2u);
      std::vector<std::uint8_t> row(w * stored);
      for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) gather(row.data() + x * stored, x, y, plane);
        TIFFWriteScanline(tif, row.data(), y, plane);
      }
    }
  }
  TIFFClose(tif);
  return mem.data;
}

// Writes bit fields into a 128-bit block, lowest bit first.
class BlockBits {
 public:
  BlockBits& put(unsigned value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i, ++pos_)
      if ((value >> i) & 1) bytes_[pos_ / 8] |= static_cast<std::uint8_t>(1u << (pos_ % 8));
    return *this;
  }
  unsigned position() const { return pos_; }
  const std::uint8_t* data() const { return bytes_; }
  Bytes bytes() const { return Bytes(bytes_, bytes_ + 16); }

 private:
  std::uint8_t bytes_[16] = {};
  unsigned pos_ = 0;
};

// A DDS file: the 128-byte header with a legacy pixel format (FourCC, or
// masks when `fourcc` is 0), optionally the DX10 header, then `data`.
struct DdsPixelFormat {
  std::uint32_t flags = 0;
  std::uint32_t fourcc = 0;
  std::uint32_t bits = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
};

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline std::uint32_t fourcc_of(std::string_view s) {
  return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8) |
         (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}

inline Bytes dds_file(std::uint32_t w, std::uint32_t h, const DdsPixelFormat& pf, const Bytes& data,
                      std::uint32_t dxgi = 0) {
  Bytes b(dxgi ? 148 : 128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  put32(b, 4, 124);
  put32(b, 8, 0x1007);
  put32(b, 12, h);
  put32(b, 16, w);
  put32(b, 76, 32);
  put32(b, 80, dxgi ? 0x4 : pf.flags);
  put32(b, 84, dxgi ? fourcc_of("DX10") : pf.fourcc);
  put32(b, 88, pf.bits);
  for (int i = 0; i < 4; ++i) put32(b, 92 + 4 * i, pf.masks[i]);
  put32(b, 108, 0x1000);
  if (dxgi) {
    put32(b, 128, dxgi);
    put32(b, 132, 3);
    put32(b, 140, 1);
  }
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

}  // namespace olv::test
