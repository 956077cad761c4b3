// `olvenic-cli mcp`: the MCP server on stdio. Not built yet: the options
// are checked (the roots are opened unless bridging) and the subcommand then
// reports that it is missing.
#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/host_files.hpp"

namespace olv {

std::expected<void, std::string> run_mcp(const CliArgs& args, CliIo) {
  auto bridge = option_port(args.options, "--bridge");
  if (!bridge) return std::unexpected(bridge.error());
  if (!*bridge) {
    auto access = roots_from_options(args.options);
    if (!access) return std::unexpected(access.error().text());
  }
  return std::unexpected(std::string("`mcp` is not built yet"));
}

}  // namespace olv
