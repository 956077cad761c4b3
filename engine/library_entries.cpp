/*
 * Gathers library items, node and function catalogues and loaded dependency packages into one flat
 * list whose ids stay unique. build_library_entries creates the entries in a fixed order, and
 * LibraryEntryList::push decides whether each is kept and under which id, so an earlier entry
 * keeps the plain id when two collide. Two sets filled along the way stop later sources from
 * repeating what came before: one holds package graphs by package and path, the other holds entry
 * ids. Packages become entries only through the callbacks in LibraryEntryRules.
 */
#include "engine/library_entries.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "nodes/catalogue.hpp"
#include "nodes/function/operations.hpp"

namespace olv {

namespace {

constexpr std::string_view kGraphItems = "Graph items";

// Letters and digits only, lower case.
std::string normalized_tag(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Explicit ASCII ranges keep the result independent of the locale. The bytes of multi-byte
    // UTF-8 characters fit neither range and are dropped.
    if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

// The groups of the "Functions" category that a function's tags can name.
constexpr std::array<std::string_view, 10> kFunctionGroups{"Color",  "Comparison",     "Constant", "Conversion",
                                                           "Maths",  "Parity",         "Random",   "Transformation",
                                                           "Various", "Easings"};

// "Functions/{group}" for every tag that names a group, each once, in tag
// order. Tags are separated by ";" and ",".
std::vector<std::string> tagged_function_categories(std::string_view tags) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= lets the last piece through even when it is empty; such a piece matches no group. For
  // "Color;easing" the pieces start at 0 and 6, then start becomes 13, past the size of 12, and
  // the loop ends.
  while (start <= tags.size()) {
    std::size_t end = tags.find_first_of(";,", start);
    if (end == std::string_view::npos) end = tags.size();
    std::string part = normalized_tag(tags.substr(start, end - start));
    // Groups are compared for equality, so the singular needs this mapping to reach "Easings".
    if (part == "easing") part = "easings";
    for (std::string_view group : kFunctionGroups) {
      if (part != normalized_tag(group)) continue;
      std::string category = "Functions/" + std::string(group);
      // "color, COLOR" names one group twice but gives a single category.
      if (std::ranges::find(out, category) == out.end()) out.push_back(std::move(category));
    }
    start = end + 1;
  }
  return out;
}

// Decides whether a dependency's material graph is offered; function graphs are not put to this
// test.
bool has_output_node(const Graph& g) {
  for (const Node& n : g.nodes)
    if (n.def == "output") return true;
  return false;
}

// These four ids are filed under "Atomic nodes" whatever category their definitions carry.
std::string_view atomic_category(const NodeDefinition& d) {
  for (std::string_view graph_item : {"output", "input_color", "input_grayscale", "input_value"})
    if (d.id == graph_item) return "Atomic nodes";
  return d.category;
}

}  // namespace

LibraryCanvas library_canvas(const LibraryEntryKind& kind) {
  using K = LibraryEntryKind;
  const auto& v = kind.value;
  if (const auto* node = std::get_if<K::Node>(&v)) return node->definition == "dot" ? LibraryCanvas::Any : LibraryCanvas::Material;
  if (std::holds_alternative<K::Comment>(v) || std::holds_alternative<K::Frame>(v) || std::holds_alternative<K::Pin>(v))
    return LibraryCanvas::Any;
  if (std::holds_alternative<K::Operation>(v) || std::holds_alternative<K::FunctionInstance>(v))
    return LibraryCanvas::Function;
  if (std::holds_alternative<K::Pattern>(v)) return LibraryCanvas::Pattern;
  // Instances and bitmaps end up here. A kind newly added to the variant would too, unless it gets
  // its own test above.
  return LibraryCanvas::Material;
}

bool library_keywords_match(std::string_view keywords, std::string_view query) {
  auto trimmed = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  query = trimmed(query);
  // Without this, an empty query would equal the empty piece in "a,,b" or in an empty keyword
  // list.
  if (query.empty()) return false;
  for (std::size_t start = 0; start <= keywords.size();) {
    std::size_t end = keywords.find(',', start);
    if (end == std::string_view::npos) end = keywords.size();
    // With keywords "noise, soft blur" the query "soft blur" matches and "blur" does not.
    if (trimmed(keywords.substr(start, end - start)) == query) return true;
    start = end + 1;
  }
  return false;
}

LibraryEntry LibraryEntry::make(std::string id, std::string label, std::string category, std::string description,
                                std::optional<std::string> note, LibraryEntryKind kind) {
  LibraryEntry e;
  e.id = std::move(id);
  e.label = std::move(label);
  e.category = std::move(category);
  e.description = std::move(description);
  e.note = std::move(note);
  // The canvas has to be worked out before the next line moves kind away.
  e.canvas = library_canvas(kind);
  e.kind = std::move(kind);
  return e;
}

void LibraryEntryList::push(LibraryEntry entry) {
  using K = LibraryEntryKind;
  const auto& kind = entry.kind.value;
  if (const auto* op = std::get_if<K::Operation>(&kind); op != nullptr && op->operation == "passthrough") return;
  if (const auto* p = std::get_if<K::Pattern>(&kind); p != nullptr && p->kind == PatternNodeKind::Passthrough) return;
  // The dot node pushed under "Graph items" passes; the same definition arriving under another
  // category is dropped.
  if (const auto* node = std::get_if<K::Node>(&kind);
      node != nullptr && node->definition == "dot" && entry.category != kGraphItems)
    return;
  // If "x" is taken, a second "x" filed under "Functions/Maths" becomes "x@Functions/Maths", and a
  // third one with that same category is dropped.
  if (ids_.contains(entry.id)) {
    std::string renamed = entry.id + "@" + entry.category;
    if (ids_.contains(renamed)) return;
    entry.id = std::move(renamed);
  }
  ids_.insert(entry.id);
  entries_.push_back(std::move(entry));
}

std::vector<LibraryEntry> build_library_entries(const SbsLibrary& library, const LoadedPackages& dependencies,
                                                const LibraryEntryRules& rules) {
  using E = LibraryEntry;
  using K = LibraryEntryKind;
  LibraryEntryList list;
  const std::string items(kGraphItems);
  list.push(E::make("item:comment", "Comment", items, "", std::nullopt, K{K::Comment{}}));
  list.push(E::make("item:frame", "Frame", items, "", std::nullopt, K{K::Frame{}}));
  list.push(E::make("item:pin", "Pin", items, "", std::nullopt, K{K::Pin{}}));
  list.push(E::make("node:dot", "Dot node", items, "A reroute point for wires.", std::nullopt, K{K::Node{"dot"}}));

  // Graphs and functions the library lists already, by (package, path).
  std::set<std::pair<std::string_view, std::string_view>> listed;
  // A graph or function is recorded in listed even when item_entry gives no entry for it, so an
  // item refused here does not come back through the dependencies below. The set holds views of
  // the library's strings, which outlive it.
  for (const LibraryItem& item : library.entries) {
    if (rules.item_entry != nullptr)
      if (std::optional<LibraryEntry> entry = rules.item_entry(item, dependencies)) list.push(std::move(*entry));
    using K = LibrarySummaryItem::Kind;
    if (item.item.kind == K::Graph || item.item.kind == K::FunctionGraph)
      listed.emplace(item.item.package, item.item.name);
  }
  // The ids so far; entries of the catalogues under these ids are not listed
  // again.
  std::set<std::string, std::less<>> earlier;
  // This snapshot is needed because push would keep a repeated id under a new name rather than
  // leave it out. It is not updated afterwards, so a repeat within a catalogue is still left to
  // push.
  for (const LibraryEntry& e : list.entries()) earlier.insert(e.id);

  for (const NodeDefinition& d : node_catalogue()) {
    // An instance needs a package and a graph, which a plain node entry cannot hold; the Instance
    // kind carries them.
    if (d.id == "graph_instance") continue;
    std::string id = "node:" + std::string(d.id);
    if (earlier.contains(id)) continue;
    list.push(E::make(std::move(id), std::string(d.label), std::string(atomic_category(d)), std::string(d.description),
                      std::nullopt, K{K::Node{std::string(d.id)}}));
  }
  for (const FunctionOperation& op : function_operations()) {
    if (op.id == "passthrough") continue;
    std::string id = "function:" + std::string(op.id);
    if (earlier.contains(id)) continue;
    list.push(E::make(std::move(id), std::string(op.label), "Function nodes/" + std::string(op.category), "",
                      std::nullopt, K{K::Operation{std::string(op.id)}}));
  }
  list.push(E::make("pattern:paramset", "Quadrant", "FxMap nodes", "", std::nullopt, K{K::Pattern{PatternNodeKind::Paramset}}));
  list.push(E::make("pattern:markov2", "Switch", "FxMap nodes", "", std::nullopt, K{K::Pattern{PatternNodeKind::Markov2}}));
  list.push(E::make("pattern:addnode", "Iterate", "FxMap nodes", "", std::nullopt, K{K::Pattern{PatternNodeKind::Addnode}}));

  // Everything below calls item_entry without testing it again, so a null rule must end the build
  // here.
  if (rules.item_entry == nullptr) return std::move(list).take();
  // Treats a missing rule like an attribute that names no category, so callers need only one
  // fallback.
  auto attribute_category = [&](const Graph& g) -> std::optional<std::string> {
    if (rules.attribute_category == nullptr) return std::nullopt;
    return rules.attribute_category(g.attributes.category);
  };
  for (const auto& [key, package] : dependencies) {
    // The map is ordered, so packages are visited by key and the list order is repeatable. A null
    // package is skipped before it is dereferenced.
    if (!key.starts_with("sbs://") || !package) continue;
    for (const Graph& g : package->graphs) {
      const std::string path = g.path();
      if (listed.contains({key, path})) continue;
      if (!g.function) {
        if (!has_output_node(g)) continue;
        LibraryItem item{attribute_category(g).value_or("Other"), {LibrarySummaryItem::Kind::Graph, key, path, {}}};
        if (std::optional<LibraryEntry> entry = rules.item_entry(item, dependencies)) list.push(std::move(*entry));
        continue;
      }
      // A function's category comes from its tags first, then its category attribute, then its
      // path, and finally plain "Functions". Each later source is consulted only when the earlier
      // ones gave nothing.
      std::vector<std::string> categories = tagged_function_categories(g.attributes.tags);
      if (categories.empty()) {
        std::optional<std::string> c = attribute_category(g);
        if (!c && rules.path_category != nullptr) c = rules.path_category(path);
        categories.push_back(c.value_or("Functions"));
      }
      // A function tagged "color, maths" is offered twice, under "Functions/Color" and
      // "Functions/Maths". If both entries carry the same id, push tells them apart by category.
      for (std::string& category : categories) {
        LibraryItem item{std::move(category), {LibrarySummaryItem::Kind::FunctionGraph, key, path, {}}};
        if (std::optional<LibraryEntry> entry = rules.item_entry(item, dependencies)) list.push(std::move(*entry));
      }
    }
  }
  return std::move(list).take();
}

}  // namespace olv
