#pragma once
// Bitmaps into the graph: an image file chosen in the "Import bitmap" file
// dialog, or image bytes handed to the window (a dropped file), becomes a
// resource of the active package and a node showing it, placed at the
// centre of the graph view. Both commands run as one undoable edit labelled
// "Import bitmap": one undo removes the node and the resource, and a failure
// of either step leaves the document as it was.
//
// Outcome as a toast: "Imported {resource}", or the error's text as an
// error. GUI thread only.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "engine/session.hpp"

namespace olv::gui {

class OlvenicApp;

void import_bitmap_file(OlvenicApp& app, const std::string& path);
// `name` is the file name the bytes came under; its sanitised stem names
// the resource.
void import_bitmap_bytes(OlvenicApp& app, const std::string& name, std::vector<std::uint8_t> bytes);

// Runs `step` as one undoable edit labelled "Import bitmap". With no edit
// open in the session: a compound step of its own, recorded on success when
// the document changed and rolled back on failure. Inside an open edit: a
// failure restores the document and the edit's "changed" mark, a success
// leaves the change to the open edit.
std::expected<std::string, EngineError> run_import_bitmap_edit(
    Session& session, const std::function<std::expected<std::string, EngineError>()>& step);

}  // namespace olv::gui
