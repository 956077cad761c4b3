/*
 * Works out which node output feeds which material slot and finds the images already cooked for
 * those outputs. outputs_by_usage builds the slot map from the document, with output_yields_image
 * deciding which output nodes qualify. material_images then joins two lookups per slot: the port's
 * index, taken from the current document, and the node's result, taken from the session's stored
 * cooks. The fingerprints hash the same two lookups, so a view can compare numbers instead of
 * images.
 */
#include "engine/material_outputs.hpp"

#include <set>
#include <tuple>

#include "core/siphash.hpp"
#include "engine/session.hpp"
#include "eval/graph_outputs.hpp"
#include "eval/graph_reference.hpp"
#include "eval/ports.hpp"
#include "nodes/interface.hpp"

namespace olv {

// The index is later used on NodeResult::outputs, so node_ports must list ports in the order in
// which a cook stores them. An output node is answered before node_ports is asked: its one port is
// "output" at index 0.
PortPosition find_node_output_port(const NodePortRef& ref, const PackageDocument& document) {
  if (ref.graph >= document.graphs.size()) return {};
  const Graph& graph = document.graphs[ref.graph];
  const Node* node = graph.find_node(ref.node);
  if (node == nullptr) return {};
  if (node->def == "output") return ref.port == "output" ? PortPosition{true, 0} : PortPosition{};
  const NodePorts ports = node_ports(document, graph, *node);
  for (std::size_t i = 0; i < ports.outputs.size(); ++i)
    if (ports.outputs[i].id == ref.port) return {true, i};
  return {};
}

// Walks upstream in a loop instead of recursing: doc, graph, id and port together are the current
// position, and each `continue` moves it one step closer to the node that makes the data.
bool output_yields_image(const NodePortRef& ref, const PackageDocument& document) {
  if (ref.graph >= document.graphs.size()) return false;
  const PackageDocument* doc = &document;
  const Graph* graph = &document.graphs[ref.graph];
  NodeId id = ref.node;
  std::string port = ref.port;
  // The graph is part of the key because two graphs can use the same node id, and the port because
  // one instance may be passed through by different outputs.
  std::set<std::tuple<const Graph*, NodeId, std::string>> visited;
  for (;;) {
    if (!visited.emplace(graph, id, port).second) return false;
    const Node* node = graph->find_node(id);
    if (node == nullptr) return false;
    if (node->def == "dot" || node->def == "output") {
      const Connection* wire = graph->connection_to(id, "input");
      if (wire == nullptr) return true;
      id = wire->from;
      port = wire->fromPort;
      continue;
    }
    if (node->def == "graph_instance") {
      // An instance that carries its own interface is judged by the declared type of the port; its
      // graph is not entered.
      if (node->instance) {
        for (const GraphPort& p : node->instance->outputs)
          if (p.identifier == port)
            return p.type_code == kColorImagePortCode || p.type_code == kGrayImagePortCode;
        return false;
      }
      // The reference is resolved relative to the document the walk has reached, which may be a
      // dependency, while the dependency list stays that of the starting document.
      const std::optional<ResolvedGraph> target = resolve_graph_reference(document.dependencies, *doc, *node);
      if (!target) return false;
      const Node* out = nullptr;
      for (const Node& n : target->graph->nodes)
        if (n.def == "output" && node_identifier(n) == port) {
          out = &n;
          break;
        }
      if (out == nullptr) return false;
      // Document, graph and node id must change together, since the id only has meaning inside the
      // target graph. The walk resumes at the inner output node and follows its "input" wire on
      // the next round.
      doc = target->document;
      graph = target->graph;
      id = out->id;
      port = "output";
      continue;
    }
    const NodePorts ports = node_ports(*doc, *graph, *node);
    bool image_port = false;
    for (const NodePort& p : ports.outputs)
      if (p.id == port) {
        image_port = p.kind != kNodePortValue;
        break;
      }
    if (!image_port) return false;
    const auto type = resolve_value_connection_type(*graph, id, "output");
    // Two optionals are nested here: an empty outer one is unresolved and answers false, an inner
    // value type also answers false, and only a set outer one with nothing inside counts as an
    // image.
    return type.has_value() && !type->has_value();
  }
}

std::map<PreviewSlot, NodePortRef> outputs_by_usage(const MaterialAssignment& assignment,
                                                    const PackageDocument& document) {
  std::map<PreviewSlot, NodePortRef> out;
  if (assignment.graph && *assignment.graph < document.graphs.size()) {
    const std::uint64_t g = *assignment.graph;
    for (const Node& node : document.graphs[g].nodes) {
      if (node.def != "output") continue;
      const std::optional<PreviewSlot> slot = preview_slot_from_usage(output_usages(node));
      // The slot is taken only after the image check below, so an output that yields a value does
      // not block it: if the first of two outputs for a slot yields a value and the second an
      // image, the second gets the slot.
      if (!slot || out.contains(*slot)) continue;
      NodePortRef ref{g, node.id, "output"};
      if (!output_yields_image(ref, document)) continue;
      out.emplace(*slot, std::move(ref));
    }
  }
  // Explicit channels replace what the usages found and also apply when no graph is assigned. They
  // are not tested for yielding an image.
  for (const auto& [slot, ref] : assignment.channels) out.insert_or_assign(slot, ref);
  return out;
}

const NodeResult* stored_node_result(const Session& session, std::uint64_t graph, std::uint64_t node) {
  const GraphEvaluation* eval = nullptr;
  // The main cook result wins over an extra one for the same graph. The returned pointer refers
  // into the session and holds only until those results are replaced.
  if (session.cooked_graph && *session.cooked_graph == graph) {
    eval = &session.cook_result;
  } else if (auto it = session.extra_cook_results.find(static_cast<std::size_t>(graph));
             it != session.extra_cook_results.end()) {
    eval = &it->second;
  }
  if (eval == nullptr) return nullptr;
  const auto it = eval->nodes.find(node);
  return it == eval->nodes.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string_view, Image>> material_images(const Session& session) {
  return material_images(session, outputs_by_usage(session.package.material_assignment, session.package.document));
}

std::vector<std::pair<std::string_view, Image>> material_images(const Session& session,
                                                                const std::map<PreviewSlot, NodePortRef>& outputs) {
  std::vector<std::pair<std::string_view, Image>> out;
  material_images(session, outputs, out);
  return out;
}

void material_images(const Session& session, const std::map<PreviewSlot, NodePortRef>& outputs,
                     std::vector<std::pair<std::string_view, Image>>& out) {
  out.clear();
  out.reserve(outputs.size());
  const PackageDocument& doc = session.package.document;
  for (const auto& [slot, ref] : outputs) {
    const PortPosition pos = find_node_output_port(ref, doc);
    if (!pos.found) continue;
    const NodeResult* result = stored_node_result(session, ref.graph, ref.node);
    // The position comes from the document as it is now and the result from an earlier cook, so
    // the index is checked against what was really stored. A slot that fails is left out, and the
    // list can be shorter than `outputs`.
    if (result == nullptr || !result->outputs || pos.index >= result->outputs->size()) continue;
    if (const Image* image = std::get_if<Image>(&(*result->outputs)[pos.index]))
      out.emplace_back(JsonEnumNames<PreviewSlot>::names[static_cast<std::size_t>(slot)], *image);
  }
}

std::uint64_t output_fingerprint(const Session& session, const NodePortRef& ref) {
  SipHasher13 h;
  h.write_u64(ref.graph);
  h.write_u64(ref.node);
  h.write(ref.port);
  // Closes the variable-length port name; 0xFF does not occur in UTF-8 text, so the name cannot
  // run into the fields after it.
  const unsigned char end = 0xFF;
  h.write(&end, 1);
  const PortPosition pos = find_node_output_port(ref, session.package.document);
  // The flag keeps "no such port" distinct from "port at index 0"; the result below gets one for
  // the same reason.
  h.write_u64(pos.found ? 1 : 0);
  if (pos.found) h.write_u64(pos.index);
  const NodeResult* result = stored_node_result(session, ref.graph, ref.node);
  h.write_u64(result != nullptr ? 1 : 0);
  if (result != nullptr) h.write_u64(result->key);
  return h.finish();
}

std::uint64_t material_fingerprint(const Session& session, const std::map<PreviewSlot, NodePortRef>& outputs) {
  SipHasher13 h;
  for (const auto& [slot, ref] : outputs) {
    // Hashing the slot makes the fingerprint change when one output moves to another slot. The map
    // iterates in slot order, so equal maps hash alike however they were filled.
    h.write_u64(static_cast<std::uint64_t>(slot));
    h.write_u64(output_fingerprint(session, ref));
  }
  return h.finish();
}

}  // namespace olv
