#pragma once
// Writing a whole package document as SBS text: the declaration, the header,
// the dependency list and the content tree of folders, graphs, functions and
// resources. The content is written first because the dependency list is
// known only once every instance in it has been written.
#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "core/package.hpp"
#include "formats/format_error.hpp"
#include "formats/sbs/uid_registry.hpp"

namespace olv {

using FolderPathSet = std::set<std::string, std::less<>>;

// The complete SBS text of the package. Writing the same document twice gives
// the same text.
std::expected<std::string, FormatError> write_sbs_package(const PackageDocument& doc);

// Appends the items of the folder `folder` (empty for the root). Graphs keep
// the package's order: each run of graphs beneath one child folder is one
// `group` element of it.
std::expected<void, FormatError> write_sbs_folder_items(std::string& out, const PackageDocument& doc,
                                                        KeyedUidRegistry& uids,
                                                        const FolderPathSet& folders,
                                                        std::string_view folder);

}  // namespace olv
