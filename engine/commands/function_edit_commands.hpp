#pragma once
// Commands that edit the graphs living inside nodes of the active graph:
// graph.function.edit (one edit of a function graph named by a
// FunctionGraphTarget), graph.pattern.edit (one edit of an FX-map's pattern
// graph) and graph.pattern.set (the pattern graph replaced whole).
//
// Each edit works on a copy that is checked before it takes the original's
// place in one undoable edit, so a refused edit changes nothing. A stream of
// value edits sent with "merge": true (a drag) becomes one undo step.
//
// Also the check that a function's output node returns the type the place
// where the function is used expects.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/canvas_target.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/edit_records.hpp"
#include "engine/session.hpp"

namespace olv {

// {target?: FunctionGraphTarget, edit: FunctionEdit, merge?}: {"id": new id}
// for an add, else null.
// A record argument that must be given: absent reads as null and is refused
// with the record reader's message.
template <class T>
struct RequiredRecordArg {
  static ArgStatus take(const Json* value, std::optional<T>& out) {
    if (value == nullptr || value->is_null())
      return std::unexpected(std::string(
          "`edit` is required: {\"action\": add|move|connect|value|output, ...} or [action, ...]"));
    auto read = read_json_value<T>(*value);
    if (!read) return std::unexpected(std::move(read.error()));
    out = std::move(*read);
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<T>& v) {
    if (v) JsonCodec<T>::write(w, *v);
    else w.null();
  }
};

// graph.function.edit: the function graph (default the active graph's own
// body), then the edit, both refused with their readers' messages.
struct FunctionEditArgs {
  std::optional<FunctionGraphTarget> target;
  std::optional<FunctionEdit> edit;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<FunctionEditArgs> {
  static constexpr std::string_view name = "FunctionEditArgs";
  static constexpr auto fields = std::tuple{
      arg_field<FunctionTargetArg>("target", &FunctionEditArgs::target,
                                   "?: {kind: graph|parameter|dynamic|pattern, node?, owner?, parameter?}"),
      arg_field<RequiredRecordArg<FunctionEdit>>("edit", &FunctionEditArgs::edit,
                                                 ": {action: add|move|connect|value|output, ...}"),
      arg_field<MergeArg>("merge", &FunctionEditArgs::merge, "?: false"),
  };
};

// The FX-map node of graph.pattern.edit and graph.pattern.set: a JSON
// integer, else "id is required".
struct FxMapIdArg {
  static ArgStatus take(const Json* value, std::optional<std::uint64_t>& out) {
    out.reset();
    if (value != nullptr && value->type() == JsonType::UInt) out = value->uint_unchecked();
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint64_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};

// graph.pattern.edit: the edit is read after the FX-map node is found.
struct PatternEditArgs {
  std::optional<std::uint64_t> id;
  const Json* edit = nullptr;
  const Json* merge = nullptr;
};
template <>
struct JsonRecord<PatternEditArgs> {
  static constexpr std::string_view name = "PatternEditArgs";
  static constexpr auto fields = std::tuple{
      arg_field<FxMapIdArg>("id", &PatternEditArgs::id, ": owner"),
      arg_field<ArgJson>("edit", &PatternEditArgs::edit, ": {action: add|move|connect|disconnect|root|value, ...}"),
      arg_field<MergeArg>("merge", &PatternEditArgs::merge, "?: false"),
  };
};

// graph.pattern.set: the pattern graph is read after the FX-map node is found.
struct PatternSetArgs {
  std::optional<std::uint64_t> id;
  const Json* pattern = nullptr;
};
template <>
struct JsonRecord<PatternSetArgs> {
  static constexpr std::string_view name = "PatternSetArgs";
  static constexpr std::string_view summary = "replaces an FX-Map node's pattern graph";
  static constexpr auto fields = std::tuple{
      arg_field<FxMapIdArg>("id", &PatternSetArgs::id, ": owner"),
      arg_field<ArgJson>("pattern", &PatternSetArgs::pattern, ": {nodes, root}"),
  };
};

std::expected<Json, EngineError> handle_graph_function_edit(Session& session, const Json& args);
// {id: FX-map node, edit: PatternEdit, merge?}: {"id": new id} for an add,
// else null.
std::expected<Json, EngineError> handle_graph_pattern_edit(Session& session, const Json& args);
// {id: FX-map node, pattern: pattern graph}: {}.
std::expected<Json, EngineError> handle_graph_pattern_set(Session& session, const Json& args);

// The one type the function at `target` in `graph` must return; none when
// any type will do.
std::optional<TypeCode> expected_function_output_type(const Graph& graph, const FunctionGraphTarget& target);

// Whether node `id` of `function` (the function at `target` in `graph`) may
// be its output: it exists, is no Dot, and returns the expected type. The
// refusal's text otherwise.
std::expected<void, std::string> validate_function_output_node(const Graph& graph, const FunctionGraphTarget& target,
                                                               const FunctionGraph& function, std::uint32_t id);

}  // namespace olv
