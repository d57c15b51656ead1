#include "main/loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "qtfb/input.h"

namespace quorlin::program {
namespace {

using namespace std::chrono_literals;

// The loop's sources, made from the display link's own queue and signal.
struct Harness {
  qtfb::InputQueue input;
  qtfb::Signal terminated;
  SyncChannel sync;
  LoopSources sources() {
    LoopSources s;
    s.inputFD = input.Fd();
    s.nextInput = [this]() -> std::optional<Tap> {
      qtfb::InputEvent e;
      if (!input.TryTake(&e)) return std::nullopt;
      return Tap{e.Type, e.X, e.Y};
    };
    s.terminatedFD = terminated.Fd();
    s.sync = &sync;
    return s;
  }
};

TEST(Loop, TimersTickUntilTheDisplayEnds) {
  Harness h;
  std::atomic<int> refreshes = 0, syncs = 0;
  LoopHandlers handlers{[&] { ++refreshes; }, [&] { ++syncs; }, [](SyncResult) {}, [](const Tap&) { return false; }};
  std::thread loop([&] { EXPECT_TRUE(RunLoop(h.sources(), {20ms, 30ms}, handlers)); });
  while (refreshes < 2 || syncs < 2) std::this_thread::sleep_for(5ms);
  h.terminated.Close();
  loop.join();
}

TEST(Loop, InputResultsAndLeaving) {
  Harness h;
  std::vector<Tap> taps;
  int results = 0;
  LoopHandlers handlers{[] {}, [] {}, [&](SyncResult r) { results += r.err ? 1 : 0; },
                        [&](const Tap& t) {
                          taps.push_back(t);
                          return t.x == 99;  // the "EXIT" tap
                        }};
  h.sync.Send({nullptr, Error("offline")});
  h.input.Offer({17, 0, 10, 20, 0});
  h.input.Offer({16, 0, 11, 21, 0});
  h.input.Offer({17, 0, 99, 0, 0});
  h.input.Offer({17, 0, 5, 5, 0});  // after leaving: never handled
  ASSERT_TRUE(RunLoop(h.sources(), {1h, 1h}, handlers));
  ASSERT_EQ(taps.size(), 3u);
  EXPECT_EQ(taps[0].type, 17);
  EXPECT_EQ(taps[1].x, 11);
  EXPECT_EQ(results, 1);
}

TEST(Loop, TerminationSignalEndsTheLoop) {
  BlockTerminationSignals();
  Harness h;
  LoopHandlers handlers{[] {}, [] {}, [](SyncResult) {}, [](const Tap&) { return false; }};
  std::thread loop([&] { EXPECT_TRUE(RunLoop(h.sources(), {1h, 1h}, handlers)); });
  ::kill(::getpid(), SIGTERM);
  loop.join();
}

}  // namespace
}  // namespace quorlin::program
