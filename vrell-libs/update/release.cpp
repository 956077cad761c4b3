#include "vrell-libs/update/release.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "vrell-libs/update/log.hpp"
#include "vrell-libs/update/origins.hpp"
#include "vrell-libs/update/rfc3339.hpp"
#include "vrell-libs/update/text.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace vrell::update {

namespace {

bool rel_is_name_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
         c == '.' || c == '_';
}

bool rel_is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool rel_is_sha256_hex(std::string_view s) { return s.size() == 64 && std::ranges::all_of(s, rel_is_hex); }

std::string rel_plus_escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '+')
      out += "%2B";
    else
      out += c;
  }
  return out;
}

const olv::JsonString* rel_string_member(const olv::Json& object, std::string_view key) {
  const olv::Json* v = object.get(key);
  return v != nullptr ? v->if_string() : nullptr;
}

// Byte length of the first Unicode white-space character at s[i], or 0.
std::size_t rel_white_space_at(std::string_view s, std::size_t i) {
  olv::Utf8Char ch = olv::decode_utf8(s, i);
  return ch.length != 0 && olv::is_unicode_white_space(ch.code) ? ch.length : 0;
}

}  // namespace

std::string plus_decoded(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s.substr(i, 3) == "%2B") {
      out += '+';
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}


bool is_acceptable_tag(std::string_view tag) {
  return !tag.empty() && tag.size() <= 64 && tag[0] != '.' && std::ranges::all_of(tag, rel_is_name_char);
}

bool is_safe_file_name(std::string_view name) {
  if (name.empty() || name.size() > 200 || !std::ranges::all_of(name, rel_is_name_char)) return false;
  if (name.front() == '.' || name.back() == '.') return false;
  std::string stem = olv::ascii_lower(name.substr(0, name.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return false;
  if (stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9')
    return false;
  return true;
}

std::string truncate_text(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t cut = limit;
  // Back off continuation bytes so the cut falls on a character boundary.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

std::string release_list_page(std::string_view repository) {
  std::string out(github_web_origin());
  out.append("/").append(repository).append("/releases");
  return out;
}

std::optional<std::string> release_download_url(std::string_view repository, std::string_view tag,
                                                std::string_view file_name) {
  if (!is_acceptable_tag(tag) || !is_safe_file_name(file_name)) return std::nullopt;
  return release_list_page(repository) + "/download/" + rel_plus_escaped(tag) + "/" + rel_plus_escaped(file_name);
}

std::optional<std::string> accept_release_page_link(std::string_view link, std::string_view repository) {
  if (!is_safe_web_link(link)) return std::nullopt;
  std::string page = release_list_page(repository);
  if (link == page) return std::string(link);
  if (!link.starts_with(page) || link.size() <= page.size() + 1 || link[page.size()] != '/') return std::nullopt;
  std::string_view rest = link.substr(page.size() + 1);
  if (rest.find_first_of("#?\\") != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = rest.find('/', start);
    std::string_view seg = rest.substr(start, slash == std::string_view::npos ? rest.npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;
    for (std::string_view bad : {"%2f", "%2F", "%5c", "%5C"})
      if (seg.find(bad) != std::string_view::npos) return std::nullopt;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(link);
}

bool download_urls_match(std::string_view a, std::string_view b) {
  return a == b || plus_decoded(a) == plus_decoded(b);
}

std::optional<ReleaseAsset> read_asset(const olv::Json& value, std::string_view repository, std::string_view tag) {
  if (!value.is_object()) return std::nullopt;
  const olv::JsonString* name = rel_string_member(value, "name");
  if (name == nullptr || !is_safe_file_name(*name)) return std::nullopt;
  std::optional<std::string> canonical = release_download_url(repository, tag, *name);
  const olv::JsonString* url = rel_string_member(value, "browser_download_url");
  if (!canonical || url == nullptr || std::string_view(*url) != *canonical) return std::nullopt;
  ReleaseAsset asset;
  asset.name = std::string(*name);
  asset.browser_download_url = std::move(*canonical);
  if (const olv::JsonString* digest = rel_string_member(value, "digest")) {
    std::string_view d = *digest;
    if (d.size() == 71 && d.starts_with("sha256:") && rel_is_sha256_hex(d.substr(7)))
      asset.digest = olv::ascii_lower(d.substr(7));
  }
  if (const olv::Json* size = value.get("size")) asset.size = size->as_u64().value_or(0);
  return asset;
}

std::expected<std::optional<Release>, std::string> parse_release_list(std::string_view body,
                                                                      std::string_view repository,
                                                                      bool include_prereleases) {
  auto doc = olv::parse_json(body);
  if (!doc) return std::unexpected("unreadable answer from GitHub (" + doc.error() + ")");
  const olv::JsonArray* list = doc->if_array();
  if (list == nullptr) return std::unexpected(std::string("unexpected answer from GitHub"));
  // The eligible release of the greatest version is found first; only its
  // record is then built (GitHub lists newest first, but nothing relies on
  // that).
  const olv::Json* best_item = nullptr;
  const olv::JsonString* best_tag = nullptr;
  std::optional<SemanticVersion> best_version;
  bool best_prerelease = false;
  for (const olv::Json& item : *list) {
    // Members of a non-object read as absent (Json::get gives null).
    if (const olv::Json* draft = item.get("draft"); draft != nullptr && draft->as_bool() == true) continue;
    if (rel_string_member(item, "message") != nullptr) continue;
    const olv::JsonString* tag = rel_string_member(item, "tag_name");
    if (tag == nullptr || !is_acceptable_tag(*tag)) continue;
    std::optional<SemanticVersion> version = parse_version(*tag);
    if (!version) continue;
    bool prerelease = false;
    if (const olv::Json* flag = item.get("prerelease")) prerelease = flag->as_bool().value_or(false);
    if (!include_prereleases && (prerelease || !version->pre.empty())) continue;
    if (best_version && release_order(*version, *best_version) <= 0) continue;
    best_item = &item;
    best_tag = tag;
    best_version = std::move(version);
    best_prerelease = prerelease;
  }
  if (best_item == nullptr) return std::optional<Release>();

  const olv::Json& item = *best_item;
  Release r;
  r.tag_name = std::string(*best_tag);
  const olv::JsonString* name = rel_string_member(item, "name");
  r.name = name != nullptr && !name->empty() ? truncate_text(*name, kReleaseNameLimit) : r.tag_name;
  const olv::JsonString* page = rel_string_member(item, "html_url");
  std::optional<std::string> accepted = page != nullptr ? accept_release_page_link(*page, repository) : std::nullopt;
  r.html_url = accepted ? std::move(*accepted) : release_list_page(repository);
  if (const olv::JsonString* notes = rel_string_member(item, "body")) r.body = truncate_text(*notes, kReleaseBodyLimit);
  if (const olv::JsonString* when = rel_string_member(item, "published_at"))
    r.published_at = parse_rfc3339(olv::trim_unicode(*when));
  r.prerelease = best_prerelease;
  if (const olv::Json* assets = item.get("assets"); assets != nullptr && assets->is_array()) {
    for (const olv::Json& a : *assets->if_array())
      if (auto asset = read_asset(a, repository, r.tag_name)) r.assets.push_back(std::move(*asset));
  }
  r.repository = std::string(repository);
  r.version = std::move(best_version);
  return std::optional<Release>(std::move(r));
}

std::vector<ChecksumEntry> parse_checksum_list(std::string_view text) {
  std::vector<ChecksumEntry> entries;
  std::map<std::string, std::size_t, std::less<>> seen;  // name -> index in entries
  std::set<std::string, std::less<>> conflicting;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t lf = text.find('\n', start);
    std::string_view line = text.substr(start, lf == std::string_view::npos ? text.npos : lf - start);
    start = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = olv::trim_unicode(line);
    std::size_t i = 0;
    while (i < line.size() && rel_white_space_at(line, i) == 0) ++i;
    std::string_view hash = line.substr(0, i);
    std::string_view file = olv::trim_unicode_start(line.substr(i));
    while (file.starts_with('*')) file.remove_prefix(1);
    if (!rel_is_sha256_hex(hash) || !is_safe_file_name(file)) continue;
    std::string sha = olv::ascii_lower(hash);
    if (auto it = seen.find(file); it != seen.end()) {
      if (entries[it->second].sha256 != sha && conflicting.insert(std::string(file)).second)
        update_log(LogLevel::Warning, "vrell_update::release",
                   fill_update_placeholders("SHA256SUMS.txt lists {name} with different checksums; ignoring it",
                                            {{"name", std::string(file)}}));
      continue;
    }
    seen.emplace(std::string(file), entries.size());
    entries.push_back({std::move(sha), std::string(file)});
  }
  std::erase_if(entries, [&](const ChecksumEntry& e) { return conflicting.contains(e.file_name); });
  return entries;
}

}  // namespace vrell::update
