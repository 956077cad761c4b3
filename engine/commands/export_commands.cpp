/*
 * Renders a graph's outputs to encoded images in memory and writes them as new files.
 * handle_file_export reads the arguments, has render_output_files cook and encode everything, and
 * only then touches the disk, so a cook or encoder failure leaves no files behind. Duplicate names
 * are refused at three points: among the outputs themselves, against files already in the folder,
 * and at the moment of each write. Sizes are handled as base-2 logarithms from 4 to 13, that is 16
 * to 8192 pixels.
 */
#include "engine/commands/export_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/parallel.hpp"
#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "engine/session_cook.hpp"
#include "eval/graph_outputs.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/file_names.hpp"
#include "formats/files/atomic_write.hpp"

namespace olv {

namespace {

constexpr std::string_view kExportCommand = "file.export";

std::unexpected<EngineError> export_failure(std::string message) {
  return std::unexpected(EngineError(command_error_owned(kExportCommand, std::move(message))));
}

std::unexpected<EngineError> duplicate_name(std::string_view name) {
  std::string message = "duplicate export filename `";
  message += name;
  message += "`: use unique output identifiers or a different filename pattern";
  return export_failure(std::move(message));
}

// floor(log2(clamp(pixels, 16, 8192))).
std::int32_t side_logarithm(std::uint32_t pixels) noexcept {
  // bit_width is one more than the floored logarithm: 1000 has width 10 and gives 9 (512 pixels),
  // while 1024 gives 10. The clamp also keeps 0 from yielding -1.
  return static_cast<std::int32_t>(std::bit_width(std::clamp<std::uint32_t>(pixels, 16, 8192))) - 1;
}

// The depth of an output written at automatic depth: its node's format, or
// the graph's when the node inherits; 16 bits when both inherit.
ExportBitDepth automatic_depth(const Node* node, const Graph& graph) noexcept {
  OutputFormat format = node != nullptr ? node->base.format : OutputFormat::Inherit;
  if (format == OutputFormat::Inherit) format = graph.format;
  switch (format) {
    case OutputFormat::U8: return ExportBitDepth::Bits8;
    // Half floats are written at 32 bits as well, which render_output_files maps to float samples.
    case OutputFormat::F16:
    case OutputFormat::F32: return ExportBitDepth::Bits32;
    default: return ExportBitDepth::Bits16;
  }
}

}  // namespace

Int2 export_size_logarithms(const ExportSize& size, Int2 current) noexcept {
  if (const auto* exact = std::get_if<ExportSize::Exact>(&size.size))
    return Int2{side_logarithm(exact->width), side_logarithm(exact->height)};
  // Shifts both logarithms by the same amount so that the larger one lands on the target, which
  // keeps the aspect ratio. With {10, 8} and a larger side of 2048, t is 11 and m is 10, giving
  // {11, 9}. A side that would fall below 4 stops there, so very small targets can flatten the
  // ratio: a larger side of 16 turns {10, 8} into {4, 4}.
  if (const auto* larger = std::get_if<ExportSize::LargerSide>(&size.size)) {
    const std::int32_t t = side_logarithm(larger->count);
    const std::int32_t cw = std::clamp(current[0], 4, 13);
    const std::int32_t ch = std::clamp(current[1], 4, 13);
    const std::int32_t m = std::max(cw, ch);
    return Int2{std::max(cw + t - m, 4), std::max(ch + t - m, 4)};
  }
  return current;
}

std::expected<std::vector<ExportedFile>, EngineError> render_output_files(Session& session,
                                                                          const OutputExportSettings& settings) {
  // The size override below goes into this copy, so the session's document keeps its own size.
  PackageDocument copy = session.package.document;
  if (settings.graph >= copy.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(settings.graph))));
  const std::size_t index = static_cast<std::size_t>(settings.graph);
  {
    Graph& g = copy.graphs[index];
    g.size = export_size_logarithms(settings.size, g.size);
  }
  const Graph& graph = std::as_const(copy.graphs)[index];

  const EvalContext context =
      cook_context(session.cook_inputs(), std::nullopt, session.environment, session.package.document_id);
  // The jobs below hold plain pointers to images collected from this result, so it must stay alive
  // until encoding has finished.
  const GraphEvaluation cooked = evaluate_graph(copy, index, context, *session.cook_cache);

  // Names, depths and colour spaces in output order; then every image is
  // encoded at once, each on its own task.
  struct Job {
    const Image* image;
    ExportBitDepth depth;
    bool srgb;
  };
  std::vector<ExportedFile> files;
  std::vector<Job> jobs;
  for (const GraphOutput& output : collect_graph_outputs(graph, cooked.nodes)) {
    // An output without a wire into it still cooks to a placeholder image.
    if (output.image == nullptr || graph.connection_to(output.node, "input") == nullptr) continue;
    // No list means every connected output; an empty list selects none and ends in the failure at
    // the bottom.
    if (settings.outputs && std::ranges::find(*settings.outputs, output.identifier) == settings.outputs->end())
      continue;
    std::string name = export_file_name(settings.pattern, graph.name, output.identifier, output.usage);
    name += '.';
    name += settings.format;
    // Runs after the filters, so an unselected or unconnected output cannot cause a clash. The
    // extension is already part of the compared name.
    if (std::ranges::any_of(files, [&](const ExportedFile& f) { return f.name == name; })) return duplicate_name(name);
    // A depth in the settings overrides the automatic one, whatever the node's format.
    const ExportBitDepth depth = settings.depth.value_or(automatic_depth(graph.find_node(output.node), graph));
    const bool srgb = export_color_space(settings, output.identifier, output.usage) == ColorSpace::srgb;
    // Both vectors grow together, so index i means the same output in `files`, `jobs` and
    // `encoded`.
    files.push_back(ExportedFile{std::move(name), {}});
    jobs.push_back(Job{output.image, depth, srgb});
  }
  auto encoded = par::collect<std::expected<std::vector<std::uint8_t>, std::string>>(jobs.size(), [&](std::size_t i) {
    const ExportSampleBits bits = jobs[i].depth == ExportBitDepth::Bits8    ? ExportSampleBits::Eight
                                  : jobs[i].depth == ExportBitDepth::Bits16 ? ExportSampleBits::Sixteen
                                                                            : ExportSampleBits::Float;
    return encode_export_image(*jobs[i].image, settings.format, bits, jobs[i].srgb);
  });
  // Errors are looked at only after all tasks are done and in output order, so the failure
  // reported does not depend on which task finished first.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!encoded[i]) return std::unexpected(EngineError(FormatError::image(std::move(encoded[i].error()))));
    files[i].bytes = std::move(*encoded[i]);
  }
  if (files.empty())
    return export_failure(settings.outputs ? "the selected outputs are not connected" : "the graph has no connected output nodes");
  return files;
}

std::expected<Json, EngineError> handle_file_export(Session& session, const Json& json) {
  auto args = read_arguments<FileExportArgs>(kExportCommand, json);
  if (!args) return std::unexpected(std::move(args.error()));
  if (!args->dir) return export_failure("`dir` is required");
  const std::string dir = *args->dir;

  auto settings = parse_export_settings(session, *args);
  if (!settings) return std::unexpected(std::move(settings.error()));
  auto files = render_output_files(session, *settings);
  if (!files) return std::unexpected(std::move(files.error()));

  const std::filesystem::path folder(dir);
  // An empty `dir` creates nothing, and the targets become bare file names relative to the working
  // directory.
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return export_failure(dir + ": " + os_error_text(ec.value()));
  }
  // Every target is checked before the first write, so a clash that already exists is refused with
  // nothing written.
  for (const ExportedFile& f : *files) {
    struct stat st{};
    if (::stat((folder / f.name).c_str(), &st) == 0) return duplicate_name(f.name);
  }

  JsonArray written;
  written.reserve(files->size());
  for (const ExportedFile& f : *files) {
    const std::filesystem::path target = folder / f.name;
    auto w = write_new_file_atomically(target, f.bytes);
    // The outer result carries an I/O failure, the inner bool tells whether the file was created.
    // Files written in earlier rounds stay when a later one fails.
    if (!w) return std::unexpected(EngineError(FormatError::io(std::move(w.error()))));
    // A file that appeared since the check above is left alone.
    if (!*w) return duplicate_name(f.name);
    written.emplace_back(path_text(target));
  }
  session.log_message("Exported " + std::to_string(files->size()) + " files to " + dir);
  return Json(JsonObject::from_entries({{"files", Json(std::move(written))}}));
}

}  // namespace olv
