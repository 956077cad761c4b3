/*
 * Checks the names and folder paths of explorer items and finds free names; it keeps no state and
 * reports a refusal as an error. A path is checked segment by segment with the same rule as a
 * single name, and only a well-formed path is then looked up in the document. A command's folder
 * argument goes through both steps and then the test for the reserved root. The search for a free
 * name does not validate what it is given.
 */
#include "engine/item_names.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>

#include "core/text.hpp"
#include "engine/graph_edit_steps.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

constexpr std::string_view kGroup = "explorer";

// Works on decoded code points because U+0080 to U+009F take two bytes in UTF-8, and their second
// byte also occurs inside ordinary letters. A byte that does not decode is stepped over and does
// not count as a control character.
bool has_control_character(std::string_view s) noexcept {
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_utf8(s, i);
    if (c.length == 0) {
      ++i;
      continue;
    }
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return true;
    i += c.length;
  }
  return false;
}

}  // namespace

std::expected<std::string, CommandError> validate_item_name(std::string_view name) {
  const std::string_view t = trim_unicode(name);
  if (t.empty() || t.size() > 256 || t == "." || t == ".." || t.find_first_of("/\\") != std::string_view::npos ||
      has_control_character(t))
    return std::unexpected(command_error(
        kGroup, "names must be nonempty, at most 256 bytes, and contain no path separators or control characters"));
  return std::string(t);
}

std::expected<void, CommandError> validate_folder_path(std::string_view path) {
  // 63 slashes separate 64 segments, so the 64th slash is the first one too many.
  if (path.size() > 4096 || std::ranges::count(path, '/') >= 64)
    return std::unexpected(command_error(kGroup, "folder paths must be at most 4096 bytes and 64 levels deep"));
  if (path.empty()) return {};
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    // Empty segments fail here, so a leading, trailing or doubled slash is refused: "a//b" has an
    // empty second segment.
    auto name = validate_item_name(segment);
    if (!name) return std::unexpected(std::move(name.error()));
    // The name check trims before it judges, so a difference means the segment had white space at
    // an end.
    if (*name != segment)
      return std::unexpected(command_error(kGroup, "folder names cannot start or end with whitespace"));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return {};
}

std::expected<void, CommandError> require_folder(const PackageDocument& document, std::string_view path) {
  if (auto valid = validate_folder_path(path); !valid) return valid;
  if (path.empty() || document.folder_paths().contains(path)) return {};
  return std::unexpected(command_error_owned(kGroup, "no folder `" + std::string(path) + "`"));
}

std::expected<void, CommandError> check_not_resources_root(std::string_view path) {
  if (ascii_iequal(path, resources_root_name()))
    return std::unexpected(command_error(kGroup, "The root Resources folder is reserved"));
  return {};
}

// The result is a view into the text held by `args`, so it must not outlive `args`. Empty text is
// refused first because the folder check would accept it as the root.
std::expected<std::string_view, CommandError> require_folder_arg(const Session& session, const Json& args) {
  const Json* folder = args.get("folder");
  const JsonString* text = folder != nullptr ? folder->if_string() : nullptr;
  if (text == nullptr || text->empty()) return std::unexpected(command_error("folder", "folder is required"));
  if (auto r = require_folder(session.package.document, *text); !r) return std::unexpected(std::move(r.error()));
  if (auto r = check_not_resources_root(*text); !r) return std::unexpected(std::move(r.error()));
  return std::string_view(*text);
}

bool is_same_or_inside_folder(std::string_view folder, std::string_view path) noexcept {
  return path == folder || (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

bool is_asset_folder_path(std::string_view folder) noexcept {
  return ascii_iequal(folder.substr(0, folder.find('/')), resources_root_name());
}

std::string join_folder_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

std::string make_unique_name(const PackageDocument& document, std::string_view folder, std::string_view wanted) {
  if (name_is_free(document, folder, wanted)) return std::string(wanted);
  // Taken: the folder paths are gathered once for all the candidates.
  const auto folders = document.folder_paths();
  auto is_free = [&](std::string_view candidate) { return name_is_free(document, folders, folder, candidate); };

  std::optional<std::uint64_t> suffix;
  std::string_view base;
  if (const std::size_t underscore = wanted.rfind('_'); underscore != std::string_view::npos) {
    std::string_view digits = wanted.substr(underscore + 1);
    // One plus sign is tolerated, and the number must fill the rest of the name and fit 64 bits.
    // "Noise_007" therefore continues as "Noise_8", while "Noise_7b" is extended to "Noise_7b_1".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
      suffix = n;
      base = wanted.substr(0, underscore);
    }
  }
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t count = folders.size();
  for (const std::uint64_t more : {static_cast<std::uint64_t>(document.graphs.size()),
                                   static_cast<std::uint64_t>(document.resources.size())})
    count = count > max - more ? max : count + more;
  // One candidate more than there are folders, graphs and resources together, so the search ends.
  // The sum saturates instead of wrapping.
  const std::uint64_t last = count == max ? max : count + 1;
  for (std::uint64_t i = 1;; ++i) {
    // The comparison keeps N + i from wrapping; once the sum would pass the 64-bit maximum, the
    // number is appended to the whole wanted name.
    std::string candidate = suffix && *suffix <= max - i ? std::string(base) + "_" + std::to_string(*suffix + i)
                                                         : std::string(wanted) + "_" + std::to_string(i);
    if (is_free(candidate)) return candidate;
    if (i == last) break;
  }
  return std::string(wanted);
}

}  // namespace olv
