/*
 * Checks numeric fields in two ways: by asking numeric_field_look what a parameter definition
 * leads to, and by drawing a real field, dragging it and reading its access node. Field<T> keeps
 * the definition apart from the edited value, so a test can store a value outside the range and
 * see when it is corrected. Drags start from the rectangle of the last drawn frame, so node()
 * comes before them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "gui/widgets/numeric_field.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace numeric_field_test {

namespace tk = vrell::tk;
namespace script = tk::testing::script;

ExposedParameter param(Value v, float min, float max, std::optional<float> step = std::nullopt,
                       std::optional<ParameterEditor> editor = std::nullopt, bool clamp = false) {
  ExposedParameter p;
  p.id = "p";
  p.default_value = std::move(v);
  p.min = min;
  p.max = max;
  p.step = step;
  p.editor = editor;
  p.clamp = clamp;
  return p;
}

// One field labelled "X" in a window of its own.
template <class T>
struct Field {
  tk::testing::Harness h{{400.f, 100.f}};
  ExposedParameter def;
  T value;
  // Counts the frames in which the field reported a change, so one drag may add more than one.
  int changes = 0;

  Field(ExposedParameter p, T v) : def(std::move(p)), value(v) {}
  void frames(const tk::testing::Script& s) {
    h.run(s, [&](tk::Context& ctx) {
      // The id is the same in each frame, which lets a drag that spans several frames stay with
      // the same field.
      tk::Ui ui(ctx, tk::LayerId::background(), tk::Id::of("panel"), ctx.screen_rect(), tk::Layout::left_to_right());
      bool changed = false;
      // The branch is chosen at compile time, so each T only has to fit its own access function.
      if constexpr (std::is_same_v<T, float>)
        changed = float_component_field(ui, def, float_component_access(value), "X");
      else
        changed = int_component_field(ui, def, int_component_access(value), "X");
      changes += changed ? 1 : 0;
    });
  }
  // Draws a frame first, so the node matches the current value. It refers to harness data, so copy
  // what you need before running more frames.
  const tk::AccessNode& node() {
    frames({{}});
    const tk::AccessNode* n = h.access().find_by_label("X");
    if (n == nullptr) ADD_FAILURE() << "no field";
    // Static, so the returned reference stays valid after a failed lookup.
    static const tk::AccessNode none;
    return n ? *n : none;
  }
};

TEST(NumericField, EditorAndSpeedFollowTheDefinition) {
  // No step and no editor: a slider stepping by 0.01.
  Field<float> plain(param(Value::of_float(0.5f), 0.f, 1.f), 0.5f);
  EXPECT_EQ(plain.node().role, tk::AccessRole::Slider);
  EXPECT_DOUBLE_EQ(plain.node().step.value_or(0.0), 0.01);

  constexpr float inf = std::numeric_limits<float>::infinity();
  // Zero, negative, infinite and NaN steps are all unusable, and an integer field then falls back
  // to 1. A usable step such as 0.25 below is taken as it is.
  for (const float step : {0.f, -1.f, inf, std::nanf("")}) {
    Field<std::int32_t> f(param(Value::of_int(1), 0.f, 10.f, step), 1);
    EXPECT_EQ(f.node().step.value_or(0.0), 1.0) << step;
    EXPECT_EQ(numeric_field_look(f.def, true).speed, 1.0);
  }
  EXPECT_EQ(numeric_field_look(param(Value::of_float(0.f), 0.f, 1.f, 0.25f), false).speed, 0.25);

  // Any editor other than the slider, the colour one of a float3 too, is a
  // drag field; an editor the kind does not allow gives the kind's first,
  // the slider.
  Field<float> color(param(Value::of_float3({1.f, 0.f, 0.f}), 0.f, 1.f, std::nullopt, ParameterEditor::Color), 1.f);
  EXPECT_EQ(color.node().role, tk::AccessRole::SpinButton);
  EXPECT_FALSE(numeric_field_look(param(Value::of_int(0), 0.f, 1.f, std::nullopt, ParameterEditor::Input), true).slider);
  EXPECT_TRUE(numeric_field_look(param(Value::of_int(0), 0.f, 1.f, std::nullopt, ParameterEditor::Color), true).slider);
}

TEST(NumericField, IntegerSliderSpansTheTruncatedRange) {
  // Both limits lose their fraction: 3.7 becomes 3 and 9.9 becomes 9.
  Field<std::int32_t> f(param(Value::of_int(5), 3.7f, 9.9f), 5);
  const tk::AccessNode n = f.node();
  EXPECT_EQ(n.min_value, 3.0);
  EXPECT_EQ(n.max_value, 9.0);
  // Dragged to the far right end: 9, stored once.
  f.frames(script::drag(n.rect.center(), {n.rect.max.x + 50.f, n.rect.center().y}, 3));
  EXPECT_EQ(f.value, 9);
  EXPECT_GE(f.changes, 1);
  // Limits an integer cannot hold are handled too: -1e20 stops at the lowest int32 value and NaN
  // becomes 0.
  const NumericFieldLook huge = numeric_field_look(param(Value::of_int(0), -1e20f, std::nanf("")), true);
  EXPECT_EQ(huge.min, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(huge.max, 0.0);
}

TEST(NumericField, ClampHoldsEditsButNotTheStoredValue) {
  const auto drag_right = [](Field<float>& f) {
    const tk::Rect r = f.node().rect;
    f.frames(script::drag(r.center(), r.center() + tk::Vec2{300.f, 0.f}, 3));
  };
  // Clamped: 5 stays 5 until it is edited, then the edit lands in 0..1.
  Field<float> clamped(param(Value::of_float(0.f), 0.f, 1.f, 0.1f, ParameterEditor::Input, true), 5.f);
  // Two frames without input show that drawing alone neither clamps the stored 5 nor reports a
  // change.
  clamped.frames({{}, {}});
  EXPECT_EQ(clamped.value, 5.f);
  EXPECT_EQ(clamped.changes, 0);
  drag_right(clamped);
  EXPECT_EQ(clamped.value, 1.f);
  // Without clamp a drag goes past max.
  Field<float> free(param(Value::of_float(0.f), 0.f, 1.f, 0.1f, ParameterEditor::Input, false), 0.5f);
  drag_right(free);
  // The bound of 10 is well beyond the maximum of 1, so a small overshoot would not be enough to
  // pass.
  EXPECT_GT(free.value, 10.f);
}

TEST(NumericField, IntegerAccessSaturates) {
  std::int32_t v = 0;
  // The access writes straight through to `v` and returns what it stored, so both are checked.
  const ComponentAccess a = int_component_access(v);
  // Fractions are cut towards zero, so -2.9 gives -2, and 1e12 stops at the int32 maximum. A plain
  // cast of such a value would be undefined in C++. NaN comes last, when `v` holds the minimum, so
  // reading 0 proves it was written.
  const std::pair<double, std::int32_t> cases[] = {
      {2.9, 2}, {-2.9, -2}, {1e12, std::numeric_limits<std::int32_t>::max()},
      {-1e12, std::numeric_limits<std::int32_t>::min()}, {std::nan(""), 0}};
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(a(in), out) << in;
    EXPECT_EQ(v, out);
  }
}

}  // namespace numeric_field_test
}  // namespace olv::gui
