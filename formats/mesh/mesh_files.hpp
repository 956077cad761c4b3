#pragma once
// Mesh files for the 3D preview: Wavefront OBJ, glTF 2.0 and binary glTF,
// read from their bytes into one triangulated mesh with a single submesh
// "material", fitted to unit size, with normals, uvs and tangents. Reading
// is all or nothing: a refusal is one message and no mesh.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geom/mesh.hpp"

namespace olv {

// Chooses the reader by the extension of `name` (ASCII case ignored).
std::expected<TriangleMesh, std::string> load_mesh(std::string_view name, std::span<const std::uint8_t> bytes);

// glTF JSON or binary glTF (told apart by content). Reads only the file's
// own bytes: the binary chunk and "data:" URIs; no other file is opened.
// JSON nesting deeper than 128 arrays and objects is refused before parsing,
// and so are positions that hold no data (an accessor without a buffer
// view, which reads as zeros). The mesh as read: load_mesh finishes it.
std::expected<TriangleMesh, std::string> load_gltf_mesh(std::span<const std::uint8_t> bytes);

// The mesh of the merged attributes of either reader, refusing non-finite
// values: normals computed where they are missing, one submesh "material",
// validated. Its tangents are placeholders until load_mesh generates them
// after fitting the mesh.
std::expected<TriangleMesh, std::string> build_triangle_mesh(std::vector<Vec3> positions,
                                                             std::optional<std::vector<Vec3>> normals,
                                                             std::vector<Vec2> texcoords,
                                                             std::vector<std::uint32_t> indices);

}  // namespace olv
