/*
 * Moves packages between files and the session, and answers the commands that open, save, reload
 * and create them. Opening goes from bytes through a reader chosen by content or extension, loads
 * the packages the document instances and adds the result as the active package. Saving copies the
 * document, makes its references relative to the target, gathers the files and writes them as an
 * archive or as a main file with its resources beside it. Both ends meet in the file stamp on the
 * package, which must describe the file as it was read or written, so that a later save can notice
 * a change by another program.
 */
#include "engine/commands/file_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "core/text.hpp"
#include "engine/atomic_sample.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/graph_templates.hpp"
#include "engine/item_names.hpp"
#include "engine/session.hpp"
#include "formats/archive/adjacent_resources.hpp"
#include "formats/archive/archive_reader.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_references.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {

using command_helpers::object;

using command_helpers::fail;

// Searches the whole path, not only its last component: for "a.b/c" it gives "b/c", which matches
// no extension. The result is empty both for no dot and for a dot at the end, so callers that care
// test for the dot themselves.
std::string_view after_last_dot(std::string_view path) noexcept {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
}

// Accepts a first local file header (PK 3 4) or the end record that an archive with no entries
// starts with (PK 5 6). The length is tested first, so shorter input is simply no zip and is not
// read past its end.
bool is_zip(std::span<const std::uint8_t> b) noexcept {
  return b.size() >= 4 && b[0] == 0x50 && b[1] == 0x4B && ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6));
}

// The last component of the path when it is a plain name in valid UTF-8.
std::optional<std::string> plain_file_name(std::string_view path) {
  // A path ending in a slash has an empty filename here and so yields nothing, as do "." and "..".
  // The caller supplies a name of its own in these cases.
  const std::string name = std::filesystem::path(std::string(path)).filename().native();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

// Where a save of `path` lands: a symbolic link in the target's place is
// followed to the file it names (a package opened through a link is saved
// where it lies, and the link stays). A link in /dev or /proc, such as
// /dev/stdout, names a stream and is written through where it stands.
std::filesystem::path save_destination(const std::filesystem::path& path) {
  constexpr int kMaxLinks = 40;
  // Follows one link per turn and stops at the first thing that is not a link. The limit of 40
  // ends a cycle of links, in which case the path reached by then is returned.
  std::filesystem::path at = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st {};
    // lstat looks at the link itself, where stat would already look at what it leads to. A path
    // that does not exist yet also ends here and is returned as it stands, which is how a save to
    // a new file passes.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    const std::string& text = at.native();
    if (text.starts_with("/dev/") || text.starts_with("/proc/")) return at;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(at, ec);
    if (ec || next.empty()) return at;
    // A relative link counts from the folder that holds the link, not from the working folder:
    // /a/x.sbs leading to ../b/y.sbs becomes /a/../b/y.sbs.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at;
}

// The target with its folder in canonical form, the name as given (that of
// the file a link in its place leads to).
std::string canonical_target_text(std::string_view path) {
  if (is_url_reference(path)) return std::string(path);
  const std::filesystem::path given = save_destination(std::filesystem::path(std::string(path)));
  const std::filesystem::path parent = given.parent_path();
  // A bare file name has an empty parent, which stands for the working folder and is spelled "."
  // here. The slash is added only when missing, so the root folder does not end up with two.
  std::string folder = canonical_path_text(parent.empty() ? std::string(".") : parent.native());
  if (!folder.ends_with('/')) folder += '/';
  return folder + given.filename().native();
}

// The package the active slot holds, with its path and open warnings.
Json open_reply(const Session& session) {
  const PackageState& p = session.package;
  JsonArray warnings;
  for (const std::string& w : p.warnings) warnings.emplace_back(w);
  return object({{"name", Json(p.document.name)},
                 {"graphs", Json(static_cast<std::uint64_t>(p.document.graphs.size()))},
                 {"path", p.path ? Json(*p.path) : Json()},
                 {"warnings", Json(std::move(warnings))}});
}

}  // namespace

ArgStatus NewGraphSizeArg::take(const Json* value, std::uint64_t& out) {
  // Any number is a size: rounded to a whole one, halves away from zero,
  // clamped to 16 .. 8192; a negative or non-finite number, or a value that
  // is no number, is the default 1024.
  std::uint64_t size = 1024;
  // Unsigned integers are taken directly, since a large one would lose digits on the way through a
  // double. Other numbers take the branch below, where -3 keeps the default 1024 and 1000.5 rounds
  // to 1001.
  if (value != nullptr && value->type() == JsonType::UInt) {
    size = value->uint_unchecked();
  } else if (value != nullptr && value->is_number()) {
    const double d = *value->as_f64();
    if (std::isfinite(d) && d >= 0.0) {
      const double r = std::round(d);
      // 18446744073709551616.0 is 2 to the power 64, the first value that no longer fits;
      // converting such a double to an integer is undefined in C++, so it is replaced by the
      // maximum and clamped below like any other.
      size = r >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(r);
    }
  }
  out = std::clamp<std::uint64_t>(size, 16, 8192);
  return {};
}

bool has_olvx_extension(std::string_view path) noexcept {
  return path.rfind('.') != std::string_view::npos && ascii_iequal(after_last_dot(path), "olvx");
}

// Appends instead of replacing, so nothing of the given name is lost: "wood" becomes "wood.sbs"
// and "wood.v2" becomes "wood.v2.sbs", while "wood.SBS" and "wood.olvx" stay as they are because
// case is ignored.
std::string with_sbs_extension(std::string_view path) {
  if ((path.rfind('.') != std::string_view::npos && ascii_iequal(after_last_dot(path), "sbs")) ||
      has_olvx_extension(path))
    return std::string(path);
  return std::string(path) + ".sbs";
}

// Uses stat, which follows links, so a link to a device counts as the device. A path that is
// missing or cannot be examined is no stream and is treated as an ordinary file to be made.
bool is_stream_target(std::string_view path) {
  struct stat st {};
  if (path.empty() || ::stat(std::string(path).c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

// Turns what the user typed into a file to write, or into a message for the user. Only the text is
// examined for a folder: "out/" and "out/.." are refused, the first with the suggestion
// "out/package.sbs".
std::expected<std::string, std::string> sbs_save_target(std::string_view path) {
  if (path.empty()) return std::unexpected(std::string("cannot save to an empty path"));
  // Tested before the extension is added; otherwise /dev/stdout would turn into /dev/stdout.sbs,
  // an ordinary file.
  if (is_stream_target(path)) return std::string(path);
  const std::size_t slash = path.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") {
    const std::string folder(path);
    return std::unexpected("`" + folder + "` is a folder: give the package a file name in it, such as `" + folder +
                           (folder.ends_with('/') ? "" : "/") + "package.sbs`");
  }
  return with_sbs_extension(path);
}

// Collects the names in use and tries the wanted one, then _1, _2 and so on: with "Wood" and
// "Wood_1" taken, "Wood" gives "Wood_2". The set is finite, so the loop ends. Names of resources
// count whatever folder they are in, those of graphs only in the given folder.
std::string unique_item_name(const PackageDocument& document, std::string_view folder, std::string_view wanted) {
  std::set<std::string, std::less<>> taken;
  for (const Resource& r : document.resources) taken.insert(r.name);
  for (const std::string& f : document.folder_paths()) {
    const std::size_t slash = f.rfind('/');
    // Only direct children count: for the folder "a", the path "a/b" reserves "b", while "a/b/c"
    // has the parent "a/b" and is passed over.
    if (slash != std::string::npos && std::string_view(f).substr(0, slash) == folder) taken.insert(f.substr(slash + 1));
  }
  for (const Graph& g : document.graphs)
    if (g.folder == folder) taken.insert(g.name);
  if (!taken.contains(wanted)) return std::string(wanted);
  for (std::uint64_t i = 1;; ++i) {
    std::string candidate = std::string(wanted) + "_" + std::to_string(i);
    if (!taken.contains(candidate)) return candidate;
  }
}

std::expected<PackageFiles, EngineError> package_files_for_save(const Session& session, std::string_view path) {
  if (!session.package_open) return std::unexpected(EngineError(package_not_open_error()));
  return package_files_for_save(session.package.document, path);
}

// Takes the document by value because the references are rewritten below: the open package must
// keep its canonical paths, whatever target is saved to. An archive skips that step and takes the
// references as they are held.
std::expected<PackageFiles, EngineError> package_files_for_save(PackageDocument copy, std::string_view path) {
  // The layout is that of the file written: through a link, the name of the
  // file it leads to decides.
  const std::string written = save_destination(std::filesystem::path(std::string(path))).native();
  const bool archive = has_olvx_extension(written);
  if (!archive) {
    // References hold canonical paths; they are made relative to the target
    // in the same form, however the target was given (relative to the
    // working folder, through a link, with "..").
    const std::string where = canonical_target_text(path);
    for (Resource& r : copy.resources)
      if (!r.source_reference.empty()) r.source_reference = relative_reference_path(where, r.source_reference);
    // Maps each reference to its relative form once, however many graphs use it. References that
    // come out unchanged are left out, and with an empty map the graphs are not rewritten at all.
    DependencyNameMap relative;
    for (const std::string& reference : collect_package_references(copy.graphs)) {
      if (relative.contains(reference)) continue;
      std::string rel = relative_reference_path(where, reference);
      if (rel != reference) relative.emplace(reference, std::move(rel));
    }
    if (!relative.empty()) rewrite_package_references(copy.graphs, relative);
  }
  const std::string name = plain_file_name(written).value_or("package.sbs");
  // A stream has no folder to put resources beside the main file, so a package in the sbs layout
  // is gathered as a single file for it. An archive is one file already and needs no such case.
  auto files = !archive && is_stream_target(path) ? collect_single_sbs_file(copy, name)
                                                  : collect_package_files(copy, name, archive);
  if (!files) return std::unexpected(EngineError(std::move(files.error())));
  return std::move(*files);
}

// Writes files gathered by package_files_for_save and returns the size of the archive or, in the
// other layout, of the main file alone, without the resources beside it. Pass the same path to
// both functions: each chooses the layout from the extension of the link's destination, and the
// two choices must agree.
std::expected<std::uint64_t, FormatError> write_package_files(const std::filesystem::path& asked,
                                                              const PackageFiles& files,
                                                              std::optional<FileStamp>* stamp) {
  static const std::vector<std::uint8_t> none;
  std::optional<struct stat> written;
  // Its destructor fills the caller's stamp on every return, early failures included, so the
  // caller never keeps a stale one. Without a recorded stat, as when the main text goes to a
  // stream, the stamp is emptied. It refers to `written` and must therefore be declared after it,
  // to be destroyed first.
  struct Noted {
    std::optional<struct stat>& written;
    std::optional<FileStamp>* stamp;
    ~Noted() {
      if (stamp != nullptr) *stamp = written ? std::optional(file_stamp_of_stat(*written)) : std::nullopt;
    }
  } noted{written, stamp};
  const std::filesystem::path target = save_destination(asked);
  // The layout is the one the files were gathered in, chosen by the name of
  // the file written.
  if (has_olvx_extension(target.native())) {
    auto bytes = write_package_archive(files);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // Temporaries of earlier saves of this file that were killed midway.
    if (!is_stream_target(target.native())) (void)remove_orphan_temporaries(target);
    if (auto w = write_file_atomically(target, *bytes, &written); !w)
      return std::unexpected(FormatError::io(w.error()));
    return bytes->size();
  }
  auto main = package_entry_sbs_text(files);
  if (!main) return std::unexpected(std::move(main.error()));
  if (is_stream_target(target.native())) {
    // Only the main text is written, with no resources and no stat handed back. A main file
    // without bytes is written as an empty span over `none` instead of following a null pointer.
    if (auto w = write_file_atomically(target, main->bytes ? std::span(*main->bytes) : std::span(none)); !w)
      return std::unexpected(FormatError::io(w.error()));
    return main->size();
  }
  (void)remove_orphan_temporaries(target);
  if (auto w = write_adjacent_resources(target, files, &written); !w) return std::unexpected(std::move(w.error()));
  return main->size();
}

// Gathers and writes, then logs the warnings of the gathering, which therefore appear only for a
// save that worked. The package's path, stamp and unsaved mark are left alone, so the same
// function serves copies; a real save must call note_package_saved afterwards.
std::expected<std::uint64_t, EngineError> save_package_to_path(Session& session, std::string_view path,
                                                               std::optional<FileStamp>* stamp) {
  auto files = package_files_for_save(session, path);
  if (!files) return std::unexpected(std::move(files.error()));
  auto written = write_package_files(std::filesystem::path(std::string(path)), *files, stamp);
  if (!written) return std::unexpected(EngineError(std::move(written.error())));
  for (const std::string& w : files->warnings) session.log_message("Warning: " + w);
  return *written;
}

// Gives no stamp for a missing file or for anything but a regular one. Without a stamp on both
// sides check_save_target has nothing to compare and does not refuse on that ground.
std::optional<FileStamp> file_stamp_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return file_stamp_of_stat(st);
}

// Makes two checks that differ in force. A file belonging to another open package is refused even
// with `overwrite`, while a changed stamp is refused only without it. The second check concerns
// just the package's own path, and a file that has since been deleted leaves `now` empty and
// passes. The message shows `shown` and ends with the caller's `remedy`.
std::expected<void, std::string> check_save_target(const Session& session, std::string_view target,
                                                   std::string_view shown, const std::optional<FileStamp>& now,
                                                   bool overwrite, std::string_view remedy) {
  for (const OpenPackage& open : session.open_packages())
    if (open.document_id != session.package.document_id && open.path != nullptr && *open.path == target)
      return std::unexpected(std::string("another open package already uses this file"));
  // Another program's save of the package's own file is not thrown away
  // unasked.
  if (!overwrite && session.package_open && session.package.path == target && session.package.file_stamp && now &&
      *now != *session.package.file_stamp)
    return std::unexpected("`" + std::string(shown) +
                           "` was changed by another program since it was opened or saved here: " +
                           std::string(remedy));
  return {};
}

// Makes a finished write the package's own state, so call it only after the write has succeeded.
// The stamp kept here is the one check_save_target compares at the next save; an empty one turns
// that comparison off.
void note_package_saved(Session& session, std::string target, std::optional<FileStamp> stamp) {
  session.package.path = std::move(target);
  session.package.file_stamp = stamp;
  session.refresh_package_links();
  session.package.mark_saved();
}

std::expected<PackageRead, EngineError> read_package_bytes(std::span<const std::uint8_t> bytes,
                                                           std::string_view path, const PackagePath& where,
                                                           const ReferenceLoader& loader) {
  // Content goes before the name: bytes that start like a zip are read as an archive even when the
  // file is called .sbs. The extension alone also suffices, so a damaged .olvx is reported by the
  // archive reader and not by the sbs one.
  if (is_zip(bytes) || has_olvx_extension(path)) {
    auto read = read_package_archive(bytes, path);
    if (!read) return std::unexpected(EngineError(std::move(read.error())));
    return PackageRead{std::move(read->document), std::move(read->warnings)};
  }
  auto read = read_sbs_package(bytes, path, package_resource_loader(std::string(path), where.directory, loader));
  if (!read) return std::unexpected(EngineError(std::move(read.error())));
  // The counterpart of the relative references made when saving. Without a path there is no folder
  // to count from, and the references stay as read.
  if (!path.empty()) rebase_document_references(read->document, path);
  return PackageRead{std::move(read->document), std::move(read->warnings)};
}

namespace {

// Loads the packages `document` instances, sharing those the active package
// has loaded already; returns the reader's warnings and the loading's.
std::vector<std::string> load_dependencies(const Session& session, PackageDocument& document,
                                           std::vector<std::string> warnings, const ReferenceLoader& loader) {
  // try_emplace leaves entries the document already has and only adds the missing ones. It shares
  // the loaded packages of the active one, so this must run before add_package makes the new
  // document the active one.
  if (session.package_open)
    for (const auto& [key, shared] : session.package.document.dependencies)
      document.dependencies.try_emplace(key, shared);
  std::vector<std::string> more = load_package_dependencies(document, loader);
  warnings.insert(warnings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return warnings;
}

// The warnings of the package just opened, in the log and on the package.
void keep_warnings(Session& session, std::vector<std::string> warnings) {
  // Writes to the active package, so it must come after add_package; before that the warnings
  // would land on the package that was active until then.
  for (const std::string& w : warnings) session.log_message("Warning: " + w);
  session.package.warnings = std::move(warnings);
}

// Adds the package read from `bytes` as the active one: `read_path` names
// it to the readers, `path_kept` is the path it keeps (none: it has no file)
// and `stamp` that file's stamp as it was before the bytes were read, so
// that another program's save while the package is read and its
// dependencies load is not taken for the file the package holds.
std::expected<void, EngineError> add_package_from_bytes(Session& session, std::span<const std::uint8_t> bytes,
                                                        std::optional<std::string> path_kept,
                                                        std::string_view read_path, const PackagePath& where,
                                                        const ReferenceLoader& loader,
                                                        std::optional<FileStamp> stamp = std::nullopt) {
  // A portable material returns from its own branch and drops `path_kept` and `stamp`: the package
  // has no file, and its first file.save needs a `path`. This keeps a save from replacing the
  // exported material with a plain package.
  if (is_portable_material_archive(bytes)) {
    auto material = read_portable_material(bytes);
    if (!material) return std::unexpected(EngineError(std::move(material.error())));
    // The source travels inside the archive: it has no folder to follow links from.
    auto read = read_sbs_package(material->source, "source.sbs", package_resource_loader("source.sbs", std::nullopt, {}));
    if (!read) return std::unexpected(EngineError(std::move(read.error())));
    PackageDocument& document = read->document;
    // The packages its graphs instance are named as they were where it was
    // exported from, and are loaded as an opened package's are.
    std::vector<std::string> warnings = load_dependencies(session, document, std::move(read->warnings), loader);
    // Looked up while the document is still here, since add_package takes it over on the next
    // line. A manifest graph that is not found falls back to the first, index 0.
    const std::optional<GraphRef> graph = document.find_graph(material->manifest.graph);
    if (auto added = session.add_package(std::move(document), std::nullopt); !added) return added;
    session.package.active_graph = graph ? graph->index : 0;
    session.assign_active_graph_material();
    keep_warnings(session, std::move(warnings));
    return {};
  }

  auto read = read_package_bytes(bytes, read_path, where, loader);
  if (!read) return std::unexpected(std::move(read.error()));
  PackageDocument& document = read->document;
  // Noted before the warnings are moved out on the next line, and before those of the dependencies
  // join them: only what the reader itself warned of decides about the path.
  const bool reader_warned = !read->warnings.empty();
  std::vector<std::string> warnings = load_dependencies(session, document, std::move(read->warnings), loader);

  // A package read with warnings keeps no path, so file.save without a `path` is refused and
  // cannot replace the source with what was understood of it. A dependency that failed to load
  // does not have this effect.
  std::optional<std::string> stored = reader_warned ? std::nullopt : std::move(path_kept);
  if (auto added = session.add_package(std::move(document), std::move(stored)); !added) return added;
  if (session.package.path) session.package.file_stamp = stamp;
  keep_warnings(session, std::move(warnings));
  return {};
}

// A path that is already open activates that package and ignores the bytes, so unsaved edits there
// survive and no file is held by two packages. The comparison works on canonical text, hence
// different spellings of one path meet. Without a path nothing is compared and a new package is
// added.
std::expected<void, EngineError> open_read_package(Session& session, std::span<const std::uint8_t> bytes,
                                                   std::optional<std::string_view> path, const PackagePath& where,
                                                   const ReferenceLoader& loader,
                                                   std::optional<FileStamp> stamp) {
  std::optional<std::string> canonical;
  if (path) {
    canonical = canonical_path_text(*path);
    for (const OpenPackage& open : session.open_packages())
      if (open.path != nullptr && *open.path == *canonical) return session.activate_package(open.document_id);
  }
  const std::string read_path = canonical.value_or(std::string());
  return add_package_from_bytes(session, bytes, std::move(canonical), read_path, where, loader, stamp);
}

}  // namespace

std::expected<void, EngineError> open_package_path(Session& session, std::span<const std::uint8_t> bytes,
                                                   std::optional<std::string_view> path, const PackagePath& where,
                                                   const ReferenceLoader& loader) {
  std::optional<FileStamp> stamp;
  if (path) stamp = file_stamp_of(canonical_path_text(*path));
  return open_read_package(session, bytes, path, where, loader, stamp);
}

// The name serves the readers only: it can choose the archive reader by its extension, but becomes
// no path. Since no open package is searched for it, opening the same name twice gives two
// packages.
std::expected<void, EngineError> open_package_bytes_named(Session& session, std::span<const std::uint8_t> bytes,
                                                          std::string_view name, const ReferenceLoader& loader) {
  return add_package_from_bytes(session, bytes, std::nullopt, name, PackagePath{std::string(name), std::nullopt},
                                loader);
}

std::expected<void, EngineError> open_package_at_path(Session& session, std::string_view path,
                                                      const ReferenceLoader& loader) {
  std::vector<std::uint8_t> bytes;
  // Library packages come from the library loader and not through `loader`, so they can be opened
  // even where reading files is not allowed.
  if (path.size() >= kSbsAliasPrefix.size() && path.starts_with(kSbsAliasPrefix)) {
    auto text = load_sbs_library_package(path);
    if (!text) return fail("file.open", std::move(text.error()));
    bytes.assign(text->begin(), text->end());
    return open_package_path(session, bytes, path, resolve_package_path(path), loader);
  }
  // Must stay before the read. If another program saves in between, the older stamp differs from
  // the file and the next save asks; taken afterwards, the stamp would describe content this
  // package never held.
  const std::optional<FileStamp> stamp = file_stamp_of(canonical_path_text(path));
  auto read = loader ? loader("", path) : std::unexpected(std::string("reading files is not allowed"));
  if (!read) return fail("file.open", std::string(path) + ": " + read.error());
  bytes = std::move(*read);
  return open_read_package(session, bytes, path, resolve_package_path(path), loader, stamp);
}

// ---------------------------------------------------------------------------
// Handlers

std::expected<Json, EngineError> handle_file_open(Session& session, const Json& json) {
  auto args = read_arguments<FileOpenArgs>("file.open", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& path = args->path;
  if (!path) return fail("file.open", "`path` is required");
  if (auto opened = open_package_at_path(session, *path); !opened) return std::unexpected(std::move(opened.error()));
  session.log_message("Opened " + *path);
  // The reply describes whatever package is active now, which for a path opened earlier is the
  // existing package with its own warnings.
  return open_reply(session);
}

// Settles the target, has it checked, writes and then records the save. Each refusal comes before
// the first write, so a refused save leaves both the file and the package as they were.
std::expected<Json, EngineError> handle_file_save(Session& session, const Json& json) {
  auto args = read_arguments<FileSaveArgs>("file.save", json);
  if (!args) return std::unexpected(std::move(args.error()));
  std::string target;
  // A given path gets its extension and the folder check from sbs_save_target; the package's own
  // path is used exactly as stored, because adding to it would save to a different file.
  if (args->path) {
    auto given = sbs_save_target(*args->path);
    if (!given) return fail("file.save", std::move(given.error()));
    target = std::move(*given);
  } else if (session.package_open && session.package.path) {
    target = *session.package.path;
  } else {
    return fail("file.save", "the package has no file yet (new, or opened from another program): give a `path`");
  }
  const std::string canonical = canonical_path_text(target);
  if (is_url_reference(canonical))
    return fail("file.save", "library aliases cannot be overwritten; save to a local .sbs path");
  constexpr std::string_view remedy =
      "reload it to take those changes, or use Save as (choosing this file replaces them)";
  // The package's own file that another program replaced by a link to
  // another file: what the link leads to is not the file known here, and is
  // not written over unasked either.
  if (session.package_open && session.package.path && target == *session.package.path && canonical != target)
    if (auto allowed = check_save_target(session, target, target, file_stamp_of(canonical), args->overwrite, remedy);
        !allowed)
      return fail("file.save", std::move(allowed.error()));
  if (auto allowed = check_save_target(session, canonical, canonical, file_stamp_of(canonical), args->overwrite, remedy);
      !allowed)
    return fail("file.save", std::move(allowed.error()));
  // A device, FIFO or socket is written through as a copy: the package
  // keeps its own file (or none) and its unsaved mark, as Save a copy does,
  // so that later saves, autosaves and the question at quitting still guard
  // the work.
  if (is_stream_target(canonical)) {
    auto written = save_package_to_path(session, canonical);
    if (!written) return std::unexpected(std::move(written.error()));
    session.log_message("Saved a copy as " + canonical);
    return object({{"path", Json(canonical)}, {"bytes", Json(*written)}, {"copy", Json(true)}});
  }
  // The stamp of the file this save wrote, not of one another program put
  // in its place since.
  std::optional<FileStamp> stamp;
  auto written = save_package_to_path(session, canonical, &stamp);
  if (!written) return std::unexpected(std::move(written.error()));
  note_package_saved(session, canonical, stamp);
  session.log_message("Saved " + canonical);
  return object({{"path", Json(canonical)}, {"bytes", Json(*written)}});
}

// Reads the package's file again and replaces the document in the active slot. All that can fail
// happens before install_package_document, so a failed reload leaves the package and its edits in
// place.
std::expected<Json, EngineError> handle_file_reload(Session& session, const Json& json,
                                                    const ReferenceLoader& loader) {
  constexpr std::string_view id = "file.reload";
  auto args = read_arguments<FileReloadArgs>(id, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (session.package.modified && !args->discard)
    return fail(id, "save the package or explicitly discard its edits");
  if (!session.package_open || !session.package.path) return fail(id, "the package has no file to reload");
  const std::string path = *session.package.path;

  std::vector<std::uint8_t> bytes;
  // The file as it was before it was read (see add_package_from_bytes).
  const std::optional<FileStamp> stamp = file_stamp_of(path);
  if (path.size() > kSbsAliasPrefix.size() && path.starts_with(kSbsAliasPrefix)) {
    auto text = load_sbs_library_package(path);
    if (!text) return fail(id, std::move(text.error()));
    bytes.assign(text->begin(), text->end());
  } else {
    auto read = loader ? loader("", path) : std::unexpected(std::string("reading files is not allowed"));
    if (!read) return fail(id, path + ": " + read.error());
    bytes = std::move(*read);
  }
  auto read = read_package_bytes(bytes, path, resolve_package_path(path), loader);
  if (!read) return std::unexpected(std::move(read.error()));
  PackageDocument& document = read->document;
  std::optional<std::string> kept;
  // The same rule as when opening: warnings of the reader cost the package its path, and the stamp
  // goes with it. Decided before the dependency warnings are appended, which do not count.
  if (read->warnings.empty()) kept = path;
  std::vector<std::string> warnings = std::move(read->warnings);
  for (const auto& [key, shared] : session.package.document.dependencies) document.dependencies.try_emplace(key, shared);
  std::vector<std::string> more = load_package_dependencies(document, loader);
  warnings.insert(warnings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));

  session.install_package_document(std::move(document), kept);
  session.package.file_stamp = kept ? stamp : std::nullopt;
  session.package.warnings = warnings;
  session.refresh_package_links();
  session.package.mark_saved();
  for (const std::string& w : warnings) session.log_message("Warning: " + w);
  session.log_message("Reloaded " + path);

  JsonArray listed;
  // The strings are moved out here, so this has to stay the last use of `warnings`; the package
  // received its own copy above.
  for (std::string& w : warnings) listed.emplace_back(std::move(w));
  return object({{"path", kept ? Json(*kept) : Json()}, {"warnings", Json(std::move(listed))}});
}

std::expected<Json, EngineError> handle_file_reload(Session& session, const Json& args) {
  return handle_file_reload(session, args, host_reference_loader());
}

// Writes the package elsewhere without note_package_saved, so its path, stamp and unsaved mark
// remain. Every open package's file is refused as target, the active one's own included, since a
// copy over it would leave its stamp out of date.
std::expected<Json, EngineError> handle_file_save_copy_as(Session& session, const Json& json) {
  constexpr std::string_view id = "file.saveCopyAs";
  auto args = read_arguments<FileSaveCopyAsArgs>(id, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& given = args->path;
  if (!given || trim_unicode(*given).empty()) return fail(id, "a nonempty path is required");
  auto target = sbs_save_target(*given);
  if (!target) return fail(id, std::move(target.error()));
  const std::string path = canonical_path_text(*target);
  if (is_url_reference(path)) return fail(id, "choose a local file that is not already open");
  for (const OpenPackage& open : session.open_packages())
    if (open.path != nullptr && *open.path == path) return fail(id, "choose a local file that is not already open");
  auto written = save_package_to_path(session, path);
  if (!written) return std::unexpected(std::move(written.error()));
  session.log_message("Saved a copy as " + path);
  return object({{"bytes", Json(*written)}, {"path", Json(path)}});
}

std::expected<Json, EngineError> handle_graph_templates(Session&, const Json&) {
  JsonArray list;
  for (const GraphTemplate& t : graph_templates()) {
    JsonObject o;
    o.insert_or_assign("id", Json(t.id));
    o.insert_or_assign("label", Json(t.label));
    list.push_back(Json(std::move(o)));
  }
  return Json(std::move(list));
}

// Checks the kind, folder and name and builds the graph before any package is added, so a request
// refused on these grounds does not leave an empty package behind. An absent `kind` means
// material.
std::expected<Json, EngineError> handle_file_new(Session& session, const Json& json) {
  auto args = read_arguments<FileNewArgs>("file.new", json);
  if (!args) return std::unexpected(std::move(args.error()));
  bool function = false;
  if (const std::optional<std::string>& kind = args->kind) {
    if (*kind == "function")
      function = true;
    else if (*kind != "material")
      return fail("file.new", "kind must be material or function");
  }
  const std::string template_id = args->templateId.value_or(std::string("pbr"));
  std::string default_name = "Graph";
  if (function) {
    default_name = "Function Graph";
  } else {
    for (const GraphTemplate& t : graph_templates())
      if (t.id == template_id) default_name = std::string(t.label);
  }
  const std::uint64_t size = args->size;
  std::string name;
  if (args->name) {
    name = *args->name;
  } else {
    // Only the default name has its spaces replaced, "Function Graph" becoming "Function_Graph". A
    // name given by the caller goes to validate_item_name as it is.
    name = default_name;
    for (char& c : name)
      if (c == ' ') c = '_';
  }
  const std::string folder = args->folder.value_or(std::string());

  const PackageDocument& active = session.package.document;
  if (auto f = require_folder(active, folder); !f) return std::unexpected(EngineError(std::move(f.error())));
  if (is_asset_folder_path(folder)) return fail("explorer", "Resources is reserved for assets");
  auto valid = validate_item_name(name);
  if (!valid) return std::unexpected(EngineError(std::move(valid.error())));
  std::string free_name = make_unique_name(active, folder, *valid);

  Graph graph;
  if (function) {
    graph = Graph(std::move(free_name));
    graph.function = FunctionGraph{};
  } else {
    // The template takes the size as a power of two, rounded down: 1024 has a bit width of 11 and
    // gives 10, while 1000 has 10 and gives 9, which is 512. The clamp to 16 .. 8192 keeps the
    // result between 4 and 13.
    auto built = build_template_graph(template_id, std::move(free_name), std::bit_width(size) - 1);
    if (!built) return std::unexpected(std::move(built.error()));
    graph = std::move(*built);
  }
  graph.folder = folder;

  // With nothing open, the graph needs a package to go into. This one has no path, so its first
  // save must name a file.
  if (!session.package_open)
    if (auto added = session.add_package(PackageDocument("Untitled package"), std::nullopt); !added)
      return std::unexpected(std::move(added.error()));
  auto reply = transact_new_graph(session, std::move(graph));
  if (!reply) return reply;
  session.assign_active_graph_material();
  // The 2D view may still point at a node of the graph shown before, so the selection is cleared
  // and the port set back to the first.
  session.package.view_2d.node.reset();
  session.package.view_2d.port = 0;
  return reply;
}

std::expected<Json, EngineError> handle_file_new_package(Session& session, const Json& json) {
  auto args = read_arguments<FileNewPackageArgs>("file.newPackage", json);
  if (!args) return std::unexpected(std::move(args.error()));
  PackageDocument document(args->name.value_or(std::string("Untitled package")));
  // The 10 is a power of two as in handle_file_new, giving the default size of 1024.
  auto graph = build_template_graph("pbr", "New_graph", 10);
  if (!graph) return std::unexpected(std::move(graph.error()));
  document.graphs.push_back(std::move(*graph));
  if (auto added = session.add_package(std::move(document), std::nullopt); !added)
    return std::unexpected(std::move(added.error()));
  return object({{"name", Json(session.package.document.name)}});
}

// The sample opens as a package of its own: the active package, modified or
// not, is parked as it is.
std::expected<Json, EngineError> handle_file_new_atomic_sample(Session& session, const Json&) {
  auto sample = build_atomic_sample_graph();
  if (!sample) return std::unexpected(std::move(sample.error()));
  // Copied out before the sample is moved into the session, for the reply at the end. A sample
  // without graphs gives an empty name instead of reading the front of an empty list.
  std::string graph = sample->graphs.empty() ? std::string() : sample->graphs.front().name;
  if (auto added = session.add_package(std::move(*sample), std::nullopt); !added)
    return std::unexpected(std::move(added.error()));
  session.assign_active_graph_material();
  return object({{"graph", Json(std::move(graph))}});
}

}  // namespace olv
