#pragma once
// The SBS library: the packages of the library folder, read once per process
// and shared by every session.
//
// A library package with categorised groups offers their items to the
// library browser (graph entries); any other package (function packages and
// the like) is loaded whole, with its dependencies, so that graph instances
// and function nodes can resolve against it. Nothing stops a build: every
// problem becomes one warning.
//
// Reading the folder and the SBS texts is the job of an SbsLibrarySource.
// The process holds one source; until the program installs the library
// folder's with set_sbs_library_source, the process's library lists no
// packages (so sessions warn that the functions package did not load).
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package.hpp"
#include "formats/library/builtin_functions.hpp"

namespace olv {

// One item of a library package's summary, as the summary reader gives it.
struct LibrarySummaryItem {
  enum class Kind : std::uint8_t {
    Atomic,         // an SBS atomic node: `name`, and `node` the catalogue node it maps to
    Node,           // a catalogue node: `name` is its id
    Graph,          // a material graph: `package` and `name` (its path)
    FunctionNode,   // a function operation: `name`
    FunctionGraph,  // a function of a package: `package` and `name` (its path)
    Bitmap,         // an image: `name` is its path
  };
  Kind kind = Kind::Graph;
  std::string package;
  std::string name;
  std::optional<std::string> node;

  bool operator==(const LibrarySummaryItem&) const = default;
};

// One group of a library package's summary.
struct LibraryGroup {
  std::string name;
  std::uint8_t kind = 0;
  std::vector<LibrarySummaryItem> items;

  bool operator==(const LibraryGroup&) const = default;
};

// A graph entry of the library: an item with the category of its group.
struct LibraryItem {
  std::string category;
  LibrarySummaryItem item;

  bool operator==(const LibraryItem&) const = default;
};

// A library package read whole: its document with resource paths and
// instance references resolved against its alias and its dependencies
// loaded (transitively, into `document.dependencies` under their dependency
// keys), and the warnings of loading those dependencies in the order met.
struct LoadedLibraryPackage {
  PackageDocument document;
  std::vector<std::string> warnings;
};

// Where the library's packages come from. Failures are message texts.
class SbsLibrarySource {
 public:
  virtual ~SbsLibrarySource() = default;
  // The "sbs://" aliases of the library, sorted.
  virtual std::vector<std::string> aliases() = 0;
  // The SBS text of the package under `alias`.
  virtual std::expected<std::string, std::string> package_text(std::string_view alias) = 0;
  // The groups of the package's summary.
  virtual std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view alias,
                                                                        std::string_view text) = 0;
  // The library category of a group, or none when its items are not offered.
  virtual std::optional<std::string> group_category(const LibraryGroup& group) = 0;
  // The whole package.
  virtual std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view alias,
                                                                        std::string_view text) = 0;
};

// Read-only once built.
struct SbsLibrary {
  // Aliases of the packages that gave graph entries, in alias order.
  std::vector<std::string> graph_packages;
  std::vector<std::string> warnings;
  // In alias order and, within a package, in group and item order.
  std::vector<LibraryItem> entries;
  // The packages loaded whole under their aliases, and every package they
  // depend on under its dependency key (the first loaded copy of a key).
  std::map<std::string, std::shared_ptr<const PackageDocument>, std::less<>> packages;
};

// The key of the built-in functions package.
inline constexpr std::string_view kFunctionsLibraryKey = kFunctionsLibraryAlias;

// Builds a library from the packages under `aliases`, in that order.
SbsLibrary build_sbs_library(SbsLibrarySource& source, const std::vector<std::string>& aliases);

// A library slot: empty until the first load builds the library from the
// source's aliases, replaced only by a reload. The process has one.
class SbsLibrarySlot {
 public:
  // A null source reads no packages.
  void set_source(std::shared_ptr<SbsLibrarySource> source);
  // The stored library, built by the first call under the slot's lock, so
  // concurrent first callers wait for that one build and all get its result.
  std::shared_ptr<const SbsLibrary> load();
  // Builds the library again from a fresh alias list without holding the
  // lock, then puts it in place of the stored one (holders of the old one
  // keep it).
  std::shared_ptr<const SbsLibrary> reload();

 private:
  std::shared_ptr<const SbsLibrary> build();

  std::mutex source_mutex_;
  std::shared_ptr<SbsLibrarySource> source_;
  std::mutex mutex_;
  std::shared_ptr<const SbsLibrary> library_;
};

// The source the process reads its library from; a null source reads none.
void set_sbs_library_source(std::shared_ptr<SbsLibrarySource> source);

// The process's library: load and reload of its slot.
std::shared_ptr<const SbsLibrary> load_sbs_library();
std::shared_ptr<const SbsLibrary> reload_sbs_library();

}  // namespace olv
