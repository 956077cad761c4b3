// OpenEXR reading and writing through in-memory streams.
#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <ImfVersion.h>
#include <Iex.h>

#include "formats/codecs/bitmap_codecs.hpp"

namespace olv::codecs {

namespace {

class MemoryIStream final : public Imf::IStream {
 public:
  explicit MemoryIStream(std::span<const std::uint8_t> bytes) : Imf::IStream("resource"), bytes_(bytes) {}
  bool read(char c[], int n) override {
    if (n < 0 || static_cast<std::uint64_t>(n) > bytes_.size() - pos_)
      throw IEX_NAMESPACE::InputExc("Unexpected end of file.");
    std::memcpy(c, bytes_.data() + pos_, static_cast<std::size_t>(n));
    pos_ += static_cast<std::uint64_t>(n);
    return pos_ < bytes_.size();
  }
  std::uint64_t tellg() override { return pos_; }
  void seekg(std::uint64_t pos) override { pos_ = std::min<std::uint64_t>(pos, bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

class MemoryOStream final : public Imf::OStream {
 public:
  MemoryOStream() : Imf::OStream("export") {}
  void write(const char c[], int n) override {
    const std::size_t end = pos_ + static_cast<std::size_t>(n);
    if (end > bytes_.size()) bytes_.resize(end);
    std::memcpy(bytes_.data() + pos_, c, static_cast<std::size_t>(n));
    pos_ = end;
  }
  std::uint64_t tellp() override { return pos_; }
  void seekp(std::uint64_t pos) override { pos_ = static_cast<std::size_t>(pos); }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Chunks are compressed and decompressed on the library's own pool, sized
// once to the machine.
int exr_threads() {
  static std::once_flag once;
  std::call_once(once, [] { Imf::setGlobalThreadCount(static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))); });
  return Imf::globalThreadCount();
}

// The largest factor by which the compression can shrink pixel data, for
// those whose bound is known; 0 for the others.
std::uint64_t exr_max_ratio(Imf::Compression c) {
  switch (c) {
    case Imf::NO_COMPRESSION: return 1;
    case Imf::RLE_COMPRESSION: return 128;  // a count and a byte give at most 128 bytes
    case Imf::ZIPS_COMPRESSION:
    case Imf::ZIP_COMPRESSION: return 1032;
    case Imf::PXR24_COMPRESSION: return 1376;  // floats cut to 3 bytes, then deflated
    case Imf::PIZ_COMPRESSION: return 512;     // runs of at most 256 16-bit values in 10 bits or more
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION: return 11;  // a flat 4 x 4 block of halves in 3 bytes
    default: return 0;
  }
}

// The least number of bytes that can hold the first level's samples.
std::uint64_t exr_least_bytes(const Imf::Header& header) {
  const std::uint64_t ratio = exr_max_ratio(header.compression());
  if (ratio == 0) return 0;
  const Imath::Box2i dw = header.dataWindow();
  const std::int64_t dx = std::int64_t{dw.max.x} - dw.min.x + 1, dy = std::int64_t{dw.max.y} - dw.min.y + 1;
  if (dx <= 0 || dy <= 0) return 0;
  const auto w = static_cast<std::uint64_t>(dx), h = static_cast<std::uint64_t>(dy);
  std::uint64_t samples_bytes = 0;
  for (auto c = header.channels().begin(); c != header.channels().end(); ++c) {
    const Imf::Channel& ch = c.channel();
    const std::uint64_t size = ch.type == Imf::HALF ? 2 : 4;
    const std::uint64_t xs = ch.xSampling > 0 ? static_cast<std::uint64_t>(ch.xSampling) : 1;
    const std::uint64_t ys = ch.ySampling > 0 ? static_cast<std::uint64_t>(ch.ySampling) : 1;
    samples_bytes += (w / xs) * (h / ys) * size;
  }
  return samples_bytes / ratio;
}

// Checks the first part's header, read on its own, before the file is
// opened: the reader sizes its line buffers from it at once. Headers that do
// not read or are not sound are left to the reader's own messages.
std::expected<void, std::string> exr_check_header(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  if (bytes.size() < 8) return {};
  int version = static_cast<int>(std::uint32_t{bytes[4]} | (std::uint32_t{bytes[5]} << 8) |
                                 (std::uint32_t{bytes[6]} << 16) | (std::uint32_t{bytes[7]} << 24));
  Imf::Header header;
  try {
    MemoryIStream stream(bytes);
    stream.seekg(8);
    header.readFrom(stream, version);
    header.sanityCheck(Imf::isTiled(version));
  } catch (const std::exception&) {
    return {};
  }
  const Imath::Box2i dw = header.dataWindow();
  const std::int64_t w = std::int64_t{dw.max.x} - dw.min.x + 1, h = std::int64_t{dw.max.y} - dw.min.y + 1;
  if (auto ok = check(static_cast<std::uint64_t>(std::max<std::int64_t>(w, 0)),
                      static_cast<std::uint64_t>(std::max<std::int64_t>(h, 0)));
      !ok)
    return ok;
  // Too short for the pixels at the compression's largest ratio.
  if (exr_least_bytes(header) > bytes.size()) return std::unexpected(std::string("EXR pixel data is truncated"));
  return {};
}

}  // namespace

// Reads R, G, B and A as 32-bit floats (absent colour channels 0, absent
// alpha 1); a luminance-only file gives its Y in all three colour channels.
std::expected<RawBitmap, std::string> decode_exr(std::span<const std::uint8_t> bytes, const SizeCheck& check) {
  if (auto ok = exr_check_header(bytes, check); !ok) return std::unexpected(ok.error());
  try {
    MemoryIStream stream(bytes);
    Imf::InputFile file(stream, exr_threads());
    const Imath::Box2i dw = file.header().dataWindow();
    const std::int64_t w = std::int64_t{dw.max.x} - dw.min.x + 1, h = std::int64_t{dw.max.y} - dw.min.y + 1;
    if (auto ok = check(static_cast<std::uint64_t>(std::max<std::int64_t>(w, 0)),
                        static_cast<std::uint64_t>(std::max<std::int64_t>(h, 0)));
        !ok)
      return std::unexpected(ok.error());
    const Imf::ChannelList& channels = file.header().channels();
    const bool luminance = channels.findChannel("Y") != nullptr && channels.findChannel("R") == nullptr &&
                           channels.findChannel("G") == nullptr && channels.findChannel("B") == nullptr;
    RawBitmap out;
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.channels = 4;
    out.depth = SampleDepth::F32;
    out.f32.resize(static_cast<std::size_t>(w * h) * 4);
    Imf::FrameBuffer fb;
    constexpr std::size_t xs = 4 * sizeof(float);
    const std::size_t ys = xs * static_cast<std::size_t>(w);
    auto slice = [&](int offset, double fill) {
      return Imf::Slice::Make(Imf::FLOAT, out.f32.data() + offset, dw, xs, ys, 1, 1, fill);
    };
    if (luminance) {
      fb.insert("Y", slice(0, 0.0));
    } else {
      fb.insert("R", slice(0, 0.0));
      fb.insert("G", slice(1, 0.0));
      fb.insert("B", slice(2, 0.0));
    }
    fb.insert("A", slice(3, 1.0));
    file.setFrameBuffer(fb);
    file.readPixels(dw.min.y, dw.max.y);
    if (luminance)
      for (std::size_t i = 0, n = static_cast<std::size_t>(w * h); i < n; ++i)
        out.f32[4 * i + 1] = out.f32[4 * i + 2] = out.f32[4 * i];
    return out;
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::vector<std::uint8_t>, std::string> encode_exr_rgb(const float* rgb, std::uint32_t width,
                                                                     std::uint32_t height) {
  try {
    MemoryOStream stream;
    Imf::Header header(static_cast<int>(width), static_cast<int>(height));
    header.compression() = Imf::ZIP_COMPRESSION;
    header.channels().insert("R", Imf::Channel(Imf::FLOAT));
    header.channels().insert("G", Imf::Channel(Imf::FLOAT));
    header.channels().insert("B", Imf::Channel(Imf::FLOAT));
    Imf::OutputFile file(stream, header, exr_threads());
    Imf::FrameBuffer fb;
    constexpr std::size_t xs = 3 * sizeof(float);
    const std::size_t ys = xs * width;
    auto* base = reinterpret_cast<char*>(const_cast<float*>(rgb));
    fb.insert("R", Imf::Slice(Imf::FLOAT, base, xs, ys));
    fb.insert("G", Imf::Slice(Imf::FLOAT, base + sizeof(float), xs, ys));
    fb.insert("B", Imf::Slice(Imf::FLOAT, base + 2 * sizeof(float), xs, ys));
    file.setFrameBuffer(fb);
    file.writePixels(static_cast<int>(height));
    return stream.take();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace olv::codecs
