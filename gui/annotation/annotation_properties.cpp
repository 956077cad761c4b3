/*
 * Finds the selected annotation by id in the lists read from the session and draws the text fields
 * for its kind inside a property section. The fields work on strings passed by value, so typing
 * alters a copy. A reported change is packed with the id into JSON arguments and run as a document
 * command, and this is the only way an edit leaves the panel.
 */
#include "gui/annotation/annotation_properties.hpp"

#include <algorithm>
#include <utility>

#include "core/json.hpp"
#include "engine/session.hpp"
#include "gui/annotation/frame_properties.hpp"
#include "gui/i18n/i18n.hpp"
#include "gui/property/property_section.hpp"
#include "gui/shell/app_shell.hpp"
#include "gui/shell/dispatch.hpp"
#include "vrell-libs/toolkit/layout/ui.hpp"
#include "vrell-libs/toolkit/widgets/widgets.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

namespace annotation_properties_detail {

// The result points into `list` and is valid only as long as that vector is alive and unchanged.
// It is null for an unknown id, and the first match wins among equal ids.
template <class T>
const T* find_annotation(const std::vector<T>& list, std::uint64_t id) {
  const auto it = std::ranges::find(list, id, &T::id);
  return it != list.end() ? &*it : nullptr;
}

// "Description" over a multi-line field of the available width on `text`.
tk::TextEditOutput description_field(tk::Ui& ui, std::string& text, int rows, std::string_view name,
                                     std::string_view key, bool focus) {
  tk::label(ui, tr("Description"));
  tk::TextEdit field = tk::TextEdit::multi(text, rows);
  field.desired_width = ui.available_width();
  field.role = tk::AccessRole::TextInput;
  field.label = std::string(name);
  field.id = ui.make_id(key);
  field.request_focus = focus;
  return field.show(ui);
}

// Sends the id and a single member, so the command carries no value for anything else. The
// command's result is dropped here, so a failed edit is not reported by the panel.
void edit_annotation(AppShell& app, std::string_view command, std::uint64_t id, std::string_view member,
                     std::string text) {
  JsonObject args;
  args.insert_or_assign("id", Json(id));
  args.insert_or_assign(std::string(member), Json(std::move(text)));
  (void)run_document_command(app, command, Json(std::move(args)));
}

}  // namespace annotation_properties_detail

void pin_properties(tk::Ui& ui, std::string name, AppShell& app, std::uint64_t pin) {
  using namespace annotation_properties_detail;
  ui.add_space(3.f);
  // The request is reset before the field is drawn, so it is served once. If it stayed set, the
  // field would ask for the focus again on each draw and pull it back from wherever the user went.
  const bool focus = app.pin_focus_request == pin;
  if (focus) app.pin_focus_request.reset();
  const tk::TextEditOutput out = description_field(ui, name, 4, "Navigation Pin description", "pin-description", focus);
  if (out.response.changed) edit_annotation(app, "graph.pin.edit", pin, "description", std::move(name));
  // This comes after the edit above: when one draw reports both a last change and the lost focus,
  // the change still belongs to the gesture being closed.
  if (out.response.lost_focus) app.session.finish_edit_gesture();
  ui.add_space(6.f);
}

void comment_properties(tk::Ui& ui, std::string text, AppShell& app, std::uint64_t comment) {
  using namespace annotation_properties_detail;
  ui.add_space(3.f);
  if (description_field(ui, text, 8, "Comment description", "comment-description", false).response.changed)
    edit_annotation(app, "graph.comment.edit", comment, "text", std::move(text));
  ui.add_space(6.f);
}

void annotation_properties(AppShell& app, tk::Ui& ui, const AnnotationRef& annotation) {
  using namespace annotation_properties_detail;
  // `annotations` owns the records that `f`, `c` and `p` point to, and the section bodies capture
  // those pointers by reference. It therefore has to stay in scope until the sections have been
  // drawn.
  const auto annotations = app.session.canvas_annotations(app.session.package.annotation_canvas);
  if (!annotations) return;
  const std::uint64_t id = annotation.id;
  // Ids are looked up only in the list of the annotation's own kind, and each case returns even
  // when the lookup finds nothing.
  switch (annotation.kind) {
    case AnnotationRef::Kind::Frame:
      if (const Frame* f = find_annotation(annotations->frames, id))
        property_section(ui, "Parameters", "frame-parameters", [&](tk::Ui& body) {
          frame_properties(body, f->title, f->title_visible, f->description, f->color, app, id);
        });
      return;
    case AnnotationRef::Kind::Comment:
      if (const Comment* c = find_annotation(annotations->comments, id))
        property_section(ui, "Parameters", "comment-parameters",
                         [&](tk::Ui& body) { comment_properties(body, c->text, app, id); });
      return;
    case AnnotationRef::Kind::Pin:
      if (const Pin* p = find_annotation(annotations->pins, id))
        property_section(ui, "Parameters", "pin-parameters",
                         [&](tk::Ui& body) { pin_properties(body, p->name, app, id); });
      return;
  }
}

}  // namespace olv::gui
