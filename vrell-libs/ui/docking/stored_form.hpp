#pragma once
// The stored forms of a workspace: the settings store's object-notation
// text and the JSON view, written by one serialization per type, and the
// one reader (over JSON value trees) that both carriers are read through.
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "vrell-libs/ui/docking/tree.hpp"

namespace olv {
class SettingsTextWriter;
class JsonViewWriter;
}  // namespace olv

namespace vrell {

// Writers; each appends one value to the writer. The workspace's version is
// always written as the current version, 2.
#define VRELL_DOCK_WRITERS(W)                            \
  void write_workspace(W& w, const Workspace& ws);       \
  void write_layout(W& w, const Layout& l);              \
  void write_dock_node(W& w, const DockNode& n);         \
  void write_location(W& w, const Location& loc);        \
  void write_placement(W& w, const Placement& p);        \
  void write_panel(W& w, Panel p);                       \
  void write_zone(W& w, Zone z);                         \
  void write_split_size(W& w, const SplitSize& s);
VRELL_DOCK_WRITERS(olv::SettingsTextWriter)
VRELL_DOCK_WRITERS(olv::JsonViewWriter)
#undef VRELL_DOCK_WRITERS

// The JSON view.
olv::Json workspace_to_json(const Workspace& ws);

// Readers of JSON value trees; the error is the first reading failure's text.
// A layout reads its root with `read_dock_node` and each floating entry with
// `read_floating_entry`, whose monitor `read_monitor` reads. Dock nodes
// nested deeper than 64 levels are refused.
std::expected<Layout, std::string> read_layout(const olv::Json& v);
std::expected<FloatingTree, std::string> read_floating_entry(const olv::Json& v);
std::expected<DockNode, std::string> read_dock_node(const olv::Json& v);
std::expected<std::optional<Monitor>, std::string> read_monitor(const olv::Json& v);
// The stored workspace as written, with the defaults of absent fields
// (version 1, empty layout, no hidden panels, no saved layout, unlocked);
// nothing is checked.
std::expected<Workspace, std::string> read_stored_workspace(const olv::Json& v);

// None when every rule holds, else the first broken rule's text.
using WorkspaceCheck = std::function<std::optional<std::string>(const Workspace&)>;
// Reads a stored workspace and never fails: unreadable, invalid or
// rule-breaking input gives `defaults`; a readable one that lacks panels of
// `defaults` gets them back at their default places.
Workspace read_workspace(const olv::Json& v, const Workspace& defaults, const WorkspaceCheck& check);

}  // namespace vrell
