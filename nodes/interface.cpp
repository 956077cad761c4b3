/*
 * Works out what passes through a graph's ports by following connections backwards from a node
 * output. Two walks do this: one follows a single chain to the node that yields a value and takes
 * its type, the other searches all upstream branches for a colour source. The second runs the
 * first before its own search, because a value type takes precedence over an image mode. Building
 * a graph's interface uses both for its output nodes, while input nodes are described by their own
 * definition and stored parameters. Nothing here changes the graph, and results are not cached.
 */
#include "nodes/interface.hpp"

#include <set>
#include <utility>

#include "nodes/catalogue.hpp"
#include "nodes/cook.hpp"
#include "nodes/function/graph.hpp"

namespace olv {
namespace {

using PortRef = std::pair<NodeId, std::string>;

// The first match in list order wins. The pointer refers into graph.connections and holds only
// while that list is unchanged.
const Connection* first_connection_into(const Graph& graph, NodeId to, std::string_view port) {
  for (const Connection& c : graph.connections)
    if (c.to == to && c.toPort == port) return &c;
  return nullptr;
}

std::uint32_t stored_default_type_code(const Node& node) {
  const auto it = node.params.find("default");
  return it == node.params.end() ? TypeCode::Float : value_kind_type_code(it->second.kind());
}

// Falls back when the identifier is absent, not text, or empty. Names are not made unique, so two
// unnamed inputs both come out as "input".
std::string port_identifier(const Node& node, std::string_view fallback) {
  const auto it = node.params.find("identifier");
  if (it != node.params.end())
    if (const std::string* s = it->second.as_text(); s != nullptr && !s->empty()) return *s;
  return std::string(fallback);
}

const GraphPort* instance_output(const GraphInstance& instance, std::string_view port) {
  for (const GraphPort& p : instance.outputs)
    if (p.identifier == port) return &p;
  return nullptr;
}

// The value type of a value processor's function graph.
std::expected<std::optional<TypeCode>, std::string> value_processor_type(const Node& node) {
  // A function stored on the node wins over the default of the definition.
  const Value* function = nullptr;
  if (const auto it = node.params.find("function"); it != node.params.end()) {
    function = &it->second;
  } else if (const NodeDefinition* d = node_definition("value_processor")) {
    if (const ParameterDefinition* p = d->parameter("function")) function = &p->default_value;
  }
  const FunctionGraph* graph = function != nullptr ? function->as_function() : nullptr;
  if (graph == nullptr) return std::unexpected(std::string("missing value function"));
  auto types = function_graph::topological_order(*graph);
  if (!types) return std::unexpected(std::move(types.error()));
  // Stays Float when the function graph names no output, or names one that the ordering does not
  // contain.
  std::uint32_t code = TypeCode::Float;
  if (graph->output)
    if (const auto it = types->find(*graph->output); it != types->end()) code = it->second;
  if (const std::optional<TypeCode> t = TypeCode::from_code(code)) return t;
  return std::unexpected("unsupported value type " + std::to_string(code));
}

}  // namespace

std::optional<TypeCode> value_kind_type(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Float: return TypeCode::Float;
    case ValueKind::Float2: return TypeCode::Float2;
    case ValueKind::Float3: return TypeCode::Float3;
    case ValueKind::Float4: case ValueKind::Color: return TypeCode::Float4;
    case ValueKind::Int: case ValueKind::Enum: return TypeCode::Integer;
    case ValueKind::Int2: return TypeCode::Integer2;
    case ValueKind::Int3: return TypeCode::Integer3;
    case ValueKind::Int4: return TypeCode::Integer4;
    case ValueKind::Bool: return TypeCode::Boolean;
    case ValueKind::Text: return TypeCode::String;
    default: return std::nullopt;
  }
}

std::uint32_t value_kind_type_code(ValueKind kind) noexcept {
  return value_kind_type(kind).value_or(TypeCode::Float).code();
}

GraphInterface graph_interface(const Graph& graph) {
  GraphInterface out;
  for (const Node& node : graph.nodes) {
    if (node.def == "input_color") {
      out.inputs.push_back({port_identifier(node, "input"), kColorImagePortCode});
    } else if (node.def == "input_grayscale") {
      out.inputs.push_back({port_identifier(node, "input"), kGrayImagePortCode});
    } else if (node.def == "input_value") {
      // The same field holds image codes and value type codes, so a value input is described by
      // the type of its stored default.
      out.inputs.push_back({port_identifier(node, "input"), stored_default_type_code(node)});
    } else if (node.def == "output") {
      out.outputs.push_back(
          {port_identifier(node, "output"), output_colour_mode(graph, node.id, "output")});
    }
  }
  return out;
}

std::expected<std::optional<TypeCode>, std::string> resolve_value_connection_type(
    const Graph& graph, NodeId node_id, std::string_view port) {
  // Remembers node and port pairs, not nodes alone, since a node may have several outputs.
  std::set<PortRef> visited;
  PortRef at{node_id, std::string(port)};
  visited.insert(at);
  for (;;) {
    const Node* node = graph.find_node(at.first);
    if (node == nullptr) return std::unexpected(GraphError::no_node(at.first).message());
    // Tested before `def`: an instance answers from its recorded output ports, and the graph
    // inside it is not walked.
    if (node->instance) {
      const GraphPort* p = instance_output(*node->instance, at.second);
      if (p == nullptr) return std::optional<TypeCode>();
      return TypeCode::from_code(p->type_code);
    }
    // Both kinds just forward their "input" port, so the port name asked for plays no part. An
    // unconnected one delivers no value, which is not an error.
    if (node->def == "dot" || node->def == "output") {
      const Connection* c = first_connection_into(graph, node->id, "input");
      if (c == nullptr) return std::optional<TypeCode>();
      PortRef next{c->from, c->fromPort};
      if (!visited.insert(next).second)
        return std::unexpected(std::string("cycle while resolving a value connection"));
      at = std::move(next);
      continue;
    }
    if (node->def == "input_value") return TypeCode::from_code(stored_default_type_code(*node));
    if (node->def == "value_processor") return value_processor_type(*node);
    return std::optional<TypeCode>();
  }
}

std::uint32_t output_colour_mode(const Graph& graph, NodeId node_id, std::string_view port) {
  // An error from the value lookup is dropped here and treated like "no value", so a cycle or
  // missing node leads on to the image search.
  if (const auto t = resolve_value_connection_type(graph, node_id, port); t && *t)
    return (*t)->code();

  std::vector<PortRef> stack;
  // Ports are marked when pushed, so cycles end and a source shared by several branches is
  // examined once.
  std::set<PortRef> taken;
  stack.emplace_back(node_id, std::string(port));
  taken.insert(stack.back());
  while (!stack.empty()) {
    const PortRef at = std::move(stack.back());
    stack.pop_back();
    const Node* node = graph.find_node(at.first);
    if (node == nullptr) continue;
    if (node->instance) {
      const GraphPort* p = instance_output(*node->instance, at.second);
      // An instance settles its branch either way: a colour output ends the search, anything else
      // adds nothing.
      if (p != nullptr && p->type_code == kColorImagePortCode) return kColorImagePortCode;
      continue;
    }
    const NodeDefinition* def = node_definition(node->def);
    // A node of unknown definition counts as colour.
    if (def == nullptr) return kColorImagePortCode;
    // The node's own colour switch outranks its port kinds. When it is off, the branch ends as
    // grey even if colour images feed the node.
    if (const ParameterDefinition* mode = def->parameter("color_mode")) {
      const auto stored = node->params.find("color_mode");
      const Value& v = stored != node->params.end() ? stored->second : mode->default_value;
      if (value_truth(v)) return kColorImagePortCode;
      continue;
    }
    const PortDefinition* out = nullptr;
    for (const PortDefinition& p : def->outputs)
      if (p.id == at.second) {
        out = &p;
        break;
      }
    if (out != nullptr && out->kind == PortKind::Gray) continue;
    if (out != nullptr && out->kind == PortKind::Color) return kColorImagePortCode;
    // Reached only when the output has no fixed kind, or is not listed: its colour then depends on
    // the inputs. Grey inputs cannot bring colour in and are skipped.
    for (const PortDefinition& in : def->inputs) {
      if (in.kind == PortKind::Gray) continue;
      const Connection* c = first_connection_into(graph, node->id, in.id);
      if (c == nullptr) continue;
      PortRef from{c->from, c->fromPort};
      if (taken.insert(from).second) stack.push_back(std::move(from));
    }
  }
  // No branch led to colour. An output with nothing connected upstream can end here too.
  return kGrayImagePortCode;
}

}  // namespace olv
