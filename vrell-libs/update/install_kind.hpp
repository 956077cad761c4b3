#pragma once
// How the running copy was installed, and the kinds of file a release
// offers. A copy without an install kind does not update itself.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

namespace vrell::update {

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

inline std::string_view asset_kind_label(AssetKind kind) {
  switch (kind) {
    case AssetKind::Msi: return "Installer (.msi)";
    case AssetKind::PortableZip: return "Portable (.zip)";
    case AssetKind::DiskImage: return "Disk image (.dmg)";
    case AssetKind::AppImage: return "AppImage";
    case AssetKind::Deb: return "Debian package (.deb)";
    case AssetKind::Rpm: return "RPM package (.rpm)";
    case AssetKind::ArchPackage: return "Arch package (.pkg.tar.zst)";
    case AssetKind::FlatpakBundle: return "Flatpak bundle";
    case AssetKind::Tarball: return "Tarball (.tar.gz)";
  }
  return "";
}

}  // namespace vrell::update
