/*
 * Works in two stages: an alias is first checked purely as text, then the file it names is
 * resolved on disk and must still lie inside the library folder. Listing, loading and reference
 * resolution share one alias parser, so an alias that is listed or resolved also parses when it is
 * loaded. The folder is looked up afresh on each call, so a change to the environment or the disk
 * shows at the next call.
 */
#include "formats/library/sbs_library_folder.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "core/text.hpp"
#include "formats/files/file_read.hpp"
#include "formats/library/builtin_functions.hpp"

namespace olv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuiltinPath = "functions.sbs";
// The library folder is depth 0 and a folder at depth 5 may still open its subfolders, so
// a/b/c/d/e/f/x.sbs is listed and a package one folder deeper is not.
constexpr int kMaxScanDepth = 5;

bool has_refused_character(std::string_view path) {
  // The length is spelled out because the set ends in a NUL, which a view built from the bare
  // literal would drop.
  return path.find_first_of(std::string_view("#%:?\\\0", 6)) != std::string_view::npos;
}

bool valid_library_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxSbsLibraryPath || has_refused_character(path)) return false;
  std::size_t start = 0;
  while (true) {
    // Without a further "/" the end is the path's size. For "a/b.sbs" the parts are "a" and
    // "b.sbs"; "a/" leaves an empty last part and is refused, as is a leading "/".
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

const char* library_env() {
  // Null means unset. An empty value still counts as set and so keeps the loader from falling back
  // to the built-in package.
  const char* v = std::getenv("OLVENIC_SBS_DIR");
  return v;
}

// The file's path lies inside the folder: every component of the folder
// begins the file's path in order.
bool lies_inside(const fs::path& folder, const fs::path& file) {
  // Whole components are compared, so /lib/sbs2/a.sbs is not inside /lib/sbs, which a plain string
  // prefix test would accept. Both paths must already be canonical, since ".." and links are not
  // resolved here.
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return true;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool is_sbs_file_name(std::string_view name) {
  const std::string lower = lower_ascii(name);
  return lower.size() >= 4 && lower.ends_with(".sbs");
}

// Appends the aliases below one folder, depth first; `prefix` is the path so far with its trailing
// "/". A folder that cannot be opened is passed over silently, so a listing may be partial.
void scan_dir(const fs::path& folder, const std::string& prefix, int depth,
              std::vector<std::string>& list) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<std::pair<std::string, fs::directory_entry>> entries;
  // The increment with an error code does not throw; after a failure the entries gathered so far
  // are still used.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    entries.emplace_back(it->path().filename().string(), *it);
  }
  // Directory order is unspecified; sorting makes the packages kept under the cap depend on names
  // alone.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, entry] : entries) {
    // All levels of the recursion append to the same list, so the cap holds for the whole scan.
    if (list.size() >= kMaxSbsLibraryPackages) return;
    if (!is_valid_utf8(name)) continue;
    std::error_code sec;
    // Links are not followed: a linked file or folder is neither listed nor entered, and a link to
    // a parent folder cannot cause a loop.
    const fs::file_status st = entry.symlink_status(sec);
    if (sec) continue;
    if (fs::is_directory(st)) {
      if (depth <= kMaxScanDepth && !name.starts_with('.') && !name.ends_with(".resources"))
        scan_dir(entry.path(), prefix + name + "/", depth + 1, list);
    } else if (fs::is_regular_file(st) && is_sbs_file_name(name)) {
      std::string alias = std::string(kSbsAliasPrefix) + prefix + name;
      // Drops files whose names cannot be written as an alias, such as "a#1.sbs".
      if (parse_sbs_library_alias(alias)) list.push_back(std::move(alias));
    }
  }
}

std::string os_error(int code) { return std::string(std::strerror(code)); }

// The bytes of a regular file; a folder or device gives the system's error.
std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  auto bytes = read_regular_file(path);
  if (!bytes) return std::unexpected(os_error(bytes.error()));
  return std::move(*bytes);
}

// The folder's metadata can be read, following symbolic links.
bool metadata_readable(const std::string& dir) {
  if (dir.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  return !ec && fs::exists(st);
}

}  // namespace

std::expected<std::string, std::string> parse_sbs_library_alias(std::string_view alias) {
  if (!alias.starts_with(kSbsAliasPrefix)) return std::unexpected("not an SBS library alias");
  const std::string_view path = alias.substr(kSbsAliasPrefix.size());
  if (!valid_library_path(path)) return std::unexpected("invalid SBS library path");
  return std::string(path);
}

std::string sbs_library_dir() {
  // The variable's value is returned as it is, even when no such folder exists; callers test it
  // themselves.
  if (const char* env = library_env()) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) {
    const fs::path dir = exe.parent_path() / "assets" / "sbs";
    if (fs::is_directory(dir, ec)) return dir.string();
  }
  // No fixed fallback: a build folder is no place for a program to read from.
  return {};
}

std::vector<std::string> list_sbs_library() {
  const std::string dir = sbs_library_dir();
  std::error_code ec;
  if (dir.empty() || !fs::is_directory(dir, ec)) return {std::string(kFunctionsLibraryAlias)};
  std::vector<std::string> list;
  scan_dir(dir, "", 0, list);
  // The scan's order is not byte order: it visits folder "a" before file "a.sbs", but "." sorts
  // before "/", so "a.sbs" belongs ahead of "a/x.sbs".
  std::sort(list.begin(), list.end());
  return list;
}

bool sbs_library_serves_builtin(std::string_view alias) {
  auto path = parse_sbs_library_alias(alias);
  // These conditions mirror the fallback in load_sbs_library_package and must change together with
  // it.
  if (!path || *path != kBuiltinPath || library_env() != nullptr) return false;
  const std::string dir = sbs_library_dir();
  return !metadata_readable(dir);
}

std::expected<std::string, std::string> load_sbs_library_package(std::string_view alias) {
  auto path = parse_sbs_library_alias(alias);
  if (!path) return std::unexpected(path.error());
  const std::string dir = sbs_library_dir();
  std::error_code ec;
  // With the variable set, an unreadable folder is not replaced by the built-in package; it goes
  // on to fail below with the system's message.
  if (!metadata_readable(dir) && library_env() == nullptr) {
    if (*path == kBuiltinPath) return builtin_functions_text();
    return std::unexpected("Missing library asset " + std::string(alias));
  }
  const fs::path folder = fs::canonical(dir, ec);
  if (ec) return std::unexpected(ec.message());
  // Resolving links in both paths first is what gives lies_inside its meaning; this call also
  // fails when the file does not exist.
  const fs::path file = fs::canonical(folder / *path, ec);
  if (ec) return std::unexpected("Missing library asset " + std::string(alias) + ": " + ec.message());
  if (!lies_inside(folder, file)) return std::unexpected("SBS library symlink escapes its asset directory");
  return read_whole_file(file);
}

std::expected<std::string, std::string> resolve_sbs_library_reference(std::string_view referring,
                                                                      std::string_view reference) {
  auto base = parse_sbs_library_alias(referring);
  if (!base) return std::unexpected(base.error());
  if (reference.starts_with(kSbsAliasPrefix)) {
    auto own = parse_sbs_library_alias(reference);
    if (!own) return std::unexpected(own.error());
    return std::string(reference);
  }
  std::string ref(trim_unicode(reference));
  std::replace(ref.begin(), ref.end(), '\\', '/');
  // The length 5 keeps the leading NUL in the set; without it the view would be empty and refuse
  // nothing.
  if (ref.empty() || ref.size() > kMaxSbsLibraryPath || ref.front() == '/' ||
      ref.find_first_of(std::string_view("\0#%:?", 5)) != std::string::npos)
    return std::unexpected("invalid relative SBS library path");
  std::vector<std::string> parts;
  std::string_view b = *base;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = b.find('/', start);
    if (end == std::string_view::npos) break;  // the last component is the file name
    parts.emplace_back(b.substr(start, end - start));
    start = end + 1;
  }
  start = 0;
  const std::string_view r = ref;
  // The last pass sets start to one past the size, which ends the loop. Empty parts are skipped,
  // so "x//y" means "x/y".
  while (start <= r.size()) {
    const std::size_t end = std::min(r.find('/', start), r.size());
    const std::string_view part = r.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::unexpected("SBS reference escapes its library directory");
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  std::string alias(kSbsAliasPrefix);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) alias += '/';
    alias += parts[i];
  }
  // The joined path needs its own check: two parts within the limit may exceed it together, and
  // "." from a top-level package leaves an empty path.
  auto checked = parse_sbs_library_alias(alias);
  if (!checked) return std::unexpected(checked.error());
  return alias;
}

}  // namespace olv
