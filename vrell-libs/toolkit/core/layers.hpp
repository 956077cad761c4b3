#pragma once
// Layers: every shape and widget belongs to one. Orders paint from the
// bottom up (background, middle, foreground, tooltip, debug); within an
// order, layers paint in their z-order, which `Context::move_to_top` changes.
#include <cstdint>
#include <functional>

#include "vrell-libs/toolkit/core/id.hpp"

namespace vrell::tk {

enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };
inline constexpr std::size_t kOrderCount = 5;

struct LayerId {
  Order order = Order::Background;
  Id id;

  static LayerId background() { return {Order::Background, Id::of("background")}; }
  static LayerId middle(Id id) { return {Order::Middle, id}; }
  static LayerId debug() { return {Order::Debug, Id::of("debug")}; }
  // Tooltip and debug layers never take pointer input.
  constexpr bool allows_interaction() const { return order != Order::Tooltip && order != Order::Debug; }
  constexpr bool operator==(const LayerId&) const = default;
};

}  // namespace vrell::tk

template <>
struct std::hash<vrell::tk::LayerId> {
  std::size_t operator()(const vrell::tk::LayerId& l) const noexcept {
    return static_cast<std::size_t>(l.id.value() ^ (static_cast<std::uint64_t>(l.order) << 61));
  }
};
