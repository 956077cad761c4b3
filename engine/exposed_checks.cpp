/*
 * Answers questions about turning a node parameter into an exposed graph input, without changing
 * the session. The type and editor checks work on the value kind alone, while both forms of
 * instanced_graph_input share one lookup that walks from the active graph to the node and on to
 * the graph it instances.
 */
#include "engine/exposed_checks.hpp"

#include <algorithm>

#include "engine/command_failures.hpp"
#include "engine/session.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/interface.hpp"
#include "nodes/parameters.hpp"

namespace olv {

bool type_code_mismatch(std::uint32_t code, ValueKind kind) noexcept {
  // A kind without a code mismatches every `code`; testing that first also keeps the empty
  // optional from being read.
  const std::optional<TypeCode> own = value_kind_type(kind);
  return !own || own->code() != code;
}

bool editor_unsupported(ValueKind kind, ParameterEditor editor) noexcept {
  return std::ranges::find(allowed_parameter_editors(kind), editor) == allowed_parameter_editors(kind).end();
}

// The index in parameter_editor_names is cast to the enum, so the names must stay in enumerator
// order.
std::expected<ParameterEditor, CommandError> parse_editor(const Json& value) {
  if (const JsonString* name = value.if_string())
    for (std::size_t i = 0; i < parameter_editor_names.size(); ++i)
      if (parameter_editor_names[i] == *name) return static_cast<ParameterEditor>(i);
  return std::unexpected(unknown_parameter_editor_error());
}

namespace {

// Gives a pointer into the instanced graph's `exposed` list, not a copy, so it must not be kept
// across an edit of that list.
const ExposedParameter* instanced_input(const Session& session, NodeId node, std::string_view id) {
  if (!session.package_open) return nullptr;
  const PackageDocument& doc = session.package.document;
  if (session.package.active_graph >= doc.graphs.size()) return nullptr;
  const Node* n = doc.graphs[session.package.active_graph].find_node(node);
  if (n == nullptr) return nullptr;
  const std::optional<GraphRef> target = doc.resolve_instance(*n);
  if (!target || target->graph == nullptr) return nullptr;
  for (const ExposedParameter& input : target->graph->exposed)
    if (input.id == id) return &input;
  return nullptr;
}

}  // namespace

const ExposedParameter* instanced_graph_input(const Session& session, NodeId node, std::string_view parameter) {
  return instanced_input(session, node, parameter);
}

const ExposedParameter* instanced_graph_input(const Session& session, NodeId node, BaseParameter parameter) {
  return instanced_input(session, node, parameter.key_text());
}

std::optional<Value> retype_value(const Value& value, const ParameterInfo& definition) {
  return Value::from_json_arg(definition.default_value, value.to_json_value());
}

}  // namespace olv
