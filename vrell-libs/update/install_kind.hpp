#pragma once
// How the running copy was installed, and whether this user may replace it.
// A copy that does not update itself (a development build, a copy that a
// package manager does not claim, one under a system prefix or a Homebrew
// tree, a Flatpak not installed from a bundle, files the user cannot write)
// has no install kind.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vrell-libs/update/identity.hpp"

namespace vrell::update {

// The maker's reverse-domain prefix: with "." and the app id it names the
// Flatpak application and the desktop entry and icon a release carries.
inline constexpr std::string_view kAppIdPrefix = "io.github.orrisk";
// "io.github.orrisk.olvenic" for "olvenic".
std::string flatpak_app_id(std::string_view app_id);

// The kind of file a release offers, recognised by the end of its name.
enum class AssetKind : std::uint8_t {
  MsiInstaller = 0,
  PortableZip = 1,
  DiskImage = 2,
  AppImage = 3,
  DebianPackage = 4,
  RpmPackage = 5,
  ArchPackage = 6,
  FlatpakBundle = 7,
  Tarball = 8,
};
// "Tarball (.tar.gz)", ...
std::string_view asset_kind_label(AssetKind kind);
// ".tar.gz", "-portable.zip", ...
std::string_view asset_kind_ending(AssetKind kind);

enum class InstallKindTag : std::uint8_t {
  DiskImage,
  MsiInstaller,
  PortableZip,
  AppImage,      // path: the AppImage file
  LinuxPackage,  // path: the executable; package_format: deb, rpm or Arch
  FlatpakBundle,
  Tarball,  // path: the executable
};

struct InstallKind {
  InstallKindTag tag = InstallKindTag::Tarball;
  std::string path{};
  AssetKind package_format = AssetKind::DebianPackage;
  bool operator==(const InstallKind&) const = default;
};

// The asset kind that updates a copy of this kind.
AssetKind asset_kind_for(const InstallKind& kind);

enum class FlatpakInstallation : std::uint8_t { User, System, Unknown };

std::optional<InstallKind> running_install_kind(const AppIdentity& identity);
bool can_self_update(const AppIdentity& identity);
std::optional<InstallKind> detect_install_kind(const AppIdentity& identity, const std::filesystem::path& exe,
                                               bool dev_override);
bool can_update_in_place(const AppIdentity& identity, const InstallKind& kind);
FlatpakInstallation flatpak_installation();
std::optional<std::string> flatpak_instance_id();
// P when `folder` is P/bin and P/share/<app id> is a folder.
std::optional<std::filesystem::path> install_prefix_of(std::string_view app_id, const std::filesystem::path& folder);
// The folder and the folders below it, depth first, within 4096 entries.
void collect_folder_tree(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);
bool any_name_exists(const std::filesystem::path& folder, std::span<const std::string> names);

// Fixed places, replaceable by tests only.
struct InstallKindSeams {
  // Put before the fixed system paths (/usr/bin/<id>, /usr/local, the
  // system prefixes, /var/lib/pacman/local).
  std::string root{};
  std::optional<uid_t> euid{};
  // Whether the system refuses writing into a folder (the access check);
  // tests stand in for it where root is never refused.
  std::function<bool(const std::filesystem::path&)> refused{};
};
InstallKindSeams& install_kind_seams();

}  // namespace vrell::update
