#pragma once
// Names of files the program creates from user texts: single safe file-name
// components and export file names expanded from their patterns.
#include <cstddef>
#include <string>
#include <string_view>

namespace olv {

// The last path component (after the last "/" or "\") with only Unicode
// letters and digits, ".", "_", "-" and space kept (every other character,
// and every byte that is not UTF-8, becomes "_"), leading dots removed, and
// "resource" when nothing is left.
std::string sanitize_file_name(std::string_view text);

// The first `count` characters of a UTF-8 text (a byte that is not UTF-8
// counts as one), ASCII letters lower-cased.
std::string lower_prefix(std::string_view text, std::size_t count);

// The extension a resource's file is saved with, which is also the format
// its SBS text records: what follows the last "." of its file name, ASCII
// letters lower-cased, at most 16 characters; "bin" when there is no ".".
std::string resource_file_extension(std::string_view file_name);

// Expands "$(graph)", then "$(identifier)", then "$(usage)" in `pattern`
// and makes the result a safe file name.
std::string export_file_name(std::string_view pattern, std::string_view graph, std::string_view identifier,
                             std::string_view usage);

}  // namespace olv
