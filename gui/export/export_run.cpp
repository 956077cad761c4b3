/*
 * Turns the export settings and a list of graph indices into "file.export" commands and runs them
 * one after another. The format lookup and the trimmed destination can end the run before anything
 * is built; the argument builder then leaves out graphs with nothing to export. The replies of the
 * commands supply the file count of the closing toast.
 */
#include "gui/export/export_run.hpp"

#include <utility>

#include "core/text.hpp"
#include "gui/export/output_selection.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/messages/messages.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"

namespace olv::gui {

ExportFormatInfo lookup_export_format(std::string_view text) noexcept {
  for (const ExportFormatRow& row : EXPORT_FORMATS)
    if (row.extension == text)
      return {row.extension, row.label,
              row.extension == "dds" ? ExportFormatAvailability::NotYetAvailable : ExportFormatAvailability::Available};
  return {};
}

std::string export_format_display_name(const ExportFormatRow& row) {
  std::string out(row.label);
  out += " (*.";
  out += row.extension;
  out += ')';
  return out;
}

// An unknown format has two empty views and would read " (*.)"; the run calls this only for a
// format found in the table.
std::string export_format_display_name(const ExportFormatInfo& info) {
  return export_format_display_name(ExportFormatRow{info.extension, info.label});
}

Json export_depth_argument(std::uint32_t depth) {
  return depth == 0 ? Json() : Json(static_cast<std::uint64_t>(depth));
}

// With two graphs, the indices {1, 5, 0} give the objects of graph 1 and then graph 0, provided
// both have an included output; 5 is dropped before it is used to read `graphs`.
std::vector<Json> export_command_arguments(const CowVector<Graph>& graphs, std::span<const std::size_t> indices,
                                      const ExportSettings& settings, std::string_view destination,
                                      const Json& depth, const Json& size) {
  std::vector<Json> out;
  out.reserve(indices.size());
  for (const std::size_t index : indices) {
    if (index >= graphs.size()) continue;
    std::optional<ExportOutputArguments> selected = export_output_arguments(settings, graphs[index]);
    if (!selected) continue;
    JsonObject args;
    args.insert_or_assign("colorSpaces", std::move(selected->color_spaces));
    // `depth` and `size` are copied because every object needs them, while the parts selected for
    // this graph are moved.
    args.insert_or_assign("depth", depth);
    args.insert_or_assign("dir", Json(destination));
    args.insert_or_assign("format", Json(settings.format));
    args.insert_or_assign("graph", Json(static_cast<std::uint64_t>(index)));
    args.insert_or_assign("outputs", std::move(selected->outputs));
    args.insert_or_assign("pattern", Json(settings.pattern));
    args.insert_or_assign("size", size);
    out.emplace_back(std::move(args));
  }
  return out;
}

bool run_bitmap_export(OlvenicApp& app, const ExportSettings& settings, std::span<const std::size_t> indices,
                       const Json& size) {
  const ExportFormatInfo format = lookup_export_format(settings.format);
  if (format.availability == ExportFormatAvailability::NotYetAvailable) {
    push_toast(app.messages, app.session,
               tr_args("{format} export isn't available yet", {{"format", export_format_display_name(format)}}), true);
    return false;
  }
  const std::string_view destination = trim_unicode(settings.destination);
  if (destination.empty()) {
    push_toast_str(app.messages, app.session, tr("Choose a folder to export to"), true);
    return false;
  }
  // An object with static lifetime lets both branches below be lvalues, so `graphs` binds without
  // copying the document's list. With no package open, every index is out of range and the run
  // ends at the "Check at least one output" toast.
  static const CowVector<Graph> kNoGraphs;
  const CowVector<Graph>& graphs = app.session.package_open ? app.session.package.document.graphs : kNoGraphs;
  std::vector<Json> commands =
      export_command_arguments(graphs, indices, settings, destination, export_depth_argument(settings.depth), size);
  if (commands.empty()) {
    push_toast_str(app.messages, app.session, tr("Check at least one output to export"), true);
    return false;
  }
  std::size_t written = 0;
  for (Json& args : commands) {
    std::optional<Json> reply = run_document_command(app.shell, "file.export", std::move(args));
    if (!reply) return false;
    // A reply without a "files" array adds nothing to the count but still counts as a success, so
    // the toast can report 0 files.
    if (const Json* files = reply->get("files"); files != nullptr)
      if (const JsonArray* list = files->if_array()) written += list->size();
  }
  push_toast(app.messages, app.session,
             std::string(tr("Exported")) + " " + std::to_string(written) + " " + std::string(tr("files")), false);
  return true;
}

}  // namespace olv::gui
