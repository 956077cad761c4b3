// The settings store's text read as a value tree (records, lists, maps,
// options, variants, comments and raw texts), and skipped as a value: both
// walks accept and refuse the same texts.
#include "core/settings_text.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const std::string_view text = fuzz::text_of(data, size);
  SettingsTextReader tree_reader(text);
  auto tree = tree_reader.read_value_tree();
  const bool tree_ok = tree.has_value() && tree_reader.finish().has_value();
  SettingsTextReader skip_reader(text);
  const bool skip_ok = skip_reader.skip_value().has_value() && skip_reader.finish().has_value();
  fuzz::check(tree_ok == skip_ok, "reading and skipping a value disagree");
  return 0;
}
