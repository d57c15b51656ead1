/*
 * Checks that day arithmetic rolls out-of-range months and days over as the calendar does, that
 * strict parsing takes only a whole valid date, and that zone names resolve with the system
 * database hidden.
 */
#include "base/time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quorlin {
namespace {

TEST(Time, MakeDayNormalisesLikeTheCalendar) {
  EXPECT_EQ(FormatDay(MakeDay(2025, 2, 29)), "2025-03-01");
  EXPECT_EQ(FormatDay(MakeDay(2024, 5, 0)), "2024-04-30");
  EXPECT_EQ(FormatDay(MakeDay(2024, 14, 0)), "2025-01-31");
  EXPECT_EQ(FormatDay(MakeDay(2024, 0, 1)), "2023-12-01");
  // January 31 plus one month is February 31, which rolls on to March 2 in 2024.
  EXPECT_EQ(FormatDay(AddMonths(MakeDay(2024, 1, 31), 1)), "2024-03-02");
}

TEST(Time, ParseDayExactWantsTheWholeDate) {
  EXPECT_EQ(ParseDayExact("2024-03-05"), MakeDay(2024, 3, 5));
  for (const char* s : {"2024-3-5", "2024-03-05 ", "2024-02-30", "", "2024-13-01", "abcd-01-01"}) {
    EXPECT_FALSE(ParseDayExact(s)) << s;
  }
}

TEST(Time, ZonesComeFromTheSystemOrTheBuiltInCopy) {
  EXPECT_TRUE(LoadZone(""));
  EXPECT_TRUE(LoadZone("UTC"));
  EXPECT_TRUE(LoadZone("Local"));
  EXPECT_FALSE(LoadZone("Mars/Base"));
  EXPECT_FALSE(LoadZone("../../etc/passwd"));
  // Hide the system database: the built-in copy still knows every name.
  ::setenv("TZDIR", "/nonexistent", 1);
  auto tz = LoadZone("Asia/Kathmandu");
  ::unsetenv("TZDIR");
  ASSERT_TRUE(tz);
  auto t = absl::FromCivil(absl::CivilSecond(2024, 1, 1, 0, 0, 0), absl::UTCTimeZone());
  // Midnight UTC is 05:45 in Kathmandu.
  EXPECT_EQ(absl::ToCivilSecond(t, *tz), absl::CivilSecond(2024, 1, 1, 5, 45, 0));
}

}  // namespace
}  // namespace quorlin
