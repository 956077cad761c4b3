// `olvenic-cli mcp`: the MCP server on stdio. Not built yet: the subcommand
// parses its options and reports that it is missing.
#include "apps/olvenic-cli/subcommands.hpp"

namespace olv {

std::expected<void, std::string> run_mcp(const CliArgs&, CliIo) {
  return std::unexpected(std::string("`mcp` is not built yet"));
}

}  // namespace olv
