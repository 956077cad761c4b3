/*
 * Writes function graphs and pattern graphs as SBS text that the function reader can take in
 * again. Both writers first give each node its uids from the shared registry, so that connections
 * can name nodes written later, then build the text in a local string and append it to the
 * caller's string only on success. The pattern writer calls the function writer for parameters
 * that hold a function, handing on the same registry. A failed call leaves the output text alone,
 * but does not give back the uids it took.
 */
#include "formats/sbs/function_writer.hpp"

#include <unordered_map>

#include "core/json.hpp"
#include "formats/sbs/constant.hpp"
#include "formats/sbs/fragments.hpp"
#include "formats/sbs/function_reader.hpp"
#include "formats/sbs/gui_objects.hpp"
#include "formats/sbs/xml.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

constexpr std::size_t kMaxPreservedBytes = 1048576;
constexpr std::size_t kMaxPreservedNodes = 100000;

// Writes the position with a fixed third number: {48, -16} becomes "48 -16 0".
void append_gpos(std::string& out, Float2 pos) {
  out += "<GUILayout><gpos v=\"";
  append_float_components(out, pos);
  out += " 0\"/></GUILayout>";
}

bool has_annotations(const CanvasAnnotations& a) { return !a.empty(); }

}  // namespace

std::expected<void, std::string> write_function_graph(std::string& out, const FunctionGraph& function,
                                                      const PackageDocument&, KeyedUidRegistry& uids) {
  if (function.nodes.size() > kMaxFunctionNodes) return std::unexpected("function exceeds the 4096-node limit");
  // A failure here ends the write. The result is used below as a map from node id to type code.
  auto types = function_graph::topological_order(function);
  if (!types) return std::unexpected(std::move(types.error()));
  std::unordered_map<std::uint32_t, std::uint64_t> node_uids;
  node_uids.reserve(function.nodes.size());
  for (const FunctionNode& n : function.nodes) node_uids.emplace(n.id, uids.take());
  const auto uid_of = [&](std::uint32_t id) -> std::optional<std::uint64_t> {
    const auto it = node_uids.find(id);
    if (it == node_uids.end()) return std::nullopt;
    return it->second;
  };

  std::string text = "<dynamicValue>";
  if (function.output) {
    for (const FunctionNode& n : function.nodes)
      if (n.id == *function.output) {
        // The same test as in the reader: a root that is neither unknown nor a function operation
        // is written without a `rootnode`.
        if (n.missing || is_function_operation(n.op)) append_v_uid(text, "rootnode", *uid_of(n.id));
        break;
      }
  }
  text += "<paramNodes>";
  for (const FunctionNode& n : function.nodes) {
    // The node's own type code comes first, then the one from the ordering step, then float; 0
    // means that no code is known yet.
    std::uint32_t type = n.type_code;
    if (type == 0)
      if (const auto it = types->find(n.id); it != types->end()) type = it->second;
    if (type == 0) type = TypeCode::Float;
    text += "<paramNode>";
    append_v_uid(text, "uid", *uid_of(n.id));
    append_v_text(text, "function", n.op);
    append_v_uid(text, "type", type);
    append_gpos(text, n.pos);
    text += "<connections>";
    // Slot names must come in the order in which the reader filled `inputs`, since name and input
    // are paired by index alone.
    std::vector<std::string_view> slots;
    if (n.instance)
      for (const GraphPort& p : n.instance->inputs) slots.push_back(p.identifier);
    if (n.missing)
      for (const std::string& m : *n.missing) slots.push_back(m);
    if (!n.instance && !n.missing)
      if (const FunctionOperation* op = find_function_operation(n.op))
        for (std::string_view in : op->inputs) slots.push_back(in);
    for (std::size_t i = 0; i < slots.size() && i < n.inputs.size(); ++i) {
      if (!n.inputs[i]) continue;
      const auto from = uid_of(*n.inputs[i]);
      // A connection from a node that is not in the graph is left out, not reported.
      if (!from) continue;
      text += "<connection>";
      append_v_text(text, "identifier", slots[i]);
      append_v_uid(text, "connRef", *from);
      text += "</connection>";
    }
    text += "</connections>";
    // Kept text comes first: an unknown node may also carry a `value`, and the text taken from the
    // file must win over it. The text passes through xml_sole_element_text with the two limits,
    // and a refusal fails the write.
    if (n.missing && !n.missing_data.empty()) {
      const auto kept = xml_sole_element_text(n.missing_data, "funcDatas", kMaxPreservedBytes, kMaxPreservedNodes);
      if (!kept) return std::unexpected("invalid preserved function data");
      text += *kept;
    } else if (!n.instance && n.value) {
      text += "<funcDatas><funcData>";
      // The reader finds a node's constant by this name, so it must equal the operation.
      append_v_text(text, "name", n.op);
      text += "<constantValue>";
      if (!append_sbs_constant_value(text, *n.value))
        return std::unexpected("function data must be a scalar or vector constant");
      text += "</constantValue></funcData></funcDatas>";
    } else if (n.instance) {
      std::string reference = "pkg:///" + n.instance->graph;
      if (!n.instance->package.empty()) {
        reference += "?dependency=";
        append_u64(reference, uid_for_key(uids, n.instance->package));
      }
      text += "<funcDatas><funcData><name v=\"instance\"/><constantValue>";
      append_v_text(text, "constantValueString", reference);
      text += "</constantValue></funcData></funcDatas><olvenicInterface>";
      for (const GraphPort& p : n.instance->inputs) {
        text += "<input>";
        append_v_text(text, "identifier", p.identifier);
        append_v_uid(text, "type", p.type_code);
        text += "</input>";
      }
      text += "</olvenicInterface>";
    }
    text += "</paramNode>";
  }
  text += "</paramNodes>";
  if (has_annotations(function.annotations))
    write_sbs_gui_objects(text, function.annotations.frames, function.annotations.comments,
                          function.annotations.pins, uids.counter);
  text += "</dynamicValue>";
  out += text;
  return {};
}

namespace {


}  // namespace

std::expected<void, std::string> write_sbs_params_graph(std::string& out, const PatternGraph& pattern,
                                                        const PackageDocument& doc, KeyedUidRegistry& uids) {
  if (auto valid = pattern.validate(); !valid) return std::unexpected(std::move(valid.error()));
  struct Uids {
    std::uint64_t node, data;
  };
  std::unordered_map<std::uint32_t, Uids> ids;
  // Each node takes two uids, the first for its node element and the second for its data element,
  // which the node element names in `data`.
  for (const PatternNode& n : pattern.nodes) {
    const std::uint64_t node = uids.take();
    ids.emplace(n.id, Uids{node, uids.take()});
  }
  std::string text = "<paramsGraphs><paramsGraph><name v=\"\"/>";
  append_v_uid(text, "uid", uids.take());
  if (pattern.root)
    if (const auto it = ids.find(*pattern.root); it != ids.end()) append_v_uid(text, "rootnode", it->second.node);
  text += "<paramsGraphDatas>";
  for (const PatternNode& n : pattern.nodes) {
    text += "<paramsGraphData>";
    append_v_uid(text, "uid", ids.at(n.id).data);
    append_v_text(text, "type", pattern_kind_name(n.kind));
    text += "<parameters>";
    const NodeDefinition* def = pattern_node_definition(pattern_kind_name(n.kind));
    if (!def) return std::unexpected("missing pattern definition");
    ValueMap params;
    // Defaults go in first and the node's own values over them, so the element lists each
    // parameter of the definition even if the node sets none, plus names the definition lacks.
    for (const ParameterDefinition& p : def->parameters) params.insert_or_assign(std::string(p.id), p.default_value);
    for (const auto& [name, value] : n.parameters) params.insert_or_assign(name, value);
    for (const auto& [name, value] : params) {
      text += "<parameter>";
      append_v_text(text, "name", name);
      if (const FunctionGraph* f = value.as_function()) {
        text += "<paramValue>";
        if (auto r = write_function_graph(text, *f, doc, uids); !r) return r;
      } else {
        text += "<relativeTo v=\"0\"/><paramValue>";
        if (!append_sbs_constant_value(text, value)) return std::unexpected("invalid pattern parameter");
      }
      text += "</paramValue></parameter>";
    }
    text += "</parameters></paramsGraphData>";
  }
  text += "</paramsGraphDatas><paramsGraphNodes>";
  for (const PatternNode& n : pattern.nodes) {
    const Uids& own = ids.at(n.id);
    text += "<paramsGraphNode>";
    append_v_uid(text, "uid", own.node);
    append_v_text(text, "type", pattern_kind_name(n.kind));
    append_v_uid(text, "data", own.data);
    append_gpos(text, n.position);
    text += "<connections>";
    const std::size_t slots = pattern_kind_slots(n.kind);
    for (std::size_t s = 0; s < n.children.size(); ++s) {
      // Empty entries are passed over before the range check, so a child list longer than the
      // kind's slot count fails only if an extra entry is filled.
      if (!n.children[s]) continue;
      if (s >= slots) return std::unexpected("invalid pattern child slot");
      const auto child = ids.find(*n.children[s]);
      if (child == ids.end()) continue;
      text += "<connection>";
      // This is the table the reader searches, so slot 1 of a two-slot kind is "output1" in both
      // directions.
      append_v_text(text, "identifier", kSlotNames[static_cast<std::size_t>(n.kind)][s]);
      append_v_uid(text, "connRef", child->second.node);
      text += "</connection>";
    }
    text += "</connections></paramsGraphNode>";
  }
  text += "</paramsGraphNodes>";
  if (!pattern.annotations.empty())
    write_sbs_gui_objects(text, pattern.annotations.frames, pattern.annotations.comments, pattern.annotations.pins,
                          uids.counter);
  text += "</paramsGraph></paramsGraphs>";
  out += text;
  return {};
}

}  // namespace olv
