// The node library's packages: the snippets of an SBS package of the
// library folder (the canvases a palette entry inserts), and the library
// aliases and the references between its packages (the first byte
// chooses). A reference that resolves names an alias that reads.
#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/snippets.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  if (size == 0) return 0;
  const auto bytes = fuzz::bytes_of(data + 1, size - 1);
  const std::string_view text = fuzz::text_of(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    if (auto snippets = read_sbs_snippets(bytes, "sbs://fuzz/library.sbs")) {
      fuzz::check(snippets->size() <= kMaxSnippets, "more snippets than a package gives");
      for (const SbsSnippet& s : *snippets)
        fuzz::check(s.nodes.size() <= kMaxSnippetNodes, "a snippet with more nodes than one may have");
    }
    return 0;
  }
  static_cast<void>(parse_sbs_library_alias(text));
  for (std::string_view referring : {"sbs://fuzz/library.sbs", "sbs://top.sbs"})
    if (auto alias = resolve_sbs_library_reference(referring, text))
      fuzz::check(parse_sbs_library_alias(*alias).has_value(), "a resolved reference names no alias", *alias);
  return 0;
}
