// Opening a file as the active package of a session, as the program does
// with a file the user opens: a portable material, a package archive or an
// SBS text, the first byte choosing the file's name (".olvmat", ".olvx",
// ".sbs"). A refused file changes nothing; an opened one is the active
// package.
#include <memory>

#include "engine/commands/file_commands.hpp"
#include "engine/sbs_library.hpp"
#include "engine/session.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  if (size == 0) return 0;
  static const auto library = std::make_shared<SbsLibrary>();
  static constexpr std::string_view names[] = {"fuzz.olvmat", "fuzz.olvx", "fuzz.sbs"};
  const std::string_view name = names[data[0] % 3];
  Session s(PackageDocument("start"), library);
  const std::uint64_t before = s.package.document_id;
  // No file beside it: every reference is missing.
  const ReferenceLoader none = [](std::string_view, std::string_view) -> std::expected<std::vector<std::uint8_t>, std::string> {
    return std::unexpected(std::string("not found"));
  };
  auto opened = open_package_path(s, fuzz::bytes_of(data + 1, size - 1), name, PackagePath{}, none);
  if (!opened) {
    fuzz::check(s.open_packages().size() == 1 && s.package.document_id == before,
                "a refused file changed the session", opened.error().text());
    return 0;
  }
  fuzz::check(s.package.document_id != before, "an opened file is not the active package");
  return 0;
}
