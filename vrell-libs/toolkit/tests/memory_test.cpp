#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace memory_test
}  // namespace vrell::tk
