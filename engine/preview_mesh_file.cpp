/*
 * Parses mesh bytes into a shared immutable mesh and only then updates the session, reporting
 * reader failures and exhausted memory alike as mesh format errors.
 */
#include "engine/preview_mesh_file.hpp"

#include <memory>
#include <new>
#include <string>

#include "engine/session.hpp"
#include "formats/mesh/mesh_files.hpp"

namespace olv {

std::expected<void, EngineError> load_preview_mesh(Session& session, std::string_view name,
                                                   std::span<const std::uint8_t> bytes) {
  // Declared outside the try block so that the finished mesh outlives it and the session is
  // changed last.
  std::shared_ptr<const TriangleMesh> shared;
  try {
    auto mesh = load_mesh(name, bytes);
    if (!mesh) return std::unexpected(EngineError(FormatError::mesh(std::move(mesh.error()))));
    shared = std::make_shared<const TriangleMesh>(std::move(*mesh));
  } catch (const std::bad_alloc&) {
    return std::unexpected(EngineError(FormatError::mesh("not enough memory to read the mesh")));
  }
  session.preview_mesh = CustomPreviewMesh{std::string(name), std::move(shared)};
  session.package.view_3d.scene = "custom";
  return {};
}

}  // namespace olv
