#pragma once
// The application's two caches of small pictures, kept as toolkit textures
// so that a picture is uploaded once and drawn from then on:
//
// - node thumbnails (96 × 96, textures "node-{a}-{b}"), filled on demand by
//   the graph canvas under a key of two numbers it chooses (the version of
//   the node's cooked result and 0, so that a new cook gives a new key);
//   trimmed by age once more than 256 are held;
// - library thumbnails (72 × 72, textures "library-{name}"), rendered once
//   per run by the thread "olvenic-library", which the first request
//   starts, and taken in batch by batch, each in one frame. The catalogue's
//   entries are rendered all at once (they are cheap); a library graph's
//   picture is a cook of the whole graph, so it is rendered only once the
//   panel asks for it, in the order asked.
//
// GUI thread only; the worker shares nothing with it but the channel, the
// queue of asked graphs and a repaint handle.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/channel.hpp"
#include "image/image.hpp"
#include "nodes/catalogue.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

inline constexpr std::uint32_t kNodeThumbnailSide = 96;
inline constexpr std::uint32_t kLibraryThumbnailSide = 72;
// Trimming starts above this many node pictures ...
inline constexpr std::size_t kNodeThumbnailKeep = 256;
// ... and removes those unused for this many frames or more.
inline constexpr std::uint64_t kNodeThumbnailMaxAge = 120;

struct NodeThumbnailKey {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  bool operator==(const NodeThumbnailKey&) const = default;
};

struct NodeThumbnailKeyHash {
  std::size_t operator()(const NodeThumbnailKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.a * 0x9E3779B97F4A7C15ull ^ (k.b + 0x632BE59BD9B4E019ull));
  }
};

struct NodeThumbnail {
  vrell::tk::TextureId texture;
  std::uint64_t last_used = 0;
};

using NodeThumbnailCache = std::unordered_map<NodeThumbnailKey, NodeThumbnail, NodeThumbnailKeyHash>;
// Entry names are looked up without making a string.
struct LibraryNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
using LibraryThumbnailCache = std::unordered_map<std::string, vrell::tk::TextureId, LibraryNameHash, std::equal_to<>>;
using LibraryNameSet = std::unordered_set<std::string, LibraryNameHash, std::equal_to<>>;

// The library graphs whose pictures were asked for and not yet taken by the
// library thread (thumbnails.cpp).
struct LibraryGraphRequests;

// One picture per catalogue entry that produced one, in catalogue order:
// (entry id, 72 × 72 × 4 straight RGBA bytes, rows from the top).
using LibraryThumbnailBatch = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// The body of the library thread: renders the batch, sends it (a closed
// channel drops it) and asks for a repaint.
using LibraryThumbnailWorker = std::function<void(Sender<LibraryThumbnailBatch>, vrell::tk::RepaintHandle)>;

struct ThumbnailCaches {
  std::optional<Receiver<LibraryThumbnailBatch>> library_receiver;
  NodeThumbnailCache node_thumbnails;
  LibraryThumbnailCache library_thumbnails;
  // The library graphs asked for so far (each is asked once).
  LibraryNameSet library_asked;
  std::uint64_t frame_number = 0;
  bool library_started = false;
  // What the library thread runs; the default worker (thumbnails.cpp) unless a test
  // puts another here.
  LibraryThumbnailWorker library_worker;

  // The library thread, owned so that it never outlives the caches: their
  // end asks the default worker to stop after the entries it is rendering
  // and waits for the thread (a worker of a test's runs to its end).
  struct LibraryThread {
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<LibraryGraphRequests> requests;
    std::thread thread;
    LibraryThread();
    LibraryThread(LibraryThread&&) = default;
    LibraryThread& operator=(LibraryThread&&) = delete;
    ~LibraryThread();
  };
  LibraryThread library_thread;
};

// The texture of `image` under `key`: uploaded (resampled to 96 × 96) the
// first time, then found; either way marked as used in this frame. An
// upload the toolkit refuses gives the font atlas's id (nothing is cached).
vrell::tk::TextureId node_thumbnail(ThumbnailCaches& caches, vrell::tk::Context& ctx, NodeThumbnailKey key,
                                    const Image& image);

// The picture of library entry `name`, none until it has arrived (and for
// entries without one). The first call starts the library thread; the first
// call for a library graph ("sbs://...#graph") puts it in the thread's queue.
std::optional<vrell::tk::TextureId> library_thumbnail(ThumbnailCaches& caches, vrell::tk::Context& ctx,
                                                      std::string_view name);

// Once per frame: the frame number moves on; above 256 node pictures those
// unused for 120 frames or more go; every arrived library batch is uploaded
// whole, and the receiver dropped once the worker has finished. Never blocks.
void update_thumbnail_caches(ThumbnailCaches& caches, vrell::tk::Context& ctx);

// "ui.graph.clearThumbnails": every node picture goes with its texture.
void clear_node_thumbnails(ThumbnailCaches& caches, vrell::tk::Context& ctx);

// The sample pictures every thumbnail cook shares: the grey wave, its false
// colour and the normal map made from it (strength 4, edges wrapped).
struct ThumbnailSamples {
  Image grey;
  Image colour;
  Image normal;
};
ThumbnailSamples thumbnail_samples();

// The input images a catalogue entry is cooked on, one per input port:
// input 0 the normal sample when its name holds "normal" (or a colour port
// of an entry whose category holds "Normal"), else the colour or grey
// sample by the port's kind; later inputs only for "blend",
// "height_blend", "normal_blend" and "rgba_merge", by the same choice,
// except that a greyscale input 1 gets 1 − grey and later greyscale
// inputs the grey sample.
std::vector<std::optional<Image>> thumbnail_inputs(const NodeDefinition& def, const ThumbnailSamples& samples);

// The library worker's batches: first every catalogue entry but
// "graph_instance" cooked at 72 × 72 with default parameters on the sample
// pictures, its first output image brought to 72 × 72 RGBA bytes; then, as
// they are asked for, the named graphs of the process's library packages
// (the library folder's), cooked at 128 in parallel and brought to 72 × 72,
// under their entries' ids ("sbs://...#graph"), in the order named.
// Entries that fail, give no image or are not in the library are left out.
// Ends early (with what it has) once `stop` is set.
LibraryThumbnailBatch render_library_thumbnails(const std::atomic<bool>& stop);
LibraryThumbnailBatch render_library_graph_thumbnails(std::span<const std::string> names,
                                                      const std::atomic<bool>& stop);

}  // namespace olv::gui
