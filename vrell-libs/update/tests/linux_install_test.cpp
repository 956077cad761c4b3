/*
 * Tests the Linux install paths (system packages, Flatpak bundles, release archives and AppImages)
 * without touching the real system. The fixture points program lookup, the sandbox description and
 * PATH into a temporary folder, where shell scripts play pkexec, flatpak and the package managers.
 * A script either writes its arguments to a file, which the test reads back, or ends with a chosen
 * exit code or signal. The tests then check the message, the command that was built, and whether
 * the download and its record are still there.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/tests/wait_in_folder.hpp"
#include "vrell-libs/update/linux_install.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/records.hpp"
#include "vrell-libs/update/system_install.hpp"
#include "vrell-libs/update/tests/archive_fixture.hpp"
#include "vrell-libs/update/tests/scoped_env.hpp"
#include "vrell-libs/update/tests/log_capture.hpp"

namespace vrell::update {
namespace linux_install_test {

namespace fs = std::filesystem;
using namespace archive_fixture;
using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// The identity behind the file names and messages expected below: the id appears in names such as
// "olvenic.flatpak", the display name in sentences shown to the user.
constexpr AppIdentity kIdentity{.id = "olvenic", .display_name = "Olvenic", .repository = "orrisk/olvenic"};

using test_support::ScopedEnv;

// A made-up system: its own system program folders ("sys/usr/bin",
// "sys/bin"), stand-ins first on PATH, no Flatpak sandbox unless a test
// writes the instance description, and the log.
class LinuxInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time apart; the removal below
    // clears what an earlier process with the same id left.
    dir_ = fs::temp_directory_path() / ("olvenic-linux-install-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    for (const char* d : {"sys/usr/bin", "sys/bin", "path", "cache/downloads", "data"}) fs::create_directories(dir_ / d);
    system_program_seams().folders = {(dir_ / "sys/usr/bin").string(), (dir_ / "sys/bin").string()};
    // Saved before the next line changes it, since `TearDown` puts this copy back.
    saved_pins_ = pins_seams();
    pins_seams().flatpak_info = (dir_ / "flatpak-info").string();
    path_.emplace("PATH", ((dir_ / "path").string() + ":" + std::getenv("PATH")).c_str());
    flatpak_id_.emplace("FLATPAK_ID", nullptr);
    appimage_.emplace("APPIMAGE", nullptr);
    folders_ = {dir_ / "data", dir_ / "cache"};
  }
  // The seams are shared by the whole process, so they are put back here; the environment
  // overrides end afterwards, with the fixture's members.
  void TearDown() override {
    system_program_seams() = {};
    pins_seams() = saved_pins_;
    fs::remove_all(dir_);
  }
  fs::path script(const fs::path& p, const std::string& body) const {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement. A script still open for
    // writing could not be executed.
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  fs::path sys(const std::string& name, const std::string& body = "exit 0") const {
    return script(dir_ / "sys/usr/bin" / name, body);
  }
  fs::path on_path(const std::string& name, const std::string& body) const { return script(dir_ / "path" / name, body); }
  // A pkexec that writes its arguments and environment and exits with `code`.
  void pkexec(int code) const {
    // One argument per line, so "/d/a b.deb" shows up as one argument and not as two. Each run
    // overwrites the file, which therefore holds the latest call.
    sys("pkexec", "printf '%s\\n' \"$@\" > '" + (dir_ / "pkexec-args").string() + "'; exit " + std::to_string(code));
  }
  std::string recorded(const std::string& name) const { return read_bytes(dir_ / name); }
  // A verified download, with its record when `recorded`.
  fs::path download(const std::string& name, std::string_view bytes, bool recorded) const {
    const fs::path p = dir_ / "cache/downloads" / name;
    // Recording another size first removes the abandoned download.
    if (recorded) {
      // The record carries the size of the bytes written below, so record and file agree.
      EXPECT_TRUE(record_download(folders_.cache, {name, "https://x/" + name, {}, bytes.size()}));
    }
    write_bytes(p, bytes);
    return p;
  }
  std::expected<RestartAction, std::string> run(const InstallKind& kind, const fs::path& file, bool recorded) {
    // 4242 fills the process id that a restart would wait for. The actions obtained through this
    // helper are only checked, not run; the archive test passes a real id itself.
    return install_on_linux({kind, file, folders_, recorded, kIdentity, 4242, nullptr});
  }

  fs::path dir_;
  AppFolders folders_;
  PinsSeams saved_pins_;
  // Optional because the values depend on `dir_`, which is known only in `SetUp`.
  std::optional<ScopedEnv> path_, flatpak_id_, appimage_;
  // Captures standard error for the whole life of the fixture, so `log` also sees records written
  // early in a test.
  LogCapture capture_;
  // The records logged so far, "{target} {message}".
  Texts log() const {
    Texts out;
    for (const LoggedRecord& r : capture_.records()) out.push_back(r.target + " " + r.message);
    return out;
  }
};

TEST_F(LinuxInstall, SystemProgramsComeFromTheSystemFoldersInOrder) {
  EXPECT_EQ(find_system_program("dnf"), std::nullopt);
  script(dir_ / "sys/bin/dnf", "");
  EXPECT_EQ(find_system_program("dnf"), dir_ / "sys/bin/dnf");
  // With dnf in both folders, the one listed first in the seam wins.
  sys("dnf");
  EXPECT_EQ(find_system_program("dnf"), dir_ / "sys/usr/bin/dnf");
  // A folder with the right name is no program.
  fs::create_directories(dir_ / "sys/usr/bin/folder");
  EXPECT_EQ(find_system_program("folder"), std::nullopt);
  fs::create_symlink(dir_ / "sys/bin/dnf", dir_ / "sys/usr/bin/linked");
  // A link is accepted and reported under its own path, not that of its target.
  EXPECT_EQ(find_system_program("linked"), dir_ / "sys/usr/bin/linked");
  on_path("zypper", "");
  EXPECT_EQ(find_system_program("zypper"), std::nullopt);  // PATH is not searched
}

TEST_F(LinuxInstall, ThePackageInstallerRunsThroughPkexecAndMapsItsExit) {
  EXPECT_EQ(run_system_installer({}), std::unexpected(std::string("there is no command to run")));
  // Only a bare name or an absolute path is accepted. A relative path with a slash is turned down
  // before any lookup, and so are the two dot names.
  for (const char* bad : {"./apt-get", "sbin/apt-get", "..", "."})
    EXPECT_EQ(run_system_installer({bad}), std::unexpected(std::string(bad) + " isn't a program name"));
  // Neither apt-get nor pkexec exists yet, and the message names apt-get: the program is looked up
  // before pkexec.
  EXPECT_EQ(run_system_installer({"apt-get", "install"}), std::unexpected(std::string("apt-get isn't installed")));
  const fs::path apt = sys("apt-get");
  EXPECT_EQ(run_system_installer({"apt-get"}),
            std::unexpected(std::string("installing system-wide needs polkit (pkexec), which isn't installed")));

  // Exits 126 and 127 both read as the user's refusal; another nonzero code is quoted in the
  // message, so 100 gives "stopped with error 100".
  const struct {
    int code;
    std::optional<std::string> error;
  } cases[] = {{0, std::nullopt},
               {127, "cancelled"},
               {126, "cancelled"},
               {1, "the system installer stopped with error 1"},
               {100, "the system installer stopped with error 100"}};
  for (const auto& c : cases) {
    pkexec(c.code);
    const auto r = run_system_installer({"apt-get", "install", "/d/a b.deb"});
    if (c.error) EXPECT_EQ(r, std::unexpected(*c.error)) << c.code;
    else EXPECT_TRUE(r.has_value()) << r.error();
    // pkexec gets the full path found in the system folder, not the bare "apt-get" that was passed
    // in.
    EXPECT_EQ(recorded("pkexec-args"), apt.string() + "\ninstall\n/d/a b.deb\n");
  }
  // `$$` is the script's own process id, so the script dies from a signal and there is no exit
  // code to report.
  sys("pkexec", "kill -9 $$");
  EXPECT_EQ(run_system_installer({"/opt/x/tool"}), std::unexpected(std::string("the system installer was interrupted")));
  pkexec(0);
  EXPECT_TRUE(run_system_installer({"/opt/x/tool", "-y"}).has_value());  // an absolute path is not searched
  EXPECT_EQ(recorded("pkexec-args"), "/opt/x/tool\n-y\n");
}

TEST_F(LinuxInstall, PackageManagersAndBatchMessages) {
  EXPECT_EQ(package_command_line(AssetKind::Deb),
            std::unexpected(std::string("this system has no apt-get to install a Debian package with")));
  EXPECT_EQ(package_command_line(AssetKind::ArchPackage),
            std::unexpected(std::string("this system has no pacman to install an Arch package with")));
  // rpm is the fallback and is named even though no rpm script exists here, unlike apt-get and
  // pacman, whose absence is an error.
  EXPECT_EQ(package_command_line(AssetKind::Rpm), (Texts{"rpm", "-U", "--replacepkgs"}));
  sys("zypper");
  EXPECT_EQ(package_command_line(AssetKind::Rpm), (Texts{"zypper", "--non-interactive", "install", "--allow-unsigned-rpm"}));
  // zypper is still present, so this shows that dnf is preferred over it.
  sys("dnf");
  EXPECT_EQ(package_command_line(AssetKind::Rpm), (Texts{"dnf", "install", "-y"}));
  sys("apt-get");
  sys("pacman");
  EXPECT_EQ(package_command_line(AssetKind::Deb),
            (Texts{"apt-get", "-o", "DPkg::Lock::Timeout=60", "install", "-y", "--allow-downgrades"}));
  EXPECT_EQ(package_command_line(AssetKind::ArchPackage), (Texts{"pacman", "-U", "--noconfirm"}));

  pkexec(1);
  // The advice to try one at a time is added only for a failed run with several files; the same
  // failure with one file below lacks it.
  EXPECT_EQ(run_batch_installer({"dnf", "install", "-y"}, {"/a.rpm", "/b.rpm"}),
            std::unexpected(std::string(
                "the system installer stopped with error 1 while handling 2 apps together. Try them one at a time.")));
  // The files follow the command line in the order given.
  EXPECT_EQ(recorded("pkexec-args"), (dir_ / "sys/usr/bin/dnf").string() + "\ninstall\n-y\n/a.rpm\n/b.rpm\n");
  EXPECT_EQ(run_batch_installer({"dnf"}, {"/a.rpm"}),
            std::unexpected(std::string("the system installer stopped with error 1")));
  pkexec(127);
  // A refusal stays a plain "cancelled" even for two files, since splitting the batch would not
  // help.
  EXPECT_EQ(run_batch_installer({"dnf"}, {"/a.rpm", "/b.rpm"}), std::unexpected(std::string("cancelled")));
}

TEST_F(LinuxInstall, APackageInstallKeepsTheDownloadOnlyWhenItFailedAndWasRecorded) {
  const fs::path exe = dir_ / "usr/bin/olvenic";
  const InstallKind deb{InstallKind::LinuxPackage{exe, AssetKind::Deb}};
  fs::path file = download("olvenic_1.5.0_amd64.deb", "deb", true);
  // Fails before any installer starts. The download was recorded, so file and record stay for
  // another try.
  EXPECT_EQ(run(deb, file, true),
            std::unexpected(std::string("this system has no apt-get to install a Debian package with")));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(folders_.cache / kDownloadRecord));

  sys("apt-get");
  pkexec(127);
  EXPECT_EQ(run(deb, file, true), std::unexpected(std::string("cancelled")));
  EXPECT_TRUE(fs::exists(file));
  pkexec(1);
  // The same file, now passed as not recorded: the failure deletes it, together with the record
  // left from the first download.
  EXPECT_EQ(run(deb, file, false), std::unexpected(std::string("the system installer stopped with error 1")));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folders_.cache / kDownloadRecord));

  // Downloaded again because the step before removed it.
  file = download("olvenic_1.5.0_amd64.deb", "deb", true);
  pkexec(0);
  auto ok = run(deb, file, true);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_TRUE(static_cast<bool>(*ok));
  // Success removes the download although it was recorded.
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(recorded("pkexec-args"), (dir_ / "sys/usr/bin/apt-get").string() +
                                         "\n-o\nDPkg::Lock::Timeout=60\ninstall\n-y\n--allow-downgrades\n" +
                                         file.string() + "\n");
}

TEST_F(LinuxInstall, FlatpakBundleInstallsAndTheirMessages) {
  const fs::path bundle = dir_ / "cache/downloads/olvenic.flatpak";
  const std::string args = (dir_ / "flatpak-args").string();
  // The message comes from standard error, or from standard output when that is empty. A leading
  // "error:" is cut in either case of its first letter and blanks are trimmed, so "  Error: Boom "
  // gives "Boom". With no output at all, or after a signal, the Flathub hint takes its place. Exit
  // 126 means a refusal, whatever was printed.
  const struct {
    std::string body;
    std::optional<std::string> error;
  } cases[] = {
      {"echo \"$LC_ALL $*\" > '" + args + "'", std::nullopt},
      {"echo 'error: boom' >&2; exit 1", "Flatpak couldn't install the bundle: boom"},
      {"echo '  Error: Boom ' >&2; exit 3", "Flatpak couldn't install the bundle: Boom"},
      {"echo 'told on stdout'; exit 1", "Flatpak couldn't install the bundle: told on stdout"},
      {"exit 1", "Flatpak couldn't install the bundle (it needs the Flathub remote for its runtime)"},
      {"kill -9 $$", "Flatpak couldn't install the bundle (it needs the Flathub remote for its runtime)"},
      {"echo refused >&2; exit 126", "cancelled"},
  };
  InstallQueue q;
  for (const auto& c : cases) {
    on_path("flatpak", c.body);
    const auto r = install_flatpak_bundle(q, bundle, FlatpakInstallation::User, nullptr);
    if (c.error) EXPECT_EQ(r, std::unexpected(*c.error)) << c.body;
    else EXPECT_TRUE(r.has_value()) << r.error();
    // The queue is shared by all cases, so a turn that stayed open after a failure would block the
    // next one.
    EXPECT_FALSE(q.busy);
  }
  // Only the first case writes this file. The leading "C" is the value of LC_ALL, which keeps
  // flatpak's messages in the untranslated form that the parsing expects.
  EXPECT_EQ(recorded("flatpak-args"), "C install --user -y --noninteractive --reinstall --bundle " + bundle.string() + "\n");
  const Texts logged = log();
  // The user sees only "cancelled"; the exit code and the printed text are kept in the log.
  EXPECT_NE(std::ranges::find(logged, "vrell_update::install::linux flatpak bundle install ended with 126: refused"),
            logged.end());

  EXPECT_EQ(install_flatpak_bundle(q, bundle, FlatpakInstallation::System, nullptr),
            std::unexpected(std::string("installing system-wide needs polkit (pkexec), which isn't installed")));
  EXPECT_FALSE(q.busy);
  const auto system = flatpak_bundle_command(bundle, FlatpakInstallation::System);
  EXPECT_FALSE(system.has_value());
  pkexec(0);
  // Here pkexec is the program to start, so flatpak's absolute path comes first among its
  // arguments.
  EXPECT_EQ(flatpak_bundle_command(bundle, FlatpakInstallation::System)->args,
            (Texts{"/usr/bin/flatpak", "install", "--system", "-y", "--noninteractive", "--reinstall", "--bundle",
                   bundle.string()}));
  // Inside a sandbox pkexec runs on the host and is not looked for here.
  fs::remove(dir_ / "sys/usr/bin/pkexec");
  // Setting the variable is enough for the command builder to take this for a sandbox; no instance
  // description has been written.
  ScopedEnv sandboxed("FLATPAK_ID", "io.github.orrisk.olvenic");
  const auto inside = flatpak_bundle_command(bundle, FlatpakInstallation::System);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(inside->program, "flatpak-spawn");
  EXPECT_EQ(inside->args, (Texts{"--host", "pkexec", "/usr/bin/flatpak", "install", "--system", "-y", "--noninteractive",
                                 "--reinstall", "--bundle", bundle.string()}));
  // The user installation needs no pkexec. The locale travels as an option of flatpak-spawn, which
  // sets it for the command on the host.
  EXPECT_EQ(flatpak_bundle_command(bundle, FlatpakInstallation::User)->args,
            (Texts{"--host", "--env=LC_ALL=C", "flatpak", "install", "--user", "-y", "--noninteractive", "--reinstall",
                   "--bundle", bundle.string()}));
}

TEST_F(LinuxInstall, TheFlatpakBranchInstallsThenWaitsForTheHostProcess) {
  const fs::path file = download("olvenic-1.5.0-linux-x86_64.flatpak", "bundle", true);
  const InstallKind kind{InstallKind::FlatpakBundle{}};
  // No instance description exists yet, so the install is refused and the file is kept.
  EXPECT_EQ(run(kind, file, true), std::unexpected(std::string(
                                       "this copy of Olvenic can't update itself; download the new version instead")));
  EXPECT_TRUE(fs::exists(file));

  // Describes a running sandbox: instance 77 is the id that the process list of the script below
  // has to contain.
  write_bytes(dir_ / "flatpak-info",
              "[Application]\nname=io.github.orrisk.olvenic\n\n[Instance]\ninstance-id=77\n"
              "app-path=/home/u/.local/share/flatpak/app/io.github.orrisk.olvenic/x86_64/stable/abc/files\n");
  // Plays the host. When the third argument is `ps` it lists instance 77 with process 9001; any
  // other call fails as already installed.
  on_path("flatpak-spawn",
          "if [ \"$3\" = ps ]; then printf '12 5\\n77 9001\\n'; exit 0; fi\n"
          "echo 'error: io.github.orrisk.olvenic already installed' >&2; exit 1");
  // The "already installed" failure counts as success, so the download goes and a restart action
  // comes back.
  auto action = run(kind, file, true);
  ASSERT_TRUE(action.has_value()) << action.error();
  EXPECT_FALSE(fs::exists(file));
  const Texts logged = log();
  EXPECT_NE(std::ranges::find(logged, "vrell_update::install::linux io.github.orrisk.olvenic is already installed: only "
                                      "the restart is left"),
            logged.end());

  const auto command = flatpak_restart_command("olvenic", 9001, "77");
  ASSERT_TRUE(command.has_value());
  EXPECT_EQ(command->program, "flatpak-spawn");
  // The parentheses and "&" put the wait in the background, so the outer shell returns at once.
  // The second "sh" becomes `$0` of the script and 9001 its `$1`; the rest is the command to start
  // after the wait.
  EXPECT_EQ(command->args, (Texts{"--host", "sh", "-c", "(" + std::string(kFlatpakProcessWaitScript) + ") &", "sh",
                                  "9001", "flatpak", "run", "--unset-env=TAMSEL_LAUNCHER_PRETEND_VERSION",
                                  "--unset-env=OLVENIC_PRETEND_VERSION", "io.github.orrisk.olvenic"}));
  EXPECT_EQ(command->remove_env, (Texts{"TAMSEL_LAUNCHER_PRETEND_VERSION", "OLVENIC_PRETEND_VERSION"}));
  // Without a process id the wait falls back to the instance id. Index 3 is the script, after
  // "--host", "sh" and "-c".
  EXPECT_EQ(flatpak_restart_command("olvenic", std::nullopt, "77")->args[3],
            "(" + std::string(kFlatpakInstanceWaitScript) + ") &");
  // With neither id there is nothing to wait for, hence no command.
  EXPECT_EQ(flatpak_restart_command("olvenic", std::nullopt, std::nullopt), std::nullopt);

  // Without an instance id the update stays installed but nothing restarts.
  write_bytes(dir_ / "flatpak-info", "[Instance]\napp-path=/var/lib/flatpak/app/x/files\n");
  // A new download is needed because the successful run deleted the first.
  const fs::path again = download("olvenic-1.5.0-linux-x86_64.flatpak", "bundle", true);
  on_path("flatpak-spawn", "exit 0");
  // The install itself worked, so the text asks for a manual restart and the bundle is deleted,
  // although the result is an error.
  EXPECT_EQ(run(kind, again, true),
            std::unexpected(std::string("Olvenic is updated; quit and reopen it to start the new version")));
  EXPECT_FALSE(fs::exists(again));
}

TEST_F(LinuxInstall, TheHostProcessIdOfTheInstance) {
  // Each line is an instance id, blanks and a process id. A line "77" without a second field is
  // passed over, but "77 x" ends the search, so the 9 after it is not used. 4294967296 is one more
  // than 32 bits can hold. "770" must not match "77". The bytes c2 a0 are a no-break space, which
  // counts as a blank; the literal is split there so that the 5 does not join the hex escape.
  const struct {
    const char* out;
    std::optional<std::uint32_t> pid;
  } cases[] = {
      {"77 9001\n", 9001},   {"12 5\r\n77\t+42\r\n", 42}, {"77\n77 8\n", 8},         {"77 x\n77 9\n", std::nullopt},
      {"77 4294967296\n", std::nullopt}, {"", std::nullopt}, {"770 1\n", std::nullopt}, {"77\xc2\xa0" "5", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(host_pid_of_instance(c.out, "77"), c.pid) << c.out;
}

TEST_F(LinuxInstall, AReleaseArchiveInstallsAndRestartsTheProgram) {
  const fs::path exe = dir_ / "app/olvenic";
  const fs::path marker = dir_ / "restarted";
  write_bytes(exe, "old");
  // The program records the variable it was started with; an unset one leaves just a line break in
  // the marker.
  const std::string stub = "#!/bin/sh\necho \"$OLVENIC_PRETEND_VERSION\" > '" + marker.string() + "'\n";
  // A well-formed archive without the program must leave the old one untouched and keep the
  // download.
  const fs::path bad = download("olvenic-1.5.0-linux-x86_64.tar.gz", gzip(tar({file("README", "no app")})), true);
  const InstallKind kind{InstallKind::Tarball{exe}};
  EXPECT_EQ(run(kind, bad, true), std::unexpected(std::string("the download doesn't contain the app")));
  EXPECT_TRUE(fs::exists(bad));
  EXPECT_EQ(read_bytes(exe), "old");

  // Mode 0700 marks the entry as executable, which the installed program needs to be started
  // later.
  const fs::path good = download("olvenic-1.5.0-linux-x86_64.tar.gz", gzip(tar({file("olvenic", stub, 0700)})), true);
  auto action = run(kind, good, true);
  ASSERT_TRUE(action.has_value()) << action.error();
  EXPECT_EQ(read_bytes(exe), stub);
  EXPECT_FALSE(fs::exists(good));
  EXPECT_FALSE(fs::exists(folders_.cache / kDownloadRecord));
  EXPECT_FALSE(fs::exists(staging_folder_path(folders_.cache, "olvenic")));

  // The restart waits for a process that has already gone, then starts the
  // new program without the pretend version.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  // Set on purpose, so that a restart which passed it on would write 9.9.9 into the marker.
  ScopedEnv pretend("OLVENIC_PRETEND_VERSION", "9.9.9");
  auto restart = install_on_linux({kind, download("olvenic-1.5.0-linux-x86_64.tar.gz",
                                                  gzip(tar({file("olvenic", stub, 0700)})), false),
                                   folders_, false, kIdentity, static_cast<std::uint32_t>(gone), nullptr});
  ASSERT_TRUE(restart.has_value());
  ASSERT_TRUE(restart->run().has_value());
  // The shell creates the marker before `echo` fills it, so existence alone is not enough to wait
  // for.
  ASSERT_TRUE(olv::test::wait_in_folder(marker.parent_path(), std::chrono::steady_clock::now() + 20s,
                                        [&] { return fs::exists(marker) && !read_bytes(marker).empty(); }))
      << "the program was not restarted";
  EXPECT_EQ(read_bytes(marker), "\n");
}

TEST_F(LinuxInstall, AnAppImageIsReplacedInPlace) {
  const fs::path appimage = dir_ / "apps/Olvenic.AppImage";
  write_bytes(appimage, "old");
  const fs::path file = download("olvenic-1.5.0-linux-x86_64.AppImage", "new", true);
  auto action = run(InstallKind{InstallKind::AppImage{appimage}}, file, true);
  ASSERT_TRUE(action.has_value()) << action.error();
  EXPECT_EQ(read_bytes(appimage), "new");
  // The old file was written without execute permission and the new one still ends up as 0755, so
  // the mode is set by the install and not inherited.
  EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  EXPECT_FALSE(fs::exists(file));

  const fs::path kept = download("olvenic-1.5.0-linux-x86_64.AppImage", "new", true);
  // The root has no folder above it to put the new file in.
  EXPECT_EQ(run(InstallKind{InstallKind::AppImage{"/"}}, kept, true),
            std::unexpected(std::string("the AppImage isn't in a folder")));
  EXPECT_TRUE(fs::exists(kept));
  // A folder that isn't empty can't be replaced by a file, which forces the last step to fail.
  fs::create_directories(dir_ / "apps/Dir.AppImage/x");
  const auto folder = run(InstallKind{InstallKind::AppImage{dir_ / "apps/Dir.AppImage"}}, kept, true);
  ASSERT_FALSE(folder.has_value());
  // Only the start is compared; the part in brackets is the system's own reason and can differ.
  EXPECT_TRUE(folder.error().starts_with("couldn't replace " + (dir_ / "apps/Dir.AppImage").string() + " ("))
      << folder.error();
  // Covers both the successful and the failed replacement: neither may leave its staged copy
  // beside the target.
  for (const auto& e : fs::directory_iterator(dir_ / "apps"))
    EXPECT_FALSE(e.path().filename().string().starts_with(".staged-")) << e.path();
}

}  // namespace linux_install_test
}  // namespace vrell::update
