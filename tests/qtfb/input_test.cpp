// The queue and the signal the event loop polls.
#include "qtfb/input.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

namespace quorlin::qtfb {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(InputQueueTest, DescriptorIsReadableExactlyWhileEventsWait) {
  InputQueue q;
  InputEvent e;
  EXPECT_FALSE(readable(q.Fd()));
  EXPECT_FALSE(q.TryTake(&e));
  EXPECT_FALSE(q.Take(&e, 0));
  ASSERT_TRUE(q.Offer({17, 0, 1, 2, 0}));
  ASSERT_TRUE(q.Offer({17, 0, 3, 4, 0}));
  EXPECT_TRUE(readable(q.Fd()));
  ASSERT_TRUE(q.TryTake(&e));
  EXPECT_EQ(e.X, 1);
  EXPECT_TRUE(readable(q.Fd()));
  ASSERT_TRUE(q.TryTake(&e));
  EXPECT_EQ(e.X, 3);
  EXPECT_FALSE(readable(q.Fd()));
}

TEST(InputQueueTest, AFullQueueDropsNewEventsAndWrapsAround) {
  InputQueue q;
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
