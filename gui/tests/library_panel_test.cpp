#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "engine/library_categories.hpp"
#include "gui/function/function_library.hpp"
#include "gui/library/library_category_list.hpp"
#include "gui/library/library_entry_widget.hpp"
#include "gui/library/library_panel.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/panels.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"
#include "vrell-libs/toolkit/widgets/drag_drop.hpp"

namespace olv::gui {
namespace library_panel_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;
using Kind = LibraryEntryKind;

LibraryEntry entry(std::string id, std::string label, std::string category, Kind kind,
                   std::optional<std::string> note = std::nullopt) {
  return LibraryEntry::make(std::move(id), std::move(label), std::move(category), "", std::move(note), std::move(kind));
}

// A package whose graph carries a function body of three nodes.
PackageDocument document() {
  PackageDocument doc("p");
  Graph g("g");
  FunctionGraph body;
  for (int k = 0; k < 3; ++k) body.add_node("const_float1", {}, std::nullopt);
  g.function = body;
  doc.graphs.push_back(std::move(g));
  return doc;
}

struct RecordedCall {
  std::string id;
  std::string args;
};

// A shell whose engine records the commands and answers with `reply`.
struct Host {
  Session session{document(), std::make_shared<SbsLibrary>()};
  UiState state;
  AppShell app{session, state};
  std::optional<std::string> selected;
  EditorSelections selections;
  std::vector<SelectedWire> function_wires{{1, "a"}};
  LibraryPanelHost host{.app = app,
                        .selected_entry = selected,
                        .selections = selections,
                        .function_wires = &function_wires,
                        .canvas_rect = tk::Rect::from_min_size({100.f, 50.f}, {400.f, 300.f})};
  std::vector<RecordedCall> calls;
  Json reply = Json(JsonObject());

  Host() {
    app.run_engine = [this](Session&, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      calls.push_back({std::string(id), json_text(args)});
      return reply;
    };
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const RecordedCall& c : calls) out.push_back(c.id);
    return out;
  }
};

// ---- layout rules and texts ----

TEST(LibraryPanelRules, ColumnsEmptyTextsAndQuery) {
  EXPECT_EQ(library_icon_columns(246.f), 3u);
  EXPECT_EQ(library_icon_columns(77.f), 1u);
  EXPECT_EQ(library_icon_columns(0.f), 1u);

  UiState s;
  s.library_category = "@favorites";
  EXPECT_EQ(library_empty_text(s), "Select an entry and click the star to add it to Favorites");
  s.library_search = "  x ";
  EXPECT_EQ(library_empty_text(s), "Nothing matches");
  s.library_search = " \u3000";  // white space only counts as no search
  s.library_category = "Filters/Blurs";
  EXPECT_EQ(library_empty_text(s), "Nothing in this category yet");
  s.library_category.clear();
  EXPECT_EQ(library_empty_text(s), "Nothing matches");

  std::string q;
  library_query(" \u3000 ", q);
  EXPECT_EQ(q, "");
  // Full lower-casing: U+0130 becomes "i" and a combining dot above.
  library_query("  \xC4\xB0STANBUL BLUR ", q);
  EXPECT_EQ(q, "i\xCC\x87stanbul blur");

  const tk::Vec2 c = library_view_centre({{-60.f, -60.f}, 0.8f}, tk::Rect::from_min_size({0.f, 0.f}, {400.f, 300.f}));
  EXPECT_FLOAT_EQ(c.x, 190.f);
  EXPECT_FLOAT_EQ(c.y, 127.5f);
}

// ---- categories ----

TEST(LibraryCategories, CountsOtherTopLevelsAndIcons) {
  const std::vector<LibraryEntry> entries = {
      entry("a", "A", "Filters/Blurs", Kind{Kind::Node{"blur"}}),
      entry("b", "B", "Filters", Kind{Kind::Node{"blend"}}),
      entry("c", "C", "Filters/Blurs/Deep", Kind{Kind::Node{"blur"}}),
      entry("d", "D", "Zeta/Sub", Kind{Kind::Node{"x"}}),
      entry("e", "E", "Zeta", Kind{Kind::Node{"x"}}),
      entry("f", "F", "FiltersX", Kind{Kind::Node{"x"}}),
  };
  const LibraryCategoryCounts counts = count_library_categories(entries);
  ASSERT_EQ(counts.top.size(), 14u);
  EXPECT_EQ(counts.top[5], 3u);     // "Filters"
  EXPECT_EQ(counts.sub[5][2], 2u);  // "Filters/Blurs" and below
  EXPECT_EQ(counts.other, (std::vector<std::string>{"Zeta", "FiltersX"}));
  EXPECT_EQ(counts.other_counts, (std::vector<std::uint32_t>{2, 1}));

  const std::vector<std::pair<std::string_view, std::string_view>> icons = {
      {"@favorites", "\uE46A"},         {"Values", "\uE2A2"},           {"Values/Constant", "\uE5DE"},
      {"Function nodes", "\uEBE4"},     {"Function nodes/Cast", "\uE5DE"}, {"PBR materials/Wood", "\uE18A"},
      {"Functions/Random", "\uEA9A"},   {"Filters/Blurs", "\uE210"},    {"Zeta", "\uE25A"},
  };
  for (const auto& [key, glyph] : icons) EXPECT_EQ(library_category_icon(key), glyph) << key;
}

// The column alone, drawn in a 200-point wide area at the top left.
struct ColumnHost {
  tk::testing::Harness h{{600.f, 700.f}};
  UiState state;
  LibraryCategoryCounts counts = count_library_categories(std::vector<LibraryEntry>{
      entry("a", "A", "Filters/Blurs", Kind{Kind::Node{"blur"}}), entry("z", "Z", "Zeta/Sub", Kind{Kind::Node{"x"}})});
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("col"), tk::Rect::from_min_size({0.f, 0.f}, {200.f, 700.f}));
      library_category_list(state, ui, counts);
    });
  }
  // Row `index` (0 Favorites, 1 Filters: empty categories are no rows)
  // sits at 21 points per row.
  static tk::Vec2 at(int index, float x) { return {x, static_cast<float>(index) * 21.f + 10.f}; }
};

TEST(LibraryCategories, ArrowOpensWithoutSelectingTextSelectsThenCloses) {
  ColumnHost c;
  c.state.library_category = "Graph items";
  c.frame();
  // Arrow of the unselected "Filters": opened, selection unchanged.
  c.frame(script::click(ColumnHost::at(1, 11.f)));
  EXPECT_TRUE(c.state.library_expanded.contains("Filters"));
  EXPECT_EQ(c.state.library_category, "Graph items");
  // Its text while open and unselected: only selects.
  c.frame(script::click(ColumnHost::at(1, 80.f)));
  EXPECT_TRUE(c.state.library_expanded.contains("Filters"));
  EXPECT_EQ(c.state.library_category, "Filters");
  // Its text while open and selected: closes, stays selected.
  c.frame(script::click(ColumnHost::at(1, 80.f)));
  EXPECT_FALSE(c.state.library_expanded.contains("Filters"));
  EXPECT_EQ(c.state.library_category, "Filters");

  // The unknown top-level category is one arrowless row after the fixed ones.
  c.frame();
  const auto& tree = c.h.access();
  std::vector<std::string> rows;
  for (const auto& node : tree.nodes)
    if (node.role == tk::AccessRole::TreeItem) rows.push_back(node.label);
  EXPECT_EQ(rows, (std::vector<std::string>{"Favorites", "Filters", "Zeta"}));
  c.frame(script::click(ColumnHost::at(2, 80.f)));
  EXPECT_EQ(c.state.library_category, "Zeta");
  EXPECT_TRUE(c.state.library_expanded.empty());  // a leaf never opens
}

TEST(LibraryCategories, ARowDrawnAloneOpensAndSelectsOnAClick) {
  UiState state;
  tk::testing::Harness h{{300.f, 200.f}};
  const auto draw = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    (void)library_category_row(state, root, "Filters", "Filters", 0, CategoryExpand::Collapsed, 3);
  };
  h.step(draw);
  const tk::AccessNode* row = h.access().find_by_label("Filters");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role, tk::AccessRole::TreeItem);
  EXPECT_EQ(row->rect.height(), 20.f);
  h.run(script::click({row->rect.min.x + 80.f, row->rect.center().y}), draw);
  EXPECT_TRUE(state.library_expanded.contains("Filters"));
  EXPECT_EQ(state.library_category, "Filters");
}

// Only categories and sub-categories that hold entries are listed (an empty
// "Values" is no row, as an empty sub-category is not); a category whose
// sub-categories are all empty ("Values" with only a constant of its own)
// is a leaf.
TEST(LibraryCategories, EmptyCategoriesAreNotListed) {
  ColumnHost c;
  c.counts = count_library_categories(std::vector<LibraryEntry>{
      entry("a", "A", "Filters/Blurs", Kind{Kind::Node{"blur"}}), entry("v", "V", "Values", Kind{Kind::Node{"x"}})});
  c.state.library_expanded = {"Filters", "Values"};
  c.frame();
  std::vector<std::string> rows;
  for (const auto& node : c.h.access().nodes)
    if (node.role == tk::AccessRole::TreeItem) rows.push_back(node.label);
  EXPECT_EQ(rows, (std::vector<std::string>{"Favorites", "Filters", "Blurs", "Values"}));
  // No arrow before "Values": a click anywhere on it only selects.
  c.frame(script::click(ColumnHost::at(3, 11.f)));
  EXPECT_EQ(c.state.library_category, "Values");
  EXPECT_TRUE(c.state.library_expanded.contains("Values"));
}

// ---- entries ----

TEST(LibraryEntries, UsabilityAndTooltips) {
  const LibraryEntry op = entry("op:add", "Add", "Function nodes/Operator", Kind{Kind::Operation{"add"}});
  const LibraryEntry pattern = entry("fx:quad", "Quadrant", "FxMap nodes", Kind{Kind::Pattern{}});
  LibraryEntry both = entry("old", "Old", "Filters", Kind{Kind::Node{"blur"}}, "Not in Olvenic yet");
  both.warning = "odd";
  const std::string_view add[] = {"add"};

  EXPECT_FALSE(library_entry_usable(op, LibraryCanvas::Function, {}));
  EXPECT_TRUE(library_entry_usable(op, LibraryCanvas::Function, add));
  EXPECT_FALSE(library_entry_usable(pattern, LibraryCanvas::Material, {}));
  EXPECT_FALSE(library_entry_usable(both, LibraryCanvas::Material, {}));

  EXPECT_EQ(library_entry_tooltip(op, LibraryCanvas::Function, {}),
            "Add\nFunction nodes/Operator\n\nThis function can't use this node");
  EXPECT_EQ(library_entry_tooltip(op, LibraryCanvas::Material, {}),
            "Add\nFunction nodes/Operator\n\nOpen a function graph or a processor's function to add this");
  EXPECT_EQ(library_entry_tooltip(pattern, LibraryCanvas::Material, {}),
            "Quadrant\nFxMap nodes\n\nOpen an FX-Map to add this");
  EXPECT_EQ(library_entry_tooltip(both, LibraryCanvas::Material, {}), "Old\nFilters\n\nNot in Olvenic yet");

  EXPECT_EQ(library_category_color("Texture generators/Patterns"), tk::Color32::rgb(179, 90, 44));
  EXPECT_EQ(library_category_color("Texture generators/Noises"), tk::Color32::rgb(168, 60, 52));
  EXPECT_EQ(library_category_color("Graph items"), tk::Color32::rgb(92, 98, 110));
  EXPECT_EQ(library_entry_glyph(entry("node:dot", "Dot", "Graph items", Kind{Kind::Node{"dot"}})), "\uECE0");
}

// One row of list entries at the top left; what a drag leaves in the store.
struct RowHost {
  tk::testing::Harness h{{600.f, 400.f}};
  std::vector<LibraryEntry> entries = {
      entry("node:blur", "Blur", "Filters/Blurs", Kind{Kind::Node{"blur"}}),
      entry("fx:quad", "Quadrant", "FxMap nodes", Kind{Kind::Pattern{}}),
      entry("op:add", "Add", "Function nodes", Kind{Kind::Operation{"add"}}),
  };
  std::optional<std::string> selected;
  std::optional<LibraryEntry> activated;
  std::optional<std::string> toggle;
  LibraryCanvas editor = LibraryCanvas::Pattern;
  std::optional<LibraryEntryPayload> entry_drop;
  std::optional<FunctionAddEntry> function_drop;
  bool any_payload_while_dragging = false;

  void frame(const tk::testing::Script& s) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("rows"), tk::Rect::from_min_size({0.f, 0.f}, {300.f, 400.f}));
      LibraryRowContext row{.list = true,
                            .editor = editor,
                            .selected = &selected,
                            .label_text = tk::Color32::white(),
                            .activated = &activated,
                            .favorite_toggle = &toggle};
      for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const std::uint32_t one[] = {i};
        draw_library_entries(entries, one, row, ui);
      }
      // A drop target over the lower half of the screen.
      const tk::Response target =
          ctx.interact(tk::Rect::from_min_size({0.f, 200.f}, {600.f, 200.f}), tk::Id::of("target"), tk::Sense::hover(),
                       tk::LayerId::background());
      any_payload_while_dragging = any_payload_while_dragging || ctx.has_drag_payload();
      if (auto p = tk::drag_release_payload<LibraryEntryPayload>(ctx, target)) entry_drop = p;
      if (auto p = tk::drag_release_payload<FunctionAddEntry>(ctx, target)) function_drop = p;
    });
  }
  // The middle of list row `k` (rows are 26 high, 5 apart).
  static tk::Vec2 row(int k) { return {100.f, static_cast<float>(k) * 31.f + 13.f}; }
};

// A column narrower than a tile (beside a scroll bar) cuts off the tile's
// right edge: its label wraps and lies inside what shows; a label that fits
// stays centred on the tile.
TEST(LibraryEntries, TileLabelsLieInsideAColumnNarrowerThanTheTile) {
  tk::testing::Harness h{{300.f, 200.f}};
  const std::vector<LibraryEntry> entries = {
      entry("g:copper", "Weathered copper plates", "PBR materials", Kind{Kind::Node{"blur"}}),
      entry("g:lava", "Lava", "PBR materials", Kind{Kind::Node{"blur"}})};
  constexpr float kShown = 62.f;
  h.run_idle(1, [&](tk::Context& ctx) {
    tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("tiles"), tk::Rect::from_min_size({0.f, 0.f}, {300.f, 200.f}),
              tk::Layout::top_down(), tk::Rect::from_min_size({0.f, 0.f}, {kShown, 200.f}));
    LibraryRowContext row{.list = false, .tile = {78.f, 100.f}, .label_text = tk::Color32::white()};
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
      const std::uint32_t one[] = {i};
      draw_library_entries(entries, one, row, ui);
    }
  });
  std::vector<tk::PaintRecord> copper, lava;
  for (const tk::PaintRecord& r : h.records()) {
    if (r.kind != tk::PaintKind::Text) continue;
    if (r.text.find("copper") != std::string::npos || r.text.find("plates") != std::string::npos) copper.push_back(r);
    if (r.text == "Lava") lava.push_back(r);
  }
  ASSERT_FALSE(copper.empty());
  for (const tk::PaintRecord& r : copper) EXPECT_LE(r.rect.max.x, kShown) << r.text;
  ASSERT_EQ(lava.size(), 1u);
  EXPECT_NEAR(lava[0].rect.center().x, 39.f, 0.5f);
}

TEST(LibraryEntries, DragsCarryPayloadsOnlyForUsableNonPatternEntries) {
  RowHost r;
  r.editor = LibraryCanvas::Material;
  r.frame(script::drag(RowHost::row(0), {100.f, 300.f}, 4));
  ASSERT_TRUE(r.entry_drop);
  EXPECT_EQ(r.entry_drop->id, "node:blur");

  // A pattern entry, usable in the FX-map editor, still carries nothing.
  RowHost p;
  p.frame(script::drag(RowHost::row(1), {100.f, 300.f}, 4));
  EXPECT_FALSE(p.any_payload_while_dragging);

  // An operation outside the (empty) operation list: no drag, no double click.
  RowHost o;
  o.editor = LibraryCanvas::Function;
  o.frame(script::drag(RowHost::row(2), {100.f, 300.f}, 4));
  EXPECT_FALSE(o.any_payload_while_dragging);
  tk::testing::Script dbl = script::click(RowHost::row(2));
  for (auto& f : script::click(RowHost::row(2))) dbl.push_back(f);
  o.frame(dbl);
  EXPECT_FALSE(o.activated);
  EXPECT_EQ(o.selected, "op:add");  // a click still selects it

  // Its plate is dimmed to 0.4 (the accent at 0.7 × 0.4), its label to 0.55.
  const tk::Color32 plate = tk::Color32::rgb(74, 90, 138).gamma_multiply(0.7f * 0.4f);
  bool dimmed_plate = false;
  for (const tk::PaintRecord& rec : o.h.records())
    dimmed_plate = dimmed_plate || (rec.kind == tk::PaintKind::Rect && rec.fill == plate);
  EXPECT_TRUE(dimmed_plate);
  const auto label = o.h.find_text("Add");
  ASSERT_TRUE(label);
  EXPECT_EQ(label->fill.a, 140);  // 255 × 0.55

  // A double click on a usable entry activates it.
  RowHost n;
  n.editor = LibraryCanvas::Material;
  tk::testing::Script twice = script::click(RowHost::row(0));
  for (auto& f : script::click(RowHost::row(0))) twice.push_back(f);
  n.frame(twice);
  ASSERT_TRUE(n.activated);
  EXPECT_EQ(n.activated->id, "node:blur");
}

// With the keyboard on an entry, Space selects it as a click does and
// Enter adds it as a double click does; an entry the canvas cannot use is
// only selected.
TEST(LibraryEntries, SpaceSelectsAndEnterAddsTheFocusedEntry) {
  struct Case {
    LibraryCanvas editor;
    bool adds;
  };
  for (const Case c : {Case{LibraryCanvas::Material, true}, Case{LibraryCanvas::Function, false}}) {
    SCOPED_TRACE(static_cast<int>(c.editor));
    RowHost r;
    r.editor = c.editor;
    r.frame(tk::testing::Script(1));
    r.h.ctx().request_focus(r.h.access().find_by_label("Blur")->id);
    r.frame(tk::testing::Script(1));
    r.frame(script::key(tk::Key::Space));
    EXPECT_EQ(r.selected, "node:blur");
    EXPECT_FALSE(r.activated);
    r.selected.reset();
    r.frame(script::key(tk::Key::Enter));
    EXPECT_EQ(r.selected, "node:blur");
    EXPECT_EQ(r.activated.has_value(), c.adds);
  }
}

// ---- activation ----

TEST(LibraryActivation, CommandsByCanvasAndKind) {
  Host h;  // graph camera pan (-60, -60), zoom 0.8; canvas 400 × 300: centre (190, 127.5)
  activate_library_entry(h.host, entry("item:comment", "Comment", "Graph items", Kind{Kind::Comment{}}));
  activate_library_entry(h.host, entry("pkg/g", "G", "Filters", Kind{Kind::Instance{"sbs://p.sbs", "g"}}));
  // Operations, library functions and patterns need their editors.
  activate_library_entry(h.host, entry("op:add", "Add", "Function nodes", Kind{Kind::Operation{"add"}}));
  activate_library_entry(h.host, entry("fx:quad", "Quadrant", "FxMap nodes", Kind{Kind::Pattern{}}));
  ASSERT_EQ(h.calls.size(), 2u);
  EXPECT_EQ(h.calls[0].id, "library.add");
  EXPECT_EQ(h.calls[0].args, R"({"at":[190.0,127.5],"entry":"item:comment","snapToGrid":true})");
  EXPECT_EQ(h.calls[1].args, R"({"at":[140.0,67.5],"entry":"pkg/g","snapToGrid":true})");

  // A function editor on the graph's body of 3 nodes: the operation goes to (420, 0).
  h.calls.clear();
  h.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  h.reply = parse_json(R"({"id":9})").value();
  activate_library_entry(h.host, entry("op:add", "Add", "Function nodes", Kind{Kind::Operation{"add"}}));
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].id, "graph.function.edit");
  EXPECT_NE(h.calls[0].args.find(R"("at":[420.0,0.0])"), std::string::npos) << h.calls[0].args;
  EXPECT_EQ(h.selections.function_nodes, (std::vector<std::uint32_t>{9}));
  EXPECT_TRUE(h.function_wires.empty());

  // An FX-map editor: the pattern goes to its view centre.
  h.calls.clear();
  h.app.function_editor_target.reset();
  h.app.fx_map_editor_target = FxMapEditorTarget{0, 0, 4};
  h.host.pattern_camera = LibraryCamera{{0.f, 0.f}, 1.f};
  activate_library_entry(h.host, entry("fx:quad", "Quadrant", "FxMap nodes", Kind{Kind::Pattern{}}));
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].id, "graph.pattern.edit");
  EXPECT_NE(h.calls[0].args.find(R"("at":[200.0,150.0])"), std::string::npos) << h.calls[0].args;
  EXPECT_NE(h.calls[0].args.find(R"("id":4)"), std::string::npos);
  EXPECT_EQ(h.selections.pattern_nodes, (std::vector<std::uint32_t>{9}));

  // An "any" entry on the FX-map canvas: added at its centre, the new node selected there.
  h.calls.clear();
  h.reply = parse_json(R"({"result":{"id":12}})").value();
  activate_library_entry(h.host, entry("item:frame", "Frame", "Graph items", Kind{Kind::Frame{}}));
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_NE(h.calls[0].args.find(R"("at":[200.0,150.0])"), std::string::npos) << h.calls[0].args;
  EXPECT_EQ(h.selections.pattern_nodes, (std::vector<std::uint32_t>{12}));
  h.reply = parse_json(R"({"result":{"id":4294967296}})").value();
  activate_library_entry(h.host, entry("item:frame", "Frame", "Graph items", Kind{Kind::Frame{}}));
  EXPECT_TRUE(h.selections.pattern_nodes.empty());
}

TEST(LibraryActivation, NodeEntriesConnectFromTheLastSelectedNodeWhenTheyCan) {
  Host h;
  activate_library_entry(h.host, entry("node:blur", "Blur", "Filters", Kind{Kind::Node{"blur"}}));
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].id, "graph.node.add");
  EXPECT_EQ(h.calls[0].args, R"({"at":[140.0,67.5],"def":"blur","snapToGrid":true})");
}

// In the whole window: a double click on an operation in the panel adds it
// to the open function graph, and the canvas shows the new node as its only
// selection (the canvases keep their own selection and wrote the old one
// back over the panel's).
TEST(LibraryActivation, TheAddedFunctionNodeIsSelectedOnTheCanvas) {
  PackageDocument doc("p");
  Graph g("f");
  FunctionGraph body;
  const std::uint32_t first = body.add_node("const_float1", {}, std::nullopt);
  g.function = body;
  doc.graphs.push_back(std::move(g));
  testing::AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
  OlvenicApp& app = h.app();
  app.session.package.selection = {first};
  app.shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  app.shell.active_editor = ActiveEditor::Function;
  app.ui_state.library_search = "Add";
  h.run(3);
  ASSERT_TRUE(app.function_editor);
  ASSERT_EQ(app.function_editor->selection, (std::vector<std::uint32_t>{first}));

  const tk::AccessNode* add = h.toolkit().access().find_by_label("Add");
  ASSERT_NE(add, nullptr);
  tk::testing::Harness& t = h.toolkit();
  for (int k = 0; k < 2; ++k) {
    t.move(add->rect.center()).press(add->rect.center());
    h.step();
    t.release(add->rect.center());
    h.step();
  }
  h.run(2);
  const FunctionGraph& after = *app.session.package.document.graphs[0].function;
  ASSERT_EQ(after.nodes.size(), 2u);
  const std::uint32_t added = after.nodes.back().id;
  EXPECT_EQ(app.function_editor->selection, (std::vector<std::uint32_t>{added}));
  EXPECT_EQ(app.session.package.selection, (std::vector<NodeId>{added}));
  EXPECT_EQ(app.editor_selections.function_nodes, (std::vector<std::uint32_t>{added}));
}

// In the whole window: a comment or a frame added from the panel to a
// node's function open in the function editor lands in the middle of the
// function canvas's view, wherever its camera looks, not around the
// material graph camera's centre.
TEST(LibraryActivation, ItemsAddedToANodesFunctionLandInTheFunctionEditorsView) {
  for (const char* label : {"Comment", "Frame"}) {
    SCOPED_TRACE(label);
    PackageDocument doc("p");
    Graph g("g");
    const NodeId blend = *g.add_node("blend", {0.f, 0.f});
    g.find_node(blend)->functions.insert_or_assign("opacity", FunctionGraph::from_constant(Value::of_float(1.f)));
    doc.graphs.push_back(std::move(g));
    testing::AppHarness h(Session(std::move(doc), std::make_shared<SbsLibrary>()), UiState{});
    OlvenicApp& app = h.app();
    app.shell.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Dynamic{blend, "opacity"}};
    app.shell.active_editor = ActiveEditor::Function;
    app.ui_state.library_search = label;
    h.run(3);
    ASSERT_TRUE(app.function_editor);
    app.function_editor->camera = GraphCamera{{3000.f, 2000.f}, 1.25f};
    h.run(2);
    const GraphCamera cam = app.function_editor->camera;
    ASSERT_EQ(cam.pan[0], 3000.f);
    ASSERT_NE(app.ui_state.graph_camera, cam);
    const tk::Rect view = app.subgraph_canvas.canvas_rect;
    ASSERT_GT(view.width(), 100.f);

    // The entry (the search field holds the same text as its value).
    const tk::AccessNode* entry = nullptr;
    for (const tk::AccessNode& n : h.toolkit().access().nodes)
      if (n.label == label && entry == nullptr) entry = &n;
    ASSERT_NE(entry, nullptr);
    tk::testing::Harness& t = h.toolkit();
    for (int k = 0; k < 2; ++k) {
      t.move(entry->rect.center()).press(entry->rect.center());
      h.step();
      t.release(entry->rect.center());
      h.step();
    }
    h.run(2);
    const CanvasAnnotations& notes =
        app.session.package.document.graphs[0].find_node(blend)->functions.at("opacity").annotations;
    ASSERT_EQ(notes.comments.size() + notes.frames.size(), 1u);
    const tk::Rect item = notes.comments.empty()
                              ? tk::Rect::from_min_size({notes.frames[0].rect[0], notes.frames[0].rect[1]},
                                                        {notes.frames[0].rect[2], notes.frames[0].rect[3]})
                              : tk::Rect::from_min_size({notes.comments[0].pos[0], notes.comments[0].pos[1]},
                                                        {notes.comments[0].size[0], notes.comments[0].size[1]});
    // The view in function-graph units.
    const tk::Rect seen = tk::Rect::from_min_size({cam.pan[0], cam.pan[1]}, view.size() * (1.f / cam.zoom));
    EXPECT_TRUE(seen.contains(item.center())) << item.center().x << ", " << item.center().y;
  }
}

TEST(LibraryFavorites, TheLimitHoldsAndUnstarringStillWorks) {
  Host h;
  for (int k = 0; k < 512; ++k) toggle_library_favorite(h.app, "e" + std::to_string(k));
  toggle_library_favorite(h.app, "extra");
  EXPECT_EQ(h.state.library_favorites.size(), 512u);
  EXPECT_EQ(std::ranges::count(h.state.library_favorites, std::string("extra")), 0);
  toggle_library_favorite(h.app, "e7");
  EXPECT_EQ(h.state.library_favorites.size(), 511u);
  EXPECT_EQ(h.state.library_favorites[7], "e8");
}

// ---- the whole panel ----

struct PanelHost : Host {
  tk::testing::Harness h{{900.f, 700.f}};
  LibraryPanelCache* cache = nullptr;
  float width = 600.f;

  // The panel over an entry list of our own (the cache keeps it while the
  // session's library sources stay the same).
  explicit PanelHost(std::vector<LibraryEntry> entries, float panel_width = 600.f) : width(panel_width) {
    frame();
    cache->entries = std::move(entries);
    ++cache->generation;
  }
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("lib"), tk::Rect::from_min_size({0.f, 0.f}, {width, 700.f}));
      library_panel(host, ui);
      cache = &library_panel_cache(ctx, session);
    });
  }
  std::vector<std::string> listed() const {
    std::vector<std::string> out;
    for (std::uint32_t i : cache->listing) out.push_back(cache->entries[i].id);
    return out;
  }
  const tk::AccessNode* node(std::string_view label, tk::AccessRole role) const {
    for (const auto& n : h.access().nodes)
      if (n.label == label && n.role == role) return &n;
    return nullptr;
  }
};

std::vector<LibraryEntry> sample() {
  return {
      entry("node:sharpen", "Sharpen", "Filters/Effects", Kind{Kind::Node{"sharpen"}}),
      entry("node:blur", "Blur", "Filters/Blurs", Kind{Kind::Node{"blur"}}),
      entry("node:old_warp", "Old Warp", "Filters", Kind{Kind::Node{"warp"}}, "Not in Olvenic yet"),
      entry("op:add", "Add", "Function nodes/Operator", Kind{Kind::Operation{"add"}}),
      entry("item:frame", "Frame", "Graph items", Kind{Kind::Frame{}}),
  };
}

// The sample with an entry in every fixed category (listed after it by
// label), so that every category is a row.
std::vector<LibraryEntry> sample_in_every_category() {
  std::vector<LibraryEntry> all = sample();
  for (const LibraryCategory& c : library_categories())
    all.push_back(entry("cat:" + std::string(c.name), "zz " + std::string(c.name), std::string(c.name),
                        Kind{Kind::Node{"blur"}}));
  return all;
}

TEST(LibraryPanel, SearchCategoriesAndSwitchesShapeTheListing) {
  PanelHost p(sample());
  p.frame();
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"op:add", "node:blur", "item:frame", "node:old_warp",
                                                  "node:sharpen"}));  // by lowered label
  p.state.library_category = "Filters";
  p.frame();
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"node:blur", "node:old_warp", "node:sharpen"}));
  p.state.library_search = "   ";  // spaces only: the category still lists
  p.frame();
  EXPECT_EQ(p.listed().size(), 3u);
  p.state.library_search = "OLD_W";  // matches the id only; the category plays no part
  p.state.library_category = "Graph items";
  p.frame();
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"node:old_warp"}));
  p.state.library_show_missing = false;  // hidden, yet still counted
  p.frame();
  EXPECT_TRUE(p.listed().empty());
  EXPECT_EQ(p.cache->counts.top[5], 3u);
  EXPECT_TRUE(p.h.find_text("Nothing matches"));

  p.state.library_search.clear();
  p.state.library_show_missing = true;
  p.state.library_show_other = false;  // the node graph editor hides function entries
  p.state.library_category.clear();
  p.frame();
  EXPECT_EQ(p.listed(), (std::vector<std::string>{"node:blur", "item:frame", "node:old_warp", "node:sharpen"}));
}

// The panel as wide as the docked column of a 960-point window (144
// points) and narrower: the categories go above the entries, as wide as the
// panel, instead of an 80-point column whose names read "Fa…" beside an
// entry area narrower than one tile. From 212 points on they stand side by
// side as before.
TEST(LibraryPanel, ANarrowPanelStacksTheCategoriesAboveTheEntries) {
  EXPECT_EQ(library_category_column_width(600.f), 230.f);
  EXPECT_EQ(library_category_column_width(212.f), 120.f);
  EXPECT_TRUE(library_columns_side_by_side(212.f));
  EXPECT_FALSE(library_columns_side_by_side(211.f));
  EXPECT_TRUE(library_columns_side_by_side(std::nanf("")));

  struct Case {
    float width;
    bool stacked;
  };
  for (const Case c : {Case{144.f, true}, Case{100.f, true}, Case{212.f, false}, Case{600.f, false}}) {
    PanelHost p(sample_in_every_category(), c.width);
    p.frame();
    const tk::AccessNode* favorites = p.node("Favorites", tk::AccessRole::TreeItem);
    const tk::AccessNode* first = p.node("Add", tk::AccessRole::Button);  // first by label
    ASSERT_TRUE(favorites && first) << c.width;
    if (c.stacked) {
      EXPECT_GE(favorites->rect.width(), c.width - 16.f) << c.width;  // the whole width, less a scroll bar
      EXPECT_GT(first->rect.min.y, 0.45f * 700.f) << c.width;          // entries below the categories
      EXPECT_LT(first->rect.min.y, 0.5f * 700.f + 30.f) << c.width;    // and right after them
      EXPECT_GE(first->rect.width(), 78.f) << c.width;                 // a whole tile
    } else {
      EXPECT_FLOAT_EQ(favorites->rect.width(), library_category_column_width(c.width)) << c.width;
      EXPECT_GT(first->rect.min.x, favorites->rect.max.x) << c.width;  // entries beside them
      EXPECT_LT(first->rect.min.y, 100.f) << c.width;
    }
  }
}

// In a panel 144 points wide every category name reads whole: wrapped
// inside its row, which grows for it, and the rows do not overlap; the
// accessibility name and the hover text carry the whole name.
TEST(LibraryPanel, InANarrowPanelCategoryNamesWrapInsideTheirRows) {
  PanelHost p(sample_in_every_category(), 144.f);
  p.state.library_expanded.insert("Filters");
  p.frame();
  p.frame();
  const std::vector<tk::PaintRecord> records = p.h.records();
  std::vector<tk::Rect> rows;
  int wrapped = 0;
  for (const LibraryCategory& c : library_categories()) {
    SCOPED_TRACE(c.name);
    const tk::AccessNode* row = p.node(c.name, tk::AccessRole::TreeItem);
    ASSERT_NE(row, nullptr);
    EXPECT_LE(row->rect.max.x, 144.f);
    rows.push_back(row->rect);
    const auto text = std::ranges::find_if(records, [&](const tk::PaintRecord& r) {
      return r.kind == tk::PaintKind::Text && r.text == c.name;
    });
    ASSERT_NE(text, records.end()) << "the name is not drawn whole";
    EXPECT_TRUE(row->rect.expand(0.5f).contains_rect(text->rect))
        << "y " << text->rect.min.y << ".." << text->rect.max.y << " x .." << text->rect.max.x << " in a row at y "
        << row->rect.min.y << ".." << row->rect.max.y << " x .." << row->rect.max.x;
    if (row->rect.height() > 20.f) ++wrapped;
  }
  EXPECT_GT(wrapped, 0) << "no name needed a second line at 144 points";
  for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GE(rows[i].min.y, rows[i - 1].max.y);
  // A sub-category row of an opened category wraps as well.
  const tk::AccessNode* blurs = p.node("Blurs", tk::AccessRole::TreeItem);
  ASSERT_NE(blurs, nullptr);
  EXPECT_LE(blurs->rect.max.x, 144.f);

  // The hover text names the whole category.
  const tk::AccessNode* mesh = p.node("Mesh-based generators", tk::AccessRole::TreeItem);
  ASSERT_NE(mesh, nullptr);
  const tk::Vec2 at = mesh->rect.center();
  p.frame({tk::testing::script::move(at)});
  for (int i = 0; i < 90; ++i) p.frame();
  EXPECT_TRUE(p.h.find_text("Mesh-based generators: 1 entries"));
}

TEST(LibraryPanel, UnchangedFramesReuseCountsAndListing) {
  PanelHost p(sample());
  p.frame();
  const std::uint64_t counts = p.cache->count_runs, listings = p.cache->listing_runs;
  p.frame();
  p.frame();
  EXPECT_EQ(p.cache->count_runs, counts);
  EXPECT_EQ(p.cache->listing_runs, listings);
  p.state.library_search = "b";
  p.frame();
  EXPECT_EQ(p.cache->count_runs, counts);  // a search never recounts
  EXPECT_EQ(p.cache->listing_runs, listings + 1);
}

TEST(LibraryPanel, BarReloadsAndStarsTheSelectedEntry) {
  PanelHost p(sample());
  p.frame();
  // The star is disabled with nothing selected.
  const auto star = [&]() -> const tk::AccessNode* {
    for (const auto& n : p.h.access().nodes)
      if (n.label == "Add to Favorites" || n.label == "Remove from Favorites") return &n;
    return nullptr;
  };
  ASSERT_NE(star(), nullptr);
  EXPECT_FALSE(star()->enabled);
  EXPECT_EQ(star()->label, "Add to Favorites");

  p.selected = "node:blur";
  p.frame();
  const tk::Rect r = star()->rect;
  p.frame(script::click(r.center()));
  EXPECT_EQ(p.state.library_favorites, (std::vector<std::string>{"node:blur"}));

  for (const auto& n : p.h.access().nodes)
    if (n.label == "Reload library") {
      p.frame(script::click(n.rect.center()));
      break;
    }
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls.back().id, "library.reload");
  EXPECT_EQ(p.calls.back().args, "{}");
}

// ---- function library actions ----

TEST(FunctionLibrary, OperationsOnlyWhileTheEditorHasATarget) {
  Host h;
  EXPECT_TRUE(function_library_ids(h.app).empty());
  h.app.function_editor_target = FunctionGraphTarget{FunctionGraphTarget::Graph{}};
  const auto ids = function_library_ids(h.app);
  ASSERT_EQ(ids.size(), 85u);
  EXPECT_EQ(ids.front(), "const_float1");
  EXPECT_EQ(ids.back(), "passthrough");

  h.reply = parse_json(R"({"id":7})").value();
  add_function_entry(h.app, h.selections, FunctionAddEntry{FunctionAddEntry::LibraryFunction{"sbs://f.sbs", "fn"}},
                     {10.f, 20.f}, &h.function_wires);
  ASSERT_EQ(h.calls.size(), 1u);
  EXPECT_EQ(h.calls[0].id, "library.function.add");
  EXPECT_EQ(h.calls[0].args,
            R"({"at":[10.0,20.0],"function":{"kind":"graph"},"graph":"fn","package":"sbs://f.sbs","snapToGrid":true})");
  EXPECT_EQ(h.selections.function_nodes, (std::vector<std::uint32_t>{7}));
  EXPECT_TRUE(h.function_wires.empty());

  h.app.function_editor_target.reset();
  add_function_entry(h.app, h.selections, FunctionAddEntry{FunctionAddEntry::LibraryFunction{"sbs://f.sbs", "fn"}},
                     {0.f, 0.f});
  EXPECT_EQ(h.calls.size(), 1u);
}

}  // namespace library_panel_test
}  // namespace olv::gui
