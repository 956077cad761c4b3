#pragma once
// The runners of the subcommands that run_subcommand dispatches to. Each
// returns nothing on success (it has printed its own output) or the
// failure text.
#include <expected>
#include <string>

#include "apps/olvenic-cli/cli.hpp"

namespace olv {

// One-shot subcommands (apps/olvenic-cli/oneshot.cpp): each builds a private
// headless engine, does one job and prints one JSON document.
std::expected<void, std::string> run_info(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_commands(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_nodes(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_run(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_batch(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_new(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_cook(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_export(const CliArgs& args, CliIo io);
std::expected<void, std::string> run_render(const CliArgs& args, CliIo io);

// The control protocol on stdio or a loopback port (apps/olvenic-cli/serve.cpp).
std::expected<void, std::string> run_serve(const CliArgs& args, CliIo io);
// The MCP server on stdio (apps/olvenic-cli/mcp.cpp).
std::expected<void, std::string> run_mcp(const CliArgs& args, CliIo io);

}  // namespace olv
