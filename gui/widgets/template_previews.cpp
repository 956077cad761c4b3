/*
 * Cooks a graph in a private session, sorts its output images into material maps and renders them
 * to a small picture. Templates are first built into a one-graph package and archives are read
 * from disk; both then go through package_preview_material. Two starters run these steps on
 * background threads, which send a single batch and then wake the receiver. The threads sit in one
 * list behind a mutex, and finish_template_preview_workers empties that list by stopping and
 * joining them.
 */
#include "gui/widgets/template_previews.hpp"

#include <algorithm>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/child_process.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/graph_templates.hpp"
#include "engine/package_paths.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "eval/graph_outputs.hpp"
#include "formats/files/file_read.hpp"
#include "gui/view3d/render_inputs.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "render/preview_render.hpp"

namespace olv::gui {

namespace template_preview_detail {

constexpr std::int32_t kSizeExponent = 8;  // 256 x 256
constexpr std::uint32_t kPreviewSizeLimit = 256;

// The workers started so far. They are joined before the program's static
// objects (the node library, the thread pool) go away.
struct PreviewWorkers {
  // Guards only the list of threads; the workers themselves never take it.
  std::mutex mutex;
  std::vector<std::jthread> threads;
};

PreviewWorkers& preview_workers() {
  static PreviewWorkers workers;
  return workers;
}

}  // namespace template_preview_detail

std::optional<PreviewMaterialMaps> template_preview_material(const std::string& template_id) {
  using namespace template_preview_detail;
  std::expected<Graph, EngineError> graph = build_template_graph(template_id, "t", kSizeExponent);
  // An id the builder rejects gives no material, which next_template_preview takes as the sign to
  // skip it.
  if (!graph) return std::nullopt;
  PackageDocument document;
  document.name = "t";
  document.graphs.push_back(std::move(*graph));
  return package_preview_material(std::move(document));
}

std::optional<PreviewMaterialMaps> package_preview_material(PackageDocument document, std::string_view graph) {
  using namespace template_preview_detail;
  // Kept as an index and not as an iterator, because the document is moved into the session before
  // the choice is used.
  std::optional<std::size_t> shown;
  if (!graph.empty()) {
    const auto named = std::ranges::find(document.graphs, graph, &Graph::name);
    // The search stops at the first graph of that name. If that one is a function graph, the
    // choice stays empty and the session's own active graph is cooked.
    if (named != document.graphs.end() && !named->function)
      shown = static_cast<std::size_t>(named - document.graphs.begin());
  }
  Session session(std::move(document), load_sbs_library());
  if (shown) session.package.active_graph = *shown;
  // The active graph and the size limit must both be set before the cook, which works from them.
  session.preview_size = kPreviewSizeLimit;
  const GraphEvaluation& cooked = session.cook_active_graph();
  const PackageState& p = session.package;
  // A package without graphs yields empty maps, not nullopt, so the caller still renders a
  // picture.
  if (p.active_graph >= p.document.graphs.size()) return PreviewMaterialMaps{};
  // The cooked outputs by their usages, the first image of a slot winning.
  std::vector<std::pair<std::string, Image>> outputs;
  // Outputs without a cooked image are dropped here, so they cannot take a slot from a later
  // output of the same usage. The order of this list decides which image wins a slot.
  for (const GraphOutput& o : collect_graph_outputs(p.document.graphs[p.active_graph], cooked.nodes))
    if (o.image != nullptr) outputs.emplace_back(std::string(o.usage), *o.image);
  PreviewMaterialSlots slots = preview_material_slots(outputs);
  PreviewMaterialMaps maps;
  // Slots and maps are both addressed by PreviewSlot, so the loop index can be cast directly. An
  // empty slot is carried over as an empty map.
  for (std::size_t i = 0; i < slots.size(); ++i) preview_map_of(maps, static_cast<PreviewSlot>(i)) = std::move(slots[i]);
  return maps;
}

std::optional<TemplatePreview> next_template_preview(std::span<const std::string> template_ids, std::size_t& position,
                                                     const PreviewMesh& mesh, const EnvironmentLighting& lighting,
                                                     const PreviewRenderSettings& view) {
  while (position < template_ids.size()) {
    // The position moves on before the build is tried, so an unknown id is not tried again. With
    // ids a, x, b, where x is unknown, a call at position 1 returns b and leaves position 3.
    const std::string& id = template_ids[position++];
    std::optional<PreviewMaterialMaps> maps = template_preview_material(id);
    if (!maps) continue;
    TemplatePreview preview{id, {}};
    preview.rgba = render_preview_image_or_blank(mesh, *maps, lighting, view, kTemplatePreviewSide,
                                                 kTemplatePreviewSide);
    return preview;
  }
  return std::nullopt;
}

void template_previews(std::span<const std::string> template_ids, const PreviewMesh& mesh,
                       const EnvironmentLighting& lighting, const PreviewRenderSettings& view,
                       const std::function<bool(TemplatePreview)>& yield) {
  // The position lives here for the whole run; each call resumes where the last one ended, and
  // only one preview is held at a time.
  std::size_t position = 0;
  while (std::optional<TemplatePreview> preview = next_template_preview(template_ids, position, mesh, lighting, view))
    if (!yield(std::move(*preview))) return;
}

PreviewRenderSettings template_preview_view() {
  PreviewRenderSettings s;
  s.yaw = 35.0f;
  s.pitch = 25.0f;
  s.distance = 2.7f;
  s.target = {0.0f, 0.0f, 0.0f};
  s.tiling = 1.0f;
  s.exposure = 0.0f;
  s.env_rotation = 0.0f;
  s.samples_per_axis = 2;
  s.show_environment = false;
  s.normal_y_flip = false;
  s.transparency = true;
  s.alpha_view = false;
  return s;
}

bool start_template_preview_worker(std::vector<std::string> template_ids, Sender<std::vector<TemplatePreview>> batch,
                                   std::function<void()> wake) {
  using namespace template_preview_detail;
  PreviewWorkers& workers = preview_workers();
  // Held while the thread is added, so two starters, or a starter and the final join, cannot
  // change the list at once.
  const std::lock_guard lock(workers.mutex);
  try {
    // The worker owns its ids, sender and wake callback by move, so it does not depend on the
    // caller's objects. std::jthread supplies the stop token as the argument.
    workers.threads.emplace_back([ids = std::move(template_ids), batch = std::move(batch),
                                  wake = std::move(wake)](std::stop_token stop) mutable {
      // Cut to "olvenic-templat": Linux keeps 15 bytes of a thread name.
      set_current_thread_name("olvenic-templates");
      std::vector<TemplatePreview> previews;
      try {
        // A stop that came before the thread got going skips the mesh and lighting setup too.
        if (stop.stop_requested()) return;
        const PreviewMesh mesh = preview_mesh_for_shape("sphere");
        const std::shared_ptr<const EnvironmentLighting> lighting = shared_environment_lighting("studio");
        if (lighting)
          template_previews(ids, mesh, *lighting, template_preview_view(), [&](TemplatePreview p) {
            previews.push_back(std::move(p));
            // Returning false ends the run after the preview just made; a stop is not noticed in
            // the middle of a render.
            return !stop.stop_requested();
          });
      } catch (...) {
        // No batch: the cards keep their placeholders.
        return;
      }
      // A stopped worker sends nothing: the program is ending.
      if (stop.stop_requested()) return;
      // Sent even when empty, so the receiver stops waiting.
      if (batch.send(std::move(previews)) && wake) wake();
    });
  } catch (const std::system_error&) {
    // std::jthread throws std::system_error when no thread can be created. Nothing was added to
    // the list then, and no batch will come.
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> archive_preview(const std::filesystem::path& archive, std::string_view graph,
                                                         const PreviewMesh& mesh, const EnvironmentLighting& lighting,
                                                         const PreviewRenderSettings& view) {
  auto bytes = read_regular_file(archive);
  if (!bytes) return std::nullopt;
  // A view into bytes, not a copy, so bytes has to stay alive until the package has been read.
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  const std::string path = path_text(archive);
  auto read = read_package_bytes(data, path, resolve_package_path(path), host_reference_loader());
  if (!read) return std::nullopt;
  std::optional<PreviewMaterialMaps> maps = package_preview_material(std::move(read->document), graph);
  if (!maps) return std::nullopt;
  return render_preview_image_or_blank(mesh, *maps, lighting, view, kTemplatePreviewSide, kTemplatePreviewSide);
}

bool start_archive_preview_worker(std::vector<ArchivePicture> archives,
                                  Sender<std::vector<TemplatePreview>> batch, std::function<void()> wake) {
  using namespace template_preview_detail;
  PreviewWorkers& workers = preview_workers();
  const std::lock_guard lock(workers.mutex);
  try {
    workers.threads.emplace_back([archives = std::move(archives), batch = std::move(batch),
                                  wake = std::move(wake)](std::stop_token stop) mutable {
      set_current_thread_name("olvenic-recovery");
      std::vector<TemplatePreview> previews;
      try {
        const PreviewMesh mesh = preview_mesh_for_shape("sphere");
        const std::shared_ptr<const EnvironmentLighting> lighting = shared_environment_lighting("studio");
        for (const ArchivePicture& a : archives) {
          // Checked before each archive, so a stop waits for one picture at most. Without lighting
          // the loop ends at once and an empty batch is still sent, which ends the receiver's
          // wait.
          if (stop.stop_requested() || !lighting) break;
          // One that does not read keeps its placeholder.
          if (auto rgba = archive_preview(a.archive, a.graph, mesh, *lighting, template_preview_view()))
            previews.push_back({a.archive.string(), std::move(*rgba)});
        }
      } catch (...) {
        // An exception drops the pictures already made as well: the batch is sent whole or not at
        // all.
        return;
      }
      if (stop.stop_requested()) return;
      // The receiver is woken only after a successful send, so it finds the batch when it looks.
      if (batch.send(std::move(previews)) && wake) wake();
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void finish_template_preview_workers() {
  using namespace template_preview_detail;
  PreviewWorkers& workers = preview_workers();
  std::vector<std::jthread> threads;
  {
    const std::lock_guard lock(workers.mutex);
    // The list is taken out under the lock and joined after it is released, so a long join blocks
    // no one who needs the mutex. A worker started after the swap is not covered by this call.
    threads.swap(workers.threads);
  }
  // All are asked to stop before the first join, so they wind down side by side. Clearing alone
  // would stop and await them one after another.
  for (std::jthread& t : threads) t.request_stop();
  threads.clear();  // joins each
}

}  // namespace olv::gui
