#pragma once
// "View output in 2D view": the entry of the graph canvas's context menus
// that opens a submenu of image outputs. The owner lists the outputs every
// frame; the entry is greyed and does not open when the list is empty. A
// click on an output runs "view.2d" with {"node": id, "port": index},
// shows the 2D view panel and closes the menu chain. Output labels are
// shown as given; the entry's label goes through `tr`.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;

// One output the submenu offers: the node, the index of the port among
// the node's outputs, and the text of its button.
struct OutputEntry {
  std::uint64_t node = 0;
  std::size_t port = 0;
  std::string label;
  bool operator==(const OutputEntry&) const = default;
};

void view_output_2d_submenu(vrell::tk::Ui& ui, std::span<const OutputEntry> entries, bool enabled, AppShell& app);
// The submenu's body: one button per entry.
void view_output_2d_items(vrell::tk::Ui& ui, std::span<const OutputEntry> entries, AppShell& app);

}  // namespace olv::gui
