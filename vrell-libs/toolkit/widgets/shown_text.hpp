#pragma once
// The text a widget record shows in the frame it is shown.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace vrell::tk {

// A widget record's text: a view of the caller's text (a literal, or a
// string that outlives the record's `show`), or a string handed over as a
// temporary, which the record then owns. A record shown every frame with a
// literal or a kept string copies nothing; a text made for the call moves
// in, so that setting one from a temporary never leaves a dangling view.
class ShownText {
 public:
  ShownText() = default;
  ShownText(const char* text) : view_(text) {}
  ShownText(std::string_view text) : view_(text) {}
  ShownText(const std::string& text) : view_(text) {}
  ShownText(std::string&& text) : owned_(std::move(text)), owns_(true) {}
  // A const temporary (a conditional between a kept string and a made one
  // yields one) could be neither viewed safely nor moved from.
  ShownText(const std::string&& text) = delete;

  // The record's own text, to be made in place: a record kept from frame
  // to frame keeps its room.
  std::string& own() noexcept {
    owns_ = true;
    return owned_;
  }
  std::string_view view() const noexcept { return owns_ ? std::string_view(owned_) : view_; }
  operator std::string_view() const noexcept { return view(); }
  bool empty() const noexcept { return view().empty(); }
  std::size_t size() const noexcept { return view().size(); }
  friend bool operator==(const ShownText& a, std::string_view b) noexcept { return a.view() == b; }

 private:
  std::string owned_;
  std::string_view view_;
  bool owns_ = false;
};

// Parts joined into one text for a frame: on the stack when they fit in
// its room, so that a row drawn every frame copies nothing to the heap; a
// longer text takes a string. The parts are copied: they may be
// temporaries.
class JoinedText {
 public:
  JoinedText(std::initializer_list<std::string_view> parts) {
    std::size_t n = 0;
    for (std::string_view part : parts) n += part.size();
    if (n <= sizeof here_) {
      char* end = here_;
      for (std::string_view part : parts) end = std::char_traits<char>::copy(end, part.data(), part.size()) + part.size();
      view_ = std::string_view(here_, n);
    } else {
      longer_.reserve(n);
      for (std::string_view part : parts) longer_.append(part);
      view_ = longer_;
    }
  }
  JoinedText(const JoinedText&) = delete;
  JoinedText& operator=(const JoinedText&) = delete;

  std::string_view view() const noexcept { return view_; }
  operator std::string_view() const noexcept { return view_; }

 private:
  char here_[256];
  std::string longer_;
  std::string_view view_;
};

}  // namespace vrell::tk
