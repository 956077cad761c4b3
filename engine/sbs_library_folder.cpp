#include "engine/sbs_library_folder.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "engine/library_categories.hpp"
#include "formats/library/builtin_functions.hpp"
#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/snippets.hpp"

namespace olv {

namespace {

using Item = LibrarySummaryItem;

Item summary_item(SbsSnippetNode node) {
  return std::visit(
      [](auto&& n) -> Item {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, SbsSnippetFilter>)
          return {Item::Kind::Atomic, {}, std::move(n.filter), std::move(n.node_id)};
        else if constexpr (std::is_same_v<T, SbsSnippetBridge>)
          return {Item::Kind::Node, {}, std::move(n.kind), {}};
        else if constexpr (std::is_same_v<T, SbsSnippetGraphRef>)
          return {Item::Kind::Graph, std::move(n.package), std::move(n.graph_path), {}};
        else if constexpr (std::is_same_v<T, SbsSnippetFunctionOp>)
          return {Item::Kind::FunctionNode, {}, std::move(n.operation), {}};
        else if constexpr (std::is_same_v<T, SbsSnippetFunctionRef>)
          return {Item::Kind::FunctionGraph, std::move(n.package), std::move(n.function_path), {}};
        else
          return {Item::Kind::Bitmap, {}, std::move(n.resource_path), {}};
      },
      std::move(node));
}

class FolderSbsLibrarySource final : public SbsLibrarySource {
 public:
  std::vector<std::string> aliases() override { return list_sbs_library(); }

  std::expected<std::string, std::string> package_text(std::string_view alias) override {
    // The built-in package is used as the document it is built as; it has no
    // text to read.
    if (sbs_library_serves_builtin(alias)) return std::string();
    return load_sbs_library_package(alias);
  }

  // A package with titled frames is a collection of snippets: one group per
  // frame. A package without any is loaded whole.
  std::expected<std::vector<LibraryGroup>, std::string> summary(std::string_view alias,
                                                                std::string_view text) override {
    if (sbs_library_serves_builtin(alias)) return std::vector<LibraryGroup>{};
    // A text that cannot hold a frame is parsed only once, by load_package,
    // which then also refuses what the snippet reader would have refused.
    if (!sbs_text_may_have_snippets(text)) return std::vector<LibraryGroup>{};
    auto snippets = read_sbs_snippets(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), alias);
    if (!snippets) return std::unexpected(snippets.error().display());
    std::vector<LibraryGroup> groups;
    groups.reserve(snippets->size());
    for (SbsSnippet& s : *snippets) {
      LibraryGroup g{std::move(s.title), static_cast<std::uint8_t>(s.is_function ? 1 : 0), {}};
      for (SbsSnippetNode& n : s.nodes) g.items.push_back(summary_item(std::move(n)));
      groups.push_back(std::move(g));
    }
    return groups;
  }
  // A snippet's title names its place in the library tree ("Filters -
  // Blurs"); a title that names none leaves the snippet out.
  std::optional<std::string> group_category(const LibraryGroup& group) override {
    const bool lists_function_nodes = std::ranges::any_of(
        group.items, [](const LibrarySummaryItem& i) { return i.kind == LibrarySummaryItem::Kind::FunctionNode; });
    return canonical_library_category(group.name, group.kind == 1, lists_function_nodes);
  }

  std::expected<LoadedLibraryPackage, std::string> load_package(std::string_view alias,
                                                                std::string_view text) override {
    if (sbs_library_serves_builtin(alias)) {
      auto builtin = builtin_functions_package();
      if (!builtin) return std::unexpected(builtin.error());
      return LoadedLibraryPackage{**builtin, {}};
    }
    // Files the package links to are read through the library, relative to
    // the package's own alias, so they cannot leave the folder either.
    const SbsResourceLoader loader = [context = folder_dependency_context(std::string(alias), std::nullopt)](
                                         std::string_view reference)
        -> std::expected<std::vector<std::uint8_t>, std::string> {
      auto text = load_dependency_text(context, reference);
      if (!text) return std::unexpected(std::string());
      return std::vector<std::uint8_t>(text->begin(), text->end());
    };
    auto xml = parse_sbs_text(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!xml) return std::unexpected(xml.error().display());
    if (auto deps = read_sbs_dependency_aliases(xml->root(), alias); !deps)
      return std::unexpected(deps.error().display());
    // Nothing saves a library package: what saving it would lose is not
    // looked for.
    auto read = read_sbs_package(std::move(*xml), alias, loader, SbsReadFor::use);
    if (!read) return std::unexpected(read.error().display());
    return LoadedLibraryPackage{std::move(read->document), std::move(read->warnings)};
  }
};

}  // namespace

DependencyLoaderContext folder_dependency_context(std::string reference,
                                                  std::optional<std::filesystem::path> folder) {
  DependencyLoaderContext context;
  context.reference = std::move(reference);
  context.folder = std::move(folder);
  context.library_text = [](std::string_view alias) -> std::optional<std::string> {
    auto text = load_sbs_library_package(alias);
    if (!text) return std::nullopt;
    return std::move(*text);
  };
  context.resolve_library_reference = [](std::string_view from,
                                         std::string_view ref) -> std::optional<std::string> {
    auto alias = resolve_sbs_library_reference(from, ref);
    if (!alias) return std::nullopt;
    return std::move(*alias);
  };
  return context;
}

std::shared_ptr<SbsLibrarySource> make_folder_sbs_library_source() {
  return std::make_shared<FolderSbsLibrarySource>();
}

void use_sbs_library_folder() { set_sbs_library_source(make_folder_sbs_library_source()); }

}  // namespace olv
