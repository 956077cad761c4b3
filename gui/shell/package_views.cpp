/*
 * Remembers, by package path, which graph was active and how the 3D view stood, and puts both back
 * through commands when the package first comes up. `sync_package_view` restores and then records
 * in the same call, so the entry holds what the commands really achieved.
 * `take_stored_graph_camera` relies on running after it, because it compares the stored camera's
 * graph with the active one, which the restore may just have changed. `camera_graph_shown` changes
 * nothing; it reads the framing marks that the camera restore also sets.
 */
#include "gui/shell/package_views.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

namespace package_views_detail {

// Graph names longer than this are not kept: the graph is found by its place.
constexpr std::size_t kMaxKeptGraphName = 256;

// The stored view of the active package, or whether it already is that.
bool shows(const PackageView& v, const Session& s) {
  const PackageState& p = s.package;
  const View3dState& d = p.view_3d;
  const std::string& name = p.document.graphs[p.active_graph].name;
  // A name of 256 bytes is compared whole; one of 257 counts as empty, which leaves `graph_index`
  // to tell such graphs apart.
  const std::string_view kept = name.size() <= kMaxKeptGraphName ? std::string_view(name) : std::string_view();
  return v.graph == kept && v.graph_index == p.active_graph && v.scene == d.scene && v.yaw == d.yaw &&
         v.pitch == d.pitch && v.distance == d.distance && v.target_x == d.target[0] && v.target_y == d.target[1] &&
         v.target_z == d.target[2];
}

// Needs a package with a path and an `active_graph` inside `graphs`; `sync_package_view` tests
// both first. The name rule must match the one in `shows`, or an entry with a long name would
// never compare equal and would be rewritten every frame.
PackageView current_view(const Session& s) {
  const PackageState& p = s.package;
  const View3dState& v = p.view_3d;
  const std::string& name = p.document.graphs[p.active_graph].name;
  PackageView out{*p.path, name.size() <= kMaxKeptGraphName ? name : std::string(), p.active_graph, v.scene,
                  v.yaw, v.pitch, v.distance, v.target[0], v.target[1], v.target[2]};
  return out;
}

Json finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

void restore_view(OlvenicApp& app, const PackageView& view) {
  const PackageDocument& doc = app.session.package.document;
  // By name; a name too long to keep, by place.
  std::optional<std::size_t> index;
  if (!view.graph.empty()) {
    // A name that is gone leaves `index` unset and the active graph as it is; the stored place is
    // not tried, since another graph may sit there now.
    const auto graph = std::ranges::find(doc.graphs, view.graph, &Graph::name);
    if (graph != doc.graphs.end()) index = static_cast<std::size_t>(graph - doc.graphs.begin());
  } else if (view.graph_index < doc.graphs.size() && doc.graphs[view.graph_index].name.size() > kMaxKeptGraphName) {
    // The graph at that place must have an overlong name too: with place 2 stored, a graph 2 now
    // called "Main" is not the one that was left open.
    index = view.graph_index;
  }
  if (index && *index != app.session.package.active_graph) {
    JsonObject args;
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(*index)));
    (void)run_document_command(app.shell, "graph.open", Json(std::move(args)));
  }
  const auto view_args = [&](bool with_scene) {
    JsonObject args;
    if (with_scene && !view.scene.empty()) args.insert_or_assign("scene", Json(view.scene));
    // Each non-finite number is left out on its own, but the target goes in with all three
    // coordinates or not at all.
    for (const auto& [key, value] : {std::pair{"yaw", view.yaw}, {"pitch", view.pitch}, {"distance", view.distance}})
      if (std::isfinite(value)) args.insert_or_assign(key, Json(static_cast<double>(value)));
    if (std::isfinite(view.target_x) && std::isfinite(view.target_y) && std::isfinite(view.target_z))
      args.insert_or_assign("target", Json(JsonArray{finite_or_null(view.target_x), finite_or_null(view.target_y),
                                                     finite_or_null(view.target_z)}));
    return Json(std::move(args));
  };
  // A stored scene the view no longer knows is refused: the camera still comes back.
  if (!run_document_command(app.shell, "view.3d", view_args(true)) && !view.scene.empty())
    (void)run_document_command(app.shell, "view.3d", view_args(false));
}

}  // namespace package_views_detail

using namespace package_views_detail;

void sync_package_view(OlvenicApp& app, std::set<std::uint64_t>& seen_documents) {
  const Session& s = app.session;
  // A path longer than the stored state keeps is not remembered.
  if (!s.package_open || !s.package.path || s.package.path->size() > kMaxStatePathBytes) return;
  std::vector<PackageView>& views = app.ui_state.package_views;
  // True once per document id, so later frames don't pull the camera back. A package without a
  // path returned above unmarked, so it counts as new once it has one.
  if (seen_documents.insert(s.package.document_id).second) {
    const auto stored = std::ranges::find(views, *s.package.path, &PackageView::path);
    if (stored != views.end()) restore_view(app, PackageView(*stored));
  }
  if (s.package.active_graph >= s.package.document.graphs.size()) return;
  const auto it = std::ranges::find(views, *s.package.path, &PackageView::path);
  // An unchanged view keeps its entry where it is; only a changed or new one goes to the front.
  if (it != views.end() && shows(*it, s)) return;
  if (it != views.end()) views.erase(it);
  views.insert(views.begin(), current_view(s));
  if (views.size() > kMaxPackageViews) views.resize(kMaxPackageViews);
}

void take_stored_graph_camera(OlvenicApp& app) {
  if (!app.stored_graph_camera) return;
  const Session& s = app.session;
  const PackageState& p = s.package;
  // The camera keeps waiting here; once the start-up package has a path, it is settled like any
  // other.
  if (!s.package_open || (!p.path && p.document_id == app.stored_graph_camera->startup_document)) return;
  const OlvenicApp::StoredGraphCamera stored = std::move(*app.stored_graph_camera);
  app.stored_graph_camera.reset();
  if (!p.path || *p.path != stored.graph.path || p.active_graph >= p.document.graphs.size() ||
      p.document.graphs[p.active_graph].name != stored.graph.graph)
    return;
  app.ui_state.graph_camera = stored.camera;
  // Without these marks the canvas's framing would still count as another graph's.
  app.graph_canvas.framed_graph = p.active_graph;
  app.graph_canvas.framed_document = p.document_id;
  app.ui_state.transient.frame_whole_graph = false;
}

std::optional<CameraGraph> camera_graph_shown(const OlvenicApp& app) {
  const Session& s = app.session;
  const PackageState& p = s.package;
  if (!s.package_open || !p.path || p.path->size() > kMaxStatePathBytes || p.active_graph >= p.document.graphs.size())
    return std::nullopt;
  // After a switch of graph or package the camera still belongs to the previous one until the
  // canvas has framed the new one.
  if (app.graph_canvas.framed_document != p.document_id || app.graph_canvas.framed_graph != p.active_graph)
    return std::nullopt;
  const std::string& name = p.document.graphs[p.active_graph].name;
  // A shortened name would never match, as `take_stored_graph_camera` compares the whole name.
  if (name.size() > kMaxStateTextBytes) return std::nullopt;
  return CameraGraph{*p.path, name};
}

}  // namespace olv::gui
