/*
 * Takes the program from its command line to a running window and an exit status. gui_main parses
 * the arguments, prepares the process, builds the session and passes it to the toolkit through a
 * creator callback, from which create_app moves it into the app. The session is built before there
 * is a window, so its outcome travels along as data: a notice for a toast, a path for the recent
 * list and flags for the first view. Failures are written as lines starting with "olvenic: ", and
 * a window that can't run also brings up a dialog.
 */
#include "gui/shell/startup.hpp"

#include <unistd.h>

#include <cstdlib>

#include "engine/commands/file_commands.hpp"
#include "engine/package_paths.hpp"
#include "engine/sbs_library_folder.hpp"
#include "formats/codecs/bitmap_codecs.hpp"
#include "formats/files/atomic_write.hpp"
#include "gui/control/control_server.hpp"
#include "gui/control/panic_guard.hpp"
#include "vrell-libs/toolkit/shell_sdl/message_dialog.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"
#include "vrell-libs/toolkit/text/font_text.hpp"
#include "vrell-libs/update/self_update.hpp"

namespace olv::gui {

namespace tk = vrell::tk;

// Shows the first 7 characters of the revision; a shorter one is shown whole, since substr stops
// at the end.
std::string version_line(const BuildInfo& build) {
  return "Olvenic " + std::string(build.version) + " (" + std::string(build.revision.substr(0, 7)) + " " +
         std::string(build.date) + ")";
}

std::string help_text(const BuildInfo& build) {
  return version_line(build) + "\n\nUsage: olvenic [package.sbs] [--control <port>] [--empty]\n";
}

// Accepts decimal digits with one optional leading '+': "+8080" gives 8080 and "0080" gives 80,
// while "", "+", "-1" and "80a" give none. Zero is accepted.
std::optional<std::uint16_t> parse_control_port(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Tested after each digit, so the value before a multiplication is at most 65535 and the
    // result at most 655359, which can't overflow 32 bits however long the text is. "65536" is
    // refused at its last digit.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

// Reads from left to right and stops at the first argument that ends the run, so an error before
// "--help" wins over the help text. Of several package paths the last one counts.
std::variant<StartOptions, StartExit> parse_start_options(std::span<const std::string_view> args,
                                                          const BuildInfo& build) {
  // Status 2 marks a wrong command line; gui_main returns 1 when the window fails.
  const auto argument_error = [](std::string message) { return StartExit{2, {}, "olvenic: " + message + "\n"}; };
  StartOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "-V" || a == "--version") return StartExit{0, version_line(build) + "\n", {}};
    if (a == "-h" || a == "--help") return StartExit{0, help_text(build), {}};
    if (a == "--control") {
      if (i + 1 == args.size()) return argument_error("--control needs a port");
      // The next argument is taken as the port whatever it looks like: "--control --help" reports
      // an invalid port and shows no help.
      const std::string_view value = args[++i];
      const std::optional<std::uint16_t> port = parse_control_port(value);
      if (!port) return argument_error("invalid port `" + std::string(value) + "`");
      options.control_port = port;
      continue;
    }
    if (a == "--empty") continue;
    if (a.starts_with('-')) return argument_error("unknown option `" + std::string(a) + "`");
    options.package_path = std::string(a);
  }
  return options;
}

std::unique_ptr<OlvenicApp> create_app(StartupState state, tk::CreationContext& cc, std::FILE* notices) {
  // The toolkit's own fonts (DejaVu text and the drawn icons); without them
  // every glyph is a placeholder box. A font file that cannot be read is
  // left out and said so.
  const tk::text::LogFn font_log = [notices](tk::text::LogLevel level, std::string_view line) {
    // `notices` may be null, which silences the font messages; levels other than Warning are
    // dropped as well.
    if (notices == nullptr || level != tk::text::LogLevel::Warning) return;
    std::fprintf(notices, "olvenic: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(notices);
  };
  cc.ctx.set_text_backend(std::make_shared<tk::text::FontText>(tk::text::FontDefinitions::defaults(font_log), font_log));
  // The real install-kind detection, self-update run and records behind the
  // updater (tests put their own there).
  vrell::update::install_self_update_backend();
  std::unique_ptr<OlvenicApp> app = OlvenicApp::create(cc, std::move(state.session));
  // With autosave offers waiting, the home window stays as it is even when a package was named.
  if (state.package_given && app->autosave.offers.empty()) app->ui_state.windows.home = false;
  // A package named on the command line is framed, unless its graph is the
  // one the stored camera was left on (`take_stored_graph_camera`).
  if (state.package_given) app->ui_state.transient.frame_whole_graph = true;
  app->window_buttons = std::move(state.title_bar);
  app->check_updates_at_start = state.check_updates_at_start;
  // Normal runs report a self-update of the previous run (and check once)
  // at start; runs under --control or OLVENIC_NO_PREFS do not.
  app->updater.check_at_start = state.check_updates_at_start;
  if (!state.update_icon.empty()) app->update_identity.icon = state.update_icon;
  // These steps need the app to exist: the recent list is in its UI state, and the toast goes to
  // its messages and the session it now owns.
  if (state.recent) remember_recent(app->ui_state, *state.recent);
  if (state.notice) push_toast(app->messages, app->session, std::move(*state.notice), state.notice_error);
  if (state.control_port) app->control_requests = start_control_server(*state.control_port, cc.repaint, notices);
  return app;
}

// Returns a usable session in every case. On failure that is the untitled one, with the reason
// both written to `err` and kept as an error notice for the window.
StartupSession startup_session(const std::optional<std::string>& path, std::FILE* err) {
  StartupSession out{Session::new_untitled()};
  if (!path) return out;
  Session& session = out.session;
  // Remembered before anything is opened, because comparing ids afterwards is how the code tells
  // whether another package became the active one.
  const std::uint64_t untitled = session.package.document_id;
  const std::string given = path->empty() ? *path : canonical_path_text(*path);
  const auto failed = [&](const std::string& why) {
    const std::string line = "olvenic: could not open " + *path + ": " + why + "\n";
    std::fwrite(line.data(), 1, line.size(), err);
    std::fflush(err);
    out.notice = "Could not open " + *path + ": " + why;
    out.notice_error = true;
  };
  std::error_code ec;
  const std::filesystem::path file(given);
  // A new package is made for a missing file just when the path is not a URL, already has the
  // package extension and lies in an existing folder. If the existence test itself fails, `ec` is
  // set and the path goes to the normal open below, which reports the reason.
  if (!given.empty() && !is_url_reference(given) && with_sbs_extension(given) == given &&
      !std::filesystem::exists(file, ec) && !ec && std::filesystem::is_directory(file.parent_path(), ec)) {
    // A new file in an existing folder: the untitled package starts there.
    JsonObject args;
    args.insert_or_assign("path", Json(given));
    auto saved = session.execute_command("file.save", Json(std::move(args)));
    if (!saved) {
      failed(saved.error().text());
      return out;
    }
    const Json* at = saved->get("path");
    // The save's own answer is preferred, as it names where the file was written; the given path
    // is the fallback.
    const std::string where = at != nullptr && at->is_string() ? std::string(*at->if_string()) : given;
    out.package_given = true;
    out.recent = where;
    out.notice = where + " does not exist yet: the new package is saved there";
    return out;
  }
  if (auto opened = open_package_at_path(session, given); !opened) {
    failed(opened.error().text());
    return out;
  }
  // True when the open made another document active. If the untitled package is still the active
  // one, this stays false and the close below is skipped.
  out.package_given = session.package.document_id != untitled;
  out.recent = given;
  // The file takes the place of the untouched start-up package.
  if (session.package.document_id != untitled) {
    JsonObject args;
    args.insert_or_assign("document", Json(untitled));
    (void)session.dispatch_command("package.close", Json(std::move(args)));
  }
  return out;
}

// Returns null for an icon it can't use: undecodable data, a side of 0 or over 4096 pixels, or
// samples that aren't 8 bits. Otherwise the result is RGBA, 4 bytes a pixel.
std::shared_ptr<const tk::IconData> decode_icon(std::span<const std::uint8_t> png) {
  auto bitmap = codecs::decode_png(png, [](std::uint64_t w, std::uint64_t h) -> std::expected<void, std::string> {
    if (w == 0 || h == 0 || w > 4096 || h > 4096) return std::unexpected(std::string("icon size"));
    return {};
  });
  if (!bitmap || bitmap->depth != codecs::SampleDepth::U8 || bitmap->channels == 0) return nullptr;
  auto icon = std::make_shared<tk::IconData>();
  icon->width = bitmap->width;
  icon->height = bitmap->height;
  // Widened before multiplying, so the product is computed in size_t. The length test below then
  // makes sure that the loop stays inside the decoded bytes.
  const std::size_t n = static_cast<std::size_t>(bitmap->width) * bitmap->height;
  const std::uint32_t ch = bitmap->channels;
  if (bitmap->u8.size() < n * ch) return nullptr;
  icon->rgba.resize(n * 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = bitmap->u8.data() + i * ch;
    // One or two channels mean grey, so the first sample fills red, green and blue. The
    // two-channel pixel {200, 128} becomes {200, 200, 200, 128}, and the three-channel {10, 20,
    // 30} becomes {10, 20, 30, 255}.
    const bool grey = ch <= 2;
    icon->rgba[i * 4 + 0] = p[0];
    icon->rgba[i * 4 + 1] = grey ? p[0] : p[1];
    icon->rgba[i * 4 + 2] = grey ? p[0] : p[2];
    icon->rgba[i * 4 + 3] = ch == 2 ? p[1] : ch == 4 ? p[3] : 255;
  }
  return icon;
}

tk::NativeOptions window_options(bool own_title_bar, std::span<const std::uint8_t> icon_png,
                                 std::filesystem::path settings) {
  tk::NativeOptions o;
  o.app_name = "Olvenic";
  o.viewport.title = "Olvenic";
  o.viewport.app_id = "Olvenic";
  o.viewport.inner_size = tk::Vec2{1600.f, 960.f};
  o.viewport.min_inner_size = tk::Vec2{960.f, 600.f};
  // The system's frame and the app's own title bar exclude each other; with both the window would
  // have two.
  o.viewport.decorations = !own_title_bar;
  o.icon = decode_icon(icon_png);
  o.settings_path = std::move(settings);
  // The dock's input hooks carry drags of panel content between its windows.
  o.forward_payload_drags = false;
  return o;
}

std::string start_failure_message(std::string_view error) {
  return "Olvenic's window could not start or stopped with an error: " + std::string(error) +
         "\n\nIf this keeps happening, updating the graphics driver often fixes it.";
}

void report_start_failure(std::string_view error) {
  // The answer (or that no dialog could be shown) changes nothing.
  (void)tk::show_message_dialog("Olvenic", start_failure_message(error), tk::MessageLevel::Error);
}

int gui_main(std::span<const std::string_view> args, const BuildInfo& build, std::span<const std::uint8_t> icon_png,
             std::span<const std::uint8_t> update_icon_png) {
  auto parsed = parse_start_options(args, build);
  // Version, help and argument errors end here, before handlers are installed, a session is made
  // or a window is opened.
  if (auto* exit = std::get_if<StartExit>(&parsed)) {
    std::fwrite(exit->out.data(), 1, exit->out.size(), stdout);
    std::fwrite(exit->err.data(), 1, exit->err.size(), stderr);
    std::fflush(stdout);
    return exit->status;
  }
  StartOptions options = std::move(std::get<StartOptions>(parsed));

  install_panic_report();
  fail_writes_past_the_file_size_limit();
  use_sbs_library_folder();
  StartupSession started = startup_session(options.package_path);
  std::optional<vrell::ButtonLayout> title_bar = vrell::detect_title_bar("OLVENIC");
  // Only the variable's presence counts, so an empty value or "0" also turns preferences off.
  const bool no_prefs = std::getenv("OLVENIC_NO_PREFS") != nullptr;
  tk::NativeOptions native =
      window_options(title_bar.has_value(), icon_png, tk::settings_path_for("Olvenic", "olvenic", "OLVENIC_NO_PREFS"));

  // The creator runs once; the state it consumes waits here until then.
  auto state = std::make_shared<std::optional<StartupState>>(StartupState{
      std::move(started.session), std::move(title_bar), options.control_port, !options.control_port && !no_prefs,
      update_icon_png, started.package_given, std::move(started.recent), std::move(started.notice),
      started.notice_error});
  // The shared pointer lets the callback be copied, although the state can be consumed just once.
  // The state is moved out and reset before the app is built, so a second call finds it empty and
  // returns null.
  const tk::AppCreator creator = [state](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
    if (!*state) return nullptr;
    StartupState taken = std::move(**state);
    state->reset();
    return create_app(std::move(taken), cc);
  };
  auto ran = tk::run_native(std::move(native), creator);
  if (ran) return 0;
  // Written and flushed before the dialog, so the reason is on the error stream even if the dialog
  // can't be shown or stays open.
  const std::string line = "olvenic: " + ran.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  report_start_failure(ran.error());
  return 1;
}

}  // namespace olv::gui
