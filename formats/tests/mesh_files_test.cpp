/*
 * Checks the OBJ and glTF readers and the steps `load_mesh` adds after them, using small files
 * built as strings in memory. Most tests go through `load` or `error_of`, which call `load_mesh`,
 * so they see the finished mesh: fitted to the unit sphere, with uvs, normals and tangents filled
 * in. Tests of a reader's own output call `read_obj` or `load_gltf` instead and see the file's
 * units. The glTF fixtures build on each other: `triangle_buffer` makes the bytes, `gltf_json`
 * wraps a document around them, and `embedded` or `glb` makes the container. Their offsets and
 * accessor numbers must therefore change together.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/mesh/mesh_files.hpp"
#include "formats/mesh/obj_reader.hpp"

namespace olv {
namespace mesh_files_test {

// The span points into the text without copying it, so the text has to outlive every use of the
// span.
std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::expected<TriangleMesh, std::string> load(std::string_view name, std::string_view text) {
  return load_mesh(name, bytes_of(text));
}

// A file that loads gives "(loaded)", so a test expecting a refusal fails with a readable
// difference instead of reading an error that isn't there.
std::string error_of(std::string_view name, std::string_view text) {
  const auto r = load(name, text);
  return r ? std::string("(loaded)") : r.error();
}

constexpr std::string_view kQuadObj =
    "# a unit quad\n"
    "o Quad\n"
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "usemtl wood\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

TEST(MeshFiles, ChoosesTheReaderByExtension) {
  EXPECT_TRUE(load("Model.OBJ", kQuadObj).has_value());
  // The extension is compared and reported in lower case. `model` has none, hence the empty
  // quotes, and the dot in `dir.v2` below must not be taken for the start of one.
  EXPECT_EQ(error_of("model", kQuadObj), "unsupported mesh format `` (OBJ, glTF or GLB)");
  EXPECT_EQ(error_of("dir.v2/Model.FBX", kQuadObj), "unsupported mesh format `fbx` (OBJ, glTF or GLB)");
}

TEST(ObjReader, TriangulatesFacesLinesAndPoints) {
  // Negative indices count back from the latest vertex: with five positions, -3 -2 -1 are vertices
  // 3 4 5, stored from zero as 2, 3, 4. Shorter elements repeat their last corner to fill a
  // triangle, so `l 1 2` becomes 0, 1, 1.
  const auto objects = read_obj(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 2 0\n"
      "f 1 2 3 4\n"
      "l 1 2\n"
      "p 1\n"
      "f 3\n"
      "f 1 2 3 4 5\n"
      "f -3 -2 -1\n");
  // An assertion, not an expectation, because the lines after it dereference the result.
  ASSERT_TRUE(objects.has_value()) << objects.error();
  ASSERT_EQ(objects->size(), 1u);
  const ObjObject& o = (*objects)[0];
  EXPECT_EQ(o.positions.size(), 5u);
  EXPECT_EQ(o.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3,      // quad
                                                   0, 1, 1,               // line
                                                   2, 2, 2,               // point as a face
                                                   0, 1, 2, 0, 2, 3, 0, 3, 4,  // pentagon fan
                                                   2, 3, 4}));
  EXPECT_TRUE(o.texcoords.empty());
  EXPECT_TRUE(o.normals.empty());
}

TEST(ObjReader, ReportsItsErrors) {
  // Each text holds one mistake and the message it must give. Indices start at 1, so 0 is out of
  // bounds, and so is -2 when only one vertex exists. In the last case the two-byte UTF-8 letter
  // in the comment is accepted; the lone 0xFF byte after it is what gives the read error.
  const std::pair<std::string, std::string> cases[] = {
      {"v 1 2 3 0\n", "scaling (w) by zero"},
      {"v 1 2\n", "position parse error"},
      {"v 1 two 3\n", "position parse error"},
      {"v 1 2 3 4 5\n", "color parse error (too many or too few components)"},
      {"v 1 2 3 4 5 6 7\n", "color parse error (too many or too few components)"},
      {"vt 1\n", "texcoord parse error"},
      {"vn 1 2\n", "normal parse error"},
      {"v 0 0 0\nf 1 2 9\n", "face vertex index out of bounds"},
      {"v 0 0 0\nf 1 0 1\n", "face vertex index out of bounds"},
      {"v 0 0 0\nf -2 1 1\n", "face vertex index out of bounds"},
      {"v 0 0 0\nf 1/2 1 1\n", "face texcoord index out of bounds"},
      {"v 0 0 0\nf 1//2 1 1\n", "face normal index out of bounds"},
      {"v 0 0 0\nf 1/a 1 1\n", "face parse error"},
      {"v 0 0 0\nf 1/1/1/1 1 1\n", "face parse error"},
      {"f\n", "invalid polygon"},
      {"usemtl\n", "material parse error"},
      {"o\n", "invalid object name"},
      {"v 0 0 0\n# caf\xC3\xA9\nv 1 \xFF 0\n", "read error"},
  };
  for (const auto& [text, want] : cases) {
    const auto r = read_obj(text);
    ASSERT_FALSE(r.has_value()) << text;
    EXPECT_EQ(r.error(), want) << text;
  }
  // Through `load_mesh` the same messages carry the "OBJ: " prefix, which `read_obj` alone does
  // not add.
  EXPECT_EQ(error_of("m.obj", "v 1 2 3 0\nf 1 1 1\n"), "OBJ: scaling (w) by zero");
  EXPECT_EQ(error_of("m.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"), "OBJ: face vertex index out of bounds");
}

TEST(ObjReader, ReadsValuesAndKeepsObjectsApart) {
  // The input mixes forms that must be accepted: CRLF and LF line ends, trailing comments, a
  // colour after the position, a third texcoord component, signed zeros, a value below the normal
  // float range, a material library that isn't there, and a `g` without a name. That `g` comes
  // before the first face and adds no object of its own.
  const auto objects = read_obj(
      "v 2 4 6 2\r\nv 1 0 0 0.5 0.5 0.5 # grey\nv +0 1e-45 -0\nvt 0.25 0.75 0\nvn 0 0 1\n"
      "mtllib missing.mtl\ns 1\ng\n"
      "f 1/1/1 2/1/1 3/1/1\n"
      "o second\n"
      "f 1 2 3 #\nf 1/1 2 3\n");
  ASSERT_TRUE(objects.has_value()) << objects.error();
  ASSERT_EQ(objects->size(), 2u);
  const ObjObject& a = (*objects)[0];
  // The fourth number is a weight the others are divided by: 2 4 6 over 2 gives 1, 2, 3.
  EXPECT_EQ(a.positions[0], (Vec3{1, 2, 3}));
  EXPECT_EQ(a.positions[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(a.texcoords, (std::vector<Vec2>(3, Vec2{0.25f, 0.75f})));
  EXPECT_EQ(a.normals, (std::vector<Vec3>(3, Vec3{0, 0, 1})));
  // The second object has its own vertices: one per distinct reference.
  const ObjObject& b = (*objects)[1];
  // Corner `1/1` differs from plain `1`, so it gets a fourth vertex at the same position, while 2
  // and 3 are shared by both faces: hence 0, 1, 2 and then 3, 1, 2.
  EXPECT_EQ(b.positions.size(), 4u);
  EXPECT_EQ(b.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 1, 2}));
  EXPECT_EQ(b.texcoords.size(), 4u);  // (0, 0) where no texcoord was given
  EXPECT_EQ(b.texcoords[0], Vec2{});
  // The file does have a `vn` line, but no corner of this object refers to it.
  EXPECT_TRUE(b.normals.empty());
}

TEST(ObjFiles, FinishTheMeshForThePreview) {
  const auto quad = load("quad.obj", kQuadObj);
  ASSERT_TRUE(quad.has_value()) << quad.error();
  EXPECT_EQ(quad->indices.size(), 6u);
  // The material name `wood` from the file does not reach the mesh; the one submesh covers all six
  // indices under a fixed name.
  EXPECT_EQ(quad->submeshes, (std::vector<Submesh>{{"material", 0, 0, 6}}));
  EXPECT_EQ(quad->materials, std::vector<std::string>{"material"});
  // Texture coordinates are flipped in v; the quad is centred and fitted.
  EXPECT_EQ(quad->uvs[2], (Vec2{1, 0}));
  EXPECT_EQ(quad->uvs[0], (Vec2{0, 1}));
  const Bounds3 b = mesh_bounds(quad->positions);
  // Fitting makes half of the box diagonal 1, so this quad ends up with sides of about 1.414.
  EXPECT_NEAR(length(b.max - b.min) / 2, 1.0f, 1e-6f);
  EXPECT_NEAR(b.min.x + b.max.x, 0.0f, 1e-6f);
  // u runs along +X; flipping v mirrors the map.
  EXPECT_NEAR(quad->tangents[0].x, 1.0f, 1e-6f);
  EXPECT_EQ(quad->tangents[0].w, -1.0f);

  // Without texture coordinates: planar ones from the box, along the
  // normal's largest axis (here +Z).
  const auto planar = load("quad.obj", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 3 4\n");
  // Both directions are divided by the longer side of the 2 by 1 box, which keeps the proportions:
  // the corner (2, 1) gets u = 2/2 = 1 and v = 1 - 1/2 = 0.5.
  ASSERT_TRUE(planar.has_value());
  EXPECT_EQ(planar->uvs[0], (Vec2{0, 1}));
  EXPECT_EQ(planar->uvs[2], (Vec2{1, 0.5f}));

  // Normals given for one object only are all computed.
  const auto mixed = load("two.obj",
                          "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0 0\n"
                          "o a\nf 1//1 2//1 3//1\no b\nf 1 3 2\n");
  // Object `a` gives the normal +X, which is not the one its triangle faces. Expecting +Z shows
  // that it was replaced, and `b`, with its corners in the reverse order, gets -Z. Vertices 0 to 2
  // are `a`'s and 3 to 5 are `b`'s.
  ASSERT_TRUE(mixed.has_value()) << mixed.error();
  ASSERT_EQ(mixed->normals.size(), 6u);
  EXPECT_EQ(mixed->normals[0], (Vec3{0, 0, 1}));
  EXPECT_EQ(mixed->normals[3], (Vec3{0, 0, -1}));

  EXPECT_EQ(error_of("v.obj", "v 0 0 0\nv 1 1 1\n"), "the mesh has no triangles");
  // Lines, points and a face along one line would draw nothing.
  for (const char* flat : {"v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\np 3\n", "v 0 0 0\nv 1 1 0\nv 2 2 0\nf 1 2 3\n"})
    EXPECT_EQ(error_of("flat.obj", flat), "the mesh has no area: its faces are only points or lines") << flat;
  // The area check concerns the mesh as a whole: one real triangle is enough, and the line next to
  // it is allowed.
  EXPECT_TRUE(load("one.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nf 1 2 3\n").has_value());
  // The number itself parses; the refusal has no "OBJ: " prefix because it comes from the check on
  // the finished mesh.
  EXPECT_EQ(error_of("n.obj", "v 0 0 nan\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
            "the mesh has non-finite (NaN or infinite) positions");
  // 1e39 is above the largest float, about 3.4e38, and so counts as infinite.
  EXPECT_EQ(error_of("n.obj", "v 0 0 1e39\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"),
            "the mesh has non-finite (NaN or infinite) positions");
  // Finite coordinates near the float range's end are fitted, not refused.
  const auto far = load("far.obj", "v 3e38 3e38 3e38\nv 3.4e38 3e38 3e38\nv 3e38 3.4e38 3e38\nf 1 2 3\n");
  // The sides are about 4e37 long, so their squares overflow a float, and so does the sum 3e38 +
  // 3.4e38 needed for a centre. Plain float arithmetic would lose this mesh.
  ASSERT_TRUE(far.has_value()) << far.error();
  EXPECT_NEAR(length(mesh_bounds(far->positions).max - mesh_bounds(far->positions).min) / 2, 1.0f, 1e-5f);
  EXPECT_EQ(error_of("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 inf 1\nf 1//1 2//1 3//1\n"),
            "the mesh has non-finite (NaN or infinite) normals");
  EXPECT_EQ(error_of("n.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt nan 0\nf 1/1 2/1 3/1\n"),
            "the mesh has non-finite (NaN or infinite) UVs");
}

// `piece` `n` times over, in a few doubling appends (a loop of millions of
// appends is most of the test's time in its unoptimised build).
std::string repeated(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  // Needs a non-empty `piece` and an `n` of at least 1. For "ab" five times the length goes 2, 4,
  // 8; another doubling would pass 10, so the last append copies only the 2 characters still
  // missing.
  out.append(piece);
  while (out.size() * 2 <= piece.size() * n) out.append(out);
  out.append(out, 0, piece.size() * n - out.size());
  return out;
}

TEST(ObjFiles, RefusesOversizedFilesBeforeReading) {
  // A bare `v` is a position parse error if it is ever parsed, so getting the size message shows
  // that the limit is checked first.
  const std::string text = repeated("v\n", 12'000'001);
  EXPECT_EQ(error_of("big.obj", text), "the mesh is too large");
  // Dropping one two-character line leaves exactly 12,000,000 vertices, which is still within the
  // limit.
  EXPECT_TRUE(obj_within_limits(std::string_view(text).substr(2)));
  // Corners are limited too, even when all of them sit in one face on a single line.
  const std::string corners = "f" + repeated(" 1", 12'000'001);
  EXPECT_EQ(error_of("big.obj", corners), "the mesh is too large");
}

// ---- glTF fixtures -------------------------------------------------------

std::string base64(const std::vector<std::uint8_t>& data) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // Three bytes make a 24-bit number that is cut into four 6-bit digits. Bytes past the end
    // count as zero here, and the digits that would hold nothing else become `=` below. The 104
    // bytes of `triangle_buffer` are 34 full groups and two bytes over, so its text ends in one
    // `=`.
    const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (i + 1 < data.size() ? data[i + 1] << 8 : 0) |
                            (i + 2 < data.size() ? data[i + 2] : 0);
    out += k[(n >> 18) & 63];
    out += k[(n >> 12) & 63];
    out += i + 1 < data.size() ? k[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? k[n & 63] : '=';
  }
  return out;
}

// Appends the values in the host's byte order, which has to be little-endian for glTF to read
// them. `T` is named at each call so that plain literals such as 0 and 1 turn into floats or
// 16-bit integers of the right size. The copy goes through `memcpy` because the end of the buffer
// need not be aligned for `T`.
template <class T>
void put(std::vector<std::uint8_t>& buf, std::initializer_list<T> values) {
  for (const T v : values) {
    const std::size_t at = buf.size();
    buf.resize(at + sizeof(T));
    std::memcpy(buf.data() + at, &v, sizeof(T));
  }
}

// One triangle: positions, normals, uvs and u16 indices in one buffer of 88
// bytes (36 + 36 + 24 + 6, padded to 4).
std::vector<std::uint8_t> triangle_buffer(float normal_z = 1.0f) {
  std::vector<std::uint8_t> b;
  put<float>(b, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // The z of all three normals is a parameter so that a test can plant a NaN in otherwise valid
  // data.
  put<float>(b, {0, 0, normal_z, 0, 0, normal_z, 0, 0, normal_z});
  put<float>(b, {0, 0, 1, 0, 0, 1});
  // The fourth value is padding, not an index: the index view is 6 bytes long, and the buffer ends
  // at 96 + 8 = 104.
  put<std::uint16_t>(b, {0, 1, 2, 0});
  return b;
}

// The views follow the order and sizes written by `triangle_buffer`: 36 + 36 = 72, and 72 + 24 =
// 96. Accessors 0 to 3 are positions, normals, uvs and indices. Later tests find an accessor by
// its exact text and overwrite a fixed number of characters, so a change of spacing or member
// order here breaks them.
constexpr const char* kAccessors = R"(
  "bufferViews": [
    {"buffer": 0, "byteOffset": 0, "byteLength": 36},
    {"buffer": 0, "byteOffset": 36, "byteLength": 36},
    {"buffer": 0, "byteOffset": 72, "byteLength": 24},
    {"buffer": 0, "byteOffset": 96, "byteLength": 6}
  ],
  "accessors": [
    {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0,0,0], "max": [1,1,0]},
    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
    {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC2"},
    {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"}
  ],)";

// A glTF document of the triangle mesh with the given primitive and nodes
// and a buffer given by its "uri" member text ("" for the GLB chunk).
std::string gltf_json(const std::string& buffer_member, std::size_t buffer_length, const std::string& primitive,
                      const std::string& nodes) {
  // The pieces are pasted in as they are. `buffer_member` therefore has to end with its own comma,
  // and `nodes` may close its array and go on with further top-level members, as the skin test
  // does.
  return std::string(R"({"asset": {"version": "2.0"},)") + kAccessors + R"(
  "buffers": [{)" + buffer_member + R"("byteLength": )" + std::to_string(buffer_length) + R"(}],
  "meshes": [{"primitives": [)" + primitive + R"(]}],
  "nodes": )" + nodes + "}";
}

constexpr const char* kTrianglePrimitive =
    R"({"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3})";

std::string embedded(const std::vector<std::uint8_t>& buffer, const std::string& primitive = kTrianglePrimitive,
                     const std::string& nodes = R"([{"mesh": 0}])") {
  return gltf_json(R"("uri": "data:application/octet-stream;base64,)" + base64(buffer) + R"(", )", buffer.size(),
                   primitive, nodes);
}

// Lengths in the header and in front of the chunks include the padding, so both parts are padded
// to multiples of 4 before anything is written. JSON is padded with spaces, which a parser skips,
// and binary data with zeros. The total is the 12-byte header plus 8 bytes in front of each chunk
// plus the chunks.
std::string glb(const std::string& json, std::vector<std::uint8_t> bin) {
  std::string j = json;
  while (j.size() % 4 != 0) j += ' ';
  while (bin.size() % 4 != 0) bin.push_back(0);
  std::vector<std::uint8_t> out;
  put<std::uint32_t>(out, {0x46546C67u, 2u, static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + bin.size())});
  put<std::uint32_t>(out, {static_cast<std::uint32_t>(j.size()), 0x4E4F534Au});
  out.insert(out.end(), j.begin(), j.end());
  put<std::uint32_t>(out, {static_cast<std::uint32_t>(bin.size()), 0x004E4942u});
  out.insert(out.end(), bin.begin(), bin.end());
  // Built from iterators, so the zero bytes inside the container do not end the string.
  return std::string(out.begin(), out.end());
}

// Skips the fitting and the tangents that `load_mesh` adds, so positions can be compared in the
// file's own units.
std::expected<TriangleMesh, std::string> load_gltf(std::string_view text) { return load_gltf_mesh(bytes_of(text)); }

TEST(GltfFiles, ReadEmbeddedAndBinaryContainers) {
  const auto json = load("tri.gltf", embedded(triangle_buffer()));
  ASSERT_TRUE(json.has_value()) << json.error();
  EXPECT_EQ(json->indices, (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(json->uvs[1], (Vec2{1, 0}));  // v is not flipped
  EXPECT_EQ(json->normals[0], (Vec3{0, 0, 1}));

  // The buffer has no uri, which makes it the binary chunk. Its stated 102 bytes end with the last
  // index, two bytes before the padded chunk does.
  const std::string binary = glb(gltf_json("", 102, kTrianglePrimitive, R"([{"mesh": 0}])"), triangle_buffer());
  const auto from_glb = load("tri.glb", binary);
  ASSERT_TRUE(from_glb.has_value()) << from_glb.error();
  EXPECT_EQ(from_glb->positions, json->positions);
  // The container is told by its content, not by the name.
  EXPECT_TRUE(load("tri.gltf", binary).has_value());
  EXPECT_TRUE(load("TRI.GLB", embedded(triangle_buffer())).has_value());
}

TEST(GltfFiles, LoadingFinishesWhatTheReaderBuilt) {
  const std::string text = embedded(triangle_buffer());
  // Not const, because the two finishing steps below change it in place. The whole meshes are then
  // compared, so any further change made by `load_mesh` would show up here.
  auto built = load_gltf(text);
  ASSERT_TRUE(built.has_value());
  fit_mesh_to_unit(built->positions, 1.0f);
  generate_tangents(*built);
  const auto loaded = load("tri.gltf", text);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(*loaded, *built);
}

TEST(GltfFiles, NodesPlaceTheirMeshesUnderTheirParents) {
  // Node 0 scales by 2 and has node 1 as its child; node 1 moves by +10 in x
  // within it; node 2 names no mesh.
  const auto r = load_gltf(embedded(triangle_buffer(), kTrianglePrimitive,
                                    R"([{"mesh": 0, "scale": [2, 2, 2], "children": [1]},
                                        {"mesh": 0, "translation": [10, 0, 0]},
                                        {"matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,5,5,1]}])"));
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->positions.size(), 6u);
  EXPECT_EQ(r->positions[1], (Vec3{2, 0, 0}));
  // The child's own move comes first and the parent's scale second: (1 + 10) * 2 = 22. The other
  // order would give 12.
  EXPECT_EQ(r->positions[4], (Vec3{22, 0, 0}));
  EXPECT_EQ(r->indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));

  // A Z-up root turning its child upright: the child's +Z becomes +Y.
  const auto upright = load_gltf(embedded(triangle_buffer(), kTrianglePrimitive,
                                          R"([{"children": [1], "rotation": [-0.70710678, 0, 0, 0.70710678]},
                                              {"mesh": 0, "translation": [0, 0, 3]}])"));
  // The quaternion is a turn of -90 degrees about X, so the child's offset of 3 along Z ends up
  // along Y.
  ASSERT_TRUE(upright.has_value()) << upright.error();
  EXPECT_NEAR(upright->positions[0].y, 3.0f, 1e-5f);
  EXPECT_NEAR(upright->normals[0].y, 1.0f, 1e-5f);

  // A skinned mesh stays in its bind pose, whatever its nodes' transforms.
  const auto skinned = load_gltf(embedded(triangle_buffer(), kTrianglePrimitive,
                                          R"([{"children": [1], "rotation": [-0.70710678, 0, 0, 0.70710678]},
                                              {"mesh": 0, "skin": 0, "translation": [0, 0, 3]},
                                              {"translation": [0, 1, 0]}],
                                          "skins": [{"joints": [2]}])"));
  // The turn and the offset are the same as above, but the skin makes the reader ignore them:
  // vertex 1 keeps the coordinates it has in the buffer.
  ASSERT_TRUE(skinned.has_value()) << skinned.error();
  EXPECT_EQ(skinned->positions[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(skinned->normals[0], (Vec3{0, 0, 1}));

  // Each node is the other's child, so following children without a check would never end.
  EXPECT_EQ(error_of("loop.gltf", embedded(triangle_buffer(), kTrianglePrimitive,
                                           R"([{"mesh": 0, "children": [1]}, {"children": [0]}])")),
            "glTF: node 0 is among its own parents");
}

TEST(GltfFiles, NormalsAndWindingFollowMirroredAndStretchedNodes) {
  // Whatever the transform, the normals stay perpendicular to the triangle
  // and on the side its counter-clockwise corners face.
  const struct {
    // Names the case in the output when one of the checks in the loop fails.
    const char* what;
    const char* nodes;
  } cases[] = {
      {"mirrored in x", R"([{"mesh": 0, "scale": [-1, 1, 1]}])"},
      {"mirrored by the parent", R"([{"scale": [1, 1, -2], "children": [1]}, {"mesh": 0}])"},
      {"stretched after a turn", R"([{"scale": [1, 1, 4], "children": [1]},
                                     {"mesh": 0, "rotation": [0.38268343, 0, 0, 0.92387953]}])"},
      {"mirrored and stretched", R"([{"mesh": 0, "matrix": [1,0,0,0, 0,3,0,0, 0,1,-1,0, 0,0,0,1]}])"},
      // A scale whose square overflows a float.
      {"huge and mirrored", R"([{"mesh": 0, "scale": [1e20, 1e20, -1e20]}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded as a file, so fitted to the unit sphere, for the checks' sake.
    const auto r = load("nodes.gltf", embedded(triangle_buffer(), kTrianglePrimitive, c.nodes));
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_EQ(r->indices.size(), 3u);
    // Corners are taken through the indices, since a mirrored triangle is put right by the order
    // of its corners, and reading the positions in storage order would miss that.
    const Vec3 p0 = r->positions[r->indices[0]];
    const Vec3 e1 = r->positions[r->indices[1]] - p0, e2 = r->positions[r->indices[2]] - p0;
    const Vec3 facing = normalize_or(cross(e1, e2), {});
    // Transforming a normal like a direction is not enough. In the case with the 45 degree turn,
    // the edge along Y becomes (0, 0.71, 2.83) and a normal treated that way (0, -0.71, 2.83),
    // whose dot product is about 7.5 instead of 0.
    for (const Vec3& n : r->normals) {
      EXPECT_NEAR(dot(n, normalize_or(e1, {})), 0.0f, 1e-5f);
      EXPECT_NEAR(dot(n, normalize_or(e2, {})), 0.0f, 1e-5f);
      EXPECT_NEAR(dot(n, facing), 1.0f, 1e-5f);
    }
  }
}

TEST(GltfFiles, RefusalsAndTheirMessages) {
  // An outside buffer is refused without opening it, even when it exists.
  const std::string name = "olvenic-gltf-outside-" + std::to_string(::getpid()) + ".bin";
  {
    // The inner scope closes the stream, so the data is on disk before the load below. The file is
    // valid, so a reader that did open it would load the mesh and fail the test.
    std::ofstream f(name, std::ios::binary);
    const auto b = triangle_buffer();
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  const std::string outside = error_of("o.gltf", gltf_json(R"("uri": ")" + name + R"(", )", 102, kTrianglePrimitive,
                                                           R"([{"mesh": 0}])"));
  // Removed before the check, so the file does not stay behind when the check fails.
  std::filesystem::remove(name);
  // Searching backwards from position 0 can only match at the start, so this tests the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(outside.rfind("glTF: ", 0), 0u) << outside;

  // Mode 1 draws lines, which are valid glTF but leave nothing to show as triangles.
  EXPECT_EQ(error_of("l.gltf", embedded(triangle_buffer(), R"({"attributes": {"POSITION": 0}, "mode": 1})")),
            "the mesh has no triangles");
  EXPECT_EQ(error_of("n.gltf", embedded(triangle_buffer(std::numeric_limits<float>::quiet_NaN()))),
            "the mesh has non-finite (NaN or infinite) normals");
  EXPECT_EQ(error_of("f.gltf", embedded(triangle_buffer(), R"({"attributes": {"POSITION": 0}, "indices": 0})")),
            "the glTF parser failed on this file");  // float indices
  EXPECT_EQ(error_of("m.gltf", embedded(triangle_buffer(), R"({"attributes": {"POSITION": 0}, "mode": 9})")),
            "the glTF parser failed on this file");
  EXPECT_EQ(error_of("t.gltf", embedded(triangle_buffer(), R"({"attributes": {"POSITION": 0, "TEXCOORD_0": 3}})")),
            "the glTF parser failed on this file");  // neither VEC2 nor a readable type
  EXPECT_EQ(error_of("j.gltf", "{not json"), error_of("j.gltf", "{not json"));
  EXPECT_EQ(error_of("j.gltf", "{not json").rfind("glTF: ", 0), 0u);
  // Starts like a binary container but ends after five bytes, short of the 12-byte header.
  EXPECT_EQ(error_of("g.glb", "glTF\x02"), error_of("g.glb", "glTF\x02"));
  EXPECT_EQ(error_of("g.glb", "glTF\x02").rfind("glTF: ", 0), 0u);

  // Too many vertices are refused before anything is read.
  std::string many = embedded(triangle_buffer());
  // Only the position accessor has "min" after its type, so the search cannot hit another one; 10
  // is the length of `"count": 3`. The buffer holds three vertices, yet the size message wins over
  // the one for reading out of range.
  many.replace(many.find(R"("count": 3, "type": "VEC3", "min")"), 10, R"("count": 12000001)");
  EXPECT_EQ(error_of("v.gltf", many), "the mesh is too large");

  // An accessor reaching past its buffer view is never read.
  std::string past = embedded(triangle_buffer());
  // Nine positions of 12 bytes need 108 bytes, but the view has 36.
  past.replace(past.find(R"("count": 3, "type": "VEC3", "min")"), 10, R"("count": 9)");
  EXPECT_EQ(error_of("p.gltf", past), "the glTF parser failed on this file");
}

TEST(GltfFiles, NestingLimitAndAccessorsWithoutData) {
  // The top-level object and 127 arrays are 128 levels; brackets in strings
  // do not count.
  auto with_extras = [](const std::string& extras) {
    // Drops the document's opening brace and starts a new one with the extra member in front.
    return "{\"extras\": " + extras + "," + embedded(triangle_buffer()).substr(1);
  };
  EXPECT_TRUE(load("x.gltf", with_extras(std::string(127, '[') + std::string(127, ']'))).has_value());
  // The escaped quote must not end the string; if it did, the brace after it would be counted as a
  // level.
  EXPECT_TRUE(load("x.gltf", with_extras("\"" + std::string(500, '[') + "\\\"{\"")).has_value());
  EXPECT_EQ(error_of("x.gltf", with_extras(std::string(128, '[') + std::string(128, ']'))),
            "glTF: the JSON nests deeper than 128 levels");

  // Accessors without a buffer view read as zeros: positions of nothing but
  // zeros are refused; indices without one the reader refuses itself.
  std::string no_positions = embedded(triangle_buffer());
  // The search text is 18 characters long and is replaced by the brace it began with, so the
  // accessor stays valid JSON and only loses its view.
  no_positions.replace(no_positions.find(R"({"bufferView": 0, )"), 18, "{");
  EXPECT_EQ(error_of("p.gltf", no_positions), "the mesh has no area: its positions hold no data");
  std::string no_indices = embedded(triangle_buffer());
  no_indices.replace(no_indices.find(R"({"bufferView": 3, )"), 18, "{");
  EXPECT_EQ(error_of("i.gltf", no_indices).rfind("glTF: ", 0), 0u);
}

// One triangle drawn `count` times through u8 indices, as a GLB.
std::string repeated_triangle_glb(std::size_t count) {
  std::vector<std::uint8_t> bin;
  put<float>(bin, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  // One byte per index keeps a triangle at 3 bytes, so even the oversized file is only about 12
  // MB.
  for (std::size_t i = 0; i < count; ++i) put<std::uint8_t>(bin, {0, 1, 2});
  const std::string json = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": )" +
                           std::to_string(bin.size()) + R"(}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": )" + std::to_string(count * 3) + R"(}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                  {"bufferView": 1, "componentType": 5121, "count": )" + std::to_string(count * 3) +
                           R"(, "type": "SCALAR"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}], "nodes": [{"mesh": 0}]})";
  return glb(json, bin);
}

TEST(GltfFiles, TriangleLimitAndCrowdedVertices) {
  // The file has just three vertices, so it is the number of triangles drawn that gets it refused.
  EXPECT_EQ(error_of("big.glb", repeated_triangle_glb(4'000'001)), "the mesh is too large");
  // Many triangles around the same three vertices load in linear time.
  const auto crowded = load("crowded.glb", repeated_triangle_glb(200'000));
  ASSERT_TRUE(crowded.has_value()) << crowded.error();
  EXPECT_EQ(crowded->triangle_count(), 200'000u);
  EXPECT_EQ(crowded->tangents[0], (Vec4{1, 0, 0, -1}));  // planar uvs: u along +X, v down
}

// ---- malformed input -------------------------------------------------------

// Mutations of a valid file: flipped bytes, truncations, repeated runs.
template <class Fn>
void mutate(const std::string& seed, unsigned rounds, Fn&& check) {
  // The seed is fixed and this generator's sequence is set by the standard, so a failing round
  // comes back on every run.
  std::mt19937 rng(1234);
  for (unsigned r = 0; r < rounds; ++r) {
    std::string s = seed;
    const unsigned edits = 1 + rng() % 8;
    // A truncation can empty the string, and the remainder by its size just below would then
    // divide by zero.
    for (unsigned e = 0; e < edits && !s.empty(); ++e) {
      const std::size_t at = rng() % s.size();
      switch (rng() % 4) {
        case 0: s[at] = static_cast<char>(rng()); break;
        case 1: s.resize(at); break;
        // Repeats up to 15 bytes in place; `substr` stops at the end of the string by itself.
        case 2: s.insert(at, s.substr(at, rng() % 16)); break;
        // These 23 characters are ones that numbers, OBJ faces and JSON are made of, so more of
        // the edits get past the first syntax check than with random bytes.
        default: s[at] = "0123456789-./ \n{}[]:,\"e"[rng() % 23]; break;
      }
    }
    check(s);
  }
}

TEST(MeshFiles, MalformedFilesGiveMessagesNotCrashes) {
  // Adds texture-only corners, a line and negative indices to the quad, so that the edits also
  // land in those forms. Either outcome is fine for a mutated file, as long as a refusal comes
  // with a message.
  const std::string obj = std::string(kQuadObj) + "vt 0.5 0.5\nf 1/5 2/5 3/5\nl 1 2 3\nf -1 -2 -3\n";
  mutate(obj, 3000, [](const std::string& s) {
    const auto r = load("m.obj", s);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  });
  const std::string json = embedded(triangle_buffer());
  mutate(json, 3000, [](const std::string& s) {
    const auto r = load("m.gltf", s);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  });
  // Here the edits can also hit the stored lengths, so that they no longer agree with the data.
  const std::string binary = glb(gltf_json("", 102, kTrianglePrimitive, R"([{"mesh": 0}])"), triangle_buffer());
  mutate(binary, 3000, [](const std::string& s) {
    const auto r = load("m.glb", s);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  });
}

}  // namespace mesh_files_test
}  // namespace olv
