#pragma once
// The 3D view's custom preview shape, loaded from a mesh file.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "engine/command_error.hpp"

namespace olv {

class Session;

// Reads the mesh file `name` (OBJ, glTF or binary glTF, chosen by its
// extension and its content) and makes it the session's custom preview mesh,
// selecting the 3D view's "custom" scene. Nothing else changes: no undo
// step, no cook. A file that cannot be read leaves the session as it was and
// fails with the reader's message as a mesh format error, shown
// in the reader's own words.
std::expected<void, EngineError> load_preview_mesh(Session& session, std::string_view name,
                                                   std::span<const std::uint8_t> bytes);

}  // namespace olv
