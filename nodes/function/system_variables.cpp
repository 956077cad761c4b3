#include "nodes/function/system_variables.hpp"

#include <cmath>

#include "nodes/function/values.hpp"

namespace olv {
namespace {

constexpr std::string_view names[] = {"$normalformat", "$tiling", "$pixelratio", "$uvtile",
                                      "$physicalsize", "$size",   "$sizelog2",   "$time",
                                      "$pos",          "$depth",  "$depthpow2",  "$number"};

enum Sys { normalformat, tiling, pixelratio, uvtile, physicalsize, size, sizelog2, time, pos,
           depth, depthpow2, number };

std::string must_be_finite(std::string_view name) {
  return "system variable `" + std::string(name) + "` must be finite";
}

VariableLookup finite_float_value(std::string_view name, Value v) {
  FloatLanes lanes;
  if (try_float_lanes(v, lanes)) {
    for (int i = 0; i < value_component_count(v); ++i)
      if (!std::isfinite(lanes[i])) return must_be_finite(name);
  }
  return v;
}

}  // namespace

int system_variable_number(std::string_view name) noexcept {
  if (name.size() < 4 || name.size() > 13 || name[0] != '$') return -1;
  for (int i = 0; i < 12; ++i)
    if (names[i] == name) return i;
  return -1;
}

VariableLookup system_variable_value(const FunctionContext& ctx, std::string_view name,
                                     const FunctionVariables& machine) {
  const int sys = system_variable_number(name);
  if (sys < 0) {
    if (const Value* v = machine.find(name)) return *v;
    if (const Value* v = ctx.variable(name)) return *v;
    return std::monostate{};
  }
  switch (sys) {
    case pos:
      if (ctx.kind == FunctionEvalKind::value) return std::monostate{};
      return finite_float_value(name, Value::of_float2({ctx.position[0], ctx.position[1]}));
    case size:
      return finite_float_value(name, Value::of_float2({ctx.size[0], ctx.size[1]}));
    case sizelog2:
      return finite_float_value(
          name, Value::of_float2({std::log2(ctx.size[0]), std::log2(ctx.size[1])}));
    case depth: case depthpow2: case number:
      if (ctx.kind != FunctionEvalKind::pattern) return std::monostate{};
      break;
    default:
      break;
  }
  struct Row {
    std::uint32_t type;
    const char* type_name;
  };
  static constexpr Row rows[] = {
      {16, "Integer"}, {16, "Integer"}, {16, "Integer"}, {32, "Integer2"}, {1024, "Float3"},
      {512, "Float2"}, {512, "Float2"}, {256, "Float"},  {512, "Float2"},  {256, "Float"},
      {256, "Float"},  {256, "Float"},
  };
  const Value* present = ctx.variable(name);
  if (present == nullptr) {
    switch (sys) {
      case tiling: return Value::of_int(ctx.tiling ? 3 : 0);
      case uvtile: return Value::of_int2({0, 0});
      case physicalsize: return Value::of_float3({0.f, 0.f, 0.f});
      case depthpow2: return Value::of_float(1.0f);
      case time: case depth: case number: return Value::of_float(0.0f);
      default: return Value::of_int(0);
    }
  }
  const Row& row = rows[sys];
  if (value_type_code(*present) != row.type)
    return "system variable `" + std::string(name) + "` has the wrong type; expected " +
           row.type_name;
  if (const std::int32_t* i = present->as_int()) {
    if (sys == tiling && (*i < 0 || *i > 3)) return std::string("$tiling must be between 0 and 3");
    if (sys == pixelratio && *i != 0 && *i != 1) return std::string("$pixelratio must be 0 or 1");
  }
  return finite_float_value(name, *present);
}

}  // namespace olv
