#pragma once

#include <optional>

#include "core/value.hpp"

namespace olv {

// The type code a value of kind `kind` has as a function variable: colours
// are Float4 and enums Integer; none for the kinds that are not variables
// (curves, gradients, functions, pattern graphs).
constexpr std::optional<TypeCode> variable_type_code(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Float: return TypeCode::Float;
    case ValueKind::Float2: return TypeCode::Float2;
    case ValueKind::Float3: return TypeCode::Float3;
    case ValueKind::Float4: return TypeCode::Float4;
    case ValueKind::Int: return TypeCode::Integer;
    case ValueKind::Int2: return TypeCode::Integer2;
    case ValueKind::Int3: return TypeCode::Integer3;
    case ValueKind::Int4: return TypeCode::Integer4;
    case ValueKind::Bool: return TypeCode::Boolean;
    case ValueKind::Color: return TypeCode::Float4;
    case ValueKind::Enum: return TypeCode::Integer;
    case ValueKind::Text: return TypeCode::String;
    default: return std::nullopt;
  }
}

}  // namespace olv
