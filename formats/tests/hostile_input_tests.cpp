// Small hostile files: each is refused with its message before the reader
// builds anything in proportion to what the file claims.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <cstdio>  // before the JPEG library's header
#include <jpeglib.h>

#include "formats/codecs/resource_image.hpp"
#include "formats/mesh/mesh_files.hpp"
#include "formats/tests/codec_fixtures.hpp"

// ---- counting of what the code under test asks for ------------------------
// Every operator new and delete of this program goes through here (all of
// them, so that a sanitizer's own never meets ours); while a thread has
// counting switched on, the bytes it asks for are added up (frees are not
// subtracted, so the sum bounds the peak). The pixel and vertex buffers
// sized from a file's header are all made here; the C libraries' own
// buffers come from malloc and are not counted.

namespace {
thread_local bool g_counting = false;
thread_local std::size_t g_requested = 0;

void* counted_alloc(std::size_t size, std::size_t align) {
  if (g_counting) g_requested += size;
  if (size == 0) size = 1;
  void* p = align <= alignof(std::max_align_t) ? std::malloc(size)
                                               : std::aligned_alloc(align, (size + align - 1) / align * align);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Kept out of line, where the compiler cannot pair it with the new
// expressions it would otherwise see through.
[[gnu::noinline]] void counted_free(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size, 0); }
void* operator new[](std::size_t size) { return counted_alloc(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return counted_alloc(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size, static_cast<std::size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(size, a, t);
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }

namespace olv {
namespace {

using test::Bytes;

void put_be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void put_le(Bytes& b, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void png_chunk(Bytes& out, std::string_view type, const Bytes& body) {
  put_be32(out, static_cast<std::uint32_t>(body.size()));
  Bytes crc_input(type.begin(), type.end());
  crc_input.insert(crc_input.end(), body.begin(), body.end());
  out.insert(out.end(), crc_input.begin(), crc_input.end());
  put_be32(out, static_cast<std::uint32_t>(crc32(0, crc_input.data(), static_cast<uInt>(crc_input.size()))));
}

// ---- the files --------------------------------------------------------------

Bytes nested_svg(std::size_t groups) {
  std::string s = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)";
  for (std::size_t i = 0; i < groups; ++i) s += "<g>";
  s += R"(<rect width="2" height="2"/>)";
  for (std::size_t i = 0; i < groups; ++i) s += "</g>";
  return test::bytes_of(s + "</svg>");
}

std::string deep_extras_json(std::size_t depth) {
  return R"({"asset": {"version": "2.0"}, "extras": )" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

Bytes glb_of(std::string json) {
  while (json.size() % 4 != 0) json += ' ';
  Bytes out = test::bytes_of("glTF");
  put_le(out, 2, 4);
  put_le(out, 12 + 8 + json.size(), 4);
  put_le(out, json.size(), 4);
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  return out;
}

// A triangle list of 12 M positions from an accessor without a buffer view.
std::string positions_from_nothing() {
  return R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("nodes":[{"mesh":0}],"accessors":[{"componentType":5126,"count":12000000,"type":"VEC3"}]})";
}

Bytes hdr_8192() {
  Bytes b = test::bytes_of("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n");
  b.insert(b.end(), {2, 2, 0x20, 0x00, 0xff, 7, 0xff, 7});  // the first row's first runs
  return b;
}

Bytes png_8192() {
  Bytes b = test::bytes_of("\x89PNG\r\n\x1a\n");
  Bytes ihdr;
  put_be32(ihdr, 8192);
  put_be32(ihdr, 8192);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // RGBA, 8 bits
  png_chunk(b, "IHDR", ihdr);
  Bytes zeros(4096, 0), packed(compressBound(4096));
  uLongf n = packed.size();
  compress(packed.data(), &n, zeros.data(), zeros.size());
  packed.resize(n);
  png_chunk(b, "IDAT", packed);  // and no more
  return b;
}

Bytes gif_8192() {
  Bytes b = test::bytes_of("GIF89a");
  put_le(b, 8192, 2);
  put_le(b, 8192, 2);
  b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // two-colour table
  b.push_back(0x2c);
  put_le(b, 0, 4);
  put_le(b, 8192, 2);
  put_le(b, 8192, 2);
  b.insert(b.end(), {0, 2, 4, 0x84, 0x8f, 0xa9, 0xcb});  // code size 2, a block of 4 of 255 bytes
  return b;
}

// An 8192² RGB TIFF of one strip of `stored` bytes at offset 8 + IFD.
Bytes tiff_8192(std::uint16_t compression, std::uint32_t stored) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t value;
  };
  const Entry entries[] = {{256, 4, 8192}, {257, 4, 8192}, {258, 3, 8}, {259, 3, compression}, {262, 3, 2},
                           {273, 4, 0},    {277, 3, 3},    {278, 4, 8192}, {279, 4, stored}};
  const std::uint32_t data_at = 8 + 2 + 9 * 12 + 4;
  Bytes b = test::bytes_of(std::string_view("II*\0", 4));
  put_le(b, 8, 4);
  put_le(b, 9, 2);
  for (const Entry& e : entries) {
    put_le(b, e.tag, 2);
    put_le(b, e.type, 2);
    put_le(b, 1, 4);
    put_le(b, e.tag == 273 ? data_at : e.value, 4);
  }
  put_le(b, 0, 4);
  b.insert(b.end(), 40, 0x55);
  return b;
}

// A real 16 × 16 JPEG whose frame header is changed to claim 8192 × 8192.
Bytes jpeg_8192() {
  const std::vector<std::uint8_t> grey(16 * 16 * 3, 128);
  const std::uint8_t* rows = grey.data();
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = c.image_height = 16;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < 16) {
    auto row = const_cast<JSAMPROW>(rows + c.next_scanline * 48);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(mem, mem + size);
  std::free(mem);
  for (std::size_t i = 0; i + 9 < b.size(); ++i)
    if (b[i] == 0xff && b[i + 1] == 0xc0) {
      b[i + 5] = b[i + 7] = 0x20;
      b[i + 6] = b[i + 8] = 0;
      break;
    }
  return b;
}

Bytes webp_8192() {
  const std::uint8_t rgba[16] = {};
  Bytes b = test::webp_fixture(2, 2, rgba);
  // Lossless header after "RIFF" size "WEBP" "VP8L" size and the 0x2f mark:
  // 14 bits width − 1, 14 bits height − 1, alpha, version.
  const std::uint32_t bits = 8191u | (8191u << 14) | (1u << 28);
  for (int i = 0; i < 4; ++i) b[21 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
  b.resize(b.size() - 4);
  return b;
}

Bytes bmp_8192() {
  Bytes b = test::bytes_of("BM");
  put_le(b, 54, 4);
  put_le(b, 0, 4);
  put_le(b, 54, 4);
  put_le(b, 40, 4);
  put_le(b, 8192, 4);
  put_le(b, 8192, 4);
  put_le(b, 1, 2);
  put_le(b, 24, 2);
  b.resize(54, 0);
  return b;
}

// An 8192² EXR of its header and chunk table only: its pixels are never
// written.
Bytes exr_8192() {
  struct Memory final : Imf::OStream {
    Bytes bytes;
    std::uint64_t pos = 0;
    Memory() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
      if (pos + static_cast<std::uint64_t>(n) > bytes.size()) bytes.resize(pos + static_cast<std::uint64_t>(n));
      std::memcpy(bytes.data() + pos, c, static_cast<std::size_t>(n));
      pos += static_cast<std::uint64_t>(n);
    }
    std::uint64_t tellp() override { return pos; }
    void seekp(std::uint64_t p) override { pos = p; }
  } out;
  {
    Imf::Header header(8192, 8192);
    header.compression() = Imf::ZIP_COMPRESSION;
    for (const char* name : {"R", "G", "B"}) header.channels().insert(name, Imf::Channel(Imf::HALF));
    Imf::OutputFile file(out, header);
  }
  return out.bytes;
}

// ---- the table ----------------------------------------------------------------

struct Case {
  const char* name;
  std::function<std::expected<void, std::string>()> read;
  std::string message;
};

template <class T>
std::expected<void, std::string> outcome(const std::expected<T, std::string>& r) {
  if (!r) return std::unexpected(r.error());
  return {};
}

std::function<std::expected<void, std::string>()> image(Bytes b) {
  return [b = std::move(b)] { return outcome(decode_resource_image(b, false)); };
}
std::function<std::expected<void, std::string>()> mesh(std::string name, Bytes b) {
  return [name = std::move(name), b = std::move(b)] { return outcome(load_mesh(name, b)); };
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Cost {
  double cpu_ms;
  std::size_t requested;
};

template <class F>
Cost cost_of(F&& f) {
  const double start = thread_cpu_ms();
  g_requested = 0;
  g_counting = true;
  f();
  g_counting = false;
  return {thread_cpu_ms() - start, g_requested};
}

TEST(HostileInput, SmallFilesAreRefusedBeforeTheirClaimsCostAnything) {
  const std::string deep_message = "glTF: the JSON nests deeper than 128 levels";
  const std::string truncated_gif = [] {
    const char* text = GifErrorString(D_GIF_ERR_READ_FAILED);
    return std::string(text != nullptr ? text : "");
  }();
  const std::vector<Case> cases = {
      {"20,000 nested SVG groups", image(nested_svg(20000)), "SVG exceeds the 128-level nesting limit"},
      {"glTF extras 15,000 deep", mesh("deep.gltf", test::bytes_of(deep_extras_json(15000))), deep_message},
      {"binary glTF extras 15,000 deep", mesh("deep.glb", glb_of(deep_extras_json(15000))), deep_message},
      {"glTF positions from no data", mesh("none.gltf", test::bytes_of(positions_from_nothing())),
       "the mesh has no area: its positions hold no data"},
      {"8192² HDR", image(hdr_8192()), "HDR pixel data is truncated"},
      {"8192² PNG", image(png_8192()), "PNG data is truncated"},
      {"8192² GIF", image(gif_8192()), truncated_gif},
      {"8192² TIFF past its end", image(tiff_8192(1, 8192u * 8192u * 3u)), "TIFF pixel data is truncated"},
      {"8192² deflated TIFF", image(tiff_8192(8, 40)), "TIFF pixel data is truncated"},
      {"8192² JPEG", image(jpeg_8192()), "JPEG data is truncated"},
      {"8192² WebP", image(webp_8192()), "WebP data is truncated"},
      {"8192² BMP", image(bmp_8192()), "BMP pixel data is truncated"},
      {"8192² EXR", image(exr_8192()), "EXR pixel data is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Once unmeasured: first-use costs (symbol binding, the allocator's
    // first pages) are not the file's.
    std::expected<void, std::string> r = c.read();
    const Cost cost = cost_of([&] { r = c.read(); });
    EXPECT_EQ(r ? std::string("accepted") : r.error(), c.message);
    EXPECT_LT(cost.requested, std::size_t{16} << 20);
    // Work in proportion to a few hundred kilobytes at most: CPU time of
    // this thread only, with a wide margin.
    EXPECT_LT(cost.cpu_ms, 50.0);
  }
  for (const Bytes& small : {hdr_8192(), png_8192(), gif_8192(), tiff_8192(1, 8192u * 8192u * 3u)})
    EXPECT_LT(small.size(), 200u);
}

TEST(HostileInput, NormalsWithoutDataOfAnotherCountAreNotRead) {
  // They would be dropped for their count, and zeros need no check.
  const std::string gltf =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36,)"
      R"("uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],)"
      R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"componentType":5126,"count":11999999,"type":"VEC3"}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1}}]}],"nodes":[{"mesh":0}]})";
  std::expected<TriangleMesh, std::string> mesh;
  const Cost cost = cost_of([&] { mesh = load_mesh("n.gltf", test::bytes_of(gltf)); });
  ASSERT_TRUE(mesh.has_value()) << mesh.error();
  EXPECT_EQ(mesh->normals[0], (Vec3{0, 0, 1}));  // computed from the face
  EXPECT_LT(cost.requested, std::size_t{1} << 20);
}

}  // namespace
}  // namespace olv
