#pragma once
// Putting a verified release file in place the way the running copy was
// installed, and preparing the restart into the new version.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/progress.hpp"
#include "vrell-libs/update/updater.hpp"

namespace vrell::update {

struct LinuxInstallRequest {
  const InstallKind& kind;
  std::filesystem::path downloaded;
  const AppFolders& folders;
  bool download_recorded = false;
  const AppIdentity& identity;
  std::uint32_t pid = 0;
  const std::function<void(const ProgressStatus&)>& observer;
};

std::expected<RestartAction, std::string> install_on_linux(const LinuxInstallRequest& request);

}  // namespace vrell::update
