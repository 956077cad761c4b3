#pragma once
// Base parameters of a node: output size, pixel format, pixel size, pixel
// ratio, tiling and random seed, each with the mode that says whether it is
// absolute or inherited from the node's input or the parent graph.
#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/function_graph.hpp"
#include "core/value.hpp"
#include "core/vector_types.hpp"

namespace olv {

// How a base parameter is inherited.
enum class Inheritance : std::uint8_t {
  Absolute = 0,
  RelativeToInput = 1,
  RelativeToParent = 2,
};

// The size's own mode, numbered differently from `Inheritance` but written
// with the same three names.
enum class SizeMode : std::uint8_t {
  RelativeToInput = 0,
  RelativeToParent = 1,
  Absolute = 2,
};

// Pixel format of outputs; graphs use the same numbers.
enum class OutputFormat : std::uint8_t {
  Inherit = 0,
  U8 = 1,
  U16 = 2,
  F16 = 3,
  F32 = 4,
};

// The text names of the modes and formats, indexed by their numbers.
inline constexpr std::array<std::string_view, 3> inheritance_names{"absolute", "relativeToInput",
                                                                  "relativeToParent"};
inline constexpr std::array<std::string_view, 3> size_mode_names{"relativeToInput", "relativeToParent",
                                                                "absolute"};
inline constexpr std::array<std::string_view, 5> output_format_names{"inherit", "u8", "u16", "f16", "f32"};

// One of those names; empty for a number outside the enumeration.
std::string_view inheritance_name(Inheritance m) noexcept;
std::string_view output_format_name(OutputFormat f) noexcept;

// The key of one base parameter.
struct BaseParameter {
  enum Key : std::uint8_t {
    OutputSize = 0,
    Format = 1,
    PixelSize = 2,
    PixelRatio = 3,
    Tiling = 4,
    RandomSeed = 5,
  };
  Key key = OutputSize;

  constexpr BaseParameter() = default;
  constexpr BaseParameter(Key k) : key(k) {}

  // Exact, case-sensitive match with one of the six key texts.
  static std::optional<BaseParameter> from_key(std::string_view text) noexcept;

  std::string_view key_text() const noexcept;  // "outputsize" .. "randomseed"
  std::string_view label() const noexcept;     // "Output size" .. "Random seed"
  TypeCode required_type() const noexcept;

  friend constexpr auto operator<=>(BaseParameter, BaseParameter) = default;
};

inline constexpr std::size_t base_parameter_count = 6;

struct BaseParameters {
  SizeMode sizeMode = SizeMode::RelativeToInput;
  Int2 size{0, 0};
  OutputFormat format = OutputFormat::Inherit;
  Inheritance formatMode = Inheritance::Absolute;
  std::int32_t seed = 0;
  Inheritance seedMode = Inheritance::RelativeToInput;
  Float2 pixelSize{1.0f, 1.0f};
  Inheritance pixelSizeMode = Inheritance::RelativeToInput;
  std::map<BaseParameter, FunctionGraph> functions;
  std::array<bool, 2> tiling{true, true};
  Inheritance tilingMode = Inheritance::RelativeToInput;
  std::int32_t pixelRatio = 0;
  Inheritance pixelRatioMode = Inheritance::RelativeToInput;

  bool operator==(const BaseParameters&) const = default;
};

// Checks `value` for the base parameter `key` and stores it in `base`. On
// failure returns the message and leaves `base` unchanged; modes are never
// touched.
std::expected<void, std::string> validate_base_parameter(BaseParameter key, const Value& value,
                                                        BaseParameters& base);

}  // namespace olv
