// JSON text: the parser with its nesting limit, and what the compact writer
// makes of a parsed tree reads back as the same tree.
#include <string>

#include "core/json.hpp"
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace olv;
  const std::string_view text = fuzz::text_of(data, size);
  auto tree = parse_json(text);
  auto content = parse_json_content(text);
  fuzz::check(tree.has_value() == content.has_value(), "the tree and content parsers disagree");
  if (!tree) return 0;
  std::string out;
  JsonTextWriter w(out);
  w.value(*tree);
  auto again = parse_json(out);
  fuzz::check(again.has_value(), "the written text does not parse", out);
  fuzz::check(*again == *tree, "the written text reads back as another tree", out);
  return 0;
}
