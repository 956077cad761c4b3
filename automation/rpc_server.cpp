/*
 * Answers control-protocol lines by running a dispatch function, either over a pair of descriptors
 * or over TCP connections that must authenticate first. Both ways read with a LineReader, sort
 * lines with classify_request_line and write one reply before reading the next line, so requests
 * on one connection are answered in order. For TCP, accept_loop hands each connection to
 * serve_connection, which runs serve_control_connection with handle_rpc_request as the line
 * handler. The dispatch function, token and limits sit in one immutable block that copies of the
 * server share.
 */
#include "automation/rpc_server.hpp"

#include <cerrno>
#include <cstdio>

#include "automation/control_wire.hpp"
#include "automation/rpc.hpp"

namespace olv {

Json handle_rpc_request(const RpcDispatch& dispatch, std::string_view line) {
  auto request = read_request(line);
  if (!request) return failure_reply(request.error());
  // A placeholder that both the try and the catch branch replace. It lets the outcome outlive the
  // try block, so the reply is built in one place.
  std::expected<Json, AutomationError> outcome = std::unexpected(AutomationError::internal(""));
  try {
    outcome = dispatch(request->method, request->params);
  } catch (...) {
    // The method's own message is not shown.
    outcome = std::unexpected(AutomationError::internal("internal error in `" + request->method + "`"));
  }
  // The id can be moved out here because the dispatch call only borrowed the method and the
  // parameters and has already returned.
  if (!outcome) return failure_reply(std::move(request->id), outcome.error().text());
  return success_reply(std::move(request->id), std::move(*outcome));
}

std::expected<void, std::string> serve_stdio(const RpcDispatch& dispatch, int in_fd, int out_fd) {
  LineReader reader(in_fd);
  std::string line;
  for (;;) {
    const LineReader::Status read = reader.read_line(line, MAX_REQUEST_BYTES, true);
    Json reply;
    switch (read) {
      case LineReader::Status::End:
        return {};
      case LineReader::Status::Error:
      case LineReader::Status::TimedOut:  // not without a deadline
        // Standard input that is closed counts as end of input.
        if (reader.error() == EBADF) return {};
        return std::unexpected(errno_text(reader.error()));
      case LineReader::Status::OverLimit:
        reply = failure_reply(Json(), "request exceeds " + std::to_string(MAX_REQUEST_BYTES) + " bytes");
        break;
      case LineReader::Status::Line:
        switch (classify_request_line(line)) {
          case LineKind::Blank:
            // Continues the outer loop, past the write below, so a blank line gets no reply.
            continue;
          case LineKind::NotUtf8:
            reply = failure_reply(Json(), std::string(kRequestNotUtf8));
            break;
          case LineKind::Request:
            reply = handle_rpc_request(dispatch, line);
            break;
        }
        break;
    }
    // A failed write ends serving, since later replies could not be delivered either.
    if (auto written = write_reply_line(out_fd, reply); !written) return std::unexpected(written.error());
  }
}

std::expected<Fd, AutomationError> bind_loopback_listener(std::uint16_t port) {
  auto listener = listen_loopback(port);
  if (!listener)
    return std::unexpected(
        AutomationError::io("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + listener.error()));
  return std::move(*listener);
}

void serve_control_connection(Fd stream, std::string_view token, const ControlConnectionOptions& options,
                              const RpcLineHandler& answer, PendingConnection* pending) {
  // Out of the pool on every way out, before the stream is closed.
  struct LeavePool {
    PendingConnection* pending;
    ~LeavePool() {
      if (pending != nullptr) pending->leave();
    }
  } leave_pool{pending};
  // Empty until authentication succeeds, then held to the end of the function, so the connection
  // keeps its active place for as long as it is served.
  std::optional<ConnectionSlot> slot;
  if (!set_receive_timeout(stream.get(), options.receive_timeout)) return;
  // The reader works on a duplicate descriptor while replies and the deadline use `stream`. Both
  // refer to the same socket, so the receive time-out set above and a shutdown by the deadline
  // affect the reader too.
  auto reading = duplicate_fd(stream.get());
  if (!reading) return;
  auto deadline = spawn_auth_deadline(stream.get(), options.auth_deadline, options.deadline_thread_name);
  if (!deadline) return;
  bool authenticated = false;
  LineReader reader(reading->get());
  std::string line;
  for (;;) {
    const LineReader::Status read = reader.read_line(line, MAX_REQUEST_BYTES, true);
    if (read == LineReader::Status::End || read == LineReader::Status::Error || read == LineReader::Status::TimedOut)
      return;
    if (read == LineReader::Status::OverLimit) {
      (void)write_reply_line(stream.get(), failure_reply(Json(), std::string(kRequestTooLarge)));
      return;
    }
    switch (classify_request_line(line)) {
      case LineKind::Blank:
        continue;
      case LineKind::NotUtf8:
        // After authentication a line that is not UTF-8 is only answered and serving goes on;
        // before it, the same line ends the connection.
        if (!write_reply_line(stream.get(), failure_reply(Json(), std::string(kRequestNotUtf8))) || !authenticated)
          return;
        continue;
      case LineKind::Request:
        break;
    }
    if (!authenticated) {
      // A line that is not JSON is an attempt without method or token.
      auto parsed = parse_request_line(line);
      if (!parsed && options.bad_json_reply_before_auth) {
        (void)write_reply_line(stream.get(), failure_reply(Json(), parsed.error()));
        return;
      }
      // A line that did not parse becomes a null value, which has no id, so it takes the same
      // refusal path as a wrong token and is answered with a null id.
      const Json request = parsed ? std::move(*parsed) : Json();
      Json id = request_id(request);
      if (!is_valid_auth_request(request, token)) {
        (void)write_reply_line(stream.get(), failure_reply(std::move(id), std::string(kAuthenticateFirst)));
        return;
      }
      // Cancelled before admission and before the reply, so the deadline covers only the wait for
      // a valid "auth" and not the session that follows.
      deadline->cancel();
      if (pending != nullptr) {
        // Admission comes before the success reply, so a client is told "ok" only once it holds a
        // slot. Without a pool (`pending` null) no slot is needed.
        slot = pending->admit();
        if (!slot) {
          (void)write_all(stream.get(), kTooManyConnectionsLine);
          return;
        }
      }
      authenticated = true;
      if (!write_reply_line(stream.get(), auth_success_reply(std::move(id)))) return;
      // The "auth" line is used up here and never reaches `answer`; the next line read is the
      // first real request.
      continue;
    }
    if (!write_reply_line(stream.get(), answer(line))) return;
  }
}

RpcServer::RpcServer(RpcDispatch dispatch, std::string token, RpcServerLimits limits)
    : shared_(std::make_shared<const Shared>(Shared{std::move(dispatch), std::move(token), limits})) {}

void RpcServer::serve_connection(PendingConnection pending, Fd stream) const {
  const Shared& shared = *shared_;
  ControlConnectionOptions options;
  options.auth_deadline = shared.limits.auth_deadline;
  options.receive_timeout = shared.limits.receive_timeout;
  // The token is passed as a view and the handler captures `shared` by reference. Both hold
  // because this call returns only when the connection has ended, and this object keeps the block
  // alive until then.
  serve_control_connection(
      std::move(stream), shared.token, options,
      [&shared](std::string_view line) { return handle_rpc_request(shared.dispatch, line); }, &pending);
}

void RpcServer::accept_loop(int listener, const std::atomic<bool>* stop) const {
  AcceptOptions options;
  options.max_connections = shared_->limits.max_connections;
  options.max_pending = shared_->limits.max_pending;
  options.thread_name = "olvenic-rpc-client";
  options.on_thread_failure = [](const std::string& error) {
    std::fprintf(stderr, "olvenic: could not start an RPC connection: %s\n", error.c_str());
  };
  options.stop = stop;
  // The handler captures a copy of the server, not `this`. The copy shares ownership of the block,
  // so connection threads still have the dispatch function and token if the original server is
  // destroyed first.
  RpcServer server = *this;
  accept_connections(listener, options, [server](PendingConnection pending, Fd stream) {
    server.serve_connection(std::move(pending), std::move(stream));
  });
}

}  // namespace olv
