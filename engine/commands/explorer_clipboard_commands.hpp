#pragma once
// The explorer clipboard: explorer.copy remembers a graph, a folder with
// everything inside it, or the whole package; explorer.paste inserts a copy
// into a folder of the active package (the same package or another open
// one), choosing free names and keeping the pasted graphs' references and
// resources working.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/package.hpp"
#include "engine/command_args.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// What explorer.copy took. The session holds none until the first copy.
struct ExplorerClipboard {
  enum class State : std::uint8_t { Graph, Folder };
  State state = State::Folder;
  std::size_t graph = 0;  // Graph: the index in `document`
  // The whole source package as it was when copied, so that a paste still
  // resolves what the item uses after the source changed or closed.
  PackageDocument document;
  std::optional<std::string> source_path;  // none for a never-saved package
  // Folder: the copied folder; none copies the whole package.
  std::optional<std::string> folder;
  std::uint64_t source_document_id = 0;
};

// Copies of the clipboard's graphs a paste inserts, in document order: the
// copied graph, the graphs in or below the copied folder, or every graph
// (no folder, or the empty one).
std::vector<Graph> clipboard_graphs(const ExplorerClipboard& clipboard);

// What a paste brings besides graphs and folders: keeps the resources
// `payload`'s graphs use (every one when `whole`, and those in or below
// `folder` when given), drops those the target already holds equal, renames
// the others whose name or path is taken, and points the graphs' "resource"
// parameters and input preview images at the new names.
struct TakenResourceNames {
  std::set<std::string, std::less<>> names;  // resource names of the target
  std::set<std::string, std::less<>> paths;  // folder and graph paths of the target
};
void paste_resources(PackageDocument& payload, const PackageDocument& target, TakenResourceNames taken, bool whole,
                     const std::optional<std::string>& folder);

// explorer.copy: a graph (a JSON integer index, refused otherwise) or a
// folder (text; others read as absent), not both; neither copies the whole
// package.
struct ExplorerCopyArgs {
  const Json* graph = nullptr;
  std::optional<std::string> folder;
};
template <>
struct JsonRecord<ExplorerCopyArgs> {
  static constexpr std::string_view name = "ExplorerCopyArgs";
  static constexpr std::string_view summary =
      "copies a graph, a folder or (with neither) the whole package to the Explorer clipboard";
  static constexpr auto fields = std::tuple{
      arg_field<ArgJson>("graph", &ExplorerCopyArgs::graph, "? index"),
      arg_field<TextArg>("folder", &ExplorerCopyArgs::folder, "?").led_by(" | "),
  };
};

// explorer.paste: the folder (text; default the root).
struct ExplorerPasteArgs {
  std::optional<std::string> folder;
};
template <>
struct JsonRecord<ExplorerPasteArgs> {
  static constexpr std::string_view name = "ExplorerPasteArgs";
  static constexpr std::string_view summary =
      "pastes the Explorer clipboard into a folder (default the root) of the active package";
  static constexpr auto fields = std::tuple{
      arg_field<TextArg>("folder", &ExplorerPasteArgs::folder, "?"),
  };
};

// explorer.copy {graph? index | folder?} -> null (the clipboard is replaced)
// explorer.paste {folder?} -> {"graph": first pasted index or null, "graphs": count}
std::expected<Json, EngineError> handle_explorer_copy(Session& session, const Json& args);
std::expected<Json, EngineError> handle_explorer_paste(Session& session, const Json& args);

}  // namespace olv
