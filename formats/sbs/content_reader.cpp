#include "formats/sbs/content_reader.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "formats/file_names.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "formats/sbs/graph_reader.hpp"

namespace olv {

namespace {

constexpr std::size_t kMaxFolderSlashes = 64;

std::string join_path(std::string_view parent, std::string_view identifier) {
  if (parent.empty()) return std::string(identifier);
  std::string p;
  p.reserve(parent.size() + 1 + identifier.size());
  p += parent;
  p += '/';
  p += identifier;
  return p;
}

std::string unique_resource_name(const PackageDocument& doc, std::string_view base) {
  const auto taken = [&](std::string_view n) {
    return std::any_of(doc.resources.begin(), doc.resources.end(), [&](const Resource& r) { return r.name == n; });
  };
  if (!taken(base)) return std::string(base);
  for (std::uint64_t i = 1;; ++i) {
    std::string candidate = std::string(base) + "_" + std::to_string(i);
    if (!taken(candidate)) return candidate;
  }
}

// `folder` is the group the resource stands in: its identifier may hold a
// slash, so the folder is not what its path holds before the last one.
void read_resource(SbsReadContext& context, XmlNode element, std::string_view identifier, const std::string& folder,
                   const std::string& item_path, PackageDocument& doc, const SbsResourceLoader& loader) {
  const std::string_view type = trim_unicode(xml_child_v_attr(element, "type").value_or(""));
  const bool svg = type == "svg";
  std::string extension = "png";
  if (svg) {
    extension = "svg";
  } else if (const auto format = xml_child_v_attr(element, "format")) {
    extension = std::string(trim_unicode(*format));
    // A separator would cut the file name short.
    for (char& c : extension)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      else if (c == '/' || c == '\\') c = '_';
  }
  const XmlNode source = xml_find_child(element, "source");
  const auto filename = xml_child_v_attr(xml_find_child(source, "externalcopy"), "filename");
  const auto filepath = xml_child_v_attr(element, "filepath");
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string reason = "it has no data";
  std::string damaged;
  if (const XmlNode embedded = xml_find_child(source, "binembedded")) {
    const std::uint64_t limit = std::min(kMaxEmbeddedResourceBytes, context.embedded_budget);
    const std::string_view text = xml_child_v_attr(embedded, "strdata").value_or("");
    auto decoded = decode_embedded_data(text, limit);
    if (decoded) {
      context.embedded_budget -= decoded->size();
      bytes = std::move(*decoded);
    } else {
      reason = "its embedded data is damaged (" + decoded.error() + ")";
      damaged = text;
    }
  }
  for (const auto& ref : {filename, filepath}) {
    if (bytes || !ref || trim_unicode(*ref).empty()) continue;
    if (ref->find("://") != std::string_view::npos && !ref->starts_with("sbs://")) {
      reason = "it links to `" + std::string(*ref) + "`, which is not available";
      continue;
    }
    std::string why;
    if (loader) {
      if (auto loaded = loader(*ref))
        bytes = std::move(*loaded);
      else
        why = std::move(loaded.error());
    }
    if (!bytes)
      reason = why.empty() ? "its file `" + std::string(*ref) + "` was not found next to the package"
                           : "its file `" + std::string(*ref) + "` could not be read: " + why;
  }

  Resource r;
  r.name = unique_resource_name(doc, identifier.empty() ? std::string_view("resource") : identifier);
  r.folder = folder;
  r.file_name = sanitize_file_name(r.name + "." + extension);
  // A font or a mesh rides along uncooked; saved as a bitmap it would be
  // one to the next program that reads the package.
  if (!type.empty() && type != "bitmap" && type != "svg") r.type = std::string(type);
  if (bytes) {
    r.data = ResourceData(std::move(*bytes));
  } else {
    r.damaged_data = std::move(damaged);
    if (filename && !filename->empty())
      r.source_reference = std::string(*filename);
    else if (filepath)
      r.source_reference = std::string(*filepath);
    context.warnings.push("resource `" + item_path + "` could not be loaded: " + reason);
  }
  context.resources.insert_or_assign(item_path, r.name);
  doc.resources.push_back(std::move(r));
}

// An item whose identifier lost characters when the text was parsed may
// now have the name of another item of its kind in its group; it is given
// the first free name "{name}_{n}" instead. The names of the group's other
// items are gathered once, when the first such item is met.
class DistinctNames {
 public:
  explicit DistinctNames(SbsReadContext& context) : context_(context) {}

  bool cleaned(XmlNode item) const {
    const XmlNode id = xml_find_child(item, "identifier");
    return id && context_.cleaned != nullptr && context_.cleaned->contains(id.internal_object());
  }

  // The identifier of `item`, of the group kind or of the graph kinds.
  std::string name(XmlNode item, std::string_view identifier, std::string_view what, std::string_view parent) {
    if (identifier.empty() || !cleaned(item)) return std::string(identifier);
    const bool group = xml_local_name(item) == "group";
    Names& names = taken_[{item.parent().internal_object(), group}];
    std::unordered_set<std::string>& taken = names.taken;
    if (taken.empty())
      for (XmlNode c = item.parent().first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && (group ? is_group(c) : is_graph(c)) && !cleaned(c))
          taken.emplace(trim_unicode(xml_child_v_attr(c, "identifier").value_or("")));
    std::string name(identifier);
    // Each name counts on from its last suffix: many namesakes cost no more
    // than one search each.
    std::uint64_t& next = names.next[name];
    while (taken.contains(name)) name = std::string(identifier) + "_" + std::to_string(++next);
    if (name != identifier)
      context_.warnings.push(std::string(what) + " `" + join_path(parent, identifier) + "` was renamed `" + name +
                             "`: without the characters a package cannot hold its name was another's");
    taken.insert(name);
    return name;
  }

 private:
  static bool is_group(XmlNode c) { return xml_local_name(c) == "group"; }
  static bool is_graph(XmlNode c) { return xml_local_name(c) == "graph" || xml_local_name(c) == "function"; }
  struct KeyHash {
    std::size_t operator()(const std::pair<const void*, bool>& k) const noexcept {
      return std::hash<const void*>()(k.first) * 2 + k.second;
    }
  };
  struct Names {
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, std::uint64_t> next;  // the last suffix given to each name
  };
  SbsReadContext& context_;
  std::unordered_map<std::pair<const void*, bool>, Names, KeyHash> taken_;
};

}  // namespace

void read_sbs_content_items(SbsReadContext& context, XmlNode content, PackageDocument& doc,
                            std::vector<SbsGraphItem>& graph_items, const SbsResourceLoader& loader) {
  // Depth first, each group's items read where the group stands, so the
  // graphs come in the order the file lists them (the order the writer
  // gives them): a package reads back in the order it was saved.
  struct Work {
    std::string parent;
    XmlNode next;  // the next child of the content being read
  };
  std::vector<Work> stack;
  stack.push_back({std::string(), content.first_child()});
  DistinctNames distinct(context);
  while (!stack.empty()) {
    const XmlNode child = stack.back().next;
    if (!child) {
      stack.pop_back();
      continue;
    }
    stack.back().next = child.next_sibling();
    const std::string parent = stack.back().parent;
    if (child.type() != pugi::node_element) continue;
    const std::string_view kind = xml_local_name(child);
    const bool graph = kind == "graph" || kind == "function";
    const std::string id_text =
        graph || kind == "group"
            ? distinct.name(child, trim_unicode(xml_child_v_attr(child, "identifier").value_or(std::string_view())),
                            graph ? "graph" : "folder", parent)
            : std::string(trim_unicode(xml_child_v_attr(child, "identifier").value_or(std::string_view())));
    // A graph without an identifier is named "Graph", and found by that
    // name as it is saved.
    const std::string_view identifier = graph && id_text.empty() ? std::string_view("Graph") : id_text;
    std::string path = join_path(parent, identifier);
    if (graph) {
      graph_items.push_back({std::move(path), child, parent, std::string(identifier)});
    } else if (kind == "group") {
      static constexpr std::array<std::string_view, 4> group_children = {"uid", "identifier", "desc", "content"};
      report_unread_sbs_children(context.warnings, child, group_children, "folder `" + path + "`: element");
      const XmlNode inner = xml_find_child(child, "content");
      if (identifier.empty() || identifier.find('/') != std::string_view::npos) {
        context.warnings.push("invalid folder `" + path + "` was flattened");
        if (inner) stack.push_back({parent, inner.first_child()});
      } else if (static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) >= kMaxFolderSlashes) {
        context.warnings.push("excessively nested folder `" + path + "` was skipped");
      } else {
        // A folder may stand in several groups (the graphs of a package
        // in their own order): it is declared once.
        if (std::ranges::find(doc.folders, path) == doc.folders.end()) doc.folders.push_back(path);
        if (const auto desc = xml_child_v_attr(child, "desc"); desc && !desc->empty())
          doc.folder_descriptions.insert_or_assign(path, std::string(*desc));
        if (inner) stack.push_back({std::move(path), inner.first_child()});
      }
    } else if (kind == "resource") {
      static constexpr std::array<std::string_view, 6> resource_children = {"identifier", "uid",      "type",
                                                                            "format",     "filepath", "source"};
      report_unread_sbs_children(context.warnings, child, resource_children, "resource `" + path + "`: element");
      read_resource(context, child, identifier, parent, path, doc, loader);
    } else if (kind == "mdl_graph" || kind == "mdlGraph") {
      context.warnings.push("MDL graph `" + path + "` is not supported");
    } else {
      context.warnings.push("package item <" + std::string(kind) + "> `" + path + "` is not supported");
    }
  }
}

}  // namespace olv
