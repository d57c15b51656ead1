// A compact hash table for replay's chains of same transactions: it maps a
// key to the slot of the latest transaction having it. Keys are not stored;
// the caller recognises a key by looking at the transaction in a slot, which
// keeps an entry at twelve bytes and most lookups at one cache line.
// Internal to the ledger module.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace quorlin::ledger {

inline constexpr uint32_t kNoSlot = std::numeric_limits<uint32_t>::max();

class headTable {
 public:
  headTable() { resize(16); }

  void reserve(size_t keys) {
    size_t cap = entries_.size();
    while (cap < keys * 2) cap *= 2;
    if (cap != entries_.size()) resize(cap);
  }

  // The slot heading the chain of the key that same(slot) recognises, or
  // kNoSlot.
  template <class Same>
  uint32_t find(uint64_t hash, Same same) const {
    return entries_[locate(hash, same)].slot;
  }

  // Makes slot the head of the key's chain, adding the key when new.
  template <class Same>
  void put(uint64_t hash, Same same, uint32_t slot) {
    size_t i = locate(hash, same);
    if (entries_[i].slot == kNoSlot) {
      entries_[i] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(hash >> 32), slot};
      if (++used_ * 2 > entries_.size()) resize(entries_.size() * 2);
      return;
    }
    entries_[i].slot = slot;
  }

  // Removes the key (its chain is empty now).
  template <class Same>
  void erase(uint64_t hash, Same same) {
    size_t i = locate(hash, same);
    if (entries_[i].slot == kNoSlot) return;
    // Backward-shift deletion: pull later entries of the probe run into the
    // gap when their home position allows, so that no tombstones are needed.
    const size_t mask = entries_.size() - 1;
    for (size_t j = i;;) {
      j = (j + 1) & mask;
      if (entries_[j].slot == kNoSlot) break;
      const size_t home = entries_[j].low & mask;
      const bool between = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
      if (between) continue;
      entries_[i] = entries_[j];
      i = j;
    }
    entries_[i] = entry{};
    --used_;
  }

 private:
  struct entry {
    uint32_t low = 0, high = 0;  // the key's hash
    uint32_t slot = kNoSlot;
  };

  // The entry holding the key, or the empty one where it would go.
  template <class Same>
  size_t locate(uint64_t hash, Same same) const {
    const size_t mask = entries_.size() - 1;
    const auto low = static_cast<uint32_t>(hash), high = static_cast<uint32_t>(hash >> 32);
    for (size_t i = low & mask;; i = (i + 1) & mask) {
      const entry& e = entries_[i];
      if (e.slot == kNoSlot) return i;
      if (e.low == low && e.high == high && same(e.slot)) return i;
    }
  }

  void resize(size_t cap) {
    std::vector<entry> old(cap);
    old.swap(entries_);
    const size_t mask = cap - 1;
    for (const entry& e : old) {
      if (e.slot == kNoSlot) continue;
      size_t i = e.low & mask;
      while (entries_[i].slot != kNoSlot) i = (i + 1) & mask;
      entries_[i] = e;
    }
  }

  std::vector<entry> entries_;
  size_t used_ = 0;
};

}  // namespace quorlin::ledger
