// The category lists offered by the editor and the setup screen.
#include "store/categories.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <utf8proc.h>

#include "base/unicode.h"

namespace quorlin::store {
namespace {

// What a name is under text::SameName: two names are the same exactly when
// their keys are equal. The key is the name in NFC (as SameName composes
// it), each code point then folded as EqualFold folds it (upper, then lower
// case); a byte that is not UTF-8 stays itself, behind a byte UTF-8 never
// holds, so it matches only the same byte. With the keys in a hash set, a
// list of thousands of the tablet's own names is merged in one pass instead
// of comparing every name with every other.
std::string foldKey(std::string_view name) {
  const std::string s = text::NFC(name);
  std::string key;
  key.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (const unsigned char b = static_cast<unsigned char>(s[i]); b < 0x80) {
      // ASCII folds to ASCII: its letters to lower case, the rest as is.
      key.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
      continue;
    }
    size_t n = 0;
    const char32_t c = text::DecodeAt(s, i, &n);
    if (c == 0xFFFD && n == 1) {
      key.push_back('\xFF');
      key.push_back(s[i]);
    } else {
      const auto up = utf8proc_toupper(static_cast<utf8proc_int32_t>(c));
      text::AppendUtf8(key, static_cast<char32_t>(utf8proc_tolower(up)));
    }
    i += n;
  }
  return key;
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
  std::unordered_set<std::string> listed;  // foldKey of every name in out
  for (const auto& u : used) {
    out.emplace_back(u.name);
    listed.insert(foldKey(u.name));
  }
  for (const auto& name : income ? s.Categories.Income : s.Categories.Expense) {
    if (listed.insert(foldKey(name)).second) out.push_back(name);
  }
  auto addDefaults = [&](const auto& defaults) {
    for (std::string_view name : defaults) {
      if (listed.insert(foldKey(name)).second) out.emplace_back(name);
    }
  };
  if (income) {
    addDefaults(defaultIncome);
  } else {
    addDefaults(defaultExpense);
  }

  const auto& hidden = income ? s.Hidden.Income : s.Hidden.Expense;
  if (!hidden.empty()) {
    // As containsFold(hidden, name) for each name, trimmed on both sides.
    std::unordered_set<std::string> gone;
    for (const auto& name : hidden) gone.insert(foldKey(text::Trim(name)));
    std::erase_if(out, [&](const std::string& name) { return gone.contains(foldKey(text::Trim(name))); });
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
