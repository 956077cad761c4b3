// A stand-in for the GUI program that the client's own tests drive: it
// starts like `olvenic --control 0` (token file or OLVENIC_CONTROL_TOKEN,
// the two lines on standard error), serves one connection at a time and
// ends with status 0 on SIGTERM. Its "window" is one colour, dark or light
// by "ui.set" {"prefs": {"brightness": ...}}, with a 20 x 20 white block at
// (100, 100) that a click on it turns black; input frames wait in a queue
// that each request takes one frame from, as a GUI frame would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "core/json.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/sbs/embedded_data.hpp"

namespace fake_olvenic {

using olv::Json;
using olv::JsonArray;
using olv::JsonObject;

// One instance lives in main_body for the whole run, so the size, the colours and a clicked block
// carry over from one connection to the next.
struct Window {
  bool light = false;
  std::uint32_t width = 1600, height = 960;
  bool block_clicked = false;
  // Frames still waiting: "ui.input" adds three per event, and each request handled after sign-in
  // takes one away.
  std::uint64_t queued = 0;
  // Positions in window pixels, held back until `queued` reaches zero.
  std::vector<std::pair<double, double>> pending_clicks;
};

// The request's id is not set here; send_reply adds it to successes and errors alike.
Json reply_ok(Json result) {
  JsonObject o;
  o.insert_or_assign("ok", Json(true));
  o.insert_or_assign("result", std::move(result));
  return Json(std::move(o));
}

Json reply_error(std::string text) {
  JsonObject o;
  o.insert_or_assign("error", Json(text));
  o.insert_or_assign("ok", Json(false));
  return Json(std::move(o));
}

Json screenshot(const Window& w) {
  // The cast widens the product before it is formed. At 1600 x 960 the buffer holds 6,144,000
  // bytes, four per pixel.
  std::vector<std::uint8_t> px(std::size_t{w.width} * w.height * 4);
  const std::uint8_t bg[3] = {static_cast<std::uint8_t>(w.light ? 0xe6 : 0x1b),
                              static_cast<std::uint8_t>(w.light ? 0xe9 : 0x1f),
                              static_cast<std::uint8_t>(w.light ? 0xee : 0x27)};
  for (std::uint32_t y = 0; y < w.height; ++y) {
    for (std::uint32_t x = 0; x < w.width; ++x) {
      // Rows follow each other without padding: pixel (100, 100) of a 1600 wide window starts at
      // byte (100 * 1600 + 100) * 4 = 640,400.
      std::uint8_t* p = px.data() + (std::size_t{y} * w.width + x) * 4;
      bool block = x >= 100 && x < 120 && y >= 100 && y < 120;
      std::uint8_t v = w.block_clicked ? 0 : 255;
      p[0] = block ? v : bg[0], p[1] = block ? v : bg[1], p[2] = block ? v : bg[2], p[3] = 255;
    }
  }
  // The reply is one line of JSON text, so the PNG bytes travel as base64.
  auto png = olv::encode_rgba8_png(px, w.width, w.height);
  if (!png) return reply_error("could not encode the screenshot");
  std::string b64;
  olv::append_base64(b64, *png);
  JsonObject o;
  o.insert_or_assign("width", Json(w.width));
  o.insert_or_assign("height", Json(w.height));
  o.insert_or_assign("png", Json(b64));
  return reply_ok(Json(std::move(o)));
}

// One GUI frame: takes one queued input frame; a click lands on its third.
void run_frame(Window& w) {
  if (w.queued == 0) return;
  --w.queued;
  // Clicks wait for the whole queue to drain. One event queues 3 frames; the next three requests
  // bring the count to 2, 1 and 0, and the third applies the click. Further input sent before then
  // delays it by three frames per event.
  if (w.queued == 0 && !w.pending_clicks.empty()) {
    for (auto [x, y] : w.pending_clicks)
      if (x >= 100 && x < 120 && y >= 100 && y < 120) w.block_clicked = true;
    w.pending_clicks.clear();
  }
}

Json handle(Window& w, std::string_view method, const Json& params) {
  // The frame runs before the method is looked at, so a reply shows the state after its own frame:
  // the first "ui.inspect" after a single event on an empty queue reports 2, and a "ui.screenshot"
  // sent as the third request already shows the click. Unknown methods take a frame too.
  run_frame(w);
  if (method == "ping") return reply_ok(Json("pong"));
  if (method == "ui.set") {
    if (const Json* prefs = params.get("prefs"))
      if (const Json* b = prefs->get("brightness"); b != nullptr && b->is_string())
        w.light = b->if_string()->view() == "light";
    return reply_ok(Json());
  }
  if (method == "ui.resize") {
    auto wv = params.get("width") ? params.get("width")->as_f64() : std::nullopt;
    auto hv = params.get("height") ? params.get("height")->as_f64() : std::nullopt;
    // Both values are checked before either is stored, so a refused request leaves the size as it
    // was.
    if (!wv || !hv) return reply_error("`width` and `height` (points, 640..7680) are required");
    w.width = static_cast<std::uint32_t>(*wv), w.height = static_cast<std::uint32_t>(*hv);
    return reply_ok(Json());
  }
  if (method == "ui.input") {
    const Json* events = params.get("events");
    if (events == nullptr || !events->is_array()) return reply_error("`events` (an array) is required");
    std::uint64_t frames = 0;
    for (const Json& e : *events->if_array()) {
      // An event without a position still costs its three frames.
      frames += 3;
      if (const Json* pos = e.get("pos"); pos != nullptr && pos->is_array() && pos->if_array()->size() >= 2)
        w.pending_clicks.emplace_back((*pos->if_array())[0].as_f64().value_or(-1),
                                      (*pos->if_array())[1].as_f64().value_or(-1));
    }
    w.queued += frames;
    JsonObject o;
    o.insert_or_assign("frames", Json(frames));
    return reply_ok(Json(std::move(o)));
  }
  if (method == "ui.inspect") {
    JsonObject o;
    o.insert_or_assign("queued", Json(w.queued));
    o.insert_or_assign("clicked", Json(w.block_clicked));
    return reply_ok(Json(std::move(o)));
  }
  if (method == "ui.screenshot") return screenshot(w);
  return reply_error("unknown method `" + std::string(method) + "`");
}

// `reply` must hold a JSON object. MSG_NOSIGNAL turns a vanished client into a false result
// instead of a SIGPIPE that would end the process; a partly sent line counts as failure as well.
bool send_reply(int fd, const Json& id, Json reply) {
  reply.if_object()->insert_or_assign("id", id);
  std::string line = olv::json_text(reply) + "\n";
  return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
}

// Serves one connection until it ends or SIGTERM arrives (then true).
bool serve(int fd, int sigfd, const std::string& token, Window& w) {
  // Received bytes not yet handled. A request may arrive in pieces or several in one chunk, so
  // text after the last newline stays here for the next read.
  std::string buf;
  bool signed_in = false;
  for (;;) {
    std::size_t nl;
    // Every complete line is answered before polling again, because poll knows nothing of bytes
    // already moved into `buf`.
    while ((nl = buf.find('\n')) != std::string::npos) {
      std::string line = buf.substr(0, nl);
      buf.erase(0, nl + 1);
      auto req = olv::parse_json(line);
      if (!req) {
        // A line that does not parse has no id to echo, and it does not end the connection.
        send_reply(fd, Json(), reply_error("bad JSON: " + req.error()));
        continue;
      }
      Json id = req->get("id") ? *req->get("id") : Json();
      const Json* m = req->get("method");
      std::string method = m != nullptr && m->is_string() ? m->if_string()->str() : "";
      Json params = req->get("params") ? *req->get("params") : Json(JsonObject());
      // Sign-in is per connection. Any other first request gets one error and the connection ends.
      if (!signed_in) {
        const Json* t = params.get("token");
        if (method != "auth" || t == nullptr || !t->is_string() || t->if_string()->view() != token) {
          send_reply(fd, id, reply_error("authenticate first"));
          return false;
        }
        signed_in = true;
        // This reply carries no result and bypasses handle, so signing in takes no input frame.
        JsonObject o;
        o.insert_or_assign("ok", Json(true));
        send_reply(fd, id, Json(std::move(o)));
        continue;
      }
      if (!send_reply(fd, id, handle(w, method, params))) return false;
    }
    pollfd fds[2] = {{fd, POLLIN, 0}, {sigfd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the socket, so SIGTERM wins when both are ready.
    if (fds[1].revents != 0) return true;
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    // Zero means the client closed, a negative value an error; either ends this connection only,
    // and main_body accepts the next.
    if (n <= 0) return false;
    buf.append(chunk, static_cast<std::size_t>(n));
  }
}

int main_body(int argc, char** argv) {
  // The count is tested first, so argv[1] and argv[2] are read only when they exist.
  if (argc != 3 || std::string(argv[1]) != "--control" || std::string(argv[2]) != "0") {
    std::fprintf(stderr, "olvenic: unknown option `%s`\n", argc > 1 ? argv[1] : "");
    return 2;
  }
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM must be blocked for the signalfd to receive it; otherwise its default action would
  // kill the process before it could return 0.
  sigprocmask(SIG_BLOCK, &term, nullptr);
  int sigfd = ::signalfd(-1, &term, SFD_CLOEXEC);
  int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in `addr` is still zero, so bind lets the system pick a free one and getsockname
  // reads it back.
  if (::bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(lfd, 4) != 0 ||
      ::getsockname(lfd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("olvenic: control server failed to bind");
    return 1;
  }
  const unsigned port = ntohs(addr.sin_port);
  std::string token;
  if (const char* t = std::getenv("OLVENIC_CONTROL_TOKEN")) {
    token = t;
  } else {
    std::random_device rd;
    char hex[65];
    for (int i = 0; i < 64; ++i) hex[i] = "0123456789abcdef"[rd() % 16];
    hex[64] = 0;
    token = hex;
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr ? dir : "/tmp") + "/olvenic-control-" + std::to_string(port) + ".token";
    // The temporary stream closes at the end of this statement, so the token is written out before
    // the next line announces its path.
    std::ofstream(path) << token;
    std::fprintf(stderr, "olvenic: control token written to %s\n", path.c_str());
  }
  // Printed once the socket is listening, so a client may connect as soon as it has read the port.
  std::fprintf(stderr, "olvenic: control server listening on 127.0.0.1:%u\n", port);
  Window w;
  for (;;) {
    pollfd fds[2] = {{lfd, POLLIN, 0}, {sigfd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return 0;
    int c = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    // The connection is closed in either case; only SIGTERM ends the program.
    bool term_now = serve(c, sigfd, token, w);
    ::close(c);
    if (term_now) return 0;
  }
}

}  // namespace fake_olvenic

int main(int argc, char** argv) { return fake_olvenic::main_body(argc, argv); }
