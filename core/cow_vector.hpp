#pragma once
// A list whose copies share their elements until one of them changes an
// element (copy on write, element by element).
//
// Elements sit in chunks of 64, chunks in blocks of 16, and copies share
// whole blocks: copying a CowVector copies one shared pointer per 1024
// elements, so a copy of a package document (an undo snapshot, a cook job's
// copy) or of one of its graphs costs little however large the graphs are.
// Any access that can change an element (the non-const operator[], at,
// front, back, the non-const iterators) first gives the list its own copy of
// that element's block (16 chunk pointers), chunk (64 pointers) and element
// when another list still shares them; reads through a const list never
// copy. (Larger blocks would make a copy cheaper still but every change
// dearer: 16 keeps both small for graphs of up to tens of thousands of
// nodes.)
// Read through std::as_const where a list is not const but only read, or
// every shared element it touches is copied.
//
// A reference or pointer obtained by a changing access is the list's own
// element only until the list is copied: change an element through it after
// a copy was taken and the copy sees the change too. Take references after
// copying, as the session's edits do (snapshot first, then change).
//
// Elements are never shared with anything but other CowVectors, and a shared
// element or chunk is never changed, so copies can be read on other threads
// while the list that owns them goes on changing.
//
// Stamps name contents, for walks that remember what they found: the list
// and each of its blocks and chunks carry one, which every change through
// the list replaces by a stamp never given out before in the process; copies keep
// the stamps of what they share, and every empty list has stamp 0. Equal
// stamps therefore mean equal contents, as long as no element is changed
// through a reference taken before the last changing access (see above).
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace olv {

namespace cow_detail {

// A stamp no one was given before: blocks of them are handed to each thread.
inline std::uint64_t fresh_stamp() noexcept {
  constexpr std::uint64_t kBlock = std::uint64_t(1) << 20;
  static std::atomic<std::uint64_t> blocks{0};
  thread_local std::uint64_t next = 0;
  thread_local std::uint64_t end = 0;
  if (next == end) {
    next = (blocks.fetch_add(1, std::memory_order_relaxed) + 1) * kBlock;
    end = next + kBlock;
  }
  return next++;
}

}  // namespace cow_detail

template <class T>
class CowVector {
  using Slot = std::shared_ptr<T>;
  using Chunk = std::vector<Slot>;
  using ChunkPtr = std::shared_ptr<Chunk>;
  // A run of up to kBlockChunks chunks, with their stamps.
  struct Block {
    std::vector<ChunkPtr> chunks;
    std::vector<std::uint64_t> stamps;
  };
  using BlockPtr = std::shared_ptr<Block>;

 public:
  static constexpr std::size_t kChunkShift = 6;
  static constexpr std::size_t kChunkSize = std::size_t(1) << kChunkShift;
  static constexpr std::size_t kBlockChunkShift = 4;
  static constexpr std::size_t kBlockChunks = std::size_t(1) << kBlockChunkShift;
  static constexpr std::size_t kBlockShift = kChunkShift + kBlockChunkShift;
  static constexpr std::size_t kBlockSize = std::size_t(1) << kBlockShift;

 private:
  static constexpr std::size_t kMask = kChunkSize - 1;
  static constexpr std::size_t kBlockChunkMask = kBlockChunks - 1;

  // The block of `ptr`, made this list's own first (its chunks stay shared).
  static Block& own_block(BlockPtr& ptr) {
    if (ptr.use_count() != 1) ptr = std::make_shared<Block>(std::as_const(*ptr));
    return *ptr;
  }
  // The chunk of `ptr`, made this list's own first.
  static Chunk& own_chunk(ChunkPtr& ptr) {
    if (ptr.use_count() != 1) ptr = std::make_shared<Chunk>(std::as_const(*ptr));
    return *ptr;
  }
  // The element of `slot`, made this list's own first.
  static T& own_slot(Slot& slot) {
    if (slot.use_count() != 1) slot = std::make_shared<T>(std::as_const(*slot));
    return *slot;
  }
  T& own(std::size_t i) {
    const std::size_t b = i >> kBlockShift;
    Block& block = own_block(blocks_[b]);
    const std::size_t c = (i >> kChunkShift) & kBlockChunkMask;
    T& item = own_slot(own_chunk(block.chunks[c])[i & kMask]);
    touch(block, b, c);
    return item;
  }
  // Chunk `c` of block `b` (and so the block and the list) is about to
  // change or just changed.
  void touch(Block& block, std::size_t b, std::size_t c) noexcept {
    block.stamps[c] = cow_detail::fresh_stamp();
    block_stamps_[b] = cow_detail::fresh_stamp();
    stamp_ = cow_detail::fresh_stamp();
  }
  const ChunkPtr& chunk_ptr(std::size_t k) const {
    return blocks_[k >> kBlockChunkShift]->chunks[k & kBlockChunkMask];
  }
  const Slot& slot(std::size_t i) const { return (*chunk_ptr(i >> kChunkShift))[i & kMask]; }
  const T& get(std::size_t i) const { return *slot(i); }

  template <bool Const>
  class Iter {
    using List = std::conditional_t<Const, const CowVector, CowVector>;
    List* list_ = nullptr;
    std::ptrdiff_t i_ = 0;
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
    Iter(List* list, std::ptrdiff_t i) : list_(list), i_(i) {}
    // A changing iterator converts to a reading one.
    template <bool C>
      requires(Const && !C)
    Iter(const Iter<C>& other) : list_(other.list_), i_(other.i_) {}

    reference operator*() const {
      if constexpr (Const) {
        return list_->get(std::size_t(i_));
      } else {
        return list_->own(std::size_t(i_));
      }
    }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }

    Iter& operator++() { ++i_; return *this; }
    Iter operator++(int) { Iter t = *this; ++i_; return t; }
    Iter& operator--() { --i_; return *this; }
    Iter operator--(int) { Iter t = *this; --i_; return t; }
    Iter& operator+=(difference_type n) { i_ += n; return *this; }
    Iter& operator-=(difference_type n) { i_ -= n; return *this; }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) { return a.i_ - b.i_; }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }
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
  CowVector(const CowVector&) = default;
  CowVector& operator=(const CowVector&) = default;
  // The list moved from is left empty.
  CowVector(CowVector&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        block_stamps_(std::move(other.block_stamps_)),
        size_(std::exchange(other.size_, 0)),
        stamp_(std::exchange(other.stamp_, 0)) {
    other.blocks_.clear();
    other.block_stamps_.clear();
  }
  CowVector& operator=(CowVector&& other) noexcept {
    if (this != &other) {
      blocks_ = std::move(other.blocks_);
      block_stamps_ = std::move(other.block_stamps_);
      size_ = std::exchange(other.size_, 0);
      stamp_ = std::exchange(other.stamp_, 0);
      other.blocks_.clear();
      other.block_stamps_.clear();
    }
    return *this;
  }
  CowVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  // The elements of a plain list, copied or moved in.
  explicit CowVector(const std::vector<T>& items) { assign(items.begin(), items.end()); }
  explicit CowVector(std::vector<T>&& items) {
    reserve(items.size());
    for (T& item : items) push_back(std::move(item));
  }
  template <class It>
    requires(!std::is_integral_v<It>)
  CowVector(It first, It last) {
    assign(first, last);
  }
  CowVector& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  template <class It>
  void assign(It first, It last) {
    CowVector fresh;
    for (; first != last; ++first) fresh.push_back(*first);
    *this = std::move(fresh);
  }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  void reserve(size_type n) {
    const size_type blocks = (n + kBlockSize - 1) >> kBlockShift;
    blocks_.reserve(blocks);
    block_stamps_.reserve(blocks);
  }
  void clear() noexcept {
    blocks_.clear();
    block_stamps_.clear();
    size_ = 0;
    stamp_ = 0;
  }

  const T& operator[](size_type i) const { return get(i); }
  T& operator[](size_type i) { return own(i); }
  const T& at(size_type i) const { return get(checked(i)); }
  T& at(size_type i) { return own(checked(i)); }
  const T& front() const { return get(0); }
  T& front() { return own(0); }
  const T& back() const { return get(size_ - 1); }
  T& back() { return own(size_ - 1); }

  const_iterator begin() const noexcept { return const_iterator(this, 0); }
  const_iterator end() const noexcept { return const_iterator(this, difference_type(size_)); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  iterator begin() noexcept { return iterator(this, 0); }
  iterator end() noexcept { return iterator(this, difference_type(size_)); }

  void push_back(const T& item) { append(std::make_shared<T>(item)); }
  void push_back(T&& item) { append(std::make_shared<T>(std::move(item))); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return *append(std::make_shared<T>(std::forward<Args>(args)...));
  }
  void pop_back() {
    const std::size_t b = blocks_.size() - 1;
    Block& block = own_block(blocks_.back());
    const std::size_t c = block.chunks.size() - 1;
    Chunk& last = own_chunk(block.chunks.back());
    last.pop_back();
    touch(block, b, c);
    if (last.empty()) {
      block.chunks.pop_back();
      block.stamps.pop_back();
      if (block.chunks.empty()) {
        blocks_.pop_back();
        block_stamps_.pop_back();
      }
    }
    if (--size_ == 0) stamp_ = 0;
  }

  iterator insert(const_iterator pos, T item) {
    const size_type at = size_type(pos.i_);
    Slot fresh = std::make_shared<T>(std::move(item));
    if (at == size_) {
      append(std::move(fresh));
    } else {
      relayout(at, [&](std::vector<Slot>& tail) { tail.insert(tail.begin(), std::move(fresh)); });
    }
    return iterator(this, difference_type(at));
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_type a = size_type(first.i_);
    const size_type b = size_type(last.i_);
    if (a == b) return iterator(this, first.i_);
    if (b == size_) {
      while (size_ > a) pop_back();
    } else {
      relayout(a, [&](std::vector<Slot>& tail) { tail.erase(tail.begin(), tail.begin() + difference_type(b - a)); });
    }
    return iterator(this, first.i_);
  }

  // Removes the elements `pred` holds for (see erase_if below).
  template <class Pred>
  size_type erase_where(Pred& pred) {
    size_type first = 0;
    while (first < size_ && !pred(get(first))) ++first;
    if (first == size_) return 0;
    const size_type before = size_;
    relayout(first, [&](std::vector<Slot>& tail) { std::erase_if(tail, [&](const Slot& s) { return pred(std::as_const(*s)); }); });
    return before - size_;
  }

  // True when element `i` of this list and element `j` of `other` are one
  // shared object (a copy that neither list has changed since).
  bool shares(size_type i, const CowVector& other, size_type j) const noexcept {
    return slot(i) == other.slot(j);
  }

  // ---- stamps, chunks and blocks, for walks that remember what they found
  // Chunks hold kChunkSize elements and blocks kBlockChunks chunks, all full
  // but the last; a list's copy shares its blocks, so copying costs one
  // pointer per kBlockSize elements, and a change copies one block's chunk
  // table and one chunk.
  std::uint64_t stamp() const noexcept { return stamp_; }
  size_type chunk_count() const noexcept {
    return blocks_.empty() ? 0 : ((blocks_.size() - 1) << kBlockChunkShift) + blocks_.back()->chunks.size();
  }
  // The stamp of chunk `k`, elements k * kChunkSize on.
  std::uint64_t chunk_stamp(size_type k) const noexcept {
    return blocks_[k >> kBlockChunkShift]->stamps[k & kBlockChunkMask];
  }
  // Whether chunk `k` of this list and of `other` are one shared chunk (all
  // of its elements shared, in place).
  bool shares_chunk(size_type k, const CowVector& other) const noexcept {
    return k < chunk_count() && k < other.chunk_count() && chunk_ptr(k) == other.chunk_ptr(k);
  }
  size_type block_count() const noexcept { return blocks_.size(); }
  // The stamp of block `b`, elements b * kBlockSize on: renewed when any of
  // its chunks changes.
  std::uint64_t block_stamp(size_type b) const noexcept { return block_stamps_[b]; }
  // Whether block `b` of this list and of `other` are one shared block.
  bool shares_block(size_type b, const CowVector& other) const noexcept {
    return b < blocks_.size() && b < other.blocks_.size() && blocks_[b] == other.blocks_[b];
  }
  // Element by element, also where both lists share an element: equality
  // is the elements' own (a graph holding a NaN equals no copy of itself).
  // Ask shares() to learn that an element is unchanged since a copy.
  friend bool operator==(const CowVector& a, const CowVector& b) {
    if (a.size_ != b.size_) return false;
    for (size_type i = 0; i < a.size_; ++i)
      if (!(a.get(i) == b.get(i))) return false;
    return true;
  }
  // The same against a plain list.
  friend bool operator==(const CowVector& a, const std::vector<T>& b) {
    if (a.size_ != b.size()) return false;
    for (size_type i = 0; i < a.size_; ++i)
      if (!(a.get(i) == b[i])) return false;
    return true;
  }

 private:
  std::vector<BlockPtr> blocks_;  // every block (and chunk) full but the last, which is not empty
  std::vector<std::uint64_t> block_stamps_;  // one per block
  size_type size_ = 0;
  std::uint64_t stamp_ = 0;

  size_type checked(size_type i) const {
    if (i >= size_) throw std::out_of_range("CowVector::at");
    return i;
  }

  const Slot& append(Slot fresh) {
    if ((size_ & (kBlockSize - 1)) == 0) {
      auto block = std::make_shared<Block>();
      block->chunks.reserve(kBlockChunks);
      block->stamps.reserve(kBlockChunks);
      block_stamps_.push_back(0);
      try {
        blocks_.push_back(std::move(block));
      } catch (...) {
        block_stamps_.pop_back();
        throw;
      }
    }
    const std::size_t b = blocks_.size() - 1;
    Block& block = own_block(blocks_.back());
    if ((size_ & kMask) == 0) {
      auto chunk = std::make_shared<Chunk>();
      chunk->reserve(kChunkSize);
      if (block.chunks.capacity() < kBlockChunks) {
        block.chunks.reserve(kBlockChunks);
        block.stamps.reserve(kBlockChunks);
      }
      block.chunks.push_back(std::move(chunk));
      block.stamps.push_back(0);
    }
    Chunk& last = own_chunk(block.chunks.back());
    if (last.capacity() < kChunkSize) last.reserve(kChunkSize);
    last.push_back(std::move(fresh));
    touch(block, b, block.chunks.size() - 1);
    ++size_;
    return last.back();
  }

  // Rebuilds the chunks from the one holding element `from` on, after
  // `change` edited the run of slots from `from` to the end.
  template <class Change>
  void relayout(size_type from, Change&& change) {
    const size_type first_chunk = from >> kChunkShift;
    const size_type start = first_chunk << kChunkShift;
    std::vector<Slot> tail;
    tail.reserve(size_ - start + 1);
    for (size_type i = start; i < size_; ++i) tail.push_back(slot(i));
    std::vector<Slot> head(tail.begin(), tail.begin() + difference_type(from - start));
    tail.erase(tail.begin(), tail.begin() + difference_type(from - start));
    change(tail);
    // Keep the blocks and chunks before `start`; the block holding it is
    // cut back to the chunks before it.
    const size_type b = first_chunk >> kBlockChunkShift;
    const size_type c = first_chunk & kBlockChunkMask;
    blocks_.resize(b + (c != 0 ? 1 : 0));
    block_stamps_.resize(blocks_.size());
    if (c != 0) {
      Block& block = own_block(blocks_.back());
      block.chunks.resize(c);
      block.stamps.resize(c);
      block_stamps_.back() = cow_detail::fresh_stamp();
    }
    size_ = start;
    for (Slot& s : head) append(std::move(s));
    for (Slot& s : tail) append(std::move(s));
    stamp_ = size_ == 0 ? 0 : cow_detail::fresh_stamp();
  }
};

// Removes the elements `pred` holds for, keeping the order of the others;
// chunks before the first removed element stay shared. The number removed.
template <class T, class Pred>
std::size_t erase_if(CowVector<T>& list, Pred pred) {
  return list.erase_where(pred);
}

}  // namespace olv
