#pragma once
// Per-id typed temporary memory: a value of any type kept under a widget id
// until it is taken or removed (or the memory is cleared). A value is found
// only under the type it was stored as: reading a key with another type
// finds nothing, and storing under a second type keeps both.
#include <any>
#include <cstdint>
#include <optional>
#include <typeindex>
#include <unordered_map>

#include "vrell-libs/toolkit/core/id.hpp"

namespace vrell::tk {

class IdTypeMap {
 public:
  template <class T>
  void insert(Id id, T value) {
    map_.insert_or_assign(key<T>(id), Entry{std::type_index(typeid(T)), std::any(std::move(value))});
  }
  // The value stored under `id` as a T, or null.
  template <class T>
  T* get(Id id) {
    auto it = map_.find(key<T>(id));
    if (it == map_.end() || it->second.type != std::type_index(typeid(T))) return nullptr;
    return std::any_cast<T>(&it->second.value);
  }
  template <class T>
  const T* get(Id id) const {
    return const_cast<IdTypeMap*>(this)->get<T>(id);
  }
  // The value under `id` as a T, inserting `make()` first when there is none.
  template <class T, class Make>
  T& get_or_insert_with(Id id, Make make) {
    if (T* v = get<T>(id)) return *v;
    insert<T>(id, make());
    return *get<T>(id);
  }
  // Removes and returns the value stored under `id` as a T.
  template <class T>
  std::optional<T> take(Id id) {
    auto it = map_.find(key<T>(id));
    if (it == map_.end() || it->second.type != std::type_index(typeid(T))) return std::nullopt;
    std::optional<T> out(std::move(*std::any_cast<T>(&it->second.value)));
    map_.erase(it);
    return out;
  }
  // Removes the value stored under `id` as a T; whether there was one.
  template <class T>
  bool remove(Id id) {
    auto it = map_.find(key<T>(id));
    if (it == map_.end() || it->second.type != std::type_index(typeid(T))) return false;
    map_.erase(it);
    return true;
  }
  std::size_t size() const { return map_.size(); }
  void clear() { map_.clear(); }

 private:
  struct Entry {
    std::type_index type;
    std::any value;
  };
  template <class T>
  static std::uint64_t key(Id id) {
    return id.with(static_cast<std::uint64_t>(std::type_index(typeid(T)).hash_code())).value();
  }
  std::unordered_map<std::uint64_t, Entry> map_;
};

}  // namespace vrell::tk
