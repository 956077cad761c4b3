/*
 * Drives the check box header of an export group and checks its three states, what a click asks
 * for and the gap after its title. Group keeps the counts and passes them to the header each
 * frame; the header's callback changes them, so a click shows in the box one frame later. The
 * state and gap functions are also checked directly with plain numbers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gui/export/export_group_header.hpp"
#include "gui/i18n/i18n.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace export_group_header_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;

// A graph of `outputs` outputs of which `selected` are selected; the header
// selects or deselects them all as the dialog would.
struct Group {
  tk::testing::Harness h{{600.f, 200.f}};
  std::size_t outputs = 5;
  std::size_t selected = 3;
  std::vector<bool> calls;
  void frame(const tk::testing::Script& s = {{}}) {
    h.run(s, [this](tk::Context& ctx) {
      tk::Ui ui = tk::central_ui(ctx);
      export_outputs_group_header(ui, "wood", outputs, selected, tk::Color32::white(), [this](bool checked) {
        calls.push_back(checked);
        // All or nothing, as the callback's flag covers the whole group: true gives 5 of 5, false
        // gives 0.
        selected = checked ? outputs : 0;
      });
    });
  }
  // The pointer leads into the harness's current tree, so the tests call this again after each
  // frame and do not keep the result.
  const tk::AccessNode* box() const {
    for (const tk::AccessNode& n : h.access().nodes)
      if (n.role == tk::AccessRole::CheckBox && n.label == "wood") return &n;
    return nullptr;
  }
};

TEST(ExportGroupHeader, MixedThenAllThenNone) {
  Group g;
  g.frame();
  ASSERT_NE(g.box(), nullptr);
  EXPECT_EQ(g.box()->toggled, std::optional<tk::Toggled>(tk::Toggled::Mixed));
  // A click on a mixed box asks for all outputs, not none: 3 of 5 becomes 5 of 5.
  g.frame(script::click(g.box()->rect.center()));
  g.frame();
  EXPECT_EQ(g.calls, (std::vector<bool>{true}));
  EXPECT_EQ(g.selected, 5u);
  EXPECT_EQ(g.box()->toggled, std::optional<tk::Toggled>(tk::Toggled::True));
  g.frame(script::click(g.box()->rect.center()));
  g.frame();
  EXPECT_EQ(g.calls, (std::vector<bool>{true, false}));
  EXPECT_EQ(g.selected, 0u);
  EXPECT_EQ(g.box()->toggled, std::optional<tk::Toggled>(tk::Toggled::False));
  EXPECT_TRUE(g.h.find_text("Exported color space").has_value());
}

TEST(ExportGroupHeader, StatesAndTitleGap) {
  // With no outputs, 0 of 0 counts as none selected and not as all selected.
  EXPECT_EQ(export_group_state(0, 0), tk::Toggled::False);
  EXPECT_EQ(export_group_state(5, 0), tk::Toggled::False);
  EXPECT_EQ(export_group_state(5, 3), tk::Toggled::Mixed);
  EXPECT_EQ(export_group_state(5, 5), tk::Toggled::True);
  // Here 18 + 100 + 154 makes 272. At a width of 300 that sum is already passed, so the minimum of
  // 8 applies.
  EXPECT_FLOAT_EQ(export_group_title_gap(18.f, 100.f), 154.f);
  EXPECT_FLOAT_EQ(export_group_title_gap(18.f, 300.f), 8.f);  // a wide name keeps 8 points
  // 272 - 118.01 leaves 153.99, and the nearest multiple of 1/32 (0.03125) is 154.
  EXPECT_FLOAT_EQ(export_group_title_gap(18.f, 100.01f), 154.f);  // to 1/32 point

  // A graph without outputs: the box is never mixed and selects nothing.
  Group g;
  g.outputs = 0;
  g.selected = 0;
  g.frame();
  EXPECT_EQ(g.box()->toggled, std::optional<tk::Toggled>(tk::Toggled::False));
}

}  // namespace export_group_header_test
}  // namespace olv::gui
