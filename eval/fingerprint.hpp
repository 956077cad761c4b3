#pragma once
// Graph fingerprints: a SipHash-1-3 digest (zero key) of one graph together
// with every graph it reaches through graph-instance nodes and function
// instances, and of the content hashes of the resources those graphs read.
// Every member of every graph record takes part, cosmetic ones included.
//
// Also here: the compact JSON text of graph records and values that the
// fingerprint and the cook-cache key are made of, and the value tree form of
// a value used to convert values between kinds.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/json.hpp"
#include "core/package.hpp"
#include "eval/graph_reference.hpp"

namespace olv {

// Fingerprint of the closure of graph `index` of `document`. Each graph is
// written once (graphs that instance themselves or each other end the walk);
// an index out of range writes nothing. Pure: no locks, no state.
std::uint64_t graph_fingerprint(const PackageDependencies& dependencies,
                                const PackageDocument& document, std::size_t index);

// Content hash of the resources that nodes of `graph` (a graph of
// `document`) load through a "resource" parameter bound to an exposed input:
// each such node in order, the resource named by the input's value in
// `values` (what an instance sets) or else the graph's own. A fingerprint
// takes these in with each graph's own values and with the values its
// instance nodes set; an instance's cache key adds them with the values the
// instance sets.
std::uint64_t bound_resource_hash(const PackageDocument& document, const Graph& graph, const ValueMap& values);

// Compact JSON text of a graph record (members in record order, maps by
// ascending key, shortest float texts, non-finite floats as null).
void append_graph_text(std::string& out, const Graph& graph);
// Compact JSON text of a value: {"t":kind,"v":payload}.
void append_value_text(std::string& out, const Value& value);
// The value as a JSON value tree: the same members, keys ascending, floats
// widened to doubles, non-finite floats null.
Json value_to_json(const Value& value);

// Fingerprints remembered while the documents they were computed from stay
// unchanged: an evaluation keeps one for its whole walk (nested instances
// included), and an owner that knows when its documents change (the session)
// may keep one across evaluations and call clear() on every change.
// Entries are keyed by the identity of the dependency map, the document and
// the graph index. Safe to share between threads.
class FingerprintMemo {
 public:
  std::uint64_t fingerprint(const PackageDependencies& dependencies,
                            const PackageDocument& document, std::size_t index);
  void clear();

 private:
  struct Key {
    const void* dependencies;
    const void* document;
    std::size_t index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  mutable std::mutex mutex_;
  std::unordered_map<Key, std::uint64_t, KeyHash> entries_;
};

}  // namespace olv
