#pragma once
// The graph evaluator: cooks one graph of a package node by node, in
// dependency order, into images and values.
//
// Each visited node gets a NodeResult. A node that fails never stops the
// walk: it gets an error result (its message and opaque magenta images) and
// the nodes downstream read those images like any others. Outputs of
// successful cooks go into the shared CookCache under the node's key; a later
// evaluation that computes the same key takes them from there. Error results
// are never cached.
//
// The walk runs on the calling thread; graph instances recurse on that same
// thread (through an explicit call, bounded by the nesting limit). Only the
// cooks themselves use the data-parallel pool. A cancel flag is read before
// each node; a cook already under way polls it itself.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package.hpp"
#include "core/value.hpp"
#include "eval/cook_cache.hpp"
#include "eval/environment.hpp"
#include "eval/fingerprint.hpp"
#include "eval/node_output.hpp"
#include "eval/output_settings.hpp"
#include "image/image.hpp"

namespace olv {

// Keys: a resource path, optionally preceded by 0x01 'L' (read as linear
// colour) or 0x01 'S' (the path itself begins with 0x01; the prefix is
// dropped). Keys that name a resource of a dependency package are the
// package name, one NUL byte and the path.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::optional<Image> load_image(std::string_view key) const = 0;
};

// The two-byte key prefixes.
inline constexpr std::string_view kLinearImagePrefix{"\x01L", 2};
inline constexpr std::string_view kEscapedImagePrefix{"\x01S", 2};

// Takes either prefix off `key`; true when it asked for linear samples.
inline bool take_image_key_prefix(std::string_view& key) noexcept {
  const bool linear = key.starts_with(kLinearImagePrefix);
  if (linear || key.starts_with(kEscapedImagePrefix)) key.remove_prefix(2);
  return linear;
}

struct EvalContext {
  // Graphs evaluated by the enclosing instance nodes, outermost first.
  std::vector<const Graph*> instance_stack;
  // When set, only these nodes and what they depend on are evaluated.
  std::optional<std::vector<NodeId>> requested_nodes;
  std::optional<std::uint32_t> parent_pixel_ratio;
  // Largest side, in pixels, at which nodes are cooked.
  std::optional<std::uint32_t> preview_cap;
  std::shared_ptr<const ImageSource> image_source;
  EvaluationEnvironment environment;
  std::map<std::string, Image, std::less<>> input_images;
  ValueMap input_values;
  std::shared_ptr<const std::atomic<bool>> cancel;
  // The package whose dependencies resolve package-qualified references;
  // null at the top level, where the evaluated package serves.
  const PackageDocument* dependency_root = nullptr;
  std::shared_ptr<const ImageSource> root_image_source;
  std::optional<OutputSettings> parent_settings;
  std::uint32_t depth = 0;
  std::optional<std::array<bool, 2>> parent_tiling;
  // Fingerprints of instanced graphs remembered while the documents stay
  // unchanged; when null, each top-level call keeps its own for its walk
  // and hands it to the instances it evaluates.
  std::shared_ptr<FingerprintMemo> fingerprints;
  // The document this cook is for (0: none): the cook cache counts it among
  // the users of every entry the cook reads or writes, so that closing the
  // document frees what only it used.
  std::uint64_t cache_user = 0;
};

struct NodeResult {
  std::optional<std::string> error;
  // One per output port (at least one), shared with the cook cache.
  NodeOutputs outputs;
  // Base parameter (0..5) -> value after its function ran; empty unless the
  // node's base parameters carry a function.
  std::map<std::uint8_t, Value> base_values;
  // Effective parameters of the plain kinds (float .. text); empty for
  // error results.
  ValueMap parameter_values;
  std::uint64_t key = 0;
  // Resolved settings, before the preview cap.
  OutputSettings settings;
  float cook_time_ms = 0.0f;
  bool from_cache = false;
};

struct GraphEvaluation {
  std::map<NodeId, NodeResult> nodes;
  float total_time_ms = 0.0f;
  bool cancelled = false;
};

// Cooks graph `graph_index` of `package`. An index past the end gives an
// empty evaluation (no nodes, time 0, not cancelled). The cache is locked
// only around lookups and insertions.
GraphEvaluation evaluate_graph(const PackageDocument& package, std::size_t graph_index,
                               const EvalContext& context, CookCache& cache);

// The failure of a node of `definition` whose cook made `made` outputs for
// `ports` output ports; none when the count fits (a node without output ports
// may make any number).
std::optional<std::string> output_count_error(std::string_view definition, std::size_t made,
                                              std::size_t ports);

// Milliseconds on a monotonic clock since a process-wide start instant.
double evaluation_clock_ms() noexcept;

}  // namespace olv
