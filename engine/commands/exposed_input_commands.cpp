/*
 * Adds, sets and deletes the exposed inputs of the active graph, and saves, applies and deletes
 * presets of their values. Adding goes through build_exposed_parameter, which settles and checks
 * the complete input before any edit starts; the prepare command returns that same result without
 * storing it. The handlers that change the graph do so through edit_graph, one transaction each. A
 * graph keeps its input definitions in `exposed` and the values set on them in `inputs`, both tied
 * together by the input's id; an input without an entry in `inputs` is at its default.
 */
#include "engine/commands/exposed_input_commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "core/document_json.hpp"
#include "core/text.hpp"
#include "core/value_json.hpp"
#include "engine/commands/edit_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/exposed_checks.hpp"
#include "engine/port_types.hpp"
#include "engine/session.hpp"
#include "nodes/interface.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {
using command_helpers::active_graph;

constexpr std::string_view kExposedAdd = "graph.exposed.add";
constexpr std::string_view kSet = "graph.exposed.set";
constexpr std::string_view kExposedDelete = "graph.exposed.delete";
constexpr std::string_view kSave = "graph.preset.save";
constexpr std::string_view kApply = "graph.preset.apply";
constexpr std::string_view kPresetDelete = "graph.preset.delete";

using Reply = std::expected<Json, EngineError>;
using E = ParameterEditor;

using command_helpers::fail;

using command_helpers::no_graph;



// The pointer goes into g.exposed, so it must not be used after that vector has changed.
const ExposedParameter* find_input(const Graph& g, std::string_view id) {
  for (const ExposedParameter& e : g.exposed)
    if (e.id == id) return &e;
  return nullptr;
}

// Accepts ASCII only, independent of locale. An empty text passes, since this looks at characters
// alone.
bool identifier_text(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// A checked field's value, or its refusal under graph.exposed.add.
template <class M>
std::expected<M, EngineError> checked_value(const Checked<M>& field) {
  // A refused field reports only when it is read here, so the order of these calls in
  // build_exposed_parameter decides which error the caller sees first.
  if (field.refusal) return fail(kExposedAdd, *field.refusal);
  return field.value;
}

// The required `id`, else "`id` is required".
std::expected<std::string, EngineError> required_id_arg(const std::optional<std::string>& id,
                                                        std::string_view command) {
  if (!id) return fail(command, "`id` is required");
  return *id;
}

// The `name` argument trimmed, else "`name` is required".
std::expected<std::string, EngineError> required_name_arg(const Json& json, std::string_view command) {
  auto args = read_arguments<PresetNameArgs>(command, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& name = args->name;
  // A name of nothing but white space counts as missing. Save, apply and delete all trim here, so
  // " Soft " and "Soft" mean the same preset.
  if (!name || trim_unicode(*name).empty()) return fail(command, "`name` is required");
  return std::string(trim_unicode(*name));
}

// Runs `change` on the active graph as one undo step answering `reply`.
template <class Change>
Reply edit_graph(Session& s, std::string_view label, std::optional<std::string> merge_key, Change&& change) {
  // The graph is looked up inside the transaction because the change has to go into the
  // PackageState handed over, not into a graph found beforehand.
  return EditTransaction::run(s, label, std::move(merge_key), [&](PackageState& p) -> Reply {
    auto graph = active_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    return change(**graph);
  });
}

// A function that does nothing but read input `id`.
bool plain_getter_of(const FunctionGraph& f, std::string_view id) {
  // A function with a second node, such as one scaling the input, does not match, so deleting the
  // input leaves that function in place.
  if (!f.output || f.nodes.size() != 1) return false;
  const FunctionNode& n = f.nodes.front();
  if (n.id != *f.output || n.op.size() < 4 || !n.op.starts_with("get_") || !n.value) return false;
  const std::string* name = n.value->as_text();
  return name != nullptr && *name == id;
}

}  // namespace

ArgStatus EditorNameArg::take(const Json* value, std::optional<ParameterEditor>& out) {
  // Cleared first, so a missing argument, a JSON null and a failed parse all leave `out` empty;
  // only the failed parse is an error.
  out.reset();
  if (value == nullptr || value->is_null()) return {};
  auto editor = parse_editor(*value);
  if (!editor) return std::unexpected(std::move(editor.error().message));
  out = *editor;
  return {};
}

std::expected<BuiltExposedParameter, EngineError> build_exposed_parameter(Session& s, const Json& json) {
  auto args = read_arguments<ExposedAddArgs>(kExposedAdd, json);
  if (!args) return std::unexpected(std::move(args.error()));
  // The input's texts are text arguments: a JSON string, or nothing.
  args->label = text_argument(json, "label");
  args->group = text_argument(json, "group");
  args->description = text_argument(json, "description");
  return build_exposed_parameter(s, *args);
}

std::expected<BuiltExposedParameter, EngineError> build_exposed_parameter(Session& s, const ExposedAddArgs& args) {
  BuiltExposedParameter built;
  ExposedParameter& input = built.input;

  // 1. The bound parameter.
  std::optional<NamedParameter> bound;
  if (const std::optional<ExposedBindArgs>& bind = args.bind) {
    // A missing node or parameter is passed on as JSON null, which leaves the judgement and the
    // error text to parameter_ref_from_args.
    const Json ref_args(JsonObject::from_entries({
        {"id", bind->node != nullptr ? *bind->node : Json()},
        {"param", bind->param != nullptr ? *bind->param : Json()},
        {"base", Json(bind->base)},
    }));
    auto ref = parameter_ref_from_args(s, kExposedAdd, ref_args);
    if (!ref) return std::unexpected(std::move(ref.error()));
    if (std::holds_alternative<BaseParameterRef>(*ref))
      return fail(kExposedAdd, "only Specific Parameters can be exposed as graph inputs");
    bound = std::get<NamedParameter>(*ref);
  }

  // 2. The identifier.
  const std::string_view trimmed = args.id ? trim_unicode(*args.id) : std::string_view();
  // A blank id counts as not given. A given id that is in use is refused, whereas one derived from
  // the parameter's name is numbered until it is free.
  if (!trimmed.empty()) {
    auto graph = active_graph(std::as_const(s));
    if (!graph) return std::unexpected(std::move(graph.error()));
    if (find_input(**graph, trimmed) != nullptr)
      return fail(kExposedAdd, "an input is already called `" + std::string(trimmed) + "`");
    input.id = trimmed;
  } else if (!bound) {
    return fail(kExposedAdd, "id is required");
  } else {
    auto graph = active_graph(std::as_const(s));
    if (!graph) return std::unexpected(std::move(graph.error()));
    const std::size_t n = (*graph)->exposed.size();
    std::optional<std::string> free;
    // With n inputs, these n + 1 different candidates must include a free one. For a parameter
    // "scale" with "scale" and "scale_1" in use, k = 2 gives "scale_2".
    for (std::size_t k = 0; k <= n && !free; ++k) {
      std::string candidate = k == 0 ? bound->name : bound->name + "_" + std::to_string(k);
      if (find_input(**graph, candidate) == nullptr) free = std::move(candidate);
    }
    if (!free) return fail(kExposedAdd, "cannot allocate an input identifier");
    input.id = std::move(*free);
  }
  // Also covers an id taken from the parameter's name, which may hold other characters.
  if (!identifier_text(input.id))
    return fail(kExposedAdd, "identifier must contain only letters, digits and underscores");

  // 3. The bound parameter's definition.
  std::optional<ParameterInfo> definition;
  if (bound) {
    auto d = require_node_parameter(s, *bound, kExposedAdd);
    if (!d) return std::unexpected(std::move(d.error()));
    if (!d->bindable) return fail(kExposedAdd, "this parameter cannot be exposed");
    definition = std::move(*d);
  }

  // 4. The default value.
  Value value;
  if (const Json* d = args.defaultValue; d != nullptr && !d->is_null()) {
    // The tagged form is tried first because it states its own kind. Other JSON is read as the
    // kind of the parameter's default, or as a single float when nothing is bound.
    if (auto tagged = Value::from_json_value(*d)) {
      value = std::move(*tagged);
    } else {
      const Value expected = definition ? definition->default_value : Value::of_float(0.5f);
      std::optional<Value> plain = Value::from_json_arg(expected, *d);
      if (!plain) return fail(kExposedAdd, "invalid default");
      value = std::move(*plain);
    }
  } else if (bound) {
    // Without a given default the input starts from what the parameter evaluates to now, not from
    // the default in its definition.
    auto current = evaluate_parameter_function(s, *bound, *definition);
    if (!current) return std::unexpected(std::move(current.error()));
    value = std::move(*current);
  } else {
    value = Value::of_float(0.5f);
  }
  const std::optional<TypeCode> type = value_kind_type(value.kind());
  if (!type) return fail(kExposedAdd, "input must have a scalar or vector type");
  // A tagged default can be of any kind, so it has to be compared with the parameter even though a
  // plain one was read against it.
  if (definition && type_code_mismatch(type->code(), definition->default_value.kind()))
    return fail(kExposedAdd, "input type does not match the parameter");
  if (std::optional<Float4> f = value.to_float4())
    for (float c : *f)
      if (!std::isfinite(c)) return fail(kExposedAdd, "default must be finite");
  // Comes after the type check; when no retyped value results, the checked value stays as it is.
  if (definition)
    if (std::optional<Value> own = retype_value(value, *definition)) value = std::move(*own);

  // 5. The input of the same id of an instanced graph.
  const ExposedParameter* source = bound ? instanced_graph_input(s, bound->node, bound->name) : nullptr;

  // 6. The editor.
  auto given_editor = checked_value(args.editor);
  if (!given_editor) return std::unexpected(std::move(given_editor.error()));
  std::optional<ParameterEditor> editor = *given_editor;
  if (!editor && source != nullptr) {
    editor = source->editor;
  }
  if (editor) {
    // Applies to an editor taken from `source` too, since the value here may be of another kind
    // than the source's.
    if (editor_unsupported(value.kind(), *editor))
      return fail(kExposedAdd, "editor does not support this parameter type");
    // The colour editor turns a Float4 value into a colour value, so the kind can change here;
    // step 8 must therefore read the kind after this point.
    if (*editor == E::Color)
      if (const Float4* f = value.as_float4()) value = Value::of_color(*f);
  }

  // 7. Texts.
  if (args.label)
    input.label = *args.label;
  else
    input.label = definition ? definition->label : input.id;
  if (args.group) input.group = *args.group;
  if (args.description)
    input.description = *args.description;
  else if (source != nullptr)
    input.description = source->description;

  // 8. No editor stored where the kind's default editor is meant.
  input.editor = editor_to_store(editor, value.kind());
  input.default_value = std::move(value);

  // 9.-10. Clamp and ranges.
  auto clamp = checked_value(args.clamp);
  if (!clamp) return std::unexpected(std::move(clamp.error()));
  // Tests whether clamp was given, not whether it is true: an explicit false wins over a source
  // that clamps.
  if (*clamp) {
    input.clamp = **clamp;
  } else if (source != nullptr) {
    input.clamp = source->clamp;
  }
  auto step = checked_value(args.step);
  if (!step) return std::unexpected(std::move(step.error()));
  auto min = checked_value(args.min);
  if (!min) return std::unexpected(std::move(min.error()));
  auto max = checked_value(args.max);
  if (!max) return std::unexpected(std::move(max.error()));
  // Step falls back to the source input, while the range falls back to the definition and then to
  // 0 to 1.
  input.step = *step ? *step : (source != nullptr ? source->step : std::nullopt);
  input.min = min->value_or(definition ? definition->min : 0.0f);
  input.max = max->value_or(definition ? definition->max : 1.0f);

  // 11. Options.
  if (definition) input.options = definition->options;

  // 12. Range checks.
  if (input.min > input.max) return fail(kExposedAdd, "minimum must not exceed maximum");
  // Written as a negated comparison so that NaN is refused along with zero and negative steps.
  if (input.step && !(*input.step > 0.0f)) return fail(kExposedAdd, "step must be greater than zero");

  if (bound) built.bound = ParameterRef(*bound);
  return built;
}

Reply handle_graph_exposed_prepare(Session& s, const Json& args) {
  // Runs the same checks as adding, so a request that add would refuse while building fails here
  // with the same error.
  auto built = build_exposed_parameter(s, args);
  if (!built) return std::unexpected(std::move(built.error()));
  return to_json(built->input);
}

Reply handle_graph_exposed_add(Session& s, const Json& args) {
  auto built = build_exposed_parameter(s, args);
  if (!built) return std::unexpected(std::move(built.error()));
  // Type and id are taken out now because the change below moves built->input away before it needs
  // them.
  const std::optional<TypeCode> type = value_kind_type(built->input.default_value.kind());
  if (!type) return fail(kExposedAdd, "input must have a scalar or vector type");
  const std::string id = built->input.id;
  return edit_graph(s, "Expose parameter", std::nullopt, [&](Graph& g) -> Reply {
    g.exposed.push_back(std::move(built->input));
    // Replaces the parameter's function with one that reads the new input by its id; this is the
    // link that handle_graph_exposed_delete looks for.
    if (built->bound)
      if (auto r = set_parameter_function(*built->bound, g.nodes, FunctionGraph::from_variable(id, *type)); !r)
        return std::unexpected(std::move(r.error()));
    return Json(JsonObject::from_entries({{"id", Json(id)}}));
  });
}

Reply handle_graph_exposed_set(Session& s, const Json& json) {
  auto args = read_arguments<ExposedSetArgs>(kSet, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto id = required_id_arg(args->id, kSet);
  if (!id) return std::unexpected(std::move(id.error()));
  const Json* given = args->value;
  if (given == nullptr) return fail(kSet, "`value` is required");
  auto graph = active_graph(std::as_const(s));
  if (!graph) return std::unexpected(std::move(graph.error()));
  const ExposedParameter* input = find_input(**graph, *id);
  if (input == nullptr) return fail(kSet, "no input `" + *id + "`");
  // Reading against the default's kind keeps each value set here the same kind as its input. The
  // default itself is not touched.
  std::optional<Value> value = Value::from_json_arg(input->default_value, *given);
  if (!value)
    return fail(kSet, "`" + *id + "` takes a " + std::string(input->default_value.kind_name()));
  // The merge key holds the id, so values set on two different inputs never share a key. The other
  // edits in these handlers pass none.
  return edit_graph(s, "Set input", "exposed:" + *id, [&](Graph& g) -> Reply {
    g.inputs.insert_or_assign(*id, std::move(*value));
    return Json();
  });
}

Reply handle_graph_exposed_delete(Session& s, const Json& json) {
  auto args = read_arguments<ExposedDeleteArgs>(kExposedDelete, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto id = required_id_arg(args->id, kExposedDelete);
  if (!id) return std::unexpected(std::move(id.error()));
  return edit_graph(s, "Delete input", std::nullopt, [&](Graph& g) -> Reply {
    // An id that matches no input is not an error; the erasures then simply find nothing.
    std::erase_if(g.exposed, [&](const ExposedParameter& e) { return e.id == *id; });
    g.inputs.erase(*id);
    auto bound = [&](const auto& b) { return b.second == *id; };
    auto getter = [&](const auto& f) { return plain_getter_of(f.second, *id); };
    for (std::size_t k = 0; k < g.nodes.size(); ++k) {
      // Searches through a const view first, so that mutable access is taken only for nodes that
      // really lose something.
      const Node& read = std::as_const(g.nodes)[k];
      if (std::ranges::none_of(read.bindings, bound) && std::ranges::none_of(read.functions, getter) &&
          std::ranges::none_of(read.base.functions, getter))
        continue;
      Node& n = g.nodes[k];
      // Removes bindings to the id and functions that only read it. Presets are left alone; their
      // entry for the id is skipped when they are applied.
      std::erase_if(n.bindings, bound);
      std::erase_if(n.functions, getter);
      std::erase_if(n.base.functions, getter);
    }
    return Json();
  });
}

Reply handle_graph_preset_save(Session& s, const Json& args) {
  auto name = required_name_arg(args, kSave);
  if (!name) return std::unexpected(std::move(name.error()));
  return edit_graph(s, "Save preset", std::nullopt, [&](Graph& g) -> Reply {
    // An input left at its default holds no value of its own; the preset
    // still keeps it, so that applying the preset brings it back.
    GraphPreset preset{*name, {}};
    for (const ExposedParameter& e : g.exposed) {
      const auto v = g.inputs.find(e.id);
      preset.values.insert_or_assign(e.id, v != g.inputs.end() ? v->second : e.default_value);
    }
    // Saving under an existing name replaces that preset and moves it to the end: saving "A" over
    // A, B leaves B, A and answers 2.
    std::erase_if(g.presets, [&](const GraphPreset& p) { return p.name == *name; });
    g.presets.push_back(std::move(preset));
    return Json(JsonObject::from_entries({{"presets", Json(static_cast<std::uint64_t>(g.presets.size()))}}));
  });
}

Reply handle_graph_preset_apply(Session& s, const Json& args) {
  auto name = required_name_arg(args, kApply);
  if (!name) return std::unexpected(std::move(name.error()));
  return edit_graph(s, "Apply preset", std::nullopt, [&](Graph& g) -> Reply {
    const auto preset =
        std::find_if(g.presets.begin(), g.presets.end(), [&](const GraphPreset& p) { return p.name == *name; });
    if (preset == g.presets.end()) return fail(kApply, "no preset `" + *name + "`");
    const ValueMap values = preset->values;
    // Skips values whose input is gone or now has another kind. Inputs the preset does not
    // mention, such as those exposed after it was saved, keep their present values.
    for (const auto& [id, value] : values)
      if (const ExposedParameter* e = find_input(g, id); e != nullptr && e->default_value.same_kind(value))
        g.inputs.insert_or_assign(id, value);
    return Json();
  });
}

Reply handle_graph_preset_delete(Session& s, const Json& args) {
  auto name = required_name_arg(args, kPresetDelete);
  if (!name) return std::unexpected(std::move(name.error()));
  return edit_graph(s, "Delete preset", std::nullopt, [&](Graph& g) -> Reply {
    // An unknown name removes nothing and still succeeds, unlike applying, which fails on it.
    std::erase_if(g.presets, [&](const GraphPreset& p) { return p.name == *name; });
    return Json();
  });
}

}  // namespace olv
