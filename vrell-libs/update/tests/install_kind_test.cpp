#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vrell-libs/update/install_kind.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/tests/scoped_env.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace vrell::update {
namespace install_kind_test {

namespace fs = std::filesystem;

constexpr AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic"};

using test_support::ScopedEnv;

// A made-up system: a root folder for the fixed paths, stand-in query
// programs first on PATH, a Flatpak instance description of its own, and the
// log it wrote.
class System : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("olvenic-install-kind-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "stand-ins");
    install_kind_seams() = {.root = root_.string()};
    saved_pins_ = pins_seams();
    pins_seams().flatpak_info = (root_ / "flatpak-info").string();
    path_.emplace("PATH", ((root_ / "stand-ins").string() + ":" + std::getenv("PATH")).c_str());
    flatpak_.emplace("FLATPAK_ID", nullptr);
    appimage_.emplace("APPIMAGE", nullptr);
    appdir_.emplace("APPDIR", nullptr);
    // Every query answers nothing unless a test says otherwise.
    for (const char* p : {"dpkg-query", "rpm", "pacman", "flatpak", "flatpak-spawn"}) program(p, "exit 1");
  }
  void TearDown() override {
    install_kind_seams() = {};
    pins_seams() = saved_pins_;
    fs::remove_all(root_);
  }

  void program(const std::string& name, const std::string& body) {
    const fs::path p = root_ / "stand-ins" / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
  }
  // A regular file below the root; returns its path.
  fs::path file(const std::string& rel) {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    return p;
  }
  std::optional<InstallKind> detect(const fs::path& exe, bool dev = false) {
    return detect_install_kind(kIdentity, exe, dev);
  }

  fs::path root_;
  PinsSeams saved_pins_;
  std::optional<ScopedEnv> path_, flatpak_, appimage_, appdir_;
  LogCapture capture_;
  // The records logged so far, "{target} {message}".
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    for (const LoggedRecord& r : capture_.records()) out.push_back(r.target + " " + r.message);
    return out;
  }
};

TEST_F(System, CopiesUnpackedOutsideTheSystemPrefixesAreTarballsWhenWritable) {
  const fs::path exe = file("usr/local/bin/olvenic");
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::Tarball{exe}}));
  install_kind_seams().refused = [&](const fs::path& f) { return f == exe.parent_path(); };
  EXPECT_EQ(detect(exe), std::nullopt);
  // The override skips the write test.
  EXPECT_EQ(detect(exe, true), (InstallKind{InstallKind::Tarball{exe}}));

  for (const char* rel : {"opt/olvenic/olvenic", "usr/lib/olvenic/olvenic", "nix/store/x/olvenic",
                          "home/u/.linuxbrew/bin/olvenic", "var/lib/snapd/snap/o/olvenic"})
    EXPECT_EQ(detect(file(rel)), std::nullopt) << rel;
  EXPECT_EQ(detect(file("usrx/olvenic")), (InstallKind{InstallKind::Tarball{(root_ / "usrx/olvenic")}}));
  EXPECT_EQ(detect(root_ / "home/u/missing"), std::nullopt);  // not a regular file
  EXPECT_TRUE(log().empty());
}

TEST_F(System, SystemPackagesAskDpkgThenRpmThenPacman) {
  const fs::path exe = file("usr/bin/olvenic");
  program("dpkg-query", "[ \"$4\" = olvenic ] && printf 'installed\\n'");
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::LinuxPackage{exe, AssetKind::Deb}}));

  program("dpkg-query", "printf 'deinstall'");
  program("rpm", "echo olvenic-1.0");
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::LinuxPackage{exe, AssetKind::Rpm}}));

  program("rpm", "exit 1");
  program("pacman", "[ \"$2\" = io.github.orrisk.olvenic ] && echo yes");
  EXPECT_EQ(detect(exe), std::nullopt);  // no pacman database: pacman is not asked
  fs::create_directories(root_ / "var/lib/pacman/local");
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::LinuxPackage{exe, AssetKind::ArchPackage}}));

  program("pacman", "exit 1");
  capture_.clear();
  EXPECT_EQ(detect(exe), std::nullopt);
  EXPECT_EQ(log(), (std::vector<std::string>{"vrell_update::self_update Olvenic: " + exe.string() +
                                            " belongs to no deb, rpm or Arch package, so it doesn't update itself"}));
}

TEST_F(System, ALinkIsJudgedByWhereItLeads) {
  const fs::path real = file("opt/olvenic/olvenic");
  fs::create_directories(root_ / "usr/bin");
  fs::create_symlink(real, root_ / "usr/bin/olvenic");
  program("dpkg-query", "printf installed");
  EXPECT_EQ(detect(root_ / "usr/bin/olvenic"), std::nullopt);
}

TEST_F(System, DevelopmentBuildsDoNotUpdateThemselves) {
  const fs::path exe = file("home/u/src/build/apps/olvenic");
  EXPECT_TRUE(detect(exe));
  file("home/u/src/build/CMakeCache.txt");
  EXPECT_EQ(detect(exe), std::nullopt);
  EXPECT_EQ(detect(exe, true), (InstallKind{InstallKind::Tarball{exe}}));

  // A profile folder's lock file counts only beside a cache tag above it.
  const fs::path other = file("home/u/t/target/release/olvenic");
  file("home/u/t/target/release/.ninja_deps");
  EXPECT_TRUE(detect(other));
  file("home/u/t/target/CACHEDIR.TAG");
  EXPECT_EQ(detect(other), std::nullopt);
}

TEST_F(System, FlatpakCopiesUpdateOnlyFromABundle) {
  ScopedEnv in("FLATPAK_ID", "io.github.orrisk.olvenic");
  const fs::path exe = file("app/bin/olvenic");
  // flatpak-spawn --host flatpak info --user --show-origin <id>
  const auto answer = [&](const std::string& origin) {
    program("flatpak-spawn",
            "[ \"$1 $2 $3 $4 $5 $6\" = '--host flatpak info --user --show-origin io.github.orrisk.olvenic' ] && "
            "echo ' " + origin + " '");
  };
  std::ofstream(root_ / "flatpak-info") << "[Application]\napp-path=/x/.local/share/flatpak/\n"
                                        << "[Instance]\ninstance-id=77\n app-path=/home/u/.local/share/flatpak/app/x \n";
  EXPECT_EQ(flatpak_installation(), FlatpakInstallation::User);
  EXPECT_EQ(flatpak_instance_id(), std::optional<std::string>("77"));
  for (const char* ok : {"olvenic-origin", "olvenic2-origin"}) {
    answer(ok);
    EXPECT_EQ(detect(exe), (InstallKind{InstallKind::FlatpakBundle{}})) << ok;
  }
  for (const char* no : {"olvenic-2-origin", "flathub", "olvenic-originx"}) {
    answer(no);
    EXPECT_EQ(detect(exe), std::nullopt) << no;
  }
  // Neither a user nor a system installation: flatpak is not even asked.
  std::ofstream(root_ / "flatpak-info") << "[Instance]\napp-path=/somewhere/else\n";
  program("flatpak-spawn", "touch '" + (root_ / "asked").string() + "'; echo olvenic-origin");
  EXPECT_EQ(flatpak_installation(), FlatpakInstallation::Unknown);
  EXPECT_EQ(detect(exe), std::nullopt);
  EXPECT_FALSE(fs::exists(root_ / "asked"));
  std::ofstream(root_ / "flatpak-info") << "[Instance]\napp-path=/var/lib/flatpak/app/x\n";
  EXPECT_EQ(flatpak_installation(), FlatpakInstallation::System);
}

TEST_F(System, OnlyOurOwnAppImageCounts) {
  const fs::path exe = file("tmp/.mount_x/usr/bin/olvenic");
  const fs::path image = file("home/u/Olvenic.AppImage");
  ScopedEnv appimage("APPIMAGE", image.c_str());
  // Inherited from another AppImage's program: not ours.
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::Tarball{exe}}));
  ScopedEnv appdir("APPDIR", (root_ / "tmp/.mount_x").c_str());
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::AppImage{image}}));
  ScopedEnv empty("APPIMAGE", "");
  EXPECT_EQ(detect(exe), (InstallKind{InstallKind::Tarball{exe}}));
}

TEST_F(System, StickyFoldersGuardOtherUsersFiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to hand files to other users";
  const fs::path exe = file("shared/olvenic");
  const fs::path d = exe.parent_path();
  fs::permissions(d, fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(::chown(d.c_str(), 3000, 3000), 0);
  install_kind_seams().euid = 1000;
  ASSERT_EQ(::chown(exe.c_str(), 1000, 1000), 0);
  EXPECT_TRUE(detect(exe));
  const fs::path versioned = file("shared/olvenic-1.2");
  ASSERT_EQ(::chown(versioned.c_str(), 2000, 2000), 0);
  EXPECT_TRUE(detect(exe));  // "-1.2" holds a '.': not ours
  const fs::path old = file("shared/olvenic-old");
  ASSERT_EQ(::chown(old.c_str(), 2000, 2000), 0);
  EXPECT_EQ(detect(exe), std::nullopt);
  install_kind_seams().euid = 0;
  EXPECT_TRUE(detect(exe));
}

TEST_F(System, APrefixLayoutTestsTheSharedFoldersAnUpdateChanges) {
  const fs::path exe = file("p/bin/olvenic");
  file("p/share/olvenic/data/a.txt");
  fs::create_directories(root_ / "p/share/icons/hicolor/64x64/apps");
  file("p/share/icons/hicolor/64x64/apps/olvenic.svg");
  fs::create_directories(root_ / "p/share/icons/hicolor/32x32/apps");
  std::vector<fs::path> asked;
  install_kind_seams().refused = [&](const fs::path& f) {
    asked.push_back(f);
    return false;
  };
  EXPECT_TRUE(detect(exe));
  const fs::path s = root_ / "p/share";
  // The executable's folder, then the collected folders in path order.
  EXPECT_EQ(asked, (std::vector<fs::path>{root_ / "p/bin", s, s / "icons/hicolor", s / "icons/hicolor/64x64/apps",
                                          s / "olvenic", s / "olvenic/data"}));
  install_kind_seams().refused = [&](const fs::path& f) { return f == s; };
  EXPECT_EQ(detect(exe), std::nullopt);
}

TEST(InstallKind, AssetKindsOfEachInstallKind) {
  EXPECT_EQ(asset_kind_for({InstallKind::Tarball{"/x"}}), AssetKind::Tarball);
  EXPECT_EQ(asset_kind_for({InstallKind::LinuxPackage{"/x", AssetKind::Rpm}}), AssetKind::Rpm);
  EXPECT_EQ(asset_kind_for({InstallKind::FlatpakBundle{}}), AssetKind::FlatpakBundle);
  EXPECT_EQ(asset_kind_label(AssetKind::Tarball), "Tarball (.tar.gz)");
  EXPECT_EQ(asset_kind_ending(AssetKind::PortableZip), "-portable.zip");
  EXPECT_EQ(flatpak_app_id("olvenic"), "io.github.orrisk.olvenic");
}

}  // namespace install_kind_test
}  // namespace vrell::update
