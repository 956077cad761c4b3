/*
 * Settles port types, exposed-input editors and pattern values by going from the most specific
 * source to a default; the functions keep no state and depend on their arguments and the node
 * catalogue.
 */
#include "engine/port_types.hpp"

#include "nodes/catalogue.hpp"

namespace olv {

std::uint32_t node_input_value_type(std::uint32_t found, const Node& node, std::string_view port) {
  if (found != kImagePortTypeCode) return found;
  if (!node.instance) return kImagePortTypeCode;
  // The first input with the identifier decides, even if a later one repeats it. One declared with
  // code 1 answers 3.
  for (const GraphPort& input : node.instance->inputs) {
    if (input.identifier != port) continue;
    // Image codes (1, 2), the unused bits 8, 4096 and 8192 and masks of
    // several bits all mean an image port here.
    return TypeCode::from_code(input.type_code) ? input.type_code : kImagePortTypeCode;
  }
  return kImagePortTypeCode;
}

std::optional<ParameterEditor> editor_to_store(std::optional<ParameterEditor> editor, ValueKind kind) noexcept {
  if (!editor || *editor == default_parameter_editor(kind)) return std::nullopt;
  return editor;
}

const Value* pattern_parameter_def(const Value* own, std::string_view definition) {
  if (own != nullptr) return own;
  const NodeDefinition* def = node_definition(definition);
  if (def == nullptr) return nullptr;
  const ParameterDefinition* param = def->parameter("pattern");
  // Points into the catalogue's definition, not to a copy.
  return param != nullptr ? &param->default_value : nullptr;
}

}  // namespace olv
