#pragma once
// The Explorer panel: every open package as a tree (the active package
// first, then the parked ones by document id) of folders, resources, graphs
// and the graphs' input and output nodes, under the toolbar row.
//
// Drawing and acting are apart: rows only record what the user did into
// the frame's `ExplorerOutcome`; after the tree the panel applies it in this
// order: graph click (the Properties panel shows the graph), folder click
// (the folder), node double click (activate, "graph.open" when another
// graph, then "graph.annotation.select" {}, "graph.select" {"ids": [n]},
// "view.2d" {"node": n}; a failed activation or open ends the frame's
// outcomes), "view.3d.assign", the move ("explorer.move" with the item's
// arguments and "parent"), then the action (`run_explorer_action`, or only
// the activation for "activate").
//
// Rows: a click selects (a secondary click too, and opens the item's
// menu); a double click opens a graph and activates a package or folder's
// package; expansion only by the arrow. Resources, graphs and folders other
// than the root resources folder can be dragged (graphs as a
// `GraphDragPayload`); every row but a resource row takes drops of its own
// package into the folder the row's item lives in (graphs never into the
// resources tree).
//
// What a package lists is kept between frames and rebuilt only when the
// package changed (its revision, its graph, resource and folder counts, or
// a graph's storage), so a steady frame repeats no listing.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "engine/function_warnings.hpp"
#include "gui/explorer/explorer_items.hpp"
#include "gui/explorer/explorer_tree_bodies.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

class OlvenicApp;

// A graph being dragged out of the Explorer: "{folder}/{name}" (the name
// alone at the root) and its package.
struct GraphDragPayload {
  std::string path;
  std::uint64_t document = 0;
  bool operator==(const GraphDragPayload&) const = default;
};

// What the rows of one frame asked for; each slot keeps the last write.
struct ExplorerOutcome {
  std::optional<ExplorerNodeRef> node_double_click;
  std::optional<InspectedGraph> graph_click;
  std::optional<std::pair<ExplorerItem, std::string>> pending_action;
  std::optional<std::pair<ExplorerItem, std::string>> pending_move;
  std::optional<InspectedItem> folder_click;
  std::optional<Json> assign_3d;
  // A row has the keyboard: the explorer's keys act on its selection.
  bool keyboard_on_row = false;
};

// One folder of a package's listing: its path, and indices of its
// subfolders (into the listing), resources and graphs (into the document).
struct ExplorerFolderListing {
  std::string path;
  std::vector<std::uint32_t> subfolders;
  std::vector<std::uint32_t> resources;
  std::vector<std::uint32_t> graphs;
  bool shown = true;  // false for an empty root resources folder
};

struct ExplorerPackageListing {
  // What the listing was built from.
  std::uint64_t revision = 0;
  std::uint64_t revisions_made = 0;
  std::size_t resource_count = 0;
  std::size_t folder_count = 0;
  std::vector<const void*> graph_storage;
  // Folder 0 is the root.
  std::vector<ExplorerFolderListing> folders;
  std::vector<std::string> graph_problems;
  // What the function scan found, kept from one listing to the next.
  FunctionWarningMemo function_warnings;
  std::vector<bool> graph_expandable;
  std::string warnings;
  bool collapsible = false;
  // The package row's label and the graphs' node rows' titles, made again
  // in place every frame they are drawn.
  std::string label, node_title;
};

struct ExplorerPanelState {
  std::map<std::uint64_t, ExplorerPackageListing> packages;
  // The graph shown in the graph panel when the tree was last drawn
  // (document id, graph index); when another one is shown, the tree
  // scrolls its row into view once.
  std::optional<std::pair<std::uint64_t, std::size_t>> current_graph;
  // Listings built so far (tests and the bench read it).
  std::size_t listings_built = 0;
};

// Builds a package's listing.
void build_package_listing(ExplorerPackageListing& out, const PackageDocument& document);

// The whole panel for one frame.
void explorer_panel(OlvenicApp& app, vrell::tk::Ui& ui, ExplorerPanelState& state);

// Applies a frame's outcome (after the tree is drawn).
void apply_explorer_outcome(OlvenicApp& app, ExplorerOutcome& outcome);

// Ties the panel to the dock's Explorer body and the explorer shortcuts to
// `run_explorer_action` on the selection; the panel's state.
std::shared_ptr<ExplorerPanelState> install_explorer_panel(OlvenicApp& app);

}  // namespace olv::gui
