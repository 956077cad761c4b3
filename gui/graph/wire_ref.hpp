#pragma once
// A wire of a canvas named by the input it ends at. An input takes at most
// one wire, so the destination node and port name exactly one connection.
// Node graphs use the node id and the port id; function and FX-map graphs
// their node's number and the input's (or child slot's) number as text.
#include <cstdint>
#include <string>

namespace olv::gui {

struct WireRef {
  std::uint64_t node = 0;
  std::string port;
  bool operator==(const WireRef&) const = default;
};

}  // namespace olv::gui
