/*
 * Turns the bytes of a zip archive into one package document with its archived dependencies
 * attached. The zip is first unpacked into a map from entry name to bytes, under limits on count
 * and size and with strict rules for names. The single SBS entry at the root then starts a work
 * list: each package read adds the archived packages it refers to, until none is left unread. Path
 * resolution is shared by the name check, the resource loader and the dependency walk, so all
 * three agree on what a reference points to.
 */
#include "formats/archive/archive_reader.hpp"

#include <memory>
#include <set>

#include "core/text.hpp"
#include "formats/archive/entry_reading.hpp"
#include "formats/archive/package_files.hpp"
#include "formats/archive/zip.hpp"
#include "formats/sbs/package_references.hpp"

namespace olv {

namespace {

FormatError invalid_entry(std::string_view stored_name) {
  return FormatError::package("Invalid or duplicate archive entry `" + std::string(stored_name) + "`");
}

// Reference prefixes an archived package may hold without the archive
// carrying the package: library aliases, and dependencies that were already
// unresolved when the package was saved.
bool left_to_the_caller(std::string_view reference) {
  return reference.starts_with("sbs://") || reference.starts_with("missing://dependency/");
}

}  // namespace

// Resolves `reference` against the folder of the entry `base`, giving a "/"-separated name without
// "." or empty parts. With base "resources/a.sbs", the reference "..\x/./b.png" gives "x/b.png". A
// leading slash, a colon or a NUL is refused, so URLs and drive paths fail here.
std::expected<std::string, FormatError> resolve_archive_reference(std::string_view base, std::string_view reference) {
  std::string ref(reference);
  for (char& c : ref)
    if (c == '\\') c = '/';
  if (ref.starts_with('/') || ref.find(':') != std::string::npos || ref.find('\0') != std::string::npos)
    return std::unexpected(FormatError::package("Invalid archive resource path"));
  // The parts are views into `base` and `ref`, so both must outlive the joining below.
  std::vector<std::string_view> parts;
  const std::size_t last = base.rfind('/');
  const auto split = [&](std::string_view text, bool apply) -> bool {
    for (;;) {
      const std::size_t slash = text.find('/');
      const std::string_view part = text.substr(0, slash);
      if (apply && part == "..") {
        // A ".." with nothing left to drop would climb above the archive's root, so it fails
        // instead of being ignored.
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      if (slash == std::string_view::npos) break;
      text.remove_prefix(slash + 1);
    }
    return true;
  };
  // Only the folder part of `base` counts, and its ".." parts are kept as plain names; "a.sbs" has
  // no slash and so adds nothing.
  if (last != std::string_view::npos) split(base.substr(0, last), false);
  if (!split(ref, true)) return std::unexpected(FormatError::package("Archive reference escapes its root"));
  std::string out;
  for (const std::string_view part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// The result is a copy of the entry's bytes. An invalid reference and an absent entry both give
// nothing, so a caller can't tell them apart.
std::optional<std::vector<std::uint8_t>> archived_dependency_bytes(std::string_view referring_entry,
                                                                   const ArchiveEntries& entries,
                                                                   std::string_view reference) {
  const auto name = resolve_archive_reference(referring_entry, reference);
  if (!name) return std::nullopt;
  const auto it = entries.find(*name);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

std::expected<ArchiveEntries, FormatError> read_archive_entries(std::span<const std::uint8_t> bytes,
                                                                const ArchiveLimits& limits) {
  auto zip = ZipReader::open(bytes);
  if (!zip) return std::unexpected(FormatError::package(std::move(zip.error())));
  const std::uint64_t count = zip->entry_count();
  // Directory entries count towards this limit too, although they are left out of the result.
  if (count > limits.entries)
    return std::unexpected(
        FormatError::package("The archive has more than " + std::to_string(limits.entries) + " entries"));
  ArchiveEntries entries;
  std::set<std::string, std::less<>> seen;  // lower-cased names
  std::uint64_t recorded_total = 0;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    auto info = zip->entry(i);
    if (!info) return std::unexpected(FormatError::package(std::move(info.error())));
    if (info->method != 0 && info->method != 8)
      return std::unexpected(FormatError::package("unsupported Zip archive: compression method " +
                                                  std::to_string(info->method) + " of `" + info->name + "`"));
    if (info->encrypted) return std::unexpected(FormatError::package("provided password is incorrect"));
    std::string_view name = info->name;
    // The trailing slashes are dropped before the checks, so a folder "res/" and a file "res"
    // count as duplicates.
    const bool directory = name.ends_with('/');
    while (name.ends_with('/')) name.remove_suffix(1);
    if (name.empty() || name.find('\\') != std::string_view::npos) return std::unexpected(invalid_entry(info->name));
    auto normalized = resolve_archive_reference("", name);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    // A name must already be in its resolved form: "a//b" resolves to "a/b", differs from what is
    // stored and is refused. Later lookups by resolved name depend on this.
    if (*normalized != name) return std::unexpected(invalid_entry(info->name));
    // "A.png" and "a.png" collide here, while the map of entries keeps the stored spelling and is
    // searched case-sensitively.
    if (!seen.insert(ascii_lower(name)).second) return std::unexpected(invalid_entry(info->name));
    if (info->symlink) return std::unexpected(invalid_entry(info->name));
    if (directory) continue;

    const std::string too_large =
        "Archive entry `" + std::string(name) + "` exceeds " + std::to_string(limits.entry_bytes) + " bytes";
    const std::string too_large_total =
        "The archive's entries exceed " + std::to_string(limits.total_bytes) + " bytes in total";
    // Checked before anything is inflated, so an entry that admits to being too large costs no
    // memory.
    if (info->size > limits.entry_bytes) return std::unexpected(FormatError::package(too_large));
    recorded_total += info->size;
    if (recorded_total > limits.total_bytes) return std::unexpected(FormatError::package(too_large_total));
    // The recorded size only refuses; the bytes inflated are what is bounded.
    const std::uint64_t left = limits.total_bytes - total;
    // The tighter of the two limits applies, and picks the message. With 100 bytes allowed in
    // total, 70 used and 50 allowed per entry, 30 are left, so the total binds.
    const bool total_binds = left < limits.entry_bytes;
    auto data = read_zip_entry_bounded(*zip, i, total_binds ? left : limits.entry_bytes,
                                       total_binds ? too_large_total : too_large);
    if (!data) return std::unexpected(FormatError::package(std::move(data.error().message)));
    total += data->size();
    entries.emplace(std::string(name), std::move(*data));
  }
  return entries;
}

std::expected<PackageArchiveRead, FormatError> read_package_archive(std::span<const std::uint8_t> bytes,
                                                                    std::string_view archive_path,
                                                                    const ArchiveLimits& limits,
                                                                    const PackageTextReader& reader) {
  auto entries = read_archive_entries(bytes, limits);
  if (!entries) return std::unexpected(std::move(entries.error()));

  // Only names without a slash are candidates, whatever the case of ".sbs"; packages in subfolders
  // are dependencies and don't count.
  std::string root;
  std::size_t roots = 0;
  for (const auto& [name, data] : *entries)
    if (name.find('/') == std::string::npos && ascii_lower(name).ends_with(".sbs")) {
      root = name;
      ++roots;
    }
  if (roots != 1)
    return std::unexpected(FormatError::package("A Olvenic archive must contain exactly one SBS file at its root"));

  const std::string base_url = "olvx://" + std::string(archive_path) + "!/";
  PackageArchiveRead result;
  std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>> read;
  std::vector<std::string> work{root};
  // The entries the packages' resources were looked up in.
  std::set<std::string, std::less<>> linked;
  while (!work.empty()) {
    const std::string name = std::move(work.back());
    work.pop_back();
    // Two packages may name the same dependency, or each other; skipping those already read is
    // what ends a cycle.
    if (read.contains(name)) continue;
    const auto it = entries->find(name);
    if (it == entries->end()) return std::unexpected(FormatError::package("Missing archived package `" + name + "`"));
    const SbsResourceLoader loader = [&entries, &name, &linked](std::string_view reference)
        -> std::expected<std::vector<std::uint8_t>, std::string> {
      // Recorded even when the lookup below fails; that does no harm, since `linked` is only
      // compared with names that exist.
      if (auto entry = resolve_archive_reference(name, reference)) linked.insert(std::move(*entry));
      if (auto bytes = archived_dependency_bytes(name, *entries, reference)) return std::move(*bytes);
      return std::unexpected(std::string());
    };
    auto package = reader ? reader(it->second, name, loader) : read_sbs_package(it->second, name, loader);
    if (!package) return std::unexpected(std::move(package.error()));
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(package->warnings.begin()),
                           std::make_move_iterator(package->warnings.end()));
    DependencyNameMap urls;
    for (const std::string& reference : collect_package_references(package->document.graphs)) {
      if (left_to_the_caller(reference) || urls.contains(reference)) continue;
      auto resolved = resolve_archive_reference(name, reference);
      if (!resolved) return std::unexpected(std::move(resolved.error()));
      if (!entries->contains(*resolved))
        return std::unexpected(FormatError::package("Missing archived dependency `" + *resolved + "`"));
      // The URL is built from the same prefix and resolved name as the keys of `dependencies`
      // below; the two must stay alike for a rewritten reference to find its package.
      urls.emplace(reference, base_url + *resolved);
      work.push_back(std::move(*resolved));
    }
    // Done before the document is stored, as it is shared as const from then on.
    rewrite_package_references(package->document.graphs, urls);
    read.emplace(name, std::make_shared<const PackageDocument>(std::move(package->document)));
  }

  // A save writes the archive afresh from the packages read: an entry none
  // of them uses would not be in it.
  constexpr std::size_t kListedUnused = 16;
  std::size_t unused = 0;
  for (const auto& [name, data] : *entries) {
    if (read.contains(name) || linked.contains(name)) continue;
    // All unused entries are counted but only the first 16 are named: 20 of them give 16 warnings
    // and one for the other 4.
    if (++unused <= kListedUnused)
      result.warnings.push_back("archive entry `" + name + "` is not part of the package and would be lost on saving");
  }
  if (unused > kListedUnused)
    result.warnings.push_back("\u2026and " + std::to_string(unused - kListedUnused) +
                              " more archive entries that would be lost on saving");
  const auto root_doc = read.find(root);
  if (root_doc == read.end()) return std::unexpected(missing_sbs_package_failure());
  result.document = *root_doc->second;
  // The root is among these as well, so a dependency that refers back to it finds it under its
  // URL.
  for (auto& [name, doc] : read) result.document.dependencies.insert_or_assign(base_url + name, doc);
  return result;
}

}  // namespace olv
