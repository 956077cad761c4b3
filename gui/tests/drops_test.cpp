/*
 * Drives file drops through whole application frames and checks the toasts and session state that
 * come out. Tests write files into a temporary directory, queue their paths on a test frame, then
 * run one frame of app_update followed by app_ui. Results are read largely from the message list,
 * and reading it also empties it, so a check sees just the toasts raised since the previous read.
 * The table of names and routes needs no application and calls the drop functions directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/sbs_library.hpp"
#include "gui/shell/app.hpp"
#include "gui/shell/drops.hpp"
#include "vrell-libs/toolkit/testing/test_frame.hpp"

namespace olv::gui {
namespace drops_test {

namespace tk = vrell::tk;
namespace fs = std::filesystem;

// A binary glTF of one triangle.
std::vector<std::uint8_t> triangle_glb() {
  // The numbers here describe the position array below: 3 vertices of 3 four-byte floats are 3 * 3
  // * 4 = 36 bytes, and min and max are its bounds. Change them together. The text is then padded
  // with spaces, because a GLB chunk must end on a 4-byte boundary.
  std::string json =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":36}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],"nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";
  while (json.size() % 4 != 0) json += ' ';
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::uint8_t> out;
  // Appends the low byte first, as GLB requires: 0x004E4942 becomes 42 49 4E 00, which reads "BIN"
  // and a zero.
  const auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  // The length field counts the whole file: a 12-byte header, an 8-byte chunk header before the
  // JSON, another 8 before the binary chunk, and its 36 bytes, so json.size() + 64.
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + sizeof positions));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);  // JSON
  out.insert(out.end(), json.begin(), json.end());
  u32(sizeof positions);
  u32(0x004E4942);  // BIN
  const auto* p = reinterpret_cast<const std::uint8_t*>(positions);
  out.insert(out.end(), p, p + sizeof positions);
  return out;
}

constexpr std::string_view kPackageText =
    R"(<?xml version="1.0" encoding="UTF-8"?><package><content/></package>)";

struct Fixture {
  tk::testing::Harness h{{1600.f, 960.f}};
  tk::testing::TestFrame frame;
  // The session starts with one open package, "start", which is why a count of 1 later means that
  // nothing was added.
  OlvenicApp app{Session(PackageDocument("start"), std::make_shared<SbsLibrary>()), UiState{}};
  // The process id keeps test processes running side by side out of each other's files. Fixtures
  // within one process share the path, so it is removed at both ends of a fixture's life.
  fs::path dir = fs::temp_directory_path() / ("olv-drops-" + std::to_string(::getpid()));
  Fixture() {
    // No 3D view render thread may outlive the test.
    app.view3d.start_thread = [](std::string_view, std::move_only_function<void()>&) { return 0; };
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Fixture() { fs::remove_all(dir); }
  // Overwrites a file of the same name. The stream is a temporary that closes at the end of its
  // statement, so the bytes are written out before the path is returned and dropped.
  fs::path file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  fs::path file(const std::string& name, std::string_view text) {
    return file(name, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  // Drops the paths, then runs the frame that sees them.
  void drop(std::initializer_list<fs::path> paths) {
    // With an empty list the frame still runs, which lets a test look at what an ordinary next
    // frame does.
    for (const fs::path& p : paths) frame.drop(p.string());
    tk::testing::run_frame(h, frame, [&](tk::Context& ctx, tk::Frame& f) {
      app_update(app, ctx, f);
      app_ui(app, ctx, f);
    });
  }
  // Errors are marked with a "! " prefix, so one string comparison checks both the text and the
  // severity. The list is cleared, so a second call without a frame between returns nothing.
  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (const Toast& t : app.messages.toasts) out.push_back((t.error ? "! " : "") + t.text);
    app.messages.toasts.clear();
    return out;
  }
};

TEST(DroppedFiles, NamesExtensionsAndRoutes) {
  // The name keeps its case while the extension is lowered. Paths that yield no usable name, such
  // as an empty one, a trailing slash, ".." or invalid UTF-8, become "dropped". The last row shows
  // the effect: its ".png" is lost with the name, so it routes to Package and not to Image.
  const struct {
    const char* path;
    const char* name;
    const char* ext;
    DropRoute route;
  } cases[] = {
      {"/d/scene.GLB", "scene.GLB", "glb", DropRoute::Mesh},
      {"/d/m.obj", "m.obj", "obj", DropRoute::Mesh},
      {"/d/Logo.SVG", "Logo.SVG", "svg", DropRoute::Image},
      {"/d/a.Targa", "a.Targa", "targa", DropRoute::Image},
      {"/d/x_sbs.zip", "x_sbs.zip", "zip", DropRoute::Package},
      {"/d/README", "README", "", DropRoute::Package},
      {"/d/trailing.", "trailing.", "", DropRoute::Package},
      {"/d/", "dropped", "", DropRoute::Package},
      {"", "dropped", "", DropRoute::Package},
      {"/d/..", "dropped", "", DropRoute::Package},
      {"/d/\xff\xfe.png", "dropped", "", DropRoute::Package},
  };
  for (const auto& c : cases) {
    const std::string name = dropped_file_name(c.path);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(drop_extension(name), c.ext) << c.path;
    EXPECT_EQ(drop_route(name), c.route) << c.path;
  }
}

TEST(DroppedFiles, EachRouteAndItsToast) {
  Fixture f;
  f.drop({f.file("scene.GLB", triangle_glb())});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Showing scene.GLB"});
  ASSERT_TRUE(f.app.session.preview_mesh);
  EXPECT_EQ(f.app.session.preview_mesh->name, "scene.GLB");

  const std::vector<std::uint8_t> svg = {'<', 's', 'v', 'g', '/', '>'};
  f.drop({f.file("Logo.SVG", svg)});
  // An image goes to the bitmap import, which reports an image it cannot
  // read and keeps nothing of it.
  const std::vector<std::string> image = f.toasts();
  ASSERT_EQ(image.size(), 1u);
  EXPECT_TRUE(image[0].starts_with("! ")) << image[0];
  EXPECT_TRUE(f.app.session.package.document.resources.empty());

  // Opened under ".sbs", announced under the name as dropped; no path kept.
  f.drop({f.file("x_sbs.zip", kPackageText)});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Opened x_sbs.zip"});
  // Both the ".zip" extension and the "_sbs" before it are gone from the document name.
  EXPECT_EQ(f.app.session.package.document.name, "x");
  EXPECT_FALSE(f.app.session.package.path);
  EXPECT_TRUE(f.app.ui_state.recent.empty());

  // No extension: tried as a package. A package file on disk opens by path.
  f.drop({f.file("noext", kPackageText), f.file("disk.SBS", kPackageText)});
  // Two files in one frame give one toast each, in the order they were dropped.
  const std::vector<std::string> both = f.toasts();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], "Opened noext");
  // A file opened by path is announced by its full path. The expected text is made canonical
  // because the temporary directory may itself lie behind a symbolic link.
  EXPECT_EQ(both[1], "Opened " + fs::canonical(f.dir / "disk.SBS").string());
  // The one entry is disk.SBS; "noext" was opened without a path and adds none.
  EXPECT_EQ(f.app.ui_state.recent.size(), 1u);
}

TEST(DroppedFiles, FilesDroppedOnANativePanelWindowAreHandledInTheNextFrame) {
  Fixture f;
  // Fills the queue directly, so the empty drop that follows has just this entry to handle.
  f.app.native_drops.push_back({f.file("scene.glb", triangle_glb()).string()});
  f.drop({});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"Showing scene.glb"});
  EXPECT_TRUE(f.app.native_drops.empty());
}

TEST(DroppedFiles, UnreadableAndMalformedFilesOnlyToast) {
  Fixture f;
  f.drop({f.dir / "gone.glb"});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"! Couldn't open gone.glb: No such file or directory"});
  fs::create_directories(f.dir / "folder.bin");
  f.drop({f.dir / "folder.bin"});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"! Couldn't open folder.bin: Is a directory"});

  // A folder named like a package is read as bytes instead (and fails so).
  fs::create_directories(f.dir / "dir.sbs");
  f.drop({f.dir / "dir.sbs"});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"! Couldn't open dir.sbs: Is a directory"});
  // A pipe nobody writes to is refused, not waited on.
  ASSERT_EQ(::mkfifo((f.dir / "pipe.glb").c_str(), 0600), 0);
  f.drop({f.dir / "pipe.glb"});
  EXPECT_EQ(f.toasts(), std::vector<std::string>{"! Couldn't open pipe.glb: not a regular file"});

  // The fixed seed repeats the same noise on every run, so a failing round can be reproduced.
  std::mt19937 rng(69);
  for (int round = 0; round < 8; ++round) {
    // Gives 1 to 4096 bytes, so the file is never empty.
    std::vector<std::uint8_t> noise(1 + rng() % 4096);
    for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
    // One round begins with the GLB magic, so the mesh loader also meets noise behind a plausible
    // start. The min keeps the copy inside a buffer shorter than 4 bytes.
    if (round == 0) std::memcpy(noise.data(), "glTF", std::min<std::size_t>(4, noise.size()));
    for (const char* name : {"r.sbs", "r.glb", "r.olvx"}) {
      f.drop({f.file(name, noise)});
      const std::vector<std::string> t = f.toasts();
      ASSERT_EQ(t.size(), 1u) << name;
      EXPECT_TRUE(t[0].starts_with("! ")) << t[0];
      // Package files on disk open by path, and "file.open" reports its own failure.
      if (name[2] == 'g') {
        EXPECT_TRUE(t[0].starts_with("! Couldn't load r.glb: ")) << t[0];
      }
    }
  }
  // Still just the starting package: no failed open left one behind.
  EXPECT_EQ(f.app.session.open_packages().size(), 1u);
}

TEST(DroppedFiles, IgnoredWhileTheGateIsHeld) {
  Fixture f;
  // Two separate window states are tried in turn, first `unsaved` and then `about`; the first is
  // reset so that the second is tested alone.
  f.app.ui_state.windows.unsaved = Guarded{Guarded::Quit{}};
  f.drop({f.file("scene.glb", triangle_glb())});
  EXPECT_FALSE(f.app.session.preview_mesh);
  f.app.ui_state.windows.unsaved.reset();
  f.app.ui_state.windows.about = true;
  // The file written for the first drop is still on disk, so a missing file can't explain why
  // nothing loads.
  f.drop({f.dir / "scene.glb"});
  EXPECT_FALSE(f.app.session.preview_mesh);
  EXPECT_TRUE(f.toasts().empty());
  // The drops of a held frame are not kept for later.
  f.app.ui_state.windows.about = false;
  f.drop({});
  EXPECT_FALSE(f.app.session.preview_mesh);
}

}  // namespace drops_test
}  // namespace olv::gui
