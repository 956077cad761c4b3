#pragma once
// The GUI program's control server: a listener on 127.0.0.1 and one thread
// per connection speaking the control protocol (automation's connection
// handling), handing every authenticated request to the GUI thread through
// one request channel and waiting for its answer.
//
// Start-up prints, on `notices`, in this order:
//   "olvenic: control token written to {path}"   (a generated token only)
//   "olvenic: control server listening on 127.0.0.1:{port}"
// or one of the failures, after which the GUI runs without control:
//   "olvenic: control server failed to bind 127.0.0.1:{port}: {}"
//   "olvenic: could not determine the control port: {}"
//   "olvenic: control server disabled: {}"
//   "olvenic: could not start the control server: {}"
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "automation/control_connections.hpp"
#include "automation/rpc_server.hpp"
#include "core/channel.hpp"
#include "gui/control/control_request.hpp"
#include "vrell-libs/toolkit/core/context.hpp"

namespace olv::gui {

// How long a connection waits for the GUI thread's answer.
inline constexpr std::chrono::seconds kControlAnswerWait{120};

// Starts the server on `port` (0: the system chooses). The receiver yields
// the requests; after a failure it is the end of a channel without senders,
// which never yields one.
Receiver<ControlRequest> start_control_server(std::uint16_t port, vrell::tk::RepaintHandle repaint,
                                              std::FILE* notices = stderr);

// The server's threads.
struct ControlServer {
  // Body of "olvenic-control": accepts connections, each served on a thread
  // "olvenic-control-client". Never returns.
  static void accept_loop(Fd listener, std::string token, Sender<ControlRequest> requests,
                          vrell::tk::RepaintHandle repaint);
  // Body of "olvenic-control-client": the protocol on one connection, every
  // authenticated request answered through `answer_control_line`.
  static void serve_connection(PendingConnection pending, Fd stream, std::string_view token,
                               Sender<ControlRequest> requests, const vrell::tk::RepaintHandle& repaint);
};

// Answers one request line of an authenticated connection: "bad JSON: {}"
// (id null) for a line that is not JSON; otherwise the request ("id" null,
// "method" "" and "params" {} when missing or, for the method, not a
// string) goes to the GUI thread, and its answer, or "timeout" after `wait`
// or when the GUI side dropped it, comes back with the request's "id".
Json answer_control_line(std::string_view line, Sender<ControlRequest>& requests,
                         const vrell::tk::RepaintHandle& repaint,
                         std::chrono::milliseconds wait = kControlAnswerWait);

// Sets "id" on a reply object (replacing one already there); other values
// are left as they are.
Json insert_reply_id(Json reply, Json id);

}  // namespace olv::gui
