/*
 * Compares `read_obj` with tinyobjloader on a generated two-object file. Both results are
 * flattened to the position, texcoord and normal of each triangle corner in file order, because
 * the two readers number their vertices differently and raw indices could not be compared.
 */
#include <gtest/gtest.h>

#include <tiny_obj_loader.h>

#include <cstdio>
#include <string>
#include <vector>

#include "formats/mesh/obj_reader.hpp"

namespace olv {
namespace obj_reference_test {

struct CornerValues {
  Vec3 position;
  Vec2 texcoord;
  Vec3 normal;
  bool operator==(const CornerValues&) const = default;
};

// A valid file of two objects: a bumpy triangle grid with texture
// coordinates and normals, referenced forwards and backwards.
std::string grid_obj() {
  std::string s = "# grid\nmtllib none.mtl\n";
  char line[128];
  constexpr int kSide = 12;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      // `snprintf` returns the length written, which sizes the string; this holds as long as a
      // line fits into the 128 bytes.
      s += std::string(line, std::snprintf(line, sizeof line, "v %d.25 %g %d\nvt %g %g\nvn 0 1 %g\n", x,
                                             0.1 * ((x * 7 + y * 3) % 5), y, x / 11.0, y / 11.0, 0.01 * x));
    }
  for (int o = 0; o < 2; ++o) {
    s += o == 0 ? "o first\nusemtl a\n" : "g second\n";
    // The first object covers cell rows 0 to 5 and the second 5 to 10, so both use row 5 and its
    // vertices.
    for (int y = o * 5; y + 1 < kSide - (1 - o) * 5; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        // Indices start at 1: the first cell has a = 1, b = 2, c = 14 and d = 13.
        const int a = y * kSide + x + 1, b = a + 1, c = a + kSide + 1, d = a + kSide;
        s += std::string(line, std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, d, d, d, c, c, c));
        const int total = kSide * kSide;  // the same corners, counted back from the end
        // With 144 vertices, a = 1 becomes -144, the first one again. This works because every
        // vertex is written before any face.
        s += std::string(line, std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a - total - 1,
                                             a - total - 1, a - total - 1, c, c, c, b - total - 1, b - total - 1,
                                             b - total - 1));
      }
  }
  return s;
}

TEST(ObjReader, AgreesWithAReferenceReaderOnValidFiles) {
  const std::string text = grid_obj();
  tinyobj::ObjReader reference;
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;
  config.vertex_color = false;
  ASSERT_TRUE(reference.ParseFromString(text, "", config)) << reference.Error();
  std::vector<CornerValues> want;
  const tinyobj::attrib_t& at = reference.GetAttrib();
  for (const tinyobj::shape_t& shape : reference.GetShapes())
    for (const tinyobj::index_t& i : shape.mesh.indices) {
      // The casts rely on every corner naming a texcoord and a normal; the reference reader marks
      // a missing one with -1.
      const auto v = static_cast<std::size_t>(i.vertex_index), t = static_cast<std::size_t>(i.texcoord_index),
                 n = static_cast<std::size_t>(i.normal_index);
      want.push_back({{at.vertices[3 * v], at.vertices[3 * v + 1], at.vertices[3 * v + 2]},
                      {at.texcoords[2 * t], at.texcoords[2 * t + 1]},
                      {at.normals[3 * n], at.normals[3 * n + 1], at.normals[3 * n + 2]}});
    }

  const auto objects = read_obj(text);
  ASSERT_TRUE(objects.has_value()) << objects.error();
  std::vector<CornerValues> got;
  // Indices here count within their own object, and one index serves all three arrays.
  for (const ObjObject& o : *objects)
    for (const std::uint32_t i : o.indices) got.push_back({o.positions[i], o.texcoords[i], o.normals[i]});
  ASSERT_EQ(got.size(), want.size());
  // Exact equality, so both readers must turn each decimal into the same float.
  EXPECT_EQ(got, want);
  EXPECT_EQ(objects->size(), 2u);
}

}  // namespace obj_reference_test
}  // namespace olv
