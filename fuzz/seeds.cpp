// Writes the seed inputs of the fuzzers (those of the record fuzzer come
// from fuzz_record_seeds): fuzz_seeds <dir> makes <dir>/<fuzzer>/<name>
// files. Formats the project writes are seeded with
// what its own writers make; the formats it only reads get small files
// made here byte by byte.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/document_json.hpp"
#include "core/settings_text.hpp"
#include "formats/archive/package_files.hpp"
#include "fuzz/members.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/state/ui_state.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/material/manifest.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/sbs/package_writer.hpp"
#include "vrell-libs/ui/docking/stored_form.hpp"
#include "vrell-libs/ui/tests/docking_fixtures.hpp"

namespace {

using namespace olv;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// main sets this from argv[1] before the first seed is written; the put functions join their paths
// to it, so none of them may run earlier.
fs::path g_root;

// An existing file of the same name is overwritten, so two seeds of one fuzzer need different
// names. A failed open needs no test of its own: writing to a stream that did not open leaves it
// failed, and the check after the write ends the program.
void put(const std::string& fuzzer, const std::string& name, const void* data, std::size_t size) {
  const fs::path dir = g_root / fuzzer;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
}
// The length comes from the view, so zero bytes inside a seed are kept. A bare literal converts to
// a view that stops at its first zero byte, which is why callers with binary text pass a
// std::string built with a count.
void put(const std::string& fuzzer, const std::string& name, std::string_view s) {
  put(fuzzer, name, s.data(), s.size());
}
void put(const std::string& fuzzer, const std::string& name, const Bytes& b) { put(fuzzer, name, b.data(), b.size()); }

// Unwraps a writer's result or ends the program with status 1, printing `what` to tell which seed
// failed. This keeps main free of error paths; seeds written before the failure stay on disk.
template <class T>
T must(std::expected<T, std::string> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", what, r.error().c_str());
    std::exit(1);
  }
  return std::move(*r);
}
// The same for writers that report a FormatError, whose text is in its message field. The error
// type alone selects the overload.
template <class T>
T must(std::expected<T, FormatError> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", what, r.error().message.c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// A workspace's settings text, or the writer's error.
std::expected<std::string, std::string> workspace_text(const vrell::Workspace& ws) {
  // The writer puts its text into `out`, so `out` is declared first and outlives it. Errors are
  // not looked at during writing; ok() is asked once at the end, and the text is given out only if
  // it holds.
  std::string out;
  SettingsTextWriter w(out);
  vrell::write_workspace(w, ws);
  if (!w.ok()) return std::unexpected(w.error());
  return out;
}

// A package with a graph of three connected nodes, a parameter, a folder
// and an embedded resource.
PackageDocument sample_package(const Bytes& png) {
  PackageDocument doc("seed");
  Graph g("material");
  g.folder = "Graphs";
  const auto a = g.add_node("uniform", {0.0f, 0.0f});
  const auto b = g.add_node("uniform", {0.0f, 160.0f});
  const auto c = g.add_node("blend", {200.0f, 80.0f});
  const auto o = g.add_node("output", {400.0f, 80.0f});
  // One failed add_node skips the whole block, and the graph is then stored without wires or
  // parameters. Inside it the nodes are addressed by the order of the calls above: 0 is the first
  // uniform, 2 is the blend. Adding a node before them would move the parameters to other nodes.
  if (a && b && c && o) {
    static_cast<void>(g.connect(*a, "output", *c, "source"));
    static_cast<void>(g.connect(*b, "output", *c, "destination"));
    static_cast<void>(g.connect(*c, "output", *o, "input"));
    g.nodes[0].params["outputcolor"] = Value::of_color({0.25f, 0.5f, 0.75f, 1.0f});
    g.nodes[2].params["opacitymult"] = Value::of_float(0.5f);
  }
  doc.graphs.push_back(std::move(g));
  doc.folders.push_back("Graphs");
  Resource r;
  r.name = "tile";
  r.folder = "Resources";
  r.file_name = "tile.png";
  // The bytes are copied because the caller goes on using the same PNG as a material map.
  r.data = ResourceData(Bytes(png));
  doc.resources.push_back(std::move(r));
  return doc;
}

Image sample_image(bool color) {
  // The divisor belongs to the 3 × 2 size: x + 3y runs from 0 at the first pixel to 5 at the last,
  // so v covers 0 to 1. Pixel (1, 0) gets v = 0.2 and the colour (0.2, 0.8, 0.1), pixel (2, 1)
  // gets (1, 0, 0.5). Another size needs other constants to stay in that range.
  return Image::from_pixel_fn(3, 2, color, [](std::uint32_t x, std::uint32_t y) {
    const float v = static_cast<float>(x + 3 * y) / 5.0f;
    return Rgba{v, 1.0f - v, 0.5f * v, 1.0f};
  });
}

// Appends the low byte first whatever the host's byte order. Bits above the sixteenth are dropped:
// 0x12345 is stored as 45 23.
void le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
  // The low half goes first, so the four bytes come out in little-endian order.
  le16(b, v & 0xffff);
  le16(b, v >> 16);
}

// A small uncompressed TIFF: samples of 8 or 16 bits (unsigned) or 32
// (float), interleaved in one strip or each sample in a plane of its own,
// or in tiles of 16 × 16; `alpha` is the ExtraSamples kind of the last
// sample (none when negative).
struct TiffSeed {
  // The defaults describe a 2 × 2 RGB image of 8 bits in one strip, so a seed names just what
  // differs. Format 3 has to go with 32 bits, because the float branch of tiff_seed writes four
  // bytes for a sample.
  std::uint32_t width = 2, height = 2;
  std::uint16_t spp = 3, bits = 8, format = 1;
  bool separate = false, tiled = false;
  int alpha = -1;
  std::uint16_t orientation = 1;
};

Bytes tiff_seed(const TiffSeed& s) {
  // A chunk is one strip or one tile of one plane. `stored` is the size of a pixel within a chunk:
  // one sample when the planes are separate, all samples when they are interleaved.
  const std::uint16_t planes = s.separate ? s.spp : 1;
  const std::size_t sample_bytes = s.bits / 8u, stored = (s.separate ? 1u : s.spp) * sample_bytes;
  // Rounds up to whole tiles in both directions: 20 × 18 gives (35 / 16) × (33 / 16) = 2 × 2 = 4
  // tiles. With three separate planes of 8 bits that makes 12 chunks.
  const std::uint32_t tiles = s.tiled ? ((s.width + 15) / 16) * ((s.height + 15) / 16) : 1;
  // A tile at the right or bottom edge is stored in full, so its size does not depend on how much
  // of it the image covers. A strip holds exactly the image's rows.
  const std::size_t chunk_bytes = s.tiled ? 16 * 16 * stored : std::size_t{s.width} * s.height * stored;
  // The pixel data first, right after the header, then the directory and
  // the values too long for its entries.
  Bytes b = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> offsets, counts;
  // Chunks are laid down plane by plane, with all tiles of the first plane before those of the
  // second. Offsets and counts are collected in that same order, which is the order a reader looks
  // them up in.
  for (std::uint32_t c = 0; c < std::uint32_t{planes} * tiles; ++c) {
    offsets.push_back(static_cast<std::uint32_t>(b.size()));
    counts.push_back(static_cast<std::uint32_t>(chunk_bytes));
    for (std::size_t i = 0; i < chunk_bytes / sample_bytes; ++i) {
      if (s.format == 3) {
        // Float samples step through 0, 1/6, up to 1 and start over, shifted by one for each
        // chunk, so they stay within 0 to 1 and planes differ from one another.
        const float v = static_cast<float>((i + c) % 7) / 6.0f;
        std::uint32_t u = 0;
        std::memcpy(&u, &v, 4);
        le32(b, u);
      } else {
        // The factor 257 repeats a byte in both halves of a 16-bit sample: i = 1 in the first
        // chunk gives 37, or 0x2525 with 16 bits. Larger products wrap, as just the low bits are
        // stored.
        const std::uint32_t v = static_cast<std::uint32_t>((i * 37 + c * 11) * (s.bits == 16 ? 257 : 1));
        if (s.bits == 16) le16(b, v & 0xffff);
        else b.push_back(static_cast<std::uint8_t>(v));
      }
    }
  }
  // A TIFF directory has to begin at an even offset, so an odd amount of pixel data gets one byte
  // of padding.
  if (b.size() % 2 != 0) b.push_back(0);
  const std::uint32_t ifd_at = static_cast<std::uint32_t>(b.size());
  // The header was written with a zero offset because the directory's place depends on the size of
  // the pixel data. Now it is known and goes into bytes 4 to 7, low byte first: 8 + 12 = 20 for
  // the default image.
  for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>(ifd_at >> (8 * i));

  // Values are held as 32 bits for both types and narrowed when a SHORT is written, so a value
  // over 65535 needs type 4.
  struct Field {
    std::uint16_t tag, type;  // type 3 SHORT, 4 LONG
    std::vector<std::uint32_t> values;
  };
  // Colour needs three samples. With four, the last is an extra one beside RGB; with two, the
  // image is grey with an extra sample.
  const std::uint16_t photometric = s.spp >= 3 ? 2 : 1;
  // TIFF wants directory entries in ascending tag order and nothing sorts them later. That is why
  // the strip and tile fields are pushed in between the common ones; a new field has to be pushed
  // at the place its tag falls.
  std::vector<Field> fields = {{256, 3, {s.width}},
                               {257, 3, {s.height}},
                               {258, 3, std::vector<std::uint32_t>(s.spp, s.bits)},
                               {259, 3, {1}},
                               {262, 3, {photometric}}};
  if (!s.tiled) fields.push_back({273, 4, offsets});
  fields.push_back({274, 3, {s.orientation}});
  fields.push_back({277, 3, {s.spp}});
  if (!s.tiled) {
    // Rows per strip is the full height, which makes one strip per plane and matches the single
    // chunk counted for an image without tiles.
    fields.push_back({278, 3, {s.height}});
    fields.push_back({279, 4, counts});
  }
  fields.push_back({284, 3, {s.separate ? 2u : 1u}});
  if (s.tiled) {
    fields.push_back({322, 3, {16}});
    fields.push_back({323, 3, {16}});
    fields.push_back({324, 4, offsets});
    fields.push_back({325, 4, counts});
  }
  // Zero is a kind of its own and is written; a negative value leaves the tag out.
  if (s.alpha >= 0) fields.push_back({338, 3, {static_cast<std::uint32_t>(s.alpha)}});
  fields.push_back({339, 3, std::vector<std::uint32_t>(s.spp, s.format)});

  Bytes extra;
  // Long values start right behind the directory: 2 bytes of entry count, 12 for each entry, 4 for
  // the next directory's offset. The default image has 12 entries and its directory at 20, so they
  // start at 20 + 2 + 144 + 4 = 170. The sum needs the final number of fields, so no field may be
  // added after it.
  const std::uint32_t extra_at = ifd_at + 2 + 12 * static_cast<std::uint32_t>(fields.size()) + 4;
  le16(b, static_cast<std::uint32_t>(fields.size()));
  for (const Field& f : fields) {
    Bytes value;
    for (const std::uint32_t v : f.values) {
      if (f.type == 3) le16(value, v);
      else le32(value, v);
    }
    le16(b, f.tag);
    le16(b, f.type);
    le32(b, static_cast<std::uint32_t>(f.values.size()));
    // A value of up to four bytes sits in the entry itself, padded with zeros; a longer one leaves
    // its offset there. For RGB, three SHORT bit depths take 6 bytes and go to 170, and the three
    // sample formats follow at 176. With two samples, the 4 bytes still fit.
    if (value.size() <= 4) {
      value.resize(4, 0);
      b.insert(b.end(), value.begin(), value.end());
    } else {
      le32(b, extra_at + static_cast<std::uint32_t>(extra.size()));
      extra.insert(extra.end(), value.begin(), value.end());
    }
  }
  // Zero says that no further directory follows. The long values must come directly after it,
  // since their offsets were computed for that place.
  le32(b, 0);
  b.insert(b.end(), extra.begin(), extra.end());
  return b;
}

// A JPEG file with an Exif segment whose first directory holds only the
// orientation tag, in either byte order.
Bytes with_exif_orientation(const Bytes& jpeg, std::uint16_t orientation, bool big_endian) {
  // Both forms stop just before the entry's four-byte value field, which is filled in below.
  Bytes tiff = big_endian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1}
                          : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0};
  // A SHORT takes the first two bytes of the value field in either byte order, so the padding
  // comes after it both times: 6 becomes 06 00 00 00 in little-endian form, 3 becomes 00 03 00 00
  // in big-endian form.
  const auto high = static_cast<std::uint8_t>(orientation >> 8), low = static_cast<std::uint8_t>(orientation);
  if (big_endian) tiff.insert(tiff.end(), {high, low, 0, 0});
  else tiff.insert(tiff.end(), {low, high, 0, 0});
  tiff.insert(tiff.end(), {0, 0, 0, 0});
  Bytes segment = {0xff, 0xe1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  // A JPEG segment's length counts its own two bytes but not the marker's. Here the segment has 10
  // + 26 = 36 bytes, so 34 is stored. It is stored high byte first even when the TIFF data inside
  // is little-endian.
  const std::size_t length = segment.size() - 2;
  segment[2] = static_cast<std::uint8_t>(length >> 8);
  segment[3] = static_cast<std::uint8_t>(length);
  // The input must hold at least the two bytes of the start marker. The new segment goes ahead of
  // whatever segments the encoder wrote.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);  // after the start of image
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// A 4 × 4 DDS image: one DXT1 block, or uncompressed 32-bit RGBA.
Bytes dds_seed(bool compressed) {
  Bytes b = {'D', 'D', 'S', ' '};
  le32(b, 124);
  le32(b, 0x1007 | (compressed ? 0x80000u : 0x8u));
  le32(b, 4);  // height
  le32(b, 4);  // width
  // This field's meaning follows the flag chosen above: the size of all compressed data, 8 bytes
  // for one block, or the bytes of one row, 4 pixels × 4 = 16. The two choices have to change
  // together.
  le32(b, compressed ? 8 : 16);
  le32(b, 0);  // depth
  le32(b, 0);  // mipmaps
  for (int i = 0; i < 11; ++i) le32(b, 0);
  // The pixel format block is 32 bytes in both branches, so the fields after it land at the same
  // offsets. Pixel data begins at 128: the 4 bytes of the signature and the 124 of the header.
  le32(b, 32);
  if (compressed) {
    le32(b, 0x4);
    b.insert(b.end(), {'D', 'X', 'T', '1'});
    for (int i = 0; i < 5; ++i) le32(b, 0);
  } else {
    le32(b, 0x41);
    le32(b, 0);
    le32(b, 32);
    le32(b, 0x00ff0000);
    le32(b, 0x0000ff00);
    le32(b, 0x000000ff);
    le32(b, 0xff000000);
  }
  le32(b, 0x1000);
  for (int i = 0; i < 4; ++i) le32(b, 0);
  if (compressed) {
    b.insert(b.end(), {0x00, 0xf8, 0x1f, 0x00, 0x1b, 0x6c, 0xb1, 0xe4});
  } else {
    // A grey ramp with full alpha. The last pixel adds 15 × 0x0f0f0f = 0xe1e1e1, which does not
    // carry into the alpha byte.
    for (std::uint32_t i = 0; i < 16; ++i) le32(b, 0xff000000u | (i * 0x0f0f0f));
  }
  return b;
}

std::string base64(const Bytes& in) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < in.size(); i += 3) {
    // Three bytes make 24 bits, read out as four groups of six. Bytes missing at the end count as
    // zero, and '=' replaces the characters that would hold nothing of the input: the 44 bytes of
    // triangle_buffer give 14 full groups and one of two bytes, so 60 characters with one '='.
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (i + 1 < in.size() ? std::uint32_t{in[i + 1]} << 8 : 0) |
                            (i + 2 < in.size() ? in[i + 2] : 0);
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += i + 1 < in.size() ? k[(n >> 6) & 63] : '=';
    out += i + 2 < in.size() ? k[n & 63] : '=';
  }
  return out;
}

// One triangle: three positions and three 16-bit indices.
Bytes triangle_buffer() {
  // The layout is 36 bytes of positions, 6 of indices and 2 of padding, 44 in all. gltf_json
  // states these sizes and offsets as literals, so both have to change together. Going through the
  // float's bits and le32 keeps the bytes little-endian, as glTF demands.
  Bytes b;
  const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (float f : p) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    le32(b, u);
  }
  le16(b, 0);
  le16(b, 1);
  le16(b, 2);
  le16(b, 0);  // padding
  return b;
}

std::string gltf_json(const std::string& uri) {
  // An empty uri leaves the key out, which in a GLB file refers the buffer to the binary chunk.
  // The uri is pasted in without escaping, so it must hold no quotes or backslashes; base64 text
  // has none.
  return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)") +
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" +
         R"("buffers":[{"byteLength":44)" + (uri.empty() ? "" : R"(,"uri":")" + uri + "\"") + "}]," +
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)" +
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)" +
         R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
}

Bytes glb_seed() {
  // The text is padded with spaces to a multiple of four before its size is taken, so the chunk
  // length includes the padding. The binary part needs none, as its 44 bytes are already a
  // multiple of four.
  std::string json = gltf_json("");
  while (json.size() % 4 != 0) json += ' ';
  const Bytes bin = triangle_buffer();
  Bytes b = {'g', 'l', 'T', 'F'};
  le32(b, 2);
  // The total counts the file header of 12 bytes and the 8-byte header of both chunks along with
  // their contents.
  le32(b, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  le32(b, static_cast<std::uint32_t>(json.size()));
  le32(b, 0x4E4F534A);
  b.insert(b.end(), json.begin(), json.end());
  le32(b, static_cast<std::uint32_t>(bin.size()));
  le32(b, 0x004E4942);
  b.insert(b.end(), bin.begin(), bin.end());
  return b;
}

// A seed whose first byte chooses what the harness does with the rest.
void put_chosen(const std::string& fuzzer, const std::string& name, std::uint8_t choice, std::string_view rest) {
  // The choice is a raw byte, not a digit. Choice 0 puts a zero byte in front, which survives
  // because the string carries its length.
  std::string s(1, static_cast<char>(choice));
  s += rest;
  put(fuzzer, name, s);
}
void put_chosen(const std::string& fuzzer, const std::string& name, std::uint8_t choice, const Bytes& rest) {
  put_chosen(fuzzer, name, choice, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
}

// One ustar header and its data, padded to 512-byte blocks.
std::string tar_entry(const std::string& name, std::string_view data, char type, const char* mode = "0000644") {
  // Starting from zeros ends short text fields and leaves unset ones empty. A name over 100 bytes
  // is cut, and one of exactly 100 has no terminator, which ustar allows.
  std::string h(512, '\0');
  name.copy(h.data(), std::min<std::size_t>(name.size(), 100));
  std::snprintf(h.data() + 100, 8, "%s", mode);
  std::snprintf(h.data() + 108, 8, "%07o", 0);
  std::snprintf(h.data() + 116, 8, "%07o", 0);
  // Numbers are octal text: 10 bytes of data are written as 00000000012. The eleven digits and the
  // terminating zero fill the 12-byte field exactly.
  std::snprintf(h.data() + 124, 12, "%011o", static_cast<unsigned>(data.size()));
  std::snprintf(h.data() + 136, 12, "%011o", 0);
  h[156] = type;
  // The literal is in two parts so that the zero byte and the digits stay apart; written together,
  // \000 would be read as one octal escape.
  std::memcpy(h.data() + 257, "ustar\0" "00", 8);
  // The checksum is defined over the header with its own field taken as spaces, so the blanks go
  // in before the sum and all other fields have to be final by then.
  std::memset(h.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  // Six digits and snprintf's zero fill bytes 148 to 154; the last byte of the field is set to a
  // space again below.
  std::snprintf(h.data() + 148, 8, "%06o", sum);
  h[155] = ' ';
  std::string out = h;
  out += data;
  // Rounds up to whole blocks: a header with 10 bytes of data is 522 long and becomes 1024, while
  // an entry without data stays at 512. The zero blocks that end an archive are left to the
  // caller.
  out.resize((out.size() + 511) / 512 * 512, '\0');
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds <dir>\n");
    return 2;
  }
  g_root = argv[1];

  // Images the exporter writes, and hand-made files of the formats it only reads.
  const Bytes png = must(encode_export_image(sample_image(true), "png", false, false), "png");
  // The extension picks the encoder, but the folder is the harness's name, which differs for one
  // format: jpg goes to image_jpeg.
  for (const char* ext : {"png", "jpg", "webp", "bmp", "hdr", "exr"}) {
    const std::string fuzzer = std::string("image_") + (std::string_view(ext) == "jpg" ? "jpeg" : ext);
    put(fuzzer, "color", must(encode_export_image(sample_image(true), ext, false, false), ext));
    put(fuzzer, "grey", must(encode_export_image(sample_image(false), ext, false, false), ext));
  }
  const Bytes jpeg = must(encode_export_image(sample_image(true), "jpg", false, false), "jpg");
  put("image_jpeg", "color_exif6", with_exif_orientation(jpeg, 6, false));
  put("image_jpeg", "color_exif3_big_endian", with_exif_orientation(jpeg, 3, true));
  put("image_jpeg", "grey_exif8",
      with_exif_orientation(must(encode_export_image(sample_image(false), "jpg", false, false), "jpg"), 8, false));
  put("image_png", "color16", must(encode_export_image(sample_image(true), "png", true, true), "png 16"));
  put("image_pnm", "rgb8", std::string("P6\n2 2\n255\n") + std::string("\x10\x20\x30\x40\x50\x60\x70\x80\x90\xa0\xb0\xc0", 12));
  // The count is needed here: the pixel bytes start with a zero, so the literal without it would
  // be an empty string. Three 16-bit samples take 6 bytes, high byte first.
  put("image_pnm", "grey16", std::string("P5\n# grey\n3 1\n65535\n") + std::string("\x00\x10\x80\x00\xff\xff", 6));
  put("image_gif", "one", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00"
                                      "\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                      43));
  put("image_tiff", "rgb", tiff_seed({}));
  // The layouts read without the library's RGBA reader: planes, tiles,
  // associated alpha, float samples and the orientations.
  put("image_tiff", "separate_rgba_associated",
      tiff_seed({.width = 5, .height = 3, .spp = 4, .separate = true, .alpha = 1, .orientation = 3}));
  put("image_tiff", "grey_alpha16_mirrored",
      tiff_seed({.width = 4, .height = 4, .spp = 2, .bits = 16, .alpha = 2, .orientation = 2}));
  // Neither side is a multiple of 16, so tiles that reach past the image's edge are covered as
  // well.
  put("image_tiff", "tiled_separate_rgb",
      tiff_seed({.width = 20, .height = 18, .spp = 3, .separate = true, .tiled = true, .orientation = 4}));
  put("image_tiff", "float_rgba_associated",
      tiff_seed({.width = 3, .height = 3, .spp = 4, .bits = 32, .format = 3, .alpha = 1, .orientation = 7}));
  put("image_dds", "dxt1", dds_seed(true));
  put("image_dds", "rgba", dds_seed(false));
  put("image_svg", "shapes",
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><g opacity="0.5"><rect width="4" height="4" )"
      R"(fill="red"/></g><circle cx="6" cy="6" r="2" fill="#00f"/><path d="M0 8 L8 0"/></svg>)");

  // Packages, archives and materials from their writers.
  const PackageDocument doc = sample_package(png);
  // This one text serves as the sbs seed, as the material's source and as input for the
  // package_open and library harnesses.
  const std::string sbs = must(write_sbs_package(doc), "sbs");
  put("sbs", "sample.sbs", sbs);
  put("sbs", "empty.sbs", must(write_sbs_package(PackageDocument("empty")), "empty sbs"));
  const PackageFiles files = must(collect_package_files(doc, "sample.olvx", true), "package files");
  put("olvx", "sample.olvx", must(write_package_archive(files), "olvx"));
  Manifest m;
  m.format = std::string(kMaterialFormat);
  m.version = kMaterialVersion;
  m.name = "seed";
  m.graph = "material";
  m.size = {256, 256};
  m.maps.push_back(MapEntry{"baseColor", "maps/baseColor.png", "srgb"});
  m.inputs.push_back(ImageInput{"mask", "gray"});
  m.source = "source.sbs";
  // The path is the one the manifest's map entry names, which ties the image to that entry.
  const MaterialMapFile maps[] = {{"maps/baseColor.png", png}};
  put("olvmat", "sample.olvmat",
      must(write_portable_material(m, maps, Bytes(sbs.begin(), sbs.end())), "olvmat"));
  put("json", "manifest.json", must(write_manifest_text(m), "manifest"));
  const Bytes olvx = must(write_package_archive(files), "olvx");
  const Bytes olvmat = must(write_portable_material(m, maps, Bytes(sbs.begin(), sbs.end())), "olvmat");
  // The members harnesses build the ZIP themselves from framed members, so their seeds are taken
  // out of the archive and framed, not stored as ZIP bytes.
  put("olvx_members", "sample", fuzz::frame_members(fuzz::members_of(olvx)));
  put("olvmat_members", "sample", fuzz::frame_members(fuzz::members_of(olvmat)));
  // The choice is an index into package_open's list of file names and has to match the content: 0
  // for .olvmat, 1 for .olvx, 2 for .sbs.
  put_chosen("package_open", "sample.olvmat", 0, olvmat);
  put_chosen("package_open", "sample.olvx", 1, olvx);
  put_chosen("package_open", "sample.sbs", 2, sbs);

  // The library: a package's snippets, aliases and references.
  put_chosen("library", "sample.sbs", 0, sbs);
  put_chosen("library", "alias", 1, "sbs://materials/wood.sbs");
  put_chosen("library", "relative", 1, "../shared/./noise.sbs");

  // JSON texts from the writers.
  put("json", "graph.json", to_json_text(doc.graphs[0]));
  put("json", "graph-pretty.json", to_json_text(doc.graphs[0], JsonStyle::Pretty));
  // The raw literal passes the escapes to the JSON reader as written, among them a surrogate pair.
  // The last number is 2^64 - 1, the largest an unsigned 64-bit integer holds.
  put("json", "kinds.json", R"({"a":[1,-2,3.5e-7,true,false,null],"b":{"c":"\u00e9\ud83d\ude00\n"},"d":18446744073709551615})");

  // Stored workspaces and settings texts.
  vrell::Workspace ws;
  ws.layout = vrell::test::sample_layout();
  ws.hidden.clear();
  const std::string ws_text = must(workspace_text(ws), "workspace");
  put("docking", "workspace.txt", ws_text);
  {
    std::string j;
    JsonTextWriter w(j);
    w.value(vrell::workspace_to_json(ws));
    put("docking", "workspace.json", j);
  }
  put("settings", "workspace.txt", ws_text);
  // Holds what a person may type: comments, one nested in another, a raw string and a comma before
  // a closing bracket.
  put("settings", "hand.txt",
      "// a hand-edited value\nState(a: 1, b: [\"x\", r#\"raw\"#,], /* nested /* comment */ */ c: Some(-2.5e3),"
      " d: {\"k\": None}, e: r#type, f: Tabs(panels: [Graph]))\n");

  // Control lines.
  put("control_line", "open", R"({"id":1,"method":"open","params":{"path":"a/b.sbs"}})");
  put("control_line", "no-params", R"({"id":"x","method":"status"})");
  put("control_line", "nested", R"( {"id":[1,{"k":null}],"method":"node.add","params":{"at":[1.5,-2],"def":"blend"}} )");

  // MCP lines: the handshake, the lists, a tool call, a cancellation.
  put("mcp_line", "session",
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n"
      R"({"jsonrpc":"2.0","id":"c","method":"tools/call","params":{"name":"echo","arguments":{"a":[1,2]}}})" "\n"
      R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"c"}})" "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
  // A tool call with no handshake ahead of it, so the line stands in a seed of its own.
  put("mcp_line", "before-initialize", R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"bad"}})");

  // Control connections: standard input, and TCP after the sign-in.
  const std::string requests = R"({"id":2,"method":"ping"})" "\n" R"({"id":3,"method":"echo","params":{"x":[true]}})" "\n"
                               "\n" R"({"id":4,"method":"boom"})" "\n";
  put_chosen("control_serve", "stdio", 0, requests);
  // The same requests as over standard input, with the sign-in as the first line. The refused seed
  // has a sign-in line and nothing after it.
  put_chosen("control_serve", "signed-in", 1, R"({"id":1,"method":"auth","params":{"token":"fuzz-token-0123456789"}})" "\n" + requests);
  put_chosen("control_serve", "refused", 2, R"({"id":1,"method":"auth","params":{"token":"wrong"}})" "\n");

  // The update feed: a release list, checksums, pins, versions, times,
  // a signature, file names, proxies and file URIs.
  put_chosen("update_feed", "releases", 0,
             R"([{"tag_name":"v1.2.0","name":"1.2.0","html_url":"https://github.com/olvenic/olvenic/releases/tag/v1.2.0",)"
             R"("body":"notes","published_at":"2026-05-01T12:00:00Z","prerelease":false,"draft":false,"assets":[)"
             R"({"name":"olvenic-1.2.0-linux-x86_64.tar.gz","size":1000,"digest":"sha256:)" + std::string(64, 'a') +
             R"(","browser_download_url":"https://github.com/olvenic/olvenic/releases/download/v1.2.0/olvenic-1.2.0-linux-x86_64.tar.gz"}]},)"
             R"({"tag_name":"v1.3.0-beta.1","prerelease":true,"draft":false,"assets":[]}])");
  // Shows both separators of a checksum line, two spaces and a space with an asterisk.
  put_chosen("update_feed", "checksums", 2,
             std::string(64, 'a') + "  olvenic-1.2.0-linux-x86_64.tar.gz\n" + std::string(64, 'b') + " *SHA256SUMS.sig\n");
  put_chosen("update_feed", "pins", 3, R"({"apps":{"olvenic":{"channel":"nightly"},"other":"stable"}})");
  put_chosen("update_feed", "version", 4, "v1.2.3-rc.1+build.5");
  // Has a lower-case t, a fraction and an offset; the moment is 10:34:56.5 in UTC.
  put_chosen("update_feed", "time", 5, "2024-05-01t12:34:56.5+02:00");
  // 86 characters and two '=' are the base64 length of 64 bytes.
  put_chosen("update_feed", "signature", 6,
             std::string(86, 'A') + "==\nolvenic-1.2.0-linux-x86_64.tar.gz\n" + std::string(64, 'c'));
  put_chosen("update_feed", "asset", 7, "olvenic-1.2.0-linux-x86_64.tar.gz");
  put_chosen("update_feed", "proxy", 8, "socks5h://user:pass@[::1]:1080/");
  put_chosen("update_feed", "file-uri", 9, "file:///home/user/My%20Materials/wood.sbs");

  // A release archive's tar stream (compressed by the harness).
  put_chosen("update_archive", "release", 1,
             tar_entry("olvenic-1.2.0/", "", '5', "0000755") + tar_entry("olvenic-1.2.0/olvenic", "#!/bin/sh\n", '0', "0000755") +
                 tar_entry("olvenic-1.2.0/lnk", "", '2') + std::string(1024, '\0'));

  // The GUI's stored state and workspace.
  {
    gui::UiState state;
    gui::remember_recent(state, "/home/user/wood.sbs");
    gui::toggle_favorite(state, "sbs://materials/wood.sbs");
    put_chosen("ui_state", "state", 0, must(gui::ui_state_settings_text(state), "ui state"));
    put_chosen("ui_state", "default", 0, must(gui::ui_state_settings_text(gui::UiState{}), "ui state"));
    const vrell::Workspace app = gui::default_workspace();
    // Choice 1 covers both stored forms of a workspace: settings text here, JSON in the next seed.
    put_chosen("ui_state", "workspace.txt", 1, must(workspace_text(app), "app workspace"));
    put_chosen("ui_state", "workspace.json", 1, json_text(vrell::workspace_to_json(app)));
  }

  // Meshes: OBJ and glTF are only read, so these are made by hand.
  put("obj", "quad.obj",
      "# a quad\no quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\nl 1 3\n");
  // Negative indices count back from the vertices read so far: after three of them, -3 -2 -1 mean
  // 1 2 3. The second face uses vertex 4, which follows the group line, together with vertices
  // from before it.
  put("obj", "negative.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\ng two\nv 0 0 1\nf 1 2 4\n");
  put("gltf", "triangle.gltf",
      gltf_json("data:application/octet-stream;base64," + base64(triangle_buffer())));
  // The same triangle as in the .gltf seed, but with its buffer in the binary chunk instead of a
  // data URI.
  put("gltf", "triangle.glb", glb_seed());
  return 0;
}
