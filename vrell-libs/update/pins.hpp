#pragma once
// Version pins and data folders: whether the product family's launcher has
// taken over the choice of the app's version (its shared `versions.json`),
// where the app keeps its data and cache folders (per user, or beside the
// executable in portable mode), and which version the running copy reports.
// Everything is read afresh from the environment and the files on each call.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>
#include <expected>

#include "core/json.hpp"
#include "vrell-libs/update/identity.hpp"
#include "vrell-libs/update/version.hpp"
#include "vrell-libs/update/channel.hpp"

namespace vrell::update {

// The parsed pins file: app id → its value, unread. Empty when the file is
// missing, unreadable or damaged.
struct VersionPins {
  std::vector<std::pair<std::string, olv::Json>> apps;  // text order, ids unique
  const olv::Json* find(std::string_view id) const;
};

// What the pins say about one app.
struct LauncherPin {
  struct Stable {
    bool operator==(const Stable&) const = default;
  };
  struct Managed {
    ReleaseChannel channel;
    bool operator==(const Managed&) const = default;
  };
  struct Unknown {
    bool operator==(const Unknown&) const = default;
  };
  std::variant<Stable, Managed, Unknown> value;
  bool operator==(const LauncherPin&) const = default;
};

struct AppFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
  bool operator==(const AppFolders&) const = default;
};

std::optional<std::filesystem::path> versions_file_path();
// Problems are logged as warnings (target "vrell_update::pins") and give
// empty pins.
VersionPins read_version_pins(const std::filesystem::path& path);
// The pins of a JSON text, or the reader's error.
std::expected<VersionPins, std::string> parse_version_pins(std::string_view text);
LauncherPin launcher_pin_for(const VersionPins& pins, std::string_view app_id);

std::optional<std::filesystem::path> data_home();
std::expected<AppFolders, std::string> app_folders(const AppIdentity& identity);
std::optional<AppFolders> portable_folders(const AppIdentity& identity, const std::filesystem::path& exe);
std::expected<AppFolders, std::string> user_folders(std::string_view app_id);

// "OLVENIC_PRETEND_VERSION" for "olvenic"; '-' becomes '_'.
std::string pretend_version_var(std::string_view app_id);
// The value of the first of the app's pretend-version variable and
// TAMSEL_LAUNCHER_PRETEND_VERSION that is set and valid UTF-8; the reported
// version is that value when it parses, else the built-in version text.
std::optional<std::string> pretend_version_text(std::string_view app_id);
std::optional<SemanticVersion> launcher_pinned_version(const AppIdentity& identity, std::string_view built_in);

// Fixed paths and the user database, replaceable by tests only.
struct PinsSeams {
  std::string flatpak_info = "/.flatpak-info";
  std::string self_exe = "/proc/self/exe";
  // When set, stands for the user database's home folder of the real user
  // (an empty text: no entry).
  std::optional<std::string> user_db_home;
};
PinsSeams& pins_seams();

}  // namespace vrell::update
