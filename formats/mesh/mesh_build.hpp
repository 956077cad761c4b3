#pragma once
// Between the mesh readers and the loader: the shared mesh builder and the
// glTF reader, each optionally leaving tangents to the loader's finishing.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geom/mesh.hpp"

namespace olv {

std::expected<TriangleMesh, std::string> build_mesh(std::vector<Vec3> positions,
                                                    std::optional<std::vector<Vec3>> normals,
                                                    std::vector<Vec2> texcoords, std::vector<std::uint32_t> indices,
                                                    bool tangents);

std::expected<TriangleMesh, std::string> read_gltf_mesh(std::span<const std::uint8_t> bytes, bool tangents);

// The refusal of a mesh past the size limits, by either reader.
inline constexpr const char* kTooLarge = "the mesh is too large";

}  // namespace olv
