// Host-facing operations of the headless backend: opening and saving
// packages, importing bitmaps, exporting outputs and portable materials.
// Every host file goes through the backend's FileAccess.
#include <filesystem>
#include <system_error>

#include "automation/headless.hpp"
#include "automation/rpc.hpp"
#include "automation/unsaved_notice.hpp"
#include "core/text.hpp"
#include "engine/commands/export_commands.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/commands/material_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/export_settings.hpp"
#include "engine/inspect.hpp"
#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "formats/archive/adjacent_resources.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv {

namespace {

constexpr std::uint64_t kMaxMaterialBytes = 268435456;

AutomationError engine_failure(EngineError e) { return AutomationError::engine(std::move(e)); }

// The folder of a path text: up to and including its last "/", backslashes
// read as "/"; empty without one.
std::string folder_of(std::string_view path) {
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

AutomationError write_not_granted() {
  return AutomationError::request("file access is not granted: start the server with --write-root <dir>");
}

// Refuses the path rules and a missing write root before any work.
std::expected<void, AutomationError> check_rooted_target(const AutomationRoots& roots, std::string_view path) {
  if (auto v = validate_automation_path(path); !v) return std::unexpected(std::move(v.error()));
  if (!roots.write)
    return std::unexpected(AutomationError::request(
        "file access is not granted: no write root (start the server with --write-root <dir>)"));
  return {};
}

// The read root as the engine sees it beneath the roots (see open_package).
constexpr std::string_view kReadRootBase = "/.olvenic-read-root/";

// A text with the read root's stand-in taken out: paths as the client names
// them, relative to the root.
std::string root_relative_text(std::string_view text) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(kReadRootBase, at);
    out.append(text.substr(at, hit == std::string_view::npos ? std::string_view::npos : hit - at));
    if (hit == std::string_view::npos) return out;
    at = hit + kReadRootBase.size();
  }
}

void cook_if_pending(Session& session) {
  if (session.cook_pending) session.cook_active_graph();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_package_reference(const FileAccess& access, std::string_view folder,
                                                                 std::string_view reference) {
  std::string ref(trim_unicode(reference));
  for (char& c : ref)
    if (c == '\\') c = '/';
  if (ref.empty() || ref.front() == '/' || ref.find(':') != std::string::npos) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = ref.find('/', start);
    std::string_view part = std::string_view(ref).substr(start, slash == std::string::npos ? std::string::npos
                                                                                           : slash - start);
    if (part.empty() || part == "." || part == "..") return std::nullopt;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  auto bytes = access.read(std::string(folder) + ref);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::expected<void, AutomationError> HeadlessBackend::write_file(std::string_view path,
                                                                 std::span<const std::uint8_t> bytes) {
  switch (access_.kind()) {
    case FileAccess::Kind::Denied:
      return std::unexpected(write_not_granted());
    case FileAccess::Kind::Rooted:
      return write_file_beneath(access_.roots(), path, bytes);
    case FileAccess::Kind::Host:
      break;
  }
  if (auto w = write_file_atomically(std::filesystem::path(std::string(path)), bytes); !w)
    return std::unexpected(AutomationError::request(FormatError::io(std::move(w.error())).display()));
  return {};
}

std::expected<Json, AutomationError> HeadlessBackend::open_package(std::string_view path) {
  if (auto opened = open_package_uncooked(path); !opened) return std::unexpected(std::move(opened.error()));
  cook_if_pending(*session_);
  return inspect_session(*session_);
}

std::expected<void, AutomationError> HeadlessBackend::open_package_uncooked(std::string_view path) {
  // The file as it was before it was read: another program's save while the
  // package is read is not taken for the file the package holds, so a later
  // save does not throw it away.
  const std::optional<FileStamp> stamp = target_stamp(std::string(path));
  auto bytes = access_.read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  Session& s = *session_;
  for (const OpenPackage& open : s.open_packages()) {
    if (open.path == nullptr || *open.path != path) continue;
    if (auto a = s.activate_package(open.document_id); !a) return std::unexpected(engine_failure(std::move(a.error())));
    return {};
  }
  std::expected<void, EngineError> opened;
  if (access_.kind() == FileAccess::Kind::Host) {
    // Host paths are the engine's own: references resolve against the
    // package's folder on the host, as file.open does.
    opened = open_package_path(s, *bytes, path, resolve_package_path(path));
    if (opened && s.package.path) s.package.file_stamp = stamp;
  } else {
    // The engine resolves the package and its references as absolute paths.
    // Beneath the roots, the read root stands for the top of a file system
    // of its own (kReadRootBase, a folder no host has), so relative paths
    // resolve against the read root and never against the server's working
    // folder; the loader reads what lies under that prefix beneath the read
    // root, and the prefix is taken out of every text the client sees.
    const std::string virtual_path = std::string(kReadRootBase) + std::string(path);
    const std::string folder = folder_of(virtual_path);
    const FileAccess access = access_;
    ReferenceLoader loader = [access, package_folder = folder_of(path)](
                                 std::string_view,
                                 std::string_view reference) -> std::expected<std::vector<std::uint8_t>, std::string> {
      // Absolute references lie under the stand-in; relative ones (such as
      // resources) beside the package.
      const auto read = reference.starts_with(kReadRootBase)
                            ? read_package_reference(access, "", reference.substr(kReadRootBase.size()))
                            : read_package_reference(access, package_folder, reference);
      if (!read) return std::unexpected(std::string("the file is not readable from the automation roots"));
      return std::move(*read);
    };
    PackagePath where{virtual_path, std::filesystem::path(folder)};
    opened = open_package_path(s, *bytes, virtual_path, where, loader);
    if (!opened)
      return std::unexpected(engine_failure(EngineError(EngineError::Plain{root_relative_text(opened.error().text())})));
    if (s.package.path) s.package.path = std::string(path);
    // A save replaces the file beneath the write root.
    s.package.file_stamp = s.package.path ? stamp : std::nullopt;
    for (std::string& w : s.package.warnings) w = root_relative_text(w);
    for (std::string& line : s.log) line = root_relative_text(line);
  }
  if (!opened) return std::unexpected(engine_failure(std::move(opened.error())));
  return {};
}

std::vector<UnsavedPackage> unsaved_packages(const HeadlessBackend& backend) {
  std::vector<UnsavedPackage> out;
  for (const OpenPackage& p : backend.session().open_packages()) {
    if (!p.modified) continue;
    UnsavedPackage& u = out.emplace_back();
    u.name = p.document->name;
    if (p.path != nullptr) u.path = root_relative_text(*p.path);
  }
  return out;
}

std::optional<FileStamp> HeadlessBackend::target_stamp(const std::string& path) const {
  switch (access_.kind()) {
    case FileAccess::Kind::Host:
      return file_stamp_of(path);
    case FileAccess::Kind::Rooted:
      return file_stamp_beneath(access_.roots().write.get(), path);
    case FileAccess::Kind::Denied:
      break;
  }
  return std::nullopt;
}

std::expected<WrittenFile, AutomationError> HeadlessBackend::save_package(std::optional<std::string_view> path,
                                                                          bool overwrite) {
  Session& s = *session_;
  std::string target;
  if (path) {
    auto given = sbs_save_target(*path);
    if (!given) return std::unexpected(AutomationError::request(std::move(given.error())));
    target = std::move(*given);
  } else if (s.package.path)
    target = *s.package.path;
  else
    return std::unexpected(AutomationError::request(
        "the package has no file yet (new, or opened from another program): give a `path`"));

  // Host paths are kept in canonical form, as file.open and file.save keep
  // them; beneath the roots, as the client gives them.
  const std::string kept = access_.kind() == FileAccess::Kind::Host ? canonical_path_text(target) : target;
  constexpr std::string_view remedy = "save with `overwrite` to replace them, or save to another path";
  // The package's own file replaced by a link to another file: that file is
  // not the one known here (see file.save).
  if (s.package.path && target == *s.package.path && kept != target)
    if (auto allowed = check_save_target(s, target, target, target_stamp(kept), overwrite, remedy); !allowed)
      return std::unexpected(AutomationError::request("cannot save `" + target + "`: " + allowed.error()));
  if (auto allowed = check_save_target(s, kept, target, target_stamp(kept), overwrite, remedy); !allowed)
    return std::unexpected(AutomationError::request("cannot save `" + target + "`: " + allowed.error()));

  auto written = write_package_file(target);
  if (!written) {
    // The message names the file asked for (a failure may concern its
    // resources folder or an entry) in the client's own paths; the
    // reader's "not a Olvenic package" has no place in a save.
    std::string text = written.error().text();
    if (access_.kind() == FileAccess::Kind::Rooted) text = root_relative_text(text);
    constexpr std::string_view kReaderWords = "not a Olvenic package: ";
    if (text.starts_with(kReaderWords)) text.erase(0, kReaderWords.size());
    if (!text.starts_with("path rejected") && !text.starts_with("file access is not granted"))
      text = "cannot save `" + target + "`: " + text;
    return std::unexpected(AutomationError::request(std::move(text)));
  }
  return written;
}

std::expected<WrittenFile, AutomationError> HeadlessBackend::write_package_file(std::string target) {
  Session& s = *session_;
  // Beneath the roots, references are written relative to the target in
  // the read root's namespace (see open_package), never as host paths.
  const bool rooted = access_.kind() == FileAccess::Kind::Rooted;
  if (!s.package_open) return std::unexpected(engine_failure(EngineError(package_not_open_error())));
  PackageDocument document = s.package.document;
  if (rooted && !has_olvx_extension(target)) {
    // An instance of another open package names it by that package's path,
    // which beneath the roots is the client's, relative to the read root;
    // in the read root's namespace it is made relative to the target too.
    DependencyNameMap in_namespace;
    for (const std::string& reference : collect_package_references(document.graphs))
      if (!reference.empty() && reference.front() != '/' && !is_url_reference(reference))
        in_namespace.emplace(reference, std::string(kReadRootBase) + reference);
    if (!in_namespace.empty()) rewrite_package_references(document.graphs, in_namespace);
  }
  auto files = package_files_for_save(std::move(document), rooted ? std::string(kReadRootBase) + target : target);
  if (!files) return std::unexpected(engine_failure(std::move(files.error())));
  std::uint64_t size = 0;
  // The stamp of the file this save writes, not of one another program puts
  // in its place since.
  std::optional<FileStamp> written_stamp;
  std::optional<struct stat> written;
  if (access_.kind() == FileAccess::Kind::Host) {
    auto w = write_package_files(std::filesystem::path(target), *files, &written_stamp);
    if (!w) return std::unexpected(AutomationError::request(w.error().display()));
    size = *w;
  } else if (has_olvx_extension(target)) {
    auto archive = write_package_archive(*files);
    if (!archive) return std::unexpected(AutomationError::request(archive.error().display()));
    if (!rooted) {
      if (auto w = write_file(target, *archive); !w) return std::unexpected(std::move(w.error()));
    } else {
      remove_orphan_temporaries_beneath(access_.roots(), target);
      if (auto w = write_file_beneath(access_.roots(), target, *archive, &written); !w)
        return std::unexpected(std::move(w.error()));
    }
    size = archive->size();
  } else {
    auto main = package_entry_sbs_text(*files);
    switch (access_.kind()) {
      case FileAccess::Kind::Denied:
      case FileAccess::Kind::Host:  // written above
        return std::unexpected(write_not_granted());
      case FileAccess::Kind::Rooted: {
        const AutomationRoots& roots = access_.roots();
        if (auto v = check_rooted_target(roots, target); !v) return std::unexpected(std::move(v.error()));
        const std::string folder = folder_of(target);
        for (const auto& [name, data] : files->entries) {
          if (name == files->main_entry) continue;
          if (auto v = check_rooted_target(roots, folder + name); !v) return std::unexpected(std::move(v.error()));
        }
        if (!main) return std::unexpected(AutomationError::request(main.error().display()));
        std::string name;
        auto parent = open_write_folder_beneath(roots, target, name);
        if (!parent) return std::unexpected(std::move(parent.error()));
        if (auto w = write_adjacent_resources_at(parent->get(), std::filesystem::path(folder), name,
                                                 std::filesystem::path(target), *files, &written);
            !w)
          return std::unexpected(AutomationError::request(w.error().display()));
        break;
      }
    }
    if (!main) return std::unexpected(AutomationError::request(main.error().display()));
    size = main->size();
  }
  for (const std::string& w : files->warnings) s.log_message("Warning: " + (rooted ? root_relative_text(w) : w));
  const std::string kept = access_.kind() == FileAccess::Kind::Host ? canonical_path_text(target) : target;
  if (written) written_stamp = file_stamp_of_stat(*written);
  note_package_saved(s, kept, written_stamp);
  return WrittenFile{size, std::move(target)};
}

std::expected<std::string, AutomationError> HeadlessBackend::import_bitmap(std::string_view path,
                                                                           std::optional<std::string_view> name) {
  auto bytes = access_.read(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  std::string_view last = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  std::string file_name = !last.empty() && last != "." && last != ".." && is_valid_utf8(last) ? std::string(last)
                                                                                              : "bitmap.png";
  auto imported = import_resource_file(*session_, file_name, std::move(*bytes), name, "Resources");
  if (!imported) return std::unexpected(engine_failure(std::move(imported.error())));
  return std::move(*imported);
}

// outputs.export and material.export read their parameters through the
// records of file.export and file.exportMaterial.
std::expected<std::vector<std::string>, AutomationError> HeadlessBackend::export_outputs(const Json& params) {
  const FileExportArgs args = read_arguments<FileExportArgs>(params).value_or(FileExportArgs{});
  if (!args.dir) return std::unexpected(AutomationError::request("`dir` is required"));
  const std::optional<std::string_view> dir = *args.dir;
  auto settings = parse_export_settings(*session_, args);
  if (!settings) return std::unexpected(engine_failure(std::move(settings.error())));
  auto files = render_output_files(*session_, *settings);
  if (!files) return std::unexpected(engine_failure(std::move(files.error())));

  std::string folder(*dir);
  if (folder != ".") {
    switch (access_.kind()) {
      case FileAccess::Kind::Denied:
        return std::unexpected(write_not_granted());
      case FileAccess::Kind::Host: {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(folder), ec);
        if (ec) return std::unexpected(AutomationError::io("cannot create " + folder + ": " + os_error_text(ec.value())));
        break;
      }
      case FileAccess::Kind::Rooted:
        if (auto d = create_dir_beneath(access_.roots(), folder); !d) return std::unexpected(std::move(d.error()));
        break;
    }
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
  }
  std::vector<std::string> written;
  for (const ExportedFile& f : *files) {
    std::string target = *dir == "." ? f.name : folder + "/" + f.name;
    if (auto w = write_file(target, f.bytes); !w) return std::unexpected(std::move(w.error()));
    written.push_back(std::move(target));
  }
  return written;
}

std::expected<WrittenFile, AutomationError> HeadlessBackend::export_material(const Json& params) {
  const MaterialExportArgs args = read_arguments<MaterialExportArgs>(params).value_or(MaterialExportArgs{});
  const std::optional<std::string>& given = args.path;
  if (!given) return std::unexpected(AutomationError::request("`path` is required"));
  std::string path(*given);
  if (!ascii_lower(path).ends_with(".olvmat")) path += ".olvmat";
  switch (access_.kind()) {
    case FileAccess::Kind::Denied:
      return std::unexpected(write_not_granted());
    case FileAccess::Kind::Rooted:
      if (auto v = check_rooted_target(access_.roots(), path); !v) return std::unexpected(std::move(v.error()));
      break;
    case FileAccess::Kind::Host:
      break;
  }
  auto options = parse_material_export_options(*session_, args, "material.export");
  if (!options) return std::unexpected(engine_failure(std::move(options.error())));
  auto archive = build_portable_material(*session_, options->graph, *options);
  if (!archive) return std::unexpected(engine_failure(std::move(archive.error())));
  if (archive->size() > kMaxMaterialBytes)
    return std::unexpected(AutomationError::request("the material is " + std::to_string(archive->size()) +
                                                    " bytes (limit " + std::to_string(kMaxMaterialBytes) +
                                                    "); export a smaller `size`"));
  if (auto w = write_file(path, *archive); !w) return std::unexpected(std::move(w.error()));
  return WrittenFile{archive->size(), std::move(path)};
}

}  // namespace olv
