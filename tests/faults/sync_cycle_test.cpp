// The sync cycle across its threads, as the program runs it: the loop starts
// a sync whenever the last one has reported (as OnRefresh would), the sync
// task downloads from a loopback server, replays and replaces cache.zip, and
// the ledger crosses to the loop, which queries it while taps keep arriving
// from another thread (as from the display's reader). Run under
// ThreadSanitizer by `make test-tsan`.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "faults/faults.h"
#include "ledger/archive_maker.h"
#include "main/loop.h"
#include "main/sync.h"
#include "qtfb/input.h"
#include "store/temp_dir.h"

namespace quorlin::program {
namespace {

using namespace std::chrono_literals;

const Day kToday = MakeDay(2024, 6, 3);

std::string archive() {
  return ledger::fixture::Zip({{"1", ledger::fixture::Gzip(ledger::fixture::RecordFile({
                                         {"20240601080000", R"({"entity":"Profile","action":0,"name":"Personal"})"},
                                         {"20240602090000", R"({"entity":"Transaction","action":0,"type":"Income",)"
                                                            R"("date":"2024-06-02","categoryName":"Pay","amount":100})"},
                                     }))}});
}

TEST(SyncCycle, LedgersCrossToTheLoopWhileTapsArrive) {
  quorlin::testing::TempDir dir;
  const std::string cache = dir.Path("cache.zip");
  const std::string zip = archive();
  faults::LoopbackServer server(zip);

  qtfb::InputQueue input;
  qtfb::Signal done;
  SyncChannel channel;
  LoopSources sources;
  sources.inputFD = input.Fd();
  sources.nextInput = [&input]() -> std::optional<qtfb::InputEvent> {
    qtfb::InputEvent e;
    if (!input.TryTake(&e)) return std::nullopt;
    return e;
  };
  sources.terminatedFD = done.Fd();
  sources.sync = &channel;

  constexpr int kSyncs = 4;
  int results = 0, failures = 0, taps = 0;
  double income = 0;
  auto start = [&](const std::string& link) { StartSync({link, kToday, cache, 30s}, channel); };
  LoopHandlers handlers;
  handlers.fullRefresh = [] {};
  handlers.syncTick = [] {};
  handlers.syncDone = [&](SyncResult r) {
    ++results;
    if (r.err) {
      ++failures;
    } else {
      for (const auto& tx : r.l->In("", MakeDay(2024, 6, 1), MakeDay(2024, 7, 1))) income += tx.Amount;
    }
    // The next sync starts only once this one has reported, as OnRefresh
    // allows; every other one fails at once on a link that is no link.
    if (results < kSyncs) {
      start(results % 2 ? "no link" : server.Link());
    } else {
      done.Close();
    }
  };
  handlers.input = [&](const qtfb::InputEvent&) {
    ++taps;
    return false;
  };

  std::atomic<bool> stopTaps = false;
  std::thread reader([&] {
    for (int i = 0; !stopTaps; ++i) {
      input.Offer({17, 0, i, i, 0});
      std::this_thread::sleep_for(1ms);
    }
  });
  start(server.Link());
  ASSERT_TRUE(RunLoop(sources, {1h, 1h}, handlers));
  stopTaps = true;
  reader.join();

  EXPECT_EQ(results, kSyncs);
  EXPECT_EQ(failures, kSyncs / 2);
  EXPECT_EQ(income, 100.0 * (kSyncs / 2));
  EXPECT_GT(taps, 0);
  EXPECT_EQ(server.Requests(), kSyncs / 2);
  EXPECT_EQ(faults::ReadAll(cache), zip);
}

}  // namespace
}  // namespace quorlin::program
