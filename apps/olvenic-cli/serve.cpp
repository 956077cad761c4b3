// `olvenic-cli serve`: the control protocol over a headless backend, on
// stdio or on a loopback port. Not built yet: the subcommand parses its
// options and reports that it is missing.
#include "apps/olvenic-cli/subcommands.hpp"

namespace olv {

std::expected<void, std::string> run_serve(const CliArgs&, CliIo) {
  return std::unexpected(std::string("`serve` is not built yet"));
}

}  // namespace olv
