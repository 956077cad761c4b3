#pragma once
// The walks several panels build their lists with: the entries the library
// panel shows, the graph inputs a parameter may be bound to, the ports of a
// graph-instance node, the outputs the output submenus offer, and the title
// of a torn-off window. The sequences are lazy: they walk their collection
// while they are read, in its order, and keep nothing between walks; the
// collection must outlive the sequence.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/graph.hpp"
#include "core/package.hpp"
#include "core/text.hpp"
#include "core/value.hpp"
#include "engine/library_entries.hpp"
#include "eval/ports.hpp"

namespace olv::gui {

// ---- library entries ----

// What decides which library entries are listed. The texts and the list are
// borrowed from the caller.
struct LibraryFilter {
  bool show_missing = true;  // also entries with a note (not usable yet)
  bool show_other = true;    // also entries of another canvas than `canvas`
  // The search as the panel passes it: trimmed and lower-cased. Empty: no search.
  std::string_view query = {};
  // Empty: every entry; "@favorites": the entries of `favorites`; otherwise a
  // category path, which keeps its own entries and those of its sub-categories.
  std::string_view category = {};
  std::span<const std::string> favorites = {};
  // The canvas of the graph the library adds to.
  LibraryCanvas canvas = LibraryCanvas::Any;
};

inline constexpr std::string_view kFavoritesCategory = "@favorites";

// Full Unicode lower case (a text may grow: "İ" becomes "i̇"), as the
// library's search matches; ASCII takes a fast path. `out` is replaced and
// its capacity reused.
void full_unicode_lower_into(std::string_view text, std::string& out);

// The texts the search compares with the query, fully lower-cased: the
// translated label, the id and the keywords of one entry. Their capacity
// is reused.
void lower_library_entry(const LibraryEntry& entry, std::string& label, std::string& id, std::string& keywords);

// The lowered texts of a list of entries, one of each per entry, in list
// order (as `lower_library_entry` makes them, in the current language).
struct LoweredLibraryTexts {
  std::span<const std::string> labels;
  std::span<const std::string> ids;
  std::span<const std::string> keywords;
};

// Whether the entry is listed. Tested in this order: a note hides it unless
// `show_missing`; another canvas hides it unless `show_other` (canvas Any
// fits every graph); with a query, the entry is listed when its lowered
// translated label or id contains the query or the query is one of its
// lowered keywords (library_keywords_match), whatever the category; without
// one, by category (favourites compared byte for byte; "a" keeps "a" and
// "a/b" but not "ab").
bool library_entry_matches(const LibraryEntry& entry, const LibraryFilter& filter, std::string_view lowered_label,
                           std::string_view lowered_id, std::string_view lowered_keywords);

// The predicate of `library_entries_visible`: an entry of `entries` by its
// position there.
struct LibraryEntryVisible {
  std::span<const LibraryEntry> entries;
  LoweredLibraryTexts lowered;
  LibraryFilter filter;
  bool operator()(const LibraryEntry& entry) const {
    const auto k = static_cast<std::size_t>(&entry - entries.data());
    return library_entry_matches(entry, filter, lowered.labels[k], lowered.ids[k], lowered.keywords[k]);
  }
};

// The visible entries, in list order. `lowered` holds the texts of every
// entry of `entries`.
inline auto library_entries_visible(std::span<const LibraryEntry> entries, LoweredLibraryTexts lowered,
                                    const LibraryFilter& filter) {
  return entries | std::views::filter(LibraryEntryVisible{entries, lowered, filter});
}

// ---- graph inputs a parameter can be bound to ----

// Two value kinds are compatible when they share a type code (colour goes
// with float4, enum with int) or when neither has one (curve, gradient,
// function and pattern graph go with each other only).
bool value_kinds_compatible(ValueKind a, ValueKind b) noexcept;

struct BindableInput {
  std::string id;
  std::string label;
  bool operator==(const BindableInput&) const = default;
};

struct BindableInputFits {
  ValueKind wanted;
  bool operator()(const ExposedParameter& input) const {
    return value_kinds_compatible(input.default_value.kind(), wanted);
  }
};
struct BindableInputOf {
  BindableInput operator()(const ExposedParameter& input) const { return {input.id, input.label}; }
};

// Copies of the id and label of every exposed input whose default value is
// compatible with `wanted` (the kind of the parameter being bound), in the
// graph's order.
inline auto bindable_inputs(std::span<const ExposedParameter> inputs, ValueKind wanted) {
  return inputs | std::views::filter(BindableInputFits{wanted}) | std::views::transform(BindableInputOf{});
}

// ---- ports of a graph-instance node ----

inline constexpr std::uint8_t kInstancePortGray = 0;
inline constexpr std::uint8_t kInstancePortColor = 1;
inline constexpr std::uint8_t kInstancePortOther = 2;   // another port of a graph of the package
inline constexpr std::uint8_t kInstancePortStored = 3;  // another recorded port

struct InstancePort {
  std::string identifier;
  std::string label;  // the identifier
  std::uint8_t kind = kInstancePortOther;
  bool operator==(const InstancePort&) const = default;
};

struct InstancePorts {
  std::vector<InstancePort> inputs;
  std::vector<InstancePort> outputs;
  bool operator==(const InstancePorts&) const = default;
};

// The ports of an instance node of `package`. An instance of a graph of the
// same package (no package named) reads the instanced graph's nodes in node
// order: inputs are "input" and "input_*" nodes (kind colour for
// "input_color", grey for "input_grayscale", other for the rest), outputs
// "output" nodes (kind other), each under its node identifier; no ports
// when the graph is not found. An instance that names a package maps its
// recorded ports: type code 1 colour, 2 grey, anything else stored. A node
// without an instance record is looked up as the package resolves it.
InstancePorts instance_ports(const PackageDocument& package, const Node& node);

// ---- outputs offered by the output submenus ----

struct OutputChoice {
  NodeId node = 0;
  std::uint32_t output = 0;  // the output port's index; 0 for an output node
  std::string label;
  bool operator==(const OutputChoice&) const = default;
};

// The choices of `graph` (a graph of `package`): without a node id those of
// its "output" nodes, with one those of that node only (none when it is
// gone). An output node gives one choice labelled with its title, whatever
// its ports; any other node one per output port, in port order, labelled
// "{title} / {port label}".
class OutputChoices {
 public:
  OutputChoices(const PackageDocument& package, const Graph& graph, std::optional<NodeId> node = std::nullopt)
      : package_(&package), graph_(&graph), node_(node) {}

  class iterator {
   public:
    using value_type = OutputChoice;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::input_iterator_tag;

    iterator() = default;
    const OutputChoice& operator*() const { return current_; }
    const OutputChoice* operator->() const { return &current_; }
    iterator& operator++() {
      ++port_;
      settle();
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& it, std::default_sentinel_t) { return it.owner_ == nullptr; }

   private:
    friend class OutputChoices;
    explicit iterator(const OutputChoices* owner) : owner_(owner) { settle(); }
    // Moves to the choice at (node index, port index) or the next one there is.
    void settle();

    const OutputChoices* owner_ = nullptr;  // null once past the end
    std::size_t index_ = 0;                 // node index in the graph
    std::size_t port_ = 0;                  // choice index within the node
    bool loaded_ = false;                   // ports_ and title_ are the node's
    NodePorts ports_;
    std::string title_;
    OutputChoice current_;
  };

  iterator begin() const { return iterator(this); }
  std::default_sentinel_t end() const { return {}; }

 private:
  bool walks(const Node& node) const;

  const PackageDocument* package_;
  const Graph* graph_;
  std::optional<NodeId> node_;
};

inline OutputChoices output_choices(const PackageDocument& package, const Graph& graph,
                                    std::optional<NodeId> node = std::nullopt) {
  return OutputChoices(package, graph, node);
}

// ---- title of a torn-off window ----

// The first non-blank title among the window's tab stacks, in order: each
// stack (any record with `panels` and an `active` index, such as a tabs node)
// names its active panel, or its first one when the index is past its end;
// stacks without panels are skipped. `title_of(panel)` asks the docking
// host; the answer is trimmed of white space at both ends. None when no
// stack gives one.
template <class Stacks, class TitleOf>
std::optional<std::string> stacked_window_title(const Stacks& stacks, TitleOf&& title_of) {
  for (const auto& stack : stacks) {
    const auto& panels = stack.panels;
    if (std::ranges::empty(panels)) continue;
    const std::size_t active = static_cast<std::size_t>(stack.active);
    const auto& panel = active < std::ranges::size(panels) ? panels[active] : panels[0];
    const auto& title = title_of(panel);  // a text, or a view of one the host keeps
    const std::string_view trimmed = trim_unicode(title);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace olv::gui
