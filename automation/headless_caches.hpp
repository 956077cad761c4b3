#pragma once
// The 3D render's caches of a headless backend: the last preview mesh with
// its scene key and the last environment lighting with its id, each replaced
// (never extended) when the key changes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "render/environment.hpp"
#include "render/preview_mesh.hpp"

namespace olv {

struct HeadlessRenderCaches {
  std::optional<std::pair<std::string, PreviewMesh>> mesh;
  std::optional<std::pair<std::string, std::shared_ptr<const EnvironmentLighting>>> lighting;
  std::uint64_t mesh_builds = 0;
  std::uint64_t lighting_builds = 0;
};

}  // namespace olv
