/*
 * Builds new graphs from a fixed list of templates, and the document an untitled session starts
 * with. build_template_graph chooses by id: "empty" and "pbr" start from a fresh graph, the latter
 * filled by add_pbr_rows, while "atomics" copies a graph out of a sample package. Errors from
 * building nodes, wires or the sample are passed to the caller, and no partly built graph is
 * returned.
 */
#include "engine/graph_templates.hpp"

#include <array>
#include <utility>

#include "engine/atomic_sample.hpp"
#include "engine/session.hpp"

namespace olv {

namespace {

// These ids serve the listing and the error text; build_template_graph compares against its own
// literals, so a new entry here also needs a branch there.
constexpr std::array<GraphTemplate, 3> kTemplates{{
    {"empty", "Empty"},
    {"pbr", "Material outputs"},
    {"atomics", "Atomic sample"},
}};

// One uniform colour wired to one material output, per row; the usage is the
// row's index in the material usage table.
struct PbrRow {
  std::string_view identifier;
  Float4 color;
  bool color_mode;
};
// The order matters: add_pbr_rows stores the row index as the output's usage value, so moving a
// row changes the usage it is given.
constexpr std::array<PbrRow, 6> kPbrRows{{
    {"basecolor", {0.5f, 0.5f, 0.5f, 1.0f}, true},
    {"normal", {0.5f, 0.5f, 1.0f, 1.0f}, true},
    {"roughness", {0.5f, 0.5f, 0.5f, 1.0f}, false},
    {"metallic", {0.0f, 0.0f, 0.0f, 1.0f}, false},
    {"height", {0.0f, 0.0f, 0.0f, 1.0f}, false},
    {"ambientocclusion", {1.0f, 1.0f, 1.0f, 1.0f}, false},
}};

std::expected<void, EngineError> add_pbr_rows(Graph& g) {
  for (std::size_t r = 0; r < kPbrRows.size(); ++r) {
    const PbrRow& row = kPbrRows[r];
    // Rows are stacked 180 units apart, from y = 0 for the first to y = 900 for the sixth.
    const float y = 180.0f * static_cast<float>(r);
    auto uniform = g.add_node("uniform", {0.0f, y});
    if (!uniform) return std::unexpected(EngineError(uniform.error()));
    // Both parameters are set before the output node is added, so this reference is not used after
    // the node list changes again.
    ValueMap& up = g.find_node(*uniform)->params;
    up.insert_or_assign("color_mode", Value::of_bool(row.color_mode));
    up.insert_or_assign("color", Value::of_color(row.color));
    auto output = g.add_node("output", {220.0f, y});
    if (!output) return std::unexpected(EngineError(output.error()));
    ValueMap& op = g.find_node(*output)->params;
    op.insert_or_assign("identifier", Value::of_text(std::string(row.identifier)));
    op.insert_or_assign("usage", Value::of_enum(static_cast<std::uint32_t>(r)));
    // Wires the uniform's "output" port to the output node's "input" port; a refused connection
    // ends the whole build.
    if (auto wired = g.connect(*uniform, "output", *output, "input"); !wired)
      return std::unexpected(EngineError(wired.error()));
  }
  return {};
}

}  // namespace

std::span<const GraphTemplate> graph_templates() noexcept { return kTemplates; }

std::expected<Graph, EngineError> build_template_graph(std::string_view template_id, std::string name,
                                                       std::int32_t size_exponent) {
  if (template_id == "empty" || template_id == "pbr") {
    Graph g(std::move(name));
    g.size = {size_exponent, size_exponent};
    if (template_id == "pbr")
      if (auto rows = add_pbr_rows(g); !rows) return std::unexpected(std::move(rows.error()));
    return g;
  }
  if (template_id == "atomics") {
    // The sample's first graph under the new name and size; the rest of the
    // sample package is dropped.
    auto sample = build_atomic_sample_graph();
    if (!sample) return std::unexpected(std::move(sample.error()));
    if (sample->graphs.empty()) return std::unexpected(EngineError(EngineError::Plain{"atomic sample has no graph"}));
    // Copied rather than referenced, because the sample package ends with this block.
    Graph g = std::as_const(*sample).graphs[0];
    g.name = std::move(name);
    g.size = {size_exponent, size_exponent};
    return g;
  }
  std::string names;
  // Joins the ids with commas, so id "x" fails with: unknown template `x` (empty, pbr, atomics).
  for (const GraphTemplate& t : kTemplates) names += (names.empty() ? "" : ", ") + std::string(t.id);
  return std::unexpected(
      EngineError(EngineError::Plain{"unknown template `" + std::string(template_id) + "` (" + names + ")"}));
}

// The package begins with a single graph, and the session takes the document over together with
// the loaded library.
Session Session::new_untitled() {
  PackageDocument document("Untitled package");
  document.graphs.push_back(Graph("New_graph"));
  return Session(std::move(document), load_sbs_library());
}

}  // namespace olv
