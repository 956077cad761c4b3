#pragma once
// The Properties panel for a selected frame, comment or navigation pin of
// the canvas the editors show: one "Parameters" section (its open flag kept
// per annotation kind) whose fields edit copies of the annotation read from
// the session this frame, and run one command per change at once, to which
// the dispatcher adds the canvas of the edit target:
//   pin description  "graph.pin.edit"     {"id", "description"}
//   comment text     "graph.comment.edit" {"id", "text"}
//   frame fields     "graph.frame.edit"   (see frame_properties.hpp)
// An annotation whose canvas cannot be read or that is gone from it draws
// nothing. A pin just added (the shell's pin focus request) gets the
// keyboard focus in its description field; that field closes the open undo
// group when it loses the focus, so the next edit is a step of its own.
#include <cstdint>
#include <string>

#include "engine/reply_records.hpp"

namespace vrell::tk {
class Ui;
}

namespace olv::gui {

struct AppShell;

void annotation_properties(AppShell& app, vrell::tk::Ui& ui, const AnnotationRef& annotation);

// "Description" and the 4-row field "Navigation Pin description" on `name`.
void pin_properties(vrell::tk::Ui& ui, std::string name, AppShell& app, std::uint64_t pin);
// "Description" and the 8-row field "Comment description" on `text`.
void comment_properties(vrell::tk::Ui& ui, std::string text, AppShell& app, std::uint64_t comment);

}  // namespace olv::gui
