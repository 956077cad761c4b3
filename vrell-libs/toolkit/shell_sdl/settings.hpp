#pragma once
// The shell's settings store: one text per key, kept in one file written in
// a small object-notation text
//   {
//       "key": "text with \"escapes\"",
//   }
// The application reads its keys at start and writes them when the shell
// asks it to save (every auto-save interval and at exit); `flush` then
// replaces the file through a temporary beside it, only when something
// changed. A settings path that is a symbolic link of this user (into a
// dotfiles folder, say) is written through to the file it names.
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrell::tk {

// The file extension of the store's text format.
inline constexpr std::string_view kSettingsExtension = "ron";
// No more of a settings file is read.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{16} << 20;

using SettingsEntries = std::map<std::string, std::string, std::less<>>;

// A later text of a key the file gives more than once: its line, the text,
// and the place of its "given again" line among the store's problems.
struct SettingsRepeatedText {
  int line = 0;
  std::string text;
  std::size_t problem = 0;
};
struct SettingsRepeat {
  int first_line = 0;
  std::vector<SettingsRepeatedText> later;
};
using SettingsRepeats = std::map<std::string, SettingsRepeat, std::less<>>;

class SettingsStore {
 public:
  // A store backed by `path`, read as far as it reads; never fails. A
  // missing file is an empty store. A damaged text keeps the entries before
  // the damage and a text value cut short up to the cut; an empty or binary
  // file keeps nothing; what was lost is named in `problems()`. A path that
  // is not a regular file (a directory, FIFO or device), or a file that
  // cannot be opened, is neither read nor ever written: `refused()` says
  // why. At most kMaxSettingsFileBytes are read.
  static SettingsStore load(std::filesystem::path path);

  std::optional<std::string> get(std::string_view key) const;
  // Of a key the file gave more than once, the first text (in file order)
  // that `complete` accepts: when the first text is damaged and a later one
  // complete, the later one becomes the key's text and its problem line
  // says "\"{key}\" at line {l}: damaged; the one given again at line {m}
  // is used". Otherwise the first stays (the problem line "\"{key}\" given
  // again at line {m}"). Asked once per key, by the key's reader.
  void settle_repeated(std::string_view key, const std::function<bool(std::string_view)>& complete);
  void set(std::string_view key, std::string value);
  const std::map<std::string, std::string, std::less<>>& entries() const { return entries_; }
  const std::filesystem::path& path() const { return path_; }
  bool dirty() const { return dirty_; }
  // What `load` could not read, each "{what}: {why}", in file order.
  const std::vector<std::string>& problems() const { return problems_; }
  // Why the file is left alone, when it is.
  const std::optional<std::string>& refused() const { return refused_; }

  // Writes the file when something changed since the last flush; a
  // refused store, or a path that has meanwhile become something other
  // than a regular file, is not written.
  std::expected<void, std::string> flush();

  static std::string serialize(const SettingsEntries& entries);
  // As far as the text reads: the entries before any damage, a text value
  // cut short up to the cut; each loss added to `lost`.
  // The later texts of a repeated key go to `repeats` when it is given.
  static SettingsEntries parse_lenient(std::string_view text, std::vector<std::string>& lost,
                                       SettingsRepeats* repeats = nullptr);

 private:
  std::filesystem::path path_;
  SettingsEntries entries_;
  std::vector<std::string> problems_;
  SettingsRepeats repeats_;
  std::optional<std::string> refused_;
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
