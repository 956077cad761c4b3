/*
 * Turns the raw arguments of an export command into one checked settings record.
 * parse_export_settings runs the small readers one after another, each giving a value or the error
 * that ends the run. The graph comes first, because the later readers check names against the
 * output identifiers gathered from its nodes. Absent arguments leave the record's defaults, or an
 * empty optional for the exporter to settle. export_color_space then works on the finished record,
 * one output at a time.
 */
#include "engine/export_settings.hpp"

#include <array>
#include <limits>

#include "engine/json_args.hpp"
#include "engine/session.hpp"
#include "eval/ports.hpp"
#include "formats/material/manifest.hpp"

namespace olv {

namespace {

constexpr std::string_view kExport = "file.export";
// Kept in the order of the ColorSpace enumerators, since parse_color_space casts the index to the
// enum, and in lower case, as the comparison needs.
constexpr std::array<std::string_view, 3> kColorSpaceNames{"srgb", "linear", "raw"};
constexpr std::array<std::string_view, 8> kFormats{"png", "jpg", "tga", "tif", "bmp", "webp", "exr", "hdr"};

std::unexpected<EngineError> export_error(std::string message) {
  return std::unexpected(EngineError(command_error_owned(kExport, std::move(message))));
}

// Folds only `a`, so `b` must already be lower case: "SRGB" against "srgb" matches, the same pair
// swapped does not.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// Clamps instead of truncating: a plain cast would turn 4294967296 into 0, whereas this gives
// 4294967295.
std::uint32_t capped_u32(std::uint64_t n) noexcept {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

// The graph an export names: a number that reads as a whole count is an
// index; anything else (absent, null, negative, non-finite, a boolean, a
// text, a list) is the active graph. The index must name a graph.
std::expected<std::size_t, EngineError> export_graph_index(const PackageState& p, std::optional<std::uint64_t> graph) {
  // The active graph's index goes through the same bound check as a given one, so a package
  // without graphs is refused here rather than indexed later.
  const std::uint64_t index = graph.value_or(p.active_graph);
  if (index >= p.document.graphs.size())
    return std::unexpected(EngineError(GraphError::no_graph(std::to_string(index))));
  return static_cast<std::size_t>(index);
}

std::expected<std::string, EngineError> read_format(const std::optional<std::string>& arg) {
  if (!arg) return std::string("png");
  // Every leading dot goes and letters are lowered, so "..PNG" is read as "png".
  std::string_view text = *arg;
  while (text.starts_with('.')) text.remove_prefix(1);
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Built up while searching, so once no format has matched it holds the full list for the
  // message.
  std::string names;
  for (std::string_view f : kFormats) {
    if (lower == f) return lower;
    names += (names.empty() ? "" : ", ") + std::string(f);
  }
  return export_error("unknown format `" + lower + "` (" + names + ")");
}

std::expected<std::optional<ExportBitDepth>, EngineError> read_depth(std::optional<std::uint64_t> n) {
  if (!n) return std::nullopt;
  switch (*n) {
    case 8: return ExportBitDepth::Bits8;
    case 16: return ExportBitDepth::Bits16;
    case 32: return ExportBitDepth::Bits32;
    default: return export_error("depth must be 8, 16 or 32, not " + std::to_string(*n));
  }
}

std::expected<std::optional<std::vector<std::string>>, EngineError> read_outputs(
    const Json* arg, std::span<const std::string> outputs, std::string_view graph) {
  // Null means the default set, while an empty list is refused below, so a selection that is
  // present is never empty.
  if (arg == nullptr || arg->is_null()) return std::nullopt;
  const JsonArray* list = arg->if_array();
  if (list == nullptr) return export_error("`outputs` must be a list of output identifiers");
  if (list->empty()) return export_error("no outputs selected");
  std::vector<std::string> selected;
  selected.reserve(list->size());
  for (const Json& element : *list) {
    const JsonString* text = element.if_string();
    if (text == nullptr) return export_error("`outputs` must be a list of output identifiers");
    auto found = require_graph_output(*text, outputs, graph);
    if (!found) return std::unexpected(EngineError(std::move(found.error())));
    // Copies the text: the view points into the caller's identifier list, which ends with
    // parse_export_settings, while the settings live on.
    selected.emplace_back(*found);
  }
  return selected;
}

std::expected<ExportSize, EngineError> read_size(const Json* arg) {
  constexpr std::string_view kNotASize = "`size` is a pixel count or [width, height]";
  if (arg == nullptr || arg->is_null()) return ExportSize{};
  if (arg->is_number()) {
    const std::optional<std::uint64_t> n = read_whole_count(*arg);
    if (!n) return export_error(std::string(kNotASize));
    // Zero asks for the graph's own size, the variant's first alternative; this keeps LargerSide
    // at 1 or more.
    if (*n == 0) return ExportSize{};
    return ExportSize{ExportSize::LargerSide{capped_u32(*n)}};
  }
  if (const JsonArray* list = arg->if_array()) {
    // Both stay empty for a list of another length, so one test refuses [1024] as well as [1024,
    // "x"]; [1024, 512] becomes Exact{1024, 512}.
    std::optional<std::uint64_t> w, h;
    if (list->size() == 2) {
      w = read_whole_count((*list)[0]);
      h = read_whole_count((*list)[1]);
    }
    if (!w || !h) return export_error("`size` [width, height] takes two pixel counts");
    return ExportSize{ExportSize::Exact{capped_u32(*w), capped_u32(*h)}};
  }
  return export_error(std::string(kNotASize));
}

std::expected<std::map<std::string, ColorSpace, std::less<>>, EngineError> read_color_spaces(
    const Json* arg, std::span<const std::string> outputs, std::string_view graph) {
  std::map<std::string, ColorSpace, std::less<>> spaces;
  if (arg == nullptr || arg->is_null()) return spaces;
  const JsonObject* object = arg->if_object();
  if (object == nullptr) return export_error("`colorSpaces` must map output identifiers to srgb, linear or raw");
  // The value is checked before the key, so an entry wrong in both is reported for its colour
  // space. Keys are checked against all outputs of the graph, not just the selected ones.
  for (const auto& [key, value] : *object) {
    const JsonString* text = value.if_string();
    const std::optional<ColorSpace> space = text != nullptr ? parse_color_space(*text) : std::nullopt;
    if (!space) return export_error("`" + key + "`: the color space must be srgb, linear or raw");
    auto found = require_graph_output(key, outputs, graph);
    if (!found) return std::unexpected(EngineError(std::move(found.error())));
    spaces.insert_or_assign(key, *space);
  }
  return spaces;
}

}  // namespace

std::optional<ColorSpace> parse_color_space(std::string_view text) noexcept {
  // The position found is the enumerator: "Linear" matches index 1 and gives ColorSpace::linear.
  for (std::size_t k = 0; k < kColorSpaceNames.size(); ++k)
    if (equals_ignoring_ascii_case(text, kColorSpaceNames[k])) return static_cast<ColorSpace>(k);
  return std::nullopt;
}

std::expected<std::string_view, CommandError> require_graph_output(std::string_view identifier,
                                                                   std::span<const std::string> outputs,
                                                                   std::string_view graph) {
  // The returned view refers to the matching element of `outputs`, not to `identifier`, so it
  // lasts only as long as that list's strings.
  for (const std::string& o : outputs)
    if (o == identifier) return std::string_view(o);
  std::string message = "graph `";
  message += graph;
  message += "` has no output `";
  message += identifier;
  message += '`';
  return std::unexpected(command_error_owned(kExport, std::move(message)));
}

std::expected<std::size_t, EngineError> export_graph_index(const Session& session, std::optional<std::uint64_t> graph) {
  return export_graph_index(session.package, graph);
}

std::expected<OutputExportSettings, EngineError> parse_export_settings(const Session& session,
                                                                       const FileExportArgs& a) {
  const PackageState& p = session.package;
  OutputExportSettings settings;

  auto graph = export_graph_index(p, a.graph);
  if (!graph) return std::unexpected(std::move(graph.error()));
  settings.graph = *graph;

  auto format = read_format(a.format);
  if (!format) return std::unexpected(std::move(format.error()));
  settings.format = std::move(*format);

  auto depth = read_depth(a.depth);
  if (!depth) return std::unexpected(std::move(depth.error()));
  settings.depth = *depth;

  const Graph& g = std::as_const(p.document.graphs)[*graph];
  // Shared by the outputs and colour-space readers, and must outlive the views
  // require_graph_output gives them.
  std::vector<std::string> identifiers;
  for (const Node& n : g.nodes)
    if (n.def == "output") identifiers.emplace_back(node_identifier(n));

  auto outputs = read_outputs(a.outputs, identifiers, g.name);
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  settings.outputs = std::move(*outputs);

  if (a.pattern) settings.pattern = *a.pattern;

  auto size = read_size(a.size);
  if (!size) return std::unexpected(std::move(size.error()));
  settings.size = *size;

  auto spaces = read_color_spaces(a.colorSpaces, identifiers, g.name);
  if (!spaces) return std::unexpected(std::move(spaces.error()));
  settings.colorSpaces = std::move(*spaces);
  return settings;
}

ColorSpace export_color_space(const OutputExportSettings& settings, std::string_view identifier,
                              std::string_view usage) {
  // An entry wins over the usage. Without one the answer is srgb or raw, so linear comes out only
  // where the arguments asked for it.
  if (auto it = settings.colorSpaces.find(identifier); it != settings.colorSpaces.end()) return it->second;
  return usage_uses_srgb(usage) ? ColorSpace::srgb : ColorSpace::raw;
}

}  // namespace olv
