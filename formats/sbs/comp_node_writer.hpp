#pragma once
// Writing the nodes of a graph as `compNode` elements: their uids, canvas
// position, typed value inputs, declared outputs, wires and implementation
// (an SBS filter, a graph instance, an input or output bridge, or the kept
// text of a placeholder).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/package.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {

// One declared output of a node.
struct SbsCompOutput {
  std::string identifier;
  std::uint32_t comptype = 1;  // 1 colour, 2 greyscale, else a value type code
  std::uint64_t uid = 0;
};

// The uids an implementation refers to.
struct SbsBridgeUids {
  std::optional<std::uint64_t> input_uid;   // the exposed input of an input node
  std::optional<std::uint64_t> output_uid;  // the graph output of an output node
  std::uint64_t self_uid = kSbsSelfUid;
};

// The type codes of a graph's node outputs as the node model types them (a
// value type, else 1 when a colour source lies upstream, else 2). What the
// walks upstream find is shared between outputs, so typing every output of a
// graph takes time linear in its size.
class SbsOutputTypes {
 public:
  explicit SbsOutputTypes(const Graph& graph);
  std::uint32_t type(const Node& node, std::string_view port);

 private:
  struct Key {
    NodeId node;
    std::string port;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept;
  };
  enum class State : std::uint8_t { Open, Grey, Colour };
  bool colour(const Key& start);

  const Graph& graph_;
  std::unordered_map<NodeId, const Node*> nodes_;
  std::unordered_map<Key, const Connection*, KeyHash> first_wire_;  // (node, input) -> first wire into it
  std::unordered_map<Key, State, KeyHash> memo_;
};

// The outputs a node declares, in order, with uid 0.
std::vector<SbsCompOutput> sbs_declared_outputs(SbsOutputTypes& types, const Node& node, const PackageDocument& doc);

// The SBS connection identifier of a wire into `to_port` of `node`.
std::string sbs_connection_identifier(const Node& node, std::string_view to_port);

// Everything the node writer needs of its graph, gathered once.
struct SbsGraphNodeUids {
  std::unordered_map<NodeId, std::uint64_t> node_uids;
  std::unordered_map<NodeId, std::vector<SbsCompOutput>> outputs;
  std::unordered_map<NodeId, std::vector<const Connection*>> wires_in;  // in the graph's wire order
  std::unordered_map<NodeId, std::uint64_t> input_uids;                 // input node -> exposed input
  std::unordered_map<NodeId, std::uint64_t> output_uids;                // output node -> graph output
};

// Appends one complete `compNode`.
std::expected<void, std::string> write_sbs_comp_node(std::string& out, KeyedUidRegistry& uids,
                                                     const PackageDocument& doc, const Graph& graph,
                                                     const Node& node, const SbsGraphNodeUids& tables);

// Appends the implementation element of a node (inside `compImplementation`).
std::expected<void, std::string> write_sbs_comp_nodes(std::string& out, const Node& node,
                                                      std::span<const SbsCompOutput> outputs,
                                                      const SbsBridgeUids& bridge, KeyedUidRegistry& uids,
                                                      const PackageDocument& doc);

// The `outputBridgings` element of the declared outputs.
void write_sbs_output_bridging(std::string& out, std::span<const SbsCompOutput> outputs);

// The name a placeholder of a `compNode` without implementation is read
// under; such a node is written back without one.
inline constexpr std::string_view kEmptyPlaceholderName = "empty node";
bool is_empty_placeholder(const Node& node);

// The kept `parameters` text of a placeholder when it is a well-formed
// element of that name (only the element itself), else nothing.
std::optional<std::string_view> placeholder_parameters_text(std::string_view text);

}  // namespace olv
