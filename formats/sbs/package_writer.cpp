#include "formats/sbs/package_writer.hpp"

#include <limits>
#include <new>

#include "core/json.hpp"
#include "core/version.hpp"
#include "formats/sbs/embedded_data.hpp"
#include "formats/sbs/graph_writer.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

namespace {

constexpr std::size_t kMaxFolderDepth = 64;

bool valid_folder_path(std::string_view path) {
  std::size_t components = 0;
  for (;;) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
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

std::expected<void, FormatError> write_resource(std::string& out, const Resource& r, KeyedUidRegistry& uids) {
  const std::string_view file = r.file_name;
  const std::size_t dot = file.rfind('.');
  const std::string_view format = dot == std::string_view::npos ? std::string_view("png") : file.substr(dot + 1);
  std::string source;
  if (!r.source_reference.empty() && r.data.size() == 0) {
    source = "<externalcopy>";
    append_v_text(source, "filename", r.source_reference);
    source += "</externalcopy>";
  } else {
    if (r.data.size() > std::numeric_limits<std::uint32_t>::max())
      return std::unexpected(FormatError::io("resource too large"));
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
  append_v(out, "type", ends_with_svg(file) ? "svg" : "bitmap");
  append_v_text(out, "format", format);
  append_v(out, "filepath", "");
  out += "<source>";
  out += source;
  out += "</source></resource>";
  return {};
}

// The name of the child folder of `prefix` that `path` lies in, or nothing
// when it lies elsewhere. With an empty prefix every path qualifies.
std::optional<std::string_view> child_folder(std::string_view path, std::string_view prefix) {
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = path.substr(prefix.size());
  return rest.substr(0, rest.find('/'));
}

}  // namespace

std::expected<void, FormatError> write_sbs_folder_items(std::string& out, const PackageDocument& doc,
                                                        KeyedUidRegistry& uids,
                                                        const FolderPathSet& folders,
                                                        std::string_view folder) {
  const std::string prefix = folder.empty() ? std::string() : std::string(folder) + "/";
  std::set<std::string_view, std::less<>> written;
  const auto group = [&](std::string_view name) -> std::expected<void, FormatError> {
    if (!written.insert(name).second) return {};
    return write_sbs_group(out, doc, uids, folders, prefix, name);
  };
  for (const Graph& g : doc.graphs) {
    if (g.folder == folder) {
      if (!g.function) {
        if (auto r = write_sbs_graph(out, g, doc, uids); !r) return r;
      } else if (auto r = write_sbs_function_item(out, g, doc, uids); !r) {
        return std::unexpected(FormatError::io(std::move(r.error())));
      }
    } else if (const auto name = child_folder(g.folder, prefix)) {
      if (auto r = group(*name); !r) return r;
    }
  }
  for (const Resource& res : doc.resources)
    if (res.folder == folder)
      if (auto r = write_resource(out, res, uids); !r) return r;
  for (const std::string& path : folders)
    if (const auto name = child_folder(path, prefix))
      if (auto r = group(*name); !r) return r;
  return {};
}

std::expected<void, FormatError> write_sbs_group(std::string& out, const PackageDocument& doc,
                                                 KeyedUidRegistry& uids, const FolderPathSet& folders,
                                                 std::string_view prefix, std::string_view name) {
  const std::string path = std::string(prefix) + std::string(name);
  out += "<group>";
  append_v_uid(out, "uid", uids.take());
  append_v_text(out, "identifier", name);
  if (const auto d = doc.folder_descriptions.find(path); d != doc.folder_descriptions.end() && !d->second.empty())
    append_v_text(out, "desc", d->second);
  out += "<content>";
  if (auto r = write_sbs_folder_items(out, doc, uids, folders, path); !r) return r;
  out += "</content></group>";
  return {};
}

std::expected<std::string, FormatError> write_sbs_package(const PackageDocument& doc) {
  try {
    const FolderPathSet folders = doc.folder_paths();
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
