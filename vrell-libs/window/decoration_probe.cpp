// The start-up choice of window decorations and the Wayland compositor probe.
#include <dlfcn.h>
#include <wayland-client-protocol.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/child_process.hpp"
#include "core/text.hpp"
#include "vrell-libs/window/chrome.hpp"

namespace vrell {

namespace {

// The client library's entry points, looked up once per probe.
struct WaylandClient {
  void* lib = nullptr;
  decltype(&wl_display_connect) connect = nullptr;
  decltype(&wl_display_disconnect) disconnect = nullptr;
  decltype(&wl_display_create_queue) create_queue = nullptr;
  decltype(&wl_event_queue_destroy) queue_destroy = nullptr;
  decltype(&wl_proxy_create_wrapper) create_wrapper = nullptr;
  decltype(&wl_proxy_wrapper_destroy) wrapper_destroy = nullptr;
  decltype(&wl_proxy_set_queue) set_queue = nullptr;
  decltype(&wl_proxy_marshal_constructor) marshal_constructor = nullptr;
  decltype(&wl_proxy_add_listener) add_listener = nullptr;
  decltype(&wl_proxy_destroy) proxy_destroy = nullptr;
  decltype(&wl_display_roundtrip_queue) roundtrip_queue = nullptr;
  const wl_interface* registry_interface = nullptr;

  // Every symbol is looked up even after one is missing, and `ok` stays false from then on. On
  // failure `lib` remains set, so the destructor still closes the library. The other members may
  // be used only after this returned true.
  bool load() {
    lib = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    bool ok = true;
    const auto sym = [&](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
      ok = ok && fn != nullptr;
    };
    sym(connect, "wl_display_connect");
    sym(disconnect, "wl_display_disconnect");
    sym(create_queue, "wl_display_create_queue");
    sym(queue_destroy, "wl_event_queue_destroy");
    sym(create_wrapper, "wl_proxy_create_wrapper");
    sym(wrapper_destroy, "wl_proxy_wrapper_destroy");
    sym(set_queue, "wl_proxy_set_queue");
    sym(marshal_constructor, "wl_proxy_marshal_constructor");
    sym(add_listener, "wl_proxy_add_listener");
    sym(proxy_destroy, "wl_proxy_destroy");
    sym(roundtrip_queue, "wl_display_roundtrip_queue");
    // This symbol is a data object, not a function, so it bypasses `sym` and is checked
    // separately.
    registry_interface = static_cast<const wl_interface*>(::dlsym(lib, "wl_registry_interface"));
    return ok && registry_interface != nullptr;
  }
  // The looked-up pointers die with the library, so the display must be disconnected before this
  // object goes out of scope.
  ~WaylandClient() {
    if (lib != nullptr) ::dlclose(lib);
  }
};

struct RegistryScan {
  bool offered = false;
};

// Runs inside the probe's roundtrip, once for each global announced; `data` is the probe's
// `RegistryScan`.
void on_global(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (interface != nullptr && std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
    static_cast<RegistryScan*>(data)->offered = true;
}
// Does nothing but must exist: libwayland aborts when an event arrives for a null listener entry.
void on_global_remove(void*, wl_registry*, std::uint32_t) {}

// The proxy keeps a pointer to this table instead of copying it, hence static storage.
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

// Only presence counts; a variable set to an empty text is set.
bool env_set(const char* name) { return std::getenv(name) != nullptr; }

}  // namespace

DecorationProbeAnswer probe_decorations() {
  // Without either variable the client library would try "wayland-0".
  if (!env_set("WAYLAND_SOCKET") && !env_set("WAYLAND_DISPLAY")) return DecorationProbeAnswer::Failed;
  WaylandClient wl;
  if (!wl.load()) return DecorationProbeAnswer::Failed;
  wl_display* display = wl.connect(nullptr);
  if (display == nullptr) return DecorationProbeAnswer::Failed;
  // Stays Failed unless the roundtrip succeeds, so each failed step below can simply fall through
  // to the cleanup.
  DecorationProbeAnswer answer = DecorationProbeAnswer::Failed;
  wl_event_queue* queue = wl.create_queue(display);
  void* wrapper = queue != nullptr ? wl.create_wrapper(display) : nullptr;
  if (wrapper != nullptr) {
    // The registry inherits the wrapper's queue at creation. Setting the queue first ensures its
    // events arrive on the queue dispatched below.
    wl.set_queue(static_cast<wl_proxy*>(wrapper), queue);
    // The request is spelled out because the protocol header's inline helper would need libwayland
    // at link time. The null argument holds the place of the new object's id.
    wl_proxy* registry = wl.marshal_constructor(static_cast<wl_proxy*>(wrapper), WL_DISPLAY_GET_REGISTRY,
                                                wl.registry_interface, nullptr);
    if (registry != nullptr) {
      RegistryScan scan;
      wl.add_listener(registry, reinterpret_cast<void (**)(void)>(const_cast<wl_registry_listener*>(&kRegistryListener)),
                      &scan);
      // The roundtrip returns once the compositor has handled the registry request, so the initial
      // globals have all been seen. Only then does an unset `offered` mean Missing; a negative
      // result is an error.
      if (wl.roundtrip_queue(display, queue) >= 0)
        answer = scan.offered ? DecorationProbeAnswer::Offered : DecorationProbeAnswer::Missing;
      // Teardown runs from the dependent objects outwards: registry, wrapper, queue, then the
      // connection.
      wl.proxy_destroy(registry);
    }
    wl.wrapper_destroy(wrapper);
  }
  if (queue != nullptr) wl.queue_destroy(queue);
  wl.disconnect(display);
  return answer;
}

void decoration_probe(olv::Sender<DecorationProbeAnswer> answer) { answer.send(probe_decorations()); }

// Only "app" or a Missing answer leads to the application's own title bar; a thread that did not
// start, a timeout, Failed and Offered all keep the system's decorations. The probe and the layout
// query wait one after the other, so with the defaults the two waits add up to at most 500 + 500
// ms.
std::optional<ButtonLayout> detect_title_bar(std::string_view prefix, const ChromeOptions& options) {
  const std::string name = std::string(prefix) + "_TITLEBAR";
  if (const char* value = std::getenv(name.c_str())) {
    // The comparison is case-sensitive, and an unknown value such as "App" falls through to the
    // probe.
    const std::string_view choice = olv::trim_unicode(value);
    if (choice == "desktop" || choice == "system") return std::nullopt;
    if (choice == "app") return query_button_layout(options);
  }
  auto [sender, receiver] = olv::make_channel<DecorationProbeAnswer>();
  // The closure owns its sender and refers to no local, so a probe that outlasts the wait can
  // finish after this function has returned.
  std::move_only_function<void()> probe = [tx = std::move(sender)]() mutable { decoration_probe(std::move(tx)); };
  const bool started = options.start_thread ? options.start_thread("vrell-window-probe", probe)
                                            : olv::start_detached_thread("vrell-window-probe", probe);
  if (!started) return std::nullopt;
  const auto received = receiver.recv_until(std::chrono::steady_clock::now() + options.probe_wait);
  if (received.status == olv::RecvStatus::Value && *received.value == DecorationProbeAnswer::Missing)
    return query_button_layout(options);
  return std::nullopt;
}

}  // namespace vrell
