#pragma once
// Release versions: the lenient reader of tags and version texts, the release
// order and the rule that says when a release is newer than the running copy.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrell::update {

// A semantic version (major.minor.patch, optional pre-release identifiers and
// build metadata). `pre` and `build` hold the dot-separated identifiers as
// written, without the leading "-" or "+"; empty when absent. == compares all
// five parts, build metadata included; the release order is `release_order`.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;
  std::string build;

  bool operator==(const SemanticVersion&) const = default;
};

// "1.2.3", then "-pre" and "+build" when present.
std::string to_string(const SemanticVersion& v);

// Strict semantic-version syntax: no leading zeros in numbers, no empty
// identifiers, numbers up to the unsigned 64-bit range.
std::optional<SemanticVersion> parse_semver_strict(std::string_view text);

// Reads a tag or version text: surrounding white space and one leading "v" or
// "V" are dropped; 1 to 64 bytes remain; a Debian "~" pre-release is read as
// "-" (its revision after the first "-" cut off); two-part versions ("2.1",
// "2.1-beta") get a patch of 0. Anything else gives none.
std::optional<SemanticVersion> parse_version(std::string_view text);

// Precedence of semantic versions; build metadata never counts.
std::strong_ordering release_order(const SemanticVersion& a, const SemanticVersion& b);

// True when the version has a pre-release part whose first identifier is not
// alpha, beta, rc or nightly (any case).
bool has_unrecognised_prerelease(const SemanticVersion& v);

// The offer rule: an absent version on either side is never newer; a running
// version with an unrecognised pre-release compares by major.minor.patch
// alone; otherwise the release order decides.
bool is_newer_than_running(const std::optional<SemanticVersion>& release,
                           const std::optional<SemanticVersion>& running);

}  // namespace vrell::update
