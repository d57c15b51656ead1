// The App's core: making it, installing ledgers, the clock and period
// arithmetic, the status texts, and the dispatch of frames and taps.
#include "app/app.h"

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "app/search.h"
#include "base/device.h"
#include "store/merge.h"

namespace quorlin::app {

namespace {

using std::chrono::days;

constexpr std::string_view kDot = " \u00b7 ";

// "Mar 5, 2:07 PM": the layout of the sync time and of the last phone entry.
std::string clockText(const absl::CivilSecond& t) {
  int hour = t.hour() % 12;
  if (hour == 0) hour = 12;
  return fmt::format("{} {}, {}:{:02} {}", MonthAbbr(t.month()), t.day(), hour, t.minute(),
                     t.hour() < 12 ? "AM" : "PM");
}

}  // namespace

std::unique_ptr<App> App::New(absl::TimeZone zone) {
  std::unique_ptr<App> a(new App());
  a->f = draw::loadFonts();
  a->Loc = zone;
  a->Now = [] { return Clock::now(); };
  a->Store = store::Store{};
  a->Anchor = monthStart(a->Today());
  return a;
}

void App::SetBase(LedgerPtr ledger) {
  // The placeholder comes first at every start, so the phone's default
  // account is taken from the first ledger that really comes from the
  // phone, unless the user has picked an account on the tablet meanwhile.
  const bool fromPhone = ledger != nullptr;
  const bool pickDefault = fromPhone && !phoneSeen_ && !accountChosen_;
  phoneSeen_ = phoneSeen_ || fromPhone;
  Base = std::move(ledger);
  remerge(pickDefault);
}

void App::chooseAccount(std::string name) {
  Profile = std::move(name);
  accountChosen_ = true;
}

void App::remerge(bool pickDefault) {
  pickDefault = pickDefault || L == nullptr;
  L = std::make_shared<const ledger::Ledger>(store::Merge(Base.get(), Store));
  // The filter survives only while an account of exactly that name exists.
  bool keep = Profile.empty();
  for (const auto& p : L->Profiles) {
    if (pickDefault && p.Default) {
      Profile = p.Name;
      keep = true;
    }
    if (p.Name == Profile) keep = true;
  }
  if (!keep) Profile.clear();
}

bool App::Touch(int x, int y) {
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (x >= it->x0 && x < it->x1 && y >= it->y0 && y < it->y1) {
      // A copy, so an action that ends up rebuilding hits cannot pull the
      // function out from under itself.
      auto fn = it->fn;
      fn();
      return true;
    }
  }
  return false;
}

int App::ScreenKey() const {
  if (bk) return 101;
  if (ed) return 102;
  if (Tab == 3) return 103;
  return Tab;
}

Day App::Today() const { return DayIn(Now(), Loc); }

std::string App::LocalStatus() const {
  return "Saved on this tablet \u00b7 " + counted(static_cast<int64_t>(Store.Entries.size()), "entry", "entries");
}

std::string SyncStatus(const ledger::Ledger& l, Clock::time_point t, const absl::TimeZone& zone) {
  std::string s = "Synced " + clockText(CivilIn(t, zone));
  if (l.LastEvent != kZeroTime) {
    // The stamp's digits are the phone's wall clock as written: show them as
    // they are, without converting between zones.
    s += kDot;
    s += "last phone entry ";
    s += clockText(CivilIn(l.LastEvent, absl::UTCTimeZone()));
  }
  if (Device().Compact) {
    if (auto at = s.find("last phone entry"); at != std::string::npos) {
      s.replace(at, std::string_view("last phone entry").size(), "phone");
    }
    return s;
  }
  return s + std::string(kDot) + counted(static_cast<int64_t>(l.Txs.size()), "transaction", "transactions");
}

std::string counted(int64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

Day monthStart(Day d) {
  const Ymd ymd = Split(d);
  return MakeDay(ymd.year, ymd.month, 1);
}

App::Period App::period() const {
  const Ymd a = Split(Anchor);
  if (Yearly) {
    return {MakeDay(a.year, 1, 1), MakeDay(int64_t{a.year} + 1, 1, 1), fmt::format("{:04}", a.year)};
  }
  const Day start = monthStart(Anchor);
  return {start, AddMonths(start, 1), fmt::format("{} {:04}", MonthName(a.month), a.year)};
}

std::pair<Day, std::string> App::balanceDay() const {
  const Period p = period();
  const Day last = p.end - days(1);
  const Day today = Today();
  if (last >= today) return {today, "Balance to date"};
  const Ymd l = Split(last);
  if (Yearly) return {last, fmt::format("Balance at end of {:04}", l.year)};
  return {last, fmt::format("Balance at end of {} {:04}", MonthAbbr(l.month), l.year)};
}

void App::shift(int n) {
  if (Yearly) {
    Anchor = MakeDay(int64_t{Split(Anchor).year} + n, 1, 1);
  } else {
    Anchor = AddMonths(monthStart(Anchor), n);
  }
  Page = 0;
}

void App::OpenBackups() {
  bk = backupView{};
  Page = 0;
}

void App::OpenSetup() {
  su = setupView{};
  filter.reset();
  allCategories = false;
  Tab = 3;
  Page = 0;
}

void App::addHit(int x0, int y0, int x1, int y1, std::function<void()> fn, std::string label) {
  hits.push_back(hit{x0, y0, x1, y1, std::move(fn), std::move(label)});
}

std::span<const uint8_t> App::Render() {
  const auto& d = Device();
  if (canvas_ && canvas_->W() == d.ScreenW && canvas_->H() == d.ScreenH) {
    canvas_->Clear();
  } else {
    canvas_.emplace();
  }
  RenderInto(*canvas_);
  return canvas_->Pixels();
}

void App::RenderInto(draw::Canvas& c) {
  hits.clear();  // keeps its capacity for the next frame
  // The search's index holds on to the ledger it was made of; it goes with
  // the search.
  if (!filter || !filter->search) search_.reset();
  if (ed) {
    renderEdit(c);
  } else if (bk) {
    renderBackups(c);
  } else if (Tab == 3) {
    if (!su) su = setupView{};
    renderSetup(c);
    tabBar(c);
  } else {
    mainScreen(c);
  }
}

}  // namespace quorlin::app
