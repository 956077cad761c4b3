#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/package.hpp"
#include "gui/widgets/list_filters.hpp"

namespace olv::gui {
namespace list_filters_test {

LibraryEntry entry(std::string id, std::string label, std::string category,
                   LibraryCanvas canvas = LibraryCanvas::Material, bool missing = false) {
  LibraryEntry e;
  e.id = std::move(id);
  e.label = std::move(label);
  e.category = std::move(category);
  e.canvas = canvas;
  if (missing) e.note = "missing";
  return e;
}

std::vector<std::string> visible_ids(const std::vector<LibraryEntry>& entries, const LibraryFilter& f) {
  std::vector<std::string> out;
  for (const LibraryEntry& e : library_entries_visible(entries, f)) out.push_back(e.id);
  return out;
}

TEST(ListFilters, LibraryEntries) {
  const std::vector<LibraryEntry> entries = {
      entry("blur", "Blur", "a/b"),         entry("noise", "Ümlaut Noise", "ab"),
      entry("dot", "Dot", "a", LibraryCanvas::Any), entry("fn", "Add", "a", LibraryCanvas::Function),
      entry("gone", "Gone", "a", LibraryCanvas::Material, true)};
  LibraryFilter f;
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"blur", "noise", "dot", "fn", "gone"}));
  // A category keeps its sub-categories, not a longer name.
  f.category = "a";
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"blur", "dot", "fn", "gone"}));
  // A search ignores the category and letter case (beyond ASCII too).
  f.search = "ümlaut";
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"noise"}));
  f.search = "blu";
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"blur"}));
  // Missing and other-canvas entries; an entry for any canvas stays.
  f = {};
  f.show_missing = false;
  f.show_other = false;
  f.canvas = LibraryCanvas::Material;
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"blur", "noise", "dot"}));
  const std::vector<std::string> favs{"fn", "Blur"};
  f = {};
  f.category = "@favorites";
  f.favorites = favs;
  EXPECT_EQ(visible_ids(entries, f), (std::vector<std::string>{"fn"}));
}

TEST(ListFilters, BindableInputs) {
  std::vector<ExposedParameter> inputs(4);
  inputs[0].id = "tint";
  inputs[0].default_value = Value::of_float4({0, 0, 0, 1});
  inputs[1].id = "count";
  inputs[1].default_value = Value::of_int(3);
  inputs[2].id = "shape";
  inputs[2].default_value = Value::of_curve({});
  inputs[3].id = "amount";
  inputs[3].default_value = Value::of_float(0.5f);
  auto ids = [&](ValueKind k) {
    std::vector<std::string> out;
    for (const auto& [id, label] : bindable_inputs(inputs, k)) out.push_back(id);
    return out;
  };
  EXPECT_EQ(ids(ValueKind::Color), (std::vector<std::string>{"tint"}));
  EXPECT_EQ(ids(ValueKind::Enum), (std::vector<std::string>{"count"}));
  EXPECT_EQ(ids(ValueKind::Curve), (std::vector<std::string>{"shape"}));
  EXPECT_EQ(ids(ValueKind::Gradient), (std::vector<std::string>{"shape"}));
  EXPECT_EQ(ids(ValueKind::Float), (std::vector<std::string>{"amount"}));
}

TEST(ListFilters, OutputChoicesAndStackTitles) {
  PackageDocument package;
  Graph g;
  Node out1;
  out1.id = 4;
  out1.def = "output";
  Node other;
  other.id = 5;
  other.def = "blur";
  g.nodes = {other, out1};
  const auto title = [](const Graph&, const Node& n) { return "N" + std::to_string(n.id); };
  EXPECT_EQ(output_choices(package, g, std::nullopt, title), (std::vector<OutputChoice>{{4, 0, "N4"}}));
  EXPECT_EQ(output_choices(package, g, NodeId{4}, title), (std::vector<OutputChoice>{{4, 0, "N4"}}));

  using vrell::Panel;
  const std::vector<vrell::TabsNode> stacks = {{{}, 0}, {{Panel::Console, Panel::History}, 9}, {{Panel::Library}, 0}};
  const auto names = [](Panel p) { return p == Panel::Console ? std::string("  Console ") : std::string("Other"); };
  EXPECT_EQ(stacked_window_title(stacks, names), "Console");  // a stale index: the first panel
  const auto blank = [](Panel) { return std::string("  "); };
  EXPECT_EQ(stacked_window_title(stacks, blank), std::nullopt);
}

}  // namespace list_filters_test
}  // namespace olv::gui
