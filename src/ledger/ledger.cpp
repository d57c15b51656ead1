// The period queries. The screens ask them on every frame (the overview
// alone asks In thirteen times), so they answer from an index of the
// transactions ordered newest first, per account and overall, built once per
// ledger. Results are those of filtering Txs and stable-sorting the copies.
#include "ledger/ledger.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quorlin::ledger {

namespace {

struct textHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace

struct QueryIndex::Data {
  // What the index was built from; another list means another index.
  const Tx* txs = nullptr;
  size_t size = 0;
  // Positions in Txs: later Date first, then greater Seq, then earlier place.
  std::vector<uint32_t> all;
  std::unordered_map<std::string, std::vector<uint32_t>, textHash, std::equal_to<>> byAccount;
};

namespace {

std::shared_ptr<const QueryIndex::Data> build(const Ledger& l) {
  auto d = std::make_shared<QueryIndex::Data>();
  const std::vector<Tx>& txs = l.Txs;
  d->txs = txs.data();
  d->size = txs.size();

  // Sorting the keys themselves rather than positions into Txs keeps the
  // sort within a small array.
  struct key {
    int64_t date, seq;
    uint32_t pos;
  };
  std::vector<key> keys(txs.size());
  for (size_t i = 0; i < txs.size(); ++i) {
    keys[i] = {txs[i].Date.time_since_epoch().count(), txs[i].Seq, static_cast<uint32_t>(i)};
  }
  std::sort(keys.begin(), keys.end(), [](const key& a, const key& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.seq != b.seq) return a.seq > b.seq;
    return a.pos < b.pos;
  });
  d->all.resize(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) d->all[i] = keys[i].pos;

  // Accounts by number, then each account's list in the same order.
  std::unordered_map<std::string_view, uint32_t> number;
  std::vector<std::string_view> names;
  std::vector<uint32_t> accountOf(txs.size());
  for (size_t i = 0; i < txs.size(); ++i) {
    auto [it, fresh] = number.try_emplace(txs[i].Profile, static_cast<uint32_t>(names.size()));
    if (fresh) names.push_back(txs[i].Profile);
    accountOf[i] = it->second;
  }
  std::vector<std::vector<uint32_t>> lists(names.size());
  for (uint32_t p : d->all) lists[accountOf[p]].push_back(p);
  for (size_t a = 0; a < names.size(); ++a) d->byAccount.emplace(std::string(names[a]), std::move(lists[a]));
  return d;
}

using span = std::span<const uint32_t>;

// The part of a newest-first list dated from <= Date < to.
span within(const std::vector<Tx>& txs, span list, Day from, Day to) {
  if (!(from < to)) return {};
  auto first = std::partition_point(list.begin(), list.end(), [&](uint32_t p) { return txs[p].Date >= to; });
  auto last = std::partition_point(first, list.end(), [&](uint32_t p) { return txs[p].Date >= from; });
  return span(first, last);
}

span listOf(const QueryIndex::Data& d, std::string_view account) {
  if (account.empty()) return d.all;
  auto it = d.byAccount.find(account);
  if (it == d.byAccount.end()) return {};
  return it->second;
}

}  // namespace

QueryIndex::QueryIndex(QueryIndex&& other) noexcept {
  std::lock_guard lock(other.mu_);
  data_ = std::move(other.data_);
}

QueryIndex& QueryIndex::operator=(const QueryIndex& other) {
  if (this != &other) {
    std::lock_guard lock(mu_);
    data_.reset();
  }
  return *this;
}

QueryIndex& QueryIndex::operator=(QueryIndex&& other) noexcept {
  if (this != &other) {
    std::scoped_lock lock(mu_, other.mu_);
    data_ = std::move(other.data_);
  }
  return *this;
}

std::shared_ptr<const QueryIndex::Data> QueryIndex::Of(const Ledger& l) const {
  std::lock_guard lock(mu_);
  if (!data_ || data_->txs != l.Txs.data() || data_->size != l.Txs.size()) data_ = build(l);
  return data_;
}

std::vector<Tx> Ledger::In(std::string_view account, Day from, Day to) const {
  const auto index = queryIndex.Of(*this);
  const span hits = within(Txs, listOf(*index, account), from, to);
  std::vector<Tx> out;
  out.reserve(hits.size());
  for (uint32_t p : hits) out.push_back(Txs[p]);
  return out;
}

double Ledger::Balance(std::string_view account, Day day) const {
  double start = 0;
  for (const Profile& p : Profiles) {
    if (account.empty() || p.Name == account) start += p.Starting;
  }
  const auto index = queryIndex.Of(*this);
  double income = 0, expenses = 0;
  for (uint32_t p : within(Txs, listOf(*index, account), kZeroDay, day + std::chrono::days(1))) {
    (Txs[p].Income ? income : expenses) += Txs[p].Amount;
  }
  return start + (income - expenses);
}

std::vector<CatSum> ByCategory(std::span<const Tx> txs, bool income) {
  std::vector<CatSum> out;
  std::unordered_map<std::string_view, size_t> at;
  for (const Tx& t : txs) {
    if (t.Income != income) continue;
    auto [it, fresh] = at.try_emplace(t.Category, out.size());
    if (fresh) out.push_back({.Name = t.Category, .Amount = 0, .Count = 0});
    CatSum& c = out[it->second];
    c.Amount += t.Amount;
    ++c.Count;
  }
  // A sum that is not a number (which amounts read from JSON never give)
  // sorts last rather than breaking the order.
  auto rank = [](double x) { return std::isnan(x) ? -std::numeric_limits<double>::infinity() : x; };
  std::sort(out.begin(), out.end(), [&](const CatSum& a, const CatSum& b) {
    if (rank(a.Amount) != rank(b.Amount)) return rank(a.Amount) > rank(b.Amount);
    return a.Name < b.Name;
  });
  return out;
}

}  // namespace quorlin::ledger
