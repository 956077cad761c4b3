#pragma once
// Graph outputs and the 3D view's material: which node output feeds which
// material slot, whether an output carries an image, where its cooked image
// is stored, and fingerprints by which a view notices that they changed.
// Nothing here is stored; every call reads the document, the material
// assignment and the stored cook results.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "core/package.hpp"
#include "engine/reply_records.hpp"
#include "image/image.hpp"

namespace olv {

class Session;
struct NodeResult;

// The place of a port among a node's output ports.
struct PortPosition {
  bool found = false;
  std::size_t index = 0;
};

PortPosition find_node_output_port(const NodePortRef& ref, const PackageDocument& document);

// Whether the output carries an image (not a value), following dots,
// outputs and graph instances upstream; cycles and anything unresolved
// answer false, an unconnected dot or output true.
bool output_yields_image(const NodePortRef& ref, const PackageDocument& document);

// The material's outputs by slot: the first image output node of each slot
// in the assignment's graph, then the explicit assignments over them.
std::map<PreviewSlot, NodePortRef> outputs_by_usage(const MaterialAssignment& assignment,
                                                    const PackageDocument& document);

// The stored cook result of a node of graph `graph`, or null.
const NodeResult* stored_node_result(const Session& session, std::uint64_t graph, std::uint64_t node);

// (slot name, cooked image) of every material output whose image is stored,
// by slot; of `outputs`, when given, as outputs_by_usage found them.
std::vector<std::pair<std::string_view, Image>> material_images(const Session& session);
std::vector<std::pair<std::string_view, Image>> material_images(const Session& session,
                                                                const std::map<PreviewSlot, NodePortRef>& outputs);
// The same list made in `out` (emptied first): a caller asking every frame
// keeps its room.
void material_images(const Session& session, const std::map<PreviewSlot, NodePortRef>& outputs,
                     std::vector<std::pair<std::string_view, Image>>& out);

// Fingerprints of one output (its reference, its port position and its stored
// result's cache key) and of all material outputs (`outputs`:
// outputs_by_usage of the session's assignment). Pixels are never hashed.
std::uint64_t output_fingerprint(const Session& session, const NodePortRef& ref);
std::uint64_t material_fingerprint(const Session& session, const std::map<PreviewSlot, NodePortRef>& outputs);

}  // namespace olv
