// The version line; the commit and date are fixed by the build.
#include <string>

#include "apps/olvenic-cli/cli.hpp"
#include "core/version.hpp"

#ifndef OLVENIC_COMMIT
#define OLVENIC_COMMIT "0000000"
#endif
#ifndef OLVENIC_BUILD_DATE
#define OLVENIC_BUILD_DATE "1970-01-01"
#endif

namespace olv {

std::string cli_version_line() {
  return "olvenic-cli " + std::string(olvenic_version) + " (" OLVENIC_COMMIT " " OLVENIC_BUILD_DATE ")";
}

}  // namespace olv
