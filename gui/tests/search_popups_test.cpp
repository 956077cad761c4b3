#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_graph.hpp"
#include "gui/function/function_search.hpp"
#include "gui/graph/node_search.hpp"
#include "nodes/function/operations.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace search_popups_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

NodeDefinition def(std::string_view id, std::string_view label, std::string_view category, bool output = true) {
  NodeDefinition d;
  d.id = id;
  d.label = label;
  d.category = category;
  if (output) d.outputs.push_back({"out", "Out", olv::PortKind::Gray});
  return d;
}

// A small catalogue where catalogue order and search order differ.
const std::vector<NodeDefinition>& small_catalogue() {
  static const std::vector<NodeDefinition> c{
      def("add_blur", "Add blur", "Filters"),  def("graph_instance", "Graph", "Graph items"),
      def("blend", "Blend", "Blending"),        def("blur", "Blur", "Filters"),
      def("sink", "Output", "Graph items", false), def("noise", "Noise", "Blur Generators"),
  };
  return c;
}

std::vector<std::string> ids(std::span<const NodeDefinition> catalogue, std::string_view query, bool linked = false) {
  std::vector<std::size_t> found;
  node_search_results(catalogue, query, linked, found);
  std::vector<std::string> out;
  for (std::size_t i : found) out.emplace_back(catalogue[i].id);
  return out;
}

TEST(NodeSearchResults, FilterAndOrder) {
  using V = std::vector<std::string>;
  const auto& c = small_catalogue();
  struct Case {
    const char* query;
    bool linked;
    V want;
  };
  const Case cases[] = {
      // No terms: the catalogue in order, never "graph_instance".
      {"", false, {"add_blur", "blend", "blur", "sink", "noise"}},
      {"  \t ", false, {"add_blur", "blend", "blur", "sink", "noise"}},
      // Labels starting with the first term lead; category matches follow.
      {"bl", false, {"blend", "blur", "add_blur", "noise"}},
      {"BLUR", false, {"blur", "add_blur", "noise"}},
      // Every term must match, in any order; only the first one orders.
      {"filters blur", false, {"add_blur", "blur"}},
      {"blur filters", false, {"blur", "add_blur"}},
      // Ids match as they are.
      {"add_", false, {"add_blur"}},
      {"graph", false, {"sink"}},
      // A dragged wire: definitions without an output go.
      {"", true, {"add_blur", "blend", "blur", "noise"}},
      {"zzz", false, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.query);
    EXPECT_EQ(ids(c, k.query, k.linked), k.want);
  }
  // The built-in catalogue: all of it with an empty query, in its order.
  const auto& builtin = node_catalogue();
  const std::vector<std::string> all = ids(builtin, "");
  ASSERT_EQ(all.size(), builtin.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i], builtin[i].id);
  const std::vector<std::string> linked = ids(builtin, "", true);
  EXPECT_EQ(std::count(linked.begin(), linked.end(), "output"), 0);
  EXPECT_LT(linked.size(), all.size());
}

struct NodePopup {
  Harness h;
  NodeSearchState state;
  std::span<const NodeDefinition> catalogue = small_catalogue();
  void open() {
    state = NodeSearchState{};
    state.opened = true;
  }
  void frame() {
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      node_search_popup(root, state, catalogue);
    });
  }
  void key(tk::Key k) {
    h.key(k, true);
    frame();
    h.key(k, false);
    frame();
  }
  const tk::AccessNode* field() const { return h.access().find_by_label("Search nodes"); }
};

TEST(NodeSearchPopup, OpeningFrameHoldsAndTheFieldTakesTheFocusAfter) {
  NodePopup p;
  p.open();
  // Enter and a click in the opening frame do nothing: the body is disabled.
  p.h.key(tk::Key::Enter, true);
  p.frame();
  EXPECT_FALSE(p.state.chosen_id);
  ASSERT_NE(p.field(), nullptr);
  EXPECT_EQ(p.field()->role, tk::AccessRole::SearchInput);
  EXPECT_FALSE(p.field()->enabled);
  EXPECT_FALSE(p.h.ctx().has_focus(p.field()->id));
  EXPECT_TRUE(p.state.focus_request);
  p.frame();
  const tk::AccessNode* row = p.h.access().find_by_label("Blend   Blending");
  ASSERT_NE(row, nullptr);
  const tk::Rect r = p.h.ctx().widget_rect(row->id).value();

  // The canvas opens the popup under the pointer in the frame where the
  // click completes: that click picks nothing.
  p.h.move(r.center());
  p.h.press(r.center());
  p.h.step([](tk::Context&) {});
  p.open();
  p.h.release(r.center());
  p.frame();
  EXPECT_FALSE(p.h.ctx().has_focus(p.field()->id));
  p.frame();
  EXPECT_FALSE(p.state.chosen_id);
  EXPECT_TRUE(p.h.ctx().has_focus(p.field()->id));
  EXPECT_FALSE(p.state.focus_request);
  EXPECT_FALSE(p.state.opened);
}

TEST(NodeSearchPopup, KeysMoveChooseAndClose) {
  NodePopup p;
  p.open();
  p.frame();
  p.frame();
  // Typing moves the highlight back to the first result.
  p.state.selected = 3;
  p.h.text("bl");
  p.frame();
  EXPECT_EQ(p.state.query, "bl");
  EXPECT_EQ(p.state.selected, 0u);
  ASSERT_EQ(p.state.results.size(), 4u);  // blend, blur, add_blur, noise

  for (int i = 0; i < 6; ++i) p.key(tk::Key::ArrowDown);
  EXPECT_EQ(p.state.selected, 3u);  // Down on the last stays
  p.key(tk::Key::ArrowUp);
  EXPECT_EQ(p.state.selected, 2u);
  p.key(tk::Key::Enter);
  EXPECT_EQ(p.state.chosen_id, std::optional<std::string>("add_blur"));
  EXPECT_FALSE(p.state.close_request);

  // A highlight only a key moves: the same frames without keys keep it.
  p.frame();
  EXPECT_EQ(p.state.selected, 2u);

  // No results: Down stays 0, Enter chooses nothing.
  NodePopup q;
  q.open();
  q.state.query = "zzz";
  q.frame();
  q.key(tk::Key::ArrowDown);
  EXPECT_EQ(q.state.selected, 0u);
  q.key(tk::Key::Enter);
  EXPECT_FALSE(q.state.chosen_id);
  q.key(tk::Key::Escape);
  EXPECT_TRUE(q.state.close_request);
}

TEST(NodeSearchPopup, AClickedRowIsChosenAndALinkHidesSinks) {
  NodePopup p;
  p.open();
  p.state.pending_link = NodeSearchLink{4, "out"};
  p.frame();
  p.frame();
  EXPECT_EQ(p.h.access().find_by_label("Output   Graph items"), nullptr);
  const tk::AccessNode* row = p.h.access().find_by_label("Blur   Filters");
  ASSERT_NE(row, nullptr);
  const tk::Rect r = p.h.ctx().widget_rect(row->id).value();
  p.h.run(tk::testing::script::click(r.center()), [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    node_search_popup(root, p.state, p.catalogue);
  });
  EXPECT_EQ(p.state.chosen_id, std::optional<std::string>("blur"));
  EXPECT_EQ(p.state.selected, 2u);
}

// ---- function search

LibraryEntry function_entry(std::string id, std::string label, std::string package, std::string graph) {
  return LibraryEntry::make(std::move(id), std::move(label), "Functions/Math", "", std::nullopt,
                            LibraryEntryKind{LibraryEntryKind::FunctionInstance{std::move(package), std::move(graph)}});
}

std::vector<LibraryEntry> library() {
  return {
      function_entry("pkg#math/Émoussé", "math/Émoussé", "sbs://pkg", "math/Émoussé"),
      LibraryEntry::make("node", "Blur", "Filters", "", std::nullopt, LibraryEntryKind{LibraryEntryKind::Node{"blur"}}),
      function_entry("pkg#math/Clamp", "math/Clamp", "sbs://pkg", "math/Clamp"),
      // The same function again under another entry: listed once.
      function_entry("pkg#math/Clamp@Other", "Clamp copy", "sbs://pkg", "math/Clamp"),
  };
}

std::vector<std::string> matches(const FunctionSearchList& list, std::string_view query) {
  std::vector<std::size_t> found;
  function_search_matches(list, query, found);
  std::vector<std::string> out;
  for (std::size_t i : found) out.push_back(list.candidates[i].id);
  return out;
}

TEST(FunctionSearch, CandidatesFilterOrderAndRepeats) {
  const std::vector<LibraryEntry> lib = library();
  const FunctionSearchList list = function_search_list(lib);
  ASSERT_EQ(list.candidates.size(), 85u + 3u);
  // Empty query: the 85 built-ins in list order, then the library's functions.
  const std::vector<std::string> all = matches(list, "");
  ASSERT_EQ(all.size(), 87u);
  const auto ops = function_operations();
  for (std::size_t i = 0; i < 85; ++i) EXPECT_EQ(all[i], ops[i].id);
  EXPECT_EQ(all[85], "pkg#math/Émoussé");
  EXPECT_EQ(all[86], "pkg#math/Clamp");
  EXPECT_EQ(list.candidates[85].label, "Émoussé");
  EXPECT_EQ(list.candidates[85].library, (FunctionLibraryRef{"sbs://pkg", "math/Émoussé"}));
  EXPECT_FALSE(list.candidates[0].library);
  EXPECT_EQ(list.candidates[0].label, "Float");

  // Capitals, also non-ASCII ones, match like lower case.
  EXPECT_EQ(matches(list, "ÉMOUSS"), matches(list, "émouss"));
  EXPECT_EQ(matches(list, "ÉMOUSS"), std::vector<std::string>{"pkg#math/Émoussé"});
  // The first term orders: labels starting with it lead.
  const std::vector<std::string> cl = matches(list, "cl");
  ASSERT_GE(cl.size(), 1u);
  EXPECT_EQ(cl.front(), "pkg#math/Clamp");
  // A repeated identity is skipped only once its first entry was kept.
  EXPECT_EQ(matches(list, "copy"), std::vector<std::string>{"pkg#math/Clamp@Other"});
  EXPECT_EQ(matches(list, "clamp"), std::vector<std::string>{"pkg#math/Clamp"});
}

struct FunctionPopup {
  Harness h;
  FunctionSearchState state;
  FunctionSearchList list = function_search_list(library());
  FunctionGraph graph;
  const FunctionGraph* target = &graph;
  void frame() {
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      function_search_popup(root, state, target, list);
    });
  }
  void key(tk::Key k) {
    h.key(k, true);
    frame();
    h.key(k, false);
    frame();
  }
};

TEST(FunctionSearchPopup, NoTargetListsNothingAndEnterEmptiesTheSlot) {
  FunctionPopup p;
  p.target = nullptr;
  p.state.opened = true;
  p.frame();
  p.frame();
  EXPECT_TRUE(p.state.matches.empty());
  EXPECT_EQ(p.h.access().find_by_label("Float   Constant"), nullptr);
  p.state.chosen = p.list.candidates[0];
  p.key(tk::Key::Enter);
  EXPECT_FALSE(p.state.chosen);

  // With a target: Enter copies the highlighted match.
  p.target = &p.graph;
  p.frame();
  ASSERT_NE(p.h.access().find_by_label("Float   Constant"), nullptr);
  p.key(tk::Key::ArrowDown);
  p.key(tk::Key::Enter);
  ASSERT_TRUE(p.state.chosen);
  EXPECT_EQ(p.state.chosen->id, "const_float2");
  p.key(tk::Key::Escape);
  EXPECT_TRUE(p.state.close_request);
}

}  // namespace search_popups_test
}  // namespace olv::gui
