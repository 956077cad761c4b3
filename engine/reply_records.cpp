/*
 * Holds the compiled JSON codecs of the reply records, the hand-written readers for fields whose
 * JSON form differs from their C++ type, and the upkeep of material references when a graph is
 * removed. Readers hand the first error straight back to their caller.
 */
#include "engine/reply_records.hpp"

#include "engine/json_args.hpp"
#include "nodes/function/system_variables.hpp"

namespace olv {

// Matches the extern template declarations in the header; a record left out here would have no
// codec definition to link against.
OLV_JSON_RECORD_CODEC(template, EvaluationEnvironment);
OLV_JSON_RECORD_CODEC(template, HistorySettings);
OLV_JSON_RECORD_CODEC(template, View2dState);
OLV_JSON_RECORD_CODEC(template, View3dState);
OLV_JSON_RECORD_CODEC(template, NodePortRef);
OLV_JSON_RECORD_CODEC(template, MaterialAssignment);
OLV_JSON_RECORD_CODEC(template, AnnotationRef);
OLV_JSON_RECORD_CODEC(template, FunctionVariable);

std::vector<FunctionVariable> collect_user_variables(
    const std::map<std::string, TypeCode, std::less<>>& variables, std::optional<TypeCode> requested) {
  std::vector<FunctionVariable> out;
  for (const auto& [name, type] : variables) {
    if (name.empty() || parse_system_variable(name)) continue;
    if (requested && *requested != type) continue;
    out.push_back(FunctionVariable{name, type, false});
  }
  return out;
}

JsonStatus MaterialChannelsCodec::read(JsonIn in, Map& out) {
  if (in.type() != JsonType::Object) return std::unexpected(json_invalid_type(in, "a map"));
  const auto& names = JsonEnumNames<PreviewSlot>::names;
  out.clear();
  for (const JsonIn::Entry& e : in.entries()) {
    // The position in the name table becomes the enum value, so the table must keep the order of
    // PreviewSlot: "normal" is found at 1 and becomes slot 1.
    std::size_t k = 0;
    while (k < names.size() && names[k] != e.key) ++k;
    if (k == names.size()) return std::unexpected(json_unknown_variant(e.key, names, e.key_end));
    NodePortRef ref;
    if (auto st = JsonCodec<NodePortRef>::read(e.value, ref); !st) return st;
    out.insert_or_assign(static_cast<PreviewSlot>(k), std::move(ref));
  }
  return {};
}

JsonStatus TypeCodeNameCodec::read(JsonIn in, TypeCode& out) {
  TypeCode::Member m{};
  if (auto st = JsonCodec<TypeCode::Member>::read(in, m); !st) return st;
  // Assigned only after a successful read, so a bad name leaves out unchanged.
  out = TypeCode(m);
  return {};
}

void MaterialAssignment::forget_graph(std::uint64_t removed) {
  if (graph) {
    if (*graph == removed)
      graph.reset();
    else if (*graph > removed)
      --*graph;
  }
  // Must run before the renumbering below. With graph 2 removed, a channel on graph 3 becomes 2
  // and would otherwise be erased too.
  std::erase_if(channels, [&](const auto& entry) { return entry.second.graph == removed; });
  for (auto& [slot, ref] : channels)
    if (ref.graph > removed) --ref.graph;
}

}  // namespace olv
