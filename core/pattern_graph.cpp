/*
 * Builds and checks pattern graphs, whose nodes refer to one another by id rather than by pointer.
 * One table gives each kind its name, label and slot count; add_node sizes the children of a new
 * node from it, and validate holds the nodes to the same count. insert_node goes through add_node
 * for the id and the root, then overwrites the appended entry. Adding does not look at child ids,
 * so a graph can hold dangling links or cycles until validate reports them.
 */
#include "core/pattern_graph.hpp"

#include <array>
#include <bit>
#include <set>
#include <unordered_map>
#include <utility>

namespace olv {
namespace {

struct KindInfo {
  std::string_view name;
  std::string_view label;
  std::size_t slots;
};
// Indexed by the numeric value of PatternNodeKind, so the rows must stay in the enumerators'
// order.
constexpr std::array<KindInfo, kPatternNodeKindCount> kKinds = {{
    {"paramset", "Quadrant", 4},
    {"markov2", "Switch", 2},
    {"addnode", "Iterate", 2},
    {"passthrough", "Dot", 1},
}};

const KindInfo& info(PatternNodeKind kind) noexcept {
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the table falls back to row 0 instead of reading past its end.
  return kKinds[i < kKinds.size() ? i : 0];
}

const char* const kLimitMessage = "pattern graph exceeds the 4096-node limit";

}  // namespace

std::string_view pattern_kind_name(PatternNodeKind kind) noexcept { return info(kind).name; }
std::string_view pattern_kind_label(PatternNodeKind kind) noexcept { return info(kind).label; }
std::size_t pattern_kind_slots(PatternNodeKind kind) noexcept { return info(kind).slots; }

std::optional<PatternNodeKind> pattern_kind_from_name(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (kKinds[i].name == name) return static_cast<PatternNodeKind>(i);
  return std::nullopt;
}

std::expected<std::uint32_t, std::string> PatternGraph::add_node(PatternNodeKind kind) {
  if (nodes.size() >= kPatternNodeLimit) return std::unexpected(std::string(kLimitMessage));
  // Ids 1..4097 that are taken, 64 to a word; bit 0 stands for id 0 and is
  // never free.
  constexpr std::size_t kWords = (kPatternNodeLimit + 2 + 63) / 64;
  std::array<std::uint64_t, kWords> taken{};
  taken[0] = 1;
  for (const PatternNode& n : nodes)
    if (n.id >= 1 && n.id <= kPatternNodeLimit + 1) taken[n.id / 64] |= std::uint64_t{1} << (n.id % 64);
  // Fewer than 4096 nodes: one of 1..4096 is free.
  std::size_t w = 0;
  while (taken[w] == ~std::uint64_t{0}) ++w;
  // With ids 1, 2 and 4 taken, word 0 is 0b10111: three ones from the bottom, so id 3 is handed
  // out.
  const auto id = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_one(taken[w])));

  PatternNode node;
  node.id = id;
  node.kind = kind;
  node.children.assign(pattern_kind_slots(kind), std::nullopt);
  // The count is read before the push, so the first node lands at x = 0 and the third at 320.
  node.position = {static_cast<float>(nodes.size()) * 160.0f, 0.0f};
  nodes.push_back(std::move(node));
  if (!root) root = id;
  return id;
}

std::expected<std::uint32_t, std::string> PatternGraph::insert_node(PatternNode node) {
  auto id = add_node(node.kind);
  if (!id) return id;
  node.id = *id;
  // add_node has just appended its node, so back() is the entry to replace.
  nodes.back() = std::move(node);
  return id;
}

PatternGraph PatternGraph::single(PatternNodeKind kind) {
  PatternGraph g;
  PatternNode node;
  node.id = 1;
  node.kind = kind;
  node.children.assign(pattern_kind_slots(kind), std::nullopt);
  g.nodes.push_back(std::move(node));
  g.root = 1;
  return g;
}

std::expected<void, std::string> PatternGraph::validate() const {
  if (nodes.size() > kPatternNodeLimit) return std::unexpected(std::string(kLimitMessage));
  // Later nodes win when two share an id.
  std::unordered_map<std::uint32_t, const PatternNode*> by_id;
  by_id.reserve(nodes.size());
  for (const PatternNode& n : nodes) by_id[n.id] = &n;
  if (root && !by_id.contains(*root)) return std::unexpected(std::string("missing pattern root"));

  // Depth-first walk without recursion: open holds the ids on the current path, done those whose
  // whole subtree has passed. Meeting an open id again is a cycle, while a shared child that is
  // done is just popped.
  std::set<std::uint32_t> done, open;
  std::vector<std::pair<std::uint32_t, bool>> stack;
  for (const PatternNode& start : nodes) {
    stack.assign(1, {start.id, false});
    while (!stack.empty()) {
      const auto [id, expanded] = stack.back();
      if (done.contains(id)) {
        stack.pop_back();
        continue;
      }
      const auto it = by_id.find(id);
      if (it == by_id.end())
        return std::unexpected("missing pattern node " + std::to_string(id));
      const PatternNode& node = *it->second;
      const std::size_t slots = pattern_kind_slots(node.kind);
      if (node.children.size() != slots)
        return std::unexpected(std::string(pattern_kind_label(node.kind)) + " requires " +
                               std::to_string(slots) + " child slots");
      if (!expanded) {
        if (!open.insert(id).second)
          return std::unexpected("pattern cycle at node " + std::to_string(id));
        // The entry stays below its children and closes the node when it comes to the top again.
        stack.back().second = true;
        // Pushed in reverse so that slot 0 is walked first.
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
          if (*c) stack.emplace_back(**c, false);
      } else {
        stack.pop_back();
        open.erase(id);
        done.insert(id);
      }
    }
  }
  return {};
}

}  // namespace olv
