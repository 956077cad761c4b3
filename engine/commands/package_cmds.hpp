#pragma once
// Moving between open packages and closing them: package.activate,
// package.close and package.closeAll. Closing a package whose unsaved edits
// are discarded reads its file again for the packages that use it.
#include <expected>
#include <string>

#include "core/json.hpp"
#include "engine/command_error.hpp"

namespace olv {

class Session;

// Drops the file `path` from the loaded packages and loads the open
// packages' dependencies again, so that packages using it see the file
// instead of the edits that were discarded. Problems are logged as warnings.
void reload_dependency(Session& session, const std::string& path);

// {document} -> {"document": id}.
std::expected<Json, EngineError> handle_package_activate(Session& session, const Json& args);
// {document?, discard?} -> null.
std::expected<Json, EngineError> handle_package_close(Session& session, const Json& args);
// {discard?} -> null.
std::expected<Json, EngineError> handle_package_close_all(Session& session, const Json& args);

}  // namespace olv
