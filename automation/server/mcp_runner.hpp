#pragma once
// The `mcp` subcommand: an MCP server on standard input and output, over an
// engine session in this process (file access only beneath --read-root and
// --write-root) or, with --bridge <port>, over a running application.
#include <expected>
#include <string>

#include "automation/cli_args.hpp"

namespace olv {

// Serves until the input ends. The failure is the text the program prints
// after "olvenic-cli: " (a bad port, the token, a root, or serve_mcp_lines'
// failure: the handshake not completed, a reply not written).
std::expected<void, std::string> run_mcp_server(const CliArgs& args);

}  // namespace olv
