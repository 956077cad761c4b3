// The node and library thumbnail caches.
#include "gui/thumbs/thumbnails.hpp"

#include <condition_variable>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "core/parallel.hpp"

#include "core/child_process.hpp"
#include "engine/sbs_library.hpp"
#include "eval/evaluator.hpp"
#include "gui/thumbs/graph_thumbnail.hpp"
#include "gui/thumbs/samples.hpp"
#include "gui/view2d/view2d.hpp"
#include "nodes/atomic/relief.hpp"
#include "nodes/catalogue.hpp"
#include "nodes/parameters.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

struct LibraryGraphRequests {
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::string> pending;
};

ThumbnailCaches::LibraryThread::LibraryThread() : requests(std::make_shared<LibraryGraphRequests>()) {}

// The order matters: raise the flag, wake the worker, then join. Joining first could wait forever
// on a sleeping worker, and destroying a joinable std::thread ends the program. The join can last
// as long as the cook in progress, since the flag is read only between steps.
ThumbnailCaches::LibraryThread::~LibraryThread() {
  if (stop && requests) {
    // Set under the queue's lock, so that a worker about to wait sees it.
    {
      const std::lock_guard lock(requests->mutex);
      stop->store(true);
    }
    requests->wake.notify_all();
  } else if (stop) {
    stop->store(true);
  }
  if (thread.joinable()) thread.join();
}

namespace {

// The default library thread: the catalogue's batch, then the asked graphs,
// all those asked while the last round rendered in one batch, until `stop`.
void run_library_worker(const std::atomic<bool>& stop, LibraryGraphRequests& requests,
                        Sender<LibraryThumbnailBatch>& out, tk::RepaintHandle& repaint) {
  // Names asked during this first batch gather in the queue and are served right after it.
  LibraryThumbnailBatch batch = render_library_thumbnails(stop);
  // A stop may have cut the batch short, so it is dropped rather than sent.
  if (stop.load()) return;
  out.send(std::move(batch));
  repaint.request_repaint();
  for (;;) {
    std::vector<std::string> names;
    {
      std::unique_lock lock(requests.mutex);
      // The predicate is tested before sleeping, so names queued while no one was waiting are not
      // missed, and a spurious wake goes back to sleep.
      requests.wake.wait(lock, [&] { return stop.load() || !requests.pending.empty(); });
      if (stop.load()) return;
      // The swap empties the queue in one step, and the slow rendering below runs without the
      // lock, so the interface can go on asking.
      names.swap(requests.pending);
    }
    LibraryThumbnailBatch graphs = render_library_graph_thumbnails(names, stop);
    if (stop.load()) return;
    if (graphs.empty()) continue;
    out.send(std::move(graphs));
    repaint.request_repaint();
  }
}

std::optional<tk::TextureId> upload_rgba(tk::Context& ctx, const std::string& name, std::uint32_t side,
                                         std::span<const std::uint8_t> rgba) {
  std::optional<tk::ImageData> data = tk::ImageData::from_unmultiplied_rgba(side, side, rgba);
  if (!data) return std::nullopt;
  auto id = ctx.load_texture(name, std::move(*data));
  if (!id) return std::nullopt;
  return *id;
}

// The entries for which thumbnail_inputs feeds the inputs after the first too.
bool is_blend_entry(std::string_view id) {
  return id == "blend" || id == "height_blend" || id == "normal_blend" || id == "rgba_merge";
}

std::optional<Image> thumbnail_sample_for(const NodeDefinition& def, const PortDefinition& port,
                                          const ThumbnailSamples& s) {
  const bool colour_port = port.kind == olv::PortKind::Color || port.kind == olv::PortKind::Any;
  // An id containing "normal" decides before the port's kind is looked at; a category containing
  // "Normal" counts only for colour ports.
  if (port.id.find("normal") != std::string_view::npos ||
      (def.category.find("Normal") != std::string_view::npos && colour_port))
    return s.normal;
  if (port.kind == olv::PortKind::Value) return std::nullopt;
  return colour_port ? s.colour : s.grey;
}

// The sample named `name`, or the default one of its kind when the name is
// not a sample's.
const Image& named_or_default(const GraphSamples& samples, const std::string* name, std::string_view fallback) {
  if (name != nullptr)
    if (const auto it = samples.find(*name); it != samples.end()) return it->second;
  // The fallback must be a key of `samples`, as there is no test for a miss. The names passed
  // below are all made by graph_samples(). The reference lives as long as the map.
  return samples.find(fallback)->second;
}

// The output node pictured: the one the setup names, else the first.
const Node* pictured_output(const Graph& g, std::string_view name) {
  const Node* first = nullptr;
  for (const Node& n : g.nodes) {
    if (n.def != "output") continue;
    if (first == nullptr) first = &n;
    // With no name asked for, the first output settles it. Otherwise the search goes on, and
    // `first` serves when no identifier matches.
    if (name.empty()) break;
    const auto it = n.params.find("identifier");
    const std::string* id = it == n.params.end() ? nullptr : it->second.as_text();
    if (id != nullptr && *id == name) return &n;
  }
  return first;
}

}  // namespace

std::optional<GraphThumbnail> cook_graph_thumbnail(const PackageDocument& package, std::size_t graph,
                                                   const GraphSamples& samples) {
  if (graph >= package.graphs.size()) return std::nullopt;
  // The size is changed below, so the cook works on a copy of the whole package. `g`, `out` and
  // `wire` point into this copy.
  PackageDocument doc = package;
  Graph& g = doc.graphs[graph];
  // Sizes are powers of two: 2^7 = 128 on each side.
  g.size = {7, 7};
  const GraphThumbnailSetup setup = graph_thumbnail_setup(g);
  const Node* out = pictured_output(g, setup.output);
  if (out == nullptr) return std::nullopt;
  // The picture is taken from the node wired into the output, not from the output node, so an
  // unwired output has none.
  const Connection* wire = g.connection_to(out->id, "input");
  if (wire == nullptr) return std::nullopt;
  GraphThumbnail thumbnail;
  CookCache cache;
  EvalContext context;
  for (const Node& n : g.nodes) {
    if (n.def != "input_color" && n.def != "input_grayscale") continue;
    const auto it = n.params.find("identifier");
    const std::string* id = it == n.params.end() ? nullptr : it->second.as_text();
    if (id == nullptr) continue;
    const auto named = setup.samples.find(*id);
    // Colour inputs called exactly "base" or "detail" also default to the normal map. A grey input
    // never does: a grey "base" gets "wave".
    const bool normal = n.def == "input_color" &&
                        (id->find("normal") != std::string::npos || *id == "base" || *id == "detail");
    const Image& image = named_or_default(samples, named == setup.samples.end() ? nullptr : &named->second,
                                          n.def == "input_grayscale" ? "wave" : normal ? "wave_normal" : "wave_colour");
    context.input_images.insert_or_assign(*id, image);
    thumbnail.inputs.push_back(image);
  }
  context.input_values = setup.values;
  const GraphEvaluation e = evaluate_graph(doc, graph, context, cache);
  const auto it = e.nodes.find(wire->from);
  // An error, a node that was not evaluated and an empty result all end as no picture; so does a
  // first output that is not an image, below.
  if (it == e.nodes.end() || it->second.error || !it->second.outputs || it->second.outputs->empty())
    return std::nullopt;
  const Image* image = std::get_if<Image>(&it->second.outputs->front());
  if (image == nullptr) return std::nullopt;
  thumbnail.picture = *image;
  return thumbnail;
}

// The result has one slot per input, in port order; an empty slot means nothing is fed. The first
// input gets its sample, the later ones only in blend entries.
std::vector<std::optional<Image>> thumbnail_inputs(const NodeDefinition& def, const ThumbnailSamples& s) {
  std::vector<std::optional<Image>> inputs(def.inputs.size());
  for (std::size_t i = 0; i < def.inputs.size(); ++i) {
    const PortDefinition& port = def.inputs[i];
    if (i == 0) {
      inputs[i] = thumbnail_sample_for(def, port, s);
    } else if (is_blend_entry(def.id)) {
      // The second input gets the inverse so that it differs from the first. Three grey ports of a
      // blend receive wave, inverse, wave.
      if (port.kind == olv::PortKind::Gray) inputs[i] = i == 1 ? inverse_sample(s.grey) : s.grey;
      else inputs[i] = thumbnail_sample_for(def, port, s);
    }
  }
  return inputs;
}

// The grey wave comes first because the other two are derived from it.
ThumbnailSamples thumbnail_samples() {
  ThumbnailSamples s;
  s.grey = wave_sample();
  s.colour = false_colour_sample(s.grey);
  s.normal = normal_map_from_height(s.grey, false, true, false, 4.0f);
  return s;
}

// A hit returns the stored texture without looking at `image`, so a changed image needs a new key.
// Each hit stamps the frame, which keeps the entry from ageing out in update_thumbnail_caches.
tk::TextureId node_thumbnail(ThumbnailCaches& caches, tk::Context& ctx, NodeThumbnailKey key, const Image& image) {
  if (auto it = caches.node_thumbnails.find(key); it != caches.node_thumbnails.end()) {
    it->second.last_used = caches.frame_number;
    return it->second.texture;
  }
  auto id = ctx.load_texture("node-" + std::to_string(key.a) + "-" + std::to_string(key.b),
                             node_thumbnail_image(image, kNodeThumbnailSide));
  // The font atlas stands in for this call only; nothing is cached, so the next call tries again.
  if (!id) return tk::TextureManager::kFontAtlas;
  caches.node_thumbnails.emplace(key, NodeThumbnail{*id, caches.frame_number});
  return *id;
}

std::optional<tk::TextureId> library_thumbnail(ThumbnailCaches& caches, tk::Context& ctx, std::string_view name) {
  if (!caches.library_started) {
    // Set before the thread is tried, so a failed start is not repeated on every call.
    caches.library_started = true;
    auto [sender, receiver] = make_channel<LibraryThumbnailBatch>();
    caches.library_receiver.emplace(std::move(receiver));
    LibraryThumbnailWorker worker = caches.library_worker;
    if (!worker) {
      // The closure holds its own shared pointers to the flag and the queue, not a reference to
      // `caches`.
      worker = [stop = caches.library_thread.stop, requests = caches.library_thread.requests](
                   Sender<LibraryThumbnailBatch> out, tk::RepaintHandle repaint) {
        run_library_worker(*stop, *requests, out, repaint);
      };
    }
    try {
      caches.library_thread.thread =
          std::thread([worker = std::move(worker), sender = std::move(sender), repaint = ctx.repaint_handle()]() mutable {
            set_current_thread_name("olvenic-library");
            try {
              // The sender moves into the worker, so the channel closes when the worker ends and
              // the receiver can be dropped. An exception leaving a thread's function would end
              // the program, hence the catch around it.
              worker(std::move(sender), std::move(repaint));
            } catch (...) {
              // No batch: the library shows no pictures for this run.
            }
          });
    } catch (const std::system_error&) {
      // The receiver stays; nothing ever arrives and the library shows no pictures.
    }
  }
  auto it = caches.library_thumbnails.find(name);
  if (it != caches.library_thumbnails.end()) return it->second;
  // Catalogue entries arrive unasked in the first batch; only graphs are queued. A name stays in
  // library_asked even if its cook gives no picture, so it is not cooked again on each frame.
  if (name.starts_with("sbs://") && !caches.library_asked.contains(name)) {
    caches.library_asked.emplace(name);
    if (LibraryGraphRequests* requests = caches.library_thread.requests.get()) {
      {
        const std::lock_guard lock(requests->mutex);
        requests->pending.emplace_back(name);
      }
      requests->wake.notify_one();
    }
  }
  return std::nullopt;
}

void update_thumbnail_caches(ThumbnailCaches& caches, tk::Context& ctx) {
  ++caches.frame_number;
  // Age counts only once the cache is over its limit, and then only entries unused for
  // kNodeThumbnailMaxAge frames go. Entries in recent use can therefore hold it above the limit.
  if (caches.node_thumbnails.size() > kNodeThumbnailKeep) {
    for (auto it = caches.node_thumbnails.begin(); it != caches.node_thumbnails.end();) {
      if (caches.frame_number - it->second.last_used >= kNodeThumbnailMaxAge) {
        ctx.textures().free(it->second.texture);
        it = caches.node_thumbnails.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Takes every batch that is waiting. Empty ends the pass until the next frame; Closed drops the
  // receiver, so later frames skip the loop.
  while (caches.library_receiver) {
    Received<LibraryThumbnailBatch> got = caches.library_receiver->try_recv();
    if (got.status == RecvStatus::Empty) return;
    if (got.status == RecvStatus::Closed) {
      caches.library_receiver.reset();
      return;
    }
    for (auto& [name, rgba] : *got.value) {
      const std::optional<tk::TextureId> id = upload_rgba(ctx, "library-" + name, kLibraryThumbnailSide, rgba);
      if (!id) continue;
      auto [it, inserted] = caches.library_thumbnails.try_emplace(name, *id);
      // A newer picture replaces the older one, whose texture is freed here. If the upload gave
      // back the same id, freeing it would destroy the texture still in use.
      if (!inserted && it->second != *id) {
        ctx.textures().free(it->second);
        it->second = *id;
      }
    }
  }
}

// Library textures are left alone; node thumbnails are made afresh when next asked for.
void clear_node_thumbnails(ThumbnailCaches& caches, tk::Context& ctx) {
  for (const auto& [key, entry] : caches.node_thumbnails) ctx.textures().free(entry.texture);
  caches.node_thumbnails.clear();
}

LibraryThumbnailBatch render_library_thumbnails(const std::atomic<bool>& stop) {
  const ThumbnailSamples s = thumbnail_samples();
  LibraryThumbnailBatch batch;
  for (const NodeDefinition& def : node_catalogue()) {
    if (stop.load()) break;
    // An entry without a cook function has nothing to draw, and "graph_instance" is passed over by
    // name.
    if (def.id == "graph_instance" || def.cook == nullptr) continue;
    CookContext c;
    c.inputs = thumbnail_inputs(def, s);
    c.parameters = resolve_node_parameters(def, {});
    c.resource_loader = [](std::string_view) -> std::optional<Image> { return std::nullopt; };
    c.width = kLibraryThumbnailSide;
    c.height = kLibraryThumbnailSide;
    c.function_setting = 3;
    c.tiling = true;
    CookResult r = cook_node(def, c);
    // A failed or empty cook leaves the entry out of the batch; the others still get theirs.
    if (!r || r->empty()) continue;
    const Image small = resample_image(r->front(), kLibraryThumbnailSide, kLibraryThumbnailSide, true);
    const DisplayBytes bytes = image_to_rgba8(small);
    batch.emplace_back(std::string(def.id), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  return batch;
}

LibraryThumbnailBatch render_library_graph_thumbnails(std::span<const std::string> names,
                                                      const std::atomic<bool>& stop) {
  const std::shared_ptr<const SbsLibrary> library = load_sbs_library();
  const GraphSamples samples = graph_samples();
  // Each graph's picture on its own (the cooks share nothing), kept in the
  // order named.
  std::vector<std::optional<std::vector<std::uint8_t>>> pictures(names.size());
  // Each index writes only its own slot of `pictures`, so the parallel cooks need no lock. A
  // return inside ends that one name, not the batch.
  par::for_each_index(names.size(), [&](std::size_t n) {
    if (stop.load()) return;
    const std::string_view name = names[n];
    const std::size_t hash = name.rfind('#');
    if (hash == std::string_view::npos) return;
    const auto package = library->packages.find(name.substr(0, hash));
    if (package == library->packages.end() || !package->second) return;
    const std::string_view path = name.substr(hash + 1);
    const auto& graphs = package->second->graphs;
    for (std::size_t i = 0; i < graphs.size(); ++i) {
      // Function graphs are skipped even when their path matches. The first other match decides,
      // whether or not it cooks.
      if (graphs[i].function || graphs[i].path() != path) continue;
      const std::optional<GraphThumbnail> thumbnail = cook_graph_thumbnail(*package->second, i, samples);
      if (!thumbnail) return;
      const Image small = resample_image(thumbnail->picture, kLibraryThumbnailSide, kLibraryThumbnailSide, true);
      const DisplayBytes bytes = image_to_rgba8(small);
      pictures[n].emplace(bytes.begin(), bytes.end());
      return;
    }
  });
  LibraryThumbnailBatch batch;
  // Names without a picture are left out, so the batch can be shorter than `names` or empty, in
  // which case the worker sends nothing.
  for (std::size_t n = 0; n < names.size(); ++n)
    if (pictures[n]) batch.emplace_back(names[n], std::move(*pictures[n]));
  return batch;
}

}  // namespace olv::gui
