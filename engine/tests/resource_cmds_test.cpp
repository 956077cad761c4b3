/*
 * Drives the commands that bring image and SVG files into a package as resources and place those
 * resources in a graph as nodes. Import tests write real files to a temporary folder, call the
 * handler with JSON arguments, then check the reply, the stored resource and the undo history.
 * Graph tests open two packages in one session and add resources from the inactive one, which
 * copies them into the active one. Refusals are compared by their full text, and several tests
 * also check that a refused command left no undo step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/file_commands.hpp"
#include "engine/commands/resource_commands.hpp"
#include "engine/session.hpp"
#include "engine/tests/package_fixtures.hpp"
#include "formats/codecs/export_image.hpp"

namespace olv {
namespace resource_cmds_test {

namespace fs = std::filesystem;
using test::TempFolder;

// The session gets its library in memory, holding an empty document under the functions key, so
// the tests here do not depend on a library folder.
Session new_session(PackageDocument doc = test::package_using("start", {})) {
  auto lib = std::make_shared<SbsLibrary>();
  lib->packages.emplace(std::string(kFunctionsLibraryKey), std::make_shared<const PackageDocument>("f"));
  return Session(std::move(doc), lib);
}

// Builds command arguments and also the expected replies, since both are JSON objects compared by
// value.
Json args(std::vector<JsonObject::Entry> entries) { return Json(JsonObject::from_entries(std::move(entries))); }

// Calling error() on a result that holds a value is undefined, so success maps to a fixed text
// that matches none of the expected errors.
std::string error_text(const std::expected<Json, EngineError>& r) { return r ? std::string("(succeeded)") : r.error().text(); }

// Encodes a 4x4 gradient in the requested format, because the import decodes the bytes and refuses
// ones that are not an image. EXPECT is used because the ASSERT macros return without a value and
// cannot be used in a function that returns one; on failure the caller gets an empty vector.
std::vector<std::uint8_t> image_file(std::string_view extension) {
  const Image image = Image::from_pixel_fn(4, 4, true, [](std::uint32_t x, std::uint32_t y) {
    return Rgba{static_cast<float>(x) / 4.0f, static_cast<float>(y) / 4.0f, 0.5f, 1.0f};
  });
  auto bytes = encode_export_image(image, extension, false, true);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(std::vector<std::uint8_t>{});
}

constexpr std::string_view kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" "
    "fill=\"#f00\"/></svg>";

TEST(ResourceImport, ExtensionsAndArguments) {
  Session s = new_session();
  struct Case {
    ImportKind kind;
    Json arguments;
    const char* error;
  };
  // The rows follow the order of the checks: `path` must be a string, then its extension must suit
  // the kind, and then the file is read. "png" has no dot and so no extension. "a.TGA" passes the
  // extension check despite its capitals and fails only because the file does not exist.
  const Case cases[] = {
      {ImportKind::Vector, args({}), "`file.importVector`: `path` is required"},
      {ImportKind::Bitmap, args({{"path", Json(3)}}), "`file.importBitmap`: `path` is required"},
      {ImportKind::Vector, args({{"path", Json("a.svgz")}}), "`file.importVector`: Choose an SVG file"},
      {ImportKind::Vector, args({{"path", Json("")}}), "`file.importVector`: Choose an SVG file"},
      {ImportKind::Vector, args({{"path", Json("a.png")}}), "`file.importVector`: Choose an SVG file"},
      {ImportKind::Bitmap, args({{"path", Json("a.svg")}}), "`file.importBitmap`: Choose a supported bitmap format"},
      {ImportKind::Bitmap, args({{"path", Json("png")}}), "`file.importBitmap`: Choose a supported bitmap format"},
      {ImportKind::Bitmap, args({{"path", Json("/olv-nowhere-8d1/a.TGA")}}),
       "`file.importBitmap`: /olv-nowhere-8d1/a.TGA: No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(import_resource_command(s, c.arguments, c.kind)), c.error);
  EXPECT_TRUE(check_import_extension("x.SVG", ImportKind::Vector));
  // Case is ignored and the last extension decides, so "a.b.tiff" counts as tiff.
  for (const char* ok : {"a.dds", "a.JPE", "a.targa", "a.b.tiff", "a.pgm"})
    EXPECT_TRUE(check_import_extension(ok, ImportKind::Bitmap)) << ok;
  // None of the refused imports above may leave an undo step.
  EXPECT_TRUE(s.package.history.undo.empty());
}

TEST(ResourceImport, NamesComeFromTheFileAndAreMadeFree) {
  TempFolder t;
  const std::string photo = t.write("photo.final.JPG", image_file("jpg"));
  const std::string drawing = t.write("Drawing.SVG", kSvg);
  Session s = new_session();
  auto first = handle_file_import_bitmap(s, args({{"path", Json(photo)}}));
  ASSERT_TRUE(first) << error_text(first);
  // The reply holds the name the resource received and, under `use`, a complete graph.node.add
  // command that a caller can send to place it.
  EXPECT_EQ(*first, args({{"name", Json("photo.final")},
                          {"use", args({{"command", Json("graph.node.add")},
                                        {"params", args({{"def", Json("bitmap")},
                                                         {"params", args({{"resource", Json("photo.final")}})}})}})}}));
  // Importing the same file again does not replace the first resource. The name taken from the
  // file is in use, so a number is appended.
  auto second = handle_file_import_bitmap(s, args({{"path", Json(photo)}}));
  ASSERT_TRUE(second);
  EXPECT_EQ(*second->get("name"), Json("photo.final_1"));
  // An explicit `name` takes the place of the file's stem, and a vector import suggests an `svg`
  // node instead of a `bitmap` one.
  auto vector = handle_file_import_vector(s, args({{"path", Json(drawing)}, {"name", Json("logo")}}));
  ASSERT_TRUE(vector) << error_text(vector);
  EXPECT_EQ(*vector->get("use")->get("params")->get("def"), Json("svg"));

  const std::vector<Resource>& resources = s.package.document.resources;
  ASSERT_EQ(resources.size(), 3u);
  EXPECT_EQ(resources[0].folder, "Resources");
  // The stored file name is the resource name, an underscore and the source file's name with its
  // extension in lower case: "photo.final" + "_" + "photo.final.jpg".
  EXPECT_EQ(resources[0].file_name, "photo.final_photo.final.jpg") << "the format as a save records it";
  EXPECT_EQ(test::read_text_of(resources[2].data), kSvg);
  EXPECT_EQ(undo_labels(s.package.history.undo),
            (std::vector<std::string>{"Import resource", "Import resource", "Import resource"}));
  EXPECT_TRUE(s.package.modified);

  // Into a sub-folder of Resources only.
  s.package.document.folders.push_back("Resources/maps");
  // The numbering runs on to _2 even though this resource lies in another folder, because names
  // are unique across the whole package.
  auto nested = handle_file_import_bitmap(s, args({{"path", Json(photo)}, {"folder", Json("Resources/maps")}}));
  ASSERT_TRUE(nested) << error_text(nested);
  EXPECT_EQ(*nested->get("name"), Json("photo.final_2"));
  EXPECT_EQ(s.package.document.resources.back().folder, "Resources/maps");
  EXPECT_EQ(error_text(handle_file_import_bitmap(s, args({{"path", Json(photo)}, {"folder", Json("")}}))),
            "`explorer`: Assets belong in Resources or one of its subfolders");
  EXPECT_EQ(error_text(handle_file_import_bitmap(s, args({{"path", Json(photo)}, {"name", Json("a/b")}}))),
            "`explorer`: names must be nonempty, at most 256 bytes, and contain no path separators or control "
            "characters");
  // Three imports into Resources and one into Resources/maps make four steps; the two refusals add
  // nothing.
  EXPECT_EQ(s.package.history.undo.size(), 4u);
}

TEST(ResourceImport, BytesThatDoNotDecodeRecordNothing) {
  TempFolder t;
  const std::string bad = t.write("bad.png", "not a png at all");
  Session s = new_session();
  // The extension is acceptable here, so the refusal comes from decoding. It must happen before
  // the package is touched: no resource, no undo step and no modified flag.
  const std::string error = error_text(handle_file_import_bitmap(s, args({{"path", Json(bad)}})));
  EXPECT_TRUE(error.starts_with("image: ")) << error;
  EXPECT_TRUE(s.package.document.resources.empty());
  EXPECT_TRUE(s.package.history.undo.empty());
  EXPECT_FALSE(s.package.modified);

  s.clear_parked_packages();
  // The image is valid, so the closed package is the one reason left for the refusal.
  EXPECT_EQ(error_text(handle_file_import_bitmap(s, args({{"path", Json(t.write("ok.png", image_file("png")))}}))),
            "`edit`: no package is open");
}

TEST(ResourceImport, ImportedResourcesTravelWithSavedPackages) {
  TempFolder t;
  const std::vector<std::uint8_t> png = image_file("png");
  Session s = new_session();
  ASSERT_TRUE(import_resource_file(s, "tile.png", png, std::nullopt, "Resources"));
  // The package is saved into a folder of its own, which has to exist before the save.
  fs::create_directory(t.path() / "pkg");
  auto saved = handle_file_save(s, args({{"path", Json(t / "pkg/main.sbs")}}));
  ASSERT_TRUE(saved) << error_text(saved);
  Session other = new_session();
  auto opened = handle_file_open(other, args({{"path", Json(t / "pkg/main.sbs")}}));
  ASSERT_TRUE(opened) << error_text(opened);
  EXPECT_TRUE(opened->get("warnings")->if_array()->empty());
  ASSERT_EQ(other.package.document.resources.size(), 1u);
  // The bytes must equal the imported file exactly; decoding and encoding it again on the way
  // would not guarantee that.
  EXPECT_EQ(*other.package.document.resources[0].data.bytes, png);
}

// A session with two open packages: `source` holds the given resources and is inactive, `target`
// is active and receives the copies. The checks use EXPECT because a constructor cannot contain
// ASSERT.
struct TwoPackages {
  Session s = new_session();
  std::uint64_t source = 0;
  std::uint64_t target = 0;
  explicit TwoPackages(std::vector<Resource> resources) {
    PackageDocument other = test::package_using("other", {});
    other.resources = std::move(resources);
    EXPECT_TRUE(s.add_package(std::move(other), std::nullopt));
    // add_package makes the new package the active one, so its id is read here, before
    // activate_package(0) switches back to the starting package.
    source = s.package.document_id;
    EXPECT_TRUE(s.activate_package(0));
    target = s.package.document_id;
  }
};

// The content is `size` bytes of 7, which is no real image. That is enough here because placing a
// resource in a graph does not decode it; size 0 stands for a resource without data.
Resource resource(std::string name, std::string file_name, std::size_t size) {
  Resource r;
  r.name = std::move(name);
  r.folder = "Resources";
  r.file_name = std::move(file_name);
  r.data = ResourceData(std::vector<std::uint8_t>(size, 7));
  return r;
}

TEST(GraphResourceAdd, PlacesANodeAndCopiesFromOtherPackages) {
  // The file names are chosen for the node type: "logo.SVG" gives `svg` whatever its case, and
  // "tile.svg.png" gives `bitmap` because the last extension decides.
  TwoPackages p({resource("logo", "logo.SVG", 10), resource("tile", "tile.svg.png", 10), resource("empty", "e.png", 0)});
  Session& s = p.s;
  s.package.document.resources.push_back(resource("tile", "mine.png", 3));

  // The active package already has its own `tile`, so the copy is renamed and the node must refer
  // to "tile_1", not to the name that was asked for.
  auto copied = handle_graph_resource_add(s, args({{"resource", Json("tile")}, {"document", Json(p.source)}, {"at", Json(JsonArray{Json(64), Json(-32.5)})}}));
  ASSERT_TRUE(copied) << error_text(copied);
  const Graph& g = s.package.document.graphs[0];
  const NodeId id = *copied->get("id")->as_u64();
  const Node& node = *g.find_node(id);
  EXPECT_EQ(node.def, "bitmap");
  EXPECT_EQ(node.pos, (Float2{64.0f, -32.5f}));
  EXPECT_EQ(node.params.at("resource"), Value::of_text("tile_1"));
  EXPECT_EQ(s.package.selection, std::vector<NodeId>{id});
  ASSERT_EQ(s.package.document.resources.size(), 2u);
  // Unlike an import, a copy keeps its stored file name even when the resource is renamed.
  EXPECT_EQ(s.package.document.resources[1].file_name, "tile.svg.png");
  // Copying the resource and adding the node form one undo step, so a single undo covers both.
  EXPECT_EQ(undo_labels(s.package.history.undo), std::vector<std::string>{"Add resource to graph"});

  // A document id given as a double is accepted when it is a whole number. The infinite coordinate
  // discards the whole position, so the finite 1 is lost too and the node lands at the origin.
  auto svg = handle_graph_resource_add(s, args({{"resource", Json("logo")}, {"document", Json(static_cast<double>(p.source))}, {"at", Json(JsonArray{Json(1), Json(std::numeric_limits<double>::infinity())})}}));
  ASSERT_TRUE(svg) << error_text(svg);
  const Node& svg_node = *s.package.document.graphs[0].find_node(*svg->get("id")->as_u64());
  EXPECT_EQ(svg_node.def, "svg");
  EXPECT_EQ(svg_node.pos, (Float2{0.0f, 0.0f}));

  // The active package's own resource: no copy.
  const std::size_t count = s.package.document.resources.size();
  auto own = handle_graph_resource_add(s, args({{"resource", Json("tile")}, {"document", Json(p.target)}}));
  ASSERT_TRUE(own);
  EXPECT_EQ(s.package.document.resources.size(), count);
  EXPECT_EQ(s.package.document.graphs[0].find_node(*own->get("id")->as_u64())->params.at("resource"), Value::of_text("tile"));

  struct Failure {
    Json arguments;
    const char* error;
  };
  // An id that is not a whole, non-negative number gets a different error from 99, which is well
  // formed but names no open package. The last row finds its resource, but with zero bytes of
  // data.
  const Failure failures[] = {
      {args({}), "`graph.resource.add`: resource is required"},
      {args({{"resource", Json("tile")}, {"document", Json("1")}}), "`graph.resource.add`: document must be an open document id"},
      {args({{"resource", Json("tile")}, {"document", Json(-1)}}), "`graph.resource.add`: document must be an open document id"},
      {args({{"resource", Json("tile")}, {"document", Json(1.5)}}), "`graph.resource.add`: document must be an open document id"},
      {args({{"resource", Json("tile")}, {"document", Json(99)}}), "`graph.resource.add`: The source resource is no longer available"},
      {args({{"resource", Json("nope")}}), "`graph.resource.add`: The source resource is no longer available"},
      {args({{"resource", Json("empty")}, {"document", Json(p.source)}}), "`graph.resource.add`: The source resource is missing"},
  };
  for (const Failure& f : failures) EXPECT_EQ(error_text(handle_graph_resource_add(s, f.arguments)), f.error);

  s.package.document.graphs.push_back(Graph("fn"));
  // Holding a function is what makes this graph something other than a material graph.
  s.package.document.graphs.back().function = FunctionGraph{};
  s.package.active_graph = 1;
  EXPECT_EQ(error_text(handle_graph_resource_add(s, args({{"resource", Json("tile")}}))),
            "`graph.resource.add`: Resources can only be added to a material graph");
  // An index past the last graph is reported without the command's name in front.
  s.package.active_graph = 5;
  EXPECT_EQ(error_text(handle_graph_resource_add(s, args({{"resource", Json("tile")}}))), "no graph 5");
}

// Both limits are inclusive: a file of exactly kMaxResourceBytes is copied and one byte more is
// refused, and the package may reach kMaxPackageResources but not pass it.
TEST(GraphResourceAdd, CopiesStayWithinThePackageLimits) {
  TwoPackages p({resource("big", "big.png", kMaxResourceBytes + 1), resource("fits", "fits.png", kMaxResourceBytes)});
  Session& s = p.s;
  const auto add = [&](const char* name) {
    return handle_graph_resource_add(s, args({{"resource", Json(name)}, {"document", Json(p.source)}}));
  };
  EXPECT_EQ(error_text(add("big")),
            "`graph.resource.add`: Resources are limited to 64 MiB per file and 4096 files per package");
  ASSERT_TRUE(add("fits"));
  // Fills the list directly with one-byte resources up to one below the limit: with 4096 allowed
  // it stops at 4095, the next add makes 4096 and the one after that is refused.
  for (std::size_t i = s.package.document.resources.size(); i < kMaxPackageResources - 1; ++i)
    s.package.document.resources.push_back(resource("r" + std::to_string(i), "r.png", 1));
  ASSERT_TRUE(add("fits"));
  EXPECT_EQ(s.package.document.resources.size(), kMaxPackageResources);
  EXPECT_EQ(error_text(add("fits")),
            "`graph.resource.add`: Resources are limited to 64 MiB per file and 4096 files per package");
}

TEST(PackageResources, NamesAreUniqueAcrossFolders) {
  PackageDocument doc("p");
  doc.resources.push_back(resource("tile", "a.png", 1));
  doc.resources.back().folder = "Resources/x";
  doc.resources.push_back(resource("tile_1", "b.png", 1));
  // "tile" is taken in another folder and "tile_1" in Resources, so the first free name is
  // "tile_2". The file name loses its directory part, and its '?' becomes '_'.
  EXPECT_EQ(add_package_resource(doc, "../odd name?.png", {1, 2}, "tile"), "tile_2");
  EXPECT_EQ(doc.resources.back().file_name, "tile_2_odd name_.png");
  EXPECT_EQ(doc.resources.back().folder, "Resources");
  EXPECT_EQ(add_package_resource(doc, "c.png", {1}, "fresh"), "fresh");
}

}  // namespace resource_cmds_test
}  // namespace olv
