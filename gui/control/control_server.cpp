#include "gui/control/control_server.hpp"

#include <csignal>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "automation/control_connections.hpp"
#include "automation/control_token.hpp"
#include "automation/rpc.hpp"
#include "automation/socket_io.hpp"

namespace olv::gui {

namespace {

void print_notice(std::FILE* out, const std::string& line) {
  const std::string text = "olvenic: " + line + "\n";
  std::fwrite(text.data(), 1, text.size(), out);
  std::fflush(out);
}

}  // namespace

// `token` is a view and `repaint` a reference into accept_loop's parameters, so both hold only
// while that function is still running; `requests` is a copy.
void ControlServer::serve_connection(PendingConnection pending, Fd stream, std::string_view token,
                                     Sender<ControlRequest> requests, const vrell::tk::RepaintHandle& repaint) {
  ControlConnectionOptions options;
  options.bad_json_reply_before_auth = true;
  options.deadline_thread_name = "olvenic-auth-deadline";
  serve_control_connection(
      std::move(stream), token, options,
      [&](std::string_view line) { return answer_control_line(line, requests, repaint); }, &pending);
}

void ControlServer::accept_loop(Fd listener, std::string token, Sender<ControlRequest> requests,
                                vrell::tk::RepaintHandle repaint) {
  AcceptOptions options;
  options.thread_name = "olvenic-control-client";
  // The server's threads print nothing: a connection thread that cannot
  // start is dropped (the program installs no log sink for the warning),
  // and failing accepts are retried after a growing pause.
  options.on_thread_failure = [](const std::string&) {};
  options.on_accept_failure = [](const std::string&) {};
  accept_connections(listener.get(), options, [&](PendingConnection pending, Fd stream) {
    // Each connection gets copies of its own.
    serve_connection(std::move(pending), std::move(stream), token, requests, repaint);
  });
}

// An object {"result":1} with id 7 becomes {"id":7,"result":1}; for an array the id is dropped.
Json insert_reply_id(Json reply, Json id) {
  if (JsonObject* object = reply.if_object()) object->insert_or_assign("id", std::move(id));
  return reply;
}

Json answer_control_line(std::string_view line, Sender<ControlRequest>& requests,
                         const vrell::tk::RepaintHandle& repaint, std::chrono::milliseconds wait) {
  auto parsed = parse_request_line(line);
  if (!parsed) return insert_reply_id(control_error_reply(std::move(parsed.error())), Json());
  // Valid JSON that is no object, such as [1], keeps these defaults and still goes to the GUI
  // thread, with a null id.
  Json id;
  std::string method;
  Json params = Json(JsonObject());
  if (JsonObject* object = parsed->if_object()) {
    if (Json* v = object->find("id")) id = std::move(*v);
    if (Json* v = object->find("method"); v != nullptr && v->is_string()) method = std::string(v->if_string()->view());
    if (Json* v = object->find("params")) params = std::move(*v);
  }
  auto [request, answer] = ControlRequest::make(std::move(method), std::move(params));
  Json timeout = control_error_reply_str("timeout");
  // A GUI that no longer takes requests is on its way out; the connection
  // hears "timeout" and ends with the process.
  if (!requests.send(std::move(request))) return insert_reply_id(std::move(timeout), std::move(id));
  // Asked for after the send, so that the frame it brings about finds the request already in the
  // channel.
  repaint.request_repaint();
  Received<Json> got = answer.recv_until(std::chrono::steady_clock::now() + wait);
  // A request dropped without an answer ends here too. `answer` dies on return, so a reply that
  // comes after the deadline is not read by anyone.
  if (got.status != RecvStatus::Value || !got.value) return insert_reply_id(std::move(timeout), std::move(id));
  return insert_reply_id(std::move(*got.value), std::move(id));
}

Receiver<ControlRequest> start_control_server(std::uint16_t port, vrell::tk::RepaintHandle repaint,
                                              std::FILE* notices) {
  // Writes to a peer that went away fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  auto listener = listen_loopback(port);
  if (!listener) {
    print_notice(notices, "control server failed to bind 127.0.0.1:" + std::to_string(port) + ": " + listener.error());
    // The sender half of this temporary pair is destroyed with the statement, which leaves the
    // receiver without senders.
    return make_channel<ControlRequest>().second;
  }
  auto [sender, receiver] = make_channel<ControlRequest>();
  // With `port` 0 the real number exists only after binding, and both the token and the notice
  // need it.
  auto bound = local_port(listener->get());
  if (!bound) {
    print_notice(notices, "could not determine the control port: " + bound.error());
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(receiver);
  }
  auto token = ControlToken::obtain(*bound);
  if (!token) {
    print_notice(notices, "control server disabled: " + token.error().text());
    return std::move(receiver);
  }
  if (token->file) {
    // The toolkit turns SIGTERM into a quit request, so the normal exit
    // removes the file.
    remove_token_file_on_exit(*token->file, false);
    print_notice(notices, "control token written to " + *token->file);
  }
  print_notice(notices, "control server listening on 127.0.0.1:" + std::to_string(*bound));

  try {
    // The closure owns the sender by now. If the thread cannot start, the sender is destroyed with
    // the closure, and the receiver returned below ends as after the other failures.
    std::thread([fd = std::move(*listener), text = std::move(token->token), requests = std::move(sender),
                 repaint = std::move(repaint)]() mutable {
      set_thread_name("olvenic-control");
      ControlServer::accept_loop(std::move(fd), std::move(text), std::move(requests), std::move(repaint));
    }).detach();
  } catch (const std::system_error& e) {
    print_notice(notices, std::string("could not start the control server: ") + e.code().message());
  }
  return std::move(receiver);
}

}  // namespace olv::gui
