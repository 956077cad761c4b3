#include "gui/widgets/list_filters.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/package.hpp"
#include "eval/ports.hpp"
#include "gui/i18n/i18n.hpp"

namespace olv::gui {

namespace list_filters_detail {
std::string lower_for_filter(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string trimmed_title(std::string s) {
  const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && blank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}
}  // namespace list_filters_detail

bool library_entry_visible(const LibraryEntry& e, const LibraryFilter& f) {
  using list_filters_detail::lower_for_filter;
  if (!f.show_missing && e.note) return false;
  if (!f.show_other && e.canvas != LibraryCanvas::Any && e.canvas != f.canvas) return false;
  if (!f.search.empty()) {
    return lower_for_filter(tr(e.label)).find(f.search) != std::string::npos ||
           lower_for_filter(e.id).find(f.search) != std::string::npos;
  }
  if (f.category == "@favorites") return std::find(f.favorites.begin(), f.favorites.end(), e.id) != f.favorites.end();
  if (f.category.empty()) return true;
  return e.category == f.category ||
         (e.category.size() > f.category.size() && e.category.starts_with(f.category) &&
          e.category[f.category.size()] == '/');
}

std::optional<std::uint32_t> value_type_code(ValueKind k) {
  switch (k) {
    case ValueKind::Float: return 256;
    case ValueKind::Float2: return 512;
    case ValueKind::Float3: return 1024;
    case ValueKind::Float4: return 2048;
    case ValueKind::Int: return 16;
    case ValueKind::Int2: return 32;
    case ValueKind::Int3: return 64;
    case ValueKind::Int4: return 128;
    case ValueKind::Bool: return 4;
    case ValueKind::Color: return 2048;
    case ValueKind::Enum: return 16;
    case ValueKind::Text: return 16384;
    default: return std::nullopt;
  }
}

bool kinds_bindable(ValueKind a, ValueKind b) { return value_type_code(a) == value_type_code(b); }

std::vector<std::pair<std::string, std::string>> bindable_inputs(std::span<const ExposedParameter> inputs,
                                                                 ValueKind wanted) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ExposedParameter& p : inputs)
    if (kinds_bindable(p.default_value.kind(), wanted)) out.emplace_back(p.id, p.label);
  return out;
}

std::vector<OutputChoice> output_choices(const PackageDocument& package, const Graph& graph,
                                         std::optional<NodeId> node, const OutputTitleFn& title) {
  std::vector<OutputChoice> out;
  for (const Node& n : graph.nodes) {
    if (node ? n.id != *node : n.def != "output") continue;
    const std::string t = title(graph, n);
    if (n.def == "output") {
      out.push_back({n.id, 0, t});
      continue;
    }
    const NodePorts ports = node_ports(package, graph, n);
    for (std::size_t i = 0; i < ports.outputs.size(); ++i)
      out.push_back({n.id, static_cast<std::uint32_t>(i), t + " / " + ports.outputs[i].label});
  }
  return out;
}

std::optional<std::string> stacked_window_title(std::span<const vrell::TabsNode> stacks,
                                                const std::function<std::string(vrell::Panel)>& title) {
  for (const vrell::TabsNode& s : stacks) {
    if (s.panels.empty()) continue;
    const vrell::Panel p = s.active < s.panels.size() ? s.panels[s.active] : s.panels.front();
    std::string t = list_filters_detail::trimmed_title(title(p));
    if (!t.empty()) return t;
  }
  return std::nullopt;
}

}  // namespace olv::gui
