#pragma once
// The state of one SBS package reading, handed to every reader of it: the
// source text, the merged warnings and the tables filled before the graphs
// are read.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace olv {

// How warnings about what saving the package would lose end (all but
// those about canvas items of kinds the reader does not know).
inline constexpr std::string_view kSbsLossSuffix = "would be lost on saving";

// The warnings of one reading, in the order each text was first reported;
// a repeated text only counts up. Those of a package read only to be used
// (`losses` false) leave out what saving it would lose: nothing saves it.
class SbsWarnings {
 public:
  SbsWarnings() = default;
  explicit SbsWarnings(bool losses) : losses_(losses) {}
  // Whether what saving would lose is reported: the walks that look for it
  // are skipped where it is not.
  bool reports_losses() const noexcept { return losses_; }

  void push(std::string message);
  void push(std::string_view message) { push(std::string(message)); }
  void push(const char* message) { push(std::string(message)); }

  struct Entry {
    std::string message;
    std::uint64_t count = 1;
  };
  const std::vector<Entry>& entries() const noexcept { return entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  bool losses_ = true;
};

// How many distinct warnings are listed one by one.
inline constexpr std::size_t kMaxListedWarnings = 600;
// The final texts: "{} (×{})" for a repeated one, the first 600 entries, and
// "…and {} more warnings" for the entries beyond.
std::vector<std::string> render_sbs_warnings(const SbsWarnings& warnings);

// Fetches the bytes of a file a document refers to (a resource's linked file,
// possibly an "sbs://" reference): the bytes, or why not, "" when there is
// no such file (else the reason, such as "a device, not a regular file").
using SbsResourceLoader =
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::string_view reference)>;

// Most bytes the embedded resources of one package may unpack to together.
inline constexpr std::uint64_t kMaxEmbeddedPackageBytes = 1073741824;

struct SbsReadContext {
  std::string_view source;  // the document text without its byte-order marks
  // The elements whose attributes lost characters XML cannot hold when the
  // text was parsed (their `internal_object()`), or null.
  const std::unordered_set<const void*>* cleaned = nullptr;
  SbsWarnings warnings;
  // Dependency uid -> dependency file name.
  std::unordered_map<std::string, std::string> dependencies;
  // Item path of every graph that will be read -> the same path.
  std::unordered_map<std::string, std::string> local_graphs;
  // Item path of a resource -> the name it received in the document.
  std::unordered_map<std::string, std::string> resources;
  // Nodes read so far in the whole package.
  std::uint64_t node_count = 0;
  // Bytes embedded resources may still unpack to in this package.
  std::uint64_t embedded_budget = kMaxEmbeddedPackageBytes;
};

// The most nodes one package gives its graphs.
inline constexpr std::uint64_t kMaxSbsPackageNodes = 100000;

}  // namespace olv
