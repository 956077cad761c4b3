/*
 * Looks up the texts, labels and types of base parameters in one table and checks values before
 * they enter a `BaseParameters`. Validation first compares the value's kind with the type the
 * table gives for the key, then applies that key's own range rule. It writes to the target only
 * after these checks, so a failed call changes nothing.
 */
#include "core/base_parameters.hpp"

#include <algorithm>
#include <cmath>

namespace olv {

namespace {

// The bound check makes a number without a name give an empty view: an `Inheritance` of 7 is past
// the three names.
template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) noexcept {
  const auto k = static_cast<std::size_t>(v);
  return k < N ? names[k] : std::string_view();
}

}  // namespace

std::string_view inheritance_name(Inheritance m) noexcept { return name_of(m, inheritance_names); }
std::string_view output_format_name(OutputFormat f) noexcept { return name_of(f, output_format_names); }

namespace {

struct KeyInfo {
  std::string_view key;
  std::string_view label;
  TypeCode::Member type;
};

// Indexed by `BaseParameter::Key`, so the rows must keep the order of that enumeration. `from_key`
// also turns the row number back into a key.
constexpr KeyInfo key_info[base_parameter_count] = {
    {"outputsize", "Output size", TypeCode::Integer2},
    {"format", "Output format", TypeCode::Integer},
    {"pixelsize", "Pixel size", TypeCode::Float2},
    {"pixelratio", "Pixel ratio", TypeCode::Integer},
    {"tiling", "Tiling mode", TypeCode::Integer},
    {"randomseed", "Random seed", TypeCode::Integer},
};

// The type code of the value kinds a base parameter can take at all.
std::optional<std::uint32_t> kind_code(ValueKind k) noexcept {
  // Enum values count as integers, so they pass the type check for keys such as the format or
  // tiling. Kinds without a case give no code, and the caller rejects them.
  switch (k) {
    case ValueKind::Float2: return TypeCode::Float2;
    case ValueKind::Int: return TypeCode::Integer;
    case ValueKind::Int2: return TypeCode::Integer2;
    case ValueKind::Enum: return TypeCode::Integer;
    default: return std::nullopt;
  }
}

// The finite check rejects NaN and infinity. Zero is excluded, 8192 itself is allowed.
bool valid_pixel_size_component(float v) noexcept {
  return std::isfinite(v) && v > 0.0f && v <= 8192.0f;
}

}  // namespace

std::optional<BaseParameter> BaseParameter::from_key(std::string_view text) noexcept {
  for (std::size_t i = 0; i < base_parameter_count; ++i)
    if (key_info[i].key == text) return BaseParameter(static_cast<Key>(i));
  return std::nullopt;
}

// These three lookups have no bound check: the key must be one of the six in the enumeration.
std::string_view BaseParameter::key_text() const noexcept { return key_info[key].key; }
std::string_view BaseParameter::label() const noexcept { return key_info[key].label; }
TypeCode BaseParameter::required_type() const noexcept { return key_info[key].type; }

std::expected<void, std::string> validate_base_parameter(BaseParameter key, const Value& value,
                                                        BaseParameters& base) {
  const auto code = kind_code(value.kind());
  if (!code || *code != key.required_type().code())
    return std::unexpected(std::string(key.label()) + " requires " +
                           std::string(key.required_type().name()));
  // Also the answer when the typed accessor returns null despite a matching type code.
  const auto out_of_range = [&] {
    return std::unexpected(std::string(key.label()) + " is outside its supported range");
  };
  switch (key.key) {
    case BaseParameter::OutputSize: {
      const Int2* v = value.as_int2();
      if (!v) return out_of_range();
      // Sizes are clamped, not rejected: {20, -20} is stored as {13, -12}.
      base.size = {std::clamp((*v)[0], -12, 13), std::clamp((*v)[1], -12, 13)};
      return {};
    }
    case BaseParameter::Format: {
      const std::int32_t* v = value.as_int();
      if (!v) return out_of_range();
      if (*v < 0 || *v > 3) return std::unexpected(std::string("Output format must be between 0 and 3"));
      // Shifted by one because `OutputFormat` 0 is `Inherit`: value 0 becomes `U8`, 2 becomes
      // `F16` and 3 becomes `F32`. A value can therefore never select `Inherit`.
      base.format = static_cast<OutputFormat>(*v + 1);
      return {};
    }
    case BaseParameter::PixelSize: {
      const Float2* v = value.as_float2();
      if (!v) return out_of_range();
      if (!valid_pixel_size_component((*v)[0]) || !valid_pixel_size_component((*v)[1]))
        return std::unexpected(std::string(
            "Pixel size components must be finite and between 0 and 8192, excluding zero"));
      base.pixelSize = *v;
      return {};
    }
    case BaseParameter::PixelRatio: {
      const std::int32_t* v = value.as_int();
      if (!v || *v < 0 || *v > 1) return out_of_range();
      base.pixelRatio = *v;
      return {};
    }
    case BaseParameter::Tiling: {
      const std::int32_t* v = value.as_int();
      if (!v || *v < 0 || *v > 3) return out_of_range();
      // Bit 0 goes to the first axis and bit 1 to the second: 0 tiles neither, 1 gives {true,
      // false}, 2 gives {false, true} and 3 tiles both.
      base.tiling = {(*v & 1) != 0, (*v & 2) != 0};
      return {};
    }
    case BaseParameter::RandomSeed: {
      const std::int32_t* v = value.as_int();
      if (!v) return out_of_range();
      // Any 32-bit integer is a valid seed, negative ones included.
      base.seed = *v;
      return {};
    }
  }
  return out_of_range();
}

}  // namespace olv
