// SBS package texts: what the reader accepts, the writer writes, and the
// written text reads back as a package of the same shape (graphs, nodes,
// connections and resources), losing no folder and no node parameter. The
// writer may spell out parameters left at their defaults, which then read
// back as set, and adds the resource folder. Numbers are not compared: colours go through the sRGB
// transfer each way, which is not exactly invertible in floats.
//
// The writer sets its own order of resources (a folder's resources, then its
// groups without graphs), so a first save may list the resources in another
// order than the input: the input and its first save are compared without
// that order, and the first save and a second one with it, since one save
// settles the order.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "fuzz/harness.hpp"

namespace {

using namespace olv;

std::string shape(const PackageDocument& doc, const PackageDocument* params_from = nullptr,
                  bool resources_in_order = true) {
  std::string s = doc.name + "\n";
  // The folders of the other document, each of which this one must have
  // too (the writer may add the resource folder).
  for (const std::string& f : (params_from != nullptr ? *params_from : doc).folders) {
    const bool kept = std::any_of(doc.folders.begin(), doc.folders.end(),
                                  [&](const std::string& g) { return g == f; });
    s += "folder " + f + (kept ? "" : "(lost)") + "\n";
  }
  std::vector<std::string> resources;
  for (const Resource& r : doc.resources) resources.push_back("resource " + r.path() + " " + std::to_string(r.data.size()) + "\n");
  if (!resources_in_order) std::sort(resources.begin(), resources.end());
  for (const std::string& r : resources) s += r;
  for (std::size_t gi = 0; gi < doc.graphs.size(); ++gi) {
    const Graph& g = doc.graphs[gi];
    s += "graph " + g.folder + "/" + g.name + "\n";
    std::vector<NodeId> placeholders;
    for (std::size_t ni = 0; ni < g.nodes.size(); ++ni) {
      const Node& n = g.nodes[ni];
      // A placeholder of a node the reader did not know keeps its source
      // text, which may read back as a known node: neither its kind nor its
      // parameters are compared.
      if (n.def == "missing_node" ||
          (params_from != nullptr && gi < params_from->graphs.size() && ni < params_from->graphs[gi].nodes.size() &&
           params_from->graphs[gi].nodes[ni].def == "missing_node")) {
        s += " node " + std::to_string(n.id) + " (placeholder)\n";
        placeholders.push_back(n.id);
        continue;
      }
      s += " node " + std::to_string(n.id) + " " + n.def;
      // The parameters of the node of the other document at the same place
      // that this one has too (all of its own without another document).
      const Node* other = params_from != nullptr && gi < params_from->graphs.size() &&
                                  ni < params_from->graphs[gi].nodes.size()
                              ? &params_from->graphs[gi].nodes[ni]
                              : &n;
      for (const auto& [id, value] : other->params) s += " " + id + (n.params.contains(id) ? "" : "(lost)");
      s += "\n";
    }
    // (The ports of a placeholder may read back under their known names.)
    const auto port = [&](NodeId id, const std::string& name) {
      const bool placeholder = std::find(placeholders.begin(), placeholders.end(), id) != placeholders.end();
      return std::to_string(id) + "." + (placeholder ? std::string("?") : name);
    };
    // In no particular order: the writer lists the wires of each node with
    // the node, so the wires of a file that gave two nodes one uid come back
    // in another order.
    std::vector<std::string> wires;
    for (const Connection& c : g.connections) wires.push_back(" " + port(c.from, c.fromPort) + " > " + port(c.to, c.toPort) + "\n");
    std::sort(wires.begin(), wires.end());
    for (const std::string& w : wires) s += w;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SbsResourceLoader no_loader;
  auto read = read_sbs_package(fuzz::bytes_of(data, size), "fuzz.sbs", no_loader);
  if (!read) return 0;
  // Writes a read package and reads the text back, which must succeed.
  const auto save_and_read = [&](const PackageDocument& doc) -> std::optional<PackageDocument> {
    auto text = write_sbs_package(doc);
    if (!text) return std::nullopt;  // a document the writer refuses (its own message)
    auto again = read_sbs_package(*text, "fuzz.sbs", no_loader);
    fuzz::check(again.has_value(), "a written package does not read back",
                *text + "\n" + (again ? "" : again.error().message));
    return std::move(again->document);
  };
  const auto first = save_and_read(read->document);
  if (!first) return 0;
  const std::string before = shape(read->document, nullptr, false), after = shape(*first, &read->document, false);
  fuzz::check(after == before, "a package reads back in another shape", before + "\n" + after);
  const auto second = save_and_read(*first);
  fuzz::check(second.has_value(), "a package written once is refused the second time", shape(*first));
  const std::string settled = shape(*first), again = shape(*second, &*first);
  fuzz::check(again == settled, "a package saved twice reads back in another shape", settled + "\n" + again);
  return 0;
}
