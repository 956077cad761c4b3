/*
 * Builds the SBS text of a whole package in memory. Folder paths are checked first, then the
 * content tree is written by FolderWriter, whose `items` and `group` call each other once per
 * folder level, and last the header and dependency list are put in front of the finished content.
 * One KeyedUidRegistry passes through all the content writers; it hands out uids and gathers the
 * files that become dependencies, which is why the content has to be complete before the list is
 * written. A failure at one level is returned through the levels above it, and the partial text is
 * dropped.
 */
#include "formats/sbs/package_writer.hpp"

#include <algorithm>
#include <limits>
#include <new>

#include "core/json.hpp"
#include "core/version.hpp"
#include "formats/file_names.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

namespace {

// FolderWriter recurses once per folder level, so this limit also bounds its call depth. The error
// message in write_sbs_package repeats the number.
constexpr std::size_t kMaxFolderDepth = 64;

// Takes the path apart at each slash and refuses empty components, so "a/b" passes while "", "/a",
// "a/" and "a//b" fail.
bool valid_folder_path(std::string_view path) {
  std::size_t components = 0;
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    // The count rises only for a nonempty component: the 64th is still accepted, the 65th is
    // refused.
    if (part.empty() || ++components > kMaxFolderDepth) return false;
    if (slash == std::string_view::npos) return true;
    path.remove_prefix(slash + 1);
  }
}


void append_dependency(std::string& out, std::string_view file_name, std::uint64_t uid) {
  out += "<dependency>";
  append_v_text(out, "filename", file_name);
  append_v_uid(out, "uid", uid);
  append_v(out, "type", "package");
  append_v(out, "fileUID", "0");
  append_v(out, "versionUID", "0");
  out += "</dependency>";
}

// Folds only ASCII capitals, so "Logo.SVG" matches whatever the locale.
bool ends_with_svg(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view tail = name.substr(name.size() - 4);
  static constexpr std::string_view svg = ".svg";
  for (std::size_t i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != svg[i]) return false;
  }
  return true;
}

// The source element is built in its own string before `out` is touched or a uid is taken, so a
// resource that fails to encode leaves both as they were.
std::expected<void, FormatError> write_resource(std::string& out, const Resource& r, KeyedUidRegistry& uids) {
  const std::string_view file = r.file_name;
  // The resource's file beside the package carries the same extension.
  const std::string format = resource_file_extension(file);
  std::string source;
  // Filled only for damaged data. An external copy carries its reference inside the source element
  // instead.
  std::string_view filepath;
  // Damaged text counts only while there are no bytes; once the resource has data, the data is
  // written.
  if (!r.damaged_data.empty() && r.data.size() == 0) {
    // Kept as it was read; the link tried after it stays too.
    source = "<binembedded>";
    append_v_text(source, "strdata", r.damaged_data);
    source += "</binembedded>";
    filepath = r.source_reference;
  } else if (!r.source_reference.empty() && r.data.size() == 0) {
    source = "<externalcopy>";
    append_v_text(source, "filename", r.source_reference);
    source += "</externalcopy>";
  } else {
    // Checked before encoding, so an oversized resource fails without the cost of building its
    // text.
    if (r.data.size() > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(FormatError::io("resource too large"));
    // Gives the reference below something lasting to bind to when the resource has no byte buffer.
    // Such a resource, if it has no reference either, is written as embedded data of length 0.
    static const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t>& bytes = r.data.bytes ? *r.data.bytes : none;
    auto encoded = encode_embedded_data(bytes);
    if (!encoded) return std::unexpected(FormatError::io(std::move(encoded.error())));
    source = "<binembedded>";
    append_v_uid(source, "datalength", bytes.size());
    append_v(source, "strdata", *encoded);
    source += "</binembedded>";
  }
  const std::uint64_t uid = uids.take();
  out += "<resource>";
  append_v_text(out, "identifier", r.name);
  append_v_uid(out, "uid", uid);
  // A stored type wins; the file extension decides only when there is none.
  if (!r.type.empty()) append_v_text(out, "type", r.type);
  else append_v(out, "type", ends_with_svg(file) ? "svg" : "bitmap");
  append_v_text(out, "format", format);
  append_v_text(out, "filepath", filepath);
  out += "<source>";
  out += source;
  out += "</source></resource>";
  return {};
}

// The name of the child folder of `prefix` that `path` lies in, or nothing
// when it lies elsewhere. With an empty prefix every path qualifies.
std::optional<std::string_view> child_folder(std::string_view path, std::string_view prefix) {
  // The prefix must be empty or end in a slash, or "ab/c" would count as lying in "a". With prefix
  // "a/", the path "a/b/c" gives "b".
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

}  // namespace

namespace {

// Whether a graph lies in the folder `path` or beneath it.
bool inside_folder(std::string_view folder, std::string_view path) {
  // The slash test keeps "ab" out of "a", and the size test before it keeps the index in range.
  return folder == path || (folder.size() > path.size() && folder.starts_with(path) && folder[path.size()] == '/');
}

// The graphs of a folder are written where they stand in the package's
// list: each run of graphs that lie beneath the same child folder is one
// `group` element, so a child folder whose graphs stand apart appears once
// per run, and reading the package back gives the list in its own order.
// Resources and empty child folders are written in a folder's first group.
struct FolderWriter {
  std::string& out;
  const PackageDocument& doc;
  KeyedUidRegistry& uids;
  const FolderPathSet& folders;
  // Paths of the folders that already have a group. The first visit to a folder is the one that
  // writes its resources and empty child folders.
  std::set<std::string, std::less<>> opened;

  // Writes the graphs in [begin, end) that belong to `folder`. For graphs in folders "a", "a/b",
  // "" and "a", the root call opens a group "a" for the first two, writes the third directly, then
  // opens a second group "a" for the last.
  std::expected<void, FormatError> items(std::string_view folder, std::size_t begin, std::size_t end) {
    const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
    const bool first = opened.insert(std::string(folder)).second;
    for (std::size_t i = begin; i < end; ++i) {
      const Graph& g = doc.graphs[i];
      // At the root this has to come before child_folder, which would give an empty name for an
      // empty path and so a group without a name.
      if (g.folder == folder) {
        if (!g.function) {
          if (auto r = write_sbs_graph(out, g, doc, uids); !r) return r;
        } else if (auto r = write_sbs_function_item(out, g, doc, uids); !r) {
          return std::unexpected(FormatError::io(std::move(r.error())));
        }
        continue;
      }
      const auto name = child_folder(g.folder, prefix);
      if (!name) continue;
      const std::string child = prefix + std::string(*name);
      // Graph `i` is already known to lie in the child, so a run holds at least one graph and the
      // loop moves on.
      std::size_t run_end = i + 1;
      while (run_end < end && inside_folder(doc.graphs[run_end].folder, child)) ++run_end;
      if (auto r = group(prefix, *name, i, run_end); !r) return r;
      // The loop's own increment then lands on the first graph after the run.
      i = run_end - 1;
    }
    if (!first) return {};
    for (const Resource& res : doc.resources)
      if (res.folder == folder)
        if (auto r = write_resource(out, res, uids); !r) return r;
    // Child folders that hold no graph (their groups come with graphs
    // otherwise, where the graphs stand).
    for (const std::string& path : folders) {
      const auto name = child_folder(path, prefix);
      if (!name) continue;
      const std::string child = prefix + std::string(*name);
      // Looks at the whole package, not just this range. If "a" is split into two groups and the
      // graph of "a/b" stands in the second, no empty "b" may be written in the first.
      if (opened.contains(child) ||
          std::ranges::any_of(doc.graphs, [&](const Graph& g) { return inside_folder(g.folder, child); }))
        continue;
      // An empty graph range: the group gets only its resources and its own empty child folders.
      // Being marked as opened, "x" is written once even if both "x/y" and "x/z" lead to it.
      if (auto r = group(prefix, *name, 0, 0); !r) return r;
    }
    return {};
  }

  std::expected<void, FormatError> group(std::string_view prefix, std::string_view name, std::size_t begin,
                                         std::size_t end) {
    const std::string path = std::string(prefix) + std::string(name);
    out += "<group>";
    append_v_uid(out, "uid", uids.take());
    append_v_text(out, "identifier", name);
    if (const auto d = doc.folder_descriptions.find(path); d != doc.folder_descriptions.end() && !d->second.empty())
      append_v_text(out, "desc", d->second);
    out += "<content>";
    if (auto r = items(path, begin, end); !r) return r;
    out += "</content></group>";
    return {};
  }
};

}  // namespace

// On failure `out` keeps what was appended so far, with elements left open, so the caller must
// discard it.
std::expected<void, FormatError> write_sbs_folder_items(std::string& out, const PackageDocument& doc,
                                                        KeyedUidRegistry& uids,
                                                        const FolderPathSet& folders,
                                                        std::string_view folder) {
  // Starts with no folder opened, so each call writes resources and empty folders anew. The whole
  // graph list is passed; `items` skips graphs that lie outside `folder`.
  FolderWriter writer{out, doc, uids, folders, {}};
  return writer.items(folder, 0, doc.graphs.size());
}

std::expected<std::string, FormatError> write_sbs_package(const PackageDocument& doc) {
  try {
    const FolderPathSet folders = doc.folder_paths();
    // Done before any writing, since an empty component would become a group without a name.
    for (const std::string& path : folders)
      if (!valid_folder_path(path))
        return std::unexpected(FormatError::package("SBS folders must be nonempty and at most 64 levels deep"));
    KeyedUidRegistry uids;
    std::string content = "<content>";
    if (auto r = write_sbs_folder_items(content, doc, uids, folders, ""); !r) return std::unexpected(r.error());
    content += "</content>";

    std::string out;
    out.reserve(content.size() + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><package>";
    append_v_text(out, "identifier", doc.name);
    append_v(out, "formatVersion", "1.1.0.202401");
    append_v(out, "updaterVersion", olvenic_version);
    append_v(out, "fileUID", "0");
    append_v(out, "versionUID", "0");
    out += "<dependencies>";
    append_dependency(out, "?himself", kSbsSelfUid);
    // Holds its full set of files only now that the content has been written.
    for (const auto& [file, uid] : uids.uids) append_dependency(out, file, uid);
    out += "</dependencies>";
    out += content;
    out += "</package>\n";
    return out;
  } catch (const std::bad_alloc&) {
    return std::unexpected(FormatError::io("out of memory while writing the package"));
  }
}

}  // namespace olv
