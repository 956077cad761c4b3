#pragma once
// Material usages: the channel of a material that a graph output feeds
// (base colour, normal, roughness, ...), their lenient lookup by name and the
// texture slots of the 3D preview material.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace olv {

struct UsageEntry {
  std::string_view identifier;  // the text written in documents, e.g. "baseColor"
  std::string_view label;       // display label, e.g. "Base color"
};

inline constexpr std::size_t usage_count = 48;

// The usage table in index order.
extern const std::array<UsageEntry, usage_count> usage_table;

// The index of a usage in the usage table.
struct Usage {
  std::uint8_t index = any_index;

  static constexpr std::uint8_t any_index = 9;

  // Trims Unicode white space, then compares with the identifiers in table
  // order, folding ASCII letters only. No match gives "any".
  static Usage from_name_ignore_case(std::string_view text) noexcept;

  std::string_view identifier() const noexcept { return usage_table[index].identifier; }
  std::string_view label() const noexcept { return usage_table[index].label; }

  friend bool operator==(Usage, Usage) = default;
};

// Texture slots of the 3D preview material.
enum class PreviewSlot : std::uint8_t {
  BaseColor = 0,
  Normal = 1,
  Roughness = 2,
  Metallic = 3,
  Height = 4,
  AmbientOcclusion = 5,
  Emissive = 6,
  Opacity = 7,
};

// The preview slot fed by a usage name (ASCII case ignored, not trimmed);
// none for usages without a slot.
std::optional<PreviewSlot> preview_slot_from_usage(std::string_view text) noexcept;

// Bytewise comparison that folds ASCII letters A-Z and a-z only.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace olv
