// The list's search over 50,000 transactions of ten years: the first query
// of a ledger, which folds its texts once (SearchIndex), and a later query,
// as each key typed asks; then the redraw of a page of results beside a page
// of the plain list of a month, both through App::RenderInto on the Paper
// Pro. Targets: a query under 10 ms (one frame's budget), and a result page
// as fast as the plain list.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/search.h"
#include "base/device.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::app {
namespace {

// 50,000 transactions over five accounts and ten years, with the categories
// and notes of everyday spending (some accented, some in other scripts), a
// few hundred of them distinct, in replay order.
std::shared_ptr<const ledger::Ledger> bigLedger() {
  static const std::shared_ptr<const ledger::Ledger> l = [] {
    const std::vector<std::string> accounts = {"Personal", "Joint", "Savings", "Business", "Travel card"};
    const std::vector<std::string> categories = {"Groceries", "Restaurants", "Fuel",   "Transport",
                                                 "Housing",   "Utilities",   "Health", "Shopping",
                                                 "Coffee",    "Gifts",       "Travel", "食料品"};
    const std::vector<std::string> notes = {"", "", "Weekly shop", "Café", "Dentist", "Birthday", "Pizza night",
                                            "Crème brûlée", "寿司", "Hardware store"};
    std::mt19937_64 rng(11);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    auto out = std::make_shared<ledger::Ledger>();
    for (size_t a = 0; a < accounts.size(); ++a) out->Profiles.push_back({accounts[a], a == 0, 0});
    const Day first = MakeDay(2015, 1, 1);
    for (int i = 0; i < 50'000; ++i) {
      std::string note = notes[pick(notes.size())];
      if (pick(10) == 0) note += fmt::format(" #{}", pick(500));  // some notes of their own
      out->Txs.push_back({.Income = pick(8) == 0,
                          .Date = first + std::chrono::days(i * 3650LL / 50'000),
                          .Category = categories[pick(categories.size())],
                          .Amount = static_cast<double>(pick(20000)) / 100,
                          .Note = note,
                          .Profile = accounts[pick(accounts.size())],
                          .Seq = i + 1});
    }
    return out;
  }();
  return l;
}

// range(0): 0 all accounts, 1 one account.
void BM_SearchFirstQuery(benchmark::State& state) {
  const auto l = bigLedger();
  const std::string account = state.range(0) ? "Joint" : "";
  size_t found = 0;
  for (auto _ : state) {
    SearchIndex index(*l);
    found = index.Find(account, "cafe").size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchFirstQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A query of an indexed ledger: what each key typed costs.
void BM_SearchQuery(benchmark::State& state) {
  const auto l = bigLedger();
  const SearchIndex index(*l);
  const char* queries[] = {"c", "ca", "caf", "cafe", "dentist", "weekly shop", "xyz"};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.Find("", queries[i++ % std::size(queries)]));
}
BENCHMARK(BM_SearchQuery)->Unit(benchmark::kMillisecond);

// range(0): 0 the plain list of June 2024; 1 a page of the results for "a",
// which finds rows of every kind, as the plain list shows them; 2 for
// "cafe", whose rows all carry accented notes, which cost more to draw
// whatever the screen. All on the second page, the search's result kept
// from the frame before as between two taps.
void BM_ListPage(benchmark::State& state) {
  SetDevice("pp");
  auto a = App::New(absl::UTCTimeZone());
  const Clock::time_point now = absl::ToChronoTime(absl::FromCivil(absl::CivilDay(2024, 6, 15), absl::UTCTimeZone()));
  a->Now = [now] { return now; };
  a->Anchor = MakeDay(2024, 6, 1);
  a->SetBase(bigLedger());
  a->chooseAccount("");
  a->Tab = 1;
  if (state.range(0) > 0) {
    a->openSearch();
    a->filter->kb.text = state.range(0) == 1 ? "a" : "cafe";
    a->filter->typing = false;
  }
  draw::Canvas c;
  a->Page = 1;
  a->RenderInto(c);  // the index and the result, as the frame before made them
  for (auto _ : state) {
    c.Clear();
    a->Page = 1;
    a->RenderInto(c);
  }
}
BENCHMARK(BM_ListPage)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::app
