#include "vrell-libs/update/pins.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "vrell-libs/update/log.hpp"

namespace vrell::update {

namespace pins_detail {

// An environment variable that holds a path: only when set, non-empty and
// absolute.
std::optional<std::string> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return std::nullopt;
  return std::string(v);
}

std::optional<std::string> home_folder() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] != '\0') return std::string(h);
  std::string home;
  if (pins_seams().user_db_home) {
    home = *pins_seams().user_db_home;
  } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
    home = pw->pw_dir;
  }
  if (home.empty()) return std::nullopt;
  return home;
}

void warn(const std::string& line) { update_log(LogLevel::Warning, "vrell_update::pins", line); }

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xe0) == 0xc0) { n = 1; cp = c & 0x1f; }
    else if ((c & 0xf0) == 0xe0) { n = 2; cp = c & 0x0f; }
    else if ((c & 0xf8) == 0xf0) { n = 3; cp = c & 0x07; }
    else return false;
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace pins_detail

PinsSeams& pins_seams() {
  static PinsSeams seams;
  return seams;
}

const olv::Json* VersionPins::find(std::string_view id) const {
  for (const auto& [name, value] : apps)
    if (name == id) return &value;
  return nullptr;
}

std::optional<std::filesystem::path> data_home() {
  if (auto x = pins_detail::absolute_env("XDG_DATA_HOME")) return std::filesystem::path(*x);
  if (auto h = pins_detail::home_folder()) return std::filesystem::path(*h) / ".local/share";
  return std::nullopt;
}

std::optional<std::filesystem::path> versions_file_path() {
  if (auto f = pins_detail::absolute_env("VRELL_VERSIONS_FILE")) return std::filesystem::path(*f);
  std::optional<std::filesystem::path> home;
  struct stat st {};
  if (::stat(pins_seams().flatpak_info.c_str(), &st) == 0) {
    if (auto x = pins_detail::absolute_env("HOST_XDG_DATA_HOME")) home = std::filesystem::path(*x);
    else if (auto h = pins_detail::home_folder()) home = std::filesystem::path(*h) / ".local/share";
  } else {
    home = data_home();
  }
  if (!home) return std::nullopt;
  return *home / "Tamsel" / "versions" / "versions.json";
}

std::expected<VersionPins, std::string> parse_version_pins(std::string_view text) {
  auto content = olv::parse_json_content(text);
  if (!content) return std::unexpected(content.error());
  const auto& nodes = content->nodes();
  const auto& top = nodes[0];
  std::optional<std::uint32_t> apps;
  if (top.type == olv::JsonType::Object) {
    std::uint32_t i = 1;
    for (std::uint32_t e = 0; e < top.count; ++e) {
      const std::uint32_t value = nodes[i].next;
      if (content->string_of(nodes[i]) == "apps") {
        if (apps) return std::unexpected(std::string("member \"apps\" given twice"));
        apps = value;
      }
      i = nodes[value].next;
    }
  } else if (top.type == olv::JsonType::Array) {
    if (top.count > 1) return std::unexpected(std::string("an array of more than one element"));
    if (top.count == 1) apps = 1;
  } else {
    return std::unexpected(std::string("the top level is neither an object nor an array"));
  }
  VersionPins pins;
  if (!apps) return pins;
  const auto& a = nodes[*apps];
  if (a.type != olv::JsonType::Object) return std::unexpected(std::string("\"apps\" is not an object"));
  std::uint32_t i = *apps + 1;
  for (std::uint32_t e = 0; e < a.count; ++e) {
    const std::uint32_t value = nodes[i].next;
    std::string name(content->string_of(nodes[i]));
    olv::Json v = content->to_json(value);
    bool replaced = false;
    for (auto& [n, old] : pins.apps)
      if (n == name) {
        old = std::move(v);
        replaced = true;
        break;
      }
    if (!replaced) pins.apps.emplace_back(std::move(name), std::move(v));
    i = nodes[value].next;
  }
  return pins;
}

VersionPins read_version_pins(const std::filesystem::path& path) {
  const std::string shown = path.string();
  std::FILE* f = std::fopen(shown.c_str(), "rb");
  if (f == nullptr) {
    const int err = errno;
    if (err != ENOENT) {
      pins_detail::warn("couldn't read " + shown + " (" + std::strerror(err) +
                        "); every app follows stable releases");
    }
    return {};
  }
  std::string text;
  char buf[16384];
  int err = 0;
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f)) err = errno != 0 ? errno : EIO;
      break;
    }
  }
  std::fclose(f);
  if (err != 0) {
    pins_detail::warn("couldn't read " + shown + " (" + std::strerror(err) + "); every app follows stable releases");
    return {};
  }
  auto pins = parse_version_pins(text);
  if (!pins) {
    pins_detail::warn(shown + " is damaged (" + pins.error() + "); every app follows stable releases");
    return {};
  }
  return std::move(*pins);
}

LauncherPin launcher_pin_for(const VersionPins& pins, std::string_view app_id) {
  const olv::Json* v = pins.find(app_id);
  if (v == nullptr) return {LauncherPin::Stable{}};
  if (const olv::JsonString* s = v->if_string()) {
    if (*s == "Stable") return {LauncherPin::Stable{}};
    if (*s == "Nightly") return {LauncherPin::Managed{{ReleaseChannel::Nightly{}}}};
    return {LauncherPin::Unknown{}};
  }
  if (const olv::JsonObject* o = v->if_object(); o != nullptr && o->size() == 1) {
    const auto& [key, value] = *o->begin();
    if (key == "Stable" && value.is_null()) return {LauncherPin::Stable{}};
    if (key == "Nightly" && value.is_null()) return {LauncherPin::Managed{{ReleaseChannel::Nightly{}}}};
    if (key == "Pinned")
      if (const olv::JsonString* s = value.if_string())
        return {LauncherPin::Managed{{ReleaseChannel::Pinned{s->str()}}}};
  }
  return {LauncherPin::Unknown{}};
}

std::optional<AppFolders> portable_folders(const AppIdentity& identity, const std::filesystem::path& exe) {
  if (!exe.has_parent_path()) return std::nullopt;
  const std::filesystem::path dir = exe.parent_path();
  struct stat st {};
  if (::stat((dir / "portable.txt").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string name;
  for (char c : identity.display_name)
    if (c != ' ') name += c;
  const std::filesystem::path base = dir / (name + "Data");
  return AppFolders{base / "data", base / "cache"};
}

std::expected<AppFolders, std::string> user_folders(std::string_view app_id) {
  auto data = data_home();
  if (!data) return std::unexpected(std::string("no per-user data folder on this system"));
  std::optional<std::filesystem::path> cache;
  if (auto x = pins_detail::absolute_env("XDG_CACHE_HOME")) cache = std::filesystem::path(*x);
  else if (auto h = pins_detail::home_folder()) cache = std::filesystem::path(*h) / ".cache";
  if (!cache) return std::unexpected(std::string("no per-user cache folder on this system"));
  return AppFolders{*data / app_id, *cache / app_id};
}

std::expected<AppFolders, std::string> app_folders(const AppIdentity& identity) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink(pins_seams().self_exe, ec);
  if (!ec)
    if (auto p = portable_folders(identity, exe)) return *p;
  return user_folders(identity.id);
}

std::string pretend_version_var(std::string_view app_id) {
  std::string out;
  out.reserve(app_id.size() + 16);
  for (char c : app_id) {
    if (c == '-') out += '_';
    else if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    else out += c;
  }
  out += "_PRETEND_VERSION";
  return out;
}

std::optional<std::string> pretend_version_text(std::string_view app_id) {
  const std::string own = pretend_version_var(app_id);
  for (const char* name : {own.c_str(), "TAMSEL_LAUNCHER_PRETEND_VERSION"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && pins_detail::valid_utf8(v)) return std::string(v);
  }
  return std::nullopt;
}

std::optional<SemanticVersion> launcher_pinned_version(const AppIdentity& identity, std::string_view built_in) {
  if (auto text = pretend_version_text(identity.id))
    if (auto v = parse_version(*text)) return v;
  return parse_version(built_in);
}

}  // namespace vrell::update
