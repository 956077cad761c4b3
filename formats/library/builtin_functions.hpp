#pragma once
// The built-in functions package: 171 function graphs (tone mappers,
// easings, switches, colour conversions, ranges, transforms, random numbers,
// maths) that users instantiate in their own function graphs. The package
// document is the source; it is built once from the compact function table
// of builtin_function_table.cpp, and its SBS text is derived from it by the
// package writer.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/package.hpp"

namespace olv {

inline constexpr std::string_view kFunctionsLibraryAlias = "sbs://functions.sbs";
inline constexpr std::string_view kFunctionsPackageName = "Functions";

// One function of the table. `inputs` lists "identifier:type[=default]"
// separated by spaces, types being b, i1..i4, f1..f4. `body` is the network
// written as an expression (see builtin_function_dsl.hpp).
struct BuiltinFunctionSpec {
  std::string_view group;  // below "Functions", e.g. "easings/circ"
  std::string_view identifier;
  std::string_view label;  // empty: none
  std::string_view tags;   // empty: none
  std::string_view result;
  std::string_view inputs;
  std::string_view body;
  bool function_category = false;
};

// The table, in document order.
std::span<const BuiltinFunctionSpec> builtin_function_specs();

// The groups below "Functions" in document order, with their descriptions.
struct BuiltinFunctionGroup {
  std::string_view path;
  std::string_view description;
};
std::span<const BuiltinFunctionGroup> builtin_function_groups();

// The package document, built on first use; a table that does not build is a
// fault of the program and is reported by the returned error.
std::expected<std::shared_ptr<const PackageDocument>, std::string> builtin_functions_package();

// "Evaluates the {id} function graph. Result type: {T}. Inputs: {ids}."
std::string builtin_function_description(const Graph& graph);

// The package's SBS text, written from the document.
std::expected<std::string, std::string> builtin_functions_text();

}  // namespace olv
