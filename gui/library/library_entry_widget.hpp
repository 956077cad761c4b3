#pragma once
// One row of library entries: icon tiles of the grid, or list rows.
//
// An entry is usable when it has no note, its canvas is Any or the editor's,
// and, for an operation, its operation is in the list the function editor
// accepts (an empty list accepts none). Unusable entries are drawn at 0.4
// opacity (their label at 0.55), cannot be dragged, ignore double clicks and
// offer "Add to graph" disabled.
//
// Gestures: a primary or secondary click selects the entry; a double click
// on a usable entry (or "Add to graph" of its context menu) reports it as
// activated; "Add to Favorites" / "Remove from Favorites" reports a
// favourite toggle. A drag on a usable entry carries a `LibraryEntryPayload`
// (node, comment, frame, pin, instance and bitmap entries) or a
// `FunctionAddEntry` (operations and library functions); pattern entries
// carry nothing, they are added by activation. Reports go to the row's
// slots (a later one in the frame replaces an earlier one); the entry area
// carries them out after every row is drawn.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/library_entries.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"

namespace olv::gui {

struct ThumbnailCaches;

// The drag payload of a library entry that a graph or FX-map canvas adds
// with "library.add" at the drop point.
struct LibraryEntryPayload {
  std::string id;
  bool operator==(const LibraryEntryPayload&) const = default;
};

struct LibraryRowContext {
  bool list = false;                    // list rows, else grid tiles
  vrell::tk::Vec2 tile{78.f, 100.f};    // grid only
  LibraryCanvas editor = LibraryCanvas::Material;
  std::span<const std::string_view> operations{};
  std::optional<std::string>* selected = nullptr;  // the selected library entry
  std::span<const std::string> favorites{};
  ThumbnailCaches* thumbnails = nullptr;  // null: plates only
  vrell::tk::Color32 hover_fill{}, selection_fill{}, label_text{}, star{};
  std::optional<LibraryEntry>* activated = nullptr;
  std::optional<std::string>* favorite_toggle = nullptr;
};

// Entries `indices` of `entries`, in order, one widget each.
void draw_library_entries(std::span<const LibraryEntry> entries, std::span<const std::uint32_t> indices,
                          LibraryRowContext& row, vrell::tk::Ui& ui);

bool library_entry_usable(const LibraryEntry& entry, LibraryCanvas editor,
                          std::span<const std::string_view> operations);

// "{label}\n{translated category}", then "\n\n{description}" when there is
// one, then at most one status paragraph: the note; the editor message of
// the entry's canvas ("Open a graph to add this", "Open a function graph or
// a processor's function to add this", "Open an FX-Map to add this"); "This
// function can't use this node" for an operation outside the list; else the
// warning.
std::string library_entry_tooltip(const LibraryEntry& entry, LibraryCanvas editor,
                                  std::span<const std::string_view> operations);

// The accent of an entry's category (its top-level part; "Texture
// generators" paths ending in "Patterns" get their own).
vrell::tk::Color32 library_category_color(std::string_view category);

// The glyph of an entry's plate: the "dot" node, comment, frame and pin have
// their own; every other entry shows its category's icon.
std::string_view library_entry_glyph(const LibraryEntry& entry);


}  // namespace olv::gui
