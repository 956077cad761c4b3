#pragma once
// Creating, opening and saving packages: file.new, file.newPackage,
// file.open, file.save and file.saveAs, and the routines behind them that
// start-up, file drops and the other file commands call too.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_error.hpp"
#include "engine/package_dependencies.hpp"
#include "engine/package_paths.hpp"
#include "formats/archive/package_files.hpp"

namespace olv {

class Session;

// Whether the text after the last "." is "olvx", ignoring ASCII case.
bool has_olvx_extension(std::string_view path) noexcept;
// The path unchanged when it ends in ".sbs" (any ASCII case) or is an
// archive path; else the path followed by ".sbs".
std::string with_sbs_extension(std::string_view path);

// A name for a new item of `folder` that no resource of the package (in any
// folder), no sub-folder of `folder` and no graph of `folder` has: `wanted`,
// else "{wanted}_{i}" for the first free i = 1, 2, ...
std::string unique_item_name(const PackageDocument& document, std::string_view folder, std::string_view wanted);

// The files that saving the active package to `path` writes. The document's
// references are made relative to the path's folder for a loose SBS file
// (that folder taken in canonical form, so a path relative to the working
// folder or through a link gives the same text) and kept as they are in an
// archive; the session is not changed.
std::expected<PackageFiles, EngineError> package_files_for_save(const Session& session, std::string_view path);

// Writes the active package to `path`: an archive for an ".olvx" path, else
// the SBS text with its resources beside it. Returns the bytes written (the
// archive, or the SBS text). A loose save that fails part-way can leave
// resource files written.
std::expected<std::uint64_t, EngineError> save_package_to_path(Session& session, std::string_view path);

struct PackageRead {
  PackageDocument document;
  std::vector<std::string> warnings;
};

// A package archive (ZIP bytes, or an archive path) or an SBS document; the
// references of an SBS document read from a path are rebased on it.
std::expected<PackageRead, EngineError> read_package_bytes(std::span<const std::uint8_t> bytes,
                                                           std::string_view path, const PackagePath& where,
                                                           const ReferenceLoader& loader);

// Opens the bytes of a package file as the active package (a portable
// material, a package archive or an SBS document), or activates the open
// package that already has that file. Every host file the package refers to
// is read through `loader`. Nothing changes on failure.
std::expected<void, EngineError> open_package_path(Session& session, std::span<const std::uint8_t> bytes,
                                                   std::optional<std::string_view> path, const PackagePath& where,
                                                   const ReferenceLoader& loader = host_reference_loader());

// Opens the package a path or a library alias names; the file itself is
// read through `loader` too.
std::expected<void, EngineError> open_package_at_path(Session& session, std::string_view path,
                                                      const ReferenceLoader& loader = host_reference_loader());

// {discard?}: reads the active package again from its file or library alias
// in place of the open document. {"path": path or null, "warnings": [...]}.
std::expected<Json, EngineError> handle_file_reload(Session& session, const Json& args,
                                                    const ReferenceLoader& loader);
std::expected<Json, EngineError> handle_file_reload(Session& session, const Json& args);
// {path}: writes the active package to another file that no open package
// has; the session is not changed. {"bytes", "path"}.
std::expected<Json, EngineError> handle_file_save_copy_as(Session& session, const Json& args);

std::expected<Json, EngineError> handle_file_new(Session& session, const Json& args);
// The templates file.new accepts, [{"id", "label"}, ...] in offer order;
// reads neither its arguments nor the session.
std::expected<Json, EngineError> handle_graph_templates(Session& session, const Json& args);
std::expected<Json, EngineError> handle_file_new_package(Session& session, const Json& args);
// {}: opens the atomic sample as a new package. {"graph": its graph's name}.
std::expected<Json, EngineError> handle_file_new_atomic_sample(Session& session, const Json& args);
std::expected<Json, EngineError> handle_file_open(Session& session, const Json& args);
// file.save and file.saveAs.
std::expected<Json, EngineError> handle_file_save(Session& session, const Json& args);

}  // namespace olv
