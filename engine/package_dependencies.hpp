#pragma once
// Loading the packages a document's graph instances refer to, directly or
// through each other, once each, into the document's dependency map. Every
// problem is a warning: a package with missing dependencies still opens.
//
// Every host file an open reads (dependency packages and files that
// resources link to) goes through a ReferenceLoader, so a front end that
// limits what may be read hands in its own. Library aliases ("sbs://") are
// served by the SBS library.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/package.hpp"
#include "formats/sbs/read_context.hpp"

namespace olv {

// Reads a host file a package refers to: `reference` as the package names
// it, taken from `folder` (the canonical folder of the referring package;
// empty when there is none) unless absolute. A failure is the reason, such
// as the system's error text.
using ReferenceLoader =
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::string_view folder,
                                                                        std::string_view reference)>;

// Reads the file (relative references from `folder`, or from the working
// folder when there is none); failures are the system's error text.
ReferenceLoader host_reference_loader();

// The loader the SBS reader uses for the linked files of the package known
// as `reference` in `folder`: "sbs://" links and everything a library
// package links to come from the library; other links go through `loader`
// when the folder is known, and are not read otherwise.
SbsResourceLoader package_resource_loader(std::string reference, std::optional<std::filesystem::path> folder,
                                          ReferenceLoader loader);

// Loads every package the document refers to, transitively and depth first
// (the last reference found first), each reference text once; references
// already in the dependency map are not read again but their own references
// are followed. Returns the warnings in the order they arose: the readers'
// own, and "Could not resolve {reference}: {reason}" for a package that
// could not be read.
std::vector<std::string> load_package_dependencies(PackageDocument& document,
                                                   const ReferenceLoader& loader = host_reference_loader());

// Makes the references of a document loaded from `base` (a path or an
// alias) absolute: the links of resources whose bytes were not read and the
// package of every graph instance (resolve_dependency_reference).
void rebase_document_references(PackageDocument& document, std::string_view base);

}  // namespace olv
