#pragma once
// The JSON view of the GUI state, through which the control methods
// "ui.inspect" and "ui.set" report and patch it. Objects list their members
// in key order; a record reads from an object (unknown members skipped,
// absent ones from the default state) or from an array in declaration order.
#include <expected>
#include <string>

#include "core/json.hpp"
#include "gui/state/ui_state.hpp"

namespace olv::gui {

Json ui_state_to_json(const UiState& s);
// The stored members of a state; `unsaved` and the transient members are
// never read and stay at their defaults.
std::expected<UiState, std::string> ui_state_from_json(const Json& v);

// Merges `patch` into `target`: where both are objects, member by member in
// key order (a member the target lacks is inserted), anywhere else the target
// becomes a copy of the patch. Never fails, never deletes, never recurses.
void merge_json_objects(Json& target, const Json& patch);

// "ui.set": writes the running state, merges `params` into it when it is an
// object, reads the result back, brings the cameras into range and keeps
// the running state's held action and transient members. On failure the
// running state is untouched and the error is "invalid UI state: {}".
std::expected<void, std::string> ui_set(UiState& running, const Json& params);

// The camera ranges applied by ui_set: a non-finite value takes the default,
// others are clamped.
void clamp_ui_cameras(UiState& s);

}  // namespace olv::gui
