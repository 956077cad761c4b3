/*
 * Helpers that build small graphs, feed them images by key and read results back out of a
 * GraphEvaluation. The readers add a gtest failure when a node, port or output kind is wrong and
 * then return a reference to a static empty object, so the test carries on. output_image,
 * output_value and error_of go through node_result, so a missing node is reported there first.
 */
#pragma once
// Small graphs and stand-ins shared by the evaluator tests.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/package.hpp"
#include "eval/evaluator.hpp"
#include "nodes/tests/function_test_graphs.hpp"

namespace olv::eval_test {

// Images by key; remembers every key asked for.
class MapImageSource final : public ImageSource {
 public:
  std::map<std::string, Image, std::less<>> images;
  mutable std::vector<std::string> asked;
  // Mutable so that the const load_image can lock it. It guards only calls to load_image; a test
  // that fills images directly must do so before it evaluates.
  mutable std::mutex mutex;

  // The key is recorded before the search, so misses are listed in asked too, and a key asked for
  // twice is there twice.
  std::optional<Image> load_image(std::string_view key) const override {
    std::lock_guard lock(mutex);
    asked.emplace_back(key);
    const auto it = images.find(key);
    if (it == images.end()) return std::nullopt;
    return it->second;
  }
};

using test::add;

inline void wire(Graph& g, NodeId from, std::string_view from_port, NodeId to,
                 std::string_view to_port) {
  // A fatal assertion returns from this helper only; the calling test goes on without the wire.
  ASSERT_TRUE(g.connect(from, from_port, to, to_port).has_value());
}

// A graph of `log2` × `log2` pixels (small, so tests stay fast).
inline Graph small_graph(std::string name, std::int32_t log2 = 5) {
  Graph g(std::move(name));
  // Sizes are stored as powers of two: the default 5 gives 32 x 32 pixels.
  g.size = {log2, log2};
  return g;
}

inline const NodeResult& node_result(const GraphEvaluation& e, NodeId id) {
  const auto it = e.nodes.find(id);
  if (it == e.nodes.end()) {
    ADD_FAILURE() << "node " << id << " has no result";
    static const NodeResult none;
    return none;
  }
  return it->second;
}

// The accessors below return references into the evaluation: a temporary
// one would be gone before the reference is read.
const NodeResult& node_result(GraphEvaluation&& e, NodeId id) = delete;
const Image& output_image(GraphEvaluation&& e, NodeId id, std::size_t port = 0) = delete;
const Value& output_value(GraphEvaluation&& e, NodeId id) = delete;

inline const Image& output_image(const GraphEvaluation& e, NodeId id, std::size_t port = 0) {
  const NodeResult& r = node_result(e, id);
  static const Image none;
  if (!r.outputs || port >= r.outputs->size()) {
    ADD_FAILURE() << "node " << id << " has no output " << port;
    return none;
  }
  const Image* image = std::get_if<Image>(&(*r.outputs)[port]);
  if (image == nullptr) {
    ADD_FAILURE() << "output " << port << " of node " << id << " is not an image";
    return none;
  }
  return *image;
}

inline const Value& output_value(const GraphEvaluation& e, NodeId id) {
  const NodeResult& r = node_result(e, id);
  static const Value none;
  if (!r.outputs || r.outputs->empty()) {
    ADD_FAILURE() << "node " << id << " has no outputs";
    return none;
  }
  const Value* v = std::get_if<Value>(&r.outputs->front());
  if (v == nullptr) {
    ADD_FAILURE() << "output of node " << id << " is not a value";
    return none;
  }
  return *v;
}

// An empty string means that the node has no error; for a node without a result it comes with a
// test failure.
inline std::string error_of(const GraphEvaluation& e, NodeId id) {
  const NodeResult& r = node_result(e, id);
  return r.error.value_or("");
}

}  // namespace olv::eval_test
