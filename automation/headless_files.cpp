// Host-facing operations of the headless backend: packages, bitmaps,
// outputs and materials.
#include "automation/headless.hpp"

namespace olv {

namespace {
AutomationError not_built(const char* what) { return AutomationError::request(std::string(what) + " is not built yet"); }
}  // namespace

std::expected<Json, AutomationError> HeadlessBackend::open_package(std::string_view) {
  return std::unexpected(not_built("`package.open`"));
}
std::expected<WrittenFile, AutomationError> HeadlessBackend::save_package(std::optional<std::string_view>) {
  return std::unexpected(not_built("`package.save`"));
}
std::expected<std::string, AutomationError> HeadlessBackend::import_bitmap(std::string_view,
                                                                           std::optional<std::string_view>) {
  return std::unexpected(not_built("`bitmap.import`"));
}
std::expected<std::vector<std::string>, AutomationError> HeadlessBackend::export_outputs(const Json&) {
  return std::unexpected(not_built("`outputs.export`"));
}
std::expected<WrittenFile, AutomationError> HeadlessBackend::export_material(const Json&) {
  return std::unexpected(not_built("`material.export`"));
}
std::expected<void, AutomationError> HeadlessBackend::write_file(std::string_view, std::span<const std::uint8_t>) {
  return std::unexpected(not_built("writing files"));
}
std::expected<RenderedPng, AutomationError> HeadlessBackend::render(const RenderRequest&) {
  return std::unexpected(not_built("`render`"));
}

}  // namespace olv
