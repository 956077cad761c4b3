// The control protocol beyond one line: the first byte chooses the serve
// loop of standard input and output, or one TCP connection with its sign-in
// (either way of answering bad JSON before it); the rest is what the client
// sends. Every reply is one line of one JSON object with "ok" and "id", and
// a connection answers nothing but the sign-in's refusal before "auth".
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "automation/control_wire.hpp"
#include "automation/rpc_server.hpp"
#include "automation/socket_io.hpp"
#include "core/sanitizers.hpp"
#include "fuzz/harness.hpp"

#if OLV_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

using namespace olv;

constexpr std::string_view kToken = "fuzz-token-0123456789";

std::expected<Json, AutomationError> dispatch(std::string_view method, const Json& params) {
  if (method == "ping") return Json("pong");
  if (method == "echo") return params;
  if (method == "boom") throw std::runtime_error("thrown");
  return std::unexpected(AutomationError::request("unknown method `" + std::string(method) + "`"));
}

// Every line of `out` is a reply object; the number of replies.
std::size_t check_replies(std::string_view out) {
  std::size_t n = 0;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    fuzz::check(end != std::string_view::npos, "a reply does not end its line", out);
    const std::string_view line = out.substr(0, end);
    auto j = parse_json(line);
    fuzz::check(j.has_value() && j->get("ok") != nullptr && j->get("id") != nullptr, "a reply is no reply object",
                line);
    ++n;
    out.remove_prefix(end + 1);
  }
  return n;
}

std::string read_all(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void serve_stdio_once(std::string_view input) {
  const int in = ::memfd_create("fuzz-in", MFD_CLOEXEC), out = ::memfd_create("fuzz-out", MFD_CLOEXEC);
  if (in < 0 || out < 0) fuzz::fail("memfd_create");
  static_cast<void>(write_all(in, input));
  ::lseek(in, 0, SEEK_SET);
  auto served = serve_stdio(dispatch, in, out);
  fuzz::check(served.has_value(), "the serve loop fails on a readable input", served ? "" : served.error());
  ::lseek(out, 0, SEEK_SET);
  check_replies(read_all(out));
  ::close(in);
  ::close(out);
}

void serve_connection_once(std::string_view input, bool bad_json_reply) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) fuzz::fail("socketpair");
  // Room for the whole input and every reply: no reader thread is needed.
  const int room = 1 << 21;
  ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  Fd client(pair[0]);
  static_cast<void>(write_all(client.get(), input));
  ::shutdown(client.get(), SHUT_WR);
  ControlConnectionOptions options;
  options.bad_json_reply_before_auth = bad_json_reply;
  options.receive_timeout = std::chrono::milliseconds(2000);
  {
#if OLV_ADDRESS_SANITIZER
    // The sign-in deadline runs on a detached thread that holds its state
    // until it has seen the cancellation, which may be after this input (or
    // the program) ends: not a leak.
    __lsan::ScopedDisabler deadline_thread;
#endif
    serve_control_connection(Fd(pair[1]), kToken, options,
                             [](std::string_view line) { return handle_rpc_request(dispatch, line); });
  }
  const std::string out = read_all(client.get());
  const std::size_t replies = check_replies(out);
  // Before the sign-in only its answer, or one refusal, comes back.
  if (replies > 0) {
    auto first = parse_json(std::string_view(out).substr(0, out.find('\n')));
    const Json* ok = first->get("ok");
    if (ok != nullptr && *ok == Json(false)) fuzz::check(replies == 1, "a refused connection answers more", out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1 << 20)) return 0;
  const std::string_view input = fuzz::text_of(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: serve_stdio_once(input); break;
    case 1: serve_connection_once(input, false); break;
    default: serve_connection_once(input, true); break;
  }
  return 0;
}
