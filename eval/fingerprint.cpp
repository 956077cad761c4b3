/*
 * Reduces a graph, and whatever its output depends on, to one 64-bit digest that cache keys can
 * hold. graph_fingerprint walks the reachable graphs with an explicit stack and feeds their JSON
 * text and resource hashes to a single running hasher, so the order of writes is part of the
 * result. FingerprintMemo wraps that walk and remembers digests by address, which is valid only
 * while the documents stay unchanged.
 */
#include "eval/fingerprint.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document_json.hpp"
#include "core/siphash.hpp"
#include "eval/compact_writer.hpp"

namespace olv {
namespace {

struct FingerprintHasher {
  SipHasher13 h;

  void integer(std::uint64_t v) { h.write_u64(v); }
  // The closing byte keeps neighbouring strings apart: "ab" then "c" and "a" then "bc" would
  // otherwise feed the same bytes. 0xFF never occurs in UTF-8 text.
  void text(std::string_view s) {
    h.write(s);
    const unsigned char end = 0xFF;
    h.write(&end, 1);
  }
  void flag(bool f) {
    const unsigned char b = f ? 1 : 0;
    h.write(&b, 1);
  }
  // The leading 0 or 1 separates a missing resource from one whose content hash happens to be 0:
  // the first writes 0, the second writes 1 and 0.
  void optional_hash(const Resource* r) {
    if (r == nullptr) {
      integer(0);
    } else {
      integer(1);
      integer(r->data.hash);
    }
  }
};

using DocGraph = std::pair<const PackageDocument*, std::size_t>;

// Built from a memory address, so it differs between runs. It serves only the visited set and must
// not be fed into the digest.
struct DocGraphHash {
  std::size_t operator()(const DocGraph& k) const noexcept {
    return std::hash<const void*>()(k.first) ^ (std::hash<std::size_t>()(k.second) * 0x9E3779B97F4A7C15ull);
  }
};

// Pushes the graphs that the function instances of `graph` refer to.
void push_function_references(const FunctionGraph& graph, const PackageDependencies& dependencies,
                              const PackageDocument& document, std::vector<DocGraph>& stack) {
  for (const FunctionNode& n : graph.nodes) {
    if (!n.instance) continue;
    const PackageDocument* target = &document;
    // An empty package name means the graph lives in the same document. A package or graph that
    // cannot be found is skipped here; its name still counts, as part of the referring graph's
    // JSON text.
    if (!n.instance->package.empty()) {
      const auto it = dependencies.find(n.instance->package);
      if (it == dependencies.end() || !it->second) continue;
      target = it->second.get();
    }
    if (const std::optional<GraphRef> found = target->find_graph(n.instance->graph))
      stack.emplace_back(target, found->index);
  }
}

// The content hashes of bound_resource_hash: the input's value in `values`
// (when given) or the graph's own, for inputs the graph exposes.
void hash_bound_resources(FingerprintHasher& out, const PackageDocument& document, const Graph& graph,
                          const ValueMap* values) {
  for (const Node& n : graph.nodes) {
    const auto bound = n.bindings.find("resource");
    if (bound == n.bindings.end()) continue;
    const std::string& input = bound->second;
    const bool exposed = std::any_of(graph.exposed.begin(), graph.exposed.end(),
                                     [&](const ExposedParameter& e) { return e.id == input; });
    if (!exposed) continue;  // the stored name stays in force
    const Value* v = nullptr;
    if (values != nullptr)
      if (const auto it = values->find(input); it != values->end()) v = &it->second;
    if (v == nullptr) v = graph.input_value(input);
    const std::string* name = v != nullptr ? v->as_text() : nullptr;
    out.optional_hash(name != nullptr ? document.find_resource(*name) : nullptr);
  }
}

}  // namespace

// Starts a fresh hasher, so the result stands apart from any fingerprint. A graph without such
// bindings gives the digest of no input, which is the same for all such graphs.
std::uint64_t bound_resource_hash(const PackageDocument& document, const Graph& graph, const ValueMap& values) {
  FingerprintHasher out;
  hash_bound_resources(out, document, graph, &values);
  return out.h.finish();
}

void append_graph_text(std::string& out, const Graph& graph) {
  CompactJsonWriter w(out);
  JsonCodec<Graph>::write(w, graph);
}

void append_value_text(std::string& out, const Value& value) {
  CompactJsonWriter w(out);
  JsonCodec<Value>::write(w, value);
}

Json value_to_json(const Value& value) {
  return to_json(value);
}

// Graphs are hashed in the order they leave the stack, so changing the order of the pushes below
// changes the fingerprints even though the same graphs are reached.
std::uint64_t graph_fingerprint(const PackageDependencies& dependencies,
                                const PackageDocument& document, std::size_t index) {
  FingerprintHasher out;
  std::vector<DocGraph> stack;
  std::unordered_set<DocGraph, DocGraphHash> visited;
  std::string text;
  stack.emplace_back(&document, index);
  while (!stack.empty()) {
    const auto [doc, i] = stack.back();
    stack.pop_back();
    // Marking a graph before its references are followed is what ends cycles: if A instances B and
    // B instances A, the second A is popped and dropped here.
    if (!visited.emplace(doc, i).second) continue;
    if (i >= doc->graphs.size()) continue;
    const Graph& g = doc->graphs[i];
    // The index goes into the digest, but the document's address does not, so equal content loaded
    // at another address gives the same fingerprint.
    out.integer(i);
    text.clear();
    append_graph_text(text, g);
    out.text(text);

    // The graph's text names these images only by path. The content hash makes the digest change
    // when the bytes behind an unchanged path do.
    for (const auto& [identifier, resource] : g.inputImages) {
      out.optional_hash(doc->find_resource(resource));
      out.text(identifier);
      out.flag(g.inputImagesLinear.contains(identifier));
    }

    if (g.function) push_function_references(*g.function, dependencies, *doc, stack);
    // Function graphs can sit in a node's base parameters, in its named functions, directly in a
    // parameter, or in the parameters of a pattern graph's nodes. A new place that can hold a
    // function must be added here, or edits to the graphs it refers to will go unnoticed.
    for (const Node& n : g.nodes) {
      for (const auto& [key, fg] : n.base.functions)
        push_function_references(fg, dependencies, *doc, stack);
      for (const auto& [name, fg] : n.functions) push_function_references(fg, dependencies, *doc, stack);
      for (const auto& [name, v] : n.params) {
        if (const FunctionGraph* fg = v.as_function()) {
          push_function_references(*fg, dependencies, *doc, stack);
        } else if (const PatternGraph* pg = v.as_pattern_graph()) {
          for (const PatternNode& pn : pg->nodes)
            for (const auto& [pname, pv] : pn.parameters)
              if (const FunctionGraph* pfg = pv.as_function())
                push_function_references(*pfg, dependencies, *doc, stack);
        }
      }
    }

    for (const Node& n : g.nodes) {
      const auto res = n.params.find("resource");
      if (res != n.params.end())
        if (const std::string* name = res->second.as_text())
          out.optional_hash(doc->find_resource(*name));
      // The bound resources are hashed at the instance, not when the inner graph is popped,
      // because that graph is written only once. Two instances of one graph with different bitmaps
      // thus both count. Node parameters overwrite input values of the same name.
      if (n.def == "graph_instance")
        if (const std::optional<ResolvedGraph> r = resolve_graph_reference(dependencies, *doc, n)) {
          stack.emplace_back(r->document, r->index);
          // What the instance sets for the bound bitmaps of its graph.
          ValueMap set = n.instance ? n.instance->input_values : ValueMap{};
          for (const auto& [name, value] : n.params) set.insert_or_assign(name, value);
          hash_bound_resources(out, *r->document, *r->graph, &set);
        }
    }
    hash_bound_resources(out, *doc, g, nullptr);
  }
  return out.h.finish();
}

// Multiplying between the steps makes position count, so swapping the two addresses gives a
// different hash. Multiplication binds tighter than the exclusive or.
std::size_t FingerprintMemo::KeyHash::operator()(const Key& k) const noexcept {
  std::size_t h = std::hash<const void*>()(k.dependencies);
  h = h * 0x9E3779B97F4A7C15ull ^ std::hash<const void*>()(k.document);
  return h * 0x9E3779B97F4A7C15ull ^ std::hash<std::size_t>()(k.index);
}

// The key compares addresses and not content, so a document edited in place keeps its old
// fingerprint until clear() is called.
std::uint64_t FingerprintMemo::fingerprint(const PackageDependencies& dependencies,
                                           const PackageDocument& document, std::size_t index) {
  const Key key{&dependencies, &document, index};
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it != entries_.end()) return it->second;
  }
  // Computed outside the lock; two threads may compute the same value.
  const std::uint64_t fp = graph_fingerprint(dependencies, document, index);
  std::lock_guard lock(mutex_);
  // If another thread stored the entry in the meantime, emplace leaves it as it is. Both threads
  // computed the same value from the same unchanged documents, so returning `fp` is equally right.
  entries_.emplace(key, fp);
  return fp;
}

void FingerprintMemo::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace olv
