// Resource images, one fuzzer per codec (OLV_FUZZ_CODEC names it; the
// replay program compiles the file once, with an entry point per codec,
// olv_fuzz_entry_image_{codec}). The codec's decoder runs first with a
// small size cap, then, when that accepts the file, the whole resource path
// (format sniffing, sRGB or linear samples). For the formats the exporter
// writes, a decoded image of at most 64 × 64 pixels is written, read back
// and written again: the lossless ones give the same bytes both times.
// (Encoding is what costs: larger images would hold each input to a few
// dozen a second.)
#include <string>
#include <string_view>

#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/codecs/dds.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/codecs/resource_image.hpp"
#include "formats/codecs/svg_decode.hpp"
#include "fuzz/harness.hpp"

namespace {

using namespace olv;

// At most 256 × 256 pixels: an input of a few kilobytes is fuzzed for its
// structure, not for its size (and the resource path, which has no such
// cap, only sees what the codec accepted here).
std::expected<void, std::string> small(std::uint64_t w, std::uint64_t h) {
  if (w < 1 || h < 1 || w > 256 || h > 256) return std::unexpected(std::string("too large for the fuzzer"));
  return {};
}

// The codec's own decoder; true when it accepts the bytes.
bool decode_direct(std::string_view codec, std::span<const std::uint8_t> bytes) {
  const codecs::SizeCheck check = small;
  if (codec == "png") return codecs::decode_png(bytes, check).has_value();
  if (codec == "jpeg") return codecs::decode_jpeg(bytes, check).has_value();
  if (codec == "gif") return codecs::decode_gif(bytes, check).has_value();
  if (codec == "webp") return codecs::decode_webp(bytes, check).has_value();
  if (codec == "tiff") return codecs::decode_tiff(bytes, check).has_value();
  if (codec == "exr") return codecs::decode_exr(bytes, check).has_value();
  if (codec == "hdr") return codecs::decode_hdr(bytes, check).has_value();
  if (codec == "bmp") return codecs::decode_bmp(bytes, check).has_value();
  if (codec == "pnm") return codecs::decode_pnm(bytes, check).has_value();
  if (codec == "dds") return codecs::decode_dds(bytes, true).has_value();
  if (codec == "svg") return codecs::decode_svg(bytes).has_value();
  fuzz::fail("unknown codec", codec);
}

// The exporter's extension for the codec, and whether writing a decoded
// image again gives the same bytes.
std::string_view export_extension(std::string_view codec, bool& lossless) {
  lossless = codec != "jpeg" && codec != "hdr";
  if (codec == "png" || codec == "jpeg" || codec == "webp" || codec == "bmp" || codec == "hdr" ||
      codec == "exr")
    return codec == "jpeg" ? "jpg" : codec;
  return {};
}

int fuzz_image(std::string_view codec, const std::uint8_t* data, std::size_t size) {
  const auto bytes = fuzz::bytes_of(data, size);
  if (!decode_direct(codec, bytes)) return 0;
  static_cast<void>(decode_resource_image(bytes, false));
  auto image = decode_resource_image(bytes, true);
  bool lossless = false;
  const std::string_view ext = export_extension(codec, lossless);
  if (!image || ext.empty()) return 0;
  if (std::uint64_t{image->width()} * image->height() > 64 * 64) return 0;
  auto first = encode_export_image(*image, ext, false, false);
  fuzz::check(first.has_value(), "a decoded image is not written", first ? "" : first.error());
  auto back = decode_resource_image(*first, true);
  fuzz::check(back.has_value(), "a written image does not read back", back ? "" : back.error());
  fuzz::check(back->width() == image->width() && back->height() == image->height(),
              "a written image reads back at another size");
  if (!lossless) return 0;
  auto second = encode_export_image(*back, ext, false, false);
  fuzz::check(second.has_value() && *second == *first, "a written image reads back as another");
  return 0;
}

}  // namespace

#ifdef OLV_FUZZ_CODEC
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz_image(OLV_FUZZ_CODEC, data, size);
}
#else
#define OLV_FUZZ_IMAGE_ENTRY(codec)                                                            \
  extern "C" int olv_fuzz_entry_image_##codec(const std::uint8_t* data, std::size_t size) { \
    return fuzz_image(#codec, data, size);                                                   \
  }
OLV_FUZZ_IMAGE_ENTRY(png)
OLV_FUZZ_IMAGE_ENTRY(jpeg)
OLV_FUZZ_IMAGE_ENTRY(gif)
OLV_FUZZ_IMAGE_ENTRY(webp)
OLV_FUZZ_IMAGE_ENTRY(tiff)
OLV_FUZZ_IMAGE_ENTRY(exr)
OLV_FUZZ_IMAGE_ENTRY(hdr)
OLV_FUZZ_IMAGE_ENTRY(bmp)
OLV_FUZZ_IMAGE_ENTRY(pnm)
OLV_FUZZ_IMAGE_ENTRY(dds)
OLV_FUZZ_IMAGE_ENTRY(svg)
#undef OLV_FUZZ_IMAGE_ENTRY
#endif
