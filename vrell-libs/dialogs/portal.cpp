// File dialogs through the desktop's file-chooser portal on the session bus.
// libdbus is loaded at run time; without it (or without a bus or a portal)
// the caller falls back to `zenity`.
#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vrell-libs/dialogs/native_dialogs.hpp"

namespace vrell {

namespace {

// Shows one file dialog through the desktop portal and blocks the calling thread until the user
// has answered. portal_dialog loads libdbus, opens its own bus connection, subscribes to the
// Response signal of the request it is about to make, fills in the call with OptionWriter and
// sends it, then reads messages until that signal comes. An empty optional means the portal could
// not be used, and the job from make_job then tries zenity. Once the call has succeeded the result
// is always an answer, None included, so a cancelled dialog does not open a second one.
struct DBusLibrary {
  void* lib = nullptr;
// One list produces both the pointer members and the code that fills them, so a new libdbus
// function needs adding only here.
#define VRELL_DBUS_FUNCTIONS(X)                                                                \
  X(dbus_error_init) X(dbus_error_free) X(dbus_error_is_set) X(dbus_connection_open_private) X(dbus_bus_register) X(dbus_address_escape_value) X(dbus_free)           \
  X(dbus_connection_set_exit_on_disconnect) X(dbus_bus_get_unique_name) X(dbus_bus_add_match)  \
  X(dbus_message_new_method_call) X(dbus_message_iter_init_append)                             \
  X(dbus_message_iter_append_basic) X(dbus_message_iter_open_container)                        \
  X(dbus_message_iter_close_container) X(dbus_connection_send_with_reply_and_block)            \
  X(dbus_message_iter_init) X(dbus_message_iter_get_arg_type) X(dbus_message_iter_get_basic)   \
  X(dbus_message_iter_recurse) X(dbus_message_iter_next) X(dbus_connection_read_write)         \
  X(dbus_connection_pop_message) X(dbus_message_is_signal) X(dbus_message_get_path)            \
  X(dbus_message_unref) X(dbus_connection_close) X(dbus_connection_unref)                      \
  X(dbus_threads_init_default)
// The pointer type comes from the declaration in dbus.h, so calls through the table are
// type-checked although the program does not link to the library.
#define VRELL_DBUS_MEMBER(name) decltype(&::name) name = nullptr;
  VRELL_DBUS_FUNCTIONS(VRELL_DBUS_MEMBER)
#undef VRELL_DBUS_MEMBER

  bool load() {
    lib = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return false;
    bool ok = true;
#define VRELL_DBUS_LOAD(name)                                          \
  name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name));     \
  ok = ok && name != nullptr;
    // A single missing symbol makes the result false. No pointer may be called before this has
    // returned true; the library handle is kept either way and closed by the destructor.
    VRELL_DBUS_FUNCTIONS(VRELL_DBUS_LOAD)
#undef VRELL_DBUS_LOAD
    return ok;
  }
  ~DBusLibrary() {
    if (lib != nullptr) ::dlclose(lib);
  }
};

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";

// The window identifier in the portal's format: X11 window 0x3a00007 gives "x11:3a00007". Empty
// text means no parent, which is also the result for a zero window or an empty Wayland handle.
std::string parent_window_text(const std::optional<DialogParent>& parent) {
  if (!parent) return {};
  const NativeWindowHandle& w = parent->window;
  if (w.system == WindowSystem::X11 && w.x11_window != 0) {
    // The longest text is 21 bytes: the four of the prefix, 16 hex digits and the NUL.
    char buf[32];
    std::snprintf(buf, sizeof buf, "x11:%llx", static_cast<unsigned long long>(w.x11_window));
    return buf;
  }
  if (w.system == WindowSystem::Wayland && !w.wayland_handle.empty()) return "wayland:" + w.wayland_handle;
  return {};
}

// Builds the options dictionary a{sv} of one call.
class OptionWriter {
 public:
  // The dictionary stays open inside the arguments from here until close, so nothing else may be
  // appended to them in between.
  OptionWriter(DBusLibrary& d, DBusMessageIter* args) : d_(d) {
    d_.dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict_);
  }
  // Must be called once after the last option, with the iterator given to the constructor, or the
  // message stays incomplete.
  void close(DBusMessageIter* args) { d_.dbus_message_iter_close_container(args, &dict_); }

  void string(const char* key, const std::string& value) {
    open(key, "s");
    // libdbus takes the address of the value, which for a string is the address of the pointer.
    // The characters are copied into the message, so the text may go afterwards.
    const char* v = value.c_str();
    d_.dbus_message_iter_append_basic(&variant_, DBUS_TYPE_STRING, &v);
    finish();
  }
  void boolean(const char* key, bool value) {
    open(key, "b");
    // A D-Bus boolean is read as 32 bits, so the address of a C++ bool would not do.
    dbus_bool_t v = value ? TRUE : FALSE;
    d_.dbus_message_iter_append_basic(&variant_, DBUS_TYPE_BOOLEAN, &v);
    finish();
  }
  // A path as the portal wants it: its bytes with a terminating NUL.
  void bytes(const char* key, const std::string& value) {
    // A byte array is used because a D-Bus string must be UTF-8 and a path on Linux need not be.
    open(key, "ay");
    DBusMessageIter array;
    d_.dbus_message_iter_open_container(&variant_, DBUS_TYPE_ARRAY, "y", &array);
    // Runs one step past the text for the NUL: "/a" is written as 47, 97, 0.
    for (std::size_t i = 0; i <= value.size(); ++i) {
      unsigned char b = i < value.size() ? static_cast<unsigned char>(value[i]) : 0;
      d_.dbus_message_iter_append_basic(&array, DBUS_TYPE_BYTE, &b);
    }
    d_.dbus_message_iter_close_container(&variant_, &array);
    finish();
  }
  // Each filter becomes a name with a list of kind and pattern pairs: "Images" with png and PNG is
  // written as ("Images", [(0, "*.png"), (0, "*.PNG")]). Each container must be closed before the
  // one around it goes on.
  void filters(const std::vector<PlatformFilter>& filters) {
    open("filters", "a(sa(us))");
    DBusMessageIter list;
    d_.dbus_message_iter_open_container(&variant_, DBUS_TYPE_ARRAY, "(sa(us))", &list);
    for (const PlatformFilter& f : filters) {
      DBusMessageIter entry, globs;
      d_.dbus_message_iter_open_container(&list, DBUS_TYPE_STRUCT, nullptr, &entry);
      const char* name = f.name.c_str();
      d_.dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
      d_.dbus_message_iter_open_container(&entry, DBUS_TYPE_ARRAY, "(us)", &globs);
      for (const std::string& e : f.entries) {
        DBusMessageIter glob;
        d_.dbus_message_iter_open_container(&globs, DBUS_TYPE_STRUCT, nullptr, &glob);
        dbus_uint32_t kind = 0;  // a glob pattern
        const std::string pattern = "*." + e;
        const char* p = pattern.c_str();
        d_.dbus_message_iter_append_basic(&glob, DBUS_TYPE_UINT32, &kind);
        d_.dbus_message_iter_append_basic(&glob, DBUS_TYPE_STRING, &p);
        d_.dbus_message_iter_close_container(&globs, &glob);
      }
      d_.dbus_message_iter_close_container(&entry, &globs);
      d_.dbus_message_iter_close_container(&list, &entry);
    }
    d_.dbus_message_iter_close_container(&variant_, &list);
    finish();
  }

 private:
  // Starts one key and its variant. The two iterators are members shared by all the option
  // methods, so each open needs its finish before the next option.
  void open(const char* key, const char* signature) {
    d_.dbus_message_iter_open_container(&dict_, DBUS_TYPE_DICT_ENTRY, nullptr, &entry_);
    d_.dbus_message_iter_append_basic(&entry_, DBUS_TYPE_STRING, &key);
    d_.dbus_message_iter_open_container(&entry_, DBUS_TYPE_VARIANT, signature, &variant_);
  }
  void finish() {
    d_.dbus_message_iter_close_container(&entry_, &variant_);
    d_.dbus_message_iter_close_container(&dict_, &entry_);
  }
  DBusLibrary& d_;
  DBusMessageIter dict_{}, entry_{}, variant_{};
};

// The "uris" of a Response's results a{sv}.
std::vector<std::filesystem::path> response_paths(DBusLibrary& d, DBusMessageIter* results) {
  // Each value's type is checked before it is read or entered, since libdbus requires the caller
  // to know it. Entries of another shape are skipped, and a result without usable paths comes back
  // empty.
  std::vector<std::filesystem::path> paths;
  if (d.dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return paths;
  DBusMessageIter dict;
  d.dbus_message_iter_recurse(results, &dict);
  for (; d.dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; d.dbus_message_iter_next(&dict)) {
    DBusMessageIter entry, variant, uris;
    d.dbus_message_iter_recurse(&dict, &entry);
    if (d.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    d.dbus_message_iter_get_basic(&entry, &key);
    // The iterator steps from the key to its value only when the key matches. Skipping an entry is
    // harmless to the outer loop, which advances its own iterator.
    if (key == nullptr || std::string_view(key) != "uris" || !d.dbus_message_iter_next(&entry)) continue;
    if (d.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) continue;
    d.dbus_message_iter_recurse(&entry, &variant);
    if (d.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) continue;
    d.dbus_message_iter_recurse(&variant, &uris);
    for (; d.dbus_message_iter_get_arg_type(&uris) == DBUS_TYPE_STRING; d.dbus_message_iter_next(&uris)) {
      const char* uri = nullptr;
      d.dbus_message_iter_get_basic(&uris, &uri);
      if (uri == nullptr) continue;
      // A URI that can't be turned into a local path is left out and the others are kept.
      if (auto p = path_from_file_uri(uri)) paths.push_back(std::move(*p));
    }
  }
  return paths;
}

// Owns a private connection, which libdbus wants closed before its last reference is dropped. The
// library table must outlive it.
struct Connection {
  DBusLibrary& d;
  DBusConnection* c = nullptr;
  ~Connection() {
    if (c != nullptr) {
      d.dbus_connection_close(c);
      d.dbus_connection_unref(c);
    }
  }
};

// Owns one reference to a message; null is allowed, as when the queue is empty.
struct Message {
  DBusLibrary& d;
  DBusMessage* m = nullptr;
  ~Message() {
    if (m != nullptr) d.dbus_message_unref(m);
  }
};

// Works out the path the portal will give the request, so that it can be listened to in advance.
// Sender ":1.42" and token "vrell1" end in "/request/1_42/vrell1".
std::string request_path(const char* unique_name, const std::string& token) {
  std::string sender = unique_name != nullptr ? unique_name : "";
  if (sender.starts_with(':')) sender.erase(0, 1);
  for (char& ch : sender)
    if (ch == '.') ch = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// The session bus from the environment, read afresh for every dialog:
// DBUS_SESSION_BUS_ADDRESS, else the bus socket of the user's runtime folder.
// Never an autolaunched bus.
std::optional<std::string> session_bus_address(DBusLibrary& d) {
  // A variable that is set but empty counts as unset.
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a != nullptr && *a != '\0') return std::string(a);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  // Only an existing socket is accepted, so a session without a bus goes to the fallback without a
  // connection attempt.
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  // Some characters have a meaning in a bus address, so the path is escaped. The result belongs to
  // libdbus and is copied before it is freed.
  char* escaped = d.dbus_address_escape_value(socket.c_str());
  if (escaped == nullptr) return std::nullopt;
  std::string address = std::string("unix:path=") + escaped;
  d.dbus_free(escaped);
  return address;
}

bool add_response_match(DBusLibrary& d, DBusConnection* c, const std::string& path) {
  DBusError err;
  d.dbus_error_init(&err);
  const std::string rule = "type='signal',interface='" + std::string(kRequest) + "',member='Response',path='" + path + "'";
  // With an error argument this call waits for the bus to reply, so the match is in force when it
  // returns true.
  d.dbus_bus_add_match(c, rule.c_str(), &err);
  const bool ok = !d.dbus_error_is_set(&err);
  d.dbus_error_free(&err);
  return ok;
}

}  // namespace

std::optional<DialogAnswer> portal_dialog(FileDialogKind kind, const PlatformDialogOptions& options) {
  // Declared first and so destroyed last: the connection and messages below call into the library
  // from their destructors.
  DBusLibrary d;
  if (!d.load()) return std::nullopt;
  d.dbus_threads_init_default();
  const std::optional<std::string> address = session_bus_address(d);
  if (!address) return std::nullopt;
  DBusError err;
  d.dbus_error_init(&err);
  // A private connection has its own queue, so no other libdbus user in the process can take the
  // Response.
  Connection conn{d, d.dbus_connection_open_private(address->c_str(), &err)};
  bool connected = conn.c != nullptr && !d.dbus_error_is_set(&err);
  // A connection opened by address must register with the bus first; that gives it the unique name
  // used in the request path.
  connected = connected && d.dbus_bus_register(conn.c, &err) && !d.dbus_error_is_set(&err);
  d.dbus_error_free(&err);
  if (!connected) return std::nullopt;
  // Losing the bus must not end the whole process; the wait at the end notices it instead.
  d.dbus_connection_set_exit_on_disconnect(conn.c, FALSE);

  // Dialogs may run on different threads, hence the atomic. The first token is "vrell1", and no
  // two dialogs of this process share one.
  static std::atomic<unsigned> counter{0};
  const std::string token = "vrell" + std::to_string(counter.fetch_add(1) + 1);
  std::string handle = request_path(d.dbus_bus_get_unique_name(conn.c), token);
  // Listen before calling, so that a fast answer is not missed.
  if (!add_response_match(d, conn.c, handle)) return std::nullopt;

  // Picking a folder or several files is also an OpenFile call, told apart by the options below.
  const char* method = kind == FileDialogKind::SaveFile ? "SaveFile" : "OpenFile";
  Message call{d, d.dbus_message_new_method_call(kPortalName, kPortalPath, kChooser, method)};
  if (call.m == nullptr) return std::nullopt;
  DBusMessageIter args;
  d.dbus_message_iter_init_append(call.m, &args);
  // These strings stay in named variables because the pointers taken from them must remain valid
  // until they are appended.
  const std::string parent = parent_window_text(options.parent);
  const std::string title = options.title.value_or("");
  const char* parent_c = parent.c_str();
  const char* title_c = title.c_str();
  d.dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent_c);
  d.dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &title_c);
  OptionWriter opts(d, &args);
  // Must be the token that went into the handle above, or the subscription would be for another
  // path.
  opts.string("handle_token", token);
  opts.boolean("modal", true);
  if (kind == FileDialogKind::OpenFiles) opts.boolean("multiple", true);
  if (kind == FileDialogKind::PickFolder) opts.boolean("directory", true);
  if (!options.filters.empty()) opts.filters(options.filters);
  if (options.directory) opts.bytes("current_folder", options.directory->string());
  if (kind == FileDialogKind::SaveFile && options.file_name) opts.string("current_name", *options.file_name);
  opts.close(&args);

  d.dbus_error_init(&err);
  // The reply carries only the request's path, not the user's choice, so the timeout doesn't limit
  // how long the dialog may stay open.
  Message reply{d, d.dbus_connection_send_with_reply_and_block(conn.c, call.m,
                                                               static_cast<int>(kPortalCallTimeout.count()), &err)};
  const bool called = reply.m != nullptr && !d.dbus_error_is_set(&err);
  d.dbus_error_free(&err);
  if (!called) return std::nullopt;
  DBusMessageIter out;
  if (d.dbus_message_iter_init(reply.m, &out) && d.dbus_message_iter_get_arg_type(&out) == DBUS_TYPE_OBJECT_PATH) {
    const char* path = nullptr;
    d.dbus_message_iter_get_basic(&out, &path);
    // Older portals choose their own request path.
    if (path != nullptr && handle != path) {
      handle = path;
      add_response_match(d, conn.c, handle);
    }
  }

  // The dialog is open: sleep until its Response arrives or the bus goes.
  // Messages that came in during the call are already queued: look at the
  // queue before waiting.
  for (;;) {
    for (;;) {
      Message msg{d, d.dbus_connection_pop_message(conn.c)};
      if (msg.m == nullptr) break;
      const char* path = d.dbus_message_get_path(msg.m);
      // Other traffic on the connection, such as the bus's own signals, is dropped here and
      // released by the Message destructor.
      if (!d.dbus_message_is_signal(msg.m, kRequest, "Response") || path == nullptr || handle != path) continue;
      DBusMessageIter it;
      if (!d.dbus_message_iter_init(msg.m, &it) || d.dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
        return DialogAnswer::none();
      dbus_uint32_t response = 2;
      d.dbus_message_iter_get_basic(&it, &response);
      // Only response 0 means the user chose something; any other value is answered as None.
      if (response != 0 || !d.dbus_message_iter_next(&it)) return DialogAnswer::none();
      std::vector<std::filesystem::path> paths = response_paths(d, &it);
      if (paths.empty()) return DialogAnswer::none();
      // The list is not empty here, so this can only shorten it to its first path.
      if (kind != FileDialogKind::OpenFiles) paths.resize(1);
      return DialogAnswer::chosen(std::move(paths));
    }
    // Waits without a time limit and only moves data into the queue, which the inner loop then
    // empties. False means the connection is gone and no answer can come.
    if (!d.dbus_connection_read_write(conn.c, -1)) return DialogAnswer::none();
  }
}

namespace {

class NativeDialogPlatform final : public DialogPlatform {
 public:
  DialogJob make_job(FileDialogKind kind, PlatformDialogOptions options) override {
    // Nothing is shown yet: the job holds its own options, and the blocking work happens where it
    // is called.
    return [kind, options = std::move(options)]() -> DialogAnswer {
      // Tests whether there is an answer at all, not what it says.
      if (std::optional<DialogAnswer> answer = portal_dialog(kind, options)) return std::move(*answer);
      return zenity_dialog(kind, options);
    };
  }
};

}  // namespace

std::shared_ptr<DialogPlatform> native_dialog_platform() { return std::make_shared<NativeDialogPlatform>(); }

}  // namespace vrell
