#include "vrell-libs/toolkit/core/context.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "vrell-libs/toolkit/core/constants.hpp"

namespace vrell::tk {

struct RepaintHandle::Shared {
  std::mutex mutex;
  std::optional<double> after;  // smallest requested delay since the last frame
  std::function<void(double)> waker;
};

void RepaintHandle::request_repaint_after(double seconds) const {
  if (!shared_) return;
  if (!(seconds >= 0.0)) seconds = 0.0;
  std::function<void(double)> waker;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->after = shared_->after ? std::min(*shared_->after, seconds) : seconds;
    waker = shared_->waker;
  }
  if (waker) waker(seconds);
}

namespace {

// The most point lists of finished paths kept for the next frame.
constexpr std::size_t kMaxSparePointLists = 4096;

struct WidgetRecord {
  Id id;
  Rect rect;  // already clipped
  LayerId layer;
  Sense sense;
  bool enabled = true;
  // What happened this frame, for accessibility events.
  bool clicked = false, double_clicked = false, triple_clicked = false, gained_focus = false, changed = false;
};

struct Click {
  Id id;
  PointerButton button;
  int count;
};

// A map for per-frame bookkeeping: entries in insertion order, found
// through an open-addressing table. `clear` keeps the memory, so that a
// steady frame allocates nothing.
template <class K, class V>
class FlatMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  iterator find(const K& k) {
    const std::uint32_t i = lookup(k);
    return i == kNone ? items_.end() : items_.begin() + i;
  }
  const_iterator find(const K& k) const {
    const std::uint32_t i = lookup(k);
    return i == kNone ? items_.end() : items_.begin() + i;
  }
  bool contains(const K& k) const { return lookup(k) != kNone; }
  std::pair<iterator, bool> try_emplace(const K& k, V v) {
    if (const std::uint32_t i = lookup(k); i != kNone) return {items_.begin() + i, false};
    if ((items_.size() + 1) * 2 > slots_.size()) grow();
    items_.emplace_back(k, std::move(v));
    place(static_cast<std::uint32_t>(items_.size() - 1));
    return {items_.end() - 1, true};
  }
  std::pair<iterator, bool> emplace(const K& k, V v) { return try_emplace(k, std::move(v)); }
  V& operator[](const K& k) { return try_emplace(k, V{}).first->second; }
  void clear() {
    items_.clear();
    std::fill(slots_.begin(), slots_.end(), 0u);
  }

 private:
  static constexpr std::uint32_t kNone = ~0u;
  std::size_t home(const K& k) const {
    // Spread the hash; ids are hashes already, but layer ids mix in bits.
    std::uint64_t h = static_cast<std::uint64_t>(std::hash<K>{}(k));
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h) & (slots_.size() - 1);
  }
  std::uint32_t lookup(const K& k) const {
    if (slots_.empty()) return kNone;
    for (std::size_t h = home(k);; h = (h + 1) & (slots_.size() - 1)) {
      const std::uint32_t slot = slots_[h];
      if (slot == 0) return kNone;
      if (items_[slot - 1].first == k) return slot - 1;
    }
  }
  void place(std::uint32_t index) {
    std::size_t h = home(items_[index].first);
    while (slots_[h] != 0) h = (h + 1) & (slots_.size() - 1);
    slots_[h] = index + 1;
  }
  void grow() {
    slots_.assign(std::max<std::size_t>(16, slots_.size() * 2), 0u);
    for (std::uint32_t i = 0; i < items_.size(); ++i) place(i);
  }
  std::vector<value_type> items_;
  std::vector<std::uint32_t> slots_;
};

}  // namespace

// What each viewport has of its own. While a viewport's frame runs, these
// live in the context's fields (so the code of one window needs no
// indirection); the parked viewports keep theirs here.
struct ViewState {
  InputState input;
  Rect screen_rect = Rect::from_min_size({0, 0}, {1280, 720});
  float native_ppp = 1.f;
  std::vector<WidgetRecord> widgets, prev_widgets;
  FlatMap<Id, std::size_t> widget_index, prev_widget_index;
  std::array<std::vector<Id>, kOrderCount> z_order;
  FlatMap<LayerId, Rect> areas, prev_areas;
  FlatMap<LayerId, std::vector<ClippedShape>> shapes;
  std::optional<LayerId> modal, prev_modal;
  std::array<Id, kPointerButtons> press_id{};
  Id drag_id;
  PointerButton drag_button = PointerButton::Primary;
  Id drag_started_id, drag_stopped_id;
  Vec2 drag_stop_delta;
  std::vector<Click> clicks;
  Id hover_hit;
  std::array<bool, kPointerButtons> pressed_this_frame{};
  std::array<std::optional<Vec2>, kPointerButtons> press_pos{};
  std::array<Id, kPointerButtons> released_id{};
  std::array<Response::Release, kPointerButtons> release{};
  int focus_move = 0;
  bool focus_moved = false;
  Id last_focusable;
  bool take_next_focusable = false;
  Id first_focusable, prev_last_focusable;
  std::vector<AccessNode> nodes;
  std::size_t node_count = 0;
  FlatMap<Id, std::size_t> node_index;
  std::vector<Id> parent_stack;
  PlatformOutput platform;
  FullOutput recycled;
  std::uint64_t last_frame = 0;
};

struct Context::Impl {
  std::unique_ptr<FrameClock> clock;
  // The input's time is the clock's less the time scripted frames did not
  // take (see RawInput::scripted); it never decreases.
  double clock_lag = 0.0;
  std::optional<double> last_frame_time;
  double frame_time(bool scripted) {
    const double now = clock->now();
    double t = now - clock_lag;
    if (scripted && last_frame_time) {
      t = *last_frame_time + constants::kDefaultFrameTime;
      clock_lag = now - t;
    }
    if (last_frame_time) t = std::max(t, *last_frame_time);
    last_frame_time = t;
    return t;
  }
  std::uint64_t frame_nr = 0;
  bool in_frame = false;
  InputState input;
  Rect screen_rect = Rect::from_min_size({0, 0}, {1280, 720});
  float native_ppp = 1.f;
  float zoom = 1.f;
  std::optional<float> pending_zoom;

  Style style;
  std::shared_ptr<TextBackend> fonts = std::make_shared<FixedAdvanceText>();
  // Galleys laid out this frame and the previous one, by job.
  struct CachedGalley {
    std::shared_ptr<const Galley> galley;
    // The text asked for: an elided galley holds its shortened text.
    std::string text;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<std::uint64_t, CachedGalley> galleys;
  std::uint64_t fonts_generation = 0;
  IdTypeMap data;
  // The texture registry, shared with the application's other windows; the
  // font atlas is this context's own and travels beside it.
  std::shared_ptr<TextureManager> textures = std::make_shared<TextureManager>();
  std::vector<TextureUpload> atlas_changes;

  // The text backend's atlas changes, pending until the frame's output; a
  // whole image makes the changes before it moot.
  void take_atlas_changes() {
    const std::size_t before = atlas_changes.size();
    if (!fonts->take_atlas_changes(atlas_changes)) return;
    for (std::size_t i = atlas_changes.size(); i-- > before;) {
      if (atlas_changes[i].offset) continue;
      atlas_changes.erase(atlas_changes.begin(), atlas_changes.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    for (TextureUpload& u : atlas_changes) u.id = TextureManager::kFontAtlas;
  }
  bool release_seen = false;  // a button was released last frame (drag payloads)

  // Widgets of this frame and of the previous one, in registration order.
  std::vector<WidgetRecord> widgets, prev_widgets;
  FlatMap<Id, std::size_t> widget_index, prev_widget_index;

  // Layers: z-order per order (bottom first), areas this and last frame.
  std::array<std::vector<Id>, kOrderCount> z_order;
  FlatMap<LayerId, Rect> areas, prev_areas;
  // Shapes per layer; the lists are emptied, not dropped, between frames.
  FlatMap<LayerId, std::vector<ClippedShape>> shapes;
  std::optional<LayerId> modal, prev_modal;

  // Pointer interaction.
  std::array<Id, kPointerButtons> press_id{};  // widget a held button was pressed on
  Id drag_id;                                   // widget being dragged
  PointerButton drag_button = PointerButton::Primary;
  Id drag_started_id, drag_stopped_id;
  Vec2 drag_stop_delta;
  std::vector<Click> clicks;
  Id hover_hit;  // topmost interactive widget under the pointer (previous frame's layout)
  bool pressed_this_frame[kPointerButtons] = {};
  std::array<std::optional<Vec2>, kPointerButtons> press_pos{};
  // The widget whose press each button released this frame, and where.
  std::array<Id, kPointerButtons> released_id{};
  std::array<Response::Release, kPointerButtons> release{};

  // Focus.
  Id focus;
  Id pending_gained, pending_lost;
  bool focus_seen = false;  // the focused widget called interact this frame
  std::uint64_t focused_draws = 0;  // calls of interact by the focused widget, ever
  Rect focused_rect;                // its rectangle at the last of them
  std::uint64_t focus_set_frame = 0;
  int focus_move = 0;       // +1 / -1: Tab / Shift+Tab this frame
  bool focus_moved = false;
  Id last_focusable;        // the focusable widget before the focused one
  bool take_next_focusable = false;
  Id first_focusable, prev_last_focusable;
  // Open focus scopes, innermost last: the focusable widget before each,
  // its first and last own ones, and whether one of them has the focus.
  struct FocusScope {
    Id outer_last, first, last;
    bool holds_focus = false;
  };
  std::vector<FocusScope> focus_scopes;

  // Popups, and the viewport each was opened in.
  std::vector<Id> popups;
  std::vector<ViewportId> popup_views;

  // Viewports: the one running, the ones it is nested in, and the parked
  // state of every other one. Ids asked for this frame (`unique_id`).
  ViewportId view = ViewportId::root();
  std::vector<ViewportId> view_stack;
  int refused_views = 0;
  std::unordered_map<ViewportId, std::unique_ptr<ViewState>> parked;
  // Ids asked for this frame and how often: an open-addressing table (a
  // power of two of slots, key 0 free) whose storage is kept from frame to
  // frame.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> id_slots = std::vector<std::pair<std::uint64_t, std::uint32_t>>(256);
  std::size_t id_count = 0;

  std::uint32_t& id_uses(Id id) {
    if ((id_count + 1) * 2 > id_slots.size()) {
      std::vector<std::pair<std::uint64_t, std::uint32_t>> old(id_slots.size() * 2);
      old.swap(id_slots);
      id_count = 0;
      for (const auto& [k, n] : old)
        if (k != 0) id_uses(Id::from_raw(k)) = n;
    }
    const std::size_t mask = id_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(id.value()) & mask;; i = (i + 1) & mask) {
      auto& slot = id_slots[i];
      if (slot.first == id.value()) return slot.second;
      if (slot.first == 0) {
        slot = {id.value(), 0};
        ++id_count;
        return slot.second;
      }
    }
  }

  // Accessibility.
  // The frame's nodes are the first `node_count`; the rest are kept for
  // reuse (with their strings' memory).
  std::vector<AccessNode> nodes;
  std::size_t node_count = 0;
  FlatMap<Id, std::size_t> node_index;
  // The output handed back by the caller, refilled by `end_frame`.
  FullOutput recycled;
  // Point lists of that output's paths, cleared, for the next frame's
  // small polygons (see `path_points`).
  std::vector<std::vector<Vec2>> spare_points;
  std::vector<Id> parent_stack;
  std::vector<Id> access_clicks;
  std::vector<ev::AccessRequest> queued_requests;

  PlatformOutput platform;
  std::optional<double> repaint_after;
  bool request_repaint_now = false;
  OperatingSystem os = OperatingSystem::Linux;
  std::shared_ptr<RepaintHandle::Shared> repaint = std::make_shared<RepaintHandle::Shared>();

  float ppp() const { return native_ppp * zoom; }

  ViewState& parked_of(ViewportId v) {
    auto& p = parked[v];
    if (!p) p = std::make_unique<ViewState>();
    return *p;
  }

  // Exchanges the running viewport's fields with `v`.
  void swap_view(ViewState& v) {
    using std::swap;
    swap(input, v.input);
    swap(screen_rect, v.screen_rect);
    swap(native_ppp, v.native_ppp);
    swap(widgets, v.widgets);
    swap(prev_widgets, v.prev_widgets);
    swap(widget_index, v.widget_index);
    swap(prev_widget_index, v.prev_widget_index);
    swap(z_order, v.z_order);
    swap(areas, v.areas);
    swap(prev_areas, v.prev_areas);
    swap(shapes, v.shapes);
    swap(modal, v.modal);
    swap(prev_modal, v.prev_modal);
    swap(press_id, v.press_id);
    swap(drag_id, v.drag_id);
    swap(drag_button, v.drag_button);
    swap(drag_started_id, v.drag_started_id);
    swap(drag_stopped_id, v.drag_stopped_id);
    swap(drag_stop_delta, v.drag_stop_delta);
    swap(clicks, v.clicks);
    swap(hover_hit, v.hover_hit);
    for (std::size_t b = 0; b < kPointerButtons; ++b) swap(pressed_this_frame[b], v.pressed_this_frame[b]);
    swap(press_pos, v.press_pos);
    swap(released_id, v.released_id);
    swap(release, v.release);
    swap(focus_move, v.focus_move);
    swap(focus_moved, v.focus_moved);
    swap(last_focusable, v.last_focusable);
    swap(take_next_focusable, v.take_next_focusable);
    swap(first_focusable, v.first_focusable);
    swap(prev_last_focusable, v.prev_last_focusable);
    swap(nodes, v.nodes);
    swap(node_count, v.node_count);
    swap(node_index, v.node_index);
    swap(parent_stack, v.parent_stack);
    swap(platform, v.platform);
    swap(recycled, v.recycled);
  }

  // Parks the running viewport and makes `to` the running one.
  void switch_view(ViewportId to) {
    if (to == view) return;
    swap_view(parked_of(view));
    swap_view(parked_of(to));
    view = to;
  }

  // Closes the popups opened in `v` from the first of them on.
  void close_popups_of(ViewportId v) {
    for (std::size_t i = 0; i < popups.size(); ++i) {
      if (popup_views[i] != v) continue;
      popups.resize(i);
      popup_views.resize(i);
      return;
    }
  }

  // Rank of a layer in painting order: higher paints later.
  std::pair<int, std::ptrdiff_t> rank(LayerId l) const {
    const auto& z = z_order[static_cast<std::size_t>(l.order)];
    const auto it = std::find(z.begin(), z.end(), l.id);
    return {static_cast<int>(l.order), it == z.end() ? static_cast<std::ptrdiff_t>(z.size()) : it - z.begin()};
  }

  // The running viewport's last output, handed back by the caller, to be
  // refilled: its lists keep their memory.
  void adopt(FullOutput& previous) {
    // The node list becomes the pool the frame's nodes are made in.
    nodes = std::move(previous.access.nodes);
    node_count = 0;
    // The renderer has applied its texture changes: pixels kept for reuse
    // come back now, before this frame's widgets run.
    textures->take_back(previous.textures_delta);
    recycled = std::move(previous);
  }
  // The input's events go to the frame; the caller gets the memory of an
  // earlier frame's events back.
  RawInput take_input(RawInput& input) {
    std::vector<Event> spent = std::move(this->input.events_mut());
    spent.clear();
    RawInput raw = std::move(input);
    input = RawInput{};
    input.events = std::move(spent);
    return raw;
  }
  FullOutput take_recycled() {
    FullOutput out = std::move(recycled);
    recycled = {};
    // Kept up to a bound: a frame that once drew many paths does not hold
    // their memory for good.
    for (ClippedShape& sh : out.shapes)
      if (auto* path = std::get_if<PathShape>(&sh.shape); path && path->points.capacity() > 0 &&
                                                            spare_points.size() < kMaxSparePointLists) {
        path->points.clear();
        spare_points.push_back(std::move(path->points));
      }
    out.shapes.clear();
    out.access.events.clear();
    out.access.focus = {};
    out.textures_delta = {};
    out.repaint_after.reset();
    return out;
  }
  // Texture changes so far, the font atlas's included.
  void take_texture_changes(TexturesDelta& delta) {
    take_atlas_changes();
    delta = textures->take_delta();
    for (TextureUpload& u : atlas_changes) delta.set.push_back(std::move(u));
    atlas_changes.clear();
  }

  void clear_shapes() {
    for (auto& [layer, list] : shapes) list.clear();
  }
  bool has_shapes(LayerId l) const {
    auto it = shapes.find(l);
    return it != shapes.end() && !it->second.empty();
  }

  void ensure_layer(LayerId l) {
    auto& z = z_order[static_cast<std::size_t>(l.order)];
    if (std::find(z.begin(), z.end(), l.id) == z.end()) z.push_back(l.id);
  }

  bool blocked(LayerId l) const {
    const std::optional<LayerId> m = modal ? modal : prev_modal;
    if (!m || *m == l) return false;
    return rank(l) < rank(*m);
  }

  std::optional<LayerId> layer_at(Vec2 p) const {
    std::optional<LayerId> best;
    std::pair<int, std::ptrdiff_t> best_rank{-1, -1};
    // During a frame the previous frame's areas decide; between frames,
    // the frame just ended.
    for (const auto& [layer, area] : in_frame ? prev_areas : areas) {
      if (!layer.allows_interaction() || !area.contains(p)) continue;
      const auto r = rank(layer);
      if (r > best_rank) {
        best_rank = r;
        best = layer;
      }
    }
    return best;
  }

  // The topmost enabled interactive widget of the previous frame at `p`.
  Id hit_test(Vec2 p) const {
    const std::optional<LayerId> top = layer_at(p);
    if (!top || blocked(*top)) return {};
    for (auto it = prev_widgets.rbegin(); it != prev_widgets.rend(); ++it)
      if (it->layer == *top && it->enabled && it->sense.interactive() && it->rect.contains(p)) return it->id;
    return {};
  }

  void set_focus(Id id) {
    if (focus == id) return;
    if (!focus.is_null()) pending_lost = focus;
    focus = id;
    pending_gained = id;
    focus_set_frame = frame_nr;
  }
};

Context::Context(std::unique_ptr<FrameClock> clock) : impl_(std::make_unique<Impl>()) {
  impl_->clock = clock ? std::move(clock) : make_system_clock();
}

Context::~Context() = default;

std::uint64_t Context::frame_nr() const { return impl_->frame_nr; }

void Context::begin_frame(RawInput raw) {
  Impl& s = *impl_;
  if (s.in_frame) end_frame();
  while (!s.view_stack.empty()) end_viewport();
  s.in_frame = true;
  s.refused_views = 0;
  s.focus_scopes.clear();  // one left open by a frame that ended early
  ++s.frame_nr;
  if (s.pending_zoom) {
    s.zoom = *s.pending_zoom;
    s.pending_zoom.reset();
  }
  // Requests from the bridge go first, as they were made before this input.
  if (!s.queued_requests.empty()) {
    std::vector<Event> events;
    events.reserve(s.queued_requests.size() + raw.events.size());
    for (auto& r : s.queued_requests) events.emplace_back(std::move(r));
    for (auto& e : raw.events) events.push_back(std::move(e));
    raw.events = std::move(events);
    s.queued_requests.clear();
  }
  s.repaint_after.reset();
  s.fonts->begin_frame(s.ppp());
  s.take_atlas_changes();
  if (const std::uint64_t gen = s.fonts->generation(); gen != s.fonts_generation) {
    s.fonts_generation = gen;
    s.galleys.clear();
  }
  std::erase_if(s.galleys, [&](const auto& kv) { return kv.second.last_used + 1 < s.frame_nr; });
  // A drag payload lives until the frame after a release (in any window).
  if (s.release_seen) drag_payload_.reset();
  s.release_seen = false;
  s.access_clicks.clear();
  s.focus_seen = false;
  if (s.id_count > 0) std::fill(s.id_slots.begin(), s.id_slots.end(), std::pair<std::uint64_t, std::uint32_t>{0, 0});
  s.id_count = 0;
  // Viewports that missed the last frame are gone, with their popups.
  std::erase_if(s.parked, [&](const auto& kv) {
    if (kv.first == ViewportId::root() || kv.second->last_frame + 1 >= s.frame_nr) return false;
    s.close_popups_of(kv.first);
    return true;
  });
  begin_view(std::move(raw));
}

bool Context::enter_viewport(ViewportId id) {
  Impl& s = *impl_;
  if (id == s.view || std::ranges::find(s.view_stack, id) != s.view_stack.end()) {
    ++s.refused_views;
    return false;
  }
  s.view_stack.push_back(s.view);
  s.switch_view(id);
  return true;
}

ViewportId Context::viewport() const { return impl_->view; }

Id Context::unique_id(Id base) {
  std::uint32_t& n = impl_->id_uses(base);
  return n++ == 0 ? base : base.with(static_cast<std::uint64_t>(n - 1));
}

void Context::begin_view(RawInput raw) {
  Impl& s = *impl_;
  s.parked_of(s.view).last_frame = s.frame_nr;
  if (raw.screen_rect && raw.screen_rect->is_positive()) s.screen_rect = *raw.screen_rect;
  if (raw.native_pixels_per_point && *raw.native_pixels_per_point > 0.f &&
      std::isfinite(*raw.native_pixels_per_point))
    s.native_ppp = *raw.native_pixels_per_point;

  // Last frame's widgets and areas become the reference for hit tests.
  std::swap(s.prev_widgets, s.widgets);
  std::swap(s.prev_widget_index, s.widget_index);
  s.widgets.clear();
  s.widget_index.clear();
  std::swap(s.prev_areas, s.areas);
  s.areas.clear();
  s.areas[LayerId::background()] = s.screen_rect;
  s.ensure_layer(LayerId::background());
  s.prev_modal = s.modal;
  s.modal.reset();
  s.clear_shapes();
  s.node_count = 0;
  s.node_index.clear();
  s.parent_stack.clear();
  s.platform = {};

  const bool had_events = !raw.events.empty();
  const double time = s.frame_time(raw.scripted);
  s.input.begin_frame(std::move(raw), time, s.screen_rect, s.ppp());
  if (had_events) s.repaint_after = 0.0;

  // Accessibility clicks and focus requests are handled here; the rest stay
  // in the input for their widgets.
  std::erase_if(s.input.events_mut(), [&](const Event& e) {
    const auto* r = std::get_if<ev::AccessRequest>(&e);
    if (!r) return false;
    if (r->action == AccessAction::Click) {
      s.access_clicks.push_back(r->target);
      return true;
    }
    if (r->action == AccessAction::Focus) {
      s.set_focus(r->target);
      return true;
    }
    if (r->action == AccessAction::Blur) {
      if (s.focus == r->target) s.set_focus({});
      return true;
    }
    return false;
  });

  // Pointer presses, releases and clicks of this frame, in event order.
  const PointerState& ptr = s.input.pointer();
  s.clicks.clear();
  s.drag_started_id = {};
  s.drag_stopped_id = {};
  for (auto& p : s.pressed_this_frame) p = false;
  s.released_id = {};
  for (const PointerButtonRecord& rec : ptr.button_events()) {
    const auto b = static_cast<std::size_t>(rec.button);
    if (rec.pressed) {
      s.press_id[b] = s.hit_test(rec.pos);
      s.pressed_this_frame[b] = true;
      s.press_pos[b] = rec.pos;
      // A press away from the focused widget takes the focus away.
      if (!s.focus.is_null() && s.press_id[b] != s.focus) s.set_focus({});
    } else {
      if (rec.click && !s.press_id[b].is_null()) s.clicks.push_back({s.press_id[b], rec.button, rec.click_count});
      if (!s.press_id[b].is_null()) {
        s.released_id[b] = s.press_id[b];
        s.release[b] = {rec.button, s.press_pos[b].value_or(rec.pos), rec.pos, rec.click};
      }
      if (!s.drag_id.is_null() && s.drag_button == rec.button) {
        s.drag_stopped_id = s.drag_id;
        s.drag_id = {};
      }
      s.press_id[b] = {};
    }
  }
  // A press on a dragging widget becomes a drag once decided (or a press
  // released this frame after moving past the threshold).
  if (s.drag_id.is_null()) {
    for (std::size_t b = 0; b < kPointerButtons; ++b) {
      const Id pid = s.press_id[b];
      if (pid.is_null() || !ptr.is_decidedly_dragging()) continue;
      auto it = s.prev_widget_index.find(pid);
      if (it == s.prev_widget_index.end() || !s.prev_widgets[it->second].sense.drag) continue;
      s.drag_id = pid;
      s.drag_button = static_cast<PointerButton>(b);
      s.drag_started_id = pid;
      break;
    }
  }

  if (ptr.any_released()) s.release_seen = true;
  // A press in this window closes the popups of the others.
  if (std::ranges::any_of(s.pressed_this_frame, [](bool b) { return b; }))
    for (std::size_t i = 0; i < s.popup_views.size(); ++i)
      if (s.popup_views[i] != s.view) {
        s.popups.resize(i);
        s.popup_views.resize(i);
        break;
      }

  s.hover_hit = ptr.hover_pos() ? s.hit_test(*ptr.hover_pos()) : Id{};

  // Tab and Shift+Tab move the keyboard focus while a widget holds it.
  s.focus_move = 0;
  s.focus_moved = false;
  s.take_next_focusable = false;
  s.last_focusable = {};
  s.first_focusable = {};
  if (!s.focus.is_null()) {
    if (s.input.consume_key(Modifiers::none(), Key::Tab)) s.focus_move = 1;
    else if (s.input.consume_key(Modifiers::with_shift(), Key::Tab)) s.focus_move = -1;
  }
}

Response Context::interact(Rect rect, Id id, Sense sense, LayerId layer, bool enabled, Rect clip) {
  Impl& s = *impl_;
  s.ensure_layer(layer);
  const Rect hit_rect = rect.intersect(clip);
  Response r;
  r.id = id;
  r.rect = rect;
  r.layer = layer;
  r.sense = sense;
  r.enabled = enabled;
  if (!enabled) sense = Sense::hover();
  const bool blocked = s.blocked(layer);
  const bool known = s.prev_widget_index.contains(id);

  // Areas: a layer covers its widgets.
  {
    auto [it, inserted] = s.areas.try_emplace(layer, hit_rect);
    if (!inserted) it->second = it->second.union_with(hit_rect);
  }

  const PointerState& ptr = s.input.pointer();
  const std::optional<Vec2> pos = ptr.hover_pos();
  if (pos && !blocked && hit_rect.contains(*pos)) {
    const std::optional<LayerId> top = s.layer_at(*pos);
    // A layer unknown last frame (just opened) counts as on top.
    r.contains_pointer =
        !top || *top == layer || (!s.prev_areas.contains(layer) && layer.order >= top->order);
  }
  const bool someone_else_busy =
      (!s.drag_id.is_null() && s.drag_id != id) ||
      std::ranges::any_of(s.press_id, [&](Id p) { return !p.is_null() && p != id; });
  if (r.contains_pointer && !someone_else_busy) {
    if (!sense.interactive()) r.hovered = true;
    else r.hovered = s.hover_hit == id || (!known && s.hover_hit.is_null());
  }

  if (sense.interactive() && !blocked) {
    // A widget new this frame can take a press that hit nothing known.
    for (std::size_t b = 0; b < kPointerButtons; ++b) {
      if (s.pressed_this_frame[b] && s.press_id[b].is_null() && !known && s.press_pos[b] &&
          hit_rect.contains(*s.press_pos[b]) && ptr.button_down(static_cast<PointerButton>(b)))
        s.press_id[b] = id;
    }
    for (std::size_t b = 0; b < kPointerButtons; ++b)
      if (s.press_id[b] == id && ptr.button_down(static_cast<PointerButton>(b))) r.is_pointer_button_down_on = true;
    if (sense.click) {
      for (const Click& c : s.clicks) {
        if (c.id != id) continue;
        const auto b = static_cast<std::size_t>(c.button);
        r.clicked[b] = true;
        if (c.count == 2) r.double_clicked[b] = true;
        if (c.count == 3) r.triple_clicked[b] = true;
      }
    }
    if (sense.drag) {
      if (s.drag_started_id == id) r.drag_started = true;
      if (s.drag_id == id || s.drag_stopped_id == id) {
        r.dragged = true;
        r.drag_delta = ptr.held_delta();
        r.drag_button = s.drag_button;
      }
      if (s.drag_stopped_id == id) r.drag_stopped = true;
    }
    r.interact_pointer_pos = ptr.interact_pos();
    for (std::size_t b = 0; b < kPointerButtons && !r.released; ++b)
      if (s.released_id[b] == id) r.released = s.release[b];
  }

  // Keyboard and accessibility activation.
  if (sense.focusable && !blocked) {
    if (!s.focus_scopes.empty()) {
      Impl::FocusScope& scope = s.focus_scopes.back();
      if (scope.first.is_null()) scope.first = id;
      scope.last = id;
      if (s.focus == id) scope.holds_focus = true;
    }
    if (s.focus_move != 0 && !s.focus_moved) {
      if (s.focus_move > 0 && s.take_next_focusable) {
        s.set_focus(id);
        s.focus_moved = true;
      } else if (s.focus_move < 0 && s.focus == id && !s.last_focusable.is_null()) {
        s.set_focus(s.last_focusable);
        s.focus_moved = true;
      }
      if (s.focus == id && s.focus_move > 0 && !s.focus_moved) s.take_next_focusable = true;
    }
    if (s.first_focusable.is_null()) s.first_focusable = id;
    s.last_focusable = id;
  }
  if (s.focus == id) {
    if (blocked || !enabled) {
      s.set_focus({});
    } else {
      s.focus_seen = true;
      ++s.focused_draws;
      s.focused_rect = rect;
      r.has_focus = true;
      if (sense.click && ((sense.enter_clicks && s.input.consume_key(Modifiers::none(), Key::Enter)) ||
                          s.input.consume_key(Modifiers::none(), Key::Space))) {
        r.clicked[0] = true;
        r.fake_primary_click = true;
      }
    }
  }
  if (s.pending_gained == id && s.focus == id) {
    r.gained_focus = true;
    s.pending_gained = {};
  }
  if (s.pending_lost == id && s.focus != id) {
    r.lost_focus = true;
    s.pending_lost = {};
  }
  if (sense.click && !blocked) {
    if (auto it = std::ranges::find(s.access_clicks, id); it != s.access_clicks.end()) {
      s.access_clicks.erase(it);
      r.clicked[0] = true;
      r.fake_primary_click = true;
    }
  }

  // Record the widget and its accessibility node.
  WidgetRecord rec{id, hit_rect, layer, sense, enabled};
  rec.clicked = r.any_clicked();
  rec.double_clicked = r.double_clicked[0] || r.double_clicked[1] || r.double_clicked[2];
  rec.triple_clicked = r.triple_clicked[0] || r.triple_clicked[1] || r.triple_clicked[2];
  rec.gained_focus = r.gained_focus;
  if (auto it = s.widget_index.find(id); it != s.widget_index.end()) {
    s.widgets[it->second] = rec;  // the same id twice in a frame: the later wins
  } else {
    s.widget_index.emplace(id, s.widgets.size());
    s.widgets.push_back(rec);
  }
  AccessNode& node = access_node(id);
  node.rect = rect;
  node.enabled = enabled;
  node.focused = r.has_focus;
  if (sense.click) node.add_action(AccessAction::Click);
  if (sense.focusable) node.add_action(AccessAction::Focus);
  return r;
}

std::optional<Rect> Context::widget_rect(Id id) const {
  const Impl& s = *impl_;
  if (auto it = s.widget_index.find(id); it != s.widget_index.end()) return s.widgets[it->second].rect;
  if (auto it = s.prev_widget_index.find(id); it != s.prev_widget_index.end()) return s.prev_widgets[it->second].rect;
  return std::nullopt;
}

Id Context::dragged_id() const { return impl_->drag_id; }
void Context::stop_dragging() { impl_->drag_id = {}; }

void Context::widget_changed(Id id) {
  Impl& s = *impl_;
  if (auto it = s.widget_index.find(id); it != s.widget_index.end()) s.widgets[it->second].changed = true;
}

FullOutput Context::end_viewport() {
  Impl& s = *impl_;
  if (s.refused_views > 0) {
    --s.refused_views;
    return {};
  }
  if (s.view_stack.empty()) return {};
  FullOutput out = s.take_recycled();
  end_view(out);
  // Glyphs rasterised for this window go with its frame: the windows share
  // the font atlas, as they share every other texture.
  s.take_texture_changes(out.textures_delta);
  out.repaint_after = s.repaint_after;
  if (s.input.pointer().any_down()) out.repaint_after = 0.0;
  s.switch_view(s.view_stack.back());
  s.view_stack.pop_back();
  return out;
}

void Context::end_view(FullOutput& out) {
  Impl& s = *impl_;
  // Tab past the last focusable widget wraps to the first, Shift+Tab before
  // the first to the last.
  if (s.focus_move != 0 && !s.focus_moved) {
    if (s.focus_move > 0 && !s.first_focusable.is_null()) s.set_focus(s.first_focusable);
    else if (s.focus_move < 0 && !s.last_focusable.is_null()) s.set_focus(s.last_focusable);
    s.request_repaint_now = true;
  }

  // Layers seen this frame keep their place in the z-order; others go.
  for (std::size_t o = 0; o < kOrderCount; ++o) {
    std::erase_if(s.z_order[o], [&](Id id) {
      const LayerId l{static_cast<Order>(o), id};
      return !s.areas.contains(l) && !s.has_shapes(l);
    });
  }
  for (std::size_t o = 0; o < kOrderCount; ++o) {
    for (Id id : s.z_order[o]) {
      auto it = s.shapes.find({static_cast<Order>(o), id});
      if (it == s.shapes.end()) continue;
      for (auto& sh : it->second) out.shapes.push_back(std::move(sh));
    }
  }
  s.clear_shapes();

  // Accessibility: the frame's nodes and what happened to them.
  s.nodes.resize(s.node_count);
  for (AccessNode& n : s.nodes) {
    n.focused = n.id == s.focus;
    if (n.role != AccessRole::Unknown) continue;
    const auto it = s.widget_index.find(n.id);
    n.role = role_for_undescribed(it != s.widget_index.end() && s.widgets[it->second].sense.click);
  }
  for (const WidgetRecord& w : s.widgets) {
    const AccessNode* n = nullptr;
    if (auto it = s.node_index.find(w.id); it != s.node_index.end()) n = &s.nodes[it->second];
    auto emit = [&](AccessEventKind kind) {
      AccessEvent e{kind, w.id, AccessRole::Unknown, {}, {}};
      if (n) {
        e.role = n->role;
        e.label = n->label;
        e.value = n->value;
      }
      out.access.events.push_back(std::move(e));
    };
    if (w.clicked) emit(AccessEventKind::Clicked);
    if (w.double_clicked) emit(AccessEventKind::DoubleClicked);
    if (w.triple_clicked) emit(AccessEventKind::TripleClicked);
    if (w.gained_focus) emit(AccessEventKind::FocusGained);
    if (w.changed) emit(AccessEventKind::ValueChanged);
  }
  out.access.nodes = std::move(s.nodes);
  out.access.focus = s.focus;
  s.nodes = {};
  s.node_count = 0;
  s.node_index.clear();
  out.platform = std::move(s.platform);
  s.platform = {};
  out.pixels_per_point = s.ppp();
}

FullOutput Context::end_frame() {
  Impl& s = *impl_;
  if (!s.in_frame) return {};
  while (!s.view_stack.empty()) end_viewport();
  s.in_frame = false;
  FullOutput out = s.take_recycled();
  // Focus: a widget that was not drawn (in any window) loses it. (A focus
  // given during this frame, after its widget was drawn, waits for the next
  // frame.)
  if (!s.focus.is_null() && !s.focus_seen && !s.focus_moved && s.focus_set_frame < s.frame_nr) s.set_focus({});
  end_view(out);
  // Glyphs rasterised while this frame was laid out go with this frame.
  s.take_texture_changes(out.textures_delta);
  out.pixels_per_point = s.ppp();
  {
    std::lock_guard lock(s.repaint->mutex);
    if (s.repaint->after) {
      s.repaint_after = s.repaint_after ? std::min(*s.repaint_after, *s.repaint->after) : *s.repaint->after;
      s.repaint->after.reset();
    }
  }
  if (s.request_repaint_now) s.repaint_after = 0.0;
  s.request_repaint_now = false;
  // While something is held or dragged, keep frames coming.
  if (s.input.pointer().any_down()) s.repaint_after = 0.0;
  out.repaint_after = s.repaint_after;
  return out;
}

void Context::begin_frame(RawInput& input, FullOutput&& previous) {
  Impl& s = *impl_;
  if (s.in_frame) end_frame();
  // Ending the frame left the main window's state in place.
  s.adopt(previous);
  begin_frame(s.take_input(input));
}

void Context::begin_viewport(ViewportId id, RawInput& input, FullOutput&& previous) {
  Impl& s = *impl_;
  if (!s.in_frame) begin_frame({});
  if (!enter_viewport(id)) return;
  s.adopt(previous);
  begin_view(s.take_input(input));
}

const InputState& Context::input() const { return impl_->input; }
InputState& Context::input_mut() { return impl_->input; }
Rect Context::screen_rect() const { return impl_->screen_rect; }
void Context::queue_access_request(ev::AccessRequest request) {
  impl_->queued_requests.push_back(std::move(request));
  impl_->request_repaint_now = true;
}

float Context::zoom_factor() const { return impl_->pending_zoom.value_or(impl_->zoom); }
void Context::set_zoom_factor(float zoom) {
  if (!std::isfinite(zoom) || !(zoom > 0.f)) return;
  impl_->pending_zoom = zoom;
  impl_->request_repaint_now = true;
}
float Context::pixels_per_point() const { return impl_->ppp(); }

const Style& Context::style() const { return impl_->style; }
void Context::set_style(Style style) { impl_->style = std::move(style); }
TextBackend& Context::fonts() const { return *impl_->fonts; }

namespace {
// The galley cache's key of a layout job.
std::uint64_t galley_key(std::string_view text, FontId font, Color32 color, float wrap_width, bool elide) {
  auto bits = [](float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return static_cast<std::uint64_t>(u);
  };
  return Id::of(text)
      .with(bits(font.size) | static_cast<std::uint64_t>(font.family) << 32)
      .with(static_cast<std::uint64_t>(color.r) | color.g << 8 | color.b << 16 |
            static_cast<std::uint64_t>(color.a) << 24 | static_cast<std::uint64_t>(elide) << 32)
      .with(bits(wrap_width))
      .value();
}
}  // namespace

std::string_view text_to_lay_out(std::string_view text, std::string& scratch) {
  if (text.size() <= kMaxLaidOutLineBytes) return text;
  // A place at or before `at` between two characters of `in`.
  const auto cut_at = [](std::string_view in, std::size_t at) {
    while (at > 0 && (static_cast<unsigned char>(in[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  // Only texts with a line too long, or too long as a whole, are copied.
  bool cut = text.size() > kMaxLaidOutBytes;
  for (std::size_t start = 0; !cut && start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    cut = end - start > kMaxLaidOutLineBytes;
    start = end + 1;
  }
  if (!cut) return text;
  scratch.clear();
  for (std::size_t start = 0; start < text.size() && scratch.size() < kMaxLaidOutBytes;) {
    const std::size_t found = text.find('\n', start);
    const std::size_t end = found == std::string_view::npos ? text.size() : found;
    if (end - start > kMaxLaidOutLineBytes) {
      // Room for the ellipsis: a text once cut is never cut again.
      scratch.append(text.substr(start, cut_at(text, start + kMaxLaidOutLineBytes - 3) - start));
      scratch.append("\u2026");
    } else {
      scratch.append(text.substr(start, end - start));
    }
    if (found == std::string_view::npos) break;
    scratch.push_back('\n');
    start = found + 1;
  }
  if (scratch.size() > kMaxLaidOutBytes) {
    scratch.resize(cut_at(scratch, kMaxLaidOutBytes - 3));
    scratch.append("\u2026");
  }
  return scratch;
}

std::shared_ptr<const Galley> Context::layout(LayoutJob job) {
  Impl& s = *impl_;
  if (job.text.size() > kMaxLaidOutLineBytes) {
    std::string scratch;
    if (const std::string_view shown = text_to_lay_out(job.text, scratch); shown.size() != job.text.size())
      job.text = std::move(scratch);
  }
  const std::uint64_t key = galley_key(job.text, job.font, job.color, job.wrap_width, job.elide);
  auto it = s.galleys.find(key);
  if (it != s.galleys.end() && it->second.text == job.text) {
    it->second.last_used = s.frame_nr;
    return it->second.galley;
  }
  std::string text = job.text;
  auto g = s.fonts->layout(std::move(job));
  s.galleys[key] = {g, std::move(text), s.frame_nr};
  return g;
}

std::shared_ptr<const Galley> Context::layout(std::string_view text, FontId font, Color32 color, float wrap_width,
                                              bool elide) {
  Impl& s = *impl_;
  std::string scratch;
  text = text_to_lay_out(text, scratch);
  auto it = s.galleys.find(galley_key(text, font, color, wrap_width, elide));
  if (it != s.galleys.end() && it->second.text == text) {
    it->second.last_used = s.frame_nr;
    return it->second.galley;
  }
  LayoutJob job;
  job.text = std::string(text);
  job.font = font;
  job.color = color;
  job.wrap_width = wrap_width;
  job.elide = elide;
  return layout(std::move(job));
}
void Context::set_text_backend(std::shared_ptr<TextBackend> backend) {
  if (!backend) return;
  impl_->fonts = std::move(backend);
  impl_->galleys.clear();
  impl_->fonts_generation = impl_->fonts->generation();
}

IdTypeMap& Context::data() { return impl_->data; }

TextureManager& Context::textures() { return *impl_->textures; }

std::expected<TextureId, std::string> Context::load_texture(std::string_view name, ImageData image,
                                                            TextureOptions options) {
  return impl_->textures->load(name, std::move(image), options);
}

bool Context::tooltip_due(const Response& response) {
  const PointerState& p = impl_->input.pointer();
  if (!response.hovered || p.any_down()) return false;
  // Not for a pointer resting where it clicked or dropped: what it just
  // opened or placed would be covered.
  if (!p.moved_since_button()) return false;
  // While menus are open only their own entries explain themselves.
  const std::vector<Id>& open = open_popups();
  if (!open.empty() &&
      (response.layer.order != Order::Foreground || std::ranges::find(open, response.layer.id) == open.end()))
    return false;
  const double rest = p.time_since_last_movement();
  if (rest >= constants::kTooltipDelay) return true;
  request_repaint_after(constants::kTooltipDelay - rest);
  return false;
}

Id Context::focused() const { return impl_->focus; }
std::uint64_t Context::focused_draws() const { return impl_->focused_draws; }
Rect Context::focused_rect() const { return impl_->focused_rect; }
bool Context::has_focus(Id id) const { return !id.is_null() && impl_->focus == id; }
void Context::request_focus(Id id) { impl_->set_focus(id); }
void Context::begin_focus_scope() {
  Impl& s = *impl_;
  // Shift+Tab from the scope's first widget finds no widget before it and
  // is settled at the scope's end.
  s.focus_scopes.push_back({s.last_focusable, {}, {}, false});
  s.last_focusable = {};
}

void Context::end_focus_scope() {
  Impl& s = *impl_;
  if (s.focus_scopes.empty()) return;
  const Impl::FocusScope scope = s.focus_scopes.back();
  s.focus_scopes.pop_back();
  if (scope.holds_focus && !s.focus.is_null() && s.focus_move != 0 && !s.focus_moved) {
    // The focus was on the scope's last widget (Tab) or its first (Shift+Tab).
    if (s.focus_move > 0 && s.take_next_focusable) s.set_focus(scope.first);
    else if (s.focus_move < 0) s.set_focus(scope.last);
    s.focus_moved = true;
    s.take_next_focusable = false;
    s.request_repaint_now = true;
  }
  if (scope.last.is_null()) s.last_focusable = scope.outer_last;
  if (!s.focus_scopes.empty()) {
    Impl::FocusScope& outer = s.focus_scopes.back();
    if (outer.first.is_null()) outer.first = scope.first;
    if (!scope.last.is_null()) outer.last = scope.last;
    outer.holds_focus = outer.holds_focus || scope.holds_focus;
  }
}

void Context::surrender_focus(Id id) {
  if (impl_->focus == id) impl_->set_focus({});
}

void Context::move_to_top(LayerId layer) {
  auto& z = impl_->z_order[static_cast<std::size_t>(layer.order)];
  std::erase(z, layer.id);
  z.push_back(layer.id);
}

const std::vector<Id>& Context::layer_order(Order order) const {
  return impl_->z_order[static_cast<std::size_t>(order)];
}

std::optional<LayerId> Context::layer_id_at(Vec2 pos) const { return impl_->layer_at(pos); }

void Context::set_layer_area(LayerId layer, Rect area) {
  impl_->ensure_layer(layer);
  auto [it, inserted] = impl_->areas.try_emplace(layer, area);
  if (!inserted) it->second = it->second.union_with(area);
}

Painter Context::layer_painter(LayerId layer) {
  impl_->ensure_layer(layer);
  return Painter(*this, layer, impl_->screen_rect);
}

void Context::set_modal_layer(LayerId layer) {
  Impl& s = *impl_;
  s.ensure_layer(layer);
  if (!s.modal || s.rank(layer) > s.rank(*s.modal)) s.modal = layer;
}

std::optional<LayerId> Context::modal_layer() const { return impl_->modal ? impl_->modal : impl_->prev_modal; }
bool Context::any_modal_open() const {
  if (is_modal_open()) return true;
  for (const auto& [id, v] : impl_->parked)
    if (id != impl_->view && (v->modal || v->prev_modal)) return true;
  return false;
}

void Context::open_popup(Id id) {
  impl_->popups.assign(1, id);
  impl_->popup_views.assign(1, impl_->view);
}
void Context::open_sub_popup(Id parent, Id id) {
  auto& p = impl_->popups;
  auto it = std::ranges::find(p, parent);
  if (it == p.end()) {
    open_popup(id);
    return;
  }
  const std::size_t keep = static_cast<std::size_t>(it - p.begin()) + 1;
  p.resize(keep);
  impl_->popup_views.resize(keep);
  p.push_back(id);
  impl_->popup_views.push_back(impl_->view);
}
void Context::toggle_popup(Id id) {
  if (is_popup_open(id)) close_popup(id);
  else open_popup(id);
}
bool Context::is_popup_open(Id id) const { return std::ranges::find(impl_->popups, id) != impl_->popups.end(); }
bool Context::any_popup_open() const { return !impl_->popups.empty(); }
void Context::close_popup(Id id) {
  auto& p = impl_->popups;
  auto it = std::ranges::find(p, id);
  if (it == p.end()) return;
  const auto keep = static_cast<std::size_t>(it - p.begin());
  p.resize(keep);
  impl_->popup_views.resize(keep);
}
void Context::close_innermost_popup() {
  if (impl_->popups.empty()) return;
  impl_->popups.pop_back();
  impl_->popup_views.pop_back();
}
void Context::close_all_popups() {
  impl_->popups.clear();
  impl_->popup_views.clear();
}
const std::vector<Id>& Context::open_popups() const { return impl_->popups; }
AccessNode& Context::access_node(Id id) {
  Impl& s = *impl_;
  if (auto it = s.node_index.find(id); it != s.node_index.end()) return s.nodes[it->second];
  s.node_index.emplace(id, s.node_count);
  if (s.node_count == s.nodes.size()) s.nodes.emplace_back();
  AccessNode& n = s.nodes[s.node_count++];
  // A reused node: back to the defaults, keeping its strings' memory.
  std::string label = std::move(n.label), value = std::move(n.value);
  label.clear();
  value.clear();
  n = AccessNode{};
  n.label = std::move(label);
  n.value = std::move(value);
  n.id = id;
  // A widget inside a container that has the container's own id (a label
  // keyed by its scroll area's salt) is the container's node, never its
  // own parent: a loop of parents would hang whoever walks up the tree.
  for (auto it = s.parent_stack.rbegin(); it != s.parent_stack.rend(); ++it)
    if (*it != id) {
      n.parent = *it;
      break;
    }
  return n;
}

void Context::describe_widget(const Response& response, AccessRole role, std::string_view label) {
  AccessNode& n = access_node(response.id);
  n.role = role;
  if (role == AccessRole::Label) {
    n.value.assign(label);
    n.label.clear();
  } else {
    n.label.assign(label);
  }
  n.enabled = response.enabled;
  n.selected.reset();
  if (response.changed) widget_changed(response.id);
}

void Context::push_access_parent(Id id) { impl_->parent_stack.push_back(id); }
void Context::pop_access_parent() {
  if (!impl_->parent_stack.empty()) impl_->parent_stack.pop_back();
}

std::vector<Vec2> Context::path_points() {
  auto& spare = impl_->spare_points;
  if (spare.empty()) return {};
  std::vector<Vec2> points = std::move(spare.back());
  spare.pop_back();
  return points;
}

void Context::add_shape(LayerId layer, ClippedShape shape) {
  impl_->ensure_layer(layer);
  impl_->shapes[layer].push_back(std::move(shape));
}

std::size_t Context::reserve_shape(LayerId layer) {
  impl_->ensure_layer(layer);
  auto& list = impl_->shapes[layer];
  list.push_back(ClippedShape{Rect::nothing(), RectShape{}});
  return list.size() - 1;
}

void Context::set_shape(LayerId layer, std::size_t index, ClippedShape shape) {
  auto it = impl_->shapes.find(layer);
  if (it == impl_->shapes.end() || index >= it->second.size()) return;
  it->second[index] = std::move(shape);
}

void Context::set_cursor(CursorIcon icon) { impl_->platform.cursor = icon; }
void Context::copy_text(std::string text) { impl_->platform.copied_text = std::move(text); }
void Context::open_url(std::string url) { impl_->platform.open_urls.push_back({std::move(url)}); }
const std::vector<OpenUrl>& Context::urls_to_open() const { return impl_->platform.open_urls; }
void Context::request_repaint() { request_repaint_after(0.0); }
void Context::request_repaint_after(double seconds) {
  if (!(seconds >= 0.0)) seconds = 0.0;
  auto& r = impl_->repaint_after;
  r = r ? std::min(*r, seconds) : seconds;
}

void Context::set_repaint_waker(std::function<void(double)> waker) {
  std::lock_guard lock(impl_->repaint->mutex);
  impl_->repaint->waker = std::move(waker);
}

OperatingSystem Context::os() const { return impl_->os; }

RepaintHandle Context::repaint_handle() const {
  RepaintHandle h;
  h.shared_ = impl_->repaint;
  return h;
}

}  // namespace vrell::tk
