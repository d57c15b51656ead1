// The category lists offered by the editor and the setup screen.
#include "store/categories.h"

#include <algorithm>
#include <unordered_map>

#include "base/unicode.h"

namespace quorlin::store {
namespace {

bool listedFold(const std::vector<std::string>& list, std::string_view name) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) { return text::SameName(s, name); });
}

}  // namespace

std::vector<std::string> Categories(const ledger::Ledger& l, bool income, const Store& s) {
  std::unordered_map<std::string_view, int64_t> counts;
  for (const auto& t : l.Txs) {
    if (t.Income != income || text::Trim(t.Category).empty()) continue;
    ++counts[t.Category];
  }

  struct Used {
    std::string_view name;
    std::string lower;
    int64_t count;
  };
  std::vector<Used> used;
  used.reserve(counts.size());
  for (const auto& [name, n] : counts) used.push_back({name, text::Lower(name), n});
  // Texts equal once lower-cased may come in either order; the exact bytes
  // settle it so the list does not change from one frame to the next.
  std::sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.lower != b.lower) return a.lower < b.lower;
    return a.name < b.name;
  });

  std::vector<std::string> out;
  out.reserve(used.size() + 20);
  for (const auto& u : used) out.emplace_back(u.name);
  for (const auto& name : income ? s.Categories.Income : s.Categories.Expense) {
    if (!listedFold(out, name)) out.push_back(name);
  }
  auto addDefaults = [&](const auto& defaults) {
    for (std::string_view name : defaults) {
      if (!listedFold(out, name)) out.emplace_back(name);
    }
  };
  if (income) {
    addDefaults(defaultIncome);
  } else {
    addDefaults(defaultExpense);
  }

  const auto& hidden = income ? s.Hidden.Income : s.Hidden.Expense;
  if (!hidden.empty()) {
    std::erase_if(out, [&](const std::string& name) { return containsFold(hidden, name); });
  }
  return out;
}

std::string KnownSpelling(const ledger::Ledger& l, bool income, const Store& s, std::string_view name) {
  const std::string_view want = text::Trim(name);
  auto same = [&](const std::string& known) { return text::SameName(text::Trim(known), want); };
  for (const auto& known : Categories(l, income, s)) {
    if (same(known)) return known;
  }
  for (const auto& known : income ? s.Hidden.Income : s.Hidden.Expense) {
    if (same(known)) return known;
  }
  return std::string(name);
}

bool containsFold(const std::vector<std::string>& list, std::string_view name) {
  std::string_view want = text::Trim(name);
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& s) { return text::SameName(text::Trim(s), want); });
}

}  // namespace quorlin::store
