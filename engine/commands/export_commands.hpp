#pragma once
// Exporting a graph's outputs as image files: file.export, and the body that
// cooks and encodes them in memory before anything is written.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_error.hpp"
#include "engine/export_settings.hpp"

namespace olv {

class Session;

struct ExportedFile {
  std::string name;  // file name, without folder
  std::vector<std::uint8_t> bytes;
};

// Cooks the graph of `settings` at full size on a copy of the active package
// (with the size override applied) and encodes every connected, selected
// output, in output order. Fails on a repeated file name, an encoder failure,
// or when no output gave a file. Leaves the package as it was.
std::expected<std::vector<ExportedFile>, EngineError> render_output_files(Session& session,
                                                                          const OutputExportSettings& settings);

// The output size logarithms (width, height) an export cooks a graph of
// logarithms `current` at.
Int2 export_size_logarithms(const ExportSize& size, Int2 current) noexcept;

// {dir, ...export settings}: writes the files into `dir` (made when missing)
// only when none of them exists, never replacing a file. {"files": [path]}.
std::expected<Json, EngineError> handle_file_export(Session& session, const Json& args);

}  // namespace olv
