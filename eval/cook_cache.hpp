#pragma once
// The cook cache: outputs of recently cooked nodes under a 64-bit key that
// covers everything the outputs depend on, kept within a byte budget (least
// recently used entries go first), and the content hashes of graph input
// images, remembered per pixel buffer. The budget counts the memory the
// entries hold: a pixel buffer counts once however many entries share it
// (an output node passes its source's image on).
//
// One cache per session, shared (reference-counted) with every evaluation in
// flight. Every operation takes the cache's one mutex for a short critical
// section; cooking and image hashing run outside it. Only successful cooks
// are inserted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/graph.hpp"
#include "core/value.hpp"
#include "eval/environment.hpp"
#include "eval/node_output.hpp"
#include "eval/output_settings.hpp"
#include "image/image.hpp"

namespace olv {

class CookCache {
 public:
  static constexpr std::uint64_t kDefaultBudget = 1073741824;  // 1 GiB
  // The image hash table is cleaned up when it holds this many entries.
  static constexpr std::size_t kImageHashLimit = 128;

  explicit CookCache(std::uint64_t budget = kDefaultBudget);
  CookCache(const CookCache&) = delete;
  CookCache& operator=(const CookCache&) = delete;

  // The outputs cached under `key` (marked as just used), or null. A
  // `user` other than 0 (the document whose cook asks) is counted among the
  // entry's users.
  NodeOutputs lookup(std::uint64_t key, std::uint64_t user = 0);
  // Stores the outputs under `key`, replacing an entry of the same key (and
  // keeping its users), then evicts least recently used entries while the
  // total exceeds the budget and more than one entry is left (the new entry
  // goes last). Evicting an entry whose buffers other entries share frees
  // none of their bytes.
  void insert(std::uint64_t key, NodeOutputs outputs, std::uint64_t user = 0);
  // The document `user` is gone: it leaves every entry's users, and the
  // entries that no one else used go with it (an entry no document was
  // counted for stays).
  void release_user(std::uint64_t user);
  // Content hash of an image (graph input images): remembered per live pixel
  // buffer, computed outside the lock on a miss.
  std::uint64_t image_hash(const Image& image);

  // Drops every entry and remembered image hash (the session does so when
  // its last package closes: nothing left can use them).
  void clear();
  std::uint64_t budget() const;
  // Bytes held: every distinct pixel buffer once, plus each entry's values.
  std::uint64_t total_size() const;

 private:
  // Output entries live in dense arrays (the last uses apart, so that the
  // eviction scan reads one contiguous array); `slots_` maps a key to its
  // position. Removal moves the last entry into the freed position.
  struct Entry {
    std::uint64_t key = 0;
    NodeOutputs outputs;
    std::uint64_t value_size = 0;  // bytes of the outputs that are not images
    // The documents whose cooks read or wrote it (usually one or two).
    std::vector<std::uint64_t> users;
  };
  // A pixel buffer held by one or more entries (one count per image output).
  struct HeldBuffer {
    std::uint64_t refs = 0;
    std::uint64_t bytes = 0;
  };
  struct ImageEntry {
    std::weak_ptr<const float[]> buffer;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t channels = 0;
    std::uint64_t hash = 0;
  };
  void evict_locked();
  // Count the entry's buffers and values into the total, or out of it. hold
  // changes nothing when it throws.
  void hold_locked(const Entry& entry);
  void release_locked(const Entry& entry) noexcept;

  void remove_at_locked(std::size_t position);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> last_use_;  // parallel to entries_
  std::unordered_map<std::uint64_t, std::size_t> slots_;
  std::unordered_map<const float*, HeldBuffer> held_;
  std::unordered_map<const float*, ImageEntry> images_;
  std::uint64_t total_ = 0;
  std::uint64_t budget_;
  std::uint64_t tick_ = 0;
};

using SharedCookCache = std::shared_ptr<CookCache>;

// Content hash of an image's pixels: SipHash-1-3 (zero key) over width (u32),
// height (u32), channel count (u64), float count (u64) and every float's bits.
std::uint64_t image_content_hash(const Image& image);

// Everything a node's cache key is made of besides its definition id, its
// effective parameters and its input hashes (which node_cache_key takes as
// arguments). Only owned values: the parts never refer to anything that could
// be gone by the time the key is computed.
struct NodeKeyParts {
  std::uint32_t cook_width = 0;         // after the preview cap
  std::uint32_t cook_height = 0;
  OutputSettings settings;              // the node's resolved settings
  bool tiled = false;
  bool disabled = false;
  // Content hash of the resource named by a text "resource" parameter that
  // names a resource of the package; 0 otherwise.
  std::uint64_t resource_hash = 0;
  // Fingerprint of the instanced graph for a graph_instance node whose
  // reference resolves; 0 otherwise.
  std::uint64_t instance_fingerprint = 0;
  // For such a node: bound_resource_hash of the instanced graph with the
  // values the instance sets; 0 otherwise.
  std::uint64_t instance_resource_hash = 0;
  // Set for graph_instance nodes only.
  std::optional<EvaluationEnvironment> environment;
  // The evaluation's preview cap, for graph_instance nodes only: the nodes
  // inside an instance cook at capped sizes that the instance's own size
  // does not show (an instance at 256 pixels whose graph holds a 2048-pixel
  // node), so a preview result must not stand in for a full-size one.
  std::optional<std::uint32_t> preview_cap;
  // Content hash of the graph input image an "input_*" node shows, if any.
  std::optional<std::uint64_t> input_image_hash;
  std::uint64_t used_variable_hash = 0;  // used_variable_hash()
};

// The node's 64-bit cache key (SipHash-1-3, zero key) from its definition
// id, its effective parameters (a function graph by its content hash), the
// keys of its inputs in slot order and the other parts. Floats that JSON
// texts write alike (NaN, +inf, -inf are all null) still give different
// keys.
std::uint64_t node_cache_key(std::string_view definition, const ValueMap& parameters,
                             std::span<const std::uint64_t> input_hashes,
                             const NodeKeyParts& parts);

// Hash of the variables the node reads and their values: the identifier of
// an "input_value" node, and every variable read by "get_*" and "isdefined"
// operations of the function graphs in `parameters` (function and pattern
// graph values, following function instances into their resolved graphs),
// whose content hashes count too. Names absent from `variables` count as
// unset.
std::uint64_t used_variable_hash(std::string_view definition, std::string_view identifier,
                                 const ValueMap& parameters, const ValueMap& variables);

}  // namespace olv
