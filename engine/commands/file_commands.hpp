#pragma once
// Creating, opening and saving packages: file.new, file.newPackage,
// file.open, file.save and file.saveAs, and the routines behind them that
// start-up, file drops and the other file commands call too.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_args.hpp"
#include "engine/file_stamp.hpp"
#include "engine/command_error.hpp"
#include "engine/package_dependencies.hpp"
#include "engine/package_paths.hpp"
#include "formats/archive/package_files.hpp"

namespace olv {

class Session;

// ---- arguments
// The size of file.new's graph in pixels: 1024 when absent, not a number,
// negative or not finite; else the number rounded to a whole one and clamped
// to 16 .. 8192. The graph takes the power of two at or below it.
struct NewGraphSizeArg {
  static ArgStatus take(const Json* value, std::uint64_t& out);
  template <class W>
  static void write(W& w, std::uint64_t v) {
    w.u64(v);
  }
};

// file.new: kind "material" (default) or "function", refused otherwise by
// the handler; template default "pbr"; name default the template's label
// with spaces as underscores.
struct FileNewArgs {
  std::optional<std::string> name;
  std::optional<std::string> folder;
  std::optional<std::string> kind;
  std::optional<std::string> templateId;
  std::uint64_t size = 1024;
};
template <>
struct JsonRecord<FileNewArgs> {
  static constexpr std::string_view name = "FileNewArgs";
  static constexpr std::string_view summary = "adds a new graph to the package and opens it";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("name", &FileNewArgs::name, "?"),
      arg_field<TextArg>("folder", &FileNewArgs::folder, "?"),
      arg_field<TextArg>("kind", &FileNewArgs::kind, "? (material|function)"),
      arg_field<TextArg>("template", &FileNewArgs::templateId, "? (see graph.templates)"),
      arg_field<NewGraphSizeArg>("size", &FileNewArgs::size, "? (px, 16 to 8192, rounded down to a power of two)"),
  };
};

// file.newPackage: the package's name (default "Untitled package"), not
// offered in the help.
struct FileNewPackageArgs {
  std::optional<std::string> name;
};
template <>
struct JsonRecord<FileNewPackageArgs> {
  static constexpr std::string_view name = "FileNewPackageArgs";
  static constexpr std::string_view summary = "opens a new empty package";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("name", &FileNewPackageArgs::name).unlisted(),
  };
};

// file.open: the file or library alias (refused without a text).
struct FileOpenArgs {
  std::optional<std::string> path;
};
template <>
struct JsonRecord<FileOpenArgs> {
  static constexpr std::string_view name = "FileOpenArgs";
  static constexpr std::string_view summary =
      "opens an SBS or Olvenic package; returns `warnings` and `path` (null when unsupported content requires Save "
      "As)";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &FileOpenArgs::path),
  };
};

// file.save: the target (default the package's own file); file.saveAs the
// same with the path asked for.
struct FileSaveArgs {
  std::optional<std::string> path;
  // Replaces the package's file even when another program wrote it since.
  bool overwrite = false;
};
template <>
struct JsonRecord<FileSaveArgs> {
  static constexpr std::string_view name = "FileSaveArgs";
  static constexpr std::string_view summary =
      "saves .sbs with adjacent resources or an independent .olvx archive";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &FileSaveArgs::path, "?"),
      arg_field<TrueFlagArg>("overwrite", &FileSaveArgs::overwrite, "?: bool"),
  };
};
struct FileSaveAsArgs : FileSaveArgs {};
template <>
struct JsonRecord<FileSaveAsArgs> {
  static constexpr std::string_view name = "FileSaveAsArgs";
  static constexpr std::string_view summary = "saves the package under a new name";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &FileSaveAsArgs::path),
  };
};

// file.reload: unsaved edits go only when `discard` is the JSON value true.
struct FileReloadArgs {
  bool discard = false;
};
template <>
struct JsonRecord<FileReloadArgs> {
  static constexpr std::string_view name = "FileReloadArgs";
  static constexpr std::string_view summary =
      "reloads the current package; unsaved changes require explicit discard";
  static constexpr auto fields = std::tuple{
      arg_field<TrueFlagArg>("discard", &FileReloadArgs::discard, "?: bool"),
  };
};

// file.saveCopyAs: the target, refused when missing or blank.
struct FileSaveCopyAsArgs {
  std::optional<std::string> path;
};
template <>
struct JsonRecord<FileSaveCopyAsArgs> {
  static constexpr std::string_view name = "FileSaveCopyAsArgs";
  static constexpr std::string_view summary =
      "writes an SBS or Olvenic copy without changing the current path or saved state";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("path", &FileSaveCopyAsArgs::path),
  };
};

// graph.templates and file.newAtomicSample take no arguments.
struct GraphTemplatesArgs {};
template <>
struct JsonRecord<GraphTemplatesArgs> {
  static constexpr std::string_view name = "GraphTemplatesArgs";
  static constexpr std::string_view summary = "lists the templates file.new accepts";
  static constexpr auto fields = std::tuple{};
};
struct FileNewAtomicSampleArgs {};
template <>
struct JsonRecord<FileNewAtomicSampleArgs> {
  static constexpr std::string_view name = "FileNewAtomicSampleArgs";
  static constexpr std::string_view summary = "opens an original graph made only of native primitives";
  static constexpr auto fields = std::tuple{};
};

// Whether the text after the last "." is "olvx", ignoring ASCII case.
bool has_olvx_extension(std::string_view path) noexcept;
// The path unchanged when it ends in ".sbs" (any ASCII case) or is an
// archive path; else the path followed by ".sbs".
std::string with_sbs_extension(std::string_view path);
// Whether `path` (links followed) is a device, a FIFO or a socket: a save
// writes through it, as one SBS text holding the resources, never beside it.
bool is_stream_target(std::string_view path);
// The file a save to `path` writes: `path` itself when it is a stream
// target, else with_sbs_extension(path). A path that names no file, empty
// or ending in a folder ("out/", "out/." or "out/.."), is refused: the
// extension would become the whole file name, a hidden ".sbs" in the folder.
std::expected<std::string, std::string> sbs_save_target(std::string_view path);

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
// The same for `document` in place of the active package.
std::expected<PackageFiles, EngineError> package_files_for_save(PackageDocument document, std::string_view path);

// Writes the files of a save to `target`: the archive for an ".olvx" path,
// the one SBS text through a stream target, else the SBS text with its
// resources beside it (write_adjacent_resources). Temporaries that ended
// writers of `target` left go first. Returns the bytes written (the archive,
// or the SBS text). A symbolic link at `target` is followed: the file it
// leads to is written and the link stays. `stamp`, when given, receives the
// stamp of the file written (none for a stream target): that of the save's
// own file, even when another program replaces it a moment later.
std::expected<std::uint64_t, FormatError> write_package_files(const std::filesystem::path& target,
                                                              const PackageFiles& files,
                                                              std::optional<FileStamp>* stamp = nullptr);

// Writes the active package to `path` (package_files_for_save, then
// write_package_files) and logs the save's warnings.
std::expected<std::uint64_t, EngineError> save_package_to_path(Session& session, std::string_view path,
                                                               std::optional<FileStamp>* stamp = nullptr);

// The stamp of the regular file at `path`; none when there is none.
std::optional<FileStamp> file_stamp_of(const std::string& path);

// Whether the active package may be saved to `target` (in the form the open
// packages keep their paths in): not onto another open package's file, and
// not onto its own file when another program wrote that since it was opened,
// saved or reloaded here (`now`: the target's stamp at present) unless
// `overwrite`. The refusal's text names `shown` and ends with `remedy`, what
// the user can do about another program's save.
std::expected<void, std::string> check_save_target(const Session& session, std::string_view target,
                                                   std::string_view shown, const std::optional<FileStamp>& now,
                                                   bool overwrite, std::string_view remedy);
// After a save of the active package to `target`: that is its file now, as
// `stamp` found it just written, and the package is saved.
void note_package_saved(Session& session, std::string target, std::optional<FileStamp> stamp);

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

// Opens bytes that came without a file of their own (a dropped file's
// content) as the active package under `name`, which names the package when
// its text has none and tells an archive by ".olvx". The package keeps no
// path, so saving it asks for one. Nothing changes on failure.
std::expected<void, EngineError> open_package_bytes_named(Session& session, std::span<const std::uint8_t> bytes,
                                                          std::string_view name,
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
