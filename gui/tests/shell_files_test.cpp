// File dialogs, the file actions, opening and saving, and the Recent
// packages menu, on the headless application with a stand-in dialog
// platform: a dialog's worker runs only when the test lets it answer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "gui/docking/app_docking.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/file_dialogs.hpp"
#include "gui/shell/files.hpp"
#include "gui/testing/app_harness.hpp"
#include "vrell-libs/dialogs/file_dialog.hpp"
#include "vrell-libs/dialogs/native_dialogs.hpp"
#include "vrell-libs/toolkit/testing/harness.hpp"

namespace olv::gui {
namespace shell_files_test {

namespace fs = std::filesystem;
namespace tk = vrell::tk;
namespace script = tk::testing::script;
using vrell::DialogAnswer;

// Dialogs that answer when told: each started worker waits in `bodies`.
class StandInDialogs : public vrell::DialogPlatform {
 public:
  // The options and kinds are kept in step, one entry each per dialog shown, so an index names the
  // same dialog in both.
  std::vector<vrell::PlatformDialogOptions> shown;
  std::vector<vrell::FileDialogKind> kinds;
  // Read when a job runs, not when it is made; answer() can therefore decide the outcome after the
  // dialog was started.
  DialogAnswer next = DialogAnswer::none();

  // The job holds `this`, so the platform has to outlive the workers it was given.
  vrell::DialogJob make_job(vrell::FileDialogKind kind, vrell::PlatformDialogOptions options) override {
    shown.push_back(std::move(options));
    kinds.push_back(kind);
    return [this] { return next; };
  }
  // No thread is created: the body is taken over and kept, and true tells the caller that the
  // worker started. All of it then runs on the test's own thread.
  bool start_thread(std::string_view, std::move_only_function<void()>& body) override {
    bodies.push_back(std::move(body));
    return true;
  }
  // The waiting dialogs answer `answer`.
  void answer(DialogAnswer answer) {
    // Set before the bodies run, because each job returns `next` as it is at that moment.
    next = std::move(answer);
    // The list is taken out first, so a body that starts another dialog adds to a new list instead
    // of the one being walked.
    auto run = std::move(bodies);
    // A moved-from vector has no guaranteed content; clearing it makes waiting() exact again.
    bodies.clear();
    for (auto& b : run) b();
  }
  // The waiting workers end without answering.
  void vanish() { bodies.clear(); }
  std::size_t waiting() const { return bodies.size(); }

 private:
  // Destroying a body without calling it is how vanish() imitates a worker that ended with no
  // answer.
  std::vector<std::move_only_function<void()>> bodies;
};

// A folder under the system's temporary folder that lives as long as the object. The process id
// keeps parallel test runs apart, and the counter keeps folders of one run apart even when they
// share a name.
struct TempFolder {
  fs::path path;
  explicit TempFolder(std::string_view name) {
    static int count = 0;
    path = fs::temp_directory_path() /
           ("olv-files-" + std::string(name) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
    // Process ids come round again, so a folder left by an earlier run may carry the same name.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    // The error_code overload does not throw on a failed removal, which would end the program from
    // inside a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Returns a string, not a path, so the result can be appended to: `/` binds tighter than `+`,
  // and "Saved " + tmp / "a.sbs" joins the text with the whole path.
  std::string operator/(std::string_view name) const { return (path / name).string(); }
};

// Two graphs let a test move active_graph from 0 to 1 while a dialog is open.
Session two_graph_session() {
  PackageDocument doc("p");
  doc.graphs.push_back(Graph("a"));
  doc.graphs.push_back(Graph("b"));
  return Session(std::move(doc), std::make_shared<SbsLibrary>());
}

// The application with its dialog runner swapped for one over `dialogs`. A test queues a request
// through invoke() or ask(), ends it with answer() or choose(), and then reads toasts, recorded
// commands or the session.
struct Files {
  std::shared_ptr<StandInDialogs> dialogs = std::make_shared<StandInDialogs>();
  testing::AppHarness h;
  explicit Files(Session s = two_graph_session()) : h(std::move(s), UiState{}) {
    // Has to happen before the first request, since a request goes to whichever runner is in
    // place. `dialogs` is shared, so the test can still reach the platform that the runner uses.
    app().file_dialog = make_file_dialog_runner(app().dialog_wake, dialogs);
    app().ui_state.windows.home = false;
  }
  OlvenicApp& app() { return h.app(); }
  Session& session() { return app().session; }

  // Runs an action as the menu does (through the gate).
  void invoke(std::string_view id) {
    // The reply counts as a failure when it is absent or carries an "error" key. An ASSERT here
    // leaves this helper alone; the calling test goes on.
    const std::optional<Json> r = h.call("ui.menu.invoke", Json(JsonObject::from_sorted_entries({{"id", Json(id)}})));
    ASSERT_TRUE(r && r->get("error") == nullptr) << (r ? json_text(*r) : "no reply");
  }
  // The dialog queued by the last step is shown, answers, and the answer
  // is applied in the next frame.
  void answer(DialogAnswer a) {
    // The first step shows the dialog and starts its worker, the answer is then given between
    // frames, and the second step picks it up. Exactly one dialog may be waiting.
    h.step();
    ASSERT_EQ(dialogs->waiting(), 1u) << "no dialog was shown";
    dialogs->answer(std::move(a));
    h.step();
  }
  void choose(const std::string& path) { answer(DialogAnswer::chosen({path})); }
  // Goes past the menu and its gate. The default request suits tests that look at what the answer
  // does and not at the options.
  void ask(FileDialogPurpose purpose, vrell::FileDialogRequest request = vrell::FileDialogRequest()) {
    request_file_dialog(app(), std::move(request), std::move(purpose));
  }

  std::vector<std::string> toast_texts() {
    std::vector<std::string> out;
    for (const Toast& t : app().messages.toasts) out.push_back(t.text);
    return out;
  }
  // Judges the first toast with this text; a later one with the same text and the other error flag
  // is not looked at.
  bool has_toast(std::string_view text, bool error) {
    for (const Toast& t : app().messages.toasts)
      if (t.text == text) return t.error == error;
    return false;
  }
  // Lists what went through the application. A command run straight on the session with
  // execute_command is not among them, which lets tests prepare state without disturbing this
  // list.
  std::vector<std::string> command_ids() const {
    std::vector<std::string> out;
    for (const auto& c : h.commands()) out.push_back(c.id);
    return out;
  }
  // The last call with this id wins, and null means that it did not run. The pointer leads into
  // the harness's record, so read it before running or clearing commands.
  const Json* last_args(std::string_view id) const {
    const Json* found = nullptr;
    for (const auto& c : h.commands())
      if (c.id == id) found = &c.args;
    return found;
  }
  // Writes the active package to `path` directly through the engine.
  void save_to(const std::string& path) {
    ASSERT_TRUE(session().execute_command("file.save", Json(JsonObject::from_sorted_entries({{"path", Json(path)}}))));
  }
};

// A file that cannot be opened reads as empty text.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

constexpr std::string_view kNotApplied =
    "Not applied: the active graph or package changed while the file dialog was open";

// ---- the runner and the answers of other panels ----

TEST(FileDialogRunner, OnlyTheFirstPathIsUsedAndABusyRunnerDropsRequests) {
  TempFolder tmp("first");
  Files f;
  f.save_to(tmp / "one.sbs");
  f.ask({FileDialogPurpose::OpenPackage{}});
  // A second request while the first waits is dropped without a word.
  f.ask({FileDialogPurpose::LoadMesh{f.session().package.document_id}});
  EXPECT_TRUE(f.app().shell.file_dialog_busy);
  // Two paths come back although one was asked for; file.open runs once, for one.sbs, and two.sbs,
  // which was not even created, is ignored.
  f.answer(DialogAnswer::chosen({tmp / "one.sbs", tmp / "two.sbs"}));
  // The dropped request did not reach the platform at all, so it cannot appear later either.
  EXPECT_EQ(f.dialogs->shown.size(), 1u);
  EXPECT_EQ(f.command_ids(), (std::vector<std::string>{"file.open"}));
  EXPECT_EQ(json_text(*f.last_args("file.open")), json_text(Json(JsonObject::from_sorted_entries(
                                                       {{"path", Json(tmp / "one.sbs")}}))));
  EXPECT_FALSE(f.app().shell.file_dialog_busy);
  // Afterwards a request opens its dialog.
  f.ask({FileDialogPurpose::LoadMesh{f.session().package.document_id}});
  EXPECT_TRUE(f.app().shell.file_dialog_busy);
  f.answer(DialogAnswer::none());
  EXPECT_EQ(f.dialogs->shown.size(), 2u);
}

// Every case ends a Save As that a prompt is waiting on. Whatever the reason for having no path,
// the pending guard is dropped once and the save is not reported as finished; a failure adds one
// error toast, a cancel none.
TEST(FileDialogRunner, FailuresAreReportedOnceAndCancelsDoNothing) {
  struct Case {
    const char* name;
    std::function<void(StandInDialogs&)> end;
    const char* toast;  // none: no toast at all
  };
  const Case cases[] = {
      {"vanished", [](StandInDialogs& d) { d.vanish(); },
       "The file dialog could not be shown: the dialog stopped without an answer"},
      {"error", [](StandInDialogs& d) { d.answer(DialogAnswer::failed("no portal")); },
       "The file dialog could not be shown: no portal"},
      {"cancelled", [](StandInDialogs& d) { d.answer(DialogAnswer::none()); }, nullptr},
      {"empty list", [](StandInDialogs& d) { d.answer(DialogAnswer::chosen({})); }, nullptr},
  };
  for (const Case& c : cases) {
    Files f;
    int dropped = 0;
    std::vector<bool> finished;
    f.app().file_dialog_hooks.drop_pending_guard = [&](OlvenicApp&) { ++dropped; };
    f.app().file_dialog_hooks.finish_guarded_save = [&](OlvenicApp&, bool saved) { finished.push_back(saved); };
    f.ask({FileDialogPurpose::SaveAs{f.session().package.document_id, false, true}});
    // Starts the worker. Files::answer() is not used because "vanished" ends it without any
    // answer.
    f.h.step();
    c.end(*f.dialogs);
    // The second frame would bring out a report or a dropped guard that is repeated.
    f.h.run(2);
    if (c.toast) {
      EXPECT_EQ(f.toast_texts(), std::vector<std::string>{c.toast}) << c.name;
      EXPECT_TRUE(f.has_toast(c.toast, true)) << c.name;
    } else {
      EXPECT_TRUE(f.toast_texts().empty()) << c.name;
    }
    EXPECT_EQ(dropped, 1) << c.name;
    EXPECT_TRUE(finished.empty()) << c.name;
    EXPECT_TRUE(f.h.commands().empty()) << c.name;
    EXPECT_FALSE(f.app().shell.file_dialog_busy) << c.name;
  }
}

// ---- the path window, where no program can show a file dialog ----

TEST(PathWindow, TypedPathsAreReadAndRefusedInTheirWords) {
  TempFolder tmp("typed");
  fs::create_directories(tmp.path / "sub");
  { std::ofstream(tmp / "a.sbs") << "x"; }
  // Home differs from the base folder, so the cases tell the two apart: "a.sbs" starts in the
  // temporary folder, while "~/../a.sbs" goes through "sub" and back up to the same file.
  const fs::path home = tmp.path / "sub";
  using K = vrell::FileDialogKind;
  const std::string t = tmp.path.string();
  struct Case {
    K kind;
    std::string typed;
    std::string path;     // the answer, or
    std::string refused;  // why not
  };
  // Blanks around the text are cut and ".." is resolved before the check. Opening needs an
  // existing file and picking an existing folder. Saving needs an existing parent folder, so
  // "gone/new.sbs" is refused for "gone", and it accepts the existing a.sbs, because asking about
  // replacement is left to the window.
  const Case cases[] = {
      {K::OpenFile, "a.sbs", t + "/a.sbs", ""},
      {K::OpenFile, "  " + t + "/sub/../a.sbs ", t + "/a.sbs", ""},
      {K::OpenFile, "~/../a.sbs", t + "/a.sbs", ""},
      {K::OpenFile, "", "", "Type a path"},
      {K::OpenFile, "b.sbs", "", "There is no file " + t + "/b.sbs"},
      {K::OpenFiles, "sub/", "", t + "/sub is a folder: type the path of a file"},
      {K::PickFolder, "~", t + "/sub", ""},
      {K::PickFolder, "a.sbs", "", "There is no folder " + t + "/a.sbs"},
      {K::SaveFile, "~/new.sbs", t + "/sub/new.sbs", ""},
      {K::SaveFile, "a.sbs", t + "/a.sbs", ""},
      {K::SaveFile, "sub", "", t + "/sub is a folder: type the path of a file"},
      {K::SaveFile, "gone/new.sbs", "", "There is no folder " + t + "/gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto got = typed_dialog_path(c.kind, c.typed, tmp.path, home);
    if (c.refused.empty()) {
      // The message is streamed only when the assertion fails, so error() is read just when there
      // is one.
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(got->string(), c.path);
    } else {
      ASSERT_FALSE(got.has_value()) << *got;
      EXPECT_EQ(got.error(), c.refused);
    }
  }
}

// Adds the steps for the window that takes a typed path when no dialog program exists. It is read
// through the accessibility tree, as a user would meet it, and not through its state.
struct PathWindow : Files {
  using Files::Files;
  const tk::AccessNode* node(std::string_view label) { return h.toolkit().access().find_by_label(label); }
  // Null when no window shows the field, so the tests assert on it before reading its value.
  const tk::AccessNode* field() {
    for (const tk::AccessNode& n : h.toolkit().access().nodes)
      if (n.role == tk::AccessRole::TextInput && n.label == "Path") return &n;
    return nullptr;
  }
  // Whether a label shows `part`.
  bool shows(std::string_view part) {
    // Matches a part of the label's text, so a hint may stand inside a longer sentence.
    for (const tk::AccessNode& n : h.toolkit().access().nodes)
      if (n.role == tk::AccessRole::Label && n.value.find(part) != std::string::npos) return true;
    return false;
  }
  // Answers the queued dialog as the dialog worker does without a program.
  void no_program() {
    // This particular failure text is what brings up the window; another one, such as "no portal"
    // above, ends in a toast.
    answer(DialogAnswer::failed(std::string(vrell::kNoDialogProgram)));
    h.step();
  }
  // Replaces the field's text by `text` and presses Enter.
  void type(const std::string& text) {
    // Ctrl+A selects the proposed text, so the characters that follow replace it instead of being
    // added to it. Each stage gets its own frame, and the last two frames let the window act on
    // Enter and then show the result.
    const tk::Modifiers ctrl = tk::Modifiers::with_ctrl();
    h.toolkit().key(tk::Key::A, true, ctrl).key(tk::Key::A, false, ctrl);
    h.step();
    h.toolkit().text(text);
    h.step();
    h.toolkit().key(tk::Key::Enter, true).key(tk::Key::Enter, false);
    h.step();
    h.step();
  }
};

TEST(PathWindow, OpenAndSaveTakeATypedPathWhereNoDialogCanBeShown) {
  TempFolder tmp("window");
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", tmp.path.c_str(), 1);
  // HOME already names the temporary folder here, so the proposed text and every "~" stay inside
  // it.
  PathWindow f(Session::new_untitled());
  {
    // A session of its own writes b.sbs, so the tested application has neither this path nor a
    // recorded command before the file is opened.
    Session other = Session::new_untitled();
    ASSERT_TRUE(other.execute_command("file.save", Json(JsonObject::from_sorted_entries({{"path", Json(tmp / "b.sbs")}}))));
  }
  f.invoke("file.open");
  f.no_program();
  // A window says what to install and holds the home folder to type on.
  ASSERT_TRUE(f.app().path_dialog.has_value());
  EXPECT_EQ(f.app().path_dialog->title, "Open package");
  EXPECT_TRUE(f.toast_texts().empty());
  const tk::AccessNode* field = f.field();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->value, tmp.path.string() + "/");
  EXPECT_TRUE(field->focused);
  EXPECT_TRUE(f.shows("install the package zenity"));
  // The hint goes to the Console log as well, where it outlasts the window.
  EXPECT_NE(f.session().log.back().find("install the package zenity"), std::string::npos);
  // Another file action meanwhile asks for nothing.
  EXPECT_TRUE(f.app().shell.file_dialog_busy);

  // A missing file is said inside the window, which stays.
  f.type("missing.sbs");
  // The path is checked before a command is sent, so the engine hears nothing of the refused name.
  EXPECT_TRUE(f.h.commands().empty());
  ASSERT_TRUE(f.app().path_dialog.has_value());
  EXPECT_TRUE(f.shows("There is no file " + tmp / "missing.sbs"));
  // A relative name starts in the home folder.
  f.type("b.sbs");
  EXPECT_FALSE(f.app().path_dialog.has_value());
  EXPECT_EQ(f.command_ids(), (std::vector<std::string>{"file.open"}));
  EXPECT_EQ(f.session().package.path, tmp / "b.sbs");
  ASSERT_FALSE(f.app().ui_state.recent.empty());
  EXPECT_EQ(f.app().ui_state.recent.front(), tmp / "b.sbs");
  EXPECT_FALSE(f.app().shell.file_dialog_busy);

  // Save as: the proposed name follows the package's folder; Escape cancels.
  f.h.clear_commands();
  f.invoke("file.saveAs");
  f.no_program();
  ASSERT_TRUE(f.app().path_dialog.has_value());
  EXPECT_EQ(f.app().path_dialog->title, "Save package as");
  ASSERT_NE(f.field(), nullptr);
  // The folder now comes from b.sbs, the package just opened, and the name from its document plus
  // ".sbs".
  EXPECT_EQ(f.field()->value, tmp / (f.session().package.document.name + ".sbs"));
  // Escape counts as a cancelled dialog: the window goes, no command runs, and the next invoke can
  // ask again.
  f.h.toolkit().key(tk::Key::Escape, true).key(tk::Key::Escape, false);
  f.h.run(2);
  EXPECT_FALSE(f.app().path_dialog.has_value());
  EXPECT_TRUE(f.h.commands().empty());
  f.invoke("file.saveAs");
  f.no_program();
  f.type("~/saved");
  EXPECT_FALSE(f.app().path_dialog.has_value());
  // The menu action is file.saveAs, but the engine receives file.save with the path that was
  // chosen.
  EXPECT_EQ(f.command_ids(), (std::vector<std::string>{"file.save"}));
  EXPECT_TRUE(fs::is_regular_file(tmp.path / "saved.sbs"));
  EXPECT_TRUE(f.has_toast("Saved " + tmp / "saved.sbs", false));

  // A save onto a file that exists (its name once ".sbs" is added) says so
  // and replaces it only when saved again.
  { std::ofstream(tmp.path / "other.sbs") << "another program's work"; }
  f.h.clear_commands();
  f.invoke("file.saveCopyAs");
  f.no_program();
  f.type("~/other");
  ASSERT_TRUE(f.app().path_dialog.has_value());
  EXPECT_TRUE(f.h.commands().empty());
  // The check uses the final name: "~/other" was typed, and "other.sbs" is the file found to
  // exist.
  EXPECT_TRUE(f.shows(tmp / "other.sbs" + " exists: save again to replace it"));
  EXPECT_EQ(read_all(tmp.path / "other.sbs"), "another program's work");
  // The same text entered a second time is the confirmation; this time the command runs and the
  // file is replaced.
  f.type("~/other");
  EXPECT_FALSE(f.app().path_dialog.has_value());
  EXPECT_EQ(f.command_ids(), (std::vector<std::string>{"file.saveCopyAs"}));
  EXPECT_NE(read_all(tmp.path / "other.sbs"), "another program's work");
  ::setenv("HOME", old_home.c_str(), 1);
}

TEST(FileDialogRunner, SavedImagesTakeTheFormatOfTheChosenName) {
  TempFolder tmp("image");
  // The red value 0.3 has no exact 8-bit form: 0.3 * 255 is 76.5, and neither 76/255 nor 77/255
  // gives it back. It survives only in a format that stores floats.
  auto image = std::make_shared<const Image>(new_filled_image(2, 2, true, Rgba{0.3f, 0.5f, 0.7f, 1.f}));
  Files f;
  f.ask({FileDialogPurpose::SaveImage{image, false}});
  // No extension was typed, so the image is written as PNG under exactly this name; unlike a
  // package save, nothing is added to it.
  f.choose(tmp / "out");
  const std::string png = read_all(tmp / "out");
  ASSERT_GE(png.size(), 8u);
  // A PNG file starts with an eight-byte signature whose second to fourth bytes spell the format's
  // name.
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_TRUE(f.has_toast("Saved " + (tmp / "out"), false));

  f.ask({FileDialogPurpose::SaveImage{image, false}});
  // The extension is compared without regard to case, and the file keeps the capitals that were
  // chosen.
  f.choose(tmp / "X.EXR");
  const std::string exr = read_all(tmp / "X.EXR");
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(exr.data()), exr.size());
  auto decoded = codecs::decode_exr(bytes, [](std::uint64_t, std::uint64_t) -> std::expected<void, std::string> {
    return {};
  });
  ASSERT_TRUE(decoded) << decoded.error();
  ASSERT_EQ(decoded->depth, codecs::SampleDepth::F32);
  EXPECT_EQ(decoded->f32.at(0), 0.3f);  // 8 bits could not keep it

  // A folder in the way: the error shows, nothing is written.
  fs::create_directories(tmp / "dir.png");
  f.ask({FileDialogPurpose::SaveImage{image, false}});
  f.choose(tmp / "dir.png");
  ASSERT_FALSE(f.app().messages.toasts.empty());
  EXPECT_TRUE(f.app().messages.toasts.back().error);
  // The prefix alone is checked, because the rest of the message comes from the system.
  EXPECT_TRUE(f.app().messages.toasts.back().text.starts_with("I/O: ")) << f.app().messages.toasts.back().text;
  EXPECT_TRUE(fs::is_directory(tmp / "dir.png"));

  // The text after the last dot of the file name decides, in lower case. A dot in a folder name
  // ("/x.y/z") or at the start of the name (".exr") does not begin an extension, and an extension
  // that is not known falls back to png.
  const std::pair<const char*, const char*> formats[] = {
      {"out", "png"}, {"/a/b.Tga", "tga"}, {".exr", "png"}, {"..", "png"}, {"/x.y/z", "png"},
      {"a.tar.EXR", "exr"}, {"bad.\xff", "png"}, {".hidden.jpg", "jpg"},
  };
  for (const auto& [path, format] : formats) EXPECT_EQ(save_image_format(path), format) << path;
}

TEST(FileDialogRunner, StaleMeshAndInputAnswersAreRefused) {
  Files f;
  const std::uint64_t doc = f.session().package.document_id;
  // "path" holds an old value to show that the answer replaces it, while "input" travels through
  // as it was given.
  const Json args(JsonObject::from_sorted_entries({{"input", Json("mask")}, {"path", Json("old")}}));

  // Unchanged: the commands run, "path" replaced.
  f.ask({FileDialogPurpose::LoadMesh{doc}});
  // The paths need not exist: the test reads the arguments that were sent, not the outcome of the
  // command.
  f.choose("/m/a.glb");
  f.ask({FileDialogPurpose::BindGraphInput{"a", doc, 0, args}});
  f.choose("/i/b.png");
  EXPECT_EQ(json_text(*f.last_args("view.3d.loadMesh")), R"({"path":"/m/a.glb"})");
  EXPECT_EQ(json_text(*f.last_args("graph.input.bind")), R"({"input":"mask","path":"/i/b.png"})");

  // Another graph while the input's dialog is open; then another package
  // while the mesh's is open.
  f.h.clear_commands();
  f.ask({FileDialogPurpose::BindGraphInput{"a", doc, 0, args}});
  // Changed between the request and its answer, so the graph that the purpose remembers, index 0,
  // is no longer the active one.
  f.session().package.active_graph = 1;
  f.choose("/i/c.png");
  // Run straight on the session, so it makes another package active without adding to the commands
  // checked below.
  ASSERT_TRUE(f.session().execute_command("file.newPackage", Json(JsonObject{})));
  f.ask({FileDialogPurpose::LoadMesh{doc}});
  f.choose("/m/d.glb");
  EXPECT_TRUE(f.h.commands().empty());
  std::size_t refused = 0;
  // Adds one for each toast that has both the text and the error flag: one for the input and one
  // for the mesh.
  for (const Toast& t : f.app().messages.toasts) refused += t.text == kNotApplied && t.error;
  EXPECT_EQ(refused, 2u);
}

TEST(FileDialogRunner, AMeshTheReaderRefusesLeavesSceneAndMeshAndSaysWhy) {
  TempFolder tmp("mesh");
  const std::string bad = (tmp.path / "broken.obj").string();
  {
    std::ofstream out(bad, std::ios::binary);
    // The vertex has two coordinates instead of three, so reading stops on this line; the face,
    // with its corner 9, is not what the expected message names.
    out << "v 0 0\nf 1 2 9\n";
  }
  Files f;
  // An empty mesh is enough, because the check at the end compares the pointer and not the
  // contents.
  auto mesh = std::make_shared<const TriangleMesh>();
  f.session().preview_mesh = CustomPreviewMesh{"rock.obj", mesh};
  f.session().package.view_3d.scene = "cube";
  f.ask({FileDialogPurpose::LoadMesh{f.session().package.document_id}});
  f.choose(bad);
  // The command did reach the engine, so the refusal comes from reading the file and not from a
  // stale answer.
  ASSERT_NE(f.last_args("view.3d.loadMesh"), nullptr);
  EXPECT_EQ(f.session().package.view_3d.scene, "cube");
  ASSERT_TRUE(f.session().preview_mesh.has_value());
  EXPECT_EQ(f.session().preview_mesh->name, "rock.obj");
  EXPECT_EQ(f.session().preview_mesh->mesh, mesh);
  ASSERT_FALSE(f.app().messages.toasts.empty());
  const Toast& said = f.app().messages.toasts.back();
  EXPECT_TRUE(said.error);
  EXPECT_EQ(said.text, "OBJ: position parse error");
}

TEST(FileDialogRunner, ExportDestinationsFillTheWorkingCopy) {
  Files f;
  f.app().ui_state.export_settings.destination = "/kept";
  const std::pair<ExportTab, const char*> tabs[] = {{ExportTab::MaterialX, "/mx"}, {ExportTab::Olvmat, "/a.olvmat"},
                                                    {ExportTab::Batch, "/batch"}};
  // Each tab writes a field of its own, and the three answers gather in one working copy: a later
  // answer must not reset what an earlier one filled in.
  for (const auto& [tab, path] : tabs) {
    f.ask({FileDialogPurpose::ExportDestination{tab}});
    f.choose(path);
  }
  const std::optional<ExportSettings>& copy = f.app().shell.export_working_copy;
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->material.folder, "/mx");
  EXPECT_EQ(copy->material.archive, "/a.olvmat");
  EXPECT_EQ(copy->destination, "/batch");
  EXPECT_EQ(f.app().ui_state.export_settings.destination, "/kept");  // the stored settings wait for Save
}

// ---- file actions, opening and saving ----

TEST(FileActions, DialogOptionsListTheFiltersInOrder) {
  // The first argument chooses between opening and saving, the second puts the project format
  // first. The combined "All formats" entry is offered for opening only, since a save needs one
  // format.
  const vrell::FileDialogRequest open = package_dialog_options(true, false);
  ASSERT_EQ(open.filters.size(), 3u);
  EXPECT_EQ(open.filters[0].name, "All formats (*.sbs *.olvx)");
  EXPECT_EQ(open.filters[1].name, "SBS XML Package (*.sbs)");
  EXPECT_EQ(open.filters[2].name, "Olvenic Project (*.olvx)");
  EXPECT_EQ(open.kind, vrell::FileDialogKind::OpenFile);
  const vrell::FileDialogRequest save = package_dialog_options(false, true);
  ASSERT_EQ(save.filters.size(), 2u);
  EXPECT_EQ(save.filters[0].extensions, std::vector<std::string>{"olvx"});
  EXPECT_EQ(save.kind, vrell::FileDialogKind::SaveFile);
  // These options carry no proposed name; save_dialog_options below adds it.
  EXPECT_FALSE(save.file_name);

  const vrell::FileDialogRequest bitmaps = image_dialog_options(false);
  ASSERT_EQ(bitmaps.filters.size(), 14u);
  EXPECT_EQ(bitmaps.filters[7].name, "JPEG - JFIF Compliant (*.jpg *.jif *.jpeg *.jpe)");
  EXPECT_EQ(bitmaps.filters[0].extensions.size(), 16u);
  const vrell::FileDialogRequest vectors = image_dialog_options(true);
  ASSERT_EQ(vectors.filters.size(), 2u);
  EXPECT_EQ(vectors.filters[1].name, "Scalable Vector Graphics (*.svg)");

  // The proposed name: sanitised, with the archive's extension when the
  // package came from one.
  Files f;
  // A slash in a document name would be read as a folder, so it must not reach the proposed file
  // name.
  f.session().package.document.name = "a/b";
  const std::string plain = *save_dialog_options(f.app()).file_name;
  EXPECT_TRUE(plain.ends_with(".sbs") && plain.find('/') == std::string::npos) << plain;
  // The path is set by hand and no such file is read. The capitals show that the archive's
  // extension is recognised in either case.
  f.session().package.path = "/x/p.OLVX";
  const vrell::FileDialogRequest archive = save_dialog_options(f.app());
  EXPECT_TRUE(archive.file_name->ends_with(".olvx")) << *archive.file_name;
  EXPECT_EQ(archive.filters[0].name, "Olvenic Project (*.olvx)");
}

// Covers the recent list and what is announced around an opening: the order and length of the
// list, files that cannot be opened, and load warnings.
TEST(FileActions, OpeningMovesThePathToTheFrontAndAnnouncesWarnings) {
  TempFolder tmp("open");
  Files f;
  std::vector<std::string> paths;
  // One more than the list holds. After p0 to p12 are opened in turn, p12 is in front, p1 is last
  // and p0 has fallen out.
  for (int i = 0; i < 13; ++i) {
    paths.push_back(tmp / ("p" + std::to_string(i) + ".sbs"));
    f.save_to(paths.back());
  }
  for (const std::string& p : paths) open_recent_package(f.app(), p);
  ASSERT_EQ(f.app().ui_state.recent.size(), 12u);
  EXPECT_EQ(f.app().ui_state.recent.front(), paths[12]);
  EXPECT_EQ(f.app().ui_state.recent.back(), paths[1]);  // the oldest went
  // p5 is already listed, so it moves to the front instead of being entered twice.
  open_recent_package(f.app(), paths[5]);
  EXPECT_EQ(f.app().ui_state.recent.front(), paths[5]);
  EXPECT_EQ(std::count(f.app().ui_state.recent.begin(), f.app().ui_state.recent.end(), paths[5]), 1);
  EXPECT_TRUE(f.has_toast("Opened " + paths[5], false));
  // The Console lists the command's line once per opening (it was opened twice).
  const auto& log = f.session().log;
  EXPECT_EQ(std::count(log.begin(), log.end(), "Opened " + paths[5]), 2);

  // Files that are no package: the dispatcher's error, the list unchanged.
  const std::vector<std::string> before = f.app().ui_state.recent;
  for (const char* name : {"junk.sbs", "junk.olvx", "junk"}) {
    {
      std::ofstream junk(tmp / name, std::ios::binary);
      // A fixed start value gives the same bytes on every run. The unsigned arithmetic wraps by
      // definition, and the top byte of each step is written.
      std::uint32_t x = 12345;
      for (int i = 0; i < 4096; ++i) {
        x = x * 1664525u + 1013904223u;
        junk.put(static_cast<char>(x >> 24));
      }
    }
    f.app().messages.toasts.clear();
    f.invoke("file.open");
    f.choose(tmp / name);
    EXPECT_EQ(f.app().ui_state.recent, before) << name;
    // One toast and no more: the failed opening is not announced a second time by the file action.
    ASSERT_EQ(f.app().messages.toasts.size(), 1u) << name;
    EXPECT_TRUE(f.app().messages.toasts[0].error) << name;
  }

  // Three load warnings: the Console shows, the count follows the open.
  f.app().shell.run_engine = [&f](Session& s, std::string_view id, const Json& args) {
    // Wraps the application's own engine call and adds the warnings after a successful file.open,
    // so no package that really causes three warnings is needed.
    auto r = f.app().run_engine_command(id, args, false);
    if (r && id == "file.open") s.package.warnings = {"w1", "w2", "w3"};
    return r;
  };
  // toggle_panel flips the state, so it is called only when the Console is shown; its presence at
  // the end is then due to the warnings.
  if (f.app().ui_state.dock.workspace.layout.contains_panel(Panel::Console))
    toggle_panel(f.app().ui_state.dock, Panel::Console);
  ASSERT_FALSE(f.app().ui_state.dock.workspace.layout.contains_panel(Panel::Console));
  f.app().messages.toasts.clear();
  open_recent_package(f.app(), paths[0]);
  EXPECT_EQ(f.toast_texts(),
            (std::vector<std::string>{"Opened " + paths[0], "Opened with 3 warnings: see the Console"}));
  EXPECT_TRUE(f.app().ui_state.dock.workspace.layout.contains_panel(Panel::Console));
}

// The extension is added when the chosen name has none of the package extensions, compared without
// regard to case: "a" becomes "a.sbs", while "A.SBS" and "x.olvx" stay as they are.
TEST(FileActions, SaveAsAddsTheExtensionAndACopyKeepsTheRecentList) {
  TempFolder tmp("save");
  struct Case {
    const char* chosen;
    const char* written;
  };
  for (const Case& c : {Case{"a", "a.sbs"}, Case{"A.SBS", "A.SBS"}, Case{"x.olvx", "x.olvx"}}) {
    Files f;
    f.invoke("file.saveAs");
    f.choose(tmp / c.chosen);
    EXPECT_TRUE(fs::is_regular_file(tmp / c.written)) << c.chosen;
    EXPECT_EQ(f.app().ui_state.recent, std::vector<std::string>{tmp / c.written}) << c.chosen;
    EXPECT_TRUE(f.has_toast("Saved " + (tmp / c.written), false)) << c.chosen;
  }
  {
    // A device is written through under its own name, as a copy: the
    // package keeps its unsaved mark and no file, the recent list stays,
    // and a save that was to let the program quit did not happen.
    Files f;
    f.app().ui_state.recent = {"/r1"};
    // Marked by hand, so that the mark still being there afterwards shows that writing to the
    // device did not count as saving.
    f.session().package.modified = true;
    std::vector<bool> finished;
    f.app().file_dialog_hooks.finish_guarded_save = [&](OlvenicApp&, bool saved) { finished.push_back(saved); };
    f.ask({FileDialogPurpose::SaveAs{f.session().package.document_id, false, true}});
    f.h.step();
    f.choose("/dev/null");
    f.h.run(2);
    ASSERT_NE(f.last_args("file.save"), nullptr);
    // The name has no package extension, yet ".sbs" is not added: "/dev/null.sbs" would be an
    // ordinary new file.
    EXPECT_EQ(*f.last_args("file.save")->get("path"), Json("/dev/null"));
    EXPECT_TRUE(f.has_toast("Saved a copy as /dev/null", false));
    EXPECT_TRUE(f.session().package.modified);
    EXPECT_FALSE(f.session().package.path);
    EXPECT_EQ(f.app().ui_state.recent, std::vector<std::string>{"/r1"});
    // The prompt is told false although bytes were written, because the package still has unsaved
    // changes and no file.
    EXPECT_EQ(finished, std::vector<bool>{false});
  }

  Files f;
  f.app().ui_state.recent = {"/r1", "/r2"};
  f.invoke("file.saveCopyAs");
  f.choose(tmp / "copy.sbs");
  EXPECT_EQ(f.last_args("file.saveCopyAs") != nullptr, true);
  EXPECT_TRUE(fs::is_regular_file(tmp / "copy.sbs"));
  // Unlike a Save As, a copy does not become the package's file, so its path is not entered in the
  // list.
  EXPECT_EQ(f.app().ui_state.recent, (std::vector<std::string>{"/r1", "/r2"}));
  EXPECT_TRUE(f.has_toast("Saved " + (tmp / "copy.sbs"), false));
}

TEST(FileActions, SaveWritesInPlaceOnlyWithAUsablePath) {
  TempFolder tmp("inplace");
  Files f;
  f.save_to(tmp / "p.sbs");
  const auto& log = f.session().log;
  // Reads the front of the recent list when it is called, not here, so the list must have an entry
  // by then.
  const auto saved_lines = [&] { return std::count(log.begin(), log.end(), "Saved " + f.app().ui_state.recent.front()); };
  f.invoke("file.save");
  EXPECT_EQ(f.dialogs->shown.size(), 0u);
  ASSERT_FALSE(f.app().ui_state.recent.empty());
  EXPECT_TRUE(f.app().ui_state.recent.front().ends_with("p.sbs"));
  EXPECT_TRUE(f.has_toast("Saved " + f.app().ui_state.recent.front(), false));
  // The Console has the line once for this save (and once for the first).
  EXPECT_EQ(saved_lines(), 2);

  // A library package has no path to write back: Save As instead.
  f.session().package.path = "sbs://library/noise.sbs";
  f.h.clear_commands();
  f.invoke("file.save");
  // No answer is given here, so the frame that shows the queued dialog is run by hand.
  f.h.step();
  ASSERT_EQ(f.dialogs->shown.size(), 1u);
  EXPECT_EQ(f.dialogs->kinds[0], vrell::FileDialogKind::SaveFile);
  EXPECT_TRUE(f.h.commands().empty());

  // A Save As for another package activates it first; the prompt learns
  // the outcome.
  Files g;
  std::vector<bool> finished;
  g.app().file_dialog_hooks.finish_guarded_save = [&](OlvenicApp&, bool saved) { finished.push_back(saved); };
  const std::uint64_t first = g.session().package.document_id;
  // The new package becomes the active one, which leaves `first` open in the background.
  ASSERT_TRUE(g.session().execute_command("file.newPackage", Json(JsonObject{})));
  g.ask({FileDialogPurpose::SaveAs{first, false, true}}, save_dialog_options(g.app()));
  g.choose(tmp / "first");
  // Activation has to come first, because file.save writes the active package; without it the new
  // package would land in the chosen file.
  EXPECT_EQ(g.command_ids(), (std::vector<std::string>{"package.activate", "file.save"}));
  EXPECT_EQ(g.session().package.document_id, first);
  EXPECT_EQ(finished, std::vector<bool>{true});
  // No open package has this id, so nothing is saved and the waiting prompt learns false instead
  // of being left without a word.
  g.ask({FileDialogPurpose::SaveAs{987654, false, true}});
  g.choose(tmp / "gone");
  EXPECT_EQ(finished, (std::vector<bool>{true, false}));
}

// Another program wrote the package's file: Save keeps theirs and says why;
// Save As onto the file, which the dialog confirmed, replaces it.
TEST(FileActions, SaveKeepsAFileAnotherProgramWrote) {
  TempFolder tmp("theirs");
  Files f;
  f.save_to(tmp / "p.sbs");
  const std::string path = *f.session().package.path;
  // Gives the package an unsaved change, so the test can see that the refused save keeps the mark
  // and that the Save As clears it.
  ASSERT_TRUE(f.session().execute_command("graph.node.add", Json(JsonObject::from_sorted_entries({{"def", Json("uniform")}}))));
  // The file is removed and written anew under the same name, as a program that replaces files
  // would do.
  fs::remove(path);
  { std::ofstream(path) << "their package"; }
  f.invoke("file.save");
  EXPECT_EQ(read_all(path), "their package");
  EXPECT_TRUE(f.session().package.modified);
  EXPECT_TRUE(f.has_toast("`file.save`: `" + path + "` was changed by another program since it was opened or saved "
                          "here: reload it to take those changes, or use Save as (choosing this file replaces them)",
                          true));
  f.invoke("file.saveAs");
  // The same path as before: the difference is that it was chosen in the dialog, which stands for
  // agreeing to replace the file.
  f.choose(path);
  EXPECT_NE(read_all(path), "their package");
  EXPECT_FALSE(f.session().package.modified);

}

// The node last selected belongs to the package it was selected in: after
// Close all, the reopened package's Properties show its graph, not the node
// that happens to carry the same id there.
TEST(FileActions, AReopenedPackageShowsItsGraphUntilANodeIsSelected) {
  TempFolder tmp("reopen");
  Files f;
  // A node that was just added is selected, as the next check confirms, so the Properties panel
  // shows it.
  ASSERT_TRUE(f.session().execute_command("graph.node.add", Json(JsonObject::from_sorted_entries({{"def", Json("blur")}}))));
  ASSERT_EQ(f.session().package.selection.size(), 1u);
  const std::string path = tmp / "p.sbs";
  f.save_to(path);
  // Frames have to run for the panel's title to be built and the selected node to be remembered.
  f.h.run(2);
  ASSERT_NE(f.h.toolkit().access().find_by_label("Blur - Properties"), nullptr);

  f.invoke("ui.closeAll");
  f.h.run(2);
  ASSERT_FALSE(f.session().package_open);
  open_recent_package(f.app(), path);
  // Nothing is selected in the reopened package, so a "Blur" title after this point could come
  // only from the node remembered before.
  ASSERT_TRUE(f.session().package.selection.empty());
  f.h.run(2);
  EXPECT_EQ(f.h.toolkit().access().find_by_label("Blur - Properties"), nullptr);
  EXPECT_NE(f.h.toolkit().access().find_by_label("a - Properties"), nullptr);
  EXPECT_FALSE(f.app().editor_selections.last_selected_node.has_value());
}

// run_file_action answers whether the id is one of its own, not whether anything was done: the
// five ids return true without a package, while file.reload returns false and is left to others.
TEST(FileActions, ActionsWithoutAPackageAreHandledAndDoNothing) {
  Files f;
  ASSERT_TRUE(f.session().execute_command("package.closeAll", Json()));
  ASSERT_FALSE(f.session().package_open);
  for (std::string_view id : {"file.save", "file.saveAs", "file.saveCopyAs", "file.importBitmap", "file.importVector"})
    EXPECT_TRUE(run_file_action(f.app(), id)) << id;
  EXPECT_FALSE(run_file_action(f.app(), "file.reload"));
  EXPECT_FALSE(f.app().file_dialog.is_busy());
  EXPECT_TRUE(f.h.commands().empty());

  // The export action works without a package as well: it opens the export window on the Olvmat
  // tab and asks for no file.
  EXPECT_TRUE(run_file_action(f.app(), "file.exportMaterial"));
  EXPECT_TRUE(f.app().ui_state.windows.export_window);
  EXPECT_EQ(f.app().ui_state.export_tab, ExportTab::Olvmat);
}

TEST(FileActions, ImportsGoToTheGraphOrFolderTheyWereAskedFor) {
  Files f;
  const std::uint64_t doc = f.session().package.document_id;
  f.invoke("file.importBitmap");
  f.choose("/img/a.png");
  // The file does not exist, and this error is the proof that the import ran with the chosen path.
  EXPECT_TRUE(f.has_toast("`file.importBitmap`: /img/a.png: No such file or directory (os error 2)", true));

  f.invoke("file.importBitmap");
  f.session().package.active_graph = 1;
  f.choose("/img/b.png");
  // The counterpart of the check above: had the import run, this error would be there. The answer
  // was turned away because graph 1 is now active.
  EXPECT_FALSE(f.has_toast("`file.importBitmap`: /img/b.png: No such file or directory (os error 2)", true));
  EXPECT_TRUE(f.has_toast(kNotApplied, true));

  f.h.clear_commands();
  f.invoke("file.importVector");
  ASSERT_EQ(f.dialogs->shown.size(), 3u);
  // Two filters mark the vector variant; the bitmap dialog has fourteen.
  EXPECT_EQ(f.dialogs->shown[2].filters.size(), 2u);
  f.choose("/img/logo.svg");
  // The vector import goes to a folder of a named document and not to a graph, so it activates
  // that package first, even though it is the active one already.
  EXPECT_EQ(f.command_ids(), (std::vector<std::string>{"package.activate", "file.importVector"}));
  EXPECT_EQ(json_text(*f.last_args("package.activate")), R"({"document":)" + std::to_string(doc) + "}");
  EXPECT_EQ(json_text(*f.last_args("file.importVector")), R"({"folder":"Resources","path":"/img/logo.svg"})");
}

TEST(FileActions, TheDocumentsFolderIsRelativeWithoutAHome) {
  // Keeps one environment variable and puts it back when the test ends, also after a failure.
  // `old` stays empty for a variable that was not set, which is then unset again and not left as
  // empty text.
  struct Env {
    const char* name;
    std::optional<std::string> old;
    explicit Env(const char* n) : name(n) {
      if (const char* v = std::getenv(n)) old = v;
    }
    ~Env() {
      if (old) ::setenv(name, old->c_str(), 1);
      else ::unsetenv(name);
    }
  } profile("USERPROFILE"), home("HOME");
  ::unsetenv("USERPROFILE");
  ::unsetenv("HOME");
  // With neither variable set the path starts at ".". Below, HOME is used once it is set, and
  // USERPROFILE takes precedence over it when both are.
  EXPECT_EQ(documents_folder("autosave"), fs::path(".") / "Documents" / "Olvenic" / "autosave");
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(documents_folder("x"), fs::path("/h/Documents/Olvenic/x"));
  ::setenv("USERPROFILE", "/u", 1);
  EXPECT_EQ(documents_folder("x"), fs::path("/u/Documents/Olvenic/x"));
}

// ---- the Recent packages menu ----

struct Menu : Files {
  using Files::Files;
  const tk::AccessNode* node(std::string_view label) { return h.toolkit().access().find_by_label(label); }
  void click(std::string_view label) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    // The press goes to the centre of the item's rectangle, so the item has to be on screen in the
    // current tree.
    frames(script::click(n->rect.center()));
  }
  void hover(std::string_view label) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    // The two empty frames after the move give the submenu time to open under a resting pointer.
    frames({script::move(n->rect.center()), {}, {}});
  }
  // A script is a list of frames, each a list of events: all events of one entry are pushed before
  // the step that handles them, and an empty entry is a frame without input.
  void frames(const tk::testing::Script& s) {
    for (const auto& events : s) {
      for (const tk::Event& e : events) h.toolkit().push(e);
      h.step();
    }
  }
  void open_recent() {
    // Brings the menu bar up to date with state that the test changed since the last frame.
    h.step();
    click("File");
    h.step();
    hover("Recent packages");
  }
  // The items of the menu that holds `first`, top to bottom.
  std::vector<std::string> items_beside(std::string_view first) {
    // Items of one menu share a parent in the tree, so comparing parents leaves out the menu bar
    // and other open menus. An empty result means that `first` is not shown.
    const tk::AccessNode* n = node(first);
    if (n == nullptr) return {};
    std::vector<std::string> out;
    for (const tk::AccessNode& a : h.toolkit().access().nodes)
      if (a.parent == n->parent) out.push_back(a.label);
    return out;
  }
};

TEST(RecentPackagesMenu, ListsThePathsThenClear) {
  Menu m;
  m.h.step();
  m.click("File");
  const tk::AccessNode* entry = m.node("Recent packages");
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->enabled);  // nothing stored yet

  std::vector<std::string> paths;
  for (int i = 0; i < 12; ++i) paths.push_back("/recent/p" + std::to_string(i) + ".sbs");
  // Set while the File menu is open: the entry has to become enabled in the next frame without
  // reopening the menu.
  m.app().ui_state.recent = paths;
  m.h.step();
  ASSERT_TRUE(m.node("Recent packages")->enabled);
  m.hover("Recent packages");
  std::vector<std::string> expected = paths;
  expected.push_back("");  // the separator
  expected.push_back("Clear recent packages");
  EXPECT_EQ(m.items_beside(paths[0]), expected);

  m.click("Clear recent packages");
  EXPECT_TRUE(m.app().ui_state.recent.empty());
  m.h.step();
  EXPECT_EQ(m.node(paths[0]), nullptr);  // the menus closed
  m.click("File");
  // Clearing the list takes the entry back to the disabled state it started in.
  EXPECT_FALSE(m.node("Recent packages")->enabled);
}

TEST(RecentPackagesMenu, AClickedPathOpensAndComesFirst) {
  TempFolder tmp("menu");
  Menu m;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) {
    paths.push_back(tmp / ("m" + std::to_string(i) + ".sbs"));
    m.save_to(paths.back());
  }
  // Set directly, because save_to writes through the engine; this fixes the order before the
  // click.
  m.app().ui_state.recent = paths;
  m.open_recent();
  m.click(paths[2]);
  EXPECT_EQ(json_text(*m.last_args("file.open")), R"({"path":")" + paths[2] + "\"}");
  m.open_recent();
  // m2 moved to the front and the others kept their order. The empty label is the separator.
  EXPECT_EQ(m.items_beside(paths[2]),
            (std::vector<std::string>{paths[2], paths[0], paths[1], paths[3], "", "Clear recent packages"}));

  // A path that no longer opens: the error shows, the list stays, the menu closes.
  fs::remove(paths[3]);
  m.app().messages.toasts.clear();
  m.click(paths[3]);
  // The failed path keeps its place: it is neither removed nor moved to the front.
  EXPECT_EQ(m.app().ui_state.recent.back(), paths[3]);
  EXPECT_EQ(m.app().messages.toasts.size(), 1u);
  m.h.step();
  EXPECT_EQ(m.node(paths[3]), nullptr);

  // Held by a window: disabled although paths are stored.
  m.app().ui_state.windows.about = true;
  m.h.step();
  m.click("File");
  ASSERT_NE(m.node("Recent packages"), nullptr);
  // The About window is enough to disable the entry, although the recent list still holds four
  // paths.
  EXPECT_FALSE(m.node("Recent packages")->enabled);
}

}  // namespace shell_files_test
}  // namespace olv::gui
