/*
 * Carries out the commands that move, rename and disable nodes of the active graph and set their
 * parameters and base parameters. Each handler first reads its arguments and resolves the node ids
 * against the session, so that bad input is refused before an edit starts. The change then runs as
 * a transaction, either here in a callback or through a transact_ helper. The callbacks look up
 * the graph again in the PackageState they are given, since that is the state being edited.
 */
#include "engine/commands/node_edit_commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "core/document_json.hpp"
#include "core/numeric.hpp"
#include "core/text.hpp"
#include "engine/canvas.hpp"
#include "engine/command_catalogue.hpp"
#include "engine/command_failures.hpp"
#include "engine/commands/node_arguments.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_validation.hpp"
#include "engine/json_args.hpp"
#include "nodes/catalogue.hpp"

namespace olv {

namespace {

using Result = std::expected<Json, EngineError>;

using command_helpers::fail;

using command_helpers::no_graph;

// The active graph of the package an edit works on.
std::expected<Graph*, EngineError> edited_graph(PackageState& p) {
  if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
  return &p.document.graphs[p.active_graph];
}

// The pointer leads into the session's own document. Handlers use it to check and convert
// arguments, then pass the id and not the pointer on to the edit.
std::expected<const Node*, EngineError> active_node(const Session& session, NodeId id) {
  const PackageState& p = session.package;
  if (p.active_graph >= p.document.graphs.size()) return std::unexpected(no_graph(p.active_graph));
  const Node* n = p.document.graphs[p.active_graph].find_node(id);
  if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(id)));
  return n;
}

// The test works by exclusion: a kind that is not listed here passes, including one added to
// ValueKind later.
bool is_scalar_or_vector(const Value& v) {
  switch (v.kind()) {
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph: return false;
    default: return true;
  }
}

// ---- graph.node.param: the value a parameter of `node` takes from `value`

std::expected<Value, EngineError> parameter_value(const Session& session, const Node& node, std::string_view param,
                                                  const Json& value) {
  constexpr std::string_view cmd = "graph.node.param";
  // This default may change its kind, so a value that names its own kind is tried first. An
  // untagged value is read in the kind of the current default, or as a float when the node has
  // none yet.
  if (node.def == "input_value" && param == "default") {
    std::optional<Value> v;
    if (auto tagged = Value::from_json_value(value)) {
      v = std::move(*tagged);
    } else {
      auto current = node.params.find("default");
      v = Value::from_json_arg(current != node.params.end() ? current->second : Value::of_float(0.0f), value);
    }
    if (!v || !is_scalar_or_vector(*v)) return fail(cmd, "default must be a scalar or vector value");
    return std::move(*v);
  }
  if (node.def == "graph_instance") {
    // Answered before the instance is resolved, so a node whose graph is missing can still be
    // given another graph name. The name is not looked up here.
    if (param == "graph") {
      if (!value.is_string()) return fail(cmd, "`graph` is a graph name");
      return Value::of_text(*value.if_string());
    }
    const auto graph = session.package.document.resolve_instance(node);
    if (!graph) return fail(cmd, "the instanced graph is missing");
    const auto& exposed = graph->graph->exposed;
    // The other parameters of an instance are the exposed inputs of its graph, and the default of
    // the matching input decides the kind that the JSON is read as.
    const auto input = std::find_if(exposed.begin(), exposed.end(), [&](const ExposedParameter& e) { return e.id == param; });
    if (input == exposed.end()) return std::unexpected(EngineError(no_graph_input_error(param)));
    auto v = Value::from_json_arg(input->default_value, value);
    if (!v) return std::unexpected(EngineError(parameter_kind_error(cmd, param, input->default_value.kind())));
    return std::move(*v);
  }
  const NodeDefinition* def = node_definition(node.def);
  if (def == nullptr) return std::unexpected(EngineError(unknown_node_error(node.def)));
  const ParameterDefinition* p = def->parameter(param);
  if (p == nullptr) return std::unexpected(EngineError(no_parameter_error(cmd, node.def, param)));
  auto v = Value::from_json_arg(p->default_value, value);
  if (!v) return std::unexpected(EngineError(parameter_kind_error(cmd, param, p->default_value.kind())));
  // An index past the last option is lowered to it: with 4 options, 9 becomes 3. The check for
  // empty options keeps size() - 1 from wrapping round to a huge limit. The pointer leads into
  // `v`, so the value is changed in place.
  if (std::uint32_t* e = v->as_enum(); e != nullptr && !p->options.empty())
    *e = std::min<std::uint32_t>(*e, static_cast<std::uint32_t>(p->options.size() - 1));
  return std::move(*v);
}

// ---- graph.node.base

// The prototype value of a base parameter's value form.
Value base_value_form(BaseParameter key) {
  // The result serves as the pattern for Value::from_json_arg: two integers for the output size,
  // two floats for the pixel size and one integer for the other keys.
  switch (key.key) {
    case BaseParameter::OutputSize: return Value::of_int2({0, 0});
    case BaseParameter::PixelSize: return Value::of_float2({1.0f, 1.0f});
    default: return Value::of_int(0);
  }
}

// Returns a reference so that callers can both read and replace the mode. OutputSize falls through
// to seedMode, so a caller must rule that key out before writing; base_current_form does so with a
// branch ahead of each write.
Inheritance& mode_of(BaseParameters& b, BaseParameter key) {
  switch (key.key) {
    case BaseParameter::Format: return b.formatMode;
    case BaseParameter::PixelSize: return b.pixelSizeMode;
    case BaseParameter::PixelRatio: return b.pixelRatioMode;
    case BaseParameter::Tiling: return b.tilingMode;
    default: return b.seedMode;  // RandomSeed; OutputSize has its own kind of mode
  }
}

// Maps by name and not by number, so the two enums need not number their members alike.
SizeMode size_mode_named_as(Inheritance m) {
  switch (m) {
    case Inheritance::Absolute: return SizeMode::Absolute;
    case Inheritance::RelativeToParent: return SizeMode::RelativeToParent;
    default: return SizeMode::RelativeToInput;
  }
}

// Edits a copy of the node's base parameters and hands it over whole at the end, so a bad
// inheritance after a good value leaves the node untouched. The value is applied before the
// inheritance; when both are given, the given mode therefore replaces the kept one.
Result base_current_form(Session& session, NodeId id, const Node& node, std::string_view param, const NodeBaseArgs& args) {
  constexpr std::string_view cmd = "graph.node.base";
  const auto key = BaseParameter::from_key(param);
  if (!key) return fail(cmd, "unknown base parameter");
  BaseParameters base = node.base;

  // The mode to keep when a value is set: an inherited format counts as
  // relative to the input.
  const SizeMode size_mode = base.sizeMode;
  Inheritance mode = mode_of(base, *key);
  if (key->key == BaseParameter::Format && base.format == OutputFormat::Inherit) mode = Inheritance::RelativeToInput;

  if (const Json* value = args.value; value != nullptr) {
    auto v = Value::from_json_arg(base_value_form(*key), *value);
    if (!v) return fail(cmd, "incorrect base parameter type");
    // The copy is passed along because this is the one step through which the value can reach it.
    // The mode saved above is written back afterwards, so setting a value alone keeps the
    // parameter's inheritance.
    if (auto r = validate_base_parameter(*key, *v, base); !r) return fail(cmd, std::move(r.error()));
    if (key->key == BaseParameter::OutputSize) base.sizeMode = size_mode;
    else mode_of(base, *key) = mode;
    // Drops the function held for this key, so that a plain value and a function do not both stand
    // for one parameter.
    base.functions.erase(*key);
  }
  if (const Json* inheritance = args.inheritance; inheritance != nullptr) {
    auto m = read_json_value<Inheritance>(*inheritance);
    if (!m) return std::unexpected(EngineError(invalid_inheritance_error(m.error())));
    if (key->key == BaseParameter::OutputSize) {
      base.sizeMode = size_mode_named_as(*m);
    } else {
      // An Inherit format counts as relative to the input whatever formatMode says, so the new
      // mode would be lost at the next value edit. A concrete format takes its place first:
      // Inherit with a request for Absolute ends as U16 and Absolute.
      if (key->key == BaseParameter::Format && base.format == OutputFormat::Inherit) base.format = OutputFormat::U16;
      mode_of(base, *key) = *m;
    }
  }
  return transact_base_parameter(session, id, std::move(base), "base:" + std::to_string(id) + ":" + std::string(param));
}

// The fields of the several-field form that were given, read before the
// edit; each applies with its side effects in `apply`.
struct LegacyBase {
  std::optional<SizeMode> sizeMode;
  std::optional<Int2> size;
  std::optional<OutputFormat> format;
  std::optional<std::int32_t> seed;
  std::optional<std::array<bool, 2>> tiling;
  std::optional<Inheritance> tilingMode;
  std::optional<std::int32_t> pixelRatio;
  std::optional<Inheritance> pixelRatioMode;

  // The order matters: format, tiling and pixelRatio each switch their mode to Absolute, so
  // tilingMode and pixelRatioMode come after them to win when both are given. Tiling sent together
  // with a RelativeToParent tilingMode keeps the new tiling and ends as RelativeToParent. Fields
  // that are unset leave the node's values alone.
  void apply(BaseParameters& b) const {
    if (sizeMode) b.sizeMode = *sizeMode;
    if (size) {
      b.size = *size;
      b.functions.erase(BaseParameter::OutputSize);
    }
    if (format) {
      b.format = *format;
      b.formatMode = Inheritance::Absolute;
      b.functions.erase(BaseParameter::Format);
    }
    // Unlike a format, a seed leaves its mode as it was, and so does a size above.
    if (seed) {
      b.seed = *seed;
      b.functions.erase(BaseParameter::RandomSeed);
    }
    if (tiling) {
      b.tiling = *tiling;
      b.tilingMode = Inheritance::Absolute;
      b.functions.erase(BaseParameter::Tiling);
    }
    if (tilingMode) b.tilingMode = *tilingMode;
    if (pixelRatio) {
      b.pixelRatio = *pixelRatio;
      b.pixelRatioMode = Inheritance::Absolute;
      b.functions.erase(BaseParameter::PixelRatio);
    }
    if (pixelRatioMode) b.pixelRatioMode = *pixelRatioMode;
  }
};

// The position of a name is taken as the enum's number, so the array must follow the enum's order
// from zero without gaps. Names must match exactly, including case.
template <std::size_t N, class E>
std::optional<E> enum_named(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == text) return static_cast<E>(i);
  return std::nullopt;
}

// Clamps in 64 bits before narrowing, so a huge number cannot wrap: 20 becomes 13 and -30 becomes
// -12. A value that is not stored as an integer gives 0, a float included.
std::int32_t size_exponent(const Json& v) {
  if (v.type() == JsonType::UInt) return static_cast<std::int32_t>(std::min<std::uint64_t>(v.uint_unchecked(), 13));
  if (v.type() == JsonType::Int) return static_cast<std::int32_t>(std::clamp<std::int64_t>(v.int_unchecked(), -12, 13));
  return 0;
}

// The fields differ in strictness. A sizeMode, format, size or seed of the wrong JSON type is
// skipped as if not given, though an unknown sizeMode or format name fails. Tiling, pixelRatio and
// the two inheritance modes fail when they cannot be read.
std::expected<LegacyBase, EngineError> read_legacy_base(const NodeBaseArgs& args) {
  constexpr std::string_view cmd = "graph.node.base";
  LegacyBase out;
  if (const Json* v = args.sizeMode; v != nullptr && v->is_string()) {
    out.sizeMode = enum_named<3, SizeMode>(size_mode_names, *v->if_string());
    if (!out.sizeMode) return fail(cmd, "unknown sizeMode `" + *v->if_string() + "`");
  }
  if (const Json* v = args.format; v != nullptr && v->is_string()) {
    out.format = enum_named<5, OutputFormat>(output_format_names, *v->if_string());
    if (!out.format) return fail(cmd, "unknown format `" + *v->if_string() + "`");
  }
  if (const Json* v = args.size; v != nullptr && v->is_array()) {
    const JsonArray& list = *v->if_array();
    // Missing elements count as 0: [9] gives {9, 0} and an empty list gives {0, 0}. Elements after
    // the second are ignored.
    out.size = Int2{list.size() > 0 ? size_exponent(list[0]) : 0, list.size() > 1 ? size_exponent(list[1]) : 0};
  }
  if (const Json* v = args.seed; v != nullptr) {
    if (auto d = v->as_f64(); d && std::isfinite(*d))
      out.seed = static_cast<std::int32_t>(std::clamp<std::int64_t>(saturating_round<std::int64_t>(*d), 0, 2147483647));
  }
  if (const Json* v = args.tiling; v != nullptr) {
    // A single boolean stands for both directions, so true is read as [true, true].
    if (v->is_bool()) {
      out.tiling = std::array<bool, 2>{v->bool_unchecked(), v->bool_unchecked()};
    } else {
      auto pair = read_json_value<std::array<bool, 2>>(*v);
      if (!pair) return fail(cmd, std::move(pair.error()));
      out.tiling = *pair;
    }
  }
  // Each pair ties a JSON argument to the member it fills, so both modes share one reader and one
  // error path.
  for (const auto& [given, field] : {std::pair{args.tilingMode, &LegacyBase::tilingMode},
                                     std::pair{args.pixelRatioMode, &LegacyBase::pixelRatioMode}}) {
    if (const Json* v = given; v != nullptr) {
      auto m = read_json_value<Inheritance>(*v);
      if (!m) return fail(cmd, std::move(m.error()));
      out.*field = *m;
    }
  }
  if (const Json* v = args.pixelRatio; v != nullptr) {
    auto r = read_json_value<std::int32_t>(*v);
    if (!r) return fail(cmd, std::move(r.error()));
    if (*r != 0 && *r != 1) return fail(cmd, "pixelRatio must be 0 or 1");
    out.pixelRatio = *r;
  }
  return out;
}

}  // namespace

Result handle_node_move(Session& session, const Json& json) {
  constexpr std::string_view cmd = "graph.node.move";
  auto args = read_arguments<NodeMoveArgs>(cmd, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto ids = target_node_ids(session, cmd, json);
  if (!ids) return std::unexpected(std::move(ids.error()));
  const auto by = args->by;
  const auto to = args->to;
  // The callback dereferences `by` whenever `to` is absent, so it relies on this check.
  if (!by && !to) return fail(cmd, "`by` or `to` is required");
  const bool snap = args->snapToGrid;
  const std::set<NodeId> moved(ids->begin(), ids->end());
  return EditTransaction::run(session, "Move nodes", std::nullopt, [&](PackageState& p) -> Result {
    auto graph = edited_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    NodeList& nodes = (*graph)->nodes;
    // The lowest and highest ids give a cheap range test ahead of the set lookup: for ids 4 and 9,
    // node 12 is dropped at once, while node 6 still needs the lookup. An empty set gives the
    // range 1 to 0, which no id fits, so nothing moves.
    const NodeId lo = moved.empty() ? 1 : *moved.begin();
    const NodeId hi = moved.empty() ? 0 : *moved.rbegin();
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      // The id is read through a const view, and mutable access is taken only for a node that will
      // change. Keep the two apart when editing this loop.
      const NodeId id = std::as_const(nodes)[k].id;
      if (id < lo || id > hi || !moved.contains(id)) continue;
      Node& n = nodes[k];
      // `to` wins over `by` and puts all the listed nodes at the same point. With `by` (10, -5), a
      // node at (100, 40) aims for (110, 35) before each coordinate goes through
      // place_canvas_coordinate.
      const Float2 pos = to ? *to : Float2{n.pos[0] + (*by)[0], n.pos[1] + (*by)[1]};
      n.pos = {place_canvas_coordinate(pos[0], snap), place_canvas_coordinate(pos[1], snap)};
    }
    return Json();
  });
}

Result handle_node_rename(Session& session, const Json& json) {
  auto args = read_arguments<NodeRenameArgs>("graph.node.rename", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto id = node_id_or_selection(session, "graph.node.rename", json);
  if (!id) return std::unexpected(std::move(id.error()));
  // A missing label and one made up only of white space both end as an empty label, which clears
  // the old one.
  std::string label = args->label ? std::string(trim_unicode(*args->label)) : "";
  return EditTransaction::run(session, "Rename node", std::nullopt, [&](PackageState& p) -> Result {
    auto graph = edited_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    Node* n = (*graph)->find_node(*id);
    if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(*id)));
    n->label = std::move(label);
    return Json();
  });
}

Result handle_node_disable(Session& session, const Json& json) {
  auto args = read_arguments<NodeDisableArgs>("graph.node.disable", json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto ids = target_node_ids(session, "graph.node.disable", json);
  if (!ids) return std::unexpected(std::move(ids.error()));
  // Without a boolean "disabled" each node is toggled.
  const bool explicit_state = args->disabled.has_value();
  const bool state = args->disabled.value_or(false);
  // The loop below walks the graph's nodes and not the ids, so a repeated id cannot toggle a node
  // twice: [5, 5] flips node 5 once.
  const std::set<NodeId> listed(ids->begin(), ids->end());
  return EditTransaction::run(session, "Disable nodes", std::nullopt, [&](PackageState& p) -> Result {
    auto graph = edited_graph(p);
    if (!graph) return std::unexpected(std::move(graph.error()));
    NodeList& nodes = (*graph)->nodes;
    for (std::size_t k = 0; k < nodes.size(); ++k)
      if (listed.contains(std::as_const(nodes)[k].id)) {
        Node& n = nodes[k];
        // Toggling works node by node, so a mixed selection swaps its states instead of ending in
        // a common one.
        n.disabled = explicit_state ? state : !n.disabled;
      }
    return Json();
  });
}

Result handle_node_param(Session& session, const Json& json) {
  constexpr std::string_view cmd = "graph.node.param";
  auto args = read_arguments<NodeParamArgs>(cmd, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto id = node_id_or_selection(session, cmd, json);
  if (!id) return std::unexpected(std::move(id.error()));
  if (!args->param) return fail(cmd, "`param` is required");
  const Json* value = args->value;
  if (value == nullptr) return fail(cmd, "`value` is required");
  auto node = active_node(session, *id);
  if (!node) return std::unexpected(std::move(node.error()));
  const std::string& name = *args->param;
  // The value is converted against the node as it stands now, because the node's definition, or
  // the graph it instances, decides the kind that is accepted.
  auto v = parameter_value(session, **node, name, *value);
  if (!v) return std::unexpected(std::move(v.error()));
  if (auto problem = validate_value_graphs(*v)) return fail(cmd, std::move(*problem));
  // The last argument names the node and the parameter, as in "param:12:x", so repeated edits of
  // one parameter carry the same key and edits of another carry a different one.
  return transact_set_parameter(session, *id, name, std::move(*v), "param:" + std::to_string(*id) + ":" + name);
}

Result handle_node_base(Session& session, const Json& json) {
  constexpr std::string_view cmd = "graph.node.base";
  auto args = read_arguments<NodeBaseArgs>(cmd, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto id = node_id_or_selection(session, cmd, json);
  if (!id) return std::unexpected(std::move(id.error()));
  auto node = active_node(session, *id);
  if (!node) return std::unexpected(std::move(node.error()));
  if (!(*node)->keeps_base_parameters()) return fail(cmd, "an Output node takes its base parameters from its input");
  // The presence of `param` picks the form. With it only `value` and `inheritance` are used;
  // without it those two are ignored and the separate fields are read.
  if (args->param) return base_current_form(session, *id, **node, *args->param, *args);
  auto fields = read_legacy_base(*args);
  if (!fields) return std::unexpected(std::move(fields.error()));
  // The key names only the node, as in "base:7", so edits in this form share it whichever fields
  // they set. The form with `param` adds the parameter's name and so has a key of its own.
  return EditTransaction::run_unless_merged(session, "Set base parameters", "base:" + std::to_string(*id),
                              [&](PackageState& p) -> Result {
                                auto graph = edited_graph(p);
                                if (!graph) return std::unexpected(std::move(graph.error()));
                                Node* n = (*graph)->find_node(*id);
                                if (n == nullptr) return std::unexpected(EngineError(GraphError::no_node(*id)));
                                fields->apply(n->base);
                                return Json();
                              });
}

}  // namespace olv
