// The placing of library graphs' nodes, for any wiring (the packages' own
// layouts are checked with the rest of the folder, library_folder_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "apps/olvenic-library/layout.hpp"

namespace olv::library {
namespace {

TEST(LibraryLayout, PlacesAnyWiringWithoutLoopingOrLosingNodes) {
  // 0 and 1 feed 2; 3 reads 2 and itself and a node that does not exist; 4
  // and 5 read each other; 6 is alone.
  const std::vector<LayoutNode> nodes = {
      {{}, 40.0f}, {{}, 40.0f}, {{0, 1}, 60.0f}, {{2, 3, 99}, 40.0f}, {{5}, 40.0f}, {{4}, 40.0f}, {{}, 40.0f}};
  const std::vector<Float2> at = layered_positions(nodes, 150.0f, 20.0f);
  ASSERT_EQ(at.size(), nodes.size());
  EXPECT_EQ(at[0][0], 0.0f);
  EXPECT_EQ(at[1][0], 0.0f);
  EXPECT_EQ(at[2][0], 150.0f);
  EXPECT_EQ(at[3][0], 300.0f);
  EXPECT_NE(at[4][0], at[5][0]);
  // 0 and 1 one above the other, 2 level with their middle.
  EXPECT_GE(std::abs(at[0][1] - at[1][1]), 60.0f);
  EXPECT_FLOAT_EQ(at[2][1] + 30.0f, (at[0][1] + at[1][1]) / 2.0f + 20.0f);
  EXPECT_TRUE(layered_positions({}, 150.0f, 20.0f).empty());
}

}  // namespace
}  // namespace olv::library
