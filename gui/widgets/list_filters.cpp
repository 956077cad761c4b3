/*
 * Decides which library entries a filter keeps, lists an instance's ports, and walks the outputs a
 * graph offers as choices. Lowering text is a separate step from matching: the matcher compares
 * strings as they stand, so the query and the entry's texts must already be lowered in the same
 * way. The port and output walks read the package's graphs and build their own copies of titles
 * and identifiers.
 */
#include "gui/widgets/list_filters.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "nodes/interface.hpp"

namespace olv::gui {

namespace list_filters_detail {

// Whether `path` is `category` or lies below it ("a" keeps "a/b", not "ab").
bool in_category(std::string_view path, std::string_view category) noexcept {
  if (!path.starts_with(category)) return false;
  // The prefix test guarantees that a path of another size is longer, so the index stays in range.
  return path.size() == category.size() || path[category.size()] == '/';
}

bool passes_switches(const LibraryEntry& entry, const LibraryFilter& filter) {
  if (!filter.show_missing && entry.note) return false;
  return filter.show_other || entry.canvas == LibraryCanvas::Any || entry.canvas == filter.canvas;
}

bool in_listed_category(const LibraryEntry& entry, const LibraryFilter& filter) {
  if (filter.category == kFavoritesCategory) {
    for (const std::string& id : filter.favorites)
      if (id == entry.id) return true;
    return false;
  }
  return filter.category.empty() || in_category(entry.category, filter.category);
}

std::uint8_t input_port_kind(std::string_view def) noexcept {
  if (def == "input_color") return kInstancePortColor;
  if (def == "input_grayscale") return kInstancePortGray;
  return kInstancePortOther;
}

std::uint8_t stored_port_kind(std::uint32_t type_code) noexcept {
  if (type_code == kColorImagePortCode) return kInstancePortColor;
  if (type_code == kGrayImagePortCode) return kInstancePortGray;
  return kInstancePortStored;
}

InstancePort stored_port(const GraphPort& port) {
  return {port.identifier, port.identifier, stored_port_kind(port.type_code)};
}

}  // namespace list_filters_detail

void full_unicode_lower_into(std::string_view text, std::string& out) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    out.assign(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return;
  }
  // toUTF8String appends, so old content must go first. The root locale keeps the result
  // independent of the user's language, for instance for the Turkish dotted and dotless i.
  out.clear();
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
}

void lower_library_entry(const LibraryEntry& entry, std::string& label, std::string& id, std::string& keywords) {
  // The label is translated before it is lowered, so a search matches the translated text; id and
  // keywords are lowered as stored.
  full_unicode_lower_into(tr(entry.label), label);
  full_unicode_lower_into(entry.id, id);
  full_unicode_lower_into(entry.keywords, keywords);
}

bool library_entry_matches(const LibraryEntry& entry, const LibraryFilter& filter, std::string_view lowered_label,
                           std::string_view lowered_id, std::string_view lowered_keywords) {
  using namespace list_filters_detail;
  if (!passes_switches(entry, filter)) return false;
  // A query replaces the category test: a hit in any category counts, but the switches above still
  // apply.
  if (!filter.query.empty())
    return lowered_label.find(filter.query) != std::string_view::npos ||
           lowered_id.find(filter.query) != std::string_view::npos ||
           library_keywords_match(lowered_keywords, filter.query);
  return in_listed_category(entry, filter);
}

bool value_kinds_compatible(ValueKind a, ValueKind b) noexcept {
  const std::optional<TypeCode> ta = value_kind_type(a);
  const std::optional<TypeCode> tb = value_kind_type(b);
  if (ta && tb) return ta->code() == tb->code();
  // Two kinds without a type are compatible with each other; a typed and an untyped kind are not.
  return !ta && !tb;
}

InstancePorts instance_ports(const PackageDocument& package, const Node& node) {
  using namespace list_filters_detail;
  InstancePorts ports;
  // An instance that names a package uses the port lists stored on the node; otherwise its graph
  // is resolved through `package` and the nodes are scanned. Failing to resolve gives empty lists.
  if (node.instance && !node.instance->package.empty()) {
    for (const GraphPort& p : node.instance->inputs) ports.inputs.push_back(stored_port(p));
    for (const GraphPort& p : node.instance->outputs) ports.outputs.push_back(stored_port(p));
    return ports;
  }
  const std::optional<GraphRef> graph = package.resolve_instance(node);
  if (!graph) return ports;
  for (const Node& n : graph->graph->nodes)
    if (n.def == "input" || n.def.starts_with("input_")) {
      std::string id(node_identifier(n));
      ports.inputs.push_back({id, id, input_port_kind(n.def)});
    }
  for (const Node& n : graph->graph->nodes)
    if (n.def == "output") {
      std::string id(node_identifier(n));
      ports.outputs.push_back({id, id, kInstancePortOther});
    }
  return ports;
}

bool OutputChoices::walks(const Node& node) const {
  return node_ ? node.id == *node_ : node.def == "output";
}

// Moves to the first valid choice at or after the current node and port, or clears `owner_` when
// the nodes run out. Title and ports are fetched once per node and kept while `port_` advances. A
// node titled "Blend" with outputs "A" and "B" gives "Blend / A" at port 0 and "Blend / B" at port
// 1; port 2 moves on to the next node.
void OutputChoices::iterator::settle() {
  const NodeList& nodes = owner_->graph_->nodes;
  for (; index_ < nodes.size(); ++index_, port_ = 0, loaded_ = false) {
    const Node& node = nodes[index_];
    if (!owner_->walks(node)) continue;
    if (!loaded_) {
      title_ = node_title(*owner_->package_, node);
      // An output node offers itself, not its ports.
      if (node.def == "output") ports_.outputs.clear();
      else ports_ = node_ports(*owner_->package_, *owner_->graph_, node);
      loaded_ = true;
    }
    if (node.def == "output") {
      // An output node gives a single choice, at port 0.
      if (port_ > 0) continue;
      current_ = {node.id, 0, title_};
      return;
    }
    if (port_ < ports_.outputs.size()) {
      current_ = {node.id, static_cast<std::uint32_t>(port_), title_ + " / " + ports_.outputs[port_].label};
      return;
    }
  }
  owner_ = nullptr;
}

}  // namespace olv::gui
