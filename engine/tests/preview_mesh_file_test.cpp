/*
 * Loads small meshes from memory into a session and checks what a good file replaces and what a
 * bad one leaves alone. A successful load swaps in a new shared mesh, keeps the file name and
 * switches the 3D view to the custom scene, without touching the cook state or the history. A
 * failed load returns a mesh format error and keeps the previous mesh and scene.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/preview_mesh_file.hpp"
#include "engine/session.hpp"
#include "geom/mesh.hpp"

namespace olv {
namespace preview_mesh_test {

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// OBJ faces count vertices from 1. The three-corner face gives one triangle, and the four-corner
// face below is split into two.
constexpr std::string_view kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
constexpr std::string_view kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n";

TEST(PreviewMesh, ALoadedMeshReplacesTheLastAndSelectsTheCustomScene) {
  Session s(PackageDocument("doc"), std::make_shared<SbsLibrary>());
  s.cook_pending = false;
  const std::uint64_t generation = s.generation;

  ASSERT_TRUE(load_preview_mesh(s, "tri.obj", bytes_of(kTriangle)));
  ASSERT_TRUE(s.preview_mesh);
  EXPECT_EQ(s.preview_mesh->name, "tri.obj");
  EXPECT_EQ(s.preview_mesh->mesh->triangle_count(), 1u);
  EXPECT_EQ(s.package.view_3d.scene, "custom");

  // A worker holding the first mesh keeps it when the second replaces it.
  const std::shared_ptr<const TriangleMesh> held = s.preview_mesh->mesh;
  ASSERT_TRUE(load_preview_mesh(s, "QUAD.OBJ", bytes_of(kQuad)));
  EXPECT_EQ(s.preview_mesh->name, "QUAD.OBJ");
  EXPECT_EQ(s.preview_mesh->mesh->triangle_count(), 2u);
  // The load swaps the pointer and does not rewrite the mesh in place, so an earlier holder still
  // sees one triangle.
  EXPECT_EQ(held->triangle_count(), 1u);
  EXPECT_EQ(s.package.view_3d.scene, "custom");

  // Nothing of the cook or the history moves.
  EXPECT_FALSE(s.cook_pending);
  EXPECT_EQ(s.generation, generation);
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);
}

TEST(PreviewMesh, AFileThatCannotBeReadChangesNothing) {
  Session s(PackageDocument("doc"), std::make_shared<SbsLibrary>());
  ASSERT_TRUE(load_preview_mesh(s, "tri.obj", bytes_of(kTriangle)));
  // Moved off "custom" first, so a failed load that still selected the custom scene would show.
  s.package.view_3d.scene = "sphere";

  // The .stl row carries the valid triangle text, so it is refused for its extension alone. The
  // first row has a vertex but no face.
  const std::vector<std::pair<std::string_view, std::string_view>> bad = {
      {"empty.obj", "v 0 0 0\n"},
      {"tri.stl", kTriangle},
      {"broken.glb", "glTF\x02\x00\x00\x00"},
      {"broken.gltf", "{\"asset\": "},
  };
  for (const auto& [name, text] : bad) {
    auto r = load_preview_mesh(s, name, bytes_of(text));
    ASSERT_FALSE(r) << name;
    const auto* format = std::get_if<FormatError>(&r.error().get());
    ASSERT_NE(format, nullptr) << name;
    EXPECT_EQ(format->kind, FormatError::Kind::Mesh) << name;
    EXPECT_EQ(s.preview_mesh->name, "tri.obj");
    EXPECT_EQ(s.package.view_3d.scene, "sphere");
  }
  EXPECT_EQ(load_preview_mesh(s, "empty.obj", bytes_of("v 0 0 0\n")).error().text(),
            "the mesh has no triangles");
}

}  // namespace preview_mesh_test
}  // namespace olv
