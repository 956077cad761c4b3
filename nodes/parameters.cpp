#include "nodes/parameters.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numeric.hpp"

namespace olv {
namespace {

// The float components of a value of a float kind (float .. float4).
std::span<float> float_components(Value& v) noexcept {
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
      if (!def.options.empty()) {
        index = std::min(index, static_cast<std::uint32_t>(def.options.size() - 1));
      } else {
        const std::uint32_t* d = def.default_value.as_enum();
        index = d != nullptr ? *d : 0u;
      }
      return;
    }
    case ValueKind::Color:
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
    if (it != map.end()) clamp_value(def, it->second);
  }
}

ValueMap resolve_node_parameters(const NodeDefinition& definition, const ValueMap& stored) {
  ValueMap map;
  for (const ParameterDefinition& def : definition.parameters)
    map.try_emplace(std::string(def.id), def.default_value);
  const bool any_kind_default = definition.id == "input_value";
  for (const auto& [id, value] : stored) {
    const auto it = map.find(id);
    if (it == map.end()) continue;
    if (value.same_kind(it->second) || (any_kind_default && id == "default")) it->second = value;
  }
  clamp_node_parameters(definition, map);
  return map;
}

}  // namespace olv
