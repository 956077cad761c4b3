/*
 * Tests the self-update from the parsing of asset names up to whole runs of run_self_update
 * against a loopback server. A run picks the archive for the platform, checks its link, downloads
 * it, compares its checksum and signature, writes a start record and hands the file to the
 * installer. The installer, the release key and the web origins are process-wide settings that
 * ReleaseKey and the Run fixture replace and later reset. A test that signs something must
 * therefore keep its ReleaseKey alive until the run is over.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "vrell-libs/update/download.hpp"
#include "vrell-libs/update/http.hpp"
#include "vrell-libs/update/linux_install.hpp"
#include "vrell-libs/update/origins.hpp"
#include "vrell-libs/update/records.hpp"
#include "vrell-libs/update/self_update.hpp"
#include "vrell-libs/update/tests/loopback_server.hpp"

namespace vrell::update {
namespace self_update_test {

namespace fs = std::filesystem;
using update_test::LoopbackServer;
using update_test::Reply;
using update_test::SeenRequest;

// release_of writes the same repository into its releases and links by hand. Change both together,
// or check_download_links will refuse the test releases.
constexpr AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic"};

TEST(AssetNames, KindsBasesVersionsAndPlatforms) {
  // Two accepted base names, so a file published under another name is still recognised. The
  // parsed result says which base matched.
  const std::array<std::string_view, 2> bases{"olvenic", "oldname"};
  // A name is read as base, version, platform and ending. The "-rc.1" belongs to the version
  // although it follows a dash, and "-portable" belongs to the kind, which is why a plain .zip is
  // refused. The base is case-sensitive, and the version is required and takes no leading "v".
  const struct {
    const char* name;
    std::optional<AssetName> want;
  } cases[] = {
      {"olvenic-1.5.0-linux-x86_64.tar.gz", AssetName{"olvenic", "1.5.0", "linux-x86_64", AssetKind::Tarball}},
      {"olvenic-1.5.0-rc.1-linux-x86_64.tar.gz", AssetName{"olvenic", "1.5.0-rc.1", "linux-x86_64", AssetKind::Tarball}},
      {"oldname-2.0-windows-x64-portable.zip", AssetName{"oldname", "2.0", "windows-x64", AssetKind::PortableZip}},
      {"olvenic-1.5.0-linux-x86_64.pkg.tar.zst", AssetName{"olvenic", "1.5.0", "linux-x86_64", AssetKind::ArchPackage}},
      {"olvenic-1.5.0-linux-x86_64.zip", std::nullopt},
      {"olvenic-v1.5.0-linux-x86_64.tar.gz", std::nullopt},
      {"Olvenic-1.5.0-linux-x86_64.tar.gz", std::nullopt},
      {"olvenic-linux-x86_64.tar.gz", std::nullopt},
      {".deb", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_asset_name(c.name, bases), c.want) << c.name;
}

// Builds a release in memory, with canonical links and without digests or sizes. The assets keep
// the order of the names, which the tests rely on when they index them.
Release release_of(std::vector<std::string> names, std::string tag = "1.5.0") {
  Release r;
  r.tag_name = tag;
  r.version = parse_version(tag);
  r.repository = "orrisk/olvenic";
  for (std::string& n : names) {
    ReleaseAsset a;
    a.name = n;
    // Dereferenced without a check, so names and tags given to release_of must be ones that
    // release_download_url accepts.
    a.browser_download_url = *release_download_url("orrisk/olvenic", tag, n);
    r.assets.push_back(std::move(a));
  }
  return r;
}

TEST(AssetChoice, PlatformTokensInOrderOfPreference) {
  const std::array<std::string_view, 1> bases{"olvenic"};
  // The x86_64 disk image is listed before the universal one, so taking the first macOS file would
  // give the wrong answer for Arm64 below. No Windows file for Arm64 is listed, which forces the
  // fallback.
  const Release r = release_of({"olvenic-1.5.0-macos-x86_64.dmg", "olvenic-1.5.0-macos-universal.dmg",
                                "olvenic-1.5.0-linux-aarch64.tar.gz", "olvenic-1.5.0-linux-x86_64.tar.gz",
                                "olvenic-1.5.0-windows-x64.msi"});
  const auto name = [&](TargetOs os, TargetArch arch, AssetKind kind) {
    auto a = choose_asset(r, bases, os, arch, kind);
    return a ? a->name : std::string("(none)");
  };
  EXPECT_EQ(name(TargetOs::Linux, TargetArch::X64, AssetKind::Tarball), "olvenic-1.5.0-linux-x86_64.tar.gz");
  // Arm64 Macs take the universal image, and Windows on Arm64 settles for the x64 installer. There
  // is no such step from 32-bit x86 to x64, so that lookup finds nothing.
  EXPECT_EQ(name(TargetOs::MacOs, TargetArch::Arm64, AssetKind::DiskImage), "olvenic-1.5.0-macos-universal.dmg");
  EXPECT_EQ(name(TargetOs::Windows, TargetArch::Arm64, AssetKind::Msi), "olvenic-1.5.0-windows-x64.msi");
  EXPECT_EQ(name(TargetOs::Linux, TargetArch::X86, AssetKind::Tarball), "(none)");
  EXPECT_EQ(platform_label(TargetOs::Linux, TargetArch::X64), "Linux x64");
  // The macOS label leaves out the architecture, unlike the Linux one.
  EXPECT_EQ(platform_label(TargetOs::MacOs, TargetArch::Arm64), "macOS");
}

TEST(AssetChoice, LinksMustBeTheReleasesOwn) {
  Release r = release_of({"olvenic-1.5.0-linux-x86_64.tar.gz", "SHA256SUMS.txt"}, "1.5.0+build.2");
  // Makes sure the tag's "+" really is encoded in the link, so that the check below covers the
  // encoded form.
  EXPECT_NE(r.assets[0].browser_download_url.find("%2B"), std::string::npos);
  EXPECT_EQ(check_download_links(kIdentity, r, r.assets[0]), std::nullopt);
  // The archive's own link stays correct. A checksum list from another repository is enough to
  // refuse the download, and the message still names the archive.
  r.assets[1].browser_download_url = "https://github.com/someone/else/releases/download/1.5.0/SHA256SUMS.txt";
  EXPECT_EQ(check_download_links(kIdentity, r, r.assets[0]),
            std::optional<std::string>("Olvenic's download link isn't the one its release publishes "
                                       "(olvenic-1.5.0-linux-x86_64.tar.gz), so it wasn't downloaded."));
}

// An Ed25519 key made for the test; its public half is the release key.
class ReleaseKey {
 public:
  // Makes a fresh key pair and installs its public half, 32 raw bytes in base64, as the release
  // key for the whole process.
  ReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {
    unsigned char pub[32];
    std::size_t len = sizeof pub;
    EVP_PKEY_get_raw_public_key(key_.get(), pub, &len);
    self_update_seams().release_key = base64(std::string_view(reinterpret_cast<char*>(pub), len));
  }
  // Clears the override and doesn't bring back an earlier one: once an inner ReleaseKey ends, an
  // outer one that is still alive is no longer the release key.
  ~ReleaseKey() { self_update_seams().release_key.reset(); }
  // "<sha256>  <name>\n" signed, in base64.
  std::string sign(std::string_view sha256, std::string_view name) const {
    // The signed bytes are one line of a checksum list, with two spaces and the final line feed.
    // The signature thus ties the hash to the file name, and a change to this layout would make
    // the signatures stop matching.
    const std::string line = std::string(sha256) + "  " + std::string(name) + "\n";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 hashes the message itself, so the digest argument must be null and the message is
    // signed in a single EVP_DigestSign call.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    unsigned char sig[64];
    // Holds the buffer's size on the way in and the signature's length, 64 bytes, on the way out.
    std::size_t len = sizeof sig;
    EVP_DigestSign(ctx.get(), sig, &len, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    return base64(std::string_view(reinterpret_cast<char*>(sig), len));
  }

 private:
  static std::string base64(std::string_view bytes) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // appends. A 64-byte signature needs 4 * 22 + 1 = 89 bytes; the call returns 88, and the
    // resize below cuts off the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
  }
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

TEST(ReleaseSignature, OnlyTheReleaseKeysSignatureOfThisFileCounts) {
  const ReleaseKey key;
  const std::string sha(64, 'a');
  const std::string sig = key.sign(sha, "a.tar.gz");
  // Signed with the hash in lower case and checked in upper case: the case of the hex digits makes
  // no difference.
  EXPECT_TRUE(release_signature_matches(sig, "a.tar.gz", std::string(64, 'A')));
  // The signature fails as soon as either the name or the hash differs, so it can't be carried
  // over to another file.
  EXPECT_FALSE(release_signature_matches(sig, "b.tar.gz", sha));
  EXPECT_FALSE(release_signature_matches(sig, "a.tar.gz", std::string(64, 'b')));
  EXPECT_FALSE(release_signature_matches("not base64!", "a.tar.gz", sha));
  const ReleaseKey other;  // replaces the release key
  EXPECT_FALSE(release_signature_matches(sig, "a.tar.gz", sha));
}

// A release served by a loopback server standing in for GitHub's web origin.
class Run : public ::testing::Test {
 protected:
  // Matches the platform and install kind that run() passes, so this is the file an update picks.
  static constexpr std::string_view kFile = "olvenic-1.5.0-linux-x86_64.tar.gz";

  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder; the
    // removal clears what an earlier process with the same id left behind.
    dir_ = fs::temp_directory_path() / ("olvenic-self-update-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    folders_ = {dir_ / "data", dir_ / "cache"};
    payload_ = "release archive bytes";
    // The handler reads the fixture's strings when a request arrives, so a test can change the
    // payload, sums or signature between two runs.
    server_ = std::make_unique<LoopbackServer>([this](const SeenRequest& r) { return serve(r); });
    // Needs the running server, whose origin is known just after it has been created.
    set_test_origins(server_->origin(), server_->origin());
    // Stands in for the real installation. It notes which file it was given and checks that the
    // start record is already on disk at that moment, then fails with install_error_ if one is set
    // or returns a restart action that does nothing.
    self_update_seams().install = [this](const LinuxInstallRequest& r) -> std::expected<RestartAction, std::string> {
      installed_ = r.downloaded;
      EXPECT_TRUE(fs::exists(folders_.data / kStartRecord));
      if (install_error_) return std::unexpected(*install_error_);
      return RestartAction([] { return std::expected<void, std::string>(); });
    };
  }
  void TearDown() override {
    // The installer hook captures this fixture, so it must be gone before the fixture is
    // destroyed.
    self_update_seams().install = nullptr;
    set_test_origins("", "");
    fs::remove_all(dir_);
  }

  Reply serve(const SeenRequest& r) {
    // Without a signature the server answers 404. Other targets, apart from the checksum list, get
    // the payload whatever file they name.
    if (r.target.ends_with(".sig")) return signature_ ? Reply{200, {}, *signature_} : Reply{404, {}, ""};
    if (r.target.ends_with("SHA256SUMS.txt")) return Reply{200, {}, sums_};
    return Reply{200, {}, payload_};
  }
  // The archive comes first by default, so tests reach it as assets[0]. It has no digest until a
  // test sets one.
  Release release(std::vector<std::string> names = {std::string(kFile), std::string(kFile) + ".sig"},
                  std::string tag = "1.5.0") {
    Release r = release_of(std::move(names), tag);
    // The size is that of the payload at this moment; a test that changes payload_ afterwards must
    // keep its length if it wants to get past the size. The other files get 0, the value
    // read_asset gives for a missing size.
    for (ReleaseAsset& a : r.assets) a.size = a.name == kFile ? payload_.size() : 0;
    return r;
  }
  // Starts with an empty status list, so the codes belong to the latest run. installed_ isn't
  // cleared: it keeps the path from an earlier run of the same test.
  std::expected<RestartAction, std::string> run(const Release& r, std::string_view running = "0.4.1") {
    statuses_.clear();
    return run_self_update(kIdentity, InstallKind{InstallKind::Tarball{"/opt/x/bin/olvenic"}}, r, TargetOs::Linux,
                           TargetArch::X64, http_, folders_,
                           [this](const ProgressStatus& s) { statuses_.push_back(s.code); }, nullptr, running);
  }
  // Hashes payload_ as it is now, so call it before tampering with the payload.
  std::string digest() {
    const fs::path tmp = dir_ / "payload";
    fs::create_directories(dir_);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the hash is taken.
    std::ofstream(tmp, std::ios::binary) << payload_;
    return *sha256_file_hex(tmp);
  }

  fs::path dir_;
  AppFolders folders_;
  std::string payload_, sums_;
  // An empty signature_ makes the server answer 404, and an empty install_error_ lets the
  // installer succeed.
  std::optional<std::string> signature_, install_error_;
  std::optional<fs::path> installed_;
  std::vector<ProgressStatus::Code> statuses_;
  // Declared after the strings its handler reads, so it is destroyed before them.
  std::unique_ptr<LoopbackServer> server_;
  UpdateHttp http_{"Olvenic/Update"};
};

TEST_F(Run, ASignedVerifiedReleaseIsInstalledAndRecorded) {
  const ReleaseKey key;
  Release r = release();
  // The digest has to be set first, because the signature below covers it.
  r.assets[0].digest = digest();
  signature_ = key.sign(*r.assets[0].digest, kFile);
  const auto done = run(r);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(installed_, folders_.cache / "downloads" / kFile);
  // After a successful run the done record holds the version that was installed.
  EXPECT_EQ(read_record_text(folders_.data / kDoneRecord), std::optional<std::string>("1.5.0"));
  using C = ProgressStatus::Code;
  EXPECT_EQ(statuses_.back(), C::Installing);
  EXPECT_NE(std::ranges::find(statuses_, C::Downloaded), statuses_.end());
  EXPECT_EQ(statuses_.front(), C::Receiving);

  // The installer's failure is the run's, and the start record goes.
  install_error_ = "the system installer stopped with error 1";
  // The fake installer has just seen the start record in this same run, so its absence below shows
  // that the failure removed it.
  EXPECT_EQ(run(r), std::unexpected(*install_error_));
  EXPECT_FALSE(fs::exists(folders_.data / kStartRecord));
}

TEST_F(Run, TheChecksumListServesAnAssetWithoutADigest) {
  const ReleaseKey key;
  Release r = release({std::string(kFile), std::string(kFile) + ".sig", "SHA256SUMS.txt"});
  // The asset itself carries no digest, so the hash has to come from the SHA256SUMS.txt published
  // beside it.
  sums_ = digest() + "  " + std::string(kFile) + "\n";
  signature_ = key.sign(digest(), kFile);
  EXPECT_TRUE(run(r));
  // Listed twice with two hashes: no entry, so no checksum.
  sums_ += std::string(64, 'b') + "  " + std::string(kFile) + "\n";
  // The signature is still valid here, but without a checksum the run stops all the same.
  EXPECT_EQ(run(r), std::unexpected("the release publishes no checksum for " + std::string(kFile) +
                                    ", so it can't be verified and wasn't installed. Try again later, or report it on "
                                    "GitHub."));
}

TEST_F(Run, RefusalsBeforeAnyInstall) {
  const ReleaseKey key;
  // In the "older" row the file name doesn't fit the tag either, yet the message is about the
  // version: that is compared first. The "rc file" row offers a candidate build under a final tag,
  // and "no checksum" has neither a digest nor a checksum list.
  const struct {
    const char* name;
    Release release;
    const char* running;
    std::string message;
  } cases[] = {
      {"older", release({std::string(kFile)}, "0.4.0"), "0.4.1",
       "Olvenic 0.4.0 is not newer than currently running version 0.4.1"},
      {"no file", release({"olvenic-1.5.0-linux-aarch64.tar.gz"}), "0.4.1",
       "Olvenic 1.5.0 has no Tarball (.tar.gz) for Linux x64"},
      {"rc file", release({"olvenic-1.5.0-rc.1-linux-x86_64.tar.gz"}), "0.4.1",
       "Olvenic's download does not match the advertised version 1.5.0."},
      {"no checksum", release(), "0.4.1",
       "the release publishes no checksum for " + std::string(kFile) +
           ", so it can't be verified and wasn't installed. Try again later, or report it on GitHub."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.release, c.running), std::unexpected(c.message)) << c.name;
    EXPECT_FALSE(installed_) << c.name;
  }
  // A link naming another file.
  Release r = release();
  // A well-formed link of the same release, but for another file. This release has no checksum
  // either, so the message shows that the link is checked earlier.
  r.assets[0].browser_download_url = *release_download_url("orrisk/olvenic", "1.5.0", "other.tar.gz");
  EXPECT_EQ(run(r), std::unexpected(std::string("Olvenic's download URL filename does not match selected asset ") +
                                    std::string(kFile) + "."));
}

TEST_F(Run, UnsignedOrBadlySignedDownloadsAreRemoved) {
  const ReleaseKey key;
  Release r = release();
  r.assets[0].digest = digest();
  const fs::path file = folders_.cache / "downloads" / kFile;
  // Made with the right key but over another hash, so the download passes its checksum and fails
  // at the signature.
  signature_ = key.sign(std::string(64, 'c'), kFile);
  EXPECT_EQ(run(r), std::unexpected(std::string(kFile) +
                                    "'s download isn't signed with its release key, so it wasn't installed."));
  EXPECT_FALSE(fs::exists(file));
  // With no .sig file in the release the message differs from that for a wrong signature, and
  // again no download stays behind.
  Release unsigned_release = release({std::string(kFile)});
  unsigned_release.assets[0].digest = digest();
  EXPECT_EQ(run(unsigned_release),
            std::unexpected("the release publishes no signature for " + std::string(kFile) + ", so it wasn't installed"));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(installed_);
  // A tampered download never gets as far.
  signature_ = key.sign(*r.assets[0].digest, kFile);
  // The listed digest and the signature still belong to the old payload. Since the length is
  // unchanged, the checksum is what catches the difference.
  payload_ = "release archive BYTES";  // as long as the listed size
  EXPECT_EQ(run(r), std::unexpected(std::string(
                        "the download doesn't match its published checksum, so it wasn't installed")));
  // installed_ is kept across runs, so this covers the whole test: none of its runs reached the
  // installer.
  EXPECT_FALSE(installed_);
}

}  // namespace self_update_test
}  // namespace vrell::update
