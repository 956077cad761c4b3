#pragma once
// Commands on the exposed inputs of the active graph and the presets of
// their values.
//   graph.exposed.prepare {bind?, id?, default?, editor?, label?, group?,
//                          description?, clamp?, step?, min?, max?}
//                         -> the input exposing would make, as JSON
//   graph.exposed.add     {the same} -> {"id": identifier}; with `bind` the
//                         bound parameter follows the new input
//   graph.exposed.set     {id, value} -> null (merge key "exposed:{id}")
//   graph.exposed.delete  {id} -> null; plain getters of the input go too
//   graph.preset.save     {name} -> {"presets": count}; the value of every
//                         input, its default when it has none of its own
//   graph.preset.apply    {name} -> null
//   graph.preset.delete   {name} -> null
#include <expected>
#include <optional>
#include <span>

#include "core/graph.hpp"
#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/node_parameters.hpp"

namespace olv {

class Session;

struct BuiltExposedParameter {
  ExposedParameter input;
  std::optional<ParameterRef> bound;  // the named parameter that follows it
};

// ---- arguments
// A parameter editor by name ("slider", "input", ...); absent or null is
// none, anything else refused with "unknown parameter editor".
struct EditorNameArg {
  static ArgStatus take(const Json* value, std::optional<ParameterEditor>& out);
  template <class W>
  static void write(W& w, const std::optional<ParameterEditor>& v) {
    if (v) w.string(parameter_editor_names[static_cast<std::size_t>(*v)]);
    else w.null();
  }
};

// The parameter that an exposed input binds: the node (default the
// selection's) and parameter as graph.node.param names them; base only
// when the JSON value true.
struct ExposedBindArgs {
  const Json* node = nullptr;
  const Json* param = nullptr;
  bool base = false;
};
template <>
struct JsonRecord<ExposedBindArgs> {
  static constexpr std::string_view name = "ExposedBindArgs";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("node", &ExposedBindArgs::node, "?"),
      arg_field<ArgJson>("param", &ExposedBindArgs::param),
      arg_field<TrueFlagArg>("base", &ExposedBindArgs::base, "?"),
  };
};

// graph.exposed.add and graph.exposed.prepare. The default value is read
// against the bound parameter's kind; the refusals of editor, clamp, step,
// min and max come at their turn among the checks of the graph
// (build_exposed_parameter's order).
struct ExposedAddArgs {
  std::optional<ExposedBindArgs> bind;
  std::optional<std::string> id;
  const Json* defaultValue = nullptr;
  Checked<std::optional<ParameterEditor>> editor;
  std::optional<std::string> label;
  std::optional<std::string> group;
  std::optional<std::string> description;
  Checked<std::optional<bool>> clamp;
  Checked<std::optional<float>> step;
  Checked<std::optional<float>> min;
  Checked<std::optional<float>> max;
};
template <>
struct JsonRecord<ExposedAddArgs> {
  static constexpr std::string_view name = "ExposedAddArgs";
  static constexpr std::string_view summary = "exposes a node parameter as a graph input";
  static constexpr auto fields = std::tuple{
      arg_field<NestedArgs<ExposedBindArgs>>("bind", &ExposedAddArgs::bind, "?: {node?, param, base?}"),
      arg_field<TextArg>("id", &ExposedAddArgs::id, "?"),
      arg_field<ArgJson>("default", &ExposedAddArgs::defaultValue, "?"),
      arg_field<CheckedArg<EditorNameArg>>("editor", &ExposedAddArgs::editor, "?"),
      arg_field<TextArg>("label", &ExposedAddArgs::label, "?"),
      arg_field<TextArg>("group", &ExposedAddArgs::group, "?"),
      arg_field<TextArg>("description", &ExposedAddArgs::description, "?"),
      arg_field<CheckedArg<StrictBoolArg<"clamp must be a boolean">>>("clamp", &ExposedAddArgs::clamp, "?"),
      arg_field<CheckedArg<FiniteF32Arg<"step must be a finite number">>>("step", &ExposedAddArgs::step, "?"),
      arg_field<CheckedArg<FiniteF32Arg<"min must be a finite number">>>("min", &ExposedAddArgs::min, "?"),
      arg_field<CheckedArg<FiniteF32Arg<"max must be a finite number">>>("max", &ExposedAddArgs::max, "?"),
  };
};
// graph.exposed.prepare reads the same; its help names the two that matter
// most for a preview.
struct ExposedPrepareArgs : ExposedAddArgs {};
template <>
struct JsonRecord<ExposedPrepareArgs> {
  static constexpr std::string_view name = "ExposedPrepareArgs";
  static constexpr std::string_view summary = "describes the input that exposing a parameter would make";
  static constexpr auto fields = std::tuple{
      arg_field<NestedArgs<ExposedBindArgs>>("bind", &ExposedPrepareArgs::bind, "?: {node?, param, base?}"),
      arg_field<TextArg>("id", &ExposedPrepareArgs::id).unlisted(),
      arg_field<ArgJson>("default", &ExposedPrepareArgs::defaultValue, "?"),
      arg_field<CheckedArg<EditorNameArg>>("editor", &ExposedPrepareArgs::editor).unlisted(),
      arg_field<TextArg>("label", &ExposedPrepareArgs::label).unlisted(),
      arg_field<TextArg>("group", &ExposedPrepareArgs::group).unlisted(),
      arg_field<TextArg>("description", &ExposedPrepareArgs::description).unlisted(),
      arg_field<CheckedArg<StrictBoolArg<"clamp must be a boolean">>>("clamp", &ExposedPrepareArgs::clamp).unlisted(),
      arg_field<CheckedArg<FiniteF32Arg<"step must be a finite number">>>("step", &ExposedPrepareArgs::step)
          .unlisted(),
      arg_field<CheckedArg<FiniteF32Arg<"min must be a finite number">>>("min", &ExposedPrepareArgs::min).unlisted(),
      arg_field<CheckedArg<FiniteF32Arg<"max must be a finite number">>>("max", &ExposedPrepareArgs::max).unlisted(),
  };
};

// graph.exposed.set: the input (text, required) and its new value (required;
// read against the input's kind).
struct ExposedSetArgs {
  std::optional<std::string> id;
  const Json* value = nullptr;
};
template <>
struct JsonRecord<ExposedSetArgs> {
  static constexpr std::string_view name = "ExposedSetArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("id", &ExposedSetArgs::id),
      arg_field<ArgJson>("value", &ExposedSetArgs::value),
  };
};

// graph.exposed.delete: the input (text, required).
struct ExposedDeleteArgs {
  std::optional<std::string> id;
};
template <>
struct JsonRecord<ExposedDeleteArgs> {
  static constexpr std::string_view name = "ExposedDeleteArgs";
  static constexpr std::string_view summary = "deletes a graph input";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("id", &ExposedDeleteArgs::id),
  };
};

// graph.preset.save, graph.preset.apply and graph.preset.delete: the
// preset's name (text, required, trimmed, not blank).
struct PresetNameArgs {
  std::optional<std::string> name;
};
template <>
struct JsonRecord<PresetNameArgs> {
  static constexpr std::string_view name = "PresetNameArgs";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("name", &PresetNameArgs::name),
  };
};

// Reads and checks every argument of graph.exposed.prepare and
// graph.exposed.add and builds the input, filling what the caller left out
// from the bound parameter, the input of the same id of an instanced graph,
// or the plain defaults. Every failure of its own is reported under
// "graph.exposed.add". Changes nothing (a bound parameter driven by a
// function may be evaluated).
std::expected<BuiltExposedParameter, EngineError> build_exposed_parameter(Session& session, const ExposedAddArgs& args);
std::expected<BuiltExposedParameter, EngineError> build_exposed_parameter(Session& session, const Json& args);

std::expected<Json, EngineError> handle_graph_exposed_prepare(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_set(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_exposed_delete(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_save(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_apply(Session& session, const Json& args);
std::expected<Json, EngineError> handle_graph_preset_delete(Session& session, const Json& args);

}  // namespace olv
