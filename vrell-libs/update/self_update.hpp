#pragma once
// One self-update: the release must be newer than the running copy; the one
// release file for this platform and kind of installation is chosen, its
// name and link checked against the release, its SHA-256 found, the file
// downloaded and verified, its release signature checked, the start
// recorded, and the file handed to the Linux installers, which give back the
// restart.
//
// Release signature: beside every file the release publishes
// "<file>.sig", the base64 text of the Ed25519 signature, by the release
// key, of the file's checksum line "<sha256 hex>  <file name>\n" (as
// sha256sum prints it). The release key's public half is a build setting
// (VRELL_UPDATE_RELEASE_KEY, base64 of the 32 raw bytes); docs/releases.md
// tells how to sign.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/progress.hpp"
#include "vrell-libs/update/release.hpp"
#include "vrell-libs/update/updater.hpp"

namespace vrell::update {

class UpdateHttp;

enum class TargetOs : std::uint8_t { Windows = 0, MacOs = 1, Linux = 2, FreeBsd = 3 };
enum class TargetArch : std::uint8_t { X64 = 0, X86 = 1, Arm64 = 2, RiscV = 3 };

// "macOS" alone, else "Linux x64" and the like.
std::string platform_label(TargetOs os, TargetArch arch);
// The accepted platform tokens, most wanted first ("linux-x86_64").
std::span<const std::string_view> platform_tokens(TargetOs os, TargetArch arch);

struct AssetName {
  std::string base;
  std::string version;   // as written in the name
  std::string platform;  // "linux-x86_64"
  AssetKind kind = AssetKind::Tarball;
  bool operator==(const AssetName&) const = default;
};

// base "-" version "-" system "-" architecture ending; none for anything
// else (a name of another base, a version that does not read).
std::optional<AssetName> parse_asset_name(std::string_view name, std::span<const std::string_view> bases);
std::optional<ReleaseAsset> choose_asset(const Release& release, std::span<const std::string_view> bases, TargetOs os,
                                         TargetArch arch, AssetKind kind);
// None when the asset's link and the checksum list's are the release's own;
// else "{app}'s download link isn't the one its release publishes ({asset}),
// so it wasn't downloaded."
std::optional<std::string> check_download_links(const AppIdentity& identity, const Release& release,
                                                const ReleaseAsset& asset);

// Whether `signature_text` (base64) is the release key's signature of the
// checksum line of a file of that name and digest.
bool release_signature_matches(std::string_view signature_text, std::string_view file_name,
                               std::string_view sha256_hex);

using ConfirmHook = std::function<std::expected<void, std::string>()>;

std::expected<RestartAction, std::string> run_self_update(const AppIdentity& identity, const InstallKind& kind,
                                                          const Release& release, TargetOs os, TargetArch arch,
                                                          const UpdateHttp& http, const AppFolders& folders,
                                                          const ProgressObserver& observer, const ConfirmHook& confirm,
                                                          std::optional<std::string_view> running_version);

// Fills `self_update_backend()` with the real parts (the GUI program calls
// it once at start-up): install-kind detection, the run for Linux x64 with
// an observer that ignores every notice and a hook that always agrees, and
// the records read at start-up.
void install_self_update_backend();

// What tests replace: the installer dispatch, and (test builds only, like
// the origins) the release key.
struct SelfUpdateSeams {
  std::function<std::expected<RestartAction, std::string>(const struct LinuxInstallRequest&)> install{};
  std::optional<std::string> release_key{};  // base64 of the public key
};
SelfUpdateSeams& self_update_seams();

}  // namespace vrell::update
