// `olvenic-cli serve`: the control protocol over a headless backend, on
// stdio or on a loopback port. Not built yet: the options are checked (the
// roots are opened, the port read) and the subcommand then reports that it
// is missing.
#include "apps/olvenic-cli/subcommands.hpp"
#include "automation/host_files.hpp"

namespace olv {

std::expected<void, std::string> run_serve(const CliArgs& args, CliIo) {
  auto access = roots_from_options(args.options);
  if (!access) return std::unexpected(access.error().text());
  auto port = option_port(args.options, "--port");
  if (!port) return std::unexpected(port.error());
  return std::unexpected(std::string("`serve` is not built yet"));
}

}  // namespace olv
