// ListBackups as the backups screen calls it on every frame: 100 backups of
// 5,000 entries each. Cold: every file changed since the last call (each one
// is read and decoded). Warm: nothing changed since the last frame.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "backup/backup.h"

namespace {

namespace fs = std::filesystem;
using quorlin::backup::ListBackups;

constexpr int kBackups = 100;
constexpr int kEntries = 5000;

// Made once per process by the function-local statics: the first call writes every backup of one
// shared store, and later calls only return the path.
const std::string& folder() {
  static const std::string dir = [] {
    fs::path p = fs::temp_directory_path() / ("quorlin-list-bench-" + std::to_string(::getpid()));
    // Clears any folder left at this path, so the listing holds exactly the backups written below.
    fs::remove_all(p);
    quorlin::store::Store s;
    for (int i = 0; i < kEntries; ++i) {
      s.Entries.push_back({.ID = "20240101T000000." + std::to_string(100000000 + i), .Income = i % 7 == 0,
                           .Date = "2024-01-" + std::to_string(10 + i % 20), .Amount = 3.25 + i % 1000,
                           .Category = i % 2 ? "Groceries" : "Restaurants", .Account = "Personal",
                           .Note = i % 3 ? "" : "weekly shop at the market"});
    }
    for (int i = 0; i < kBackups; ++i) {
      // Each backup gets its own hour: i = 30 gives 2 January 06:00, and i = 99 gives 5 January
      // 03:00. A failed write aborts the run.
      if (!quorlin::backup::Backup(p.string(), s, absl::CivilSecond(2024, 1, 1 + i / 24, i % 24, 0, 0))) std::abort();
    }
    return p.string();
  }();
  static const bool cleanup = [] {
    // The handler calls folder() again, which only returns the path that was already built.
    std::atexit([] { fs::remove_all(folder()); });
    return true;
  }();
  (void)cleanup;
  return dir;
}

// Moves every backup's modification time, so no count can be reused.
void touchAll(const std::string& dir, int64_t tick) {
  // UTIME_OMIT leaves the access time unchanged. Only the modification time moves, to a base plus
  // tick, so each call sets a time no earlier call set.
  timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000 + tick, 0}};
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") ::utimensat(AT_FDCWD, e.path().c_str(), times, 0);
  }
}

void BM_ListBackupsCold(benchmark::State& state) {
  const std::string& dir = folder();
  int64_t tick = 0;
  for (auto _ : state) {
    // Touching every file happens outside the timed part.
    state.PauseTiming();
    touchAll(dir, ++tick);
    state.ResumeTiming();
    auto list = ListBackups(dir);
    if (list.size() != kBackups || list[0].Entries != kEntries) state.SkipWithError("wrong listing");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListBackupsCold)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ListBackupsWarm(benchmark::State& state) {
  const std::string& dir = folder();
  // Sets the times once and lists once untimed, so every timed call finds nothing changed.
  touchAll(dir, 0);
  (void)ListBackups(dir);
  for (auto _ : state) {
    auto list = ListBackups(dir);
    if (list.size() != kBackups || list[0].Entries != kEntries) state.SkipWithError("wrong listing");
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_ListBackupsWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
