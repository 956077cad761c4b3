// Saving packages as users meet it: a save of a reopened package keeps its
// bytes, references come out the same whichever way the target is named,
// file-system failures name the target, and "modified" follows the saved
// revision through undo and redo.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/file_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/package_paths.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/archive/adjacent_resources.hpp"
#include "formats/codecs/export_image.hpp"

namespace olv {
namespace package_save_test {

namespace fs = std::filesystem;
using test::TempFolder;

Session new_session(PackageDocument doc = test::package_using("start", {})) {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return Session(std::move(doc), lib);
}

Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

std::string error_text(const std::expected<Json, EngineError>& r) {
  return r ? std::string("(succeeded)") : r.error().text();
}

// What a save says of a file another program changed since it was opened
// or saved here.
std::string changed_elsewhere(const std::string& file) {
  return "`file.save`: `" + file +
         "` was changed by another program since it was opened or saved here: reload it to take those changes, or "
         "use Save as (choosing this file replaces them)";
}

// Opens the file in a fresh session and saves it over itself; the bytes
// written.
std::string reopen_and_save(const std::string& path) {
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(path)}}));
  EXPECT_TRUE(opened) << error_text(opened);
  EXPECT_TRUE(opened && opened->get("warnings")->if_array()->empty());
  auto saved = handle_file_save(s, args({}));
  EXPECT_TRUE(saved) << error_text(saved);
  return test::read_text(path);
}

// An archive carrying a dependency, saved again over itself (as
// `run C.olvx ... -o C.olvx` does), keeps its bytes every time.
TEST(PackageSave, AnArchiveWithDependenciesSavesOverItselfUnchanged) {
  TempFolder t;
  t.write("lib/B.sbs", test::sbs_text(test::package_using("B", {})));
  const std::string source = t.write("C.sbs", test::sbs_text(test::package_using("C", {"lib/B.sbs"})));
  Session s = new_session();
  ASSERT_TRUE(handle_file_open(s, args({{"path", Json(source)}})));
  ASSERT_EQ(s.package.document.dependencies.count(t / "lib/B.sbs"), 1u);
  auto saved = handle_file_save(s, args({{"path", Json(t / "C.olvx")}}));
  ASSERT_TRUE(saved) << error_text(saved);
  const std::string first = test::read_text(t.path() / "C.olvx");
  EXPECT_EQ(reopen_and_save(t / "C.olvx"), first);
  EXPECT_EQ(reopen_and_save(t / "C.olvx"), first);
  // Moved elsewhere, it still saves to the same bytes.
  fs::create_directory(t.path() / "moved");
  fs::rename(t.path() / "C.olvx", t.path() / "moved/C.olvx");
  EXPECT_EQ(reopen_and_save(t / "moved/C.olvx"), first);
}

// A resource imported from "photo.PNG" is saved in the form it reads back
// in, so the first save of a package already is the stable one.
TEST(PackageSave, ALooseSaveOfAReopenedPackageKeepsItsBytes) {
  const Image image = Image::from_pixel_fn(2, 2, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x), static_cast<float>(y), 0.5f, 1.0f};
  });
  const auto png = encode_export_image(image, "png", false, true);
  ASSERT_TRUE(png);
  TempFolder t;
  Session s = new_session();
  ASSERT_TRUE(import_resource_file(s, "photo.PNG", *png, std::nullopt, "Resources"));
  EXPECT_EQ(s.package.document.resources.back().file_name, "photo_photo.png");
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(t / "p.sbs")}})));
  const std::string first = test::read_text(t.path() / "p.sbs");
  EXPECT_NE(first.find("<format v=\"png\"/>"), std::string::npos);
  EXPECT_EQ(reopen_and_save(t / "p.sbs"), first);
}

// A dependency reference is written relative to the saved file whether the
// target is given absolute, relative to the working folder or through a
// link: the command line's `-o` and file.saveCopyAs write the same text.
TEST(PackageSave, RelativeReferencesAreTheSameOnEveryPath) {
  TempFolder t;
  t.write("B.sbs", test::sbs_text(test::package_using("B", {})));
  const std::string main = t.write("A.sbs", test::sbs_text(test::package_using("A", {"B.sbs"})));
  fs::create_directories(t.path() / "sub/deeper");
  fs::create_directory_symlink(t.path() / "sub", t.path() / "link");
  Session s = new_session();
  ASSERT_TRUE(handle_file_open(s, args({{"path", Json(main)}})));

  auto copy = handle_file_save_copy_as(s, args({{"path", Json(t / "sub/deeper/one.sbs")}}));
  ASSERT_TRUE(copy) << error_text(copy);
  const fs::path previous = fs::current_path();
  fs::current_path(t.path());
  auto relative = save_package_to_path(s, "sub/deeper/two.sbs");
  auto dotted = save_package_to_path(s, "sub/../sub/deeper/three.sbs");
  fs::current_path(previous);
  ASSERT_TRUE(relative) << relative.error().text();
  ASSERT_TRUE(dotted) << dotted.error().text();
  ASSERT_TRUE(save_package_to_path(s, t / "link/deeper/four.sbs"));

  const std::string expected = test::read_text(t.path() / "sub/deeper/one.sbs");
  EXPECT_NE(expected.find("\"../../B.sbs\""), std::string::npos) << expected;
  for (const char* name : {"two.sbs", "three.sbs", "four.sbs"})
    EXPECT_EQ(test::read_text(t.path() / "sub/deeper" / name), expected) << name;
}

// A package reached through a symbolic link is saved where the link leads:
// the link stays, the file it names gets the package with its references
// and resources beside it, loose or archived as that file's name says
// whatever the link is called.
TEST(PackageSave, ASaveThroughALinkWritesTheFileItLeadsTo) {
  TempFolder t;
  t.write("real/B.sbs", test::sbs_text(test::package_using("B", {})));
  const std::string main = t.write("real/A.sbs", test::sbs_text(test::package_using("A", {"B.sbs"})));
  const auto png = encode_export_image(Image::from_pixel_fn(2, 2, true, [](std::uint32_t, std::uint32_t) {
                                         return Rgba{0.0f, 0.5f, 1.0f, 1.0f};
                                       }),
                                       "png", false, true);
  ASSERT_TRUE(png);
  struct Case {
    const char* name;  // of the real file
    const char* link;
  };
  for (const auto& [name, link_name] : {Case{"C.sbs", "C.sbs"}, Case{"C.olvx", "C.olvx"}, Case{"D.sbs", "D.olvx"},
                                        Case{"E.olvx", "E.sbs"}}) {
    SCOPED_TRACE(link_name + std::string(" -> ") + name);
    const fs::path real = t.path() / "real" / name;
    const fs::path link = t.path() / (std::string("link-") + link_name);
    t.write(std::string("real/") + name, "old");
    fs::create_symlink(fs::path("real") / name, link);
    Session s = new_session();
    ASSERT_TRUE(handle_file_open(s, args({{"path", Json(main)}})));
    ASSERT_TRUE(import_resource_file(s, "photo.png", *png, std::nullopt, "Resources"));
    // As the command-line program saves, with the path as the user gave it.
    auto saved = save_package_to_path(s, link.string());
    ASSERT_TRUE(saved) << saved.error().text();
    EXPECT_TRUE(fs::is_symlink(link));
    const bool archive = fs::path(name).extension() == ".olvx";
    EXPECT_EQ(test::read_text(real).starts_with("PK"), archive);
    Session back = new_session();
    auto reopened = handle_file_open(back, args({{"path", Json(real.string())}}));
    ASSERT_TRUE(reopened) << error_text(reopened);
    EXPECT_TRUE(reopened->get("warnings")->if_array()->empty()) << json_text(*reopened);
    EXPECT_EQ(back.package.document.resources.size(), 1u);
    if (!archive) {
      EXPECT_EQ(back.package.document.dependencies.count(path_text(t.path() / "real/B.sbs")), 1u);
    }
  }
  EXPECT_FALSE(fs::exists(t.path() / "resources"));
}

// A package whose file another program wrote since it was opened, saved or
// reloaded here is not saved over unasked: the save fails and says why, the
// other program's file and the unsaved mark stay; `overwrite` replaces it.
TEST(PackageSave, AFileChangedByAnotherProgramIsNotSavedOverUnasked) {
  TempFolder t;
  for (const char* name : {"p.sbs", "p.olvx"}) {
    SCOPED_TRACE(name);
    const std::string file = t / name;
    {
      Session maker = new_session();
      ASSERT_TRUE(handle_file_save(maker, args({{"path", Json(file)}})));
    }
    Session s = new_session();
    ASSERT_TRUE(handle_file_open(s, args({{"path", Json(file)}})));
    ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
    ASSERT_TRUE(handle_file_save(s, args({})));
    ASSERT_TRUE(handle_file_save(s, args({}))) << "its own save changes nothing";
    ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
    // Another program saves the file in between.
    const auto their_save = [&] {
      Session other = new_session();
      ASSERT_TRUE(handle_file_open(other, args({{"path", Json(file)}})));
      ASSERT_TRUE(other.execute_command("graph.node.add", args({{"def", Json("blur")}})));
      ASSERT_TRUE(handle_file_save(other, args({})));
    };
    their_save();
    const std::string theirs = test::read_text(file);
    for (const Json& again : {args({}), args({{"path", Json(file)}})}) {
      EXPECT_EQ(error_text(handle_file_save(s, again)), changed_elsewhere(file));
      EXPECT_EQ(test::read_text(file), theirs);
      EXPECT_TRUE(s.package.modified);
    }
    // Reloaded, their file is the one known here.
    ASSERT_TRUE(handle_file_reload(s, args({{"discard", Json(true)}})));
    ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
    EXPECT_TRUE(handle_file_save(s, args({})));
    their_save();
    const std::string theirs_again = test::read_text(file);
    // Asked for, it replaces theirs.
    ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
    auto replaced = handle_file_save(s, args({{"path", Json(file)}, {"overwrite", Json(true)}}));
    ASSERT_TRUE(replaced) << error_text(replaced);
    EXPECT_NE(test::read_text(file), theirs_again);
    EXPECT_FALSE(s.package.modified);
  }
}

// Another program saves the package's file while it is being read here
// (a linked bitmap is read after the file's bytes): the package
// holds the file as it was read, so a later save refuses to throw their
// save away, whether the package was opened or reloaded.
TEST(PackageSave, AFileSavedByAnotherProgramWhileItIsReadIsNotOverwritten) {
  TempFolder t;
  const auto png = encode_export_image(Image::from_pixel_fn(2, 2, true, [](std::uint32_t, std::uint32_t) {
                                         return Rgba{1.0f, 0.5f, 0.0f, 1.0f};
                                       }),
                                       "png", false, true);
  ASSERT_TRUE(png);
  t.write("textures/tile.png", *png);
  const std::string ours =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"C\"/><content>"
      "<graph><identifier v=\"G\"/></graph><resource><identifier v=\"tile\"/><type v=\"bitmap\"/><format v=\"png\"/>"
      "<filepath v=\"textures/tile.png\"/><source/></resource></content></package>";
  const std::string file = t / "C.sbs";
  const std::string theirs = test::sbs_text(test::package_using("theirs", {}));
  // Reads as the host does; the linked bitmap's read comes with their save.
  const auto saving_meanwhile = [&](std::string_view folder, std::string_view reference) {
    if (reference.ends_with("tile.png")) t.write("C.sbs", theirs);
    return host_reference_loader()(folder, reference);
  };
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reloaded" : "opened");
    t.write("C.sbs", ours);
    Session s = new_session();
    if (reload) {
      ASSERT_TRUE(handle_file_open(s, args({{"path", Json(file)}})));
      auto reloaded = handle_file_reload(s, args({}), saving_meanwhile);
      ASSERT_TRUE(reloaded) << error_text(reloaded);
    } else {
      ASSERT_TRUE(open_package_at_path(s, file, saving_meanwhile));
    }
    ASSERT_EQ(s.package.path, file);
    ASSERT_TRUE(s.package.warnings.empty()) << s.package.warnings.front();
    ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
    EXPECT_EQ(error_text(handle_file_save(s, args({}))), changed_elsewhere(file));
    EXPECT_EQ(test::read_text(file), theirs);
    EXPECT_TRUE(s.package.modified);
  }
}

// Another program writing the package's file the moment a save has put it
// in place is not taken for that save: the next save refuses to throw
// their file away.
TEST(PackageSave, AFileWrittenRightAfterASaveIsNotTakenForIt) {
  TempFolder t;
  const std::string file = t / "p.sbs";
  Session s = new_session();
  int steps = 0;
  g_adjacent_save_step_hook = [&](int step) { steps = step + 1; };
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(file)}})));
  // The last step of a save comes once its file is in place.
  const int last = steps - 1;
  const std::string theirs = test::sbs_text(test::package_using("theirs", {}));
  g_adjacent_save_step_hook = [&](int step) {
    if (step == last) t.write("p.sbs", theirs);
  };
  ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
  auto saved = handle_file_save(s, args({}));
  g_adjacent_save_step_hook = nullptr;
  ASSERT_TRUE(saved) << error_text(saved);
  ASSERT_EQ(test::read_text(file), theirs);
  ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
  EXPECT_EQ(error_text(handle_file_save(s, args({}))), changed_elsewhere(file));
  EXPECT_EQ(test::read_text(file), theirs);
  EXPECT_TRUE(s.package.modified);
}

// The package's file replaced by another program with a link to another
// file: saving neither writes over what the link leads to nor moves the
// package there unasked; `overwrite` writes through the link.
TEST(PackageSave, AFileReplacedByALinkIsNotSavedThroughUnasked) {
  TempFolder t;
  const std::string file = t / "p.sbs";
  const std::string elsewhere = t.write("precious.sbs", "their own file");
  Session s = new_session();
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(file)}})));
  ASSERT_TRUE(s.execute_command("graph.node.add", args({{"def", Json("uniform")}})));
  fs::remove(file);
  fs::create_symlink(elsewhere, file);
  EXPECT_EQ(error_text(handle_file_save(s, args({}))), changed_elsewhere(file));
  EXPECT_EQ(test::read_text(elsewhere), "their own file");
  EXPECT_EQ(s.package.path, file);
  EXPECT_TRUE(s.package.modified);
  auto through = handle_file_save(s, args({{"overwrite", Json(true)}}));
  ASSERT_TRUE(through) << error_text(through);
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_TRUE(test::read_text(elsewhere).starts_with("<?xml"));
  EXPECT_FALSE(s.package.modified);
}

// A resource that could not be read when the package was opened (damaged
// embedded data, a linked file that is missing) is saved as it was read,
// with a warning, in every form of save; a second save writes the same bytes.
TEST(PackageSave, AResourceThatCouldNotBeReadNeverHoldsTheSaveBack) {
  TempFolder t;
  const std::string source = t.write(
      "p.sbs",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"p\"/><content>"
      "<graph><identifier v=\"G\"/><compNodes><compNode><uid v=\"1000000004\"/><compOutputs><compOutput>"
      "<uid v=\"1000000005\"/><comptype v=\"1\"/></compOutput></compOutputs><compImplementation><compFilter>"
      "<filter v=\"uniform\"/></compFilter></compImplementation></compNode></compNodes></graph>"
      "<resource><identifier v=\"tile\"/><type v=\"bitmap\"/><format v=\"png\"/><filepath v=\"\"/><source>"
      "<binembedded><strdata v=\"AAAAWXic6wzw\"/></binembedded></source></resource>"
      "<resource><identifier v=\"gone\"/><type v=\"bitmap\"/><format v=\"png\"/>"
      "<filepath v=\"textures/gone.png\"/><source/></resource></content></package>");
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(source)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  EXPECT_EQ(opened->get("warnings")->if_array()->size(), 2u);
  struct Case {
    const char* command;
    const char* name;
    const char* again;  // the copy a reopened save writes
  };
  const Case cases[] = {{"file.save", "a.sbs", "a2.sbs"},
                        {"file.saveCopyAs", "b.olvx", "b2.olvx"},
                        {"file.saveCopyAs", "c.sbs", "c2.sbs"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.log.clear();
    const Json target = args({{"path", Json(t / c.name)}});
    auto saved =
        std::string(c.command) == "file.save" ? handle_file_save(s, target) : handle_file_save_copy_as(s, target);
    ASSERT_TRUE(saved) << error_text(saved);
    const auto warned = [&](std::string_view start) {
      return std::ranges::any_of(s.log, [&](const std::string& line) { return line.starts_with(start); });
    };
    EXPECT_TRUE(warned("Warning: The resource `tile` holds damaged embedded data; it was saved as it was read"));
    EXPECT_TRUE(warned("Warning: The resource `gone` links to `"));

    Session reopened = new_session();
    ASSERT_TRUE(handle_file_open(reopened, args({{"path", Json(t / c.name)}})));
    auto again = handle_file_save_copy_as(reopened, args({{"path", Json(t / c.again)}}));
    ASSERT_TRUE(again) << error_text(again);
    EXPECT_EQ(test::read_text(t.path() / c.again), test::read_text(t.path() / c.name));
  }
  EXPECT_NE(test::read_text(t.path() / "a.sbs").find("<filename v=\"textures/gone.png\"/>"), std::string::npos);
}

// A path that ends in a folder names no file: ".sbs" added to its empty last
// name would leave a hidden file in the folder. Both save commands refuse it,
// with the way on, and write nothing there.
TEST(PackageSave, APathEndingInAFolderIsRefused) {
  TempFolder t;
  fs::create_directories(t.path() / "out");
  const std::string out = t / "out";
  struct Case {
    std::string command, path, error;
  };
  const auto folder = [](const std::string& path, const std::string& suggested) {
    return "`" + path + "` is a folder: give the package a file name in it, such as `" + suggested + "`";
  };
  const Case cases[] = {
      {"file.save", out + "/", folder(out + "/", out + "/package.sbs")},
      {"file.save", out + "//", folder(out + "//", out + "//package.sbs")},
      {"file.save", out + "/.", folder(out + "/.", out + "/./package.sbs")},
      {"file.save", out + "/..", folder(out + "/..", out + "/../package.sbs")},
      {"file.save", "", "cannot save to an empty path"},
      {"file.saveCopyAs", out + "/", folder(out + "/", out + "/package.sbs")},
      {"file.saveCopyAs", out + "/..", folder(out + "/..", out + "/../package.sbs")},
  };
  for (const Case& c : cases) {
    Session s = new_session();
    const Json given = args({{"path", Json(c.path)}});
    auto saved = c.command == "file.save" ? handle_file_save(s, given) : handle_file_save_copy_as(s, given);
    EXPECT_EQ(error_text(saved), "`" + c.command + "`: " + c.error) << c.command << " " << c.path;
    EXPECT_FALSE(s.package.path) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(t.path() / "out"));
}

// A device, a FIFO or a socket is written through as one SBS text holding
// the resources: no ".sbs" is added to its name and no resources folder
// appears beside it.
TEST(PackageSave, AStreamTargetGetsOneSbsTextWithItsResources) {
  TempFolder t;
  const fs::path fifo = t.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> targets[] = {
      {"/dev/null", "/dev/null"}, {fifo.string(), fifo.string()}, {t / "plain", t / "plain.sbs"}};
  for (const auto& [given, target] : targets) EXPECT_EQ(sbs_save_target(given).value_or(""), target) << given;

  const auto png = encode_export_image(Image::from_pixel_fn(2, 2, true, [](std::uint32_t, std::uint32_t) {
                                         return Rgba{1.0f, 0.5f, 0.0f, 1.0f};
                                       }),
                                       "png", false, true);
  ASSERT_TRUE(png);
  Session s = new_session();
  ASSERT_TRUE(import_resource_file(s, "photo.png", *png, std::nullopt, "Resources"));
  const std::optional<std::string> own = s.package.path;
  ASSERT_TRUE(s.package.modified);
  auto device = handle_file_save(s, args({{"path", Json("/dev/null")}}));
  ASSERT_TRUE(device) << error_text(device);
  EXPECT_EQ(*device->get("path"), Json("/dev/null"));
  // Written through as a copy: the package keeps its own file and its
  // unsaved mark.
  EXPECT_EQ(*device->get("copy"), Json(true));
  EXPECT_EQ(s.package.path, own);
  EXPECT_TRUE(s.package.modified);

  // The reader is there before the save opens the FIFO, and the text fits
  // in the pipe.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto piped = handle_file_save_copy_as(s, args({{"path", Json(fifo.string())}}));
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(reader);
  ASSERT_TRUE(piped) << error_text(piped);
  EXPECT_TRUE(text.starts_with("<?xml")) << text.substr(0, 100);
  EXPECT_NE(text.find("<binembedded>"), std::string::npos);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), {}), 1) << "only the FIFO";
}

// A linked file that is there but is no regular file is said to be what it
// is; only a file that is not there is missing.
TEST(PackageSave, ALinkedResourceThatIsADeviceIsSaidToBeOne) {
  TempFolder t;
  std::filesystem::create_directories(t.path() / "textures");
  std::filesystem::create_symlink("/dev/zero", t.path() / "textures" / "zero.png");
  const std::string source = t.write(
      "p.sbs",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package><identifier v=\"p\"/><content>"
      "<graph><identifier v=\"G\"/></graph>"
      "<resource><identifier v=\"zero\"/><type v=\"bitmap\"/><format v=\"png\"/>"
      "<filepath v=\"textures/zero.png\"/><source/></resource>"
      "<resource><identifier v=\"gone\"/><type v=\"bitmap\"/><format v=\"png\"/>"
      "<filepath v=\"textures/gone.png\"/><source/></resource></content></package>");
  Session s = new_session();
  auto opened = handle_file_open(s, args({{"path", Json(source)}}));
  ASSERT_TRUE(opened) << error_text(opened);
  EXPECT_EQ(s.package.warnings,
            (std::vector<std::string>{
                "resource `zero` could not be loaded: its file `textures/zero.png` could not be read: a device, not "
                "a regular file",
                "resource `gone` could not be loaded: its file `textures/gone.png` was not found next to the package"}));
}

// A save that is refused says why in a save's words, never as if the
// package could not be read.
TEST(PackageSave, ARefusedSaveSpeaksAsASave) {
  TempFolder t;
  Session s = new_session();
  const auto png = encode_export_image(Image::from_pixel_fn(2, 2, true, [](std::uint32_t, std::uint32_t) {
                                         return Rgba{0.0f, 0.5f, 1.0f, 1.0f};
                                       }),
                                       "png", false, true);
  ASSERT_TRUE(png);
  ASSERT_TRUE(import_resource_file(s, "photo.png", *png, std::nullopt, "Resources"));
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(t / "p.sbs")}})));
  const fs::path resource = fs::directory_iterator(t.path() / "resources")->path();
  std::ofstream(resource) << "edited by hand";
  EXPECT_EQ(error_text(handle_file_save(s, args({}))),
            "Refusing to overwrite a different resource: " + resource.string());
}

TEST(PackageSave, FileSystemFailuresNameTheTarget) {
  TempFolder t;
  for (const char* name : {"missing/x.sbs", "missing/x.olvx"}) {
    Session s = new_session();
    const std::string target = t / name;
    EXPECT_EQ(error_text(handle_file_save(s, args({{"path", Json(target)}}))),
              "I/O: " + target + ": No such file or directory (os error 2)");
    EXPECT_FALSE(s.package.path);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), {}), 0);
}

// "Modified" means the document differs from the revision last saved or
// opened, whichever way undo and redo went since.
TEST(PackageSave, ModifiedFollowsTheSavedRevisionThroughUndoAndRedo) {
  TempFolder t;
  Session s = new_session();
  ASSERT_TRUE(handle_file_save(s, args({{"path", Json(t / "p.sbs")}})));
  const auto edit = [&] { ASSERT_TRUE(s.execute_command("file.new", args({{"template", Json("empty")}}))); };
  const auto save = [&] { ASSERT_TRUE(s.execute_command("file.save", args({}))); };
  const auto undo = [&] { ASSERT_TRUE(s.undo_active()); };
  const auto redo = [&] { ASSERT_TRUE(s.redo_active()); };
  struct Step {
    const char* what;
    std::function<void()> run;
    bool modified;
  };
  const Step steps[] = {
      {"edit", edit, true},         {"save", save, false},        {"undo past the save", undo, true},
      {"redo to the save", redo, false}, {"undo again", undo, true},   {"save the older state", save, false},
      {"redo past it", redo, true}, {"undo back to it", undo, false}, {"edit after undo", edit, true},
  };
  for (const Step& step : steps) {
    step.run();
    EXPECT_EQ(s.package.modified, step.modified) << step.what;
    EXPECT_EQ(s.open_packages().front().modified, step.modified) << step.what;
  }
  EXPECT_EQ(error_text(s.execute_command("package.close", args({}))),
            "`package.close`: save the package or explicitly discard its edits");
  undo();
  EXPECT_FALSE(s.package.modified);
  EXPECT_TRUE(s.execute_command("package.close", args({})));
}

}  // namespace package_save_test
}  // namespace olv
