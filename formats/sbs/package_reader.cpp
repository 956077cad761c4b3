#include "formats/sbs/package_reader.hpp"

#include <array>
#include <cstring>
#include <map>
#include <new>

#include "core/json.hpp"
#include "core/text.hpp"
#include "formats/sbs/content_reader.hpp"
#include "formats/sbs/graph_reader.hpp"

namespace olv {

namespace {

// The offset of the first byte that does not start a valid UTF-8 sequence,
// or npos.
std::size_t first_invalid_utf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const Utf8Char c = decode_utf8(s, i);
    if (c.length == 0) return i;
    i += c.length;
  }
  return std::string_view::npos;
}

std::string describe_bad_utf8(std::string_view s, std::size_t at) {
  // A sequence cut short by the end of the text is incomplete; anything else
  // is invalid.
  const unsigned char b = static_cast<unsigned char>(s[at]);
  const std::size_t want = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  bool incomplete = want != 0 && at + want > s.size();
  for (std::size_t k = at + 1; incomplete && k < s.size(); ++k)
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) incomplete = false;
  std::string m = incomplete ? "incomplete UTF-8 sequence at byte " : "invalid UTF-8 sequence at byte ";
  append_u64(m, at);
  return m;
}

// The high bit of every byte of `w` that equals `c`, exactly (no carries
// between bytes).
inline std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) noexcept {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t t = w ^ (0x0101010101010101ull * c);
  return ~(((t & low7) + low7) | t) & ~low7;
}

// An upper bound of the nodes the parsed tree will hold: every "<" that does
// not close an element opens a node, and every ">" followed by something
// other than "<" ends a tag before a text node. Eight byte pairs at a time.
std::size_t count_xml_nodes(std::string_view s) noexcept {
  if (s.empty()) return 0;
  std::size_t nodes = s[0] != '<';
  const char* p = s.data();
  const std::size_t n = s.size() - 1;  // pairs (p[i], p[i + 1])
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 1, 8);
    const std::uint64_t opens = bytes_equal(a, '<') & ~bytes_equal(b, '/');
    const std::uint64_t texts = bytes_equal(a, '>') & ~bytes_equal(b, '<');
    // One or two per byte; the multiplication sums the eight bytes into the
    // top one (a population count without the instruction).
    const std::uint64_t per_byte = (opens >> 7) + (texts >> 7);
    nodes += static_cast<std::size_t>((per_byte * 0x0101010101010101ull) >> 56);
  }
  for (; i < n; ++i) {
    nodes += static_cast<std::size_t>(p[i] == '<') & static_cast<std::size_t>(p[i + 1] != '/');
    nodes += static_cast<std::size_t>(p[i] == '>') & static_cast<std::size_t>(p[i + 1] != '<');
  }
  return nodes + (p[n] == '<');
}

// Whether the parsed tree of `s` (valid UTF-8) can hold a value the writer
// could not write: only a text with a control character other than tab and
// line breaks, a raw U+FFFE or U+FFFF, or a character reference can give
// one. Eight ASCII bytes at a time.
bool may_hold_unwritable(std::string_view s) noexcept {
  if (s.find("&#") != std::string_view::npos) return true;
  constexpr std::uint64_t high = 0x8080808080808080ull;
  std::size_t i = 0;
  while (i < s.size()) {
    if (i + 8 <= s.size()) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      // With every byte below 0x80, adding 0x60 sets the high bit of exactly
      // the bytes at 0x20 and above.
      const std::uint64_t controls = ~(w + 0x6060606060606060ull) & high;
      const std::uint64_t breaks = bytes_equal(w, '\t') | bytes_equal(w, '\n') | bytes_equal(w, '\r');
      if ((w & high) == 0 && (controls & ~breaks) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return true;
    if (c == 0xEF && (s.substr(i + 1, 2) == "\xBF\xBE" || s.substr(i + 1, 2) == "\xBF\xBF")) return true;
    ++i;
  }
  return false;
}

FormatError not_xml(std::string_view description) {
  return FormatError::package("the SBS file is not valid XML: " + std::string(description));
}

std::string package_name(XmlNode root, std::string_view path) {
  if (const auto id = xml_child_v_attr(root, "identifier")) {
    const std::string_view t = trim_unicode(*id);
    if (!t.empty() && t != "Unsaved Package") return std::string(t);
  }
  std::string_view file = path;
  if (const std::size_t sep = file.find_last_of("/\\"); sep != std::string_view::npos) file.remove_prefix(sep + 1);
  if (const std::size_t dot = file.rfind('.'); dot != std::string_view::npos) file = file.substr(0, dot);
  file = trim_unicode(file);
  if (!file.empty()) return std::string(file);
  return "Untitled package";
}

void report_missing_nodes(const PackageDocument& doc, SbsWarnings& warnings) {
  for (const Graph& g : doc.graphs) {
    std::map<std::string_view, std::uint64_t> counts;
    for (const Node& n : g.nodes) {
      if (n.def != "missing_node") continue;
      std::string_view name = n.label;
      if (const auto it = n.params.find("sbs_name"); it != n.params.end())
        if (const std::string* t = it->second.as_text(); t && !t->empty()) name = *t;
      ++counts[name];
    }
    for (const auto& [name, count] : counts) {
      std::string m = "graph `" + g.name + "`: missing node `" + std::string(name) + "`";
      if (count >= 2) {
        m += " \u00D7";
        append_u64(m, count);
      }
      m += " is not in Olvenic's library yet; kept as a placeholder";
      warnings.push(std::move(m));
    }
  }
}

}  // namespace

std::expected<SbsXml, FormatError> parse_sbs_text(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (const std::size_t bad = first_invalid_utf8(text); bad != std::string_view::npos)
    return std::unexpected(FormatError::package("the SBS file is not UTF-8 text: " + describe_bad_utf8(text, bad)));
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  if (count_xml_nodes(text) > kMaxSbsXmlNodes)
    return std::unexpected(not_xml("the document has more than 8000000 nodes"));

  SbsXml xml;
  try {
    xml.document = std::make_unique<pugi::xml_document>();
  } catch (const std::bad_alloc&) {
    return std::unexpected(not_xml("out of memory"));
  }
  xml.source = text;
  // Escapes and character references resolved, literal white space in
  // attribute values read as spaces (as the XML standard reads it), document
  // type declarations kept in the tree so that they can be refused. Entities
  // a DTD would declare are never expanded. Read as a fragment so that text
  // and further elements beside the root stay in the tree and are refused
  // below rather than silently dropped.
  constexpr unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment;
  const pugi::xml_parse_result r = xml.document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
  if (!r) {
    std::string d = r.description();
    d += " at byte ";
    append_u64(d, static_cast<std::uint64_t>(r.offset));
    return std::unexpected(not_xml(d));
  }
  std::size_t elements = 0;
  for (XmlNode c = xml.document->first_child(); c; c = c.next_sibling()) {
    switch (c.type()) {
      case pugi::node_doctype: return std::unexpected(not_xml("document type declarations are not allowed"));
      case pugi::node_element: ++elements; break;
      case pugi::node_pcdata:
      case pugi::node_cdata: return std::unexpected(not_xml("text outside the root element"));
      default: break;
    }
  }
  // What the writer could not write is removed here, once for every reader
  // of the tree: a name read is a name saved.
  for (XmlNode n = may_hold_unwritable(text) ? xml.document->first_child() : XmlNode(); n;) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
      if (!xml_text_writable(a.value())) {
        a.set_value(xml_writable_text(a.value()).c_str());
        xml.cleaned.insert(n.internal_object());
      }
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling()) n = n.parent();
    if (n) n = n.next_sibling();
  }
  if (elements == 0) return std::unexpected(not_xml("no root element"));
  if (elements > 1) return std::unexpected(not_xml("more than one root element"));
  if (xml_local_name(xml.root()) != "package")
    return std::unexpected(FormatError::package("not an SBS package (the root element is not <package>)"));
  return xml;
}

std::expected<SbsPackageRead, FormatError> read_sbs_package(std::span<const std::uint8_t> bytes,
                                                            std::string_view path,
                                                            const SbsResourceLoader& loader, SbsReadFor purpose) {
  try {
    auto xml = parse_sbs_text(bytes);
    if (!xml) return std::unexpected(std::move(xml.error()));
    return read_sbs_package(std::move(*xml), path, loader, purpose);
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::package("out of memory while reading the package"));
  }
}

std::expected<SbsPackageRead, FormatError> read_sbs_package(SbsXml xml, std::string_view path,
                                                            const SbsResourceLoader& loader, SbsReadFor purpose) {
  try {
    const XmlNode root = xml.root();

    SbsReadContext context;
    context.warnings = SbsWarnings(purpose == SbsReadFor::editing);
    context.source = xml.source;
    context.cleaned = &xml.cleaned;
    if (!xml.cleaned.empty()) {
      std::string m = "characters a package cannot hold (control characters, U+FFFE, U+FFFF) were removed from ";
      append_u64(m, xml.cleaned.size());
      m += xml.cleaned.size() == 1 ? " element" : " elements";
      context.warnings.push(std::move(m));
    }
    static constexpr std::array<std::string_view, 7> package_children = {
        "identifier", "formatVersion", "updaterVersion", "fileUID", "versionUID", "dependencies", "content"};
    report_unread_sbs_children(context.warnings, root, package_children, "package element");
    for (XmlNode dep : xml_child_walk(root, "dependencies", "dependency")) {
      const auto uid = xml_child_v_attr(dep, "uid");
      const auto file = xml_child_v_attr(dep, "filename");
      if (uid && file) context.dependencies.insert_or_assign(std::string(*uid), std::string(*file));
    }

    SbsPackageRead result{PackageDocument(package_name(root, path)), {}};
    PackageDocument& doc = result.document;
    std::vector<SbsGraphItem> items;
    if (const XmlNode content = xml_find_child(root, "content"))
      read_sbs_content_items(context, content, doc, items, loader);

    if (items.size() > kMaxSbsGraphs) {
      items.resize(kMaxSbsGraphs);
      context.warnings.push("only the first 4096 graphs were read");
    }
    for (const SbsGraphItem& item : items) context.local_graphs.insert_or_assign(item.path, item.path);
    doc.graphs.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      Graph g = read_sbs_graph(context, items[i].element, std::move(items[i].name));
      g.folder = items[i].folder;
      doc.graphs.push_back(std::move(g));
    }
    report_missing_nodes(doc, context.warnings);
    result.warnings = render_sbs_warnings(context.warnings);
    return result;
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::package("out of memory while reading the package"));
  }
}

}  // namespace olv
