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

  // IDs are creation times, so this is the order in which entries were
  // first saved, whatever editing did to their places in the store.
  std::vector<const Entry*> entries;
  entries.reserve(s.Entries.size());
  for (const auto& e : s.Entries) entries.push_back(&e);
  std::stable_sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->ID < b->ID; });

  for (const Entry* e : entries) {
    std::optional<Day> day = ParseDayExact(e->Date);
    if (!day) continue;
    const std::string& account = e->Account.empty() ? fallback : e->Account;
    ensureProfile(account);
    out.Txs.push_back({
        .Income = e->Income,
        .Date = *day,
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

}  // namespace quorlin::store
