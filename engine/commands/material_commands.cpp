/*
 * Turns one graph into a portable archive of PNG maps, a manifest and the package as SBS text.
 * Both commands go through build_portable_material, which works on a copy of the document, so the
 * overrides of an export do not reach the open package. The export command resolves the graph
 * first, because the values and image identifiers are checked against it, then reads the images,
 * cooks and packs. The target file is written last, so a failed check or cook leaves it untouched.
 */
#include "engine/commands/material_commands.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <utility>

#include "core/text.hpp"
#include "core/usage.hpp"
#include "engine/export_settings.hpp"
#include "engine/json_args.hpp"
#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "engine/session_cook.hpp"
#include "eval/graph_outputs.hpp"
#include "eval/ports.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/codecs/resource_image.hpp"
#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"
#include "formats/files/file_read.hpp"
#include "formats/material/portable_material.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv {

namespace {

constexpr std::string_view kExportMaterial = "file.exportMaterial";
constexpr std::string_view kSendToDunmere = "file.sendToDunmere";

using command_helpers::fail;

// The kinds of exposed parameters the manifest carries.
bool manifest_kind(ValueKind kind) noexcept {
  switch (kind) {
    case ValueKind::Float:
    case ValueKind::Float2:
    case ValueKind::Float3:
    case ValueKind::Float4:
    case ValueKind::Int:
    case ValueKind::Int2:
    case ValueKind::Bool:
    case ValueKind::Color:
    case ValueKind::Enum: return true;
    default: return false;
  }
}

// A whole count capped at 8192.
std::optional<std::uint32_t> material_size(std::optional<std::uint64_t> n) {
  if (!n) return std::nullopt;
  // The cap is applied in 64 bits, before the narrowing: 4294967296 gives 8192, where narrowing
  // first would give 0.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, 8192));
}

// The environment variable when it is set and valid UTF-8.
std::optional<std::string> text_variable(const char* name) {
  const char* value = std::getenv(name);
  // The null test has to come first, as getenv returns null for an unset variable. The text is
  // then copied, because the pointer refers to the environment's own storage.
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Whether the picture given for an image input holds sRGB-encoded colour.
// A grey input is read as stored. A colour input is a colour picture, as
// graph.input.bind takes a preview by default, unless its identifier names a
// usage that holds data (ASCII case ignored: "Height") or a normal map
// ("normal_top"): those are read as stored too.
bool input_uses_srgb(std::string_view identifier, std::string_view kind) {
  if (kind != "color") return false;
  // The usage table decides first. Only an identifier that comes back as any_index falls through
  // to the search for "normal", so "normal_top" can be caught without being a usage name itself.
  const Usage usage = Usage::from_name_ignore_case(identifier);
  if (usage.index != Usage::any_index) return usage_uses_srgb(usage.identifier());
  return !ascii_lower(identifier).contains("normal");
}

// Reads and decodes the `inputs` images, each for an image input of `graph`.
std::expected<std::map<std::string, Image, std::less<>>, EngineError> read_input_images(const Json* arg,
                                                                                        const Graph& graph) {
  std::map<std::string, Image, std::less<>> images;
  const JsonObject* inputs = arg != nullptr ? arg->if_object() : nullptr;
  // Absent `inputs`, or a value that is not an object, means no images and is not an error.
  if (inputs == nullptr) return images;
  const std::vector<ImageInput> listed = list_image_inputs(graph);
  for (const auto& [key, value] : *inputs) {
    const JsonString* path = value.if_string();
    if (path == nullptr) return fail(kExportMaterial, "inputs." + key + " must be an image path");
    // The identifier must match exactly, case included. The list holds each identifier once, so
    // the match is unambiguous.
    const auto input = std::ranges::find(listed, key.view(), &ImageInput::identifier);
    if (input == listed.end()) return fail(kExportMaterial, "no image input `" + key + "`");
    auto bytes = read_regular_file(std::filesystem::path(*path));
    if (!bytes) return fail(kExportMaterial, *path + ": " + read_failure_text(std::filesystem::path(std::string(*path)), bytes.error()));
    // The span borrows from `bytes`, which lives until the end of this pass, after the decoding is
    // done.
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    const bool srgb = input_uses_srgb(input->identifier, input->kind);
    // The flag is the opposite of `srgb`: a colour picture passes false, and a grey, data or
    // normal input passes true. The first picture that fails to decode ends the whole read.
    auto image = decode_resource_image(data, !srgb);
    if (!image) return std::unexpected(EngineError(FormatError::image(std::move(image.error()))));
    images.insert_or_assign(key, std::move(*image));
  }
  return images;
}

}  // namespace

std::vector<ImageInput> list_image_inputs(const Graph& graph) {
  std::vector<ImageInput> inputs;
  for (const Node& n : graph.nodes) {
    std::string_view kind;
    if (n.def == "input_color")
      kind = "color";
    else if (n.def == "input_grayscale")
      kind = "gray";
    else
      continue;
    const std::string_view id = node_identifier(n);
    // The kind of the first node is kept as well: an input_color "mask" followed by an
    // input_grayscale "mask" gives the single entry "mask" with kind "color".
    if (std::ranges::any_of(inputs, [&](const ImageInput& i) { return i.identifier == id; })) continue;
    inputs.push_back(ImageInput{std::string(id), std::string(kind)});
  }
  return inputs;
}

std::expected<MaterialExportOptions, EngineError> parse_material_export_options(const Session& session,
                                                                                const MaterialExportArgs& args,
                                                                                std::string_view command) {
  MaterialExportOptions options;
  // The graph comes first because its exposed parameters decide which values are accepted. The
  // `images` of the result stay empty here; the export command fills them in afterwards.
  auto graph = export_graph_index(session, args.graph);
  if (!graph) return std::unexpected(std::move(graph.error()));
  options.graph = *graph;
  options.size = material_size(args.size);

  const JsonObject* values = args.values != nullptr ? args.values->if_object() : nullptr;
  // Values that are not an object are treated like absent ones, and the graph keeps its own
  // inputs.
  if (values == nullptr) return options;
  const Graph& g = std::as_const(session.package.document.graphs)[options.graph];
  for (const auto& [key, value] : *values) {
    const auto it = std::ranges::find(g.exposed, key.view(), &ExposedParameter::id);
    if (it == g.exposed.end()) return fail(command, "no input `" + key + "`");
    // The JSON value carries no kind of its own to rely on, so the parameter's default supplies
    // the kind to convert to, and the failure text names that kind.
    std::optional<Value> converted = Value::from_json_arg(it->default_value, value);
    if (!converted)
      return fail(command, "`" + key + "` takes a " + std::string(it->default_value.kind_name()));
    options.values.insert_or_assign(key, std::move(*converted));
  }
  return options;
}

std::expected<std::vector<std::uint8_t>, EngineError> build_portable_material(Session& session, std::size_t graph,
                                                                              const MaterialExportOptions& options) {
  // Size and values are set on this copy, which is both cooked and written into the archive, so
  // the maps and the source package agree.
  PackageDocument copy = session.package.document;
  // The graph is taken from the `graph` parameter; options.graph is not read in this function.
  if (graph >= copy.graphs.size()) return std::unexpected(EngineError(GraphError::no_graph(std::to_string(graph))));
  {
    Graph& g = copy.graphs[graph];
    if (options.size) {
      // The graph stores its size as powers of two, so the pixel count is rounded down to one:
      // 1000 has bit width 10, giving 9, which is 512 pixels. The clamp keeps the exponent between
      // 4 (16 pixels) and 13 (8192 pixels), and keeps a size of 0 from giving -1.
      const auto side = static_cast<std::int32_t>(std::bit_width(std::clamp<std::uint32_t>(*options.size, 16, 8192))) - 1;
      g.size = Int2{side, side};
    }
    // An override replaces an input value the graph already holds under the same id; inputs that
    // are not named keep theirs.
    for (const auto& [id, value] : options.values) g.inputs.insert_or_assign(id, value);
  }
  const Graph& g = std::as_const(copy.graphs)[graph];

  EvalContext context =
      cook_context(session.cook_inputs(), std::nullopt, session.environment, session.package.document_id);
  // Images given for this export take the place of any the context already holds under the same
  // identifier. They go into the context alone, not into the copied document.
  for (const auto& [id, image] : options.images) context.input_images.insert_or_assign(id, image);
  // The cook runs on the changed copy but shares the session's cook cache.
  const GraphEvaluation cooked = evaluate_graph(copy, graph, context, *session.cook_cache);

  Manifest manifest;
  manifest.format = std::string(kMaterialFormat);
  manifest.version = kMaterialVersion;
  std::vector<MaterialMapFile> maps;
  for (const GraphOutput& output : collect_graph_outputs(g, cooked.nodes)) {
    // An output with nothing wired to its "input" is skipped even when it has an image, so an
    // unused output does not add a map.
    if (output.image == nullptr || output.usage == "any" || g.connection_to(output.node, "input") == nullptr) continue;
    // The file name is built from the usage alone, so a second output of the same usage would
    // claim the same path. This test follows the one above, so a skipped output does not use up
    // its usage for a later one.
    if (std::ranges::any_of(manifest.maps, [&](const MapEntry& m) { return m.usage == output.usage; })) continue;
    const bool srgb = usage_uses_srgb(output.usage);
    // The encoding follows the same usage rule as the colour space recorded in the manifest below;
    // the two must change together or a reader would misread the map.
    auto bytes = encode_export_image(*output.image, "png", !srgb, srgb);
    if (!bytes) return std::unexpected(EngineError(FormatError::image(std::move(bytes.error()))));
    std::string file = "maps/" + std::string(output.usage) + ".png";
    manifest.maps.push_back(MapEntry{std::string(output.usage), file, srgb ? "srgb" : "linear"});
    manifest.size = {output.image->width(), output.image->height()};
    maps.push_back(MaterialMapFile{std::move(file), std::move(*bytes)});
  }
  // An archive without maps is refused, and the message lists the usages an output could have,
  // leaving out "any", which the loop above skips.
  if (maps.empty()) {
    std::string usages;
    for (const UsageEntry& entry : usage_table) {
      const std::string_view usage = entry.identifier;
      if (usage == "any") continue;
      if (!usages.empty()) usages += ", ";
      usages += usage;
    }
    return fail(kExportMaterial, "graph `" + g.name + "` has no outputs with a material usage (" + usages + ")");
  }

  manifest.name = g.name;
  // Only the display name is changed: graph "rusty_metal" is named "rusty metal", while `graph`
  // keeps the exact name for finding it in the source package.
  std::ranges::replace(manifest.name, '_', ' ');
  manifest.graph = g.name;
  for (const ExposedParameter& p : g.exposed) {
    if (!manifest_kind(p.default_value.kind())) continue;
    Parameter entry;
    // The cast assigns just the ExposedParameter part of the entry and leaves the fields that
    // Parameter adds for the lines below.
    static_cast<ExposedParameter&>(entry) = p;
    // The inputs already include the overrides, so the exported value becomes the manifest's
    // default: a parameter with default 0.5, exported with 0.8, gets 0.8 as both default and
    // value.
    if (const auto it = g.inputs.find(p.id); it != g.inputs.end()) entry.default_value = it->second;
    entry.value = entry.default_value;
    manifest.parameters.push_back(std::move(entry));
  }
  manifest.inputs = list_image_inputs(g);
  for (const GraphPreset& preset : g.presets) manifest.presets.push_back(PresetEntry{preset.name, preset.values});

  // Writing the copy rather than the session's document puts the chosen size and values into the
  // source package.
  auto source = write_sbs_package(copy);
  if (!source) return std::unexpected(EngineError(std::move(source.error())));
  auto archive = write_portable_material(
      manifest, maps, std::span(reinterpret_cast<const std::uint8_t*>(source->data()), source->size()));
  if (!archive) return std::unexpected(EngineError(std::move(archive.error())));
  return std::move(*archive);
}

std::filesystem::path dunmere_library_folder() {
  // HOME is looked up only when USERPROFILE gave nothing, since or_else calls its function just
  // for an empty optional.
  std::filesystem::path base =
      text_variable("USERPROFILE").or_else([] { return text_variable("HOME"); }).value_or(std::string("."));
  return base / "Documents" / "Dunmere" / "library";
}

std::expected<Json, EngineError> handle_file_export_material(Session& session, const Json& json) {
  auto args = read_arguments<MaterialExportArgs>(kExportMaterial, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (!args->path) return fail(kExportMaterial, "`path` is required");
  std::string path = *args->path;
  // The ending is compared with case ignored, and another extension is kept in front:
  // "Wood.OLVMAT" stays as it is, "wood.png" becomes "wood.png.olvmat".
  if (!ascii_lower(path).ends_with(".olvmat")) path += ".olvmat";

  auto options = parse_material_export_options(session, *args, kExportMaterial);
  if (!options) return std::unexpected(std::move(options.error()));
  // The images are checked against the graph resolved just above, so this step cannot move ahead
  // of it.
  auto images = read_input_images(args->inputs, std::as_const(session.package.document.graphs)[options->graph]);
  if (!images) return std::unexpected(std::move(images.error()));
  options->images = std::move(*images);

  auto archive = build_portable_material(session, options->graph, *options);
  if (!archive) return std::unexpected(std::move(archive.error()));
  if (auto w = write_file_atomically(std::filesystem::path(path), *archive); !w)
    return std::unexpected(EngineError(FormatError::io(std::move(w.error()))));
  session.log_message("Exported material " + path);
  return Json(JsonObject::from_entries({{"path", Json(path)}, {"bytes", Json(archive->size())}}));
}

std::expected<Json, EngineError> handle_file_send_to_dunmere(Session& session, const Json& json) {
  auto args = read_arguments<SendToDunmereArgs>(kSendToDunmere, json);
  if (!args) return std::unexpected(std::move(args.error()));
  auto graph = export_graph_index(session, args->graph);
  if (!graph) return std::unexpected(std::move(graph.error()));
  // Only the graph is set, so the cook uses the graph's own size and input values.
  MaterialExportOptions options;
  options.graph = *graph;
  auto archive = build_portable_material(session, *graph, options);
  if (!archive) return std::unexpected(std::move(archive.error()));

  const std::filesystem::path folder = dunmere_library_folder();
  std::error_code ec;
  // The folder is made after the archive is built, so a failed cook creates nothing on disk. A
  // folder that already exists is not an error, and the error_code overload reports failures
  // without throwing.
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(kSendToDunmere, path_text(folder) + ": " + os_error_text(ec.value()));
  const std::string& name = std::as_const(session.package.document.graphs)[*graph].name;
  // A graph name may hold characters a file name cannot. The target depends on the graph's name
  // alone, so sending the same graph again goes to the same path.
  const std::filesystem::path target = folder / (sanitize_file_name(name) + ".olvmat");
  if (auto w = write_file_atomically(target, *archive); !w)
    return std::unexpected(EngineError(FormatError::io(std::move(w.error()))));
  const std::string written = path_text(target);
  session.log_message("Sent to Dunmere: " + written);
  return Json(JsonObject::from_entries({{"path", Json(written)}}));
}

}  // namespace olv
