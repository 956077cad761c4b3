#pragma once
// What the library lists and the function editor share: which function
// operations may be added while the function editor is open, and adding an
// operation or a library function to the function graph being edited.
//
// `function_library_ids`: empty while the function editor has no target;
// otherwise the ids of all 85 operations of the function operation table,
// in its order ("const_float1" first, "passthrough" last).
//
// `add_function_entry` runs, through `run_document_command`:
// - Operation {op}: "graph.function.edit" {"edit": {"action": "add", "at":
//   [x, y], "operation": op, "snap": snapToGrid}, "merge": false, "target":
//   the editor's target};
// - LibraryFunction {package, graph}: "library.function.add" {"at": [x, y],
//   "function": the editor's target, "graph", "package", "snapToGrid"};
//   nothing at all while the editor has no target.
// A reply carrying an "id" that fits in 32 bits makes that node the
// editor's only selected node (and its single node) and empties its wire
// selection; any other reply, or a failure, leaves the selection alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/control/inspect.hpp"
#include "gui/shell/app_shell.hpp"

namespace olv::gui {

struct EditorSelections;

// What a library list or a drop adds to the function graph; also the drag
// payload of the library's function entries.
struct FunctionAddEntry {
  struct Operation {
    std::string op;
    bool operator==(const Operation&) const = default;
  };
  struct LibraryFunction {
    std::string package;
    std::string graph;
    bool operator==(const LibraryFunction&) const = default;
  };
  std::variant<Operation, LibraryFunction> value;
  bool operator==(const FunctionAddEntry&) const = default;
};

std::span<const std::string_view> function_library_ids(const AppShell& app);

// `wires` is the function canvas's wire selection (null: none kept).
void add_function_entry(AppShell& app, EditorSelections& selections, const FunctionAddEntry& entry,
                        vrell::tk::Vec2 at, std::vector<SelectedWire>* wires = nullptr);


}  // namespace olv::gui
