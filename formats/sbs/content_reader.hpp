#pragma once
// Reading the `content` tree of a package: folders, their descriptions and
// resources go into the document; graph and function items are listed for
// the graph reader.
#include <string>
#include <vector>

#include "core/package.hpp"
#include "formats/sbs/read_context.hpp"
#include "formats/sbs/xml.hpp"

namespace olv {

struct SbsGraphItem {
  std::string path;  // "folder/identifier", the identifier alone at the root
  XmlNode element;
  std::string folder;  // the enclosing folder's path (the identifier may hold "/")
  std::string name;    // the graph's name: the identifier, or "Graph"
};

// Walks the tree without recursion: the items of one `content` in document
// order, the folders met there afterwards, the last one first. Problems
// become warnings; nothing fails.
void read_sbs_content_items(SbsReadContext& context, XmlNode content, PackageDocument& doc,
                            std::vector<SbsGraphItem>& graph_items, const SbsResourceLoader& loader);

}  // namespace olv
