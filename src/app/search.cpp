// The list's search: folding a ledger's texts once, then answering queries
// by comparing folded texts.
#include "app/search.h"

#include <algorithm>
#include <functional>

#include "base/unicode.h"

namespace quorlin::app {

// table_ starts at 64 slots and only ever doubles, so its size stays a power of two; probe relies
// on that to wrap with a mask instead of a modulo.
SearchIndex::SearchIndex(const ledger::Ledger& l) : l_(&l), table_(64) {
  // Categories, accounts and most notes repeat through the ledger: each
  // distinct text is folded once. A text shared with the previous
  // transaction (a series' occurrences share their bytes) needs no lookup.
  rows_.reserve(l.Txs.size());
  const ledger::Tx* prev = nullptr;
  for (const ledger::Tx& t : l.Txs) {
    fields f;
    // One row is pushed per transaction, so rows_.back() is always prev's row; a text sharing
    // bytes with the previous one reuses its position without hashing.
    f.category = prev && t.Category.SharesWith(prev->Category) ? rows_.back().category : add(t.Category);
    f.note = prev && t.Note.SharesWith(prev->Note) ? rows_.back().note : add(t.Note);
    f.profile = prev && t.Profile.SharesWith(prev->Profile) ? rows_.back().profile : add(t.Profile);
    rows_.push_back(f);
    prev = &t;
  }
}

size_t SearchIndex::probe(std::string_view s, size_t h) const {
  const size_t mask = table_.size() - 1;
  size_t i = h & mask;
  while (table_[i].id != 0 && (table_[i].hash != h || raw_[table_[i].id - 1] != s)) i = (i + 1) & mask;
  return i;
}

uint32_t SearchIndex::add(std::string_view s) {
  const size_t h = std::hash<std::string_view>{}(s);
  const size_t i = probe(s, h);
  // ids are stored as position + 1, so an id of 0 marks an empty slot.
  if (table_[i].id != 0) return table_[i].id - 1;
  const auto n = static_cast<uint32_t>(raw_.size());
  raw_.push_back(s);
  folded_.push_back(text::FoldForSearch(s));
  table_[i] = {h, n + 1};
  // For example, with 64 slots, adding the 33rd distinct text gives 2 * 33 = 66 > 64, so the table
  // grows to 128. Stored hashes are reused and entries are already distinct, so reinsertion only
  // looks for an empty slot.
  if (2 * raw_.size() > table_.size()) {
    // Kept at most half full, so probes stay short.
    std::vector<slot> old(table_.size() * 2);
    old.swap(table_);
    const size_t grown = table_.size() - 1;
    for (const slot& e : old) {
      if (e.id == 0) continue;
      size_t j = e.hash & grown;
      while (table_[j].id != 0) j = (j + 1) & grown;
      table_[j] = e;
    }
  }
  return n;
}

std::vector<size_t> SearchIndex::Find(std::string_view account, std::string_view query) const {
  std::vector<size_t> out;
  const std::string q = text::FoldForSearch(text::Trim(query));
  if (q.empty()) return out;
  uint32_t only = 0;
  if (!account.empty()) {
    // Categories, notes and accounts share one table, and equal texts share one position, so
    // comparing r.profile with that position compares account names exactly.
    const slot& at = table_[probe(account, std::hash<std::string_view>{}(account))];
    if (at.id == 0) return out;  // no transaction carries that account
    only = at.id - 1;
  }
  std::vector<char> hits(folded_.size());
  // Each distinct folded text is searched once; a row then only reads three flags.
  for (size_t i = 0; i < folded_.size(); ++i) hits[i] = folded_[i].find(q) != std::string::npos;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const fields& r = rows_[i];
    if (!account.empty() && r.profile != only) continue;
    if (hits[r.category] || hits[r.note] || hits[r.profile]) out.push_back(i);
  }
  const auto& txs = l_->Txs;
  // Date descending, then Seq descending, giving newest first.
  std::sort(out.begin(), out.end(), [&](size_t a, size_t b) {
    if (txs[a].Date != txs[b].Date) return txs[a].Date > txs[b].Date;
    return txs[a].Seq > txs[b].Seq;
  });
  return out;
}

const SearchResult& SearchCache::Find(const std::shared_ptr<const ledger::Ledger>& l,
                                             std::string_view account, std::string_view query) {
  // A different ledger or no index rebuilds. A null ledger leaves index_ empty, so the result
  // stays empty.
  if (l != ledger_ || !index_) {
    index_.reset();
    ledger_ = l;
    if (l) index_ = std::make_unique<SearchIndex>(*l);
  } else if (account == account_ && query == query_) {
    return result_;
  }
  account_ = std::string(account);
  query_ = std::string(query);
  result_ = SearchResult{};
  if (!index_) return result_;
  result_.found = index_->Find(account, query);
  for (size_t i : result_.found) {
    // l is non-null here, since index_ exists only when it was built from this same non-null l.
    const ledger::Tx& t = l->Txs[i];
    (t.Income ? result_.income : result_.expenses) += t.Amount;
  }
  return result_;
}

}  // namespace quorlin::app
