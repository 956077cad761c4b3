#pragma once
// The shell's settings store: one text per key, kept in one file written in
// a small object-notation text
//   {
//       "key": "text with \"escapes\"",
//   }
// The application reads its keys at start and writes them when the shell
// asks it to save (every auto-save interval and at exit); `flush` then
// replaces the file through a temporary beside it, only when something
// changed.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrell::tk {

// The file extension of the store's text format.
inline constexpr std::string_view kSettingsExtension = "ron";

class SettingsStore {
 public:
  // A store backed by `path`; a missing file is an empty store. A file that
  // cannot be read or parsed fails with a text naming it.
  static std::expected<SettingsStore, std::string> open(std::filesystem::path path);
  // A store that is never written.
  static SettingsStore in_memory();

  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  void remove(std::string_view key);
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
  const std::filesystem::path& path() const { return path_; }
  bool dirty() const { return dirty_; }

  // Writes the file when something changed since the last flush.
  std::expected<void, std::string> flush();

  static std::string serialize(const std::map<std::string, std::string, std::less<>>& entries);
  static std::expected<std::map<std::string, std::string, std::less<>>, std::string> parse(std::string_view text);

 private:
  std::filesystem::path path_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool dirty_ = false;
};

// `$XDG_DATA_HOME/<app_id>/app.ron`, else `$HOME/.local/share/<app_id>/app.ron`.
std::filesystem::path default_settings_path(std::string_view app_id);
// A throw-away store in the temporary directory: "<prefix>-noprefs-<pid>.ron".
std::filesystem::path throwaway_settings_path(std::string_view prefix);
// The throw-away path when the environment variable `no_prefs_variable`
// exists (any value, also empty), else the default path for `app_id`.
std::filesystem::path settings_path_for(std::string_view app_id, std::string_view prefix,
                                        const char* no_prefs_variable);

}  // namespace vrell::tk
