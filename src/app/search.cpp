// The list's search: folding a ledger's texts once, then answering queries
// by comparing folded texts.
#include "app/search.h"

#include <algorithm>

#include "base/unicode.h"

namespace quorlin::app {

SearchIndex::SearchIndex(const ledger::Ledger& l) : l_(&l) {
  // Categories, accounts and the notes of a series repeat through the
  // ledger: each distinct text is folded once.
  auto id = [&](const std::string& s) {
    auto [it, added] = ids_.try_emplace(std::string_view(s), static_cast<uint32_t>(folded_.size()));
    if (added) folded_.push_back(text::FoldForSearch(s));
    return it->second;
  };
  rows_.reserve(l.Txs.size());
  for (const ledger::Tx& t : l.Txs) rows_.push_back({id(t.Category), id(t.Note), id(t.Profile)});
}

std::vector<size_t> SearchIndex::Find(std::string_view account, std::string_view query) const {
  std::vector<size_t> out;
  const std::string q = text::FoldForSearch(text::Trim(query));
  if (q.empty()) return out;
  uint32_t only = 0;
  if (!account.empty()) {
    const auto it = ids_.find(account);
    if (it == ids_.end()) return out;  // no transaction carries that account
    only = it->second;
  }
  std::vector<char> hits(folded_.size());
  for (size_t i = 0; i < folded_.size(); ++i) hits[i] = folded_[i].find(q) != std::string::npos;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const fields& r = rows_[i];
    if (!account.empty() && r.profile != only) continue;
    if (hits[r.category] || hits[r.note] || hits[r.profile]) out.push_back(i);
  }
  const auto& txs = l_->Txs;
  std::sort(out.begin(), out.end(), [&](size_t a, size_t b) {
    if (txs[a].Date != txs[b].Date) return txs[a].Date > txs[b].Date;
    return txs[a].Seq > txs[b].Seq;
  });
  return out;
}

const std::vector<size_t>& SearchCache::Find(const std::shared_ptr<const ledger::Ledger>& l,
                                             std::string_view account, std::string_view query) {
  if (l != ledger_ || !index_) {
    index_.reset();
    ledger_ = l;
    if (l) index_ = std::make_unique<SearchIndex>(*l);
  } else if (account == account_ && query == query_) {
    return found_;
  }
  account_ = std::string(account);
  query_ = std::string(query);
  found_ = index_ ? index_->Find(account, query) : std::vector<size_t>{};
  return found_;
}

}  // namespace quorlin::app
