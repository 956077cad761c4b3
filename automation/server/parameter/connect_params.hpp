/*
 * Holds both ends of a wire: the node ids are required, the ports may be left out.
 */
#pragma once
// One wire between two nodes.
#include "automation/server/parameter/tool_params.hpp"

namespace olv {

struct ConnectParams {
  // Zero is only the struct's initial value; a call that omits the id fails to read instead of
  // meaning node 0.
  std::uint64_t from = 0;
  // An absent port is omitted when the record is written, not sent as an empty string.
  std::optional<std::string> fromPort;
  std::uint64_t to = 0;
  std::optional<std::string> toPort;
};

template <>
struct JsonRecord<ConnectParams> {
  static constexpr std::string_view name = "ConnectParams";
  static constexpr auto fields = std::tuple{
      param_field("from", &ConnectParams::from, "Source node id"),
      param_field("fromPort", &ConnectParams::fromPort, "Source output port id (default: its first output)"),
      param_field("to", &ConnectParams::to, "Target node id"),
      param_field("toPort", &ConnectParams::toPort, "Target input port id (default: its first input)"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, ConnectParams);

}  // namespace olv
