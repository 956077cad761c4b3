/*
 * Builds the JSON report of what the GUI shows from a view of pointers and values that the caller
 * fills. ui_inspect_report reads the view and the session's package, and the small converters
 * above it turn records, ids and geometry into JSON. Absent single values become null and absent
 * lists become empty arrays, so a client finds the same keys in either case; "popups" and
 * "widgets" are the exception and are left out. Objects made with from_sorted_entries list their
 * keys in ascending order, and a new key has to go in its sorted place.
 */
#include "gui/control/inspect.hpp"

#include <cmath>

#include "engine/session.hpp"
#include "gui/json/json_bridge.hpp"
#include "gui/state/ui_view.hpp"

namespace olv::gui {

namespace {

// JSON has no form for NaN or infinity, so these become null. Widening a float to double loses
// nothing.
Json finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(); }

// An id of 0 is reported as 0; null stands only for no id at all.
Json optional_id(const std::optional<std::uint64_t>& id) { return id ? Json(*id) : Json(); }

Json id_list(const std::vector<std::uint64_t>& ids) {
  std::vector<Json> values;
  values.reserve(ids.size());
  for (std::uint64_t id : ids) values.emplace_back(id);
  return json_array_reserialize(values);
}

// [node id, port identifier] per wire.
Json wire_list(const std::vector<SelectedWire>& wires) {
  std::vector<Json> values;
  values.reserve(wires.size());
  // A wire at port "mask" of node 12 becomes [12, "mask"].
  for (const auto& [node, port] : wires) values.emplace_back(JsonArray{Json(node), Json(port)});
  return json_array_reserialize(values);
}

// Shared by nodes, frames, comments and pins; the records keep the order in which the canvas
// stored them.
Json item_records(const std::vector<CanvasItemRecord>& items) {
  JsonArray a;
  a.reserve(items.size());
  for (const CanvasItemRecord& r : items)
    a.push_back(Json(JsonObject::from_sorted_entries({{"id", Json(r.id)}, {"rect", rect_json(r.rect)}})));
  return Json(std::move(a));
}

// "port" comes before "pos" because r sorts before t and s; `pos` is a point, not a rectangle.
Json port_records(const std::vector<CanvasPortRecord>& ports) {
  JsonArray a;
  a.reserve(ports.size());
  for (const CanvasPortRecord& p : ports)
    a.push_back(Json(JsonObject::from_sorted_entries({{"label", Json(p.label)},
                                                      {"node", Json(p.node)},
                                                      {"output", Json(p.output)},
                                                      {"port", Json(p.port)},
                                                      {"pos", point_json(p.pos)}})));
  return Json(std::move(a));
}

Json annotation_selection_json(const std::optional<AnnotationRef>& a) {
  if (!a) return Json();
  // The kind's numeric value is the index here, so the order must follow the enum: 0 is "frame", 1
  // "comment", 2 "pin". A new kind needs its entry in the same place.
  static constexpr const char* kKinds[] = {"frame", "comment", "pin"};
  return Json(JsonObject::from_sorted_entries(
      {{"id", Json(a->id)}, {"kind", Json(kKinds[static_cast<std::size_t>(a->kind)])}}));
}

// Function and pattern canvases are tested by type; whatever else the variant holds is reported as
// the plain graph, which carries no further key.
Json annotation_target_json(const CanvasTarget& target) {
  if (const auto* fn = std::get_if<FunctionCanvas>(&target))
    return Json(JsonObject::from_sorted_entries(
        {{"kind", Json("function")}, {"target", function_graph_target_to_json_value(fn->target)}}));
  if (const auto* p = std::get_if<PatternCanvas>(&target))
    return Json(JsonObject::from_sorted_entries({{"kind", Json("pattern")}, {"owner", Json(p->owner)}}));
  return Json(JsonObject::from_sorted_entries({{"kind", Json("graph")}}));
}

// A null pointer and an empty list both give [], so clients need not tell them apart.
Json toast_list(const std::vector<Toast>* toasts) {
  JsonArray a;
  if (toasts == nullptr) return Json(std::move(a));
  a.reserve(toasts->size());
  for (const Toast& t : *toasts)
    a.push_back(Json(JsonObject::from_sorted_entries({{"error", Json(t.error)}, {"text", Json(t.text)}})));
  return Json(std::move(a));
}

}  // namespace

// Turns two corners into origin and size: min (10, 20) and max (110, 50) give [10, 20, 100, 30].
Json rect_json(vrell::tk::Rect r) {
  return json_float4(r.min.x, r.min.y, r.max.x - r.min.x, r.max.y - r.min.y);
}

Json point_json(vrell::tk::Vec2 p) { return json_float2(p.x, p.y); }

// The view holds no graph index of its own, so the caller passes the active one. `node` and
// `target` may be unset and are then null.
Json function_editor_json(std::size_t active_graph, const FunctionEditorView& e) {
  return Json(JsonObject::from_sorted_entries({
      {"graph", Json(static_cast<std::uint64_t>(active_graph))},
      {"inspectedNode", optional_id(e.inspected_node)},
      {"kind", Json("function")},
      {"node", optional_id(e.node)},
      {"selectedWires", wire_list(e.selected_wires)},
      {"selection", id_list(e.selection)},
      {"target", e.target ? function_graph_target_to_json_value(*e.target) : Json()},
  }));
}

// Here "graph" comes from the view, which remembers the graph the editor was opened in; it can
// differ from the active graph that the function editor reports.
Json pattern_editor_json(const PatternEditorView& e) {
  return Json(JsonObject::from_sorted_entries({
      {"graph", Json(static_cast<std::uint64_t>(e.graph))},
      {"inspectedNode", optional_id(e.inspected_node)},
      {"kind", Json("pattern")},
      {"node", Json(e.node)},
      {"selectedWires", wire_list(e.selected_wires)},
      {"selection", id_list(e.selection)},
  }));
}

// A panel that drew nothing (null) gives [] just like one without rows.
static Json property_row_list(const std::vector<PropertyRowRecord>* rows) {
  JsonArray a;
  if (rows == nullptr) return Json(std::move(a));
  a.reserve(rows->size());
  for (const PropertyRowRecord& r : *rows)
    a.push_back(Json(JsonObject::from_sorted_entries({{"label", Json(r.label)}, {"rect", rect_json(r.rect)}})));
  return Json(std::move(a));
}

// `state` and `session` are dereferenced unchecked; the other pointers may be null. The view is
// only read, and the values are copied into the report.
Json ui_inspect_report(const UiInspectView& v) {
  const PackageState& package = v.session->package;
  // Stands in while the canvas has not drawn yet, so the code below needs no null checks: the item
  // lists come out empty. Being static, it outlives the reference bound to it.
  static const CanvasRecords kNothingDrawn{};
  const CanvasRecords& canvas = v.canvas != nullptr ? *v.canvas : kNothingDrawn;

  // Stays null for the node graph, and also when an editor is marked active but its view pointer
  // is null.
  Json subgraph;
  if (v.active_editor == ActiveEditor::Function && v.function_editor != nullptr)
    subgraph = function_editor_json(package.active_graph, *v.function_editor);
  else if (v.active_editor == ActiveEditor::Pattern && v.pattern_editor != nullptr)
    subgraph = pattern_editor_json(*v.pattern_editor);

  // Both start as null and are filled independently, so a report can carry a graph, a folder, both
  // or neither.
  Json inspected_graph, inspected_folder;
  if (v.inspected_graph)
    inspected_graph = Json(JsonObject::from_sorted_entries(
        {{"document", Json(static_cast<std::uint64_t>(v.inspected_graph->document))},
         {"graph", Json(static_cast<std::uint64_t>(v.inspected_graph->graph))}}));
  if (v.inspected_folder)
    inspected_folder = Json(JsonObject::from_sorted_entries(
        {{"document", Json(static_cast<std::uint64_t>(v.inspected_folder->document))},
         {"folder", Json(v.inspected_folder->folder)}}));

  // Null means that no dialog is open; an open dialog without a message is an object whose
  // "message" is null.
  Json expose;
  if (v.expose_dialog)
    expose = Json(JsonObject::from_sorted_entries(
        {{"identifier", Json(v.expose_dialog->identifier)},
         {"message", v.expose_dialog->message ? Json(*v.expose_dialog->message) : Json()}}));

  // Copied into a vector because id_list takes one; the copy keeps the order in which the package
  // iterates its selection.
  std::vector<std::uint64_t> selection(package.selection.begin(), package.selection.end());
  // The keys here follow no sorted order, which is why this object uses from_entries and not
  // from_sorted_entries like the nested ones.
  JsonObject report = JsonObject::from_entries({
      {"state", ui_state_to_json(*v.state)},
      {"graphView", rect_json(canvas.graph_view)},
      {"selection", id_list(selection)},
      {"inspectedNode", optional_id(v.inspected_node)},
      {"inspectedGraph", std::move(inspected_graph)},
      {"inspectedFolder", std::move(inspected_folder)},
      {"subgraph", std::move(subgraph)},
      {"annotationSelection", annotation_selection_json(package.selected_annotation)},
      {"annotationTarget", annotation_target_json(package.annotation_canvas)},
      {"pins", item_records(canvas.pins)},
      {"frames", item_records(canvas.frames)},
      {"comments", item_records(canvas.comments)},
      {"nodes", item_records(canvas.nodes)},
      {"ports", port_records(canvas.ports)},
      {"fps", finite_or_null(v.fps)},
      {"uiMs", finite_or_null(v.ui_ms)},
      {"cooking", Json(v.cooking)},
      {"fileDialog", Json(v.file_dialog)},
      {"render3dMs", finite_or_null(v.render3d_ms)},
      {"render3dSettled", Json(v.render3d_settled)},
      {"toasts", toast_list(v.toasts)},
      {"propertyRows", property_row_list(v.property_rows)},
      {"exposeDialog", std::move(expose)},
      {"autosaveOffers", v.autosave_offers},
      {"update", Json(JsonObject::from_sorted_entries({
                     {"installed", Json(v.update.installed)},
                     {"installing", Json(v.update.installing)},
                     {"notice", v.update.notice ? Json(*v.update.notice) : Json()},
                     {"offered", Json(v.update.offered)},
                 }))},
  });
  // Given by the control method (which has the drawn tree) only.
  if (!v.popups.is_null()) report.insert_or_assign("popups", v.popups);
  // A null value leaves the key out of the report altogether, whereas "subgraph" or "exposeDialog"
  // would appear as null.
  if (!v.widgets.is_null()) report.insert_or_assign("widgets", v.widgets);
  return Json(std::move(report));
}

}  // namespace olv::gui
