// Loading mesh files of one million triangles: OBJ text (positions,
// texture coordinates and normals) and binary glTF, each in million
// triangles per second; the OBJ line reader alone is the reference for how
// much of a load the finishing (normals, fitting, tangents) takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/mesh/mesh_files.hpp"
#include "formats/mesh/obj_reader.hpp"

namespace {

// Vertices per side of the grid both builders emit, 708 x 708 = 501,264 vertices. That count
// exceeds 65,535, so the glTF indices must be 32-bit.
constexpr int kSide = 708;  // 707 x 707 quads: 999,698 triangles

// Gentle bumps of at most 0.05 either way, shared by both builders so that the two files describe
// the same surface, up to the OBJ text's rounding to six decimals.
float height(int x, int y) { return 0.05f * std::sin(0.07f * x) * std::cos(0.05f * y); }

// Built on the first call and kept for the rest of the process. The benchmarks call it before
// their loops, so the building is not timed.
const std::string& obj_text() {
  static const std::string text = [] {
    std::string s;
    char line[96];
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // snprintf returns the length it wanted to write, so each line must fit in the 96 bytes or
        // append would read past them. The longest, a face with six-digit indices, takes 50.
        s.append(line, std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", x / 100.0, height(x, y), y / 100.0));
        s.append(line, std::snprintf(line, sizeof line, "vt %.6f %.6f\n", x / (kSide - 1.0), y / (kSide - 1.0)));
        s.append(line, std::snprintf(line, sizeof line, "vn 0 1 0\n"));
      }
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        // OBJ counts from 1. The first quad has a = 1, b = 2, d = 709 and c = 710, giving
        // triangles 1, 709, 710 and 1, 710, 2, both wound to face +Y like the normals. Every vn
        // line is the same, so all corners name normal 1.
        const int a = y * kSide + x + 1, b = a + 1, c = a + kSide + 1, d = a + kSide;
        s.append(line, std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, d, d, c, c));
        s.append(line, std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, c, c, b, b));
      }
    return s;
  }();
  return text;
}

// Appends the raw bytes of v in the machine's order, which is glTF's on a little-endian one. T
// sets the width: a double passed here would take 8 bytes and shift everything after it.
template <class T>
void put(std::vector<std::uint8_t>& buf, T v) {
  const std::size_t at = buf.size();
  buf.resize(at + sizeof(T));
  std::memcpy(buf.data() + at, &v, sizeof(T));
}

const std::vector<std::uint8_t>& glb_bytes() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::size_t verts = std::size_t{kSide} * kSide;
    std::vector<std::uint8_t> bin;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        put(bin, x / 100.0f);
        put(bin, height(x, y));
        put(bin, y / 100.0f);
      }
    for (std::size_t i = 0; i < verts; ++i) {
      put(bin, 0.0f);
      put(bin, 1.0f);
      put(bin, 0.0f);
    }
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        put(bin, x / (kSide - 1.0f));
        put(bin, y / (kSide - 1.0f));
      }
    // Positions, normals and texture coordinates take 12 + 12 + 8 bytes a vertex, so the indices
    // start at 32 x 501,264 = 16,040,448.
    const std::size_t index_at = bin.size();
    std::size_t indices = 0;
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const std::uint32_t a = y * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
        for (std::uint32_t i : {a, d, c, a, c, b}) put(bin, i);
        indices += 6;
      }
    // The four views repeat the order written above, at offsets 0, 12, 24 and 32 times the vertex
    // count; reordering the loops means changing these too.
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
        R"(}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(verts * 12) +
        R"(},{"buffer":0,"byteOffset":)" + std::to_string(verts * 12) + R"(,"byteLength":)" +
        std::to_string(verts * 12) + R"(},{"buffer":0,"byteOffset":)" + std::to_string(verts * 24) +
        R"(,"byteLength":)" + std::to_string(verts * 8) + R"(},{"buffer":0,"byteOffset":)" +
        std::to_string(index_at) + R"(,"byteLength":)" + std::to_string(indices * 4) +
        R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" + std::to_string(verts) +
        R"(,"type":"VEC3"},{"bufferView":1,"componentType":5126,"count":)" + std::to_string(verts) +
        R"(,"type":"VEC3"},{"bufferView":2,"componentType":5126,"count":)" + std::to_string(verts) +
        R"(,"type":"VEC2"},{"bufferView":3,"componentType":5125,"count":)" + std::to_string(indices) +
        R"(,"type":"SCALAR"}],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"indices":3}]}],"nodes":[{"mesh":0}]})";
    std::string j = json;
    while (j.size() % 4 != 0) j += ' ';
    std::vector<std::uint8_t> out;
    put<std::uint32_t>(out, 0x46546C67u);
    put<std::uint32_t>(out, 2u);
    // The total counts the 12-byte header and both 8-byte chunk headers.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + bin.size()));
    put<std::uint32_t>(out, static_cast<std::uint32_t>(j.size()));
    put<std::uint32_t>(out, 0x4E4F534Au);
    out.insert(out.end(), j.begin(), j.end());
    put<std::uint32_t>(out, static_cast<std::uint32_t>(bin.size()));
    put<std::uint32_t>(out, 0x004E4942u);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }();
  return bytes;
}

void set_triangles(benchmark::State& state) {
  const double tris = 2.0 * (kSide - 1) * (kSide - 1);
  state.counters["MTri/s"] =
      benchmark::Counter(tris * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_LoadObj(benchmark::State& state) {
  const std::string& text = obj_text();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    // The bytes come from memory, so no disk time is counted; freeing the mesh at the end of each
    // pass is.
    auto mesh = olv::load_mesh("grid.obj", bytes);
    if (!mesh) state.SkipWithError(mesh.error().c_str());
    benchmark::DoNotOptimize(mesh);
  }
  set_triangles(state);
}
BENCHMARK(BM_LoadObj)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compare with BM_LoadObj by time: the finishing is the difference of the two times, not of the
// two rates.
void BM_ReadObjLinesOnly(benchmark::State& state) {
  const std::string& text = obj_text();
  for (auto _ : state) benchmark::DoNotOptimize(olv::read_obj(text));
  set_triangles(state);
}
BENCHMARK(BM_ReadObjLinesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadGlb(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = glb_bytes();
  for (auto _ : state) {
    auto mesh = olv::load_mesh("grid.glb", bytes);
    if (!mesh) state.SkipWithError(mesh.error().c_str());
    benchmark::DoNotOptimize(mesh);
  }
  set_triangles(state);
}
BENCHMARK(BM_LoadGlb)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
