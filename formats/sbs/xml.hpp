#pragma once
// Conventions shared by every reader and writer of SBS documents: single
// values sit in the `v` attribute of an empty child element, elements are
// found by their local name among the direct element children, number lists
// are space-separated, and every written text goes through one escaping.
#include <pugixml.hpp>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace olv {

using XmlNode = pugi::xml_node;

// The element name without a namespace prefix ("sbs:package" gives "package").
std::string_view xml_local_name(XmlNode node) noexcept;

// Appends `text` escaped for a double-quoted attribute value: tab, line feed
// and carriage return as character references, the five markup characters as
// entities, other control characters and U+FFFE / U+FFFF dropped, everything
// else as it is. A byte that does not start a valid UTF-8 sequence is written
// as U+FFFD so that the output stays readable.
void append_xml_escape_attr(std::string& out, std::string_view text);
// Whether the writer keeps `text` as it is: no control character but tab
// and line breaks, no U+FFFE or U+FFFF, valid UTF-8.
bool xml_text_writable(std::string_view text) noexcept;
// `text` as the writer keeps it (what reading its written form gives back):
// those characters removed, a byte that starts no valid sequence as U+FFFD.
std::string xml_writable_text(std::string_view text);

// Writer steps for the `<tag v="..."/>` elements: a value already escaped,
// a text escaped here, and an unsigned decimal number.
void append_v(std::string& out, std::string_view tag, std::string_view raw);
void append_v_text(std::string& out, std::string_view tag, std::string_view text);
// <option><name v="{name}"/><value v="{value}"/></option>
void append_option(std::string& out, std::string_view name, std::string_view value);
void append_v_uid(std::string& out, std::string_view tag, std::uint64_t uid);

// The first element child whose local name is `name`, or a null node.
XmlNode xml_find_child(XmlNode parent, std::string_view name) noexcept;
// a == b. Name lookups compare this way rather than through the library's
// operator, which the checked build keeps out of line with a stack frame of
// its own: those lookups run for every element of a package.
inline bool xml_same_name(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}
// xml_find_child for each of `names`, in one walk over the children: the
// first element child of each name, or a null node.
template <std::size_t N>
std::array<XmlNode, N> xml_find_children(XmlNode parent, const std::array<std::string_view, N>& names) noexcept {
  std::array<XmlNode, N> found{};
  for (XmlNode c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    const std::string_view local = xml_local_name(c);
    for (std::size_t i = 0; i < N; ++i)
      if (!found[i] && xml_same_name(names[i], local)) {
        found[i] = c;
        break;
      }
  }
  return found;
}
// The `v` attribute (one without a namespace prefix) of an element.
std::optional<std::string_view> xml_v_attr(XmlNode element) noexcept;
// The `v` of the first child named `name`; nothing when there is no such child
// or that child has no `v` (a later child of the same name is not tried).
std::optional<std::string_view> xml_child_v_attr(XmlNode parent, std::string_view name) noexcept;

// The element children of `parent` named `name`, in document order (a null
// parent has none). Also a cursor: next() returns the following one.
class XmlChildRun {
 public:
  XmlChildRun(XmlNode parent, std::string_view name) noexcept;

  // The next child of the run, or a null node once it is exhausted.
  XmlNode next() noexcept;

  class iterator {
   public:
    using value_type = XmlNode;
    using difference_type = std::ptrdiff_t;
    XmlNode operator*() const noexcept { return node_; }
    iterator& operator++() noexcept;
    void operator++(int) noexcept { ++*this; }
    bool operator==(const iterator& o) const noexcept { return node_ == o.node_; }

   private:
    friend class XmlChildRun;
    XmlNode node_;
    std::string_view name_;
  };
  iterator begin() const noexcept;
  iterator end() const noexcept { return {}; }

 private:
  XmlNode next_;
  std::string_view name_;
};

// The children named `name` of the first child of `parent` named `container`
// (nothing when there is no such container).
inline XmlChildRun xml_child_walk(XmlNode parent, std::string_view container,
                                  std::string_view name) noexcept {
  return XmlChildRun(xml_find_child(parent, container), name);
}

// The text of `element` in `source` (the text the tree was parsed from), from
// the '<' of its start tag to the '>' of its end tag; nothing when the element
// does not lie in `source`.
std::optional<std::string_view> xml_element_source(std::string_view source, XmlNode element) noexcept;

// When `text` (at most `max_bytes`, valid UTF-8 without NUL) parses as XML of
// at most `max_nodes` nodes whose one root element is named `root_name`: the
// text of that element alone, without what surrounds it.
std::optional<std::string_view> xml_sole_element_text(std::string_view text, std::string_view root_name,
                                                      std::size_t max_bytes, std::size_t max_nodes);

// Up to 16 numbers read from one text, held inline.
template <class T>
class NumberList {
 public:
  static constexpr std::size_t capacity = 16;
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T operator[](std::size_t i) const noexcept { return values_[i]; }
  const T* begin() const noexcept { return values_.data(); }
  const T* end() const noexcept { return values_.data() + size_; }
  void push_back(T v) noexcept { values_[size_++] = v; }
  std::vector<T> to_vector() const { return {begin(), end()}; }

 private:
  std::array<T, capacity> values_{};
  std::size_t size_ = 0;
};
using FloatList = NumberList<float>;
using IntList = NumberList<std::int32_t>;

// The text split at runs of Unicode white space, the first 16 pieces read as
// 32-bit floats; a piece that is not a decimal number, or that is not finite
// once read, gives 0.
FloatList parse_float_list(std::string_view text) noexcept;
// The same pieces read as signed 32-bit integers: a decimal integer clamped
// into range, else a decimal number truncated toward zero and saturated, else
// 0.
IntList parse_int_list(std::string_view text) noexcept;

// The same pieces as doubles where a piece has more significant digits than
// a float holds (more than nine), NaN elsewhere: the long form the writer
// gives an sRGB component that no float reads back exactly.
NumberList<double> parse_long_float_list(std::string_view text) noexcept;

// parse_float_list and parse_long_float_list of one text, in one pass.
struct FloatListWithLongForm {
  FloatList values;
  NumberList<double> long_form;
};
FloatListWithLongForm parse_float_list_with_long_form(std::string_view text) noexcept;

// One piece of those lists (the whole piece must be a number).
std::optional<float> parse_f32_piece(std::string_view piece) noexcept;
std::optional<double> parse_f64_piece(std::string_view piece) noexcept;
std::int32_t parse_i32_piece(std::string_view piece) noexcept;

}  // namespace olv
