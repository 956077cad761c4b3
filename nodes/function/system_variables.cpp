/*
 * Turns a variable name into a value for a running function. A system name first becomes a number,
 * which serves as enum value and as index into both the name list and the table of expected types,
 * so all three must keep one order. $pos, $size and $sizelog2 are worked out from the context's
 * own fields; the other system names are read from the context's variables, checked, and given a
 * default when absent. A name that is not a system name is looked up in the machine's variables
 * first, then in the context's.
 */
#include "nodes/function/system_variables.hpp"

#include <cmath>
#include <initializer_list>

#include "nodes/function/values.hpp"

namespace olv {
namespace {

constexpr std::string_view kSystemVariableNames[] = {"$normalformat", "$tiling", "$pixelratio", "$uvtile",
                                      "$physicalsize", "$size",   "$sizelog2",   "$time",
                                      "$pos",          "$depth",  "$depthpow2",  "$number"};

// In a namespace of their own, so the short names do not leak into the file;
// they are written Sys::name.
namespace sysvar {
enum Sys { normalformat, tiling, pixelratio, uvtile, physicalsize, size, sizelog2, time, pos,
           depth, depthpow2, number };
}  // namespace sysvar
using sysvar::Sys;

std::string must_be_finite(std::string_view name) {
  return "system variable `" + std::string(name) + "` must be finite";
}

// `v` into `out` unless it is of a float kind with a NaN or infinite component.
VariableFound finite_float_value(std::string_view name, const Value& v, Value& out,
                                 std::string& error) {
  FloatLanes lanes;
  // Kinds that do not convert to float lanes skip the test and are copied as they are.
  if (try_float_lanes(v, lanes)) {
    const int n = value_component_count(v);
    for (int i = 0; i < n; ++i)
      if (!std::isfinite(lanes[i])) {
        error = must_be_finite(name);
        return VariableFound::error;
      }
  }
  out = v;
  return VariableFound::value;
}

}  // namespace

int system_variable_number(std::string_view name) noexcept {
  if (name.empty() || name[0] != '$') return -1;
  // By length first: at most three names to compare, each of a known size.
  auto either = [&](std::initializer_list<Sys> candidates) {
    for (Sys c : candidates)
      if (name == kSystemVariableNames[c]) return static_cast<int>(c);
    return -1;
  };
  // The length includes the dollar sign, so "$size" and "$time" both have 5. A new name needs an
  // entry under its own length here, or it will be treated as a user variable.
  switch (name.size()) {
    case 4: return either({Sys::pos});
    case 5: return either({Sys::size, Sys::time});
    case 6: return either({Sys::depth});
    case 7: return either({Sys::tiling, Sys::uvtile, Sys::number});
    case 9: return either({Sys::sizelog2});
    case 10: return either({Sys::depthpow2});
    case 11: return either({Sys::pixelratio});
    case 13: return either({Sys::normalformat, Sys::physicalsize});
    default: return -1;
  }
}

VariableFound find_variable_value(const FunctionContext& ctx, std::string_view name,
                                  const FunctionVariables& machine, Value& out,
                                  std::string& error) {
  const int sys = system_variable_number(name);
  if (sys < 0) {
    const Value* v = machine.find(name);
    // The machine's own variable hides one of the same name in the context.
    if (v == nullptr) v = ctx.variable(name);
    if (v == nullptr) return VariableFound::none;
    out = *v;
    return VariableFound::value;
  }
  switch (sys) {
    case Sys::pos:
      if (ctx.kind == FunctionEvalKind::value) return VariableFound::none;
      if (!std::isfinite(ctx.position[0]) || !std::isfinite(ctx.position[1])) {
        error = must_be_finite(name);
        return VariableFound::error;
      }
      out = Value::of_float2({ctx.position[0], ctx.position[1]});
      return VariableFound::value;
    case Sys::size:
      return finite_float_value(name, Value::of_float2({ctx.size[0], ctx.size[1]}), out, error);
    case Sys::sizelog2:
      // A side of 0 has a logarithm of minus infinity and so ends in the error; 256 by 512 gives
      // (8, 9).
      return finite_float_value(
          name, Value::of_float2({std::log2(ctx.size[0]), std::log2(ctx.size[1])}), out, error);
    case Sys::depth: case Sys::depthpow2: case Sys::number:
      // Outside pattern runs these three count as not found, even if the context holds a variable
      // of that name.
      if (ctx.kind != FunctionEvalKind::pattern) return VariableFound::none;
      break;
    default:
      break;
  }
  struct Row {
    std::uint32_t type;
    const char* type_name;
  };
  // Indexed by Sys; the numbers are the codes value_type_code returns, such as 16 for an integer
  // and 512 for a float2.
  static constexpr Row rows[] = {
      {16, "Integer"}, {16, "Integer"}, {16, "Integer"}, {32, "Integer2"}, {1024, "Float3"},
      {512, "Float2"}, {512, "Float2"}, {256, "Float"},  {512, "Float2"},  {256, "Float"},
      {256, "Float"},  {256, "Float"},
  };
  const Value* present = ctx.variable(name);
  // An absent variable is not an error: $tiling follows the context's flag as 3 or 0, $depthpow2
  // is 1, and the rest are zero of their type.
  if (present == nullptr) {
    switch (sys) {
      case Sys::tiling: out = Value::of_int(ctx.tiling ? 3 : 0); break;
      case Sys::uvtile: out = Value::of_int2({0, 0}); break;
      case Sys::physicalsize: out = Value::of_float3({0.f, 0.f, 0.f}); break;
      case Sys::depthpow2: out = Value::of_float(1.0f); break;
      case Sys::time: case Sys::depth: case Sys::number: out = Value::of_float(0.0f); break;
      default: out = Value::of_int(0); break;
    }
    return VariableFound::value;
  }
  const Row& row = rows[sys];
  if (value_type_code(*present) != row.type) {
    error = "system variable `" + std::string(name) + "` has the wrong type; expected " +
            row.type_name;
    return VariableFound::error;
  }
  if (const std::int32_t* i = present->as_int()) {
    if (sys == Sys::tiling && (*i < 0 || *i > 3)) {
      error = "$tiling must be between 0 and 3";
      return VariableFound::error;
    }
    if (sys == Sys::pixelratio && *i != 0 && *i != 1) {
      error = "$pixelratio must be 0 or 1";
      return VariableFound::error;
    }
  }
  return finite_float_value(name, *present, out, error);
}

}  // namespace olv
