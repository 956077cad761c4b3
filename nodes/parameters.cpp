/*
 * Fills in, bounds and describes node parameters. Resolving overlays stored values on a
 * definition's defaults and then passes each result through one shared clamping step, which is
 * also used to clamp an existing map in place. Describing looks up one parameter, in an instanced
 * graph, an instance record or the catalogue, and copies its text and default into a
 * self-contained record without clamping that default. The plain-value test links the two
 * describing paths, since it decides in both whether a parameter may be bound.
 */
#include "nodes/parameters.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.hpp"

namespace olv {
namespace {

// The float components of a value of a float kind (float .. float4).
std::span<float> float_components(Value& v) noexcept {
  // Colours are not covered here, so a colour yields an empty span; clamp_value then has no
  // fallback components and uses 0.
  switch (v.kind()) {
    case ValueKind::Float: return {v.as_float(), 1};
    case ValueKind::Float2: return *v.as_float2();
    case ValueKind::Float3: return *v.as_float3();
    case ValueKind::Float4: return *v.as_float4();
    default: return {};
  }
}

std::span<const float> float_components(const Value& v) noexcept {
  return float_components(const_cast<Value&>(v));
}

// The value's own kind picks the rule, not the default's, because a stored value may differ in
// kind from its default. A range counts only when min is below max. For example, an offered 0 .. 1
// has width 1 and admits -16 .. 17.
void clamp_value(const ParameterDefinition& def, Value& v) {
  const float lo_offered = def.min;
  const float hi_offered = def.max;
  const bool ranged = lo_offered < hi_offered;
  const float width = hi_offered - lo_offered;
  const float lo = lo_offered - 16.0f * width;
  const float hi = hi_offered + 16.0f * width;

  switch (v.kind()) {
    case ValueKind::Enum: {
      std::uint32_t& index = *v.as_enum();
      // The emptiness test must come first, because size() - 1 on an empty list would wrap to a
      // huge index and let everything through. With 3 options, index 7 becomes 2.
      if (!def.options.empty()) {
        index = std::min(index, static_cast<std::uint32_t>(def.options.size() - 1));
      } else {
        const std::uint32_t* d = def.default_value.as_enum();
        index = d != nullptr ? *d : 0u;
      }
      return;
    }
    case ValueKind::Color:
      // Finiteness is tested before clamping because std::clamp would pass a NaN through
      // unchanged. Infinities also become 0 rather than the nearer bound.
      for (float& c : *v.as_color()) c = std::isfinite(c) ? std::clamp(c, -16.0f, 17.0f) : 0.0f;
      return;
    case ValueKind::Float:
    case ValueKind::Float2:
    case ValueKind::Float3:
    case ValueKind::Float4: {
      const std::span<const float> fallback = float_components(def.default_value);
      const std::span<float> comps = float_components(v);
      for (std::size_t i = 0; i < comps.size(); ++i) {
        float& c = comps[i];
        // Non-finite components are replaced even when the parameter has no range. The fallback is
        // the default's component at the same position, or 0 when the default has fewer components
        // or is of another kind.
        if (!std::isfinite(c))
          c = i < fallback.size() ? fallback[i] : 0.0f;
        else if (ranged)
          c = std::clamp(c, lo, hi);
      }
      return;
    }
    case ValueKind::Int:
    case ValueKind::Int2: {
      if (!ranged) return;
      const std::span<std::int32_t> comps =
          v.kind() == ValueKind::Int ? std::span<std::int32_t>(v.as_int(), 1)
                                     : std::span<std::int32_t>(*v.as_int2());
      // The bounds are floats, so each integer is compared as a float and rounded back. Without a
      // range, integers stay as they are.
      for (std::int32_t& c : comps)
        c = saturating_round<std::int32_t>(std::clamp(static_cast<float>(c), lo, hi));
      return;
    }
    default:
      return;
  }
}

}  // namespace

bool is_plain_value(const Value& value) noexcept {
  // Kinds are excluded by name, so one newly added to ValueKind counts as plain until it is listed
  // here.
  switch (value.kind()) {
    case ValueKind::Curve:
    case ValueKind::Gradient:
    case ValueKind::Function:
    case ValueKind::PatternGraph:
      return false;
    default:
      return true;
  }
}

void clamp_node_parameters(const NodeDefinition& definition, ValueMap& map) {
  for (const ParameterDefinition& def : definition.parameters) {
    const auto it = map.find(def.id);
    // Absent ids are skipped, so the map never gains entries here.
    if (it != map.end()) clamp_value(def, it->second);
  }
}

ValueMap resolve_node_parameters(const NodeDefinition& definition, const ValueMap& stored) {
  ValueMap map;
  const bool any_kind_default = definition.id == "input_value";
  for (const ParameterDefinition& def : definition.parameters) {
    // Of two definitions of one id, the first gives the value; each clamps it.
    auto [it, fresh] = map.try_emplace(std::string(def.id), def.default_value);
    // The kind is compared while the entry still holds the default, and clamping follows the
    // overlay so that it sees the final value. Where two definitions share an id, both ranges
    // apply in turn: with 0 .. 1 and then 0 .. 10, a stored 20 becomes 17 and stays 17.
    if (fresh)
      if (const auto s = stored.find(def.id); s != stored.end())
        if (s->second.same_kind(it->second) || (any_kind_default && def.id == "default"))
          it->second = s->second;
    clamp_value(def, it->second);
  }
  return map;
}

std::optional<ParameterInfo> node_parameter_list(const PackageDocument& document, const Node& node,
                                                 std::string_view id) {
  if (node.def == "graph_instance") {
    if (const std::optional<GraphRef> ref = document.resolve_instance(node)) {
      const Graph& graph = *ref->graph;
      for (const ExposedParameter& e : graph.exposed) {
        if (e.id != id) continue;
        ParameterInfo info;
        info.id = std::string(id);
        info.label = e.label;
        info.options = e.options;
        const auto stored = graph.inputs.find(id);
        // The graph's own stored input takes precedence over the default recorded with the exposed
        // parameter.
        info.default_value = stored != graph.inputs.end() ? stored->second : e.default_value;
        info.min = e.min;
        info.max = e.max;
        info.bindable = is_plain_value(info.default_value);
        return info;
      }
    }
    // Reached when the reference does not resolve or the resolved graph does not expose the id.
    // The record holds only a value, so the id doubles as the label and the range is set to 0 ..
    // 1.
    if (node.instance) {
      const auto it = node.instance->input_values.find(id);
      if (it != node.instance->input_values.end()) {
        ParameterInfo info;
        info.id = std::string(id);
        info.label = std::string(id);
        info.default_value = it->second;
        info.min = 0.0f;
        info.max = 1.0f;
        info.bindable = is_plain_value(it->second);
        return info;
      }
    }
    // A graph instance never falls through to the catalogue, even for an id its definition there
    // might have.
    return std::nullopt;
  }

  const NodeDefinition* definition = node_definition(node.def);
  if (definition == nullptr) return std::nullopt;
  const ParameterDefinition* p = definition->parameter(id);
  if (p == nullptr) return std::nullopt;
  ParameterInfo info;
  info.id = std::string(p->id);
  info.label = std::string(p->label);
  info.options.assign(p->options.begin(), p->options.end());
  info.default_value = p->default_value;
  // This parameter may hold a value of any kind, so a plain stored value stands in for the
  // catalogue default. It has to be chosen before bindable is worked out below, which tests the
  // value shown.
  if (definition->id == "input_value" && p->id == "default") {
    const auto stored = node.params.find("default");
    if (stored != node.params.end() && is_plain_value(stored->second))
      info.default_value = stored->second;
  }
  info.min = p->min;
  info.max = p->max;
  info.bindable = is_bindable_parameter(*p, info.default_value);
  return info;
}

bool is_bindable_parameter(const ParameterDefinition& p, const Value& default_value) noexcept {
  return !p.resource && is_plain_value(default_value) && p.id != "graph" && p.id != "identifier";
}

ParameterInfo base_parameter_definition(BaseParameter key) {
  ParameterInfo info;
  info.id = std::string(key.key_text());
  info.bindable = true;
  // Where options are given, the value is an Int index into them and min .. max spans the first to
  // the last, so changing a list means changing max too. Format's default 1, for instance, selects
  // "16 bits per channel".
  switch (key.key) {
    case BaseParameter::OutputSize:
      info.label = "Output size";
      info.default_value = Value::of_int2({0, 0});
      info.min = -12.0f;
      info.max = 13.0f;
      break;
    case BaseParameter::Format:
      info.label = "Output format";
      info.default_value = Value::of_int(1);
      info.min = 0.0f;
      info.max = 3.0f;
      info.options = {"8 bits per channel", "16 bits per channel", "16 bit floating point",
                      "32 bit floating point"};
      break;
    case BaseParameter::PixelSize:
      info.label = "Pixel size";
      info.default_value = Value::of_float2({1.0f, 1.0f});
      info.min = 0.001f;
      info.max = 16.0f;
      break;
    case BaseParameter::PixelRatio:
      info.label = "Pixel ratio";
      info.default_value = Value::of_int(0);
      info.min = 0.0f;
      info.max = 1.0f;
      info.options = {"Stretch", "Square"};
      break;
    case BaseParameter::Tiling:
      info.label = "Tiling mode";
      info.default_value = Value::of_int(3);
      info.min = 0.0f;
      info.max = 3.0f;
      info.options = {"No tiling", "Horizontal tiling", "Vertical tiling", "H and V tiling"};
      break;
    case BaseParameter::RandomSeed:
      info.label = "Random seed";
      info.default_value = Value::of_int(0);
      info.min = 0.0f;
      info.max = 1000.0f;
      break;
  }
  return info;
}

}  // namespace olv
