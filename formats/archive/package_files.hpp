#pragma once
// The files of one saved package: its SBS text, its resources under names
// that carry a digest of their bytes, and the SBS texts of the dependency
// packages that travel with it; and the deterministic archive of that set.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/package.hpp"
#include "formats/format_error.hpp"

namespace olv {

struct PackageFiles {
  // Entry name of the package's own SBS text; also a key of `entries`.
  std::string main_entry;
  // Entry name ("/"-separated, relative) to contents, in byte order of the
  // names. The bytes are shared with the document's resources.
  std::map<std::string, ResourceData, std::less<>> entries;
  // What was saved differently from the document, for the user.
  std::vector<std::string> warnings;
  // Each dependency carried along: the reference the graphs held -> its
  // entry name.
  std::map<std::string, std::string, std::less<>> dependency_entries;
};

// Package reference as the graphs hold it -> the entry name it is saved as.
using DependencyNameMap = std::map<std::string, std::string, std::less<>>;

// Turns a package document into its SBS text (the SBS package writer unless
// a caller brings its own).
using PackageTextWriter = std::function<std::expected<std::string, FormatError>(const PackageDocument&)>;

// The file set of `doc` saved under `target_file_name` (the file-name part of
// the target; "package.sbs" when there is none). In archive mode every loaded
// dependency is carried along; otherwise only those loaded from an archive.
// A reference to a dependency that could not be resolved when the package
// was read is kept as it stands, with a warning. Carried dependencies are
// numbered ("{n}.sbs") and share one folder named after a digest of their
// texts, so the set depends on what the package refers to, never on where
// the package or its dependencies lie: a package read back from its archive
// saves to the same bytes.
std::expected<PackageFiles, FormatError> collect_package_files(const PackageDocument& doc,
                                                               std::string_view target_file_name, bool archive_mode,
                                                               const PackageTextWriter& writer = {});

// The package as one SBS text holding its resources, for a target that is
// written through rather than replaced (a device, a FIFO, a socket): the set
// has only its main entry, named as above. Dependencies are referred to as
// they stand.
std::expected<PackageFiles, FormatError> collect_single_sbs_file(const PackageDocument& doc,
                                                                 std::string_view target_file_name,
                                                                 const PackageTextWriter& writer = {});

// Adds one package's resources and its SBS text, under `entry_name`, with its
// references rewritten through `names` (relative to its own folder).
std::expected<void, FormatError> add_resource_entries(PackageFiles& files, const PackageDocument& doc,
                                                      std::string_view entry_name, const DependencyNameMap& names,
                                                      const PackageTextWriter& writer = {});

// Replaces, in place, every package reference of the graphs that is a key of
// `map` by its value: graph instances, function instances of every function
// graph the graphs hold, and "sbs_package" texts. Graphs without such a
// reference are left shared.
void rewrite_package_references(CowVector<Graph>& graphs, const DependencyNameMap& map);

// The main entry's bytes, or "The entry SBS is missing".
std::expected<ResourceData, FormatError> package_entry_sbs_text(const PackageFiles& files);

// The ZIP archive of the set: the directory "resources/" first, then every
// entry in name order, SBS and SVG texts deflated, all entries dated
// 1980-01-01, so an unchanged package gives the same bytes every time.
std::expected<std::vector<std::uint8_t>, FormatError> write_package_archive(const PackageFiles& files);

}  // namespace olv
