/*
 * Turns the session's 3D view state into what one render needs: a prepared mesh, the material's
 * images by slot, the lighting, and the keys that tell whether earlier work can be reused.
 * build_view3d_render_job runs the chain in order: the mesh comes first because its key goes into
 * the relief key, then the lighting, then the outputs and maps, whose filled slots also go into
 * the relief key. That key then chooses between the displaced mesh in the caches and the plain
 * one. View3dInputCaches is the shared state, and even functions that seem only to answer a
 * question, such as preview_mesh_key, may update it.
 */
#include "gui/view3d/render_inputs.hpp"

#include <bit>
#include <string_view>

#include "core/siphash.hpp"
#include "core/usage.hpp"
#include "engine/material_outputs.hpp"
#include "engine/session.hpp"

namespace olv::gui {

namespace render_inputs_detail {

void hash_byte(SipHasher13& h, std::uint8_t v) { h.write(&v, 1); }
void hash_flag(SipHasher13& h, bool v) { hash_byte(h, v ? 1 : 0); }
// Hashes the bits, not the value: 0.0 and -0.0 compare equal yet feed different bytes.
void hash_float(SipHasher13& h, float v) { h.write_u32(std::bit_cast<std::uint32_t>(v)); }
// The text's bytes and one 0xFF byte, which no UTF-8 text contains.
void hash_text(SipHasher13& h, std::string_view text) {
  h.write(text);
  // The end mark keeps neighbouring texts apart: without it "ab" then "c" would feed the same
  // bytes as "a" then "bc".
  hash_byte(h, 0xFF);
}

// Null unless the scene is "custom" and mesh data is present, so a mesh that stays loaded behind a
// preset shape does not count. The pointer refers to the session's own object and must not be kept
// past a change to it.
const CustomPreviewMesh* loaded_custom_mesh(const Session& session) {
  if (session.package.view_3d.scene != "custom" || !session.preview_mesh || !session.preview_mesh->mesh) return nullptr;
  return &*session.preview_mesh;
}

}  // namespace render_inputs_detail

std::optional<Image>& preview_map_of(PreviewMaterialMaps& maps, PreviewSlot slot) {
  switch (slot) {
    case PreviewSlot::BaseColor: return maps.base_color;
    case PreviewSlot::Normal: return maps.normal;
    case PreviewSlot::Roughness: return maps.roughness;
    case PreviewSlot::Metallic: return maps.metallic;
    case PreviewSlot::Height: return maps.height;
    case PreviewSlot::AmbientOcclusion: return maps.ambient_occlusion;
    case PreviewSlot::Emissive: return maps.emissive;
    // Opacity shares the return after the switch, which gives every path a result.
    case PreviewSlot::Opacity: break;
  }
  return maps.opacity;
}

// Numbers start at 1, which leaves 0 free for "none". Loads are told apart by pointer: file A,
// then B, then A again as a new object gives 1, 2, 3, while asking again about the same object
// leaves the number alone.
std::uint64_t custom_mesh_load(View3dInputCaches& caches, const Session& session) {
  if (!session.preview_mesh || !session.preview_mesh->mesh) return 0;
  // Holding the mesh seen last keeps its address from being reused.
  if (session.preview_mesh->mesh != caches.seen_custom_mesh) {
    caches.seen_custom_mesh = session.preview_mesh->mesh;
    ++caches.custom_mesh_loads;
  }
  return caches.custom_mesh_loads;
}

std::string preview_mesh_key(View3dInputCaches& caches, const Session& session) {
  // Asked for before the scene is looked at, so a load is counted even while a preset shape is
  // shown.
  const std::uint64_t load = custom_mesh_load(caches, session);
  const CustomPreviewMesh* custom = render_inputs_detail::loaded_custom_mesh(session);
  if (custom == nullptr) return session.package.view_3d.scene;
  // The load number comes last, after the last '#', so no two (name, load)
  // pairs share a key.
  return "custom:" + custom->name + "#" + std::to_string(load);
}

CurrentPreviewMesh current_preview_mesh(View3dInputCaches& caches, const Session& session) {
  std::string key = preview_mesh_key(caches, session);
  // The pointer is tested as well as the key, since in fresh caches an empty mesh_key would match
  // an empty scene id and hand out a null mesh.
  if (caches.mesh && caches.mesh_key == key) return {caches.mesh_key, caches.mesh};
  const CustomPreviewMesh* custom = render_inputs_detail::loaded_custom_mesh(session);
  PreviewMesh built = custom != nullptr ? prepare_preview_mesh(TriangleMesh(*custom->mesh))
                                        : preview_mesh_for_shape(session.package.view_3d.scene);
  // A new object takes the old one's place, so a render job still holding the old mesh keeps valid
  // data.
  caches.mesh = std::make_shared<const PreviewMesh>(std::move(built));
  caches.mesh_key = std::move(key);
  return {caches.mesh_key, caches.mesh};
}

MaterialOutputs material_outputs(const Session& session) {
  return outputs_by_usage(session.package.material_assignment, session.package.document);
}

const MaterialOutputs& material_outputs(View3dInputCaches& caches, const Session& session) {
  const PackageState& p = session.package;
  // The change count starts as none, which differs from every number, so the first call walks the
  // graph. The returned reference points into the caches, and a later call that finds a change
  // overwrites what it refers to.
  if (caches.outputs_changes != session.document_changes || caches.outputs_document != p.document_id ||
      !(caches.outputs_assignment == p.material_assignment)) {
    caches.outputs = material_outputs(session);
    caches.outputs_changes = session.document_changes;
    caches.outputs_document = p.document_id;
    caches.outputs_assignment = p.material_assignment;
  }
  return caches.outputs;
}

PreviewMaterialMaps collect_preview_material_maps(const Session& session, const MaterialOutputs& outputs) {
  std::vector<std::pair<std::string_view, Image>> images;
  return collect_preview_material_maps(session, outputs, images);
}

PreviewMaterialMaps collect_preview_material_maps(const Session& session, const MaterialOutputs& outputs,
                                                  std::vector<std::pair<std::string_view, Image>>& scratch) {
  PreviewMaterialMaps maps;
  material_images(session, outputs, scratch);
  for (auto& [usage, image] : scratch) {
    const std::optional<PreviewSlot> slot = preview_slot_from_usage(usage);
    if (!slot) continue;
    std::optional<Image>& place = preview_map_of(maps, *slot);
    // Moved only into an empty slot; a later image for the same slot stays in scratch and is
    // dropped by the clear below.
    if (!place) place = std::move(image);
  }
  scratch.clear();
  return maps;
}

std::optional<std::uint64_t> compute_relief_key(const Session& session, const MaterialOutputs& outputs,
                                                std::string_view mesh_key, bool normal_filled, bool height_filled) {
  using namespace render_inputs_detail;
  const View3dState& v = session.package.view_3d;
  // Written as a negated comparison so that a NaN height scale also gives none.
  if (!height_filled || !(v.heightScale > 0.0f)) return std::nullopt;
  const auto height = outputs.find(PreviewSlot::Height);
  if (height == outputs.end()) return std::nullopt;
  SipHasher13 h;
  hash_text(h, mesh_key);
  h.write_u64(output_fingerprint(session, height->second));
  // Only the presence of a normal map is hashed, not its content. The camera angles are left out
  // too, so orbiting does not change the relief key.
  hash_flag(h, normal_filled);
  hash_float(h, v.heightScale);
  hash_float(h, v.heightLevel);
  hash_float(h, v.tiling);
  return h.finish();
}

std::optional<std::uint64_t> relief_key_in_use(const View3dInputCaches& caches, std::optional<std::uint64_t> current) {
  if (!current || !caches.relief_mesh || caches.relief_key != current) return std::nullopt;
  return current;
}

std::uint64_t compute_render_key(View3dInputCaches& caches, const Session& session, const MaterialOutputs& outputs,
                                 float view_width, float view_height, std::optional<std::uint64_t> relief_in_use) {
  using namespace render_inputs_detail;
  const View3dState& v = session.package.view_3d;
  SipHasher13 h;
  // The cast drops the fraction: widths 640.2 and 640.9 both hash as 640.
  h.write_u32(static_cast<std::uint32_t>(view_width));
  h.write_u32(static_cast<std::uint32_t>(view_height));
  hash_flag(h, caches.environment_background);
  hash_text(h, v.scene);
  hash_text(h, v.environment);
  const std::uint64_t load = custom_mesh_load(caches, session);
  h.write_u64(load != 0 ? 1 : 0);
  if (load != 0) {
    hash_text(h, session.preview_mesh->name);
    h.write_u64(load);
  }
  hash_flag(h, v.transparency);
  hash_flag(h, v.alphaView);
  // The mark goes in before the optional value, so "no relief" and "relief with some key" cannot
  // feed the same bytes.
  h.write_u64(relief_in_use ? 1 : 0);
  if (relief_in_use) h.write_u64(*relief_in_use);
  hash_flag(h, v.normalYFlip);
  for (const float f : {v.yaw, v.pitch, v.distance, v.target[0], v.target[1], v.target[2], v.tiling, v.exposure,
                        v.envRotation, v.heightScale, v.heightLevel})
    hash_float(h, f);
  h.write_u64(material_fingerprint(session, outputs));
  return h.finish();
}

View3dRenderJob build_view3d_render_job(View3dInputCaches& caches, const Session& session,
                                        std::uint32_t samples_per_axis) {
  const View3dState& v = session.package.view_3d;
  View3dRenderJob job;
  const CurrentPreviewMesh prepared = current_preview_mesh(caches, session);
  job.yaw = v.yaw;
  job.pitch = v.pitch;
  job.distance = v.distance;
  job.target = v.target;
  job.tiling = v.tiling;
  job.exposure = v.exposure;
  job.env_rotation = v.envRotation;
  job.normal_y_flip = v.normalYFlip;
  job.transparency = v.transparency;
  job.alpha_view = v.alphaView;
  if (!caches.environment || caches.environment->id != v.environment)
    caches.environment = shared_environment_lighting(v.environment);
  job.environment = caches.environment;
  // The outputs as the caches keep them: a render in each frame of a drag
  // walks the graph no more than a steady frame does.
  const MaterialOutputs& outputs = material_outputs(caches, session);
  job.maps = collect_preview_material_maps(session, outputs);
  const std::optional<std::uint64_t> relief =
      compute_relief_key(session, outputs, prepared.key, job.maps.normal.has_value(), job.maps.height.has_value());
  // Until a displaced mesh built for exactly this key is in the caches, the job draws the plain
  // mesh.
  job.mesh = relief_key_in_use(caches, relief) ? caches.relief_mesh : prepared.mesh;
  job.environment_background = caches.environment_background;
  job.samples_per_axis = samples_per_axis;
  return job;
}

}  // namespace olv::gui
