#pragma once
// The functions of the loaded library packages (the "sbs://" entries of the
// session's package links): listing them and adding one to a function canvas.
//
//   "library.functions"    {filter?} -> [{"category", "description", "error",
//                          "graph", "inputs", "label", "missing", "outputs", "package"}, ...]
//   "library.function.add" {graph, package? ("sbs://functions.sbs"), function?, at?,
//                          snapToGrid?, ...} -> {"id": new node id}
//
// The filter is matched case-blind (Unicode lower case) against each
// function's path and label. library.function.add checks that the package is
// loaded and the graph is a Function Graph ("the library function is
// unavailable"), then runs graph.instance.add with its arguments, whose
// errors come back under that command's id.
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"
#include "engine/commands/annotation_commands.hpp"

namespace olv {

class Session;

// library.functions: a filter text (others read as absent).
struct LibraryFunctionsArgs {
  std::optional<std::string> filter;
};
template <>
struct JsonRecord<LibraryFunctionsArgs> {
  static constexpr std::string_view name = "LibraryFunctionsArgs";
  static constexpr std::string_view summary = "lists the functions of the library packages";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("filter", &LibraryFunctionsArgs::filter, "?"),
  };
};

// library.function.add: the function graph (path or name, text) of a
// library package (an alias; absent is "sbs://functions.sbs", anything but
// a text names no package). The canvas, place and snap are graph.instance.add's,
// to which the whole argument object goes.
struct LibraryFunctionAddArgs {
  std::optional<std::string> graph;
  const Json* package = nullptr;
  const Json* function = nullptr;
  std::optional<Float2> at;
  bool snapToGrid = false;
};
template <>
struct JsonRecord<LibraryFunctionAddArgs> {
  static constexpr std::string_view name = "LibraryFunctionAddArgs";
  static constexpr std::string_view summary = "adds a library function to a function canvas";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("graph", &LibraryFunctionAddArgs::graph),
      arg_field<ArgJson>("package", &LibraryFunctionAddArgs::package, "? (default sbs://functions.sbs)"),
      arg_field<CanvasArg>("function", &LibraryFunctionAddArgs::function, "?: FunctionGraphTarget"),
      arg_field<CanvasPointArg>("at", &LibraryFunctionAddArgs::at, "? [x, y]"),
      arg_field<TrueFlagArg>("snapToGrid", &LibraryFunctionAddArgs::snapToGrid, "?"),
  };
};

std::expected<Json, EngineError> handle_library_functions(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_function_add(Session& session, const Json& args);

}  // namespace olv
