#include "gui/view2d/view2d.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "core/channel.hpp"
#include "core/child_process.hpp"
#include "core/parallel.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "gui/graph/node_title.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/frames.hpp"
#include "vrell-libs/toolkit/widgets/menus.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace view2d_detail {

constexpr std::string_view kView2dTexture = "view2d";
constexpr std::string_view kView2dChecker = "view2d-checker";
constexpr float kStatusHeight = 20.0f;
constexpr float kChecker = 8.0f;
constexpr tk::Color32 kCheckerColour{85, 85, 85, 255};
constexpr tk::Color32 kTileOutline{60, 60, 60, 60};
constexpr tk::Color32 kHistogramBox{0, 0, 0, 170};
constexpr tk::Color32 kSingleBars{210, 210, 210, 255};
constexpr std::array<tk::Color32, 3> kRgbBars{
    {tk::Color32{138, 47, 47, 150}, tk::Color32{47, 124, 53, 150}, tk::Color32{53, 76, 150, 150}}};

// 0..3 for a single-byte channel text on a colour image, else none.
std::optional<std::size_t> isolated_byte(std::string_view channel) {
  if (channel.size() != 1) return std::nullopt;
  switch (channel[0]) {
    case 'r': return 0;
    case 'g': return 1;
    case 'b': return 2;
    case 'a': return 3;
    default: return std::nullopt;
  }
}

// A double as a saturated 64-bit integer, NaN as 0.
std::int64_t saturating_floor(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  if (f >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(f);
}

std::uint32_t wrap_coordinate(std::int64_t v, std::uint32_t size) {
  const std::int64_t n = size;
  std::int64_t m = v % n;
  if (m < 0) m += n;
  return static_cast<std::uint32_t>(m);
}

void append_3(std::string& out, float v) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
  if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

void append_number(std::string& out, long long v) {
  char buf[32];
  const int n = std::snprintf(buf, sizeof buf, "%lld", v);
  if (n > 0) out.append(buf, static_cast<std::size_t>(n));
}

const NodeResult* shown_result(const Session& session, std::optional<NodeId> node) {
  if (!node) return nullptr;
  const auto it = session.cook_result.nodes.find(*node);
  return it == session.cook_result.nodes.end() ? nullptr : &it->second;
}

const Node* shown_node(const Session& session, std::optional<NodeId> node) {
  const PackageState& p = session.package;
  if (!node || p.active_graph >= p.document.graphs.size()) return nullptr;
  return p.document.graphs[p.active_graph].find_node(*node);
}

// Pixels per task of the rebuild pass, and per step inside one task (the
// step's display bytes stay in the first-level cache while the channel is
// isolated, the texture written and the bins counted).
constexpr std::size_t kRebuildBlock = std::size_t{1} << 16;
constexpr std::size_t kRebuildStep = 2048;

using HistogramBins = std::array<std::array<std::uint32_t, 64>, 3>;

// Counts `count` pixels of display bytes into `bins`: bytes 0 .. C - 1 of
// each (byte 0 only, or 0, 1 and 2). Even and odd pixels count into
// separate sets, added at the end, so that neighbours of one colour (the
// common case) do not each wait for the other's increment of the same bin.
template <std::uint32_t C>
void count_bins_of(HistogramBins& bins, const std::uint8_t* rgba, std::size_t count) {
  HistogramBins odd{};
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2) {
    const std::uint8_t* p = rgba + 4 * i;
    for (std::uint32_t c = 0; c < C; ++c) ++bins[c][p[c] / 4];
    for (std::uint32_t c = 0; c < C; ++c) ++odd[c][p[4 + c] / 4];
  }
  if (i < count)
    for (std::uint32_t c = 0; c < C; ++c) ++bins[c][rgba[4 * i + c] / 4];
  for (std::uint32_t c = 0; c < C; ++c)
    for (std::size_t b = 0; b < 64; ++b) bins[c][b] += odd[c][b];
}

void count_bins(HistogramBins& bins, const std::uint8_t* rgba, std::size_t count, std::uint32_t channels) {
  if (channels == 1)
    count_bins_of<1>(bins, rgba, count);
  else
    count_bins_of<3>(bins, rgba, count);
}

// The sum of per-task bins, in task order (integer sums: the same on any
// thread count).
View2dHistogram merge_bins(const std::vector<HistogramBins>& parts, std::uint32_t channels, std::uint64_t key) {
  View2dHistogram h;
  h.key = key;
  h.channels = channels;
  for (const HistogramBins& part : parts)
    for (std::uint32_t c = 0; c < channels; ++c)
      for (std::size_t i = 0; i < 64; ++i) h.bins[c][i] += part[c][i];
  return h;
}

// Where one rebuild pass writes: the display bytes (none: only through a
// step's scratch, for the bins); the texture's premultiplied pixels and the
// histogram's bins when wanted.
struct RebuildTargets {
  std::uint8_t* display = nullptr;
  tk::Color32* texture = nullptr;
  std::vector<HistogramBins>* bins = nullptr;
  std::uint32_t bin_channels = 1;
  // Raised: the blocks not yet begun are skipped (the result is dropped).
  const std::atomic<bool>* cancel = nullptr;
};

// One parallel pass over the image in blocks of pixels.
void rebuild_pass(const Image& image, std::string_view channel, const RebuildTargets& out) {
  const std::size_t n = image.pixel_count();
  const std::size_t blocks = (n + kRebuildBlock - 1) / kRebuildBlock;
  if (out.bins != nullptr) out.bins->assign(blocks, HistogramBins{});
  const std::optional<std::size_t> byte = image.color() ? isolated_byte(channel) : std::nullopt;
  par::for_each_index(blocks, [&](std::size_t b) {
    if (out.cancel != nullptr && out.cancel->load(std::memory_order_relaxed)) return;
    std::array<std::uint8_t, 4 * kRebuildStep> scratch;
    const std::size_t block_end = std::min(n, (b + 1) * kRebuildBlock);
    for (std::size_t first = b * kRebuildBlock; first < block_end; first += kRebuildStep) {
      const std::size_t count = std::min(kRebuildStep, block_end - first);
      std::uint8_t* px = out.display != nullptr ? out.display + 4 * first : scratch.data();
      image_to_rgba8_range(image, first, count, px);
      if (byte) {
        for (std::size_t i = 0; i < count; ++i) {
          std::uint8_t* p = px + 4 * i;
          const std::uint8_t x = p[*byte];
          p[0] = x;
          p[1] = x;
          p[2] = x;
          p[3] = 255;
        }
      }
      if (out.texture != nullptr) {
        // Opaque pixels, the common case, are their own premultiplied form:
        // the step is copied whole, then the others premultiplied.
        static_assert(sizeof(tk::Color32) == 4);
        tk::Color32* t = out.texture + first;
        std::memcpy(static_cast<void*>(t), px, 4 * count);
        // Alpha is the top byte of each pixel word.
        static_assert(std::endian::native == std::endian::little);
        std::uint32_t all = 0xffffffffu;
        for (std::size_t i = 0; i < count; ++i) {
          std::uint32_t word;
          std::memcpy(&word, px + 4 * i, 4);
          all &= word;
        }
        if ((all >> 24) != 255) {
          for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t* p = px + 4 * i;
            if (p[3] != 255) t[i] = tk::Color32::from_unmultiplied(p[0], p[1], p[2], p[3]);
          }
        }
      }
      if (out.bins != nullptr) count_bins((*out.bins)[b], px, count, out.bin_channels);
    }
  });
}

std::uint32_t histogram_channels(const Image& image, std::string_view channel) {
  return !image.color() || channel != "rgba" ? 1 : 3;
}

// What one rebuild makes: the kept pixels (the screenshot image), the
// texture's image and, when asked for, the histogram.
struct View2dRebuild {
  std::uint64_t key = 0;
  bool cancelled = false;
  ViewImage kept;
  tk::ImageData texture;
  std::optional<View2dHistogram> histogram;
};

}  // namespace view2d_detail

struct View2dRebuildJob {
  std::uint64_t key = 0;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::optional<Receiver<view2d_detail::View2dRebuild>> result;
};

struct View2dHistogramJob {
  std::uint64_t key = 0;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  // None: cancelled.
  std::optional<Receiver<std::optional<View2dHistogram>>> result;
};

namespace view2d_detail {

// The rebuild of `in`: into `kept` (resized; its old bytes are all
// overwritten) and `texture_pixels` (empty: allocated here). The same bytes
// whichever thread makes them.
View2dRebuild make_view2d_rebuild(const View2dRebuildInputs& in, std::vector<std::uint8_t> kept,
                                  tk::PixelVector texture_pixels, const std::atomic<bool>* cancel) {
  const Image& image = in.image;
  View2dRebuild out;
  out.key = in.key;
  const std::uint32_t w = image.width(), h = image.height();
  out.kept.width = w;
  out.kept.height = h;
  out.kept.rgba = std::move(kept);
  const std::size_t bytes = image.pixel_count() * 4;
  if (out.kept.rgba.capacity() < bytes) {
    // New storage, on huge pages where the system gives them: a 64 MB
    // buffer of small pages costs the frame that lets it go tens of
    // milliseconds.
    out.kept.rgba = {};
    out.kept.rgba.reserve(bytes);
    tk::advise_large_allocation(out.kept.rgba.data(), bytes);
  }
  out.kept.rgba.resize(bytes);

  RebuildTargets targets;
  targets.display = out.kept.rgba.data();
  targets.cancel = cancel;
  const bool downscaled = std::max(w, h) > in.max_side;
  tk::ImageData texture{w, h, {}};
  if (!downscaled) {
    texture.pixels = std::move(texture_pixels);
    texture.pixels.resize(image.pixel_count());
    targets.texture = texture.pixels.data();
  }
  std::vector<HistogramBins> bins;
  if (in.histogram) {
    targets.bins = &bins;
    targets.bin_channels = histogram_channels(image, in.channel);
  }
  rebuild_pass(image, in.channel, targets);
  if (cancel != nullptr && cancel->load()) {
    out.cancelled = true;
    out.kept = ViewImage{};
    return out;
  }
  if (in.histogram) out.histogram = merge_bins(bins, targets.bin_channels, in.key);
  // Downscaled, the texture comes from a resampled image: the full-size
  // pixels are not read.
  if (downscaled) texture = std::move(view2d_texture_image(image, in.channel, DisplayBytes{}, in.max_side).image);
  out.texture = std::move(texture);
  return out;
}

// Everything of a rebuild but its texture: the kept pixels, the histogram
// and the key.
void install_view2d_pixels(OlvenicApp& app, View2dRebuild& made) {
  View2dCache& cache = app.view2d;
  app.view2d_image = std::move(made.kept);
  if (made.histogram) cache.histogram = std::move(*made.histogram);
  cache.texture_key = made.key;
  cache.wanted.reset();
}

void install_view2d_rebuild(OlvenicApp& app, tk::Context& ctx, View2dRebuild made) {
  View2dCache& cache = app.view2d;
  // A picture small enough to go up at once needs no second texture.
  if (cache.back && made.texture.pixels.size() <= cache.piece_pixels) {
    ctx.textures().free(*cache.back);
    cache.back.reset();
  }
  auto loaded = ctx.load_texture(kView2dTexture, std::move(made.texture), tk::TextureOptions::nearest_repeat());
  if (loaded) cache.texture = *loaded;
  install_view2d_pixels(app, made);
}

}  // namespace view2d_detail

// A picture going up in pieces into the back texture, the view showing the
// previous one until the last piece is up.
struct View2dStagedUpload {
  view2d_detail::View2dRebuild made;
  std::uint32_t rows_done = 0;
};

namespace view2d_detail {

constexpr std::string_view kView2dBackTexture = "view2d-next";

// Forgets a picture going up; the back texture stays for the next one.
void drop_staged_upload(View2dCache& cache, tk::Context&) { cache.staged.reset(); }

// Sends the next rows of the picture going up (all of them when `whole`).
// Once the last are sent, the back texture and the one shown swap places
// and names, and the rest of the rebuild is taken in; until then the next
// frame is asked for.
void upload_staged_piece(OlvenicApp& app, tk::Context& ctx, bool whole) {
  View2dCache& cache = app.view2d;
  View2dStagedUpload& staged = *cache.staged;
  const tk::TextureId back = *cache.back;
  const tk::ImageData& source = staged.made.texture;
  const std::uint32_t w = source.width, h = source.height;
  const std::uint32_t piece_rows =
      whole ? h : static_cast<std::uint32_t>(std::clamp<std::size_t>(cache.piece_pixels / w, 1, h));
  const std::uint32_t rows = std::min(piece_rows, h - staged.rows_done);
  const std::size_t first = std::size_t{staged.rows_done} * w, count = std::size_t{rows} * w;
  // Into the pixels of the last piece once the renderer is done with them.
  tk::PixelVector piece = ctx.textures().spare_pixels(back, count);
  std::copy_n(source.pixels.begin() + static_cast<std::ptrdiff_t>(first), count, piece.begin());
  if (!ctx.textures().patch(back, 0, staged.rows_done, tk::ImageData{w, rows, std::move(piece)})) {
    // Not a texture of this picture any more: the whole image instead.
    View2dRebuild made = std::move(staged.made);
    drop_staged_upload(cache, ctx);
    install_view2d_rebuild(app, ctx, std::move(made));
    return;
  }
  staged.rows_done += rows;
  if (staged.rows_done < h) {
    ctx.request_repaint();
    return;
  }
  if (cache.texture && cache.texture != back && ctx.textures().swap_names(back, *cache.texture)) {
    cache.back = cache.texture;
  } else {
    (void)ctx.textures().rename(back, kView2dTexture);
    cache.back.reset();
  }
  cache.texture = back;
  View2dRebuild made = std::move(staged.made);
  cache.staged.reset();
  install_view2d_pixels(app, made);
}

// Shows a rebuild: a texture of more pixels than one piece goes up over
// the next frames, a smaller one at once.
void take_in_view2d_rebuild(OlvenicApp& app, tk::Context& ctx, View2dRebuild made) {
  View2dCache& cache = app.view2d;
  const tk::ImageData& texture = made.texture;
  if (texture.pixels.size() <= cache.piece_pixels || texture.width == 0 || texture.height == 0) {
    install_view2d_rebuild(app, ctx, std::move(made));
    return;
  }
  // The back texture of the last picture when it has this size (making
  // one costs a renderer about what a whole upload does).
  const tk::TextureMeta* meta = cache.back ? ctx.textures().meta(*cache.back) : nullptr;
  if (meta == nullptr || meta->width != texture.width || meta->height != texture.height) {
    auto made_back = ctx.textures().allocate(kView2dBackTexture, texture.width, texture.height,
                                             tk::TextureOptions::nearest_repeat());
    if (!made_back) {
      install_view2d_rebuild(app, ctx, std::move(made));
      return;
    }
    cache.back = *made_back;
  }
  cache.staged = std::make_shared<View2dStagedUpload>();
  cache.staged->made = std::move(made);
  upload_staged_piece(app, ctx, false);
}

// The rebuild made here, in the frame: into the buffers of the last one.
void rebuild_inline(OlvenicApp& app, tk::Context& ctx, const View2dRebuildInputs& in) {
  View2dCache& cache = app.view2d;
  std::vector<std::uint8_t> kept = app.view2d_image ? std::move(app.view2d_image->rgba) : std::vector<std::uint8_t>{};
  // Written whole: into the pixels of the last upload when the renderer is
  // done with them.
  tk::PixelVector pixels;
  if (std::max(in.image.width(), in.image.height()) <= in.max_side)
    pixels = cache.texture ? ctx.textures().spare_pixels(*cache.texture, in.image.pixel_count())
                           : tk::PixelVector(in.image.pixel_count());
  install_view2d_rebuild(app, ctx, make_view2d_rebuild(in, std::move(kept), std::move(pixels), nullptr));
}

// Starts the rebuild of `in` on the worker; false when no thread started.
bool start_rebuild_job(View2dCache& cache, tk::Context& ctx, const View2dRebuildInputs& in) {
  auto job = std::make_shared<View2dRebuildJob>();
  job->key = in.key;
  auto [sender, receiver] = make_channel<View2dRebuild>();
  std::move_only_function<void()> body = [in, cancel = job->cancel, sender = std::move(sender),
                                          repaint = ctx.repaint_handle()]() mutable {
    try {
      (void)sender.send(make_view2d_rebuild(in, {}, {}, cancel.get()));
    } catch (...) {
      // Out of memory: the channel closes without a word and the frame
      // makes the picture itself.
    }
    repaint.request_repaint();
  };
  const int refused = cache.start_thread ? cache.start_thread("olvenic-view2d", body)
                                         : start_detached_thread_or_error("olvenic-view2d", body);
  if (refused != 0) return false;
  job->result = std::move(receiver);
  cache.job = std::move(job);
  return true;
}

// Rebuilds the texture, the kept pixels and, while it is shown, the
// histogram when the key moved: here for a small image, on the worker for a
// large one, whose result is taken in by a later frame if its key is still
// the one wanted. Until then the previous picture stays.
void refresh_view2d_texture(OlvenicApp& app, tk::Context& ctx, const Image& image, std::uint64_t key,
                            std::uint32_t max_side) {
  View2dCache& cache = app.view2d;
  // No kept pixels: the view showed no image since the texture was made.
  if (cache.texture && cache.texture_key == key && app.view2d_image) {
    if (cache.job) {
      cache.job->cancel->store(true);
      if (cache.job->result->try_recv().status != RecvStatus::Empty) cache.job.reset();
    }
    cache.wanted.reset();
    drop_staged_upload(cache, ctx);
    return;
  }
  const View2dState& state = app.session.package.view_2d;
  if (!cache.wanted || cache.wanted->key != key) {
    View2dRebuildInputs& in = cache.wanted.emplace();
    in.key = key;
    in.image = image;
    in.channel = state.channel;
    in.max_side = max_side;
  }
  cache.wanted->histogram = state.histogram;
  if (cache.staged) {
    if (cache.staged->made.key == key) {
      upload_staged_piece(app, ctx, false);
      return;
    }
    drop_staged_upload(cache, ctx);
  }
  if (cache.job) {
    Received<View2dRebuild> got = cache.job->result->try_recv();
    if (got.status == RecvStatus::Empty) {
      if (cache.job->key != key) cache.job->cancel->store(true);
      return;
    }
    cache.job.reset();
    if (got.status == RecvStatus::Value && !got.value->cancelled && got.value->key == key) {
      take_in_view2d_rebuild(app, ctx, std::move(*got.value));
      return;
    }
  }
  if (image.pixel_count() > kView2dInlinePixels && start_rebuild_job(cache, ctx, *cache.wanted)) return;
  rebuild_inline(app, ctx, *cache.wanted);
}

// The histogram of the display pixels of `image` and `channel` made anew
// (the same bytes as the kept ones), for a worker: none when cancelled.
std::optional<View2dHistogram> count_view2d_histogram(const Image& image, std::string_view channel,
                                                      std::uint64_t key, const std::atomic<bool>* cancel) {
  std::vector<HistogramBins> bins;
  RebuildTargets targets;
  targets.bins = &bins;
  targets.bin_channels = histogram_channels(image, channel);
  targets.cancel = cancel;
  rebuild_pass(image, channel, targets);
  if (cancel != nullptr && cancel->load()) return std::nullopt;
  return merge_bins(bins, targets.bin_channels, key);
}

// Brings the histogram up to the picture shown (key `cache.texture_key`)
// while it is `wanted`: counted here over the kept pixels of a small image;
// for a large one on a worker, from the image itself while it is still the
// one shown (`key` is the wanted texture key), taken in by a later frame,
// the view drawing no histogram until then. A count no longer needed is
// cancelled, and its bins are dropped when they come.
void refresh_view2d_histogram(OlvenicApp& app, tk::Context& ctx, const Image& image, std::string_view channel,
                              std::uint64_t key, bool wanted) {
  View2dCache& cache = app.view2d;
  const std::uint64_t shown = cache.texture_key;
  const bool have = cache.histogram && cache.histogram->key == shown;
  if (cache.histogram_job) {
    View2dHistogramJob& job = *cache.histogram_job;
    Received<std::optional<View2dHistogram>> got = job.result->try_recv();
    if (got.status == RecvStatus::Empty) {
      if (job.key != shown || have) job.cancel->store(true);
      return;
    }
    const std::uint64_t job_key = job.key;
    cache.histogram_job.reset();
    if (got.status == RecvStatus::Value && *got.value && job_key == shown && !have) {
      cache.histogram = std::move(**got.value);
      return;
    }
  }
  if (!wanted || have || !app.view2d_image) return;
  const std::span<const std::uint8_t> kept = app.view2d_image->rgba;
  const bool single = histogram_channels(image, channel) == 1;
  if (kept.size() / 4 > kView2dInlinePixels) {
    if (key != shown) return;  // the picture shown is not of this image
    auto job = std::make_shared<View2dHistogramJob>();
    job->key = shown;
    auto [sender, receiver] = make_channel<std::optional<View2dHistogram>>();
    std::move_only_function<void()> body = [image, channel = std::string(channel), key = shown,
                                            cancel = job->cancel, sender = std::move(sender),
                                            repaint = ctx.repaint_handle()]() mutable {
      try {
        (void)sender.send(count_view2d_histogram(image, channel, key, cancel.get()));
      } catch (...) {
        // Out of memory: the channel closes without a word and a later
        // frame counts the bins itself.
      }
      repaint.request_repaint();
    };
    const int refused = cache.start_thread ? cache.start_thread("olvenic-view2d", body)
                                           : start_detached_thread_or_error("olvenic-view2d", body);
    if (refused == 0) {
      job->result = std::move(receiver);
      cache.histogram_job = std::move(job);
      return;
    }
  }
  cache.histogram = view2d_histogram(kept, single, shown);
}

// The checkerboard over `area` as one quad of a repeating 2 x 2 texture,
// one texel per 8-point square: texels (0, 0) and (1, 1) are squares, the
// other two the backdrop, so rows alternate from the area's top-left corner.
// The texture is made again only when the backdrop colour changes.
void draw_checkerboard(View2dCache& cache, tk::Context& ctx, const tk::Painter& painter, tk::Rect area,
                       tk::Color32 backdrop) {
  if (!(area.height() > 0.0f) || !(area.width() > 0.0f)) return;
  if (!cache.checker || cache.checker_backdrop != backdrop) {
    tk::ImageData tile{2, 2, {kCheckerColour, backdrop, backdrop, kCheckerColour}};
    auto loaded = ctx.load_texture(kView2dChecker, std::move(tile), tk::TextureOptions::nearest_repeat());
    if (!loaded) return;
    cache.checker = *loaded;
    cache.checker_backdrop = backdrop;
  }
  const tk::Vec2 tiles = area.size() / (2.0f * kChecker);
  painter.image(*cache.checker, area, tk::Rect{{0.0f, 0.0f}, {tiles.x, tiles.y}}, tk::Color32::white());
}

void draw_histogram(const tk::Painter& painter, const View2dHistogram& h, tk::Rect canvas) {
  const tk::Rect box{{canvas.max.x - 208.0f, canvas.max.y - 96.0f}, {canvas.max.x - 8.0f, canvas.max.y - 8.0f}};
  painter.rect_filled(box, tk::CornerRadius::same(4.0f), kHistogramBox);
  const float bar = (box.width() - 12.0f) / 64.0f;
  const float tallest = box.height() - 12.0f;
  std::uint32_t m = 1;
  for (std::uint32_t c = 0; c < h.channels; ++c)
    for (const std::uint32_t n : h.bins[c]) m = std::max(m, n);
  const float left = box.min.x + 6.0f, bottom = box.max.y - 6.0f;
  for (std::uint32_t c = 0; c < h.channels; ++c) {
    const tk::Color32 colour = h.channels == 1 ? kSingleBars : kRgbBars[c];
    for (std::size_t i = 0; i < 64; ++i) {
      if (h.bins[c][i] == 0) continue;
      const float height = std::sqrt(static_cast<float>(h.bins[c][i]) / static_cast<float>(m)) * tallest;
      const float x = left + static_cast<float>(i) * bar;
      painter.rect_filled(tk::Rect{{x, bottom - height}, {x + bar, bottom}}, tk::CornerRadius{}, colour);
    }
  }
}

void draw_placeholder(tk::Ui& ui, const ThemeColors& palette) {
  tk::Context& ctx = ui.ctx();
  const tk::Response r = ui.allocate_response(ui.available_size(), tk::Sense::hover());
  set_accessible_label(ctx, r, tk::AccessRole::Image, "2D view");
  const tk::Painter painter = ui.painter();
  painter.rect_filled(r.rect, tk::CornerRadius{}, palette.colors[slot::extreme_fill]);
  auto galley = ctx.layout({std::string(tr("Click a node to show it here")),
                            tk::FontId{12.0f, tk::FontFamily::Proportional}, palette.colors[slot::text_muted]});
  painter.galley(r.rect.center() - galley->size * 0.5f, galley);
}

}  // namespace view2d_detail

DisplayBytes view2d_display_pixels(const Image& image, std::string_view channel) {
  DisplayBytes pixels(image.pixel_count() * 4);  // every byte is written by the pass
  view2d_detail::RebuildTargets targets;
  targets.display = pixels.data();
  view2d_detail::rebuild_pass(image, channel, targets);
  return pixels;
}

std::uint64_t view2d_texture_key(std::uint32_t width, std::uint32_t height, std::string_view channel,
                                 std::uint32_t port, std::uint32_t max_texture_side, std::uint64_t result_key) {
  const std::uint64_t l = channel.size();
  const std::uint64_t c0 = channel.empty() ? 0 : static_cast<unsigned char>(channel[0]);
  const std::uint64_t m = max_texture_side == 0 ? 1 : max_texture_side;
  return (l * 31) ^ std::uint64_t{height} ^ (std::uint64_t{width} << 16) ^ std::rotl(m, 32) ^ result_key ^
         (std::uint64_t{port} * 40503) ^ c0;
}

View2dTextureImage view2d_texture_image(const Image& image, std::string_view channel, const DisplayBytes& full,
                                        std::uint32_t max_side) {
  const std::uint32_t m = max_side == 0 ? 1 : max_side;
  const std::uint32_t w = image.width(), h = image.height();
  View2dTextureImage out;
  if (std::max(w, h) <= m) {
    out.width = w;
    out.height = h;
    if (auto data = tk::ImageData::from_unmultiplied_rgba(w, h, full)) out.image = std::move(*data);
    return out;
  }
  const double scale = static_cast<double>(m) / static_cast<double>(std::max(w, h));
  const auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(static_cast<double>(v) * scale), 1.0, 4294967295.0));
  };
  out.width = side(w);
  out.height = side(h);
  const Image small = resample_image(image, out.width, out.height, false);
  const DisplayBytes pixels = view2d_display_pixels(small, channel);
  if (auto data = tk::ImageData::from_unmultiplied_rgba(out.width, out.height, pixels)) out.image = std::move(*data);
  return out;
}

View2dHistogram view2d_histogram(std::span<const std::uint8_t> rgba, bool single, std::uint64_t key) {
  using namespace view2d_detail;
  const std::uint32_t channels = single ? 1 : 3;
  const std::size_t n = rgba.size() / 4;
  std::vector<HistogramBins> parts((n + kRebuildBlock - 1) / kRebuildBlock);
  par::for_each_index(parts.size(), [&](std::size_t b) {
    const std::size_t first = b * kRebuildBlock;
    count_bins(parts[b], rgba.data() + 4 * first, std::min(kRebuildBlock, n - first), channels);
  });
  return merge_bins(parts, channels, key);
}

void sanitize_image_camera(ImageCamera& camera) {
  camera.zoom = std::isnan(camera.zoom) ? 1.0f : std::clamp(camera.zoom, 0.02f, 64.0f);
  for (float& o : camera.offset) o = std::isnan(o) ? 0.0f : std::clamp(o, -1e9f, 1e9f);
}

void fit_image_camera(ImageCamera& camera, tk::Vec2 canvas_size, float tiles, std::uint32_t width,
                      std::uint32_t height) {
  const float zx = (canvas_size.x - 16.0f) / (tiles * static_cast<float>(width));
  const float zy = (canvas_size.y - 16.0f) / (tiles * static_cast<float>(height));
  camera.zoom = std::max(std::min(zx, zy), 0.01f);
  camera.offset = {0.0f, 0.0f};
}

void wheel_zoom_image_camera(ImageCamera& camera, float scroll, std::optional<tk::Vec2> pointer, tk::Vec2 centre) {
  if (scroll == 0.0f || std::isnan(scroll)) return;
  camera.fit = false;
  const float z0 = camera.zoom;
  camera.zoom = std::clamp(z0 * std::exp(0.003f * scroll), 0.02f, 64.0f);
  if (!pointer) return;
  const float f = camera.zoom / z0 - 1.0f;
  camera.offset[0] -= f * (pointer->x - (centre.x + camera.offset[0]));
  camera.offset[1] -= f * (pointer->y - (centre.y + camera.offset[1]));
}

std::string_view bit_depth_label(OutputFormat format) {
  switch (format) {
    case OutputFormat::U8: return "8";
    case OutputFormat::F16: return "16F";
    case OutputFormat::F32: return "32F";
    case OutputFormat::Inherit:
    case OutputFormat::U16: break;
  }
  return "16";
}

void view2d_status_text(std::string& out, const Image& image, OutputFormat format, bool has_result, float zoom,
                        std::optional<std::array<double, 2>> image_pos) {
  using namespace view2d_detail;
  out.clear();
  append_number(out, image.width());
  out += " x ";
  append_number(out, image.height());
  out += image.color() ? " (RGBA, " : " (L, ";
  out += has_result ? bit_depth_label(format) : std::string_view("16");
  out += "bpc)   ";
  append_number(out, std::llround(static_cast<double>(zoom) * 100.0));
  out += '%';
  if (!image_pos) return;
  const std::uint32_t x = wrap_coordinate(saturating_floor((*image_pos)[0]), image.width());
  const std::uint32_t y = wrap_coordinate(saturating_floor((*image_pos)[1]), image.height());
  out += "   (";
  append_number(out, x);
  out += ", ";
  append_number(out, y);
  out += ")  ";
  const std::size_t index = std::size_t{x} + std::size_t{image.width()} * y;
  const Rgba px = image.pixel_rgba(index);
  if (!image.color()) {
    append_3(out, index < image.pixel_count() ? px[0] : 0.0f);
    return;
  }
  append_3(out, px[0]);
  out += ' ';
  append_3(out, px[1]);
  out += ' ';
  append_3(out, px[2]);
  out += ' ';
  append_3(out, px[3]);
}

void view2d_panel(OlvenicApp& app, tk::Ui& ui) {
  using namespace view2d_detail;
  tk::Context& ctx = ui.ctx();
  const ThemeColors palette = theme_colors(ctx);

  // The toolbar strip, with or without an image.
  tk::BoxFrame strip;
  strip.inner_margin = tk::Margin{6.0f, 6.0f, 3.0f, 3.0f};
  strip.fill = palette.colors[slot::surface];
  strip.show(ui, [&](tk::Ui& inner) {
    inner.set_min_width(inner.available_width());
    // A narrow view wraps the row rather than cutting off its last buttons.
    inner.horizontal_wrapped([&](tk::Ui& row) { view2d_toolbar(app, row); });
  });

  const View2dImage shown = app.session.view_2d_image();
  if (!shown.image) {
    // The view's screenshot is what it shows: no image now, not the last
    // one drawn (of a node since deleted, a cook dropped, another package).
    app.view2d_image.reset();
    app.view2d.wanted.reset();
    if (app.view2d.job) app.view2d.job->cancel->store(true);
    if (app.view2d.histogram_job) app.view2d.histogram_job->cancel->store(true);
    drop_staged_upload(app.view2d, ctx);
    draw_placeholder(ui, palette);
    return;
  }
  const Image& image = *shown.image;
  const View2dState& state = app.session.package.view_2d;
  const NodeResult* result = shown_result(app.session, shown.node);
  const std::uint32_t max_side = std::max<std::uint32_t>(ctx.textures().max_texture_side(), 1);
  const std::uint32_t port = shown.node && state.node == shown.node ? state.port : 0;
  const std::uint64_t key = view2d_texture_key(image.width(), image.height(), state.channel, port, max_side,
                                               result != nullptr ? result->key : 0);
  refresh_view2d_texture(app, ctx, image, key, max_side);

  // The canvas.
  const float height = std::max(ui.available_height() - kStatusHeight, 40.0f);
  const tk::Response canvas = ui.allocate_response({ui.available_width(), height}, tk::Sense::click_and_drag());
  set_accessible_label(ctx, canvas, tk::AccessRole::Image, "2D view");
  const tk::Rect area = canvas.rect;
  const tk::Painter painter = ui.painter().with_clip_rect(area);
  painter.rect_filled(area, tk::CornerRadius{}, palette.colors[slot::extreme_fill]);

  // The camera.
  ImageCamera& camera = app.ui_state.image_camera;
  sanitize_image_camera(camera);
  const float k = state.tiled ? 3.0f : 1.0f;
  if (camera.fit) fit_image_camera(camera, area.size(), k, image.width(), image.height());
  const std::optional<tk::Vec2> hover = ctx.input().pointer().hover_pos();
  if (canvas.hovered) wheel_zoom_image_camera(camera, ctx.input().scroll_delta().y, hover, area.center());
  if (canvas.dragged) {
    camera.fit = false;
    camera.offset[0] += canvas.drag_delta.x;
    camera.offset[1] += canvas.drag_delta.y;
  }
  const tk::Vec2 s{camera.zoom * static_cast<float>(image.width()), camera.zoom * static_cast<float>(image.height())};
  const tk::Vec2 c = area.center() + tk::Vec2{camera.offset[0], camera.offset[1]};
  const tk::Rect image_rect{c - s * (k / 2.0f), c + s * (k / 2.0f)};

  if (image.color() && state.channel == "rgba")
    draw_checkerboard(app.view2d, ctx, painter, image_rect.intersect(area), palette.colors[slot::extreme_fill]);
  if (app.view2d.texture)
    painter.image(*app.view2d.texture, image_rect, tk::Rect{{0.0f, 0.0f}, {k, k}}, tk::Color32::white());
  if (state.tiled)
    painter.rect_stroke(tk::Rect{c - s * 0.5f, c + s * 0.5f}, tk::CornerRadius{}, tk::Stroke{1.0f, kTileOutline},
                        tk::StrokeKind::Outside);
  if (app.view2d.histogram_job || (state.histogram && app.view2d_image &&
                                    (!app.view2d.histogram || app.view2d.histogram->key != app.view2d.texture_key)))
    refresh_view2d_histogram(app, ctx, image, state.channel, key, state.histogram);
  if (state.histogram && app.view2d_image && app.view2d.histogram &&
      app.view2d.histogram->key == app.view2d.texture_key)
    draw_histogram(painter, *app.view2d.histogram, area);

  // The status strip.
  const tk::Rect status{{area.min.x, area.max.y}, {area.max.x, area.max.y + kStatusHeight}};
  const tk::Painter panel_painter = ui.painter();
  panel_painter.rect_filled(status, tk::CornerRadius{}, palette.colors[slot::surface]);
  std::optional<std::array<double, 2>> pos;
  if (canvas.hovered && hover) {
    const double left = static_cast<double>(c.x) - static_cast<double>(s.x) / 2.0;
    const double top = static_cast<double>(c.y) - static_cast<double>(s.y) / 2.0;
    pos = std::array<double, 2>{(static_cast<double>(hover->x) - left) / static_cast<double>(camera.zoom),
                                (static_cast<double>(hover->y) - top) / static_cast<double>(camera.zoom)};
  }
  view2d_status_text(app.view2d.status, image, result != nullptr ? result->settings.format : OutputFormat::Inherit,
                     result != nullptr, camera.zoom, pos);
  auto galley =
      ctx.layout(app.view2d.status, tk::FontId{11.0f, tk::FontFamily::Proportional}, palette.colors[slot::text]);
  panel_painter.galley({status.min.x + 6.0f, status.center().y - galley->size.y * 0.5f}, galley);
  ui.advance_past(status);
}

void settle_view2d(OlvenicApp& app, tk::Context& ctx) {
  using namespace view2d_detail;
  View2dCache& cache = app.view2d;
  if (!cache.wanted) return;
  if (cache.staged) {
    if (cache.staged->made.key == cache.wanted->key) {
      upload_staged_piece(app, ctx, true);
      return;
    }
    drop_staged_upload(cache, ctx);
  }
  if (cache.job) {
    std::optional<View2dRebuild> got = cache.job->result->recv();
    cache.job.reset();
    if (got && !got->cancelled && got->key == cache.wanted->key) {
      install_view2d_rebuild(app, ctx, std::move(*got));
      return;
    }
  }
  const View2dRebuildInputs in = std::move(*cache.wanted);
  rebuild_inline(app, ctx, in);
}

void finish_view2d_rebuild(View2dCache& cache) {
  if (cache.histogram_job) {
    cache.histogram_job->cancel->store(true);
    (void)cache.histogram_job->result->recv();
    cache.histogram_job.reset();
  }
  if (!cache.job) return;
  cache.job->cancel->store(true);
  (void)cache.job->result->recv();
  cache.job.reset();
}

std::string view2d_node_title(OlvenicApp& app) {
  const View2dImage shown = app.session.view_2d_image();
  if (!shown.image) return {};
  const Node* node = view2d_detail::shown_node(app.session, shown.node);
  return node != nullptr ? node_title(app.session.package.document, *node) : std::string();
}

void view2d_tab_title(std::string& out, OlvenicApp& app) {
  append_subject_title(out, view2d_node_title(app), tr("2D View"));
}

tk::ImageData node_thumbnail_image(const Image& image, std::uint32_t side) {
  const std::uint32_t n = std::max<std::uint32_t>(side, 1);
  const DisplayBytes pixels = image_to_rgba8(resample_image(image, n, n, true));
  if (auto data = tk::ImageData::from_unmultiplied_rgba(n, n, pixels)) return std::move(*data);
  return tk::ImageData::filled(n, n, tk::Color32{});
}

}  // namespace olv::gui
