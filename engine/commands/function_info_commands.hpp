#pragma once
// Read-only questions the function graph editor asks about one node of the
// function graph a FunctionGraphTarget names (default {"kind": "graph"}):
// its description as text and the variables a Get or Is Defined node can
// read. Nothing changes, whatever the outcome.
#include <cstdint>
#include <expected>
#include <optional>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// A function node by its id (a JSON integer below 2^32; others read as
// absent and are refused by the command after the target) in the function
// graph of `target` (absent: the active graph's own body).
struct FunctionNodeIdArg {
  static ArgStatus take(const Json* value, std::optional<std::uint32_t>& out) {
    out.reset();
    if (value != nullptr && value->type() == JsonType::UInt && value->uint_unchecked() <= 0xFFFFFFFFull)
      out = static_cast<std::uint32_t>(value->uint_unchecked());
    return {};
  }
  template <class W>
  static void write(W& w, const std::optional<std::uint32_t>& v) {
    if (v) w.u64(*v);
    else w.null();
  }
};
struct FunctionNodeQueryArgs {
  std::optional<std::uint32_t> id;
  std::optional<FunctionGraphTarget> target;
};
template <>
struct JsonRecord<FunctionNodeQueryArgs> {
  static constexpr std::string_view name = "FunctionNodeQueryArgs";
  static constexpr auto fields = std::tuple{
      arg_field<FunctionNodeIdArg>("id", &FunctionNodeQueryArgs::id),
      arg_field<FunctionTargetArg>("target", &FunctionNodeQueryArgs::target, "?: FunctionGraphTarget"),
  };
};

// {id, target?} -> {"text": the indented JSON of {label, node, output, target}}.
std::expected<Json, EngineError> handle_graph_function_node_info(Session& session, const Json& args);
// {id, target?} -> {"variables": [{"name", "system", "valueType"}, ...]}.
std::expected<Json, EngineError> handle_graph_function_variables(Session& session, const Json& args);

}  // namespace olv
