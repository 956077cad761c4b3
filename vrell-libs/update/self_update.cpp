/*
 * Carries one update from a chosen release to an installed file. run_self_update is the spine: it
 * compares versions, picks the asset by platform token and kind, checks name and links, finds the
 * SHA-256, downloads, checks the Ed25519 signature and hands the file to the installer. Each step
 * returns an error text on failure, and the installer is reached only after the signature has
 * matched. Tests steer the installer and the key through self_update_seams, while
 * install_self_update_backend connects the same functions to the backend table.
 */
#include "vrell-libs/update/self_update.hpp"

#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/linux_install.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/records.hpp"
#include "vrell-libs/update/text.hpp"

#ifndef VRELL_UPDATE_RELEASE_KEY
#define VRELL_UPDATE_RELEASE_KEY ""
#endif

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChecksumsFile = "SHA256SUMS.txt";

// One row per supported pair of system and architecture. The span views one of the constant arrays
// below, whose order is the order of preference.
struct Tokens {
  TargetOs os;
  TargetArch arch;
  std::span<const std::string_view> tokens;
};
constexpr std::array<std::string_view, 2> kWinX64{"windows-x64", "windows-x86"};
constexpr std::array<std::string_view, 1> kWinX86{"windows-x86"};
constexpr std::array<std::string_view, 3> kWinArm{"windows-arm64", "windows-x64", "windows-x86"};
constexpr std::array<std::string_view, 2> kMacX64{"macos-universal", "macos-x86_64"};
constexpr std::array<std::string_view, 4> kMacArm{"macos-universal", "macos-aarch64", "macos-arm64", "macos-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxX64{"linux-x86_64"};
constexpr std::array<std::string_view, 1> kLinuxArm{"linux-aarch64"};
constexpr std::array<std::string_view, 1> kLinuxRiscV{"linux-riscv64"};
constexpr std::array<std::string_view, 1> kBsdX64{"freebsd-x86_64"};
constexpr std::array<std::string_view, 1> kBsdArm{"freebsd-aarch64"};
const std::array<Tokens, 10> kTokens{{
    {TargetOs::Windows, TargetArch::X64, kWinX64},
    {TargetOs::Windows, TargetArch::X86, kWinX86},
    {TargetOs::Windows, TargetArch::Arm64, kWinArm},
    {TargetOs::MacOs, TargetArch::X64, kMacX64},
    {TargetOs::MacOs, TargetArch::Arm64, kMacArm},
    {TargetOs::Linux, TargetArch::X64, kLinuxX64},
    {TargetOs::Linux, TargetArch::Arm64, kLinuxArm},
    {TargetOs::Linux, TargetArch::RiscV, kLinuxRiscV},
    {TargetOs::FreeBsd, TargetArch::X64, kBsdX64},
    {TargetOs::FreeBsd, TargetArch::Arm64, kBsdArm},
}};

// Endings in the order they are tested, with the least name length each
// needs beyond 3.
struct Ending {
  std::string_view text;
  AssetKind kind;
  std::size_t longer_than;
};
constexpr std::array<Ending, 9> kEndings{{
    {"-portable.zip", AssetKind::PortableZip, 12},
    {".tar.gz", AssetKind::Tarball, 0},
    {".msi", AssetKind::Msi, 0},
    {".dmg", AssetKind::DiskImage, 0},
    {".AppImage", AssetKind::AppImage, 0},
    {".deb", AssetKind::Deb, 0},
    {".rpm", AssetKind::Rpm, 0},
    {".pkg.tar.zst", AssetKind::ArchPackage, 11},
    {".flatpak", AssetKind::FlatpakBundle, 0},
}};

// Decodes padded base64, ignoring space around it; empty text or a length that is no multiple of
// four gives none. A 64-byte signature is 88 characters ending in "==", which decode to 66 bytes
// and are cut to 64; a 32-byte key is 44 characters ending in "=", 33 bytes cut to 32.
std::optional<std::string> base64_decode(std::string_view text) {
  const std::string t = trim_space(text);
  if (t.empty() || t.size() % 4 != 0) return std::nullopt;
  // EVP_DecodeBlock writes three bytes for each four characters, padding included, so the buffer
  // must have the full size before the call.
  std::string out(t.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size()));
  if (n < 0) return std::nullopt;
  std::size_t len = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts the padding's zero bytes.
  if (t.ends_with("==")) len -= 2;
  else if (t.ends_with('=')) len -= 1;
  out.resize(len);
  return out;
}

// The seam wins over the build setting. The environment variable is read only in builds that
// define VRELL_UPDATE_TEST_ORIGINS, so in other builds the environment can't change the key.
std::string release_key() {
  if (self_update_seams().release_key) return *self_update_seams().release_key;
#ifdef VRELL_UPDATE_TEST_ORIGINS
  if (const char* k = std::getenv("VRELL_UPDATE_TEST_KEY"); k != nullptr && *k != '\0') return k;
#endif
  return VRELL_UPDATE_RELEASE_KEY;
}

// The pointer leads into release.assets and is valid only while that vector is left unchanged.
const ReleaseAsset* asset_named(const Release& release, std::string_view name) {
  for (const ReleaseAsset& a : release.assets)
    if (a.name == name) return &a;
  return nullptr;
}

std::string repository_of(const AppIdentity& identity, const Release& release) {
  return release.repository.empty() ? std::string(identity.repository) : release.repository;
}

// Rebuilds the link from repository, tag and file name and compares it with the one the asset
// carries. When no link can be built because the tag or name breaks its rule, the answer is false.
bool link_is_releases(const AppIdentity& identity, const Release& release, const ReleaseAsset& asset) {
  const auto expected = release_download_url(repository_of(identity, release), release.tag_name, asset.name);
  return expected && download_urls_match(asset.browser_download_url, *expected);
}

}  // namespace

// One instance for the whole process. Access isn't locked, so replace a seam before another thread
// may be running an update.
SelfUpdateSeams& self_update_seams() {
  static SelfUpdateSeams seams;
  return seams;
}

// The enum values index both tables, so a new or reordered TargetOs or TargetArch value needs the
// same change here: Linux (2) with RiscV (3) gives "Linux RISC-V".
std::string platform_label(TargetOs os, TargetArch arch) {
  if (os == TargetOs::MacOs) return "macOS";
  static constexpr std::array<std::string_view, 4> kOs{"Windows", "macOS", "Linux", "FreeBSD"};
  static constexpr std::array<std::string_view, 4> kArch{"x64", "x86", "ARM64", "RISC-V"};
  return std::string(kOs[static_cast<std::size_t>(os)]) + " " + std::string(kArch[static_cast<std::size_t>(arch)]);
}

// A pair without a row, such as macOS on x86, gives an empty span, and choose_asset then finds
// nothing.
std::span<const std::string_view> platform_tokens(TargetOs os, TargetArch arch) {
  for (const Tokens& t : kTokens)
    if (t.os == os && t.arch == arch) return t.tokens;
  return {};
}

// Takes off the ending and the base, then splits what is left from the right, because a version
// may contain "-" itself. With base "app", "app-1.2.3-rc.1-linux-x86_64.tar.gz" leaves
// "1.2.3-rc.1-linux-x86_64", which splits into version "1.2.3-rc.1", system "linux" and
// architecture "x86_64".
std::optional<AssetName> parse_asset_name(std::string_view name, std::span<const std::string_view> bases) {
  if (name.size() < 4) return std::nullopt;
  const Ending* ending = nullptr;
  for (const Ending& e : kEndings)
    if (name.size() > e.longer_than && name.ends_with(e.text)) {
      ending = &e;
      break;
    }
  if (ending == nullptr) return std::nullopt;
  const std::string_view stem = name.substr(0, name.size() - ending->text.size());
  for (std::string_view base : bases) {
    if (stem.size() <= base.size() || !stem.starts_with(base) || stem[base.size()] != '-') continue;
    const std::string_view rest = stem.substr(base.size() + 1);
    const std::size_t a = rest.rfind('-');
    if (a == std::string_view::npos) return std::nullopt;
    // With a at 0, a - 1 would wrap round to npos and rfind would search the whole text, finding
    // the same "-" again.
    const std::size_t s = a == 0 ? std::string_view::npos : rest.rfind('-', a - 1);
    if (s == std::string_view::npos) return std::nullopt;
    const std::string_view version = rest.substr(0, s);
    const std::string_view system = rest.substr(s + 1, a - s - 1);
    const std::string_view arch = rest.substr(a + 1);
    // One base may be the start of another. For "app-x-1.0.0-linux-x86_64.deb", base "app" yields
    // the version "x-1.0.0", which doesn't begin with a digit, so the loop goes on to try "app-x".
    if (version.empty() || version[0] < '0' || version[0] > '9' || !parse_version(version)) continue;
    return AssetName{std::string(base), std::string(version), std::string(system) + "-" + std::string(arch),
                     ending->kind};
  }
  return std::nullopt;
}

// Parses the names first and keeps those that fit a base, then returns a copy of the best match,
// so the result doesn't depend on the release staying alive.
std::optional<ReleaseAsset> choose_asset(const Release& release, std::span<const std::string_view> bases, TargetOs os,
                                         TargetArch arch, AssetKind kind) {
  std::vector<std::pair<const ReleaseAsset*, AssetName>> candidates;
  for (const ReleaseAsset& a : release.assets)
    if (auto n = parse_asset_name(a.name, bases)) candidates.emplace_back(&a, std::move(*n));
  // Tokens form the outer loop so that preference beats the order of files in the release: on an
  // ARM Mac a "macos-universal" file wins even when "macos-aarch64" is listed first.
  for (std::string_view token : platform_tokens(os, arch))
    for (const auto& [asset, n] : candidates)
      if (n.kind == kind && n.platform == token) return *asset;
  return std::nullopt;
}

// A release without a checksum list passes here if the asset's own link does; whether a digest can
// be found is decided later, in run_self_update.
std::optional<std::string> check_download_links(const AppIdentity& identity, const Release& release,
                                                const ReleaseAsset& asset) {
  bool ok = link_is_releases(identity, release, asset);
  if (ok)
    if (const ReleaseAsset* sums = asset_named(release, kChecksumsFile)) ok = link_is_releases(identity, release, *sums);
  if (ok) return std::nullopt;
  return std::string(identity.display_name) + "'s download link isn't the one its release publishes (" + asset.name +
         "), so it wasn't downloaded.";
}

// Rebuilds the checksum line and verifies the signature over it, not over the file's bytes. The
// answer therefore vouches for a file only if the caller has already matched its content to
// sha256_hex. Unreadable base64, a wrong length and an OpenSSL failure all give false.
bool release_signature_matches(std::string_view signature_text, std::string_view file_name,
                               std::string_view sha256_hex) {
  const std::optional<std::string> key = base64_decode(release_key());
  const std::optional<std::string> sig = base64_decode(signature_text);
  // Ed25519 public keys are 32 bytes long and signatures 64, so other lengths are refused before
  // OpenSSL sees them.
  if (!key || key->size() != 32 || !sig || sig->size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()),
                                  key->size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing; OpenSSL takes the message
  // in the single EVP_DigestVerify call below.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // The signed line has lower-case hex, two spaces and a final newline. A difference of one byte
  // makes the signature fail, so keep this layout in step with how releases are signed.
  std::string line(sha256_hex);
  for (char& c : line)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  line += "  ";
  line += file_name;
  line += "\n";
  // Only 1 means a match; 0 and negative values are failures, so a plain truth test would accept
  // errors.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                          reinterpret_cast<const unsigned char*>(line.data()), line.size()) == 1;
}

// The order of the steps matters: the name and link checks need no network and come before any
// fetch, the digest must be known before the download, and the signature is judged before confirm
// and the installer. An empty observer or confirm is skipped, and without running_version the
// check for a newer release is left out.
std::expected<RestartAction, std::string> run_self_update(const AppIdentity& identity, const InstallKind& kind,
                                                          const Release& release, TargetOs os, TargetArch arch,
                                                          const UpdateHttp& http, const AppFolders& folders,
                                                          const ProgressObserver& observer, const ConfirmHook& confirm,
                                                          std::optional<std::string_view> running_version) {
  const std::string app(identity.display_name);
  const std::string label = release_label(release);
  const auto notify = [&](ProgressStatus s) {
    if (observer) observer(s);
  };
  // 1. Only forward.
  if (running_version) {
    const std::optional<SemanticVersion> running = launcher_pinned_version(identity, *running_version);
    // The comparison needs both versions; if either is unknown, the update goes on.
    if (running && release.version && !is_newer_than_running(release.version, running))
      return std::unexpected(app + " " + to_string(*release.version) + " is not newer than currently running version " +
                             to_string(*running));
  }
  // 2. The one file for this platform and installation.
  const AssetKind wanted = asset_kind_for(kind);
  // Only the present id is offered as a base, so a file under a former name isn't chosen.
  const std::array<std::string_view, 1> own{identity.id};
  const std::optional<ReleaseAsset> chosen = choose_asset(release, own, os, arch, wanted);
  if (!chosen)
    return std::unexpected(app + " " + label + " has no " + std::string(asset_kind_label(wanted)) + " for " +
                           platform_label(os, arch));
  const ReleaseAsset& asset = *chosen;
  const std::string mismatch = app + "'s download does not match the advertised version " + label + ".";
  // 3. The version in its name.
  if (release.version) {
    std::vector<std::string_view> bases{identity.id};
    bases.insert(bases.end(), identity.former_names.begin(), identity.former_names.end());
    if (const auto n = parse_asset_name(asset.name, bases)) {
      const auto v = parse_version(n->version);
      if (!v || *v != *release.version) return std::unexpected(mismatch);
    }
  }
  // 4. Tag and file name in its link.
  if (const std::size_t at = asset.browser_download_url.find("/releases/download/"); at != std::string::npos) {
    // "/releases/download/" is 19 characters long, so after begins with the tag:
    // "v1.2.3%2B4/app.deb" gives the tag "v1.2.3+4" and the file "app.deb".
    const std::string_view after = std::string_view(asset.browser_download_url).substr(at + 19);
    const std::size_t slash = after.find('/');
    const std::string tag = plus_decoded(after.substr(0, slash));
    std::string file;
    if (slash != std::string_view::npos) {
      const std::string_view rest = after.substr(slash + 1);
      file = plus_decoded(rest.substr(0, rest.find('/')));
    }
    if (tag.empty()) return std::unexpected(mismatch);
    // A tag written differently passes here if it reads as the release's version; step 5 still
    // compares the entire link.
    if (tag != release.tag_name) {
      const auto v = parse_version(tag);
      if (!release.version || !v || *v != *release.version) return std::unexpected(mismatch);
    }
    if (!file.empty() && file != asset.name)
      return std::unexpected(app + "'s download URL filename does not match selected asset " + asset.name + ".");
  }
  // 5. The links are the release's own.
  if (auto bad = check_download_links(identity, release, asset)) return std::unexpected(std::move(*bad));
  // The signature's link is checked like the checksum list's.
  const ReleaseAsset* signature = asset_named(release, asset.name + ".sig");
  // Only a signature that exists can have its link checked here. A missing one is refused after
  // the download, where the file is discarded too.
  if (signature != nullptr && !link_is_releases(identity, release, *signature))
    return std::unexpected(app + "'s download link isn't the one its release publishes (" + asset.name +
                           "), so it wasn't downloaded.");
  // 6. The pending download.
  const bool recorded = record_download(folders.cache, asset);
  // 7.
  if (!is_safe_file_name(asset.name)) return std::unexpected(std::string("the release has an unexpected file name"));
  // 8. The SHA-256 it must have.
  std::optional<std::string> digest = asset.digest;
  // The digest GitHub states for the asset is preferred, and the checksum list is fetched only
  // when there is none.
  if (!digest) {
    if (const ReleaseAsset* sums = asset_named(release, kChecksumsFile)) {
      auto text = fetch_text(http, sums->browser_download_url);
      if (!text) return std::unexpected("couldn't fetch the release's checksums (" + text.error() + "). Try again");
      // A fetch can succeed and still bring no text. The digest then stays empty and the refusal
      // below ends the run.
      if (*text)
        for (const ChecksumEntry& e : parse_checksum_list(**text))
          if (e.file_name == asset.name) {
            digest = e.sha256;
            break;
          }
    }
  }
  if (!digest)
    return std::unexpected("the release publishes no checksum for " + asset.name +
                           ", so it can't be verified and wasn't installed. Try again later, or report it on GitHub.");
  // 9. Download and verify.
  const fs::path downloaded = folders.cache / "downloads" / asset.name;
  const DownloadProgressFn progress = [&](const DownloadProgress& p) {
    notify({p.phase == DownloadProgress::Phase::Waiting ? ProgressStatus::Code::RetryWait
                                                        : ProgressStatus::Code::Receiving,
            p.done, p.total});
  };
  if (auto d = download_file(http, asset.browser_download_url, downloaded, asset.size, *digest, progress); !d)
    return std::unexpected(std::move(d.error()));
  // The checksum comes from the same release as the file: only the release
  // key's signature says the file is ours before it runs or installs.
  const auto refuse_unsigned = [&](std::string text) -> std::unexpected<std::string> {
    // Both signature refusals go through here, so the downloaded file and its record are dealt
    // with before the error is returned.
    discard_download(folders.cache, downloaded, recorded, true);
    return std::unexpected(std::move(text));
  };
  if (signature == nullptr)
    return refuse_unsigned("the release publishes no signature for " + asset.name + ", so it wasn't installed");
  {
    // A failed fetch, an absent text and a wrong signature end alike. The digest checked here is
    // the one download_file was given, which ties the signature to the downloaded file.
    auto text = fetch_text(http, signature->browser_download_url);
    if (!text || !*text || !release_signature_matches(**text, asset.name, *digest))
      return refuse_unsigned(asset.name + "'s download isn't signed with its release key, so it wasn't installed.");
  }
  // 10-12.
  notify({ProgressStatus::Code::Downloaded});
  // A refusal from the hook ends the run before the Installing notice and before the start is
  // recorded.
  if (confirm)
    if (auto ok = confirm(); !ok) return std::unexpected(std::move(ok.error()));
  notify({ProgressStatus::Code::Installing});
  // 13-15.
  record_update_start(folders.data, release);
  const LinuxInstallRequest request{kind,     downloaded, folders, recorded, identity, static_cast<std::uint32_t>(::getpid()),
                                    observer};
  std::expected<RestartAction, std::string> result =
      self_update_seams().install ? self_update_seams().install(request) : install_on_linux(request);
  // The start was recorded before the installer ran, so a failed result must pass through here;
  // the finished record is written only on success.
  result = drop_start_record_on_failure(folders.data, std::move(result));
  if (result) record_finished_update(folders.data, label);
  return result;
}

// Replaces the backend's entries with captureless lambdas, so they hold no reference to anything
// that could go out of scope.
void install_self_update_backend() {
  SelfUpdateBackend& b = self_update_backend();
  b.can_self_update = [](const AppIdentity& id) { return can_self_update(id); };
  b.running_install_kind = [](const AppIdentity& id) { return running_install_kind(id); };
  // The platform is fixed to Linux x64. current_version is handed on as running_version, which
  // lets the run refuse a release that isn't newer.
  b.run_self_update = [](const SelfUpdateRun& r) {
    return run_self_update(r.identity, r.kind, r.release, TargetOs::Linux, TargetArch::X64, r.http, r.folders,
                           [](const ProgressStatus&) {}, [] { return std::expected<void, std::string>(); },
                           r.current_version);
  };
  b.take_update_error = [](const fs::path& data) { return take_update_error(data); };
  b.startup_update_outcome = [](const fs::path& data, std::string_view version) {
    return startup_update_outcome(data, version);
  };
}

}  // namespace vrell::update
