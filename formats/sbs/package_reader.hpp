#pragma once
// Reading the bytes of one SBS text into a package document and its warnings.
// Only a text that is not UTF-8, not well-formed XML or not a package fails;
// every problem of the content becomes a warning and the rest is read.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/package.hpp"
#include "formats/format_error.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

inline constexpr std::size_t kMaxSbsXmlNodes = 8000000;
inline constexpr std::size_t kMaxSbsGraphs = 4096;

// A parsed SBS text: the tree, and the text it was read from without its
// leading byte-order marks (a view of the caller's bytes). Attribute values
// hold only what the writer can write: characters XML 1.0 cannot hold were
// removed when the text was parsed, and `cleaned` lists the elements whose
// attributes lost some.
struct SbsXml {
  std::unique_ptr<pugi::xml_document> document;
  std::string_view source;
  std::unordered_set<const void*> cleaned;
  XmlNode root() const noexcept { return document->document_element(); }
};

// The UTF-8 check, byte-order marks removed, the XML parsed (no document type
// declaration, at most 8,000,000 nodes) and the root checked to be `package`.
std::expected<SbsXml, FormatError> parse_sbs_text(std::span<const std::uint8_t> bytes);

struct SbsPackageRead {
  PackageDocument document;
  std::vector<std::string> warnings;
};

// What a package is read for: to be edited, and perhaps saved, or only to
// be used (a library package, which nothing saves). The warnings of a
// package read for use leave out what saving it would lose, and its reading
// does not look for it.
enum class SbsReadFor : std::uint8_t { editing, use };

// `path` is the file's path or an archive entry's name; it only names a
// package whose text has no usable identifier.
std::expected<SbsPackageRead, FormatError> read_sbs_package(std::span<const std::uint8_t> bytes,
                                                            std::string_view path,
                                                            const SbsResourceLoader& loader,
                                                            SbsReadFor purpose = SbsReadFor::editing);
// The same for a text parsed already (parse_sbs_text), whose source must
// outlive the call.
std::expected<SbsPackageRead, FormatError> read_sbs_package(SbsXml xml, std::string_view path,
                                                            const SbsResourceLoader& loader,
                                                            SbsReadFor purpose = SbsReadFor::editing);
inline std::expected<SbsPackageRead, FormatError> read_sbs_package(std::string_view text,
                                                                   std::string_view path,
                                                                   const SbsResourceLoader& loader,
                                                                   SbsReadFor purpose = SbsReadFor::editing) {
  return read_sbs_package(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), path, loader, purpose);
}

}  // namespace olv
