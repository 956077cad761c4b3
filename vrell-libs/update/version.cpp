/*
 * Reads version texts and ranks the results; no function keeps state between calls.
 * `parse_version` tidies a tag and hands it to `parse_semver_strict`, retrying once with a patch
 * of 0 when that refuses a two-part version. The strict reader cuts the text from its end, build
 * first, then pre-release, then the three numbers. `is_newer_than_running` relies on
 * `release_order` unless the running copy has an unrecognised pre-release.
 */
#include "vrell-libs/update/version.hpp"

#include "core/text.hpp"

#include <tuple>

namespace vrell::update {

namespace {

bool ver_is_digit(char c) { return c >= '0' && c <= '9'; }
bool ver_is_ident_char(char c) {
  return ver_is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool ver_all_digits(std::string_view s) {
  for (char c : s)
    if (!ver_is_digit(c)) return false;
  return true;
}

// A numeric part: "0" or digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> ver_number(std::string_view s) {
  if (s.empty() || !ver_all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so `v * 10 + d` cannot wrap. With v = 1844674407370955161 a final
    // 5 gives exactly the 64-bit maximum and passes, while a final 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Dot-separated identifiers, none empty; pre-release numbers without leading
// zeros.
bool ver_identifiers_ok(std::string_view s, bool pre) {
  if (s.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? s.npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!ver_is_ident_char(c)) return false;
    // With `pre` set, "rc.01" is refused but "rc.0" and "01a" pass; build metadata may contain
    // "001".
    if (pre && id.size() > 1 && id[0] == '0' && ver_all_digits(id)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Compares two pre-release identifiers.
std::strong_ordering ver_compare_identifier(std::string_view a, std::string_view b) {
  bool an = ver_all_digits(a), bn = ver_all_digits(b);
  if (an && bn) {
    // No leading zeros: the longer number is the greater.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // Digit strings of equal length sort by bytes as they do by value. Nothing is converted, so
    // identifiers beyond 64 bits compare correctly too.
    return a.compare(b) <=> 0;
  }
  // A numeric identifier ranks below one with letters or hyphens: "1" comes before "alpha".
  if (an) return std::strong_ordering::less;
  if (bn) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string to_string(const SemanticVersion& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

std::optional<SemanticVersion> parse_semver_strict(std::string_view text) {
  SemanticVersion v;
  // The "+" is cut before looking for "-", because build metadata may itself contain hyphens:
  // "1.2.3+a-b" has the build "a-b" and no pre-release.
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!ver_identifiers_ok(v.build, false)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::size_t minus = text.find('-');
  if (minus != std::string_view::npos) {
    v.pre = std::string(text.substr(minus + 1));
    if (!ver_identifiers_ok(v.pre, true)) return std::nullopt;
    text = text.substr(0, minus);
  }
  std::size_t d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  std::size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto major = ver_number(text.substr(0, d1));
  auto minor = ver_number(text.substr(d1 + 1, d2 - d1 - 1));
  auto patch = ver_number(text.substr(d2 + 1));
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::optional<SemanticVersion> parse_version(std::string_view text) {
  text = olv::trim_unicode(text);
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) text.remove_prefix(1);
  if (text.empty() || text.size() > 64) return std::nullopt;
  std::string s(text);
  if (s.find('~') != std::string::npos) {
    // The revision must go while the pre-release still carries its "~": "1.2.0~rc1-1" becomes
    // "1.2.0~rc1", then "1.2.0-rc1". In the other order the cut would remove the pre-release as
    // well.
    if (std::size_t minus = s.find('-'); minus != std::string::npos) s.resize(minus);
    for (char& c : s)
      if (c == '~') c = '-';
  }
  if (auto v = parse_semver_strict(s)) return v;
  // Splits off the suffix so that the patch can go in front of it: "2.1-beta" gives "2.1" and
  // "-beta", rebuilt as "2.1.0-beta".
  std::size_t split = s.find_first_of("+-");
  std::string_view core = std::string_view(s).substr(0, split);
  std::string_view rest = split == std::string::npos ? std::string_view() : std::string_view(s).substr(split);
  std::size_t dot = core.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view a = core.substr(0, dot), b = core.substr(dot + 1);
  // Only two plain numbers are retried. For a three-part core `b` still contains a dot and fails
  // here; a leading zero as in "2.01" gets through but is refused by the strict reader below.
  if (a.empty() || b.empty() || !ver_all_digits(a) || !ver_all_digits(b)) return std::nullopt;
  std::string retried = std::string(core) + ".0" + std::string(rest);
  return parse_semver_strict(retried);
}

std::strong_ordering release_order(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // With equal numbers, the version without a pre-release is the later one: 1.2.0 ranks above
  // 1.2.0-rc.1.
  if (a.pre.empty() || b.pre.empty()) {
    if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  std::string_view ra = a.pre, rb = b.pre;
  for (;;) {
    std::size_t da = ra.find('.'), db = rb.find('.');
    if (auto c = ver_compare_identifier(ra.substr(0, da), rb.substr(0, db)); c != 0) return c;
    bool ea = da == std::string_view::npos, eb = db == std::string_view::npos;
    if (ea || eb) {
      if (ea && eb) return std::strong_ordering::equal;
      // All shared identifiers were equal, so the shorter list ranks lower: "alpha" before
      // "alpha.1".
      return ea ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    ra.remove_prefix(da + 1);
    rb.remove_prefix(db + 1);
  }
}

bool has_unrecognised_prerelease(const SemanticVersion& v) {
  if (v.pre.empty()) return false;
  // The whole first identifier is compared: "RC.2" yields "rc" and is recognised, "rc1" is not.
  std::string first = olv::ascii_lower(std::string_view(v.pre).substr(0, v.pre.find('.')));
  return !(first == "alpha" || first == "beta" || first == "rc" || first == "nightly");
}

bool is_newer_than_running(const std::optional<SemanticVersion>& release,
                           const std::optional<SemanticVersion>& running) {
  if (!running || !release) return false;
  // The release's own pre-release is ignored here too: for a running 1.2.0-foo, 1.2.0 is not newer
  // but 1.2.1-beta is.
  if (has_unrecognised_prerelease(*running))
    return std::tie(release->major, release->minor, release->patch) >
           std::tie(running->major, running->minor, running->patch);
  return release_order(*release, *running) > 0;
}

}  // namespace vrell::update
