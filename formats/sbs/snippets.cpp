/*
 * Finds the titled frames on every graph and function canvas of a package and lists the recognised
 * nodes lying inside each. read_sbs_snippets parses the text, maps dependency uids to library
 * aliases, then walks the tree and hands each canvas to one SnippetReader. That reader collects
 * the frames, gives each node to the smallest frame around it and appends the snippets to a shared
 * result. Nodes that cannot be described are left out silently; only parsing and dependency
 * resolution can fail. Limits on frames, nodes and snippets bound the work.
 */
#include "formats/sbs/snippets.hpp"

#include <algorithm>
#include <compare>
#include <cstring>

#include "formats/library/sbs_library_folder.hpp"
#include "formats/sbs/filter_descriptor.hpp"
#include "formats/sbs/child_lookups.hpp"
#include "formats/sbs/package_reader.hpp"

namespace olv {

namespace {

constexpr std::string_view kPkgPrefix = "pkg:///";

std::string cut(std::string_view s, std::size_t max) { return std::string(first_chars(s, max)); }

// Removes whole runs of slashes at both ends and keeps inner ones: "//a/b/" becomes "a/b". Text
// made only of slashes becomes empty, which parse_pkg_reference refuses.
std::string strip_slashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return std::string(s);
}

// The x and y are the corner with the smallest coordinates; the frame extends from there by w and
// h.
struct Frame {
  std::string title;
  float x, y, w, h;
};

// The frame is an index into the frame list of the canvas being read. The position is kept only to
// order nodes within their frame.
struct PlacedNode {
  std::size_t frame;
  float x, y;
  SbsSnippetNode node;
};

// An "instance" is a call of another function, whose reference is stored in the node's "instance"
// data; every other function name is kept as a plain operation. An instance whose reference is
// missing or does not resolve gives none, so the caller skips the node.
std::optional<SbsSnippetNode> describe_function_node(XmlNode node, const SbsDependencyAliases& deps) {
  const auto op = xml_child_v_attr(node, "function");
  if (!op) return std::nullopt;
  if (*op != "instance") return SbsSnippetFunctionOp{cut(*op, 128)};
  const XmlNode data = find_child_by_name(xml_child_walk(node, "funcDatas", "funcData"), "instance");
  const auto text = xml_child_v_attr(xml_find_child(data, "constantValue"), "constantValueString");
  if (!text) return std::nullopt;
  auto ref = parse_pkg_reference(*text, deps);
  if (!ref) return std::nullopt;
  return SbsSnippetFunctionRef{std::move(ref->first), std::move(ref->second)};
}

// The first element inside `compImplementation` decides the kind of node. The canvas is needed as
// well, because an input bridge only names the uid of an input declared there.
std::optional<SbsSnippetNode> describe_comp_node(XmlNode canvas, XmlNode node,
                                                 const SbsDependencyAliases& deps,
                                                 SbsFilterNodeLookup filter_node) {
  const XmlNode impl = xml_find_child(node, "compImplementation").first_child();
  // Comments and text may come before the implementation element, so they are stepped over.
  XmlNode element = impl;
  while (element && element.type() != pugi::node_element) element = element.next_sibling();
  if (!element) return std::nullopt;
  const std::string_view name = xml_local_name(element);
  if (name == "compFilter") {
    const auto filter = xml_child_v_attr(element, "filter");
    if (!filter) return std::nullopt;
    // A bitmap filter without a resource path falls through and is described as an ordinary
    // filter.
    if (*filter == "bitmap") {
      if (auto path = read_bitmap_resource_path(element)) {
        std::string_view p = *path;
        if (p.starts_with(kPkgPrefix)) p.remove_prefix(kPkgPrefix.size());
        p = p.substr(0, p.find('?'));
        return SbsSnippetBitmap{cut(p, 1024)};
      }
    }
    std::optional<std::string> node_id;
    // A lookup passed by the caller replaces the built-in table entirely; when it finds nothing,
    // the table is not tried and the filter is kept without a node id.
    if (filter_node != nullptr) node_id = filter_node(*filter);
    else if (const SbsFilterDescriptor* d = sbs_filter_for_name(*filter)) node_id = std::string(d->node_def);
    return SbsSnippetFilter{cut(*filter, 128), std::move(node_id)};
  }
  if (name == "compInstance") {
    const auto path = xml_child_v_attr(element, "path");
    if (!path) return std::nullopt;
    auto ref = parse_pkg_reference(*path, deps);
    if (!ref) return std::nullopt;
    SbsSnippetGraphRef g{std::move(ref->first), std::move(ref->second), {}};
    for (XmlNode o : xml_child_walk(element, "outputBridgings", "outputBridging")) {
      // Only outputs with an identifier are stored and count towards the limit.
      if (g.outputs.size() >= 64) break;
      if (auto id = xml_child_v_attr(o, "identifier")) g.outputs.emplace_back(*id);
    }
    return g;
  }
  if (name == "compInputBridge") {
    const auto entry = xml_child_v_attr(element, "entry");
    if (!entry) return std::nullopt;
    const XmlNode input = find_child_by_uid(xml_child_walk(canvas, "paraminputs", "paraminput"), *entry);
    const auto type = xml_child_v_attr(input, "type");
    // An input that is not found or has no type is treated as colour, like type "1"; type "2" is
    // grayscale and all others are values.
    if (!input || !type || *type == "1") return SbsSnippetBridge{"input_color"};
    return SbsSnippetBridge{*type == "2" ? "input_grayscale" : "input_value"};
  }
  if (name == "compOutputBridge") return SbsSnippetBridge{"output"};
  return std::nullopt;
}

// One reader serves the whole package, so the node budget `described_` and the result `out` carry
// over from canvas to canvas. It holds the aliases by reference, so they must outlive it.
class SnippetReader {
 public:
  SnippetReader(const SbsDependencyAliases& deps, SbsFilterNodeLookup filter_node)
      : deps_(deps), filter_node_(filter_node) {}

  void canvas(XmlNode element, bool is_function) {
    std::vector<Frame> frames;
    XmlChildRun objects = xml_child_walk(element, "GUIObjects", "GUIObject");
    while (frames.size() < kMaxSnippetFramesPerCanvas) {
      auto o = next_comment_object(objects);
      if (!o) break;
      frames.push_back({std::move(o->text), o->x, o->y, o->width, o->height});
    }
    // Without frames no node could be placed, so the node walk is skipped.
    if (frames.empty()) return;

    std::vector<PlacedNode> placed;
    XmlChildRun nodes = is_function ? xml_child_walk(element, "paramNodes", "paramNode")
                                    : xml_child_walk(element, "compNodes", "compNode");
    // Only nodes that lie in a frame and could be described use up the budget; the others are
    // passed over for free.
    while (described_ < kMaxSnippetNodes) {
      const auto positioned = next_positioned_child(nodes);
      if (!positioned) break;
      const XmlNode node = positioned->element;
      const float x = positioned->x, y = positioned->y;
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        // The edges belong to the frame. Writing the test as a negated whole also rejects NaN
        // coordinates, for which each comparison is false.
        if (!(x >= f.x && x <= f.x + f.w && y >= f.y && y <= f.y + f.h)) continue;
        // Nested frames give the node to the innermost by area: inside both a 400 by 300 frame and
        // a 100 by 100 one, 10000 beats 120000. Equal areas keep the earlier frame, since only a
        // strictly smaller one replaces it.
        if (!best || std::strong_order(f.w * f.h, frames[*best].w * frames[*best].h) < 0) best = i;
      }
      if (!best) continue;
      auto described = is_function ? describe_function_node(node, deps_)
                                   : describe_comp_node(element, node, deps_, filter_node_);
      if (!described) continue;
      ++described_;
      placed.push_back({*best, x, y, std::move(*described)});
    }
    // Orders nodes by frame, then by rising y, then by rising x. The strong order gives every
    // float a place, and full ties keep document order.
    std::stable_sort(placed.begin(), placed.end(), [](const PlacedNode& a, const PlacedNode& b) {
      if (a.frame != b.frame) return a.frame < b.frame;
      if (auto c = std::strong_order(a.y, b.y); c != 0) return c < 0;
      return std::strong_order(a.x, b.x) < 0;
    });
    // Each frame gets a snippet, even when no node fell inside it, and snippets follow the order
    // of the frames.
    std::vector<SbsSnippet> snippets(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      snippets[i].title = std::move(frames[i].title);
      snippets[i].is_function = is_function;
    }
    for (PlacedNode& p : placed) snippets[p.frame].nodes.push_back(std::move(p.node));
    for (SbsSnippet& s : snippets) {
      if (out.size() >= kMaxSnippets) break;
      out.push_back(std::move(s));
    }
  }

  std::vector<SbsSnippet> out;

 private:
  const SbsDependencyAliases& deps_;
  SbsFilterNodeLookup filter_node_;
  std::size_t described_ = 0;
};

}  // namespace

std::optional<std::string_view> read_bitmap_resource_path(XmlNode comp_filter) {
  const XmlNode parameter = find_bitmap_path_parameter(xml_child_walk(comp_filter, "parameters", "parameter"));
  return xml_child_v_attr(xml_find_child(parameter, "paramValue"), "constantValueString");
}

std::optional<std::pair<std::string, std::string>> parse_pkg_reference(std::string_view reference,
                                                                       const SbsDependencyAliases& aliases) {
  if (!reference.starts_with(kPkgPrefix)) return std::nullopt;
  const std::string_view rest = reference.substr(kPkgPrefix.size());
  const std::size_t q = rest.find('?');
  const std::string_view path = rest.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : rest.substr(q + 1);
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (part.starts_with("dependency=")) {
      auto it = aliases.find(std::string(part.substr(part.find('=') + 1)));
      if (it == aliases.end()) return std::nullopt;
      std::string p = cut(strip_slashes(path), 1024);
      if (p.empty()) return std::nullopt;
      return std::pair{std::move(p), it->second};
    }
    // No further ampersand means this was the last part, and it named no dependency.
    if (amp == std::string_view::npos) return std::nullopt;
    query.remove_prefix(amp + 1);
  }
}

bool sbs_text_may_have_snippets(std::string_view text) noexcept {
  // One search of the whole text (memmem), not a search per "t".
  static constexpr std::string_view word = "title";
  return ::memmem(text.data(), text.size(), word.data(), word.size()) != nullptr;
}

// Entries lacking a uid or a file name are skipped, and a repeated uid keeps its last file. A
// single file that does not resolve fails the whole call.
std::expected<SbsDependencyAliases, FormatError> read_sbs_dependency_aliases(XmlNode root,
                                                                             std::string_view alias) {
  SbsDependencyAliases deps;
  for (XmlNode d : xml_child_walk(root, "dependencies", "dependency")) {
    const auto uid = xml_child_v_attr(d, "uid");
    const auto file = xml_child_v_attr(d, "filename");
    if (!uid || !file) continue;
    if (*file == "?himself") {
      deps.insert_or_assign(std::string(*uid), std::string(alias));
      continue;
    }
    auto resolved = resolve_sbs_library_reference(alias, *file);
    if (!resolved) return std::unexpected(FormatError::package(resolved.error()));
    deps.insert_or_assign(std::string(*uid), std::move(*resolved));
  }
  return deps;
}

std::expected<std::vector<SbsSnippet>, FormatError> read_sbs_snippets(std::span<const std::uint8_t> bytes,
                                                                       std::string_view alias,
                                                                       SbsFilterNodeLookup filter_node) {
  auto xml = parse_sbs_text(bytes);
  if (!xml) return std::unexpected(xml.error());
  const XmlNode root = xml->root();
  // Dependencies are resolved before the quick text test below, so a package without snippets
  // still reports one that cannot be resolved.
  auto deps = read_sbs_dependency_aliases(root, alias);
  if (!deps) return std::unexpected(std::move(deps.error()));

  // Most packages are not collections (the library's graphs read at every
  // start-up), so they skip the walk.
  if (!sbs_text_may_have_snippets(xml->source)) return std::vector<SbsSnippet>{};

  // Every element inside the root in document order, without recursion.
  SnippetReader reader(*deps, filter_node);
  XmlNode e = root.first_child();
  while (e && e != root) {
    if (e.type() == pugi::node_element) {
      // A graph needs a `compNodes` child to count as a canvas, while any element with
      // `paramNodes` is a function canvas. The walk goes on into a canvas after reading it, so
      // functions nested in a graph's nodes are found too.
      const bool graph_canvas = xml_local_name(e) == "graph" && xml_find_child(e, "compNodes");
      if (graph_canvas) reader.canvas(e, false);
      else if (xml_find_child(e, "paramNodes")) reader.canvas(e, true);
      if (reader.out.size() >= kMaxSnippets) break;
    }
    // Goes down first; at a leaf it climbs to the nearest ancestor with a next sibling and moves
    // there. Reaching the root while climbing ends the walk.
    if (e.first_child()) {
      e = e.first_child();
      continue;
    }
    while (e && e != root && !e.next_sibling()) e = e.parent();
    if (e && e != root) e = e.next_sibling();
  }
  // The explicit move is needed because a returned member, unlike a local variable, would be
  // copied.
  return std::move(reader.out);
}

}  // namespace olv
