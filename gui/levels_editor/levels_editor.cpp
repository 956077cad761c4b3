/*
 * Runs once per frame for the node shown: the parameters are read into a LevelsValues copy, the
 * input's histogram is fetched or computed, the picture is painted, and then the five handles are
 * placed and their drags handled. Nothing here writes to the node; a drag step becomes a document
 * command, and the new value comes back through read_levels on a later call. The histogram cache
 * in the toolkit's memory is the state that outlives a frame. The scalar and SSE2 binning must
 * agree bin for bin, because one image can pass through both.
 */
#include "gui/levels_editor/levels_editor.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/parallel.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "engine/session.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/style/theme.hpp"
#include "gui/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace levels_editor_detail {

constexpr float kMinWidth = 120.f;
constexpr float kHeight = 140.f;
// Equals half the width of a handle's hit area, so a handle at 0 or 1 still lies wholly inside the
// allocated width.
constexpr float kInset = 7.f;
constexpr float kHistogramHeight = 96.f;
// Two points less than the histogram's height, so the tallest bar stays clear of the top edge.
constexpr float kBarHeight = 94.f;
constexpr std::size_t kCachedHistograms = 8;
constexpr std::uint64_t kHistogramSalt = 0x6c6576656c73ULL;  // "levels"
// Pixels per block of the histogram loop: a fixed size (not a share of the
// threads), small enough that a block's 32-bit counts cannot overflow.
constexpr std::size_t kBlockPixels = 1u << 16;

struct Handle {
  std::string_view param;
  bool output_row;
  tk::Color32 fill;
};
// The position in this table is the index that handle_value, handle_position, dragged_value and
// kLevelHandleNames go by, so reorder all of them together. The mid handle comes last and is
// painted over the input ends when they meet.
constexpr std::array<Handle, 5> kHandles{{
    {"in_low", false, tk::Color32::rgb(8, 8, 8)},
    {"in_high", false, tk::Color32::rgb(255, 255, 255)},
    {"out_low", true, tk::Color32::rgb(8, 8, 8)},
    {"out_high", true, tk::Color32::rgb(255, 255, 255)},
    {"in_mid", false, tk::Color32::rgb(128, 128, 128)},
}};

// A ring of slots: `next` is the one to overwrite, so the entry inserted first goes first, however
// recently it was used. A null histogram marks an unused slot, whatever its key holds.
struct HistogramCache {
  std::array<std::uint64_t, kCachedHistograms> keys{};
  std::array<std::shared_ptr<const Histogram>, kCachedHistograms> histograms{};
  std::size_t next = 0;
};

// Folds v into the running hash h. The order of calls matters: the cook key goes in first and the
// output index second, which gives the outputs of one node different keys.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h ^ (h >> 29);
}

// Each accessor is dereferenced unchecked because the switch has already matched its kind. An
// integer beyond 2^24 may be rounded on its way to float.
std::optional<float> level_of(const Value& v) {
  float f;
  switch (v.kind()) {
    case ValueKind::Float: f = *v.as_float(); break;
    case ValueKind::Float2: f = (*v.as_float2())[0]; break;
    case ValueKind::Float3: f = (*v.as_float3())[0]; break;
    case ValueKind::Float4: f = (*v.as_float4())[0]; break;
    case ValueKind::Color: f = (*v.as_color())[0]; break;
    case ValueKind::Int: f = static_cast<float>(*v.as_int()); break;
    case ValueKind::Bool: f = *v.as_bool() ? 1.f : 0.f; break;
    case ValueKind::Enum: f = static_cast<float>(*v.as_enum()); break;
    default: return std::nullopt;
  }
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

float read_level(const Node& node, std::string_view name, float fallback) {
  const auto it = node.params.find(name);
  if (it == node.params.end()) return fallback;
  return level_of(it->second).value_or(fallback);
}

float handle_value(const LevelsValues& l, std::size_t i) {
  switch (i) {
    case 0: return l.in_low;
    case 1: return l.in_high;
    case 2: return l.out_low;
    case 3: return l.out_high;
    default: return l.in_mid;
  }
}

// The mid value is a fraction of the input range, so it has to be mapped back onto the axis: with
// in_low 0.2, in_high 0.8 and in_mid 0.25 the handle stands at 0.2 + 0.6 × 0.25 = 0.35. The other
// values are returned unclamped.
float handle_position(const LevelsValues& l, std::size_t i) {
  if (i == 4) return std::clamp(l.in_low + (l.in_high - l.in_low) * l.in_mid, 0.f, 1.f);
  return handle_value(l, i);
}

// The value a drag to pointer value v sets.
float dragged_value(const LevelsValues& l, std::size_t i, float v) {
  switch (i) {
    // With in_low 0.2 and in_high 0.5, a pointer at 0.7 gives 0.496. The floor at 0 is applied
    // last, so it wins when the upper end is itself below 0.004.
    case 0: return std::max(std::min(v, std::max(l.in_low, l.in_high) - 0.004f), 0.f);
    case 1: return std::min(std::max(v, std::min(l.in_low, l.in_high) + 0.004f), 1.f);
    // The inverse of handle_position: with the ends at 0.2 and 0.8, a pointer at 0.35 gives 0.15 /
    // 0.6 = 0.25. Swapped ends work too, since both differences change sign.
    case 4: {
      const float d = l.in_high - l.in_low;
      if (std::fabs(d) < 1e-6f) return 0.5f;
      return std::clamp((v - l.in_low) / d, 0.01f, 0.99f);
    }
    default: return v;
  }
}

// The histogram of the node's "input" image from the latest cook, cached;
// null when the input has no image.
std::shared_ptr<const Histogram> input_histogram(AppShell& app, tk::Context& ctx, const Node& node) {
  const Session& s = app.session;
  const auto& package = s.package;
  if (package.active_graph >= package.document.graphs.size()) return nullptr;
  // Cook results are looked up by node id below, so they are used only when they were cooked from
  // the graph being shown.
  if (s.cooked_graph != package.active_graph) return nullptr;
  const Graph& graph = package.document.graphs[package.active_graph];
  const Connection* wire = nullptr;
  for (const Connection& c : graph.connections)
    if (c.to == node.id && c.toPort == "input") {
      wire = &c;
      break;
    }
  if (wire == nullptr) return nullptr;
  // A wire names its source port, but the cooked outputs are stored by position, so the name is
  // turned into an index first.
  const std::vector<std::string> ports = s.node_output_ports(wire->from);
  const auto port = std::find(ports.begin(), ports.end(), wire->fromPort);
  if (port == ports.end()) return nullptr;
  const std::size_t index = static_cast<std::size_t>(port - ports.begin());
  const auto record = s.cook_result.nodes.find(wire->from);
  if (record == s.cook_result.nodes.end() || !record->second.outputs) return nullptr;
  const std::vector<NodeOutput>& outputs = *record->second.outputs;
  if (index >= outputs.size()) return nullptr;
  const Image* image = std::get_if<Image>(&outputs[index]);
  if (image == nullptr) return nullptr;

  // The pixels themselves are never compared: an equal key is taken to mean the same image.
  const std::uint64_t key = mix(mix(kHistogramSalt, record->second.key), index);
  const tk::Id cache_id = tk::Id::of("levels-histogram-cache");
  HistogramCache* cache = ctx.data().get<HistogramCache>(cache_id);
  if (cache == nullptr) {
    ctx.data().insert(cache_id, HistogramCache{});
    cache = ctx.data().get<HistogramCache>(cache_id);
  }
  for (std::size_t i = 0; i < kCachedHistograms; ++i)
    if (cache->histograms[i] && cache->keys[i] == key) return cache->histograms[i];
  // Binning happens inside the frame that first meets the image. The result is shared, so a
  // caller's histogram stays alive after its slot is overwritten.
  auto made = std::make_shared<const Histogram>(compute_histogram(*image));
  cache->keys[cache->next] = key;
  cache->histograms[cache->next] = made;
  cache->next = (cache->next + 1) % kCachedHistograms;
  return made;
}

void draw_histogram(const tk::Painter& p, const Histogram& h, tk::Rect rect) {
  // The scale ignores bins 0 and 255 at first, so that large areas of pure black or white do not
  // flatten the rest. With an inner peak of 200, a bin of 50 is drawn 23.5 high, and a black bin
  // of 1000 is capped at 94. The end bins set the scale only when all others are empty.
  std::uint32_t scale = 0;
  for (std::uint32_t c = 0; c < h.channels; ++c)
    for (std::size_t b = 1; b < 255; ++b) scale = std::max(scale, h.bins[c][b]);
  if (scale == 0)
    for (std::uint32_t c = 0; c < h.channels; ++c)
      for (std::size_t b = 0; b < 256; ++b) scale = std::max(scale, h.bins[c][b]);
  if (scale == 0) scale = 1;
  const std::array<tk::Color32, 3> colours = h.channels == 1
                                                 ? std::array<tk::Color32, 3>{tk::Color32::rgb(184, 184, 184)}
                                                 : std::array<tk::Color32, 3>{tk::Color32::premultiplied(97, 35, 35, 110),
                                                                              tk::Color32::premultiplied(35, 90, 41, 110),
                                                                              tk::Color32::premultiplied(35, 55, 104, 110)};
  const float w = rect.width();
  // Below a width of 256 the bars keep one point and overlap their neighbours, instead of thinning
  // out.
  const float bar = std::max(w / 256.f, 1.f);
  for (std::uint32_t c = 0; c < std::min<std::uint32_t>(h.channels, 3); ++c)
    for (std::size_t b = 0; b < 256; ++b) {
      const std::uint32_t n = h.bins[c][b];
      if (n == 0) continue;
      const float x = rect.min.x + static_cast<float>(b) * w / 256.f;
      const float height = std::min(static_cast<float>(n) / static_cast<float>(scale), 1.f) * kBarHeight;
      p.rect_filled(tk::Rect{{x, rect.max.y - height}, {x + bar, rect.max.y}}, {}, colours[c]);
    }
}

void draw_ramp(const tk::Painter& p, tk::Rect r) {
  auto mesh = std::make_shared<tk::Mesh>();
  const tk::Color32 black = tk::Color32::rgb(0, 0, 0), white = tk::Color32::rgb(255, 255, 255);
  // Corners run from the top left by way of the right side; the colours differ only between left
  // and right, so interpolation gives a horizontal gradient. The two triangles share the diagonal
  // from corner 0 to corner 2.
  mesh->vertices = {{r.min, {}, black}, {{r.max.x, r.min.y}, {}, white}, {r.max, {}, white}, {{r.min.x, r.max.y}, {}, black}};
  mesh->indices = {0, 1, 2, 0, 2, 3};
  p.add(tk::MeshShape{std::move(mesh)});
}

#if defined(__SSE2__)
// `level_bin` of four samples at once, by the same steps.
inline void level_bins4(const float* p, std::uint32_t* out) {
  // An unaligned load, as a pixel's address need not be a multiple of 16.
  const __m128 v = _mm_loadu_ps(p);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  // The comparison yields an all-ones mask or zero per lane, so the AND keeps v or gives 0; NaN
  // compares false and becomes 0.
  __m128 c = _mm_and_ps(_mm_cmpgt_ps(v, zero), v);
  const __m128 below_one = _mm_cmplt_ps(c, one);
  const __m128 finite_top = _mm_and_ps(_mm_cmplt_ps(c, inf), one);
  // Picks c where it is below one, otherwise 1, or 0 for infinity.
  c = _mm_or_ps(_mm_and_ps(below_one, c), _mm_andnot_ps(below_one, finite_top));
  const __m128 f = _mm_mul_ps(c, _mm_set1_ps(255.f));
  const __m128i i = _mm_cvttps_epi32(f);
  // As an integer a true mask is −1, so subtracting it adds one. For 0.5 the product is 127.5,
  // truncated to 127 with a remainder of 0.5, which gives bin 128.
  const __m128 up = _mm_cmpge_ps(_mm_sub_ps(f, _mm_cvtepi32_ps(i)), _mm_set1_ps(0.5f));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_sub_epi32(i, _mm_castps_si128(up)));
}
#endif

}  // namespace levels_editor_detail

LevelsValues read_levels(const Node& node) {
  using levels_editor_detail::read_level;
  // The order is that of the struct's fields, with mid between low and high. The fallbacks
  // together make the curve the identity.
  return {read_level(node, "in_low", 0.f), read_level(node, "in_mid", 0.5f), read_level(node, "in_high", 1.f),
          read_level(node, "out_low", 0.f), read_level(node, "out_high", 1.f)};
}

std::uint32_t level_bin(float v) noexcept {
  // Written without branches (the loop over an image runs this per sample):
  // negatives, zero and NaN fail `v > 0`; +inf fails `v < inf`.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float c = v > 0.f ? v : 0.f;
  c = c < 1.f ? c : (c < kInf ? 1.f : 0.f);
  // c is at most 1, so f is at most 255; there the remainder is 0 and the bin cannot reach 256.
  const float f = c * 255.f;
  const auto i = static_cast<std::uint32_t>(f);
  return i + static_cast<std::uint32_t>(f - static_cast<float>(i) >= 0.5f);  // the difference is exact
}

Histogram compute_histogram(const Image& image) {
  using levels_editor_detail::kBlockPixels;
  Histogram h;
  h.channels = image.color() ? 3 : 1;
  const std::span<const float> px = image.pixels();
  const std::size_t stride = image.channels();
  // Rounded up, so that an incomplete last pixel still counts.
  const std::size_t pixels = (px.size() + stride - 1) / stride;
  const std::size_t blocks = (pixels + kBlockPixels - 1) / kBlockPixels;
  // Each block counts into four interleaved sets, so that neighbouring
  // samples falling into one bin do not wait on each other's increments.
  using Counts = std::array<std::array<std::uint32_t, 256>, 3>;
  using BlockCounts = std::array<Counts, 4>;
  // One slot per block, written by that block alone, so the workers need no lock.
  std::vector<Counts> partial(blocks);
  const std::uint32_t channels = h.channels;
  par::for_each_index(blocks, [&](std::size_t b) {
    BlockCounts c;
    for (Counts& set : c)
      for (auto& row : set) row.fill(0);
    const std::size_t first = b * kBlockPixels, last = std::min(pixels, first + kBlockPixels);
    std::size_t i = first;
    if (channels == 1) {
      for (; i + 4 <= last; i += 4) {
        ++c[0][0][level_bin(px[i])];
        ++c[1][0][level_bin(px[i + 1])];
        ++c[2][0][level_bin(px[i + 2])];
        ++c[3][0][level_bin(px[i + 3])];
      }
      for (; i < last; ++i) ++c[0][0][level_bin(px[i])];
    } else {
      // The paired loop reads eight floats for two pixels and takes the second pixel from offset
      // 4, which relies on colour images having four components. It stops at the last complete
      // pixel to stay within the buffer.
      const std::size_t whole = px.size() / stride;  // pixels with every component present
      const std::size_t end = std::min(last, whole);
#if defined(__SSE2__)
      alignas(16) std::uint32_t bins[8];
      for (; i + 2 <= end; i += 2) {
        const float* p = px.data() + i * stride;
        levels_editor_detail::level_bins4(p, bins);
        levels_editor_detail::level_bins4(p + 4, bins + 4);
        // Lanes 3 and 7 are alpha and are skipped. Two pixels in a row put the same channel into
        // different sets, for example red into sets 0 and 3.
        ++c[0][0][bins[0]];
        ++c[1][1][bins[1]];
        ++c[2][2][bins[2]];
        ++c[3][0][bins[4]];
        ++c[0][1][bins[5]];
        ++c[1][2][bins[6]];
      }
#else
      for (; i + 2 <= end; i += 2) {
        const float* p = px.data() + i * stride;
        ++c[0][0][level_bin(p[0])];
        ++c[1][1][level_bin(p[1])];
        ++c[2][2][level_bin(p[2])];
        ++c[3][0][level_bin(p[4])];
        ++c[0][1][level_bin(p[5])];
        ++c[1][2][level_bin(p[6])];
      }
#endif
      // Takes the odd pixel the paired loop leaves over as well as an incomplete one.
      for (; i < last; ++i) {
        const std::size_t at = i * stride;
        for (std::size_t k = 0; k < 3; ++k)  // a trailing partial pixel: missing components read as 0
          ++c[k][k][level_bin(at + k < px.size() ? px[at + k] : 0.f)];
      }
    }
    Counts& out = partial[b];
    for (std::size_t ch = 0; ch < 3; ++ch)
      for (std::size_t bin = 0; bin < 256; ++bin)
        out[ch][bin] = c[0][ch][bin] + c[1][ch][bin] + c[2][ch][bin] + c[3][ch][bin];
  });
  for (std::uint32_t ch = 0; ch < channels; ++ch)
    for (std::size_t bin = 0; bin < 256; ++bin) {
      // Summed in 64 bits before the cap: 65536 full blocks of one value make 2^32, which would
      // wrap to 0 in 32 bits.
      std::uint64_t sum = 0;
      for (const Counts& c : partial) sum += c[ch][bin];
      h.bins[ch][bin] = static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
    }
  return h;
}

float levels_transfer(const LevelsValues& l, float x) noexcept {
  const float d = l.in_high - l.in_low;
  float t;
  // With the ends practically equal the curve becomes a step at in_high, which avoids dividing by
  // almost zero.
  if (std::fabs(d) < 1e-6f)
    t = x >= l.in_high ? 1.f : 0.f;
  else
    t = std::clamp((x - l.in_low) / d, 0.f, 1.f);
  if (!std::isfinite(t)) t = 0.f;
  // The exponent is chosen so that in_mid maps to one half. For in_mid 0.25 it is 0.5, and 0.25 to
  // the power 0.5 is 0.5. The clamp keeps the logarithm away from 0 and infinity.
  const float g = -std::log(2.f) / std::log(std::clamp(l.in_mid, 0.001f, 0.999f));
  float y = l.out_low + (l.out_high - l.out_low) * std::pow(t, g);
  // Tested before the clamp, because std::clamp would let NaN through.
  if (!std::isfinite(y)) return 0.f;
  return std::clamp(y, 0.f, 1.f);
}

void levels_editor(AppShell& app, tk::Ui& ui, const Node& node) {
  using namespace levels_editor_detail;
  tk::Context& ctx = ui.ctx();
  const ThemeColors theme = theme_colors(ctx);
  // A copy, so all handles of this frame are measured against the same values, even after one of
  // them has run a command.
  const LevelsValues levels = read_levels(node);
  const float width = std::max(ui.available_width(), kMinWidth);
  const tk::Response area = ui.allocate_response({width, kHeight}, tk::Sense::hover());
  const tk::Rect r = area.rect;
  const tk::Painter p = ui.painter().with_clip_rect(r.expand(2.f));
  const tk::Rect hist{{r.min.x + kInset, r.min.y}, {r.max.x - kInset, r.min.y + kHistogramHeight}};
  const float wh = hist.width();
  const auto x_of = [&](float v) { return hist.min.x + v * wh; };

  p.rect_filled(hist, tk::CornerRadius::same(2.f), tk::Color32::rgb(22, 22, 22));
  if (auto h = input_histogram(app, ctx, node))
    draw_histogram(p, *h, hist);
  else
    p.text(hist.center(), tk::Align2::center_center(), tr("Connect an input to see its histogram"),
           tk::FontId{10.5f, tk::FontFamily::Proportional}, theme.colors[slot::text_muted]);

  const tk::Color32 shade = tk::Color32::black_alpha(120);
  // Sorted, so that the shading covers the outside of the range when the ends are swapped.
  const float lo = std::min(levels.in_low, levels.in_high), hi = std::max(levels.in_low, levels.in_high);
  p.rect_filled(tk::Rect{hist.min, {x_of(lo), hist.max.y}}, {}, shade);
  p.rect_filled(tk::Rect{{x_of(hi), hist.min.y}, hist.max}, {}, shade);

  std::vector<tk::Vec2> curve;
  curve.reserve(97);
  for (int k = 0; k <= 96; ++k) {
    const float x = k == 96 ? 1.f : static_cast<float>(k) / 96.f;
    curve.push_back({x_of(x), hist.max.y - levels_transfer(levels, x) * kHistogramHeight});
  }
  p.line(std::move(curve), tk::Stroke{1.5f, theme.colors[slot::accent]});
  p.rect_stroke(hist, tk::CornerRadius::same(2.f), tk::Stroke{1.f, tk::Color32::rgb(64, 64, 64)});
  draw_ramp(p, tk::Rect{{hist.min.x, hist.max.y + 18.f}, {hist.max.x, hist.max.y + 28.f}});

  for (std::size_t i = 0; i < kHandles.size(); ++i) {
    const Handle& handle = kHandles[i];
    // A stored value outside 0..1 parks its handle at the edge, while the hover text still shows
    // the real number.
    const float x = x_of(std::clamp(handle_position(levels, i), 0.f, 1.f));
    // Input handles hang just below the histogram; output handles sit below the ramp, which spans
    // 18 to 28 points under it.
    const float y = hist.max.y + (handle.output_row ? 30.f : 2.f);
    const bool driven = node.bindings.contains(handle.param) || node.functions.contains(handle.param);
    // Built from the node and the handle's index, not from the position, so a drag keeps its
    // handle while that moves.
    const tk::Id id = tk::Id::of("levels-handle").with(static_cast<std::uint64_t>(node.id)).with(static_cast<std::uint64_t>(i));
    tk::Response hr = ui.interact(tk::Rect{{x - 7.f, y - 1.f}, {x + 7.f, y + 12.f}}, id,
                                  driven ? tk::Sense::hover() : tk::Sense::drags());
    set_accessible_label(ctx, hr, AccessRole::Slider, kLevelHandleNames[i]);
    const bool active = hr.hovered || hr.dragged;
    p.convex_polygon({{x, y}, {x + 6.f, y + 9.6f}, {x - 6.f, y + 9.6f}}, handle.fill,
                     active ? tk::Stroke{1.5f, theme.colors[slot::accent]} : tk::Stroke{1.f, tk::Color32::rgb(16, 16, 16)});
    if (hr.dragged && !driven) {
      if (const auto pointer = hr.interact_pointer_pos) {
        float v = (pointer->x - hist.min.x) / std::max(wh, 1.f);
        v = std::isfinite(v) ? std::clamp(v, 0.f, 1.f) : 0.f;
        v = dragged_value(levels, i, v);
        // Compared with the stored value, not with the handle's position, since the two differ for
        // mid. A pointer held still therefore runs no further commands once its value is stored.
        if (std::fabs(v - handle_value(levels, i)) > 1e-5f) {
          JsonObject args;
          args.insert_or_assign("id", Json(static_cast<std::uint64_t>(node.id)));
          args.insert_or_assign("param", Json(handle.param));
          args.insert_or_assign("value", std::isfinite(v) ? Json(static_cast<double>(v)) : Json());
          run_document_command(app, "graph.node.param", Json(std::move(args)));
        }
      }
    }
    char value[32];
    // Shows the value from the start of the frame, and for mid the stored fraction. A huge number
    // is cut to the buffer's size.
    std::snprintf(value, sizeof value, "%.3f", static_cast<double>(handle_value(levels, i)));
    std::string tip(tr(kLevelHandleNames[i]));
    tip.append(": ").append(value);
    tk::on_hover_text(ui, hr, tip);
  }
}

}  // namespace olv::gui
