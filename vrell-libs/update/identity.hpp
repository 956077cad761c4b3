#pragma once
// The app's static identity record, built once by the application shell and
// lent to every part of the self-updater.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vrell::update {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct AppIdentity {
  std::string_view id{};            // "olvenic": folder names, pins key
  std::string_view display_name{};  // "Olvenic"
  std::string_view tagline{};
  std::string_view repository{};    // GitHub "owner/repository"
  std::span<const std::string_view> former_names{};
  std::string_view developer{};
  std::optional<std::span<const std::uint8_t>> icon{};  // encoded image bytes
  std::optional<Rgb> accent{};
};

}  // namespace vrell::update
