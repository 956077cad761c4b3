#pragma once
// System variables ("$pos", "$size", "$tiling", ...) and the lookup of a
// variable name against a machine's user variables and the run's context.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "nodes/function/program.hpp"

namespace olv {

// The system variable's number 0..11, or -1 (also for "$randomseed").
int system_variable_number(std::string_view name) noexcept;
// The same as an optional: nothing for names that are not system variables.
inline std::optional<int> parse_system_variable(std::string_view name) noexcept {
  const int n = system_variable_number(name);
  if (n < 0) return std::nullopt;
  return n;
}

// The value of a variable: a found value is written to `out`, a failure's
// text to `error`.
enum class VariableFound : std::uint8_t { none, value, error };
VariableFound find_variable_value(const FunctionContext& context, std::string_view name,
                                  const FunctionVariables& machine_variables, Value& out,
                                  std::string& error);

}  // namespace olv
