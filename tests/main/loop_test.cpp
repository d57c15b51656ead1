#include "main/loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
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
    s.nextInput = [this]() -> std::optional<qtfb::InputEvent> {
      qtfb::InputEvent e;
      if (!input.TryTake(&e)) return std::nullopt;
      return e;
    };
    s.terminatedFD = terminated.Fd();
    s.sync = &sync;
    return s;
  }
};

TEST(Loop, TimersTickUntilTheDisplayEnds) {
  Harness h;
  std::atomic<int> refreshes = 0, syncs = 0;
  LoopHandlers handlers{[&] { ++refreshes; }, [&] { ++syncs; }, [](SyncResult) {}, [](const qtfb::InputEvent&) { return false; }};
  std::thread loop([&] { EXPECT_TRUE(RunLoop(h.sources(), {20ms, 30ms}, handlers)); });
  while (refreshes < 2 || syncs < 2) std::this_thread::sleep_for(5ms);
  h.terminated.Close();
  loop.join();
}

TEST(Loop, InputResultsAndLeaving) {
  Harness h;
  std::vector<qtfb::InputEvent> taps;
  int results = 0;
  LoopHandlers handlers{[] {}, [] {}, [&](SyncResult r) { results += r.err ? 1 : 0; },
                        [&](const qtfb::InputEvent& t) {
                          taps.push_back(t);
                          return t.X == 99;  // the "EXIT" tap
                        }};
  h.sync.Send({nullptr, Error("offline")});
  h.input.Offer({17, 0, 10, 20, 0});
  h.input.Offer({16, 0, 11, 21, 0});
  h.input.Offer({17, 0, 99, 0, 0});
  h.input.Offer({17, 0, 5, 5, 0});  // after leaving: never handled
  ASSERT_TRUE(RunLoop(h.sources(), {1h, 1h}, handlers));
  ASSERT_EQ(taps.size(), 3u);
  EXPECT_EQ(taps[0].Type, 17);
  EXPECT_EQ(taps[1].X, 11);
  EXPECT_EQ(results, 1);
}

TEST(Loop, SettlesOnceAfterEachQuietSpell) {
  Harness h;
  std::atomic<int> settles = 0, inputs = 0;
  std::atomic<bool> again = false;
  LoopHandlers handlers{[] {}, [] {}, [](SyncResult) {}, [&](const qtfb::InputEvent&) {
                          ++inputs;
                          return false;
                        }};
  handlers.settled = [&]() -> std::optional<std::chrono::steady_clock::time_point> {
    ++settles;
    if (!again) return std::nullopt;
    return std::chrono::steady_clock::now() + 10ms;
  };
  LoopPeriods periods{1h, 1h, 30ms};
  std::thread loop([&] { EXPECT_TRUE(RunLoop(h.sources(), periods, handlers)); });
  auto waitFor = [](auto done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
  };
  ASSERT_TRUE(waitFor([&] { return settles == 1; })) << "after the start";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(settles, 1) << "nothing happened since: no second call";
  h.input.Offer({17, 0, 1, 1, 0});
  ASSERT_TRUE(waitFor([&] { return settles == 2; })) << "a quiet spell after the input";
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(settles, 2);
  EXPECT_EQ(inputs, 1);
  // Asked to come back: called again at that time without any input.
  again = true;
  h.input.Offer({17, 0, 1, 1, 0});
  ASSERT_TRUE(waitFor([&] { return settles >= 4; }));
  again = false;
  h.terminated.Close();
  loop.join();
}

TEST(Loop, TheSyncPeriodIsAtLeastFiveMinutesAndAtMostAYear) {
  using std::chrono::minutes;
  struct Case {
    int64_t refreshMinutes;
    std::chrono::milliseconds want;
  } cases[] = {
      {INT64_MIN, minutes(5)},
      {-1, minutes(5)},
      {0, minutes(5)},
      {4, minutes(5)},
      {5, minutes(5)},
      {30, minutes(30)},
      {525600, minutes(525600)},
      {525601, minutes(525600)},
      {200000000000000, minutes(525600)},  // minutes past what milliseconds hold
      {INT64_MAX, minutes(525600)},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncPeriod(c.refreshMinutes), c.want) << c.refreshMinutes;
}

TEST(Loop, PeriodsPastTheLongestAreCut) {
  Harness h;
  LoopHandlers handlers{[] {}, [] {}, [](SyncResult) {}, [](const qtfb::InputEvent&) { return false; }};
  h.terminated.Close();
  for (auto period : {kLongestPeriod, kLongestPeriod + 1ms, std::chrono::milliseconds::max()}) {
    auto st = RunLoop(h.sources(), {period, period}, handlers);
    EXPECT_TRUE(st) << period.count() << ": " << st.error().Text();
  }
}

// The watch ends the process, so each case runs in a child of its own: a
// fresh run of this executable, which inherits no lock that another thread of
// this process holds. Under user-mode emulation (the tablet build's tests) the
// kernel cannot start an executable of another machine, so there the child is
// a fork of this process; the tests before these leave no thread running.
class TerminationWatch : public ::testing::TestWithParam<int> {
 protected:
#ifdef QUORLIN_EMULATED_TESTS
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
#else
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
#endif
};

TEST_P(TerminationWatch, EndsTheProcessWithStatusZeroWhereverTheMainThreadWaits) {
  const int sig = GetParam();
  EXPECT_EXIT(
      {
        WatchTermination();
        std::thread([sig] {
          std::this_thread::sleep_for(50ms);
          ::kill(::getpid(), sig);
        }).detach();
        // Blocked for good, as on a display server that never answers.
        int p[2];
        char c;
        if (::pipe(p) == 0) (void)!::read(p[0], &c, 1);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_P(TerminationWatch, WaitsForAWriteInProgressAndStartsNoOtherOne) {
  const int sig = GetParam();
  EXPECT_EXIT(
      {
        WatchTermination();
        {
          auto hold = HoldWrites();
          ::kill(::getpid(), sig);
          // The watch has the signal now; the write still ends whole.
          std::this_thread::sleep_for(300ms);
          std::fputs("first write done\n", stderr);
        }
        // The next write never starts.
        auto hold = HoldWrites();
        std::fputs("second write started\n", stderr);
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "^first write done\n$");
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationWatch, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(sigabbrev_np(p.param)); });

// SIGPIPE, SIGUSR1 and SIGUSR2 never end the program, and a write to a pipe
// nobody reads is an error value.
TEST_F(TerminationWatch, StraySignalsAreIgnored) {
  EXPECT_EXIT(
      {
        WatchTermination();
        for (int sig : {SIGPIPE, SIGUSR1, SIGUSR2}) ::kill(::getpid(), sig);
        int p[2];
        if (::pipe(p) == 0) {
          ::close(p[0]);
          if (::write(p[1], "x", 1) < 0 && errno == EPIPE) std::fputs("EPIPE\n", stderr);
        }
        std::this_thread::sleep_for(100ms);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "^EPIPE\n$");
}

}  // namespace
}  // namespace quorlin::program
