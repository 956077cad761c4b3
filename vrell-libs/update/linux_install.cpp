#include "vrell-libs/update/linux_install.hpp"

#include <chrono>
#include <system_error>

#include "vrell-libs/update/archive_install.hpp"
#include "vrell-libs/update/install_queue.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/records.hpp"
#include "vrell-libs/update/system_install.hpp"
#include "vrell-libs/update/text.hpp"

namespace vrell::update {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "vrell_update::install::linux";
constexpr auto kFlatpakQueryTimeout = std::chrono::seconds(3);

using Outcome = std::expected<RestartAction, std::string>;

RestartAction shell_restart(ChildCommand command) {
  return RestartAction([cmd = std::move(command)]() mutable -> std::expected<void, std::string> {
    auto started = spawn_detached(std::move(cmd));
    if (!started) return std::unexpected("couldn't schedule the restart (" + started.error() + ")");
    return {};
  });
}

RestartAction flatpak_restart(ChildCommand command) {
  return RestartAction([cmd = std::move(command)]() mutable -> std::expected<void, std::string> {
    auto started = spawn_detached(std::move(cmd));
    if (!started) return std::unexpected("couldn't schedule the Flatpak restart (" + started.error() + ")");
    return {};
  });
}

// Cleans up the download, then turns the install's result into the outcome.
Outcome finish(const LinuxInstallRequest& r, const std::expected<void, std::string>& installed,
               const fs::path& restart_exe) {
  discard_download(r.folders.cache, r.downloaded, r.download_recorded, installed.has_value());
  if (!installed) return std::unexpected(installed.error());
  return shell_restart(restart_command(r.identity.id, r.pid, restart_exe.string()));
}

std::expected<void, std::string> replace_appimage(const fs::path& appimage, const fs::path& downloaded) {
  if (appimage.parent_path().empty() || !appimage.has_filename())
    return std::unexpected(std::string("the AppImage isn't in a folder"));
  auto staged = stage_copy(downloaded, appimage, 0755);
  if (!staged) return std::unexpected(staged.error());
  std::error_code ec;
  fs::rename(*staged, appimage, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(*staged, ignored);
    return std::unexpected("couldn't replace " + appimage.string() + " (" + ec.message() + ")");
  }
  return {};
}

Outcome install_flatpak(const LinuxInstallRequest& r) {
  const FlatpakInstallation where = flatpak_installation();
  if (where == FlatpakInstallation::Unknown)
    return std::unexpected("this copy of " + std::string(r.identity.display_name) +
                           " can't update itself; download the new version instead");
  const std::string app_id = flatpak_app_id(r.identity.id);
  std::expected<void, std::string> installed = install_flatpak_bundle(install_queue(), r.downloaded, where, r.observer);
  if (!installed && installed.error().find(app_id + " already installed") != std::string::npos) {
    update_log(LogLevel::Info, kLogTarget, app_id + " is already installed: only the restart is left");
    installed = {};
  }
  discard_download(r.folders.cache, r.downloaded, r.download_recorded, installed.has_value());
  if (!installed) return std::unexpected(installed.error());

  const std::optional<std::string> instance = flatpak_instance_id();
  std::optional<std::uint32_t> host_pid;
  if (instance) {
    if (const auto ps = flatpak_cli_output({"ps", "--columns=instance,pid"}, kFlatpakQueryTimeout))
      host_pid = host_pid_of_instance(*ps, *instance);
  }
  auto command = flatpak_restart_command(r.identity.id, host_pid, instance);
  if (!command)
    return std::unexpected(std::string(r.identity.display_name) +
                           " is updated; quit and reopen it to start the new version");
  return flatpak_restart(std::move(*command));
}

// Splits at Unicode white space (the ASCII kinds, NEL, NBSP and the
// spaces of the General Punctuation block, U+1680, U+3000).
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0, start = 0;
  const auto space_len = [&](std::size_t at) -> std::size_t {
    const auto c = static_cast<unsigned char>(line[at]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f)) return 1;
    const std::string_view rest = line.substr(at);
    for (std::string_view s : {"\xc2\x85", "\xc2\xa0", "\xe1\x9a\x80", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf",
                               "\xe2\x81\x9f", "\xe3\x80\x80"})
      if (rest.starts_with(s)) return s.size();
    if (rest.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(rest[1]) == 0x80 &&
        static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8a)
      return 3;
    return 0;
  };
  while (i < line.size()) {
    const std::size_t n = space_len(i);
    if (n == 0) {
      ++i;
      continue;
    }
    if (i > start) out.push_back(line.substr(start, i - start));
    i += n;
    start = i;
  }
  if (line.size() > start) out.push_back(line.substr(start));
  return out;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> package_command_line(AssetKind format) {
  using Texts = std::vector<std::string>;
  switch (format) {
    case AssetKind::Deb:
      if (!find_system_program("apt-get"))
        return std::unexpected(std::string("this system has no apt-get to install a Debian package with"));
      return Texts{"apt-get", "-o", "DPkg::Lock::Timeout=60", "install", "-y", "--allow-downgrades"};
    case AssetKind::Rpm:
      if (find_system_program("dnf")) return Texts{"dnf", "install", "-y"};
      if (find_system_program("zypper")) return Texts{"zypper", "--non-interactive", "install", "--allow-unsigned-rpm"};
      return Texts{"rpm", "-U", "--replacepkgs"};
    case AssetKind::ArchPackage:
      if (!find_system_program("pacman"))
        return std::unexpected(std::string("this system has no pacman to install an Arch package with"));
      return Texts{"pacman", "-U", "--noconfirm"};
    default:
      return std::unexpected("a " + std::string(asset_kind_label(format)) + " isn't a system package");
  }
}

std::expected<void, std::string> run_batch_installer(const std::vector<std::string>& command_line,
                                                     const std::vector<std::string>& package_files) {
  std::vector<std::string> args = command_line;
  args.insert(args.end(), package_files.begin(), package_files.end());
  std::expected<void, std::string> ran = run_system_installer(args);
  if (!ran && package_files.size() >= 2 && ran.error() != "cancelled")
    return std::unexpected(ran.error() + " while handling " + std::to_string(package_files.size()) +
                           " apps together. Try them one at a time.");
  return ran;
}

std::optional<std::uint32_t> host_pid_of_instance(std::string_view ps_output, std::string_view instance_id) {
  while (!ps_output.empty()) {
    const std::size_t lf = ps_output.find('\n');
    std::string_view line = ps_output.substr(0, lf);
    ps_output = lf == std::string_view::npos ? std::string_view() : ps_output.substr(lf + 1);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string_view> fields = fields_of(line);
    if (fields.size() < 2 || fields[0] != instance_id) continue;
    const std::optional<std::uint64_t> pid = parse_decimal_u64(fields[1]);
    if (!pid || *pid > 0xffffffffu) return std::nullopt;
    return static_cast<std::uint32_t>(*pid);
  }
  return std::nullopt;
}

std::optional<ChildCommand> flatpak_restart_command(std::string_view app_id, std::optional<std::uint32_t> host_pid,
                                                    std::optional<std::string> instance_id) {
  std::string_view script;
  std::string waited;
  if (host_pid) {
    script = kFlatpakProcessWaitScript;
    waited = std::to_string(*host_pid);
  } else if (instance_id) {
    script = kFlatpakInstanceWaitScript;
    waited = std::move(*instance_id);
  } else {
    return std::nullopt;
  }
  const std::string pretend = pretend_version_var(app_id);
  ChildCommand c{.program = "flatpak-spawn"};
  sanitize_child_env(c);
  c.args = {"--host", "sh", "-c", "(" + std::string(script) + ") &", "sh", std::move(waited), "flatpak", "run",
            "--unset-env=TAMSEL_LAUNCHER_PRETEND_VERSION", "--unset-env=" + pretend, flatpak_app_id(app_id)};
  c.remove_env.emplace_back("TAMSEL_LAUNCHER_PRETEND_VERSION");
  c.remove_env.push_back(pretend);
  return c;
}

std::expected<RestartAction, std::string> install_on_linux(const LinuxInstallRequest& r) {
  if (const auto* a = std::get_if<InstallKind::AppImage>(&r.kind.value)) {
    return finish(r, replace_appimage(a->path, r.downloaded), a->path);
  }
  if (const auto* p = std::get_if<InstallKind::LinuxPackage>(&r.kind.value)) {
    std::expected<void, std::string> installed;
    if (auto line = package_command_line(p->format); !line) installed = std::unexpected(line.error());
    else installed = queue_system_install(install_queue(), *line, r.downloaded.string(), r.observer, run_batch_installer);
    return finish(r, installed, p->executable);
  }
  if (std::holds_alternative<InstallKind::FlatpakBundle>(r.kind.value)) return install_flatpak(r);
  if (const auto* t = std::get_if<InstallKind::Tarball>(&r.kind.value)) {
    const std::expected<void, std::string> installed =
        install_release_archive(r.identity.id, r.folders.cache, r.downloaded, t->executable);
    return finish(r, installed, t->executable);
  }
  return std::unexpected("this copy of " + std::string(r.identity.display_name) +
                         " can't update itself; download the new version instead");
}

}  // namespace vrell::update
