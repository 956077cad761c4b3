#pragma once
// The application shell: opens the main window, runs the frame loop and
// calls the application through a fixed table of operations. Per frame, in
// this order: the raw-input hook, logic, ui; then the shell draws, answers
// screenshots and runs the viewport commands. Extra OS windows are drawn
// inside ui, when it shows them, each after its own input hook. Every auto-save interval and
// once at exit it calls save and writes the settings store; at exit then
// on exit.
#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vrell-libs/toolkit/paint/damage.hpp"
#include "vrell-libs/toolkit/shell_sdl/frame.hpp"
#include "vrell-libs/toolkit/shell_sdl/settings.hpp"

namespace vrell::tk {

class App {
 public:
  virtual ~App() = default;
  // Before the frame starts: may append events to the frame's raw input.
  virtual void raw_input_hook(Context& ctx, RawInput& raw) { (void)ctx, (void)raw; }
  // The same for an extra OS window, before its own frame (its context).
  virtual void viewport_input_hook(ViewportId viewport, Context& ctx, RawInput& raw) {
    (void)viewport, (void)ctx, (void)raw;
  }
  virtual void logic(Context& ctx, Frame& frame) { (void)ctx, (void)frame; }
  virtual void ui(Context& ctx, Frame& frame) = 0;
  // After a window's frame ended, before it is drawn: sees the frame's
  // output (e.g. to publish its accessibility tree).
  virtual void frame_output(ViewportId viewport, const FullOutput& out) { (void)viewport, (void)out; }
  // A window's frame was painted and swapped: what it painted (where its
  // shapes differ from the frame before, or the whole window). A frame that
  // paints what the last painted one painted is not painted again (pointer
  // motion that changes nothing shown), unless the window system asked for
  // it (exposed, resized, shown) or a screenshot is due.
  virtual void frame_painted(ViewportId viewport, const Damage& painted) { (void)viewport, (void)painted; }
  virtual void save(SettingsStore& store) { (void)store; }
  virtual void on_exit() {}
  // The window system went away (the X server ended): the program ends now,
  // with no further frame, save or exit call. Called on the frame thread,
  // between or inside frames, for whatever must not be lost.
  virtual void on_display_lost() {}
  // Seconds between saves.
  virtual double auto_save_interval() const { return 30.0; }
  // Premultiplied RGBA in 0..1 the window is cleared to before drawing.
  virtual std::array<float, 4> clear_color() const { return {8.f / 255.f, 8.f / 255.f, 8.f / 255.f, 180.f / 255.f}; }
  // Whether the toolkit's own remembered state is saved with the settings.
  virtual bool persist_toolkit_memory() const { return true; }
};

// RGBA bytes, row-major, 4 a pixel.
struct IconData {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct NativeOptions {
  // Application name; also the window's application id and the folder of
  // the default settings file.
  std::string app_name = "app";
  ViewportBuilder viewport;
  std::shared_ptr<const IconData> icon;
  // Where the settings live; none: the default location for `app_name`.
  std::optional<std::filesystem::path> settings_path;
  // Off: no settings store at all (nothing read, nothing written).
  bool persistence = true;
  bool vsync = true;
  // Extra OS windows; off makes `show_viewport_immediate` report false so
  // the application embeds their content. They draw through the main
  // context (a nested viewport frame each: input and paint of their own,
  // everything else shared).
  bool native_viewports = true;
  // While an in-app drag carries a payload, the window under the pointer
  // is sent the pointer's moves and release too. Off for an application
  // whose input hooks route such drags between its windows themselves.
  bool forward_payload_drags = true;
  // Publish every window's accessibility tree on the desktop's
  // accessibility bus (when the toolkit was built with it and a session bus
  // is there; NO_AT_BRIDGE=1 turns it off too).
  bool accessibility = true;
};

// What the app creator gets: the settings store (none when the shell
// keeps no settings), the toolkit context and a repaint handle that other
// threads may use.
struct CreationContext {
  Context& ctx;
  SettingsStore* storage;
  RepaintHandle repaint;
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// A running shell, for programs that drive the loop themselves (tests,
// benchmarks). `run_native` is `start` + `run`.
class ShellFrame;

class Shell {
 public:
  // Opens the main window and its GL context and creates the app. Fails
  // with a text (no display, no GLES 3, a window that cannot open).
  static std::expected<std::unique_ptr<Shell>, std::string> start(NativeOptions options, const AppCreator& creator);
  ~Shell();

  // Collects the pending window-system events and runs one frame.
  void run_frame();
  // Waits until a frame is due (input, a repaint request, a timer, a
  // screenshot to deliver) or `max_seconds` passed; true when a frame is
  // due, false when the time ran out first.
  bool wait(double max_seconds);
  // Frames until the main window closes; then save, flush, on exit.
  void run();
  // Ends the app: save, on exit, destroy. Called by the destructor.
  void shut_down();

 private:
  friend class ShellFrame;
  struct Impl;
  explicit Shell(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Runs the app until its main window closes. Fails with the shell's own
// description when the window or its GPU context cannot start.
std::expected<void, std::string> run_native(NativeOptions options, const AppCreator& creator);

}  // namespace vrell::tk
