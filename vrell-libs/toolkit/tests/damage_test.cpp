// Damage between two frames' shape lists: what is the same paints nothing
// again, a texture's change reaches the shapes drawing it, and a place no
// one can say or a mostly changed screen is the whole screen.
#include <gtest/gtest.h>

#include <cmath>

#include "vrell-libs/toolkit/paint/damage.hpp"

namespace vrell::tk {
namespace damage_test {

ClippedShape box(Rect r, Color32 fill, TextureId texture = {}) {
  RectShape s;
  s.rect = r;
  s.fill = fill;
  s.texture = texture;
  return {Rect::everything(), s};
}

TEST(FrameDamage, CoversWhatChangedAndNothingElse) {
  const Rect screen{{0, 0}, {400, 300}};
  const Color32 grey = Color32::rgb(90, 90, 90), red = Color32::rgb(200, 0, 0);
  const std::vector<ClippedShape> before{box(screen, grey), box({{10, 10}, {50, 30}}, red),
                                         box({{300, 200}, {340, 220}}, red, TextureId{7})};
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<ClippedShape> now;
    std::vector<TextureId> changed;
    bool whole;
    Rect within;  // every damage rectangle lies here (when not whole)
    std::size_t rects;
  };
  std::vector<Case> cases{
      {"the same frame", before, {}, false, {}, 0},
      {"a texture no shape draws", before, {TextureId{9}}, false, {}, 0},
      {"a texture one shape draws", before, {TextureId{7}}, false, {{296, 196}, {344, 224}}, 1},
      {"one shape's colour",
       {before[0], box({{10, 10}, {50, 30}}, grey), before[2]}, {}, false, {{6, 6}, {54, 34}}, 1},
      {"a shape gone", {before[0], before[2]}, {}, false, {{6, 6}, {54, 34}}, 1},
      {"the backdrop's colour", {box(screen, red), before[1], before[2]}, {}, true, {}, 0},
      {"a shape nowhere", {before[0], before[1], before[2], box({{nan, 0}, {10, 10}}, red)}, {}, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Damage d = frame_damage(before, c.now, 1.f, screen, c.changed);
    EXPECT_EQ(d.whole, c.whole);
    EXPECT_EQ(d.rects.size(), c.rects);
    for (const Rect& r : d.rects) EXPECT_TRUE(c.within.contains_rect(r));
  }
}

// Many small changes stay a few rectangles, and the shapes painted again
// are those inside them.
TEST(FrameDamage, MergesManyPlacesIntoFewAndPicksTheShapesInside) {
  const Rect screen{{0, 0}, {1000, 1000}};
  std::vector<ClippedShape> before, now;
  for (int i = 0; i < 40; ++i) {
    const Rect r = Rect::from_min_size({float(i % 20) * 50.f, float(i / 20) * 500.f}, {10, 10});
    before.push_back(box(r, Color32::rgb(10, 10, 10)));
    now.push_back(box(r, i % 2 == 0 ? Color32::rgb(10, 10, 10) : Color32::rgb(250, 10, 10)));
  }
  now.push_back(box({{0, 900}, {10, 910}}, Color32::white()));
  const Damage d = frame_damage(before, now, 1.f, screen);
  ASSERT_FALSE(d.whole);
  EXPECT_LE(d.rects.size(), Damage::kMaxRects);
  std::vector<ClippedShape> within;
  shapes_within(now, d, 1.f, within);
  EXPECT_GE(within.size(), 21u);  // the changed ones and the new one
  EXPECT_LT(within.size(), now.size());
}

}  // namespace damage_test
}  // namespace vrell::tk
