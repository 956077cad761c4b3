// `olvenic-cli mcp`: the MCP server on stdio, over a headless backend or,
// with `--bridge <port>`, over the running app. The server itself is not
// built yet: the start-up checks run (the bridge's port and client token,
// or the roots of the headless backend), then the subcommand reports that
// it is missing.
#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/bridge.hpp"
#include "automation/host_files.hpp"

namespace olv {

std::expected<void, std::string> run_mcp(const CliArgs& args, CliIo) {
  auto port = option_port(args.options, "--bridge");
  if (!port) return std::unexpected(port.error());
  if (*port) {
    // The token is found once, before any connection; --token is read only here.
    auto bridge = open_bridge(**port, option_value(args.options, "--token"));
    if (!bridge) return std::unexpected(bridge.error().text());
  } else {
    auto access = roots_from_options(args.options);
    if (!access) return std::unexpected(access.error().text());
  }
  return std::unexpected(std::string("`mcp` is not built yet"));
}

}  // namespace olv
