/*
 * Checks how library items are placed in the category tree and turned into entries with an id,
 * label, note and canvas. Package labels, category paths and function paths are each mapped to the
 * tree's own spelling, and identifiers are turned into readable labels. build_library_entry joins
 * these rules with the loaded packages: content that cannot be used still gets an entry with an
 * explanatory note, but an item of an unknown node gets none. build_library_entries applies the
 * same rules to a whole library.
 */
#include "engine/library_categories.hpp"

#include <gtest/gtest.h>

namespace olv {
namespace library_categories_test {

TEST(LibraryCategories, PackageGroupLabelsFindTheirPlaceInTheTree) {
  struct Case {
    std::string_view label;
    // When set, the label is looked up as a subcategory of Functions, or of Function nodes if the
    // next flag is set too. When clear, it is a top-level category with an optional subcategory
    // after " - ".
    bool function_group;
    bool lists_function_nodes;
    std::optional<std::string> want;
  };
  // Matching ignores case and the result takes the tree's spelling, so "Normal Map" comes back as
  // "Normal map". With the function flags, "maths" is found under Functions but not under Function
  // nodes, and an unknown name yields nothing instead of a partial path.
  const Case cases[] = {
      {"Filters - Normal Map", false, false, "Filters/Normal map"},
      {"filters-normal map", false, false, std::nullopt},  // no " - "
      {"SDF functions - Operators", false, false, "OLVF functions/Operators"},
      {"Graph items - x", false, false, std::nullopt},  // no subcategories
      {"Atomic nodes", false, false, "Atomic nodes"},
      {"SPLINE & PATH TOOLS - path tools", false, false, "Spline & Path tools/Path tools"},
      {"Material filters - 1-Click", false, false, "Material filters/1-click"},
      {"Filters - Normal map - extra", false, false, std::nullopt},  // the whole tail is matched
      {"Nowhere", false, false, std::nullopt},
      {"maths", true, false, "Functions/Maths"},
      {"maths", true, true, std::nullopt},
      {"logical", true, true, "Function nodes/Logical"},
      {"Filters", true, false, std::nullopt},  // a function group names a subcategory only
  };
  for (const Case& c : cases)
    EXPECT_EQ(canonical_library_category(c.label, c.function_group, c.lists_function_nodes), c.want) << c.label;
}

TEST(LibraryCategories, CategoryPathsAreMatchedSegmentBySegment) {
  // Each segment is compared by its normalized key, so case, spaces and the ampersand do not
  // matter. The tree is two levels deep and further segments are dropped: "extra" is ignored here,
  // whereas a longer tail in a package label makes that lookup fail.
  EXPECT_EQ(canonical_category_path("spline&pathtools/PATH TOOLS/extra"), "Spline & Path tools/Path tools");
  EXPECT_EQ(canonical_category_path("3d view"), "3D view");
  // An unknown second segment fails the whole path; it does not fall back to Filters.
  EXPECT_EQ(canonical_category_path("Filters/Nope"), std::nullopt);
  EXPECT_EQ(canonical_category_path("Graph items/Anything"), std::nullopt);
  EXPECT_EQ(canonical_category_path(""), std::nullopt);
  // The key is lower case and drops spaces, hyphens, the ampersand and the accented letter, so
  // both spellings of normal map give the same key.
  EXPECT_EQ(normalize_category_key("Normal-map & NORMALMAP é"), "normalmapnormalmap");
}

TEST(LibraryCategories, BuiltInFunctionsAreSortedByNameThenFolder) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  // The name is tried first and the folder second: Roughness and Clamp share the Math folder, but
  // only Clamp takes its category from it. Plain "Functions" is the result when neither decides. A
  // path without a folder, such as deg_to_rad, can still be placed by its name.
  const Case cases[] = {
      {"Functions/Math/Parity/IsEven", "Functions/Parity"},
      {"Functions/Math/Clamp", "Functions/Maths"},
      {"Functions/Misc/Pi", "Functions/Constant"},
      {"Functions/Misc/Other", "Functions"},
      {"Functions/Math/Roughness", "Functions/Various"},  // a name rule before the folder
      {"Functions/typeConverters/x", "Functions/Conversion"},
      {"Functions/easings/in/quad", "Functions/Easings"},
      {"Functions/Mathematics/x", "Functions"},  // "Math" must be a whole segment
      {"Functions/Misc/NotEqual", "Functions"},
      {"Functions/Misc/Equality_F", "Functions/Comparison"},
      {"deg_to_rad", "Functions/Conversion"},
      {"Tonemappers/aces", "Functions/Color"},
  };
  for (const Case& c : cases) EXPECT_EQ(function_library_category(c.path), c.want) << c.path;
}

TEST(LibraryCategories, LabelsAreMadeFromIdentifiers) {
  EXPECT_EQ(label_words("pbr_base_material"), (std::vector<std::string>{"PBR", "Base", "Material"}));
  // Underscores separate words and a double one adds no empty word. A hyphen stays inside its
  // word, yet each side of it is cased on its own, giving RGB-A.
  EXPECT_EQ(label_words("rgb-a__mask"), (std::vector<std::string>{"RGB-A", "Mask"}));
  EXPECT_EQ(label_words("  "), std::vector<std::string>{});
  struct Case {
    std::string_view identifier;
    std::string_view want;
  };
  // Only the part after the last slash is used. Known short forms get a fixed spelling whatever
  // their input case, as SRGB becomes sRGB; other words have just their first letter raised, so
  // camelCase keeps its inner capital. The \xFF literals are split because the letters after it
  // are hex digits too.
  const Case cases[] = {
      {"albedo_map_hq", "Albedo Map HQ"},
      {"3d_noise", "3D Noise"},
      {"my__node", "My Node"},
      {"", ""},
      {"folder/SRGB to_linear", "sRGB To Linear"},
      {"\xC3\xA9tude_x", "\xC3\x89tude X"},  // é → É by the Unicode rules
      {"\xFF" "abc", "\xFF" "abc"},           // not UTF-8: kept
      {"\xC3\x9F" "e_wert", "SSe Wert"},       // sharp s by the full mapping
      {"camelCase", "CamelCase"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_label(c.identifier), c.want) << c.identifier;
}

TEST(LibraryCategories, FunctionNodeCatalogueRunsFromFloatToDot) {
  const auto rows = function_node_catalogue();
  // A wrong count must stop the test, since the lines below index into the rows. Row 49 is checked
  // as well as both ends, so a swap in the middle that keeps the count can still be noticed.
  ASSERT_EQ(rows.size(), 85u);
  EXPECT_EQ(rows.front().id, "const_float1");
  EXPECT_EQ(rows.front().label, "Float");
  EXPECT_EQ(rows.back().id, "passthrough");
  EXPECT_EQ(rows.back().label, "Dot");
  EXPECT_EQ(rows[49].id, "mulscalar");
  EXPECT_EQ(rows[49].inputs.size(), 2u);
  EXPECT_EQ(rows[49].inputs[1], "scalar");
}

// node is the id of the built-in node that an atomic item stands for. Left empty, the item has no
// counterpart and its entry carries a note.
LibraryItem item(std::string category, LibrarySummaryItem::Kind kind, std::string name, std::string package = {},
                 std::optional<std::string> node = std::nullopt) {
  return LibraryItem{std::move(category), LibrarySummaryItem{kind, std::move(package), std::move(name), std::move(node)}};
}

TEST(LibraryCategories, MaterialGraphsAreSortedByKeywordsInTableOrder) {
  struct Case {
    std::string name;
    std::string_view want;
  };
  // Keywords are found inside the name without regard to case, and the first one in the table
  // wins, not the first in the name. Ceramic matches none and stays in the parent category.
  const Case cases[] = {
      {"Old_Iron_Plate", "PBR materials/Metal"},
      {"Brick_Tile", "PBR materials/Bricks"},  // Bricks before Tiles
      {"Sandstone", "PBR materials/Ground"},   // "sand" before "stone"
      {"Ceramic", "PBR materials"},
      {"Folder/Wood_Floor", "PBR materials/Wood"},
  };
  for (const Case& c : cases) {
    // The package map is empty, so the subcategory comes from the item's name alone and an entry
    // is made even though its package is not loaded.
    auto e = build_library_entry(item("PBR materials", LibrarySummaryItem::Kind::Graph, c.name, "sbs://materials.sbs"), {});
    ASSERT_TRUE(e) << c.name;
    EXPECT_EQ(e->category, c.want) << c.name;
  }
  // Other categories are never re-sorted.
  auto other = build_library_entry(item("Filters", LibrarySummaryItem::Kind::Graph, "Brick", "p"), {});
  EXPECT_EQ(other->category, "Filters");
}

TEST(LibraryCategories, EntriesOfEveryItemKind) {
  using K = LibrarySummaryItem::Kind;
  PackageDocument pkg("lib");
  Graph material("Rust");
  material.attributes.label = "Rusty metal";
  material.attributes.description = "Flakes";
  pkg.graphs.push_back(material);
  Graph fn("Clamp01");
  fn.function = FunctionGraph{};
  fn.function->add_node("const_float1", {}, Value::of_float(1.0f));
  fn.function->output = 1;
  pkg.graphs.push_back(fn);
  // The copy differs from the working body only in having a missing list on its first node. The
  // list is empty, so its presence alone marks the function as partial.
  FunctionGraph partial_body = *fn.function;
  partial_body.nodes.front().missing = std::vector<std::string>{};
  Graph partial("Partial");
  partial.function = std::move(partial_body);
  pkg.graphs.push_back(partial);
  // The key must equal the package text of the items below. make_shared copies pkg, so graphs
  // added to it after this line would not be found.
  LoadedPackages packages{{"sbs://lib.sbs", std::make_shared<const PackageDocument>(pkg)}};

  // Without a counterpart node the id starts with "atomic:", the label is made from the identifier
  // and a note is set. With one, as in the next entry, the id starts with "node:", the label and
  // description come from that node, and there is no note.
  auto atomic = build_library_entry(item("Atomic nodes", K::Atomic, "text_node"), packages);
  EXPECT_EQ(*atomic, LibraryEntry::make("atomic:text_node", "Text Node", "Atomic nodes", "",
                                        "The atomic `text_node` node is not in Olvenic yet",
                                        {LibraryEntryKind::Node{"text_node"}}));
  EXPECT_EQ(atomic->canvas, LibraryCanvas::Material);

  auto mapped = build_library_entry(item("Atomic nodes", K::Atomic, "blur", {}, std::string("blur")), packages);
  EXPECT_EQ(*mapped, LibraryEntry::make("node:blur", "Blur", "Atomic nodes", "Gaussian blur.", std::nullopt,
                                        {LibraryEntryKind::Node{"blur"}}));
  // An unknown node gives no entry at all, unlike an unknown atomic item or function node, which
  // is kept with a note.
  EXPECT_EQ(build_library_entry(item("Atomic nodes", K::Node, "no_such_node"), packages), std::nullopt);

  // A known function node takes its label from the catalogue; an unknown one falls back to its
  // identifier, so smooth_step reads Smooth Step.
  auto op = build_library_entry(item("Function nodes/Function", K::FunctionNode, "lerp"), packages);
  EXPECT_EQ(op->label, "Linear interpolation");
  EXPECT_EQ(op->note, std::nullopt);
  EXPECT_EQ(op->canvas, LibraryCanvas::Function);
  auto unknown_op = build_library_entry(item("Function nodes/Function", K::FunctionNode, "smooth_step"), packages);
  EXPECT_EQ(unknown_op->label, "Smooth Step");
  EXPECT_EQ(unknown_op->note, "The `smooth_step` function node is not in Olvenic yet");

  // Label and description come from the graph's own attributes, and the id joins package and graph
  // name with "#".
  auto graph = build_library_entry(item("Filters", K::Graph, "Rust", "sbs://lib.sbs"), packages);
  EXPECT_EQ(*graph, LibraryEntry::make("sbs://lib.sbs#Rust", "Rusty metal", "Filters", "Flakes", std::nullopt,
                                       {LibraryEntryKind::Instance{"sbs://lib.sbs", "Rust"}}));
  // A function body is not a material graph, and the other way round.
  auto wrong_kind = build_library_entry(item("Filters", K::Graph, "Clamp01", "sbs://lib.sbs"), packages);
  EXPECT_EQ(wrong_kind->note, "Not in Olvenic yet: needs Clamp01 from sbs://lib.sbs");
  // With the package absent there are no attributes to read, so the label is built from the
  // identifier.
  auto absent = build_library_entry(item("Filters", K::Graph, "dirt_mask_hq", "sbs://gone.sbs"), packages);
  EXPECT_EQ(absent->label, "Dirt Mask HQ");
  EXPECT_EQ(absent->note, "Not in Olvenic yet: needs dirt_mask_hq from sbs://gone.sbs");

  auto function = build_library_entry(item("Functions/Maths", K::FunctionGraph, "Clamp01", "sbs://lib.sbs"), packages);
  EXPECT_EQ(function->label, "Clamp01");
  EXPECT_EQ(function->note, std::nullopt);
  EXPECT_EQ(function->kind, (LibraryEntryKind{LibraryEntryKind::FunctionInstance{"sbs://lib.sbs", "Clamp01"}}));
  EXPECT_EQ(function->canvas, LibraryCanvas::Function);
  // The function is found, so the note speaks of its nodes and not of a missing package.
  auto partial_entry = build_library_entry(item("Functions", K::FunctionGraph, "Partial", "sbs://lib.sbs"), packages);
  EXPECT_EQ(partial_entry->note, "This function uses nodes Olvenic does not have yet");

  // The id keeps the whole path while the label uses its last part. The same item kind under
  // Atomic nodes, below, becomes the general bitmap node and loses its file name.
  auto hdri = build_library_entry(item("3D view", K::Bitmap, "envs/studio_hdri"), packages);
  EXPECT_EQ(hdri->id, "bitmap:envs/studio_hdri");
  EXPECT_EQ(hdri->label, "Studio HDRI");
  EXPECT_EQ(hdri->note, "Not in Olvenic yet: the Studio HDRI image is not bundled");
  auto bitmap = build_library_entry(item("Atomic nodes", K::Bitmap, "a.png"), packages);
  EXPECT_EQ(bitmap->id, "node:bitmap");
  EXPECT_EQ(bitmap->label, "Bitmap");
  EXPECT_EQ(bitmap->category, "Atomic nodes");
  EXPECT_EQ(bitmap->kind, (LibraryEntryKind{LibraryEntryKind::Node{"bitmap"}}));
}

TEST(LibraryCategories, TheTreeUsesTheseRules) {
  using K = LibrarySummaryItem::Kind;
  SbsLibrary library;
  library.entries = {item("PBR materials", K::Graph, "Brick_Wall", "sbs://m.sbs"),
                     item("Filters", K::Node, "no_such_node"),
                     item("3D view", K::Bitmap, "studio")};
  // No packages are passed, so the graph entry keeps its sorted category but gets a note, and the
  // item with the unknown node is left out.
  const auto entries = build_library_entries(library, {}, library_entry_rules());
  // The pointer leads into entries, so it is valid only while that list is alive and unchanged;
  // nullptr means no entry has the id.
  const auto find = [&](std::string_view id) -> const LibraryEntry* {
    for (const LibraryEntry& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  };
  ASSERT_NE(find("sbs://m.sbs#Brick_Wall"), nullptr);
  EXPECT_EQ(find("sbs://m.sbs#Brick_Wall")->category, "PBR materials/Bricks");
  EXPECT_EQ(find("sbs://m.sbs#Brick_Wall")->note, "Not in Olvenic yet: needs Brick_Wall from sbs://m.sbs");
  EXPECT_EQ(find("node:no_such_node"), nullptr);
  ASSERT_NE(find("bitmap:studio"), nullptr);
}

TEST(LibraryCategories, CanvasFollowsTheKind) {
  using K = LibraryEntryKind;
  // dot is allowed on any canvas although it is a Node like blur, so the canvas depends on the
  // node's id as well as on the kind.
  EXPECT_EQ(library_canvas({K::Node{"dot"}}), LibraryCanvas::Any);
  EXPECT_EQ(library_canvas({K::Node{"blur"}}), LibraryCanvas::Material);
  EXPECT_EQ(library_canvas({K::Pin{}}), LibraryCanvas::Any);
  EXPECT_EQ(library_canvas({K::Bitmap{"x"}}), LibraryCanvas::Material);
  EXPECT_EQ(library_canvas({K::Pattern{PatternNodeKind::Addnode}}), LibraryCanvas::Pattern);
}

}  // namespace library_categories_test
}  // namespace olv
