#pragma once
// The library panel's commands. The entry list is built afresh on every call
// from the session's library and the active package's dependencies, so an
// entry id stays valid only while neither changes.
//
//   "library.tree"   {filter?, category?, canvas?} -> {"categories", "entries", "layouts"}
//   "library.add"    {entry, at?, snapToGrid?, function?, pattern?} -> {"entry": id, "result": reply}
//   "library.reload" {} -> {"available", "entries", "layouts"}
//   "library.list"   {filter?, category?} -> [node definition, ...]
//
// library.add creates nothing itself: it runs the command that makes the
// entry's kind of item (graph.node.add, graph.instance.add,
// graph.function.edit, graph.pattern.edit, library.function.add,
// graph.comment.add, graph.frame.add, graph.pin.add) through the
// dispatcher, whose errors come back unchanged.
#include <expected>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/vector_types.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// library.tree: texts only (others read as absent); an empty filter keeps
// everything; the canvas by name, checked by the command.
struct LibraryTreeArgs {
  std::optional<std::string> filter;
  std::optional<std::string> category;
  std::optional<std::string> canvas;
};
template <>
struct JsonRecord<LibraryTreeArgs> {
  static constexpr std::string_view name = "LibraryTreeArgs";
  static constexpr std::string_view summary =
      "the library tree and its entries: id, label, category, type, canvas, missing (not addable yet), warning";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("filter", &LibraryTreeArgs::filter, "?"),
      arg_field<TextArg>("category", &LibraryTreeArgs::category, "? (Top or Top/Sub)"),
      arg_field<TextArg>("canvas", &LibraryTreeArgs::canvas, "? (material|function|pattern)"),
  };
};

// library.list: texts only (others read as absent), compared ASCII case
// ignored.
struct LibraryListArgs {
  std::optional<std::string> filter;
  std::optional<std::string> category;
};
template <>
struct JsonRecord<LibraryListArgs> {
  static constexpr std::string_view name = "LibraryListArgs";
  static constexpr std::string_view summary =
      "every node definition: id, label, category, inputs, outputs, parameters";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("filter", &LibraryListArgs::filter, "?"),
      arg_field<TextArg>("category", &LibraryListArgs::category, "?"),
  };
};

// library.add: the entry's id (text); the canvas, function (null as
// absent) and pattern, are read by the command; at is [x, y] of finite
// numbers, else (0, 0); snapToGrid only the JSON true.
struct LibraryAtArg : PointArgWriter {
  static ArgStatus take(const Json* value, std::optional<Float2>& out);
};
struct LibraryAddArgs {
  std::optional<std::string> entry;
  std::optional<Float2> at;
  bool snapToGrid = false;
  const Json* function = nullptr;
  const Json* pattern = nullptr;
  const Json* graph = nullptr;
};
template <>
struct JsonRecord<LibraryAddArgs> {
  static constexpr std::string_view name = "LibraryAddArgs";
  static constexpr std::string_view summary =
      "adds a library entry to the open graph (function entries to a Function canvas)";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("entry", &LibraryAddArgs::entry, " (id from library.tree)"),
      arg_field<LibraryAtArg>("at", &LibraryAddArgs::at, "? [x, y]"),
      arg_field<TrueFlagArg>("snapToGrid", &LibraryAddArgs::snapToGrid, "?"),
      arg_field<CanvasArg>("function", &LibraryAddArgs::function, "?: FunctionGraphTarget"),
      arg_field<CanvasArg>("pattern", &LibraryAddArgs::pattern, "?: owner node id"),
      arg_field<CanvasArg>("graph", &LibraryAddArgs::graph).unlisted(),
  };
};

struct LibraryReloadArgs {};
template <>
struct JsonRecord<LibraryReloadArgs> {
  static constexpr std::string_view name = "LibraryReloadArgs";
  static constexpr std::string_view summary = "reads the SBS library folder again";
  static constexpr auto fields = std::tuple{};
};
struct LibraryEntry;

// One entry as the tree lists it: "id", "label", "category", "description",
// "type", the payload of its kind, "canvas", and "missing" and "warning"
// when the entry has them.
Json library_entry_to_json(LibraryEntry entry);

std::expected<Json, EngineError> handle_library_tree(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_add(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_reload(Session& session, const Json& args);
std::expected<Json, EngineError> handle_library_list(Session& session, const Json& args);

}  // namespace olv
