// The application's native file dialogs: queue, start, collect, apply.
#include "gui/shell/file_dialogs.hpp"

#include <mutex>
#include <optional>

#include "core/text.hpp"
#include "engine/package_paths.hpp"
#include "formats/codecs/export_image.hpp"
#include "formats/files/atomic_write.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/dispatch.hpp"
#include "gui/shell/files.hpp"

namespace olv::gui {

namespace {

constexpr std::string_view kNotApplied =
    "Not applied: the active graph or package changed while the file dialog was open";

bool active_document_is(const OlvenicApp& app, std::uint64_t document) {
  return app.session.package_open && app.session.package.document_id == document;
}

// The active graph's path, empty when the active index names no graph.
std::string active_graph_path(const OlvenicApp& app) {
  const PackageState& p = app.session.package;
  if (!app.session.package_open || p.active_graph >= p.document.graphs.size()) return {};
  return p.document.graphs[p.active_graph].path();
}

void sync_busy(OlvenicApp& app) { app.shell.file_dialog_busy = app.file_dialog.is_busy(); }

void apply_export_destination(OlvenicApp& app, ExportTab tab, const std::string& path) {
  std::optional<ExportSettings>& copy = app.shell.export_working_copy;
  if (!copy) copy = app.ui_state.export_settings;
  switch (tab) {
    case ExportTab::FromGraph:
    case ExportTab::Batch: copy->destination = path; break;
    case ExportTab::MaterialX: copy->material.folder = path; break;
    case ExportTab::Olvmat: copy->material.archive = path; break;
  }
}

void apply_save_image(OlvenicApp& app, const FileDialogPurpose::SaveImage& p, const std::string& path) {
  if (!p.image) return;
  const std::string format = save_image_format(path);
  const ExportSampleBits bits = format == "exr" ? ExportSampleBits::Float : ExportSampleBits::Eight;
  auto bytes = encode_export_image(*p.image, format, bits, p.color);
  if (!bytes) {
    push_toast(app.messages, app.session, "image: " + bytes.error(), true);
    return;
  }
  if (auto w = write_file_atomically(std::filesystem::path(path), std::span<const std::uint8_t>(*bytes)); !w) {
    push_toast(app.messages, app.session, "I/O: " + w.error(), true);
    return;
  }
  push_toast(app.messages, app.session, std::string(tr("Saved")) + " " + path, false);
}

void apply_bind_graph_input(OlvenicApp& app, const FileDialogPurpose::BindGraphInput& p, const std::string& path) {
  if (!active_document_is(app, p.document) || app.session.package.active_graph != p.graph ||
      active_graph_path(app) != p.graph_path) {
    push_toast_str(app.messages, app.session, tr(kNotApplied), true);
    return;
  }
  Json args = p.args.is_object() ? p.args : Json(JsonObject{});
  args.if_object()->insert_or_assign("path", Json(path));
  (void)run_document_command(app.shell, "graph.input.bind", std::move(args));
}

void apply_chosen_path(OlvenicApp& app, const FileDialogPurpose& purpose, const std::string& path) {
  std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, FileDialogPurpose::ExportDestination>) {
          apply_export_destination(app, p.tab, path);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::LoadMesh>) {
          if (active_document_is(app, p.document))
            (void)run_document_command(app.shell, "view.3d.loadMesh",
                                       Json(JsonObject::from_sorted_entries({{"path", Json(path)}})));
          else
            push_toast_str(app.messages, app.session, tr(kNotApplied), true);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::SaveImage>) {
          apply_save_image(app, p, path);
        } else if constexpr (std::is_same_v<P, FileDialogPurpose::BindGraphInput>) {
          apply_bind_graph_input(app, p, path);
        } else {
          apply_file_answer(app, purpose, path);
        }
      },
      purpose.kind);
}

bool continues_guard(const FileDialogPurpose& purpose) {
  const auto* save = std::get_if<FileDialogPurpose::SaveAs>(&purpose.kind);
  return save != nullptr && save->cont;
}

void drop_guard(OlvenicApp& app) {
  if (app.file_dialog_hooks.drop_pending_guard) app.file_dialog_hooks.drop_pending_guard(app);
}

}  // namespace

void DialogWake::set(const vrell::tk::RepaintHandle& handle) {
  std::lock_guard lock(mutex_);
  if (!handle_) handle_ = handle;
}

void DialogWake::wake() const {
  std::lock_guard lock(mutex_);
  if (handle_) handle_->request_repaint();
}

FileDialogRunner make_file_dialog_runner(std::shared_ptr<DialogWake> wake,
                                         std::shared_ptr<vrell::DialogPlatform> platform) {
  auto waker = std::make_shared<const std::function<void()>>([wake = std::move(wake)] { wake->wake(); });
  return FileDialogRunner(std::move(waker), std::move(platform));
}

void request_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose) {
  if (app.file_dialog.is_busy()) return;
  queue_file_dialog(app, std::move(options), std::move(purpose));
}

void queue_file_dialog(OlvenicApp& app, vrell::FileDialogRequest options, FileDialogPurpose purpose) {
  app.file_dialog.push(std::move(options), std::move(purpose));
  sync_busy(app);
}

void start_queued_file_dialog(OlvenicApp& app) {
  // No parent window: the toolkit does not hand out the main window's
  // native handles, so the dialog is not attached to it.
  app.file_dialog.start_next(vrell::MainWindowHandles{});
  sync_busy(app);
}

void poll_file_dialog(FileDialogRunner& runner) { runner.poll(); }

void update_file_dialogs(OlvenicApp& app, vrell::tk::Context& ctx) {
  app.dialog_wake->set(ctx.repaint_handle());
  poll_file_dialog(app.file_dialog);
  apply_file_dialog_answers(app);
  sync_busy(app);
}

void apply_file_dialog_answers(OlvenicApp& app) {
  for (auto& [purpose, answer] : app.file_dialog.take_answers()) {
    if (answer.kind == vrell::DialogAnswer::Kind::Error) {
      push_toast(app.messages, app.session,
                 std::string(tr("The file dialog could not be shown")) + ": " + answer.error, true);
      if (continues_guard(purpose)) drop_guard(app);
      continue;
    }
    if (answer.kind == vrell::DialogAnswer::Kind::None || answer.paths.empty()) {
      if (continues_guard(purpose)) drop_guard(app);
      continue;
    }
    apply_chosen_path(app, purpose, path_text(answer.paths.front()));
  }
}

std::string save_image_format(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // No dot, a leading dot that is the only one, and ".." have no extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return "png";
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || !is_valid_utf8(ext)) return "png";
  return ascii_lower(ext);
}

}  // namespace olv::gui
