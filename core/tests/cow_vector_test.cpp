#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// Long lists span several chunks: every edit must agree with a plain vector
// at the chunk edges, and a copy taken before must keep what it held.
TEST(CowVector, EditsAcrossChunksAgreeWithAVector) {
  constexpr int kCount = 3 * int(CowVector<int>::kChunkSize) + 5;
  CowVector<int> list;
  std::vector<int> plain;
  for (int k = 0; k < kCount; ++k) {
    list.push_back(k);
    plain.push_back(k);
  }
  const CowVector<int> before = list;
  const std::vector<int> plain_before = plain;
  auto same = [](const CowVector<int>& a, const std::vector<int>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  };
  auto edit = [&](auto&& change_list, auto&& change_plain) {
    change_list(list);
    change_plain(plain);
    ASSERT_TRUE(same(list, plain));
    ASSERT_TRUE(same(before, plain_before)) << "the copy changed";
  };
  const int chunk = int(CowVector<int>::kChunkSize);
  for (int at : {0, chunk - 1, chunk, 2 * chunk + 1, int(plain.size())}) {
    edit([&](auto& v) { v.insert(v.begin() + at, -at); }, [&](auto& v) { v.insert(v.begin() + at, -at); });
    edit([&](auto& v) { v.erase(v.begin() + at); }, [&](auto& v) { v.erase(v.begin() + at); });
  }
  edit([&](auto& v) { v.erase(v.begin() + chunk - 2, v.begin() + 2 * chunk + 3); },
       [&](auto& v) { v.erase(v.begin() + chunk - 2, v.begin() + 2 * chunk + 3); });
  edit([](auto& v) { v[70] = 7000; }, [](auto& v) { v[70] = 7000; });
  edit([](auto& v) { v.pop_back(); }, [](auto& v) { v.pop_back(); });
  edit([](auto& v) { erase_if(v, [](int x) { return x % 3 == 0; }); },
       [](auto& v) { std::erase_if(v, [](int x) { return x % 3 == 0; }); });
  edit([](auto& v) { v.emplace_back(99); }, [](auto& v) { v.emplace_back(99); });
  EXPECT_THROW((void)list.at(list.size()), std::out_of_range);
}

TEST(CowVector, ChangesCopyOnlyTheirChunk) {
  CowVector<std::string> a;
  for (int k = 0; k < 200; ++k) a.push_back(std::to_string(k));
  const CowVector<std::string> b = a;
  for (std::size_t k = 0; k < a.chunk_count(); ++k) EXPECT_TRUE(a.shares_chunk(k, b));
  a[130] = "changed";
  EXPECT_EQ(b[130], "130");
  const std::size_t edited = 130 / CowVector<std::string>::kChunkSize;
  for (std::size_t k = 0; k < a.chunk_count(); ++k) EXPECT_EQ(a.shares_chunk(k, b), k != edited) << k;
  EXPECT_TRUE(a.shares(131, b, 131));

  // erase_if keeps the chunks before the first removal shared.
  CowVector<std::string> c = a;
  EXPECT_EQ(erase_if(c, [](const std::string& s) { return s == "150" || s == "199"; }), 2u);
  EXPECT_EQ(c.size(), 198u);
  EXPECT_TRUE(c.shares_chunk(0, a));
  EXPECT_TRUE(c.shares(149, a, 149));
  EXPECT_EQ(c[150], "151");

  // Stamps name contents: a copy keeps them, a change renews the list's and
  // its chunk's, and empty lists share stamp 0.
  CowVector<std::string> d = a;
  EXPECT_EQ(d.stamp(), a.stamp());
  d[3] = "x";
  EXPECT_NE(d.stamp(), a.stamp());
  EXPECT_NE(d.chunk_stamp(0), a.chunk_stamp(0));
  EXPECT_EQ(d.chunk_stamp(1), a.chunk_stamp(1));
  const std::uint64_t before = d.stamp();
  (void)std::as_const(d)[5];
  for (const std::string& s : std::as_const(d)) EXPECT_FALSE(s.empty());
  EXPECT_EQ(d.stamp(), before) << "reading changes no stamp";
  d.push_back("y");
  EXPECT_NE(d.stamp(), before);
  CowVector<std::string> moved = std::move(d);
  EXPECT_TRUE(d.empty());
  EXPECT_EQ(d.stamp(), CowVector<std::string>().stamp());
  erase_if(moved, [](const std::string&) { return true; });
  EXPECT_EQ(moved.stamp(), 0u);
}

// Past one block (kBlockSize elements) a list keeps several: edits at the
// block edges agree with a plain vector, a copy shares every block but the
// one an edit reached, and the stamps of the untouched blocks stay.
TEST(CowVector, BlocksAreSharedAndStampedLikeChunks) {
  using List = CowVector<int>;
  const int block = int(List::kBlockSize);
  List list;
  std::vector<int> plain;
  for (int k = 0; k < 2 * block + 3; ++k) {
    list.push_back(k);
    plain.push_back(k);
  }
  ASSERT_EQ(list.block_count(), 3u);
  ASSERT_EQ(list.chunk_count(), 2 * List::kBlockChunks + 1);
  const List before = list;
  for (std::size_t b = 0; b < list.block_count(); ++b) EXPECT_TRUE(list.shares_block(b, before)) << b;

  list[block + 5] = -1;
  plain[std::size_t(block + 5)] = -1;
  EXPECT_TRUE(list.shares_block(0, before));
  EXPECT_FALSE(list.shares_block(1, before));
  EXPECT_TRUE(list.shares_block(2, before));
  EXPECT_EQ(list.block_stamp(0), before.block_stamp(0));
  EXPECT_NE(list.block_stamp(1), before.block_stamp(1));
  EXPECT_EQ(list.block_stamp(2), before.block_stamp(2));
  // Within the edited block only the edited chunk is new.
  const std::size_t first = List::kBlockChunks;
  EXPECT_FALSE(list.shares_chunk(first, before));
  EXPECT_TRUE(list.shares_chunk(first + 1, before));
  EXPECT_EQ(list.chunk_stamp(first + 1), before.chunk_stamp(first + 1));
  EXPECT_EQ(before[block + 5], block + 5);

  auto same = [&] { return std::equal(list.begin(), list.end(), plain.begin(), plain.end()); };
  for (int at : {block - 1, block, 2 * block, int(plain.size()) - 1}) {
    list.insert(list.begin() + at, -at);
    plain.insert(plain.begin() + at, -at);
    ASSERT_TRUE(same()) << "insert at " << at;
    list.erase(list.begin() + at - 1);
    plain.erase(plain.begin() + at - 1);
    ASSERT_TRUE(same()) << "erase at " << at - 1;
  }
  // Cutting back across a block edge, then growing again.
  while (list.size() > std::size_t(block) - 2) {
    list.pop_back();
    plain.pop_back();
  }
  EXPECT_EQ(list.block_count(), 1u);
  for (int k = 0; k < 70; ++k) {
    list.push_back(k);
    plain.push_back(k);
  }
  EXPECT_EQ(list.block_count(), 2u);
  EXPECT_TRUE(same());
  erase_if(list, [](int x) { return x < 0; });
  std::erase_if(plain, [](int x) { return x < 0; });
  EXPECT_TRUE(same());
  // The copy kept what it held through all of it.
  for (int k = 0; k < 2 * block + 3; ++k) ASSERT_EQ(before[std::size_t(k)], k);
}

}  // namespace cow_vector_test
}  // namespace olv
