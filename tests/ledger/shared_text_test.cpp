// The ledger's shared texts: copies share bytes, and they read and compare
// like the strings they stand for.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ledger/shared_text.h"

namespace quorlin::ledger {
namespace {

// A copy points at the same bytes. Assigning new text to b detaches only b, and a keeps its 100
// characters.
TEST(SharedText, CopiesShareTheBytesAndAssignmentReplacesThem) {
  const SharedText a(std::string(100, 'a'));
  SharedText b = a;
  EXPECT_TRUE(b.SharesWith(a));
  EXPECT_EQ(b.data(), a.data());
  b = "other";
  EXPECT_EQ(a, std::string(100, 'a'));
  EXPECT_EQ(b, "other");
  EXPECT_FALSE(b.SharesWith(a));
  // Equal texts made apart are equal, not shared; every empty text is shared.
  EXPECT_EQ(SharedText("x"), SharedText(std::string("x")));
  EXPECT_FALSE(SharedText("x").SharesWith(SharedText("x")));
  EXPECT_TRUE(SharedText("").SharesWith(SharedText()));
  EXPECT_TRUE(SharedText().empty());
  EXPECT_STREQ(SharedText().c_str(), "");
}

// Each pair is checked against std::string's own results for ==, < and +. The other operand is a
// SharedText, std::string, string_view or C string, and it appears on either side. The cases cover
// empty text, case, a trailing space and a prefix.
TEST(SharedText, ComparesLikeTheString) {
  struct Case {
    std::string a, b;
  };
  const std::vector<Case> cases = {{"", ""}, {"", "a"}, {"a", "b"}, {"Food", "food"}, {"Food", "Food "}, {"ab", "a"}};
  for (const Case& c : cases) {
    const SharedText a(c.a), b(c.b);
    const std::string_view bv = c.b;
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(a == b, c.a == c.b);
    EXPECT_EQ(a == c.b, c.a == c.b);
    EXPECT_EQ(a == bv, c.a == c.b);
    EXPECT_EQ(a == c.b.c_str(), c.a == c.b);
    EXPECT_EQ(c.b == a, c.a == c.b);
    EXPECT_EQ(a < b, c.a < c.b);
    EXPECT_EQ(a < c.b, c.a < c.b);
    EXPECT_EQ(a < bv, c.a < c.b);
    EXPECT_EQ(c.b < a, c.b < c.a);
    EXPECT_EQ(a + b, c.a + c.b);
    EXPECT_EQ("<" + a + ">", "<" + c.a + ">");
  }
}

// Each of four threads starts from its own by-value copy, then makes and drops 20000 more. A wrong
// size aborts the whole process, so a broken copy cannot go unnoticed. Afterwards the original
// must still read intact.
TEST(SharedText, CopiesMayComeAndGoOnManyThreads) {
  const SharedText text(std::string(1000, 't'));
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([text] {
      for (int n = 0; n < 20000; ++n) {
        SharedText copy = text;
        if (copy.size() != 1000) std::abort();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(text, std::string(1000, 't'));
}

}  // namespace
}  // namespace quorlin::ledger
