#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/cow_vector.hpp"
#include "core/package.hpp"

namespace olv {
namespace cow_vector_test {

TEST(CowVector, CopiesShareUntilAnElementIsChanged) {
  CowVector<std::string> a{"x", "y", "z"};
  const CowVector<std::string> b = a;
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(a.shares(i, b, i));

  // Reading through a const list copies nothing.
  const auto& ca = a;
  EXPECT_EQ(ca[1] + ca.back(), "yz");
  for (const std::string& s : ca) EXPECT_FALSE(s.empty());
  EXPECT_TRUE(a.shares(1, b, 1));

  // A changing access gives the list its own element; the copy keeps its own.
  a[1] += "!";
  EXPECT_EQ(a[1], "y!");
  EXPECT_EQ(b[1], "y");
  EXPECT_FALSE(a.shares(1, b, 1));
  EXPECT_TRUE(a.shares(0, b, 0));
  EXPECT_TRUE(a.shares(2, b, 2));

  // Writing through iterators, front and back does the same.
  for (std::string& s : a) s += "+";
  a.front() += "f";
  EXPECT_EQ(a[0], "x+f");
  EXPECT_EQ(b[0], "x");
  EXPECT_EQ(b[2], "z");
  EXPECT_NE(a, b);

  // An element no other list holds is changed in place.
  const std::string* before = &a[2];
  a[2] = "q";
  EXPECT_EQ(before, &a[2]);
}

TEST(CowVector, InsertEraseAndCompareLikeAVector) {
  CowVector<int> v;
  v.push_back(1);
  v.emplace_back(3);
  v.insert(v.begin() + 1, 2);
  v = {v[0], v[1], v[2], 4};
  v.erase(v.begin());
  EXPECT_EQ(v, (CowVector<int>{2, 3, 4}));
  v.erase(v.begin(), v.begin() + 2);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v.back(), 4);
  v.pop_back();
  EXPECT_TRUE(v.empty());
  // Equal content compares equal whether shared or not.
  EXPECT_EQ((CowVector<int>{5, 6}), (CowVector<int>{5, 6}));
  EXPECT_NE((CowVector<int>{5, 6}), (CowVector<int>{5}));
}

TEST(CowVector, DocumentCopiesShareGraphs) {
  PackageDocument doc("p");
  doc.graphs = {Graph("a"), Graph("b")};
  PackageDocument copy = doc;
  doc.graphs[1].name = "b2";
  EXPECT_TRUE(doc.graphs.shares(0, copy.graphs, 0));
  EXPECT_EQ(copy.graphs[1].name, "b");
  EXPECT_EQ(copy.find_graph("b")->graph, &std::as_const(copy).graphs[1]);
  EXPECT_NE(doc, copy);
}

}  // namespace cow_vector_test
}  // namespace olv
