/*
 * Turns a package document into a set of named entries and packs that set into a ZIP archive.
 * Collecting walks the package references from the root's graphs, numbers the dependencies that
 * travel along, writes them into a provisional folder, renames that folder after a digest of their
 * texts, and writes the root's text last, when the final names are known. Each package goes
 * through add_resource_entries, which works on a copy, so the caller's document is not changed.
 * The name map ties the steps together: its keys are the references found in the graphs, and its
 * values are filled in stage by stage.
 */
#include "formats/archive/package_files.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/siphash.hpp"
#include "core/text.hpp"
#include "formats/archive/zip.hpp"
#include "formats/file_names.hpp"
#include "formats/sbs/package_references.hpp"
#include "formats/sbs/package_writer.hpp"

namespace olv {

namespace {

// An unresolved dependency of a read package keeps this placeholder.
constexpr std::string_view kMissingDependencyPrefix = "missing://dependency/";

std::expected<std::string, FormatError> write_text(const PackageTextWriter& writer, const PackageDocument& doc) {
  return writer ? writer(doc) : write_sbs_package(doc);
}

// Always 16 digits, filled from the last one backwards, so 0x1f gives "000000000000001f". The
// fixed width keeps names built from hashes equally long.
std::string hex16(std::uint64_t v) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
  return out;
}

// "resources/{stem}-{hash}.{extension}" of a resource.
std::string resource_entry_name(const Resource& r) {
  // The content hash in the name keeps apart two resources that share a name but not their bytes,
  // and lets equal ones meet in one entry.
  const std::string stem = lower_prefix(sanitize_file_name(r.name), 40);
  return "resources/" + stem + "-" + hex16(r.data.hash) + "." + resource_file_extension(r.file_name);
}

// What could not be read when the package was opened is saved as it was
// read, inside the SBS text; the warning says so.
std::string unread_resource_warning(const Resource& r) {
  if (!r.damaged_data.empty())
    return "The resource `" + r.name + "` holds damaged embedded data; it was saved as it was read";
  if (!r.source_reference.empty())
    return "The resource `" + r.name + "` links to `" + r.source_reference +
           "`, which could not be found; the link was saved as it stands";
  return "The resource `" + r.name + "` has no data; it was saved empty";
}

// Where archived dependencies are written before their folder is named.
constexpr std::string_view kProvisionalFolder = "resources/packages/provisional";

// Sorts dependency references by what they name, not where it lies: a
// package read from an archive by its place among the archive's
// dependencies ("resources/packages/{digest}/{n}.sbs" by n, numerically),
// before every other reference in byte order.
struct DependencyOrderKey {
  // The defaulted comparison goes by member order: group first, then number, then text. The text
  // is a view into the reference, so a key must not outlive the string it was made from.
  int group;
  std::uint64_t number;
  std::string_view text;
  auto operator<=>(const DependencyOrderKey&) const = default;
};

DependencyOrderKey dependency_order_key(std::string_view reference) {
  constexpr std::string_view scheme = "olvx://";
  const std::size_t inside = reference.find("!/");
  if (!reference.starts_with(scheme) || inside == std::string_view::npos) return {2, 0, reference};
  std::string_view entry = reference.substr(inside + 2);
  constexpr std::string_view packages = "resources/packages/";
  if (entry.starts_with(packages)) {
    const std::string_view rest = entry.substr(packages.size());
    const std::size_t slash = rest.find('/');
    if (slash != std::string_view::npos) {
      entry = rest.substr(slash + 1);
      const std::string_view stem = entry.ends_with(".sbs") ? entry.substr(0, entry.size() - 4) : std::string_view();
      std::uint64_t n = 0;
      // Eighteen digits always fit in 64 bits. For a longer or non-numeric stem the sum may wrap,
      // which is harmless for an unsigned value that is then dropped because `digits` is false.
      bool digits = !stem.empty() && stem.size() <= 18;
      for (const char c : stem) {
        digits = digits && c >= '0' && c <= '9';
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
      }
      if (digits) return {0, n, entry};
    }
  }
  return {1, 0, entry};
}

ResourceData text_data(std::string text) { return ResourceData(std::vector<std::uint8_t>(text.begin(), text.end())); }

// Cheap tests come first: differing hashes settle it, then a shared buffer, and only then are the
// bytes compared. Two empty resources are equal without their buffers being dereferenced, as these
// may be null.
bool same_contents(const ResourceData& a, const ResourceData& b) {
  if (a.hash != b.hash) return false;
  if (a.bytes == b.bytes) return true;
  return a.size() == b.size() && (a.size() == 0 || *a.bytes == *b.bytes);
}

// One lookup for each reference: a value put in is not looked up again here, so chains within the
// map are not followed.
void rewrite(std::string& reference, const DependencyNameMap& map) {
  if (const auto it = map.find(reference); it != map.end()) reference = it->second;
}

// The places graph_package_references reads.
void rewrite_graph(Graph& g, const DependencyNameMap& map) {
  for_each_instance_record(g, [&](auto& instance) { rewrite(instance.package, map); });
  for (Node& n : g.nodes)
    if (const auto it = n.params.find("sbs_package"); it != n.params.end())
      if (std::string* t = it->second.as_text()) rewrite(*t, map);
}

}  // namespace

void rewrite_package_references(CowVector<Graph>& graphs, const DependencyNameMap& map) {
  if (map.empty()) return;
  for (std::size_t i = 0; i < graphs.size(); ++i) {
    // Reading through the const access keeps a shared graph shared; the non-const access further
    // down is reached only when at least one reference will change.
    const std::vector<std::string> refs = graph_package_references(std::as_const(graphs)[i]);
    if (std::none_of(refs.begin(), refs.end(), [&](const std::string& r) { return map.contains(r); })) continue;
    rewrite_graph(graphs[i], map);
  }
}

std::expected<void, FormatError> add_resource_entries(PackageFiles& files, const PackageDocument& doc,
                                                      std::string_view entry_name, const DependencyNameMap& names,
                                                      const PackageTextWriter& writer) {
  const std::size_t slash = entry_name.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view() : entry_name.substr(0, slash));
  DependencyNameMap local;
  for (const auto& [reference, name] : names) {
    std::string mapped = name;
    // Names inside this package's own folder become relative to it: for the entry
    // "resources/packages/provisional/1.sbs", the name "resources/packages/provisional/2.sbs"
    // becomes "2.sbs". The check for "/" stops a folder that merely begins with the same letters
    // from matching. A root entry has no folder, so its names stay whole.
    if (!folder.empty() && mapped.size() > folder.size() && mapped.starts_with(folder) && mapped[folder.size()] == '/')
      mapped.erase(0, folder.size() + 1);
    local.emplace(reference, std::move(mapped));
  }
  PackageDocument copy = doc;
  rewrite_package_references(copy.graphs, local);
  for (Resource& r : copy.resources) {
    // A resource without bytes gets no entry and keeps its fields as they are, so the text still
    // carries whatever was read for it.
    if (r.data.size() == 0) {
      files.warnings.push_back(unread_resource_warning(r));
      continue;
    }
    std::string relative = resource_entry_name(r);
    std::string key = folder.empty() ? relative : folder + "/" + relative;
    // A key already present is normal when packages in one folder hold the same resource; only
    // different bytes under one name are refused, since one of them would be lost.
    if (const auto it = files.entries.find(key); it != files.entries.end()) {
      if (!same_contents(it->second, r.data))
        return std::unexpected(FormatError::save("Resource filename collision"));
    } else {
      files.entries.emplace(std::move(key), r.data);
    }
    // The link is relative to the folder of the SBS text, not to the root of the set, so it still
    // holds after the provisional folder is renamed. Dropping the bytes from the copy leaves the
    // link as the resource's source.
    r.source_reference = std::move(relative);
    r.data = ResourceData();
  }
  auto text = write_text(writer, copy);
  if (!text) return std::unexpected(std::move(text.error()));
  files.entries.insert_or_assign(std::string(entry_name), text_data(std::move(*text)));
  return {};
}

namespace {

// Only the last extension is replaced: "rock.v2.sbsar" gives "rock.v2.sbs".
std::string main_entry_name(std::string_view target_file_name) {
  const std::string name = sanitize_file_name(target_file_name);
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".sbs";
}

}  // namespace

std::expected<PackageFiles, FormatError> collect_single_sbs_file(const PackageDocument& doc,
                                                                 std::string_view target_file_name,
                                                                 const PackageTextWriter& writer) {
  PackageFiles files;
  files.main_entry = main_entry_name(target_file_name);
  for (const Resource& r : doc.resources)
    if (r.data.size() == 0) files.warnings.push_back(unread_resource_warning(r));
  // The document goes to the writer uncopied, with resource bytes and references still in place,
  // as there are no other entries for the text to point to.
  auto text = write_text(writer, doc);
  if (!text) return std::unexpected(std::move(text.error()));
  files.entries.emplace(files.main_entry, text_data(std::move(*text)));
  return files;
}

std::expected<PackageFiles, FormatError> collect_package_files(const PackageDocument& doc,
                                                               std::string_view target_file_name, bool archive_mode,
                                                               const PackageTextWriter& writer) {
  PackageFiles files;
  // The fixed name in archive mode keeps the target's file name out of the archive's bytes.
  files.main_entry = archive_mode ? std::string("package.sbs") : main_entry_name(target_file_name);

  // Every dependency reachable from the document, each reference once.
  DependencyNameMap names;
  std::vector<std::string> work = collect_package_references(doc.graphs);
  std::set<std::string, std::less<>> taken;
  while (!work.empty()) {
    std::string reference = std::move(work.back());
    work.pop_back();
    // Packages may refer to each other in a circle or share a dependency; taking each reference
    // once ends the walk and avoids duplicates.
    if (!taken.insert(reference).second) continue;
    // Outside archive mode a reference that is not an archive URL stays as it stands, and the
    // packages behind it are not followed either.
    if (!archive_mode && !reference.starts_with("olvx://")) continue;
    const auto it = doc.dependencies.find(reference);
    if (it == doc.dependencies.end() || !it->second) {
      if (reference.starts_with("sbs://")) continue;
      if (reference.starts_with(kMissingDependencyPrefix)) {
        files.warnings.push_back("The dependency `" + reference +
                                 "` could not be found when the package was opened; it was saved as it stands");
        continue;
      }
      return std::unexpected(FormatError::save("Cannot package missing dependency `" + reference + "`"));
    }
    // The name stays empty for now: numbers can be given only once the whole set is known.
    names.emplace(reference, std::string());
    // References found in dependencies are looked up in the root document's table too, so that
    // table has to hold the nested packages as well.
    std::vector<std::string> more = collect_package_references(it->second->graphs);
    work.insert(work.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }

  if (!names.empty()) {
    // The dependencies are numbered in an order that does not depend on where
    // the packages live, and written first into a provisional folder: the
    // texts there name each other by number only, so they hold nothing of
    // any file's location.
    std::vector<std::string> order;
    order.reserve(names.size());
    for (const auto& [reference, name] : names) order.push_back(reference);
    // Keys can tie, for instance for entry "1.sbs" of two archives. The stable sort then keeps the
    // byte order of the full references that the map supplied.
    std::stable_sort(order.begin(), order.end(), [](const std::string& a, const std::string& b) {
      return dependency_order_key(a) < dependency_order_key(b);
    });
    // Numbers start at 1, and all names are set before any text is written, because a text may
    // refer to a package that comes later in the order.
    for (std::size_t n = 0; n < order.size(); ++n)
      names.at(order[n]) = std::string(kProvisionalFolder) + "/" + std::to_string(n + 1) + ".sbs";
    PackageFiles written;
    for (const std::string& reference : order) {
      const auto it = doc.dependencies.find(reference);
      if (it == doc.dependencies.end() || !it->second)
        return std::unexpected(FormatError::save("Package dependency disappeared"));
      if (auto r = add_resource_entries(written, *it->second, names.at(reference), names, writer); !r)
        return std::unexpected(std::move(r.error()));
    }
    // The folder's name is the digest of what the folder holds: each
    // dependency's number and text, in number order (the texts name their
    // resources by content hash).
    SipHasher13 hasher;
    for (const std::string& reference : order) {
      const std::string& name = names.at(reference);
      const ResourceData& text = written.entries.at(name);
      // The number, a separator and the text's length go in before the bytes, so that moving bytes
      // from one text to the next changes what is hashed. The provisional folder is left out of
      // it.
      hasher.write(std::string_view(name).substr(kProvisionalFolder.size() + 1));
      const unsigned char separator = 0xFF;
      hasher.write(&separator, 1);
      hasher.write_u64(text.size());
      if (text.bytes) hasher.write(text.bytes->data(), text.bytes->size());
    }
    const std::string folder = "resources/packages/" + hex16(hasher.finish());
    // Only the folder part is exchanged; the texts need no second writing, as they name each other
    // and their resources relative to that folder.
    for (auto& [reference, name] : names) name = folder + name.substr(kProvisionalFolder.size());
    for (auto& [name, data] : written.entries)
      files.entries.insert_or_assign(folder + name.substr(kProvisionalFolder.size()), std::move(data));
  }

  if (auto r = add_resource_entries(files, doc, files.main_entry, names, writer); !r)
    return std::unexpected(std::move(r.error()));
  files.dependency_entries = std::move(names);
  return files;
}

std::expected<ResourceData, FormatError> package_entry_sbs_text(const PackageFiles& files) {
  const auto it = files.entries.find(files.main_entry);
  if (it == files.entries.end()) return std::unexpected(FormatError::save("The entry SBS is missing"));
  return it->second;
}

std::expected<std::vector<std::uint8_t>, FormatError> write_package_archive(const PackageFiles& files) {
  auto zip = ZipWriter::create();
  if (!zip) return std::unexpected(FormatError::io(std::move(zip.error())));
  if (auto r = zip->add_directory("resources"); !r) return std::unexpected(FormatError::io(std::move(r.error())));
  // Stands in for an entry without a buffer, which is still written, with length zero.
  static const std::vector<std::uint8_t> none;
  for (const auto& [name, data] : files.entries) {
    const bool deflate = name.ends_with(".sbs") || name.ends_with(".svg");
    if (auto r = zip->add_file(name, data.bytes ? std::span(*data.bytes) : std::span(none), deflate); !r)
      return std::unexpected(FormatError::io(std::move(r.error())));
  }
  auto bytes = std::move(*zip).finish();
  if (!bytes) return std::unexpected(FormatError::io(std::move(bytes.error())));
  return std::move(*bytes);
}

}  // namespace olv
