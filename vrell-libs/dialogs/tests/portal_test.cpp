// The file-chooser portal path, against a stand-in portal on a private
// session bus.
#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/child_process.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"

namespace vrell {
namespace portal_test {

namespace fs = std::filesystem;

// What the stand-in saw of one call.
struct SeenCall {
  // folder and filters are flattened to text for easy comparison: a filter reads as its label, a
  // colon, its globs with a comma after each, then a semicolon.
  std::string method, parent, title, token, folder, name, filters;
  bool multiple = false, directory = false;
};

// Starts a private bus on construction, and serve() then claims the portal name and answers calls
// on its own thread. The uris and response values are read while a call is being answered, so a
// test sets them before making that call.
class FakePortal {
 public:
  // The Response it sends: the code and the URIs.
  std::uint32_t response = 0;
  std::vector<std::string> uris;

  // Leaves the address empty if the daemon cannot be started or prints nothing; the tests check
  // for that and skip.
  explicit FakePortal(const fs::path& dir) {
    // A bus of its own with no service folders, so nothing is ever activated.
    const fs::path config = dir / "bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << (dir / "bus").string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    // --nofork keeps the daemon in the spawned process, so the stored pid is the one to kill
    // later. --print-address=1 sends the bus address to its stdout, which is read below up to the
    // first newline.
    auto daemon = olv::spawn_reading_stdout(
        {"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon) return;
    daemon_ = daemon->pid;
    std::string line;
    char ch;
    while (::read(daemon->stdout_fd, &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(daemon->stdout_fd);
    address_ = line;
  }
  // The thread is joined first, so it closes its connection while the bus is still running.
  // daemon_ stays -1 when nothing was started, and the check keeps that value from reaching the
  // kill.
  ~FakePortal() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (daemon_ > 0) olv::kill_and_reap(daemon_);
  }
  const std::string& address() const { return address_; }

  // Owns the portal's name and answers calls until destroyed.
  bool serve() {
    DBusError err;
    dbus_error_init(&err);
    // A private connection is needed because libdbus does not allow a shared one to be closed by
    // its user. It also has to be registered with the bus by hand.
    conn_ = dbus_connection_open_private(address_.c_str(), &err);
    if (conn_ == nullptr || !dbus_bus_register(conn_, &err)) return false;
    if (dbus_bus_request_name(conn_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) !=
        DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
      return false;
    thread_ = std::thread([this] {
      // Waits at most 10 ms for traffic, so a stop request is noticed soon. The inner loop then
      // empties the queue, since one read can bring in several messages.
      while (!stop_ && dbus_connection_read_write(conn_, 10)) {
        while (DBusMessage* m = dbus_connection_pop_message(conn_)) {
          // The bus also sends messages of its own, such as the signal that a name was acquired;
          // these are dropped. The interface field is optional in a method call, hence the
          // fallback for null.
          if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL &&
              std::string_view(dbus_message_get_interface(m) ? dbus_message_get_interface(m) : "") ==
                  "org.freedesktop.portal.FileChooser")
            answer(m);
          dbus_message_unref(m);
        }
      }
      // libdbus requires a private connection to be closed before its last reference is dropped.
      dbus_connection_close(conn_);
      dbus_connection_unref(conn_);
    });
    return true;
  }

  // Returns a copy under the lock, because the service thread replaces the record on the next
  // call.
  SeenCall seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  // The iterator must stand on a string. libdbus hands out a pointer into the message, so the text
  // is copied before the message is released.
  static std::string str(DBusMessageIter* it) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(it, &s);
    return s ? s : "";
  }

  // Plays both halves of a portal call: it returns a request path at once, then sends the outcome
  // as a Response signal from that path. The arguments are read in order as parent, title and a
  // dictionary of options, whose values are wrapped in variants.
  void answer(DBusMessage* call) {
    SeenCall c;
    c.method = dbus_message_get_member(call);
    DBusMessageIter args, dict;
    dbus_message_iter_init(call, &args);
    c.parent = str(&args);
    dbus_message_iter_next(&args);
    c.title = str(&args);
    dbus_message_iter_next(&args);
    for (dbus_message_iter_recurse(&args, &dict); dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&dict)) {
      DBusMessageIter entry, v;
      dbus_message_iter_recurse(&dict, &entry);
      const std::string key = str(&entry);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &v);
      if (key == "handle_token") c.token = str(&v);
      if (key == "current_name") c.name = str(&v);
      if (key == "multiple" || key == "directory") {
        // D-Bus booleans are 32 bits wide, so the value is read into a dbus_bool_t; reading
        // straight into a bool would write past it.
        dbus_bool_t b = FALSE;
        dbus_message_iter_get_basic(&v, &b);
        (key == "multiple" ? c.multiple : c.directory) = b;
      }
      // The folder travels as a byte array with its closing NUL, not as a string, so /home/u is
      // recorded as /home/u$ and a forgotten terminator would show.
      if (key == "current_folder") {
        DBusMessageIter bytes;
        for (dbus_message_iter_recurse(&v, &bytes); dbus_message_iter_get_arg_type(&bytes) == DBUS_TYPE_BYTE;
             dbus_message_iter_next(&bytes)) {
          unsigned char b = 0;
          dbus_message_iter_get_basic(&bytes, &b);
          c.folder += b == 0 ? '$' : static_cast<char>(b);  // '$' marks the NUL
        }
      }
      if (key == "filters") {
        DBusMessageIter list, filter, globs, glob;
        for (dbus_message_iter_recurse(&v, &list); dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&list)) {
          dbus_message_iter_recurse(&list, &filter);
          c.filters += str(&filter) + ":";
          dbus_message_iter_next(&filter);
          for (dbus_message_iter_recurse(&filter, &globs); dbus_message_iter_get_arg_type(&globs) == DBUS_TYPE_STRUCT;
               dbus_message_iter_next(&globs)) {
            dbus_message_iter_recurse(&globs, &glob);
            // Steps over the number that precedes the pattern in each pair; only the pattern is
            // recorded.
            dbus_message_iter_next(&glob);
            c.filters += str(&glob) + ",";
          }
          c.filters += ";";
        }
      }
    }
    {
      // Stored before the reply goes out, so a client that has its answer finds this call in
      // seen().
      std::lock_guard lock(mutex_);
      seen_ = c;
    }
    std::string sender = dbus_message_get_sender(call);
    // The path is built from the caller's unique bus name without its colon and with dots turned
    // to underscores: sender :1.5 with token t1 gives a path ending in /1_5/t1. A client can
    // therefore work it out from its own token and listen before calling.
    sender.erase(0, 1);
    for (char& ch : sender)
      if (ch == '.') ch = '_';
    const std::string path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + c.token;
    DBusMessage* reply = dbus_message_new_method_return(call);
    const char* p = path.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &p, DBUS_TYPE_INVALID);
    dbus_connection_send(conn_, reply, nullptr);
    dbus_message_unref(reply);

    DBusMessage* signal = dbus_message_new_signal(path.c_str(), "org.freedesktop.portal.Request", "Response");
    // The body is the response code, then a dictionary with the single key uris holding a list of
    // strings. Containers are closed in the reverse of the order they were opened, as libdbus
    // requires. The list is sent whatever the code says.
    DBusMessageIter out, results, entry, variant, list;
    dbus_message_iter_init_append(signal, &out);
    dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &response);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
    dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* key = "uris";
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
    dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
    for (const std::string& u : uris) {
      const char* s = u.c_str();
      dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &s);
    }
    dbus_message_iter_close_container(&variant, &list);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&results, &entry);
    dbus_message_iter_close_container(&out, &results);
    dbus_connection_send(conn_, signal, nullptr);
    dbus_message_unref(signal);
    dbus_connection_flush(conn_);
  }

  pid_t daemon_ = -1;
  std::string address_;
  DBusConnection* conn_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  // Guards seen_, which the service thread writes and the test thread reads.
  std::mutex mutex_;
  SeenCall seen_;
};

// The folder holds the bus configuration and socket. A FakePortal local to a test body is
// destroyed before TearDown removes them.
class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vrell-portal-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PortalTest, AsksThePortalAndReadsItsUris) {
  FakePortal portal(dir_);
  if (portal.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", portal.address().c_str(), 1);
  // Four URIs go in and two paths come out: the https one and the one with a broken escape are
  // dropped without failing the whole answer, and %20 becomes a space.
  portal.uris = {"file:///home/u/a%20b.sbs", "https://example.com/x", "file:///home/u/c.sbs", "file:///bad%zz"};
  ASSERT_TRUE(portal.serve());

  PlatformDialogOptions o;
  o.title = "Open package";
  o.directory = "/home/u";
  o.filters = {{"Packages", {"sbs", "SBS"}}, {"Nothing", {}}};
  // The window id is expected in hex without a 0x prefix, so 0x1c00007 becomes x11:1c00007.
  o.parent = DialogParent{{WindowSystem::X11, 0x1c00007, {}}, {WindowSystem::X11}};
  EXPECT_EQ(portal_dialog(FileDialogKind::OpenFiles, o),
            DialogAnswer::chosen({"/home/u/a b.sbs", "/home/u/c.sbs"}));
  SeenCall c = portal.seen();
  EXPECT_EQ(c.method, "OpenFile");
  EXPECT_EQ(c.parent, "x11:1c00007");
  EXPECT_EQ(c.title, "Open package");
  EXPECT_TRUE(c.multiple);
  EXPECT_FALSE(c.directory);
  EXPECT_EQ(c.folder, "/home/u$");
  // Unlike in the zenity arguments, a filter with no entries is still sent, as a label with an
  // empty list.
  EXPECT_EQ(c.filters, "Packages:*.sbs,*.SBS,;Nothing:;");

  // A single-path dialog keeps the first path; a save dialog proposes its name.
  o = {};
  o.file_name = "new.sbs";
  EXPECT_EQ(portal_dialog(FileDialogKind::SaveFile, o), DialogAnswer::chosen({"/home/u/a b.sbs"}));
  c = portal.seen();
  EXPECT_EQ(c.method, "SaveFile");
  EXPECT_EQ(c.name, "new.sbs");
  EXPECT_EQ(c.parent, "");

  // The portal still sends its URIs with this code, so the result shows that the code decides and
  // the list is ignored.
  portal.response = 1;  // cancelled
  EXPECT_EQ(portal_dialog(FileDialogKind::PickFolder, o), DialogAnswer::none());
  EXPECT_TRUE(portal.seen().directory);
  portal.response = 0;
  portal.uris = {"https://example.com/only"};
  // The portal did reply, so having no usable path counts as none, not as nullopt, which stands
  // for a portal that could not be asked.
  EXPECT_EQ(portal_dialog(FileDialogKind::OpenFile, o), DialogAnswer::none());
}

TEST_F(PortalTest, NoPortalMeansNoAnswerFromIt) {
  // A bus without the portal: the call fails at once and zenity is next.
  FakePortal bus(dir_);
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // The bus is up, but nobody owns the portal name and there are no service folders to start one
  // from, so the bus itself returns an error.
  EXPECT_EQ(portal_dialog(FileDialogKind::OpenFile, {}), std::nullopt);
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "none").string()).c_str(), 1);
  // Here even the bus is missing: nothing listens at that socket path, so the connection fails
  // before any call is made.
  EXPECT_EQ(portal_dialog(FileDialogKind::OpenFile, {}), std::nullopt);
}

}  // namespace portal_test
}  // namespace vrell
