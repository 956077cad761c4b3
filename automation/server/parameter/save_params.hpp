#pragma once
// Where to save the package.
#include "automation/server/parameter/tool_params.hpp"
#include "engine/commands/file_commands.hpp"

namespace olv {

// file.save's arguments (the package.save method reads them as such),
// described for the tool's schema.
struct SaveParams : FileSaveArgs {};

template <>
struct JsonRecord<SaveParams> {
  static constexpr std::string_view name = "SaveParams";
  static constexpr auto fields = std::tuple{
      param_field("path", &SaveParams::path, "Optional path relative to the write root, with an .sbs or .olvx extension"),
  };
};

// Compiled once, in automation/server/parameter/tool_params.cpp.
OLV_JSON_RECORD_CODEC(extern template, SaveParams);

}  // namespace olv
