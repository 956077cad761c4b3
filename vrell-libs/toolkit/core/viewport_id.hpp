#pragma once
// A viewport is one OS window; the main window is `ViewportId::root()`.
// All viewports share one toolkit context (memory, ids, focus, popups,
// drag payloads, textures); each has its own input and paint list.
#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

#include "vrell-libs/toolkit/core/id.hpp"

namespace vrell::tk {

struct ViewportId {
  std::uint64_t value = 0;
  static constexpr ViewportId root() { return {0}; }
  // A viewport named by a text; never the root.
  static constexpr ViewportId of(std::string_view name) {
    const std::uint64_t v = Id::of(name).value();
    return {v == 0 ? 1 : v};
  }
  constexpr bool operator==(const ViewportId&) const = default;
  constexpr auto operator<=>(const ViewportId&) const = default;
};

}  // namespace vrell::tk

template <>
struct std::hash<vrell::tk::ViewportId> {
  std::size_t operator()(vrell::tk::ViewportId v) const noexcept { return static_cast<std::size_t>(v.value); }
};
