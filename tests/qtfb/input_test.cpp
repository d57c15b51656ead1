// The queue and the signal the event loop polls.
#include "qtfb/input.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

namespace quorlin::qtfb {
namespace {

// Polls with a zero timeout, so it reports only whether the descriptor is readable right now and
// never blocks.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(InputQueueTest, DescriptorIsReadableExactlyWhileEventsWait) {
  InputQueue q;
  InputEvent e;
  EXPECT_FALSE(readable(q.Fd()));
  EXPECT_FALSE(q.TryTake(&e));
  // A zero timeout makes Take return at once, with false, when the queue is empty.
  EXPECT_FALSE(q.Take(&e, 0));
  ASSERT_TRUE(q.Offer({17, 0, 1, 2, 0}));
  ASSERT_TRUE(q.Offer({17, 0, 3, 4, 0}));
  EXPECT_TRUE(readable(q.Fd()));
  ASSERT_TRUE(q.TryTake(&e));
  EXPECT_EQ(e.X, 1);
  // One event is still waiting, so the descriptor stays readable; it turns unreadable only after
  // the last take.
  EXPECT_TRUE(readable(q.Fd()));
  ASSERT_TRUE(q.TryTake(&e));
  EXPECT_EQ(e.X, 3);
  EXPECT_FALSE(readable(q.Fd()));
}

TEST(InputQueueTest, ALongDragKeepsOnlyItsLatestMoveAndItsRelease) {
  InputQueue q;
  ASSERT_TRUE(q.Offer({kTouchPress, 1, 10, 10, 0}));
  // The 500 moves of finger 1 form one run, so only the last of them survives, with X = 10 + 499 =
  // 509.
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(q.Offer({kTouchMove, 1, 10 + i, 10, 0}));
  ASSERT_TRUE(q.Offer({kTouchMove, 2, 5, 5, 0}));  // another finger's move stays apart
  // Finger 2's move ended the run, so this later move of finger 1 is kept as a new entry instead
  // of being merged into the 509 one.
  ASSERT_TRUE(q.Offer({kTouchMove, 1, 600, 10, 0}));
  ASSERT_TRUE(q.Offer({kTouchRelease, 1, 600, 10, 0}));
  std::vector<InputEvent> got;
  for (InputEvent e; q.TryTake(&e);) got.push_back(e);
  EXPECT_EQ(got, (std::vector<InputEvent>{{kTouchPress, 1, 10, 10, 0},
                                          {kTouchMove, 1, 509, 10, 0},
                                          {kTouchMove, 2, 5, 5, 0},
                                          {kTouchMove, 1, 600, 10, 0},
                                          {kTouchRelease, 1, 600, 10, 0}}));
  EXPECT_FALSE(readable(q.Fd()));
}

TEST(InputQueueTest, AFullQueueDropsNewEventsAndWrapsAround) {
  InputQueue q;
  // Three fill-and-drain rounds carry the queue positions past the 64 slots more than once; Y
  // carries the round number, so a stale slot read after wrapping would show up.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(q.Offer({0, 0, i, round, 0}));
    EXPECT_FALSE(q.Offer({0, 0, 64, round, 0})) << "the 65th is dropped";
    EXPECT_EQ(q.Size(), 64u);
    for (int i = 0; i < 64; ++i) {
      InputEvent e;
      ASSERT_TRUE(q.TryTake(&e));
      EXPECT_EQ(e.X, i);
      EXPECT_EQ(e.Y, round);
    }
    EXPECT_FALSE(readable(q.Fd()));
  }
}

TEST(InputQueueTest, TakeWaitsForAnEventFromAnotherThread) {
  InputQueue q;
  std::thread producer([&] { q.Offer({33, 0, 7, 8, 0}); });
  InputEvent e;
  // A timeout of -1 waits with no limit, so this returns only once the producer thread has offered
  // its event.
  EXPECT_TRUE(q.Take(&e, -1));
  EXPECT_EQ(e.Type, 33);
  producer.join();
}

TEST(SignalTest, ClosesOnceAndStaysReadable) {
  Signal s;
  EXPECT_FALSE(s.Closed());
  EXPECT_FALSE(s.Wait(0));
  EXPECT_FALSE(readable(s.Fd()));
  EXPECT_TRUE(s.Close());
  EXPECT_FALSE(s.Close());
  EXPECT_TRUE(s.Closed());
  EXPECT_TRUE(s.Wait(0));
  EXPECT_TRUE(readable(s.Fd()));
  EXPECT_TRUE(readable(s.Fd())) << "polling does not consume it";
}

}  // namespace
}  // namespace quorlin::qtfb
