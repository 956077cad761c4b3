/*
 * Runs the control protocol on standard input and output, or on a loopback socket when a port is
 * given. The socket path binds, reads back the port, obtains a token for it, announces both and
 * only then accepts, so a failure in an earlier step returns its text with nothing announced.
 */
#include "automation/serve.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "automation/control_token.hpp"

namespace olv {

std::expected<void, std::string> serve_control_protocol(const RpcDispatch& dispatch,
                                                        std::optional<std::uint16_t> port, std::FILE* notices,
                                                        const RpcServerLimits& limits) {
  // A client that goes away makes writes fail instead of ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  if (!port) return serve_stdio(dispatch, STDIN_FILENO, STDOUT_FILENO);

  auto listener = bind_loopback_listener(*port);
  if (!listener) return std::unexpected(listener.error().text());
  // Binding port 0 lets the system choose a port, so the token and the notice use the number read
  // back from the socket.
  auto bound = local_port(listener->get());
  if (!bound) return std::unexpected(bound.error());
  auto token = ControlToken::obtain(*bound);
  if (!token) return std::unexpected(token.error().text());
  std::fprintf(notices, "olvenic-cli: serving JSON lines on 127.0.0.1:%u\n", static_cast<unsigned>(*bound));
  if (token->file) {
    remove_token_file_on_exit(*token->file, true);
    std::fprintf(notices, "olvenic-cli: token in %s\n", token->file->c_str());
  }
  // The accept loop blocks, so notices still buffered would not reach a program waiting for them
  // on a pipe.
  std::fflush(notices);
  RpcServer server(dispatch, std::move(token->token), limits);
  server.accept_loop(listener->get());
  return {};
}

}  // namespace olv
