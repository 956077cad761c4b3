/*
 * Keeps one mutex-guarded record per toolkit context through which windows hand each other input
 * events, and merges what is queued for a window into its raw input. Each main-window pass
 * advances a counter, and queues carry the counter value of their last write, so age is measured
 * in main passes. The hook takes the window's queues out of the record, translates redirected
 * shortcuts, lets body drags read the window's own events, then joins the lists. Repaint requests,
 * paste requests and the registered callback come after the record's lock is released. The
 * callbacks live in a second record with its own mutex.
 */
#include "vrell-libs/ui/docking/render/native_input.hpp"

#include <atomic>
#include <cmath>
#include <random>

namespace vrell {

namespace native_input {

// A splitmix64 step. Each stage can be undone, so two different inputs never give the same output;
// neighbouring inputs still end up far apart.
std::uint64_t mix64(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

template <class T>
IdHashMap<T> fresh_map() {
  return IdHashMap<T>(0, SeededIdHash{fresh_hash_seed()});
}

// The memory of the last forwarded queue taken, for the next one made.
thread_local std::vector<SourcedEvent> spare_forwarded;

tk::Id state_key() { return tk::Id::of("vrell-ui docking native body input"); }
tk::Id plugin_key() { return tk::Id::of("vrell-ui docking native input"); }

bool is_arrow(tk::Key k) {
  return k == tk::Key::ArrowLeft || k == tk::Key::ArrowRight || k == tk::Key::ArrowUp || k == tk::Key::ArrowDown;
}

// Editing shortcuts that belong to a native window's focused text field.
bool redirected_kind(const tk::Event& e) {
  // These are the clipboard events the shell derives from a press; they must travel with the
  // press, or the main window would act on them as well.
  if (std::holds_alternative<tk::ev::Copy>(e) || std::holds_alternative<tk::ev::Cut>(e) ||
      std::holds_alternative<tk::ev::Paste>(e))
    return true;
  const auto* k = std::get_if<tk::ev::Key>(&e);
  // Presses and releases both match, so a redirected shortcut leaves no stray half behind in the
  // main window.
  if (k == nullptr || !k->modifiers.command || k->modifiers.alt) return false;
  // Shift is allowed here but refused for the keys below: Command+Shift+Z is redirected,
  // Command+Shift+V stays with the main window.
  if (is_arrow(k->key) || k->key == tk::Key::Z) return true;
  const bool editing = k->key == tk::Key::Backspace || k->key == tk::Key::Delete || k->key == tk::Key::A ||
                       k->key == tk::Key::C || k->key == tk::Key::V || k->key == tk::Key::X;
  return editing && !k->modifiers.shift;
}

// Command+C, X and V presses of a redirected queue become copy, cut and a
// paste request. The shell follows each such press with the copy, cut or
// paste event it made of it; that event is dropped where the press was
// turned into the same thing, so the window gets it once.
void translate_redirected(std::vector<tk::Event>& events, bool paste_requests, std::size_t& pastes) {
  std::vector<tk::Event> out;
  out.reserve(events.size());
  enum class Made { Nothing, Copy, Cut, Paste } made = Made::Nothing;
  for (tk::Event& e : events) {
    // The memory reaches back exactly one event. The queue "Command+C press, Copy, C release"
    // becomes "Copy, C release"; a Copy that does not directly follow the press is kept.
    const Made before = made;
    made = Made::Nothing;
    if (before == Made::Copy && std::holds_alternative<tk::ev::Copy>(e)) continue;
    if (before == Made::Cut && std::holds_alternative<tk::ev::Cut>(e)) continue;
    if (before == Made::Paste && std::holds_alternative<tk::ev::Paste>(e)) continue;
    if (const auto* k = std::get_if<tk::ev::Key>(&e);
        k != nullptr && k->pressed && k->modifiers.command && !k->modifiers.alt && !k->modifiers.shift) {
      if (k->key == tk::Key::C) {
        out.emplace_back(tk::ev::Copy{});
        made = Made::Copy;
        continue;
      }
      if (k->key == tk::Key::X) {
        out.emplace_back(tk::ev::Cut{});
        made = Made::Cut;
        continue;
      }
      if (k->key == tk::Key::V) {
        // Counted even when no paste can be requested. In that case `made` stays Nothing, so the
        // shell's own Paste event passes through and does the work.
        ++pastes;
        if (paste_requests) made = Made::Paste;
        continue;
      }
    }
    out.push_back(std::move(e));
  }
  events = std::move(out);
}

// A window's state: from the shell's information when given, else as noted.
std::optional<NotedViewport> viewport_state(std::span<const tk::ViewportInfo> infos, const NativeDockInputState& s,
                                            std::uint64_t id) {
  // A non-empty list is the sole authority: a window absent from it yields nothing, even if an
  // older state was noted.
  if (!infos.empty()) {
    for (const tk::ViewportInfo& i : infos)
      if (i.id.value == id) return NotedViewport{i.focused, i.inner_rect, i.outer_rect};
    return std::nullopt;
  }
  if (auto it = s.noted.find(id); it != s.noted.end()) return it->second;
  return std::nullopt;
}

}  // namespace native_input

std::size_t SeededIdHash::operator()(std::uint64_t v) const noexcept {
  return static_cast<std::size_t>(native_input::mix64(v ^ seed));
}

std::uint64_t fresh_hash_seed() {
  // The random base is drawn once, on the first call. Adding a counter and mixing gives each call
  // a different seed without asking the random device again; relaxed order is enough because only
  // the uniqueness of the count matters.
  static const std::uint64_t base = [] {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }();
  static std::atomic<std::uint64_t> count{0};
  return native_input::mix64(base + count.fetch_add(1, std::memory_order_relaxed));
}

NativeDockInputState new_native_dock_input_state() {
  using native_input::fresh_map;
  // The hashers are passed explicitly because a default-constructed map would use seed 0. The
  // initializers must follow the order in which the members are declared.
  NativeDockInputState s{
      .body_drags = fresh_map<NativeBodyDrag>(),
      .forwarded = fresh_map<EventQueue<SourcedEvent>>(),
      .deferred = fresh_map<EventQueue<tk::Event>>(),
      .text_focus_prev = IdHashSet(0, SeededIdHash{fresh_hash_seed()}),
      .text_focus = IdHashSet(0, SeededIdHash{fresh_hash_seed()}),
      .redirected = fresh_map<EventQueue<tk::Event>>(),
      .frame_counter = 0,
      .noted = fresh_map<NotedViewport>(),
  };
  return s;
}

NativeDockInputRef native_dock_input_state(tk::Context& ctx) {
  NativeDockInputRef& ref = ctx.data().get_or_insert_with<NativeDockInputRef>(native_input::state_key(), [] {
    auto shared = std::make_shared<SharedNativeDockInput>();
    shared->state = new_native_dock_input_state();
    return shared;
  });
  // The slot may exist yet hold a null pointer, which the insertion above does not replace.
  if (!ref) {
    ref = std::make_shared<SharedNativeDockInput>();
    ref->state = new_native_dock_input_state();
  }
  return ref;
}

EventQueue<SourcedEvent>& forwarded_queue(IdHashMap<EventQueue<SourcedEvent>>& forwarded, std::uint64_t target) {
  auto [it, fresh] = forwarded.try_emplace(target);
  // Only a new queue takes the spare memory. The spare list must therefore be empty whenever it is
  // stored, or old events would surface in the new queue.
  if (fresh) it->second.events.swap(native_input::spare_forwarded);
  return it->second;
}

// Takes no lock, so the caller must hold the mutex of the record the map belongs to. The stamp
// covers the whole queue: a new event also prolongs the life of older ones still waiting.
void queue_forwarded_event(IdHashMap<EventQueue<SourcedEvent>>& forwarded, std::uint64_t stamp,
                           std::uint64_t source, std::uint64_t target, tk::Event event) {
  EventQueue<SourcedEvent>& q = forwarded_queue(forwarded, target);
  q.events.push_back({source, std::move(event)});
  q.stamp = stamp;
}

std::shared_ptr<NativeInputPlugin> native_input_plugin(tk::Context& ctx) {
  auto& p = ctx.data().get_or_insert_with<std::shared_ptr<NativeInputPlugin>>(
      native_input::plugin_key(), [] { return std::make_shared<NativeInputPlugin>(); });
  if (!p) p = std::make_shared<NativeInputPlugin>();
  return p;
}

void set_input_callback(tk::Context& ctx, tk::Id key, std::optional<NativeInputCallback> callback) {
  const std::shared_ptr<NativeInputPlugin> plugin = native_input_plugin(ctx);
  // Declared outside the locked block so that the old callback is destroyed after the unlock. Its
  // captures may run arbitrary destructors, and one that came back here would deadlock on the
  // mutex.
  std::shared_ptr<NativeInputCallback> released;
  {
    std::lock_guard lock(plugin->mutex);
    std::erase_if(plugin->windows, [&](const auto& e) { return e.second == key.value(); });
    auto it = plugin->callbacks.find(key.value());
    if (it != plugin->callbacks.end()) {
      released = std::move(it->second);
      plugin->callbacks.erase(it);
    }
    if (callback) plugin->callbacks[key.value()] = std::make_shared<NativeInputCallback>(std::move(*callback));
  }
}

void note_native_viewport_info(tk::Context& ctx, const tk::ViewportInfo& info) {
  const NativeDockInputRef ref = native_dock_input_state(ctx);
  std::lock_guard lock(ref->mutex);
  // Replaces the whole entry, whereas the hook updates just the focus and leaves the rectangles as
  // they were.
  ref->state.noted[info.id.value] = {info.focused, info.inner_rect, info.outer_rect};
}

void native_input_hook(tk::Context& ctx, tk::ViewportId viewport, tk::RawInput& raw, const NativeHookEnv& env) {
  using native_input::viewport_state;
  const std::uint64_t V = viewport.value;
  const NativeDockInputRef ref = native_dock_input_state(ctx);
  bool repaint = false;
  std::size_t pastes = 0;
  {
    std::lock_guard lock(ref->mutex);
    NativeDockInputState& s = ref->state;
    s.noted[V].focused = raw.focused;
    if (viewport == tk::ViewportId::root()) {
      ++s.frame_counter;
      const std::uint64_t n = s.frame_counter;
      // A queue survives one main pass after the one that stamped it: at count 10, stamp 9 stays
      // and stamp 8 goes. Windows that stop running thus cannot pile up events.
      std::erase_if(s.forwarded, [n](const auto& e) { return e.second.stamp + 1 < n; });
      std::erase_if(s.deferred, [n](const auto& e) { return e.second.stamp + 1 < n; });
      std::erase_if(s.redirected, [n](const auto& e) { return e.second.stamp + 1 < n; });
      s.text_focus_prev = std::move(s.text_focus);
      // A moved-from set has no specified content, so a new one is assigned for the coming frame.
      s.text_focus = IdHashSet(0, SeededIdHash{fresh_hash_seed()});
      // Shortcuts typed while a native window's text field has the keyboard.
      std::optional<std::uint64_t> focused_window;
      // Going by what was noted, a focused main window means no other one is.
      if (!env.viewports.empty() || !raw.focused)
        for (std::uint64_t w : s.text_focus_prev)
          if (const auto st = viewport_state(env.viewports, s, w); st && st->focused && w != V) {
            focused_window = w;
            break;
          }
      if (focused_window) {
        std::vector<tk::Event> moved, kept;
        // One walk splits the events, keeping their order within both lists.
        for (tk::Event& e : raw.events) (native_input::redirected_kind(e) ? moved : kept).push_back(std::move(e));
        raw.events = std::move(kept);
        if (!moved.empty()) {
          EventQueue<tk::Event>& q = s.redirected[*focused_window];
          for (tk::Event& e : moved) q.events.push_back(std::move(e));
          q.stamp = n;
          // The shortcuts now wait for the other window's own pass, so a repaint is requested.
          repaint = true;
        }
      }
    }
    // The queues are taken whole (their lists swapped out, not copied).
    std::vector<SourcedEvent> forwarded;
    std::vector<tk::Event> redirected, deferred;
    if (auto it = s.forwarded.find(V); it != s.forwarded.end()) {
      forwarded.swap(it->second.events);
      s.forwarded.erase(it);
    }
    if (auto it = s.redirected.find(V); it != s.redirected.end()) {
      redirected.swap(it->second.events);
      s.redirected.erase(it);
      native_input::translate_redirected(redirected, static_cast<bool>(env.request_paste), pastes);
    }
    // Events held back under the current count wait for the next one. With the purge above, a
    // queue stamped 9 is delivered at count 10 and is gone at 11.
    if (auto it = s.deferred.find(V); it != s.deferred.end() && it->second.stamp < s.frame_counter) {
      deferred.swap(it->second.events);
      s.deferred.erase(it);
    }
    // The pointer forwarding of body drags that started in this window.
    for (auto& [dock, drag] : s.body_drags) {
      // This runs after the queues are taken and before they are merged, so a drag sees this
      // window's own events and not those delivered to it. The callee gets the whole record while
      // `body_drags` is being walked and must not add or remove drags there.
      if (drag.source_viewport != V || drag.ended) continue;
      const std::optional<NotedViewport> st = viewport_state(env.viewports, s, V);
      if (!st || !st->inner || !st->outer) continue;
      const tk::Vec2 o = st->inner->min, oo = st->outer->min;
      if (!std::isfinite(o.x) || !std::isfinite(o.y) || !std::isfinite(oo.x) || !std::isfinite(oo.y)) continue;
      if (forward_body_drag_input(drag, raw.events, Point{o.x, o.y}, s)) repaint = true;
    }
    if (!deferred.empty() || !forwarded.empty() || !redirected.empty()) {
      // The window's own events wait aside while the list is refilled in
      // place, so that the input's memory is reused.
      thread_local std::vector<tk::Event> own;
      own.clear();
      for (tk::Event& e : raw.events) own.push_back(std::move(e));
      raw.events.clear();
      raw.events.reserve(deferred.size() + forwarded.size() + redirected.size() + own.size());
      // Held-back events come first and the window's new ones last, so earlier input is seen
      // before later input.
      for (tk::Event& e : deferred) raw.events.push_back(std::move(e));
      for (SourcedEvent& e : forwarded) raw.events.push_back(std::move(e.event));
      for (tk::Event& e : redirected) raw.events.push_back(std::move(e));
      for (tk::Event& e : own) raw.events.push_back(std::move(e));
      own.clear();
    }
    // Cleared before it can become the spare. The larger of the two allocations is kept, the
    // smaller one freed.
    forwarded.clear();
    if (forwarded.capacity() > native_input::spare_forwarded.capacity()) native_input::spare_forwarded.swap(forwarded);
  }
  if (repaint) ctx.repaint_handle().request_repaint();
  // Called without the lock, so a handler that reaches back into the record does not block on it.
  if (env.request_paste)
    for (std::size_t i = 0; i < pastes; ++i) env.request_paste(viewport);
  // The window's own input callback, if one is registered.
  const std::shared_ptr<NativeInputPlugin> plugin = native_input_plugin(ctx);
  // A shared copy keeps the callback alive, and the mutex is free during the call, so a callback
  // may replace or remove itself.
  std::shared_ptr<NativeInputCallback> callback;
  {
    std::lock_guard lock(plugin->mutex);
    if (auto w = plugin->windows.find(V); w != plugin->windows.end())
      if (auto c = plugin->callbacks.find(w->second); c != plugin->callbacks.end()) callback = c->second;
  }
  // An empty function object would throw when called, hence the second test. The callback sees the
  // merged events.
  if (callback && *callback) (*callback)(ctx, raw);
}

}  // namespace vrell
