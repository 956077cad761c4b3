/*
 * Works out which kind of installation the running executable belongs to, and whether that
 * installation may replace itself. The path is resolved first, then build folders are ruled out,
 * then Flatpak, AppImage, system package and plain tarball are tried in that order; the first
 * branch that applies decides, and a failed check inside it ends detection instead of trying the
 * next. The result then passes a permission check, which for tarballs also covers the shared data
 * folders. Tests steer both stages through process-wide seams that replace the user id, the access
 * test and the root of fixed paths.
 */
#include "vrell-libs/update/install_kind.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/pins.hpp"
#include "vrell-libs/update/process.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Bounds both one folder listing and the total entries `collect_folder_tree` looks at, so a huge
// folder is examined in part instead of stalling the check.
constexpr std::size_t kEntryBudget = 4096;
// What the build tools leave in their output folders: the information file
// at the top of a build folder, and the lock file of each profile folder.
constexpr std::string_view kBuildInfoFile = "CMakeCache.txt";
constexpr std::string_view kBuildLockFile = ".ninja_deps";

struct Stat {
  mode_t mode = 0;
  uid_t uid = 0;
};

// With `follow` false a symbolic link is described itself, not its target, so a dangling link
// still counts as present. Every failure gives none, not just a missing file.
std::optional<Stat> stat_of(const fs::path& p, bool follow = true) {
  struct stat st {};
  if ((follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return std::nullopt;
  return Stat{st.st_mode, st.st_uid};
}

bool is_regular(const fs::path& p) {
  const auto s = stat_of(p);
  return s && S_ISREG(s->mode);
}
bool is_folder(const fs::path& p) {
  const auto s = stat_of(p);
  return s && S_ISDIR(s->mode);
}
bool sticky(const Stat& s) { return (s.mode & S_ISVTX) != 0; }

uid_t euid() { return install_kind_seams().euid.value_or(::geteuid()); }

// True when the system denies writing or entering the folder. Other failures, such as a folder
// that does not exist, are not a refusal. `errno` has to be read straight after `access`, before
// another call can change it.
bool refused(const fs::path& folder) {
  if (install_kind_seams().refused) return install_kind_seams().refused(folder);
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

// Joins as strings because `fs::path`'s `/` operator drops the left side when the right side is
// absolute. A root of "/tmp/t" and "/usr" give "/tmp/t/usr".
fs::path fixed(std::string_view p) { return fs::path(install_kind_seams().root + std::string(p)); }

// Purely textual, without asking the file system: "/usr//bin" equals "/usr/bin", but a link and
// its target differ.
bool same_path(const fs::path& a, const fs::path& b) {
  return std::ranges::equal(a, b);  // component by component
}

// Compares whole components, so "/opt/app" is under "/opt" while "/optional" is not. A path is
// also under itself.
bool under(const fs::path& p, const fs::path& prefix) {
  auto pi = p.begin();
  for (const fs::path& part : prefix) {
    if (pi == p.end() || *pi != part) return false;
    ++pi;
  }
  return true;
}

// The entries of a folder, at most `limit`; nothing when it cannot be read.
std::optional<std::vector<std::string>> entries_of(const fs::path& folder, std::size_t limit = kEntryBudget) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return std::nullopt;
  std::vector<std::string> out;
  while (out.size() < limit) {
    const dirent* e = ::readdir(d);
    if (e == nullptr) break;
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    // The name is copied because the entry's storage may be overwritten by the next `readdir`.
    out.emplace_back(name);
  }
  ::closedir(d);
  return out;
}

// An empty file gives an empty string, not none: copying no characters sets the fail state on `s`,
// which is not tested, and leaves `in` without its bad state.
std::optional<std::string> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

// Text ending in a newline yields a last empty line ("a\n" gives "a" and ""), and empty text
// yields one empty line, so callers must tolerate blanks.
std::vector<std::string> trimmed_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    lines.push_back(trim_space(text.substr(start, end - start)));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Climbs from the executable's folder to the root and stops at the first sign of a build tree.
bool development_build(const fs::path& exe) {
  for (fs::path d = exe.parent_path(); !d.empty(); d = d.parent_path()) {
    if (is_regular(d / kBuildInfoFile)) return true;
    if (d.has_parent_path() && d.parent_path() != d) {
      const fs::path p = d.parent_path();
      // A profile folder is known by its lock file or by three typical subfolders. That alone is
      // not enough: "CACHEDIR.TAG" must lie one or two levels up. For "/w/target/debug/app" the
      // folder "debug" is tested and the tag is found in "/w/target".
      const bool profile = is_regular(d / kBuildLockFile) ||
                           (is_folder(d / ".fingerprint") && is_folder(d / "deps") && is_folder(d / "build"));
      if (profile && (is_regular(p / "CACHEDIR.TAG") ||
                      (p.has_parent_path() && p.parent_path() != p && is_regular(p.parent_path() / "CACHEDIR.TAG"))))
        return true;
    }
    // The root is its own parent, so without this the climb would never end.
    if (d == d.parent_path()) break;
  }
  return false;
}

// "olvenic", digits, "-origin" and nothing else.
bool bundle_origin(std::string_view answer, std::string_view app_id) {
  // For the id "olvenic", "olvenic-origin" and "olvenic2-origin" pass, while "olvenic-beta-origin"
  // fails because "-beta-origin" is left after the digits.
  if (!answer.starts_with(app_id)) return false;
  answer.remove_prefix(app_id.size());
  while (!answer.empty() && answer.front() >= '0' && answer.front() <= '9') answer.remove_prefix(1);
  return answer == "-origin";
}

std::optional<std::string> answer_of(std::string_view program, const std::vector<std::string>& args) {
  auto r = run_captured(program, args, 10s);
  if (!r) return std::nullopt;
  return std::move(*r);
}

// Asks the package managers in turn; the first that claims the app sets the format.
std::optional<InstallKind> system_package(const AppIdentity& identity, const fs::path& exe) {
  const std::string id(identity.id);
  // The status text is compared because dpkg can still know a package that was removed with its
  // configuration files kept. For rpm and pacman below, getting an answer is enough and its text
  // is not read.
  if (const auto dpkg = answer_of("dpkg-query", {"-W", "-f", "${db:Status-Status}", id}); dpkg && trim_space(*dpkg) == "installed")
    return InstallKind{InstallKind::LinuxPackage{exe, AssetKind::Deb}};
  if (answer_of("rpm", {"-q", id})) return InstallKind{InstallKind::LinuxPackage{exe, AssetKind::Rpm}};
  if (is_folder(fixed("/var/lib/pacman/local")) && answer_of("pacman", {"-Q", flatpak_app_id(identity.id)}))
    return InstallKind{InstallKind::LinuxPackage{exe, AssetKind::ArchPackage}};
  update_log(LogLevel::Info, "vrell_update::self_update",
             std::string(identity.display_name) + ": " + exe.string() +
                 " belongs to no deb, rpm or Arch package, so it doesn't update itself");
  return std::nullopt;
}

// Climbs until a folder exists; when "share/mime/packages" is missing but "share/mime" is there,
// the latter is returned. Its permissions decide whether the missing levels could be created.
// Gives an empty path when nothing exists.
fs::path nearest_existing_folder(fs::path p) {
  for (;;) {
    if (is_folder(p)) return p;
    if (!p.has_parent_path() || p.parent_path() == p) return {};
    p = p.parent_path();
  }
}

// A file in a sticky folder that another user owns cannot be replaced by
// us unless we own the folder or are root.
bool foreign_in_sticky(const Stat& folder, const fs::path& entry) {
  // The link itself is examined, since replacing an entry depends on who owns the entry and not
  // its target. Missing entries and folders never count as foreign.
  const auto s = stat_of(entry, false);
  if (!s || S_ISDIR(s->mode)) return false;
  const uid_t me = euid();
  return s->uid != me && folder.uid != me && me != 0;
}

// Collects the folders an update of an unpacked tarball may touch, then fails on the first one
// that refuses writing or holds a file of ours that another user owns.
bool tarball_in_place(const AppIdentity& identity, const fs::path& exe) {
  const std::string id(identity.id);
  const std::string flatpak_id = flatpak_app_id(identity.id);
  const fs::path d = exe.parent_path();
  if (d.empty()) return true;
  if (const auto ds = stat_of(d); ds && sticky(*ds)) {
    for (const std::string& name : entries_of(d).value_or(std::vector<std::string>{})) {
      // Matches the program and its companions: "olvenic" and "olvenic-cli" count, "olvenic-1.2"
      // does not, because of the dot after the hyphen.
      const bool ours = name == id || (name.starts_with(id + "-") && name.find('.', id.size() + 1) == std::string::npos);
      if (ours && foreign_in_sticky(*ds, d / name)) return false;
    }
  }
  const std::optional<fs::path> prefix = install_prefix_of(identity.id, d);
  // Without a recognised prefix there is no shared data to check, so the executable's folder
  // settles the matter.
  if (!prefix) return true;
  const fs::path share = *prefix / "share";
  std::vector<fs::path> folders;
  // An existing tree is checked in full; for a missing one the closest existing ancestor stands
  // in.
  const auto tree_or_nearest = [&](const fs::path& p) {
    if (is_folder(p)) collect_folder_tree(p, folders);
    else if (fs::path n = nearest_existing_folder(p); !n.empty()) folders.push_back(n);
  };
  tree_or_nearest(share / id);
  tree_or_nearest(share / "doc" / id);
  const fs::path hicolor = share / "icons" / "hicolor";
  if (is_folder(hicolor)) {
    folders.push_back(hicolor);
    const std::array<std::string, 4> icons{flatpak_id + ".png", flatpak_id + ".svg", id + ".png", id + ".svg"};
    // Each entry is a size folder such as "48x48". Its "apps" folder matters only if it already
    // holds one of our icons.
    for (const std::string& e : entries_of(hicolor).value_or(std::vector<std::string>{}))
      if (any_name_exists(hicolor / e / "apps", icons)) folders.push_back(hicolor / e / "apps");
  } else if (fs::path n = nearest_existing_folder(hicolor); !n.empty()) {
    folders.push_back(n);
  }
  for (const char* sub : {"applications", "metainfo", "mime/packages"})
    if (fs::path n = nearest_existing_folder(share / sub); !n.empty()) folders.push_back(n);
  if (is_folder(share / "pixmaps")) folders.push_back(share / "pixmaps");

  // `std::unique` drops neighbours only, so equal paths must be sorted together first. Repeats are
  // normal: with "applications" and "metainfo" both missing, each resolves to "share".
  std::ranges::sort(folders, [](const fs::path& a, const fs::path& b) {
    return std::ranges::lexicographical_compare(a, b);
  });
  folders.erase(std::unique(folders.begin(), folders.end(), same_path), folders.end());

  for (const fs::path& g : folders) {
    if (refused(g)) return false;
    const auto gs = stat_of(g);
    if (!gs || !sticky(*gs)) continue;
    const auto names = entries_of(g);
    if (!names) continue;
    for (const std::string& name : *names) {
      const fs::path entry = g / name;
      // Shared folders also hold other programs' files, so only entries inside our own trees or
      // named after the app, like "olvenic.png", can block the update.
      const bool belongs = under(entry, share / id) || under(entry, share / "doc" / id) ||
                           name.starts_with(id + ".") || name.starts_with(flatpak_id + ".");
      if (belongs && foreign_in_sticky(*gs, entry)) return false;
    }
  }
  return true;
}

}  // namespace

// One mutable instance for the whole process: a changed seam stays in force for later callers
// until it is put back.
InstallKindSeams& install_kind_seams() {
  static InstallKindSeams seams;
  return seams;
}

std::string flatpak_app_id(std::string_view app_id) { return std::string(kAppIdPrefix) + "." + std::string(app_id); }

std::string_view asset_kind_label(AssetKind kind) {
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

std::string_view asset_kind_ending(AssetKind kind) {
  switch (kind) {
    case AssetKind::Msi: return ".msi";
    case AssetKind::PortableZip: return "-portable.zip";
    case AssetKind::DiskImage: return ".dmg";
    case AssetKind::AppImage: return ".AppImage";
    case AssetKind::Deb: return ".deb";
    case AssetKind::Rpm: return ".rpm";
    case AssetKind::ArchPackage: return ".pkg.tar.zst";
    case AssetKind::FlatpakBundle: return ".flatpak";
    case AssetKind::Tarball: return ".tar.gz";
  }
  return "";
}

// There is no catch-all overload, so adding an alternative to the variant fails to compile until
// it is mapped here. Linux packages carry the format that `system_package` found.
AssetKind asset_kind_for(const InstallKind& kind) {
  struct Of {
    AssetKind operator()(const InstallKind::DiskImage&) const { return AssetKind::DiskImage; }
    AssetKind operator()(const InstallKind::MsiInstaller&) const { return AssetKind::Msi; }
    AssetKind operator()(const InstallKind::PortableZip&) const { return AssetKind::PortableZip; }
    AssetKind operator()(const InstallKind::AppImage&) const { return AssetKind::AppImage; }
    AssetKind operator()(const InstallKind::LinuxPackage& p) const { return p.format; }
    AssetKind operator()(const InstallKind::FlatpakBundle&) const { return AssetKind::FlatpakBundle; }
    AssetKind operator()(const InstallKind::Tarball&) const { return AssetKind::Tarball; }
  };
  return std::visit(Of{}, kind.value);
}

std::optional<InstallKind> running_install_kind(const AppIdentity& identity) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink(pins_seams().self_exe, ec);
  if (ec) return std::nullopt;
  // The variable's presence is what counts; even an empty value turns the override on.
  return detect_install_kind(identity, exe, std::getenv("VRELL_UPDATE_DEV") != nullptr);
}

// Nothing is cached: each call repeats the whole detection, which may run external programs.
bool can_self_update(const AppIdentity& identity) { return running_install_kind(identity).has_value(); }

std::optional<InstallKind> detect_install_kind(const AppIdentity& identity, const fs::path& given, bool dev_override) {
  std::error_code ec;
  // Links are resolved so that the path comparisons below see the real location; if that fails the
  // given path is used as it is.
  fs::path exe = fs::canonical(given, ec);
  if (ec) exe = given;

  if (!dev_override && development_build(exe)) return std::nullopt;

  std::optional<InstallKind> kind;
  if (in_flatpak()) {
    const FlatpakInstallation where = flatpak_installation();
    // The development override does not bypass this or the other refusals in the branches; it
    // skips just the build-folder test and the final permission check.
    if (where == FlatpakInstallation::Unknown) return std::nullopt;
    const auto origin = flatpak_cli_output(
        {"info", where == FlatpakInstallation::User ? "--user" : "--system", "--show-origin",
         flatpak_app_id(identity.id)},
        3s);
    // An app installed from a remote has another origin, such as "flathub", and is left to that
    // remote.
    if (!origin || !bundle_origin(trim_space(*origin), identity.id)) return std::nullopt;
    kind = InstallKind{InstallKind::FlatpakBundle{}};
  } else if (const char* appimage = std::getenv("APPIMAGE");
             appimage != nullptr && *appimage != '\0' && [&] {
               // Only our own AppImage counts: a variable inherited from
               // another AppImage's program would have us overwrite its file.
               const char* appdir = std::getenv("APPDIR");
               // `under` compares text, so "." and ".." parts have to be normalised away first.
               return appdir != nullptr && *appdir == '/' && under(exe, fs::path(appdir).lexically_normal());
             }()) {
    // The file to replace is the one named by APPIMAGE; the executable itself lies inside the
    // mounted image.
    kind = InstallKind{InstallKind::AppImage{appimage}};
  } else if (same_path(exe, fixed("/usr/bin/" + std::string(identity.id)))) {
    kind = system_package(identity, exe);
    if (!kind) return std::nullopt;
  } else {
    // "/usr/local" is exempt from the "/usr" refusal: "/usr/local/bin/olvenic" goes on,
    // "/usr/lib/olvenic/olvenic" stops here.
    if (!under(exe, fixed("/usr/local"))) {
      for (const char* p : {"/usr", "/opt", "/bin", "/sbin", "/nix", "/snap", "/var/lib/snapd/snap", "/gnu"})
        if (under(exe, fixed(p))) return std::nullopt;
    }
    for (const fs::path& part : exe)
      if (part == ".linuxbrew") return std::nullopt;
    if (!is_regular(exe)) return std::nullopt;
    kind = InstallKind{InstallKind::Tarball{exe}};
  }
  if (dev_override || can_update_in_place(identity, *kind)) return kind;
  return std::nullopt;
}

// Kinds other than AppImage and tarball pass without a check of their own.
bool can_update_in_place(const AppIdentity& identity, const InstallKind& kind) {
  const auto* appimage = std::get_if<InstallKind::AppImage>(&kind.value);
  const auto* tarball = std::get_if<InstallKind::Tarball>(&kind.value);
  if (appimage != nullptr || tarball != nullptr) {
    const fs::path f = appimage != nullptr ? appimage->path : tarball->executable;
    const fs::path d = f.parent_path();
    if (!d.empty()) {
      // The folder is tested and not the file, because renaming a new file over the old one needs
      // write access to the folder.
      if (refused(d)) return false;
      const auto ds = stat_of(d);
      if (ds && stat_of(f, false) && sticky(*ds) && foreign_in_sticky(*ds, f)) return false;
    }
  }
  if (tarball == nullptr) return true;
  return tarball_in_place(identity, tarball->executable);
}

FlatpakInstallation flatpak_installation() {
  const auto text = read_whole(pins_seams().flatpak_info);
  if (!text) return FlatpakInstallation::Unknown;
  bool instance = false;
  for (const std::string& line : trimmed_lines(*text)) {
    if (line.starts_with('[')) {
      // Every section header updates the flag, so an "app-path=" line outside "[Instance]" is
      // ignored.
      instance = line == "[Instance]";
      continue;
    }
    if (!instance || !line.starts_with("app-path=")) continue;
    const std::string value = trim_space(std::string_view(line).substr(9));
    if (value.find("/.local/share/flatpak/") != std::string::npos) return FlatpakInstallation::User;
    if (value.find("/var/lib/flatpak/") != std::string::npos) return FlatpakInstallation::System;
    // The first "app-path=" line of the section decides; a path in neither known location is not
    // searched further.
    return FlatpakInstallation::Unknown;
  }
  return FlatpakInstallation::Unknown;
}

// Takes the first non-empty value whatever section it stands in; an empty one is passed over.
std::optional<std::string> flatpak_instance_id() {
  const auto text = read_whole(pins_seams().flatpak_info);
  if (!text) return std::nullopt;
  for (const std::string& line : trimmed_lines(*text)) {
    if (!line.starts_with("instance-id=")) continue;
    std::string value = trim_space(std::string_view(line).substr(12));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// "/opt/x/bin" gives "/opt/x" when "/opt/x/share/olvenic" is a folder. A "bin" folder without that
// data beside it gives none.
std::optional<fs::path> install_prefix_of(std::string_view app_id, const fs::path& folder) {
  if (folder.filename() != "bin" || !folder.has_parent_path() || folder.parent_path() == folder) return std::nullopt;
  const fs::path p = folder.parent_path();
  if (is_folder(p / "share" / std::string(app_id))) return p;
  return std::nullopt;
}

// Appends to `out` without clearing it. The budget is shared by the whole tree; once it is spent,
// folders already waiting are still listed but no longer opened.
void collect_folder_tree(const fs::path& folder, std::vector<fs::path>& out) {
  std::vector<fs::path> stack{folder};
  std::set<fs::path> seen;
  std::size_t budget = kEntryBudget;
  while (!stack.empty()) {
    const fs::path f = std::move(stack.back());
    stack.pop_back();
    // Added before the checks below, so a folder that cannot be read still reaches the caller's
    // permission test.
    out.push_back(f);
    if (budget == 0) continue;
    std::error_code ec;
    const fs::path real = fs::canonical(f, ec);
    // `is_folder` follows links, so a link back to a parent would loop forever; a real location
    // seen before is not entered again.
    if (ec || !seen.insert(real).second) continue;
    const auto names = entries_of(f, budget);
    if (!names) continue;
    for (const std::string& name : *names) {
      if (budget == 0) break;
      --budget;
      if (is_folder(f / name)) stack.push_back(f / name);
    }
  }
}

// Links are not followed, so a dangling icon link counts as existing.
bool any_name_exists(const fs::path& folder, std::span<const std::string> names) {
  return std::ranges::any_of(names, [&](const std::string& n) { return stat_of(folder / n, false).has_value(); });
}

}  // namespace vrell::update
