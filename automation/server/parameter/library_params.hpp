#pragma once
// A filter over the node library.
#include "automation/server/parameter/tool_params.hpp"
#include "engine/commands/library_commands.hpp"

namespace olv {

// library.list's arguments, described for the tool's schema.
struct LibraryParams : LibraryListArgs {};

template <>
struct JsonRecord<LibraryParams> {
  static constexpr std::string_view name = "LibraryParams";
  static constexpr auto fields = std::tuple{
      param_field("filter", &LibraryParams::filter, "Only nodes whose id or label contains this text"),
      param_field("category", &LibraryParams::category, "Library category, such as \"Atomic nodes\" or \"Graph items\""),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, LibraryParams);

}  // namespace olv
