/*
 * Brings bitmap and SVG files into the active package and places package resources in a graph as
 * nodes. Both import commands share one body that reads the file and hands its bytes to
 * import_resource_file, which tests folder, extension and decoding before it opens an edit
 * transaction; inside that, add_package_resource appends the resource. graph.resource.add looks
 * the resource up in an open package and passes on either its name alone or, for another package,
 * a copy to add along with the node. Names can change on the way in to stay unique, so callers
 * must go on with the returned name.
 */
#include "engine/commands/resource_commands.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

#include "core/text.hpp"
#include "engine/commands/file_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/item_names.hpp"
#include "engine/session.hpp"
#include "formats/codecs/resource_image.hpp"
#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "engine/commands/command_helpers.hpp"

namespace olv {

namespace {

using command_helpers::object;

using command_helpers::fail;

// The text after the last ".", lowered; empty without one.
std::string import_extension(std::string_view file_name) {
  // A full path may be passed as well: "a.b/file" yields "b/file", which matches no accepted
  // extension.
  const std::size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : ascii_lower(file_name.substr(dot + 1));
}

// Entries are in lower case because they are compared with a lowered extension. The array size
// must equal the number of entries: a spare slot would be an empty string and would accept a name
// without an extension.
constexpr std::array<std::string_view, 16> kBitmapExtensions{"dds", "webp", "gif", "hdr",  "exr", "jpg",
                                                             "jif", "jpeg", "jpe", "pgm",  "png", "tif",
                                                             "tiff", "tga", "targa", "bmp"};

std::string_view import_command(ImportKind kind) {
  return kind == ImportKind::Vector ? "file.importVector" : "file.importBitmap";
}

// `document` of graph.resource.add: absent or null is the active package.
std::expected<std::uint64_t, EngineError> source_document(const Session& session, const Json* v) {
  if (v == nullptr || v->is_null()) return session.package.document_id;
  // The same whole number can arrive as any of three JSON number types, so each is taken: 3 and
  // 3.0 both give 3, while -1 and 3.5 fall through to the error.
  if (v->type() == JsonType::UInt) return v->uint_unchecked();
  if (v->type() == JsonType::Int && v->int_unchecked() >= 0) return static_cast<std::uint64_t>(v->int_unchecked());
  if (v->type() == JsonType::Float) {
    const double d = v->float_unchecked();
    // The upper bound is 2^64, the first value that does not fit; casting it or anything larger to
    // 64 bits would be undefined.
    if (std::isfinite(d) && d >= 0.0 && d == std::floor(d) && d < 18446744073709551616.0)
      return static_cast<std::uint64_t>(d);
  }
  return fail("graph.resource.add", "document must be an open document id");
}

}  // namespace

// Looks at the name only; whether the bytes really are an image is settled by the decode in
// import_resource_file.
std::expected<void, CommandError> check_import_extension(std::string_view file_name, ImportKind kind) {
  const std::string ext = import_extension(file_name);
  if (kind == ImportKind::Vector) {
    if (ext == "svg") return {};
    return std::unexpected(command_error("file.importVector", "Choose an SVG file"));
  }
  if (std::ranges::find(kBitmapExtensions, ext) != kBitmapExtensions.end()) return {};
  return std::unexpected(command_error("file.importBitmap", "Choose a supported bitmap format"));
}

std::string add_package_resource(PackageDocument& document, std::string_view file_name,
                                 std::vector<std::uint8_t> bytes, std::string_view wanted) {
  // Compares with the resources of every folder, since nodes and the loop in import_resource_file
  // refer to a resource by name alone.
  auto taken = [&](std::string_view name) {
    return std::ranges::any_of(document.resources, [&](const Resource& r) { return r.name == name; });
  };
  std::string name(wanted);
  // The suffix goes on the wanted name, not on the previous try: with "wood" and "wood_1" taken,
  // the result is "wood_2".
  for (std::uint32_t i = 1; taken(name); ++i) name = std::string(wanted) + "_" + std::to_string(i);
  Resource r;
  r.name = name;
  r.folder = std::string(resources_root_name());
  // The extension in lower case, as a saved package records the format and
  // reads it back: "photo.PNG" is kept as "photo.png".
  r.file_name = name + "_" + sanitize_file_name(file_name);
  if (const std::size_t dot = r.file_name.rfind('.'); dot != std::string::npos)
    r.file_name.replace(dot + 1, std::string::npos, ascii_lower(std::string_view(r.file_name).substr(dot + 1)));
  // Takes over the bytes; r itself is moved on the next line, which is why the name is kept in a
  // variable of its own for the return.
  r.data = ResourceData(std::move(bytes));
  document.resources.push_back(std::move(r));
  return name;
}

std::expected<std::string, EngineError> import_resource_file(Session& session, std::string_view file_name,
                                                             std::vector<std::uint8_t> bytes,
                                                             std::optional<std::string_view> wanted,
                                                             std::string_view folder) {
  if (auto f = require_folder(session.package.document, folder); !f)
    return std::unexpected(EngineError(std::move(f.error())));
  if (!is_asset_folder_path(folder)) return fail("explorer", "Assets belong in Resources or one of its subfolders");
  // Everything that is not "svg" counts as a bitmap, so an unknown extension is refused below with
  // the bitmap message.
  const ImportKind kind = import_extension(file_name) == "svg" ? ImportKind::Vector : ImportKind::Bitmap;
  if (auto ext = check_import_extension(file_name, kind); !ext) return std::unexpected(EngineError(std::move(ext.error())));
  // The decoded image is dropped; the package stores the original bytes. This has to run before
  // the transaction, which moves the bytes away.
  if (auto image = decode_resource_image(bytes, false); !image)
    return std::unexpected(EngineError(FormatError::image(std::move(image.error()))));

  return EditTransaction::run(
      session, "Import resource", std::nullopt,
      [&](PackageState& p) -> std::expected<std::string, EngineError> {
        std::string base;
        if (wanted) {
          base = std::string(*wanted);
        } else {
          // Without a wanted name the file name less its last extension is used: "brick.old.png"
          // gives "brick.old". A wanted name is not sanitized, only validated below.
          base = sanitize_file_name(file_name);
          if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
        }
        if (auto valid = validate_item_name(base); !valid) return std::unexpected(EngineError(std::move(valid.error())));
        // Free within the target folder only. add_package_resource then checks the whole package
        // and may add a suffix of its own, so the name it returns is the one that counts.
        const std::string free = unique_item_name(p.document, folder, base);
        std::string name = add_package_resource(p.document, file_name, std::move(bytes), free);
        // The resource was appended to the Resources root and is moved to its folder here. Its
        // name is unique in the package, so no other resource is touched.
        for (Resource& r : p.document.resources)
          if (r.name == name) r.folder = std::string(folder);
        return name;
      });
}

std::expected<Json, EngineError> import_resource_command(Session& session, const Json& args, ImportKind kind) {
  const std::string_view id = import_command(kind);
  auto read_args = read_arguments<ImportResourceArgs>(id, args);
  if (!read_args) return std::unexpected(std::move(read_args.error()));
  const std::optional<std::string>& path = read_args->path;
  if (!path) return fail(id, "`path` is required");
  // Tested before the file is read, and against this command's own kind: an SVG given to
  // file.importBitmap stops here, although import_resource_file would take it.
  if (auto ext = check_import_extension(*path, kind); !ext) return std::unexpected(EngineError(std::move(ext.error())));
  auto read = read_regular_file(std::filesystem::path(*path));
  if (!read) return fail(id, *path + ": " + read_failure_text(*path, read.error()));
  std::string file_name = std::filesystem::path(*path).filename().native();
  // A path need not end in an ordinary name, and a native name need not be UTF-8; a fixed name
  // then stands in for it.
  if (file_name.empty() || file_name == "." || file_name == ".." || !is_valid_utf8(file_name)) file_name = "bitmap.png";
  const std::optional<std::string>& name = read_args->name;
  const std::optional<std::string>& folder = read_args->folder;

  auto imported = import_resource_file(
      session, file_name, std::vector<std::uint8_t>(read->begin(), read->end()),
      name ? std::optional<std::string_view>(*name) : std::nullopt,
      folder ? std::string_view(*folder) : resources_root_name());
  if (!imported) return std::unexpected(std::move(imported.error()));
  const std::string lower = ascii_lower(file_name);
  const char* def = lower.size() > 3 && lower.ends_with(".svg") ? "svg" : "bitmap";
  // A ready-made follow-up command that places the new resource in the graph. It is built before
  // the reply, because the reply moves the name out of `imported`.
  Json use = object({{"command", Json("graph.node.add")},
                     {"params", object({{"def", Json(def)}, {"params", object({{"resource", Json(*imported)}})}})}});
  return object({{"name", Json(std::move(*imported))}, {"use", std::move(use)}});
}

std::expected<Json, EngineError> handle_file_import_bitmap(Session& session, const Json& args) {
  return import_resource_command(session, args, ImportKind::Bitmap);
}

std::expected<Json, EngineError> handle_file_import_vector(Session& session, const Json& args) {
  return import_resource_command(session, args, ImportKind::Vector);
}

std::expected<Json, EngineError> handle_graph_resource_add(Session& session, const Json& json) {
  constexpr std::string_view id = "graph.resource.add";
  auto args = read_arguments<GraphResourceAddArgs>(id, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const PackageState& active = session.package;
  // The active graph is an index that may point past the end, for instance when the package has no
  // graphs, so it is checked before use.
  if (active.active_graph >= active.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(active.active_graph))));
  if (active.document.graphs[active.active_graph].function)
    return fail(id, "Resources can only be added to a material graph");
  const std::optional<std::string>& wanted = args->resource;
  if (!wanted) return fail(id, "resource is required");
  auto document_id = source_document(session, args->document);
  if (!document_id) return std::unexpected(std::move(document_id.error()));

  const Resource* source = nullptr;
  // An id that matches no open package leaves the source null, the same as an unknown resource
  // name. The pointer refers into that package's document, so nothing may alter the document until
  // the copy is made.
  for (const OpenPackage& open : session.open_packages())
    if (open.document_id == *document_id) source = open.document->find_resource(*wanted);
  if (source == nullptr) return fail(id, "The source resource is no longer available");
  if (source->data.size() == 0) return fail(id, "The source resource is missing");
  const char* def = ascii_lower(source->file_name).ends_with(".svg") ? "svg" : "bitmap";

  // Stays empty when the resource already belongs to the active package; the node then refers to
  // the existing resource by its own name.
  std::optional<Resource> copy;
  std::string name = source->name;
  // Equal ids alone are not enough: with no package open, the resource is copied even if the ids
  // match.
  if (!(session.package_open && *document_id == active.document_id)) {
    // The limits apply only when something is added. A file of exactly 64 MiB passes; a package
    // that already holds 4096 resources takes no more.
    if (active.document.resources.size() >= kMaxPackageResources || source->data.size() > kMaxResourceBytes)
      return fail(id, "Resources are limited to 64 MiB per file and 4096 files per package");
    name = unique_item_name(active.document, resources_root_name(), source->name);
    // The initializers follow the order of Resource's fields, so reordering that struct changes
    // what is set here. The file name is kept as it was, even if the resource gets a new name.
    copy = Resource{name, std::string(resources_root_name()), source->file_name, {}, source->data, {}, source->type};
  }
  return transact_add_resource_node(session, std::move(copy), std::move(name), def,
                                    position_argument(json).value_or(Float2{0.0f, 0.0f}));
}

}  // namespace olv
