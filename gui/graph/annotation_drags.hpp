#pragma once
// The two ends of a drag on a frame, comment or pin of the canvas the
// session edits: the press selects the annotation ("graph.annotation.select"
// {"kind", "id"}) and starts the drag on the application object; the
// release commits one command, and only when the drag moved more than 0.5
// graph units:
//   frame move    "graph.frame.move" {"id", "by": [dx, dy]} (the shell adds
//                 "snapToGrid"; the engine carries what lies inside);
//   frame resize  "graph.frame.edit" {"id", "rect": [x, y, w + dx, h + dy]},
//                 sizes not clamped;
//   pin           "graph.pin.edit" {"id", "at": [x + dx, y + dy]}, then the
//                 undo group is closed;
//   comment       "graph.comment.edit" {"id", "at": [x + dx, y + dy]}.
// An annotation gone by the release sends nothing, except a frame move,
// whose refusal the engine reports. Non-finite numbers travel as null.
#include <cstdint>

#include "gui/graph/canvas_state.hpp"

namespace olv::gui {

class OlvenicApp;

void begin_frame_drag(OlvenicApp& app, std::uint64_t frame, bool resize);
void begin_comment_drag(OlvenicApp& app, std::uint64_t comment);
// Also clears the explorer item and graph the property panel showed, so
// that the panel follows the pin.
void begin_pin_drag(OlvenicApp& app, std::uint64_t pin);

// Commits `drag` (taken off the application object); other gestures are
// ignored.
void finish_annotation_drag(OlvenicApp& app, CanvasDrag gesture);

}  // namespace olv::gui
