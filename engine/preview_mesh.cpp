/*
 * Parses mesh bytes and installs the result in the session as its custom preview shape, reporting
 * a reader failure as a package format error.
 */
#include "engine/preview_mesh.hpp"

#include <memory>
#include <string>

#include "engine/session.hpp"
#include "formats/mesh/mesh_files.hpp"

namespace olv {

std::expected<void, EngineError> load_preview_mesh(Session& session, std::string_view name,
                                                   std::span<const std::uint8_t> bytes) {
  auto mesh = load_mesh(name, bytes);
  // Returning before either assignment leaves the session's previous mesh and scene untouched.
  if (!mesh) return std::unexpected(EngineError(FormatError::package(std::move(mesh.error()))));
  session.preview_mesh = CustomPreviewMesh{std::string(name), std::make_shared<const TriangleMesh>(std::move(*mesh))};
  session.package.view_3d.scene = "custom";
  return {};
}

}  // namespace olv
