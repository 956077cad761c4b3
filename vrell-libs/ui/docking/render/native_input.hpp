#pragma once
// Input that crosses the application's OS windows. One shared record per
// toolkit context, `NativeDockInputState`, holds the events queued for a
// window by a body drag of another window, a window's own pointer events
// held back for its next input pass, and the editing shortcuts taken from
// the main window for a native window whose text field has the keyboard.
// `native_input_hook` runs before each window's raw input is processed (the
// shell's per-viewport input hook routes here) and rewrites that input.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "vrell-libs/toolkit/core/context.hpp"
#include "vrell-libs/toolkit/core/events.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/ui/docking/render/body_drag.hpp"

namespace vrell {

// Hashes 64-bit ids with a seed of its own (each map gets a fresh one).
struct SeededIdHash {
  std::uint64_t seed = 0;
  std::size_t operator()(std::uint64_t v) const noexcept;
};
std::uint64_t fresh_hash_seed();

template <class T>
using IdHashMap = std::unordered_map<std::uint64_t, T, SeededIdHash>;
using IdHashSet = std::unordered_set<std::uint64_t, SeededIdHash>;

// Events queued for one window, stamped with the main-window pass count
// when last written.
template <class T>
struct EventQueue {
  std::uint64_t stamp = 0;
  std::vector<T> events;
};
// A forwarded event with the dock whose body drag sent it.
struct SourcedEvent {
  std::uint64_t source = 0;
  tk::Event event;
};

// What the hook last learnt of a window: its focus and where it is.
struct NotedViewport {
  bool focused = false;
  std::optional<tk::Rect> inner, outer;
};

struct NativeDockInputState {
  IdHashMap<NativeBodyDrag> body_drags;                  // dock id -> its body drag
  IdHashMap<EventQueue<SourcedEvent>> forwarded;         // viewport -> events sent by a body drag
  IdHashMap<EventQueue<tk::Event>> deferred;             // viewport -> own pointer events for the next pass
  IdHashSet text_focus_prev;                             // windows with a focused text field last frame
  IdHashSet text_focus;                                  // ... and this frame
  IdHashMap<EventQueue<tk::Event>> redirected;           // viewport -> shortcuts taken from the main window
  std::uint64_t frame_counter = 0;                       // main-window input passes so far
  IdHashMap<NotedViewport> noted;                        // viewport -> its last known state
};
// The record and its lock, shared by reference counting.
struct SharedNativeDockInput {
  std::mutex mutex;
  NativeDockInputState state;
};
using NativeDockInputRef = std::shared_ptr<SharedNativeDockInput>;

// An empty record, every map with a fresh hashing seed, counter 0.
NativeDockInputState new_native_dock_input_state();
// The context's record (kept in its memory), created on first use.
NativeDockInputRef native_dock_input_state(tk::Context& ctx);

// The target's forwarded queue, created when absent (on memory that an
// earlier taken queue left, so that steady frames allocate nothing).
EventQueue<SourcedEvent>& forwarded_queue(IdHashMap<EventQueue<SourcedEvent>>& forwarded, std::uint64_t target);
// Appends (source, event) to the target's forwarded queue and stamps it.
void queue_forwarded_event(IdHashMap<EventQueue<SourcedEvent>>& forwarded, std::uint64_t stamp,
                           std::uint64_t source, std::uint64_t target, tk::Event event);

// A per-window input callback run at the end of the hook for that window.
using NativeInputCallback = std::function<void(tk::Context&, tk::RawInput&)>;
// The callbacks by key, and which window runs which key's callback.
struct NativeInputPlugin {
  std::mutex mutex;
  std::unordered_map<std::uint64_t, std::shared_ptr<NativeInputCallback>> callbacks;  // key -> callback
  std::unordered_map<std::uint64_t, std::uint64_t> windows;                          // viewport -> key, entered by its owner
};
// The context's plugin record, created on first use.
std::shared_ptr<NativeInputPlugin> native_input_plugin(tk::Context& ctx);
// Drops the window entries of `key` and sets (or, with none, removes) its callback.
void set_input_callback(tk::Context& ctx, tk::Id key, std::optional<NativeInputCallback> callback);

// Records a window's state as its frame sees it (`Frame::info`), for the
// hook of a later pass that is given no viewport information.
void note_native_viewport_info(tk::Context& ctx, const tk::ViewportInfo& info);

// What the hook may ask of the shell beside the raw input.
struct NativeHookEnv {
  // The viewport information of the windows as the shell knows it now
  // (focus, inner and outer rectangles); the window being processed too.
  // When empty, the hook goes by what was noted: each window's focus at
  // its own last input pass (none while the main window holds the focus)
  // and the rectangles of `note_native_viewport_info`.
  std::span<const tk::ViewportInfo> viewports;
  // Asks a window to paste from the clipboard. When unset, a redirected
  // Command+V press is only dropped (this shell already turns the press
  // into a paste event, which is redirected with it).
  std::function<void(tk::ViewportId)> request_paste;
};

// Rewrites window `viewport`'s raw input before the toolkit processes it:
// counts main-window passes and purges stale queues, redirects editing
// shortcuts from the main window to a native window with a focused text
// field, then delivers the window's deferred, forwarded and redirected
// events ahead of its own, after the pointer forwarding of body drags that
// started in this window.
void native_input_hook(tk::Context& ctx, tk::ViewportId viewport, tk::RawInput& raw, const NativeHookEnv& env = {});

}  // namespace vrell
