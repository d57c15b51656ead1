// A tap on the setup screen with many categories of the tablet's own (or,
// for comparison, as many from the phone): the tap selects a name in the
// category list, or takes the selection off again, and the frame after it is
// drawn, as the loop does. The counters give the median, the 10th and 90th
// percentiles of the taps in milliseconds. Target: under 20 ms with 5,000
// of the tablet's categories.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/device.h"
#include "base/time.h"
#include "ledger/ledger.h"

namespace quorlin::app {
namespace {

std::string categoryName(int i) { return fmt::format("Category {:05d}", i); }

// An App on the setup screen's expense categories, which are n names of the
// tablet's store, or of the phone's transactions when fromPhone.
std::unique_ptr<App> setupWith(int n, bool fromPhone) {
  SetDevice("pp");
  auto a = App::New(absl::UTCTimeZone());
  const Clock::time_point now = Clock::now();
  a->Now = [now] { return now; };
  a->Anchor = monthStart(a->Today());
  auto l = std::make_shared<ledger::Ledger>();
  l->Profiles.push_back({"Personal", true, 0});
  for (int i = 0; i < n; ++i) {
    if (fromPhone) {
      ledger::Tx tx;
      tx.Date = a->Today();
      tx.Category = categoryName(i);
      tx.Amount = 1;
      tx.Profile = "Personal";
      tx.Seq = i + 1;
      l->Txs.push_back(std::move(tx));
    } else {
      a->Store.Categories.Expense.push_back(categoryName(i));
    }
  }
  a->SetBase(fromPhone ? l : nullptr);
  a->OpenSetup();
  a->Render();
  return a;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_SetupTap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  auto a = setupWith(n, state.range(1) != 0);
  std::vector<double> taps;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // The first name of the list: the cell after "+ NEW CATEGORY".
    const hit* cell = nullptr;
    for (const hit& h : a->hits) {
      if (h.label == categoryName(0)) cell = &h;
    }
    if (cell == nullptr || !a->Touch(cell->x0 + 1, cell->y0 + 1)) {
      state.SkipWithError("no category cell to tap");
      break;
    }
    benchmark::DoNotOptimize(a->Render().data());
    taps.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  if (taps.empty()) return;
  state.counters["median_ms"] = percentile(taps, 0.5);
  state.counters["p10_ms"] = percentile(taps, 0.1);
  state.counters["p90_ms"] = percentile(taps, 0.9);
}
BENCHMARK(BM_SetupTap)
    ->ArgNames({"categories", "phone"})
    ->Args({2000, 0})
    ->Args({5000, 0})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::app
