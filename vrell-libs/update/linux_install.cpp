#include "vrell-libs/update/linux_install.hpp"

namespace vrell::update {

// TEMPORARY-LEAD-PLACEHOLDER: replaced by the installers' branch before merging.
std::expected<RestartAction, std::string> install_on_linux(const LinuxInstallRequest&) {
  return std::unexpected(std::string("installers not merged"));
}

}  // namespace vrell::update
