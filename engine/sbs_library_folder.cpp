#include "engine/sbs_library_folder.hpp"

#include "formats/library/builtin_functions.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {

namespace {

class FolderSbsLibrarySource final : public SbsLibrarySource {
 public:
  std::vector<std::string> aliases() override { return list_sbs_library(); }

  std::expected<std::string, std::string> package_text(std::string_view alias) override {
    // The built-in package is used as the document it is built as; it has no
    // text to read.
    if (sbs_library_serves_builtin(alias)) return std::string();
    return load_sbs_library_package(alias);
  }

  // Group summaries are not read from library packages yet: every package is
  // loaded whole.
  std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view,
                                                                std::string_view) override {
    return std::vector<LibraryGroup>{};
  }
  std::optional<std::string> group_category(const LibraryGroup&) override { return std::nullopt; }

  std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view alias,
                                                                std::string_view text) override {
    if (sbs_library_serves_builtin(alias)) {
      auto builtin = builtin_functions_package();
      if (!builtin) return std::unexpected(builtin.error());
      return LoadedLibraryPackage{**builtin, {}};
    }
    // Files the package links to are read through the library, relative to
    // the package's own alias, so they cannot leave the folder either.
    const std::string own(alias);
    const SbsResourceLoader loader =
        [own](std::string_view reference) -> std::optional<std::vector<std::uint8_t>> {
      auto target = resolve_sbs_library_reference(own, reference);
      if (!target) return std::nullopt;
      auto bytes = load_sbs_library_package(*target);
      if (!bytes) return std::nullopt;
      return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    };
    auto read = read_sbs_package(text, alias, loader);
    if (!read) return std::unexpected(read.error().display());
    return LoadedLibraryPackage{std::move(read->document), std::move(read->warnings)};
  }
};

}  // namespace

std::shared_ptr<SbsLibrarySource> make_folder_sbs_library_source() {
  return std::make_shared<FolderSbsLibrarySource>();
}

}  // namespace olv
