#pragma once
// The node-graph canvas's gesture in progress (stand-in until the canvas
// state lands; the same names and fields).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/graph.hpp"
#include "engine/canvas_target.hpp"
#include "gui/graph/wire_ref.hpp"
#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/toolkit/core/geometry.hpp"

namespace olv::gui {

// The gesture in progress on the node-graph canvas; `drag::None` when idle.
namespace drag {
struct None {};
struct MoveNodes {
  std::array<float, 2> offset{0.f, 0.f};  // graph units
};
struct Marquee {
  vrell::tk::Vec2 start;  // screen
};
struct WireFromOutput {
  NodeId node = 0;
  std::string port;
  std::optional<WireRef> detached;  // the input the wire was pulled off
};
struct WireFromInput {
  NodeId node = 0;
  std::string port;
};
struct WirePress {
  WireRef wire;
  vrell::tk::Vec2 press;  // screen
};
struct Pan {
  vrell::tk::PointerButton button = vrell::tk::PointerButton::Middle;
};
struct FrameDrag {
  std::uint64_t id = 0;
  FrameContents contents;
  std::array<float, 2> offset{0.f, 0.f};
  bool resize = false;
};
struct PinDrag {
  std::uint64_t id = 0;
  std::array<float, 2> offset{0.f, 0.f};
};
struct CommentDrag {
  std::uint64_t id = 0;
  std::array<float, 2> offset{0.f, 0.f};
};
}  // namespace drag

using CanvasDrag = std::variant<drag::None, drag::MoveNodes, drag::Marquee, drag::WireFromOutput, drag::WireFromInput,
                                drag::WirePress, drag::Pan, drag::FrameDrag, drag::PinDrag, drag::CommentDrag>;

}  // namespace olv::gui
