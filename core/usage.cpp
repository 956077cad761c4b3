/*
 * Resolves usage names to rows of a constant table and to texture slots of the preview material.
 * Both lookups scan their table from the front and compare through equals_ignore_ascii_case, but
 * only the usage lookup trims its input first. They also differ on a miss: one falls back to
 * "any", the other returns nothing. A Usage holds just a row number, so the order of the table
 * decides which identifier and label it shows.
 */
#include "core/usage.hpp"

#include "core/text.hpp"

namespace olv {

// Rows must keep their order because a Usage stores the row number, and "any" has to stay at row 9
// to match Usage::any_index. A row beyond usage_count does not compile, but a missing one does and
// leaves an entry with empty texts at the end.
const std::array<UsageEntry, usage_count> usage_table = {{
    {"baseColor", "Base color"},
    {"normal", "Normal"},
    {"roughness", "Roughness"},
    {"metallic", "Metallic"},
    {"height", "Height"},
    {"ambientOcclusion", "Ambient occlusion"},
    {"emissive", "Emissive"},
    {"opacity", "Opacity"},
    {"specular", "Specular"},
    {"any", "Any"},
    {"diffuse", "Diffuse"},
    {"glossiness", "Glossiness"},
    {"specularLevel", "Specular level"},
    {"specularEdgeColor", "Specular edge color"},
    {"anisotropyLevel", "Anisotropy level"},
    {"anisotropyAngle", "Anisotropy angle"},
    {"IOR", "Index of refraction"},
    {"scattering", "Scattering"},
    {"scatteringColor", "Scattering color"},
    {"scatteringDistance", "Scattering distance"},
    {"scatteringDistanceScale", "Scattering distance scale"},
    {"transmissive", "Transmissive"},
    {"translucency", "Translucency"},
    {"absorptionColor", "Absorption color"},
    {"absorptionDistance", "Absorption distance"},
    {"coatOpacity", "Coat opacity"},
    {"coatColor", "Coat color"},
    {"coatRoughness", "Coat roughness"},
    {"coatSpecularLevel", "Coat specular level"},
    {"coatNormal", "Coat normal"},
    {"coatIOR", "Coat index of refraction"},
    {"sheenOpacity", "Sheen opacity"},
    {"sheenColor", "Sheen color"},
    {"sheenRoughness", "Sheen roughness"},
    {"reflection", "Reflection"},
    {"displacement", "Displacement"},
    {"ambient", "Ambient"},
    {"mask", "Mask"},
    {"blendingmask", "Blending mask"},
    {"bump", "Bump"},
    {"user0", "User 0"},
    {"user1", "User 1"},
    {"user2", "User 2"},
    {"user3", "User 3"},
    {"user4", "User 4"},
    {"user5", "User 5"},
    {"user6", "User 6"},
    {"user7", "User 7"},
}};

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  // Bytes of multi-byte UTF-8 characters lie outside A-Z and must match exactly, so accented
  // letters in different case stay different.
  auto fold = [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

Usage Usage::from_name_ignore_case(std::string_view text) noexcept {
  const std::string_view name = trim_unicode(text);
  // For example " ior " is trimmed to "ior" and matches "IOR" at row 16.
  for (std::size_t i = 0; i < usage_table.size(); ++i)
    if (equals_ignore_ascii_case(name, usage_table[i].identifier))
      return Usage{static_cast<std::uint8_t>(i)};
  // Empty and unknown names end here with the default index, so a caller cannot tell them from a
  // literal "any".
  return Usage{};
}

std::optional<PreviewSlot> preview_slot_from_usage(std::string_view text) noexcept {
  struct Entry {
    std::string_view name;
    PreviewSlot slot;
  };
  // Base color and diffuse share one slot. Usages without a row here, such as "specular" or "any",
  // have no slot.
  static constexpr Entry entries[] = {
      {"basecolor", PreviewSlot::BaseColor}, {"diffuse", PreviewSlot::BaseColor},
      {"normal", PreviewSlot::Normal},       {"roughness", PreviewSlot::Roughness},
      {"metallic", PreviewSlot::Metallic},   {"height", PreviewSlot::Height},
      {"ambientOcclusion", PreviewSlot::AmbientOcclusion},
      {"emissive", PreviewSlot::Emissive},   {"opacity", PreviewSlot::Opacity},
  };
  for (const Entry& e : entries)
    if (equals_ignore_ascii_case(text, e.name)) return e.slot;
  return std::nullopt;
}

}  // namespace olv
