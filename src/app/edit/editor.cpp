// The entry editor's state changes: opening it on a new or a stored entry,
// the number pad, the kind switch, saving, deleting, and persist, through
// which every screen commits a change of the store.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

#include "app/app.h"
#include "base/unicode.h"
#include "store/categories.h"
#include "store/merge.h"

namespace quorlin::app {
namespace {

using namespace std::chrono;

// The shortest plain decimal that reads back as x: "100", "12.5", "0.1".
// Fixed notation keeps exponents out even for amounts beyond what the number
// pad can type (a hand-edited or restored file may hold any double).
std::string plainDecimal(double x) {
  std::array<char, 1100> buf;  // the longest fixed form of a double fits
  auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
  if (ec != std::errc()) return "";
  return std::string(buf.data(), end);
}

// The whole text as a decimal number ("5." and ".5" included).
std::optional<double> readAmount(std::string_view s) {
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// YYYYMMDDThhmmss.nnnnnnnnn of t in UTC.
std::string entryID(Clock::time_point t) {
  const auto ns = time_point_cast<nanoseconds>(t);
  const Day day = floor<days>(ns);
  const hh_mm_ss<nanoseconds> tod(ns - day);
  const Ymd d = Split(day);
  return fmt::format("{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}.{:09d}", d.year, d.month, d.day, tod.hours().count(),
                     tod.minutes().count(), tod.seconds().count(), tod.subseconds().count());
}

}  // namespace

std::string App::defaultAccount() const {
  if (!L || L->Profiles.empty()) return "Personal";
  for (const ledger::Profile& p : L->Profiles) {
    if (p.Default) return p.Name;
  }
  return L->Profiles.front().Name;
}

void App::StartAdd() {
  const Day today = Today();
  const Day end = period().end;
  editor ed_;
  ed_.isNew = true;
  ed_.date = end > today ? today : end - days(1);
  ed_.field = 0;
  ed_.kb.shift = true;
  ed_.e.Account = Profile.empty() ? defaultAccount() : Profile;
  ed = std::move(ed_);
}

std::optional<size_t> App::tappedEntry(int64_t seq) const {
  if (!L || seq <= 0) return std::nullopt;
  // Merge appends the tablet's entries after the base's transactions, in
  // MergeOrder; the tapped transaction's place among them names its entry.
  const size_t first = Base ? Base->Txs.size() : 0;
  for (size_t i = first; i < L->Txs.size(); ++i) {
    if (L->Txs[i].Seq != seq) continue;
    const std::vector<size_t> order = store::MergeOrder(Store);
    if (i - first < order.size()) return order[i - first];
    break;
  }
  return std::nullopt;
}

void App::StartEdit(const std::string& id, int64_t seq) {
  const std::optional<size_t> at = Store.Find(id, tappedEntry(seq));
  if (!at) return;
  const store::Entry& stored = Store.Entries[*at];
  editor ed_;
  ed_.e = stored;
  ed_.isNew = false;
  ed_.date = ParseDayExact(stored.Date).value_or(Today());
  ed_.field = 1;
  ed_.amount = plainDecimal(stored.Amount);
  ed_.at = at;
  ed = std::move(ed_);
}

void App::numpadKey(std::string_view key) {
  if (!ed) return;
  std::string& amount = ed->amount;
  ed->err.clear();
  if (key == "DEL") {
    if (!amount.empty()) amount.pop_back();
    return;
  }
  const size_t point = amount.find('.');
  const bool hasPoint = point != std::string::npos;
  if ((key == "." && hasPoint) || (hasPoint && amount.size() - point - 1 >= 2) || amount.size() >= 10 ||
      (key == "0" && amount == "0")) {
    return;
  }
  if (amount == "0" && key != ".") amount.clear();
  if (key == "." && amount.empty()) amount = "0";
  amount += key;
}

void App::setKind(bool income) {
  if (!ed || ed->e.Income == income) return;
  ed->e.Income = income;
  const std::vector<std::string> names = categoryNames(income);
  if (std::find(names.begin(), names.end(), ed->e.Category) == names.end()) ed->e.Category.clear();
  ed->page = 0;
}

void App::save() {
  if (!ed) return;
  const std::optional<double> value = readAmount(text::Trim(ed->amount));
  if (!value || !(*value > 0)) {
    ed->err = "Enter an amount";
    ed->field = 0;
    return;
  }
  if (text::Trim(ed->e.Category).empty()) {
    ed->err = "Choose a category";
    ed->field = 1;
    return;
  }
  store::Entry e = ed->e;
  e.Amount = *value;
  e.Date = FormatDay(ed->date);
  e.Note = std::string(text::Trim(e.Note));
  if (e.Account.empty()) e.Account = defaultAccount();
  if (e.ID.empty()) {
    // A clock that was set back could repeat a stamp; a repeated ID would
    // overwrite the older entry below, so step past any ID already stored.
    Clock::time_point t = Now();
    e.ID = entryID(t);
    while (Store.Find(e.ID)) {
      t += nanoseconds(1);
      e.ID = entryID(t);
    }
  }
  if (auto at = Store.Find(e.ID, ed->at)) {
    Store.Entries[*at] = e;
  } else {
    Store.Entries.push_back(e);
  }
  const Day date = ed->date;
  persist();
  ed.reset();
  Anchor = Yearly ? MakeDay(Split(date).year, 1, 1) : monthStart(date);
  // Saving under another account while one is shown follows the entry
  // there: the user's own choice of account, like a tap on its row.
  if (!Profile.empty() && Profile != e.Account) chooseAccount(e.Account);
  Page = 0;
}

void App::del() {
  if (!ed) return;
  if (!ed->confirm) {
    ed->confirm = true;
    return;
  }
  Store.Delete(ed->e.ID, ed->at);
  persist();
  ed.reset();
}

std::string App::addCategory(bool income, std::string_view name) {
  static const ledger::Ledger empty;
  std::string kept = store::KnownSpelling(L ? *L : empty, income, Store, name);
  Store.AddCategory(income, kept);
  return kept;
}

bool App::persist() {
  remerge();
  if (!Synced) Status = LocalStatus();
  if (OnSave) {
    if (auto saved = OnSave(Store); !saved) {
      Status = "Could not save: " + saved.error().Text();
      Failed = true;
      return false;
    }
  }
  // Without a link nothing else ever clears a failure: once the local count
  // is shown again after a good save, it must not stay red.
  if (!Synced) Failed = false;
  return true;
}

}  // namespace quorlin::app
