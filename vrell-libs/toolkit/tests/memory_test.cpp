#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/id.hpp"
#include "vrell-libs/toolkit/core/type_memory.hpp"

namespace vrell::tk {
namespace memory_test {

TEST(ToolkitIds, StableAndDistinct) {
  EXPECT_EQ(Id::of("curve-3-amount"), Id::of("curve-" + std::to_string(3) + "-amount"));
  EXPECT_NE(Id::of("curve-3-amount"), Id::of("curve-3-amounts"));
  EXPECT_NE(Id::of("a").with("b"), Id::of("a").with("c"));
  EXPECT_NE(Id::of("a").with(1), Id::of("a").with(2));
  EXPECT_NE(Id::of("a").with("b"), Id::of("b").with("a"));
  EXPECT_FALSE(Id::of("").is_null());
  EXPECT_TRUE(Id{}.is_null());
  EXPECT_TRUE(Id::from_raw(0).is_null());
  EXPECT_EQ(Id::from_raw(Id::of("x").value()), Id::of("x"));
}

TEST(ToolkitMemory, TypedInsertReadTakeRemove) {
  IdTypeMap m;
  const Id key = Id::of("fn-edit");
  m.insert<std::string>(key, "1.25");
  EXPECT_EQ(m.get<int>(key), nullptr);  // stored under another type
  EXPECT_EQ(m.take<int>(key), std::nullopt);
  EXPECT_FALSE(m.remove<int>(key));
  ASSERT_NE(m.get<std::string>(key), nullptr);
  EXPECT_EQ(*m.get<std::string>(key), "1.25");

  m.insert<int>(key, 7);  // a second type under the same id keeps both
  EXPECT_EQ(*m.get<int>(key), 7);
  EXPECT_EQ(*m.get<std::string>(key), "1.25");

  *m.get<int>(key) += 1;
  EXPECT_EQ(m.take<int>(key), 8);
  EXPECT_EQ(m.get<int>(key), nullptr);
  EXPECT_TRUE(m.remove<std::string>(key));
  EXPECT_EQ(m.size(), 0u);

  auto& list = m.get_or_insert_with<std::vector<Id>>(Id::of("ids"), [] { return std::vector<Id>{Id::of("x")}; });
  list.push_back(Id::of("y"));
  EXPECT_EQ(m.get<std::vector<Id>>(Id::of("ids"))->size(), 2u);
}

// The point lists of a frame handed back come back empty for the next
// frames' paths, and a path drawn on one holds only its own points.
TEST(ToolkitMemory, PathPointListsComeBackFromHandedBackFrames) {
  Context ctx(std::make_unique<ManualClock>());
  RawInput raw;
  FullOutput out;
  const LayerId layer = LayerId::middle(Id::of("paths"));
  const auto frame = [&](Vec2 at, bool wide) {
    ctx.begin_frame(raw, std::move(out));
    if (wide)
      ctx.layer_painter(layer).line({at, at + Vec2{1, 0}, at + Vec2{2, 0}, at + Vec2{3, 0}, at + Vec2{4, 0}},
                                    {1.f, Color32::white()});
    ctx.layer_painter(layer).triangle(at, at + Vec2{4, 0}, at + Vec2{0, 4}, Color32::white());
    out = ctx.end_frame();
  };
  const auto path_points = [&](std::size_t i) {
    EXPECT_LT(i, out.shapes.size());
    const auto* path = i < out.shapes.size() ? std::get_if<PathShape>(&out.shapes[i].shape) : nullptr;
    return path != nullptr ? path->points : std::vector<Vec2>{};
  };
  EXPECT_EQ(ctx.path_points().capacity(), 0u);  // nothing drawn yet
  frame({0, 0}, true);
  frame({10, 10}, true);
  // The first frame's lists are spare once the second ends.
  std::vector<Vec2> spare = ctx.path_points();
  EXPECT_TRUE(spare.empty());
  EXPECT_GE(spare.capacity(), 3u);
  // The five-point line's list becomes a triangle's: three points only.
  for (int i = 0; i < 3; ++i) frame({20.f + static_cast<float>(i), 20}, false);
  EXPECT_EQ(path_points(0), (std::vector<Vec2>{{22, 20}, {26, 20}, {22, 24}}));
}

}  // namespace memory_test
}  // namespace vrell::tk
