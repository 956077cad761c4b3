// A library graph's thumbnail setup, read from its user data.
#include "gui/thumbs/graph_thumbnail.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace olv::gui {

// Peels words off the front of a view of the user data and sorts each "key=value" into the output
// name, an input value or a sample name. With an exposed input "scale", "thumbnail: output=h
// scale=0.5 mask=shapes" sets output "h", value scale = 0.5 and sample mask = "shapes". A key
// given twice keeps its later usable value.
GraphThumbnailSetup graph_thumbnail_setup(const Graph& graph) {
  constexpr std::string_view kLead = "thumbnail:";
  GraphThumbnailSetup setup;
  std::string_view text = graph.attributes.userData;
  if (!text.starts_with(kLead)) return setup;
  text.remove_prefix(kLead.size());
  while (!text.empty()) {
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    // The last word has no blank after it: min turns npos into the text's length, so remove_prefix
    // stays in range.
    const std::size_t end = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end);
    const std::size_t eq = word.find('=');
    // The first "=" splits, so "a=b=c" gives "b=c" to "a".
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == word.size()) continue;
    const std::string_view key = word.substr(0, eq), value = word.substr(eq + 1);
    if (key == "output") {
      setup.output = value;
      continue;
    }
    const bool exposed = std::ranges::any_of(graph.exposed, [&](const ExposedParameter& e) { return e.id == key; });
    if (!exposed) {
      setup.samples.insert_or_assign(std::string(key), std::string(value));
      continue;
    }
    float number = 0.0f;
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars stops at the first character that does not fit and accepts "inf" and "nan"; the
    // end and finiteness tests refuse these and "0.5x".
    if (ec == std::errc() && ptr == value.data() + value.size() && std::isfinite(number))
      setup.values.insert_or_assign(std::string(key), Value::of_float(number));
  }
  return setup;
}

}  // namespace olv::gui
