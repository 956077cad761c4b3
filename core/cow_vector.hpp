#pragma once
// A list whose copies share their elements until one of them changes an
// element (copy on write, element by element).
//
// Copying a CowVector copies one shared pointer per element, so a copy of a
// package document (an undo snapshot, a cook job's copy) costs little however
// large its graphs are. Any access that can change an element (the non-const
// operator[], at, front, back, the non-const iterators) first gives the list
// its own copy of that element when another list still shares it; reads
// through a const list never copy. Read through std::as_const where a list is
// not const but only read, or every shared element it touches is copied.
//
// A reference or pointer obtained by a changing access is the list's own
// element only until the list is copied: change an element through it after
// a copy was taken and the copy sees the change too. Take references after
// copying, as the session's edits do (snapshot first, then change).
//
// Elements are never shared with anything but other CowVectors, and a shared
// element is never changed, so copies can be read on other threads while the
// list that owns them goes on changing.
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace olv {

template <class T>
class CowVector {
  using Slot = std::shared_ptr<T>;
  using Slots = std::vector<Slot>;

  // The element of `slot`, made this list's own first.
  static T& own(Slot& slot) {
    if (slot.use_count() != 1) slot = std::make_shared<T>(std::as_const(*slot));
    return *slot;
  }

  template <bool Const>
  class Iter {
    using Base = std::conditional_t<Const, typename Slots::const_iterator, typename Slots::iterator>;
    Base it_{};
    friend class CowVector;
    template <bool>
    friend class Iter;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;

    Iter() = default;
    explicit Iter(Base it) : it_(it) {}
    // A changing iterator converts to a reading one.
    template <bool C>
      requires(Const && !C)
    Iter(const Iter<C>& other) : it_(other.it_) {}

    reference operator*() const {
      if constexpr (Const) {
        return **it_;
      } else {
        return own(*it_);
      }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iter& operator++() { ++it_; return *this; }
    Iter operator++(int) { Iter t = *this; ++it_; return t; }
    Iter& operator--() { --it_; return *this; }
    Iter operator--(int) { Iter t = *this; --it_; return t; }
    Iter& operator+=(difference_type n) { it_ += n; return *this; }
    Iter& operator-=(difference_type n) { it_ -= n; return *this; }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.it_ - b.it_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.it_ == b.it_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.it_ <=> b.it_; }
  };

 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  CowVector() = default;
  CowVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  CowVector& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  template <class It>
  void assign(It first, It last) {
    Slots fresh;
    for (; first != last; ++first) fresh.push_back(std::make_shared<T>(*first));
    slots_ = std::move(fresh);
  }

  size_type size() const noexcept { return slots_.size(); }
  bool empty() const noexcept { return slots_.empty(); }
  void reserve(size_type n) { slots_.reserve(n); }
  void clear() noexcept { slots_.clear(); }

  const T& operator[](size_type i) const { return *slots_[i]; }
  T& operator[](size_type i) { return own(slots_[i]); }
  const T& at(size_type i) const { return *slots_.at(i); }
  T& at(size_type i) { return own(slots_.at(i)); }
  const T& front() const { return *slots_.front(); }
  T& front() { return own(slots_.front()); }
  const T& back() const { return *slots_.back(); }
  T& back() { return own(slots_.back()); }

  const_iterator begin() const noexcept { return const_iterator(slots_.begin()); }
  const_iterator end() const noexcept { return const_iterator(slots_.end()); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() noexcept { return iterator(slots_.begin()); }
  iterator end() noexcept { return iterator(slots_.end()); }

  void push_back(const T& item) { slots_.push_back(std::make_shared<T>(item)); }
  void push_back(T&& item) { slots_.push_back(std::make_shared<T>(std::move(item))); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return *slots_.emplace_back(std::make_shared<T>(std::forward<Args>(args)...));
  }
  void pop_back() { slots_.pop_back(); }

  iterator insert(const_iterator pos, T item) {
    return iterator(slots_.insert(pos.it_, std::make_shared<T>(std::move(item))));
  }
  iterator erase(const_iterator pos) { return iterator(slots_.erase(pos.it_)); }
  iterator erase(const_iterator first, const_iterator last) {
    return iterator(slots_.erase(first.it_, last.it_));
  }

  // True when element `i` of this list and element `j` of `other` are one
  // shared object (a copy that neither list has changed since).
  bool shares(size_type i, const CowVector& other, size_type j) const noexcept {
    return slots_[i] == other.slots_[j];
  }

  // Element by element, also where both lists share an element: equality
  // is the elements' own (a graph holding a NaN equals no copy of itself).
  // Ask shares() to learn that an element is unchanged since a copy.
  friend bool operator==(const CowVector& a, const CowVector& b) {
    if (a.slots_.size() != b.slots_.size()) return false;
    for (size_type i = 0; i < a.slots_.size(); ++i)
      if (!(*a.slots_[i] == *b.slots_[i])) return false;
    return true;
  }

 private:
  Slots slots_;
};

}  // namespace olv
