#pragma once
// The end-to-end client: starts a program as a child process, talks to the
// GUI's control server and checks what the window shows.
//
// Nothing here sleeps or waits a fixed time: every wait is on a reply, on a
// line of the child's standard error or on the child's end, each bounded by
// a generous limit so that a hung program fails the test instead of hanging
// the suite. Children are ended by their process id (SIGKILL, then reaped)
// when their owner goes, also when a test fails half-way, and they die with
// the test process should it crash.
#include <sys/types.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.hpp"

namespace olv::e2e {

using Clock = std::chrono::steady_clock;

// How long a reply, a start or an end may take before the test gives up
// (software rendering on a loaded machine is slow, never this slow).
inline constexpr std::chrono::seconds kPatience{90};

// A fresh folder of its own under the system's temporary directory, removed
// with everything in it when dropped.
class TempDir {
 public:
  explicit TempDir(std::string_view tag);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// How a child ended: its exit code, or the signal that killed it.
struct ExitStatus {
  bool exited = false;
  int code = -1;    // when exited
  int signal = 0;   // when killed by a signal
  bool operator==(const ExitStatus&) const = default;
  std::string describe() const;
};
inline ExitStatus exited_with(int code) { return ExitStatus{true, code, 0}; }
inline void PrintTo(const ExitStatus& s, std::ostream* os) { *os << s.describe(); }

struct ProcessOptions {
  // argv[0] is the program's path (not looked up on PATH).
  std::vector<std::string> argv{};
  // Changes to this process's environment: a value sets the variable,
  // nothing removes it.
  std::map<std::string, std::optional<std::string>> env{};
  // Working folder; empty keeps this process's.
  std::filesystem::path cwd{};
};

// A running child with its standard output and error collected as they
// come (standard input is the null device).
class Process {
 public:
  static std::expected<std::unique_ptr<Process>, std::string> start(const ProcessOptions& options);
  // Kills the child if it still runs, reaps it and stops the reader.
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  // The first complete line of standard error that starts with `prefix`
  // (without the line end). Waits for it; nothing when the child closed its
  // standard error, or the time ran out, without writing one.
  std::optional<std::string> wait_for_err_line(std::string_view prefix, Clock::time_point deadline);
  // Waits until both output streams are closed (the child and whatever it
  // started have ended them), or the time ran out.
  bool wait_for_output_end(Clock::time_point deadline);
  void send_signal(int sig);
  // Waits for the child to end and reaps it; nothing when the time ran out.
  std::optional<ExitStatus> wait(Clock::time_point deadline);
  // Whether the child was reaped already.
  bool reaped() const { return status_.has_value(); }

 private:
  Process() = default;
  void read_loop();

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::optional<ExitStatus> status_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::string out_;
  std::string err_;
  bool streams_closed_ = false;
  std::thread reader_;
};

// Runs a program to its end (limit: kPatience) and returns what it wrote.
struct Ran {
  ExitStatus status;
  std::string out;
  std::string err;
};
Ran run_to_end(const ProcessOptions& options);
// Waits for a started child's end (limit: kPatience) and what it wrote; to
// run several at once, start them all first.
Ran finish(Process& process);

// One connection to a control server, signed in.
class ControlConnection {
 public:
  // Connects to 127.0.0.1:port and signs in with `token`.
  static std::expected<ControlConnection, std::string> open(std::uint16_t port, std::string_view token);
  ControlConnection(ControlConnection&& other) noexcept;
  ControlConnection& operator=(ControlConnection&& other) noexcept;
  ~ControlConnection();

  // Sends one request and returns its reply object; an error text when the
  // connection failed, the reply was no JSON object or its "id" was not the
  // request's.
  std::expected<Json, std::string> request(std::string_view method, const Json& params);
  // The raw line exchange, for protocol-level checks.
  std::expected<void, std::string> send_line(std::string_view line);
  std::expected<std::string, std::string> read_line(Clock::time_point deadline);

 private:
  explicit ControlConnection(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::uint64_t next_id_ = 1;
  std::string buffered_;
};

// A control reply taken apart.
struct Reply {
  bool ok = false;
  Json result;
  std::string error;  // the reply's "error", or what went wrong on the way
};

// A point on the screen, in points.
struct Point {
  double x = 0;
  double y = 0;
};

// A rectangle of a capture, in pixels.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  // "#rrggbb".
  static Rgb hex(std::string_view text);
  std::string str() const;
};

// A screenshot, decoded: 8-bit RGBA pixels, rows top first.
struct Capture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<std::uint8_t> png;  // the file as it came, when it came as one

  PixelRect whole() const { return {0, 0, width, height}; }
  // A width × height rectangle in the top-right corner.
  PixelRect top_right(std::uint32_t w, std::uint32_t h) const;
  Capture crop(PixelRect r) const;
  Rgb at(std::uint32_t x, std::uint32_t y) const;
};

// Decodes the result of a screenshot method ({"width", "height", "png"}).
// The PNG must be 8-bit RGBA (colour type 6, depth 8) of the given size.
std::expected<Capture, std::string> decode_screenshot(const Json& result);
std::expected<Capture, std::string> read_png_file(const std::filesystem::path& path);
std::expected<void, std::string> write_png_file(const std::filesystem::path& path, const Capture& capture);

// Every pixel of `rect` within `tolerance` of `colour` in each of R, G, B.
// The failure names the rectangle, the colour wanted and the first pixels
// off it.
::testing::AssertionResult region_is(const Capture& capture, PixelRect rect, Rgb colour, int tolerance);

struct GoldenOptions {
  // Most a channel may differ before a pixel counts as off.
  int tolerance = 2;
  // Share of the pixels that may be off (0: none).
  double allowed_off = 0.0;
  // Only this part of the capture is kept and compared.
  std::optional<PixelRect> region;
  // Click points kept beside the golden (in points): written when the
  // golden is (re)written, served back once the capture matched it.
  std::map<std::string, Point> points;
};

struct GoldenResult {
  ::testing::AssertionResult matched = ::testing::AssertionFailure();
  std::map<std::string, Point> points;
  // A kept point by name; a test failure when there is none.
  std::optional<Point> point(const std::string& name) const;
};

// Goldens live in `dir` as <name>.png, with their click points in
// <name>.points.json. A capture that does not match is written to
// `out_dir` as <name>.actual.png beside <name>.diff.png (off pixels red).
// With OLVENIC_UPDATE_GOLDENS=1 in the environment the capture (and the
// options' points) replace the golden and count as a match.
class Goldens {
 public:
  Goldens(std::filesystem::path dir, std::filesystem::path out_dir)
      : dir_(std::move(dir)), out_dir_(std::move(out_dir)) {}
  GoldenResult match(const std::string& name, const Capture& capture, const GoldenOptions& options = {}) const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path out_dir_;
};

struct AppOptions {
  // Arguments after the program's path.
  std::vector<std::string> args = {"--control", "0"};
  // Given in OLVENIC_CONTROL_TOKEN; without one the client reads the token
  // file the program writes into its temporary folder.
  std::optional<std::string> token;
  // Further environment changes (a value sets, nothing removes).
  std::map<std::string, std::optional<std::string>> env;
  // The desktop helpers the program finds (file dialogs, links, desktop
  // settings): program name to the text of a stand-in script. Whatever the
  // host has installed, the program's PATH is a folder holding only these,
  // it has no session bus (so no file-chooser portal) and a home folder of
  // its own, so that a scenario answers the same on a bare server and on a
  // desktop. A PATH, HOME or bus given in `env` takes precedence.
  std::map<std::string, std::string> helpers;
};

// A stand-in dialog helper that answers only when told: it blocks reading
// the FIFO `fifo` (made by `make_answer_fifo`), then prints the line it
// read and exits 0, or exits 1 (cancelled) when the line is empty.
std::string answering_helper_script(const std::filesystem::path& fifo);
// Makes the FIFO such a helper reads; false (and a test failure) on error.
bool make_answer_fifo(const std::filesystem::path& fifo);
// Gives that helper its answer (an empty `line` cancels): waits for the
// helper to open the FIFO (kPatience at most); false and a test failure when
// it never does.
bool answer_helper(const std::filesystem::path& fifo, std::string_view line);

// The program under test, started with its control server on a free port,
// OLVENIC_NO_PREFS, a temporary folder (TMPDIR) of its own and the desktop
// helpers of its options alone, and one signed-in connection. Every call records a test failure when the transport fails.
class App {
 public:
  static std::expected<std::unique_ptr<App>, std::string> launch(const std::filesystem::path& program,
                                                                 const AppOptions& options = {});
  ~App();

  Process& process() { return *process_; }
  pid_t pid() const { return process_->pid(); }
  std::uint16_t port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::filesystem::path& tmpdir() const { return tmp_.path(); }
  // The home folder the program was given (unless the scenario gave one).
  std::filesystem::path home() const { return desktop_.path() / "home"; }
  // Where the shell keeps the settings under OLVENIC_NO_PREFS.
  std::filesystem::path settings_file() const;

  Reply call(std::string_view method, const Json& params = JsonObject());
  // The result of a call that must succeed (a test failure otherwise).
  Json ok(std::string_view method, const Json& params = JsonObject());
  // The error text of a call that must fail (a test failure otherwise).
  std::string fails(std::string_view method, const Json& params = JsonObject());

  // "ui.input": queues the events and returns the number of frames queued.
  std::uint64_t input(JsonArray events);
  // One ping per frame queued since the last settle, and one more: each is
  // answered in a frame of its own, and a frame takes one queued input
  // frame, so afterwards every queued frame has been delivered and the UI
  // has drawn its answer to the last one.
  void settle();
  std::uint64_t queued_frames() const { return queued_; }
  Json inspect();
  // "ui.inspect" once no cook runs, settling between reports (for at most
  // kPatience: a cook of the checked build on a busy machine takes seconds).
  Json inspect_settled();
  Capture screenshot();
  // SIGTERM, then the exit status once the program has ended.
  std::optional<ExitStatus> terminate();
  std::optional<ExitStatus> wait_exit();

 private:
  App(std::string_view tag) : tmp_(tag), desktop_("olvenic-e2e-desktop") {}
  TempDir tmp_;
  TempDir desktop_;  // the program's helpers, home and runtime folder
  std::unique_ptr<Process> process_;
  std::optional<ControlConnection> conn_;
  std::uint16_t port_ = 0;
  std::string token_;
  std::uint64_t queued_ = 0;
};

// Small builders of request values.
Json json_object(std::initializer_list<std::pair<std::string_view, Json>> members);
Json click_at(double x, double y);
// A pointer "move" to (x, y), and a primary "drag" in 8 steps.
Json move_to_event(double x, double y);
Json drag_event(double x0, double y0, double x1, double y1);
// [x, y] as JSON.
Json point_json(double x, double y);
// A JSON number, NaN when it is none; a JSON string, empty when none.
double number_or_nan(const Json& v);
std::string string_or_empty(const Json* v);
// A "key" event (press and release) with modifier names such as "ctrl".
Json key_event(std::string_view key, std::initializer_list<std::string_view> modifiers = {});
Json parse_or_null(std::string_view text);

}  // namespace olv::e2e

namespace olv {
// Values in test failures read as their JSON text.
inline void PrintTo(const Json& v, std::ostream* os) { *os << json_text(v); }
}  // namespace olv
