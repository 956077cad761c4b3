#pragma once
// The library source of the programs: the packages of the SBS library folder,
// or the built-in functions package when there is no folder. Programs install
// it at start-up with use_sbs_library_folder().
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/resource_loaders.hpp"
#include "engine/sbs_library.hpp"

namespace olv {

std::shared_ptr<SbsLibrarySource> make_folder_sbs_library_source();

// Makes the library folder the process's library source: what every session
// and library.reload read. Both programs call it first thing at start-up.
void use_sbs_library_folder();

// The dependency loader context of a package known as `reference` (its alias
// or path) in `folder`, reading library packages from the library folder.
DependencyLoaderContext folder_dependency_context(std::string reference,
                                                  std::optional<std::filesystem::path> folder);

}  // namespace olv
