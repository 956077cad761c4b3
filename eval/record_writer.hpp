/*
 * Walks a record depth first and reports it to the writer `w` as keys, values and matching begin
 * and end calls; the functions keep no state of their own. Most of them write one complete value,
 * so the caller writes the key first, but annotations_members and canvas_annotations write keyed
 * members into an object the caller has already opened. Control runs from graph through node and
 * base_parameters to value, which can recurse through function and pattern graphs that hold values
 * themselves. Names, order and the choice between leaving a member out and writing it empty are
 * all part of the result, so changing one of them changes the text that fingerprints and cache
 * keys are made from.
 */
#pragma once
// The JSON members of document records as events of a JSON writer
// (JsonTextWriter, JsonTreeWriter or any writer with the same events), in
// record order. Shared by the graph text of fingerprints, the JSON text of
// cache keys and the value tree of value conversions.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "core/pattern_graph.hpp"

namespace olv::record_writer {

// Elements go out as 32-bit floats, so the writer decides how each is spelled. A count of zero
// gives an empty array.
template <class W>
void floats(W& w, const float* f, std::size_t n) {
  w.begin_array();
  for (std::size_t i = 0; i < n; ++i) w.f32(f[i]);
  w.end_array();
}
template <class W, std::size_t N>
void floats(W& w, const std::array<float, N>& a) {
  floats(w, a.data(), N);
}
template <class W, std::size_t N>
void ints(W& w, const std::array<std::int32_t, N>& a) {
  w.begin_array();
  for (const std::int32_t v : a) w.i64(v);
  w.end_array();
}
template <class W>
void flags(W& w, const std::array<bool, 2>& a) {
  w.begin_array();
  w.boolean(a[0]);
  w.boolean(a[1]);
  w.end_array();
}
// Presence is tested, not the number: id 0 is written as 0 and only an absent id as null.
template <class W>
void optional_id(W& w, const std::optional<std::uint32_t>& id) {
  if (id) w.u64(*id);
  else w.null();
}

// Needs an open object, since it starts with a key. graph calls it for members directly in the
// graph's object, canvas_annotations for members inside "annotations". All three arrays are
// written even when empty.
template <class W>
void annotations_members(W& w, const std::vector<Frame>& frames,
                         const std::vector<Comment>& comments, const std::vector<Pin>& pins) {
  w.key("frames");
  w.begin_array();
  for (const Frame& f : frames) {
    w.begin_object();
    w.key("id"); w.u64(f.id);
    w.key("title"); w.string(f.title);
    w.key("title_visible"); w.boolean(f.title_visible);
    if (!f.description.empty()) { w.key("description"); w.string(f.description); }
    w.key("rect"); floats(w, f.rect);
    w.key("color"); floats(w, f.color);
    w.end_object();
  }
  w.end_array();
  w.key("comments");
  w.begin_array();
  for (const Comment& c : comments) {
    w.begin_object();
    w.key("id"); w.u64(c.id);
    w.key("text"); w.string(c.text);
    w.key("pos"); floats(w, c.pos);
    w.key("size"); floats(w, c.size);
    w.end_object();
  }
  w.end_array();
  w.key("pins");
  w.begin_array();
  for (const Pin& p : pins) {
    w.begin_object();
    w.key("id"); w.u64(p.id);
    w.key("name"); w.string(p.name);
    w.key("pos"); floats(w, p.pos);
    w.end_object();
  }
  w.end_array();
}

// "annotations", written only when something is in it.
template <class W>
void canvas_annotations(W& w, const CanvasAnnotations& a) {
  if (a.empty()) return;
  w.key("annotations");
  w.begin_object();
  annotations_members(w, a.frames, a.comments, a.pins);
  w.end_object();
}

template <class W>
void graph_ports(W& w, const std::vector<GraphPort>& ports) {
  w.begin_array();
  for (const GraphPort& p : ports) {
    w.begin_object();
    w.key("identifier"); w.string(p.identifier);
    w.key("type_code"); w.u64(p.type_code);
    w.end_object();
  }
  w.end_array();
}

// Both port arrays are written even when empty, in their stored order.
template <class W>
void graph_instance(W& w, const GraphInstance& g) {
  w.begin_object();
  w.key("package"); w.string(g.package);
  w.key("graph"); w.string(g.graph);
  w.key("inputs"); graph_ports(w, g.inputs);
  w.key("outputs"); graph_ports(w, g.outputs);
  w.end_object();
}

// Declared early because function_graph and value_map call it before its definition, and it calls
// function_graph in turn. Argument-dependent lookup would not help: Value lives in olv, not in
// olv::record_writer.
template <class W>
void value(W& w, const Value& v);

template <class W>
void function_graph(W& w, const FunctionGraph& g) {
  w.begin_object();
  canvas_annotations(w, g.annotations);
  w.key("nodes");
  w.begin_array();
  for (const FunctionNode& n : g.nodes) {
    w.begin_object();
    w.key("id"); w.u64(n.id);
    w.key("type_code"); w.u64(n.type_code);
    w.key("op"); w.string(n.op);
    // A present but empty list writes an empty array, which stays distinct from no list at all.
    if (n.missing) {
      w.key("missing");
      w.begin_array();
      for (const std::string& s : *n.missing) w.string(s);
      w.end_array();
    }
    if (!n.missing_data.empty()) { w.key("missing_data"); w.string(n.missing_data); }
    if (n.instance) { w.key("instance"); graph_instance(w, *n.instance); }
    w.key("inputs");
    w.begin_array();
    // Unconnected inputs keep their place as null, so positions survive: id 7 in the second of two
    // slots gives [null,7].
    for (const auto& in : n.inputs) optional_id(w, in);
    w.end_array();
    if (n.value) { w.key("value"); value(w, *n.value); }
    w.key("pos"); floats(w, n.pos);
    w.end_object();
  }
  w.end_array();
  w.key("output"); optional_id(w, g.output);
  w.end_object();
}

// Follows the map's own iteration order and sorts nothing here. An empty map gives an empty
// object; callers that want the member left out test for that first.
template <class W>
void value_map(W& w, const ValueMap& m) {
  w.begin_object();
  for (const auto& [k, v] : m) {
    w.key(k);
    value(w, v);
  }
  w.end_object();
}

template <class W>
void pattern_graph(W& w, const PatternGraph& g) {
  w.begin_object();
  canvas_annotations(w, g.annotations);
  w.key("nodes");
  w.begin_array();
  for (const PatternNode& n : g.nodes) {
    w.begin_object();
    w.key("id"); w.u64(n.id);
    w.key("kind"); w.string(pattern_kind_name(n.kind));
    w.key("children");
    w.begin_array();
    for (const auto& c : n.children) optional_id(w, c);
    w.end_array();
    // Written even when empty, unlike the "params" of a node.
    w.key("parameters"); value_map(w, n.parameters);
    w.key("position"); floats(w, n.position);
    w.end_object();
  }
  w.end_array();
  w.key("root"); optional_id(w, g.root);
  w.end_object();
}

// Writes a pair of kind name "t" and payload "v". The name is needed because payloads can look
// alike: a Color and a Float4 are both float arrays, an Int and an Enum both plain numbers.
template <class W>
void value(W& w, const Value& v) {
  w.begin_object();
  w.key("t");
  w.string(v.kind_name());
  w.key("v");
  // The key "v" is already out, so each case must write exactly one value; a new kind without a
  // case would leave the key with none. Each accessor is dereferenced unchecked and therefore has
  // to match its case's kind.
  switch (v.kind()) {
    case ValueKind::Float: w.f32(*v.as_float()); break;
    case ValueKind::Float2: floats(w, *v.as_float2()); break;
    case ValueKind::Float3: floats(w, *v.as_float3()); break;
    case ValueKind::Float4: floats(w, *v.as_float4()); break;
    case ValueKind::Color: floats(w, *v.as_color()); break;
    case ValueKind::Int: w.i64(*v.as_int()); break;
    case ValueKind::Int2: ints(w, *v.as_int2()); break;
    case ValueKind::Int3: ints(w, *v.as_int3()); break;
    case ValueKind::Int4: ints(w, *v.as_int4()); break;
    case ValueKind::Bool: w.boolean(*v.as_bool()); break;
    case ValueKind::Enum: w.u64(*v.as_enum()); break;
    case ValueKind::Text: w.string(*v.as_text()); break;
    case ValueKind::Curve: {
      w.begin_object();
      w.key("points");
      w.begin_array();
      for (const CurvePoint& p : v.as_curve()->points) {
        w.begin_object();
        w.key("x"); w.f32(p.x);
        w.key("y"); w.f32(p.y);
        // Each handle is written on its own, so a point may have one, both or neither.
        if (p.left) { w.key("left"); floats(w, *p.left); }
        if (p.right) { w.key("right"); floats(w, *p.right); }
        w.end_object();
      }
      w.end_array();
      w.end_object();
      break;
    }
    case ValueKind::Gradient: {
      w.begin_object();
      w.key("keys");
      w.begin_array();
      for (const GradientKey& k : v.as_gradient()->keys) {
        w.begin_object();
        w.key("pos"); w.f32(k.pos);
        w.key("color"); floats(w, k.color);
        w.key("midpoint"); w.f32(k.midpoint);
        w.end_object();
      }
      w.end_array();
      w.end_object();
      break;
    }
    case ValueKind::Function: function_graph(w, *v.as_function()); break;
    case ValueKind::PatternGraph: pattern_graph(w, *v.as_pattern_graph()); break;
  }
  w.end_object();
}

// Members are written even at their default values; only "functions" is left out when empty. Modes
// and the format go out by name, so renumbering their enums leaves the text alone, while renaming
// a value changes it.
template <class W>
void base_parameters(W& w, const BaseParameters& b) {
  w.begin_object();
  w.key("sizeMode"); w.string(size_mode_name(b.sizeMode));
  w.key("size"); ints(w, b.size);
  w.key("format"); w.string(output_format_name(b.format));
  w.key("formatMode"); w.string(inheritance_name(b.formatMode));
  w.key("seed"); w.i64(b.seed);
  w.key("seedMode"); w.string(inheritance_name(b.seedMode));
  w.key("pixelSize"); floats(w, b.pixelSize);
  w.key("pixelSizeMode"); w.string(inheritance_name(b.pixelSizeMode));
  if (!b.functions.empty()) {
    w.key("functions");
    w.begin_object();
    for (const auto& [k, g] : b.functions) {  // key order: outputsize .. randomseed
      w.key(k.key_text());
      function_graph(w, g);
    }
    w.end_object();
  }
  w.key("tiling"); flags(w, b.tiling);
  w.key("tilingMode"); w.string(inheritance_name(b.tilingMode));
  w.key("pixelRatio"); w.i64(b.pixelRatio);
  w.key("pixelRatioMode"); w.string(inheritance_name(b.pixelRatioMode));
  w.end_object();
}

// Optional parts are left out when empty, so a bare node has just "id", "def", "pos" and "base".
template <class W>
void node(W& w, const Node& n) {
  w.begin_object();
  w.key("id"); w.u64(n.id);
  w.key("def"); w.string(n.def);
  if (n.instance) { w.key("instance"); graph_instance(w, *n.instance); }
  if (!n.label.empty()) { w.key("label"); w.string(n.label); }
  w.key("pos"); floats(w, n.pos);
  if (!n.params.empty()) { w.key("params"); value_map(w, n.params); }
  if (!n.bindings.empty()) {
    w.key("bindings");
    w.begin_object();
    // Maps a parameter's name to the id of the exposed parameter that drives it.
    for (const auto& [k, v] : n.bindings) { w.key(k); w.string(v); }
    w.end_object();
  }
  if (!n.functions.empty()) {
    w.key("functions");
    w.begin_object();
    for (const auto& [k, g] : n.functions) { w.key(k); function_graph(w, g); }
    w.end_object();
  }
  if (!n.inputValues.empty()) {
    w.key("inputValues");
    w.begin_object();
    for (const auto& [k, t] : n.inputValues) { w.key(k); w.string(t.name()); }
    w.end_object();
  }
  w.key("base"); base_parameters(w, n.base);
  // Written only when true, so an enabled node carries no trace of the flag.
  if (n.disabled) { w.key("disabled"); w.boolean(true); }
  w.end_object();
}

template <class W>
void exposed_parameter(W& w, const ExposedParameter& p) {
  w.begin_object();
  w.key("id"); w.string(p.id);
  w.key("label"); w.string(p.label);
  if (!p.group.empty()) { w.key("group"); w.string(p.group); }
  w.key("default"); value(w, p.default_value);
  if (!p.description.empty()) { w.key("description"); w.string(p.description); }
  if (p.editor) { w.key("editor"); w.string(parameter_editor_name(*p.editor)); }
  w.key("clamp"); w.boolean(p.clamp);
  // Presence decides here too, so a step of 0 is still written.
  if (p.step) { w.key("step"); w.f32(*p.step); }
  // The limits are written whether or not "clamp" is set.
  w.key("min"); w.f32(p.min);
  w.key("max"); w.f32(p.max);
  if (!p.options.empty()) {
    w.key("options");
    w.begin_array();
    for (const std::string& o : p.options) w.string(o);
    w.end_array();
  }
  w.end_object();
}

// Nodes and connections go out in stored order, so two graphs that differ only in that order give
// different text.
template <class W>
void graph(W& w, const Graph& g) {
  w.begin_object();
  w.key("name"); w.string(g.name);
  if (!g.folder.empty()) { w.key("folder"); w.string(g.folder); }
  w.key("function");
  // Unlike an optional member elsewhere, a missing function keeps its key and is written as null.
  if (g.function) function_graph(w, *g.function);
  else w.null();
  w.key("functionType"); w.u64(g.functionType);
  w.key("nodes");
  w.begin_array();
  for (const Node& n : g.nodes) node(w, n);
  w.end_array();
  w.key("connections");
  w.begin_array();
  for (const Connection& c : g.connections) {
    w.begin_object();
    w.key("from"); w.u64(c.from);
    w.key("fromPort"); w.string(c.fromPort);
    w.key("to"); w.u64(c.to);
    w.key("toPort"); w.string(c.toPort);
    w.end_object();
  }
  w.end_array();
  annotations_members(w, g.frames, g.comments, g.pins);
  // Written as stored (signed), as the document's own form of graphs does.
  w.key("size"); ints(w, g.size);
  w.key("format"); w.string(output_format_name(g.format));
  w.key("seed"); w.i64(g.seed);
  w.key("pixelRatio"); w.i64(g.pixelRatio);
  w.key("pixelRatioMode"); w.string(inheritance_name(g.pixelRatioMode));
  w.key("tiling"); flags(w, g.tiling);
  w.key("tilingMode"); w.string(inheritance_name(g.tilingMode));
  w.key("physicalSize"); floats(w, g.physicalSize);
  w.key("exposed");
  w.begin_array();
  for (const ExposedParameter& p : g.exposed) exposed_parameter(w, p);
  w.end_array();
  w.key("inputs"); value_map(w, g.inputs);
  // Presets and the two image members vanish when empty, whereas "exposed" and "inputs" above stay
  // as an empty array and object.
  if (!g.presets.empty()) {
    w.key("presets");
    w.begin_array();
    for (const GraphPreset& p : g.presets) {
      w.begin_object();
      w.key("name"); w.string(p.name);
      w.key("values"); value_map(w, p.values);
      w.end_object();
    }
    w.end_array();
  }
  if (!g.inputImages.empty()) {
    w.key("inputImages");
    w.begin_object();
    for (const auto& [k, v] : g.inputImages) { w.key(k); w.string(v); }
    w.end_object();
  }
  if (!g.inputImagesLinear.empty()) {
    w.key("inputImagesLinear");
    w.begin_array();
    for (const std::string& s : g.inputImagesLinear) w.string(s);
    w.end_array();
  }
  const GraphAttributes& a = g.attributes;
  w.key("attributes");
  w.begin_object();
  w.key("label"); w.string(a.label);
  w.key("category"); w.string(a.category);
  w.key("description"); w.string(a.description);
  w.key("author"); w.string(a.author);
  w.key("authorUrl"); w.string(a.authorUrl);
  w.key("tags"); w.string(a.tags);
  w.key("group"); w.string(a.group);
  w.key("userData"); w.string(a.userData);
  w.end_object();
  // The id counter is part of the record, so graphs with equal contents but different counters do
  // not give the same text.
  w.key("nextId"); w.u64(g.nextId);
  w.end_object();
}

}  // namespace olv::record_writer
