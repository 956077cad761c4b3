// The one-shot subcommands.
#include "apps/olvenic-cli/subcommands.hpp"

namespace olv {

namespace {
std::expected<void, std::string> not_built(const char* name) {
  return std::unexpected("`" + std::string(name) + "` is not built yet");
}
}  // namespace

std::expected<void, std::string> run_info(const CliArgs&, CliIo) { return not_built("info"); }
std::expected<void, std::string> run_commands(const CliArgs&, CliIo) { return not_built("commands"); }
std::expected<void, std::string> run_nodes(const CliArgs&, CliIo) { return not_built("nodes"); }
std::expected<void, std::string> run_run(const CliArgs&, CliIo) { return not_built("run"); }
std::expected<void, std::string> run_batch(const CliArgs&, CliIo) { return not_built("batch"); }
std::expected<void, std::string> run_new(const CliArgs&, CliIo) { return not_built("new"); }
std::expected<void, std::string> run_cook(const CliArgs&, CliIo) { return not_built("cook"); }
std::expected<void, std::string> run_export(const CliArgs&, CliIo) { return not_built("export"); }
std::expected<void, std::string> run_render(const CliArgs&, CliIo) { return not_built("render"); }

}  // namespace olv
