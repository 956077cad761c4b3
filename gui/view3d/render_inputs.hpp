#pragma once
// Everything one 3D view render needs, gathered on the GUI thread into owned
// or shared read-only values so that a render or relief build can run on a
// worker without the session: the prepared preview mesh and its cache, the
// material snapshot of eight slots, the environment lighting cache, the
// render job, and the two keys that decide when a new relief mesh or a new
// picture is needed.
//
// GUI thread only.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/vector_types.hpp"
#include "engine/reply_records.hpp"
#include "geom/mesh.hpp"
#include "render/environment.hpp"
#include "render/preview_material.hpp"
#include "render/preview_mesh.hpp"

namespace olv {
class Session;
}

namespace olv::gui {

// The caches the 3D view keeps between frames.
// The material's outputs by slot (outputs_by_usage of the session's
// assignment).
using MaterialOutputs = std::map<PreviewSlot, NodePortRef>;

struct View3dInputCaches {
  // The prepared mesh and the mesh key it was built for.
  std::string mesh_key;
  std::shared_ptr<const PreviewMesh> mesh;
  // The lighting last built (it carries its preset id).
  std::shared_ptr<const EnvironmentLighting> environment;
  // The displaced mesh and the relief key it was built for.
  std::optional<std::uint64_t> relief_key;
  std::shared_ptr<const PreviewMesh> relief_mesh;
  // The menu's "Environment background" toggle.
  bool environment_background = false;
  // Loads of a custom mesh seen so far: another file under the same name
  // is another mesh.
  std::shared_ptr<const TriangleMesh> seen_custom_mesh;
  std::uint64_t custom_mesh_loads = 0;
  // The material's outputs as last found, with what they were found from:
  // the session's document change count (none: never found), the active
  // document and its material assignment.
  MaterialOutputs outputs;
  std::optional<std::uint64_t> outputs_changes;
  std::uint64_t outputs_document = 0;
  MaterialAssignment outputs_assignment;
};

// The prepared mesh of the scene and its key.
struct CurrentPreviewMesh {
  std::string key;
  std::shared_ptr<const PreviewMesh> mesh;
};

struct View3dRenderJob {
  PreviewMaterialMaps maps;
  std::shared_ptr<const PreviewMesh> mesh;
  std::shared_ptr<const EnvironmentLighting> environment;
  float yaw = 0, pitch = 0, distance = 0;
  Float3 target{0.0f, 0.0f, 0.0f};
  float tiling = 1, exposure = 0, env_rotation = 0;
  bool normal_y_flip = false, transparency = true, alpha_view = false;
  bool environment_background = false;
  std::uint32_t samples_per_axis = 1;
  // Filled by the driver when it starts a worker.
  std::uint32_t width = 0, height = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// The number of the custom mesh load the session holds (0: none loaded).
std::uint64_t custom_mesh_load(View3dInputCaches& caches, const Session& session);
// The scene id of the view, or "custom:{name}#{load}" while scene "custom"
// has a loaded mesh.
std::string preview_mesh_key(View3dInputCaches& caches, const Session& session);
// The prepared mesh for the current scene, from the cache when its key
// matches, else built and cached.
CurrentPreviewMesh current_preview_mesh(View3dInputCaches& caches, const Session& session);

// The material's outputs, handed to the functions below that take them.
// The first walks the graph; the second keeps them in the caches and walks
// it again only after a document changed, another package became active or
// the material assignment changed, so that a steady frame walks nothing.
MaterialOutputs material_outputs(const Session& session);
const MaterialOutputs& material_outputs(View3dInputCaches& caches, const Session& session);

// The map of `maps` that slot `slot` fills.
std::optional<Image>& preview_map_of(PreviewMaterialMaps& maps, PreviewSlot slot);

// The material's cooked images by slot; the first image for a slot wins.
PreviewMaterialMaps collect_preview_material_maps(const Session& session, const MaterialOutputs& outputs);
// The same, the images listed in `scratch` (its room kept by a caller that
// asks every frame).
PreviewMaterialMaps collect_preview_material_maps(const Session& session, const MaterialOutputs& outputs,
                                                  std::vector<std::pair<std::string_view, Image>>& scratch);

// None unless the height slot is filled, the height scale is above 0 and
// an output feeds the usage "height" (of `outputs`, the session's material
// outputs of this frame).
std::optional<std::uint64_t> compute_relief_key(const Session& session, const MaterialOutputs& outputs,
                                                std::string_view mesh_key, bool normal_filled, bool height_filled);
// The picture's key over every input of the render: view size in whole
// points, scene, environment, custom mesh and its load, view settings,
// relief in use and the material's signature. Axis, grid and the display
// scale are not in it.
std::uint64_t compute_render_key(View3dInputCaches& caches, const Session& session, const MaterialOutputs& outputs,
                                 float view_width, float view_height, std::optional<std::uint64_t> relief_key_in_use);
// The relief key in use: the relief mesh is present and built for `current`.
std::optional<std::uint64_t> relief_key_in_use(const View3dInputCaches& caches, std::optional<std::uint64_t> current);

View3dRenderJob build_view3d_render_job(View3dInputCaches& caches, const Session& session,
                                        std::uint32_t samples_per_axis);

}  // namespace olv::gui
