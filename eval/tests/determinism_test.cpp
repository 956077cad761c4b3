// A whole graph cooks to the same bytes whatever the number of threads: the
// 50-node material graph, every node's every image, at 1, 2 and 8 threads.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstring>
#include <map>
#include <vector>

#include "eval/evaluator.hpp"
#include "eval/tests/material_graph.hpp"

namespace olv {
namespace determinism_test {

// The bytes of every image output, by node and port.
std::map<std::pair<NodeId, std::size_t>, std::vector<unsigned char>> cook_bytes(std::size_t threads) {
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const PackageDocument package = test::material_package(8);
  CookCache cache;
  const GraphEvaluation e = evaluate_graph(package, 0, EvalContext{}, cache);
  EXPECT_EQ(e.nodes.size(), 50u);
  std::map<std::pair<NodeId, std::size_t>, std::vector<unsigned char>> bytes;
  for (const auto& [id, result] : e.nodes) {
    EXPECT_FALSE(result.error) << id << ": " << *result.error;
    if (!result.outputs) continue;
    for (std::size_t port = 0; port < result.outputs->size(); ++port)
      if (const Image* image = std::get_if<Image>(&(*result.outputs)[port])) {
        std::vector<unsigned char>& b = bytes[{id, port}];
        b.resize(image->float_count() * sizeof(float));
        std::memcpy(b.data(), image->data(), b.size());
      }
  }
  return bytes;
}

TEST(EvaluatorDeterminism, MaterialGraphIsTheSameOnAnyThreadCount) {
  const auto one = cook_bytes(1);
  ASSERT_GE(one.size(), 45u);
  for (const std::size_t threads : {2u, 8u}) {
    const auto many = cook_bytes(threads);
    ASSERT_EQ(many.size(), one.size()) << threads << " threads";
    for (const auto& [key, b] : one)
      EXPECT_TRUE(many.at(key) == b) << "node " << key.first << " port " << key.second << " differs at "
                                     << threads << " threads";
  }
}

}  // namespace determinism_test
}  // namespace olv
