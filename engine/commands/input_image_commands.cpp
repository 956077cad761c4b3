#include "engine/commands/input_image_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "engine/commands/material_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/edit_transaction.hpp"
#include "engine/session.hpp"
#include "formats/codecs/resource_image.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"

namespace olv {

namespace {

constexpr std::string_view kInputBind = "graph.input.bind";
constexpr std::string_view kUnbind = "graph.input.unbind";

using command_helpers::fail;

std::unexpected<EngineError> no_active_graph(const Session& session) {
  return std::unexpected(EngineError(GraphError::no_graph(std::to_string(session.package.active_graph))));
}

// A file to become the input's resource.
struct ImageFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

std::expected<Json, EngineError> handle_graph_input_bind(Session& session, const Json& json) {
  auto args = read_arguments<InputBindArgs>(kInputBind, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& identifier = args->identifier;
  if (!identifier) return fail(kInputBind, "`identifier` is required");
  const PackageDocument& document = session.package.document;
  if (session.package.active_graph >= document.graphs.size()) return no_active_graph(session);
  const std::vector<ImageInput> inputs = list_image_inputs(std::as_const(document.graphs)[session.package.active_graph]);
  if (std::ranges::find(inputs, std::string_view(*identifier), &ImageInput::identifier) == inputs.end())
    return fail(kInputBind, "the graph has no input node `" + *identifier + "`");

  std::string resource;
  std::optional<ImageFile> file;
  if (const std::optional<std::string>& name = args->resource) {
    if (std::ranges::find(document.resources, std::string_view(*name), &Resource::name) == document.resources.end())
      return fail(kInputBind, "no bitmap resource `" + *name + "`");
    resource = *name;
  } else if (const std::optional<std::string>& path = args->path) {
    auto read = read_regular_file(std::filesystem::path(*path));
    if (!read) return fail(kInputBind, *path + ": " + read_failure_text(*path, read.error()));
    std::vector<std::uint8_t> bytes(read->begin(), read->end());
    if (auto image = decode_resource_image(bytes, false); !image)
      return std::unexpected(EngineError(FormatError::image(std::move(image.error()))));
    if (bytes.size() > kMaxResourceBytes || document.resources.size() >= kMaxPackageResources)
      return fail(kInputBind, "Resources are limited to 64 MiB per file and 4096 files per package");
    std::string name = std::filesystem::path(*path).filename().native();
    if (name.empty() || !is_valid_utf8(name)) name = "input.png";
    file = ImageFile{std::move(name), std::move(bytes)};
  } else {
    return fail(kInputBind, "give a `resource` or a `path`");
  }
  const bool linear = args->linear;

  return EditTransaction::run(
      session, "Set input preview image", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
        if (file) resource = add_package_resource(p.document, file->name, std::move(file->bytes), *identifier);
        if (p.active_graph >= p.document.graphs.size()) return no_active_graph(session);
        Graph& g = p.document.graphs[p.active_graph];
        g.inputImages.insert_or_assign(*identifier, resource);
        if (linear)
          g.inputImagesLinear.insert(*identifier);
        else
          g.inputImagesLinear.erase(*identifier);
        return Json(JsonObject::from_entries({{"identifier", Json(*identifier)}, {"resource", Json(resource)}}));
      });
}

std::expected<Json, EngineError> handle_graph_input_unbind(Session& session, const Json& json) {
  auto args = read_arguments<InputUnbindArgs>(kUnbind, json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::string>& identifier = args->identifier;
  if (!identifier) return fail(kUnbind, "`identifier` is required");
  return EditTransaction::run(
      session, "Clear input preview image", std::nullopt, [&](PackageState& p) -> std::expected<Json, EngineError> {
        if (p.active_graph >= p.document.graphs.size()) return no_active_graph(session);
        Graph& g = p.document.graphs[p.active_graph];
        g.inputImagesLinear.erase(*identifier);
        return Json(g.inputImages.erase(*identifier) > 0);
      });
}

}  // namespace olv
