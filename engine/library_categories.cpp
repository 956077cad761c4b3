/*
 * Sorts library items into a fixed two-level set of categories and builds the entries that
 * describe them. Labels and paths from outside are compared by a reduced key and answered in the
 * spelling of the tables, whereas the rules for functions and materials yield table spellings
 * directly. An item the program cannot offer in full usually still becomes an entry, with a note
 * saying what is lacking. The functions read only constant tables and their arguments.
 */
#include "engine/library_categories.hpp"

#include <array>
#include <utility>

#include "core/text.hpp"
#include "engine/library_labels.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/function/graph.hpp"

namespace olv {

namespace {

using sv = std::string_view;

constexpr sv kFunctionNodeSubs[] = {"Constant", "Vector",     "Variables", "Samplers", "Cast",
                                    "Operator", "Logical",    "Comparison", "Function", "Control"};
constexpr sv kTextureSubs[] = {"Noises", "Patterns"};
constexpr sv kFilterSubs[] = {"Adjustments", "Blending", "Blurs",  "Channels",
                              "Effects",     "Normal map", "Tiling", "Transforms"};
constexpr sv kMaterialFilterSubs[] = {"1-click", "Effects", "Transforms", "Blending", "PBR utilities", "Scan processing"};
constexpr sv kMeshSubs[] = {"Mask generators", "Weathering", "Utilities"};
constexpr sv kSplineSubs[] = {"Spline tools", "Path tools"};
constexpr sv kSdfSubs[] = {"Primitives", "Operators", "Transforms"};
constexpr sv kFunctionSubs[] = {"Color",  "Comparison", "Constant", "Conversion", "Maths",
                                "Parity", "Random",     "Transformation", "Various", "Easings"};
constexpr sv kViewSubs[] = {"HDRI environments", "HDRI tools"};
constexpr sv kPbrSubs[] = {"Bricks", "Concrete", "Fabric", "Ground", "Metal",
                           "Paper",  "Pavement", "Tiles",  "Wood",   "Stone"};
constexpr sv kValueSubs[] = {"Constant"};

// A category with this empty list accepts no second part at all, so a label that names one is
// refused.
constexpr std::span<const sv> kNoSubs{};

// Some names here are repeated as literals further down: "Function nodes" and "Functions" are
// looked up without a null test, and "PBR materials" and "3D view" are compared exactly. Change
// them together. Names must also stay distinct once reduced to keys, since the first match wins.
const std::array<LibraryCategory, 14> kCategories{{
    {"Graph items", kNoSubs},
    {"Atomic nodes", kNoSubs},
    {"FxMap nodes", kNoSubs},
    {"Function nodes", kFunctionNodeSubs},
    {"Texture generators", kTextureSubs},
    {"Filters", kFilterSubs},
    {"Material filters", kMaterialFilterSubs},
    {"Mesh-based generators", kMeshSubs},
    {"Spline & Path tools", kSplineSubs},
    {"OLVF functions", kSdfSubs},
    {"Functions", kFunctionSubs},
    {"3D view", kViewSubs},
    {"PBR materials", kPbrSubs},
    {"Values", kValueSubs},
}};

constexpr sv kBrickWords[] = {"brick"};
constexpr sv kConcreteWords[] = {"concrete", "cement"};
constexpr sv kFabricWords[] = {"fabric", "cloth", "textile", "leather"};
constexpr sv kGroundWords[] = {"ground", "gravel", "soil", "sand", "dirt", "grass", "mud"};
constexpr sv kMetalWords[] = {"metal", "steel", "iron", "copper", "rust"};
constexpr sv kPaperWords[] = {"paper", "cardboard"};
constexpr sv kPavementWords[] = {"pavement", "paving", "cobble", "asphalt"};
constexpr sv kTileWords[] = {"tile"};
constexpr sv kWoodWords[] = {"wood", "plank", "bark"};
constexpr sv kStoneWords[] = {"stone", "rock", "marble", "granite"};

// Row order decides when a name holds words of several rows: "Stone_Tiles" contains both "tile"
// and "stone" and becomes "Tiles", the earlier row. The words must be lower case, and the
// subcategories must be spelled as in the "PBR materials" list, because they are joined into a
// path without a lookup.
const std::array<MaterialKeywords, 10> kMaterialKeywords{{
    {"Bricks", kBrickWords},
    {"Concrete", kConcreteWords},
    {"Fabric", kFabricWords},
    {"Ground", kGroundWords},
    {"Metal", kMetalWords},
    {"Paper", kPaperWords},
    {"Pavement", kPavementWords},
    {"Tiles", kTileWords},
    {"Wood", kWoodWords},
    {"Stone", kStoneWords},
}};

// Abbreviations written their own way, by lower-cased piece.
constexpr std::array<std::pair<sv, sv>, 16> kLabelWords{{
    {"2d", "2D"},
    {"3d", "3D"},
    {"ao", "AO"},
    {"hq", "HQ"},
    {"id", "ID"},
    {"mg", "MG"},
    {"uv", "UV"},
    {"bnw", "BnW"},
    {"hdr", "HDR"},
    {"pbr", "PBR"},
    {"rgb", "RGB"},
    {"hdri", "HDRI"},
    {"rgba", "RGBA"},
    {"srgb", "sRGB"},
    {"rgb-a", "RGB-A"},
    {"acescg", "ACEScg"},
}};

// The pointer leads into the constant table and stays valid; null means no such category. A label
// without ASCII letters or digits has an empty key, which matches nothing.
const LibraryCategory* find_category(std::string_view label) {
  const std::string key = normalize_category_key(label);
  for (const LibraryCategory& c : kCategories)
    if (normalize_category_key(c.name) == key) return &c;
  return nullptr;
}

// Gives the table's own spelling, so "normal-map" under "Filters" comes back as "Normal map".
std::optional<std::string_view> find_subcategory(const LibraryCategory& category, std::string_view label) {
  const std::string key = normalize_category_key(label);
  for (sv s : category.subcategories)
    if (normalize_category_key(s) == key) return s;
  return std::nullopt;
}

std::string join_path(std::string_view category, std::string_view sub) {
  std::string out(category);
  out += '/';
  out += sub;
  return out;
}

// "Category" alone, or "Category/Subcategory" when `tail` names one of its
// subcategories; none otherwise.
std::optional<std::string> category_with_tail(const LibraryCategory& category, std::optional<std::string_view> tail) {
  if (!tail) return std::string(category.name);
  auto sub = find_subcategory(category, *tail);
  if (!sub) return std::nullopt;
  return join_path(category.name, *sub);
}

// A folder is `x` when it equals `x` or lies below it.
bool folder_is(std::string_view folder, std::string_view x) {
  return folder == x || (folder.size() > x.size() && folder.starts_with(x) && folder[x.size()] == '/');
}

// The first matching rule wins. Exact names and prefixes come before folders, so "Pi" is a
// constant even below "Math", and "Math/Parity" must precede "Math", which would also cover it.
// Matching is case-sensitive. The results must be spelled as in the "Functions" list because the
// caller joins them without a lookup; an empty result means no rule applied.
std::string_view function_category_rule(std::string_view folder, std::string_view name) {
  if (name == "Pi" || name == "2Pi") return "Constant";
  if (name == "Roughness" || name == "Curve_Function") return "Various";
  if (name == "deg_to_rad" || name == "Degrees_to_Turn") return "Conversion";
  if (name.size() > 8 && (name.starts_with("Equality_") || name.starts_with("NotEqual_"))) return "Comparison";
  if (folder_is(folder, "easings")) return "Easings";
  if (folder_is(folder, "Math/Parity")) return "Parity";
  if (folder_is(folder, "Random")) return "Random";
  if (folder_is(folder, "Ranges") || folder_is(folder, "typeConverters")) return "Conversion";
  if (folder_is(folder, "Transforms")) return "Transformation";
  if (folder_is(folder, "switch") || folder_is(folder, "Various") || folder_is(folder, "Cycles")) return "Various";
  if (folder_is(folder, "colorValues") || folder_is(folder, "Tonemappers")) return "Color";
  if (folder_is(folder, "Math")) return "Maths";
  return {};
}

std::string_view category_last_segment(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Only a whole piece is looked up, in any ASCII case: "Uv" gives "UV", but "uvs" is merely
// capitalized.
std::string label_word(std::string_view piece) {
  const std::string lower = ascii_lower(piece);
  for (const auto& [key, word] : kLabelWords)
    if (lower == key) return std::string(word);
  return capitalize_first(piece);
}

// The "PBR materials" subcategory that a graph name's words choose, if any.
std::optional<std::string_view> material_subcategory(std::string_view name) {
  // The words are found anywhere in the name, also inside longer words, so "Old_Bricks" is matched
  // by "brick".
  const std::string lower = ascii_lower(name);
  for (const MaterialKeywords& row : material_keywords())
    for (sv word : row.keywords)
      if (lower.find(word) != std::string::npos) return row.subcategory;
  return std::nullopt;
}

std::string graph_item_category(const LibraryItem& item) {
  // Only the bare category is refined; a category that already has a subcategory is kept. Just the
  // last segment of the name is searched, so folder words have no say: "metal/Oak_Wood" gives "PBR
  // materials/Wood".
  if (item.category != "PBR materials") return item.category;
  if (auto sub = material_subcategory(category_last_segment(item.item.name))) return join_path(item.category, *sub);
  return item.category;
}

// A function body the program can run: an output node, and no node kept for
// an operation the program does not have.
bool function_fully_supported(const FunctionGraph& body) {
  if (function_graph::output_node(body) == nullptr) return false;
  // Every node counts, including those the output does not depend on.
  for (const FunctionNode& n : body.nodes)
    if (n.missing) return false;
  return true;
}

// An id that the catalogue does not know gives no entry at all, rather than one with a note.
std::optional<LibraryEntry> catalogue_node_entry(std::string_view id, const std::string& category) {
  const NodeDefinition* d = node_definition(id);
  if (d == nullptr) return std::nullopt;
  return LibraryEntry::make("node:" + std::string(id), std::string(d->label), category,
                            std::string(d->description), std::nullopt,
                            {LibraryEntryKind::Node{std::string(id)}});
}

// Builds the entry of a graph or, with `function` set, of a function graph, under the id
// "package#name". The graph is looked up in the loaded packages; if it is not found, the entry is
// made from the summary item alone.
std::optional<LibraryEntry> graph_entry(const LibraryItem& item, const LoadedPackages& packages, bool function) {
  const LibrarySummaryItem& it = item.item;
  std::string id = it.package + "#" + it.name;
  std::string category = graph_item_category(item);
  LibraryEntryKind kind = function ? LibraryEntryKind{LibraryEntryKind::FunctionInstance{it.package, it.name}}
                                   : LibraryEntryKind{LibraryEntryKind::Instance{it.package, it.name}};
  const Graph* graph = nullptr;
  if (auto p = packages.find(it.package); p != packages.end() && p->second) {
    // A graph of the other sort under the same name is treated as not found. This also guarantees
    // that the function body exists where it is dereferenced below.
    if (auto found = p->second->find_graph(it.name); found && found->graph->function.has_value() == function)
      graph = found->graph;
  }
  if (graph == nullptr) {
    return LibraryEntry::make(std::move(id), display_label(it.name), std::move(category), {},
                              "Not in Olvenic yet: needs " + it.name + " from " + it.package, std::move(kind));
  }
  // A found graph without a label shows its raw name, while an absent one above gets a label
  // derived from the name.
  std::string label = graph->attributes.label.empty() ? graph->name : graph->attributes.label;
  std::optional<std::string> note;
  if (function && !function_fully_supported(*graph->function))
    note = "This function uses nodes Olvenic does not have yet";
  LibraryEntry entry = LibraryEntry::make(std::move(id), std::move(label), std::move(category),
                                          graph->attributes.description, std::move(note), std::move(kind));
  entry.keywords = graph->attributes.tags;
  return entry;
}

}  // namespace

std::span<const LibraryCategory> library_categories() { return kCategories; }

std::span<const MaterialKeywords> material_keywords() { return kMaterialKeywords; }

// Keeps ASCII letters in lower case and digits, and drops everything else, so "Spline & Path
// tools" and "spline-path tools" differ ("splinepathtools" is the key of both).
std::string normalize_category_key(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') key += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key += c;
  }
  return key;
}

std::optional<std::string> canonical_library_category(std::string_view label, bool function_group,
                                                      bool lists_function_nodes) {
  if (function_group) {
    // Here the label is only the subcategory; the parent comes from the flags. With
    // `lists_function_nodes` set, "samplers" gives "Function nodes/Samplers".
    const LibraryCategory& parent = *find_category(lists_function_nodes ? "Function nodes" : "Functions");
    auto sub = find_subcategory(parent, label);
    if (!sub) return std::nullopt;
    return join_path(parent.name, *sub);
  }
  std::string_view head = label;
  std::optional<std::string_view> tail;
  // The dash separates only with a space on each side, so "Material filters - 1-click" splits
  // once, into "Material filters" and "1-click".
  if (const std::size_t dash = label.find(" - "); dash != std::string_view::npos) {
    head = label.substr(0, dash);
    tail = label.substr(dash + 3);
  }
  // The table lists this category under one name only, so the other accepted name is swapped
  // before the lookup: "SDF functions - Operators" gives "OLVF functions/Operators".
  if (normalize_category_key(head) == normalize_category_key("SDF functions")) head = "OLVF functions";
  const LibraryCategory* category = find_category(head);
  if (category == nullptr) return std::nullopt;
  return category_with_tail(*category, tail);
}

std::optional<std::string> canonical_category_path(std::string_view path) {
  const std::size_t slash = path.find('/');
  const LibraryCategory* category = find_category(path.substr(0, slash));
  if (category == nullptr) return std::nullopt;
  if (slash == std::string_view::npos) return std::string(category->name);
  std::string_view second = path.substr(slash + 1);
  // Deeper segments are dropped: "filters/blurs/soft" gives "Filters/Blurs". A trailing slash
  // leaves an empty second part, which names no subcategory, so "Filters/" gives none.
  second = second.substr(0, second.find('/'));
  return category_with_tail(*category, second);
}

std::string function_library_category(std::string_view path) {
  std::string_view name = path;
  std::string_view folder;
  if (const std::size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    name = path.substr(slash + 1);
    folder = path.substr(0, slash);
  }
  // The rules expect folders relative to "Functions", so that prefix and the slashes after it are
  // removed. "Functions/Math/Parity/is_even" is judged as folder "Math/Parity" and gives
  // "Functions/Parity". A path without a slash has an empty folder, so only the rules on names can
  // apply.
  if (folder.starts_with("Functions")) {
    folder.remove_prefix(9);
    while (folder.starts_with('/')) folder.remove_prefix(1);
  }
  const std::string_view sub = function_category_rule(folder, name);
  if (sub.empty()) return "Functions";
  return join_path("Functions", sub);
}

std::vector<std::string> label_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // The last piece ends at the end of the text, and stepping past it ends the loop. Repeated
  // separators leave empty pieces, which are skipped: "uv__noise" gives "UV" and "Noise".
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("_ ", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) words.push_back(label_word(text.substr(start, end - start)));
    start = end + 1;
  }
  return words;
}

// Folders are left out: "Patterns/hq_brick 2d" becomes "HQ Brick 2D".
std::string display_label(std::string_view identifier) {
  std::string out;
  for (const std::string& w : label_words(category_last_segment(identifier))) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Chooses the entry by the item's kind. The prefix of the id ("atomic:", "node:", "function:",
// "bitmap:") keeps equal names of different kinds apart. No entry results when the catalogue lacks
// the node or the kind is none of those listed.
std::optional<LibraryEntry> build_library_entry(const LibraryItem& item, const LoadedPackages& packages) {
  const LibrarySummaryItem& it = item.item;
  using Kind = LibrarySummaryItem::Kind;
  switch (it.kind) {
    case Kind::Atomic:
      // Without a catalogue node the item is still listed, by its own name and with a note.
      if (!it.node) {
        return LibraryEntry::make("atomic:" + it.name, display_label(it.name), item.category, {},
                                  "The atomic `" + it.name + "` node is not in Olvenic yet",
                                  {LibraryEntryKind::Node{it.name}});
      }
      return catalogue_node_entry(*it.node, item.category);
    case Kind::Node:
      return catalogue_node_entry(it.name, item.category);
    case Kind::FunctionNode: {
      std::string label;
      std::optional<std::string> note;
      if (const FunctionOperation* op = find_function_operation(it.name)) {
        label = std::string(op->label);
      } else {
        label = display_label(it.name);
        note = "The `" + it.name + "` function node is not in Olvenic yet";
      }
      return LibraryEntry::make("function:" + it.name, std::move(label), item.category, {}, std::move(note),
                                {LibraryEntryKind::Operation{it.name}});
    }
    case Kind::Graph:
      return graph_entry(item, packages, false);
    case Kind::FunctionGraph:
      return graph_entry(item, packages, true);
    case Kind::Bitmap:
      if (item.category == "3D view") {
        std::string label = display_label(it.name);
        // The note must be put together before the label is moved into the entry.
        std::string note = "Not in Olvenic yet: the " + label + " image is not bundled";
        return LibraryEntry::make("bitmap:" + it.name, std::move(label), item.category, {}, std::move(note),
                                  {LibraryEntryKind::Bitmap{it.name}});
      }
      // Outside "3D view" the item's name is not used: the entry is the catalogue's general bitmap
      // node, with the id "node:bitmap".
      return catalogue_node_entry("bitmap", item.category);
  }
  return std::nullopt;
}

LibraryEntryRules library_entry_rules() {
  // The functions are matched to the fields by position, so their order must follow the struct.
  return LibraryEntryRules{build_library_entry, canonical_category_path, function_library_category};
}

}  // namespace olv
