#pragma once
// Package paths as texts: one canonical absolute form per file, references
// between packages resolved against the package that names them and written
// back relative to it on save. Texts holding "://" (library aliases, archive
// URLs) are never treated as file-system paths. Nothing here fails: a path
// the file system cannot resolve is normalised as text.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace olv {

// Whether the text is a URL-like reference rather than a path.
inline bool is_url_reference(std::string_view text) noexcept { return text.find("://") != std::string_view::npos; }

// The file system's canonical path when the file exists; else, for a file not
// yet made in an existing folder, that folder's canonical path joined with
// the name; else the absolute path normalised by its components ("." dropped,
// ".." removing the previous one, never above the root).
std::string canonical_path_text(std::string_view path);

// What a dependency `reference` found in the package `referring` names: an
// alias of the library inside a library package ("sbs://" and the reference
// when the library cannot resolve it), else the canonical path of the
// reference, relative ones taken from the referring package's folder.
std::string resolve_dependency_reference(std::string_view referring, std::string_view reference);

// `target` relative to the folder of `package_file` ("../" for every folder
// level left), with "/" separators; unchanged (backslashes turned to "/")
// when the two share no leading component.
std::string relative_reference_path(std::string_view package_file, std::string_view target);

// A package path as given, with the canonical folder that holds it (none
// when the folder cannot be resolved), where files next to the package are
// found.
struct PackagePath {
  std::string path;
  std::optional<std::filesystem::path> directory;
};

PackagePath resolve_package_path(std::string_view path);

// Path bytes as text, invalid UTF-8 sequences replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace olv
