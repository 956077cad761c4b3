#pragma once
// The `serve` subcommand once its backend is built: standard input and
// output without a port; with one, a listener on 127.0.0.1, the control
// token and the notices on stderr, then connections until the process ends.
#include <cstdint>
#include <cstdio>
#include <expected>
#include <optional>
#include <string>

#include "automation/rpc_server.hpp"

namespace olv {

// Serves `dispatch` (which serialises access to its backend) on standard
// input and output, or on 127.0.0.1:port with the notices written to
// `notices`. On stdio it returns at the end of input; on a port it returns
// only with a failure: the listener, the bound address or the token.
// Failures are the texts the program prints after "olvenic-cli: ".
std::expected<void, std::string> serve_control_protocol(const RpcDispatch& dispatch,
                                                        std::optional<std::uint16_t> port, std::FILE* notices,
                                                        const RpcServerLimits& limits = {});

}  // namespace olv
