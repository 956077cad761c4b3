// SBS package texts: what the reader accepts, the writer writes, and the
// written text reads back as a package of the same shape (graphs, nodes,
// connections and resources), losing no folder and no node parameter. The
// writer may spell out parameters left at their defaults, which then read
// back as set, and adds the resource folder. Numbers are not compared: colours go through the sRGB
// transfer each way, which is not exactly invertible in floats.
#include <algorithm>
#include <string>
#include <vector>

#include "formats/sbs/package_reader.hpp"
#include "formats/sbs/package_writer.hpp"
#include "fuzz/harness.hpp"

namespace {

using namespace olv;

std::string shape(const PackageDocument& doc, const PackageDocument* params_from = nullptr) {
  std::string s = doc.name + "\n";
  // The folders of the other document, each of which this one must have
  // too (the writer may add the resource folder).
  for (const std::string& f : (params_from != nullptr ? *params_from : doc).folders) {
    const bool kept = std::any_of(doc.folders.begin(), doc.folders.end(),
                                  [&](const std::string& g) { return g == f; });
    s += "folder " + f + (kept ? "" : "(lost)") + "\n";
  }
  for (const Resource& r : doc.resources) s += "resource " + r.path() + " " + std::to_string(r.data.size()) + "\n";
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
  auto text = write_sbs_package(read->document);
  if (!text) return 0;  // a document the writer refuses (its own message)
  auto again = read_sbs_package(*text, "fuzz.sbs", no_loader);
  fuzz::check(again.has_value(), "a written package does not read back",
              *text + "\n" + (again ? "" : again.error().message));
  const std::string before = shape(read->document), after = shape(again->document, &read->document);
  fuzz::check(after == before, "a package reads back in another shape", before + "\n" + after);
  return 0;
}
