/*
 * Checks small shared widgets and helpers: some tests draw a widget in a Harness and click on it,
 * others call a plain function with fixed inputs. In the drawing tests a closure describes the
 * interface, and each step runs it for one frame. The tests then read that frame's paint records,
 * found texts and access nodes, so a position has to be looked up after a step and before the
 * click that uses it. Results that must outlast a frame, such as changed flags and answers, live
 * outside the closure and are captured by reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "gui/i18n/i18n.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/color_swatch.hpp"
#include "gui/widgets/combo_row.hpp"
#include "gui/widgets/shared_helpers.hpp"
#include "gui/widgets/unsaved_buttons.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace shared_helpers_test {

namespace tk = vrell::tk;
using tk::testing::Harness;

// The click script is a list of frames, each with its own events. Stepping after each group keeps
// the press and the release in the frames the script gave them; pushing it all before one step
// would squeeze the click into a single frame.
void click_at(Harness& h, tk::Vec2 pos, const tk::testing::UiFn& ui) {
  for (const auto& frame : tk::testing::script::click(pos)) {
    for (const tk::Event& e : frame) h.push(e);
    h.step(ui);
  }
}

// Expected bytes follow the sRGB curve after clamping: 0.5 gives 0.7354 * 255 = 187.5, shown as
// 188. 0.002 lies on the linear part, so 0.002 * 12.92 * 255 = 6.6, shown as 7. Below 0 shows 0,
// above 1 shows 255, and NaN shows 0.
TEST(ColorSwatch, ShowsSrgbBytesAndTogglesThePicker) {
  const struct {
    tk::LinearRgb linear;
    tk::Color32 shown;
  } cases[] = {
      {{1.f, 0.5f, 0.f}, {255, 188, 0, 255}},
      {{0.002f, 0.f, 0.f}, {7, 0, 0, 255}},
      {{-1.f, 2.f, std::numeric_limits<float>::quiet_NaN()}, {0, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    Harness h;
    tk::LinearRgb color = c.linear;
    bool changed = false;
    const auto ui = [&](tk::Context& ctx) {
      tk::Ui root = tk::central_ui(ctx);
      // The call stands left of the || on purpose: with the flag first, a true value would
      // short-circuit and the swatch would no longer be drawn.
      changed = gui::color_swatch(root, "Tint", color, 80.f) || changed;
    };
    h.step(ui);
    const auto records = h.records();
    ASSERT_EQ(records.size(), 1u);  // no text: the label is not drawn
    EXPECT_EQ(records[0].fill, c.shown);
    EXPECT_FLOAT_EQ(records[0].rect.width(), 80.f);
    EXPECT_FLOAT_EQ(records[0].rect.height(), 18.f);
    EXPECT_EQ(records[0].stroke.color, theme_colors(h.ctx()).colors[slot::border]);
    EXPECT_EQ(records[0].radius, tk::CornerRadius::same(4.f));
    const tk::AccessNode* n = h.access().find_by_label("Tint");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->role, tk::AccessRole::ColorWell);

    // Two clicks open and close the picker; nothing changes meanwhile.
    const tk::Vec2 at = records[0].rect.center();
    click_at(h, at, ui);
    EXPECT_GT(h.records().size(), 3u);
    click_at(h, at, ui);
    // Counted after one further frame, so that the records come from a frame that began after the
    // closing click was complete.
    h.step(ui);
    EXPECT_EQ(h.records().size(), 1u);
    EXPECT_FALSE(changed);
    // Compared as bytes because NaN never equals itself. It also proves that out-of-range
    // components are clamped for display only and stay as they were in the caller's colour.
    EXPECT_EQ(std::memcmp(&color, &c.linear, sizeof color), 0);
  }
}

TEST(ColorSwatch, PickingWritesLinear) {
  Harness h;
  tk::LinearRgb color{0.2f, 0.4f, 0.6f};
  bool changed = false;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    changed = gui::color_swatch(root, "Tint", color, 60.f) || changed;
  };
  h.step(ui);
  // The rectangle is copied, as later steps bring new records and an open picker adds its own.
  const tk::Rect swatch = h.records()[0].rect;
  click_at(h, swatch.center(), ui);
  // A click in the picker's square, under the swatch.
  click_at(h, {swatch.min.x + 40.f, swatch.max.y + 40.f}, ui);
  EXPECT_TRUE(changed);
  // Whatever point of the square the click hits, the linear components written back must stay
  // within 0..1.
  for (float v : color) {
    EXPECT_GE(v, 0.f);
    EXPECT_LE(v, 1.f);
  }
  // Pins the opposite conversion: 128 / 255 = 0.502, and ((0.502 + 0.055) / 1.055) ^ 2.4 = 0.2159.
  EXPECT_NEAR(tk::srgb_to_linear({128, 128, 128})[0], 0.2158605f, 1e-6f);
}

TEST(LabelledComboRow, WidthIdAndName) {
  Harness h;
  std::vector<tk::Response> rows;
  int picked = -1;
  const auto ui = [&](tk::Context& ctx) {
    // The list is refilled in each frame; without the clear, a second step would leave four
    // responses instead of two.
    rows.clear();
    tk::Ui narrow(ctx, tk::LayerId::background(), tk::Id::of("narrow"), tk::Rect{{0.f, 0.f}, {40.f, 300.f}});
    rows.push_back(labelled_combo_row(narrow, "Format", "PNG", [&](tk::Ui& popup) {
      if (tk::selectable_label(popup, false, "TGA").primary_clicked()) picked = 1;
    }));
    rows.push_back(labelled_combo_row(narrow, "Format", "PNG", {}));
  };
  h.step(ui);
  ASSERT_EQ(rows.size(), 2u);
  // The region is only 40 points wide, yet the row keeps a width of 60 and may stick out of a
  // narrower parent.
  EXPECT_FLOAT_EQ(rows[0].rect.width(), 60.f);
  // Two rows with the same label in the same parent get the same id, so the label alone does not
  // tell them apart.
  EXPECT_EQ(rows[0].id, rows[1].id);
  const tk::AccessNode* n = h.access().find(rows[0].id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, tk::AccessRole::ComboBox);
  EXPECT_EQ(n->label, "Format");
  // The chosen value must not take the place of the accessible name, which stays the row's label.
  EXPECT_EQ(h.access().find_by_label("PNG"), nullptr);
}

TEST(FileDialogFilters, LabelsAndOrder) {
  // Each extension is written as "*.ext", in the given order, separated by spaces and put in
  // brackets after the name.
  EXPECT_EQ(file_filter_label("JPEG - JFIF Compliant", {"jpg", "jif", "jpeg", "jpe"}),
            "JPEG - JFIF Compliant (*.jpg *.jif *.jpeg *.jpe)");
  vrell::FileDialogRequest req(vrell::FileDialogKind::SaveFile);
  // The request is moved in and handed back, so the result has to be assigned again for the
  // filters to add up.
  req = file_dialog_add_filter(std::move(req), "PNG", {"png"});
  req = file_dialog_add_filter(std::move(req), "OpenEXR", {"exr"});
  // A repeated name is neither merged nor dropped: three calls leave three filters in call order.
  req = file_dialog_add_filter(std::move(req), "PNG", {"PNG"});
  ASSERT_EQ(req.filters.size(), 3u);
  EXPECT_EQ(req.filters[0].name, "PNG");
  EXPECT_EQ(req.filters[1].name, "OpenEXR");
  EXPECT_EQ(req.filters[2].name, "PNG");
}

TEST(CheckableMenuEntry, LabelsAlignAndTick) {
  Harness h;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui menu(ctx, tk::LayerId::background(), tk::Id::of("menu"), tk::Rect{{0.f, 0.f}, {220.f, 300.f}});
    checkable_menu_entry(menu, {"Show grid", true});
    checkable_menu_entry(menu, {"Show grid", false});
  };
  h.step(ui);
  std::vector<tk::PaintRecord> labels, ticks;
  for (const tk::PaintRecord& r : h.records()) {
    if (r.kind == tk::PaintKind::Text) labels.push_back(r);
    // Ticks are counted by shape kind. Two entries and one tick show that the unchecked entry
    // paints none, while the equal label positions show that it still keeps the space.
    if (r.kind == tk::PaintKind::Line || r.kind == tk::PaintKind::Path) ticks.push_back(r);
  }
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_FLOAT_EQ(labels[0].rect.min.x, labels[1].rect.min.x);
  EXPECT_GT(labels[0].rect.min.x, 12.f);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_FLOAT_EQ(ticks[0].stroke.width, 1.5f);
  // The bounds of (c.x - 4, c.y), (c.x - 1, c.y + 3), (c.x + 4, c.y - 3),
  // widened by the stroke on each side.
  EXPECT_FLOAT_EQ(ticks[0].rect.width(), 8.f + 3.f);
  EXPECT_FLOAT_EQ(ticks[0].rect.height(), 6.f + 3.f);
  EXPECT_LT(ticks[0].rect.max.y, labels[0].rect.max.y);  // in the first entry's slot
}

TEST(SharedHelpers, WireDropAndPreviewSlotsAndEmptyPattern) {
  struct Port {
    NodeId node;
    int index;
  };
  // A drop on the node given as the second argument is discarded, here node 7 on 7. A port of
  // another node passes through unchanged, and an empty drop stays empty.
  EXPECT_FALSE(drop_port_filter(std::optional<Port>(Port{7, 0}), 7).has_value());
  EXPECT_EQ(drop_port_filter(std::optional<Port>(Port{8, 2}), 7)->index, 2);
  EXPECT_FALSE(drop_port_filter(std::optional<Port>(), 7).has_value());

  // Two separate buffers make it possible to tell by identity which image ended up in a slot.
  const Image a = ImageBuffer(1, 1, false, true).publish(), b = ImageBuffer(1, 1, false, true).publish();
  // Slot 0 keeps image a although "basecolor" follows with b. "Height" finds slot 4 despite its
  // capital, and slot 2, which no entry names, stays empty.
  const PreviewMaterialSlots slots = preview_material_slots(
      {{"baseColor", a}, {"basecolor", b}, {"normal", b}, {"unknown", a}, {"Height", b}});
  ASSERT_TRUE(slots[0].has_value());
  EXPECT_EQ(slots[0]->buffer(), a.buffer());
  EXPECT_EQ(slots[1]->buffer(), b.buffer());
  EXPECT_EQ(slots[4]->buffer(), b.buffer());
  EXPECT_FALSE(slots[2].has_value());

  const PatternGraph& g = empty_pattern_graph();
  // Both calls return the same object, so callers share one instance.
  EXPECT_EQ(&g, &empty_pattern_graph());
  EXPECT_TRUE(g.nodes.empty());
  EXPECT_FALSE(g.root.has_value());
}

TEST(SharedHelpers, SearchOrder) {
  std::vector<std::string> names{"Blend", "Add blur", "Blur"};
  // The order only ranks labels that start with the term above the others. "Blend" and "Blur" tie,
  // and the stable sort is what keeps them in their given order.
  std::ranges::stable_sort(names, [](const std::string& a, const std::string& b) {
    return search_order("bl", a, b, SearchCase::Ascii);
  });
  EXPECT_EQ(names, (std::vector<std::string>{"Blend", "Blur", "Add blur"}));
  EXPECT_TRUE(search_order("bl", "Blur", "Add blur", SearchCase::Ascii));
  EXPECT_FALSE(search_order("bl", "Blend", "Blur", SearchCase::Ascii));
  EXPECT_FALSE(search_order("bl", "Add blur", "Blur", SearchCase::Ascii));
  // "Énergie" lower-cases to "énergie" only with full case mapping.
  EXPECT_TRUE(search_order("\xC3\xA9n", "\xC3\x89nergie", "Add", SearchCase::Unicode));
  EXPECT_FALSE(search_order("\xC3\xA9n", "\xC3\x89nergie", "Add", SearchCase::Ascii));
}

TEST(UnsavedChangesButtons, AnswersAndTexts) {
  Harness h;
  std::optional<UnsavedChoice> answer;
  const auto ui = [&](tk::Context& ctx) {
    tk::Ui root = tk::central_ui(ctx);
    root.horizontal([&](tk::Ui& row) { unsaved_changes_buttons(row, answer); });
    // Escape writes to the same answer as the buttons, so one variable covers both ways of
    // replying.
    unsaved_changes_escape(ctx, answer);
  };
  h.step(ui);
  EXPECT_FALSE(answer.has_value());
  for (const char* text : {"Save", "Discard", "Cancel"}) ASSERT_TRUE(h.find_text(text).has_value()) << text;
  const std::pair<const char*, UnsavedChoice> clicks[] = {
      {"Discard", UnsavedChoice::Discard}, {"Save", UnsavedChoice::Save}, {"Cancel", UnsavedChoice::Cancel}};
  for (const auto& [text, want] : clicks) {
    // Cleared before each click, otherwise the answer to the previous one could hide a button that
    // does nothing.
    answer.reset();
    click_at(h, h.find_text(text)->rect.center(), ui);
    EXPECT_EQ(answer, want) << text;
  }
  answer.reset();
  for (const auto& frame : tk::testing::script::key(tk::Key::Escape)) {
    for (const tk::Event& e : frame) h.push(e);
    h.step(ui);
  }
  EXPECT_EQ(answer, UnsavedChoice::Cancel);

  set_interface_language("ar");
  // Texts are looked up in the last painted frame, so the new language is only found after a step.
  h.step(ui);
  EXPECT_FALSE(h.find_text("Save").has_value());
  EXPECT_TRUE(h.find_text(std::string(tr("Save"))).has_value());
  EXPECT_TRUE(h.find_text("Discard").has_value());  // not in the table: stays English
  answer.reset();
  h.step(ui);
  click_at(h, h.find_text(std::string(tr("Cancel")))->rect.center(), ui);
  // The language is set without a context and outlives this harness, so it is put back for tests
  // that look for English texts.
  set_interface_language("en");
  EXPECT_EQ(answer, UnsavedChoice::Cancel);
}

}  // namespace shared_helpers_test
}  // namespace olv::gui
