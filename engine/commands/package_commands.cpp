/*
 * Switches between open packages and closes them, one being active and the others parked in the
 * session. A close first refuses to lose unsaved edits, then drops the package, promotes a parked
 * one if the active one went, and releases cached cooks. Only after that does it reload the file
 * of a discarded package, so that the packages still open stop seeing the lost edits.
 */
#include "engine/commands/package_commands.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/json_args.hpp"
#include "engine/package_dependencies.hpp"
#include "engine/session.hpp"
#include "image/buffer_pool.hpp"

namespace olv {

namespace {

using command_helpers::fail;

}  // namespace

void reload_dependency(Session& session, const std::string& path) {
  // The entry has to leave the link table as well as the active and parked documents, because the
  // table seeds the working document below.
  session.package_links.erase(path);
  session.package.document.dependencies.erase(path);
  for (auto& [id, parked] : session.parked) parked.document.dependencies.erase(path);

  // One document holding every open graph, so every package the open
  // packages use is looked up, the dropped file read from disk again.
  PackageDocument working = session.package.document;
  // These graphs go into a scratch copy only; of all it holds, just the dependencies are taken
  // back into the session.
  for (const auto& [id, parked] : session.parked)
    for (const Graph& g : parked.document.graphs) working.graphs.push_back(g);
  working.dependencies = session.package_links;
  for (const std::string& w : load_package_dependencies(working)) session.log_message("Warning: " + w);
  // Overwrites entries already in the table, so a freshly loaded package replaces an older one
  // under the same key.
  for (auto& [key, shared] : working.dependencies) session.package_links.insert_or_assign(key, std::move(shared));
  session.refresh_package_links({path});
}

std::expected<Json, EngineError> handle_package_activate(Session& session, const Json& json) {
  auto args = read_arguments<PackageActivateArgs>("package.activate", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::optional<std::uint64_t> id = args->document;
  if (!id) return fail("package.activate", "document is required");
  if (auto done = session.activate_package(*id); !done) return std::unexpected(std::move(done.error()));
  return Json(JsonObject::from_entries({{"document", Json(*id)}}));
}

std::expected<Json, EngineError> handle_package_close(Session& session, const Json& json) {
  auto args = read_arguments<PackageCloseArgs>("package.close", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::uint64_t id = args->document.value_or(session.package.document_id);
  const std::vector<OpenPackage> open = session.open_packages();
  const auto found = std::ranges::find(open, id, &OpenPackage::document_id);
  // This also catches an id that never belonged to an open package.
  if (found == open.end()) return fail("package.close", "the package is no longer open");
  const bool modified = found->modified;
  if (modified && !args->discard) return fail("package.close", "save the package or explicitly discard its edits");
  // Copied by value because found->path is a pointer and the text is still needed after the
  // package has been closed.
  const std::optional<std::string> path = found->path != nullptr ? std::optional(*found->path) : std::nullopt;

  if (session.package_open && id == session.package.document_id) {
    // With nothing parked no package can take over, so this uses the same call as closing
    // everything.
    if (session.parked.empty()) {
      session.clear_parked_packages();
    } else {
      auto earliest = session.parked.begin();
      ParkedPackage record = std::move(earliest->second);
      // The entry leaves the table before the swap, so the package about to become active is not
      // listed as parked too. The closed package goes away with the local record at the end of
      // this block.
      session.parked.erase(earliest);
      session.swap_active_package(record);  // `record` now holds the closed package
      session.refresh_package_links();
    }
  } else {
    // Closing a parked package leaves the active one in place; only the links need refreshing.
    session.parked.erase(id);
    session.refresh_package_links();
  }

  // What only the closed package's cooks used can never be used again.
  if (session.cook_cache) session.cook_cache->release_user(id);
  // Their pixel buffers went back to the pool, which holds on to no more
  // of them than it does after a cook.
  if (session.package_open) trim_image_buffer_pool_idle();
  // Unmodified packages need no reload, a package without a path has no file to read, and with no
  // package left open nobody would use the result.
  if (modified && path && session.package_open) reload_dependency(session, *path);
  return Json();
}

std::expected<Json, EngineError> handle_package_close_all(Session& session, const Json& json) {
  auto args = read_arguments<PackageCloseAllArgs>("package.closeAll", json);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::vector<OpenPackage> open = session.open_packages();
  // One modified package is enough to refuse the whole call, and then none of them is closed.
  const bool any_modified = std::ranges::any_of(open, &OpenPackage::modified);
  if (any_modified && !args->discard)
    return fail("package.closeAll", "save the packages or explicitly discard their edits");
  session.clear_parked_packages();
  return Json();
}

}  // namespace olv
