/*
 * Merges warnings by their text as they arrive and renders them as a capped list with repeat
 * counts.
 */
#include "formats/sbs/read_context.hpp"

#include <algorithm>

#include "core/json.hpp"

namespace olv {

void SbsWarnings::push(std::string message) {
  if (!losses_ && message.ends_with(kSbsLossSuffix)) return;
  // The index holds positions in `entries_`, so entries may only be appended, never reordered or
  // removed. A fresh text is copied back from the map key, because `message` has been moved from.
  const auto [it, fresh] = index_.try_emplace(std::move(message), entries_.size());
  if (!fresh) {
    ++entries_[it->second].count;
    return;
  }
  entries_.push_back({it->first, 1});
}

std::vector<std::string> render_sbs_warnings(const SbsWarnings& warnings) {
  const auto& entries = warnings.entries();
  const std::size_t listed = std::min(entries.size(), kMaxListedWarnings);
  std::vector<std::string> out;
  out.reserve(listed + 1);
  for (std::size_t i = 0; i < listed; ++i) {
    const auto& e = entries[i];
    if (e.count == 1) {
      out.push_back(e.message);
      continue;
    }
    std::string s = e.message;
    s += " (\u00D7";
    append_u64(s, e.count);
    s += ')';
    out.push_back(std::move(s));
  }
  if (entries.size() > listed) {
    std::string s = "\u2026and ";
    // With 603 distinct texts this line counts 3.
    append_u64(s, entries.size() - listed);
    s += " more warnings";
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace olv
