/*
 * Turns package paths into one comparable text form and converts references between packages to
 * and from it. Canonicalisation asks the file system first and falls back to splitting the text at
 * "/" and rebuilding it. A reference is joined to the folder of the package that names it and then
 * canonicalised; for saving, the leading components both paths share are stripped again.
 * File-system failures arrive in error codes and select the next fallback instead of being thrown.
 */
#include "engine/package_paths.hpp"

#include <system_error>
#include <vector>

#include "core/text.hpp"
#include "formats/library/sbs_library_folder.hpp"

namespace olv {

namespace fs = std::filesystem;

namespace {

// The components of a "/"-separated path: "/" for the root, then the names;
// empty components and "." after the first component are dropped.
std::vector<std::string> path_components(std::string_view path) {
  std::vector<std::string> out;
  if (path.starts_with('/')) out.emplace_back("/");
  std::size_t i = 0;
  // An i equal to the size is let through; the part is then empty and dropped, so "/a//b/" gives
  // "/", "a", "b".
  while (i <= path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(i, slash - i);
    if (!part.empty() && !(part == "." && !out.empty())) out.emplace_back(part);
    i = slash + 1;
  }
  return out;
}

// The path less its last component ("" when it has none but one component,
// none for the root or the empty path).
std::optional<std::string> parent_text(std::string_view path) {
  // "/a/b.sbs" gives "/a", "/a" gives "/", and a bare "b.sbs" gives an empty text, which is not
  // the same as none.
  std::vector<std::string> parts = path_components(path);
  if (parts.empty() || (parts.size() == 1 && parts[0] == "/")) return std::nullopt;
  parts.pop_back();
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty() && out != "/") out += '/';
    out += p;
  }
  return out;
}

bool is_plain_name(std::string_view name) { return !name.empty() && name != "." && name != ".." && name != "/"; }

std::string replace_backslashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace

std::string path_text(const fs::path& path) {
  const std::string& raw = path.native();
  if (is_valid_utf8(raw)) return raw;
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size();) {
    const Utf8Char c = decode_utf8(raw, i);
    if (c.length == 0) {
      append_utf8(out, U'\uFFFD');
      // Stepping a single byte keeps the loop moving; each byte that cannot be decoded gets its
      // own replacement character.
      ++i;
    } else {
      out.append(raw, i, c.length);
      i += c.length;
    }
  }
  return out;
}

std::string canonical_path_text(std::string_view path) {
  if (is_url_reference(path)) return std::string(path);
  std::error_code ec;
  const fs::path given{std::string(path)};
  if (!path.empty()) {
    const fs::path canonical = fs::canonical(given, ec);
    if (!ec) return path_text(canonical);
  }
  std::string absolute(path);
  if (!path.starts_with('/')) {
    const fs::path cwd = fs::current_path(ec);
    if (!ec) absolute = path_text(cwd / given);
  }
  std::vector<std::string> parts = path_components(absolute);
  // Covers a file that does not exist yet. A last component of ".." must not be joined to the
  // canonical folder, since it would stay unresolved in the result.
  if (parts.size() >= 2 && is_plain_name(parts.back())) {
    if (const std::optional<std::string> parent = parent_text(absolute); parent && !parent->empty()) {
      const fs::path folder = fs::canonical(fs::path(*parent), ec);
      if (!ec) return path_text(folder / parts.back());
    }
  }
  // Purely textual, so a symbolic link before ".." is not followed: "/a/b/../../../c" ends as
  // "/c", the extra ".." stopping at the root.
  std::vector<std::string> kept;
  for (std::string& p : parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!kept.empty() && kept.back() != "/") kept.pop_back();
      continue;
    }
    kept.push_back(std::move(p));
  }
  std::string out;
  for (const std::string& p : kept) {
    if (!out.empty() && out != "/") out += '/';
    out += p;
  }
  return out;
}

std::string resolve_dependency_reference(std::string_view referring, std::string_view reference) {
  if (is_url_reference(reference)) return std::string(reference);
  if (referring.starts_with(kSbsAliasPrefix)) {
    auto alias = resolve_sbs_library_reference(referring, reference);
    if (alias) return std::move(*alias);
    return std::string(kSbsAliasPrefix) + std::string(reference);
  }
  if (reference.starts_with('/')) return canonical_path_text(reference);
  const std::string folder = parent_text(referring).value_or(std::string());
  // A referring package given as a bare file name has no folder, so the reference is taken from
  // the current directory.
  if (folder.empty()) return canonical_path_text(reference);
  return canonical_path_text(folder == "/" ? "/" + std::string(reference) : folder + "/" + std::string(reference));
}

std::string relative_reference_path(std::string_view package_file, std::string_view target) {
  if (is_url_reference(target)) return std::string(target);
  const std::vector<std::string> folder = path_components(parent_text(package_file).value_or(std::string()));
  const std::vector<std::string> to = path_components(target);
  // Components are compared as text, so both paths need the same canonical form. Package
  // "/a/b/p.sbs" and target "/a/c/d.sbs" share "/" and "a"; the "b" left over becomes "..", giving
  // "../c/d.sbs".
  std::size_t common = 0;
  while (common < folder.size() && common < to.size() && folder[common] == to[common]) ++common;
  if (common == 0) return replace_backslashes(std::string(target));
  std::string out;
  auto push = [&](std::string_view part) {
    if (part == "/") {
      out = "/";
      return;
    }
    if (!out.empty() && out != "/") out += '/';
    out += part;
  };
  for (std::size_t i = common; i < folder.size(); ++i) push("..");
  for (std::size_t i = common; i < to.size(); ++i) push(to[i]);
  return replace_backslashes(std::move(out));
}

PackagePath resolve_package_path(std::string_view path) {
  PackagePath out{std::string(path), std::nullopt};
  std::string folder = parent_text(path).value_or(std::string());
  // An empty path cannot be canonicalised, so a bare file name gets the current directory as its
  // folder.
  if (folder.empty()) folder = ".";
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::path(folder), ec);
  if (!ec) out.directory = std::move(canonical);
  return out;
}

}  // namespace olv
