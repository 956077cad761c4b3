// The FX-map and function "Add node" lists: the typed letter, Enter, the
// gate and the choice they write.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>
#include <optional>
#include <string>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "core/json.hpp"
#include "gui/graph/menu_entries.hpp"
#include "gui/graph/panel_lookups.hpp"
#include "gui/graph/add_node_lists.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace add_node_lists_test {

namespace tk = vrell::tk;

PackageDocument one_graph() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("g"));
  return doc;
}

struct Lists {
  tk::testing::Harness h{{800.f, 600.f}};
  Session session{one_graph(), std::make_shared<SbsLibrary>()};
  UiState state;
  AppShell app{session, state};
  std::uint8_t kind = 255;
  std::optional<std::string> operation;
  bool function_list = false;
  std::function<void(tk::Ui&)> body;  // drawn instead of the lists when set
  std::vector<std::string> sent;

  Lists() {
    app.run_engine = [this](Session&, std::string_view id, const Json& args) -> std::expected<Json, EngineError> {
      sent.push_back(std::string(id) + " " + json_text(args));
      return Json(JsonObject());
    };
  }
  void frame() {
    h.step([&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      if (body)
        body(root);
      else if (function_list)
        function_add_node_list(app, root, operation);
      else
        fxmap_add_node_list(app, root, kind);
    });
  }
  void key(tk::Key k, tk::Modifiers m = {}) {
    h.key(k, true, m);
    frame();
    h.key(k, false, m);
  }
  bool enabled(std::string_view label) const {
    const tk::AccessNode* n = h.access().find_by_label(label);
    return n != nullptr && n->enabled;
  }
  std::string enabled_items() {
    frame();
    std::string out;
    for (const char* l : {"Quadrant", "Switch", "Iterate"})
      if (enabled(l)) out += std::string(out.empty() ? "" : ",") + l;
    return out;
  }
};

TEST(FxMapAddNodeList, LetterFiltersAndEnterPicksTheFirstEnabledItem) {
  Lists l;
  EXPECT_EQ(l.enabled_items(), "Quadrant,Switch,Iterate");
  l.key(tk::Key::Enter);  // no letter: nothing
  EXPECT_EQ(l.kind, 255);
  l.key(tk::Key::S);
  EXPECT_EQ(l.enabled_items(), "Switch");
  l.key(tk::Key::I, tk::Modifiers::with_ctrl());  // held Ctrl: no change
  EXPECT_EQ(l.enabled_items(), "Switch");
  l.key(tk::Key::X);
  EXPECT_EQ(l.enabled_items(), "");
  l.key(tk::Key::Enter);
  EXPECT_EQ(l.kind, 255);
  l.key(tk::Key::Backspace);
  EXPECT_EQ(l.enabled_items(), "Quadrant,Switch,Iterate");
  l.key(tk::Key::S);
  l.key(tk::Key::Enter);
  EXPECT_EQ(l.kind, kPatternKindMarkov2);
  // The pick forgot the letter.
  EXPECT_EQ(l.enabled_items(), "Quadrant,Switch,Iterate");
}

TEST(FxMapAddNodeList, ALetterLapsesWhenTheListWasNotDrawn) {
  Lists l;
  l.key(tk::Key::I);
  EXPECT_EQ(l.enabled_items(), "Iterate");
  l.h.step([](tk::Context&) {});
  l.h.step([](tk::Context&) {});
  EXPECT_EQ(l.enabled_items(), "Quadrant,Switch,Iterate");
}

TEST(FxMapAddNodeList, AHeldGateDisablesEveryItemAndIgnoresKeys) {
  Lists l;
  l.state.windows.about = true;
  EXPECT_EQ(l.enabled_items(), "");
  l.key(tk::Key::S);
  l.state.windows.about = false;
  EXPECT_EQ(l.enabled_items(), "Quadrant,Switch,Iterate");
}

TEST(FunctionAddNodeList, PicksAnOperationForOneFrameOnlyAndLeavesOutTheDot) {
  Lists l;
  l.function_list = true;
  l.frame();
  EXPECT_TRUE(l.enabled("Float"));
  EXPECT_EQ(l.h.access().find_by_label("Dot"), nullptr);
  l.key(tk::Key::F);
  l.key(tk::Key::Enter);
  EXPECT_EQ(l.operation, "const_float1");
  l.frame();
  EXPECT_EQ(l.operation, std::nullopt);
}

TEST(AddNodeMenuSection, EntriesSendTheMenuPosition) {
  Lists l;
  float x = 120.f, y = -40.f;
  l.body = [&](tk::Ui& ui) { add_node_menu_section(l.app, ui, x, y); };
  const auto click = [&](std::string_view label) {
    l.frame();
    const tk::AccessNode* n = l.h.access().find_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    l.h.run(tk::testing::script::click(n->rect.center()), [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      l.body(root);
    });
  };
  click("Add Dot node");
  click("Add Navigation pin");
  y = std::numeric_limits<float>::quiet_NaN();
  click("Add Dot node");
  EXPECT_EQ(l.sent, (std::vector<std::string>{
                        R"(graph.node.add {"at":[120.0,-40.0],"def":"dot","snapToGrid":true})",
                        R"(graph.pin.add {"at":[120.0,-40.0]})",
                        R"(graph.node.add {"at":[120.0,null],"def":"dot","snapToGrid":true})",
                    }));
}

TEST(AddNodeMenuSection, TheCatalogueListAddsThePickedDefinitionAtThePosition) {
  Lists l;
  l.body = [&](tk::Ui& ui) { add_node_submenu(l.app, ui, 10.f, 20.f); };
  l.frame();
  EXPECT_EQ(l.h.access().find_by_label("Dot"), nullptr);
  l.key(tk::Key::B);
  l.key(tk::Key::Enter);
  ASSERT_EQ(l.sent.size(), 1u);
  EXPECT_EQ(l.sent[0], R"(graph.node.add {"at":[10.0,20.0],"def":"bitmap","snapToGrid":true})");
}

TEST(PanelLookups, InheritanceChoiceFolderReplyAndKeys) {
  Lists l;
  const InheritanceMenuChoice choices[] = {{1, "Relative to input"}, {2, "Relative to parent"}, {0, "Absolute"}};
  l.body = [&](tk::Ui& ui) { base_parameter_inheritance_menu(choices, 1, l.app, 7, 0, ui); };
  l.frame();
  const tk::AccessNode* parent = l.h.access().find_by_label("Relative to parent");
  ASSERT_NE(parent, nullptr);
  l.h.run(tk::testing::script::click(parent->rect.center()), [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    l.body(root);
  });
  EXPECT_EQ(l.sent,
            std::vector<std::string>{R"(graph.node.base {"id":7,"inheritance":"relativeToParent","param":"outputsize"})"});
  EXPECT_EQ(inheritance_mode_text(9), "relativeToParent");
  EXPECT_EQ(base_parameter_key(5), "randomseed");

  EXPECT_EQ(reply_folder(parse_json(R"({"folder":"Resources/a"})").value()), "Resources/a");
  EXPECT_EQ(reply_folder(parse_json(R"({"folder":3})").value()), std::nullopt);
  EXPECT_EQ(reply_folder(parse_json(R"(["folder"])").value()), std::nullopt);
}

TEST(AddNodeLists, PatternKindCodes) {
  EXPECT_EQ(pattern_kind_code("paramset"), 0);
  EXPECT_EQ(pattern_kind_code("markov2"), 1);
  EXPECT_EQ(pattern_kind_code("addnode"), 2);
  EXPECT_EQ(pattern_kind_code("passthrough"), 3);
  EXPECT_EQ(pattern_kind_code("quadrant"), std::nullopt);
}

}  // namespace add_node_lists_test
}  // namespace olv::gui
