// Merging the tablet's entries into a synced ledger.
#include "store/merge.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "base/time.h"

namespace quorlin::store {
namespace {

// What the screens show before the first sync: one default account.
ledger::Ledger placeholder() {
  ledger::Ledger l;
  l.Profiles.push_back({.Name = "Personal", .Default = true, .Starting = 0});
  return l;
}

}  // namespace

ledger::Ledger Merge(const ledger::Ledger* base, const Store& s) {
  ledger::Ledger out;
  if (base == nullptr) {
    out = placeholder();
  } else {
    out.Profiles = base->Profiles;
    out.Txs.reserve(base->Txs.size() + s.Entries.size());
    out.Txs.assign(base->Txs.begin(), base->Txs.end());
    out.Events = base->Events;
    out.Unmatched = base->Unmatched;
    out.LastEvent = base->LastEvent;
    out.Device = base->Device;
  }

  if (base == nullptr) out.Txs.reserve(s.Entries.size());

  int64_t seq = 0;
  for (const auto& t : out.Txs) seq = std::max(seq, t.Seq);

  std::string fallback = "Personal";
  for (const auto& p : out.Profiles) {
    if (p.Default) fallback = p.Name;
  }

  std::unordered_set<std::string> names;
  for (const auto& p : out.Profiles) names.insert(p.Name);
  auto ensureProfile = [&](const std::string& name) {
    if (names.insert(name).second) out.Profiles.push_back({.Name = name, .Default = false, .Starting = 0});
  };
  for (const auto& a : s.Accounts) ensureProfile(a);

  for (size_t i : MergeOrder(s)) {
    const Entry* e = &s.Entries[i];
    const Day day = *ParseDayExact(e->Date);  // MergeOrder keeps only valid dates
    const std::string& account = e->Account.empty() ? fallback : e->Account;
    ensureProfile(account);
    out.Txs.push_back({
        .Income = e->Income,
        .Date = day,
        .Category = e->Category,
        .Amount = e->Amount,
        .Note = e->Note,
        .Profile = account,
        .Recurring = false,
        .Occ = 0,
        .Seq = ++seq,
        .ID = e->ID,
    });
  }
  return out;
}

std::vector<size_t> MergeOrder(const Store& s) {
  std::vector<size_t> order;
  order.reserve(s.Entries.size());
  for (size_t i = 0; i < s.Entries.size(); ++i) {
    if (ParseDayExact(s.Entries[i].Date)) order.push_back(i);
  }
  // IDs are creation times, so this is the order in which entries were
  // first saved, whatever editing did to their places in the store; entries
  // sharing an ID keep their store order.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s.Entries[a].ID < s.Entries[b].ID; });
  return order;
}

}  // namespace quorlin::store
