// `olvenic-cli mcp`: the MCP server on stdio (automation/server/mcp_runner.hpp).
#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/server/mcp_runner.hpp"

namespace olv {

std::expected<void, std::string> run_mcp(const CliArgs& args, CliIo) { return run_mcp_server(args); }

}  // namespace olv
