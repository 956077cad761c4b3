/*
 * Turns a node into the text and colour of its header. `append_node_title` picks one source for
 * the text and either copies it as it stands or sends it through `append_title_case`, which
 * decodes the first character of each word with `first_code_point` and copies the remaining bytes.
 * Text goes onto the end of the caller's string, which is not cleared first.
 */
#include "gui/graph/node_title.hpp"

#include "eval/ports.hpp"
#include "gui/i18n/i18n.hpp"
#include "nodes/catalogue.hpp"

namespace olv::gui {
namespace node_title_detail {

// The first code point of `s` and its length in bytes; invalid bytes count
// as one character taken as it is.
std::pair<char32_t, std::size_t> first_code_point(std::string_view s) {
  // `s` must hold at least one byte; `append_title_case` keeps to this by dropping empty pieces.
  const auto b = static_cast<unsigned char>(s[0]);
  std::size_t n = 1;
  char32_t c = b;
  if (b >= 0xF0 && s.size() >= 4) n = 4, c = b & 0x07;
  else if (b >= 0xE0 && s.size() >= 3) n = 3, c = b & 0x0F;
  else if (b >= 0xC0 && s.size() >= 2) n = 2, c = b & 0x1F;
  // 0xFFFFFFFF lies above the last Unicode code point, 0x10FFFF, so it cannot be mistaken for a
  // decoded character.
  if (n == 1) return {b < 0x80 ? c : char32_t{0xFFFFFFFF}, 1};
  // Each continuation byte adds six bits: "é" is C3 A9, so c starts as 3 and becomes (3 << 6) |
  // 0x29 = 0xE9.
  for (std::size_t i = 1; i < n; ++i) {
    const auto cb = static_cast<unsigned char>(s[i]);
    // Only the lead byte is consumed here, so the caller still copies the bytes after it.
    if ((cb & 0xC0) != 0x80) return {0xFFFFFFFF, 1};
    c = (c << 6) | (cb & 0x3F);
  }
  return {c, n};
}

}  // namespace node_title_detail

void append_title_case(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == '_' || text[i] == ' ')) ++i;
    if (i >= text.size()) break;
    std::size_t end = i;
    while (end < text.size() && text[end] != '_' && text[end] != ' ') ++end;
    // Measured from `start`, so text already in `out` gets no space after it.
    if (out.size() > start) out += ' ';
    const std::string_view piece = text.substr(i, end - i);
    const auto [c, n] = node_title_detail::first_code_point(piece);
    if (c == 0xFFFFFFFF) out.append(piece.substr(0, n));
    else append_upper_case(out, c);
    out.append(piece.substr(n));
    i = end;
  }
}

std::string node_title(const Node& node) {
  std::string title;
  append_node_title(title, node);
  return title;
}

void append_node_title(std::string& out, const Node& node) {
  if (!node.label.empty()) {
    out.append(node.label);
  } else if (node.instance) {
    out.append(!node.instance->cached_label.empty() ? node.instance->cached_label : node.instance->graph);
  } else if (node.def == "output" || node.def == "input_color" || node.def == "input_value" ||
             node.def == "input_grayscale") {
    append_title_case(out, node_identifier(node));
  } else if (node.def == "graph_instance") {
    const auto it = node.params.find("graph");
    // An empty text is still a text: it gives an empty title, not the fallback.
    const std::string* text = it != node.params.end() ? it->second.as_text() : nullptr;
    append_title_case(out, text != nullptr ? std::string_view(*text) : tr("Graph instance"));
  } else if (const NodeDefinition* d = node_definition(node.def)) {
    out.append(tr(d->label));
  } else {
    append_title_case(out, node.def);
  }
}

std::string node_title(const PackageDocument&, const Node& node) { return node_title(node); }

vrell::tk::Color32 node_color(std::string_view def) {
  using vrell::tk::Color32;
  const NodeDefinition* d = node_definition(def);
  const std::string_view category = d != nullptr ? std::string_view(d->category) : std::string_view();
  if (def == "output") return Color32::rgb(44, 143, 94);
  if (def == "input_color" || def == "input_value" || def == "input_grayscale") return Color32::rgb(109, 82, 181);
  if (def == "graph_instance") return Color32::rgb(162, 63, 74);
  // The first match wins: a category "Filters/Noises" gets the noise colour, not the filter one.
  if (category.starts_with("Atomic")) return Color32::rgb(92, 98, 110);
  if (category.find("Noises") != std::string_view::npos) return Color32::rgb(168, 60, 52);
  if (category.find("Patterns") != std::string_view::npos) return Color32::rgb(179, 90, 44);
  if (category.starts_with("Material")) return Color32::rgb(58, 102, 176);
  if (category.starts_with("Filters")) return Color32::rgb(59, 127, 76);
  return Color32::rgb(92, 98, 110);
}

}  // namespace olv::gui
