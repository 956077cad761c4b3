#pragma once
// Release records: GitHub's release list read into the one release the
// updater may offer, the rules for tags, file names, release page and
// download links, and the release's "SHA256SUMS.txt" checksum list.

#include "vrell-libs/update/version.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olv {
class Json;
}

namespace vrell::update {

struct ReleaseAsset {
  std::string name;                   // passes is_safe_file_name
  std::string browser_download_url;   // release_download_url of repository, tag, name
  std::optional<std::string> digest;  // SHA-256, 64 lower-case hex digits
  std::uint64_t size = 0;             // as GitHub states it; 0 when unusable

  bool operator==(const ReleaseAsset&) const = default;
};

struct Release {
  std::string tag_name;
  std::string name;      // at most 120 bytes plus "…"; the tag when GitHub gives none
  std::string html_url;  // an accepted release page, else the release-list page
  std::string body;      // release notes, at most 65,536 bytes plus "…"
  std::optional<std::int64_t> published_at;  // seconds since the Unix epoch (UTC)
  bool prerelease = false;
  std::vector<ReleaseAsset> assets;
  std::string repository;  // owner/repo
  std::optional<SemanticVersion> version;
};

struct ChecksumEntry {
  std::string sha256;  // 64 lower-case hex digits
  std::string file_name;

  bool operator==(const ChecksumEntry&) const = default;
};

inline constexpr std::size_t kReleaseNameLimit = 120;
inline constexpr std::size_t kReleaseBodyLimit = 65536;

// 1 to 64 bytes of ASCII letters, digits, "+", "-", "." and "_", not
// beginning with ".".
bool is_acceptable_tag(std::string_view tag);

// 1 to 200 bytes of ASCII letters, digits, "+", "-", "." and "_", neither
// beginning nor ending with ".", whose stem (before the first ".") is no
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case).
bool is_safe_file_name(std::string_view name);

// The text when at most `limit` bytes, else cut at the last character
// boundary not after `limit` with "…" appended.
std::string truncate_text(std::string_view text, std::size_t limit);

// "{web origin}/{repository}/releases".
std::string release_list_page(std::string_view repository);

// The canonical download link of a release file ("+" written "%2B"); none
// when the tag or the file name breaks its rule.
std::optional<std::string> release_download_url(std::string_view repository, std::string_view tag,
                                                std::string_view file_name);

// The link itself when it is a safe web link that is the release-list page or
// a plain path below it; else none.
std::optional<std::string> accept_release_page_link(std::string_view link, std::string_view repository);

// The text with every "%2B" read as "+".
std::string plus_decoded(std::string_view s);

// Equal as written, or equal once every "%2B" is read as "+".
bool download_urls_match(std::string_view a, std::string_view b);

// One element of a release's "assets" array; none when it breaks the rules.
std::optional<ReleaseAsset> read_asset(const olv::Json& value, std::string_view repository, std::string_view tag);

// The best eligible release of GitHub's release-list answer (none when there
// is none), or "unreadable answer from GitHub (…)" / "unexpected answer from
// GitHub".
std::expected<std::optional<Release>, std::string> parse_release_list(std::string_view body,
                                                                      std::string_view repository,
                                                                      bool include_prereleases);

// The usable lines of a checksum file, in order of first appearance; a name
// listed with different checksums is left out with one warning.
std::vector<ChecksumEntry> parse_checksum_list(std::string_view text);

}  // namespace vrell::update
