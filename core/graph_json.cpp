#include "core/graph_json.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "core/siphash.hpp"

namespace olv {

OLV_JSON_RECORD_CODEC(template, GraphPort);
OLV_JSON_RECORD_CODEC(template, GraphInstance);
OLV_JSON_RECORD_CODEC(template, Frame);
OLV_JSON_RECORD_CODEC(template, Comment);
OLV_JSON_RECORD_CODEC(template, Pin);
OLV_JSON_RECORD_CODEC(template, CanvasAnnotations);
OLV_JSON_RECORD_CODEC(template, FunctionNode);
OLV_JSON_RECORD_CODEC(template, FunctionGraph);
OLV_JSON_RECORD_CODEC(template, PatternNode);
OLV_JSON_RECORD_CODEC(template, PatternGraph);

std::expected<FunctionGraph, std::string> FunctionGraph::from_json_value(const Json& json) {
  return from_json<FunctionGraph>(json);
}
Json FunctionGraph::to_json_value() const { return to_json(*this); }

std::expected<FunctionNode, std::string> FunctionNode::from_json_value(const Json& json) {
  return from_json<FunctionNode>(json);
}
Json FunctionNode::to_json_value() const { return to_json(*this); }

std::expected<PatternGraph, std::string> PatternGraph::from_json_value(const Json& json) {
  return from_json<PatternGraph>(json);
}
Json PatternGraph::to_json_value() const { return to_json(*this); }

std::expected<PatternNode, std::string> PatternNode::from_json_value(const Json& json) {
  return from_json<PatternNode>(json);
}
Json PatternNode::to_json_value() const { return to_json(*this); }

namespace {

// A record writer that gathers the tokens of a JSON form as bytes (a tag
// each, then the payload), hashed in one pass at the end. The buffer is the
// thread's and reused, so a hash allocates nothing once warm.
class TokenHasher {
 public:
  TokenHasher() : bytes_(std::move(spare)) { bytes_.clear(); }
  ~TokenHasher() {
    // A rare huge form is not held on to.
    if (bytes_.capacity() <= (std::size_t{1} << 16)) spare = std::move(bytes_);
  }
  TokenHasher(const TokenHasher&) = delete;
  TokenHasher& operator=(const TokenHasher&) = delete;

  void begin_object() { bytes_ += '{'; }
  void end_object() { bytes_ += '}'; }
  void begin_array() { bytes_ += '['; }
  void end_array() { bytes_ += ']'; }
  void key(std::string_view k) { text('k', k); }
  void null() { bytes_ += 'n'; }
  void boolean(bool b) { bytes_ += b ? 't' : 'f'; }
  void u64(std::uint64_t u) { number('u', u); }
  void i64(std::int64_t i) { number('i', static_cast<std::uint64_t>(i)); }
  void f32(float f) { number('r', std::bit_cast<std::uint32_t>(f)); }
  void string(std::string_view s) { text('s', s); }
  std::uint64_t finish() const { return siphash13(bytes_.data(), bytes_.size()); }

 private:
  void number(char tag, std::uint64_t v) {
    char b[9];
    b[0] = tag;
    for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<char>(v >> (8 * i));
    bytes_.append(b, 9);
  }
  void text(char tag, std::string_view s) {
    number(tag, s.size());
    bytes_ += s;
  }

  static thread_local std::string spare;
  std::string bytes_;
};

thread_local std::string TokenHasher::spare;

// The graph's form, then the runtime members of its instance nodes, the
// graphs they call in place (a call back into a graph on the way there
// counts as a mark of its own).
void hash_function_graph(TokenHasher& t, const FunctionGraph& graph, std::vector<const FunctionGraph*>& path) {
  json_write_record(t, graph);
  path.push_back(&graph);
  for (const FunctionNode& n : graph.nodes) {
    if (n.source_inputs.empty() && n.resolved_source.is_unresolved()) continue;
    t.u64(n.id);
    JsonCodec<ValueMap>::write(t, n.source_inputs);
    if (const std::string* failure = n.resolved_source.failure()) {
      t.string(*failure);
    } else if (const FunctionGraph* called = n.resolved_source.graph()) {
      if (std::find(path.begin(), path.end(), called) != path.end()) {
        t.begin_array();
        t.end_array();
      } else {
        t.begin_object();
        hash_function_graph(t, *called, path);
        t.end_object();
      }
    } else {
      t.null();
    }
  }
  path.pop_back();
}

}  // namespace

std::uint64_t content_hash(const FunctionGraph& graph) {
  TokenHasher t;
  std::vector<const FunctionGraph*> path;
  hash_function_graph(t, graph, path);
  return t.finish();
}

std::uint64_t content_hash(const ValueMap& values) {
  TokenHasher t;
  JsonCodec<ValueMap>::write(t, values);
  return t.finish();
}

}  // namespace olv
