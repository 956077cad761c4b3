#include "eval/cook_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/document_json.hpp"
#include "core/json.hpp"
#include "core/siphash.hpp"
#include "eval/compact_writer.hpp"

namespace olv {
namespace {

// A compact JSON text writer that also keeps, in order, the bit patterns of
// the floats it writes as null, so that a key made of the text and those
// bits tells NaN, +inf and -inf apart.
class KeyTextWriter {
 public:
  KeyTextWriter(std::string& text, std::vector<std::uint32_t>& non_finite)
      : w_(text), non_finite_(non_finite) {}
  void begin_object() { w_.begin_object(); }
  void end_object() { w_.end_object(); }
  void begin_array() { w_.begin_array(); }
  void end_array() { w_.end_array(); }
  void key(std::string_view k) { w_.key(k); }
  void null() { w_.null(); }
  void boolean(bool b) { w_.boolean(b); }
  void u64(std::uint64_t u) { w_.u64(u); }
  void i64(std::int64_t i) { w_.i64(i); }
  void f32(float f) {
    if (f != f || f - f != 0.0f) {
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      non_finite_.push_back(bits);
    }
    w_.f32(f);
  }
  void string(std::string_view s) { w_.string(s); }

 private:
  CompactJsonWriter w_;
  std::vector<std::uint32_t>& non_finite_;
};

// The bytes a key hashes, gathered in one buffer and hashed in one pass
// (SipHash-1-3, zero key): integers little-endian, texts after their length.
// The buffer is the thread's, reused from key to key; integers pass through
// a small staging area on the stack.
class KeyHasher {
 public:
  KeyHasher() : message_(std::move(spare_message)), non_finite_(std::move(spare_non_finite)) {
    message_.clear();
  }
  ~KeyHasher() {
    // A rare huge text (a large function graph) is not held on to.
    if (message_.capacity() <= kKeptBytes) spare_message = std::move(message_);
    spare_non_finite = std::move(non_finite_);
  }
  KeyHasher(const KeyHasher&) = delete;
  KeyHasher& operator=(const KeyHasher&) = delete;

  void u8(std::uint8_t v) { stage_le(v); }
  void u32(std::uint32_t v) { stage_le(v); }
  void u64(std::uint64_t v) { stage_le(v); }
  void f32(float f) { u32(std::bit_cast<std::uint32_t>(f)); }
  void bytes(std::string_view s) {
    u64(s.size());
    flush();
    message_ += s;
  }
  // The JSON text that `write` produces after its length, then the bits of
  // the floats that the text shows as null.
  template <class F>
  void json(F&& write) {
    u64(0);  // the length, once known
    flush();
    const std::size_t at = message_.size();
    non_finite_.clear();
    KeyTextWriter w(message_, non_finite_);
    write(w);
    const std::uint64_t length = message_.size() - at;
    for (int i = 0; i < 8; ++i) message_[at - 8 + i] = static_cast<char>(length >> (8 * i));
    u64(non_finite_.size());
    for (const std::uint32_t b : non_finite_) u32(b);
  }
  std::uint64_t finish() {
    flush();
    return siphash13(message_.data(), message_.size());
  }

 private:
  template <class U>
  void stage_le(U v) {
    if (staged_ + sizeof(U) > sizeof stage_) flush();
    for (std::size_t i = 0; i < sizeof(U); ++i) stage_[staged_ + i] = static_cast<char>(v >> (8 * i));
    staged_ += sizeof(U);
  }
  void flush() {
    message_.append(stage_, staged_);
    staged_ = 0;
  }

  static constexpr std::size_t kKeptBytes = 1 << 16;
  // Taken by the hasher alive, so that a hasher made while another is alive
  // still works (with buffers of its own).
  static thread_local std::string spare_message;
  static thread_local std::vector<std::uint32_t> spare_non_finite;
  std::string message_;
  std::vector<std::uint32_t> non_finite_;
  char stage_[128];
  std::size_t staged_ = 0;
};

thread_local std::string KeyHasher::spare_message;
thread_local std::vector<std::uint32_t> KeyHasher::spare_non_finite;

void environment_members(auto& w, const EvaluationEnvironment& e) {
  w.begin_object();
  w.key("timeSeconds");
  w.f32(e.timeSeconds);
  w.key("uvTile");
  JsonCodec<decltype(e.uvTile)>::write(w, e.uvTile);
  w.key("normalFormat");
  w.i64(e.normalFormat);
  w.end_object();
}

// The name a getter or "isdefined" node reads: its text value, else the
// operation's default "". Null for a value that is not a text.
const std::string* read_variable_name(const FunctionNode& n) {
  static const std::string empty;
  if (!n.value) return &empty;
  return n.value->as_text();
}

}  // namespace

std::uint64_t node_outputs_size(const std::vector<NodeOutput>& outputs) noexcept {
  std::uint64_t size = 0;
  for (const NodeOutput& o : outputs) {
    if (const Image* image = std::get_if<Image>(&o)) {
      size += 4 * static_cast<std::uint64_t>(image->float_count());
    } else {
      const std::string* text = std::get<Value>(o).as_text();
      size += text != nullptr ? text->size() + 32 : 32;
    }
  }
  return size;
}

std::uint64_t image_content_hash(const Image& image) {
  SipHasher13 h;
  unsigned char head[24];
  const std::uint32_t w = image.width(), ht = image.height();
  const std::uint64_t channels = image.channels(), floats = image.float_count();
  std::memcpy(head, &w, 4);
  std::memcpy(head + 4, &ht, 4);
  std::memcpy(head + 8, &channels, 8);
  std::memcpy(head + 16, &floats, 8);
  h.write(head, sizeof head);  // little-endian host
  h.write(image.data(), floats * sizeof(float));
  return h.finish();
}

CookCache::CookCache(std::uint64_t budget) : budget_(budget) {}

namespace {

void add_user(std::vector<std::uint64_t>& users, std::uint64_t user) {
  if (user != 0 && std::ranges::find(users, user) == users.end()) users.push_back(user);
}

}  // namespace

NodeOutputs CookCache::lookup(std::uint64_t key, std::uint64_t user) {
  std::lock_guard lock(mutex_);
  ++tick_;
  const auto it = slots_.find(key);
  if (it == slots_.end()) return nullptr;
  last_use_[it->second] = tick_;
  Entry& e = entries_[it->second];
  add_user(e.users, user);
  return e.outputs;
}

void CookCache::release_user(std::uint64_t user) {
  if (user == 0) return;
  std::lock_guard lock(mutex_);
  for (std::size_t i = entries_.size(); i-- > 0;) {
    std::vector<std::uint64_t>& users = entries_[i].users;
    const auto it = std::ranges::find(users, user);
    if (it == users.end()) continue;
    users.erase(it);
    if (users.empty()) remove_at_locked(i);
  }
}

namespace {

std::uint64_t image_bytes(const Image& image) { return 4 * static_cast<std::uint64_t>(image.float_count()); }

// Bytes of the outputs that are not images.
std::uint64_t value_size(const NodeOutputs& outputs) {
  if (!outputs) return 0;
  std::uint64_t size = node_outputs_size(*outputs);
  for (const NodeOutput& o : *outputs)
    if (const Image* image = std::get_if<Image>(&o)) size -= image_bytes(*image);
  return size;
}

}  // namespace

void CookCache::hold_locked(const Entry& entry) {
  std::size_t done = 0;
  try {
    if (entry.outputs)
      for (const NodeOutput& o : *entry.outputs) {
        if (const Image* image = std::get_if<Image>(&o)) {
          HeldBuffer& h = held_[image->data()];
          const std::uint64_t bytes = image_bytes(*image);
          if (h.refs++ == 0) {
            h.bytes = bytes;
            total_ += bytes;
          } else if (bytes > h.bytes) {  // a larger view of the same buffer
            total_ += bytes - h.bytes;
            h.bytes = bytes;
          }
        }
        ++done;
      }
  } catch (...) {
    // Undo the outputs counted so far.
    for (std::size_t i = 0; i < done; ++i)
      if (const Image* image = std::get_if<Image>(&(*entry.outputs)[i])) {
        const auto it = held_.find(image->data());
        if (--it->second.refs == 0) {
          total_ -= std::min(total_, it->second.bytes);
          held_.erase(it);
        }
      }
    throw;
  }
  total_ += entry.value_size;
}

void CookCache::release_locked(const Entry& entry) noexcept {
  total_ -= std::min(total_, entry.value_size);
  if (!entry.outputs) return;
  for (const NodeOutput& o : *entry.outputs)
    if (const Image* image = std::get_if<Image>(&o)) {
      const auto it = held_.find(image->data());
      if (it == held_.end()) continue;
      if (--it->second.refs == 0) {
        total_ -= std::min(total_, it->second.bytes);
        held_.erase(it);
      }
    }
}

void CookCache::insert(std::uint64_t key, NodeOutputs outputs, std::uint64_t user) {
  Entry fresh{key, std::move(outputs), 0, {}};
  fresh.value_size = value_size(fresh.outputs);
  if (user != 0) fresh.users.push_back(user);
  std::lock_guard lock(mutex_);
  ++tick_;
  // Room first, so that a failed allocation leaves the tables consistent.
  if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
  if (last_use_.size() == last_use_.capacity()) last_use_.reserve(std::max<std::size_t>(16, 2 * last_use_.size()));
  const auto [it, inserted] = slots_.try_emplace(key, entries_.size());
  try {
    if (!inserted)
      for (const std::uint64_t u : entries_[it->second].users) add_user(fresh.users, u);
    hold_locked(fresh);
  } catch (...) {
    if (inserted) slots_.erase(it);
    throw;
  }
  if (inserted) {
    entries_.push_back(std::move(fresh));
    last_use_.push_back(tick_);
  } else {
    Entry& e = entries_[it->second];
    release_locked(e);
    e = std::move(fresh);
    last_use_[it->second] = tick_;
  }
  evict_locked();
}

void CookCache::remove_at_locked(std::size_t position) {
  release_locked(entries_[position]);
  slots_.erase(entries_[position].key);
  const std::size_t last = entries_.size() - 1;
  if (position != last) {
    entries_[position] = std::move(entries_[last]);
    last_use_[position] = last_use_[last];
    slots_[entries_[position].key] = position;
  }
  entries_.pop_back();
  last_use_.pop_back();
}

void CookCache::evict_locked() {
  while (total_ > budget_ && entries_.size() >= 2) {
    // Four independent running minima keep the scan free of a long
    // dependency chain; ties go to the lowest position.
    const std::uint64_t* uses = last_use_.data();
    const std::size_t n = last_use_.size();
    std::uint64_t best[4] = {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX};
    std::size_t at[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
      for (std::size_t l = 0; l < 4; ++l)
        if (uses[i + l] < best[l]) {
          best[l] = uses[i + l];
          at[l] = i + l;
        }
    for (; i < n; ++i)
      if (uses[i] < best[0]) {
        best[0] = uses[i];
        at[0] = i;
      }
    std::size_t oldest = at[0];
    std::uint64_t min = best[0];
    for (std::size_t l = 1; l < 4; ++l)
      if (best[l] < min || (best[l] == min && at[l] < oldest)) {
        min = best[l];
        oldest = at[l];
      }
    remove_at_locked(oldest);
  }
}

std::uint64_t CookCache::image_hash(const Image& image) {
  const float* id = image.data();
  const std::uint64_t channels = image.channels();
  {
    std::lock_guard lock(mutex_);
    const auto it = images_.find(id);
    if (it != images_.end()) {
      const ImageEntry& e = it->second;
      const std::shared_ptr<const float[]> live = e.buffer.lock();
      if (live && live.get() == id && e.width == image.width() && e.height == image.height() &&
          e.channels == channels)
        return e.hash;
    }
  }
  const std::uint64_t hash = image_content_hash(image);
  std::lock_guard lock(mutex_);
  if (images_.size() >= kImageHashLimit) {
    std::erase_if(images_, [](const auto& kv) { return kv.second.buffer.expired(); });
    if (images_.size() >= kImageHashLimit) images_.clear();
  }
  images_.insert_or_assign(id, ImageEntry{image.buffer(), image.width(), image.height(), channels, hash});
  return hash;
}

std::uint64_t CookCache::budget() const {
  std::lock_guard lock(mutex_);
  return budget_;
}

std::uint64_t CookCache::total_size() const {
  std::lock_guard lock(mutex_);
  return total_;
}

void CookCache::clear() {
  // The buffers are freed after the lock is given back.
  std::vector<Entry> gone;
  {
    std::lock_guard lock(mutex_);
    gone.swap(entries_);
    last_use_.clear();
    slots_.clear();
    held_.clear();
    images_.clear();
    total_ = 0;
  }
}

namespace {

// The parameters' JSON form with each function graph as its content hash
// (the text of any other map is its JSON form as it is): writing a large
// function graph out on every cook would cost more than cooking small nodes.
void write_key_parameters(KeyTextWriter& w, const ValueMap& parameters) {
  w.begin_object();
  for (const auto& [name, v] : parameters) {
    w.key(name);
    if (v.as_function() != nullptr) {
      w.begin_object();
      w.key("t");
      w.string(v.kind_name());
      w.key("hash");
      w.u64(v.function_hash());
      w.end_object();
    } else {
      JsonCodec<Value>::write(w, v);
    }
  }
  w.end_object();
}

}  // namespace

std::uint64_t node_cache_key(std::string_view definition, const ValueMap& parameters,
                             std::span<const std::uint64_t> input_hashes,
                             const NodeKeyParts& p) {
  KeyHasher k;
  k.bytes(definition);
  k.json([&](KeyTextWriter& w) { write_key_parameters(w, parameters); });
  k.u32(p.cook_width);
  k.u32(p.cook_height);
  k.u32(p.settings.seed);
  k.u8(p.tiled ? 1 : 0);
  k.u8(p.disabled ? 1 : 0);
  k.u32(p.settings.width);
  k.u32(p.settings.height);
  k.u8(static_cast<std::uint8_t>(p.settings.format));
  k.u8(p.settings.tiling[0] ? 1 : 0);
  k.u8(p.settings.tiling[1] ? 1 : 0);
  k.u32(p.settings.pixelRatio);
  k.f32(p.settings.pixelSize[0]);
  k.f32(p.settings.pixelSize[1]);
  k.u64(input_hashes.size());
  for (const std::uint64_t h : input_hashes) k.u64(h);
  k.u64(p.resource_hash);
  k.u64(p.instance_fingerprint);
  k.u64(p.instance_resource_hash);
  if (p.environment) {
    k.u8(1);
    k.json([&](KeyTextWriter& w) { environment_members(w, *p.environment); });
  } else {
    k.u8(0);
  }
  if (p.preview_cap) {
    k.u8(1);
    k.u32(*p.preview_cap);
  } else {
    k.u8(0);
  }
  if (p.input_image_hash) {
    k.u8(1);
    k.u64(*p.input_image_hash);
  } else {
    k.u8(0);
  }
  k.u64(p.used_variable_hash);
  return k.finish();
}

std::uint64_t used_variable_hash(std::string_view definition, std::string_view identifier,
                                 const ValueMap& parameters, const ValueMap& variables) {
  KeyHasher k;
  std::set<std::string, std::less<>> names;
  if (definition == "input_value") names.emplace(identifier);

  std::vector<const FunctionGraph*> stack;
  std::unordered_set<const FunctionGraph*> visited;
  const auto walk = [&](const Value& function) {
    // The root's hash covers the graphs it calls.
    k.u64(function.function_hash());
    stack.push_back(function.as_function());
    while (!stack.empty()) {
      const FunctionGraph* g = stack.back();
      stack.pop_back();
      if (!visited.insert(g).second) continue;
      for (const FunctionNode& n : g->nodes) {
        if (n.op.starts_with("get_") || n.op == "isdefined") {
          if (const std::string* name = read_variable_name(n)) names.emplace(*name);
        }
        if (const FunctionGraph* called = n.resolved_source.graph()) stack.push_back(called);
      }
    }
  };
  for (const auto& [name, v] : parameters) {
    if (v.as_function() != nullptr) {
      walk(v);
    } else if (const PatternGraph* pg = v.as_pattern_graph()) {
      for (const PatternNode& pn : pg->nodes)
        for (const auto& [pname, pv] : pn.parameters)
          if (pv.as_function() != nullptr) walk(pv);
    }
  }

  k.u64(names.size());
  for (const std::string& name : names) {
    k.bytes(name);
    const auto it = variables.find(name);
    if (it == variables.end()) {
      k.u8(0);
    } else {
      k.u8(1);
      k.json([&](KeyTextWriter& w) { JsonCodec<Value>::write(w, it->second); });
    }
  }
  return k.finish();
}

}  // namespace olv
