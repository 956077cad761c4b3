#pragma once
// Actions that could throw away unsaved edits: closing or reloading one
// package, closing all packages and quitting. Each is a `Guarded` value
// handed to `request_guarded_action`; it runs at once when no package it
// concerns is modified, otherwise the modified package is made active and
// the "Unsaved changes" window asks `Save changes to "{name}"?` with Save,
// Discard and Cancel, one modified package at a time, until the action can
// run. While the window is shown, or a Save As it opened is out, the action
// gate is 0: menus, shortcuts, toolbars and drops do nothing.
//
// GUI thread only.
#include <cstdint>
#include <optional>

#include "gui/state/ui_state.hpp"
#include "gui/widgets/unsaved_buttons.hpp"

namespace vrell::tk {
class Context;
class Frame;
class Ui;
}  // namespace vrell::tk

namespace olv {
class Session;
}

namespace olv::gui {

class OlvenicApp;

// Ties "ui.closeAll" and the answers of the prompt's Save As to this file.
void install_guard_hooks(OlvenicApp& app);

// The modified package a guarded action asks about first: the active
// package when it is modified, else the first modified open package by
// document id; none when nothing is modified.
std::optional<std::uint64_t> first_modified_package(const Session& session);

// Once per frame, before control requests: a close asked for this frame
// (by the window manager, the title bar, or "ui.quit") closes the window
// when nothing is modified and no guarded Save As is out; otherwise the
// close is cancelled, a minimised window is restored and focused, and the
// `quit` action is requested. Once quitting is confirmed the window is
// told to close in every frame.
void handle_close_request(OlvenicApp& app, vrell::tk::Context& ctx, vrell::tk::Frame& frame);

// Takes the action over: dropped without a word while another one is in
// progress; run at once when nothing it concerns is modified; otherwise
// held behind the window.
void request_guarded_action(OlvenicApp& app, Guarded action);
// Runs the action without asking (after Discard, or a successful save).
void perform_guarded_action(OlvenicApp& app, Guarded action);
// After the window's Save saved the active package in place: the action
// goes on unless the package is still modified (the save failed).
void continue_after_save(OlvenicApp& app, Guarded action);
// The answer of the Save As the window opened for a package without a
// usable path: the held action goes on when `saved`, else it is dropped.
void finish_guarded_save(OlvenicApp& app, bool saved);
// That Save As was cancelled or could not be shown: the held action is
// dropped and nothing else happens.
void drop_guarded_save(OlvenicApp& app);

// The window, once per frame: nothing while no action is held. A `package`
// action keeps its package active (activated again only when another one
// became active; that failing drops the action). The answer comes from the
// buttons, or Cancel from an Escape press; the held action is taken out
// whatever the answer.
void unsaved_changes_window(OlvenicApp& app, vrell::tk::Context& ctx);
// The window's content: `Save changes to "{name}"?` in strong text (the
// theme's `text_strong` colour), "{file, or "never saved"} · Graphs:
// {names}" muted, the warning line; for a quit or a menu action, the other
// modified packages after "Also unsaved:", one muted line each, "{name}
// ({file or "never saved"} · Graphs: {names})"; 8 points, then the three
// buttons. The window is sized to its content, at least 420 points wide.
void unsaved_changes_body(vrell::tk::Ui& ui, const OlvenicApp& app, std::optional<UnsavedChoice>& answer);

}  // namespace olv::gui
