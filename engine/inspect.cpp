/*
 * Writes the state of a session, or of one graph, as a JSON report through a writer type that
 * yields either a tree or text. Each entry point works in two phases: it first gathers the images
 * the report will show and computes their means, then writes, with the nested writers only looking
 * means up. An image shown but not gathered would make that lookup throw, so both phases must
 * choose images in the same way. Object keys with fixed names are written in ascending byte order,
 * which is why "inputValues" comes before "inputs"; a new key has to go in its sorted place.
 */
#include "engine/inspect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "core/annotations_json.hpp"
#include "core/document_json.hpp"
#include "core/graph_json.hpp"
#include "core/parallel.hpp"
#include "engine/canvas_records.hpp"
#include "engine/function_warnings.hpp"
#include "engine/material_outputs.hpp"
#include "engine/reply_records.hpp"
#include "engine/session.hpp"
#include "eval/evaluator.hpp"
#include "eval/ports.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

// ---------------------------------------------------------------------------
// Image statistics

Float4 image_mean(const Image& image) {
  const std::size_t pixels = image.pixel_count();
  const float* p = image.data();
  // The sums are kept in double, because a float total over millions of pixels would start to lose
  // small addends.
  const double count = static_cast<double>(pixels);
  // Colour images hold four interleaved floats per pixel, hence the step of 4; gray images hold
  // one.
  if (image.color()) {
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
      r += p[0];
      g += p[1];
      b += p[2];
      a += p[3];
    }
    return {static_cast<float>(r / count), static_cast<float>(g / count), static_cast<float>(b / count),
            static_cast<float>(a / count)};
  }
  double sum = 0.0;
  for (std::size_t i = 0; i < pixels; ++i) sum += p[i];
  const float m = static_cast<float>(sum / count);
  // A gray mean is spread over the three colour channels with full alpha: 0.25 gives {0.25, 0.25,
  // 0.25, 1}.
  return {m, m, m, 1.0f};
}

std::vector<Float4> image_means(std::span<const Image* const> images) {
  // Each image is summed whole by one task, in storage order, so the means
  // do not depend on the number of threads.
  return par::collect<Float4>(images.size(), [&](std::size_t i) { return image_mean(*images[i]); });
}

namespace {

// The images of one report, each buffer summed once however many places
// show it (an output node passes its source's image on).
class ImageMeans {
 public:
  // The index stored for a key is the position in images_, and so also in means_. Only a pointer
  // is kept, so the image must outlive the compute call.
  void add(const Image& image) {
    if (index_.try_emplace(key(image), images_.size()).second) images_.push_back(&image);
  }
  // Has to run after the last add and before the first `of`, since means_ is empty until then.
  void compute() { means_ = image_means(images_); }
  // `at` throws for an image that was never added.
  Float4 of(const Image& image) const { return means_[index_.at(key(image))]; }

 private:
  using Key = std::tuple<const float*, std::uint32_t, std::uint32_t, bool>;
  // Images that share a buffer address, size and colour flag count as one. Size and flag belong to
  // the key because they decide how the buffer is read.
  static Key key(const Image& image) { return {image.data(), image.width(), image.height(), image.color()}; }
  std::map<Key, std::size_t> index_;
  std::vector<const Image*> images_;
  std::vector<Float4> means_;
};

// Looks at the first output alone. Null means that there are no outputs or that the first one
// holds a value instead of an image.
const Image* first_output_image(const NodeResult& result) {
  if (!result.outputs || result.outputs->empty()) return nullptr;
  return std::get_if<Image>(&result.outputs->front());
}

// Picks images with the same helper as write_cook_record, so each mean asked for there has been
// gathered here.
void add_cooked_images(ImageMeans& means, const GraphEvaluation* cooked) {
  if (cooked == nullptr) return;
  for (const auto& [id, result] : cooked->nodes)
    if (const Image* image = first_output_image(result)) means.add(*image);
}

// ---------------------------------------------------------------------------
// Small writers

template <class W, class T>
void field(W& w, std::string_view key, const T& value) {
  w.key(key);
  JsonCodec<T>::write(w, value);
}

template <class W>
void write_float4(W& w, const Float4& v) {
  JsonCodec<Float4>::write(w, v);
}

template <class W>
void write_size(W& w, std::uint32_t width, std::uint32_t height) {
  w.begin_array();
  w.u64(width);
  w.u64(height);
  w.end_array();
}

template <class W>
void write_strings(W& w, const auto& texts) {
  w.begin_array();
  for (const auto& t : texts) w.string(t);
  w.end_array();
}

std::string graph_path(const Graph& graph) { return graph.path(); }

// The exponent is clamped to 4 to 13, so sizes run from 16 to 8192: 0 gives 16, 11 gives 2048 and
// 20 gives 8192. The clamp also keeps the shift within 32 bits.
std::uint32_t size_from_exponent(std::int32_t exponent) {
  return std::uint32_t{1} << std::clamp(exponent, 4, 13);
}

// ---------------------------------------------------------------------------
// Nodes

template <class W>
void write_cook_record(W& w, const NodeResult& r, const ImageMeans& means) {
  const Image* image = first_output_image(r);
  // The first output holds one alternative at a time, so `image` and `value` are never both set.
  // The keys that do not apply are still written, as null.
  const Value* value = nullptr;
  if (r.outputs && !r.outputs->empty()) value = std::get_if<Value>(&r.outputs->front());
  w.begin_object();
  w.key("base");
  {
    const OutputSettings& s = r.settings;
    w.begin_object();
    w.key("format");
    w.string(output_format_name(s.format));
    w.key("pixelRatio");
    w.i64(static_cast<std::int32_t>(s.pixelRatio));
    field(w, "pixelSize", s.pixelSize);
    w.key("seed");
    w.i64(static_cast<std::int32_t>(s.seed));
    w.key("size");
    write_size(w, s.width, s.height);
    field(w, "tiling", s.tiling);
    w.end_object();
  }
  w.key("baseValues");
  {
    // Base values are stored under numeric keys; this map re-sorts them by their text name so that
    // the object's keys come out in order. Numbers outside the known range are left out, as they
    // have no name to write.
    std::map<std::string_view, const Value*> by_name;
    for (const auto& [key, v] : r.base_values)
      if (key < base_parameter_count)
        by_name.emplace(BaseParameter(static_cast<BaseParameter::Key>(key)).key_text(), &v);
    w.begin_object();
    for (const auto& [name, v] : by_name) field(w, name, *v);
    w.end_object();
  }
  w.key("cached");
  w.boolean(r.from_cache);
  field(w, "error", r.error);
  w.key("kind");
  if (image != nullptr) w.string(image->color() ? "color" : "gray");
  else w.null();
  w.key("mean");
  // Reads a mean computed earlier, so `means` must already cover this node's first image.
  if (image != nullptr) write_float4(w, means.of(*image));
  else w.null();
  w.key("ms");
  w.f32(r.cook_time_ms);
  field(w, "parameters", r.parameter_values);
  w.key("size");
  if (image != nullptr) write_size(w, image->width(), image->height());
  else w.null();
  w.key("value");
  if (value != nullptr) JsonCodec<Value>::write(w, *value);
  else w.null();
  w.end_object();
}

// Falls back from the node's own label to the catalogue's label and then to the definition id. The
// view borrows from the node or the catalogue entry, so it must not outlive them.
std::string_view node_label(const Node& node) {
  if (!node.label.empty()) return node.label;
  if (const NodeDefinition* def = node_definition(node.def); def != nullptr && !def->label.empty())
    return def->label;
  return node.def;
}

template <class W>
void write_port_ids(W& w, const std::vector<NodePort>& ports) {
  w.begin_array();
  for (const NodePort& p : ports) w.string(p.id);
  w.end_array();
}

template <class W>
void write_node(W& w, const Node& node, const NodePorts& ports, const NodeResult* cooked, const ImageMeans& means) {
  w.begin_object();
  field(w, "base", node.base);
  field(w, "bindings", node.bindings);
  w.key("cooked");
  // Null tells a node without a cook result apart from one whose cook failed, which has a record
  // with its error.
  if (cooked != nullptr) write_cook_record(w, *cooked, means);
  else w.null();
  field(w, "def", node.def);
  field(w, "disabled", node.disabled);
  field(w, "functions", node.functions);
  w.key("id");
  w.u64(node.id);
  w.key("inputValues");
  InputValueTypesCodec::write(w, node.inputValues);
  w.key("inputs");
  write_port_ids(w, ports.inputs);
  field(w, "instance", node.instance);
  w.key("label");
  w.string(node_label(node));
  w.key("outputs");
  write_port_ids(w, ports.outputs);
  field(w, "params", node.params);
  field(w, "pos", node.pos);
  w.end_object();
}

// ---------------------------------------------------------------------------
// Graphs

template <class W>
void write_graph(W& w, std::size_t index, const GraphEvaluation* cooked, const PackageDocument& package,
                 const Graph& graph, const ImageMeans& means) {
  w.begin_object();
  field(w, "attributes", graph.attributes);
  field(w, "comments", graph.comments);
  field(w, "connections", graph.connections);
  field(w, "exposed", graph.exposed);
  w.key("format");
  w.string(output_format_name(graph.format));
  field(w, "frames", graph.frames);
  field(w, "function", graph.function);
  w.key("functionWarnings");
  w.begin_array();
  // The warnings are worked out from the graph on each report, not read from stored state.
  for (const FunctionWarning& p : collect_function_warnings(graph)) {
    w.begin_object();
    w.key("messages");
    write_strings(w, p.messages);
    field(w, "target", p.target);
    w.end_object();
  }
  w.end_array();
  w.key("index");
  w.u64(index);
  field(w, "inputImages", graph.inputImages);
  w.key("inputImagesLinear");
  write_strings(w, graph.inputImagesLinear);
  w.key("inputs");
  {
    // Holds the exposed parameters that have a current value, sorted by id. Ids without a value
    // are omitted, and the first entry wins if an id occurs twice.
    std::map<std::string_view, const Value*> current;
    for (const ExposedParameter& input : graph.exposed)
      if (const Value* v = graph.input_value(input.id)) current.emplace(input.id, v);
    w.begin_object();
    for (const auto& [id, v] : current) field(w, id, *v);
    w.end_object();
  }
  w.key("kind");
  w.string(graph.function ? "function" : "material");
  field(w, "name", graph.name);
  w.key("nodes");
  {
    // Indexed once for the whole graph, so finding the wires into each node does not need a scan
    // of all connections.
    const GraphIndex by_id = graph.nodes_by_id();
    w.begin_array();
    for (const Node& node : graph.nodes) {
      // The ports are worked out from the package and the incoming wires as well as the node, so
      // they are not fixed by its definition alone.
      const NodePorts ports = node_ports(package, node, by_id.wires_in(node.id));
      const NodeResult* result = nullptr;
      // With no evaluation, or none for this node, `result` stays null and the node is written
      // with "cooked" as null.
      if (cooked != nullptr)
        if (const auto it = cooked->nodes.find(node.id); it != cooked->nodes.end()) result = &it->second;
      write_node(w, node, ports, result, means);
    }
    w.end_array();
  }
  w.key("path");
  w.string(graph_path(graph));
  field(w, "physicalSize", graph.physicalSize);
  field(w, "pins", graph.pins);
  w.key("pixelRatio");
  w.i64(graph.pixelRatio);
  w.key("pixelRatioMode");
  w.string(inheritance_name(graph.pixelRatioMode));
  field(w, "presets", graph.presets);
  w.key("seed");
  w.i64(graph.seed);
  w.key("size");
  // Graph sizes are stored as exponents; the report gives pixels within the clamped range.
  write_size(w, size_from_exponent(graph.size[0]), size_from_exponent(graph.size[1]));
  field(w, "tiling", graph.tiling);
  w.key("tilingMode");
  w.string(inheritance_name(graph.tilingMode));
  w.end_object();
}

// ---------------------------------------------------------------------------
// The session

template <class W>
void write_package(W& w, const PackageState& state) {
  const PackageDocument& doc = state.document;
  w.begin_object();
  field(w, "folderDescriptions", doc.folder_descriptions);
  w.key("folders");
  write_strings(w, doc.folder_paths());
  field(w, "modified", state.modified);
  field(w, "name", doc.name);
  field(w, "path", state.path);
  w.key("resources");
  w.begin_array();
  for (const Resource& r : doc.resources) {
    w.begin_object();
    w.key("bytes");
    w.u64(r.data.size());
    field(w, "file", r.file_name);
    field(w, "folder", r.folder);
    w.key("missing");
    // A resource counts as missing when it holds no bytes, whatever its file name says.
    w.boolean(r.data.size() == 0);
    field(w, "name", r.name);
    w.end_object();
  }
  w.end_array();
  field(w, "warnings", state.warnings);
  w.end_object();
}

template <class W>
void write_annotation_target(W& w, const CanvasTarget& target) {
  w.begin_object();
  w.key("kind");
  if (std::holds_alternative<GraphCanvas>(target)) {
    w.string("graph");
  } else if (const auto* fn = std::get_if<FunctionCanvas>(&target)) {
    w.string("function");
    field(w, "target", fn->target);
  } else {
    w.string("pattern");
    // Reached only when the target is neither a graph nor a function canvas; the pattern canvas is
    // identified by its owner instead of a target.
    w.key("owner");
    w.u64(std::get<PatternCanvas>(target).owner);
  }
  w.end_object();
}

// One material slot with the output port assigned to it. `image` borrows from the session's stored
// results and is null when no image is there to show.
struct MaterialChannel {
  std::string_view name;
  NodePortRef source;
  const Image* image = nullptr;
};

std::vector<MaterialChannel> material_channels(const Session& session) {
  std::vector<MaterialChannel> out;
  const PackageDocument& doc = session.package.document;
  for (const auto& [slot, ref] : outputs_by_usage(session.package.material_assignment, doc)) {
    MaterialChannel c{JsonEnumNames<PreviewSlot>::names[static_cast<std::size_t>(slot)], ref, nullptr};
    // A channel is listed even if its image can't be reached. The image stays null when the port
    // is not found, the node has no stored result, the port index is past the outputs, or the
    // output is a value; mean and size are then written as null.
    const PortPosition pos = find_node_output_port(ref, doc);
    if (pos.found)
      if (const NodeResult* r = stored_node_result(session, ref.graph, ref.node))
        if (r->outputs && pos.index < r->outputs->size()) c.image = std::get_if<Image>(&(*r->outputs)[pos.index]);
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::size_t> inspect_graph_index(const Json& graph) {
  const Json* g = &graph;
  // The type check narrows the first case to unsigned integers. Floats are handled below, and
  // other JSON types give no index.
  if (const auto u = g->as_u64(); u && g->type() == JsonType::UInt) return static_cast<std::size_t>(*u);
  if (g->type() != JsonType::Float) return std::nullopt;
  const double d = g->float_unchecked();
  // Written as a negation so that NaN fails too, since each comparison with NaN is false. Infinity
  // is caught by the second test.
  if (!(d >= 0.0) || !std::isfinite(d)) return std::nullopt;
  // This bound is 2^64. Converting a double that large to a 64-bit integer is undefined, so it
  // becomes the largest index, which then reads as past the end.
  if (d >= 18446744073709551616.0) return std::numeric_limits<std::size_t>::max();
  // The fraction is dropped: 2.9 selects index 2, while -0.5 was refused above.
  return static_cast<std::size_t>(d);
}

template <class W>
void write_inspect_graph(W& w, std::size_t index, const GraphEvaluation* cooked, const PackageDocument& package,
                         const Graph& graph) {
  // Needs no session: the caller supplies the evaluation, and a null one leaves the means empty
  // and the nodes without cook records.
  ImageMeans means;
  add_cooked_images(means, cooked);
  means.compute();
  write_graph(w, index, cooked, package, graph, means);
}

template <class W>
void write_inspect_session(W& w, const Session& session, std::optional<std::size_t> graph) {
  const PackageState& state = session.package;
  const PackageDocument& doc = state.document;
  const std::size_t active = state.active_graph;
  // Without a requested index the active graph is inspected. An index past the end is no error:
  // "graph" and "openGraph" are then null and the rest is still written.
  const std::size_t inspected = graph.value_or(active);
  const bool shown = inspected < doc.graphs.size();
  const GraphEvaluation* cooked = nullptr;
  // The session's cook result is used only when it was made for the active graph and that graph is
  // the one inspected. Otherwise node ids of one graph could be matched with results of another.
  if (shown && inspected == active && session.cooked_graph && *session.cooked_graph == active)
    cooked = &session.cook_result;

  // Built once and used both for gathering images and for writing "channels", so the images looked
  // up later are the ones added here.
  const std::vector<MaterialChannel> channels = material_channels(session);
  ImageMeans means;
  add_cooked_images(means, cooked);
  // Channel images may come from graphs other than the inspected one, or from outputs after the
  // first, so the cooked images alone would not cover them.
  for (const MaterialChannel& c : channels)
    if (c.image != nullptr) means.add(*c.image);
  means.compute();

  w.begin_object();
  field(w, "annotationSelection", state.selected_annotation);
  w.key("annotationTarget");
  write_annotation_target(w, state.annotation_canvas);
  w.key("camera");
  w.begin_object();
  field(w, "panLimit", session.pan_limit);
  field(w, "panSpeed", session.pan_speed);
  w.end_object();
  w.key("canRedo");
  w.boolean(!state.history.redo.empty());
  w.key("canUndo");
  w.boolean(!state.history.undo.empty());
  w.key("cookMs");
  w.f32(session.cook_result.total_time_ms);  // 0 until a cook; null when not finite
  w.key("dirty");
  w.boolean(session.cook_pending);
  w.key("documents");
  w.value(session.packages_to_json());
  field(w, "environment", session.environment);
  w.key("graph");
  // `shown` guards the indexing; `cooked` may still be null here, for a graph that is not the
  // active one.
  if (shown) write_graph(w, inspected, cooked, doc, doc.graphs[inspected], means);
  else w.null();
  w.key("graphs");
  w.begin_array();
  // Lists each graph in brief with its node count; only the inspected graph is written in full
  // above.
  for (std::size_t i = 0; i < doc.graphs.size(); ++i) {
    const Graph& g = doc.graphs[i];
    w.begin_object();
    w.key("index");
    w.u64(i);
    w.key("kind");
    w.string(g.function ? "function" : "material");
    field(w, "name", g.name);
    w.key("nodes");
    w.u64(g.nodes.size());
    w.key("path");
    w.string(graph_path(g));
    w.end_object();
  }
  w.end_array();
  w.key("history");
  w.begin_array();
  for (const std::string& label : undo_labels(state.history.undo)) w.string(label);
  w.end_array();
  field(w, "historyPreferences", HistorySettings{session.undo_limit()});
  w.key("log");
  {
    w.begin_array();
    // At most the last 20 log lines, newest first. With 25 lines this writes indices 24 down to 5.
    const std::size_t n = std::min<std::size_t>(session.log.size(), 20);
    for (std::size_t i = 0; i < n; ++i) w.string(session.log[session.log.size() - 1 - i]);
    w.end_array();
  }
  w.key("material3d");
  w.begin_object();
  field(w, "assignments", state.material_assignment);
  w.key("channels");
  w.begin_array();
  for (const MaterialChannel& c : channels) {
    w.begin_object();
    w.key("channel");
    w.string(c.name);
    w.key("mean");
    // Null means that no image was found for the assigned port; the source is written regardless,
    // so the assignment stays visible.
    if (c.image != nullptr) write_float4(w, means.of(*c.image));
    else w.null();
    w.key("size");
    if (c.image != nullptr) write_size(w, c.image->width(), c.image->height());
    else w.null();
    field(w, "source", c.source);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  w.key("openGraph");
  // Gives the active index, which differs from the index inside "graph" when another graph was
  // requested.
  if (shown) w.u64(active);
  else w.null();
  w.key("package");
  // Depends on the session's open flag alone; the other sections are read from the package state
  // whether or not it is set.
  if (session.package_open) write_package(w, state);
  else w.null();
  field(w, "previewSize", session.preview_size);
  field(w, "selection", state.selection);
  field(w, "view2d", state.view_2d);
  field(w, "view3d", state.view_3d);
  w.end_object();
}

// Returns the report as a Json value; the text writer gives the same content without building a
// tree.
Json inspect_session(const Session& session, std::optional<std::size_t> graph) {
  JsonTreeWriter w;
  write_inspect_session(w, session, graph);
  return w.take();
}

// The template bodies are in this source file, so other sources can link only against the writer
// types instantiated here. A further writer type needs its own pair of lines.
template void write_inspect_session<JsonTreeWriter>(JsonTreeWriter&, const Session&, std::optional<std::size_t>);
template void write_inspect_session<JsonTextWriter>(JsonTextWriter&, const Session&, std::optional<std::size_t>);
template void write_inspect_graph<JsonTreeWriter>(JsonTreeWriter&, std::size_t, const GraphEvaluation*,
                                                  const PackageDocument&, const Graph&);
template void write_inspect_graph<JsonTextWriter>(JsonTextWriter&, std::size_t, const GraphEvaluation*,
                                                  const PackageDocument&, const Graph&);

}  // namespace olv
