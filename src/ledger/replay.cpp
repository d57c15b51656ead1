// Replaying the sync records into a ledger: accounts, transactions added,
// edited and deleted, and recurring series expanded into their dates.
//
// Edits and deletes name no transaction; they are matched to the latest
// earlier transaction with the same contents. A large folder has tens of
// thousands of them, so the candidates are kept in chains by their contents
// instead of walking every transaction for each one.
#include "ledger/replay.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <deque>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/unicode.h"
#include "ledger/event.h"
#include "ledger/heads.h"

namespace quorlin::ledger {
namespace {

using std::chrono::days;

constexpr int64_t kMaxOccurrences = 5000;

// A series step never moves a date by more than this many years, so that
// every date stays writable; years beyond 9999 are past any end date anyway.
constexpr int64_t kMaxYearsAhead = 20000;

enum class unit { day, week, fortnight, year, month };

unit unitOf(std::string_view type) {
  const std::string t = text::Lower(type);
  if (t == "daily") return unit::day;
  if (t == "weekly") return unit::week;
  if (t == "biweekly" || t == "fortnightly") return unit::fortnight;
  if (t == "yearly") return unit::year;
  return unit::month;
}

int64_t daysIn(int64_t y, int m) { return (MakeDay(y, m + 1, 1) - MakeDay(y, m, 1)).count(); }

Day stepBy(Day start, unit u, int64_t period, int64_t i) {
  int64_t k = i;
  if (period > 0 && __builtin_mul_overflow(i, period, &k)) k = std::numeric_limits<int64_t>::max();
  k = std::clamp<int64_t>(k, 0, kMaxYearsAhead * 366);
  switch (u) {
    case unit::day: return start + days(k);
    case unit::week: return start + days(std::min(k, kMaxYearsAhead * 53) * 7);
    case unit::fortnight: return start + days(std::min(k, kMaxYearsAhead * 27) * 14);
    case unit::year: {
      const Ymd s = Split(start);
      return MakeDay(s.year + std::min(k, kMaxYearsAhead), s.month, s.day);
    }
    case unit::month: {
      const Ymd s = Split(start);
      const int64_t months = s.month - 1 + std::min(k, kMaxYearsAhead * 12);
      const int64_t y = s.year + months / 12;
      const int m = static_cast<int>(months % 12) + 1;
      return MakeDay(y, m, static_cast<int>(std::min<int64_t>(s.day, daysIn(y, m))));
    }
  }
  return start;
}

// The contents an edit or delete is matched by. Amounts compare as doubles
// do: 0 equals -0, so both take one key.
struct contentKey {
  uint32_t category;
  uint32_t profile;
  bool income;
  int64_t date;
  uint64_t amount;
  bool operator==(const contentKey&) const = default;
};

struct occurrenceKey {
  uint32_t category;
  uint32_t profile;
  bool income;
  int64_t occ;
  bool operator==(const occurrenceKey&) const = default;
};

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

uint64_t hashOf(const contentKey& k) {
  uint64_t h = mix(uint64_t{k.category} << 32 | k.profile, k.income);
  return mix(mix(h, static_cast<uint64_t>(k.date)), k.amount);
}

uint64_t hashOf(const occurrenceKey& k) {
  return mix(mix(uint64_t{k.category} << 32 | k.profile, k.income), static_cast<uint64_t>(k.occ));
}

struct textHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

constexpr uint32_t kNone = kNoSlot;

// What a text costs the ledger beyond its bytes: its shared node and the
// allocator's share.
constexpr size_t kTextOverhead = 64;

// What an edit or delete looks for (see find). Its texts point into the
// event being applied.
struct pattern {
  bool income = false;
  Day date = kZeroDay;
  std::string_view category;
  double amount = 0;
  std::string_view note;
  std::string_view profile;
  int64_t occ = 0;
};

// Where a transaction stands in its chains: each chain holds the
// transactions of one key, latest-added first.
struct links {
  uint32_t category = 0;
  uint32_t profile = 0;
  uint32_t newerContent = kNone, olderContent = kNone;
  uint32_t newerOcc = kNone, olderOcc = kNone;
  bool alive = true;
};

// The ledger being built. Transactions keep their slot from the add to the
// end; deleted ones are only marked, and left out when the ledger is done.
//
// Every text goes through one pool, so that equal texts share their bytes
// and a series of 5,000 occurrences holds its category and note once. The
// pool's texts and the transactions together are held to bounds.ledgerBytes.
class builder {
 public:
  // expected: about how many transactions there will be, to size the lists.
  builder(std::string device, Day today, size_t expected, Bounds bounds)
      : horizon_(horizonOf(today)), bounds_(bounds) {
    l_.Device = std::move(device);
    // Series add more than one each; edits and deletes none.
    expected = std::min(expected + expected / 4, bounds_.transactions);
    txs_.reserve(expected);
    links_.reserve(expected);
    latestByContent_.reserve(expected);
  }

  Status apply(const event& e, std::string_view stamp);
  Ledger finish() &&;

 private:
  static Day horizonOf(Day today) {
    const Ymd t = Split(today);
    return MakeDay(t.year, t.month + 2, 0);
  }

  // A text of the pool, and the number that stands for it in the chains' keys.
  struct pooled {
    SharedText text;
    uint32_t id = 0;
  };

  void profile(const event& e);
  Status transaction(const event& e, Day date);
  Status add(const event& e, Tx t, uint32_t category, uint32_t profile);
  std::optional<uint32_t> find(const pattern& p, bool byOccurrence) const;

  Status append(Tx t, uint32_t category, uint32_t profile);
  Status replace(uint32_t k, Tx t, uint32_t category, uint32_t profile);
  void remove(uint32_t k);
  Status fits(size_t txs) const;

  const pooled& intern(std::string_view s);
  std::optional<uint32_t> idOf(std::string_view s) const;
  contentKey contentOf(uint32_t k) const;
  occurrenceKey occurrenceOf(uint32_t k) const;
  void link(uint32_t k);
  void unlink(uint32_t k);

  Ledger l_;
  Day horizon_;
  Bounds bounds_;
  std::string defaultName_;
  int64_t seq_ = 0;
  std::unordered_set<std::string, textHash, std::equal_to<>> profileNames_;

  std::vector<Tx> txs_;
  std::vector<links> links_;
  // Keys point into the texts they map to, which never move.
  std::unordered_map<std::string_view, pooled> pool_;
  size_t poolBytes_ = 0;
  headTable latestByContent_;
  headTable latestByOcc_;
};

Status builder::apply(const event& e, std::string_view stamp) {
  ++l_.Events;
  if (e.Entity == "Profile") {
    profile(e);
  } else if (e.Entity == "Transaction") {
    std::optional<Day> date = day(e.Date);
    if (!date) return {};
    if (auto st = transaction(e, *date); !st) return st;
  }
  if (std::optional<Seconds> t = stampTime(stamp)) l_.LastEvent = *t;
  return {};
}

void builder::profile(const event& e) {
  if (e.Action != 2 && !profileNames_.contains(e.Name)) {
    profileNames_.emplace(e.Name);
    l_.Profiles.push_back({.Name = std::string(e.Name), .Default = e.IsDefault, .Starting = e.StartingBalance});
  }
  if (e.IsDefault && defaultName_.empty()) defaultName_ = std::string(e.Name);
}

Status builder::transaction(const event& e, Day date) {
  const std::string_view account = e.Profile.empty() ? std::string_view(defaultName_) : e.Profile;
  if (e.Action == 2) {
    const pattern gone{.income = e.Type == "Income",
                       .date = date,
                       .category = e.CategoryName,
                       .amount = e.Amount,
                       .note = text::Trim(e.Note),
                       .profile = account,
                       .occ = e.Occurrence};
    if (std::optional<uint32_t> k = find(gone, e.Recurring && e.Occurrence > 0)) {
      remove(*k);
    } else {
      ++l_.Unmatched;
    }
    return {};
  }
  if (e.Action != 0 && e.Action != 1 && e.Action != 4) return {};

  const pooled& category = intern(e.CategoryName);
  const pooled& profile = intern(account);
  Tx t{
      .Income = e.Type == "Income",
      .Date = date,
      .Category = category.text,
      .Amount = e.Amount,
      .Note = intern(text::Trim(e.Note)).text,
      .Profile = profile.text,
      .Recurring = e.Recurring,
      .Occ = e.Occurrence,
  };
  if (e.Action != 1) return add(e, std::move(t), category.id, profile.id);

  const pattern before{.income = e.OrigType == "Income",
                       .date = day(e.OrigDate).value_or(kZeroDay),
                       .category = e.OrigCategory,
                       .amount = e.OrigAmount,
                       .note = text::Trim(e.OrigNote),
                       .profile = e.OrigProfile.empty() ? std::string_view(defaultName_) : e.OrigProfile,
                       .occ = e.Occurrence};
  if (std::optional<uint32_t> k = find(before, e.OrigRecurring && e.Occurrence > 0)) {
    return replace(*k, std::move(t), category.id, profile.id);
  }
  ++l_.Unmatched;
  return append(std::move(t), category.id, profile.id);
}

// An add: one transaction, or the occurrences of a series, which all share
// t's texts.
Status builder::add(const event& e, Tx t, uint32_t category, uint32_t profile) {
  if (!(e.Recurring && e.Occurrence <= 1 && !e.RecurringType.empty())) return append(std::move(t), category, profile);
  const Day limit = day(e.EndDate).value_or(horizon_);
  const unit u = unitOf(e.RecurringType);
  for (int64_t i = 0; i < kMaxOccurrences; ++i) {
    const Day d = stepBy(t.Date, u, e.RecurringPeriod, i);
    if (d > limit) break;
    Tx occurrence = t;
    occurrence.Date = d;
    occurrence.Occ = i + 1;
    if (auto st = append(std::move(occurrence), category, profile); !st) return st;
  }
  return {};
}

// The latest-added transaction with the pattern's kind, category and
// account that is either the same occurrence of a recurring series, or on
// the same day with the same amount, a same note preferred.
std::optional<uint32_t> builder::find(const pattern& p, bool byOccurrence) const {
  const std::optional<uint32_t> category = idOf(p.category);
  const std::optional<uint32_t> profile = idOf(p.profile);
  if (!category || !profile) return std::nullopt;
  if (byOccurrence) {
    const occurrenceKey key{*category, *profile, p.income, p.occ};
    const uint32_t head = latestByOcc_.find(hashOf(key), [&](uint32_t k) { return occurrenceOf(k) == key; });
    if (head == kNone) return std::nullopt;
    return head;
  }
  if (std::isnan(p.amount)) return std::nullopt;
  const double amount = p.amount == 0 ? 0.0 : p.amount;
  const contentKey key{*category, *profile, p.income, p.date.time_since_epoch().count(),
                       std::bit_cast<uint64_t>(amount)};
  const uint32_t head = latestByContent_.find(hashOf(key), [&](uint32_t k) { return contentOf(k) == key; });
  if (head == kNone) return std::nullopt;
  for (uint32_t k = head; k != kNone; k = links_[k].olderContent) {
    if (txs_[k].Note == p.note) return k;
  }
  return head;
}

Status builder::append(Tx t, uint32_t category, uint32_t profile) {
  if (txs_.size() >= bounds_.transactions) {
    return Fail(fmt::format("sync folder too large: more than {} transactions", bounds_.transactions));
  }
  if (auto st = fits(txs_.size() + 1); !st) return st;
  t.Seq = ++seq_;
  const auto k = static_cast<uint32_t>(txs_.size());
  links_.push_back({.category = category, .profile = profile});
  txs_.push_back(std::move(t));
  link(k);
  return {};
}

Status builder::replace(uint32_t k, Tx t, uint32_t category, uint32_t profile) {
  if (auto st = fits(txs_.size()); !st) return st;
  unlink(k);
  t.Seq = txs_[k].Seq;
  links_[k].category = category;
  links_[k].profile = profile;
  txs_[k] = std::move(t);
  link(k);
  return {};
}

void builder::remove(uint32_t k) {
  unlink(k);
  links_[k].alive = false;
  txs_[k] = Tx{};
}

// Whether a ledger of this many transactions, with the pool's texts, stays
// within bounds.ledgerBytes.
Status builder::fits(size_t txs) const {
  if (txs * sizeof(Tx) + poolBytes_ > bounds_.ledgerBytes) {
    return Fail(fmt::format("sync folder too large: more than {} MiB of transactions", bounds_.ledgerBytes >> 20));
  }
  return {};
}

const builder::pooled& builder::intern(std::string_view s) {
  auto it = pool_.find(s);
  if (it != pool_.end()) return it->second;
  pooled p{.text = SharedText(s), .id = static_cast<uint32_t>(pool_.size())};
  poolBytes_ += s.size() + kTextOverhead;
  const std::string_view key = p.text;
  return pool_.emplace(key, std::move(p)).first->second;
}

std::optional<uint32_t> builder::idOf(std::string_view s) const {
  auto it = pool_.find(s);
  if (it == pool_.end()) return std::nullopt;
  return it->second.id;
}

contentKey builder::contentOf(uint32_t k) const {
  const Tx& t = txs_[k];
  const double amount = t.Amount == 0 ? 0.0 : t.Amount;
  return {links_[k].category, links_[k].profile, t.Income, t.Date.time_since_epoch().count(),
          std::bit_cast<uint64_t>(amount)};
}

occurrenceKey builder::occurrenceOf(uint32_t k) const {
  return {links_[k].category, links_[k].profile, txs_[k].Income, txs_[k].Occ};
}

// Puts k into its chains at its place by age. It is nearly always the newest;
// an edit that changes a transaction's contents moves an older one.
void builder::link(uint32_t k) {
  auto insert = [&](headTable& latest, const auto& key, auto keyOf, uint32_t links::*newer, uint32_t links::*older) {
    const uint64_t hash = hashOf(key);
    auto same = [&](uint32_t s) { return (this->*keyOf)(s) == key; };
    const uint32_t head = latest.find(hash, same);
    if (head == kNone || head < k) {
      links_[k].*older = head;
      if (head != kNone) links_[head].*newer = k;
      latest.put(hash, same, k);
      return;
    }
    uint32_t at = head;
    while (links_[at].*older != kNone && links_[at].*older > k) at = links_[at].*older;
    links_[k].*older = links_[at].*older;
    links_[k].*newer = at;
    if (links_[at].*older != kNone) links_[links_[at].*older].*newer = k;
    links_[at].*older = k;
  };
  insert(latestByContent_, contentOf(k), &builder::contentOf, &links::newerContent, &links::olderContent);
  if (txs_[k].Recurring) {
    insert(latestByOcc_, occurrenceOf(k), &builder::occurrenceOf, &links::newerOcc, &links::olderOcc);
  }
}

// Takes k out of its chains; its contents are still those it was linked with.
void builder::unlink(uint32_t k) {
  auto take = [&](headTable& latest, const auto& key, auto keyOf, uint32_t links::*newer, uint32_t links::*older) {
    const uint32_t n = links_[k].*newer, o = links_[k].*older;
    if (o != kNone) links_[o].*newer = n;
    if (n != kNone) {
      links_[n].*older = o;
    } else {
      // k was the head: the key is found through k itself.
      const uint64_t hash = hashOf(key);
      auto same = [&](uint32_t s) { return (this->*keyOf)(s) == key; };
      if (o != kNone) {
        latest.put(hash, same, o);
      } else {
        latest.erase(hash, same);
      }
    }
    links_[k].*newer = links_[k].*older = kNone;
  };
  take(latestByContent_, contentOf(k), &builder::contentOf, &links::newerContent, &links::olderContent);
  if (txs_[k].Recurring) {
    take(latestByOcc_, occurrenceOf(k), &builder::occurrenceOf, &links::newerOcc, &links::olderOcc);
  }
}

Ledger builder::finish() && {
  size_t kept = 0;
  for (size_t k = 0; k < txs_.size(); ++k) {
    if (!links_[k].alive) continue;
    if (kept != k) txs_[kept] = std::move(txs_[k]);
    ++kept;
  }
  txs_.resize(kept);
  // Trimming copies the list; only worth it when much of it is unused.
  if (txs_.capacity() > kept + kept / 4) txs_.shrink_to_fit();
  l_.Txs = std::move(txs_);
  if (l_.Profiles.empty()) l_.Profiles.push_back({.Name = defaultName_, .Default = true, .Starting = 0});
  return std::move(l_);
}

int twoDigits(std::string_view s, size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

}  // namespace

std::optional<Day> day(std::string_view s) {
  if (s.size() < 10) return std::nullopt;
  return ParseDayExact(s.substr(0, 10));
}

std::optional<Seconds> stampTime(std::string_view stamp) {
  if (stamp.size() < 14) return std::nullopt;
  for (size_t i = 0; i < 14; ++i) {
    if (stamp[i] < '0' || stamp[i] > '9') return std::nullopt;
  }
  const int y = twoDigits(stamp, 0) * 100 + twoDigits(stamp, 2);
  const int mo = twoDigits(stamp, 4), d = twoDigits(stamp, 6);
  const int h = twoDigits(stamp, 8), mi = twoDigits(stamp, 10), s = twoDigits(stamp, 12);
  const std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(mo)),
                                        std::chrono::day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return Seconds(Day(ymd)) + std::chrono::hours(h) + std::chrono::minutes(mi) + std::chrono::seconds(s);
}

Day step(Day start, std::string_view type, int64_t period, int64_t i) {
  return stepBy(start, unitOf(type), period, i);
}

namespace {

Result<Ledger> replayRecords(std::vector<record> records, std::string device, Day today, Bounds bounds,
                             std::deque<std::string>* texts) {
  if (records.empty()) return Fail("no sync records found in the folder");
  auto before = [](const record& a, const record& b) {
    if (a.stamp != b.stamp) return a.stamp < b.stamp;
    if (a.file != b.file) return a.file < b.file;
    return a.idx < b.idx;
  };
  // Folders written by one phone are mostly in order already.
  if (!std::is_sorted(records.begin(), records.end(), before)) {
    std::stable_sort(records.begin(), records.end(), before);
  }
  // Where each text is used for the last time, so it can go right after.
  std::vector<size_t> lastUse;
  if (texts) {
    lastUse.assign(texts->size(), 0);
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].text < lastUse.size()) lastUse[records[i].text] = i;
    }
  }

  builder b(std::move(device), today, records.size(), bounds);
  json::Parser parser;
  event e;
  for (size_t i = 0; i < records.size(); ++i) {
    const record& r = records[i];
    const bool readable = decodeEvent(parser, r.body, &e);
    if (readable) {
      if (auto st = b.apply(e, r.stamp); !st) return Fail(st.error());
    }
    if (texts && r.text < lastUse.size() && lastUse[r.text] == i) std::string().swap((*texts)[r.text]);
  }
  records = {};
  return std::move(b).finish();
}

}  // namespace

Result<Ledger> replay(std::vector<record> records, std::string device, Day today, Bounds bounds) {
  return replayRecords(std::move(records), std::move(device), today, bounds, nullptr);
}

Result<Ledger> replay(Collected collected, Day today) {
  return replayRecords(std::move(collected.records), std::move(collected.device), today, Bounds{},
                       &collected.texts);
}

}  // namespace quorlin::ledger
