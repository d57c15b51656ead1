// How fast FromZip replays large sync folders and how much memory it takes
// at its peak, for folders of ordinary records and for small hostile ones
// (series that expand, zip headers that lie about sizes); how long the
// queries of one frame of the overview and of the accounts tab take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>

#include "ledger/ledger.h"
#include "synthetic.h"

// Heap accounting for the peak-memory figures: every operator new of the
// process is counted (libzip's and zlib's own mallocs are not; they are small
// next to the texts and the ledger).
namespace {
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* counted(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  size_t now = liveBytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void uncounted(void* p) {
  if (p == nullptr) return;
  liveBytes.fetch_sub(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace quorlin::ledger::bench {
namespace {

const Day kToday = MakeDay(2024, 12, 15);

struct Archive {
  std::string bytes;
  size_t textBytes = 0;
};

const Archive& archiveOf(int events) {
  static std::map<int, Archive> made;
  auto it = made.find(events);
  if (it == made.end()) {
    Archive a;
    a.bytes = SyncArchive(events, &a.textBytes);
    it = made.emplace(events, std::move(a)).first;
  }
  return it->second;
}

// The peak resident set since the last reset, in bytes (Linux).
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }
size_t statusField(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

struct Memory {
  size_t heapPeak = 0, rssPeak = 0, ledger = 0;
};

// One FromZip alone on memory fresh from the system: the most heap it held
// at once, the growth of the resident set, and the heap the ledger keeps.
Memory memoryOf(std::string_view archive) {
  malloc_trim(0);
  const size_t heapBefore = liveBytes.load();
  peakBytes.store(heapBefore);
  const size_t rssBefore = statusField("VmRSS");
  resetPeakRss();
  Memory m;
  {
    auto l = FromZip(archive, kToday);
    m.ledger = liveBytes.load() - heapBefore;
  }
  m.heapPeak = peakBytes.load() - heapBefore;
  m.rssPeak = statusField("VmHWM") - rssBefore;
  return m;
}

void memoryCounters(benchmark::State& state, const Memory& m) {
  state.counters["ledger_MiB"] = static_cast<double>(m.ledger) / (1 << 20);
  state.counters["heap_peak_MiB"] = static_cast<double>(m.heapPeak) / (1 << 20);
  state.counters["rss_peak_MiB"] = static_cast<double>(m.rssPeak) / (1 << 20);
}

// Replays bytes once per iteration, timing FromZip alone; with trim the
// freed heap goes back to the system before each run, so every run starts on
// fresh memory. The transactions of the last run, or nothing after
// SkipWithError: a failed replay, or std::bad_alloc (what the program did
// before occurrences shared their texts).
std::optional<size_t> timeReplays(benchmark::State& state, const std::string& bytes, bool trim) {
  size_t txs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (trim) malloc_trim(0);
    state.ResumeTiming();
    try {
      auto l = FromZip(bytes, kToday);
      state.PauseTiming();
      if (!l) {
        state.SkipWithError(l.error().Text().c_str());
        return std::nullopt;
      }
      txs = l->Txs.size();
      l = Ledger{};
      state.ResumeTiming();
    } catch (const std::bad_alloc&) {
      state.SkipWithError("std::bad_alloc");
      return std::nullopt;
    }
  }
  return txs;
}

// range(0): the number of events. range(1): 0 runs each FromZip on memory
// fresh from the system, as the first sync after start does (every page it
// touches is a page fault); 1 lets it reuse the heap of the run before, as
// the later syncs do.
void BM_FromZip(benchmark::State& state) {
  const Archive& a = archiveOf(static_cast<int>(state.range(0)));
  const bool warm = state.range(1) == 1;
  if (warm) {
    // Keep freed memory in the heap instead of giving it back.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
  }
  const std::optional<size_t> txs = timeReplays(state, a.bytes, !warm);
  if (!txs) return;
  state.counters["events/s"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
  state.counters["txs"] = static_cast<double>(*txs);
  if (warm) return;

  // One more run, alone, for the memory figures.
  state.counters["zip_MiB"] = static_cast<double>(a.bytes.size()) / (1 << 20);
  state.counters["text_MiB"] = static_cast<double>(a.textBytes) / (1 << 20);
  memoryCounters(state, memoryOf(a.bytes));
}
BENCHMARK(BM_FromZip)
    ->ArgsProduct({{20'000, 200'000}, {0}})
    ->ArgsProduct({{20'000, 200'000}, {1}})
    ->ArgNames({"events", "warm"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// Small archives that expand, each run on fresh memory like the first sync
// after start: range(0) picks the archive.
//   0: 455 bytes holding one daily series of 5,000 occurrences whose
//      category and note are 1 MiB each;
//   1: 199 daily series of 5,000, 995,000 transactions;
//   2, 3: 250 and 1,250 deflated record files of one record each (46 KB
//      and 230 KB) whose zip headers claim 4 GiB apiece.
const std::string& hostileArchive(int64_t which) {
  const std::string kOneAdd =
      R"({"entity":"Transaction","action":0,"type":"Expense","date":"2024-01-01","categoryName":"c","amount":1})";
  static std::map<int64_t, std::string> made;
  auto it = made.find(which);
  if (it != made.end()) return it->second;
  std::string bytes;
  if (which == 0) {
    const std::string mib(size_t{1} << 20, 'x');
    bytes = fixture::Packed({{"20240101000000", fixture::DailySeries(mib, mib)}});
  } else if (which == 1) {
    std::vector<std::pair<std::string, std::string>> records;
    for (int i = 0; i < 199; ++i) records.emplace_back("20240101000000", fixture::DailySeries(fmt::format("c{}", i), ""));
    bytes = fixture::Packed(records);
  } else {
    std::vector<fixture::Member> members;
    for (int i = 0; i < (which == 2 ? 250 : 1250); ++i) {
      members.push_back({.name = std::to_string(i),
                         .data = fixture::RecordFile({{"20240101000000", kOneAdd}})});
    }
    bytes = fixture::ClaimSize(fixture::Zip(members), 0xfffffff0);
  }
  return made.emplace(which, std::move(bytes)).first->second;
}

void BM_HostileFromZip(benchmark::State& state) {
  const std::string& archive = hostileArchive(state.range(0));
  const std::optional<size_t> txs = timeReplays(state, archive, true);
  if (!txs) return;
  state.counters["zip_KiB"] = static_cast<double>(archive.size()) / 1024;
  state.counters["txs"] = static_cast<double>(*txs);
  memoryCounters(state, memoryOf(archive));
}
BENCHMARK(BM_HostileFromZip)->DenseRange(0, 3)->ArgName("archive")->Unit(benchmark::kMillisecond)->MinTime(1);

const Ledger& queryLedger() {
  static const Ledger l = QueryLedger(50'000, 20);
  return l;
}

// The overview of one period: its transactions, twelve months of bars
// ending with the period's month, the balance and the expense categories.
void overviewFrame(const Ledger& l, const std::string& account, Day from, Day to) {
  auto txs = l.In(account, from, to);
  benchmark::DoNotOptimize(txs);
  const Ymd end = Split(to - std::chrono::days(1));
  for (int m = 11; m >= 0; --m) {
    auto month = l.In(account, MakeDay(end.year, end.month - m, 1), MakeDay(end.year, end.month - m + 1, 1));
    benchmark::DoNotOptimize(month);
  }
  benchmark::DoNotOptimize(l.Balance(account, to - std::chrono::days(1)));
  benchmark::DoNotOptimize(ByCategory(txs, false));
}

// range(0): 0 for a month, 1 for a year; range(1): 0 for all accounts, 1 for one.
void BM_OverviewFrame(benchmark::State& state) {
  const Ledger& l = queryLedger();
  const bool year = state.range(0) == 1;
  const std::string account = state.range(1) == 1 ? "Account 3" : "";
  const Day from = year ? MakeDay(2024, 1, 1) : MakeDay(2024, 6, 1);
  const Day to = year ? MakeDay(2025, 1, 1) : MakeDay(2024, 7, 1);
  for (auto _ : state) overviewFrame(l, account, from, to);
}
BENCHMARK(BM_OverviewFrame)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Each account row (and "All accounts"): what it spent in the period and its
// balance, through In twice as the tab may ask.
void BM_AccountsFrame(benchmark::State& state) {
  const Ledger& l = queryLedger();
  const bool year = state.range(0) == 1;
  const Day from = year ? MakeDay(2024, 1, 1) : MakeDay(2024, 6, 1);
  const Day to = year ? MakeDay(2025, 1, 1) : MakeDay(2024, 7, 1);
  std::vector<std::string> names = {""};
  for (const Profile& p : l.Profiles) names.push_back(p.Name);
  for (auto _ : state) {
    for (const std::string& name : names) {
      for (int twice = 0; twice < 2; ++twice) {
        double spent = 0;
        for (const Tx& t : l.In(name, from, to)) {
          if (!t.Income) spent += t.Amount;
        }
        benchmark::DoNotOptimize(spent);
      }
      benchmark::DoNotOptimize(l.Balance(name, to - std::chrono::days(1)));
    }
  }
}
BENCHMARK(BM_AccountsFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The first frame after a new ledger pays for its index: a copy (as Merge
// makes) and one query.
void BM_FirstQueryOfANewLedger(benchmark::State& state) {
  const Ledger& base = queryLedger();
  for (auto _ : state) {
    state.PauseTiming();
    Ledger copy = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(copy.Balance("", MakeDay(2024, 12, 31)));
    state.PauseTiming();
    { Ledger gone = std::move(copy); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstQueryOfANewLedger)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlin::ledger::bench
