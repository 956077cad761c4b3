#pragma once
// How the running copy was installed, whether this user may replace it, and
// the kinds of file a release offers. A copy that does not update itself (a
// development build, a copy that a package manager does not claim, one under
// a system prefix or a Homebrew tree, a Flatpak not installed from a bundle,
// files the user cannot write) has no install kind.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vrell-libs/update/identity.hpp"

namespace vrell::update {

// The maker's reverse-domain prefix: with "." and the app id it names the
// Flatpak application and the desktop entry and icon a release carries.
inline constexpr std::string_view kAppIdPrefix = "io.github.orrisk";
// "io.github.orrisk.olvenic" for "olvenic".
std::string flatpak_app_id(std::string_view app_id);

enum class AssetKind : std::uint8_t {
  Msi,
  PortableZip,
  DiskImage,
  AppImage,
  Deb,
  Rpm,
  ArchPackage,
  FlatpakBundle,
  Tarball,
};

// "Installer (.msi)", ..., "Tarball (.tar.gz)".
std::string_view asset_kind_label(AssetKind kind);
// How a file of the kind ends: ".msi", "-portable.zip", ..., ".tar.gz".
std::string_view asset_kind_ending(AssetKind kind);

struct InstallKind {
  struct DiskImage {
    std::filesystem::path path;
    bool operator==(const DiskImage&) const = default;
  };
  struct MsiInstaller {
    std::filesystem::path path;
    bool operator==(const MsiInstaller&) const = default;
  };
  struct PortableZip {
    std::filesystem::path path;
    bool operator==(const PortableZip&) const = default;
  };
  struct AppImage {
    std::filesystem::path path;  // the value of APPIMAGE
    bool operator==(const AppImage&) const = default;
  };
  struct LinuxPackage {
    std::filesystem::path executable;
    AssetKind format = AssetKind::Deb;  // Deb, Rpm or ArchPackage
    bool operator==(const LinuxPackage&) const = default;
  };
  struct FlatpakBundle {
    bool operator==(const FlatpakBundle&) const = default;
  };
  struct Tarball {
    std::filesystem::path executable;
    bool operator==(const Tarball&) const = default;
  };
  std::variant<DiskImage, MsiInstaller, PortableZip, AppImage, LinuxPackage, FlatpakBundle, Tarball> value;
  bool operator==(const InstallKind&) const = default;
};

// The asset kind that updates a copy of this kind.
AssetKind asset_kind_for(const InstallKind& kind);

enum class FlatpakInstallation : std::uint8_t { User, System, Unknown };

// The running executable (/proc/self/exe; the development override when
// VRELL_UPDATE_DEV is set, even empty).
std::optional<InstallKind> running_install_kind(const AppIdentity& identity);
bool can_self_update(const AppIdentity& identity);
std::optional<InstallKind> detect_install_kind(const AppIdentity& identity, const std::filesystem::path& exe,
                                               bool dev_override);
bool can_update_in_place(const AppIdentity& identity, const InstallKind& kind);
// From the [Instance] app-path of the Flatpak instance description.
FlatpakInstallation flatpak_installation();
std::optional<std::string> flatpak_instance_id();
// P when `folder` is P/bin and P/share/<app id> is a folder.
std::optional<std::filesystem::path> install_prefix_of(std::string_view app_id, const std::filesystem::path& folder);
// The folder and the folders below it, depth first, within 4096 entries.
void collect_folder_tree(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);
// Whether one of the names can be lstat-ed inside the folder.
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
